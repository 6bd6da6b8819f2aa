#pragma once
// A file, or a part of one, that previews, auditions and the browser load as
// a wave (1), a program (4) or a wave matrix (5). The plain form takes its
// kind from the path's extension; the browser's SoundFont presets and
// samples are another form.
#include <string>

#include "mvplug/wave/SoundItem.h"

namespace ZV {
class ZVLoad;
class WaveMatrix;
class Program;
}  // namespace ZV

namespace ZV::Ui {

class PreviewLoader;

// Kinds a LoadableFile tells apart.
enum PreviewKind : int { PreviewWaveKind = 1, PreviewProgramKind = 4, PreviewMatrixKind = 5 };

class LoadableFile {
  public:
    explicit LoadableFile(std::u16string path = {}) : path(std::move(path)) {}
    virtual ~LoadableFile() = default;

    // Whether the path's extension is one of the kind's file types.
    virtual bool is(int kind) const;
    // The item read through the loader, null for a kind it cannot read.
    virtual MvPlug::SoundItem* load(ZVLoad& loader, int kind) const;

    // std::runtime_error "Could not load <path>" when nothing of the kind came.
    MvPlug::Wave& loadWave(PreviewLoader& loader) const;
    WaveMatrix& loadWaveMatrix(PreviewLoader& loader) const;
    Program& loadProgram(PreviewLoader& loader) const;

    std::u16string path;
};

}  // namespace ZV::Ui
