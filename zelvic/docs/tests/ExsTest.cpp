#include "zelvic/docs/Exs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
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
        for (const char* n : {"a.wav", "b.wav"})
            MvTest::sox({"-n", "-r", "44100", "-b", "16", (dir / n).string(), "synth", "0.2", "sine", "220"});
    }
    // chunks: a Python list expression over the exs module; {le} stands for the byte order.
    void write(const std::string& chunks, bool little = true) {
        std::string c = chunks;
        for (std::size_t p; (p = c.find("{le}")) != std::string::npos;)
            c.replace(p, 4, little ? "True" : "False");
        const auto r =
            MvTest::python("import sys\nsys.path.insert(0, '" MV_TEST_DATA "')\nfrom exs import *\nwrite('" +
                           (dir / "k.exs").string() + "', " + c + ")\n");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    Program& load() {
        const std::u16string path = MvLib::FS::fromNative((dir / "k.exs").string());
        ZVLoad job(bank, path, folders, FindMissing::findNothing(), bank);
        return *loadEXS(job, MvLib::FS::FileInfo(path));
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

const std::string kKit =
    "[instrument({le}), params([(4, -2), (44, 1), (243, 3), (63, 34), (167, 127)], little={le}), "
    "sample(1, 'a.wav', 'Macintosh HD:Samples:Piano', little={le}), sample(2, 'b.wav', 'Macintosh "
    "HD:Samples', little={le}), "
    "group(7, 'G', pan=-50, vel=(10, 100), keys=(0, 127), release=True, little={le}), "
    "zone(1, 'Z1', 1, 7, 36, 47, root=40, fine=-20, coarse=2, loop=(100, 2000), little={le}), "
    "zone(2, 'Z2', 1, 99, 48, 59, loop=(100, 2000), flags=3, vel=(20, 30), little={le}), "
    "zone(3, 'Z3', 2, 7, 60, 72, level=-6.0, little={le}), zone(4, 'none', 5, 7, 80, 90, little={le})]";

TEST_F(ExsImport, BothByteOrdersReadTheSame) {
    std::vector<std::string> seen;
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        bank.clear();
        write(kKit, little);
        Program& p = load();
        EXPECT_EQ(p.name, u"k");
        ASSERT_EQ(p.groups().size(), 3u);  // the zone of sample 5 is passed over
        std::string facts;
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
        auto byName = [&](const char16_t* n) -> const Group& {
            for (const auto& g : p.groups())
                if (g->name == n) return *g;
            throw std::runtime_error("no group");
        };
        const Group& z1 = byName(u"Z1");
        EXPECT_EQ(z1.name, u"Z1");
        EXPECT_FLOAT_EQ(z1.pan, -0.5f);
        EXPECT_EQ(z1.range.lowVelocity, 10);
        EXPECT_EQ(z1.playMode, PlayRelease);
        EXPECT_EQ(z1.splits().front().root(), 40);
        EXPECT_EQ(z1.splits().front().fine(), -20);
        EXPECT_EQ(z1.coarse, 2);
        // Parameter 4 of -2: a pitch bend of 200 cents in the first slot.
        EXPECT_EQ(Modulation::sourceName(z1.modulation[0].source), u"Pitchbend");
        EXPECT_FLOAT_EQ(z1.modulation[0].amount, 200);
        EXPECT_EQ(z1.filter.type, 1);
        EXPECT_EQ(z1.filter.slope, 2);  // 243 = 3 after the filter came on
        EXPECT_EQ(z1.lfo1.rate, 0);     // EXS rate 34: 0 Hz
        EXPECT_NEAR(z1.lfo2.rate, std::sqrt(std::log(36.0) / std::log(201.0)), 1e-5);
        // Zone 2 names no group: the template, with its own velocities, one shot, fixed pitch.
        const Group& z2 = byName(u"Z2");
        EXPECT_EQ(z2.range.lowVelocity, 20);
        EXPECT_EQ(z2.pan, 0);
        EXPECT_EQ(z2.playMode, PlayOneshot);
        EXPECT_EQ(z2.tuning, TuningFixed);
        // The two zones share one loop on the wave.
        const MvPlug::Wave& a = z1.splits().front().wave();
        ASSERT_EQ(a.loops.size(), 1u);
        EXPECT_EQ(a.loops[0].start, 100u);
        EXPECT_EQ(z2.splits().front().sustainLoop, 0);
        const Group& z3 = byName(u"Z3");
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
    EXPECT_EQ(load().groups().size(), 1u);
}

TEST_F(ExsImport, BrokenFilesAreRefused) {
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
        EXPECT_EQ(error().substr(0, message.size()), message);
        EXPECT_TRUE(bank.programs().empty());
    }
}

}  // namespace
