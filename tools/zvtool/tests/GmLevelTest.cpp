// Channel volume (controller 7), expression (11) and velocity on an imported
// SoundFont, and the drum kit's exclusive classes, measured against
// fluidsynth's render of the same file and SoundFont.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Fixtures.h"

namespace {

const char* const kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Every channel in its own three seconds: a note at full volume and
// expression, then the channel's controller values and a second note (of
// another velocity on two channels). The last channel's expression falls
// while its second note sounds. Channel 10 plays a snare of the drum kit,
// the others an organ.
const char* const kWrite =
    "import smf, sys\n"
    "cases = [(100, 127, 100), (64, 127, 100), (127, 64, 100), (90, 90, 100), (40, 110, 100),\n"
    "         (127, 30, 100), (110, 50, 100), (80, 127, 70), (127, 100, 100), (64, 100, 100),\n"
    "         (20, 127, 100), (64, 64, 100), (0, 127, 100), (50, 127, 100), (127, 127, 50),\n"
    "         (127, 127, 100)]\n"
    "ev = []\n"
    "for c, (v, e, vel) in enumerate(cases):\n"
    "    t, key = c * 2880, 38 if c == 9 else 60\n"
    "    ev += [(t, bytes([0xC0 | c, 19])), (t, bytes([0xB0 | c, 7, 127])),\n"
    "           (t, bytes([0xB0 | c, 11, 127])), (t + 1, bytes([0x90 | c, key, 100])),\n"
    "           (t + 960, bytes([0x80 | c, key, 0]))]\n"
    "    u = t + 1440\n"
    "    if c == 15:\n"
    "        ev += [(u + 1, bytes([0x90 | c, key, 100])), (u + 400, bytes([0xB0 | c, 11, 40])),\n"
    "               (u + 960, bytes([0x80 | c, key, 0]))]\n"
    "    else:\n"
    "        ev += [(u, bytes([0xB0 | c, 7, v])), (u, bytes([0xB0 | c, 11, e])),\n"
    "               (u + 1, bytes([0x90 | c, key, vel])), (u + 960, bytes([0x80 | c, key, 0]))]\n"
    "smf.write(sys.argv[1], ev, 480, tail=480)\n";

// Reads the render into numpy: level(a, b) is its level from a to b seconds, in dB.
std::string levelsOf(const std::filesystem::path& wav) {
    return "import numpy as np, scipy.io.wavfile as w, warnings\n"
           "warnings.simplefilter('ignore')\n"
           "rate, d = w.read('" +
           wav.string() +
           "')\n"
           "d = d.astype(float)\n"
           "def level(a, b):\n"
           "    s = d[int(a * rate):int(b * rate)]\n"
           "    return 10 * np.log10(np.mean(s * s) + 1e-30)\n";
}

// Per channel: the second note's level over the first's, in dB, over the
// notes' steady part (the snare's first 0.2 s), by numpy.
std::vector<double> dropsOf(const std::filesystem::path& wav) {
    const auto r = MvTest::python(levelsOf(wav) +
                                  "def drop(c):\n"
                                  "    t, (a, b) = 3 * c, (0.02, 0.22) if c == 9 else (0.55, 0.95)\n"
                                  "    return level(t + 1.5 + a, t + 1.5 + b) - level(t + a, t + b)\n"
                                  "print(' '.join('%.3f' % drop(c) for c in range(16)))\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

TEST(GmLevel, VolumeExpressionAndVelocityOnEveryChannelAsFluidsynth) {
    if (!std::filesystem::exists(kTimGM)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    MvTest::TempDir dir;
    const auto mid = dir / "levels.mid", ours = dir / "ours.wav", theirs = dir / "theirs.wav";
    const auto mk = MvTest::python(kWrite, {mid.string()});
    ASSERT_EQ(mk.status, 0) << mk.err;
    const auto r = MvTest::run({ZVTOOL_EXE, "render", "--import", kTimGM, "--midi", mid.string(), "-o",
                                ours.string(), "--rate", "44100"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto f = MvTest::run({"fluidsynth", "-ni", "-g", "1", "-R", "0", "-C", "0", "-F", theirs.string(), "-r",
                                "44100", kTimGM, mid.string()});
    ASSERT_EQ(f.status, 0) << f.err;
    const auto a = dropsOf(ours), b = dropsOf(theirs);
    ASSERT_EQ(a.size(), 16u);
    ASSERT_EQ(b.size(), 16u);
    for (int c = 0; c < 16; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c + 1));
        if (c == 12) {  // volume 0: silence
            EXPECT_LT(a[std::size_t(c)], -90);
            continue;
        }
        EXPECT_LT(b[std::size_t(c)], -1.0);  // every case but silence lowers the level
        EXPECT_NEAR(a[std::size_t(c)], b[std::size_t(c)], 1.0);
    }
}

// An open hi-hat, a closed one 0.25 s later, and at 2 s the open one alone.
const char* const kHats =
    "import smf, sys\n"
    "ev = [(0, bytes([0x99, 46, 100])), (40, bytes([0x89, 46, 0])), (120, bytes([0x99, 42, 100])),\n"
    "      (160, bytes([0x89, 42, 0])), (960, bytes([0x99, 46, 100])), (1000, bytes([0x89, 46, 0]))]\n"
    "smf.write(sys.argv[1], ev, 240, tail=960)\n";

// How far the open hat has fallen 0.6 to 1.2 s after it starts, in dB of its
// first 0.2 s: after the closed hat, and alone.
std::pair<double, double> hatDrops(const std::filesystem::path& wav) {
    const auto r = MvTest::python(
        levelsOf(wav) +
        "print('%.3f %.3f' % (level(0.6, 1.2) - level(0, 0.2), level(2.6, 3.2) - level(2, 2.2)))\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::pair<double, double> d{0, 0};
    std::istringstream(r.out) >> d.first >> d.second;
    return d;
}

// Both fonts' kits put the hats in one exclusive class: the closed hat cuts
// the open one, which otherwise rings on.
TEST(GmDrums, AClosedHiHatCutsTheOpenOneAsFluidsynth) {
    for (const char* font : {kTimGM, "/usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
        SCOPED_TRACE(font);
        if (!std::filesystem::exists(font)) continue;
        MvTest::TempDir dir;
        const auto mid = dir / "hats.mid", ours = dir / "ours.wav", theirs = dir / "theirs.wav";
        const auto mk = MvTest::python(kHats, {mid.string()});
        ASSERT_EQ(mk.status, 0) << mk.err;
        const auto r = MvTest::run({ZVTOOL_EXE, "render", "--import", font, "--midi", mid.string(), "-o",
                                    ours.string(), "--rate", "44100"});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto f = MvTest::run({"fluidsynth", "-ni", "-g", "1", "-R", "0", "-C", "0", "-F",
                                    theirs.string(), "-r", "44100", font, mid.string()});
        ASSERT_EQ(f.status, 0) << f.err;
        for (const auto& [wav, who] : {std::pair{ours, "ours"}, std::pair{theirs, "fluidsynth"}}) {
            SCOPED_TRACE(who);
            const auto [cut, alone] = hatDrops(wav);
            EXPECT_LT(cut, -40);
            EXPECT_GT(alone, -25);
        }
    }
}

}  // namespace
