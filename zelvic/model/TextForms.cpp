#include "zelvic/model/TextForms.h"

namespace ZV::Text {

namespace {
bool isSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
}  // namespace

bool readInt(std::u16string_view text, std::size_t& pos, long long& out) {
    std::size_t p = pos;
    while (p < text.size() && isSpace(text[p])) ++p;
    bool neg = false;
    if (p < text.size() && (text[p] == u'+' || text[p] == u'-')) neg = text[p++] == u'-';
    if (p >= text.size() || !isDigit(text[p])) return false;
    long long v = 0;
    while (p < text.size() && isDigit(text[p])) {
        if (v < 1'000'000'000'000LL) v = v * 10 + (text[p] - u'0');
        ++p;
    }
    out = neg ? -v : v;
    pos = p;
    return true;
}

}  // namespace ZV::Text
