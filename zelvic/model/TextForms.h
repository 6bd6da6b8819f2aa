#pragma once
// A whole-number reader for the model's and the documents' value texts that
// also tells where the number ended, for lists of numbers in one text.
#include <cstddef>
#include <string_view>

namespace ZV::Text {

// Skips white space, then reads a signed decimal integer ("%d") at pos; on
// success moves pos past it. Values beyond 10^12 saturate there, so callers
// can tell a number that does not fit their type.
bool readInt(std::u16string_view text, std::size_t& pos, long long& out);

}  // namespace ZV::Text
