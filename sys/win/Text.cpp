/*
 * Converts between UTF-8, UTF-16 and Latin-1, and between local paths and text/uri-list. The
 * Unicode conversions never fail: what cannot be decoded becomes a replacement character and the
 * rest goes on. The list reader drops a line it cannot take and keeps the others, and it undoes
 * the percent encoding that the writer applies.
 */
#include "sys/win/Text.h"

#include <unistd.h>

#include <cstdint>

namespace Sys::Win {

std::u16string utf8ToUtf16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    // The smallest character each sequence length may hold, indexed by the number of continuation
    // bytes; anything lower is an overlong form.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    for (std::size_t i = 0; i < n;) {
        uint32_t c = p[i];
        const int extra = c < 0x80             ? 0
                          : (c & 0xE0) == 0xC0 ? 1
                          : (c & 0xF0) == 0xE0 ? 2
                          : (c & 0xF8) == 0xF0 ? 3
                                               : -1;
        bool bad = extra < 0;
        if (!bad) {
            // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for one,
            // two or three continuation bytes.
            c &= extra == 0 ? 0x7F : (0x3F >> extra);
            for (int k = 1; k <= extra && !bad; ++k) {
                if (i + std::size_t(k) >= n || (p[i + k] & 0xC0) != 0x80)
                    bad = true;
                else
                    c = (c << 6) | (p[i + k] & 0x3F);
            }
        }
        // bad must be tested first, since extra may be -1 and would index before kMin. Surrogates
        // encoded as UTF-8 are refused as well.
        if (bad || c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out += u'\uFFFD';
            // Steps over one byte only, so a valid character right after a broken lead byte is
            // kept. The overlong C0 80 therefore gives two U+FFFD.
            ++i;
            continue;
        }
        i += std::size_t(extra) + 1;
        if (c >= 0x10000) {
            // A surrogate pair carries the 20 bits left after the subtraction. U+1F600 leaves
            // 0xF600, giving D83D and DE00.
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // A complete pair is tried first, so the next branch sees only surrogates without a
        // partner and replaces each with U+FFFD.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string latin1ToUtf16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    // unsigned char matters: a signed 0xE9 would widen to 0xFFE9 instead of U+00E9.
    for (unsigned char c : s) out += char16_t(c);
    return out;
}

std::string utf16ToLatin1(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) ++i;  // one '?' for a pair
        out += c < 0x100 ? char(c) : '?';
    }
    return out;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string hostName() {
    char name[256] = {};
    // One byte is held back so that the zeroed array stays terminated even if the name is cut. On
    // failure the name is empty, and then only URIs with no host or localhost are taken.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace

std::vector<std::string> pathsFromUriList(const std::string& list) {
    std::vector<std::string> paths;
    const std::string host = hostName();
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t end = list.find('\n', pos);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(pos, end - pos);
        // Moved on before the checks, since each continue below relies on it to reach the next
        // line.
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.compare(0, 5, "file:") != 0) continue;
        std::string rest = line.substr(5);
        if (rest.compare(0, 2, "//") == 0) {
            const std::size_t slash = rest.find('/', 2);
            if (slash == std::string::npos) continue;
            const std::string authority = rest.substr(2, slash - 2);
            if (!authority.empty() && authority != "localhost" && authority != host) continue;
            rest = rest.substr(slash);
        }
        if (rest.empty() || rest[0] != '/') continue;
        std::string path;
        bool bad = false;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] != '%') {
                path += rest[i];
                continue;
            }
            // Both digits must lie inside the string, so a trailing "%4" counts as broken. "%20"
            // gives 2 * 16 + 0 = 32, a space.
            const int hi = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
            const int lo = i + 2 < rest.size() ? hexValue(rest[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                bad = true;
                break;
            }
            const char c = char(hi * 16 + lo);
            // A zero byte would end the path early once it is passed on as a C string, so the
            // whole line is dropped.
            if (c == 0) {
                bad = true;
                break;
            }
            path += c;
            i += 2;
        }
        if (!bad) paths.push_back(path);
    }
    return paths;
}

std::string uriListFromPaths(const std::vector<std::string>& paths) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const std::string& p : paths) {
        out += "file://";
        // unsigned char keeps c >> 4 within 0 to 15, the range of kHex. Non-ASCII characters are
        // encoded byte by byte: C3 BC becomes "%C3%BC".
        for (unsigned char c : p) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
            if (plain) {
                out += char(c);
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace Sys::Win
