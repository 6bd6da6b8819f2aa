/*
 * Holds a text in two forms, UTF-8 and UTF-16, each in its own buffer with a flag telling whether
 * it is current. Storing one form marks the other stale, and a read converts on demand from the
 * current one, so even methods that look like plain reads may allocate and replace a buffer.
 * Appends, trims and path edits build their result in a local string and store it at the end.
 * Comparison, wildcards, path parts and formatting are worked out by free functions that take
 * plain text and know nothing of the class.
 */
#include "podo/Str.h"

#include <locale.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <climits>
#include <string>

namespace {

// Conversions keep at most this many characters; copies take at most 1024.
constexpr std::size_t kConvertMax = 1023;
constexpr std::size_t kCopyMax = 1024;
// Counts the terminator, so a formatted text has at most 1023 characters.
constexpr std::size_t kFormatSize = 1024;
// Limits for a joined path and for one part of a path, in UTF-16 units without the terminator.
constexpr std::size_t kPathMax = 259;
constexpr std::size_t kPartMax = 255;

std::size_t wlen(const char16_t* s) {
    return s ? std::char_traits<char16_t>::length(s) : 0;
}

// Created once, on first use, and kept for the life of the process. It is null if newlocale fails,
// which both users check for.
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// The C locale on this thread for the scope's life.
struct CLocaleScope {
    // uselocale affects the calling thread alone, so other threads of the host keep their locale.
    // old stays null when there was no C locale to switch to, and the destructor then has nothing
    // to restore.
    CLocaleScope() : old(cLocale() ? uselocale(cLocale()) : static_cast<locale_t>(0)) {}
    ~CLocaleScope() {
        if (old) uselocale(old);
    }
    locale_t old;
};

// Letters outside A to Z pass unchanged, so the case-blind methods treat "É" and "é" as different.
char32_t lowerAscii(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Each byte after the first carries six bits: U+00E9 becomes C3 A9. There is no check for
// surrogates or values above U+10FFFF; the caller's decoder has already replaced the former and
// cannot produce the latter.
void appendUtf8(std::string& out, char32_t c) {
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

// UTF-8 to code points; each maximal ill-formed part becomes one U+FFFD.
std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int need;
        // The range allowed for the first continuation byte. It is narrowed below for four lead
        // bytes: E0 and F0 to refuse overlong forms, ED to refuse the surrogates D800 to DFFF, F4
        // to refuse values above U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            // A stray continuation byte, C0, C1 or F5 and above cannot start a character, so it is
            // replaced on its own.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            const unsigned char c = j < n ? static_cast<unsigned char>(s[j]) : 0;
            if (j >= n || c < (k == 0 ? lo : 0x80) || c > (k == 0 ? hi : 0xBF)) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        // On failure j stands on the byte that did not fit, which is then read again as a possible
        // start. E2 82 41 gives one U+FFFD and then "A", so a broken character does not swallow
        // the one after it.
        i = j;
    }
    return out;
}

// UTF-16 to code points; a lone surrogate becomes U+FFFD.
std::u32string decodeUtf16(std::u16string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The second unit is skipped
            // by the extra step below.
            out.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(u);
        }
    }
    return out;
}

// The reverse of decodeUtf16: U+1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D and lower
// ten bits 0x200 give D83D DE00. The input must hold no surrogates, as they would be written out
// unchanged.
std::u16string encodeUtf16(std::u32string_view s) {
    std::u16string out;
    for (char32_t c : s) {
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// Compares unit by unit and gives -1, 0 or 1. A text that ends first differs at its terminator or
// ends together with the other, so the loop does not run past either end even when count is larger
// than both.
template <typename C>
int threeWay(const C* a, const C* b, std::size_t count, bool noCase) {
    for (std::size_t i = 0; i < count; ++i) {
        // Made unsigned first, so that bytes from 0x80 up sort after ASCII where plain char is
        // signed.
        char32_t x = static_cast<std::make_unsigned_t<C>>(a[i]);
        char32_t y = static_cast<std::make_unsigned_t<C>>(b[i]);
        if (noCase) {
            x = lowerAscii(x);
            y = lowerAscii(y);
        }
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

// Iterative: a star remembers where it stood and takes one more character
// when the rest fails, which gives the recursive answers in linear steps
// per star instead of exponential time.
bool wildcard(const std::u32string& pat, const std::u32string& text) {
    std::size_t p = 0, t = 0, star = std::u32string::npos, mark = 0;
    while (t < text.size()) {
        // The star is tested before the literal comparison, so a "*" in the pattern stays a
        // wildcard even where the text has a "*" too. It starts by taking nothing.
        if (p < pat.size() && pat[p] == U'*') {
            star = p++;
            mark = t;
        } else if (p < pat.size() && (pat[p] == U'?' || pat[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != std::u32string::npos) {
            // With "*ab" against "aab", the star first takes nothing, "a" matches and "b" fails
            // against the second "a". The star then takes the first "a" and the rest is tried
            // again from the second, which succeeds.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == U'*') ++p;
    // The text is used up here; a pattern matches if what remained of it was nothing but stars.
    return p == pat.size();
}

std::u32string lowered(std::u32string s) {
    for (char32_t& c : s) c = lowerAscii(c);
    return s;
}

bool isSep(char32_t c) {
    return c == '/' || c == '\\';
}

struct PathParts {
    std::u16string drive, folder, name, ext;
};

// Applies to the folder as a whole too, not just to one folder name: a folder part longer than 255
// units loses its end.
std::u16string cutPart(std::u16string s) {
    s.resize(podoUtf16Cut(s.c_str(), std::min(s.size(), kPartMax)));
    return s;
}

// The drive keeps its colon, the folder its last separator and the extension its dot, so the parts
// put together again give the same path while it is within the limits. "C:\banks\lead.fxb" gives
// "C:", "\banks\", "lead" and ".fxb".
PathParts split(const std::u16string& p) {
    PathParts r;
    std::size_t at = 0;
    // Just one ASCII letter and a colon count as a drive; otherwise a colon is an ordinary
    // character of the folder or name.
    if (p.size() >= 2 && p[1] == u':' && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'))) {
        r.drive = p.substr(0, 2);
        at = 2;
    }
    std::size_t sep = std::u16string::npos;
    for (std::size_t i = at; i < p.size(); ++i)
        if (isSep(p[i])) sep = i;
    std::size_t nameAt = at;
    if (sep != std::u16string::npos) {
        r.folder = p.substr(at, sep + 1 - at);
        nameAt = sep + 1;
    }
    // Searching after the last separator keeps a dot in a folder name from starting an extension:
    // "/v1.2/lead" has none. The last dot counts, so "a.tar.gz" has ".gz", and ".log" is an empty
    // name with the extension ".log".
    const std::u16string rest = p.substr(nameAt);
    const std::size_t dot = rest.rfind(u'.');
    if (dot == std::u16string::npos) {
        r.name = rest;
    } else {
        r.name = rest.substr(0, dot);
        r.ext = rest.substr(dot);
    }
    r.drive = cutPart(r.drive);
    r.folder = cutPart(r.folder);
    r.name = cutPart(r.name);
    r.ext = cutPart(r.ext);
    return r;
}

// Supplies a separator after the folder and a dot before the extension if they are missing:
// "banks", "lead" and "fxb" give "banks/lead.fxb". Empty parts add nothing. A path over the limit
// loses its end, extension first.
std::u16string join(const PathParts& parts) {
    std::u16string out = parts.drive;
    out += parts.folder;
    if (!parts.folder.empty() && !isSep(parts.folder.back())) out += u'/';
    out += parts.name;
    if (!parts.ext.empty() && parts.ext[0] != u'.') out += u'.';
    out += parts.ext;
    out.resize(podoUtf16Cut(out.c_str(), std::min(out.size(), kPathMax)));
    return out;
}

}  // namespace

// ---- Free helpers -------------------------------------------------------------

std::size_t podoUtf8Cut(const char* s, std::size_t maxBytes) {
    if (!s) return 0;
    std::size_t n = 0;
    while (n < maxBytes && s[n]) ++n;
    // Text that ended within the limit needs no stepping back; otherwise s[n] is the first byte
    // left out. If that is a continuation byte its character would be split, so n moves back to
    // the lead byte: "é" (C3 A9) with a limit of 1 gives 0.
    if (s[n] == 0) return n;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

std::size_t podoUtf16Cut(const char16_t* s, std::size_t maxUnits) {
    if (!s) return 0;
    std::size_t n = 0;
    while (n < maxUnits && s[n]) ++n;
    if (s[n] == 0) return n;
    // Steps back if the cut would fall between the two halves of a surrogate pair. A lone
    // surrogate is not treated as a pair and is kept.
    if (n > 0 && s[n] >= 0xDC00 && s[n] <= 0xDFFF && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
    return n;
}

std::u16string podoToWide(std::string_view text) {
    return encodeUtf16(decodeUtf8(text));
}

std::string podoToNarrow(std::u16string_view text) {
    std::string out;
    for (char32_t c : decodeUtf16(text)) appendUtf8(out, c);
    return out;
}

// Formats with a dot as the decimal point whatever locale the host has set. The result is the
// number of bytes now in out, not the length vsnprintf would have needed, so it stays below size.
// A null format or a failed conversion leaves an empty text.
int podoVFormatC(char* out, std::size_t size, const char* format, va_list args) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    if (!format) return 0;
    int n;
    {
        CLocaleScope c;
        n = std::vsnprintf(out, size, format, args);
    }
    if (n < 0) {
        out[0] = 0;
        return 0;
    }
    if (static_cast<std::size_t>(n) >= size) {
        const std::size_t keep = podoUtf8Cut(out, size - 1);
        out[keep] = 0;
        return static_cast<int>(keep);
    }
    return n;
}

int podoFormatC(char* out, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = podoVFormatC(out, size, format, args);
    va_end(args);
    return n;
}

// Changes the buffer in place, ASCII letters alone, so the bytes of longer UTF-8 characters are
// untouched. Null is accepted.
void toUpperText(char* text) {
    for (; text && *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

double podoStrToDouble(const char* text, char** end) {
    // Under the C locale "0.5" is read as a half even if the host uses a decimal comma. Without
    // that locale the current one decides.
    return cLocale() ? strtod_l(text, end, cLocale()) : std::strtod(text, end);
}

// Formats UTF-16 text by parsing the conversions here and passing the numeric ones to snprintf one
// at a time. Arguments must agree with the format in type and order, as with printf. Returns the
// units written without the terminator, at most size - 1.
std::size_t podoVFormatWide(char16_t* out, std::size_t size, const char16_t* format, va_list args) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    if (!format) return 0;
    std::u16string r;
    // Held to the end of the function, since the snprintf calls below depend on it for their
    // decimal point.
    CLocaleScope c;
    for (const char16_t* f = format; *f;) {
        if (*f != u'%') {
            r += *f++;
            continue;
        }
        const char16_t* start = f++;
        std::string spec = "%";
        bool left = false;
        // strchr also finds the terminator, hence the test for zero first. The test against 0x80
        // turns away characters such as U+012B, whose low byte happens to equal "+".
        while (*f && std::strchr("-+ #0", static_cast<char>(*f)) && *f < 0x80) {
            if (*f == u'-') left = true;
            spec += static_cast<char>(*f++);
        }
        int width = -1, precision = -1;
        if (*f == u'*') {
            width = va_arg(args, int);
            // A negative width from an argument means left alignment, as in printf: "%*d" with -5
            // is "%-5d". A negative precision counts as none, because the tests below ask for zero
            // or more.
            if (width < 0) {
                left = true;
                width = -width;
            }
            ++f;
        } else {
            while (*f >= u'0' && *f <= u'9') width = (width < 0 ? 0 : width * 10) + (*f++ - u'0');
        }
        if (*f == u'.') {
            ++f;
            precision = 0;
            if (*f == u'*') {
                precision = va_arg(args, int);
                ++f;
            } else {
                while (*f >= u'0' && *f <= u'9') precision = precision * 10 + (*f++ - u'0');
            }
        }
        std::string length;
        while (*f == u'h' || *f == u'l' || *f == u'L' || *f == u'z' || *f == u'j' || *f == u't' || *f == u'q')
            length += static_cast<char>(*f++);
        const char16_t conv = *f ? *f++ : 0;
        std::string numSpec = spec;
        // The numbers are written out in place of any "*", whose arguments have been taken
        // already, so snprintf needs just the value itself.
        if (width >= 0) numSpec += std::to_string(width);
        if (precision >= 0) {
            // Appended in two steps: GCC 12 at -O3 takes "." + string for an overlapping copy.
            numSpec += '.';
            numSpec += std::to_string(precision);
        }
        // Holds one converted number; snprintf cuts a longer one, such as a very wide field, to
        // 511 characters.
        char buf[512];
        buf[0] = 0;
        // Cuts to the precision first and pads to the width after: "%-5.2s" with "abc" gives "ab"
        // and three spaces. Both count UTF-16 units, and the padding is spaces even with the "0"
        // flag.
        auto text = [&](std::u16string s) {
            if (precision >= 0 && s.size() > static_cast<std::size_t>(precision))
                s.resize(podoUtf16Cut(s.c_str(), static_cast<std::size_t>(precision)));
            if (width > 0 && s.size() < static_cast<std::size_t>(width)) {
                const std::u16string pad(static_cast<std::size_t>(width) - s.size(), u' ');
                s = left ? s + pad : pad + s;
            }
            r += s;
        };
        switch (conv) {
            case u'%':
                r += u'%';
                break;
            case u'd':
            case u'i':
                // The length decides how large an argument va_arg takes. "h" and "hh" fall to the
                // int branch because such values are promoted to int when passed.
                if (length == "ll" || length == "q" || length == "j")
                    std::snprintf(buf, sizeof buf, (numSpec + "lld").c_str(),
                                  static_cast<long long>(va_arg(args, long long)));
                else if (length == "l" || length == "z" || length == "t")
                    std::snprintf(buf, sizeof buf, (numSpec + "ld").c_str(), va_arg(args, long));
                else
                    std::snprintf(buf, sizeof buf, (numSpec + "d").c_str(), va_arg(args, int));
                r += podoToWide(buf);
                break;
            case u'u':
            case u'x':
            case u'X':
            case u'o': {
                const char k = static_cast<char>(conv);
                if (length == "ll" || length == "q" || length == "j")
                    std::snprintf(buf, sizeof buf, (numSpec + "ll" + k).c_str(),
                                  va_arg(args, unsigned long long));
                else if (length == "l" || length == "z" || length == "t")
                    std::snprintf(buf, sizeof buf, (numSpec + "l" + k).c_str(), va_arg(args, unsigned long));
                else
                    std::snprintf(buf, sizeof buf, (numSpec + k).c_str(), va_arg(args, unsigned));
                r += podoToWide(buf);
                break;
            }
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'g':
            case u'G':
            case u'a':
            case u'A': {
                const char k = static_cast<char>(conv);
                if (length == "L")
                    std::snprintf(buf, sizeof buf, (numSpec + "L" + k).c_str(), va_arg(args, long double));
                else
                    std::snprintf(buf, sizeof buf, (numSpec + k).c_str(), va_arg(args, double));
                r += podoToWide(buf);
                break;
            }
            case u'p':
                std::snprintf(buf, sizeof buf, (numSpec + "p").c_str(), va_arg(args, void*));
                r += podoToWide(buf);
                break;
            case u'c': {
                const char16_t ch = static_cast<char16_t>(va_arg(args, int));
                // Dropped so that text() cannot cut the single character away, as "%.0c" otherwise
                // would.
                precision = -1;
                text(std::u16string(1, ch));
                break;
            }
            case u's':
            case u'S': {
                // A plain "%s" takes a char16_t text here; "%hs" and "%S" take a UTF-8 one.
                // Passing the wrong kind makes the text be read in the wrong unit size.
                if (conv == u'S' || length == "h") {
                    const char* s = va_arg(args, const char*);
                    text(podoToWide(s ? s : "(null)"));
                } else {
                    const char16_t* s = va_arg(args, const char16_t*);
                    text(s ? std::u16string(s) : std::u16string(u"(null)"));
                }
                break;
            }
            default:
                // Unknown or writing conversions (%n) are printed as they stand.
                r.append(start, f);
                break;
        }
        // What lies beyond size would be cut off below, so the remaining conversions and their
        // arguments are left alone.
        if (r.size() >= size) break;
    }
    const std::size_t keep = podoUtf16Cut(r.c_str(), std::min(r.size(), size - 1));
    std::memcpy(out, r.data(), keep * sizeof(char16_t));
    out[keep] = 0;
    return keep;
}

// ---- podoStr ------------------------------------------------------------------

podoStr::podoStr(const char* text) {
    if (text) storeNarrow(text, std::strlen(text));
}

podoStr::podoStr(const char16_t* text) {
    if (text) storeWide(text, wlen(text));
}

// Passing a podoStr by value or returning a copy therefore cuts a longer text at 1024 characters.
podoStr::podoStr(const podoStr& other) {
    assign(other, kCopyMax);
}

podoStr& podoStr::operator=(const podoStr& other) {
    if (this != &other) assign(other, kCopyMax);
    return *this;
}

podoStr::~podoStr() {
    delete[] narrow_;
    delete[] wide_;
}

// Reuses the buffer if the text fits, so narrowLength_ is the room available and may exceed the
// text's length. When the buffer has to grow, the old one is freed before the copy: s must then
// not point into it.
void podoStr::storeNarrow(const char* s, std::size_t n) {
    if (!narrow_ || narrowLength_ < n) {
        char* b = new char[n + 1];
        delete[] narrow_;
        narrow_ = b;
        narrowLength_ = static_cast<uint32_t>(n);
    }
    if (n) std::memmove(narrow_, s, n);
    narrow_[n] = 0;
    narrowCurrent_ = true;
    // The UTF-16 form no longer agrees. Callers that have just converted from it, or copied both
    // forms, set its flag again afterwards.
    wideCurrent_ = false;
}

void podoStr::storeWide(const char16_t* s, std::size_t n) {
    if (!wide_ || wideLength_ < n) {
        char16_t* b = new char16_t[n + 1];
        delete[] wide_;
        wide_ = b;
        wideLength_ = static_cast<uint32_t>(n);
    }
    if (n) std::memmove(wide_, s, n * sizeof(char16_t));
    wide_[n] = 0;
    wideCurrent_ = true;
    narrowCurrent_ = false;
}

// Converts from UTF-16 if that is what is current; with neither form current it stores an empty
// text, so narrow_ can be used afterwards. The result is cut to 1023 bytes while the UTF-16 buffer
// keeps its full text.
void podoStr::ensureNarrow() {
    if (narrowCurrent_) return;
    std::string s;
    if (wideCurrent_) s = podoToNarrow(wide_);
    s.resize(podoUtf8Cut(s.c_str(), std::min(s.size(), kConvertMax)));
    // storeNarrow clears the flag, yet the UTF-16 form still holds the same text, so it is put
    // back to spare a later conversion.
    const bool keepWide = wideCurrent_;
    storeNarrow(s.data(), s.size());
    wideCurrent_ = keepWide;
}

void podoStr::ensureWide() {
    if (wideCurrent_) return;
    std::u16string s;
    if (narrowCurrent_) s = podoToWide(narrow_);
    s.resize(podoUtf16Cut(s.c_str(), std::min(s.size(), kConvertMax)));
    const bool keepNarrow = narrowCurrent_;
    storeWide(s.data(), s.size());
    narrowCurrent_ = keepNarrow;
}

// Drops the flags and keeps both buffers, so pointers handed out earlier still show the old text
// until something is stored.
void podoStr::clear() {
    narrowCurrent_ = wideCurrent_ = false;
}

// A length of 0 means the whole text, not an empty one; null gives an empty text. With a length
// given, no more than that many bytes are searched for the terminator.
char* podoStr::assign(const char* text, uint32_t length) {
    // The text may live in this object's own buffer: copy it out first.
    const std::size_t n = text ? (length ? strnlen(text, length) : std::strlen(text)) : 0;
    const std::string copy(text ? text : "", podoUtf8Cut(text ? text : "", n));
    clear();
    // Replaces the buffer with one of exactly n bytes and a terminator, even when the old one was
    // larger. formatNarrowV relies on this for its result.
    reserve(static_cast<uint32_t>(n));
    storeNarrow(copy.data(), copy.size());
    return narrow_;
}

// The pointer lasts until the text is next changed or its buffer replaced, so it should not be
// kept across other calls on the object.
const char* podoStr::c_str() {
    ensureNarrow();
    return narrow_;
}

char16_t* podoStr::assignWide(const char16_t* text, uint32_t length) {
    // Unlike the narrow form, this measures the whole text before applying length, so a terminator
    // is required even when length is given.
    std::size_t n = text ? wlen(text) : 0;
    if (length && n > length) n = length;
    const std::u16string copy(text ? text : u"", podoUtf16Cut(text ? text : u"", n));
    clear();
    reserveWide(static_cast<uint32_t>(n));
    storeWide(copy.data(), copy.size());
    return wide_;
}

const char16_t* podoStr::wide() {
    ensureWide();
    return wide_;
}

void podoStr::set(const char* text) {
    assign(text, 0);
}

const char* podoStr::getText() {
    return c_str();
}

// The caller may write through the pointer, so the UTF-16 form is marked stale at once. The text
// must stay terminated and within narrowCapacity(), and the pointer should be fetched anew after
// other calls, as a later change to the UTF-16 form makes this buffer stale.
char* podoStr::narrowForEdit() {
    ensureNarrow();
    wideCurrent_ = false;
    return narrow_;
}

char16_t* podoStr::wideForEdit() {
    ensureWide();
    narrowCurrent_ = false;
    return wide_;
}

char* podoStr::getBuffer() {
    return narrowForEdit();
}

podoStr& podoStr::setEmpty() {
    assign("", 0);
    return *this;
}

// Copies whichever forms are current in the source, so no conversion takes place. The limit counts
// bytes for one form and UTF-16 units for the other. Here a maximum of 0 gives an empty text,
// where the overload for plain text takes 0 as no limit.
podoStr& podoStr::assign(const podoStr& o, uint32_t maximum) {
    if (this == &o) return *this;
    const std::size_t limit = std::min<std::size_t>(maximum, kCopyMax);
    const bool n = o.narrowCurrent_, w = o.wideCurrent_;
    clear();
    if (n) storeNarrow(o.narrow_, podoUtf8Cut(o.narrow_, limit));
    if (w) {
        storeWide(o.wide_, podoUtf16Cut(o.wide_, limit));
        // storeWide has just cleared this flag, but the narrow form was copied above as well.
        narrowCurrent_ = n;
    }
    return *this;
}

podoStr& podoStr::copy(const podoStr& o, uint32_t maximum) {
    return assign(o, maximum);
}

void podoStr::assignWide(const char16_t* text) {
    assignWide(text, 0);
}

podoStr& podoStr::assign(const podoStr& o) {
    return assign(o, kCopyMax);
}

// count and the limits are in UTF-16 units, and a count of 0 appends nothing. The joined text is
// cut to 1023 units without notice, so a long path may lose its end.
podoStr& podoStr::appendWide(const char16_t* text, uint32_t count) {
    ensureWide();
    std::u16string s(wide_);
    if (text) s.append(text, podoUtf16Cut(text, std::min<std::size_t>(count, kCopyMax)));
    s.resize(podoUtf16Cut(s.c_str(), std::min(s.size(), kConvertMax)));
    storeWide(s.data(), s.size());
    return *this;
}

podoStr& podoStr::append(const char* text, uint32_t count) {
    // Converted before counting, so count means UTF-16 units here too: "é" is one, although it has
    // two bytes.
    const std::u16string w = podoToWide(text ? text : "");
    return appendWide(w.c_str(), count);
}

podoStr& podoStr::append(const podoStr& o, uint32_t count) {
    // wide() may have to convert, which the const source does not allow. The copy also makes
    // appending an object to itself work.
    podoStr copy(o);
    return appendWide(copy.wide(), count);
}

podoStr& podoStr::appendText(const podoStr& o, uint32_t count) {
    return append(o, count);
}

podoStr podoStr::concat(const char16_t* text) const {
    podoStr r(*this);
    r.appendWide(text, kCopyMax);
    return r;
}

podoStr podoStr::concat(const char* text) const {
    podoStr r(*this);
    r.append(text, kCopyMax);
    return r;
}

podoStr podoStr::concat(const podoStr& o) const {
    podoStr r(*this);
    r.append(o, kCopyMax);
    return r;
}

podoStr& podoStr::appendWide(const char16_t* text) {
    return appendWide(text, kCopyMax);
}

podoStr& podoStr::append(const char* text) {
    return append(text, kCopyMax);
}

podoStr& podoStr::append(const podoStr& o) {
    return append(o, kCopyMax);
}

// Counts in the unit of the form at hand, bytes before UTF-16 units: "é" gives 2 if the narrow
// form is current and 1 if just the UTF-16 form is. narrowLength() and wideLength() give a fixed
// unit, converting if need be.
uint32_t podoStr::length() {
    if (narrowCurrent_) return static_cast<uint32_t>(std::strlen(narrow_));
    if (wideCurrent_) return static_cast<uint32_t>(wlen(wide_));
    return 0;
}

uint32_t podoStr::narrowLength() {
    return static_cast<uint32_t>(std::strlen(c_str()));
}

uint32_t podoStr::wideLength() {
    return static_cast<uint32_t>(wlen(wide()));
}

uint32_t podoStr::size() {
    return narrowLength();
}

// The room for characters, without the terminator; the text may be shorter.
uint32_t podoStr::narrowCapacity() const {
    return narrowLength_;
}

uint32_t podoStr::wideCapacity() const {
    return wideLength_;
}

uint32_t podoStr::capacity() const {
    return narrowLength_;
}

// Null counts as less than a text, so the answer is 1. The order is by UTF-16 unit, not by any
// language's alphabet.
int32_t podoStr::compareWide(const char16_t* text, uint32_t count) {
    if (!text) return 1;
    const char16_t* me = wide();
    // A count of 0 compares the whole texts. Taking the longer length brings in the shorter one's
    // terminator: "ab" against "abc" compares 0 with "c" in third place and gives -1.
    const std::size_t n = count ? count : std::max(wlen(me), wlen(text));
    return threeWay(me, text, n, false);
}

// Compares the UTF-8 bytes, so count is in bytes here, while the overload for podoStr counts
// UTF-16 units.
int32_t podoStr::compare(const char* text, uint32_t count) {
    if (!text) return 1;
    const char* me = c_str();
    const std::size_t n = count ? count : std::max(std::strlen(me), std::strlen(text));
    return threeWay(me, text, n, false);
}

int32_t podoStr::compare(const podoStr& o, uint32_t count) {
    podoStr copy(o);
    return compareWide(copy.wide(), count);
}

int32_t podoStr::compareText(const podoStr& o, uint32_t count) {
    return compare(o, count);
}

int32_t podoStr::compareNoCaseWide(const char16_t* text, uint32_t count) {
    if (!text) return 1;
    const char16_t* me = wide();
    const std::size_t n = count ? count : std::max(wlen(me), wlen(text));
    return threeWay(me, text, n, true);
}

int32_t podoStr::compareNoCase(const char* text, uint32_t count) {
    if (!text) return 1;
    const char* me = c_str();
    const std::size_t n = count ? count : std::max(std::strlen(me), std::strlen(text));
    return threeWay(me, text, n, true);
}

int32_t podoStr::compareNoCase(const podoStr& o, uint32_t count) {
    podoStr copy(o);
    return compareNoCaseWide(copy.wide(), count);
}

int32_t podoStr::compareTextNoCase(const podoStr& o, uint32_t count) {
    return compareNoCase(o, count);
}

// The tests from here down to isGreaterOrEqual rest on the compare methods with count 0. A null
// text therefore is not equal and not greater: equals, isLess and isLessOrEqual answer false,
// differs, isGreater and isGreaterOrEqual true.
bool podoStr::equals(const char16_t* t) {
    return compareWide(t, 0) == 0;
}
bool podoStr::equals(const char* t) {
    return compare(t, 0) == 0;
}
bool podoStr::equals(const podoStr& o) {
    return compare(o, 0) == 0;
}
bool podoStr::differs(const char16_t* t) {
    return compareWide(t, 0) != 0;
}
bool podoStr::differs(const char* t) {
    return compare(t, 0) != 0;
}
bool podoStr::differs(const podoStr& o) {
    return compare(o, 0) != 0;
}
bool podoStr::isLess(const char16_t* t) {
    return compareWide(t, 0) < 0;
}
bool podoStr::isLess(const char* t) {
    return compare(t, 0) < 0;
}
bool podoStr::isLess(const podoStr& o) {
    return compare(o, 0) < 0;
}
bool podoStr::isGreater(const char16_t* t) {
    return compareWide(t, 0) > 0;
}
bool podoStr::isGreater(const char* t) {
    return compare(t, 0) > 0;
}
bool podoStr::isGreater(const podoStr& o) {
    return compare(o, 0) > 0;
}
bool podoStr::isLessOrEqual(const char16_t* t) {
    return compareWide(t, 0) <= 0;
}
bool podoStr::isLessOrEqual(const char* t) {
    return compare(t, 0) <= 0;
}
bool podoStr::isLessOrEqual(const podoStr& o) {
    return compare(o, 0) <= 0;
}
bool podoStr::isGreaterOrEqual(const char16_t* t) {
    return compareWide(t, 0) >= 0;
}
bool podoStr::isGreaterOrEqual(const char* t) {
    return compare(t, 0) >= 0;
}
bool podoStr::isGreaterOrEqual(const podoStr& o) {
    return compare(o, 0) >= 0;
}

// This object is the pattern and the argument the text, so "*.fxb" matches "lead.fxb" but not the
// other way round. The whole text has to match. Both are decoded first, so a "?" stands for one
// code point even if that takes two units.
bool podoStr::matchesWide(const char16_t* text) {
    if (!text) return false;
    return wildcard(decodeUtf16(wide()), decodeUtf16(text));
}

bool podoStr::matches(const char* text) {
    if (!text) return false;
    return wildcard(decodeUtf8(c_str()), decodeUtf8(text));
}

bool podoStr::matches(const podoStr& o) {
    podoStr copy(o);
    return matchesWide(copy.wide());
}

bool podoStr::matchesText(const podoStr& o) {
    return matches(o);
}

bool podoStr::matchesNoCaseWide(const char16_t* text) {
    if (!text) return false;
    // Lowering both sides leaves "*" and "?" as they are, so the pattern keeps its meaning.
    return wildcard(lowered(decodeUtf16(wide())), lowered(decodeUtf16(text)));
}

bool podoStr::matchesNoCase(const char* text) {
    if (!text) return false;
    return wildcard(lowered(decodeUtf8(c_str())), lowered(decodeUtf8(text)));
}

bool podoStr::matchesNoCase(const podoStr& o) {
    podoStr copy(o);
    return matchesNoCaseWide(copy.wide());
}

bool podoStr::matchesTextNoCase(const podoStr& o) {
    return matchesNoCase(o);
}

// offset counts bytes of the narrow form. At the very end nothing is left to read and the answer
// is 0, the same as past the end or for text that does not start with a number.
int32_t podoStr::toInt(uint32_t offset) {
    const char* s = c_str();
    if (offset > std::strlen(s)) return 0;
    // atoi's rules, but an overflow is held at the ends instead of undefined.
    const long long v = std::strtoll(s + offset, nullptr, 10);
    // "3000000000" gives 2147483647. strtoll holds still larger values at its own ends, which this
    // then brings into range.
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

double podoStr::toDouble(uint32_t offset) {
    const char* s = c_str();
    if (offset > std::strlen(s)) return 0;
    return podoStrToDouble(s + offset, nullptr);
}

podoStr& podoStr::toLower() {
    // Both forms are changed in place if current. As the change is the same for each, they still
    // agree and neither flag needs clearing.
    if (narrowCurrent_)
        for (char* p = narrow_; *p; ++p) *p = static_cast<char>(lowerAscii(static_cast<unsigned char>(*p)));
    if (wideCurrent_)
        for (char16_t* p = wide_; *p; ++p) *p = static_cast<char16_t>(lowerAscii(*p));
    return *this;
}

podoStr& podoStr::trimLeftWide(char16_t c) {
    std::u16string s(wide());
    const std::size_t at = s.find_first_not_of(c);
    // A text made up of c alone is left as it is here, whereas trimRightWide empties it. trimWide
    // calls both in turn, so it gives an empty text in that case.
    if (at != std::u16string::npos && at > 0) {
        s.erase(0, at);
        storeWide(s.data(), s.size());
    }
    return *this;
}

podoStr& podoStr::trimLeft(char c) {
    std::string s(c_str());
    const std::size_t at = s.find_first_not_of(c);
    if (at != std::string::npos && at > 0) {
        s.erase(0, at);
        storeNarrow(s.data(), s.size());
    }
    return *this;
}

podoStr& podoStr::trimRightWide(char16_t c) {
    std::u16string s(wide());
    const std::size_t at = s.find_last_not_of(c);
    s.resize(at == std::u16string::npos ? 0 : at + 1);
    storeWide(s.data(), s.size());
    return *this;
}

podoStr& podoStr::trimRight(char c) {
    std::string s(c_str());
    const std::size_t at = s.find_last_not_of(c);
    s.resize(at == std::string::npos ? 0 : at + 1);
    storeNarrow(s.data(), s.size());
    return *this;
}

podoStr& podoStr::trimWide(char16_t c) {
    return trimLeftWide(c).trimRightWide(c);
}

podoStr& podoStr::trim(char c) {
    return trimLeft(c).trimRight(c);
}

// Exchanges the text with a caller's buffer of capacity units, terminator included. What goes out
// is cut to capacity - 1 and what comes in to 1024. Both are copied first, since each write would
// destroy the other side's source.
podoStr& podoStr::swapWide(char16_t* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return *this;
    const std::u16string old(wide());
    const std::u16string incoming(buffer, podoUtf16Cut(buffer, kCopyMax));
    // With a capacity of 1 nothing but the terminator is written.
    const std::size_t n = podoUtf16Cut(old.c_str(), std::min<std::size_t>(old.size(), capacity - 1));
    std::memcpy(buffer, old.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    storeWide(incoming.data(), incoming.size());
    return *this;
}

podoStr& podoStr::swapText(char* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return *this;
    const std::string old(c_str());
    const std::string incoming(buffer, podoUtf8Cut(buffer, kCopyMax));
    const std::size_t n = podoUtf8Cut(old.c_str(), std::min<std::size_t>(old.size(), capacity - 1));
    std::memcpy(buffer, old.data(), n);
    buffer[n] = 0;
    storeNarrow(incoming.data(), incoming.size());
    return *this;
}

podoStr& podoStr::swap(podoStr& o) {
    if (this == &o) return *this;
    // Exchanges by copying, not by swapping pointers, so each text is held to 1024 characters and
    // pointers taken earlier from either object may be left dangling.
    podoStr mine(*this);
    assign(o, kCopyMax);
    o.assign(mine, kCopyMax);
    return *this;
}

// Makes an empty buffer of this size; the narrow text is not carried over. If the UTF-16 form is
// current the text comes back from it at the next read, otherwise it is lost.
uint32_t podoStr::reserve(uint32_t length) {
    delete[] narrow_;
    narrow_ = new char[length + 1];
    narrow_[0] = 0;
    narrowLength_ = length;
    narrowCurrent_ = false;
    return length;
}

uint32_t podoStr::reserveWide(uint32_t length) {
    delete[] wide_;
    wide_ = new char16_t[length + 1];
    wide_[0] = 0;
    wideLength_ = length;
    wideCurrent_ = false;
    return length;
}

uint32_t podoStr::reserveText(uint32_t length) {
    return reserve(length);
}

uint32_t podoStr::formatNarrowV(const char* format, va_list args) {
    char buf[kFormatSize];
    // Formatted into a local buffer first, so an argument may point into this object's own text,
    // as in s.format("%s!", s.c_str()).
    podoVFormatC(buf, sizeof buf, format, args);
    assign(buf, 0);
    // assign has just sized the buffer to the text, so this room is also the length of the
    // formatted text in bytes.
    return narrowLength_;
}

uint32_t podoStr::format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const uint32_t n = formatNarrowV(format, args);
    va_end(args);
    return n;
}

// The format comes by pointer because va_start may not name a parameter of reference type. Null
// formats to an empty text.
uint32_t podoStr::format(podoStr* format, ...) {
    const std::string f = format ? format->c_str() : "";
    va_list args;
    va_start(args, format);
    const uint32_t n = formatNarrowV(f.c_str(), args);
    va_end(args);
    return n;
}

// A "%s" in this format expects a char16_t text, unlike the narrow format methods.
uint32_t podoStr::formatWide(const char16_t* format, ...) {
    char16_t buf[kFormatSize];
    va_list args;
    va_start(args, format);
    podoVFormatWide(buf, kFormatSize, format, args);
    va_end(args);
    assignWide(buf, 0);
    return wideLength_;
}

void podoStr::splitPath(podoStr* drive, podoStr* folder, podoStr* name, podoStr* extension) {
    // The parts are complete before the first one is stored, so one of the outputs may be this
    // object itself. A null output is skipped.
    const PathParts p = split(podoToWide(c_str()));
    if (drive) drive->assignWide(p.drive.c_str(), 0);
    if (folder) folder->assignWide(p.folder.c_str(), 0);
    if (name) name->assignWide(p.name.c_str(), 0);
    if (extension) extension->assignWide(p.ext.c_str(), 0);
}

// A null part is left out of the path. The parts may include this object, since it is assigned
// last.
podoStr& podoStr::makePath(podoStr* drive, podoStr* folder, podoStr* name, podoStr* extension) {
    PathParts p;
    if (drive) p.drive = drive->wide();
    if (folder) p.folder = folder->wide();
    if (name) p.name = name->wide();
    if (extension) p.ext = extension->wide();
    const std::u16string path = join(p);
    assignWide(path.c_str(), 0);
    return *this;
}

// Null keeps the present part, while an empty text removes it: "/a/lead.fxb" with just the
// extension "txt" given becomes "/a/lead.txt".
podoStr& podoStr::replacePathParts(podoStr* drive, podoStr* folder, podoStr* name, podoStr* extension) {
    PathParts p = split(wide());
    if (drive) p.drive = drive->wide();
    if (folder) p.folder = folder->wide();
    if (name) p.name = name->wide();
    if (extension) p.ext = extension->wide();
    const std::u16string path = join(p);
    assignWide(path.c_str(), 0);
    return *this;
}

podoStr& podoStr::replaceExtension(podoStr& extension) {
    return replacePathParts(nullptr, nullptr, nullptr, &extension);
}

podoStr& podoStr::removeExtension() {
    // An empty text, not null, which would keep the extension.
    podoStr none("");
    return replaceExtension(none);
}

podoStr& podoStr::addExtension(podoStr& extension) {
    // "lead." already counts as having an extension, the lone dot, and stays as it is.
    if (split(wide()).ext.empty()) replaceExtension(extension);
    return *this;
}

podoStr& podoStr::addTrailingSeparator(char16_t separator) {
    std::u16string s(wide());
    // An empty path stays empty, since a separator would turn it into the root folder. Either kind
    // of slash at the end is enough; a separator of 0 means "/".
    if (!s.empty() && !isSep(s.back())) {
        s += separator ? separator : u'/';
        storeWide(s.data(), s.size());
    }
    return *this;
}

podoStr& podoStr::removeTrailingSeparator() {
    std::u16string s(wide());
    s.resize(podoUtf16Cut(s.c_str(), std::min(s.size(), kPathMax)));
    // Takes off one separator at most: "banks//" becomes "banks/", and "/" alone becomes empty.
    if (!s.empty() && isSep(s.back())) s.pop_back();
    storeWide(s.data(), s.size());
    return *this;
}

podoStr& podoStr::replaceSeparators(char16_t separator) {
    std::u16string s(wide());
    // The path is cut to 259 units before the replacement, even if it has no separator to replace.
    s.resize(podoUtf16Cut(s.c_str(), std::min(s.size(), kPathMax)));
    for (char16_t& c : s)
        if (isSep(c)) c = separator;
    storeWide(s.data(), s.size());
    return *this;
}
