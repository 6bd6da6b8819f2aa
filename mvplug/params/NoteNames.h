#pragma once
// MIDI note numbers as text: sharp names with an octave ("C#4"), parsing of
// sharp or flat names and plain numbers, the signed note form, the editor's
// note-field callables, and two small MIDI operations.
//
// A note is a byte 0..127; 255 means no note. The octave base b shifts the
// octave numbering: with b = 0 note 60 is C4 and note 0 is C-1.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "mvplug/StartupTables.h"
#include "mvplug/params/UixContext.h"

namespace MvPlug {

constexpr std::uint8_t kNoNote = 255;

extern const char16_t* const sharpNoteNames[12];
extern const char16_t* const flatNoteNames[12];
// The document text of an unset root key.
inline constexpr std::u16string_view noNoteText = Startup::kNoText;

// "%s%d" of the sharp name and note/12 + b - 1. note must be 0..127.
std::u16string noteName(int note, int octaveBase);
// The note a text names (sharp or flat name and octave, or a whole number),
// limited to 0..127; 255 when it names none.
std::uint8_t noteFromName(std::u16string_view text, int octaveBase);
void assignNote(std::uint8_t& out, std::u16string_view text, int octaveBase);

// Document forms (octave base 0).
void noteText(int note, std::u16string& out);                       // limited to 0..127
bool noteFromText(std::u16string_view text, std::uint8_t& out);     // stores 255 too; always true
void rootKeyText(std::uint8_t note, std::u16string& out);           // writes nothing for 128 and above
bool rootKeyFromText(std::u16string_view text, std::uint8_t& out);  // "" and "no" give 255
// "<" and the note of -v for negative v, ">" and the note of v otherwise.
void signedNoteText(int v, std::u16string& out);
bool parseSignedNote(std::u16string_view text, int& out);

int clampNote(int v);
signed char clampNote(signed char v);

// status | channel, data1 & 127, data2 & 127.
std::array<std::uint8_t, 3> midiMessage(std::uint8_t status, std::uint8_t channel, std::uint8_t data1,
                                        std::uint8_t data2);

// (low key, high key, low velocity, high velocity): each pair limited to
// 0..127 and put in order.
void normalizeRanges(signed char ranges[4]);

namespace NoteText {

using Formatter = std::function<bool(double, std::u16string&)>;
using Parser = std::function<bool(const std::u16string&, double&)>;

// The note field callables, bound to the editor's context (which must
// outlive them). The optional forms map -1.0 to and from the empty text.
Formatter formatter(const Uix::UixContext& context);
Parser parser(const Uix::UixContext& context);
Formatter optionalFormatter(const Uix::UixContext& context);
Parser optionalParser(const Uix::UixContext& context);

// Install a callable in a number field, replacing what it held. The field
// offers setValueFormatter and setTextParser.
template <typename Control>
void bindFormatter(const Uix::UixContext& context, Control& control) {
    control.setValueFormatter(formatter(context));
}
template <typename Control>
void bindParser(const Uix::UixContext& context, Control& control) {
    control.setTextParser(parser(context));
}
template <typename Control>
void bindOptionalFormatter(const Uix::UixContext& context, Control& control) {
    control.setValueFormatter(optionalFormatter(context));
}
template <typename Control>
void bindOptionalParser(const Uix::UixContext& context, Control& control) {
    control.setTextParser(optionalParser(context));
}

}  // namespace NoteText

}  // namespace MvPlug
