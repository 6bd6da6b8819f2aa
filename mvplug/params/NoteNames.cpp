/*
 * Turns note numbers into names and back, for documents with octave base 0 and for editor fields
 * with the base taken from their context. Names are parsed in one place, noteFromName, which
 * returns kNoNote for text that names no note; each caller decides whether that is stored or
 * reported as a failure. Formatting limits the number before noteName, which indexes the name
 * table without a check.
 */
#include "mvplug/params/NoteNames.h"

#include <algorithm>

#include "mvlib/Text.h"
#include "mvplug/params/ParamText.h"

namespace MvPlug {

const char16_t* const sharpNoteNames[12] = {u"C",  u"C#", u"D",  u"D#", u"E",  u"F",
                                            u"F#", u"G",  u"G#", u"A",  u"A#", u"B"};
const char16_t* const flatNoteNames[12] = {u"C",  u"Db", u"D",  u"Eb", u"E",  u"F",
                                           u"Gb", u"G",  u"Ab", u"A",  u"Bb", u"B"};

namespace {

char16_t lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

// The place in the octave of a name of one or two units of the note
// letters and '#', as the sharp and flat names spell them in either case;
// -1 for any other.
// Of 'a' to 'g': the naturals' places, and which have a sharp and a flat.
constexpr int naturals[7] = {9, 11, 0, 2, 4, 5, 7};
// B# and E#, like Cb and Fb below, are refused, so a place always stays within 0..11 and never
// crosses into another octave.
constexpr bool sharps[7] = {true, false, true, true, false, true, true};
constexpr bool flats[7] = {true, true, false, true, true, false, true};
// "Eb" gives 4 - 1 = 3. Anything past the second unit is ignored, so the caller cuts the text to
// two.
int namePlace(std::u16string_view n) {
    if (n.empty()) return -1;
    const char16_t l = lower(n[0]);
    if (l < u'a' || l > u'g') return -1;
    const int k = l - u'a';
    if (n.size() == 1) return naturals[k];
    const char16_t m = lower(n[1]);
    if (m == u'#' && sharps[k]) return naturals[k] + 1;
    if (m == u'b' && flats[k]) return naturals[k] - 1;
    return -1;
}

bool isNoteLetter(char16_t c) {
    return (c >= u'a' && c <= u'g') || (c >= u'A' && c <= u'G') || c == u'#';
}

// Takes a long long so that an octave of any int size can be multiplied by 12 before it is
// limited.
std::uint8_t limitNote(long long n) {
    return static_cast<std::uint8_t>(n < 0 ? 0 : (n > 127 ? 127 : n));
}

}  // namespace

// Note 60 with base 0: 60 % 12 = 0 is C, and 60 / 12 + 0 - 1 = 4, giving C4.
std::u16string noteName(int note, int octaveBase) {
    return MvLib::format(u"%s%d", sharpNoteNames[note % 12], note / 12 + octaveBase - 1);
}

std::uint8_t noteFromName(std::u16string_view text, int octaveBase) {
    // What "%2[abcdefgABCDEFG#]%d" reads, without the general scanner: a
    // run of letters and sharps (two of them kept), then a number.
    std::size_t run = 0;
    while (run < text.size() && isNoteLetter(text[run])) ++run;
    std::size_t pos = run;
    int octave = 0;
    // With base 0, "C4" gives 0 + (4 - 0 + 1) * 12 = 60. For a plain "60" the run is empty and
    // namePlace returns -1, so the text falls through to the whole-number reading below.
    if (MvLib::scanWhole(text, pos, octave)) {
        if (const int i = namePlace(text.substr(0, std::min<std::size_t>(run, 2))); i >= 0)
            return limitNote(i + (static_cast<long long>(octave) - octaveBase + 1) * 12);
    }
    int number = 0;
    // Limited to 127, so a number in the text can't be mistaken for kNoNote.
    if (std::size_t from = 0; MvLib::scanWhole(text, from, number)) return limitNote(number);
    return kNoNote;
}

void assignNote(std::uint8_t& out, std::u16string_view text, int octaveBase) {
    out = noteFromName(text, octaveBase);
}

void noteText(int note, std::u16string& out) {
    // Limiting first matters because a negative note would give a negative index into the names.
    out = noteName(clampNote(note), 0);
}

bool noteFromText(std::u16string_view text, std::uint8_t& out) {
    out = noteFromName(text, 0);
    return true;
}

void rootKeyText(std::uint8_t note, std::u16string& out) {
    if (note < 128) noteText(note, out);
}

bool rootKeyFromText(std::u16string_view text, std::uint8_t& out) {
    out = (text.empty() || text == noNoteText) ? kNoNote : noteFromName(text, 0);
    return true;
}

void signedNoteText(int v, std::u16string& out) {
    std::u16string note;
    // Zero takes the ">" form, so it reads ">C-1"; -60 reads "<C4".
    if (v < 0) {
        noteText(-v, note);
        out = u"<" + note;
    } else {
        noteText(v, note);
        out = u">" + note;
    }
}

// Inverse of signedNoteText: "<C4" gives -60. out is written only when the sign is present, and
// "<C-1" and ">C-1" both give 0.
bool parseSignedNote(std::u16string_view text, int& out) {
    if (text.empty() || (text[0] != u'<' && text[0] != u'>')) return false;
    const int note = noteFromName(text.substr(1), 0);
    out = text[0] == u'<' ? -note : note;
    return true;
}

int clampNote(int v) {
    return v >= 127 ? 127 : (v <= 0 ? 0 : v);
}

signed char clampNote(signed char v) {
    return v <= 0 ? 0 : v;
}  // a signed byte never exceeds 127

// The channel is merged in unmasked, so it must be 0..15 and the low four bits of status clear:
// 0x90 with channel 3 gives 0x93. Masking the data bytes clears the top bit, which in MIDI marks a
// status byte.
std::array<std::uint8_t, 3> midiMessage(std::uint8_t status, std::uint8_t channel, std::uint8_t data1,
                                        std::uint8_t data2) {
    return {static_cast<std::uint8_t>(status | channel), static_cast<std::uint8_t>(data1 & 127),
            static_cast<std::uint8_t>(data2 & 127)};
}

// Keys 60 and -5 become 60 and 0, then swap to 0 and 60.
void normalizeRanges(signed char ranges[4]) {
    for (int pair = 0; pair < 2; ++pair) {
        signed char& lo = ranges[pair * 2];
        signed char& hi = ranges[pair * 2 + 1];
        lo = clampNote(lo);
        hi = clampNote(hi);
        if (lo > hi) std::swap(lo, hi);
    }
}

namespace NoteText {

namespace {

bool fieldText(const Uix::UixContext& context, double v, std::u16string& out) {
    // The low byte of the whole number, taken as signed.
    const auto n = static_cast<signed char>(static_cast<std::uint8_t>(truncToInt(v) & 0xff));
    if (context.showsNoteNumbers())
        out = MvLib::format(u"%d", static_cast<int>(n));
    else
        out = noteName(clampNote(static_cast<int>(n)), context.octaveBase());
    return true;
}

bool fieldParse(const Uix::UixContext& context, const std::u16string& text, double& out) {
    const std::uint8_t note = noteFromName(text, context.octaveBase());
    // Unlike noteFromText, this reports a text without a note as a failure and leaves out alone.
    if (note == kNoNote) return false;
    out = note;
    return true;
}

}  // namespace

Formatter formatter(const Uix::UixContext& context) {
    // The context is asked at each call, so a changed octave base or number mode applies without
    // binding again.
    return [&context](double v, std::u16string& out) { return fieldText(context, v, out); };
}

Parser parser(const Uix::UixContext& context) {
    return [&context](const std::u16string& text, double& out) { return fieldParse(context, text, out); };
}

Formatter optionalFormatter(const Uix::UixContext& context) {
    return [&context](double v, std::u16string& out) {
        // out isn't touched, so the caller must pass it in empty.
        if (v == -1.0) return true;  // the field stays empty
        return fieldText(context, v, out);
    };
}

Parser optionalParser(const Uix::UixContext& context) {
    return [&context](const std::u16string& text, double& out) {
        // Must come before fieldParse, which fails on empty text.
        if (text.empty()) {
            out = -1.0;
            return true;
        }
        return fieldParse(context, text, out);
    };
}

}  // namespace NoteText

}  // namespace MvPlug
