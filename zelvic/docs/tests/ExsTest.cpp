/*
 * Builds EXS instruments from Python chunk expressions, imports them with loadEXS and checks the
 * groups, splits, waves and modulation slots that end up in a Bank. The fixture first makes two
 * sine waves; a test then calls write(), which leaves k.exs beside them, and after that load() or
 * error(), which read that same file. Bank and search folders belong to the fixture, so a second
 * load within one test adds to what the first left unless the bank is cleared. Expected values are
 * worked out from the numbers in the chunks, which makes the chunk text and the checks below it
 * one unit to change together.
 */
#include "zelvic/docs/Exs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvplug/params/TempoSync.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/Modulation.h"

namespace {

using namespace ZV;

class ExsImport : public ::testing::Test {
  protected:
    void SetUp() override {
        // At 44100 Hz, 0.2 seconds are 8820 frames, so the loops from 100 to 2000 used below lie
        // inside the wave.
        for (const char* n : {"a.wav", "b.wav"})
            MvTest::sox({"-n", "-r", "44100", "-b", "16", (dir / n).string(), "synth", "0.2", "sine", "220"});
    }
    // chunks: a Python list expression over the exs module; {le} stands for the byte order.
    void write(const std::string& chunks, bool little = true) {
        std::string c = chunks;
        // The replacements True and False hold no {le}, so the search runs dry and the loop ends.
        for (std::size_t p; (p = c.find("{le}")) != std::string::npos;)
            c.replace(p, 4, little ? "True" : "False");
        // The path goes into the script between single quotes, so it must not hold a quote itself.
        const auto r =
            MvTest::python("import sys\nsys.path.insert(0, '" MV_TEST_DATA "')\nfrom exs import *\nwrite('" +
                           (dir / "k.exs").string() + "', " + c + ")\n");
        // A fatal assertion needs a void function and ends this helper, not the test that called
        // it.
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // The job ends with this call while the tests go on using the program, so the returned
    // reference has to outlive the job. The bank goes in twice: first as the target, last as the
    // job's load filter.
    Program& load() {
        const std::u16string path = MvLib::FS::fromNative((dir / "k.exs").string());
        ZVLoad job(bank, path, folders, FindMissing::findNothing(), bank);
        return *loadEXS(job, MvLib::FS::FileInfo(path));
    }
    // Gives the text of the error, or an empty string when the load succeeds, so a comparison with
    // an expected message fails if a broken file is accepted.
    std::string error() {
        try {
            load();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    MvTest::TempDir dir;
    Bank bank;
    MvLib::FS::PathList folders;
};

// The third and fourth arguments of a zone are its sample and group. Z1 and Z3 use group 7, Z2
// asks for group 99, which no chunk defines, and the last zone asks for sample 5, which does not
// exist either. Z1 and Z2 carry the same loop on sample 1, while Z3 has none.
const std::string kKit =
    "[instrument({le}), params([(4, -2), (44, 1), (243, 3), (63, 34), (167, 127)], little={le}), "
    "sample(1, 'a.wav', 'Macintosh HD:Samples:Piano', little={le}), sample(2, 'b.wav', 'Macintosh "
    "HD:Samples', little={le}), "
    "group(7, 'G', pan=-50, vel=(10, 100), keys=(0, 127), release=True, little={le}), "
    "zone(1, 'Z1', 1, 7, 36, 47, root=40, fine=-20, coarse=2, loop=(100, 2000), little={le}), "
    "zone(2, 'Z2', 1, 99, 48, 59, loop=(100, 2000), flags=3, vel=(20, 30), little={le}), "
    "zone(3, 'Z3', 2, 7, 60, 72, level=-6.0, little={le}), zone(4, 'none', 5, 7, 80, 90, little={le})]";

// Loads one kit in both byte orders, checks each pass against fixed values and then compares the
// two passes as text.
TEST_F(ExsImport, BothByteOrdersReadTheSame) {
    std::vector<std::string> seen;
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        // Nothing of the little-endian pass may remain, or the wave and loop counts below would
        // mix both passes.
        bank.clear();
        write(kKit, little);
        Program& p = load();
        EXPECT_EQ(p.name, u"k");
        ASSERT_EQ(p.groups().size(), 3u);  // the zone of sample 5 is passed over
        std::string facts;
        // One entry per group in the program's own order, so a different order of groups also
        // shows up as a difference at the end.
        for (const auto& g : p.groups()) {
            const Split& s = g->splits().front();
            facts += MvLib::toUtf8(g->name) + ":" + std::to_string(g->range.lowKey) + "-" +
                     std::to_string(g->range.highKey) + " v" + std::to_string(g->range.lowVelocity) + "-" +
                     std::to_string(g->range.highVelocity) + " r" + std::to_string(s.root()) + "/" +
                     std::to_string(s.fine()) + " c" + std::to_string(g->coarse) + " l" +
                     std::to_string(s.sustainLoop) + " m" + std::to_string(g->playMode) + " t" +
                     std::to_string(g->tuning) + " pan" + std::to_string(g->pan) + ";";
        }
        seen.push_back(facts);
        // Looks a group up by name, which keeps the checks free of the group order. The reference
        // points into the program and is good until the bank is cleared.
        auto byName = [&](const char16_t* n) -> const Group& {
            for (const auto& g : p.groups())
                if (g->name == n) return *g;
            throw std::runtime_error("no group");
        };
        const Group& z1 = byName(u"Z1");
        EXPECT_EQ(z1.name, u"Z1");
        // The file counts pan in hundredths: -50 becomes -0.5.
        EXPECT_FLOAT_EQ(z1.pan, -0.5f);
        EXPECT_EQ(z1.range.lowVelocity, 10);
        EXPECT_EQ(z1.playMode, PlayRelease);
        EXPECT_EQ(z1.splits().front().root(), 40);
        EXPECT_EQ(z1.splits().front().fine(), -20);
        EXPECT_EQ(z1.coarse, 2);
        // Parameter 4 of -2: a pitch bend of 200 cents in the first slot.
        EXPECT_EQ(Modulation::sourceName(z1.modulation[0].source), u"Pitchbend");
        EXPECT_FLOAT_EQ(z1.modulation[0].amount, 200);
        // Parameter 44 comes before 243 in the kit, and the slope below depends on that order.
        EXPECT_EQ(z1.filter.type, 1);
        EXPECT_EQ(z1.filter.slope, 2);  // 243 = 3 after the filter came on
        EXPECT_EQ(z1.lfo1.rate, 0);     // EXS rate 34: 0 Hz
        // The root of 3.584 / 5.303, about 0.822. The same formula with log(1) on top gives the 0
        // expected above for 0 Hz.
        EXPECT_NEAR(z1.lfo2.rate, std::sqrt(std::log(36.0) / std::log(201.0)), 1e-5);
        // Zone 2 names no group: the template, with its own velocities, one shot, fixed pitch.
        const Group& z2 = byName(u"Z2");
        EXPECT_EQ(z2.range.lowVelocity, 20);
        // Group 7 has a pan of -50, which must not reach a zone outside that group.
        EXPECT_EQ(z2.pan, 0);
        EXPECT_EQ(z2.playMode, PlayOneshot);
        EXPECT_EQ(z2.tuning, TuningFixed);
        // The two zones share one loop on the wave.
        const MvPlug::Wave& a = z1.splits().front().wave();
        // Both zones ask for 100 to 2000 on the same wave. The second finds the equal loop in
        // place, so there is one loop and both splits use index 0; -1 further down means no loop.
        ASSERT_EQ(a.loops.size(), 1u);
        EXPECT_EQ(a.loops[0].start, 100u);
        EXPECT_EQ(z2.splits().front().sustainLoop, 0);
        const Group& z3 = byName(u"Z3");
        // -6 dB is a factor of about 0.501, so the expected value is about 0.251.
        EXPECT_NEAR(z3.amp, 0.5 * std::pow(10.0, -6.0 / 20), 1e-5);
        EXPECT_EQ(z3.splits().front().sustainLoop, -1);
    }
    EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(ExsImport, FlaggedChunkUsesItsMagicAndIgnoresSizeBit15) {
    write(
        "[instrument(), chunk(3, 1, 'a.wav', bytes(80) + b'/x'.ljust(256, b'\\0'), flags=8, "
        "size_extra=0x8000), "
        "zone(1, 'Z', 1, 0, 0, 127)]");
    // The sample chunk is put together by hand, with its folder in a 256-byte field after 80 zero
    // bytes. One group shows that it was taken as sample 1, because a zone without its sample
    // makes no group. Nothing is expected at /x: the wave lies beside the instrument.
    EXPECT_EQ(load().groups().size(), 1u);
}

TEST_F(ExsImport, BrokenFilesAreRefused) {
    // Slices cut a chunk short at the first, a middle or the last chunk. The two Invalid chunk
    // cases keep the length and replace the first two bytes or the four bytes from offset 16. The
    // last case is well formed but names a wave that cannot be found.
    const std::pair<std::string, std::string> cases[] = {
        {"[instrument()[:139]]", "Address out of bounds"},
        {"[instrument(), zone(1, 'Z', 1, 0, 0, 127)[:150]]", "Address out of bounds"},
        {"[instrument(), sample(1, 'a.wav', '/x')[:-1]]", "Address out of bounds"},
        {"[instrument(), params([], count=99)]", "Unexpected parameter count"},
        {"[instrument(), params([])[:300]]", "Address out of bounds"},
        {"[instrument(), bytes([1, 2]) + instrument()[2:]]", "Invalid chunk"},
        {"[instrument(), instrument()[:16] + b'XXXX' + instrument()[20:]]", "Invalid chunk"},
        {"[instrument(), instrument()[:40]]", "Address out of bounds"},
        {"[instrument(), sample(1, 'missing.wav', '/nowhere')]", "Could not find file "},
    };
    for (const auto& [chunks, message] : cases) {
        SCOPED_TRACE(chunks);
        write(chunks);
        // Compares the start of the message, as the text may go on with details such as a file
        // name.
        EXPECT_EQ(error().substr(0, message.size()), message);
        // The bank is not cleared between cases, so a program left by one case would fail the
        // later ones too.
        EXPECT_TRUE(bank.programs().empty());
    }
}

}  // namespace

namespace {

// Puts a time on a 0 to 1 scale: its logarithm between 0.00001 and 38 seconds, squared. 38000 ms
// gives 1, 0.01 ms gives 0, and 1000 ms gives (5 / 6.58) squared, about 0.577. The time must be
// above 0, since the logarithm is taken.
float exsTime(double ms) {
    const double x = (std::log10(ms / 1000) - std::log10(0.00001)) / (std::log10(38.0) - std::log10(0.00001));
    return float(x * x);
}

// The parameter list, its routings and a group chunk's changes, read from the file.
TEST_F(ExsImport, ParametersRoutingsAndGroupChanges) {
    // A routing reads the four values after it, whose ids (0) mean nothing.
    write(
        "[instrument(), params([(243, 5), (44, 1), (4, -2), (7, -6), (15, -20), (29, 500), (30, 400), "
        "(61, 12), (63, 5), (83, 64), (81, 127), (62, 3), "
        "(173, 8), (0, -3), (0, -1), (0, 750), (0, 0), "
        "(179, 8), (0, -4), (0, -1), (0, 500), (0, 0), "
        "(185, 6), (0, 1), (0, -1), (0, 500), (0, 0), "
        "(191, 12), (0, -1), (0, -1), (0, 900), (0, 0)]), "
        "sample(1, 'a.wav', '/x'), sample(1, 'b.wav', '/x'), "
        "group(7, 'G', changes=(10, -20, 100, 0, -50, 0)), "
        "zone(1, 'Z', 1, 7, 36, 47), zone(2, 'T', 1, 8, 60, 72)]");
    Program& p = load();
    ASSERT_EQ(p.groups().size(), 2u);
    // Tells the groups apart by name, not by order. Z belongs to group 7 and gets its changes; T
    // names group 8, which is not in the file, and so shows the bare template.
    const Group& z = p.groups()[0]->name == u"Z" ? *p.groups()[0] : *p.groups()[1];
    const Group& t = p.groups()[0]->name == u"Z" ? *p.groups()[1] : *p.groups()[0];
    // Two samples of one id: the first is played.
    EXPECT_EQ(z.splits().front().wave().name, u"a");
    // The second sample still joins the bank, although no split plays it.
    EXPECT_EQ(bank.waves().size(), 2u);

    // 243 before 44 does nothing: low-pass at the default slope.
    EXPECT_EQ(t.filter.type, 1);
    // Compared with a fresh group, so the check holds if the default slope changes.
    EXPECT_EQ(t.filter.slope, Group(u"x").filter.slope);
    EXPECT_NEAR(t.amp, std::pow(10.0, -6.0 / 20), 1e-5);
    EXPECT_EQ(t.fine, -20);
    // Parameters 29 and 30 count in thousandths: 500 gives 0.5 and 400 gives 0.4.
    EXPECT_FLOAT_EQ(t.filter.res, 0.5f);
    EXPECT_FLOAT_EQ(t.filter.freq, 0.4f);
    EXPECT_FLOAT_EQ(t.seq1.rate, MvPlug::SyncDivision::indexOf(1, 4, false));
    EXPECT_EQ(t.lfo1.rate, 0);  // 3/64 is no division of the sampler's
    // A slider at 64 of 127 gives 0.504 to the fourth power times 10000, about 645 ms, which lands
    // at about 0.534 on the scale.
    EXPECT_FLOAT_EQ(t.aeg.attack, exsTime(std::pow(64 / 127.0, 4) * 10000));
    EXPECT_FLOAT_EQ(t.aeg.sustain, 1);
    EXPECT_TRUE(t.seq1.smooth);
    ASSERT_EQ(t.seq1.values.size(), 16u);

    // Slot 0 the pitch bend; the Vel and CC 1 routings fill 1 and 2; the Key
    // routing's amount maps to 0 and the one without a source are dropped.
    auto src = [](const ModulationSlot& m) { return Modulation::sourceName(m.source); };
    auto dst = [](const ModulationSlot& m) { return Modulation::destinationName(m.destination); };
    EXPECT_EQ(src(t.modulation[0]), u"Pitchbend");
    EXPECT_EQ(dst(t.modulation[0]), u"Pitch (raw)");
    EXPECT_FLOAT_EQ(t.modulation[0].amount, 200);
    EXPECT_EQ(src(t.modulation[1]), u"Vel");
    EXPECT_EQ(dst(t.modulation[1]), u"Filter Freq");
    EXPECT_FLOAT_EQ(t.modulation[1].amount, 0.5f);
    EXPECT_TRUE(t.modulation[1].enabled);
    // Four routings went in and two came out. A dropped routing leaves no gap, so this one sits
    // right behind the velocity routing.
    EXPECT_EQ(src(t.modulation[2]), u"Midi CC 1");
    EXPECT_EQ(dst(t.modulation[2]), u"Pitch (raw)");
    EXPECT_FLOAT_EQ(t.modulation[2].amount, 150);
    EXPECT_NE(dst(t.modulation[3]), u"Volume");

    // The group chunk moves the template's filter, attack and sustain.
    EXPECT_FLOAT_EQ(z.filter.freq, 0.5f);
    // Changes are percentages added to the template: 0.4 + 0.1 gave the frequency above, and 0.5 -
    // 0.2 gives 0.3 here.
    EXPECT_NEAR(z.filter.res, 0.3f, 1e-6);
    // The 100 ms are added to the time before it is scaled: 645 + 100 = 745 ms, about 0.548.
    // Adding two scaled values would give another result.
    EXPECT_NEAR(z.aeg.attack, exsTime(std::pow(64 / 127.0, 4) * 10000 + 100), 1e-5);
    EXPECT_FLOAT_EQ(z.aeg.sustain, 0.5f);
}

// The sample's folder is a Mac volume path unless it starts with "/": each
// file lies only where its whole built path leads (the volume under a search folder).
TEST_F(ExsImport, SampleFoldersAreVolumePaths) {
    // The volume name and its colon-separated folders become directories below Volumes.
    const auto deep = dir / "Volumes" / "Macintosh HD" / "Samples" / "Piano";
    std::filesystem::create_directories(deep);
    std::filesystem::create_directories(dir / "abs");
    // The copies get new names because a.wav and b.wav also lie beside the instrument, where the
    // importer could find them without following the folder at all.
    std::filesystem::copy_file(dir / "a.wav", deep / "c.wav");
    std::filesystem::copy_file(dir / "b.wav", dir / "abs" / "d.wav");
    folders.add(MvLib::FS::fromNative(dir.path().string()));
    write("[instrument(), sample(1, 'c.wav', 'Macintosh HD:Samples:Piano'), sample(2, 'd.wav', '" +
          (dir / "abs").string() + "'), zone(1, 'C', 1, 0, 0, 10), zone(2, 'D', 2, 0, 20, 30)]");
    load();
    ASSERT_EQ(bank.waves().size(), 2u);
    // Compares whole paths, so a wave of the right name from another place would fail.
    EXPECT_EQ(bank.waves()[0]->path(), MvLib::FS::fromNative((deep / "c.wav").string()));
    EXPECT_EQ(bank.waves()[1]->path(), MvLib::FS::fromNative((dir / "abs" / "d.wav").string()));
}

}  // namespace
