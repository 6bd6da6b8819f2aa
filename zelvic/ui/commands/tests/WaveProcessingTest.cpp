// The wave menu's sample edits on float waves written by sox, judged sample
// for sample by sox, scipy and numpy, each run as one undo step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "mvlib/Text.h"
#include "zelvic/ui/tests/UndoFrame.h"

using namespace ZV;
using namespace ZV::Ui;
using MvPlug::Loop;
using MvPlug::Wave;
using UiTest::BankState;
using UiTest::UndoFrame;

namespace {

using Lock = MvPlug::AudioPlugin::Lock;
constexpr std::uint32_t Frames = 2205;  // 0.05 s at 44100 Hz

// Takes the bytes as 32-bit floats in the machine's own byte order. The division drops an
// incomplete value at the end, so 10 bytes give 2 floats and the copy stays within both buffers.
std::vector<float> readRaw(const std::filesystem::path& p) {
    const auto bytes = MvTest::readFile(p);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Frame by frame, the order of the raw files that sox and numpy exchange: in stereo, channel c of
// frame i is at 2 * i + c.
std::vector<float> interleaved(const Wave& w) {
    std::vector<float> out;
    for (std::uint32_t i = 0; i < w.frames(); ++i)
        for (std::uint8_t c = 0; c < w.channels(); ++c) out.push_back(w.samples.sampleAt(c, 0)[i]);
    return out;
}

// The frame's bank plus a stereo float wave with a DC offset, selected alone.
struct ProcessFrame : UndoFrame {
    ProcessFrame() {
        // Float samples avoid rounding to 16 bits on the way in. The tones reach 0.6 and the
        // offset adds 0.25, so the peak is about 0.85 and normalizing has something to do.
        MvTest::sox({"-n",   "-r",  "44100",         "-b",    "32",      "-e",   "floating-point",
                     "-c",   "2",   source.string(), "synth", "0.05",    "sine", "300",
                     "sine", "770", "vol",           "0.6",   "dcshift", "0.25"});
        // The new object already carries its creator's reference, which adopt takes over without
        // adding another.
        w = MvLib::SharedRef<Wave>::adopt(new Wave(MvLib::fromUtf8(source.string())));
        w->name = u"float";
        {
            Lock lock(z);
            z.addWave(w.get());
        }
        selectOnly();
    }
    void selectOnly() {
        // Selecting the wave aims the loop selection at that wave's loops and may select the first
        // one, so the loops are cleared afterwards. With a loop selected, duplicateRange would ask
        // a question.
        e.waves.selectItem(w.get(), true);
        e.loops.clear();
    }
    // sox's reading of the source through the effects, as raw interleaved floats.
    std::vector<float> sox(std::vector<std::string> effects) {
        // The output is forced to little-endian 32-bit floats without a header, which is what
        // readRaw expects. Each call overwrites the same out.raw, so the result is read at once.
        std::vector<std::string> args{source.string(),           "-t", "raw", "-e",
                                      "floating-point",          "-b", "32",  "-L",
                                      (dir / "out.raw").string()};
        args.insert(args.end(), effects.begin(), effects.end());
        MvTest::sox(args);
        return readRaw(dir / "out.raw");
    }
    // The suffix makes sox count samples instead of seconds: 300 becomes "300s".
    static std::string frames(std::uint32_t n) { return std::to_string(n) + "s"; }

    // Set before the constructor's body runs, which already has sox write to it; dir belongs to
    // the base and is ready by then.
    std::filesystem::path source = dir / "float.wav";
    MvLib::SharedRef<Wave> w;
};

// The command is exactly one undo step that undo and redo walk back and forth.
void oneStep(UndoFrame& f, const std::function<void()>& command) {
    const BankState before = f.state();
    const auto queued = f.e.undoActions().size();
    command();
    ASSERT_EQ(f.e.undoActions().size(), queued + 1) << "one step";
    const BankState after = f.state();
    // A command that queues a step but changes nothing fails here.
    EXPECT_FALSE(after.image == before.image);
    f.e.undo();
    EXPECT_TRUE(f.state() == before) << "undo";
    f.e.redo();
    EXPECT_TRUE(f.state() == after) << "redo";
}

// The counterpart of oneStep: no undo step, no new wave and an unchanged bank. The placeholder is
// checked too, because all code without a real wave shares it and a command could write into it by
// mistake.
void nothing(UndoFrame& f, const std::function<void()>& command) {
    const BankState before = f.state();
    const auto queued = f.e.undoActions().size();
    const auto waves = f.z.waves().size();
    command();
    EXPECT_EQ(f.e.undoActions().size(), queued);
    EXPECT_EQ(f.z.waves().size(), waves);
    EXPECT_TRUE(f.state() == before);
    EXPECT_EQ(Wave::none().frames(), 0u) << "the placeholder stays empty";
}

}  // namespace

TEST(WaveProcessing, ReverseAndTrimEqualSox) {
    const std::uint32_t s = 300, e = 1905;
    // The expected result starts as the original cut to framesAfter, and sox's output then
    // replaces the frames from "from" up to but not including "to".
    struct Row {
        const char* name;
        void (Editor::*command)();
        std::uint32_t start, end;
        // What sox makes of the source; the rest stays in place unless trimmed.
        std::vector<std::string> effects;
        std::uint32_t from, to;  // the frames sox's output replaces
        std::uint32_t framesAfter;
    };
    // The region 300 to 1905 holds 1605 frames. Trim keeps just these, while cut keeps the 300
    // before and the 300 after, so 600 of the 2205 remain.
    const Row rows[] = {
        {"reverse range",
         &Editor::reverseRange,
         s,
         e,
         {"trim", ProcessFrame::frames(s), ProcessFrame::frames(e - s), "reverse"},
         s,
         e,
         Frames},
        // The start marker is not used; the tail after the end marker stays.
        {"reverse",
         &Editor::reverseWaves,
         s,
         e,
         {"trim", "0s", ProcessFrame::frames(e), "reverse"},
         0,
         e,
         Frames},
        {"reverse whole", &Editor::reverseWaves, 0, Frames, {"reverse"}, 0, Frames, Frames},
        {"trim",
         &Editor::trimWaves,
         s,
         e,
         {"trim", ProcessFrame::frames(s), ProcessFrame::frames(e - s)},
         0,
         e - s,
         e - s},
        // Keeps what lies before the start marker and after the end marker.
        {"cut",
         &Editor::cutRegion,
         s,
         e,
         {"trim", "0s", "=" + ProcessFrame::frames(s), "=" + ProcessFrame::frames(e)},
         0,
         Frames - (e - s),
         Frames - (e - s)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new frame for each row, so that every command starts from the unedited wave.
        ProcessFrame f;
        const std::vector<float> original = interleaved(*f.w);
        ASSERT_EQ(original.size(), 2 * Frames);
        f.w->start = r.start;
        f.w->end = r.end;
        std::vector<float> expected = original;
        expected.resize(2 * r.framesAfter);
        const std::vector<float> made = f.sox(r.effects);
        // Checked before the copy, which would otherwise run past the end of expected if sox
        // returned more frames than planned.
        ASSERT_EQ(made.size(), 2 * std::size_t(r.to - r.from));
        std::copy(made.begin(), made.end(), expected.begin() + 2 * std::ptrdiff_t(r.from));
        oneStep(f, [&] { (f.e.*r.command)(); });
        EXPECT_EQ(interleaved(*f.w), expected);
        // The commands that shorten the wave must also set the markers to span all that is left;
        // the others are not checked for markers.
        if (r.framesAfter != Frames) {
            EXPECT_EQ(f.w->start, 0u);
            EXPECT_EQ(f.w->end, r.framesAfter);
        }
    }
}

TEST(WaveProcessing, DcRemovalEqualsScipy) {
    for (const auto& [start, end] : {std::pair<std::uint32_t, std::uint32_t>{0, Frames}, {500, 1700}}) {
        SCOPED_TRACE(start);
        ProcessFrame f;
        f.w->start = start;
        f.w->end = end;
        // The input is saved before the command runs, since the command changes the wave in place
        // of making a new one.
        MvTest::writeFile(f.dir / "in.raw", [&] {
            const auto v = interleaved(*f.w);
            std::vector<unsigned char> b(v.size() * 4);
            std::memcpy(b.data(), v.data(), b.size());
            return b;
        }());
        // The reference computes y[n] = x[n] - x[n-1] + R * y[n-1] with R about 0.99569,
        // separately for each channel. Its state is zero at the start marker, so the first frame
        // passes unchanged, and frames outside the region are copied as they are.
        const auto r = MvTest::python(R"(
import sys, numpy as np
from scipy.signal import lfilter
x = np.fromfile(sys.argv[1], dtype='<f4').reshape(-1, 2)
s, e = int(sys.argv[3]), int(sys.argv[4])
R = np.float32(1 - 190 / 44100)
y = x.copy()
for c in range(2):
    y[s:e, c] = lfilter([1.0, -1.0], [1.0, -float(R)], x[s:e, c].astype(np.float64)).astype(np.float32)
y.astype('<f4').tofile(sys.argv[2])
)",
                                      {(f.dir / "in.raw").string(), (f.dir / "ref.raw").string(),
                                       std::to_string(start), std::to_string(end)});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto expected = readRaw(f.dir / "ref.raw");
        oneStep(f, [&] { f.e.removeDC(); });
        const auto got = interleaved(*f.w);
        ASSERT_EQ(got.size(), expected.size());
        // A small tolerance is used because the reference runs in double and rounds once at the
        // end, while feedback in another precision can differ in the last bits. The loop covers
        // the frames outside the region as well.
        float worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::fabs(got[i] - expected[i]));
        EXPECT_LT(worst, 1e-6f);
    }
}

TEST(WaveProcessing, NormalizeEqualsNumpy) {
    // The region's peak lies in the second channel for the second row.
    for (const auto& [start, end] : {std::pair<std::uint32_t, std::uint32_t>{0, Frames}, {200, 900}}) {
        SCOPED_TRACE(start);
        ProcessFrame f;
        float* right = f.w->samples.sampleAt(1, 0);
        // This sample lies in both regions and is larger in size than the tones' 0.85, so it sets
        // the gain: 1 / 0.97, about 1.031. Being negative, it also requires the peak to be taken
        // by absolute value.
        right[400] = -0.97f;
        f.w->start = start;
        f.w->end = end;
        MvTest::writeFile(f.dir / "in.raw", [&] {
            const auto v = interleaved(*f.w);
            std::vector<unsigned char> b(v.size() * 4);
            std::memcpy(b.data(), v.data(), b.size());
            return b;
        }());
        // One peak over both channels gives one gain, which keeps their balance. The product is
        // formed in double and rounded to float once; the comparison below is exact, so the
        // editor's rounding must agree.
        const auto r = MvTest::python(R"(
import sys, numpy as np
x = np.fromfile(sys.argv[1], dtype='<f4').reshape(-1, 2)
s, e = int(sys.argv[3]), int(sys.argv[4])
peak = np.abs(x[s:e, :2]).max()
y = x.copy()
y[s:e] = (x[s:e].astype(np.float64) * (1.0 / np.float64(peak))).astype(np.float32)
y.tofile(sys.argv[2])
)",
                                      {(f.dir / "in.raw").string(), (f.dir / "ref.raw").string(),
                                       std::to_string(start), std::to_string(end)});
        ASSERT_EQ(r.status, 0) << r.err;
        oneStep(f, [&] { f.e.normalizeWaves(); });
        EXPECT_EQ(interleaved(*f.w), readRaw(f.dir / "ref.raw"));
    }
}

TEST(WaveProcessing, EdgeCases) {
    {
        SCOPED_TRACE("a silent region or one already at full scale changes nothing");
        ProcessFrame f;
        float* d = f.w->samples.sampleAt(0, 0);
        float* d1 = f.w->samples.sampleAt(1, 0);
        // Both channels must be silent, as the peak is taken over the two together. A peak of zero
        // has no usable reciprocal for a gain.
        std::fill(d + 100, d + 200, 0.0f);
        std::fill(d1 + 100, d1 + 200, 0.0f);
        f.w->start = 100;
        f.w->end = 200;
        nothing(f, [&] { f.e.normalizeWaves(); });
        // The peak is now exactly 1, which gives a gain of 1; the -0.5 in the other channel must
        // not be raised on its own.
        d[150] = 1.0f;
        d1[160] = -0.5f;
        const auto before = interleaved(*f.w);
        f.e.normalizeWaves();
        EXPECT_EQ(interleaved(*f.w), before);
    }
    {
        SCOPED_TRACE("an empty region is left alone");
        ProcessFrame f;
        // An empty region at the very end: its start is already one past the last frame, so even
        // reading a first sample would be out of range.
        f.w->start = f.w->end = Frames;
        nothing(f, [&] { f.e.normalizeWaves(); });
        nothing(f, [&] { f.e.removeDC(); });
        nothing(f, [&] { f.e.reverseRange(); });
    }
    {
        SCOPED_TRACE("DC removal of a constant: its value at the first frame, then a decay toward 0");
        ProcessFrame f;
        float* d = f.w->samples.sampleAt(0, 0);
        std::fill(d + 1000, d + 1500, 0.5f);
        f.w->start = 1000;
        f.w->end = 1500;
        f.e.removeDC();
        EXPECT_EQ(d[1000], 0.5f);
        // In a constant stretch the input difference is zero after the first frame, so each output
        // is the one before times r: 0.5, then about 0.4978, and after 499 steps still about
        // 0.058. Hence the strict fall that stays above zero.
        const float r = 1.0f - 190.0f / 44100.0f;
        EXPECT_NEAR(d[1001], 0.5f * r, 1e-7);
        for (int i = 1001; i < 1500; ++i) ASSERT_LT(d[i], d[i - 1]);
        EXPECT_GT(d[1499], 0.0f);
    }
    {
        SCOPED_TRACE("cut over the whole wave leaves an empty wave");
        ProcessFrame f;
        // The markers of a freshly loaded wave span all of it, so the region to cut is everything.
        oneStep(f, [&] { f.e.cutRegion(); });
        EXPECT_EQ(f.w->frames(), 0u);
        EXPECT_EQ(f.w->start, 0u);
        EXPECT_EQ(f.w->end, 0u);
        // Nothing to read in it now.
        nothing(f, [&] { f.e.normalizeWaves(); });
    }
    {
        SCOPED_TRACE("trim keeps loops that end up empty, clamped and moved");
        ProcessFrame f;
        // Loop ends are clamped to the region 300 to 1200 and then moved back by 300. "before"
        // collapses to 0 and 0, "inside" becomes 100 to 500, and "across" goes from 900 to 1200
        // and then to 600 to 900.
        f.w->loops = {Loop("before", 10, 90, Loop::Forward), Loop("inside", 400, 800, Loop::Forward),
                      Loop("across", 900, 2100, Loop::Forward)};
        f.w->start = 300;
        f.w->end = 1200;
        oneStep(f, [&] { f.e.trimWaves(); });
        ASSERT_EQ(f.w->loops.size(), 3u);
        EXPECT_EQ(f.w->loops[0].start, 0u);
        EXPECT_EQ(f.w->loops[0].end, 0u);
        EXPECT_EQ(f.w->loops[1].start, 100u);
        EXPECT_EQ(f.w->loops[1].end, 500u);
        EXPECT_EQ(f.w->loops[2].start, 600u);
        EXPECT_EQ(f.w->loops[2].end, 900u);
        // Trimming again: the region is the whole wave, nothing happens.
        nothing(f, [&] { f.e.trimWaves(); });
    }
}

TEST(WaveProcessing, SeveralSelectedWavesAreOneStep) {
    ProcessFrame f;
    // Being mono, this wave has one value per frame, so reversing the plain list of floats below
    // is the same as reversing its frames.
    f.e.waves.selectItem(f.waves[2].get(), false);  // "plain", 16-bit mono
    f.e.waves.selectItem(f.w.get(), false);
    const auto other = interleaved(*f.waves[2]);
    oneStep(f, [&] { f.e.reverseWaves(); });
    auto reversed = other;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(interleaved(*f.waves[2]), reversed);
}

TEST(WaveProcessing, WithoutARealWaveNothingChanges) {
    for (void (Editor::*command)() :
         {&Editor::reverseRange, &Editor::reverseWaves, &Editor::duplicateRange, &Editor::cutRegion,
          &Editor::trimWaves, &Editor::removeDC, &Editor::normalizeWaves}) {
        ProcessFrame f;
        // A proper region inside the wave, so a command that ignored the missing selection would
        // really change something.
        f.w->start = 100;
        f.w->end = 900;
        f.e.waves.clear();
        nothing(f, [&] { (f.e.*command)(); });
        // The wave stays current but is no longer selected: it has no snapshot to undo to.
        f.selectOnly();
        f.e.waves.deselect(f.w.get());
        // Only reverseRange is held to this second case.
        if (command == &Editor::reverseRange) nothing(f, [&] { (f.e.*command)(); });
    }
}

TEST(WaveProcessing, DuplicateRange) {
    {
        SCOPED_TRACE("markers: named after the wave, made unique, asks nothing");
        ProcessFrame f;
        // Against the region 300 to 1200, the first loop lies wholly before it, the second moves
        // to 100 to 500, and the third would cover the entire copy.
        f.w->loops = {Loop("empty", 10, 90, Loop::Forward), Loop("kept", 400, 800, Loop::Forward),
                      Loop("all", 300, 1200, Loop::Forward)};
        f.w->start = 300;
        f.w->end = 1200;
        const auto source = interleaved(*f.w);
        f.e.duplicateRange();
        // The copy just made has become the current wave, so the source is selected again before
        // the second run.
        f.selectOnly();
        oneStep(f, [&] { f.e.duplicateRange(); });
        EXPECT_TRUE(f.e.asked.empty());
        ASSERT_EQ(f.z.waves().size(), 7u);
        Wave& copy = *f.z.waves().back();
        EXPECT_EQ(copy.name, u"float (2)");
        EXPECT_EQ(f.z.waves()[5]->name, u"float (1)");
        EXPECT_EQ(f.e.currentWave, &copy);
        EXPECT_EQ(f.e.waves.indices.size(), 1u);
        EXPECT_EQ(copy.frames(), 900u);
        // Offsets count floats, two per frame: 600 is frame 300 and 2400 is frame 1200.
        EXPECT_EQ(interleaved(copy), std::vector<float>(source.begin() + 600, source.begin() + 2400));
        // The empty loop and the one over the whole copy are dropped.
        ASSERT_EQ(copy.loops.size(), 1u);
        EXPECT_STREQ(copy.loops[0].name, "kept");
        EXPECT_EQ(copy.loops[0].start, 100u);
        EXPECT_EQ(f.w->frames(), Frames) << "the source is left as it was";
    }
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer == 0 ? "loop selected, answered Start/End" : "loop selected, answered Loop");
        ProcessFrame f;
        f.w->loops = {Loop("a", 10, 90, Loop::Forward), Loop("sus", 400, 1000, Loop::Forward)};
        f.w->start = 100;
        f.w->end = 2000;
        {
            // The name the loop copy wants is taken already.
            auto taken = MvLib::makeRef<Wave>(*f.waves[2]);
            taken->name = u"float#sus";
            Lock lock(f.z);
            f.z.addWave(taken.get());
        }
        const auto source = interleaved(*f.w);
        f.e.loops.select(1, true);
        // Queued in advance: 0 takes the region between the markers, 1 the selected loop.
        f.e.answers = {answer};
        oneStep(f, [&] { f.e.duplicateRange(); });
        ASSERT_EQ(f.e.asked.size(), 1u);
        EXPECT_EQ(f.e.asked[0], u"Duplicate region");
        EXPECT_EQ(f.e.texts[0], u"Duplicate which region?");
        Wave& copy = *f.z.waves().back();
        const std::uint32_t from = answer == 0 ? 100 : 400, to = answer == 0 ? 2000 : 1000;
        EXPECT_EQ(copy.name, answer == 0 ? u"float (1)" : u"float#sus (1)");
        EXPECT_EQ(interleaved(copy), std::vector<float>(source.begin() + 2 * from, source.begin() + 2 * to));
        // The selected loop spans the whole copy taken from it.
        EXPECT_EQ(copy.loops.size(), answer == 0 ? 1u : 0u);
    }
}
