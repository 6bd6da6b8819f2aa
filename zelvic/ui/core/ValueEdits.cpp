/*
 * Converts the values of sliding text edits to and from text, and sets up such edits with a range,
 * a default and a matching formatter and parser. Parsers return false and leave the value alone
 * when the text holds no number, while the range-limited ones clamp a number that lies outside.
 * The setup functions first apply a general integer or decimal form and then put the kind's own
 * pair in its place. The remaining functions handle names: numbered suffixes, file names,
 * comparison without case, and unique names for duplicated groups.
 */
#include "zelvic/ui/core/ValueEdits.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "mvlib/Path.h"
#include "mvplug/params/NoteNames.h"

namespace ZV::Ui {

namespace {

std::u16string widen(const char* s) {
    std::u16string out;
    // Going through unsigned char avoids sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (; *s; ++s) out += char16_t(static_cast<unsigned char>(*s));
    return out;
}

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Returns the size of the text when it is empty or all blank, so callers must check the index
// before reading.
std::size_t skipBlanks(const std::u16string& t) {
    std::size_t i = 0;
    while (i < t.size() && isBlank(t[i])) ++i;
    return i;
}

// Collects the longest leading number into a plain char string for strtof and ignores what
// follows, so "12.5 ms" reads as 12.5. out is written only on success.
bool readFloat(const std::u16string& t, float& out) {
    std::size_t i = skipBlanks(t);
    std::string s;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) s += char(t[i++]);
    bool digits = false;
    for (; i < t.size() && isDigit(t[i]); ++i, digits = true) s += char(t[i]);
    if (i < t.size() && t[i] == u'.') {
        s += '.';
        for (++i; i < t.size() && isDigit(t[i]); ++i, digits = true) s += char(t[i]);
    }
    // At least one digit is required on either side of the point: ".5" and "5." pass, "-" and "."
    // do not.
    if (!digits) return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        // Looks ahead with its own index, because the exponent counts only if a digit follows.
        // "2e" and "2e+" both read as 2.
        std::size_t j = i + 1;
        std::string e = "e";
        if (j < t.size() && (t[j] == u'+' || t[j] == u'-')) e += char(t[j++]);
        if (j < t.size() && isDigit(t[j])) {
            for (; j < t.size() && isDigit(t[j]); ++j) e += char(t[j]);
            s += e;
        }
    }
    // strtof sets errno on a range error but does not clear it, so an old value would be mistaken
    // for a new one.
    errno = 0;
    const float v = std::strtof(s.c_str(), nullptr);
    // Only overflow is refused, such as "1e50". A number too small for a float, such as "1e-60",
    // may also report ERANGE but is accepted.
    if (errno == ERANGE && std::isinf(v)) return false;
    out = v;
    return true;
}

// Parses into a local so that v keeps its old value on failure. With bounds 0 and 127, 300 gives
// 127 and -5 gives 0.
bool clampedInt(const std::u16string& t, double& v, double lo, double hi) {
    double n;
    if (!MvUi::TextEdit::parseInt(t, n)) return false;
    v = std::clamp(n, lo, hi);
    return true;
}

bool clampedFloat(const std::u16string& t, double& v, float lo, float hi) {
    float x;
    if (!readFloat(t, x)) return false;
    v = double(std::min(std::max(x, lo), hi));
    return true;
}

}  // namespace

// The toolkit's integer forms are these pairs.
bool byteToText(double v, std::u16string& text) {
    return MvUi::TextEdit::formatByte(v, text);
}

bool intToText(double v, std::u16string& text) {
    return MvUi::TextEdit::formatInt(v, text);
}

bool floatToText(double v, std::u16string& text) {
    char buf[32];
    // Rounds to single precision first, the precision readFloat works in. %g keeps six significant
    // digits and switches to an exponent for large values: 1234567 becomes "1.23457e+06", which
    // readFloat can read back.
    std::snprintf(buf, sizeof buf, "%g", double(float(v)));
    text = widen(buf);
    return true;
}

std::u16string defaultValueText(double v) {
    char buf[64];
    // Two decimals: 3.14159 becomes "3.14". The minimum width of 2 has no effect, since even
    // "0.00" is longer.
    std::snprintf(buf, sizeof buf, "%2.2f", v);
    return widen(buf);
}

bool textToByte(const std::u16string& t, double& v) {
    return textToInt(t, v);
}

bool textToInt(const std::u16string& t, double& v) {
    return MvUi::TextEdit::parseInt(t, v);
}

bool textToFloat(const std::u16string& t, double& v) {
    float x;
    if (!readFloat(t, x)) return false;
    // The float is widened, so v carries single-precision rounding: "0.1" gives about
    // 0.1000000015.
    v = x;
    return true;
}

bool textToOffset(const std::u16string& t, double& v) {
    return clampedInt(t, v, -50, 50);
}
bool textToMidiValue(const std::u16string& t, double& v) {
    return clampedInt(t, v, 0, 127);
}
bool textToSignedMidiValue(const std::u16string& t, double& v) {
    return clampedInt(t, v, -127, 127);
}
bool textToPercent(const std::u16string& t, double& v) {
    return clampedInt(t, v, 0, 100);
}
// Clamped with min and max: the |x| + 1 - |x - 1| form loses the value in
// single precision for large x.
bool textToUnit(const std::u16string& t, double& v) {
    return clampedFloat(t, v, 0.0f, 1.0f);
}
bool textToFloat500(const std::u16string& t, double& v) {
    return clampedFloat(t, v, 0.0f, 500.0f);
}

Formatter keyFormatter(const MvPlug::Uix::UixContext& c) {
    return MvPlug::NoteText::formatter(c);
}
Parser keyParser(const MvPlug::Uix::UixContext& c) {
    return MvPlug::NoteText::parser(c);
}

Formatter optionalKeyFormatter(const MvPlug::Uix::UixContext& c) {
    return [f = MvPlug::NoteText::formatter(c)](double v, std::u16string& text) {
        // Any negative value shows as "none", not just the -1 that the parser produces.
        if (v < 0) {
            text = u"none";
            return true;
        }
        return f(v, text);
    };
}

Parser optionalKeyParser(const MvPlug::Uix::UixContext& c) {
    return [p = MvPlug::NoteText::optionalParser(c)](const std::u16string& text, double& v) {
        const std::size_t i = skipBlanks(text);
        // Compares exactly four characters after the blanks, so "none" may be followed by
        // anything, while "None" goes on to the note parser. For a blank text the index equals the
        // size, which compare allows.
        if (text.compare(i, 4, u"none") == 0) {
            v = -1;
            return true;
        }
        return p(text, v);
    };
}

// The rows are indexed by the enumerator's value, so they must stay in the order of ValueEditKind,
// and a new kind needs a row at the same position. The key rows have no pair because their
// functions depend on a UixContext.
const ValueEditForm& valueEditForm(ValueEditKind kind) {
    static const ValueEditForm forms[] = {
        {0, 127, 0, 1.0, 0.1f, nullptr, nullptr},                      // Key
        {-1, 127, 0, 1.0, 0.1f, nullptr, nullptr},                     // OptionalKey
        {0, 127, 0, 1.0, 0.1f, byteToText, textToMidiValue},           // MidiValue
        {-127, 127, 0, 1.0, 0.1f, byteToText, textToSignedMidiValue},  // SignedMidiValue
        {-50, 50, 0, 1.0, 0.1f, byteToText, textToOffset},             // Offset
        {0.0, 1.0, 0.0, 0, 0, floatToText, textToUnit},                // Unit
        {0.0, 500.0, 0.0, 0, 0, floatToText, textToFloat500},          // Float500
        {0, 100, 0, 1.0, 0.1f, intToText, textToPercent},              // Percent
    };
    // The index is not checked, so kind must be one of the enumerators that has a row.
    return forms[int(kind)];
}

namespace {

void setRange(MvUi::SlidingTextEdit& e, double minimum, double maximum, double defaultValue) {
    e.min = minimum;
    e.max = maximum;
    e.defaultValue = defaultValue;
    // Set last, when the new limits are already in place.
    e.setValue(defaultValue);
}

// The whole-number steps of the integer edits.
void setIntSteps(MvUi::SlidingTextEdit& e) {
    e.increment = 1.0;
    e.fineDivisor = 0.1f;
}

// Replaces the pair and shows the value in the new form.
template <typename F, typename P>
void replacePair(MvUi::SlidingTextEdit& e, F format, P parse) {
    e.valueFormatter = std::move(format);
    e.valueParser = std::move(parse);
    e.setValue(e.value);
}

// Enters the edit, then the integer setup of the kind's range with its pair.
template <typename F, typename P>
void setupByteKind(MvUi::SlidingTextEdit*& edit, EditTable* table, signed char minimum, signed char maximum,
                   signed char defaultValue, F format, P parse) {
    // A missing edit is ignored by all the setup functions, so callers need not test for it.
    if (!edit) return;
    if (table) table->add(edit);
    setupIntEdit(edit, minimum, maximum, defaultValue);
    // Must follow setupIntEdit, which installs the general byte form that this pair replaces.
    replacePair(*edit, std::move(format), std::move(parse));
}

template <typename F, typename P>
void setupFloatKind(MvUi::SlidingTextEdit*& edit, EditTable* table, float maximum, F format, P parse) {
    if (!edit) return;
    if (table) table->add(edit);
    // The default comes first here, then minimum and maximum.
    setupFloatEdit(edit, 0.0f, 0.0f, maximum);
    replacePair(*edit, std::move(format), std::move(parse));
}

}  // namespace

void setupIntEdit(MvUi::SlidingTextEdit*& edit, signed char minimum, signed char maximum,
                  signed char defaultValue) {
    if (!edit) return;
    MvUi::TextEdit::setByteFormat(*edit);
    setRange(*edit, minimum, maximum, defaultValue);
    setIntSteps(*edit);
}

void setupInt32Edit(MvUi::SlidingTextEdit*& edit, int minimum, int maximum, int defaultValue) {
    if (!edit) return;
    MvUi::TextEdit::setIntFormat(*edit);
    setRange(*edit, minimum, maximum, defaultValue);
    setIntSteps(*edit);
}

// The argument order differs from the integer versions, which take minimum, maximum, default. As
// all three are numbers, a mix-up would still compile. The step fields are left as they are.
void setupFloatEdit(MvUi::SlidingTextEdit*& edit, float defaultValue, float minimum, float maximum) {
    if (!edit) return;
    MvUi::TextEdit::setDecimalFormat(*edit);
    setRange(*edit, minimum, maximum, defaultValue);
}

void setupKeyEdit(MvUi::SlidingTextEdit*& edit, const MvPlug::Uix::UixContext& context, EditTable* table) {
    setupByteKind(edit, table, 0, 127, 0, keyFormatter(context), keyParser(context));
}

void setupOptionalKeyEdit(MvUi::SlidingTextEdit*& edit, const MvPlug::Uix::UixContext& context,
                          EditTable* table) {
    // The minimum of -1 is the value shown as "none". The default of 0 is an ordinary key.
    setupByteKind(edit, table, -1, 127, 0, optionalKeyFormatter(context), optionalKeyParser(context));
}

void setupMidiValueEdit(MvUi::SlidingTextEdit*& edit, EditTable* table) {
    setupMidiValueEdit(edit, 0, 127, 0, table);
}

void setupMidiValueEdit(MvUi::SlidingTextEdit*& edit, signed char minimum, signed char maximum,
                        signed char defaultValue, EditTable* table) {
    setupByteKind(edit, table, minimum, maximum, defaultValue, byteToText, textToMidiValue);
}

void setupSignedMidiValueEdit(MvUi::SlidingTextEdit*& edit, EditTable* table) {
    setupByteKind(edit, table, -127, 127, 0, byteToText, textToSignedMidiValue);
}

void setupOffsetEdit(MvUi::SlidingTextEdit*& edit, EditTable* table) {
    setupByteKind(edit, table, -50, 50, 0, byteToText, textToOffset);
}

void setupUnitEdit(MvUi::SlidingTextEdit*& edit, EditTable* table) {
    setupFloatKind(edit, table, 1.0f, floatToText, textToUnit);
}

void setupFloat500Edit(MvUi::SlidingTextEdit*& edit, EditTable* table) {
    setupFloatKind(edit, table, 500.0f, floatToText, textToFloat500);
}

void setupPercentEdit(MvUi::SlidingTextEdit*& edit, EditTable* table) {
    if (!edit) return;
    if (table) table->add(edit);
    // Takes the int form instead of the byte form, to match intToText below.
    setupInt32Edit(edit, 0, 100, 0);
    replacePair(*edit, intToText, textToPercent);
}

// For "Pad (12)" the scan runs back from the ')' over "12" to the '(', checks the blank before it
// and cuts there, giving "Pad". stem is not written when the name has no such suffix.
bool splitNumberedName(const std::u16string& name, std::u16string& stem) {
    // "<stem> (<digits>)": the digits hold no ' ' or '(', so the suffix is
    // found from the end.
    std::size_t n = name.size();
    // The shortest match is " (1)", four characters, which gives an empty stem.
    if (n < 4 || name[n - 1] != u')') return false;
    std::size_t i = n - 1;
    while (i > 0 && isDigit(name[i - 1])) --i;
    // The first test rejects "Pad ()", which has no digits. The second must come before the reads
    // at i - 1 and i - 2, which would otherwise run off the front.
    if (i == n - 1 || i < 2 || name[i - 1] != u'(' || name[i - 2] != u' ') return false;
    stem = name.substr(0, i - 2);
    return true;
}

namespace {
char16_t foldCase(char16_t c) {
    // Covers ASCII and the Latin-1 capitals, whose small letters lie 0x20 higher. 0xD7 is the
    // multiplication sign and has no small form. Characters beyond these are compared exactly.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return char16_t(c + 0x20);
    return c;
}
}  // namespace

bool cleanFileItemName(std::u16string& name) {
    std::u16string kept;
    for (char16_t c : name)
        if (MvLib::FS::isValidNameChar(c)) kept += c;
    // "." and ".." name directories, so they are refused along with a name that has nothing left.
    // The caller's string is unchanged in these cases.
    if (kept.empty() || kept == u"." || kept == u"..") return false;
    name = std::move(kept);
    return true;
}

bool sameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    // Folding maps one character to one character, so names of different length cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i])) return false;
    return true;
}

// The copy gets a name that is unique among the owner's groups but is not added to them; that is
// left to the caller.
MvLib::SharedRef<Group> duplicateGroup(const Group& group, const Program& owner) {
    auto copy = MvLib::makeRef<Group>(group);
    copy->name = makeUniqueName(group.name, owner.groups().begin(), owner.groups().end());
    return copy;
}

void duplicateGroup(MvLib::SharedRef<Group>& group, const Program& owner) {
    // The copy is complete before the assignment replaces the reference, so the source group is
    // still held while it is being read.
    group = duplicateGroup(*group, owner);
}

}  // namespace ZV::Ui
