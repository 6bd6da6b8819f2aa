/*
 * Pins down how texts of documents are read as numbers, times, frequencies, booleans, step
 * sequences and enumeration names. Most cases are table rows that pair a text with the exact
 * result or error message, so a new case is usually a new row. Two tests repeat look-ups in chosen
 * orders, because an earlier answer must not influence a later one. Errors are part of the
 * contract: both their wording and, in places, their type are checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mvlib/Text.h"
#include "mvplug/params/ParamText.h"
#include "tests/support/Fixtures.h"
#include "zelvic/docs/ValueForms.h"

using namespace ZV;

namespace {

using MvTest::errorOf;

}  // namespace

TEST(ValueForms, NumbersClampAndTruncate) {
    // Several readers narrow a number to a signed byte before they clamp it, so large input does
    // not simply end at the limit. Fine "300" becomes 300 - 256 = 44, coarse "200" becomes -56,
    // and midivalue "200" becomes -56 and then 0. Others, such as poly and bpm, clamp the full
    // number.
    struct Case {
        const char* form;
        // Readers of different result types share this signature by conversion to double, which
        // holds every 32-bit integer exactly, 4294967295 included.
        std::function<double(Doc::Text)> read;
        const char16_t* text;
        // Note names count from C-1 = 0, so A4 is (4 + 1) * 12 + 9 = 69. A name that cannot be
        // read gives 0 as a key but 255 as a root key.
        double expected;
    } cases[] = {
        {"pan", Doc::pan, u"-3", -1},
        {"vol", Doc::vol, u"1.5", 1},
        {"vol", Doc::vol, u" 0.5dB", 0.5},
        {"vol", Doc::vol, u"-0.25", 0},
        {"fine", Doc::fine, u"70", 50},
        {"fine", Doc::fine, u"300", 44},
        {"fine", Doc::fine, u"-70", -50},
        {"coarse", Doc::coarse, u"-128", -127},
        {"coarse", Doc::coarse, u"200", -56},
        {"midivalue", Doc::midiValue, u"200", 0},
        {"midivalue", Doc::midiValue, u"127", 127},
        {"midivalue", Doc::midiValue, u"300", 44},
        {"midivalue", Doc::midiValueBare, u"0", 0},
        {"chokeGroup", Doc::chokeGroup, u"12", 8},
        {"chokeGroup", Doc::chokeGroup, u"-1", 0},
        {"bpm", Doc::bpm, u"600", 500},
        {"tempo", Doc::waveTempo, u"301", 300},
        {"seq", Doc::percentWhole, u"101", 100},
        {"poly", Doc::poly, u"unlimited", 0},
        {"poly", Doc::poly, u"-", 0},
        {"poly", Doc::poly, u"1000", 256},
        {"poly", Doc::poly, u"16", 16},
        {"start", Doc::unsignedWhole, u"-1", 4294967295.0},
        {"automation", Doc::automation, u"Param 07", 7},
        {"automation", Doc::automation, u"Param 127", 127},
        {"automation", Doc::automation, u"Param -3", -1},
        {"automation", Doc::automation, u"Param 99999999999", 2147483647},
        {"key", Doc::key, u"C4", 60},
        {"key", Doc::key, u"c4", 60},
        {"key", Doc::key, u"60", 60},
        {"key", Doc::key, u"Db3", 49},
        {"key", Doc::key, u"C#3", 49},
        {"key", Doc::key, u"C-1", 0},
        {"key", Doc::key, u"G9", 127},
        {"key", Doc::key, u"Bb3", 58},
        {"key", Doc::key, u"H3", 0},
        {"key", Doc::key, u"500", 127},
        {"root", Doc::rootKey, u"H3", 255},
        {"root", Doc::rootKey, u"no", 255},
        {"root", Doc::rootKey, u"", 255},
        {"root", Doc::rootKey, u"127", 127},
        {"root", Doc::rootKey, u"A4", 69},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.form));
        EXPECT_DOUBLE_EQ(c.read(c.text), c.expected);
    }
}

TEST(ValueForms, TimesOnTheLogarithmicScale) {
    // With the scale running from 0.01 ms to 38 s, one second lies at 5 / 6.5798 = 0.7599, and
    // squared at 0.5775. A number without a unit counts as milliseconds.
    const float second = Doc::time(u"1s");
    EXPECT_NEAR(second, 0.5775f, 0.0005f);
    for (const char16_t* t : {u"1000ms", u"1000", u"1000 MS", u"  1 s"})
        EXPECT_FLOAT_EQ(Doc::time(t), second);
    EXPECT_FLOAT_EQ(Doc::time(u"0.5 S"), Doc::time(u"500"));
    // Zero has no finite logarithm, yet has to give exactly 0.
    EXPECT_EQ(Doc::time(u"0"), 0.0f);
    EXPECT_EQ(Doc::time(u"38s"), 1.0f);
    // Beyond the end of the scale. Were this read as 2 ms, it would give about 0.122.
    EXPECT_EQ(Doc::time(u"2m"), 1.0f);
    EXPECT_NEAR(Doc::time(u"1"), 0.0924f, 0.0005f);
    EXPECT_NEAR(Doc::time(u"0.01"), 0.0f, 1e-6);
    EXPECT_EQ(Doc::time(u"-5"), 0.0f);  // no place on the scale: stays within 0..1
    // Below the scale's start the place is negative, about -0.152 here, and squaring would make it
    // positive again. The test asks for no exact value, just for one within the range.
    const float tiny = Doc::time(u"0.001");
    EXPECT_TRUE(tiny >= 0.0f && tiny <= 1.0f);
}

// Texts asked again and again, among others that take the same places,
// read as they read the first time in a thread that never saw them; a text
// that fails fails every time.
TEST(ValueForms, RepeatedTextsReadAsTheFirstTime) {
    // Holds valid texts, texts that fail in some or all of the readers, and pairs that differ in
    // little more than a sign, a space or letter case.
    std::vector<std::u16string> texts = {u"0ms",    u"1.00s",  u"38.00s", u"8.00ms", u"320.1ms", u"6.00s",
                                         u"0.5",    u"0.50",   u"1.00",   u"-0.52",  u"+0.52",   u"2",
                                         u"  2ms",  u"2 ms",   u"1e3ms",  u"-1",     u"0.1ms",   u"10m",
                                         u"x",      u"-",      u".",      u"ms",
                                         u"0.50 Hz", u"-3.1 Hz", u"200 Hz", u"0.50 hz", u"1/4"};
    for (int i = 0; i < 100; ++i) texts.push_back(u"0." + MvLib::fromUtf8(std::to_string(i)));
    // The longest texts a slot holds, and one more unit.
    texts.push_back(u"0.123456789012");
    texts.push_back(u"0.1234567890123");
    texts.push_back(u"0.123456789012s");
    texts.push_back(u"0.12345678901s");
    // What the four readers made of one text. The value stays 0 where the reader failed and is not
    // compared then.
    struct Read {
        bool failed[4];
        float value[4];
    };
    auto readAll = [&](std::vector<Read>& out, const std::vector<std::size_t>& order) {
        // Results are stored by the text's index, not by its turn, so runs in different orders can
        // be compared directly.
        for (std::size_t i : order) {
            Read r{};
            int k = 0;
            // The same text goes through four readers in a row, so an answer remembered for one of
            // them must not be given out for another.
            for (auto f : {&Doc::time, &Doc::vol, &Doc::pan, &Doc::lfoRate}) {
                try {
                    r.value[k] = f(texts[i]);
                    r.failed[k] = false;
                } catch (const std::exception&) {
                    r.failed[k] = true;
                }
                ++k;
            }
            out[i] = r;
        }
    };
    std::vector<std::size_t> once(texts.size());
    for (std::size_t i = 0; i < once.size(); ++i) once[i] = i;
    std::vector<Read> first(texts.size());
    // A new thread starts with fresh thread-local state, so these are true first readings. The
    // immediate join makes them complete before the comparisons begin.
    std::thread([&] { readAll(first, once); }).join();
    // Forwards, backwards, and by strides, three times over.
    for (int round = 0; round < 3; ++round) {
        // There are 131 texts, a prime number, so each stride visits every text once: stride 5
        // goes 0, 5, ... 130, then 4. If texts are added and the count comes to share a factor
        // with a stride, some texts would go unchecked in that order.
        for (std::size_t stride : {std::size_t(1), std::size_t(5), std::size_t(61)}) {
            std::vector<std::size_t> order;
            for (std::size_t k = 0; k < texts.size(); ++k) order.push_back((k * stride) % texts.size());
            if (round == 1) std::reverse(order.begin(), order.end());
            std::vector<Read> again(texts.size());
            readAll(again, order);
            for (std::size_t i : order) {
                SCOPED_TRACE(MvLib::toUtf8(texts[i]));
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(again[i].failed[k], first[i].failed[k]);
                    if (!first[i].failed[k]) {
                        EXPECT_EQ(again[i].value[k], first[i].value[k]);
                    }
                }
            }
        }
    }
}

TEST(ValueForms, FilterFrequencies) {
    // The result is the square root of the frequency's share of 20 kHz: 2000 / 20000 = 0.1. A
    // number without a unit is in Hz, and values outside the range end at 0 or 1.
    EXPECT_FLOAT_EQ(Doc::filterFreq(u"2kHz"), std::sqrt(0.1f));
    EXPECT_FLOAT_EQ(Doc::filterFreq(u"2000"), std::sqrt(0.1f));
    EXPECT_FLOAT_EQ(Doc::filterFreq(u"2000 HZ"), std::sqrt(0.1f));
    EXPECT_EQ(Doc::filterFreq(u"30000"), 1.0f);
    EXPECT_EQ(Doc::filterFreq(u"-5"), 0.0f);
}

TEST(ValueForms, Booleans) {
    // isTrue accepts exactly "1" and "true" among these and takes anything else for false, while
    // strictBool ignores case and throws on a word it does not know.
    EXPECT_TRUE(Doc::isTrue(u"1"));
    EXPECT_TRUE(Doc::isTrue(u"true"));
    EXPECT_FALSE(Doc::isTrue(u"TRUE"));
    EXPECT_FALSE(Doc::isTrue(u""));
    EXPECT_FALSE(Doc::isTrue(u"yes"));
    EXPECT_TRUE(Doc::strictBool(u"TRUE"));
    EXPECT_FALSE(Doc::strictBool(u"False"));
    EXPECT_TRUE(Doc::strictBool(u"1"));
    EXPECT_FALSE(Doc::strictBool(u"0"));
    EXPECT_EQ(errorOf([] { Doc::strictBool(u"yes"); }), "Illegal argument : yes");
}

TEST(ValueForms, SequenceSteps) {
    EXPECT_EQ(Doc::sequence(u"1, -2 3"), (std::vector<std::int8_t>{1, -2, 3}));
    EXPECT_EQ(Doc::sequence(u"-100,0,100"), (std::vector<std::int8_t>{-100, 0, 100}));
    // 200 is narrowed to a signed byte, 200 - 256 = -56. The first piece that is no number ends
    // the reading without an error, and the steps before it are kept.
    EXPECT_EQ(Doc::sequence(u"200,x"), (std::vector<std::int8_t>{-56}));
    EXPECT_EQ(Doc::sequence(u"1,-,2"), (std::vector<std::int8_t>{1}));  // "-" alone ends the run
    EXPECT_TRUE(Doc::sequence(u"").empty());
    EXPECT_TRUE(Doc::sequence(u"abc").empty());
}

TEST(ValueForms, Enumerations) {
    struct Case {
        // The expected value is the name's position in its table, which is why the loop can check
        // both directions: name to number and number back to name.
        const Doc::NameTable& table;
        const char16_t* name;
        int value;
    } cases[] = {
        {Doc::playModeNames, u"Toggle", 1},       {Doc::playModeNames, u"Oneshot", 2},
        {Doc::filterTypeNames, u"AllPass", 8},    {Doc::lfoTypeNames, u"Noise", 5},
        {Doc::tuningNames, u"Normal", 8},         {Doc::loopModeNames, u"PinnedSlice", 5},
        {Doc::groupOutputNames, u"(ch)", 12},     {Doc::sendDestinationNames, u"M 8", 18},
        {Doc::sendDestinationNames, u"FX1", 1},   {Doc::fxBusNames, u"FX6", 5},
        {Doc::effectKindNames, u"Equalizer", 8},  {Doc::insertKindNames, u"AlienWah", 10},
        {Doc::roundRobinSourceNames, u"MIDI", 3}, {Doc::velocityCurveNames, u"Log3", 7},
        {Doc::interpolationNames, u"Sinc128", 5}, {Doc::programChangeModeNames, u"Off", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.table.guarded(c.name), c.value);
        EXPECT_EQ(std::u16string(c.table[std::size_t(c.value)]), c.name);
    }
    // Case-sensitive, whole text; pair names and display names are unknown.
    EXPECT_EQ(Doc::groupOutputNames.find(u"M 1+2"), -1);
    EXPECT_EQ(Doc::playModeNames.find(u"toggle"), -1);
    // A name's beginning, a name and more, a name and a zero unit.
    EXPECT_EQ(Doc::loopModeNames.find(u"Forwar"), -1);
    EXPECT_EQ(Doc::loopModeNames.find(u"Forwards"), -1);
    // The length is given because a view made from the bare literal would stop at the zero unit
    // and find "Off".
    EXPECT_EQ(Doc::programChangeModeNames.find(std::u16string_view(u"Off\0", 4)), -1);
    EXPECT_EQ(Doc::programChangeModeNames.find(u""), -1);
    EXPECT_EQ(errorOf([] { Doc::filterTypeNames.guarded(u"Lowpass"); }), "Illegal argument : Lowpass");
    // guarded and direct refuse unknown names with different wording and different exception
    // types, and callers may tell them apart by either.
    EXPECT_EQ(errorOf([] { Doc::tuningNames.direct(u"normal"); }), "Illegal value: normal");
    EXPECT_THROW(Doc::tuningNames.direct(u""), std::invalid_argument);
    EXPECT_THROW(Doc::syncTypeNames.guarded(u"Tempo"), MvPlug::Unparsable);
}

// A look-up after another: the name found before is no answer for its
// beginning, a longer text or a later copy of it.
TEST(ValueForms, NamesFoundOneAfterAnother) {
    // "A" stands here twice, and the first position must win, so index 2 is never an answer.
    // "Slice" is also the end of "PinnedSlice", which a comparison of endings would confuse.
    static const char16_t* const names[] = {u"A", u"B", u"A", u"AB", u"Slice", u"PinnedSlice"};
    const Doc::NameTable table(names);
    // The order of the rows matters: each look-up follows one whose text is similar or whose
    // answer would be wrong for it, such as "Slices" after "Slic" or "ABC" after "AB".
    const std::pair<const char16_t*, int> asked[] = {
        {u"A", 0},  {u"AB", 3},    {u"A", 0},           {u"B", 1},     {u"", -1},
        {u"A", 0},  {u"Slice", 4}, {u"PinnedSlice", 5}, {u"Slic", -1}, {u"Slices", -1},
        {u"AB", 3}, {u"ABC", -1},  {u"B", 1},           {u"A", 0},
    };
    for (const auto& [text, index] : asked) EXPECT_EQ(table.find(text), index) << MvLib::toUtf8(text);
}

TEST(ValueForms, FailuresInTheSystemsOwnWords) {
    // The readers ending in Bare give the offending text alone as the message, the others put
    // "Illegal argument : " before it. Non-ASCII text appears in UTF-8. The three sto functions
    // name themselves, and tell text without digits from a number that is too large.
    struct Case {
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {[] { Doc::vol(u"abc"); }, "Illegal argument : abc"},
        {[] { Doc::time(u"ms"); }, "Illegal argument : ms"},
        {[] { Doc::filterFreq(u"5 GHz"); }, "Illegal argument : 5 GHz"},
        {[] { Doc::automation(u"Param"); }, "Illegal argument : Param"},
        {[] { Doc::automation(u"Slot 3"); }, "Illegal argument : Slot 3"},
        {[] { Doc::poly(u"many"); }, "Illegal argument : many"},
        {[] { Doc::midiValue(u""); }, "Illegal argument : "},
        {[] { Doc::midiValueBare(u"x"); }, "x"},
        {[] { Doc::fineBare(u"\u00e9t\u00e9"); }, "\xc3\xa9t\xc3\xa9"},
        {[] { Doc::stoi(u"abc"); }, "invalid stoi argument"},
        {[] { Doc::stoi(u""); }, "invalid stoi argument"},
        {[] { Doc::stoi(u"2147483648"); }, "stoi argument out of range"},
        {[] { Doc::stoi(u"-99999999999999999999"); }, "stoi argument out of range"},
        {[] { Doc::stoi(u" -x1"); }, "invalid stoi argument"},
        {[] { Doc::stoull(u"x"); }, "invalid stoull argument"},
        {[] { Doc::stoull(u" +"); }, "invalid stoull argument"},
        {[] { Doc::stoull(u"99999999999999999999"); }, "stoull argument out of range"},
        {[] { Doc::stod(u"x"); }, "invalid stod argument"},
        {[] { Doc::stod(u"1e999"); }, "stod argument out of range"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.read), c.message);
    // The types differ along with the wording: the Bare form throws the standard exception, not
    // Unparsable.
    EXPECT_THROW(Doc::vol(u"abc"), MvPlug::Unparsable);
    EXPECT_THROW(Doc::midiValueBare(u"x"), std::invalid_argument);
}

TEST(ValueForms, PlainIntegersAsTheStandardConversionsReadThem) {
    // Leading spaces and a sign are accepted, and reading stops at the first character that does
    // not belong to the number.
    EXPECT_EQ(Doc::stoi(u"20401abc"), 20401);
    EXPECT_EQ(Doc::stoi(u"  -12"), -12);
    EXPECT_EQ(Doc::stoi(u"+7"), 7);
    // Written as a subtraction because 2147483648 does not fit an int, so the plain negative
    // literal would have a wider type.
    EXPECT_EQ(Doc::stoi(u"-2147483648"), -2147483647 - 1);
    // A minus sign is allowed for the unsigned reading and wraps around, so -1 becomes the largest
    // 64-bit value.
    EXPECT_EQ(Doc::stoull(u"-1"), 0xffffffffffffffffULL);
    EXPECT_EQ(Doc::stoull(u" 2"), 2u);
    // Leading zeros count for nothing, however many.
    EXPECT_EQ(Doc::stoi(u"-000000000000000000000000042"), -42);
    // The largest value that fits, behind a run of zeros: overflow has to be judged by the value,
    // not by the number of digits.
    EXPECT_EQ(Doc::stoull(u"000000000000000000000000018446744073709551615"), 0xffffffffffffffffULL);
    EXPECT_DOUBLE_EQ(Doc::stod(u" 0.25x"), 0.25);
    EXPECT_DOUBLE_EQ(Doc::stod(u"+3"), 3.0);
    EXPECT_DOUBLE_EQ(Doc::stod(u"-1e-3"), -0.001);
}
