#pragma once
// Process-wide tables and constants built once when the library loads, before
// any export can be reached. Other parts of the framework and the sampler only
// read them.
#include <array>
#include <cstddef>
#include <string_view>

namespace MvPlug::Startup {

// ---- Modulator waveform tables --------------------------------------------
// Five tables of 256 floats laid out one after another: triangle, sine,
// rising ramp, square, exponential. Table s starts 256 * s values after the first.
constexpr int kLfoTableSize = 256;
constexpr int kLfoTableCount = 5;
enum LfoShape { Triangle = 0, Sine = 1, Ramp = 2, Square = 3, Exponential = 4 };

const std::array<float, kLfoTableSize * kLfoTableCount>& lfoTables();
inline const float* lfoTable(int shape) {
    return lfoTables().data() + shape * kLfoTableSize;
}

// ---- Single-precision constants -------------------------------------------
// Computed in single precision at start-up, as every reader expects them.
extern const float kSqrtMilli;       // sqrt(0.001): lower bound of the filter frequency parameter
extern const float kLogFreqHigh;     // log10(38): upper bound (kHz, s) of the logarithmic scale
extern const float kLogFreqLow;      // log10(0.00001): its lower bound
extern const float kTwentyLog10Of3;  // 20 * log10(3), in dB
extern const float kSqrt2;           // sqrt(2)
extern const float kOneThird;        // (1 / sqrt(3))^2, as single-precision arithmetic gives it
extern const double kNoLimit;        // +infinity: an animated knob without a limit

// ---- File-type filters of the file browser ---------------------------------
struct FileType {
    std::u16string_view description;
    std::u16string_view extension;  // "?" matches any one character
    std::u16string_view mediaType;  // empty when none

    // Compares an extension (without the dot) with this type's pattern.
    bool matches(std::u16string_view ext) const;
};

// A group is a contiguous run of the file types; "All Files" has none and
// stands for every file.
struct FileTypeGroup {
    std::u16string_view name;
    int first;
    int count;
};

constexpr int kFileTypeCount = 15;
constexpr int kFileTypeGroupCount = 8;
const std::array<FileType, kFileTypeCount>& fileTypes();
const std::array<FileTypeGroup, kFileTypeGroupCount>& fileTypeGroups();
// Image files the editor recognises; not one of the groups.
const std::array<FileType, 3>& imageFileTypes();

// ---- Help texts of the editor ---------------------------------------------
constexpr int kHelpTextCount = 5;
const std::array<std::u16string_view, kHelpTextCount>& helpTexts();

// The wide text "no" that document readers and note names compare against.
constexpr std::u16string_view kNoText = u"no";

}  // namespace MvPlug::Startup
