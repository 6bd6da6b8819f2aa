#pragma once
// Small text helpers of the model's text forms: ASCII number formatting into
// UTF-16 and a reader that accepts what a number extraction from a stream does.
#include <cstddef>
#include <string>
#include <string_view>

namespace ZV::Text {

// printf-style "%.<decimals>f".
std::u16string fixed(double v, int decimals);
std::u16string decimal(long long v);
// Text made only of ASCII characters.
std::u16string ascii(std::string_view s);

// Skips white space, then reads a decimal floating-point number (sign,
// digits, point, exponent) at pos; on success moves pos past it.
bool readNumber(std::u16string_view text, std::size_t& pos, double& out);
// Skips white space, then reads a signed decimal integer ("%d").
bool readInt(std::u16string_view text, std::size_t& pos, long long& out);
void skipSpace(std::u16string_view text, std::size_t& pos);
// Reads up to max characters that are not white space ("%<max>s").
std::u16string readWord(std::u16string_view text, std::size_t& pos, std::size_t max);
bool equalsNoCase(std::u16string_view a, std::string_view asciiLower);

// Rounds half away from zero.
double roundHalfAway(double v);

}  // namespace ZV::Text
