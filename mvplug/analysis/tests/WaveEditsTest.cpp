/*
 * Runs the editing and analysis methods of Wave on small waves held in memory and compares loops,
 * flags, markers and samples with known results. Most tests walk a table: each row gets a fresh
 * wave, sets its region and loops, applies one edit and compares. The ramp signal encodes frame
 * and channel in the sample value, so a moved or mixed sample shows where it came from. Where an
 * edit must count as a change against the file, the saved state is taken after the set-up and
 * before the edit. The onset test needs sox, and the filter test needs Python with numpy and
 * scipy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"

namespace {

using MvPlug::Loop;
using MvPlug::LoopList;
using MvPlug::SampleBuffer;
using MvPlug::Wave;

// Calls fill once per sample, channel after channel, while the buffer is built, so a lambda that
// captures locals by reference is fine. The saved state is set last: without it differsFromFile
// would have no unmodified baseline to compare with.
Wave makeWave(std::uint32_t frames, std::uint8_t channels, std::uint32_t rate,
              const std::function<float(unsigned, std::uint32_t)>& fill) {
    SampleBuffer b(frames, channels);
    for (std::uint8_t c = 0; c < channels; ++c)
        for (std::uint32_t i = 0; i < frames; ++i) *b.sampleAt(c, i) = fill(c, i);
    Wave w(std::move(b), rate, 32, Wave::Float, Wave::TagWave, 60, 0, 0.0f, {}, -1);
    w.savedInfo = w;  // as if just read from a file: unmodified
    w.savedInfo.loops = w.loops;
    return w;
}

// Frame i of channel c holds i + 1 + c/2, so frame 0 is 1 and not 0: no ramp sample can be
// mistaken for a zeroed guard float. The half step keeps channel 1 apart from channel 0, and these
// small values are exact in a float, which lets tests compare with equality.
Wave rampWave(std::uint32_t frames, std::uint8_t channels = 1) {
    return makeWave(frames, channels, 44100,
                    [](unsigned c, std::uint32_t i) { return float(i + 1) + 0.5f * c; });
}

std::vector<float> channel(const Wave& w, std::uint8_t c) {
    // Channels lie one after the other, so the frames of one channel are contiguous and a pointer
    // range copies them.
    const float* s = w.samples.sampleAt(c, 0);
    return std::vector<float>(s, s + w.frames());
}

// What every edit must leave: markers and loops inside the wave, guard floats zero.
void expectSound(const Wave& w, const std::string& what) {
    // Non-fatal checks, so one bad edit reports all it broke; what names the case in each message.
    EXPECT_LE(w.start, w.end) << what;
    EXPECT_LE(w.end, w.frames()) << what;
    for (const Loop& l : w.loops) {
        EXPECT_LE(l.start, l.end) << what;
        EXPECT_LE(l.end, w.frames()) << what;
    }
    const float* d = w.samples.data;
    // Guard floats lie in front of the data and after each channel's last frame. An edit that
    // shortens the wave must zero them again at the new channel ends, where old samples stood.
    for (std::uint32_t g = 0; g < SampleBuffer::GuardFrames; ++g) {
        EXPECT_EQ(d[g], 0.0f) << what;
        for (std::uint8_t c = 0; c < w.channels(); ++c) EXPECT_EQ(w.samples.channelEnd(c)[g], 0.0f) << what;
    }
}

// Keeps the order of the list, so comparing the pairs also checks how an edit sorted or kept the
// loops.
std::vector<std::pair<std::uint32_t, std::uint32_t>> bounds(const LoopList& loops) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> v;
    for (const Loop& l : loops) v.emplace_back(l.start, l.end);
    return v;
}

TEST(WaveEdits, SliceEvenly) {
    struct Case {
        const char* name;
        std::uint32_t start, end, count;
        LoopList before;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expect;
        std::vector<std::string> names;
    };
    // Four slices over 1000 frames are 250 each. In the second case the even point 500 falls
    // inside the pinned slice 480..600, so the slice before it ends at 480 and the next starts at
    // 600; the name Slc2 is taken, so the new slices are numbered 1, 3, 4, 5. In the third, (700 -
    // 100) / 3 gives 200 per slice, Slc9 goes, and the forward loop comes first because it starts
    // at 10. A count of 0 only removes slices.
    const Case cases[] = {
        {"four over 1000",
         0,
         1000,
         4,
         {},
         {{0, 250}, {250, 500}, {500, 750}, {750, 1000}},
         {"Slc1", "Slc2", "Slc3", "Slc4"}},
        {"a pinned slice takes a point",
         0,
         1000,
         4,
         {Loop("Slc2", 480, 600, Loop::PinnedSlice)},
         {{0, 250}, {250, 480}, {480, 600}, {600, 750}, {750, 1000}},
         {"Slc1", "Slc3", "Slc2", "Slc4", "Slc5"}},
        {"old slices replaced, loops kept",
         100,
         700,
         3,
         {Loop("Slc9", 5, 6, Loop::Slice), Loop("Loop", 10, 900, Loop::Forward)},
         {{10, 900}, {100, 300}, {300, 500}, {500, 700}},
         {"Loop", "Slc1", "Slc2", "Slc3"}},
        {"none", 0, 1000, 0, {Loop("S", 1, 2, Loop::Slice), Loop("L", 3, 9, Loop::Forward)}, {{3, 9}}, {"L"}},
    };
    for (const Case& c : cases) {
        Wave w = rampWave(1200);
        w.start = c.start;
        w.end = c.end;
        w.loops = c.before;
        w.sliceEvenly(c.count);
        EXPECT_EQ(bounds(w.loops), c.expect) << c.name;
        // Fatal, because the loop below indexes the wave's loops by the number of expected names.
        ASSERT_EQ(w.loops.size(), c.names.size()) << c.name;
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(w.loops[i].nameView(), c.names[i]) << c.name;
        EXPECT_EQ(w.frames(), 1200u);
        expectSound(w, c.name);
    }
    Wave w = rampWave(1000);
    w.loops = {Loop("A", 1, 2, Loop::Slice)};
    w.deleteSlices();
    EXPECT_TRUE(w.loops.empty());
}

TEST(WaveEdits, SliceNamesSnapToQuietFrames) {
    // Silence in 300..310 and 600..602; sound elsewhere that never crosses zero.
    Wave w = makeWave(1000, 1, 44100, [](unsigned, std::uint32_t i) {
        return (i >= 300 && i < 310) || (i >= 600 && i < 603) ? 0.0f : 0.5f;
    });
    // The one-frame ends are placeholders: the call sets each end to the next slice's start, and
    // the last to the end of the wave, after the starts have moved.
    LoopList list = {Loop(295, 296, Loop::Slice), Loop(450, 451, Loop::Slice), Loop(605, 606, Loop::Slice)};
    w.setSliceNames(list, 20);
    // 295 goes forward 5 to 300; 450 finds nothing within 20; 605 goes back 3 to 602.
    EXPECT_EQ(bounds(list),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{300, 450}, {450, 602}, {602, 1000}}));
}

TEST(WaveEdits, SliceByOnsets) {
    MvTest::TempDir dir;
    // Clicks every 0.3 s, and a weaker echo 0.05 s after the third, which the detector drops.
    const std::string raw = (dir / "clicks.f32").string();
    // A click of 0.004 s is 176 whole frames; padded by 0.296 s it repeats every 0.3 s, or 13230
    // frames. Seven repeats make eight clicks, and the leading 0.1 s puts the first at frame 4410.
    MvTest::sox({"-n",     "-r",   "44100", "-c", "1",     "-t",     "f32", raw,   "synth", "0.004",
                 "square", "1500", "pad",   "0",  "0.296", "repeat", "7",   "pad", "0.1",   "0.3"});
    const auto bytes = MvTest::readFile(raw);
    std::vector<float> s(bytes.size() / 4);
    std::memcpy(s.data(), bytes.data(), s.size() * 4);
    // The third click starts at 4410 + 2 * 13230; 2205 frames later, 0.05 s, goes a copy of the
    // first click at half its level.
    for (std::uint32_t i = 0; i < 176; ++i) s[4410 + 26460 + 2205 + i] = 0.5f * s[4410 + i];
    Wave w = makeWave(std::uint32_t(s.size()), 1, 44100, [&](unsigned, std::uint32_t i) { return s[i]; });

    // A tempo flagged as read from the file must survive slicing; otherwise slicing stores the
    // first tempo induced from the onsets.
    for (bool fromFile : {false, true}) {
        Wave v = w;
        v.flags = fromFile ? Wave::TempoFromFile : 0;
        v.tempo = fromFile ? 97.0f : 0.0f;
        v.loops = {Loop("Keep", 100, 200, Loop::Forward)};
        // Taken before slicing and with the same zero threshold, so that the tempo expected below
        // comes from the same onsets.
        const auto onsets = v.detectOnsets(4410, 0, 0.0f);
        v.sliceByOnsets(0.0f, 0);
        EXPECT_EQ(v.tempo, fromFile ? 97.0f : v.induceTempo(onsets).front());
        // The loop first (it starts earliest), then one slice per click.
        ASSERT_EQ(v.loops.size(), 9u);
        EXPECT_EQ(v.loops[0].nameView(), "Keep");
        for (unsigned i = 0; i < 8; ++i) {
            const Loop& l = v.loops[i + 1];
            EXPECT_EQ(l.mode, Loop::Slice);
            EXPECT_EQ(l.nameView(), "Slc" + std::to_string(i + 1));
            // The detected start may lie up to 700 frames before the click or 128 after it: for
            // the first click, 3710 to 4538.
            const std::uint32_t click = 4410 + i * 13230;
            EXPECT_LE(l.start, click + 128) << i;
            EXPECT_GE(l.start + 700, click) << i;
            // Slices leave no gaps: each ends where the next starts, and the eighth, with no loop
            // after it, at the end marker.
            EXPECT_EQ(l.end, i + 2 < v.loops.size() ? v.loops[i + 2].start : v.end);
        }
        // Slicing changes loops and perhaps the tempo, not samples, so the edit flag must stay
        // clear.
        EXPECT_FALSE(v.flags & Wave::SamplesEdited);
    }
    // Silence: no onsets, the loops stay as they were.
    Wave quiet = makeWave(44100, 1, 44100, [](unsigned, std::uint32_t) { return 0.0f; });
    quiet.loops = {Loop("Slc1", 5, 10, Loop::Slice)};
    quiet.sliceByOnsets(3.0f, 0);
    EXPECT_EQ(bounds(quiet.loops), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 10}}));
    quiet.detectTempo(0, 3.0f);
    EXPECT_EQ(quiet.tempo, 0.0f);
}

TEST(WaveEdits, CropAndCutMoveLoops) {
    struct Case {
        const char* name;
        bool cut;
        bool dropWhole;
        std::uint32_t start, end;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> loops, expect;
        std::uint32_t frames, trimHead, trimTail;
    };
    // A crop to 100..900 moves bounds down by 100 and clamps them to 0..800: 850..990 becomes
    // 750..800, and 10..20, wholly before the region, collapses to 0..0. Cutting 100..200 leaves
    // bounds before it alone, pulls those inside it to 100 and moves later ones down by 100:
    // 150..950 becomes 100..850. A loop wholly inside the cut, 120..180, comes out as 100..900, up
    // to the new end.
    const Case cases[] = {
        {"crop",
         false,
         false,
         100,
         900,
         {{50, 950}, {200, 300}, {850, 990}, {950, 990}, {10, 20}},
         {{0, 800}, {100, 200}, {750, 800}, {800, 800}, {0, 0}},
         800,
         100,
         100},
        {"crop dropping whole loops",
         false,
         true,
         100,
         900,
         {{50, 950}, {200, 300}, {10, 20}},
         {{100, 200}},
         800,
         100,
         100},
        {"crop of everything", false, true, 0, 1000, {{0, 1000}}, {{0, 1000}}, 1000, 0, 0},
        {"cut",
         true,
         false,
         100,
         200,
         {{300, 400}, {50, 150}, {150, 950}, {120, 180}, {10, 20}, {50, 250}},
         {{200, 300}, {50, 100}, {100, 850}, {100, 900}, {10, 20}, {50, 150}},
         900,
         0,
         0},
    };
    for (const Case& c : cases) {
        Wave w = rampWave(1000, 2);
        w.start = c.start;
        w.end = c.end;
        for (auto [s, e] : c.loops) w.loops.push_back(Loop(s, e, Loop::Forward));
        // Taken again after the markers and loops are set; with the older baseline the set-up
        // itself would count as a difference from the file.
        w.savedInfo = w;
        w.savedInfo.loops = w.loops;
        if (c.cut)
            w.cutRegion();
        else
            w.crop(c.dropWhole);
        EXPECT_EQ(bounds(w.loops), c.expect) << c.name;
        EXPECT_EQ(w.frames(), c.frames) << c.name;
        // Either edit resets the region to the whole of the shortened wave.
        EXPECT_EQ(w.start, 0u) << c.name;
        EXPECT_EQ(w.end, c.frames) << c.name;
        EXPECT_EQ(w.trimHead, c.trimHead) << c.name;
        EXPECT_EQ(w.trimTail, c.trimTail) << c.name;
        const bool changed = c.frames != 1000;
        // The two edits leave different flags, Cropped and SamplesEdited; a crop of the whole wave
        // must set neither and still match the file.
        EXPECT_EQ(w.flags, !changed ? 0 : c.cut ? Wave::SamplesEdited : Wave::Cropped) << c.name;
        EXPECT_EQ(w.differsFromFile(), changed) << c.name;
        for (std::uint8_t ch = 0; ch < 2; ++ch) {
            const auto s = channel(w, ch);
            for (std::uint32_t i = 0; i < w.frames(); ++i) {
                // The source frame of each remaining one. After the cut of 100..200, frame 150
                // comes from 250 and holds 251; after the crop, frame 0 comes from 100 and holds
                // 101.
                const std::uint32_t from = c.cut ? (i < c.start ? i : i + (c.end - c.start)) : i + c.start;
                ASSERT_EQ(s[i], float(from + 1) + 0.5f * ch) << c.name << " frame " << i;
            }
        }
        expectSound(w, c.name);
    }
}

TEST(WaveEdits, SampleEditsInPlace) {
    struct Case {
        const char* name;
        std::uint8_t channels;
        std::uint32_t start, end;
        std::function<void(Wave&)> edit;
        std::function<float(unsigned, std::uint32_t, const Wave&)> expect;  // from the ramp i+1 + c/2
        std::uint8_t flag;
        std::uint8_t channelsAfter;
    };
    // The formula of rampWave again, to state expected samples. The cases capture it by reference,
    // so it has to outlive them.
    const auto ramp = [](unsigned c, std::uint32_t i) { return float(i + 1) + 0.5f * c; };
    // The end 0xffffffff must be limited to the 5 frames. Normalizing uses one peak for both
    // channels, so their balance stays: over frames 0 to 2 it is 3.5, from channel 1 at frame 2. A
    // part counts as edited samples, the whole wave as Normalized. Conversions that find nothing
    // to do, such as mono to mono, must leave the flags at 0.
    const Case cases[] = {
        {"reverse all", 1, 0, 5, [](Wave& w) { w.reverse(0, 0xffffffffu); },
         [](unsigned, std::uint32_t i, const Wave&) { return float(5 - i); }, Wave::SamplesEdited, 1},
        {"reverse range", 2, 1, 4, [](Wave& w) { w.reverse(w.start, w.end); },
         [&](unsigned c, std::uint32_t i, const Wave&) {
             // Reversing [1, 4) swaps frames 1 and 3 and leaves 2: frame i takes its value from 4
             // - i.
             return i >= 1 && i < 4 ? ramp(c, 4 - i) : ramp(c, i);
         },
         Wave::SamplesEdited, 2},
        {"gain on the region", 2, 1, 3, [](Wave& w) { w.applyGain(0.5f); },
         [&](unsigned c, std::uint32_t i, const Wave&) {
             return (i >= 1 && i < 3 ? 0.5f : 1.0f) * ramp(c, i);
         },
         Wave::SamplesEdited, 2},
        {"normalize part", 2, 0, 3, [](Wave& w) { w.normalize(); },
         [&](unsigned c, std::uint32_t i, const Wave&) {
             return i < 3 ? float(ramp(c, i) * (1.0 / 3.5f)) : ramp(c, i);
         },
         Wave::SamplesEdited, 2},
        {"normalize whole", 1, 0, 5, [](Wave& w) { w.normalize(); },
         [&](unsigned c, std::uint32_t i, const Wave&) { return float(ramp(c, i) * (1.0 / 5.0f)); },
         Wave::Normalized, 1},
        {"to stereo", 1, 0, 5, [](Wave& w) { w.toStereo(); },
         [&](unsigned, std::uint32_t i, const Wave&) { return ramp(0, i); }, Wave::SamplesEdited, 2},
        {"to stereo of stereo", 2, 0, 5, [](Wave& w) { w.toStereo(); },
         [&](unsigned c, std::uint32_t i, const Wave&) { return ramp(c, i); }, 0, 2},
        {"to mono", 2, 0, 5, [](Wave& w) { w.toMono(); },
         [&](unsigned, std::uint32_t i, const Wave&) { return (ramp(0, i) + ramp(1, i)) * 0.5f; },
         Wave::SamplesEdited, 1},
        {"to mono of mono", 1, 0, 5, [](Wave& w) { w.toMono(); },
         [&](unsigned c, std::uint32_t i, const Wave&) { return ramp(c, i); }, 0, 1},
        {"swap", 2, 0, 5, [](Wave& w) { w.swapChannels(); },
         [&](unsigned c, std::uint32_t i, const Wave&) { return ramp(1 - c, i); }, Wave::SamplesEdited, 2},
        {"swap mono", 1, 0, 5, [](Wave& w) { w.swapChannels(); },
         [&](unsigned c, std::uint32_t i, const Wave&) { return ramp(c, i); }, 0, 1},
    };
    for (const Case& c : cases) {
        Wave w = rampWave(5, c.channels);
        w.start = c.start;
        w.end = c.end;
        w.loops = {Loop("L", 1, 4, Loop::Forward)};
        // The baseline includes the narrowed region and the loop, so only the edit can make the
        // wave differ from its file.
        w.savedInfo = w;
        w.savedInfo.loops = w.loops;
        c.edit(w);
        // Fatal, since the expectations below are only defined for this number of channels and
        // frames.
        ASSERT_EQ(w.channels(), c.channelsAfter) << c.name;
        ASSERT_EQ(w.frames(), 5u) << c.name;
        for (std::uint8_t ch = 0; ch < w.channels(); ++ch)
            for (std::uint32_t i = 0; i < 5; ++i)
                EXPECT_FLOAT_EQ(*w.samples.sampleAt(ch, i), c.expect(ch, i, w))
                    << c.name << " " << int(ch) << " " << i;
        EXPECT_EQ(w.flags, c.flag) << c.name;
        EXPECT_EQ(w.differsFromFile(), c.flag != 0) << c.name;
        EXPECT_EQ(w.start, c.start) << c.name;
        EXPECT_EQ(w.end, c.end) << c.name;
        EXPECT_EQ(bounds(w.loops), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 4}})) << c.name;
        expectSound(w, c.name);
    }
    // A peak of 0 has no finite gain; silence must stay zero and not turn into NaN.
    Wave silent = makeWave(10, 1, 44100, [](unsigned, std::uint32_t) { return 0.0f; });
    silent.normalize();
    EXPECT_EQ(channel(silent, 0), std::vector<float>(10, 0.0f));
    // The peak is the magnitude 0.5 of the negative channel, so the gain is 2: -0.5 becomes -1 and
    // 0.25 becomes 0.5.
    Wave half =
        makeWave(4, 2, 44100, [](unsigned c, std::uint32_t i) { return c ? -0.5f : 0.25f * (i % 2); });
    half.normalize();
    EXPECT_EQ(channel(half, 1), std::vector<float>(4, -1.0f));
    EXPECT_EQ(channel(half, 0), (std::vector<float>{0.0f, 0.5f, 0.0f, 0.5f}));
    const float p[] = {-0.25f, 0.5f, -0.75f};
    EXPECT_EQ(Wave::peakLevel(p, 3), 0.75f);
    EXPECT_EQ(Wave::peakLevel(p, 1), 0.25f);
    // With a count of 0 the first sample is still the result, so the pointer must refer to at
    // least one float.
    EXPECT_EQ(Wave::peakLevel(p, 0), 0.25f);
}

// DC removal and the loop crossfade against numpy/scipy renderings of the same filters.
TEST(WaveEdits, DCRemovalAndCrossfadeAgainstReference) {
    MvTest::TempDir dir;
    const std::uint32_t frames = 3000;
    Wave w = makeWave(frames, 2, 48000, [](unsigned c, std::uint32_t i) {
        // An offset for the DC filter to remove, a sine twice as fast in channel 1, and a small
        // sawtooth of 7 frames that keeps neighbouring frames apart, so a crossfade shifted by a
        // frame would show.
        return 0.3f + 0.5f * std::sin(0.01f * i * (c + 1)) + (i % 7) * 0.01f;
    });
    // Written channel after channel, the layout that the script's reshape to two rows expects.
    std::string in;
    for (std::uint8_t c = 0; c < 2; ++c)
        in.append(reinterpret_cast<const char*>(w.samples.sampleAt(c, 0)), frames * 4);
    MvTest::writeFile(dir / "in.f32", in);

    Wave dc = w;
    // Only the region is filtered, starting from a zero history at frame 500; the frames outside
    // it must come back unchanged.
    dc.start = 500;
    dc.end = 2500;
    dc.removeDC();
    Wave xf = w;
    xf.end = frames;
    xf.validateLoop(Loop("L", 1000, 2000, Loop::Forward), 100);

    // The last 100 frames before the loop end fade towards those before its start: at 1950 the
    // weight is 0.5, half frame 1950 and half frame 950. After the end, min(100 / 2, 2 * 1000 / 3)
    // = 50 frames fade from those at the loop start back to their own. The crossfade is computed
    // in single precision, step by step, so it can be compared bit for bit.
    const auto r = MvTest::python(
        "import numpy as np, sys\n"
        "from scipy.signal import lfilter\n"
        "f = np.float32\n"
        "x = np.fromfile(sys.argv[1], '<f4').reshape(2, -1)\n"
        "R = f(1) - f(190) / f(48000)\n"
        "dc = x.astype(np.float64).copy()\n"
        "dc[:, 500:2500] = lfilter([1, -1], [1, -float(R)], x[:, 500:2500].astype(np.float64), axis=1)\n"
        "xf = x.copy()\n"
        "s, e, n = 1000, 2000, 100\n"
        "for i in range(n):\n"
        "    t = f(i) * (f(1) / f(n))\n"
        "    xf[:, e - n + i] = (f(1) - t) * xf[:, e - n + i] + t * xf[:, s - n + i]\n"
        "y = min(n // 2, 2 * (3000 - e) // 3)\n"
        "for i in range(y):\n"
        "    t = f(i) * (f(1) / f(y))\n"
        "    xf[:, e + i] = t * xf[:, e + i] + (f(1) - t) * xf[:, s + i]\n"
        "dc.astype('<f8').tofile(sys.argv[2]); xf.astype('<f4').tofile(sys.argv[3])\n",
        {(dir / "in.f32").string(), (dir / "dc.f64").string(), (dir / "xf.f32").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto dcBytes = MvTest::readFile(dir / "dc.f64");
    const auto xfBytes = MvTest::readFile(dir / "xf.f32");
    // Checked before the copies below, which would overrun the reference vectors if a file were
    // longer.
    ASSERT_EQ(dcBytes.size(), 2u * frames * 8);
    ASSERT_EQ(xfBytes.size(), 2u * frames * 4);
    std::vector<double> dcRef(2 * frames);
    std::vector<float> xfRef(2 * frames);
    std::memcpy(dcRef.data(), dcBytes.data(), dcBytes.size());
    std::memcpy(xfRef.data(), xfBytes.data(), xfBytes.size());
    std::uint32_t changed = 0;
    for (std::uint8_t c = 0; c < 2; ++c)
        for (std::uint32_t i = 0; i < frames; ++i) {
            // The reference filter runs in double precision, so a small tolerance covers the
            // rounding; the crossfade gets none.
            ASSERT_NEAR(*dc.samples.sampleAt(c, i), dcRef[c * frames + i], 2e-5) << int(c) << " " << i;
            ASSERT_EQ(*xf.samples.sampleAt(c, i), xfRef[c * frames + i]) << int(c) << " " << i;
            if (*xf.samples.sampleAt(c, i) != *w.samples.sampleAt(c, i)) {
                ++changed;
                EXPECT_TRUE((i >= 1900 && i < 2050)) << i;
            }
        }
    // At most 150 frames in each of two channels can change, 300 in all; the margin allows for
    // frames that keep their value, such as 1900, where the fade weight is still 0.
    EXPECT_GT(changed, 250u);
    EXPECT_EQ(dc.flags, Wave::SamplesEdited);
    EXPECT_EQ(xf.flags, Wave::SamplesEdited);

    struct Bad {
        std::uint32_t s, e, x;
    };
    // An empty loop, a reversed one, an end one past the 3000 frames, and a crossfade of 101 that
    // would need a frame before the first, as the loop starts at 100.
    for (const Bad& b : {Bad{2000, 2000, 10}, Bad{2000, 1000, 10}, Bad{1000, 3001, 10}, Bad{100, 200, 101}}) {
        Wave v = w;
        try {
            v.validateLoop(Loop(b.s, b.e, Loop::Forward), b.x);
            ADD_FAILURE() << b.s << ".." << b.e << " x " << b.x;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "Bad loop bounds or crossfade size");
        }
        // Bounds must be checked before any sample is written: a rejected loop leaves samples and
        // flags as they were.
        EXPECT_TRUE(v.samples == w.samples);
        EXPECT_EQ(v.flags, 0);
    }
}

TEST(WaveEdits, PitchOfAWave) {
    // A sawtooth from -1 upwards that repeats every 40 frames, 200 times a second at this rate,
    // and is exactly 0 at frame 20.
    Wave w = makeWave(1200, 2, 8000, [](unsigned, std::uint32_t i) { return (i % 40) / 20.0f - 1.0f; });
    // Starts at a value that is not the result, so the check below shows that the call writes it.
    std::int32_t cents = 99;
    EXPECT_EQ(w.detectPitch(cents), 56);
    EXPECT_EQ(cents, -21);
    // Markers past the frames are read as the frames.
    w.end = 5000;
    EXPECT_EQ(w.detectPitch(cents), 56);
    EXPECT_EQ(w.findZeroCrossing(0, 1, 0xffffffffu), 20u);
    // The search starts on the last frame, at 0.95, and must stop at the 1200 frames although both
    // the end marker and the limit lie beyond them.
    EXPECT_EQ(w.findQuietPoint(1199, 1, 0xffffffffu), 1200u);
}

}  // namespace
