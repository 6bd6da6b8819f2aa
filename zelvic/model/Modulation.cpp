/*
 * Gives modulation sources and destinations their names and converts modulation amounts to and
 * from text. Ids are plain indexes: the same destination number selects its name, formatter,
 * parser, range and step, so these tables must stay in the same order. Names are built on first
 * use and searched either from the front or through a hash index, and an unknown name throws.
 * Amounts pass through a form chosen per destination, which applies the sign separately from
 * curves that only know magnitudes. A parser that cannot read its text returns false and leaves
 * the amount alone.
 */
#include "zelvic/model/Modulation.h"

#include <cmath>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "mvlib/Text.h"
#include "mvplug/params/FreqParam.h"
#include "mvplug/dsp/Modulation.h"
#include "mvplug/params/NumberText.h"
#include "mvplug/params/ParamText.h"

namespace ZV::Modulation {

namespace {

std::u16string ascii(const char* s) {
    return MvLib::fromUtf8(s);
}

std::u16string decimal(int n) {
    return MvLib::format(u"%d", n);
}

// The position is the source id. The assertion below checks only the number of names, so a swap
// would go unnoticed and change the meaning of stored names.
const char* const namedSources[] = {
    "--",         "AEG",    "ENV1",  "ENV2", "LFO1",  "LFO2",  "SEQ1",      "SEQ2",      "SEQ3",
    "Key",        "Key/R",  "Key/P", "Vel",  "Vel/R", "Vel/P", "Pitchbend", "Mod Wheel", "Channel Pressure",
    "Aftertouch", "Random", "BPM/R"};
static_assert(std::size(namedSources) == SrcExternalController);

std::u16string paramName(int n) {
    std::u16string d = decimal(n);
    // Numbers below 10 get a leading zero, giving "Param 07" but "Param 12" and "Param 127".
    // Lookups compare exactly, so "Param 7" is not found.
    return u"Param " + (n < 10 ? u"0" + d : d);
}

// Names of the 128 MIDI controllers as the settings pane shows them.
std::array<std::u16string, 128> controllerNames() {
    std::array<std::u16string, 128> t;
    const char* const low[20] = {"Bank Select",
                                 "Modulation wheel",
                                 "Breath controller",
                                 "Continuous controller 3",
                                 "Foot controller",
                                 "Portamento time",
                                 "Data Entry",
                                 "Main volume",
                                 "Balance",
                                 "Continuous controller 9",
                                 "Pan position",
                                 "Expression",
                                 "Effect Control 1",
                                 "Effect Control 2",
                                 "Continuous controller 14",
                                 "Continuous controller 15",
                                 "General Purpose Slider 1",
                                 "General Purpose Slider 2",
                                 "General Purpose Slider 3",
                                 "General Purpose Slider 4"};
    auto cc = [](int n) { return u"Continuous controller " + decimal(n); };
    // Controllers 32 to 63 carry the fine part of 0 to 31 in MIDI, so each pair shares a name: 39
    // reads "Main volume" like 7.
    for (int i = 0; i < 20; ++i) t[i] = t[32 + i] = ascii(low[i]);
    // These two differ in wording from their partners 2 and 6, so they must be set after the loop
    // that copies the names.
    t[34] = u"Breath control";
    t[38] = u"Data entry";
    // The number shown is that of the lower partner: controller 52 reads "Continuous controller
    // 20".
    for (int i = 20; i < 32; ++i) t[i] = t[32 + i] = cc(i);
    const char* const mid[20] = {"Damper pedal on/off (sustain)",
                                 "Portamento on/off",
                                 "Sustenuto on/off",
                                 "Soft pedal on/off",
                                 "Legato pedal on/off",
                                 "Hold 2 Pedal on/off",
                                 "Sound Variation",
                                 "Sound Timbre",
                                 "Sound Release Time",
                                 "Sound Attack Time",
                                 "Sound Brightness",
                                 "Sound Control 6",
                                 "Sound Control 7",
                                 "Sound Control 8",
                                 "Sound Control 9",
                                 "Sound Control 10",
                                 "General Purpose Button 1",
                                 "General Purpose Button 2",
                                 "General Purpose Button 3",
                                 "General Purpose Button 4"};
    for (int i = 0; i < 20; ++i) t[64 + i] = ascii(mid[i]);
    // The shown numbers run on from 31 and are not the controller's own: 84 reads 32 and 90 reads
    // 38.
    for (int i = 84; i <= 90; ++i) t[i] = cc(i - 84 + 32);
    const char* const high[11] = {"Effects Level",
                                  "Tremolo Depth",
                                  "Chorus Depth",
                                  "Celeste (Detune) Depth",
                                  "Phaser Depth",
                                  "Data entry +1",
                                  "Data entry -1",
                                  "Non-registered Parameter",
                                  "Non-registered Parameter",
                                  "Registered Parameter",
                                  "Registered Parameter"};
    for (int i = 0; i < 11; ++i) t[91 + i] = ascii(high[i]);
    // The count resumes where 90 left off: 102 reads 39 and 119 reads 56.
    for (int i = 102; i <= 119; ++i) t[i] = cc(i - 102 + 39);
    const char* const modes[8] = {"All Sound Off",
                                  "All Controllers Off",
                                  "Local Keyboard on/off",
                                  "All notes off",
                                  "Omni mode off (includes all notes off)",
                                  "Omni mode on",
                                  "poly mode on/off",
                                  "poly mode on"};
    for (int i = 0; i < 8; ++i) t[120 + i] = ascii(modes[i]);
    return t;
}

SourceTable makeSources(bool display) {
    SourceTable t;
    for (std::size_t i = 0; i < std::size(namedSources); ++i) t[i] = ascii(namedSources[i]);
    // External controllers count from 1 in their names, while MIDI controllers and parameters
    // count from 0.
    for (int n = 1; n <= 16; ++n)
        t[SrcExternalController + n - 1] = (display ? u"Ext Ctrl " : u"External Controller ") + decimal(n);
    if (display) {
        // Display names repeat, for example for controllers 0 and 32, so a search by display name
        // finds only the lower id. The stored "Midi CC" names are distinct.
        auto cc = controllerNames();
        for (int n = 0; n < 128; ++n) t[SrcMidiCC + n] = cc[n];
    } else {
        for (int n = 0; n < 128; ++n) t[SrcMidiCC + n] = u"Midi CC " + decimal(n);
    }
    for (int n = 0; n < 128; ++n) t[SrcParam + n] = paramName(n);
    return t;
}

// ---- Amount text forms ------------------------------------------------------

using MvPlug::clamp;
using LfoRate = MvPlug::Modulation::LFO::_Params::_RateTraits;
using MvPlug::Filters::FreqParam;

void appendSign(double amount, std::u16string& text) {
    // Zero gets a plus sign, and so does negative zero, because it does not compare below 0.
    text += amount < 0 ? u'-' : u'+';
}

// Splits a leading '-' off: the rest is read as a magnitude and negated.
float signOf(std::u16string_view text, std::u16string_view& rest) {
    rest = text;
    // Only one minus is taken off. A plus sign or a second minus stays in rest for the parser that
    // follows.
    if (!rest.empty() && rest[0] == u'-') {
        rest.remove_prefix(1);
        return -1.0f;
    }
    return 1.0f;
}

void appendPlain(double v, std::u16string& text) {
    std::u16string n;
    // Back to float first: 0.1f widened to double is 0.10000000149, and those extra digits are not
    // part of the stored value.
    ZV::formatNumber(float(v), n);
    text += n;
}

bool formatNone(double a, std::u16string& t) {
    appendPlain(a, t);
    return true;
}
bool parseNone(std::u16string_view t, double& a) {
    float v;
    if (!ZV::parseNumber(t, v)) return false;
    // The empty destination has no sign: its text is limited to 0..1.
    a = clamp(v, 0.0f, 1.0f);
    return true;
}

bool formatAmountText(double a, std::u16string& t) {
    // The sign is written separately and the number as a magnitude, so -0.5 does not get two
    // signs.
    appendSign(a, t);
    appendPlain(std::fabs(a), t);
    return true;
}
template <int Lo, int Hi>
bool parseSigned(std::u16string_view t, double& a) {
    std::u16string_view rest;
    float s = signOf(t, rest), v;
    if (!ZV::parseNumber(rest, v)) return false;
    // Values out of range are limited, not refused: with limits -1 and 1, "-3" is read as -1 and
    // the result is still true.
    a = clamp(s * v, float(Lo), float(Hi));
    return true;
}

// The LFO rate curve on the magnitude.
bool formatRate(double a, std::u16string& t) {
    appendSign(a, t);
    std::u16string f;
    // The curve covers positive rates only, so a negative amount is shown as a minus in front of
    // the rate of its magnitude.
    LfoRate::text(std::fabs(a), f);
    t += f;
    return true;
}
bool parseRate(std::u16string_view t, double& a) {
    std::u16string_view rest;
    float s = signOf(t, rest), f;
    if (!FreqParam::parseHz(rest, f)) return false;
    // The absolute value drops a minus still left in the text, so the direction comes from the
    // first sign alone.
    a = clamp(s * LfoRate::fromHz(std::fabs(f)), -1.0f, 1.0f);
    return true;
}

// The cutoff law on the magnitude.
bool formatFreq(double a, std::u16string& t) {
    appendSign(a, t);
    std::u16string f;
    // The stored position goes through the frequency law, and parseFreq reverses it with
    // fromFrequency before putting the sign back.
    MvPlug::formatValue(FreqParam::frequency(float(std::fabs(a))), f);
    t += f;
    return true;
}
bool parseFreq(std::u16string_view t, double& a) {
    std::u16string_view rest;
    float s = signOf(t, rest), f;
    if (!FreqParam::parseHz(rest, f)) return false;
    a = clamp(s * FreqParam::fromFrequency(f), -1.0f, 1.0f);
    return true;
}

bool formatCents(double a, std::u16string& t) {
    std::u16string c;
    MvPlug::formatCents(MvPlug::roundHalfAway(a), c);
    t += c;
    return true;
}
bool parseCents(std::u16string_view t, double& a) {
    int v;
    // Cents are read as whole numbers, sign included, so signOf is not needed here. The limit of
    // 12700 cents is 127 semitones.
    if (!ZV::parseNumber(t, v)) return false;
    a = clamp(float(v), -12700.0f, 12700.0f);
    return true;
}

// The time scale of the time parameters on the magnitude.
bool formatTime(double a, std::u16string& t) {
    // Position 0 is the low end of a scale that starts at 10 us, so without this case no
    // modulation would show as a signed short time. The text is replaced here, while the other
    // branch appends.
    if (a == 0) {
        t = u"0ms";
        return true;
    }
    appendSign(a, t);
    std::u16string ms;
    // The frequency curve read in milliseconds again, the reverse of normalizedTimeFromMs.
    MvPlug::MsTraits::toString(FreqParam::toHz(float(std::fabs(a))), ms);
    t += ms;
    return true;
}
bool parseTime(std::u16string_view t, double& a) {
    std::u16string_view rest;
    float s = signOf(t, rest);
    double ms;
    if (!MvPlug::MsTraits::parseMs(rest, ms)) return false;
    // A negative time below the sign (--5) has no logarithm and counts as 0 ms.
    a = clamp(s * FreqParam::fromHz(ms), -1.0f, 1.0f);
    return true;
}

// Destinations whose amounts read alike share a form. Wide, Amount and Insert print the same way
// and differ only in the limits their parsers apply.
enum Form { None, Wide, Amount, Rate, Freq, Cents, Time, Insert };
// Indexed by destination id, in the order of destinationNames: 16 is the filter frequency, 19 and
// 20 are the two pitches.
constexpr Form forms[DestinationCount] = {
    None, Wide,   Wide,   Amount, Amount, Amount, Rate,   Amount, Rate,  Amount, Rate,   Amount,
    Rate, Amount, Rate,   Amount, Freq,   Amount, Amount, Cents,  Cents, Amount, Amount, Time,
    Time, Amount, Insert, Insert, Amount, Amount, Amount, Time,   Time,  Time};

template <typename T, typename F>
std::array<T, DestinationCount> byForm(F pick) {
    std::array<T, DestinationCount> a{};
    // Turns one choice per form into one entry per destination, so a new destination needs only
    // its form in the list above.
    for (std::size_t i = 0; i < DestinationCount; ++i) a[i] = pick(forms[i]);
    return a;
}

}  // namespace

const SourceTable& sourceNames() {
    // Built on the first call and kept for the whole run. indexOfSource recognises this table by
    // its address, so it must be returned by reference.
    static const SourceTable t = makeSources(false);
    return t;
}

const SourceTable& sourceDisplayNames() {
    static const SourceTable t = makeSources(true);
    return t;
}

const DestinationTable& destinationNames() {
    static const DestinationTable t = [] {
        const char* const n[DestinationCount] = {
            "--",           "AEG Attack",     "AEG Time",     "AEG Amp",      "ENV1 Amp",     "ENV2 Amp",
            "LFO1 Rate",    "LFO1 Amp",       "LFO2 Rate",    "LFO2 Amp",     "SEQ1 Rate",    "SEQ1 Amp",
            "SEQ2 Rate",    "SEQ2 Amp",       "SEQ3 Rate",    "SEQ3 Amp",     "Filter Freq",  "Filter Res",
            "Filter Drive", "Pitch",          "Pitch (raw)",  "Volume",       "Pan",          "Loop Start",
            "Loop End",     "Loop Direction", "Insert Par 1", "Insert Par 2", "Send Level 1", "Send Level 2",
            "Send Level 3", "Wave Start",     "Delay",        "Glide"};
        DestinationTable d;
        for (std::size_t i = 0; i < DestinationCount; ++i) d[i] = ascii(n[i]);
        return d;
    }();
    return t;
}

const std::u16string& sourceName(std::uint16_t id) {
    // The id is not checked; it must be a valid index of the table.
    return sourceNames()[id];
}
const std::u16string& sourceDisplayName(std::uint16_t id) {
    return sourceDisplayNames()[id];
}
const std::u16string& destinationName(std::uint8_t id) {
    return destinationNames()[id];
}

std::uint16_t indexOfSource(std::u16string_view name, const std::u16string* begin,
                            const std::u16string* end) {
    // The first match wins, which matters for tables with repeated names.
    for (const std::u16string* p = begin; p != end; ++p)
        if (*p == name) return std::uint16_t(p - begin);
    throw std::invalid_argument("Illegal value");
}

namespace {
// A document names a source and a destination for each of its thousands of
// modulation entries: the stored names' tables are looked up by hash, open
// addressing in a power of two at least four times the names. Where a name
// repeats, the first keeps it, as a search from the front finds.
template <std::size_t N>
class NameIndex {
  public:
    // Only a reference to the table is kept, so the table must outlive the index. The users below
    // pass tables held in function-local statics.
    explicit NameIndex(const std::array<std::u16string, N>& table) : table_(table) {
        slots_.fill(kEmpty);
        for (std::size_t i = 0; i < N; ++i) {
            std::size_t s = hash(table[i]) & kMask;
            while (slots_[s] != kEmpty && table[slots_[s]] != table[i]) s = (s + 1) & kMask;
            if (slots_[s] == kEmpty) slots_[s] = std::uint16_t(i);
        }
    }
    // N when the name is none of the table's.
    std::size_t find(std::u16string_view name) const {
        // The loop has no other exit for an unknown name than an empty slot. One always exists,
        // because at most a quarter of the slots are filled.
        for (std::size_t s = hash(name) & kMask;; s = (s + 1) & kMask) {
            const std::uint16_t i = slots_[s];
            if (i == kEmpty) return N;
            const std::u16string& t = table_[i];
            // Comparing lengths first keeps memcmp inside both texts; it counts bytes, two for
            // each UTF-16 unit. Equal hashes alone never decide a match.
            if (t.size() == name.size() && std::memcmp(t.data(), name.data(), 2 * t.size()) == 0) return i;
        }
    }

  private:
    // A table of 34 names needs at least 136 slots and gets 256. The power of two lets the mask
    // replace a division and wrap the probe.
    static constexpr std::size_t kSlots = std::bit_ceil(4 * N);
    static constexpr std::size_t kMask = kSlots - 1;
    static constexpr std::uint16_t kEmpty = 0xFFFF;
    static_assert(N < kEmpty);
    // The names differ in length or in their ends and middle ("Midi CC 12",
    // "Param 07"): four units and the length, not the whole text.
    static std::size_t hash(std::u16string_view s) {
        const std::size_t n = s.size();
        // An empty text has no first unit to read, so it gets a fixed hash.
        if (n == 0) return 0;
        std::uint32_t h = std::uint32_t(n) * 0x9E3779B1u;
        h = (h ^ s[0]) * 0x85EBCA77u;
        h = (h ^ s[n - 1]) * 0xC2B2AE3Du;
        // A text of one unit has no last but one, so its only unit is used again. For "Param 07"
        // the units hashed are P, 7, 0 and m. The hundreds digit can be left out, since
        // three-digit names run only from 100 to 127.
        h = (h ^ s[n > 1 ? n - 2 : 0]) * 0x27D4EB2Fu;
        h = (h ^ s[n / 2]) * 0x165667B1u;
        // Multiplication carries the mixing upwards, so the high half is the better spread one. It
        // yields 16 bits, enough for up to 65536 slots.
        return h >> 16;
    }
    const std::array<std::u16string, N>& table_;
    std::array<std::uint16_t, kSlots> slots_;
};
}  // namespace

std::uint16_t indexOfSource(std::u16string_view name, const SourceTable& table) {
    // The hash index covers the stored names only. Another table, even one with equal contents, is
    // searched from the front with the same result.
    if (&table == &sourceNames()) {
        static const NameIndex<SourceCount> index(sourceNames());
        // The index reports a missing name as the table size, which is turned into the same
        // exception the linear search throws.
        if (const std::size_t i = index.find(name); i < SourceCount) return std::uint16_t(i);
        throw std::invalid_argument("Illegal value");
    }
    return indexOfSource(name, table.data(), table.data() + table.size());
}

std::uint8_t indexOfDestination(std::u16string_view name) {
    static const NameIndex<DestinationCount> index(destinationNames());
    if (const std::size_t i = index.find(name); i < DestinationCount) return std::uint8_t(i);
    throw std::invalid_argument("Illegal value");
}

// Three forms fall to the default, as their limits play no part in printing.
const std::array<AmountFormatter, DestinationCount> amountFormatters = byForm<AmountFormatter>([](Form f) {
    switch (f) {
        case None:
            return &formatNone;
        case Rate:
            return &formatRate;
        case Freq:
            return &formatFreq;
        case Cents:
            return &formatCents;
        case Time:
            return &formatTime;
        default:
            return &formatAmountText;
    }
});

// Here Wide, Insert and Amount need their own cases, because the limits are compiled into the
// parser. They must agree with amountRanges, or typed text and normalised values would reach
// different extremes.
const std::array<AmountParser, DestinationCount> amountParsers = byForm<AmountParser>([](Form f) {
    switch (f) {
        case None:
            return &parseNone;
        case Wide:
            return &parseSigned<-2, 2>;
        case Rate:
            return &parseRate;
        case Freq:
            return &parseFreq;
        case Cents:
            return &parseCents;
        case Time:
            return &parseTime;
        case Insert:
            return &parseSigned<-32768, 32767>;
        default:
            return &parseSigned<-1, 1>;
    }
});

bool formatAmount(std::uint8_t destination, std::u16string& text, float amount) {
    // The formatters append, so pass an empty string to get the amount alone. The destination is
    // not checked.
    return amountFormatters[destination](double(amount), text);
}

bool parseAmount(std::uint8_t destination, std::u16string_view text, float& amount) {
    double v;
    // v is set only when the parser succeeds, so returning here keeps it from being read and
    // leaves the caller's amount as it was.
    if (!amountParsers[destination](text, v)) return false;
    amount = float(v);
    return true;
}

const std::array<AmountRange, DestinationCount> amountRanges = [] {
    std::array<AmountRange, DestinationCount> r;
    // Most amounts are positions or factors within -1..1; the exceptions below belong to the Wide,
    // Cents and Insert forms.
    r.fill({-1.0f, 1.0f});
    r[1] = r[2] = {-2.0f, 2.0f};
    r[19] = r[20] = {-12700.0f, 12700.0f};
    // The limits are not symmetric, so an amount of 0 normalises to 32768 / 65535, slightly above
    // one half.
    r[26] = r[27] = {-32768.0f, 32767.0f};
    return r;
}();

const AmountRange& amountRange(std::uint8_t destination) {
    return amountRanges[destination];
}
const AmountRange& amountRange(std::size_t destination) {
    return amountRanges[destination];
}

namespace {
double stepHundredth() {
    return 0.01;
}
double stepTenth() {
    return 0.1;
}
double stepOne() {
    return 1.0;
}
double stepTen() {
    return 10.0;
}
}  // namespace

const std::array<AmountStep, DestinationCount> amountSteps = [] {
    std::array<AmountStep, DestinationCount> s;
    // The steps follow the size of each range: a tenth by default, whole units for the wide and
    // insert amounts, ten cents for pitch.
    s.fill(&stepTenth);
    s[1] = s[2] = s[26] = s[27] = &stepOne;
    s[19] = s[20] = &stepTen;
    // These are the destinations with the Time form, where a tenth of the curve would be a large
    // jump in milliseconds.
    s[23] = s[24] = s[31] = s[32] = s[33] = &stepHundredth;
    return s;
}();

double amountStep(std::uint8_t d) {
    // The table holds functions rather than numbers, so the step is obtained by calling the entry.
    return amountSteps[d]();
}

}  // namespace ZV::Modulation
