#pragma once
// File-type records of the file dialogs: a display name, extension patterns
// and an optional MIME type. Records live in static storage and are told
// apart by identity.
namespace MvUi {

class FileSelector {
  public:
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

    FileSelector(const FileSelector&) = delete;
    FileSelector& operator=(const FileSelector&) = delete;
};

}  // namespace MvUi
