#pragma once
// File-type records of the file dialogs: a display name, extension patterns
// and an optional MIME type. Records live in static storage and are told
// apart by identity.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MvUi {

class Frame;
class FileSelectCallbacks;

class FileSelector {
  public:
    // The runner of one dialog (FileSelectorHook.h).
    class Impl;

    struct Filter {
        const char16_t* name;
        // Patterns, each ended by a zero, the list ended by an empty pattern.
        // "?" stands for any one character.
        const char16_t* extensions;
        const char16_t* mimeType;  // or null

        // Whether one of the patterns matches the path's extension.
        bool matches(const char16_t* path) const;
        // The first pattern that matches ext, or null.
        const char16_t* matchingPattern(const char16_t* ext) const;
    };

    // The text after the path's last dot (the first character is never taken
    // as the dot), or null when there is none.
    static const char16_t* extensionOf(const char16_t* path);
    // Exact length, ASCII letters compared without case, "?" any one character.
    static bool matchPattern(const char16_t* pattern, const char16_t* ext);

    enum Mode : int32_t { kOpen = 0, kSave = 1, kFolder = 2 };

    FileSelector() = default;
    explicit FileSelector(int32_t mode) : mode(mode) {}
    FileSelector(const FileSelector&) = delete;
    FileSelector& operator=(const FileSelector&) = delete;

    void pushFilter(const Filter* f) { filters.push_back(f); }
    // The filter becomes the default when asked or when there is none yet.
    void addFilter(const Filter* f, bool makeDefault = false);
    void addFilters(const Filter* const* first, const Filter* const* last);

    // Shows the dialog over the owner's window until the user ends it;
    // true when accepted, the chosen paths then appended to the results.
    // Without a dialog runner (no window layer) nothing is chosen.
    bool run(Frame* owner, FileSelectCallbacks* callbacks);
    using Runner = std::function<bool(FileSelector& selector, Frame* owner, FileSelectCallbacks* callbacks)>;
    // Returns the previous runner.
    static Runner setRunner(Runner runner);

    std::u16string title;  // empty: the dialog's own
    std::u16string startFolder;
    std::u16string startName;  // put into the name box
    // The dialog's own controls: 0x1 "Auto play" with the play button and
    // its progress, 0x2 "Preview", 0x4 "Copy content", 0x8 "Search ...".
    uint32_t customControls = 0;
    uint8_t multiple = 0;  // open mode: several files may be chosen
    std::vector<std::u16string> results;
    std::vector<const Filter*> filters;  // not owned, in display order
    const Filter* defaultFilter = nullptr;
    int32_t mode = kOpen;
    // The check boxes, 0 or 1, shown at the start and kept from clicks.
    uint8_t autoPlay = 0;
    uint8_t preview = 0;
    uint8_t copyContent = 0;
};

}  // namespace MvUi
