/*
 * Converts the attribute texts of a document into model values and looks names up by their
 * position in a table. Whole-number forms share readLong and then cut to a byte, clamp or refuse;
 * decimals, times and LFO rates go through small per-thread caches. Failures leave as exceptions.
 * The name lookups, the sto* conversions and the "bare" forms also record the refused text for the
 * thread, and ZVHandler compares that view with its attributes to name the one at fault.
 */
#include "zelvic/docs/ValueForms.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "mvlib/Text.h"
#include "mvplug/dsp/Modulation.h"
#include "mvplug/params/FreqParam.h"
#include "mvplug/params/NoteNames.h"
#include "mvplug/params/NumberText.h"
#include "mvplug/params/ParamText.h"
#include "zelvic/model/GroupParams.h"
#include "zelvic/model/Switcher.h"

namespace ZV::Doc {

namespace {

// A view and not a copy: it is good only while the text it was taken from lives, and ZVHandler
// goes by its address. One per thread, so parallel loads do not mix up their failures.
thread_local Text t_refused;

// Kept before the conversion throws.
Text refused(Text text) {
    // Handing the text back lets the call sit inside a throw expression.
    t_refused = text;
    return text;
}

// One pass over the name, which mostly ends at its first unit: no length of
// the name is taken first.
bool isName(const char16_t* n, Text text) {
    // The name's terminator is tested before the units are compared, so a longer text, or one with
    // a zero unit inside, cannot run past the name. "Prog" against "Program" stops at k = 4, where
    // n[4] is 'r', and does not match.
    std::size_t k = 0;
    while (k < text.size() && n[k] != 0 && n[k] == text[k]) ++k;
    return k == text.size() && n[k] == 0;
}

}  // namespace

int NameTable::find(Text text) const {
    // The last one found is the first of its text, and so this text's too.
    const int last = last_.load(std::memory_order_relaxed);
    // The test against count_ keeps an empty table, whose last_ is 0, from being read.
    if (std::size_t(last) < count_ && isName(names_[last], text)) return last;
    for (std::size_t i = 0; i < count_; ++i) {
        if (isName(names_[i], text)) {
            // Relaxed order is enough: the index is compared with the text again before it is
            // used, so a stale one costs a scan and not a wrong answer.
            last_.store(int(i), std::memory_order_relaxed);
            return int(i);
        }
    }
    return -1;
}

int NameTable::guarded(Text text) const {
    const int i = find(text);
    if (i < 0) throw MvPlug::Unparsable(refused(text));
    return i;
}

int NameTable::direct(Text text) const {
    const int i = find(text);
    // ZVHandler::culprit and refuseValue look for exactly this prefix followed by the text; change
    // them together.
    if (i < 0) throw std::invalid_argument("Illegal value: " + MvLib::toUtf8(refused(text)));
    return i;
}

namespace {

const char16_t* const loopModes[] = {u"None",          u"Forward", u"Backward",
                                     u"Bidirectional", u"Slice",   u"PinnedSlice"};
const char16_t* const programChangeModes[] = {u"Performance", u"Program", u"Off"};
const char16_t* const groupOutputs[] = {u"S 1+2", u"S 3+4", u"S 5+6", u"S 7+8", u"M 1", u"M 2", u"M 3",
                                        u"M 4",   u"M 5",   u"M 6",   u"M 7",   u"M 8", u"(ch)"};
// The outputs sit seven places later than in groupOutputs: "M 1" is 4 there and 11 here, and
// "(ch)" has no place here.
const char16_t* const sendDestinations[] = {u"None",  u"FX1",   u"FX2",   u"FX3",   u"FX4", u"FX5", u"FX6",
                                            u"S 1+2", u"S 3+4", u"S 5+6", u"S 7+8", u"M 1", u"M 2", u"M 3",
                                            u"M 4",   u"M 5",   u"M 6",   u"M 7",   u"M 8"};
const char16_t* const fxBuses[] = {u"FX1", u"FX2", u"FX3", u"FX4", u"FX5", u"FX6"};
const char16_t* const effectKinds[] = {u"None",    u"Reverb",     u"Delay",    u"Phaser",   u"Chorus",
                                       u"Flanger", u"Distortion", u"AlienWah", u"Equalizer"};
// Positions differ from effectKinds for the same name: "Phaser" is 3 there and 4 here, so a value
// must go back through the table it came from.
const char16_t* const insertKinds[] = {u"None",       u"Bassline", u"Bitcrusher", u"Compressor",
                                       u"Phaser",     u"Chorus",   u"Flanger",    u"Distortion",
                                       u"Saturation", u"Gloubi",   u"AlienWah"};

bool isBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Where the digits start after leading blanks and a sign, as the C
// conversions take them; the end when no digit follows.
std::size_t leadingDigits(Text t, bool& negative) {
    std::size_t p = 0;
    while (p < t.size() && isBlank(t[p])) ++p;
    // Written only when a sign is there, so callers must start negative at false.
    if (p < t.size() && (t[p] == u'+' || t[p] == u'-')) negative = t[p++] == u'-';
    // Blanks after the sign are not skipped: "- 5" holds no number. A found digit lies before the
    // end, so t.size() can only mean failure.
    return p < t.size() && isDigit(t[p]) ? p : t.size();
}

// A signed decimal after blanks, as a stream extracts it; saturates far
// beyond 32 bits so callers can tell an overflow. Moves pos past it.
bool readLong(Text t, std::size_t& pos, long long& out) {
    // Works on a copy, so a failed read leaves pos and out as they were.
    std::size_t p = pos;
    while (p < t.size() && isBlank(t[p])) ++p;
    bool negative = false;
    if (p < t.size() && (t[p] == u'+' || t[p] == u'-')) negative = t[p++] == u'-';
    if (p >= t.size() || !isDigit(t[p])) return false;
    long long v = 0;
    // Once v reaches 10^12 further digits are passed over but not added. v thus stays below 10^13
    // and cannot overflow, and pos still ends behind the whole number.
    for (; p < t.size() && isDigit(t[p]); ++p)
        if (v < 1'000'000'000'000LL) v = v * 10 + (t[p] - u'0');
    out = negative ? -v : v;
    pos = p;
    return true;
}

// The message is the text alone, which refuseValue recognises by comparing it with the attribute's
// value.
[[noreturn]] void bare(Text text) {
    throw std::invalid_argument(MvLib::toUtf8(refused(text)));
}

// Keeps the low eight bits and reads them as signed: 127 stays 127, 200 becomes -56, 300 becomes
// 44 and -1 stays -1.
std::int8_t lowByte(long long v) {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(v & 0xff));
}

}  // namespace

// A table points at its array and copies nothing, so the array must outlive it. Inserting a name
// in the middle of an array shifts the value of every name behind it.
const NameTable loopModeNames(loopModes);
const NameTable filterTypeNames(ZV::filterTypeNames);
const NameTable filterSlopeNames(ZV::filterSlopeNames);
const NameTable lfoTypeNames(ZV::lfoTypeNames);
const NameTable lfoModeNames(ZV::lfoModeNames);
const NameTable syncTypeNames(ZV::lfoSyncNames);
const NameTable playModeNames(ZV::playModeNames);
const NameTable polyModeNames(ZV::polyModeNames);
const NameTable notePriorityNames(ZV::notePriorityNames);
const NameTable interpolationNames(ZV::interpolationNames);
const NameTable velocityCurveNames(ZV::curveNames);
const NameTable roundRobinSourceNames(ZV::roundRobinSourceNames);
const NameTable tuningNames(ZV::tuningNames);
const NameTable programChangeModeNames(programChangeModes);
const NameTable groupOutputNames(groupOutputs);
const NameTable sendDestinationNames(sendDestinations);
const NameTable fxBusNames(fxBuses);
const NameTable effectKindNames(effectKinds);
const NameTable insertKindNames(insertKinds);

Text lastRefused() {
    return t_refused;
}

void forgetRefused() {
    t_refused = Text();
}

void noteRefused(Text text) {
    t_refused = text;
}

int stoi(Text text) {
    refused(text);  // cleared again when it converts
    bool negative = false;
    std::size_t p = leadingDigits(text, negative);
    if (p == text.size()) throw std::invalid_argument("invalid stoi argument");
    long long v = 0;
    for (; p < text.size() && isDigit(text[p]); ++p) {
        v = v * 10 + (text[p] - u'0');
        // The limit is one above INT_MAX so that "-2147483648" gets through. Leaving at the first
        // excess also keeps v small enough for the next step.
        if (v > 2147483648LL) throw std::out_of_range("stoi argument out of range");
    }
    if (negative) v = -v;
    // Here the sign is known: 2147483648 fails without a minus and passes with one.
    if (v > INT_MAX || v < INT_MIN) throw std::out_of_range("stoi argument out of range");
    forgetRefused();
    return int(v);
}

unsigned long long stoull(Text text) {
    refused(text);
    bool negative = false;
    std::size_t p = leadingDigits(text, negative);
    if (p == text.size()) throw std::invalid_argument("invalid stoull argument");
    unsigned long long v = 0;
    for (; p < text.size() && isDigit(text[p]); ++p) {
        const unsigned digit = unsigned(text[p] - u'0');
        // Tested before multiplying, as the product itself would wrap. After 1844674407370955161 a
        // digit 5 still fits and a 6 is refused.
        if (v > (ULLONG_MAX - digit) / 10) throw std::out_of_range("stoull argument out of range");
        v = v * 10 + digit;
    }
    forgetRefused();
    // "-1" gives the largest value, whose low 32 bits ZVHandler's byPosition takes as the mark for
    // no item.
    return negative ? 0 - v : v;
}

double stod(Text text) {
    refused(text);
    std::size_t p = 0;
    while (p < text.size() && isBlank(text[p])) ++p;
    std::string n;
    // from_chars takes neither leading blanks nor a plus, so both are dropped here and only a
    // minus is carried over.
    if (p < text.size() && (text[p] == u'+' || text[p] == u'-')) {
        if (text[p] == u'-') n += '-';
        ++p;
    }
    // from_chars needs plain chars; the copy ends at the first unit outside ASCII, which could not
    // belong to a number.
    for (; p < text.size() && text[p] < 0x80; ++p) n += char(text[p]);
    double v = 0;
    // Independent of the locale, so the decimal separator is a point everywhere. It stops at the
    // first character that does not fit: "1.5 dB" gives 1.5.
    const auto r = std::from_chars(n.data(), n.data() + n.size(), v);
    if (r.ec == std::errc::invalid_argument) throw std::invalid_argument("invalid stod argument");
    if (r.ec == std::errc::result_out_of_range) throw std::out_of_range("stod argument out of range");
    forgetRefused();
    return v;
}

namespace {

// A state's documents hold a few texts of times and levels a hundred
// thousand times over: each thread keeps the last answer for a text in one
// of a few slots. The answers depend on the text alone, and a text that
// fails is never kept, so it fails every time.
class Remembered {
  public:
    template <typename Compute>
    float get(Text text, Compute compute) {
        const std::size_t n = text.size();
        // The empty text must leave here, since the hash below reads the first and last unit.
        // Texts too long for a slot are computed each time.
        if (n == 0 || n > kLongest) return compute(text);
        // For "0.5" the sum is 21 + 144 + 230 + 53 = 448, which is slot 21. Texts that share a
        // slot simply replace each other.
        Slot& s = slots_[(n * 7 + std::size_t(text[0]) * 3 + std::size_t(text[n / 2]) * 5 + text[n - 1]) % kSlots];
        if (s.size == n && std::memcmp(s.text, text.data(), 2 * n) == 0) return s.value;
        // Runs before the slot is touched, so when it throws the earlier entry stays whole.
        const float v = compute(text);
        std::memcpy(s.text, text.data(), 2 * n);
        s.size = std::uint8_t(n);
        s.value = v;
        return v;
    }

  private:
    static constexpr std::size_t kLongest = 14, kSlots = 61;
    // All zero at first, so that each thread's table needs no constructor.
    struct Slot {
        char16_t text[kLongest]{};
        std::uint8_t size = 0;  // 0: empty
        float value = 0;
    };
    Slot slots_[kSlots];
};

float readDecimal(Text text) {
    float v;
    if (!ZV::parseNumber(text, v)) throw MvPlug::Unparsable(text);
    return v;
}

// NaN is tested before the clamp, because comparisons with it are false and might let it through
// the bounds.
float readTime(Text text) {
    MvPlug::Filters::FreqParam p;
    if (!p.timeFromText(text)) throw MvPlug::Unparsable(text);
    // Negative times have no place on the scale: they read as 0.
    return std::isnan(p.value) ? 0.0f : MvPlug::clamp(p.value, 0.0f, 1.0f);
}

float readLfoRate(Text text) {
    float v;
    if (!MvPlug::Modulation::LFO::_Params::_RateTraits::fromText(text, v)) throw MvPlug::Unparsable(text);
    return v;
}

// One cache for each kind of reading, as the same text has a different value as a number, a time
// or a rate. constinit makes the compiler reject any initialisation at run time.
constinit thread_local Remembered t_decimals, t_times, t_lfoRates;

}  // namespace

float decimal(Text text) {
    return t_decimals.get(text, readDecimal);
}

int whole(Text text) {
    std::size_t pos = 0;
    long long v;
    // A stream fails on a number that does not fit.
    if (!readLong(text, pos, v) || v > INT_MAX || v < INT_MIN) throw MvPlug::Unparsable(text);
    return int(v);
}

std::uint32_t unsignedWhole(Text text) {
    std::size_t pos = 0;
    long long v;
    // The lower bound admits a minus sign over the full range: "-1" becomes 4294967295 and
    // "-4294967295" becomes 1.
    if (!readLong(text, pos, v) || v > 0xffffffffLL || v < -0xffffffffLL) throw MvPlug::Unparsable(text);
    return static_cast<std::uint32_t>(v);
}

float vol(Text text) {
    return MvPlug::clamp(decimal(text), 0.0f, 1.0f);
}
float pan(Text text) {
    return MvPlug::clamp(decimal(text), -1.0f, 1.0f);
}
float bpm(Text text) {
    return MvPlug::clamp(decimal(text), 0.0f, 500.0f);
}
float waveTempo(Text text) {
    return MvPlug::clamp(decimal(text), 0.0f, 300.0f);
}

std::int8_t midiValue(Text text) {
    // The cut comes before the limit: 200 turns into -56 and gives 0, while 300 gives 44.
    const std::int8_t b = lowByte(whole(text));
    return b < 0 ? 0 : b;
}

std::int8_t midiValueBare(Text text) {
    std::size_t pos = 0;
    long long v;
    if (!readLong(text, pos, v)) bare(text);
    // There is no 32-bit check here: 4294967297 gives 1, where midiValue refuses it.
    const std::int8_t b = lowByte(v);
    return b < 1 ? 0 : b;
}

std::int8_t coarse(Text text) {
    const std::int8_t b = lowByte(whole(text));
    // 128 and -128 share the same low byte, so both give -127.
    return b == -128 ? -127 : b;
}

std::int8_t fine(Text text) {
    // 60 gives 50, but 200 is cut to -56 first and gives -50.
    return std::int8_t(MvPlug::clamp(int(lowByte(whole(text))), -50, 50));
}

std::int8_t fineBare(Text text) {
    std::size_t pos = 0;
    long long v;
    if (!readLong(text, pos, v) || v > INT_MAX || v < INT_MIN) bare(text);
    return std::int8_t(MvPlug::clamp(int(lowByte(v)), -50, 50));
}

std::uint8_t chokeGroup(Text text) {
    // 9 gives 8; 200 is cut to -56 and gives 0.
    return std::uint8_t(MvPlug::clamp(int(lowByte(whole(text))), 0, 8));
}

std::int32_t percentWhole(Text text) {
    // The whole number is clamped without a cut to its low byte, so 300 gives 100.
    return MvPlug::clamp(whole(text), 0, 100);
}

std::uint32_t poly(Text text) {
    // The words go first, since "-" alone has no digits and would be refused below. "-1" is a
    // number: it wraps and ends at 256.
    if (text == u"-" || text == u"unlimited") return 0;
    const std::uint32_t v = unsignedWhole(text);
    return v > 256 ? 256 : v;
}

std::int32_t automation(Text text) {
    // Wider than the result, so that a number above INT_MAX can be seen and held there.
    long long n = 0;
    if (MvLib::scanText(text, u"Param %lld", &n) != 1) throw MvPlug::Unparsable(text);
    if (n >= INT_MAX) return INT_MAX;
    if (n < 0) return -1;
    return std::int32_t(n);
}

float time(Text text) {
    return t_times.get(text, readTime);
}

float lfoRate(Text text) {
    return t_lfoRates.get(text, readLfoRate);
}

float importedTime(double ms) {
    // Written as a negation so that NaN gives 0 too.
    if (!(ms > 0)) return 0;
    // The position between 0.01 ms and 38 s on a log scale. 1000 ms gives 5 / 6.58, about 0.76,
    // and squared about 0.577.
    const double x = (std::log10(ms / 1000) - std::log10(0.00001)) / (std::log10(38.0) - std::log10(0.00001));
    return MvPlug::clamp(float(x * x), 0.0f, 1.0f);
}

double msOfImportedTime(double n) {
    // Without this, 0 would come back as 0.01 ms, the foot of the scale. n must not be negative,
    // because of the square root below.
    if (n == 0) return 0;
    return 1000 *
           std::pow(10.0, std::log10(0.00001) + std::sqrt(n) * (std::log10(38.0) - std::log10(0.00001)));
}

float filterFreq(Text text) {
    float v;
    if (!MvPlug::Filters::FreqParam::fromText(text, v)) throw MvPlug::Unparsable(text);
    return MvPlug::clamp(v, 0.0f, 1.0f);
}

std::uint8_t key(Text text) {
    // Starts outside the note range, so that a text which sets no note falls under the test below.
    std::uint8_t n = 255;
    MvPlug::noteFromText(text, n);
    return n > 127 ? 0 : n;
}

std::uint8_t rootKey(Text text) {
    std::uint8_t n = 255;
    MvPlug::rootKeyFromText(text, n);
    return n > 127 ? 255 : n;
}

bool isTrue(Text text) {
    // Case-sensitive, and no text is refused: "True" or "yes" simply read as false. strictBool is
    // the form that fails.
    return text == u"1" || text == u"true";
}

bool strictBool(Text text) {
    bool b;
    if (!MvPlug::ParamTraits<bool>::fromText(text, b)) throw MvPlug::Unparsable(text);
    return b;
}

std::vector<std::int8_t> sequence(Text text) {
    std::vector<std::int8_t> steps;
    std::size_t pos = 0;
    long long v;
    // The first number that cannot be read or does not fit ends the list without an error, and the
    // steps before it are kept: "1 - 2" gives only 1.
    while (readLong(text, pos, v) && v <= INT_MAX && v >= INT_MIN) {
        // The skip that follows stops at a minus as well as at a digit, so "1,-2;300" gives 1, -2
        // and 44, and "1-2" gives 1 and -2.
        steps.push_back(lowByte(v));
        while (pos < text.size() && !isDigit(text[pos]) && text[pos] != u'-') ++pos;
    }
    return steps;
}

}  // namespace ZV::Doc
