#pragma once
// File-type records of the file dialogs: a display name, extension patterns
// and an optional MIME type. Records live in static storage and are told
// apart by identity.
#include <cstdint>

namespace MvUi {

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

    FileSelector() = default;
    FileSelector(const FileSelector&) = delete;
    FileSelector& operator=(const FileSelector&) = delete;

    // The dialog's own controls: 0x1 "Auto play" with the play button and
    // its progress, 0x2 "Preview", 0x4 "Copy content".
    uint32_t customControls = 0;
    // The check boxes, 0 or 1, shown at the start and kept from clicks.
    uint8_t autoPlay = 0;
    uint8_t preview = 0;
    uint8_t copyContent = 0;
};

}  // namespace MvUi
