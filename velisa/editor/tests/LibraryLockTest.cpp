// The patch list changes under its lock while program changes arrive on the
// audio thread: a change that meets the lock waits for the next block.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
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

TEST_F(LibraryLock, TheEditorLoadsPatchesWhileBlocksRenderOnTheAudioThread) {
    // Each patch brings its tempo, which every block reads.
    for (int i = 0; i < 20; ++i) lib.categories[0].patches[std::size_t(i)].globals[8] = 90.0f + float(i);
    const uint8_t keepTempo = VelisaShared::config().keepTempo;
    VelisaShared::config().keepTempo = 0;
    ASSERT_TRUE(editor->open(VelisaEditorRig::kParent));
    editor->selectCategory(0);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < 1500; ++i) {
            // Voices for the loads to stop.
            if (i % 50 == 0) synth->handleMidiMessage(0, 0x90, 60 + i % 12, 100);
            block();
        }
        done = true;
    });
    int loads = 0;
    while (!done) editor->selectPatch(loads++ % 20, true, false);
    audio.join();
    EXPECT_GT(loads, 0);
    editor->selectPatch(7, true, false);
    EXPECT_STREQ(synth->getPartName(0), "P7");
    EXPECT_FLOAT_EQ(synth->getParameterValue(18), 1.0f);
    EXPECT_FALSE(synth->followsHostTempo());
    EXPECT_DOUBLE_EQ(synth->programTempo(), 97.0);
    block();
    EXPECT_DOUBLE_EQ(synth->tempo(), 97.0);
    editor->close();
    VelisaShared::config().keepTempo = keepTempo;
}

}  // namespace
