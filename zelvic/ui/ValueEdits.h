#pragma once
// The text forms of the panes' value edits: formatter and parser pairs, the
// ranges, defaults and wheel steps of each kind of edit, and unique names for
// copied items.
#include <cstdint>
#include <functional>
#include <string>

#include "mvlib/RefCounted.h"
#include "mvplug/params/UixContext.h"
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

// Ends in " (digits)": the part before it; whole-string match, like the
// pattern "(.*) \((\d+)\)".
bool splitNumberedName(const std::u16string& name, std::u16string& stem);

// base, or "stem (n)" for the lowest n from 1 that no item of the range is
// named (the stem is base without a trailing " (digits)").
template <typename It>
std::u16string makeUniqueName(const std::u16string& base, It first, It last) {
    auto taken = [&](const std::u16string& n) {
        for (It it = first; it != last; ++it)
            if ((*it)->name == n) return true;
        return false;
    };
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

// A copy of the group named uniquely among the owner's groups.
MvLib::SharedRef<Group> duplicateGroup(const Group& group, const Program& owner);
// Replaces the reference by such a copy.
void duplicateGroup(MvLib::SharedRef<Group>& group, const Program& owner);

}  // namespace ZV::Ui
