/*
 * Checks the MIDI file written for the slice loops of one wave, as a group maps them to keys. Most
 * tests build a wave with slicedWave, add its slices to a Group and compare the exported bytes
 * with hand-worked events that fileOf wraps in a header, track length and end marker. Others parse
 * the file with two separate readers or render it with FluidSynth. The wave's tempo turns frames
 * into ticks at 960 per quarter note. Export can store an estimated tempo in a wave that starts at
 * 0, so expected ticks for such a wave must be computed after the export.
 */
#include "zelvic/model/SliceMidiFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "TestWaves.h"
#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"
#include "tools/vsthost/MidiFile.h"
#include "zelvic/model/Group.h"
#include "zelvic/model/WaveMatrix.h"

using namespace ZV;
using MvPlug::Loop;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// A silent wave of the given length and rate with slice loops [start, end).
MvLib::SharedRef<MvPlug::Wave> slicedWave(std::uint32_t rate, float tempo,
                                          const std::vector<std::pair<std::uint32_t, std::uint32_t>>& slices,
                                          std::uint32_t frames = 0) {
    // The buffer reaches at least the last slice end, so no loop points past the samples. A larger
    // frames value adds material after the slices, and one frame is the minimum even with no
    // slices.
    std::uint32_t n = frames;
    for (auto [s, e] : slices) n = std::max(n, e);
    MvPlug::SampleBuffer buf(std::max<std::uint32_t>(n, 1), 1);
    buf.clearSamples();
    auto w = MvLib::makeRef<MvPlug::Wave>(std::move(buf), rate, std::uint8_t(16), std::uint8_t(2),
                                          MvPlug::Wave::TagWave, std::uint8_t(60), std::int8_t(0), tempo,
                                          MvLib::SharedRef<MvLib::RefCounted>(), -1);
    w->name = u"Loop1";
    // Loops keep the order of the list, so a loop index given to a Split is the index of its pair
    // in slices.
    for (auto [s, e] : slices) w->loops.emplace_back(s, e, Loop::Slice);
    return w;
}

Bytes exported(MvPlug::Wave& w, const Group& g, std::uint8_t channel) {
    // The file exists only as long as this object, so it has to be read before the function
    // returns. The return value is built before the local is destroyed.
    SliceMidiFile f(w, g, channel);
    return MvTest::readFile(MvLib::toUtf8(f.path()));
}

// The whole file around the given track events.
Bytes fileOf(const Bytes& events) {
    // The track length counts the four end-of-track bytes as well as the events, but not the 22
    // bytes of header and length before them.
    const auto n = std::uint32_t(events.size() + 4);
    // Format 1, one track, and 0x03C0 = 960 ticks per quarter note.
    Bytes b{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0, 'M', 'T', 'r', 'k'};
    b.reserve(26 + events.size());
    // MIDI stores the length with the high byte first.
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(std::uint8_t(n >> shift));
    for (unsigned char e : events) b.push_back(e);
    for (unsigned char e : {0x00, 0xFF, 0x2F, 0x00}) b.push_back(e);
    return b;
}

// An independent reader: every event of the one track with its absolute
// tick, the status byte required on each (no running status).
const char* kReader = R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
assert d[:4] == b'MThd'
hl, fmt, ntrk, div = struct.unpack('>IHHH', d[4:14])
assert d[14:18] == b'MTrk'
tl = struct.unpack('>I', d[18:22])[0]
assert 22 + tl == len(d), (tl, len(d))
print(hl, fmt, ntrk, div)
p, t = 22, 0
while p < len(d):
    v = 0
    while True:
        b = d[p]; p += 1
        v = (v << 7) | (b & 0x7F)
        if not b & 0x80: break
    t += v
    s = d[p]
    assert s & 0x80, 'running status'
    if s == 0xFF:
        assert d[p + 1] == 0x2F and d[p + 2] == 0 and p + 3 == len(d), 'end of track'
        print('end', t)
        break
    print('%02x %d %d %d' % (s, d[p + 1], d[p + 2], t))
    p += 3
)";

}  // namespace

TEST(SliceMidiFile, WorkedDeltas) {
    struct Case {
        std::uint32_t rate;
        float tempo;
        std::uint32_t delta;
        Bytes vlq;
    } cases[] = {
        {48000, 100, 48000, {0x8C, 0x40}},  // 1600 ticks
        {44100, 120, 44100, {0x8E, 0x7F}},  // 1919, not 1920: the factor is rounded first
        {44100, 120, 0, {0x00}},
        {44100, 120, 2000, {0x57}},                    // 87.07 ticks
        {48000, 120, 48000 * 10, {0x81, 0x96, 0x00}},  // 19200
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        // The slice starts at delta and is delta + 1 frames long. Its note-on therefore tests the
        // delta of the case, and the slice is not empty even when delta is 0.
        auto w = slicedWave(c.rate, c.tempo, {{c.delta, 2 * c.delta + 1}});
        Group g;
        g.setLowKey(36);
        g.addSlices(*w, 36, 127, 1);
        Bytes events = c.vlq;
        events.insert(events.end(), {0x90, 36, 101});
        std::uint8_t off[4];
        // The factor must be formed in full before it is multiplied by the frames. Reordering the
        // arithmetic could turn the 1919 of the 44100 Hz case into 1920 and no longer match the
        // file.
        const int n = SliceMidiFile::writeVariableLength(
            std::uint32_t(double(c.delta + 1) * (c.tempo * 960.0 / (c.rate * 60.0))), off);
        events.insert(events.end(), off, off + n);
        events.insert(events.end(), {0x80, 36, 101});
        EXPECT_EQ(exported(*w, g, 16), fileOf(events));
        // A tempo that is already set is used as it is and not replaced by an estimate.
        EXPECT_EQ(w->tempo, c.tempo);
    }
}

// Seven bits go in each byte, highest group first, and every byte but the last has its top bit
// set. The values sit on both sides of each point where another byte is needed: 0x3FFF fits in FF
// 7F, while 0x4000 needs 81 80 00.
TEST(SliceMidiFile, VariableLengthQuantities) {
    struct {
        std::uint32_t value;
        Bytes bytes;
    } cases[] = {{0, {0x00}},
                 {0x40, {0x40}},
                 {0x7F, {0x7F}},
                 {0x80, {0x81, 0x00}},
                 {0x2000, {0xC0, 0x00}},
                 {0x3FFF, {0xFF, 0x7F}},
                 {0x4000, {0x81, 0x80, 0x00}},
                 {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
                 {0x200000, {0x81, 0x80, 0x80, 0x00}},
                 {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
                 {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};  // saturates at the largest delta
    for (const auto& c : cases) {
        // Four bytes are enough for any input, since larger values saturate at 0x0FFFFFFF, which
        // is four groups of seven bits.
        std::uint8_t out[4];
        const int n = SliceMidiFile::writeVariableLength(c.value, out);
        EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.value;
    }
}

TEST(SliceMidiFile, ReadBackByTwoReaders) {
    // Slices out of key order, two sharing a boundary, a pinned one, a gap.
    auto w = slicedWave(44100, 93.5f, {{0, 11025}, {11025, 30000}, {40000, 44100}, {50000, 88200}});
    // A pinned slice is exported like a plain one: loop 2 appears below as note 45.
    w->loops[2].mode = Loop::PinnedSlice;
    auto other = slicedWave(44100, 0, {{100, 200}});
    auto m = MvLib::makeRef<WaveMatrix>();
    Group g(u"Drums");
    g.setLowVelocity(20);
    g.setHighVelocity(100);
    g.setLowKey(40);
    // Keys run against the order of the loops, so the file must be sorted by frame and not by key:
    // loop 0 on key 42 sounds first and loop 3 on key 40 last.
    g.addSplit(Split(*w, 40, 3, 3));
    g.addSplit(Split(*w, 41, 1, 1));
    g.addSplit(Split(*w, 42, 0, 0));
    g.addSplit(Split(*other, 43, 0, 0));  // another wave
    g.addSplit(Split(*m, 44));            // a matrix
    g.addSplit(Split(*w, 45, 2, 2));
    g.addSplit(Split(*w, 46, 7, 7));  // no such loop
    SliceMidiFile f(*w, g, 3);
    EXPECT_EQ(fs::path(MvLib::toUtf8(f.path())).extension(), ".mid");

    // Expected note positions: each delta converted on its own, as the file does.
    const double factor = 93.5 * 960 / (44100.0 * 60);
    // At frame 11025 the note-off of key 42 comes before the note-on of key 41. Keys 43, 44 and 46
    // have no events because their splits do not name a loop of this wave.
    struct Expect {
        std::uint32_t frame;
        int status, note;
    } order[] = {{0, 0x93, 42},     {11025, 0x83, 42}, {11025, 0x93, 41}, {30000, 0x83, 41},
                 {40000, 0x93, 45}, {44100, 0x83, 45}, {50000, 0x93, 40}, {88200, 0x83, 40}};
    std::string want = "6 1 1 960\n";
    std::uint64_t tick = 0;
    std::uint32_t prev = 0;
    std::vector<std::uint64_t> ticks;
    for (const Expect& e : order) {
        // The fraction is dropped at each event, so the losses add up. From frame 11025 the steps
        // of 18975, 10000 and 4100 frames give 643 + 339 + 139 = 1121 ticks, while the 33075
        // frames taken at once amount to 1122.
        tick += std::uint64_t(double(e.frame - prev) * factor);
        prev = e.frame;
        ticks.push_back(tick);
        // Velocity 84 is four fifths of the way from 20 to 100.
        want += MvLib::format8("%02x %d 84 %d\n", e.status, e.note, int(tick));
    }
    want += MvLib::format8("end %d\n", int(tick));
    const auto r = MvTest::python(kReader, {MvLib::toUtf8(f.path())});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);

    const vsthost::MidiFile mf = vsthost::readMidiFile(MvLib::toUtf8(f.path()));
    EXPECT_EQ(mf.format, 1);
    EXPECT_EQ(mf.division, 960);
    ASSERT_EQ(mf.events.size(), std::size(order));
    for (std::size_t i = 0; i < mf.events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mf.events[i].tick, ticks[i]);
        EXPECT_EQ(mf.events[i].bytes[0], order[i].status);
        EXPECT_EQ(mf.events[i].bytes[1], order[i].note);
        // No tempo event: the reader's default 120 BPM places the ticks.
        EXPECT_NEAR(mf.events[i].seconds, double(ticks[i]) / 960 * 0.5, 1e-9);
    }
    EXPECT_DOUBLE_EQ(mf.tempoAt(0), 120.0);
}

TEST(SliceMidiFile, ChannelsAndVelocities) {
    // Channels are zero-based here: 3 gives status 0x93, and 16 gives 0x90 just as 0 does. The
    // velocities fit a point four fifths up the group's range, cut to a whole number: 100 + 0.8 *
    // 27 = 121.6 gives 121. The range 0 to 0 gives 1, because a note-on with velocity 0 means
    // note-off in MIDI.
    struct Case {
        int channel, lowVel, highVel;
        std::uint8_t on, off, velocity;
    } cases[] = {
        {16, 0, 127, 0x90, 0x80, 101},   {3, 0, 127, 0x93, 0x83, 101}, {0, 0, 0, 0x90, 0x80, 1},
        {15, 127, 127, 0x9F, 0x8F, 127}, {1, 10, 20, 0x91, 0x81, 18},  {2, 100, 127, 0x92, 0x82, 121},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel * 1000 + c.lowVel);
        auto w = slicedWave(48000, 120, {{0, 4800}});
        Group g;
        g.setHighVelocity(std::int8_t(c.highVel));
        g.setLowVelocity(std::int8_t(c.lowVel));
        g.addSlices(*w, 0, 127, 1);
        const Bytes b = exported(*w, g, std::uint8_t(c.channel));
        EXPECT_EQ(b, fileOf({0x00, c.on, 0, c.velocity, 0x81, 0x40, c.off, 0,
                             c.velocity}));  // 4800 frames: 192 ticks
    }
}

TEST(SliceMidiFile, EmptyTrackAndTempoFallback) {
    // No slice split of the wave: only the end of the track. A silent wave
    // gives no tempo estimate: 120 BPM, and the wave keeps tempo 0.
    auto w = slicedWave(44100, 0, {{0, 44100}}, 88200);
    Group plain;
    // Loop indices of -1 play the whole wave, so this split has no slice to export.
    plain.addSplit(Split(*w, 0, -1, -1));
    EXPECT_EQ(exported(*w, plain, 0), fileOf({}));
    Group g;
    g.addSlices(*w, 0, 127, 1);
    // The 44100 frames become 1919 ticks, 0x8E 0x7F, as in the worked case at 120 BPM.
    EXPECT_EQ(exported(*w, g, 0), fileOf({0x00, 0x90, 0, 101, 0x8E, 0x7F, 0x80, 0, 101}));
    // The fallback is used for this export only. Storing it would make a guess look like a tempo
    // found in the wave.
    EXPECT_EQ(w->tempo, 0.0f);
}

TEST(SliceMidiFile, TempoEstimateIsKeptByTheWave) {
    // Clicks every half second: the estimate finds a tempo and the wave keeps it.
    const std::uint32_t rate = 44100, frames = rate * 8;
    // Eight seconds of audio give the estimate sixteen clicks to work with, though only the first
    // second is sliced.
    auto w = slicedWave(rate, 0, {{0, rate / 2}, {rate / 2, rate}}, frames);
    // Each click is 200 samples of alternating sign that fade to nothing, at 22050 frame steps,
    // which is 120 beats per minute.
    for (std::uint32_t f = 0; f < frames; f += rate / 2)
        for (std::uint32_t k = 0; k < 200 && f + k < frames; ++k)
            *w->samples.sampleAt(0, f + k) = (k % 2 ? 0.9f : -0.9f) * float(200 - k) / 200;
    Group g;
    g.addSlices(*w, 0, 127, 1);
    const Bytes b = exported(*w, g, 0);
    ASSERT_GT(w->tempo, 0.0f);
    // The estimate need not be exactly 120, so the ticks come from the tempo the export left in
    // the wave. Both slices have the same length and share this delta.
    const auto ticks = std::uint32_t(double(rate / 2) * (double(w->tempo) * 960 / (rate * 60.0)));
    std::uint8_t vlq[4];
    const int n = SliceMidiFile::writeVariableLength(ticks, vlq);
    Bytes events{0x00, 0x90, 0, 101};
    events.insert(events.end(), vlq, vlq + n);
    // The second note starts where the first ends, so its delta is 0 and the note-off stays in
    // front.
    events.insert(events.end(), {0x80, 0, 101, 0x00, 0x90, 1, 101});
    events.insert(events.end(), vlq, vlq + n);
    events.insert(events.end(), {0x80, 1, 101});
    EXPECT_EQ(b, fileOf(events));
    EXPECT_NEAR(w->tempo, 120.0f, 1.0f);
}

TEST(SliceMidiFile, NameIsOneSafeComponentAndTheFileGoesWithTheObject) {
    // Each separator, reserved character or line break becomes one underscore, so the six
    // characters of the third group name give six. Dots stay, and an empty wave name still leaves
    // the hyphen.
    struct {
        const char16_t *wave, *group, *name;
    } cases[] = {
        {u"Loop1", u"Drums", u"Loop1-Drums.mid"},
        {u"a/b", u"..\\..\\x", u"a_b-.._.._x.mid"},
        {u"C:", u"*?<>|\"", u"C_-______.mid"},
        {u"", u"line\nbreak", u"-line_break.mid"},
    };
    for (const auto& c : cases) EXPECT_EQ(SliceMidiFile::fileName(c.wave, c.group), c.name);

    auto w = slicedWave(44100, 120, {{0, 100}});
    w->name = u"../up";
    Group g(u"G/H");
    g.addSlices(*w, 0, 127, 1);
    // Declared outside the block so that the path outlives the object that removes the file.
    std::string path;
    {
        SliceMidiFile f(*w, g, 0);
        path = MvLib::toUtf8(f.path());
        const fs::path p(path);
        EXPECT_TRUE(fs::is_regular_file(p));
        EXPECT_EQ(p.parent_path(), fs::temp_directory_path());
        // Only the start of the name is compared, which leaves room for more text after the two
        // names in the real file.
        EXPECT_EQ(p.filename().string().rfind(".._up-G_H", 0), 0u) << path;
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(SliceMidiFile, FluidsynthPlaysTheSlices) {
    const fs::path font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!fs::exists(font)) GTEST_SKIP() << "no SoundFont";
    // Without a tempo event the file plays at 120 BPM, the wave's tempo here:
    // notes at 0 s and 1 s, each a quarter of a second long.
    auto w = slicedWave(48000, 120, {{0, 12000}, {48000, 60000}});
    Group g;
    g.setLowKey(60);
    g.addSlices(*w, 60, 127, 12);
    SliceMidiFile f(*w, g, 0);
    MvTest::TempDir out;
    const auto wav = (out / "render.wav").string();
    const auto r = MvTest::run(
        {"fluidsynth", "-ni", "-g", "1", "-r", "48000", "-F", wav, font.string(), MvLib::toUtf8(f.path())});
    ASSERT_EQ(r.status, 0) << r.err;
    // Compares loudness in three windows: the first note must be heard, the gap before the second
    // must fall below a quarter of it, and the second must rise to over twice the gap. The gap is
    // measured from 0.7 s, well after the note-off at 0.25 s, so that the release can die away.
    const auto py = MvTest::python(R"(
import sys, wave, numpy as np
w = wave.open(sys.argv[1])
x = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, w.getnchannels()).astype(float)
rate = w.getframerate()
def rms(a, b): return float(np.sqrt(np.mean(x[int(a * rate):int(b * rate)] ** 2)))
print('%d %d %d' % (rms(0.0, 0.2) > 100, rms(0.7, 0.98) < rms(0.0, 0.2) / 4, rms(1.0, 1.2) > 2 * rms(0.7, 0.98)))
)",
                                   {wav});
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out, "1 1 1\n");
}
