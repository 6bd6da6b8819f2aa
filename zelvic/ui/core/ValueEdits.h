#pragma once
// The text forms of the panes' value edits: formatter and parser pairs, the
// ranges, defaults and wheel steps of each kind of edit, and unique names for
// copied items.
#include <cstdint>
#include <functional>
#include <string>

#include "mvlib/RefCounted.h"
#include "mvplug/params/UixContext.h"
#include "mvplug/params/UixControls.h"
#include "mvui/controls/TextEdit.h"
#include "zelvic/model/Group.h"
#include "zelvic/model/Program.h"

namespace ZV::Ui {

using Formatter = std::function<bool(double, std::u16string&)>;
using Parser = std::function<bool(const std::u16string&, double&)>;

// Formatters: all return true.
bool byteToText(double v, std::u16string& text);   // truncated, as a signed byte
bool intToText(double v, std::u16string& text);    // truncated
bool floatToText(double v, std::u16string& text);  // single precision, shortest of 6 digits
// What an edit shows without a formatter: "%2.2f".
std::u16string defaultValueText(double v);

// Parsers read a number at the start of the text (leading blanks skipped,
// the rest ignored) and fail when there is none or a whole number does not
// fit 32 bits. The clamped forms clamp after a successful read.
bool textToByte(const std::u16string& text, double& v);
bool textToInt(const std::u16string& text, double& v);
bool textToFloat(const std::u16string& text, double& v);
bool textToOffset(const std::u16string& text, double& v);           // -50..50
bool textToMidiValue(const std::u16string& text, double& v);        // 0..127
bool textToSignedMidiValue(const std::u16string& text, double& v);  // -127..127
bool textToUnit(const std::u16string& text, double& v);             // 0..1
bool textToFloat500(const std::u16string& text, double& v);         // 0..500
bool textToPercent(const std::u16string& text, double& v);          // 0..100

// Note names through the editor's note texts; the optional forms show and
// read "none" for -1. The context must outlive the callables.
Formatter keyFormatter(const MvPlug::Uix::UixContext& context);
Parser keyParser(const MvPlug::Uix::UixContext& context);
Formatter optionalKeyFormatter(const MvPlug::Uix::UixContext& context);
Parser optionalKeyParser(const MvPlug::Uix::UixContext& context);

// The settings each kind of value edit gets. Wheel step 0 and fine divisor 0
// keep the control's own defaults.
struct ValueEditForm {
    double minimum;
    double maximum;
    double defaultValue;
    double wheelStep;
    float fineDivisor;
    bool (*format)(double, std::u16string&);  // null: a note form
    bool (*parse)(const std::u16string&, double&);
};
enum class ValueEditKind { Key, OptionalKey, MidiValue, SignedMidiValue, Offset, Unit, Float500, Percent };
const ValueEditForm& valueEditForm(ValueEditKind kind);

// ---- Setups of sliding edits --------------------------------------------
// A pane's control table, as the setups see it.
using EditTable = MvPlug::Uix::ControlTable<MvUi::Control>;

// The byte or whole-number pair, the range and default, the value moved to
// the default, wheel step 1 and fine divisor 0.1 (so Shift moves 10 a notch).
// A null edit is left alone.
void setupIntEdit(MvUi::SlidingTextEdit*& edit, signed char minimum, signed char maximum,
                  signed char defaultValue);
void setupInt32Edit(MvUi::SlidingTextEdit*& edit, int minimum, int maximum, int defaultValue);
// The toolkit's decimal pair, the range and default; the wheel keeps the
// control's own step and divisor.
void setupFloatEdit(MvUi::SlidingTextEdit*& edit, float defaultValue, float minimum, float maximum);

// The kinds of value edit: each first enters the edit into the pane's table
// when one is given, then sets it up as valueEditForm gives the kind.
void setupKeyEdit(MvUi::SlidingTextEdit*& edit, const MvPlug::Uix::UixContext& context,
                  EditTable* table = nullptr);
void setupOptionalKeyEdit(MvUi::SlidingTextEdit*& edit, const MvPlug::Uix::UixContext& context,
                          EditTable* table = nullptr);
void setupMidiValueEdit(MvUi::SlidingTextEdit*& edit, EditTable* table = nullptr);
// With the caller's range and default.
void setupMidiValueEdit(MvUi::SlidingTextEdit*& edit, signed char minimum, signed char maximum,
                        signed char defaultValue, EditTable* table = nullptr);
void setupSignedMidiValueEdit(MvUi::SlidingTextEdit*& edit, EditTable* table = nullptr);
void setupOffsetEdit(MvUi::SlidingTextEdit*& edit, EditTable* table = nullptr);
void setupUnitEdit(MvUi::SlidingTextEdit*& edit, EditTable* table = nullptr);
void setupFloat500Edit(MvUi::SlidingTextEdit*& edit, EditTable* table = nullptr);
void setupPercentEdit(MvUi::SlidingTextEdit*& edit, EditTable* table = nullptr);

// Ends in " (digits)": the part before it; whole-string match, like the
// pattern "(.*) \((\d+)\)".
bool splitNumberedName(const std::u16string& name, std::u16string& stem);

// base, or "stem (n)" for the lowest n from 1 for which taken is false
// (the stem is base without a trailing " (digits)").
template <typename Taken>
std::u16string makeUniqueNameWith(const std::u16string& base, Taken taken) {
    if (!taken(base)) return base;
    std::u16string stem;
    if (!splitNumberedName(base, stem)) stem = base;
    for (unsigned n = 1;; ++n) {
        std::u16string candidate = stem + u" (";
        for (char c : std::to_string(n)) candidate += char16_t(c);
        candidate += u')';
        if (!taken(candidate)) return candidate;
    }
}

// Letter case aside (ASCII and Latin-1 letters).
bool sameNameIgnoringCase(std::u16string_view a, std::u16string_view b);

// base, or "stem (n)" for the lowest n from 1 that no item of the range is
// named (the stem is base without a trailing " (digits)"). Names compare
// regardless of letter case: they become file names, which the bank's
// lookups and other systems' folders compare so.
template <typename It>
std::u16string makeUniqueName(const std::u16string& base, It first, It last) {
    return makeUniqueNameWith(base, [&](const std::u16string& n) {
        for (It it = first; it != last; ++it)
            if (sameNameIgnoringCase((*it)->name, n)) return true;
        return false;
    });
}

// A typed name that becomes a file name: characters a file name cannot hold
// are dropped; false (name unchanged) when nothing usable is left ("", "."
// or "..").
bool cleanFileItemName(std::u16string& name);


// A copy of the group named uniquely among the owner's groups.
MvLib::SharedRef<Group> duplicateGroup(const Group& group, const Program& owner);
// Replaces the reference by such a copy.
void duplicateGroup(MvLib::SharedRef<Group>& group, const Program& owner);

}  // namespace ZV::Ui
