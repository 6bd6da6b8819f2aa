/*
 * Defines the known file kinds, each with a title, extension patterns and, for some, a media type,
 * and gathers them into sets. A lookup takes the extension from a path and goes through a set in
 * list order until a kind has a matching pattern. The sets hold pointers to the kinds, so a kind
 * is known by its address and may belong to several sets.
 */
#include "zelvic/docs/FileTypes.h"

namespace ZV {

bool matchExtensionPattern(const char16_t* pattern, const char16_t* extension) {
    return MvUi::FileSelector::matchPattern(pattern, extension);
}

const FileType* FileTypeSet::find(const char16_t* path) const {
    const char16_t* ext = MvUi::FileSelector::extensionOf(path);
    // A path without an extension has no kind, so the patterns are not tried.
    if (!ext) return nullptr;
    for (std::size_t i = 0; i < count_; ++i)
        if (members_[i]->matchingPattern(ext)) return members_[i];
    return nullptr;
}

bool FileTypeSet::contains(const FileType& type) const {
    // Compares addresses: a copy of a kind with the same texts is not a member.
    for (std::size_t i = 0; i < count_; ++i)
        if (members_[i] == &type) return true;
    return false;
}

namespace FileTypes {

// Each pattern list ends in an empty pattern: the literal's own zero closes it.
const FileType zvBank{u"ZV Bank", u"zvbank\0", nullptr};
const FileType zvPerformance{u"ZV Performance", u"zvperf\0", nullptr};
const FileType zvProgram{u"ZV Program", u"zvprog\0", nullptr};
const FileType waveMatrix{u"Wave Matrix File", u"zvmatrix\0", nullptr};
const FileType soundFont2{u"SoundFont 2", u"sf2\0", nullptr};
const FileType sfz{u"SFZ File", u"sfz\0", nullptr};
const FileType exs{u"EXS File", u"exs\0", nullptr};
const FileType akp{u"AKP File", u"akp\0", nullptr};
const FileType wave{u"Wave File", u"wav\0", u"audio/wav"};
// Three patterns in one literal. The written zero after the last one ends that pattern, and
// without it no empty pattern would close the list.
const FileType aiff{u"AIFF File", u"aif\0aiff\0aifc\0", u"audio/aiff"};
const FileType instrumentWaveW{u"Instrument Wave (W)", u"w0?\0w1?\0w2?\0", nullptr};
const FileType instrumentWaveC{u"Instrument Wave (C)", u"c0?\0c1?\0c2?\0", nullptr};
const FileType oggVorbis{u"Ogg Vorbis File", u"ogg\0", nullptr};
const FileType flac{u"FLAC File", u"flac\0", nullptr};
const FileType rex{u"REX File", u"rex\0rx2\0", nullptr};
const FileType png{u"PNG Image", u"png\0", nullptr};
const FileType jpg{u"JPG Image", u"jpg\0", nullptr};
const FileType bmp{u"BMP Image", u"bmp\0", nullptr};

namespace {
const FileType* const allLoadableList[] = {
    &zvBank, &zvPerformance,   &soundFont2,      &zvProgram, &sfz,  &exs, &akp,       &wave,
    &aiff,   &instrumentWaveW, &instrumentWaveC, &oggVorbis, &flac, &rex, &waveMatrix};
// The presets are the first five loadable kinds.
const FileType* const presetList[] = {&zvBank, &zvPerformance, &soundFont2, &zvProgram, &sfz};
const FileType* const bankList[] = {&zvBank};
// The sets overlap: SoundFonts are listed as performances here and also among the presets.
const FileType* const performanceList[] = {&zvPerformance, &soundFont2};
const FileType* const programList[] = {&zvProgram, &sfz, &exs, &akp};
const FileType* const waveList[] = {&wave, &aiff, &instrumentWaveW, &instrumentWaveC, &oggVorbis,
                                    &flac, &rex};
const FileType* const waveMatrixList[] = {&waveMatrix};
const FileType* const imageList[] = {&png, &jpg, &bmp};
}  // namespace

const FileTypeSet allLoadable(allLoadableList);
const FileTypeSet presets(presetList);
const FileTypeSet banks(bankList);
const FileTypeSet performances(performanceList);
const FileTypeSet programs(programList);
const FileTypeSet waves(waveList);
const FileTypeSet waveMatrices(waveMatrixList);
const FileTypeSet images(imageList);

// Image kinds are not in this set, so a png path gives null here although the kind exists.
const FileType* findLoadable(const char16_t* path) {
    return allLoadable.find(path);
}

}  // namespace FileTypes
}  // namespace ZV
