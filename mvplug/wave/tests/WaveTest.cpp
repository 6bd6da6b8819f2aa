/*
 * Checks the in-memory side of sound items and waves: names and paths, root key folding, loop
 * clamping, copying and moving, and what counts as modified. Most tests build a small wave
 * directly and compare it with a copy or with its saved info. Those that depend on a real file
 * write it to a temporary folder first, because the modified state looks at the disk as well as at
 * the object.
 */
#include "WaveFixtures.h"
#include "mvlib/ByteReader.h"
#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace WaveTest;
using MvPlug::Loop;
using MvPlug::RootInfo;
using MvPlug::SampleBuffer;
using MvPlug::SoundItem;
using MvPlug::Wave;

namespace {

// Channel 0 rises from 0 towards 1 and channel 1 from -1 towards 0, so no sample has the same
// value in both. With zero frames the inner loop never runs, and the division by frames is not
// reached.
Wave smallWave(std::uint32_t frames = 400, std::uint8_t channels = 2) {
    SampleBuffer b(frames, channels);
    for (unsigned c = 0; c < channels; ++c)
        for (std::uint32_t i = 0; i < frames; ++i)
            *b.sampleAt(std::uint8_t(c), i) = float(i) / frames - float(c);
    return Wave(std::move(b), 48000, 16, 2, Wave::TagWave, 60, 0, 0, nullptr, -1);
}

}  // namespace

TEST(SoundItem, NameOrPath) {
    SoundItem item(u"C:\\Samples\\Kick 01.wav", 5, 6);
    EXPECT_EQ(item.name, u"Kick 01");
    EXPECT_FALSE(item.path().empty());
    EXPECT_EQ(item.fileInfo.time, 5u);
    EXPECT_EQ(item.fileInfo.size, 6u);
    SoundItem plain(u"Kick", 0, 0);
    EXPECT_EQ(plain.name, u"Kick");
    EXPECT_TRUE(plain.path().empty());
    // Four UTF-16 units of two bytes each.
    EXPECT_EQ(plain.memUsage(), 8u);

    SoundItem moved(u"D:/a/kick.wav", 1, 1);
    moved.name = u"snare";
    moved.syncPathToName();
    std::string path = MvLib::toUtf8(moved.path());
    ASSERT_GE(path.size(), 10u);
    // Syncing replaces the whole last path component, extension included: kick.wav becomes snare,
    // not snare.wav. The drive and the recorded file time stay.
    EXPECT_EQ(path.substr(path.size() - 5), "snare");
    EXPECT_EQ(path.substr(0, 2), "D:");
    EXPECT_NE(path.find_first_of("\\/", path.size() - 6), std::string::npos);
    EXPECT_EQ(moved.fileInfo.time, 1u);

    SoundItem copy(item);
    // A copy is a new object with its own reference count, but assignment does carry over the
    // modification count, as the last check shows.
    EXPECT_EQ(copy.refCount(), 1);
    EXPECT_EQ(copy.name, item.name);
    item.touch();
    copy = item;
    EXPECT_EQ(copy.modCount(), 1);
}

TEST(SoundItem, ModifiedWhenTheFileChanges) {
    MvTest::TempDir dir;
    auto p = dir / "a.txt";
    MvTest::writeFile(p, std::string("abc"));
    SoundItem item(MvLib::fromUtf8(p.string()), 0, 0);
    EXPECT_EQ(item.name, u"a");
    // The item was built with time 0 and size 0, yet these don't count as a difference from the
    // real file.
    EXPECT_FALSE(item.isModified());
    item.touch();
    EXPECT_TRUE(item.isModified());
    item.clearModified();
    // The new text is one byte longer, so the size differs even if both writes fall within the
    // same file time step.
    MvTest::writeFile(p, std::string("abcd"));
    EXPECT_TRUE(item.isModified());
    // Setting the same path again takes the file's present state as the new reference.
    item.setPath(MvLib::fromUtf8(p.string()));
    EXPECT_FALSE(item.isModified());
    std::filesystem::remove(p);
    EXPECT_TRUE(item.isModified());
}

TEST(Wave, FoldFine) {
    struct Case {
        // The cases fit one rule: shift = fine / 50, cut toward zero, is added to the key, and 100
        // * shift is taken from the fine tune. For 60 and -127 the shift is -2, giving 58 and 73,
        // still 5873 cents in total. At 0, 127 and the unset key 255 the key stays put while the
        // fine tune is shifted all the same, so the total changes there.
        int root, fine, outRoot, outFine;
    } cases[] = {{60, 60, 61, -40},   {60, 49, 60, 49},    {60, -50, 59, 50}, {60, 100, 62, -100},
                 {127, 60, 127, -40}, {255, 60, 255, -40}, {0, -60, 0, 40},   {60, -127, 58, 73}};
    for (auto& c : cases) {
        RootInfo r;
        r.rootKey = std::uint8_t(c.root);
        r.fineTune = std::int8_t(c.fine);
        r.foldFine();
        EXPECT_EQ(r.rootKey, c.outRoot) << c.root << " " << c.fine;
        EXPECT_EQ(r.fineTune, c.outFine) << c.root << " " << c.fine;
    }
}

TEST(Wave, ClampLoop) {
    Wave w = smallWave(400);
    struct Case {
        // The start is limited to the 400 frames first, then the end to the range from that start
        // to 400. So 500 to 150 becomes 400 to 400, and a reversed loop such as 300 to 200
        // collapses to an empty one at its start. Name and type pass through untouched.
        std::uint32_t s, e, outS, outE;
    } cases[] = {{10, 500, 10, 400}, {500, 450, 400, 400}, {300, 200, 300, 300},
                 {0, 400, 0, 400},   {5, 6, 5, 6},         {500, 150, 400, 400}};
    for (auto& c : cases) {
        Loop l = w.clampLoop(Loop("nine char", c.s, c.e, Loop::Slice));
        EXPECT_EQ(l, Loop("nine char", c.outS, c.outE, Loop::Slice)) << c.s << "-" << c.e;
    }
    // An index past the last loop yields the shared empty loop instead of failing.
    EXPECT_EQ(w.loopAt(0), Loop::none);
    w.loops.push_back(Loop("a", 1, 2, Loop::Forward));
    EXPECT_EQ(w.loopAt(0), Loop("a", 1, 2, Loop::Forward));
    EXPECT_FALSE(w.hasSlices());
    w.loops.push_back(Loop("b", 1, 2, Loop::PinnedSlice));
    EXPECT_TRUE(w.hasSlices());
}

TEST(Wave, NoneWave) {
    Wave& none = Wave::none();
    EXPECT_EQ(&none, &Wave::none());
    EXPECT_EQ(none.name, u"<none>");
    EXPECT_EQ(none.path(), MvLib::FS::FileInfo(u"<none>").path);  // sanitised like every path
    EXPECT_EQ(none.sampleRate, 44100u);
    // The saved info doesn't match the wave's own rate, yet the shared none wave must still report
    // itself unmodified.
    EXPECT_EQ(none.savedInfo.sampleRate, 0u);
    EXPECT_EQ(none.rootKey, 255);
    EXPECT_EQ(none.bitDepth, 32);
    EXPECT_EQ(none.sampleKind, 3);
    EXPECT_EQ(none.formatTag, 0u);
    EXPECT_TRUE(none.samples.isShared());
    EXPECT_FALSE(none.isModified());
    Wave other;
    EXPECT_TRUE(other.isModified());  // same contents, but not the shared one
}

TEST(Wave, CopyMoveAndEquality) {
    Wave a = smallWave(100, 2);
    a.loops = {Loop("x", 1, 5, Loop::Forward)};
    // Copies only the descriptive part of the wave, not its samples.
    a.savedInfo = a;
    auto container = MvLib::makeRef<MvLib::RefCounted>();
    a.container = container;
    Wave b(a);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.samples.data, b.samples.data);
    // One reference each from the local variable, a and b; copying a wave shares its container but
    // duplicates the samples.
    EXPECT_EQ(container->refCount(), 3);
    b.touch();
    b.containerIndex = 7;
    EXPECT_EQ(a, b);  // modification count and container index are not compared
    *b.samples.sampleAt(1, 99) = 9;
    EXPECT_NE(a, b);
    b = a;
    EXPECT_EQ(a, b);
    b.loops[0].end = 6;
    EXPECT_NE(a, b);
    b = a;
    b.tempo = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(b, b);  // a NaN tempo is unequal

    Wave c(std::move(b));
    // A moved-from wave falls back to the static sample area and gives up its container, so it can
    // still be queried or assigned.
    EXPECT_TRUE(b.samples.isShared());
    EXPECT_EQ(b.container.get(), nullptr);
    EXPECT_EQ(c.container.get(), container.get());
    Wave d = smallWave(3, 1);
    d = std::move(c);
    EXPECT_EQ(d.frames(), 100u);
    EXPECT_TRUE(c.samples.isShared());

    // Empty waves share the static area through every copy and move.
    Wave e = smallWave(0, 1);
    Wave f(e), g(std::move(e));
    f = g;
    EXPECT_TRUE(f.samples.isShared());
    EXPECT_TRUE(g.samples.isShared());
}

TEST(Wave, ModifiedAgainstItsSavedInfo) {
    Wave w = smallWave(10, 1);
    w.savedInfo = w;
    EXPECT_FALSE(w.differsFromFile());
    EXPECT_TRUE(w.isModified());  // no file behind it
    // Each change is undone before the next, so every check rests on a single difference.
    w.rootKey = 61;
    EXPECT_TRUE(w.differsFromFile());
    w.rootKey = 60;
    w.loops.push_back(Loop("x", 0, 1, Loop::Forward));
    EXPECT_TRUE(w.differsFromFile());
    w.loops.clear();
    w.formatTag = Wave::TagUnknown;
    EXPECT_TRUE(w.differsFromFile());

    MvTest::TempDir dir;
    smallWave(10, 1).save(MvLib::fromUtf8((dir / "w.wav").string()));
    Wave loaded = loadPath(dir / "w.wav");
    EXPECT_FALSE(loaded.isModified());
    loaded.end = 5;
    EXPECT_TRUE(loaded.isModified());
}

TEST(Wave, MemUsageAndSizes) {
    Wave w = smallWave(100, 2);
    w.loops.resize(3, Loop(0, 1, Loop::Forward));
    // The sample part is 4 bytes for each of 100 * 2 floats, 800 in all.
    EXPECT_EQ(w.memUsage(), 4u * 100 * 2 + 24u * 12);
    // The largest byte count that fits in 32 bits passes, and one more throws.
    EXPECT_NO_THROW(Wave::checkSize(0xFFFFFFFFull));
    try {
        Wave::checkSize(0x100000000ull);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Wave data to large");
    }
    struct Case {
        double x;
        int expected;
    } cases[] = {{0.5, 1},       {-0.5, -1},       {1.49, 1},       {-1.5, -2},
                 {40000, 32767}, {-40000, -32768}, {32767.4, 32767}};
    for (auto& c : cases) EXPECT_EQ(Wave::clampRound(c.x, -32768, 32767), c.expected) << c.x;
    // Rounds and clamps without scaling, so 1.0 is the integer 1 and not full scale.
    EXPECT_EQ(Wave::toInt16(1.0f), 1);
    EXPECT_EQ(Wave::toInt16(-70000.0f), -32768);
}

TEST(Wave, EmbeddedImageAndBufferConstructor) {
    MvTest::TempDir dir;
    Wave src = smallWave(20, 1);
    src.fineTune = 30;
    src.loops = {Loop("l", 2, 4, Loop::Backward)};
    src.save(MvLib::fromUtf8((dir / "e.wav").string()));
    auto bytes = MvTest::readFile(dir / "e.wav");
    MvLib::IO::ByteReader r(bytes.data(), bytes.size());
    Wave embedded(u"Embedded", 3, 4, r);
    EXPECT_EQ(embedded.name, u"Embedded");
    EXPECT_EQ(embedded.fileInfo.time, 3u);
    EXPECT_EQ(embedded.loops, src.loops);
    // The cast limits the comparison to the descriptive part, which is all that the saved info
    // holds.
    EXPECT_EQ(embedded.savedInfo, static_cast<const MvPlug::WaveInfo&>(embedded));
    EXPECT_EQ(embedded.samples.frames, 20u);

    // The buffer constructor folds the fine tune.
    Wave folded(SampleBuffer(4, 1), 8000, 16, 2, Wave::TagUnknown, 60, 70, 0, nullptr, 3);
    // 60 with +70 is 6070 cents, the same as 61 with -30.
    EXPECT_EQ(folded.rootKey, 61);
    EXPECT_EQ(folded.fineTune, -30);
    EXPECT_EQ(folded.end, 4u);
    EXPECT_EQ(folded.containerIndex, 3);
    // This constructor leaves the saved info at its defaults, so the wave counts as modified from
    // the start.
    EXPECT_EQ(folded.savedInfo.rootKey, 255);
    EXPECT_TRUE(folded.isModified());
}
