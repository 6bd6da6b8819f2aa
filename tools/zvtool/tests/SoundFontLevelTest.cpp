// How loud an imported SoundFont plays, through zvtool render and through the
// plug-in restoring the state of the import, against fluidsynth (gain 1,
// reverb and chorus off) playing the same file and notes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"

namespace {

namespace fs = std::filesystem;

// Renders mid with sf through fluidsynth, zvtool and the plug-in; returns the
// three WAV files in that order.
std::vector<fs::path> renders(const MvTest::TempDir& d, const std::string& sf, const fs::path& mid) {
    const fs::path theirs = d / "fluidsynth.wav", ours = d / "zvtool.wav", plugin = d / "plugin.wav",
                   state = d / "state.bin";
    auto r = MvTest::run({"fluidsynth", "-ni", "-g", "1", "-R", "0", "-C", "0", "-O", "float", "-r", "44100",
                          "-F", theirs.string(), sf, mid.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    r = MvTest::run({ZVTOOL_EXE, "render", "--import", sf, "--midi", mid.string(), "-o", ours.string(),
                     "--rate", "44100", "--tail", "0.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = MvTest::run({ZVTOOL_EXE, "chunk", "--import", sf, "-o", state.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto bin = MvTest::binaryDir();
    r = MvTest::run({(bin / "tools/vsthost/vsthost").string(), "render", (bin / "zelvic/zelvic.so").string(),
                     "--chunk", state.string(), "--midi", mid.string(), "--rate", "44100", "--outputs", "2",
                     "--tail", "0.5", "-o", plugin.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return {theirs, ours, plugin};
}

// Per group of notes (each a list of (on, off) seconds): our level over
// fluidsynth's in dB, summed over the notes' held stretches, by numpy.
std::vector<double> offsets(const fs::path& ours, const fs::path& theirs, std::string groups) {
    while (!groups.empty() && (groups.back() == '\n' || groups.back() == '\r')) groups.pop_back();
    const auto r = MvTest::python(
        "import sys, warnings, numpy as np, scipy.io.wavfile as w\n"
        "warnings.simplefilter('ignore')\n"
        "def power(path, notes):\n"
        "    rate, d = w.read(path)\n"
        "    d = d.astype(float) / (32768.0 if d.dtype == np.int16 else 1.0)\n"
        "    return sum(float(np.sum(d[int(a * rate):int(b * rate)] ** 2)) for a, b in notes)\n"
        "for notes in " +
            groups +
            ":\n"
            "    print('%.3f' % (10 * np.log10(power(sys.argv[1], notes) / power(sys.argv[2], notes))))\n",
        {ours.string(), theirs.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// A looped sine in mono and as a stereo pair, one preset per case: no
// attenuation, attenuations of instrument and preset zones, pans, filter
// resonance. Each preset plays one held note of velocity 100; no controller
// is sent, so the channel's volume is its default.
const char* const kFixture =
    "import math, sys\n"
    "sys.path.insert(0, sys.argv[3])\n"
    "import sf2, smf\n"
    "n = 4410\n"
    "sine = [int(round(16000 * math.sin(2 * math.pi * i / 100))) for i in range(n)]\n"
    "samples = [dict(name='mono', data=sine, pitch=69, loop=(0, n)),\n"
    "           dict(name='left', data=sine, pitch=69, loop=(0, n), link=2, type=4),\n"
    "           dict(name='right', data=sine, pitch=69, loop=(0, n), link=1, type=2)]\n"
    "def zone(sample, *g):\n"
    "    return list(g) + [(54, 1), (53, sample)]\n"
    "cases = [([zone(0)], []), ([zone(0, (48, 200))], []), ([zone(0, (17, 250), (48, 400))], []),\n"
    "         ([zone(0, (48, 100))], [(48, 60)]), ([zone(1, (17, -500), (48, 100)), zone(2, (17, 500), (48, "
    "100))], []),\n"
    "         ([zone(0, (17, -500))], []), ([zone(0, (9, 120))], []), ([zone(0, (8, 9600), (9, 60))], [(48, "
    "30)])]\n"
    "instruments = [('i%d' % i, z) for i, (z, _) in enumerate(cases)]\n"
    "presets = [('p%d' % i, i, 0, [p + [(41, i)]]) for i, (_, p) in enumerate(cases)]\n"
    "sf2.write(sys.argv[1], samples, instruments, presets)\n"
    "ev = []\n"
    "for i in range(len(cases)):\n"
    "    ev += [(i * 480, [0xC0, i]), (i * 480 + 1, [0x90, 69, 100]), (i * 480 + 361, [0x80, 69, 0])]\n"
    "smf.write(sys.argv[2], ev, 480, tail=480)\n";

// Where the two players differ, each by a rule of its own: the import takes
// initialAttenuation at its full 0.1 dB a centibel where banks are voiced for
// 0.04 dB, and a zone without one at the group's default amp, half level; the
// engine's pan keeps the near side of a mono voice at full level where
// fluidsynth pans at constant power, and fluidsynth takes half the resonance
// off the voice. fluidsynth's filter lifts every voice by 1.1 dB (its pass band
// at the root of its own Q). No controller is sent: the sampler's channel
// plays at full volume until controller 7 comes, fluidsynth's at 100 (the
// square law, 4.15 dB). Each case's level is the sum of those terms.
TEST(SoundFontLevel, GeneratorsSetTheLevelByTheImportsRules) {
    struct Case {
        int attenuation;  // centibels summed over instrument and preset zone, -1 when absent
        double pan;       // -1..1 of a mono voice; stereo pairs play at full level as fluidsynth's
        bool stereo;
        int resonance;  // centibels
    };
    const Case cases[] = {{-1, 0, false, 0}, {200, 0, false, 0}, {400, 0.5, false, 0}, {160, 0, false, 0},
                          {100, 0, true, 0}, {-1, -1, false, 0}, {-1, 0, false, 120},  {30, 0, false, 60}};
    MvTest::TempDir d;
    const fs::path sf = d / "levels.sf2", mid = d / "levels.mid";
    const auto made =
        MvTest::python(kFixture, {sf.string(), mid.string(), MV_SOURCE_DIR "/zelvic/docs/tests/data"});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto wav = renders(d, sf.string(), mid);
    std::string groups = "[";
    for (int i = 0; i < 8; ++i)
        groups += "[(" + std::to_string(i * 0.5 + 0.1) + ", " + std::to_string(i * 0.5 + 0.35) + ")],";
    groups += "]";
    for (std::size_t path : {1u, 2u}) {
        SCOPED_TRACE(path == 1 ? "zvtool" : "plug-in");
        const auto v = offsets(wav[path], wav[0], groups);
        ASSERT_EQ(v.size(), std::size(cases));
        for (std::size_t i = 0; i < v.size(); ++i) {
            const Case& c = cases[i];
            const double ours = c.attenuation < 0 ? 20 * std::log10(0.5) : -0.1 * c.attenuation;
            const double theirs = c.attenuation < 0 ? 0 : -0.04 * c.attenuation;
            const double near = 1 - std::fabs(c.pan);
            const double pan = c.stereo ? 0 : 10 * std::log10(1 + near * near);
            const double channel = 40 * std::log10(127.0 / 100.0);
            const double expected = -1.1 + channel + ours - theirs + pan + 0.05 * c.resonance;
            EXPECT_NEAR(v[i], expected, 0.3) << "case " << i;
        }
    }
}

}  // namespace
