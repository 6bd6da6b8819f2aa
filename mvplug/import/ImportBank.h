#pragma once
// The identity of a foreign file that waves were imported from: its facts
// and a four-character kind. Waves keep one as their container, so two waves
// can be told to come from the same file long after the file was closed.
#include <cstdint>

#include "mvlib/FileInfo.h"
#include "mvlib/RefCounted.h"
#include "mvplug/wave/Wave.h"

namespace MvPlug {

class ImportBank : public MvLib::RefCounted, public MvLib::FS::FileInfo {
  public:
    static constexpr std::uint32_t KindSoundFont = fourCC("SF2 ");

    // Reads the file's facts; kind "SF2 ".
    explicit ImportBank(std::u16string_view path) : MvLib::FS::FileInfo(path), kind(KindSoundFont) {}
    ~ImportBank() override = default;

    // Same object, or equal kinds and paths.
    static bool sameFile(const ImportBank* a, const ImportBank* b) {
        return a == b || (a && b && a->kind == b->kind && a->path == b->path);
    }

    std::uint32_t kind;
};

}  // namespace MvPlug
