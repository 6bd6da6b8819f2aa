// UTF-8 <-> UTF-16 with surrogate pairs in both directions. A fault ends the
// conversion with one "?" after what was converted before it.
#include "mvlib/Text.h"

namespace MvLib {

// Appends to out, leaving its earlier content alone, and returns the number of bytes added, with a
// fault's "?" counted.
std::size_t toUtf8(std::string& out, const char16_t* p, const char16_t* end) {
    const std::size_t before = out.size();
    while (p != end) {
        char32_t c = *p++;
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A low surrogate with no high one before it, a high one at the end of the input, or a
            // high one followed by anything but a low one is a fault. The end test must come
            // before *p is read.
            if (c >= 0xDC00 || p == end || *p < 0xDC00 || *p > 0xDFFF) {
                out.push_back('?');
                break;
            }
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which goes out below as F0 9F 98
            // 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out.size() - before;
}

// The mirror of toUtf8: appends to out and returns the number of 16-bit units added, so a
// character past U+FFFF counts as two.
std::size_t appendUtf8(std::u16string& out, std::string_view text) {
    const std::size_t before = out.size();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p != end) {
        const unsigned char b = *p;
        char32_t c;
        int extra;
        char32_t min;
        if (b < 0x80) {
            out.push_back(b);
            ++p;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1F;
            extra = 1;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0F;
            extra = 2;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            c = b & 0x07;
            extra = 3;
            min = 0x10000;
        } else {
            // Stray continuation bytes (80 to BF), C0 and C1, which could only start overlong
            // forms, and F5 upwards, which would pass U+10FFFF, cannot lead a sequence.
            out.push_back(u'?');
            break;
        }
        // The sequence needs extra + 1 bytes. E2 82 at the end has two left with extra = 2, so it
        // stops here before the loop could read past the end.
        if (end - p <= extra) {
            out.push_back(u'?');
            break;
        }
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, encoded surrogates and values past U+10FFFF are faults.
        if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(u'?');
            break;
        }
        p += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out.size() - before;
}

}  // namespace MvLib
