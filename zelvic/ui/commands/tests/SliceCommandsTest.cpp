// Slicing the current wave, laying its slices out over the keyboard and
// deleting them with their layout groups, each one undo step.
#include <gtest/gtest.h>

#include "mvlib/Text.h"
#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/tests/UndoFrame.h"

using namespace ZV;
using namespace ZV::Ui;
using MvPlug::Loop;
using UiTest::BankState;
using UiTest::UndoFrame;

namespace {

using Lock = MvPlug::AudioPlugin::Lock;

// One undo step that undo and redo walk back and forth; leaves the result.
void oneStep(UndoFrame& f, const std::function<void()>& command) {
    const BankState before = f.state();
    const auto queued = f.e.undoActions().size();
    command();
    ASSERT_EQ(f.e.undoActions().size(), queued + 1) << "one step";
    const BankState after = f.state();
    f.e.undo();
    EXPECT_TRUE(f.state() == before) << "undo";
    f.e.redo();
    EXPECT_TRUE(f.state() == after) << "redo";
}

// The frame with an empty third program made current and the plain wave
// cut into count even slices.
struct SliceFrame : UndoFrame {
    explicit SliceFrame(unsigned count, std::vector<std::pair<int, int>> taken = {}) {
        program = MvLib::makeRef<Program>(u"P2");
        program->clearGroups();
        for (auto [lo, hi] : taken) {
            auto g = MvLib::makeRef<Group>(u"taken");
            g->setWave(*waves[0]);
            g->setLowKey(std::int8_t(lo));
            g->setHighKey(std::int8_t(hi));
            program->addGroup(g.get());
        }
        {
            Lock lock(z);
            z.addProgram(program.get());
        }
        z.settings().fixedKeyRange = 1;
        e.programs.selectItem(program.get(), true);
        selectWaves({2}, 2);
        e.slice(count);
    }
    MvLib::SharedRef<Program> program;
    Group& added() { return *program->groups().back(); }
};

}  // namespace

TEST(SliceCommands, SliceEvenlyIsOneStep) {
    UndoFrame f;
    f.selectWaves({2}, 2);
    oneStep(f, [&] { f.e.slice(8u); });
    EXPECT_EQ(f.waves[2]->loops.size(), 8u);
    EXPECT_TRUE(isSliceMode(f.waves[2]->loops[0]));
}

TEST(SliceCommands, LayoutInAnEmptyProgram) {
    SliceFrame f(8);
    ASSERT_EQ(f.waves[2]->loops.size(), 8u);
    ASSERT_EQ(f.e.currentProgram, f.program.get());
    oneStep(f, [&] { f.e.layoutSlices(48, 127); });
    ASSERT_EQ(f.program->groups().size(), 1u);
    Group& g = f.added();
    EXPECT_EQ(g.name, u"plain");
    EXPECT_EQ(g.tuning, TuningFixed);
    ASSERT_EQ(g.splits().size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(g.splits()[std::size_t(i)].key, 48 + i);
        EXPECT_EQ(g.splits()[std::size_t(i)].sustainLoop, i);
    }

    // Laid out again: the same group from its own low key, whatever range.
    oneStep(f, [&] { f.e.layoutSlices(0, 10); });
    EXPECT_EQ(f.program->groups().size(), 1u) << "no group added";
    EXPECT_EQ(f.added().splits()[0].key, 48);
}

TEST(SliceCommands, ATakenRangeMovesTheStartToTheNextC) {
    SliceFrame f(4, {{48, 50}});
    oneStep(f, [&] { f.e.layoutSlices(48, 71); });
    ASSERT_EQ(f.program->groups().size(), 2u);
    EXPECT_EQ(f.added().splits()[0].key, 60);
    EXPECT_TRUE(f.e.asked.empty());
}

TEST(SliceCommands, NoRoomAsksAndYesOverlapsFromTheLowKey) {
    for (int answer : {1, 0}) {
        SliceFrame f(20, {{48, 50}});
        f.e.answers = {answer};
        const BankState before = f.state();
        f.e.layoutSlices(48, 59);
        ASSERT_EQ(f.e.asked.size(), 1u);
        EXPECT_EQ(f.e.asked[0], u"No room for slice layout");
        EXPECT_EQ(
            f.e.texts[0],
            u"Not enough free space available in the keyboard range C3-B3. Create overlapping mapping?");
        if (answer == 1) {
            EXPECT_TRUE(f.state() == before) << "no changes nothing";
            continue;
        }
        ASSERT_EQ(f.program->groups().size(), 2u);
        EXPECT_EQ(f.added().splits()[0].key, 48) << "from the range's low key";
    }
}

TEST(SliceCommands, DeleteAllSlicesTakesTheLayoutGroupsAlong) {
    UndoFrame f;
    Group* layout = f.groups[3].get();  // P1's layout of the sliced wave
    f.selectSlot(0, 1);
    f.selectWaves({1}, 1);
    oneStep(f, [&] { f.e.deleteSlices(); });
    EXPECT_TRUE(f.waves[1]->loops.empty());
    ASSERT_EQ(f.programs[1]->groups().size(), 1u);
    EXPECT_NE(f.programs[1]->groups()[0].get(), layout);
    EXPECT_TRUE(f.e.groups.empty());
    f.e.undo();
    ASSERT_EQ(f.programs[1]->groups().size(), 2u);
    EXPECT_EQ(f.programs[1]->groups()[1].get(), layout) << "the very same group";
    EXPECT_EQ(f.waves[1]->loops.size(), 3u);
    EXPECT_TRUE(f.e.groups.empty());

    // Without slices: nothing recorded.
    f.selectWaves({2}, 2);
    const auto queued = f.e.undoActions().size();
    f.e.deleteSlices();
    EXPECT_EQ(f.e.undoActions().size(), queued);
}

TEST(SliceCommands, SliceByOnsetsIsOneStep) {
    UndoFrame f;
    // Four clicks 0.3 s apart from 0.1 s on, written by sox.
    const auto path = f.dir / "clicks.wav";
    MvTest::sox({"-n",  "-r", "44100",       "-b",     "32",    "-e",     "floating-point",
                 "-c",  "1",  path.string(), "synth",  "0.004", "square", "1500",
                 "pad", "0",  "0.296",       "repeat", "3",     "pad",    "0.1",
                 "0.3"});
    auto clicks = MvLib::SharedRef<MvPlug::Wave>::adopt(new MvPlug::Wave(MvLib::fromUtf8(path.string())));
    // A tempo from the file: the slicer leaves it, and undo does not record it.
    clicks->flags |= MvPlug::Wave::TempoFromFile;
    clicks->tempo = 97.0f;
    {
        Lock lock(f.z);
        f.z.addWave(clicks.get());
    }
    f.e.waves.selectItem(clicks.get(), true);
    oneStep(f, [&] { f.e.slice(0.0f, 0u); });
    ASSERT_EQ(clicks->loops.size(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(clicks->loops[i].mode, Loop::Slice);
        const std::uint32_t click = 4410 + i * 13230;
        EXPECT_LE(clicks->loops[i].start, click + 128);
        EXPECT_GE(clicks->loops[i].start + 700, click);
    }
    // Without a real wave both forms do nothing.
    f.e.waves.clear();
    const auto queued = f.e.undoActions().size();
    f.e.slice(4u);
    f.e.slice(0.0f, 0u);
    EXPECT_EQ(f.e.undoActions().size(), queued);
    EXPECT_TRUE(MvPlug::Wave::none().loops.empty());
}
