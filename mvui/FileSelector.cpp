/*
 * Picks the extension out of a path and tests it against a filter's zero-separated pattern list,
 * reading all strings in place without copying.
 */
#include "mvui/FileSelector.h"

#include <cstddef>

namespace MvUi {

namespace {
char16_t upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}
}  // namespace

const char16_t* FileSelector::extensionOf(const char16_t* path) {
    if (!path || !*path) return nullptr;
    const char16_t* end = path;
    while (*end) ++end;
    // Stops before the first character: ".wav" gives null, "a.wav" gives "wav", and "a." gives an
    // empty string, not null.
    for (const char16_t* p = end - 1; p > path; --p)
        if (*p == u'.') return p + 1;
    return nullptr;
}

bool FileSelector::matchPattern(const char16_t* pattern, const char16_t* ext) {
    for (std::size_t i = 0;; ++i) {
        const char16_t p = pattern[i], e = ext[i];
        // The ends are compared as characters too, so "wav" fails on "wave" at the fourth step,
        // and "?" cannot stand for the end.
        if (upper(p) == upper(e)) {
            if (p == 0) return true;
        } else if (p != u'?' || e == 0) {
            return false;
        }
    }
}

const char16_t* FileSelector::Filter::matchingPattern(const char16_t* ext) const {
    for (const char16_t* p = extensions; *p;) {
        if (matchPattern(p, ext)) return p;
        while (*p) ++p;
        ++p;
    }
    return nullptr;
}

bool FileSelector::Filter::matches(const char16_t* path) const {
    const char16_t* ext = extensionOf(path);
    return ext && matchingPattern(ext);
}

}  // namespace MvUi
