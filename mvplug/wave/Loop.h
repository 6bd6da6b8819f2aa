#pragma once
// The 24-byte loop and slice record that waves, voices and the plug-in state share.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace MvPlug {

// Copies at most 9 characters of name (stopping at a zero) into a 10-byte
// field and terminates it; an empty name is refused with std::out_of_range
// "invalid offset" before anything is written.
void copyName10(char (&field)[10], std::string_view name);

// Copies text up to its zero but at most 9 characters, then a zero byte.
void copyShortName(char (&field)[10], const char* text);

// printf-style text into a 10-byte field, cut to 9 bytes on a UTF-8
// character boundary, always terminated.
void formatLoopName(char (&field)[10], const char* format, ...) __attribute__((format(printf, 2, 3)));
void vformatLoopName(char (&field)[10], const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

struct Loop {
    enum Mode : std::int32_t {
        None = 0,
        Forward = 1,
        Backward = 2,
        Bidirectional = 3,
        Slice = 4,
        PinnedSlice = 5
    };
    static constexpr int ModeCount = 6;
    static const char* const modeNames[ModeCount];

    std::uint32_t start = 0;
    std::uint32_t end = 0;  // frame after the last frame
    Mode mode = None;
    char name[10] = {};  // at most 9 characters, zero-terminated
    char reserved[2] = {};

    Loop() = default;
    Loop(const Loop& o);
    Loop& operator=(const Loop& o);
    Loop(std::string_view name, std::uint32_t start, std::uint32_t end, Mode mode);
    Loop(std::uint32_t start, std::uint32_t end, Mode mode);

    std::string_view nameView() const;

    bool operator==(const Loop& o) const;
    bool operator!=(const Loop& o) const { return !(*this == o); }

    // The record that stands for a missing loop: {0, 0, None, "<no>"}.
    static const Loop none;

  private:
    struct NoneTag {};
    constexpr explicit Loop(NoneTag) : name{'<', 'n', 'o', '>', 0} {}
};

static_assert(sizeof(Loop) == 24);
static_assert(offsetof(Loop, start) == 0);
static_assert(offsetof(Loop, end) == 4);
static_assert(offsetof(Loop, mode) == 8);
static_assert(offsetof(Loop, name) == 12);

using LoopList = std::vector<Loop>;

}  // namespace MvPlug
