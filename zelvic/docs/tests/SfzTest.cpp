/*
 * Tests the SFZ importer at two levels. The SfzScanner test calls the text functions directly,
 * while the SfzImport tests write SFZ text beside waves made by sox, run loadSFZ and inspect the
 * program's groups, splits and waves. Loads within one test share the fixture's bank and overwrite
 * the same i.sfz, so a test can also see what an earlier load left behind. Expected numbers are in
 * the model's own scales, such as times passed through timeForm, not in SFZ units.
 */
#include "zelvic/docs/Sfz.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mvlib/Path.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/Modulation.h"

namespace {

using namespace ZV;

TEST(SfzScanner, CommentsHeadersAndOpcodes) {
    // A last line without its line feed loses its comment too.
    EXPECT_EQ(Sfz::stripComments(u"a // note\nb // last"), u"a  b  ");
    // Two slashes start a comment even inside a value, so a network-style path is lost up to the
    // line feed. One space replaces the comment and its line feed, which keeps the neighbouring
    // opcodes apart.
    EXPECT_EQ(Sfz::stripComments(u"sample=//server/x.wav\nkey=1"), u"sample= key=1");

    // Only headers with a body are listed. The text before the first header, the first of the two
    // adjacent regions and the closing group all drop out. A name with a space in it is no header,
    // yet it still ends the body of the global header, and the x after it is discarded.
    const auto hs =
        Sfz::headers(u"lokey=60 <region><region> sample=x.wav <global> volume=-6<bad header> x <group>");
    ASSERT_EQ(hs.size(), 2u);
    EXPECT_EQ(hs[0].name, u"<region>");
    EXPECT_EQ(hs[0].body, u" sample=x.wav ");
    EXPECT_EQ(hs[1].name, u"<global>");
    EXPECT_EQ(hs[1].body, u" volume=-6");

    // A value runs up to the word that precedes the next equals sign, which is how the spaces in
    // "Grand Piano C4.wav" survive. By the same rule a=x=y gives x the value y and leaves a empty,
    // and an opcode with an empty value or no name is dropped. Trailing digits move from the name
    // to the index, so on_locc64 becomes on_locc with 64; without digits the index is -1.
    struct Case {
        const char16_t* body;
        std::vector<std::tuple<std::u16string, int, std::u16string>> ops;
    } cases[] = {
        {u" sample=Grand Piano C4.wav lokey=60",
         {{u"sample", -1, u"Grand Piano C4.wav"}, {u"lokey", -1, u"60"}}},
        {u"on_locc64=10\r\n", {{u"on_locc", 64, u"10"}}},
        {u"a= b=1", {{u"b", -1, u"1"}}},
        {u"x=1\t\r\n  y=2  ", {{u"x", -1, u"1"}, {u"y", -1, u"2"}}},
        {u"a=x=y", {{u"x", -1, u"y"}}},
        {u"nothing here", {}},
        {u"=5 k=v", {{u"k", -1, u"v"}}},
    };
    for (const auto& c : cases) {
        const auto ops = Sfz::opcodes(c.body);
        ASSERT_EQ(ops.size(), c.ops.size())
            << std::string(c.body, c.body + std::char_traits<char16_t>::length(c.body));
        for (std::size_t i = 0; i < ops.size(); ++i) {
            EXPECT_EQ(ops[i].name, std::get<0>(c.ops[i]));
            EXPECT_EQ(ops[i].index, std::get<1>(c.ops[i]));
            EXPECT_EQ(ops[i].value, std::get<2>(c.ops[i]));
        }
    }
    // The digits after the name must fit an int; 99999999999 does not, and the scanner throws
    // instead of wrapping.
    EXPECT_THROW(Sfz::opcodes(u"cc99999999999=1"), std::out_of_range);
}

// Gives each test a fresh folder and bank. The search folder list starts empty, so plain sample
// names resolve beside i.sfz.
class SfzImport : public ::testing::Test {
  protected:
    void SetUp() override {
        // 44100 Hz mono waves without loops of their own: loops come from the text.
        for (const char* n : {"a", "b", "Grand Piano C4"})
            MvTest::sox({"-n", "-r", "44100", "-b", "16", (dir / (std::string(n) + ".wav")).string(), "synth",
                         "1", "sine", "220"});
        std::filesystem::create_directories(dir / "Samples");
        MvTest::sox({"-n", "-r", "44100", "-b", "16", (dir / "Samples" / "c.wav").string(), "synth", "0.5",
                     "sine", "330"});
    }
    // Writes the text as i.sfz, imports it and returns the program, which the bank holds.
    // Exceptions from loadSFZ pass through, and ErrorsLeaveNoProgram relies on that. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    Program& load(const std::string& text) {
        MvTest::writeFile(dir / "i.sfz", text);
        const std::u16string path = MvLib::FS::fromNative((dir / "i.sfz").string());
        ZVLoad job(bank, path, folders, FindMissing::findNothing(), bank);
        Program* p = loadSFZ(job, MvLib::FS::FileInfo(path));
        EXPECT_TRUE(p);
        EXPECT_TRUE(bank.containsProgram(p));
        return *p;
    }
    MvTest::TempDir dir;
    Bank bank;
    MvLib::FS::PathList folders;
};

// Converts milliseconds to the model's 0 to 1 time scale: the square of the position between 10
// microseconds and 38 seconds on a logarithmic axis. For 2000 ms that is (5.301 / 6.580) squared,
// about 0.649. Zero has no finite logarithm, so a zero time has to be compared with 0 directly.
float timeForm(double ms) {
    const double x = (std::log10(ms / 1000) - std::log10(0.00001)) / (std::log10(38.0) - std::log10(0.00001));
    return float(x * x);
}

// A region inherits from its group: release comes from the group header, and the two transpose
// values add up to 3. The second group header starts afresh, so b has the default release. Note
// names count c4 as 60, and key=40 sets both the range and the root.
TEST_F(SfzImport, GroupsAndRegions) {
    Program& p = load(
        "lokey=60 <global> volume=-6\n"
        "<group> ampeg_release=2 transpose=1 <region> sample=a.wav transpose=2 lokey=c4 hikey=72\n"
        "<group> <region> sample=b.wav key=40\n"
        "<region> sample=Grand Piano C4.wav lokey=100 hikey=200\r\n");
    EXPECT_EQ(p.name, u"i");
    ASSERT_EQ(p.groups().size(), 3u);
    const Group* a = nullptr;
    const Group* b = nullptr;
    const Group* gp = nullptr;
    // The nested conditional yields one of three pointer variables as an lvalue, and the
    // assignment fills that one. This finds the groups by name without relying on their order; a
    // name other than a or b ends up in gp.
    for (const auto& g : p.groups()) (g->name == u"a" ? a : g->name == u"b" ? b : gp) = g.get();
    ASSERT_TRUE(a && b && gp);
    EXPECT_FLOAT_EQ(a->aeg.release, timeForm(2000));
    EXPECT_EQ(a->coarse, 3);
    EXPECT_EQ(a->range.lowKey, 60);
    EXPECT_EQ(a->range.highKey, 72);
    EXPECT_EQ(b->aeg.release, Group(u"x").aeg.release);
    EXPECT_EQ(b->range.lowKey, 40);
    EXPECT_EQ(b->splits().front().root(), 40);
    EXPECT_EQ(gp->range.highKey, 127);
    EXPECT_EQ(gp->amp, Group(u"x").amp);  // <global> is skipped
    EXPECT_EQ(bank.waves().size(), 3u);
}

// A refusal names the opcode, its header and the file after its own words.
TEST_F(SfzImport, ErrorsNameTheOpcodeAndTheFile) {
    const std::string sfz = (dir / "i.sfz").string();
    struct Case {
        const char* text;
        // The whole message is compared, so the header named must be the one holding the bad
        // opcode: the region, even where a group with its own opcodes comes first.
        std::string expected;
    } cases[] = {
        {"<region> sample=a.wav ampeg_release=slow",
         "invalid value (opcode ampeg_release=slow in <region> of " + sfz + ")"},
        {"<group> lokey=60 <region> sample=gone.wav", "Could not find file " + (dir / "gone.wav").string() +
                                                          " (opcode sample=gone.wav in <region> of " + sfz +
                                                          ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MvTest::writeFile(dir / "i.sfz", c.text);
        const std::u16string path = MvLib::FS::fromNative(sfz);
        ZVLoad job(bank, path, folders, FindMissing::findNothing(), bank);
        try {
            loadSFZ(job, MvLib::FS::FileInfo(path));
            ADD_FAILURE() << "loaded";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.expected);
        }
    }
}

// The line feed before the comment must not become part of the sample name, or a.wav would not be
// found.
TEST_F(SfzImport, ACommentOnTheLastLineLeavesTheValueBeforeIt) {
    Program& p = load("<region> sample=a.wav\n// end");
    ASSERT_EQ(p.groups().size(), 1u);
    EXPECT_EQ(p.groups()[0]->name, u"a");
}

// Loops are stored on the wave, which regions naming the same file share, while each split holds
// indexes into them, with -1 for no loop. The first region therefore creates the loop that the
// second and last ones use. No regions are joined here, so the group indexes follow the text.
TEST_F(SfzImport, LoopsFromTheText) {
    Program& p = load(
        "<region> sample=a.wav loop_mode=loop_continuous loopstart=100 loopend=5000 lokey=0 hikey=10\n"
        "<region> sample=a.wav loop_mode=loop_sustain lokey=11 hikey=20 volume=-6\n"
        "<region> sample=b.wav loop_mode=loop_continuous loopend=0 lokey=30 hikey=40\n"
        "<region> sample=Grand Piano C4.wav loop_mode=one_shot lokey=50\n"
        "<region> sample=a.wav lokey=60 hikey=70 volume=-3");
    ASSERT_EQ(p.groups().size(), 5u);
    // No loop mode on a wave that has a loop: it plays that loop through the release.
    EXPECT_EQ(p.groups()[4]->splits().front().sustainLoop, 0);
    EXPECT_EQ(p.groups()[4]->splits().front().releaseLoop, 0);
    MvPlug::Wave& a = p.groups()[0]->splits().front().wave();
    ASSERT_EQ(a.loops.size(), 1u);  // the second region finds the loop already there
    EXPECT_EQ(a.loops[0].start, 100u);
    EXPECT_EQ(a.loops[0].end, 5000u);
    EXPECT_EQ(a.loops[0].mode, MvPlug::Loop::Forward);
    EXPECT_EQ(p.groups()[0]->splits().front().releaseLoop, 0);
    EXPECT_EQ(p.groups()[1]->splits().front().sustainLoop, 0);
    // loop_sustain stops looping at the release, whereas loop_continuous on the first region keeps
    // the same loop index for both phases.
    EXPECT_EQ(p.groups()[1]->splits().front().releaseLoop, -1);
    MvPlug::Wave& b = p.groups()[2]->splits().front().wave();
    ASSERT_EQ(b.loops.size(), 1u);
    // A loopend of 0 stands for the end of the wave, not for an empty loop.
    EXPECT_EQ(b.loops[0].end, b.frames());
    EXPECT_EQ(p.groups()[3]->playMode, PlayOneshot);
    EXPECT_EQ(p.groups()[3]->splits().front().sustainLoop, -1);
}

// Each case is the body of a single region, and it yields one group even when no sample is named.
// Checks that look at a split need a sample in their text. Malformed numbers are not treated
// alike: several cases here fall back or are ignored, while those in ErrorsLeaveNoProgram throw.
TEST_F(SfzImport, OpcodeValues) {
    struct Case {
        const char* text;
        std::function<void(const Group&)> check;
    } cases[] = {
        {"lovel=200 hivel=127",
         [](const Group& g) {
             // An out-of-range 200 opens the low bound to 0 rather than being clamped to 127.
             EXPECT_EQ(g.range.lowVelocity, 0);
             EXPECT_EQ(g.range.highVelocity, 127);
         }},
        {"off_by=0", [](const Group& g) { EXPECT_EQ(g.chokeGroup, 1); }},
        {"off_by=12", [](const Group& g) { EXPECT_EQ(g.chokeGroup, 8); }},
        {"lobend=-8192 hibend=8191",
         [](const Group& g) {
             ASSERT_TRUE(g.switcher());
             EXPECT_EQ(Modulation::sourceName(g.switcher()->source), u"Pitchbend");
             // Bend values are shifted by 8192 and divided by 128 to fit 0 to 127: -8192 gives 0,
             // 0 gives 64, and 8191 gives 127 after truncation.
             EXPECT_EQ(g.switcher()->rangeLo, 0);
             EXPECT_EQ(g.switcher()->rangeHi, 127);
         }},
        {"lobend=0",
         [](const Group& g) {
             ASSERT_TRUE(g.switcher());
             EXPECT_EQ(g.switcher()->rangeLo, 64);
         }},
        {"on_hicc1=63",
         [](const Group& g) {
             ASSERT_TRUE(g.switcher());
             EXPECT_EQ(Modulation::sourceName(g.switcher()->source), u"Midi CC 1");
             EXPECT_EQ(g.switcher()->rangeHi, 63);
         }},
        {"on_locc=10", [](const Group& g) { EXPECT_FALSE(g.switcher()); }},
        {"sw_lokey=c1 sw_hikey=no",
         [](const Group& g) {
             ASSERT_TRUE(g.switcher());
             EXPECT_EQ(g.switcher()->keyLo, 24);
             // The word "no" switches a key condition off, stored as -1; c1 is 24 by the same
             // octave count that makes c4 60.
             EXPECT_EQ(g.switcher()->keyHi, -1);
         }},
        {"transpose=12 transpose=12", [](const Group& g) { EXPECT_EQ(g.coarse, 24); }},
        {"pitch_keytrack=100", [](const Group& g) { EXPECT_EQ(g.tuning, TuningNormal); }},
        {"pitch_keytrack=0", [](const Group& g) { EXPECT_EQ(g.tuning, TuningFixed); }},
        {"pitch_keytrack=-1200", [](const Group& g) { EXPECT_EQ(g.tuning, 0); }},
        {"pitch_keytrack=30", [](const Group& g) { EXPECT_EQ(g.tuning, 7); }},
        {"pitch_keytrack=500", [](const Group& g) { EXPECT_EQ(g.tuning, TuningNormal); }},
        {"volume=-6", [](const Group& g) { EXPECT_NEAR(g.amp, 0.501, 1e-3); }},
        {"volume=10", [](const Group& g) { EXPECT_EQ(g.amp, 1.0f); }},
        {"fil_type=lpf_1p",
         [](const Group& g) {
             EXPECT_EQ(g.filter.type, 1);
             EXPECT_EQ(g.filter.slope, 2);
         }},
        {"fil_type=hpf_2p",
         [](const Group& g) {
             EXPECT_EQ(g.filter.type, 2);
             EXPECT_EQ(g.filter.slope, 1);
         }},
        {"fil_type=pkf_2p",
         [](const Group& g) {
             EXPECT_EQ(g.filter.type, 0);
             EXPECT_EQ(g.filter.slope, 1);
         }},
        {"cutoff=1000",
         [](const Group& g) {
             // The stored cutoff is the square root of its share of 20000 Hz, here 1000 / 20000 =
             // 0.05. Giving a cutoff without fil_type also selects filter type 1.
             EXPECT_NEAR(g.filter.freq, std::sqrt(0.05), 1e-6);
             EXPECT_EQ(g.filter.type, 1);
         }},
        {"cutoff=abc",
         [](const Group& g) {
             EXPECT_EQ(g.filter.freq, 0);
             EXPECT_EQ(g.filter.type, 1);
         }},
        {"sample=a.wav offset=22050", [](const Group& g) { EXPECT_NEAR(g.start, timeForm(500), 1e-6); }},
        // 100 s is past the scale: limited to its end (38 s) as a document is.
        {"ampeg_release=200", [](const Group& g) { EXPECT_EQ(g.aeg.release, 1.0f); }},
        {"pan=-50 resonance=20",
         [](const Group& g) {
             // Pan is divided by 100 and resonance by 40, so 20 gives 0.5.
             EXPECT_FLOAT_EQ(g.pan, -0.5f);
             EXPECT_FLOAT_EQ(g.filter.res, 0.5f);
         }},
        {"trigger=release", [](const Group& g) { EXPECT_EQ(g.playMode, PlayRelease); }},
        {"sample=a.wav tune=-30 pitch_keycenter=c#3",
         [](const Group& g) {
             EXPECT_EQ(g.splits().front().root(), 49);
             EXPECT_EQ(g.splits().front().fine(), -30);
         }},
        {"fil_veltrack=1200 cutoff=5000",
         [](const Group& g) { EXPECT_NEAR(g.modulation[5].amount, std::sqrt(0.5), 1e-5); }},
        {"lokey=foo hikey=200",
         [](const Group& g) {
             EXPECT_EQ(g.range.lowKey, 0);
             EXPECT_EQ(g.range.highKey, 127);
         }},
        {"transpose=5 transpose=x", [](const Group& g) { EXPECT_EQ(g.coarse, 5); }},
        {"trigger=legato trigger=other",
         [](const Group& g) {
             // The two trigger opcodes touch separate fields: an unknown word resets the play mode
             // but leaves the legato setting made before it.
             EXPECT_EQ(g.polyMode, Legato);
             EXPECT_EQ(g.playMode, PlayNormal);
         }},
        {"lorand=0.25 hirand=2 lobpm=-5 hibpm=600 seq_length=4 seq_position=200",
         [](const Group& g) {
             ASSERT_TRUE(g.switcher());
             const Switcher& s = *g.switcher();
             // Values beyond a limit are clamped: hirand 2 to 1, the tempo bounds -5 and 600 to 0
             // and 500, and the sequence position 200 to 100.
             EXPECT_FLOAT_EQ(s.randLo, 0.25f);
             EXPECT_FLOAT_EQ(s.randHi, 1.0f);
             EXPECT_FLOAT_EQ(s.bpmLo, 0.0f);
             EXPECT_FLOAT_EQ(s.bpmHi, 500.0f);
             EXPECT_EQ(s.seqLength, 4);
             EXPECT_EQ(s.seqPos, 100);
         }},
        {"sw_last=c2 sw_down=36 sw_up=no sw_previous=H3",
         [](const Group& g) {
             ASSERT_TRUE(g.switcher());
             EXPECT_EQ(g.switcher()->keyLast, 36);
             EXPECT_EQ(g.switcher()->keyDown, 36);
             EXPECT_EQ(g.switcher()->keyUp, -1);
             EXPECT_EQ(g.switcher()->keyPrev, -1);
         }},
        {"lochanaft=10",
         [](const Group& g) {
             ASSERT_TRUE(g.switcher());
             EXPECT_EQ(Modulation::sourceName(g.switcher()->source), u"Channel Pressure");
             EXPECT_EQ(g.switcher()->rangeLo, 10);
         }},
        {"lopolyaft=5 hipolyaft=90",
         [](const Group& g) {
             ASSERT_TRUE(g.switcher());
             EXPECT_EQ(Modulation::sourceName(g.switcher()->source), u"Aftertouch");
             EXPECT_EQ(g.switcher()->rangeLo, 5);
             EXPECT_EQ(g.switcher()->rangeHi, 90);
         }},
        {"pitch_veltrack=20000 bend_up=300 bend_down=-1200 pitcheg_depth=600 pitchlfo_depth=50 "
         "fileg_depth=-6000",
         [](const Group& g) {
             // Velocity tracking is limited to 9600 cents, and the filter envelope depth is scaled
             // by 12000, so -6000 gives -0.5.
             EXPECT_FLOAT_EQ(g.modulation[6].amount, 9600);
             EXPECT_FLOAT_EQ(g.modulation[0].amount, -1200);  // both write the bend amount
             EXPECT_FLOAT_EQ(g.modulation[1].amount, 600);
             EXPECT_FLOAT_EQ(g.modulation[2].amount, 50);
             EXPECT_FLOAT_EQ(g.modulation[3].amount, -0.5f);
         }},
        {"pitcheg_attack=0.5 pitcheg_decay=1 pitcheg_sustain=150 pitcheg_release=2 fileg_attack=0",
         [](const Group& g) {
             EXPECT_FLOAT_EQ(g.env1.time1, timeForm(500));
             EXPECT_FLOAT_EQ(g.env1.level1, 1);
             EXPECT_FLOAT_EQ(g.env1.time2, timeForm(1000));
             EXPECT_FLOAT_EQ(g.env1.level2, 1);
             EXPECT_FLOAT_EQ(g.env1.time3, timeForm(2000));
             // A zero attack is stored as 0, outside the logarithmic formula, and it still raises
             // level1 to 1.
             EXPECT_EQ(g.env2.time1, 0);
             EXPECT_FLOAT_EQ(g.env2.level1, 1);
         }},
        {"ampeg_delay=0.1 ampeg_attack=0.01 ampeg_hold=0.2 ampeg_decay=3 ampeg_sustain=40",
         [](const Group& g) {
             EXPECT_FLOAT_EQ(g.delay, timeForm(100));
             EXPECT_FLOAT_EQ(g.aeg.attack, timeForm(10));
             // Hold goes into decay1 and the SFZ decay into decay2; the delay belongs to the
             // group, not to its envelope.
             EXPECT_FLOAT_EQ(g.aeg.decay1, timeForm(200));
             EXPECT_FLOAT_EQ(g.aeg.decay2, timeForm(3000));
             EXPECT_FLOAT_EQ(g.aeg.sustain, 0.4f);
         }},
        {"pitchlfo_freq=x pitchlfo_fade=1",
         [](const Group& g) {
             EXPECT_EQ(g.lfo1.rate, Group(u"x").lfo1.rate);
             EXPECT_FLOAT_EQ(g.lfo1.fadeIn, timeForm(1000));
         }},
        {"amplfo_depth=3",
         [](const Group& g) {
             EXPECT_TRUE(g.seq1.smooth);
             EXPECT_EQ(g.seq1.values.size(), 32u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Program& p = load(std::string("<region> ") + c.text);
        ASSERT_EQ(p.groups().size(), 1u);
        c.check(*p.groups()[0]);
    }
}

// The first region is valid in each case, so a failure comes after a.wav has entered the bank. The
// program must vanish while the wave stays, still as a single entry after repeated loads. A null
// message marks the missing file, whose text is checked by its opening words.
TEST_F(SfzImport, ErrorsLeaveNoProgram) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"<region> sample=a.wav <region> pan=x", "invalid value"},
        {"<region> sample=a.wav <region> fil_type=lpf", "Invalid filter type : lpf"},
        {"<region> sample=a.wav <region> lorand=x", "x"},
        {"<region> sample=a.wav <region> sample=missing.wav", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_ANY_THROW(load(c.text));
        try {
            load(c.text);
        } catch (const std::exception& e) {
            if (c.message)
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            else
                EXPECT_EQ(std::string(e.what()).rfind("Could not find file ", 0), 0u) << e.what();
        }
        EXPECT_TRUE(bank.programs().empty());
        EXPECT_EQ(bank.waves().size(), 1u);  // a.wav stays
    }
    ZVLoad job(bank, u"/nonexistent/x.sfz", folders, FindMissing::findNothing(), bank);
    try {
        loadSFZ(job, MvLib::FS::FileInfo(u"/nonexistent/x.sfz"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not load /nonexistent/x.sfz");
    }
}

TEST_F(SfzImport, DefaultPathAddsASearchFolder) {
    Program& p = load("<control> default_path=Samples/ <region> sample=c.wav");
    ASSERT_EQ(p.groups().size(), 1u);
    // Only c.wav lasts half a second, 22050 frames at 44100 Hz, so the length proves that the file
    // was found in Samples.
    EXPECT_EQ(p.groups()[0]->splits().front().wave().frames(), 22050u);
}

// Mirrored-pan twins are not folded into one centred group by this importer.
TEST_F(SfzImport, AdjacentRegionsJoin) {
    Program& p = load("<region> sample=a.wav lokey=0 hikey=59 <region> sample=b.wav lokey=60 hikey=127");
    ASSERT_EQ(p.groups().size(), 1u);
    EXPECT_EQ(p.groups()[0]->splits().size(), 2u);
    Program& twins = load("<region> sample=a.wav key=30 pan=-50 <region> sample=a.wav key=30 pan=50");
    ASSERT_EQ(twins.groups().size(), 2u);
    EXPECT_EQ(twins.groups()[0]->pan, -twins.groups()[1]->pan);
    // Two centred groups would also pass the comparison above, since 0 equals -0.
    EXPECT_NE(twins.groups()[0]->pan, 0);
}

}  // namespace
