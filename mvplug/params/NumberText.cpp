/*
 * Writes numbers in fixed or integer notation and reads a leading number back, using std::to_chars
 * and the library's scanners.
 */
#include "mvplug/params/NumberText.h"

#include <charconv>

#include "mvlib/Text.h"

namespace ZV {

void fixedText(double value, int decimals, std::u16string_view unit, std::u16string& out) {
    // The formatter's own conversion, for every double at these precisions.
    char digits[400];
    const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    out.assign(digits, r.ec == std::errc() ? r.ptr : digits);
    out += unit;
}

void formatNumber(float value, std::u16string& out) {
    fixedText(value, 2, {}, out);
}

void formatNumber(int value, std::u16string& out) {
    out = MvLib::format(u"%d", value);
}

bool parseNumber(std::u16string_view text, float& out) {
    // The end position is dropped, so "12.5 dB" reads as 12.5.
    std::size_t pos = 0;
    return MvLib::scanDecimal(text, pos, out);
}

bool parseNumber(std::u16string_view text, int& out) {
    std::size_t pos = 0;
    return MvLib::scanWhole(text, pos, out);
}

}  // namespace ZV
