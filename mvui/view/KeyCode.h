#pragma once
// The toolkit's key record.
#include <cstdint>

namespace MvUi {

// Virtual key numbers.
enum : uint8_t {
    kVKeyBack = 1,
    kVKeyTab = 2,
    kVKeyReturn = 4,
    kVKeyEscape = 6,
    kVKeySpace = 7,
    kVKeyEnd = 9,
    kVKeyHome = 10,
    kVKeyLeft = 11,
    kVKeyUp = 12,
    kVKeyRight = 13,
    kVKeyDown = 14,
    kVKeyPageUp = 15,
    kVKeyPageDown = 16,
    kVKeyDelete = 22,
};

struct KeyCode {
    uint32_t character = 0;  // 0 for a virtual key
    uint8_t virtualKey = 0;  // 0 for a character key
    uint8_t modifiers = 0;   // 1 Shift, 2 Alt, 4 the further modifier, 8 Control

    friend bool operator==(const KeyCode&, const KeyCode&) = default;

    int isShift() const { return modifiers & 1 ? 1 : 0; }
    int isAlt() const { return modifiers & 2 ? 1 : 0; }
    int isApple() const { return modifiers & 4 ? 1 : 0; }
    int isControl() const { return modifiers & 8 ? 1 : 0; }
    // The editor's single-letter shortcuts: no virtual key, no modifier,
    // the letter in either case.
    bool isPlainLetter(uint32_t letter) const {
        const uint32_t lower = letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter;
        return virtualKey == 0 && modifiers == 0 && (character == letter || character == lower);
    }
};

}  // namespace MvUi
