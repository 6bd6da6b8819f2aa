/*
 * Checks the modulation vocabulary and the conversion of amounts between numbers, text and a
 * normalized position. Sources and destinations are identified by their place in a name table, so
 * the tests compare whole tables and look names up again. Amount tests then use a destination's
 * index to select its unit, range and step, first for writing, then for reading, then for both in
 * a row. The expected tables are written out here instead of being taken from the tested code, so
 * an entry that moves or changes its spelling is noticed.
 */
#include "zelvic/model/Modulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "zelvic/model/GroupParams.h"

using namespace ZV::Modulation;

namespace {

// Widens one char to one unit, which is correct for ASCII text only. The names and amounts tested
// here are all ASCII.
std::u16string u(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Transcribed once from the vocabulary: named sources, then the families.
std::vector<std::string> expectedShortSources() {
    // Order is the id: these 21 names take ids 0 to 20, so a name put in between would shift all
    // that follow.
    std::vector<std::string> t = {
        "--",         "AEG",    "ENV1",  "ENV2",      "LFO1",      "LFO2",
        "SEQ1",       "SEQ2",   "SEQ3",  "Key",       "Key/R",     "Key/P",
        "Vel",        "Vel/R",  "Vel/P", "Pitchbend", "Mod Wheel", "Channel Pressure",
        "Aftertouch", "Random", "BPM/R"};
    // External controllers count from 1 and take ids 21 to 36. The two families below count from 0
    // and take 37 to 164 and 165 to 292, which makes 293 sources.
    for (int i = 1; i <= 16; ++i) t.push_back("External Controller " + std::to_string(i));
    for (int i = 0; i < 128; ++i) t.push_back("Midi CC " + std::to_string(i));
    // Numbers below ten get a leading zero, unlike in the controller family: "Param 05" but "Midi
    // CC 5". From 100 on there are three digits.
    for (int i = 0; i < 128; ++i) t.push_back((i < 10 ? "Param 0" : "Param ") + std::to_string(i));
    return t;
}

// Indexed by controller number. The number inside a name is not always that index: "Continuous
// controller 32" stands at 84. Some names occur twice, such as "Bank Select" at 0 and 32, and near
// twins like "Breath controller" at 2 and "Breath control" at 34 are different names.
const char* const ccDisplay[128] = {"Bank Select",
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
                                    "General Purpose Slider 4",
                                    "Continuous controller 20",
                                    "Continuous controller 21",
                                    "Continuous controller 22",
                                    "Continuous controller 23",
                                    "Continuous controller 24",
                                    "Continuous controller 25",
                                    "Continuous controller 26",
                                    "Continuous controller 27",
                                    "Continuous controller 28",
                                    "Continuous controller 29",
                                    "Continuous controller 30",
                                    "Continuous controller 31",
                                    "Bank Select",
                                    "Modulation wheel",
                                    "Breath control",
                                    "Continuous controller 3",
                                    "Foot controller",
                                    "Portamento time",
                                    "Data entry",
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
                                    "General Purpose Slider 4",
                                    "Continuous controller 20",
                                    "Continuous controller 21",
                                    "Continuous controller 22",
                                    "Continuous controller 23",
                                    "Continuous controller 24",
                                    "Continuous controller 25",
                                    "Continuous controller 26",
                                    "Continuous controller 27",
                                    "Continuous controller 28",
                                    "Continuous controller 29",
                                    "Continuous controller 30",
                                    "Continuous controller 31",
                                    "Damper pedal on/off (sustain)",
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
                                    "General Purpose Button 4",
                                    "Continuous controller 32",
                                    "Continuous controller 33",
                                    "Continuous controller 34",
                                    "Continuous controller 35",
                                    "Continuous controller 36",
                                    "Continuous controller 37",
                                    "Continuous controller 38",
                                    "Effects Level",
                                    "Tremolo Depth",
                                    "Chorus Depth",
                                    "Celeste (Detune) Depth",
                                    "Phaser Depth",
                                    "Data entry +1",
                                    "Data entry -1",
                                    "Non-registered Parameter",
                                    "Non-registered Parameter",
                                    "Registered Parameter",
                                    "Registered Parameter",
                                    "Continuous controller 39",
                                    "Continuous controller 40",
                                    "Continuous controller 41",
                                    "Continuous controller 42",
                                    "Continuous controller 43",
                                    "Continuous controller 44",
                                    "Continuous controller 45",
                                    "Continuous controller 46",
                                    "Continuous controller 47",
                                    "Continuous controller 48",
                                    "Continuous controller 49",
                                    "Continuous controller 50",
                                    "Continuous controller 51",
                                    "Continuous controller 52",
                                    "Continuous controller 53",
                                    "Continuous controller 54",
                                    "Continuous controller 55",
                                    "Continuous controller 56",
                                    "All Sound Off",
                                    "All Controllers Off",
                                    "Local Keyboard on/off",
                                    "All notes off",
                                    "Omni mode off (includes all notes off)",
                                    "Omni mode on",
                                    "poly mode on/off",
                                    "poly mode on"};

// Indexed by destination id. The amount tests below use these ids as bare numbers, for example 16
// for the filter frequency, 19 for pitch, 21 for volume and 33 for glide.
const char* const destinations[34] = {
    "--",           "AEG Attack",     "AEG Time",     "AEG Amp",      "ENV1 Amp",     "ENV2 Amp",
    "LFO1 Rate",    "LFO1 Amp",       "LFO2 Rate",    "LFO2 Amp",     "SEQ1 Rate",    "SEQ1 Amp",
    "SEQ2 Rate",    "SEQ2 Amp",       "SEQ3 Rate",    "SEQ3 Amp",     "Filter Freq",  "Filter Res",
    "Filter Drive", "Pitch",          "Pitch (raw)",  "Volume",       "Pan",          "Loop Start",
    "Loop End",     "Loop Direction", "Insert Par 1", "Insert Par 2", "Send Level 1", "Send Level 2",
    "Send Level 3", "Wave Start",     "Delay",        "Glide"};

}  // namespace

TEST(ModulationVocabulary, NameTablesAreComplete) {
    auto shortNames = expectedShortSources();
    // Stops the test on a wrong count, because the loop below indexes both tables up to that
    // count.
    ASSERT_EQ(shortNames.size(), SourceCount);
    ASSERT_EQ(sourceNames().size(), SourceCount);
    for (std::size_t i = 0; i < SourceCount; ++i) {
        EXPECT_EQ(sourceName(std::uint16_t(i)), u(shortNames[i])) << "id " << i;
        std::string display = shortNames[i];
        // Two families have display names that differ from the short ones: id 21 becomes "Ext Ctrl
        // 1", and id 37 takes the first controller name. The other sources show their short name.
        if (i >= 21 && i <= 36) display = "Ext Ctrl " + std::to_string(i - 20);
        if (i >= 37 && i <= 164) display = ccDisplay[i - 37];
        EXPECT_EQ(sourceDisplayName(std::uint16_t(i)), u(display)) << "id " << i;
    }
    ASSERT_EQ(destinationNames().size(), DestinationCount);
    for (std::size_t i = 0; i < DestinationCount; ++i) {
        EXPECT_EQ(destinationName(std::uint8_t(i)), u(destinations[i]));
        EXPECT_EQ(indexOfDestination(u(destinations[i])), i);
    }
    // The way back is checked for the short names alone. They are unique, while display names
    // repeat and could not all lead back to their own id.
    for (std::size_t i = 0; i < SourceCount; ++i) EXPECT_EQ(indexOfSource(sourceName(std::uint16_t(i))), i);
}

TEST(ModulationVocabulary, LookupByName) {
    struct Case {
        const char* name;
        // Selects the table to search, as a name may be known in one and not in the other: "Ext
        // Ctrl 3" is a display name, "External Controller 3" a short one. "Bank Select" occurs
        // twice and gives the first id, 37.
        bool display;
        // An id is the start of the family plus the number: "Param 05" is 165 + 5 = 170 and "Midi
        // CC 12" is 37 + 12 = 49. Case and zero padding must match exactly.
        int id;  // -1: "Illegal value"
    } cases[] = {
        {"Param 05", false, 170},
        {"Param 100", false, 265},
        {"Param 5", false, -1},
        {"Midi CC 1", false, 38},
        {"midi cc 1", false, -1},
        {"Bank Select", true, 37},
        {"Breath control", true, 71},
        {"External Controller 3", false, 23},
        {"External Controller 3", true, -1},
        {"Ext Ctrl 3", true, 23},
        {"Ext Ctrl 3", false, -1},
        {"", false, -1},
        {"--", false, 0},
        {"Param 127", true, 292},
        // Same length, ends and middle as a name, another unit between.
        {"Mudi CC 12", false, -1},
        {"Param 1O7", false, -1},
        {"Midi CC 12", false, 49},
    };
    for (const Case& c : cases) {
        const SourceTable& t = c.display ? sourceDisplayNames() : sourceNames();
        if (c.id < 0) {
            // Caught by hand, because the message is checked as well as the type of the exception.
            try {
                indexOfSource(u(c.name), t);
                ADD_FAILURE() << c.name << " resolved";
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Illegal value");
            }
        } else {
            EXPECT_EQ(indexOfSource(u(c.name), t), c.id) << c.name;
        }
    }
    // Destination names must match in full: a part of a name, a changed letter or a trailing blank
    // is refused.
    for (const char16_t* bad : {u"Amp", u"", u"Pitch (rzw)", u"Filter Frea", u"Pitch (raw) "})
        EXPECT_THROW(indexOfDestination(bad), std::invalid_argument);
}

TEST(ModulationAmounts, Format) {
    struct Case {
        int dest;
        // Filter frequency grows with the square of the amount and keeps its sign: 0.25 * 0.25 *
        // 20000 = 1250 Hz, and -0.05 gives -50 Hz. Pitch amounts are cents already and are rounded
        // to whole ones, with -50.5 going to -51.
        float amount;
        // In Hz and time texts the decimals shrink as the value grows: 50.00, 800.0, 1250. A zero
        // has a plus sign for volume and pitch but none for destination 0 and for glide. A tiny
        // glide amount is shown as 0.01ms, so that it does not read as zero.
        const char* text;
    } cases[] = {
        {21, 0.0f, "+0.00"},       {0, 0.0f, "0.00"},          {19, 0.0f, "+0 Ct"},
        {33, 0.0f, "0ms"},         {33, 0.000001f, "+0.01ms"}, {21, 0.5f, "+0.50"},
        {21, -1.0f, "-1.00"},      {19, 1200.0f, "+1200 Ct"},  {19, -50.5f, "-51 Ct"},
        {16, 0.2f, "+800.0 Hz"},   {16, 0.25f, "+1250 Hz"},    {16, -0.05f, "-50.00 Hz"},
        {6, 1.0f, "+200.0 Hz"},    {6, -0.2765f, "-0.50 Hz"},  {1, -2.0f, "-2.00"},
        {26, 1234.0f, "+1234.00"}, {0, -0.25f, "-0.25"},       {31, 1.0f, "+38.00s"},
        {23, -0.5f, "-449.4ms"},
    };
    for (const Case& c : cases) {
        std::u16string t;
        EXPECT_TRUE(formatAmount(std::uint8_t(c.dest), t, c.amount));
        EXPECT_EQ(t, u(c.text)) << "dest " << c.dest << " amount " << c.amount;
    }
    // The text is added to what the string already holds, so a caller that reuses a string must
    // clear it first.
    std::u16string appended = u"x";
    formatAmount(21, appended, 0.5f);
    EXPECT_EQ(appended, u"x+0.50");
}

TEST(ModulationAmounts, Parse) {
    struct Case {
        int dest;
        const char* text;
        // Values beyond the range are held at its end: -3 becomes -2 for destination 2, and 30000
        // Hz becomes 1. Destination 0 yields 0 whatever the number. Without a unit a filter or
        // rate value is read as Hz and a time as milliseconds, so -1000 for glide is one second,
        // about -0.5775.
        float amount;
        // Zero where the result must be exact. The others pass through a curve, or are given here
        // with few digits.
        float tolerance;
    } cases[] = {
        {2, "-3", -2.0f, 0},
        {0, "-3", 0.0f, 0},
        {16, "30000 Hz", 1.0f, 0},
        {6, "-200 Hz", -1.0f, 1e-3f},
        {21, "0.5abc", 0.5f, 0},
        {21, "+0.25", 0.25f, 0},
        {19, "1200 Ct", 1200.0f, 0},
        {19, "99999", 12700.0f, 0},
        {19, "-7", -7.0f, 0},
        {26, "-40000", -32768.0f, 0},
        {16, "1.25 kHz", 0.25f, 1e-6f},
        {33, "0", 0.0f, 0},
        {33, "38 s", 1.0f, 1e-6f},
        {33, "-1000", -0.5775f, 1e-4f},
        {8, "0.5", 0.2765f, 1e-4f},
    };
    for (const Case& c : cases) {
        // A value outside the expected results, so a call that reports success without writing the
        // amount is noticed.
        float a = 99;
        EXPECT_TRUE(parseAmount(std::uint8_t(c.dest), u(c.text), a)) << c.text;
        EXPECT_NEAR(a, c.amount, c.tolerance) << "dest " << c.dest << " text " << c.text;
        // A value is a view into the document: what follows it is not part of it.
        const std::u16string inDocument = u(c.text) + u"9e9\" zv:via=\"1";
        float b = 99;
        // The view ends before the added digits, though they follow directly in memory. Reading on
        // would turn "0.25" into "0.259e9" and change the result.
        EXPECT_TRUE(parseAmount(std::uint8_t(c.dest), std::u16string_view(inDocument).substr(0, u(c.text).size()), b));
        // Compared exactly, with no tolerance: the same characters must give the same amount
        // wherever they are stored.
        EXPECT_EQ(b, a) << c.text;
    }
    for (int d = 0; d < int(DestinationCount); ++d) {
        // Text without a number is refused for every destination, number 0 included, and the
        // amount passed in keeps its 42.
        for (const char* bad : {"abc", "", "-", "Hz"}) {
            float a = 42;
            EXPECT_FALSE(parseAmount(std::uint8_t(d), u(bad), a)) << "dest " << d << " '" << bad << "'";
            EXPECT_EQ(a, 42);
        }
    }
    float a = 42;
    // A frequency with an unknown unit fails as a whole, while the volume above accepts "0.5abc"
    // and ignores the letters.
    EXPECT_FALSE(parseAmount(16, u"5 parsecs", a));
    EXPECT_EQ(a, 42);
}

TEST(ModulationAmounts, RoundTripThroughText) {
    // Starts at 1 because destination 0 reads every number as 0 and so could not give the amount
    // back.
    for (int d = 1; d < int(DestinationCount); ++d) {
        const AmountRange& r = amountRange(std::size_t(d));
        // Fractions of the largest amount, with both signs, so that they stay inside the range and
        // are not changed by clamping.
        for (double f : {-0.7, -0.1, 0.3, 0.9}) {
            float amount = float(f * r.max);
            std::u16string t;
            formatAmount(std::uint8_t(d), t, amount);
            float back = 0;
            ASSERT_TRUE(parseAmount(std::uint8_t(d), t, back)) << d;
            // The text keeps few decimals, so some loss is expected. One percent of the whole
            // range is allowed: 0.02 for -1 to 1, and 254 cents for pitch.
            EXPECT_NEAR(back, amount, (r.max - r.min) * 0.01) << "dest " << d;
        }
    }
}

TEST(ModulationAmounts, RangesAndSteps) {
    struct Row {
        int first, last;
        float min, max;
        double step;
    } rows[] = {
        {0, 0, -1, 1, 0.1},   {1, 2, -2, 2, 1.0},    {3, 18, -1, 1, 0.1},  {19, 20, -12700, 12700, 10.0},
        {21, 22, -1, 1, 0.1}, {23, 24, -1, 1, 0.01}, {25, 25, -1, 1, 0.1}, {26, 27, -32768, 32767, 1.0},
        {28, 30, -1, 1, 0.1}, {31, 33, -1, 1, 0.01}};
    // Counts the destinations the rows visit. The check after the loop fails when a destination is
    // added without a row here.
    int covered = 0;
    for (const Row& r : rows)
        for (int d = r.first; d <= r.last; ++d, ++covered) {
            EXPECT_EQ(amountRange(std::uint8_t(d)).min, r.min) << d;
            EXPECT_EQ(amountRange(std::uint8_t(d)).max, r.max) << d;
            EXPECT_EQ(amountStep(std::uint8_t(d)), r.step) << d;
        }
    EXPECT_EQ(covered, int(DestinationCount));

    ZV::ModulationSlot s;
    s.destination = 19;
    // The position runs from the lowest to the highest amount of the current destination, so 0.5
    // is the middle of -12700 to 12700. The destination must be set first: 1.0 means 12700 for
    // pitch but 32767 for an insert parameter.
    s.setAmountNormalized(0.5f);
    EXPECT_EQ(s.amount, 0.0f);
    s.setAmountNormalized(1.0f);
    EXPECT_EQ(s.amount, 12700.0f);
    s.destination = 26;
    s.setAmountNormalized(1.0f);
    EXPECT_EQ(s.amount, 32767.0f);
    s.amount = 0;
    // This range has one more step below zero than above, so zero lies slightly past the middle:
    // (0 + 32768) / 65535.
    EXPECT_FLOAT_EQ(s.amountNormalized(), 32768.0f / 65535.0f);
    s.destination = 2;
    s.amount = 1.0f;
    // The position is (amount - min) / (max - min), here (1 + 2) / 4.
    EXPECT_FLOAT_EQ(s.amountNormalized(), 0.75f);
    s.destination = 0;
    s.amount = 0;
    EXPECT_FLOAT_EQ(s.amountNormalized(), 0.5f);
    s.amountVia = 2.0f;  // unclamped both ways
    // An amount beyond the range gives a position beyond 1: (2 + 1) / 2 = 1.5.
    EXPECT_FLOAT_EQ(s.amountViaNormalized(), 1.5f);
}
