#pragma once
// The modulation vocabulary: source ids 0..292 and destination ids 0..33 with
// their names, the text forms of modulation amounts and their ranges.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZV::Modulation {

constexpr std::size_t SourceCount = 293;
constexpr std::size_t DestinationCount = 34;

// Source ids of the families and of the sources the engine names.
enum Source : std::uint16_t {
    SrcNone = 0,
    SrcAEG = 1,
    SrcKey = 9,
    SrcVel = 12,
    SrcRandom = 19,
    SrcBpmRoundRobin = 20,
    SrcExternalController = 21,  // + 0..15
    SrcMidiCC = 37,              // + 0..127
    SrcParam = 165,              // + 0..127
};

enum Destination : std::uint8_t {
    DstNone = 0,
    DstVolume = 21,
    DstInsertPar1 = 26,
    DstInsertPar2 = 27,
};

using SourceTable = std::array<std::u16string, SourceCount>;
using DestinationTable = std::array<std::u16string, DestinationCount>;

const SourceTable& sourceNames();
const SourceTable& sourceDisplayNames();
const DestinationTable& destinationNames();

// No range checks: callers keep ids below the table sizes.
const std::u16string& sourceName(std::uint16_t id);
const std::u16string& sourceDisplayName(std::uint16_t id);
const std::u16string& destinationName(std::uint8_t id);

// First id whose name equals name exactly; std::invalid_argument "Illegal value" when none.
std::uint16_t indexOfSource(std::u16string_view name, const SourceTable& table = sourceNames());
std::uint16_t indexOfSource(std::u16string_view name, const std::u16string* begin, const std::u16string* end);
std::uint8_t indexOfDestination(std::u16string_view name);

using AmountFormatter = bool (*)(double amount, std::u16string& text);
using AmountParser = bool (*)(std::u16string_view text, double& amount);

extern const std::array<AmountFormatter, DestinationCount> amountFormatters;
extern const std::array<AmountParser, DestinationCount> amountParsers;

// Appends the amount's text; always true.
bool formatAmount(std::uint8_t destination, std::u16string& text, float amount);
// On success stores the amount, clamped to the destination's accepted range.
bool parseAmount(std::uint8_t destination, std::u16string_view text, float& amount);

struct AmountRange {
    float min;
    float max;
};
extern const std::array<AmountRange, DestinationCount> amountRanges;
const AmountRange& amountRange(std::uint8_t destination);
const AmountRange& amountRange(std::size_t destination);
// Increment of the editor's amount control.
using AmountStep = double (*)();
extern const std::array<AmountStep, DestinationCount> amountSteps;
double amountStep(std::uint8_t destination);

}  // namespace ZV::Modulation
