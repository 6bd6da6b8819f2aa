/*
 * Copies, formats and compares loop records whose names live in a fixed 10-byte field. The copying
 * and formatting functions end the text with a zero within that field, and the constructors and
 * assignment rely on this. Comparison looks only at the text before the zero, so leftover bytes
 * behind it have no effect.
 */
#include "mvplug/wave/Loop.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace MvPlug {

void copyName10(char (&field)[10], std::string_view name) {
    if (name.empty()) throw std::out_of_range("invalid offset");
    std::size_t n = 0;
    while (n < 9 && n < name.size() && name[n] != 0) {
        field[n] = name[n];
        ++n;
    }
    field[n] = 0;
}

void copyShortName(char (&field)[10], const char* text) {
    std::size_t n = 0;
    while (n < 9 && text[n] != 0) {
        field[n] = text[n];
        ++n;
    }
    field[n] = 0;
}

void vformatLoopName(char (&field)[10], const char* format, va_list args) {
    char text[64];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) {
        field[0] = 0;
        return;
    }
    // The length comes from the text itself because n may exceed what fitted into the 64 bytes.
    // With eight ASCII letters and a two-byte character, the cut at 9 lands on the second byte of
    // that character, so it moves back to 8 and the whole character is dropped.
    std::size_t length = std::min<std::size_t>(std::strlen(text), 9);
    // A cut inside a multi-byte character would leave invalid text in files.
    if (length < std::strlen(text))
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    std::memcpy(field, text, length);
    field[length] = 0;
}

void formatLoopName(char (&field)[10], const char* format, ...) {
    va_list args;
    va_start(args, format);
    vformatLoopName(field, format, args);
    va_end(args);
}

// Indexed by the Mode value, so the order must follow the enum.
const char* const Loop::modeNames[Loop::ModeCount] = {"None",          "Forward", "Backward",
                                                      "Bidirectional", "Slice",   "PinnedSlice"};

// Initialised at compile time, so static initialisers elsewhere can already use it.
constinit const Loop Loop::none{Loop::NoneTag{}};

Loop::Loop(const Loop& o) : start(o.start), end(o.end), mode(o.mode) {
    copyShortName(name, o.name);
}

Loop& Loop::operator=(const Loop& o) {
    start = o.start;
    end = o.end;
    mode = o.mode;
    // Bytes after the new terminator keep their old content, so records must not be compared with
    // memcmp.
    if (this != &o) copyShortName(name, o.name);
    return *this;
}

Loop::Loop(std::string_view n, std::uint32_t s, std::uint32_t e, Mode m) : start(s), end(e), mode(m) {
    copyName10(name, n);
}

Loop::Loop(std::uint32_t s, std::uint32_t e, Mode m) : start(s), end(e), mode(m) {}

std::string_view Loop::nameView() const {
    // The bounded search stays inside the field even if its terminator is missing.
    return std::string_view(name, strnlen(name, sizeof name));
}

bool Loop::operator==(const Loop& o) const {
    return start == o.start && end == o.end && mode == o.mode && nameView() == o.nameView();
}

}  // namespace MvPlug
