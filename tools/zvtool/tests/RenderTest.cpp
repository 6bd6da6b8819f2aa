/*
 * Renders short MIDI files through the zvtool executable and judges the WAV files by numpy, with
 * fluidsynth or a known sine as the reference for pitch. Each test works in a temporary folder of
 * its own: it writes a MIDI file, renders it with an imported instrument, then measures the
 * result. Python scripts hand their figures back on stdout, where a string stream parses them. The
 * other checks hold exit statuses and messages for bad input, and the effect of the interpolation
 * option on a late note.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "tests/support/Fixtures.h"

namespace {

// Installed by a system package and not by the build, so the test that plays it skips itself when
// the file is absent.
const char* const kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

MvTest::RunResult zvtool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ZVTOOL_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return MvTest::run(argv);
}

// A one-note MIDI file: program change, then the key for a second.
void writeNote(const std::filesystem::path& path, int channel, int program, int key) {
    // 960 ticks last one second (480 a beat at 120 beats a minute). The channel is or-ed into the
    // status byte, so it must lie from 0 to 15: 0x90 | 0 is a note-on for the first channel.
    const std::string c = std::to_string(channel), k = std::to_string(key);
    const auto r = MvTest::python(
        "import smf\n"
        "smf.write('" +
        path.string() + "', [(0, [0xC0 | " + c + ", " + std::to_string(program) + "]), (0, [0x90 | " + c +
        ", " + k + ", 100]), (960, [0x80 | " + c + ", " + k + ", 0])])\n");
    // A fatal assertion leaves this helper only. The calling test goes on and then fails at its
    // render for want of the file.
    ASSERT_EQ(r.status, 0) << r.err;
}

// The strongest partial between 50 Hz and 4 kHz over the sustained part, by numpy.
double pitchOf(const std::filesystem::path& wav) {
    // The slice from 0.1 to 0.9 s leaves out the attack and the release. Padding the transform to
    // 2^20 points puts the bins 0.042 Hz apart at 44100 Hz, fine enough for a few cents at the
    // lowest keys. The strongest partial need not be the fundamental, so two results compare only
    // for the same note.
    const auto r = MvTest::python(
        "import numpy as np, scipy.io.wavfile as w, warnings\n"
        "warnings.simplefilter('ignore')\n"
        "rate, d = w.read('" +
        wav.string() +
        "')\n"
        "d = d.astype(float)\n"
        "d = d[:, 0] + d[:, 1] if d.ndim > 1 else d\n"
        "seg = d[int(0.1 * rate):int(0.9 * rate)] * np.hanning(int(0.9 * rate) - int(0.1 * rate))\n"
        "S = np.abs(np.fft.rfft(seg, 1 << 20)); f = np.fft.rfftfreq(1 << 20, 1 / rate)\n"
        "m = (f > 50) & (f < 4000)\n"
        "print(f[m][np.argmax(S[m])], np.abs(d).max())\n");
    // EXPECT and not ASSERT: a fatal assertion needs a function that returns void.
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    // The zeros remain when the script printed nothing, so the peak check below then fails too.
    double f = 0, peak = 0;
    in >> f >> peak;
    EXPECT_GT(peak, 0.001) << wav;
    return f;
}

// A rendered note sounds at the pitch fluidsynth gives it from the same file.
TEST(ZvToolRender, SoundFontNotesAtFluidsynthsPitch) {
    if (!std::filesystem::exists(kTimGM)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    MvTest::TempDir dir;
    // The keys run from 36 (65.4 Hz) to 84 (1046.5 Hz), within the band that pitchOf searches.
    struct Case {
        int program, key;
    } cases[] = {{0, 69}, {0, 40}, {48, 60}, {73, 84}, {32, 36}, {19, 55}};
    for (const auto& c : cases) {
        SCOPED_TRACE("program " + std::to_string(c.program) + " key " + std::to_string(c.key));
        const auto mid = dir / "n.mid";
        writeNote(mid, 0, c.program, c.key);
        const auto ours = dir / "ours.wav", theirs = dir / "theirs.wav";
        const auto r = zvtool({"render", "--import", kTimGM, "--midi", mid.string(), "-o", ours.string(),
                               "--rate", "44100", "--block", "256"});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto f =
            MvTest::run({"fluidsynth", "-ni", "-F", theirs.string(), "-r", "44100", kTimGM, mid.string()});
        ASSERT_EQ(f.status, 0) << f.err;
        const double a = pitchOf(ours), b = pitchOf(theirs);
        // The difference is in cents: 10 of them at 440 Hz are about 2.5 Hz, while a wrong octave
        // gives 1200. A pitch of 0 on either side makes the result infinite or not a number, and
        // the check fails.
        EXPECT_LT(std::fabs(1200 * std::log2(a / b)), 10) << a << " Hz vs " << b << " Hz";
    }
}

TEST(ZvToolRender, SfzAndBadArguments) {
    MvTest::TempDir dir;
    // The sine is key 60, so key 72 reads it at double speed: 2 s of sample last 1 s, which still
    // covers the stretch up to 0.9 s that pitchOf measures.
    MvTest::sox(
        {"-n", "-r", "44100", "-b", "16", (dir / "s.wav").string(), "synth", "2", "sine", "261.6256"});
    MvTest::writeFile(dir / "i.sfz", "<region> sample=s.wav pitch_keycenter=60 loop_mode=one_shot\n");
    const auto mid = dir / "n.mid";
    writeNote(mid, 0, 0, 72);
    const auto out = dir / "o.wav";
    auto r =
        zvtool({"render", "--import", (dir / "i.sfz").string(), "--midi", mid.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(pitchOf(out), 523.25, 1.0);

    // Missing options end with status 2, before any work; a file that fails to load ends with
    // status 1.
    EXPECT_EQ(zvtool({"render", "--import", (dir / "i.sfz").string()}).status, 2);
    r = zvtool(
        {"render", "--import", (dir / "missing.sfz").string(), "--midi", mid.string(), "-o", out.string()});
    EXPECT_EQ(r.status, 1);
    // The file is looked for before any importer reads it.
    EXPECT_NE(r.err.find("Cannot open file: " + (dir / "missing.sfz").string() + ": No such file"),
              std::string::npos)
        << r.err;
    // A wave that cannot be read: the message names it and says why.
    MvTest::writeFile(dir / "bad.wav", "x");
    MvTest::writeFile(dir / "bad.sfz", "<region> sample=bad.wav\n");
    r = zvtool(
        {"render", "--import", (dir / "bad.sfz").string(), "--midi", mid.string(), "-o", out.string()});
    EXPECT_EQ(r.status, 1);
    // The whole of stderr is compared, so an extra line from an importer would fail here as well.
    EXPECT_EQ(r.err, "zvtool render: Could not load " + (dir / "bad.wav").string() +
                         " (opcode sample=bad.wav in <region> of " + (dir / "bad.sfz").string() +
                         "): Unsupported format\n");
}

// --interpolation holds for notes that start after the first block, not only in it.
TEST(ZvToolRender, InterpolationHoldsThroughTheRender) {
    MvTest::TempDir dir;
    // A square wave has strong high harmonics, and key 61 reads it a semitone off its root,
    // between the stored samples. Both make the two interpolations give different values.
    MvTest::sox(
        {"-n", "-r", "44100", "-b", "16", (dir / "s.wav").string(), "synth", "2", "square", "261.6256"});
    MvTest::writeFile(dir / "i.sfz", "<region> sample=s.wav pitch_keycenter=60 loop_mode=one_shot\n");
    const auto mid = dir / "late.mid";
    // The note starts half a second in: 480 ticks at 120 beats a minute.
    const auto w = MvTest::python(
        "import smf\n"
        "smf.write('" +
        mid.string() + "', [(480, [0x90, 61, 100]), (960, [0x80, 61, 0])])\n");
    ASSERT_EQ(w.status, 0) << w.err;
    const char* names[2] = {"Draft", "Hermite"};
    for (const char* name : names) {
        // At 48000 Hz the note starts at frame 24000, in block 93 counted from 0 (93 * 256 =
        // 23808), long after the first.
        const auto r = zvtool({"render", "--import", (dir / "i.sfz").string(), "--midi", mid.string(), "-o",
                               (dir / (std::string(name) + ".wav")).string(), "--rate", "48000", "--block",
                               "256", "--interpolation", name, "--tail", "0.1"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Both silent before the note, which then differs by its interpolation.
    const auto r = MvTest::python(
        "import numpy as np, scipy.io.wavfile as w\n"
        "a = w.read('" +
        (dir / "Draft.wav").string() +
        "')[1].astype(float)\n"
        "b = w.read('" +
        (dir / "Hermite.wav").string() +
        "')[1].astype(float)\n"
        "h = 24000\n"
        "print(np.abs(a[:h]).max(), np.abs(a[h:]).max(), np.abs(a[h:] - b[h:]).max())\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    // Starts at -1, so that missing output cannot pass for silence.
    double before = -1, note = 0, diff = 0;
    in >> before >> note >> diff;
    EXPECT_EQ(before, 0);
    EXPECT_GT(note, 0.01);
    // Measured against the note's own peak, so the bound is the same for integer and float
    // samples.
    EXPECT_GT(diff, note * 1e-3);
}

}  // namespace
