/*
 * Compares what the document writers put out, character for character, from single value texts up
 * to whole elements and the root tag. Most checks pass a small lambda to a helper that lends it a
 * stream and returns the result as UTF-8; nothing is parsed back. The root tag is closed by the
 * destructor of RootAttributes, so that object must go out of scope before the stream is read. The
 * element tests fill a parameter struct, write it, and often change a field and write again to
 * show which attributes depend on it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "mvlib/Schemas.h"
#include "mvlib/Text.h"
#include "mvplug/params/FreqParam.h"
#include "mvplug/params/Param.h"
#include "zelvic/docs/BankWriter.h"
#include "zelvic/docs/Icon.h"
#include "zelvic/model/GroupParams.h"
#include "zelvic/model/Modulation.h"

using namespace ZV;
namespace BW = ZV::BankWriter;

namespace {

// Expected texts can then be plain narrow literals, and gtest prints a mismatch readably.
std::string utf8(const std::u16string& s) {
    return MvLib::toUtf8(s);
}

template <typename F>
std::string written(F&& f) {
    // The stream is read only after f has returned, so an object local to f has already written
    // what its destructor adds.
    MvLib::IO::ucostringstream s;
    f(s);
    return utf8(s.str());
}

// The milliseconds are passed as if they were hertz, because times and frequencies share this
// curve. The rows for 9.996 and 999.7 in the table rely on it.
float timeOfMs(double ms) {
    return MvPlug::Filters::FreqParam::fromHz(ms);
}

}  // namespace

// Times show two decimals below 10 ms, one up to a second, then seconds. Rounding can move a value
// into the next form: 9.996 ms becomes "10.0ms", not "10.00ms", and 999.7 ms becomes "1.00s". Zero
// alone is written as "0ms"; even 1e-9f gives "0.01ms".
TEST(ValueTexts, WorkedValues) {
    // Filter frequencies follow 20000 * v * v, so 0.2 gives 800 Hz and 0.5 gives 5000 Hz. Keys
    // count twelve to an octave starting at C-1: 127 is 10 * 12 + 7, hence G9, and 200 has no
    // name. The second argument of rateText picks hertz with 0 and note divisions with 1, where 12
    // / 23 lands on "1/4".
    struct Case {
        std::u16string text;
        const char* expected;
    } cases[] = {
        {BW::timeText(0), "0ms"},
        {BW::timeText(0.01f), "0.05ms"},
        {BW::timeText(0.1f), "1.20ms"},
        {BW::timeText(0.25f), "19.5ms"},
        {BW::timeText(0.5f), "449.4ms"},
        {BW::timeText(0.5775f), "1.00s"},
        {BW::timeText(0.75f), "4.99s"},
        {BW::timeText(1), "38.00s"},
        {BW::timeText(1e-9f), "0.01ms"},
        {BW::timeText(timeOfMs(9.996)), "10.0ms"},
        {BW::timeText(timeOfMs(999.7)), "1.00s"},
        {BW::numberText(0.5f), "0.50"},
        {BW::numberText(-1), "-1.00"},
        {BW::numberText(1), "1.00"},
        {BW::numberText(-0.25f), "-0.25"},
        {BW::numberText(0.005f), "0.00"},  // 0.005f lies just below 0.005
        {BW::numberText(-0.0f), "-0.00"},
        {BW::wholeText(-12), "-12"},
        {BW::wholeText(4294967295LL), "4294967295"},
        {BW::tempoText(120), "120.0"},
        {BW::tempoText(99.95f), "99.9"},
        {BW::rootKeyText(0), "C-1"},
        {BW::rootKeyText(60), "C4"},
        {BW::rootKeyText(61), "C#4"},
        {BW::rootKeyText(127), "G9"},
        {BW::rootKeyText(200), ""},
        {BW::polyText(0), "-"},
        {BW::polyText(16), "16"},
        {BW::automationText(5), "Param 05"},
        {BW::automationText(7), "Param 07"},
        {BW::automationText(100), "Param 100"},
        {BW::automationText(127), "Param 127"},
        {BW::boolWord(true), "true"},
        {BW::boolWord(false), "false"},
        {BW::rateText(0.25f, 0), "0.39 Hz"},
        {BW::rateText(0.5f, 0), "2.77 Hz"},
        {BW::rateText(0.75f, 0), "18.75 Hz"},
        {BW::rateText(1, 0), "200.0 Hz"},
        {BW::rateText(0, 0), "0.00 Hz"},
        {BW::rateText(0, 1), "16/1"},
        {BW::rateText(1, 1), "1/128T"},
        {BW::rateText(12 / 23.0f, 1), "1/4"},
        {BW::filterFreqText(0), "0.00 Hz"},
        {BW::filterFreqText(0.05f), "50.00 Hz"},
        {BW::filterFreqText(0.2f), "800.0 Hz"},
        {BW::filterFreqText(0.5f), "5000 Hz"},
        {BW::filterFreqText(1), "20000 Hz"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8(c.text), c.expected);
}

TEST(DocumentEnvelope, HeaderLinesAndClosingLine) {
    // The base is taken from the schema table, so only the version and the kind are spelled out
    // here.
    const std::string ns = utf8(std::u16string(MvLib::XML::Schemas::namespaceBases[0])) + "2.0/program";
    const std::string text = written([](auto& s) {
        BW::writeHeader(s, u"program");
        BW::RootAttributes root(s);
        // Interpolation 0 writes no line at all, as the expected text shows; the next test has 3
        // for comparison.
        root.writeInterpolation(0);
        root.writeName(u"Pad & \"Strings\"");
    });
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
        "<zv:program\n"
        "\txmlns:zv=\"" +
        ns +
        "\"\n"
        "\txmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
        "\txsi:schemaLocation=\"" +
        ns +
        " program.xsd\"\n"
        "\tzv:created-by=\"" +
        std::to_string(BW::createdBy()) +
        "\"\n"
        "\tzv:compat=\"2400\"\n"
        "\tzv:name=\"Pad &amp; &quot;Strings&quot;\"\n"
        "\t>\n";
    EXPECT_EQ(text, expected);
    // The expected text above takes its number from the same function, so it would match a zero as
    // well. This check rules that out.
    EXPECT_GT(BW::createdBy(), 0);
}

TEST(DocumentEnvelope, RootAttributeLines) {
    // An empty name still gets its attribute, while a null icon gets none.
    EXPECT_EQ(written([](auto& s) {
                  BW::RootAttributes root(s);
                  root.writeInterpolation(3);
                  root.writeName(u"");
                  root.writeIcon(nullptr, nullptr, false);
              }),
              "\tzv:interpolation=\"Sinc32\"\n\tzv:name=\"\"\n\t>\n");
    auto builtIn = Icon::create(u"#Piano");
    auto named = Icon::create(u"pics/a&b.png");
    EXPECT_TRUE(builtIn->isBuiltIn());
    EXPECT_TRUE(named->namedOnly);
    EXPECT_EQ(named->path(), u"");
    // Both icons go through one root only to cover the two forms at once. XML allows an attribute
    // once per element, so this text is good for comparing but not for parsing.
    EXPECT_EQ(written([&](auto& s) {
                  BW::RootAttributes root(s);
                  root.writeIcon(nullptr, builtIn.get(), true);
                  root.writeIcon(nullptr, named.get(), false);
              }),
              "\tzv:icon=\"#Piano\"\n\tzv:icon=\"pics/a&amp;b.png\"\n\t>\n");
}

TEST(DocumentEnvelope, ClosingLineAlsoWhenTheWriterThrows) {
    // The stream is declared outside the try block because it has to outlive root, whose
    // destructor writes the closing line while the exception unwinds.
    MvLib::IO::ucostringstream s;
    try {
        BW::RootAttributes root(s);
        root.writeName(u"x");
        throw std::runtime_error("group failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(utf8(s.str()), "\tzv:name=\"x\"\n\t>\n");
}

TEST(DocumentEnvelope, FiveEscapesAndNothingElse) {
    // The tab, the accented letter, the surrogate pair and the control character must pass
    // unchanged. \x01 stands last because a hex escape takes in all the hex digits that follow it.
    const std::u16string in = u"a&b<c>d\"e'f\tg\u00e9\U0001F600\x01";
    // This compares UTF-16 directly, so no conversion can hide a changed code unit.
    const std::u16string out = [&] {
        MvLib::IO::ucostringstream s;
        BW::writeEscaped(s, in);
        return s.str();
    }();
    EXPECT_EQ(out, u"a&amp;b&lt;c&gt;d&quot;e&apos;f\tg\u00e9\U0001F600\x01");
}

TEST(SoundElements, RangeAttributes) {
    struct Case {
        // The fields are low key, high key, low velocity and high velocity. std::int8_t(200) is
        // -56: as a key it is written as the lowest name, C-1, but as a velocity the number stays
        // as it is.
        KeyRange range;
        const char* expected;
    } cases[] = {
        {{0, 127, 0, 127}, "zv:lowkey=\"C-1\" zv:highkey=\"G9\" zv:lowvel=\"0\" zv:highvel=\"127\""},
        {{std::int8_t(200), 60, std::int8_t(200), 64},
         "zv:lowkey=\"C-1\" zv:highkey=\"C4\" zv:lowvel=\"-56\" zv:highvel=\"64\""},
        {{61, 127, 1, 100}, "zv:lowkey=\"C#4\" zv:highkey=\"G9\" zv:lowvel=\"1\" zv:highvel=\"100\""},
    };
    for (const auto& c : cases) EXPECT_EQ(written([&](auto& s) { BW::writeRange(s, c.range); }), c.expected);
}

TEST(SoundElements, EnvelopesLfosSequencersFilter) {
    AmpEnvelopeParams aeg;
    aeg.attack = 0.1f, aeg.decay1 = 0.25f, aeg.level1 = 0.5f, aeg.decay2 = 0, aeg.sustain = 1,
    aeg.release = 0.5f;
    EXPECT_EQ(written([&](auto& s) { BW::writeAeg(s, aeg); }),
              "<zv:aeg zv:attack=\"1.20ms\" zv:decay1=\"19.5ms\" zv:level1=\"0.50\" zv:decay2=\"0ms\" "
              "zv:sustain=\"1.00\" zv:release=\"449.4ms\"/>");

    EnvelopeParams env;
    // The text interleaves levels and times in the order they are played, and the number passed to
    // writeEnv becomes part of the element name. The amp is written in short form, "0.5" and "1",
    // unlike the two fixed decimals of the levels.
    env.amp = 0.5f, env.level0 = -1, env.level1 = 0.25f, env.level2 = 0, env.level3 = 1;
    env.time1 = 0, env.time2 = 0.5f, env.time3 = 1;
    EXPECT_EQ(written([&](auto& s) { BW::writeEnv(s, 2, env); }),
              "<zv:env2 zv:level0=\"-1.00\" zv:time1=\"0ms\" zv:level1=\"0.25\" zv:time2=\"449.4ms\" "
              "zv:level2=\"0.00\" zv:time3=\"38.00s\" zv:level3=\"1.00\" zv:amp=\"0.5\"/>");
    env.amp = 1;
    EXPECT_NE(written([&](auto& s) { BW::writeEnv(s, 1, env); }).find("zv:amp=\"1\"/>"), std::string::npos);

    LfoParams lfo;
    // The mode decides how the rate is written: 0 reads "16/1" in Tempo mode and "0.00 Hz" once
    // mode is back at 0.
    lfo.rate = 0, lfo.mode = 1, lfo.type = 5, lfo.sync = 3, lfo.fadeIn = 0, lfo.pos = 0.25f, lfo.amp = 1;
    EXPECT_EQ(
        written([&](auto& s) { BW::writeLfo(s, 1, lfo); }),
        "<zv:lfo1 zv:rate=\"16/1\" zv:type=\"Noise\" zv:sync=\"Voice\" zv:mode=\"Tempo\" zv:fadein=\"0ms\" "
        "zv:pos=\"0.25\" zv:amp=\"1.00\"/>");
    lfo.mode = 0;
    EXPECT_NE(written([&](auto& s) { BW::writeLfo(s, 2, lfo); }).find("<zv:lfo2 zv:rate=\"0.00 Hz\""),
              std::string::npos);

    SequencerParams seq;
    // No step values are set yet, so the length is 0 and the values attribute is left out
    // entirely.
    seq.rate = 0.5f, seq.sync = 0, seq.mode = 0, seq.fadeIn = 0, seq.pos = 0, seq.amp = 1;
    EXPECT_EQ(
        written([&](auto& s) { BW::writeSeq(s, 3, seq); }),
        "<zv:seq3 zv:rate=\"2.77 Hz\" zv:sync=\"None\" zv:mode=\"Normal\" zv:fadein=\"0ms\" zv:pos=\"0.00\" "
        "zv:amp=\"1.00\" zv:length=\"0\" zv:smooth=\"0\" zv:stepsync=\"0\" />");
    seq.values.assign(16, 0);
    seq.values[0] = -100, seq.values[2] = 100;
    seq.smooth = true;
    EXPECT_EQ(
        written([&](auto& s) { BW::writeSeq(s, 1, seq); }),
        "<zv:seq1 zv:rate=\"2.77 Hz\" zv:sync=\"None\" zv:mode=\"Normal\" zv:fadein=\"0ms\" zv:pos=\"0.00\" "
        "zv:amp=\"1.00\" zv:length=\"16\" zv:smooth=\"1\" zv:stepsync=\"0\" "
        "zv:values=\"-100,0,100,0,0,0,0,0,0,0,0,0,0,0,0,0\" />");

    FilterParams f;
    // Type and slope are indices into name lists: 8 is written as "AllPass" and 2 as "6dB".
    f.freq = 0, f.res = 0.3f, f.drive = -0.5f, f.type = 8, f.slope = 2;
    EXPECT_EQ(written([&](auto& s) { BW::writeFilter(s, f); }),
              "<zv:filter zv:type=\"AllPass\" zv:freq=\"0.00 Hz\" zv:res=\"0.30\" zv:drive=\"-0.50\" "
              "zv:slope=\"6dB\"/>");
}

TEST(SoundElements, ModulationEntries) {
    // The destination decides the unit of the amount: cents for Pitch, a bare number for Volume.
    // The sign is written for positive amounts too.
    ModulationSlot m;
    m.source = Modulation::indexOfSource(u"LFO1");
    m.destination = Modulation::indexOfDestination(u"Pitch");
    m.amount = 100;
    EXPECT_EQ(
        written([&](auto& s) { BW::writeModulationEntry(s, m); }),
        "<zv:entry zv:source=\"LFO1\" zv:destination=\"Pitch\" zv:amount=\"+100 Ct\" zv:frozen=\"0\"/>");
    // The enabled attribute appears only when the entry is off, whereas frozen is written in both
    // states.
    m.enabled = false;
    m.frozen = true;
    EXPECT_EQ(written([&](auto& s) { BW::writeModulationEntry(s, m); }),
              "<zv:entry zv:source=\"LFO1\" zv:destination=\"Pitch\" zv:amount=\"+100 Ct\" zv:enabled=\"0\" "
              "zv:frozen=\"1\"/>");

    ModulationSlot v;
    v.source = Modulation::indexOfSource(u"LFO1");
    // Setting a via source brings in two attributes, its name and amount_via, the latter even at
    // zero.
    v.via = Modulation::indexOfSource(u"Mod Wheel");
    v.destination = Modulation::indexOfDestination(u"Volume");
    v.amount = 0.5f;
    EXPECT_EQ(
        written([&](auto& s) { BW::writeModulationEntry(s, v); }),
        "<zv:entry zv:source=\"LFO1\" zv:destination=\"Volume\" zv:amount=\"+0.50\" zv:via=\"Mod Wheel\" "
        "zv:amount_via=\"+0.00\" zv:frozen=\"0\"/>");

    ModulationSlot f;
    f.destination = Modulation::indexOfDestination(u"Filter Freq");
    // The amount runs through the squared frequency curve with its sign kept: 0.5 * 0.5 * 20000
    // gives 5000, so -0.5 is written as "-5000 Hz".
    f.amount = -0.5f;
    EXPECT_NE(written([&](auto& s) { BW::writeModulationEntry(s, f); }).find("zv:amount=\"-5000 Hz\""),
              std::string::npos);
}

TEST(SoundElements, Sends) {
    struct Case {
        // The fields are destination, level and pre-fader, and each is left out at its neutral
        // value. A level of -0.5 is dropped just like 0, since only positive levels are written.
        SendParams send;
        const char* expected;
    } cases[] = {
        {{0, 0, false}, "<zv:send/>"},
        {{2, 0, false}, "<zv:send zv:dest=\"FX2\"/>"},
        {{2, -0.5f, false}, "<zv:send zv:dest=\"FX2\"/>"},
        {{11, 0.5f, true}, "<zv:send zv:dest=\"M 1\" zv:level=\"0.50\" zv:pre-fader=\"true\"/>"},
        {{0, 1, false}, "<zv:send zv:level=\"1.00\"/>"},
    };
    for (const auto& c : cases) EXPECT_EQ(written([&](auto& s) { BW::writeSend(s, c.send); }), c.expected);
}

namespace {
// A minimal parameter type with the members the wrappers call on it, so the writer can be tested
// without a real effect.
struct Level {
    float value = 0.5f;
    static constexpr double minimum() { return 0; }
    static constexpr double maximum() { return 1; }
    static constexpr int steps() { return 100; }
    double plain() const { return value; }
    void setPlain(double v) { value = float(v); }
    bool text(double v, std::u16string& out) const {
        // Adding 0.5 before the cast rounds to the nearest percent: 0.5 gives 50.5, cut to "50%".
        out = MvLib::format(u"%d%%", int(v * 100 + 0.5));
        return true;
    }
    // Refusing every text is enough here, because these tests only write.
    bool parse(std::u16string_view, double&) const { return false; }
};
}  // namespace

TEST(SoundElements, EffectParameters) {
    // Both wrappers point at this one value, so it must outlive them, and their texts differ only
    // in name and automation.
    Level level;
    MvPlug::ParamWrapper<Level> plain(&level, u"wet", u"Wet");
    EXPECT_EQ(written([&](auto& s) { BW::writeParam(s, plain); }),
              "<zv:param zv:name=\"wet\" zv:value=\"50%\"/>");
    MvPlug::AssignableParamWrapper<Level> assignable(&level, u"level", u"Level");
    EXPECT_EQ(written([&](auto& s) { BW::writeParam(s, assignable); }),
              "<zv:param zv:name=\"level\" zv:value=\"50%\"/>");
    // Until an index is set the assignable wrapper writes the same attributes as the plain one; 3
    // then adds "Param 03", padded to two digits.
    assignable.hostIndex = 3;
    EXPECT_EQ(written([&](auto& s) { BW::writeParam(s, assignable); }),
              "<zv:param zv:name=\"level\" zv:value=\"50%\" zv:automation=\"Param 03\"/>");
}
