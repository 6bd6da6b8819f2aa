// Releasing undo steps never frees what a voice plays: a render thread keeps
// a note of a group that a step removed while the step leaves the queue.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;

namespace {

// Takes a group out of its program and keeps the only reference to it. It
// stops no voice of its own: the queue's release must.
class RemoveGroup : public UiAction {
  public:
    RemoveGroup(Program& p, Group& g) : UiAction(Edit::GroupList), program(&p), group(&g) {}
    void apply(Editor& e) override {
        Zelvic::Lock lock(e.engine());
        std::erase(program->groups(), group);
    }
    void revert(Editor& e) override {
        Zelvic::Lock lock(e.engine());
        program->groups().push_back(group);
    }
    const char16_t* name() const override { return u"Remove group"; }
    Program* program;
    MvLib::SharedRef<Group> group;
};

struct Rendering {
    explicit Rendering(Zelvic& z) : z(z), thread([this] { run(); }) {}
    ~Rendering() {
        stop = true;
        thread.join();
    }
    void run() {
        EngineTest::Render r(64);
        r.record = false;
        while (!stop) {
            Zelvic::Lock lock(z);
            r.block(z, 64);
            ++blocks;
        }
    }
    void waitBlocks(int n) {
        const int until = blocks + n;
        while (blocks < until) std::this_thread::yield();
    }
    Zelvic& z;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread thread;
};

bool playsGroup(Zelvic& z, const Group* g) {
    Zelvic::Lock lock(z);
    for (Voice* v = z.voicesBegin(); v != z.activeVoiceEnd(); ++v)
        if (v->isActive() && v->group == g) return true;
    return false;
}

}  // namespace

TEST(VoiceRelease, TrimmedStepStopsTheVoicesOfWhatItHeld) {
    for (int size : {0, 1}) {
        UiTest::Fixture f;
        Zelvic& z = *f.plugin;
        z.settings().undoQueueSize = size;
        auto wave = EngineTest::sineWave(220, 44100);
        MvPlug::Loop loop;
        loop.start = 1000;
        loop.end = 41000;
        loop.mode = MvPlug::Loop::Forward;
        wave->loops.push_back(loop);
        auto bound = EngineTest::install(z, *wave, 0);
        bound.group->clearSplits();
        bound.group->addWaveSplit(*wave, 0);
        // A second program on channel 1 keeps sounding throughout.
        auto other = MvLib::makeRef<Program>(u"Other");
        auto otherGroup = MvLib::makeRef<Group>(u"Kept");
        otherGroup->addWaveSplit(*wave, 0);
        other->addGroup(otherGroup.get());
        {
            Zelvic::Lock lock(z);
            z.addProgram(other.get());
            bound.performance->addSlot(
                MvLib::makeRef<ProgramSlot>(std::uint8_t(1), other.get(), std::uint8_t(0)).get());
        }
        Rendering render(z);
        z.sendNoteOn(0, 60, 100);
        z.sendNoteOn(1, 64, 100);
        render.waitBlocks(4);
        Group* doomed = bound.group.get();
        ASSERT_TRUE(playsGroup(z, doomed)) << size;
        ASSERT_TRUE(playsGroup(z, otherGroup.get())) << size;
        {
            auto step = MvLib::makeRef<RemoveGroup>(*bound.program, *doomed);
            bound.group.reset();
            f.editor.perform(step.get());
        }
        if (size == 1) {
            // Still undoable: the voice may go on.
            EXPECT_EQ(f.editor.undoActions().size(), 1u);
            int v = 0;
            UiTest::Log log;
            f.editor.perform(MvLib::makeRef<UiTest::IntAction>(log, "next", v, 1).get());
        }
        EXPECT_EQ(f.editor.undoActions().size(), std::size_t(size));
        // The group is freed; the render thread goes on without touching it.
        render.waitBlocks(8);
        EXPECT_FALSE(playsGroup(z, doomed)) << size;
        EXPECT_TRUE(playsGroup(z, otherGroup.get())) << size;
    }
}
