// The patch list changes under its lock while program changes arrive on the
// audio thread: a change that meets the lock waits for the next block. The
// editor's loads run whole between two blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "velisa/editor/tests/EditorRig.h"
#include "velisa/files/VelisaPatches.h"

namespace {

class LibraryLock : public VelisaEditorRig::Rig {
  protected:
    void SetUp() override {
        Rig::SetUp();
        saved = lib.categories;
        std::memcpy(savedIndex, lib.categoryIndex, sizeof savedIndex);
        lib.categories.clear();
        PatchCategory c;
        c.number = 0;
        for (int i = 0; i < 20; ++i) c.patches.push_back(patch(i));
        lib.categoryIndex[0] = 0;
        lib.categories.push_back(std::move(c));
        synth->setSampleRate(44100.0f);
        synth->resume();
    }
    void TearDown() override {
        lib.categories = saved;
        std::memcpy(lib.categoryIndex, savedIndex, sizeof savedIndex);
        Rig::TearDown();
    }
    static PatchRecord patch(int i) {
        PatchRecord p;
        std::snprintf(p.name, sizeof p.name, "P%d", i);
        p.parts.resize(1);
        std::snprintf(p.parts[0].name, 24, "P%d", i);
        p.parts[0].values.assign(727, 0.5f);
        p.parts[0].values[1] = 1.0f;
        p.parts[0].values[2] = 0.0f;
        p.globals.assign(9, 0.0f);
        return p;
    }
    void block() {
        float* outs[4] = {buffers[0], buffers[1], buffers[2], buffers[3]};
        synth->render(outs, 64);
    }
    VelisaPatchLibrary& lib = velisaPatches();
    std::vector<PatchCategory> saved;
    int savedIndex[kVelisaMaxCategories] = {};
    float buffers[4][64] = {};
};

TEST_F(LibraryLock, AProgramChangeWaitsForTheListAndIsNotLost) {
    synth->handleMidiMessage(0, 0xC0, 3, 0);
    EXPECT_STREQ(synth->getPartName(0), "P3");
    {
        std::lock_guard<std::mutex> g(velisaPatchLock());
        synth->handleMidiMessage(0, 0xC0, 5, 0);
        synth->handleMidiMessage(1, 0xC0, 6, 0);
        block();
        EXPECT_STREQ(synth->getPartName(0), "P3") << "nothing read while the list changes";
    }
    block();
    EXPECT_STREQ(synth->getPartName(0), "P5");
    EXPECT_STREQ(synth->getPartName(1), "P6");
    // A later change on the same channel replaces the waiting one.
    {
        std::lock_guard<std::mutex> g(velisaPatchLock());
        synth->handleMidiMessage(0, 0xC0, 8, 0);
        synth->handleMidiMessage(0, 0xC0, 9, 0);
    }
    block();
    EXPECT_STREQ(synth->getPartName(0), "P9");
}

TEST_F(LibraryLock, EditsOnTheEditorThreadBesideProgramChangesOnTheAudioThread) {
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < 3000; ++i) {
            synth->handleMidiMessage(0, 0xC0, i % 20, 0);
            block();
        }
        done = true;
    });
    // The editor's edits: a patch added at the end and taken away again, the
    // category sorted; each reallocates or reorders what a reader walks.
    int edits = 0;
    while (!done) {
        std::lock_guard<std::mutex> g(velisaPatchLock());
        auto& patches = lib.categories[0].patches;
        patches.push_back(patch(99));
        patches.shrink_to_fit();
        lib.sortCategory(0);
        patches.erase(patches.begin());
        patches.shrink_to_fit();
        ++edits;
    }
    audio.join();
    EXPECT_GT(edits, 0);
    synth->handleMidiMessage(0, 0xC0, 7, 0);
    block();
    EXPECT_STREQ(synth->getPartName(0), lib.categories[0].patches[7].name);
}

// Every block asks the host for the time under the instance lock; this host
// checks there that part 1's name and the program's tempo come from one
// patch ("P<i>" brings 90 + i BPM), which holds only when a load is whole.
struct WholeLoadHost {
    static inline std::atomic<Velisa*> synth{nullptr};
    static inline std::atomic<int> checked{0}, torn{0};
    static intptr_t call(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
        Velisa* v = synth.load();
        if (opcode != vst2::audioMasterGetTime || !v) return 0;
        const char* name = v->getPartName(0);
        if (name[0] != 'P' || v->programTempo() != 90.0 + std::atoi(name + 1)) ++torn;
        ++checked;
        return 0;
    }
};

TEST_F(LibraryLock, TheEditorsLoadIsWholeToBlocksRenderingOnTheAudioThread) {
    for (int i = 0; i < 20; ++i) lib.categories[0].patches[std::size_t(i)].globals[8] = 90.0f + float(i);
    const uint8_t keepTempo = VelisaShared::config().keepTempo;
    VelisaShared::config().keepTempo = 0;
    auto own = std::make_unique<Velisa>(WholeLoadHost::call);
    ASSERT_TRUE(own->constructed());
    auto* ed = new VelisaEditor(own.get());  // the synthesizer owns it
    own->setSampleRate(44100.0f);
    own->resume();
    ASSERT_TRUE(ed->open(VelisaEditorRig::kParent));
    ed->selectCategory(0);
    ed->selectPatch(0, true, false);
    WholeLoadHost::checked = WholeLoadHost::torn = 0;
    WholeLoadHost::synth = own.get();
    std::atomic<bool> done{false};
    std::thread audio([&] {
        float b[4][64] = {};
        float* outs[4] = {b[0], b[1], b[2], b[3]};
        for (int i = 0; i < 1500; ++i) {
            // Voices for the loads to stop.
            if (i % 50 == 0) own->handleMidiMessage(0, 0x90, 60 + i % 12, 100);
            own->processReplacing(nullptr, outs, 64);
        }
        done = true;
    });
    int loads = 0;
    while (!done) ed->selectPatch(++loads % 20, true, false);
    audio.join();
    WholeLoadHost::synth = nullptr;
    EXPECT_GT(loads, 1);
    EXPECT_EQ(WholeLoadHost::checked.load(), 1500);
    EXPECT_EQ(WholeLoadHost::torn.load(), 0) << "a block ran in the middle of a load";
    ed->selectPatch(7, true, false);
    EXPECT_STREQ(own->getPartName(0), "P7");
    EXPECT_FLOAT_EQ(own->getParameterValue(18), 1.0f);
    EXPECT_DOUBLE_EQ(own->programTempo(), 97.0);
    ed->close();
    own.reset();
    VelisaShared::config().keepTempo = keepTempo;
}

}  // namespace
