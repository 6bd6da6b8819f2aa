// A General MIDI file through the built plug-in, with the state of an
// imported SoundFont: every channel plays, with the preset its program change
// and bank select name, whichever way program 0 was selected first. The
// oracle is fluidsynth playing the same file with the same SoundFont.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"
#include "tools/vsthost/Host.h"
#include "tools/vsthost/Render.h"

namespace {

const char* const kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Each channel in turn, one short note apart from all others, after program
// changes (and bank selects that the file has no bank for) on every channel;
// then a program change 0 on channel 1, and channels 2 to 4 and the drums
// (now the TR 808 kit) play again. A second argument leaves out every
// program change and bank select.
const char* const kMakeMidi = R"(
import smf, sys
Q = 480  # 120 bpm: 960 ticks a second
progs = [5, 24, 11, 32, 13, 46, 105, 12, 8, None, 114, 25, 0, 9, 15, 107]
ev = []
changes = len(sys.argv) < 3
for c, p in enumerate(progs):
    if p is not None and changes:
        ev += [(0, bytes([0xB0 | c, 0, 8 if c == 2 else 0])), (0, bytes([0xC0 | c, p]))]
when = []
def note(t, c):
    # Melodic keys within one octave, a fourth apart from note to note: no
    # note's fundamental is another's harmonic.
    key = 38 if c == 9 else 72 + (len(when) * 5) % 12
    ev.extend([(t, bytes([0x90 | c, key, 100])), (t + 96, bytes([0x80 | c, key, 0]))])
    when.append((t / 960.0, c, key))
for c in range(16):
    note(96 + c * 336, c)
t = 96 + 16 * 336
if changes:
    ev += [(t, bytes([0xC0, 0])), (t, bytes([0xC9, 25]))]
for i, c in enumerate([1, 2, 3, 9]):
    note(t + 96 + i * 336, c)
smf.write(sys.argv[1], ev, Q, tail=Q, tempo=500000)
print(' '.join('%.4f:%d:%d' % w for w in when))
)";

// For each expected note: does it start there, and the spectral centroid of
// its first 80 ms. A melodic note starts when its fundamental's band (3 %
// either side) rises 6 dB over the 80 ms before it; a drum when the
// high-passed signal rises 3 dB over the 13 ms before it. Prints one line
// per note: "time channel onset centroid".
const char* const kOnsets = R"(
import sys, numpy as np, scipy.io.wavfile as w, warnings
warnings.simplefilter('ignore')
rate, d = w.read(sys.argv[1]); d = d.astype(float)
x = d[:, 0] + d[:, 1] if d.ndim > 1 else d
h = np.diff(x)
rms = lambda v: np.sqrt(np.mean(v ** 2))
def band(i, f0):
    seg = x[i:i + int(0.08 * rate)]
    S = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), 1 << 15)) ** 2
    f = np.fft.rfftfreq(1 << 15, 1 / rate)
    return S[(f > f0 / 1.03) & (f < f0 * 1.03)].sum() + 1e-18
for item in sys.argv[2].split():
    t, c, key = item.split(':'); t = float(t); i = int(t * rate); c = int(c)
    if c == 9:
        onset = rms(h[i + int(0.002 * rate):i + int(0.03 * rate)]) > 1.41 * rms(h[i - int(0.015 * rate):i - int(0.002 * rate)])
    else:
        f0 = 440 * 2 ** ((int(key) - 69) / 12)
        onset = band(i + int(0.005 * rate), f0) > 4 * band(i - int(0.085 * rate), f0)
    seg = x[i:i + int(0.08 * rate)]
    onset = onset and rms(seg) > 1e-3 * np.abs(x).max()
    S = np.abs(np.fft.rfft(seg * np.hanning(len(seg)))); f = np.fft.rfftfreq(len(seg), 1 / rate)
    print(t, c, int(onset), float((S * f).sum() / (S.sum() + 1e-12)))
)";

struct Note {
    double time;
    int channel;
    bool onset;
    double centroid;
};

std::vector<Note> notesOf(const std::filesystem::path& wav, const std::string& when) {
    const auto r = MvTest::python(kOnsets, {wav.string(), when});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Note> notes;
    std::istringstream in(r.out);
    Note n{};
    int onset = 0;
    while (in >> n.time >> n.channel >> onset >> n.centroid) {
        n.onset = onset != 0;
        notes.push_back(n);
    }
    return notes;
}

// Per-channel onsets equal fluidsynth's; each note's brightness stays within
// an octave of fluidsynth's, so that a channel left on the wrong preset shows.
void expectLikeFluidsynth(const std::vector<Note>& ours, const std::vector<Note>& theirs, const char* route) {
    SCOPED_TRACE(route);
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_EQ(ours.size(), 20u);
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE("note at " + std::to_string(ours[i].time) + " s on channel " +
                     std::to_string(ours[i].channel + 1));
        EXPECT_TRUE(theirs[i].onset);
        EXPECT_EQ(ours[i].onset, theirs[i].onset);
        EXPECT_GT(ours[i].centroid, theirs[i].centroid / 2);
        EXPECT_LT(ours[i].centroid, theirs[i].centroid * 2);
    }
}

TEST(ProgramChanges, EveryChannelPlaysThroughThePluginAsInFluidsynth) {
    if (!std::filesystem::exists(kTimGM)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    MvTest::TempDir d;
    const auto mid = d / "gm.mid";
    const auto made = MvTest::python(kMakeMidi, {mid.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string when = made.out;
    const auto bin = MvTest::binaryDir();
    const std::string plugin = (bin / "zelvic/zelvic.so").string();

    auto r = MvTest::run({ZVTOOL_EXE, "chunk", "--import", kTimGM, "-o", (d / "state.bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    r = MvTest::run({"fluidsynth", "-ni", "-R", "0", "-C", "0", "-r", "44100", "-F", (d / "fs.wav").string(),
                     kTimGM, mid.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto theirs = notesOf(d / "fs.wav", when);

    // The state as a host restores it, then program 0 chosen by the host.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--program", "0"}}) {
        std::vector<std::string> argv{(bin / "tools/vsthost/vsthost").string(),
                                      "render",
                                      plugin,
                                      "--chunk",
                                      (d / "state.bin").string(),
                                      "--midi",
                                      mid.string(),
                                      "--rate",
                                      "44100",
                                      "--outputs",
                                      "2",
                                      "--tail",
                                      "0.5",
                                      "-o",
                                      (d / "ours.wav").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        r = MvTest::run(argv);
        ASSERT_EQ(r.status, 0) << r.err;
        expectLikeFluidsynth(notesOf(d / "ours.wav", when), theirs,
                             extra.empty() ? "state" : "effSetProgram 0");
    }

    // A host's preset: the program chunk of that state, restored over the
    // state and into a fresh instance. A program chunk holds the current
    // performance and the programs of its slots only, so the fresh instance
    // plays a file without program changes.
    const auto plain = d / "plain.mid";
    const auto madePlain = MvTest::python(kMakeMidi, {plain.string(), "plain"});
    ASSERT_EQ(madePlain.status, 0) << madePlain.err;
    r = MvTest::run({"fluidsynth", "-ni", "-R", "0", "-C", "0", "-r", "44100", "-F",
                     (d / "fsplain.wav").string(), kTimGM, plain.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto theirsPlain = notesOf(d / "fsplain.wav", madePlain.out);
    const auto state = vsthost::readBytes((d / "state.bin").string());
    std::vector<uint8_t> program;
    {
        auto p = vsthost::loadPlugin(plugin, 44100, 512);
        p->open();
        ASSERT_TRUE(p->setChunk(state));
        program = p->getChunk(true);
        ASSERT_FALSE(program.empty());
    }
    for (const bool fresh : {false, true}) {
        auto p = vsthost::loadPlugin(plugin, 44100, 512);
        p->open();
        if (!fresh) {
            ASSERT_TRUE(p->setChunk(state));
        }
        ASSERT_TRUE(p->setChunk(program, true));
        vsthost::RenderOptions o;
        o.midi = (fresh ? plain : mid).string();
        o.outputs = 2;
        o.tail = 0.5;
        o.out = (d / "preset.wav").string();
        vsthost::render(*p, o);
        expectLikeFluidsynth(
            notesOf(d / "preset.wav", fresh ? madePlain.out : when), fresh ? theirsPlain : theirs,
            fresh ? "effSetChunk index 1 into a fresh instance" : "effSetChunk index 1 over the state");
    }
}

}  // namespace
