#pragma once
// The note-name context of the editor's key fields.
#include "mvplug/params/UixContext.h"

namespace ZV {
class Zelvic;
}

namespace ZV::Ui {

// Note names in the octave numbering of the sampler's settings.
struct SamplerNoteTexts final : MvPlug::Uix::UixContext {
    explicit SamplerNoteTexts(Zelvic& sampler) : sampler(sampler) {}
    int octaveBase() const override;
    bool showsNoteNumbers() const override;
    Zelvic& sampler;
};

}  // namespace ZV::Ui
