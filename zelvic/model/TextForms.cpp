#include "zelvic/model/TextForms.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ZV::Text {

std::u16string ascii(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

std::u16string fixed(double v, int decimals) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return ascii(buf);
}

std::u16string decimal(long long v) {
    return ascii(std::to_string(v));
}

namespace {
bool isSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
}  // namespace

void skipSpace(std::u16string_view text, std::size_t& pos) {
    while (pos < text.size() && isSpace(text[pos])) ++pos;
}

bool readNumber(std::u16string_view text, std::size_t& pos, double& out) {
    std::size_t p = pos;
    skipSpace(text, p);
    std::string n;
    if (p < text.size() && (text[p] == u'+' || text[p] == u'-')) n += char(text[p++]);
    std::size_t digits = 0;
    while (p < text.size() && isDigit(text[p])) n += char(text[p++]), ++digits;
    if (p < text.size() && text[p] == u'.') {
        n += char(text[p++]);
        while (p < text.size() && isDigit(text[p])) n += char(text[p++]), ++digits;
    }
    if (digits == 0) return false;
    if (p < text.size() && (text[p] == u'e' || text[p] == u'E')) {
        std::size_t q = p + 1;
        std::string e = "e";
        if (q < text.size() && (text[q] == u'+' || text[q] == u'-')) e += char(text[q++]);
        if (q < text.size() && isDigit(text[q])) {
            while (q < text.size() && isDigit(text[q])) e += char(text[q++]);
            n += e;
            p = q;
        }
    }
    out = std::strtod(n.c_str(), nullptr);
    pos = p;
    return true;
}

bool readInt(std::u16string_view text, std::size_t& pos, long long& out) {
    std::size_t p = pos;
    skipSpace(text, p);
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

std::u16string readWord(std::u16string_view text, std::size_t& pos, std::size_t max) {
    skipSpace(text, pos);
    std::size_t start = pos;
    while (pos < text.size() && pos - start < max && !isSpace(text[pos])) ++pos;
    return std::u16string(text.substr(start, pos - start));
}

bool equalsNoCase(std::u16string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        if (c != char16_t(lower[i])) return false;
    }
    return true;
}

double roundHalfAway(double v) {
    return std::round(v);
}

}  // namespace ZV::Text
