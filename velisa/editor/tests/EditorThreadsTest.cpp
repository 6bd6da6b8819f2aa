// The editor beside a host's other threads: the audio thread automates all
// 128 host slots, changes programs and plays notes while the editor opens,
// idles, is clicked through its pages and parts and closes, and a third
// thread saves and restores the program. Run under ThreadSanitizer too:
// the editor reads what the engine published, never the live program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "velisa/editor/tests/EditorRig.h"
#include "velisa/files/VelisaPatches.h"

namespace {

using namespace VSTGUI;
namespace W = Sys::Win;
using VelisaEditorRig::kParent;
using VelisaEditorRig::kPart;

class EditorThreads : public VelisaEditorRig::Rig {
  protected:
    void SetUp() override {
        Rig::SetUp();
        saved = lib.categories;
        std::memcpy(savedIndex, lib.categoryIndex, sizeof savedIndex);
        lib.categories.clear();
        PatchCategory c;
        c.number = 0;
        for (int i = 0; i < 8; ++i) {
            PatchRecord p;
            std::snprintf(p.name, sizeof p.name, "P%d", i);
            p.parts.resize(1);
            std::snprintf(p.parts[0].name, 24, "Part%d", i);
            p.parts[0].values.assign(727, 0.1f * float(i % 10));
            p.parts[0].values[1] = 1.0f;
            p.parts[0].values[0] = i % 2 ? 1.0f : 0.0f;  // drum and melody in turn
            p.globals.assign(9, 0.0f);
            c.patches.push_back(p);
        }
        lib.categoryIndex[0] = 0;
        lib.categories.push_back(std::move(c));
        // The host's slots: the globals (the page among them), the strips'
        // values of every part and the first part's layer.
        int slot = 0;
        for (int i = 0; i < 17; ++i) VelisaShared::setAutomationSlot(slot++, i + 1);
        for (int p = 0; p < 16; ++p)
            for (int local : {17, 18, 20, 21, 24})
                VelisaShared::setAutomationSlot(slot++, local + kPart * p + 1);
        for (int local = 698; slot < kVelisaAutomationSlots; ++local)
            VelisaShared::setAutomationSlot(slot++, local + 1);
        synth->setSampleRate(44100.0f);
        synth->resume();
    }
    void TearDown() override {
        VelisaShared::clearAutomation();
        lib.categories = saved;
        std::memcpy(lib.categoryIndex, savedIndex, sizeof savedIndex);
        Rig::TearDown();
    }
    VelisaPatchLibrary& lib = velisaPatches();
    std::vector<PatchCategory> saved;
    int savedIndex[kVelisaMaxCategories] = {};
};

struct Midi {
    struct {
        int32_t numEvents = 0;
        intptr_t reserved = 0;
        vst2::VstEvent* events[4] = {};
    } head;
    vst2::VstMidiEvent midi[4] = {};
    vst2::VstEvents* list() { return reinterpret_cast<vst2::VstEvents*>(&head); }
    void set(int block) {
        head.numEvents = 0;
        auto add = [&](int delta, int s, int d1, int d2) {
            const int n = head.numEvents++;
            midi[n] = {};
            midi[n].type = vst2::kVstMidiType;
            midi[n].byteSize = sizeof(vst2::VstMidiEvent);
            midi[n].deltaFrames = delta;
            midi[n].midiData[0] = char(s);
            midi[n].midiData[1] = char(d1);
            midi[n].midiData[2] = char(d2);
            head.events[n] = reinterpret_cast<vst2::VstEvent*>(&midi[n]);
        };
        const int channel = block % 3;
        add(0, 0x90 | channel, 48 + block % 24, 100);
        add(10, 0xB0 | channel, 1, block * 5 % 128);
        add(20, 0x80 | channel, 48 + (block + 12) % 24, 0);
        if (block % 30 == 0) add(30, 0xC0 | channel, block / 30 % 8, 0);
    }
};

TEST_F(EditorThreads, AutomationProgramsAndSavesBesideAnEditorThatOpensIdlesIsClickedAndCloses) {
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0}, saves{0};
    std::thread audio([&] {
        float b[4][64] = {};
        float* outs[4] = {b[0], b[1], b[2], b[3]};
        Midi midi;
        for (int n = 0; !done.load(); ++n) {
            // Hosts play automation on the audio thread, between blocks.
            for (int s = 0; s < kVelisaAutomationSlots; ++s)
                synth->setParameter(s, float((n * 11 + s * 7) % 100) / 99.0f);
            midi.set(n);
            synth->processEvents(midi.list());
            synth->processReplacing(nullptr, outs, 64);
            blocks.fetch_add(1);
            // A host's audio thread waits for the next period between blocks;
            // a loop that takes the instance lock again at once starves the
            // editor under a slow (sanitized) build.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::thread host([&] {
        std::vector<uint8_t> copy;
        char text[256];
        while (!done.load()) {
            void* data = nullptr;
            const int32_t n = synth->getChunk(&data, false);
            if (n > 0) copy.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
            for (int s = 0; s < 8; ++s) {
                synth->getParameterDisplay(s, text);
                synth->getParameter(s);
            }
            synth->getProgramName(text);
            if (!copy.empty() && saves.fetch_add(1) % 4 == 3)
                synth->setChunk(copy.data(), int32_t(copy.size()), false);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    // The editor's thread: the page buttons, the parts' rows, the Mixer's
    // faders and idles between them; closed and opened again.
    int opens = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    while (std::chrono::steady_clock::now() < until || opens < 3) {
        ASSERT_TRUE(editor->open(kParent));
        ++opens;
        for (int i = 0; i < 6; ++i) {
            editor->idle();
            press(447 + 30 * (i % 5) + 8, 446 + 45 + 6);  // a page button
            press(157 + 9, 29 + 26 * (i % 4) + 1);        // a part's volume on the Mixer, or the panel's
            press(60, 29 + 26 * (i % 4) + 8);             // a part's row in the strip
            editor->idle();
        }
        editor->close();
    }
    done = true;
    audio.join();
    host.join();
    EXPECT_GT(blocks.load(), 20);
    EXPECT_GT(saves.load(), 3);

    // With the threads gone, one idle shows the program as it stands.
    ASSERT_TRUE(editor->open(kParent));
    editor->idle();
    EXPECT_EQ(editor->currentPart(), synth->selectedPart());
    auto* master = control(170, 446 + 50);
    ASSERT_NE(master, nullptr);
    EXPECT_FLOAT_EQ(master->getValue(), synth->getParameter(0));
    editor->close();
}

}  // namespace
