#pragma once
// The kinds of file the sampler opens and the ordered sets the dialogs, the
// browser and the loaders classify paths by. All of it is constant data.
#include <cstddef>

#include "mvui/dialogs/FileSelector.h"

namespace ZV {

using FileType = MvUi::FileSelector::Filter;

bool matchExtensionPattern(const char16_t* pattern, const char16_t* extension);

class FileTypeSet {
  public:
    template <std::size_t N>
    constexpr FileTypeSet(const FileType* const (&members)[N]) : members_(members), count_(N) {}

    // The first record, in set order, one of whose patterns matches the
    // path's extension; null when none does or the path has no extension.
    const FileType* find(const char16_t* path) const;
    bool contains(const FileType& type) const;

    std::size_t size() const { return count_; }
    const FileType& operator[](std::size_t i) const { return *members_[i]; }

  private:
    const FileType* const* members_;
    std::size_t count_;
};

namespace FileTypes {

extern const FileType zvBank, zvPerformance, zvProgram, waveMatrix, soundFont2, sfz, exs, akp, wave, aiff,
    instrumentWaveW, instrumentWaveC, oggVorbis, flac, rex, png, jpg, bmp;

extern const FileTypeSet allLoadable, presets, banks, performances, programs, waves, waveMatrices, images;

const FileType* findLoadable(const char16_t* path);

}  // namespace FileTypes
}  // namespace ZV
