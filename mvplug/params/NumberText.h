#pragma once
// The plain number texts that parameter forms build on: fixed notation with
// two decimals, plain decimal integers, and a leading number read from text
// (white space before it skipped, anything after it ignored).
//
// They live here, below the effects, because the framework's text forms use
// them and layers only call downwards; the effects use the same functions.
#include <string>
#include <string_view>

namespace ZV {

void formatNumber(float value, std::u16string& out);  // 0.5 gives 0.50
// What "%.<decimals>f" then the unit give, without the general formatter:
// documents write tens of thousands of these.
void fixedText(double value, int decimals, std::u16string_view unit, std::u16string& out);
void formatNumber(int value, std::u16string& out);  // -12 gives -12

// Both write out only on success: false when no number begins the text.
bool parseNumber(std::u16string_view text, float& out);
bool parseNumber(std::u16string_view text, int& out);

}  // namespace ZV
