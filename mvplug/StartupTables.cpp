/*
 * Holds the constant data the program reads at run time: LFO wave shapes, numeric constants, file
 * types with their groups, and help texts. The five shapes lie end to end in one flat array, each
 * found at its number times kLfoTableSize. Groups refer to file types by position, so the two
 * lists must change together. The waves are computed during static initialisation, so another
 * file's static initialiser may run before they are filled.
 */
#include "mvplug/StartupTables.h"

#include <cmath>
#include <limits>

namespace MvPlug::Startup {

namespace {

using Tables = std::array<float, kLfoTableSize * kLfoTableCount>;

Tables buildLfoTables() {
    Tables t{};
    float* tri = t.data();
    // Four straight quarters: 0 at index 0, 1 at 64, 0 at 128 and -1 at 192. The last entry is
    // -1/64, one step before the cycle starts again at 0.
    for (int i = 0; i < 64; ++i) {
        tri[i] = float(i) / 64.0f;
        tri[64 + i] = float(64 - i) / 64.0f;
        tri[128 + i] = float(-i) / 64.0f;
        tri[192 + i] = float(i - 64) / 64.0f;
    }
    float* sine = t.data() + kLfoTableSize;
    const double twoPi = 8.0 * std::atan(1.0);
    // Dividing by 256 rather than 255 leaves out the end point, which would repeat the first
    // sample when the table loops.
    for (int i = 0; i < 256; ++i) sine[i] = float(std::sin(twoPi * i / 256.0));
    float* ramp = t.data() + 2 * kLfoTableSize;
    // Here the divisor is 255, so the ramp reaches both ends: -1 at index 0 and 1 at index 255.
    for (int i = 0; i < 256; ++i) ramp[i] = (float(i) / 255.0f) * 2.0f - 1.0f;
    float* square = t.data() + 3 * kLfoTableSize;
    for (int i = 0; i < 256; ++i) square[i] = i < 128 ? 1.0f : -1.0f;
    // A rise from -1 and a fall from +1 along e^x scaled to span exactly 2.
    float* expo = t.data() + 4 * kLfoTableSize;
    // With e - 1 divided out, the exponent range 0 to 1 maps to -1 to 1. The rising half stops at
    // about 0.975, and the falling half then starts at 1.
    const double k = 1.0 / (std::exp(1.0) - 1.0);
    for (int i = 0; i < 128; ++i) {
        expo[i] = float(2.0 * k * (std::exp(i / 128.0) - 1.0) - 1.0);
        expo[128 + i] = float(2.0 * k * (std::exp((128 - i) / 128.0) - 1.0) - 1.0);
    }
    return t;
}

const Tables s_lfoTables = buildLfoTables();

float oneThirdSquared() {
    volatile float r = 1.0f / std::sqrt(3.0f);  // keep the single-precision rounding of each step
    return r * r;
}

// Positions are used as indices by the groups below; inserting or moving a row shifts what they
// cover.
const std::array<FileType, kFileTypeCount> s_fileTypes = {{
    {u"ZV Bank", u"zvbank", u""},
    {u"ZV Performance", u"zvperf", u""},
    {u"SoundFont 2", u"sf2", u""},
    {u"ZV Program", u"zvprog", u""},
    {u"SFZ File", u"sfz", u""},
    {u"EXS File", u"exs", u""},
    {u"AKP File", u"akp", u""},
    {u"Wave File", u"wav", u"audio/wav"},
    {u"AIFF File", u"aif", u"audio/aiff"},
    {u"LM8953 File", u"w0?", u""},
    {u"LM8953 File", u"c0?", u""},
    {u"Ogg Vorbis File", u"ogg", u""},
    {u"FLAC File", u"flac", u""},
    {u"REX File", u"rex", u""},
    {u"Wave Matrix File", u"zvmatrix", u""},
}};

// The numbers are the first file type and how many follow from there: Program, with 3 and 4,
// covers rows 3 to 6, from ZV Program to AKP File. All Files covers no rows.
const std::array<FileTypeGroup, kFileTypeGroupCount> s_fileTypeGroups = {{
    {u"All Files", 0, 0},
    {u"All Loadable", 0, 15},
    {u"All Presets", 0, 5},
    {u"Bank", 0, 1},
    {u"Performance", 1, 2},
    {u"Program", 3, 4},
    {u"Wave", 7, 7},
    {u"Wave Matrix", 14, 1},
}};

const std::array<FileType, 3> s_imageFileTypes = {{
    {u"PNG Image", u"png", u""},
    {u"JPG Image", u"jpg", u""},
    {u"BMP Image", u"bmp", u""},
}};

const std::array<std::u16string_view, kHelpTextCount> s_helpTexts = {
    u"Use the top menu to load or\ncreate a new performance to\nbegin building a sound set.",
    u"Use the right-click context\nmenu to add a new program\nslot.",
    u"No program selected. Use the context menu in the program\nslot view to select, create or load a "
    u"program.",
    u"Drag and drop samples from the file browser or explorer\nto quickly map them into groups and splits, "
    u"or use the\ncontext menu (wrench icon or right-click) to create an\nempty group.",
    u"Add samples to splits by clicking the list box,\ndragging samples from file system or sample "
    u"list,\nor use the context menu to open the file load dialog.",
};

}  // namespace

const float kSqrtMilli = std::sqrt(0.001f);
const float kLogFreqHigh = std::log10(38.0f);
const float kLogFreqLow = std::log10(0.00001f);
const float kTwentyLog10Of3 = 20.0f * std::log10(3.0f);
const float kSqrt2 = std::sqrt(2.0f);
// Squares a rounded square root, so the last bits may differ from a plain 1.0f / 3.0f.
const float kOneThird = oneThirdSquared();
const double kNoLimit = std::numeric_limits<double>::infinity();

const Tables& lfoTables() {
    return s_lfoTables;
}
const std::array<FileType, kFileTypeCount>& fileTypes() {
    return s_fileTypes;
}
const std::array<FileTypeGroup, kFileTypeGroupCount>& fileTypeGroups() {
    return s_fileTypeGroups;
}
const std::array<FileType, 3>& imageFileTypes() {
    return s_imageFileTypes;
}
const std::array<std::u16string_view, kHelpTextCount>& helpTexts() {
    return s_helpTexts;
}

// A question mark in the stored extension stands for exactly one character: "w0?" accepts "w01"
// but not "w0". Letter case counts, so "WAV" does not match "wav", and the extension is passed
// without its dot.
bool FileType::matches(std::u16string_view ext) const {
    if (ext.size() != extension.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char16_t p = extension[i], c = ext[i];
        if (p == u'?') continue;
        if (p != c) return false;
    }
    return true;
}

}  // namespace MvPlug::Startup
