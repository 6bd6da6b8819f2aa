#pragma once
// The toolkit's key record.
#include <cstdint>

namespace MvUi {

struct KeyCode {
    uint32_t character = 0;
    uint8_t virtualKey = 0;
    uint8_t modifiers = 0;  // 1 Shift, 2 Alt, 8 Control

    friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

}  // namespace MvUi
