/*
 * Checks the Akai program import on files built on the spot. A Python helper turns an expression
 * into p.akp in a temporary folder, next to three short samples, and loadAKP reads it into the
 * fixture's bank. A test calls write first, then load for the program or error for the refusal's
 * text. The bank lives as long as the test, so a second successful load needs it cleared before.
 */
#include "zelvic/docs/Akp.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mvlib/Path.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/fx/Insert.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/Modulation.h"

namespace {

using namespace ZV;

// Places a time on a logarithmic scale from 0.01 ms to 38 s and squares the place: 0.01 ms gives
// 0, 5000 ms about 0.75 and 38000 ms gives 1. Times below 0.01 ms must not be passed, since the
// square would turn their negative place positive.
float timeForm(double ms) {
    const double x = (std::log10(ms / 1000) - std::log10(0.00001)) / (std::log10(38.0) - std::log10(0.00001));
    return float(x * x);
}

class AkpImport : public ::testing::Test {
  protected:
    // Only these three names have a sample file, each 4410 frames long; a zone that names another
    // tests the missing case.
    void SetUp() override {
        for (const char* n : {"Kick", "Snare", "Hat"})
            MvTest::sox({"-n", "-r", "44100", "-b", "16", (dir / (std::string(n) + ".wav")).string(), "synth",
                         "0.1", "sine", "220"});
    }
    // The expression is pasted into the script as Python source, so it can use whatever the akp
    // helper defines. Each call replaces p.akp. A failed assertion here leaves only this function,
    // and the test goes on.
    void write(const std::string& expr) {
        const auto r =
            MvTest::python("import sys\nsys.path.insert(0, '" MV_TEST_DATA "')\nfrom akp import *\nwrite('" +
                           (dir / "p.akp").string() + "', " + expr + ")\n");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Calls the importer directly, not through ZVLoad::loadProgram, so refusals arrive without the
    // path that loadProgram adds. The bank also serves as the load filter, and it holds the
    // program that is returned.
    Program& load() {
        const std::u16string path = MvLib::FS::fromNative((dir / "p.akp").string());
        ZVLoad job(bank, path, folders, FindMissing::findNothing(), bank);
        return *loadAKP(job, MvLib::FS::FileInfo(path));
    }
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

TEST_F(AkpImport, ZonesWithSamplesBecomeGroups) {
    // Of the four zones two have an empty name and give no group, which leaves two groups from one
    // keygroup.
    write(
        "program([kgrp(kloc(48, 59), env(attack=0, release=100), filt(23, freq=40, res=20), "
        "zone('Kick', keytrack=0), zone(''), zone('Snare', vel=(10, 90), pan=-25, level=-10), zone(''))])");
    Program& p = load();
    EXPECT_EQ(p.name, u"p");
    ASSERT_EQ(p.groups().size(), 2u);
    for (const auto& g : p.groups()) {
        EXPECT_EQ(g->splits().front().key, 48);
        EXPECT_EQ(g->range.lowKey, 48);
        EXPECT_EQ(g->range.highKey, 59);
        // An attack of 0 is expected as 0.01 ms, the bottom of the scale, and a release of 100 as
        // 5000 ms.
        EXPECT_NEAR(g->aeg.attack, timeForm(0.01), 1e-6);
        EXPECT_NEAR(g->aeg.release, timeForm(5000), 1e-5);
        // Filter code 23: the template's filter stays and a phaser comes in.
        EXPECT_EQ(g->filter.type, Group(u"x").filter.type);
        ASSERT_TRUE(g->insert());
        EXPECT_EQ(g->insert()->type, int(FX::InsertType::Phaser));
        EXPECT_NEAR(g->velocity, 10000 * 0.00010001, 1e-6);
    }
    // Picked by name, so the test does not depend on the order of the groups.
    const Group& kick = *(p.groups()[0]->name == u"Kick" ? p.groups()[0] : p.groups()[1]);
    const Group& snare = *(p.groups()[0]->name == u"Kick" ? p.groups()[1] : p.groups()[0]);
    EXPECT_EQ(kick.tuning, TuningFixed);
    EXPECT_EQ(snare.tuning, TuningNormal);
    EXPECT_EQ(snare.range.lowVelocity, 10);
    EXPECT_EQ(snare.range.highVelocity, 90);
    // Pan runs to 50 on each side, so -25 becomes -0.5; the level of -10 takes 0.1 off the
    // template's amp.
    EXPECT_FLOAT_EQ(snare.pan, -0.5f);
    EXPECT_NEAR(snare.amp, Group(u"x").amp - 0.1f, 1e-6);
}

TEST_F(AkpImport, AdjacentKeygroupsJoinWhenAlike) {
    // Keys 48 to 59 and 60 to 71 touch and the settings agree, so one group takes both samples as
    // two splits and reaches up to key 71.
    write("program([kgrp(kloc(48, 59), zone('Kick')), kgrp(kloc(60, 71), zone('Snare'))])");
    Program& joined = load();
    ASSERT_EQ(joined.groups().size(), 1u);
    EXPECT_EQ(joined.groups()[0]->splits().size(), 2u);
    EXPECT_EQ(joined.groups()[0]->range.highKey, 71);
    // Drops the first program, so joined must not be used from here on.
    bank.clear();
    // The velocity range now differs, which is enough to keep the keygroups apart.
    write("program([kgrp(kloc(48, 59), zone('Kick', vel=(0, 63))), kgrp(kloc(60, 71), zone('Snare'))])");
    EXPECT_EQ(load().groups().size(), 2u);
}

TEST_F(AkpImport, MissingSampleKeepsANamedGroupWithoutWave) {
    write("program([kgrp(kloc(0, 127), zone('Gone', vel=(5, 6)), zone('Hat'))])");
    Program& p = load();
    ASSERT_EQ(p.groups().size(), 2u);
    const Group& gone = *(p.groups()[0]->name == u"Gone" ? p.groups()[0] : p.groups()[1]);
    EXPECT_FALSE(gone.splits().front().hasSound());
    EXPECT_EQ(gone.range.lowVelocity, 0);  // no zone settings without the wave
}

TEST_F(AkpImport, BrokenFilesAreRefused) {
    // Several sizes are one byte short of what the importer takes: 17 for an envelope and 21 for a
    // tune chunk, where the next test passes 18 and 22.
    const std::pair<std::string, std::string> cases[] = {
        {"program([], riff=b'RIFX')", "Not a valid RIFF file"},
        {"program([], form=b'WAVE')", "Not a valid Akai program file"},
        {"program([kgrp(kloc(0, 1)[:-2])])", "Address out of bounds"},
        {"program([kgrp(env(size=17))])", "Address out of bounds"},
        {"program([kgrp(zone('Kick', size=45))])", "Address out of bounds"},
        {"program([kgrp(chunk(b'zone', bytes([0, 60]) + bytes(44)))])", "Address out of bounds"},
        {"program([chunk(b'tune', bytes(21))])", "Address out of bounds"},
        {"program([kgrp(kloc(0, 1))])[:-3]", "Address out of bounds"},
        {"b'RI'", "Address out of bounds"},
    };
    for (const auto& [expr, message] : cases) {
        SCOPED_TRACE(expr);
        write(expr);
        EXPECT_EQ(error(), message);
        // A refusal must leave nothing half read in the bank; the next case relies on that too.
        EXPECT_TRUE(bank.programs().empty());
    }
}

}  // namespace

namespace {

// The program-wide chunks fill the template; a keygroup's chunks move it on.
TEST_F(AkpImport, ProgramChunksAndKeygroupSettings) {
    write(
        "program([chunk(b'out ', bytes([0, 0, 50, 0, 0, 0, 0, 0])), "
        "chunk(b'tune', bytes([0, 2, 0xFB]) + bytes(12) + bytes([2, 3]) + bytes(5)), "
        "chunk(b'lfo ', bytes([0, 4, 30, 10, 50, 1, 0]) + bytes(5)), "
        "chunk(b'lfo ', bytes([0, 5, 0, 0, 100, 0, 1]) + bytes(5)), "
        "chunk(b'mods', bytes([0, 0, 0, 0, 0, 5]) + bytes(32)), "
        "kgrp(kloc(48, 59, coarse=1, fine=3, choke=12), env(), "
        "chunk(b'env ', bytes([0, 100, 0, 0, 0, 50]) + bytes(12)), filt(1), "
        "zone('Kick', playback=0, output=10))])");
    Program& p = load();
    ASSERT_EQ(p.groups().size(), 1u);
    const Group& g = *p.groups()[0];
    // Program and keygroup tuning add up: coarse 2 + 1 = 3, and fine 0xFB, read as -5, + 3 = -2.
    EXPECT_EQ(g.coarse, 3);
    EXPECT_EQ(g.fine, -2);
    EXPECT_EQ(g.chokeGroup, 8);
    // LFO wave 4: a square at half phase with its amplitude turned over.
    EXPECT_EQ(g.lfo1.type, 3);
    EXPECT_FLOAT_EQ(g.lfo1.pos, 0.5f);
    EXPECT_FLOAT_EQ(g.lfo1.amp, -0.5f);
    // Percentages become fractions: 30 gives 0.3 and 10 gives 0.1. The two LFO chunks fill lfo1
    // and lfo2 in file order.
    EXPECT_FLOAT_EQ(g.lfo1.rate, 0.3f);
    EXPECT_FLOAT_EQ(g.lfo1.fadeIn, 0.1f);
    EXPECT_EQ(g.lfo1.sync, std::uint8_t(LfoSync::Voice));
    EXPECT_EQ(g.lfo2.type, 2);
    EXPECT_EQ(g.lfo2.sync, Group(u"x").lfo2.sync);
    // The tune chunk's bend range, then the "out " amount routed from the "mods" source.
    EXPECT_EQ(Modulation::sourceName(g.modulation[0].source), u"Pitchbend");
    EXPECT_EQ(Modulation::destinationName(g.modulation[0].destination), u"Pitch (raw)");
    // A bend of 3 semitones is stored as 3 * 100 = 300.
    EXPECT_FLOAT_EQ(g.modulation[0].amount, 300);
    EXPECT_EQ(Modulation::sourceName(g.modulation[1].source), u"Vel");
    EXPECT_EQ(Modulation::destinationName(g.modulation[1].destination), u"AEG Amp");
    EXPECT_FLOAT_EQ(g.modulation[1].amount, 0.5f);
    // The second envelope chunk is the filter's.
    EXPECT_NEAR(g.env1.time1, timeForm(5000), 1e-5);
    EXPECT_FLOAT_EQ(g.env1.level0, 0.5f);
    EXPECT_FLOAT_EQ(g.env1.level3, 0.5f);
    EXPECT_EQ(g.filter.type, 1);
    EXPECT_EQ(g.filter.slope, 0);  // 24dB
    EXPECT_EQ(g.output, 5);        // "M 2"
    EXPECT_EQ(g.splits().front().sustainLoop, -1);
    EXPECT_EQ(g.splits().front().releaseLoop, -1);
}

TEST_F(AkpImport, SeventeenModulationsAreRefused) {
    // Nine copies of a 22-byte tune chunk with bend values ask for more modulation slots than a
    // group has.
    write("program([chunk(b'tune', bytes(15) + bytes([1, 0, 0, 1]) + bytes(3))] * 9)");
    EXPECT_EQ(error(), "All modulation slots used");
    EXPECT_TRUE(bank.programs().empty());
}

}  // namespace
