#pragma once
// The value vocabulary of the sampler's documents: how each attribute text
// becomes a model value (clamps, truncations, special words, failures), and
// the name tables that readers and writers share. A model value is written as
// the name at its index and a name reads back as its index.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZV::Doc {

using Text = std::u16string_view;

// The text the last conversion of this thread refused (a view of it, as
// given), so that a reader can tell which attribute it was; forget() clears it.
Text lastRefused();
void forgetRefused();
// For conversions of other modules: the text given to one about to run.
void noteRefused(Text text);

// An ordered list of names; the position is the model value.
class NameTable {
  public:
    template <std::size_t N>
    constexpr NameTable(const std::array<const char16_t*, N>& names) : names_(names.data()), count_(N) {}
    template <std::size_t N>
    constexpr NameTable(const char16_t* const (&names)[N]) : names_(names), count_(N) {}
    constexpr NameTable(const char16_t* const* names, std::size_t count) : names_(names), count_(count) {}

    std::size_t size() const { return count_; }
    // The name at an index; the writers never pass one outside the table.
    const char16_t* operator[](std::size_t i) const { return names_[i]; }
    // The first entry equal to the whole text (case-sensitive), or -1.
    int find(Text text) const;
    // find, but an unknown name raises MvPlug::Unparsable for the text.
    int guarded(Text text) const;
    // find, but an unknown name raises std::invalid_argument "Illegal value".
    int direct(Text text) const;

  private:
    const char16_t* const* names_;
    std::size_t count_;
    // The last name found: the documents repeat their values from group to
    // group. Only where a look starts; the readers of several threads share it.
    mutable std::atomic<int> last_{0};
};

// Tables of the documents. Those of the model's enumerations live with the
// model; these are the documents' own fixed texts.
extern const NameTable loopModeNames;
extern const NameTable filterTypeNames;
extern const NameTable filterSlopeNames;
extern const NameTable lfoTypeNames;
extern const NameTable lfoModeNames;
extern const NameTable syncTypeNames;
extern const NameTable playModeNames;
extern const NameTable polyModeNames;
extern const NameTable notePriorityNames;
extern const NameTable interpolationNames;
extern const NameTable velocityCurveNames;
extern const NameTable roundRobinSourceNames;
extern const NameTable tuningNames;
extern const NameTable programChangeModeNames;
// 0..11 the twelve outputs, 12 "(ch)": the program slot's output.
extern const NameTable groupOutputNames;
// 0 "None", 1..6 "FX1".."FX6", 7..18 the outputs.
extern const NameTable sendDestinationNames;
extern const NameTable fxBusNames;
extern const NameTable effectKindNames;
extern const NameTable insertKindNames;

// ---- numbers ----

// std::stoi in base 10: leading blanks, optional sign, trailing text ignored.
// No digits: std::invalid_argument "invalid stoi argument"; beyond 32 bits:
// std::out_of_range "stoi argument out of range".
int stoi(Text text);
// std::stoull likewise ("invalid stoull argument", "stoull argument out of
// range"); a leading minus wraps.
unsigned long long stoull(Text text);
// std::stod likewise ("invalid stod argument", "stod argument out of range").
double stod(Text text);

// A leading decimal number as a stream reads it; MvPlug::Unparsable otherwise.
float decimal(Text text);
// A leading whole number (32-bit) as a stream reads it; MvPlug::Unparsable otherwise.
int whole(Text text);
// The same as unsigned: a leading minus wraps.
std::uint32_t unsignedWhole(Text text);

// ---- value forms (each reads a text that is to be read; callers skip the
// empty text of an optional attribute themselves) ----

float vol(Text text);        // clamp 0..1
float pan(Text text);        // clamp -1..1
float bpm(Text text);        // clamp 0..500
float waveTempo(Text text);  // clamp 0..300
// Low byte as signed; below 0 becomes 0.
std::int8_t midiValue(Text text);
// The same, but a text without a number raises std::invalid_argument whose
// message is the text itself (range and fade velocities).
std::int8_t midiValueBare(Text text);
// Low byte as signed; -128 becomes -127.
std::int8_t coarse(Text text);
// Low byte as signed, clamped to -50..50.
std::int8_t fine(Text text);
// fine, failing with std::invalid_argument of the bare text (splits).
std::int8_t fineBare(Text text);
std::uint8_t chokeGroup(Text text);    // low byte as signed, clamp 0..8
std::int32_t percentWhole(Text text);  // whole number clamped to 0..100
// "-" and "unlimited" give 0 (no limit); above 256 gives 256.
std::uint32_t poly(Text text);
// "Param %d": at or above 2147483647 stays there, negative gives -1.
std::int32_t automation(Text text);
// A number with an optional unit word ("s", "m", "h"; else ms), mapped onto
// the logarithmic time scale and clamped to 0..1.
float time(Text text);
// An LFO's rate in its normal mode: the rate curve's value of a frequency
// text, unclamped; MvPlug::Unparsable otherwise.
float lfoRate(Text text);
// The importers' form of a time in milliseconds on the same scale (0.01 ms
// to 38 s, squared logarithm), limited to 0..1 as a document is: a longer
// time must not change when its state is restored. 0 and less give 0.
float importedTime(double ms);
// A value of that scale in milliseconds.
double msOfImportedTime(double n);
// A number with an optional "hz", "khz" or "mhz" onto sqrt(f / 20000), 0..1.
float filterFreq(Text text);
// A note name or number, clamped to 0..127; no note reads as 0. Never fails.
std::uint8_t key(Text text);
// The same, but "no", the empty text and no note give 255.
std::uint8_t rootKey(Text text);
// "1" or "true".
bool isTrue(Text text);
// "true"/"false" in any case, "1" or "0"; MvPlug::Unparsable otherwise.
bool strictBool(Text text);
// Whole numbers with anything between them; each number's low byte is one step.
std::vector<std::int8_t> sequence(Text text);

}  // namespace ZV::Doc
