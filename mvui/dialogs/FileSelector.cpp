/*
 * Keeps a selector's file-type filters, tests paths against them and hands the dialog itself to a
 * replaceable runner. The runner is one slot shared by all selectors; while it is empty, run
 * reports a refusal to the callbacks. A path is tested by cutting out its extension and walking
 * the filter's pattern list until one pattern fits.
 */
#include "mvui/dialogs/FileSelector.h"

#include <cstddef>

#include "mvui/dialogs/FileSelectorHook.h"

namespace MvUi {

namespace {
FileSelector::Runner& runnerSlot() {
    static FileSelector::Runner r;
    return r;
}
}  // namespace

FileSelector::Runner FileSelector::setRunner(Runner r) {
    Runner previous = std::move(runnerSlot());
    runnerSlot() = std::move(r);
    return previous;
}

bool FileSelector::run(Frame* owner, FileSelectCallbacks* callbacks) {
    if (const Runner& r = runnerSlot()) return r(*this, owner, callbacks);
    if (callbacks) callbacks->finished(this, false);
    return false;
}

void FileSelector::addFilter(const Filter* f, bool makeDefault) {
    filters.push_back(f);
    // pushFilter leaves the default alone, so the first filter added here becomes it even when
    // others were pushed before.
    if (makeDefault || !defaultFilter) defaultFilter = f;
}

void FileSelector::addFilters(const Filter* const* first, const Filter* const* last) {
    for (; first != last; ++first) addFilter(*first);
}

namespace {
char16_t upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}
}  // namespace

const char16_t* FileSelector::extensionOf(const char16_t* path) {
    if (!path || !*path) return nullptr;
    const char16_t* end = path;
    while (*end) ++end;
    // Stops before the first character: ".wav" has no extension, "a.tar.gz" gives "gz".
    for (const char16_t* p = end - 1; p > path; --p)
        if (*p == u'.') return p + 1;
    return nullptr;
}

bool FileSelector::matchPattern(const char16_t* pattern, const char16_t* ext) {
    for (std::size_t i = 0;; ++i) {
        const char16_t p = pattern[i], e = ext[i];
        // Both ends must meet: "wa?" fits "wav" but not "wa".
        if (upper(p) == upper(e)) {
            if (p == 0) return true;
        } else if (p != u'?' || e == 0) {
            return false;
        }
    }
}

const char16_t* FileSelector::Filter::matchingPattern(const char16_t* ext) const {
    if (!extensions || !ext) return nullptr;
    for (const char16_t* p = extensions; *p;) {
        if (matchPattern(p, ext)) return p;
        while (*p) ++p;
        ++p;
    }
    return nullptr;
}

bool FileSelector::Filter::matches(const char16_t* path) const {
    const char16_t* ext = extensionOf(path);
    return ext && extensions && matchingPattern(ext);
}

}  // namespace MvUi
