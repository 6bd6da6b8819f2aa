// The internal parameters: index space, names, texts and units, text entry
// as round trips, side effects of applying, defaults, automation slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "podo/Presenter.h"
#include "podo/fx/CIFXTypes.h"
#include "tests/support/AllocGuard.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/tests/Support.h"

using namespace VelisaProgram;

namespace {

// Valid locals are 17 to 1805, which is 1789 per part after the 17 global parameters. Part 1
// therefore starts at 1789 + 17 = 1806, and part 15 ends at 28640.
int pidx(int part, int local) {
    return 1789 * part + local;
}

// Counts the calls that applying a parameter makes to stop or release voices. The overrides do not
// call the base, so no voice is touched, and a call for part -1 is not counted.
class Recording : public Velisa {
  public:
    Recording() : Velisa(VelisaTest::host) {}
    void allNotesOff(int part) override { stops += part >= 0; }
    void killPartVoices(int part) override { releases += part >= 0; }
    int stops = 0, releases = 0;
};

// The engine writes into a fixed buffer of kVelisaTextSize; the string copies it before the buffer
// goes out of scope.
std::string text(Velisa& v, int index) {
    char t[kVelisaTextSize];
    v.formatParameterValue(index, t);
    return t;
}
std::string unit(Velisa& v, int index) {
    char t[kVelisaTextSize];
    v.getParameterUnit(index, t);
    return t;
}
std::string name(Velisa& v, int index, bool prefix) {
    char t[kVelisaTextSize];
    v.formatParameterName(index, t, prefix);
    return t;
}

class VelisaParameters : public ::testing::Test {
  protected:
    // Automation slots are shared by all instances, so an assignment made in one test would
    // otherwise show in the next. The instance itself is new for each test.
    void SetUp() override { VelisaShared::clearAutomation(); }
    Recording v;
};

TEST_F(VelisaParameters, ClassifyAcrossTheIndexSpace) {
    // The rows sit on both sides of each border. Index 1805 is the last local of part 0 and 1806
    // is local 17 of part 1, while indexes outside the space give group 0 with part and local -1.
    struct {
        int index, group, part, local;
    } cases[] = {
        {-1, 0, -1, -1},
        {0, 1, -1, 0},
        {16, 1, -1, 16},
        {17, 2, 0, 17},
        {36, 2, 0, 36},
        {37, 3, 0, 37},
        {47, 3, 0, 47},
        {48, 4, 0, 48},
        {697, 4, 0, 697},
        {698, 6, 0, 698},
        {1805, 6, 0, 1805},
        {1806, 2, 1, 17},
        {17 + 1789 * 15 + 1788, 6, 15, 1805},
        {28641, 11, -1, 28641},
        {28644, 11, -1, 28644},
        {28645, 12, -1, 28645},
        {28804, 12, -1, 28804},
        {28805, 13, -1, 28805},
        {28837, 15, -1, 28837},
        {28853, 16, -1, 28853},
        {28861, 17, -1, 28861},
        {28868, 17, -1, 28868},
        {28869, 0, -1, -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.index);
        // The call needs no instance, so the group cannot depend on whether a part is in melody or
        // drum mode.
        const VelisaParamClass c = Velisa::classifyParameter(k.index);
        EXPECT_EQ(c.group, k.group);
        EXPECT_EQ(c.part, k.part);
        EXPECT_EQ(c.local, k.local);
    }
}

TEST_F(VelisaParameters, NamesWithAndWithoutThePartPrefix) {
    struct {
        int index;
        const char *plain, *prefixed;
    } cases[] = {
        {0, "Master.Volume", "Master.Volume"},
        {6, "", ""},
        {16, "SFX.Reverb.Level", "SFX.Reverb.Level"},
        {pidx(0, 17), "Chan.Mode", "CH01:Chan.Mode"},
        {pidx(15, 36), "IFX.2.Param.3", "CH16:IFX.2.Param.3"},
        {pidx(2, 47), "Seq.VelAmount", "CH03:Seq.VelAmount"},
        {pidx(0, 48 + 8), "[LN01/ST05]Note", "CH01:[LN01/ST05]Note"},
        {pidx(0, 48 + 130 * 4 + 127), "[LN05/ST64]Volume", "CH01:[LN05/ST64]Volume"},
        {pidx(0, 48 + 128), "[LN01]On", "CH01:[LN01]On"},
        {pidx(0, 48 + 130 + 129), "[LN02]Base", "CH01:[LN02]Base"},
        {pidx(0, 698), "Melody:KeyRange.Low", "CH01:KeyRange.Low"},
        {pidx(0, 743), "Melody:Arp.Octave", "CH01:Arp.Octave"},
        {pidx(0, 744), "", ""},
        {pidx(0, 1805), "", ""},
        {pidx(9, 698), "Drum:[C0]Osc.Wave", "CH10:[C0]Osc.Wave"},
        {pidx(9, 698 + 17 * 13 + 14), "Drum:[C#1]To IFX", "CH10:[C#1]To IFX"},
        {pidx(9, 698 + 17 * 64 + 16), "Drum:[E5]SFX.Reverb", "CH10:[E5]SFX.Reverb"},
        {pidx(9, 1803), "Drum:KeyRange.Low", "CH10:KeyRange.Low"},
        {pidx(9, 1805), "Drum:MIDISelect", "CH10:MIDISelect"},
        {28641, "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.index);
        // From local 698 on the name follows the part's mode: 698 is a key range in part 0 but the
        // wave of the first pad in part 9, which starts as the drum part.
        EXPECT_EQ(name(v, k.index, false), k.plain);
        // The channel takes the place of "Melody:" or "Drum:", and a parameter without a name
        // stays empty instead of showing a bare channel.
        EXPECT_EQ(name(v, k.index, true), k.prefixed);
    }
}

TEST_F(VelisaParameters, ValueTextsAndUnitsOfEveryRow) {
    // The volume rows fit a gain of twice the square of the value: 0.7071068 gives 1, or 0 dB, and
    // 1.0 gives 2, or 6.02 dB. A step note is the value times 100 minus 48, so 0.60 shows +12;
    // from 0.97 up the value stands for the special marks. A line's base has 132 steps, where 128
    // is IN 1 and 132 is IN 5.
    struct {
        int index;
        float value;
        const char *text, *unit;
    } cases[] = {
        {0, 0.0f, "-oo", "dB"},
        {0, 0.7071068f, "0.00", "dB"},
        {0, 1.0f, "6.02", "dB"},
        {1, 0.5f, "440.0", "Hz"},
        {1, 1.0f, "466.2", "Hz"},
        {2, 0.0f, "-48", "semitones"},
        {3, 1.0f, "1024", "voices"},
        {4, 0.5f, "ON", ""},
        {5, 0.49f, "off", ""},
        {9, 1.0f, "20.00 Hz", ""},
        {10, 0.5f, "50.0 %", ""},
        {12, 1.0f, "0.00 dB", ""},
        {13, 1.0f, "150.0 ms", ""},
        {14, 1.0f, "5.00 sec", ""},
        {pidx(2, 17), 1.0f, "Drum", "mode"},
        {pidx(1, 18), 1.0f, "ON", ""},
        {pidx(1, 20), 0.0f, "-oo", "dB"},
        {pidx(1, 21), 0.5f, "C00", ""},
        {pidx(1, 21), 0.0f, "L99", ""},
        {pidx(1, 21), 1.0f, "R99", ""},
        {pidx(1, 21), 0.25f, "L50", ""},
        {pidx(1, 22), 0.0f, "Mono Legato", ""},
        {pidx(1, 22), 1.0f / 64, "Mono Retrigger", ""},
        {pidx(1, 22), 1.0f, "64 voices", ""},
        {pidx(1, 23), 0.5f, "0", "semitones"},
        {pidx(1, 23), 0.625f, "+12", "semitones"},
        {pidx(1, 24), 1.0f, "sub", ""},
        {pidx(1, 25), 0.305f, "30.5", "%"},
        {pidx(1, 29), 6.0f / 33, "PEAK COMPRESSOR", ""},
        {pidx(1, 29), 0.0f, effectTypeName(CIFXVariant::Synthesizer, 0), ""},
        {pidx(1, 38), 0.5f, "Note Up", ""},
        {pidx(1, 39), 4.0f / 7, "1/16", "note"},
        {pidx(1, 41), 0.25f, "50.0", "%"},
        {pidx(1, 42), 1.0f, "64", "steps"},
        {pidx(1, 43), 1.0f, "49~64", "step"},
        {pidx(1, 44), 1.0f, "RETRIG", ""},
        {pidx(1, 46), 1.0f, "off", ""},
        {pidx(1, 46), 60.0f / 128, "C3", ""},
        {pidx(1, 48), 1.0f, "`", ""},
        {pidx(1, 48), 0.48f, "00", ""},
        {pidx(1, 48), 0.60f, "+12", ""},
        {pidx(1, 48), 0.36f, "-12", ""},
        {pidx(1, 48), 0.49f + 0.0001f, "+1", ""},
        {pidx(1, 48 + 2), 0.97f, "===", ""},
        {pidx(1, 48 + 4), 0.98f, "==|", ""},
        {pidx(1, 48 + 6), 0.99f, "|__", ""},
        {pidx(1, 49), 1.0f, "100.0", "%"},
        {pidx(1, 48 + 128), 0.0f, "off", ""},
        {pidx(1, 48 + 129), 1.0f, "IN 5", ""},
        {pidx(1, 48 + 129), 128.0f / 132, "IN 1", ""},
        {pidx(1, 48 + 129), 0.0f, "C-2", ""},
        {pidx(1, 698), 1.0f, "G8", ""},
        {pidx(1, 700), 1.0f, "127", ""},
        {pidx(1, 702), 1.0f, "5.000", "sec"},
        {pidx(1, 704), 1.0f, "24", "semitones"},
        {pidx(1, 705), 1.0f, "RND hold", ""},
        {pidx(1, 706), 1.0f, "50.00", "Hz"},
        {pidx(1, 712), 0.0f, "<empty>", ""},
        {pidx(1, 716), 0.75f, "50.0", "cents"},
        {pidx(1, 720), 0.5f, "-24", "dB/octave"},
        {pidx(1, 721), 0.0f, "20.0", "Hz"},
        {pidx(1, 725), 1.0f, "30.000", "sec"},
        {pidx(1, 727), 0.0f, "0.010", "sec"},
        {pidx(1, 741), 1.0f, "Random", ""},
        {pidx(1, 742), 0.0f, "1/1D", "note"},
        {pidx(1, 743), 1.0f, "6", "octaves"},
        {pidx(9, 698 + 1), 1.0f, "ON", ""},
        {pidx(9, 698 + 2), 0.0f, "-48", "semitones"},
        {pidx(9, 698 + 8), 0.0f, "-100.0", ""},
        {pidx(9, 698 + 13), 0.5f, "A", "group"},
        {pidx(9, 698 + 14), 0.0f, "off", ""},
        {pidx(9, 698 + 14), 1.0f, "To IFX.2", ""},
        {pidx(9, 698 + 10), 1.0f, "20.000", "sec"},
        {pidx(9, 1804), 60.0f / 127, "C3", ""},
        {pidx(9, 1805), 1.0f, "ON", ""},
        {28641, 1.0f, "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(name(v, k.index, false) + " " + std::to_string(k.index));
        // All rows run on one instance and what they set remains. The row that turns a part into
        // drums uses part 2, so the melody rows of part 1 keep their meaning.
        v.applyParameter(k.index, k.value);
        EXPECT_EQ(text(v, k.index), k.text);
        EXPECT_EQ(unit(v, k.index), k.unit);
    }
    // With BPM sync the LFO rate is a note value.
    v.applyParameter(pidx(1, 708), 1.0f);
    // The value picks entry 15 of the entries 0 to 26. Without sync the same parameter shows a
    // rate in Hz.
    v.applyParameter(pidx(1, 706), 15.0f / 26);
    EXPECT_EQ(text(v, pidx(1, 706)), "1/4");
    EXPECT_EQ(unit(v, pidx(1, 706)), "note");
    // An insert parameter shows the effect's own text.
    v.applyParameter(pidx(1, 29), 6.0f / 33);
    // Local 31 is the first parameter of insert 1. It goes in after the type because the text is
    // compared with that of the effect now in the slot.
    v.applyParameter(pidx(1, 31), 0.25f);
    char fx[kCIFXDisplaySize];
    v.insertEffect(1, 0)->getCurrentParameterDisplay(0, fx);
    EXPECT_EQ(text(v, pidx(1, 31)), fx);
}

// Every parameter that takes text reads back what it shows.
TEST_F(VelisaParameters, TextEntryRoundTripsEverySettableParameter) {
    // Both ends, the middle and some uneven values, so that rounding in the text is tried as well
    // as the limits.
    const float values[] = {0.0f, 0.07f, 0.31f, 0.5f, 0.64f, 0.93f, 1.0f};
    int tried = 0;
    // Compares texts rather than floats, because a shown text is rounded and cannot give back the
    // exact value. A failed ASSERT leaves just this lambda, so the remaining parameters are still
    // tried.
    auto roundTrip = [&](int index) {
        for (float x : values) {
            v.applyParameter(index, x);
            const std::string shown = text(v, index);
            // Moves the value well away first. Otherwise a text that was ignored would still read
            // back the same and pass.
            v.applyParameter(index, x > 0.5f ? 0.2f : 0.8f);
            // Texts that hold no number ("-oo", "Mono Legato") are not entered.
            if (shown == "-oo" || shown.rfind("Mono", 0) == 0) continue;
            v.parseParameterText(index, shown.c_str());
            ASSERT_EQ(text(v, index), shown) << name(v, index, false) << " at " << x;
            ++tried;
        }
    };
    // These lists name the parameters that accept text; toggles and choices such as 4 or 720 are
    // left out, and the next test checks that they refuse it.
    for (int g : {0, 9, 10, 11, 12, 13, 14, 15, 16}) roundTrip(g);
    for (int local : {20, 21, 22, 23, 25, 26}) roundTrip(pidx(2, local));
    for (int local = 698; local <= 743; ++local) {
        if (local == 702 || local == 706 || (local >= 709 && local <= 711) ||
            (local >= 714 && local <= 719) || (local >= 721 && local <= 736) || local == 739 ||
            local == 742 || local == 743)
            roundTrip(pidx(2, local));
    }
    // Sync changes the rate from Hz to a note value, so the same parameter is entered a second
    // time in its other form.
    v.applyParameter(pidx(2, 708), 1.0f);
    roundTrip(pidx(2, 706));
    // The first, a middle and the last of the 65 pads stand for the kit.
    for (int n : {0, 33, 64})
        for (int k : {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15, 16}) roundTrip(pidx(9, 698 + 17 * n + k));
    // The loops make 82 * 7 = 574 tries before the skipped texts. The bound makes the test fail if
    // most of them were skipped.
    EXPECT_GT(tried, 500);
}

TEST_F(VelisaParameters, TextEntryFormsAndRefusals) {
    // Whole steps round, so "+7.4" becomes 7 and is stored as (7 + 48) / 96. Octaves run from 1 to
    // 6, so "3" is (3 - 1) / 5 = 0.4. Numbers beyond a range stop at its end, while "fast", "-oo"
    // and the unlisted note "1/5" leave the old value alone.
    struct {
        int index;
        const char* text;
        float before, after;
    } cases[] = {
        {0, "0", 0.1f, 0.7071068f},
        {12, "0", 0.1f, 1.0f},
        {16, "0 dB", 0.1f, 1.0f},
        {pidx(0, 20), "-oo", 0.3f, 0.3f},
        {pidx(0, 21), "C", 0.1f, 0.5f},
        {pidx(0, 21), "L99", 0.5f, (1.0f - 99 * 1.0101f / 100) / 2},
        {pidx(0, 22), "16", 0.0f, 0.25f},
        {pidx(0, 23), "+7.4", 0.0f, 55.0f / 96},
        {pidx(0, 24), "1", 0.0f, 1.0f},
        {pidx(3, 17), "1", 0.0f, 1.0f},
        {pidx(0, 18), "0.25", 1.0f, 0.25f},
        {pidx(0, 33), "0.75", 0.0f, 0.75f},
        {pidx(0, 702), "99", 0.0f, 1.0f},
        {pidx(0, 725), "0.001", 0.5f, 0.0f},
        {pidx(0, 721), "5", 0.5f, 0.0f},
        {pidx(0, 721), "99999", 0.5f, 1.0f},
        {pidx(0, 742), "1/4", 0.0f, 8.0f / 17},
        {pidx(0, 742), "1/5", 0.25f, 0.25f},
        {pidx(0, 743), "3", 0.0f, 0.4f},
        {pidx(0, 725), "fast", 0.5f, 0.5f},
        // Not set from text.
        {4, "1", 0.0f, 0.0f},
        {pidx(0, 37), "1", 0.0f, 0.0f},
        {pidx(0, 48), "00", 0.0f, 0.0f},
        {pidx(0, 698), "60", 0.0f, 0.0f},
        {pidx(0, 720), "-24", 0.0f, 0.0f},
        {pidx(0, 741), "Down", 0.0f, 0.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.index) + " " + k.text);
        v.applyParameter(k.index, k.before);
        v.parseParameterText(k.index, k.text);
        // The tolerance is for values computed back from text, such as pan L99, which ends about
        // 0.0000005 above zero.
        EXPECT_NEAR(v.getParameterValue(k.index), k.after, 1e-6);
    }
}

TEST_F(VelisaParameters, RangesSwapWhenLowPassesHigh) {
    const int lo = pidx(0, 698), hi = pidx(0, 699);
    v.applyParameter(hi, 40 / 127.0f);
    // The high end is already 40 when the low end goes to 90, so the two trade places.
    v.applyParameter(lo, 90 / 127.0f);
    EXPECT_EQ(v.target().part[0].melody.keyLow, 40);
    EXPECT_EQ(v.target().part[0].melody.keyHigh, 90);
    // The stored parameters are swapped along with the decoded keys. If just the keys were, the
    // editor and a saved program would still hold the reversed range.
    EXPECT_FLOAT_EQ(v.getParameterValue(lo), 40 / 127.0f);
    EXPECT_FLOAT_EQ(v.getParameterValue(hi), 90 / 127.0f);
    v.applyParameter(pidx(0, 701), 0.0f);
    v.applyParameter(pidx(0, 700), 1.0f);
    EXPECT_EQ(v.target().part[0].melody.velLow, 0);
    EXPECT_EQ(v.target().part[0].melody.velHigh, 127);
    v.applyParameter(pidx(9, 1803), 1.0f);
    // Here the high end is the one that crosses: 0.5 * 127 = 63.5 rounds to 64, below the low end
    // of 127.
    v.applyParameter(pidx(9, 1804), 0.5f);
    EXPECT_EQ(v.target().part[9].kitLow, 64);
    EXPECT_EQ(v.target().part[9].kitHigh, 127);
}

TEST_F(VelisaParameters, InsertTypesMapSeparatorsAndOutOfRangeValues) {
    // The list of types has separators that are no effect. Positions 1, 5 and 29 are such entries
    // and move on to 2, 6 and 30, while 2 is an effect and stays.
    struct {
        float value;
        int type;
    } cases[] = {{5.0f / 33, 6},   {1.0f / 33, 2},   {2.0f / 33, 2},
                 {29.0f / 33, 30}, {33.0f / 33, 33}, {0.0f, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        // Local 30 is the type of the second insert, hence index 1 in the checks below.
        v.applyParameter(pidx(3, 30), k.value);
        EXPECT_EQ(v.target().part[3].ifxType[1], k.type);
        // The stored type and the effect in the slot are separate, and the slot can be empty, so
        // it is tested before it is used.
        ASSERT_NE(v.insertEffect(3, 1), nullptr);
        EXPECT_EQ(v.insertEffect(3, 1)->type(), k.type);
    }
    v.applyParameter(pidx(3, 30), 5.0f / 33);
    // The text also follows the moved type: position 5 shows the same name as 6/33 does.
    EXPECT_EQ(text(v, pidx(3, 30)), "PEAK COMPRESSOR");
}

TEST_F(VelisaParameters, SideEffectsStopOrReleaseAndBulkApplySkipsThem) {
    // A change of mode and switching a part off stop its notes at once, while a new limit or
    // transpose and the arpeggiator settings release them. Switching a part on needs neither, nor
    // does its volume.
    struct {
        int local;
        float from, to;
        int stops, releases;
    } cases[] = {
        {17, 0.0f, 1.0f, 1, 0},  {18, 1.0f, 0.0f, 1, 0},  {18, 0.0f, 1.0f, 0, 0},  {19, 1.0f, 0.0f, 0, 1},
        {22, 0.25f, 0.5f, 0, 1}, {23, 0.5f, 0.6f, 0, 1},  {37, 0.0f, 1.0f, 0, 1},  {45, 1.0f, 0.0f, 0, 1},
        {45, 0.0f, 1.0f, 0, 0},  {737, 0.0f, 1.0f, 0, 1}, {740, 1.0f, 0.0f, 0, 1}, {20, 0.1f, 0.9f, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.local);
        // The first row leaves the part as drums, where locals 737 and 740 would belong to pads,
        // so each row starts again in melody mode.
        v.applyParameter(pidx(4, 17), 0.0f);
        v.applyParameter(pidx(4, k.local), k.from);
        // Reaching the starting value may itself stop or release voices, so the counts are cleared
        // after it.
        v.stops = v.releases = 0;
        v.applyParameter(pidx(4, k.local), k.to);
        EXPECT_EQ(v.stops, k.stops);
        EXPECT_EQ(v.releases, k.releases);
    }
    // Master transpose and voice limit release voices only while some sound.
    v.releases = 0;
    v.applyParameter(2, 0.8f);
    EXPECT_EQ(v.releases, 0);
    // The counter is set by hand because this instance plays no notes. With voices sounding, a
    // master change releases each of the 16 parts once.
    Velisa::voiceCount = 3;
    v.applyParameter(3, 0.8f);
    EXPECT_EQ(v.releases, 16);
    v.stops = v.releases = 0;
    // The count is still 3 here, so loading the program would release voices if it applied its
    // values one by one with their side effects.
    v.setProgram(-1);
    EXPECT_EQ(v.stops + v.releases, 0);
    // The counter is static and would make later tests believe that voices sound.
    Velisa::voiceCount = 0;
    // LFO wave clears the LFO's last values; pattern and octave rebuild.
    auto& m = const_cast<VelisaMelodyLayer&>(v.target().part[4].melody);
    // Starts from values other than zero, so that the clearing can be seen.
    m.lfoLast[0] = m.lfoLast[1] = m.lfoRandom = 0.5f;
    m.arpRebuild = false;
    v.applyParameter(pidx(4, 705), 0.3f);
    EXPECT_EQ(m.lfoLast[0] + m.lfoLast[1] + m.lfoRandom, 0.0f);
    EXPECT_EQ(m.lfoWave, 3);
    // 0.4 of the range from 1 to 6 is 1 + 0.4 * 5 = 3 octaves.
    v.applyParameter(pidx(4, 743), 0.4f);
    EXPECT_TRUE(m.arpRebuild);
    EXPECT_EQ(m.arpOctaves, 3);
    // A wave the library does not hold falls back to none.
    v.applyParameter(pidx(4, 712), 0.5f);
    // The stored value falls back as well, so the parameter does not go on naming a wave that is
    // not there.
    EXPECT_EQ(v.getParameterValue(pidx(4, 712)), 0.0f);
    // Codes beyond the program store and set nothing.
    v.applyParameter(28641, 1.0f);
    EXPECT_EQ(v.getParameterValue(28641), 0.0f);
}

TEST_F(VelisaParameters, DefaultProgram) {
    uint8_t d[kSize];
    // Fills the block with a value other than zero, so a field that the defaults do not write is
    // noticed, even one that should be 0.
    std::memset(d, 0x77, sizeof d);
    Velisa::applyDefaultSettings(d);
    EXPECT_EQ(d[0], 'L');
    EXPECT_EQ(getI32(d, kVersion), 2);
    EXPECT_EQ(d[kName], 0);
    EXPECT_EQ(getF32(d, kTempo), 120.0f);
    EXPECT_EQ(d[kFollowTempo], 1);
    EXPECT_EQ(getI32(d, kPage), 0);
    EXPECT_EQ(getI16(d, kTailValue), 1);
    // The position in the array is the parameter index. Entry 3 is 127/1023, which is 128 on a
    // range of 1 to 1024 voices.
    const float globals[17] = {0.7071068f, 0.5f, 0.5f, 0.12414467f, 1, 0,     0,    1,   1,
                               0,          1,    1,    0.7071068f,  0, 0.25f, 0.5f, 0.5f};
    for (int i = 0; i < 17; ++i) EXPECT_EQ(param(d, i), globals[i]) << i;
    // Part 0 starts switched on and part 1 off, part 9 is the drum part and part 5 stands for an
    // ordinary one. Some values are steps: 0.23809524 is 15/63, or 16 sequencer steps, and
    // 0.969697 is 128/132, the base IN 1.
    struct {
        int part, local;
        float value;
    } cases[] = {
        {0, 17, 0},         {9, 17, 1},           {0, 18, 1},
        {1, 18, 0},         {5, 20, 0.7071068f},  {5, 22, 0.25f},
        {5, 26, 0.3f},      {5, 29, 0},           {5, 36, 0.5f},
        {5, 38, 0.5f},      {5, 39, 0.5714286f},  {5, 42, 0.23809524f},
        {5, 46, 1},         {5, 47, 1},           {5, 48, 1},
        {5, 49, 0},         {5, 48 + 128, 1},     {5, 48 + 129, 0.969697f},
        {5, 698, 0},        {5, 699, 1},          {5, 704, 0.083333336f},
        {5, 706, 0.36817f}, {5, 707, 1},          {5, 709, 0.5f},
        {5, 719, 0.125f},   {5, 721, 1},          {5, 726, 1},
        {5, 727, 1},        {5, 728, 0.5f},       {5, 731, 0.5f},
        {5, 734, 1},        {5, 735, 0},          {5, 736, 0.9f},
        {5, 739, 0.75f},    {5, 742, 0.5882353f}, {5, 743, 0},
        {9, 698 + 2, 0.5f}, {9, 698 + 4, 1},      {9, 698 + 7, 0.7071068f},
        {9, 698 + 10, 1},   {9, 698 + 12, 0.95f}, {9, 698 + 17 * 64 + 15, 0.5f},
        {9, 1803, 0},       {9, 1804, 1},         {9, 1805, 0},
    };
    for (const auto& k : cases)
        EXPECT_EQ(param(d, pidx(k.part, k.local)), k.value) << k.part << "/" << k.local;
    // An instance starts with it, 128 voices in all and 16 in a part.
    EXPECT_EQ(v.target().global.voiceLimit, 128);
    // 0.25 of 64 is 16.
    EXPECT_EQ(v.target().part[0].voiceLimit, 16);
    EXPECT_EQ(v.target().part[9].mode, 1);
}

TEST_F(VelisaParameters, AutomationSlotsThroughTheMap) {
    VelisaShared::setAutomationSlot(3, pidx(1, 20) + 1);
    // A slot stores the parameter index plus one, since 0 means not assigned. Without the offset,
    // parameter 0 could not be given a slot.
    VelisaShared::setAutomationSlot(7, 0 + 1);
    char t[64];
    v.getParameterName(3, t);
    EXPECT_STREQ(t, "003:CH02:Chan.Volume");
    v.getParameterName(5, t);
    EXPECT_STREQ(t, "005:<not assigned>");
    v.getParameterName(128, t);
    // The buffer still held the name of slot 5, so an index past the last slot, 127, must write an
    // empty text rather than leave the buffer alone.
    EXPECT_STREQ(t, "");
    v.setParameter(3, 0.0f);
    EXPECT_EQ(v.getParameter(3), 0.0f);
    v.getParameterDisplay(3, t);
    EXPECT_STREQ(t, "-oo");
    v.setParameter(3, 0.7071068f);
    EXPECT_EQ(v.getParameterValue(pidx(1, 20)), 0.7071068f);
    v.getParameterDisplay(3, t);
    EXPECT_STREQ(t, "0.00");
    v.getParameterLabel(3, t);
    EXPECT_STREQ(t, "dB");
    v.setParameter(5, 0.9f);
    // Setting an unassigned slot changes nothing and it reads as 0, the same as an index out of
    // range.
    EXPECT_EQ(v.getParameter(5), 0.0f);
    EXPECT_EQ(v.getParameter(-1), 0.0f);
    v.getParameterDisplay(5, t);
    EXPECT_STREQ(t, "");
    EXPECT_TRUE(v.canParameterBeAutomated(127));
    EXPECT_FALSE(v.canParameterBeAutomated(128));
    // MIDI reaches a parameter in a slot through the host's automation.
    VelisaTest::automated().clear();
    v.setParameterFromMidi(pidx(1, 20), 0.5f);
    ASSERT_EQ(VelisaTest::automated().size(), 1u);
    // The host is told the slot, 3, and not the internal parameter index, which it does not know.
    EXPECT_EQ(VelisaTest::automated()[0].index, 3);
    EXPECT_EQ(v.getParameterValue(pidx(1, 20)), 0.5f);
    // This parameter has no slot, so its value is set directly and the host hears nothing; the
    // size stays at 1.
    v.setParameterFromMidi(pidx(1, 21), 0.25f);
    EXPECT_EQ(VelisaTest::automated().size(), 1u);
    EXPECT_EQ(v.getParameterValue(pidx(1, 21)), 0.25f);
    // Moving an assignment drops the old reverse entry.
    VelisaShared::setAutomationSlot(3, pidx(1, 22) + 1);
    EXPECT_EQ(VelisaShared::reverseSlot(pidx(1, 20)), 0);
    // The reverse map also counts from one: 4 stands for slot 3, and 0 for none. The old parameter
    // must go back to 0, or MIDI would still send its changes to a slot that now drives another
    // one.
    EXPECT_EQ(VelisaShared::reverseSlot(pidx(1, 22)), 4);
}

TEST_F(VelisaParameters, NoAllocationOnTheAudioThreadEvenForATypeChange) {
    podoClearPendingMessages();
    {
        // While this scope lasts, the thread counts as the audio thread, so an effect may come
        // from the pool but must not be built. It closes before the pool is restocked.
        podoAudioThreadScope audio;
        MvTest::AllocGuard guard;
        v.applyParameter(pidx(0, 20), 0.4f);
        v.applyParameter(pidx(0, 22), 0.9f);
        v.applyParameter(pidx(0, 27), 1.0f);
        v.applyParameter(pidx(0, 29), 20.0f / 33);  // a ready instance from the pool
        v.applyParameter(pidx(0, 31), 0.3f);
        // Part 0 took the ready instance of type 20 just above, so this second request finds none.
        v.applyParameter(pidx(1, 29), 20.0f / 33);  // none ready: passes its signal
        v.applyParameter(9, 0.2f);
        v.applyParameter(pidx(0, 705), 0.6f);
        char t[kVelisaTextSize];
        v.formatParameterValue(pidx(0, 31), t);
        // More changes than the pool takes back before it is restocked.
        for (int round = 0; round < 3; ++round)
            for (int type = 33; type >= 1; --type) v.applyParameter(pidx(2, 30), type / 33.0f);
    }
    // The last change in the loop is position 1, a separator, which moves on to type 2.
    EXPECT_EQ(v.target().part[2].ifxType[1], 2);
    EXPECT_EQ(v.insertEffect(0, 0)->type(), 20);
    EXPECT_EQ(v.insertEffect(1, 0), nullptr);
    // The wanted type is kept although the slot is empty; this is how the restock knows what to
    // put there.
    EXPECT_EQ(v.target().part[1].ifxType[0], 20);
    // Outside the audio scope effects may be built again, and the slots that were left empty get
    // their instance.
    v.restockEffects();
    ASSERT_NE(v.insertEffect(1, 0), nullptr);
    EXPECT_EQ(v.insertEffect(1, 0)->type(), 20);
    ASSERT_NE(v.insertEffect(2, 1), nullptr);
    EXPECT_EQ(v.insertEffect(2, 1)->type(), 2);
    // Neither the refused requests nor the restock may queue a message; the queue was cleared at
    // the start so that this count belongs to the test.
    EXPECT_EQ(podoPendingMessagesCopy(nullptr, 0), 0);
}

}  // namespace
