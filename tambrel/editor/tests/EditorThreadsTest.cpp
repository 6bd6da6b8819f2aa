// The editor beside a host's other threads, as a host drives it: the audio
// thread automates every parameter, changes programs and plays controllers
// while the editor opens, idles, is clicked and closes, and a third thread
// saves and restores the bank. Run under ThreadSanitizer too: what the
// editor shows must come from what the plug-in published, never from the
// objects the audio thread changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "podo/Presenter.h"
#include "sys/os/KeyStore.h"
#include "sys/vstsdk/Entry.h"
#include "sys/win/Headless.h"
#include "tambrel/Tambrix.h"
#include "tambrel/editor/TambrixEditor.h"
#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;
namespace W = Sys::Win;

namespace {

vst2::VstTimeInfo g_time{};

intptr_t hostCallback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == vst2::audioMasterVersion) return 2400;
    if (opcode == vst2::audioMasterGetTime) {
        g_time.tempo = 120;
        g_time.sampleRate = 44100;
        g_time.flags = vst2::kVstTempoValid;
        return reinterpret_cast<intptr_t>(&g_time);
    }
    return 0;
}

void* const kParent = reinterpret_cast<void*>(uintptr_t(0x42));

class TambrelEditorThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "install");
        fs::create_directories(dir_ / "keys");
        ASSERT_TRUE(Sys::Os::writeKeyUnder((dir_ / "keys").string(), "Software\\Quorvin\\Tambrel", "Path",
                                           (dir_ / "install").string() + "/"));
        fs::copy_file(fs::path(TAMBREL_SO).parent_path() / "Tambrel.fxb", dir_ / "install" / "Tambrel.fxb");
        ::setenv("XDG_CONFIG_DIRS", (dir_ / "keys").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "user").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        podoClearPendingMessages();
        AudioEffect* e = createEffectInstance(hostCallback);
        ASSERT_NE(e, nullptr);
        t.reset(static_cast<Tambrix*>(e));
        t->setSampleRate(44100);
        t->setBlockSize(64);
        ed = t->tambrixEditor();
        ASSERT_NE(ed, nullptr);
    }
    void TearDown() override {
        t.reset();
        ::unsetenv("XDG_CONFIG_DIRS");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
    }

    W::ScopedHeadless ui;
    MvTest::TempDir dir_;
    std::unique_ptr<Tambrix> t;
    Tambrix_Editor* ed = nullptr;
};

// One block's MIDI: a program change now and then, controllers, pitch bend.
struct Midi {
    // The host's list with room for four events.
    struct {
        int32_t numEvents = 0;
        intptr_t reserved = 0;
        vst2::VstEvent* events[4] = {};
    } head;
    vst2::VstMidiEvent midi[4] = {};
    vst2::VstEvents* list() { return reinterpret_cast<vst2::VstEvents*>(&head); }
    void set(int block) {
        head.numEvents = 0;
        auto add = [&](int delta, uint8_t s, uint8_t d1, uint8_t d2) {
            const int n = head.numEvents++;
            midi[n] = {};
            midi[n].type = vst2::kVstMidiType;
            midi[n].byteSize = sizeof(vst2::VstMidiEvent);
            midi[n].deltaFrames = delta;
            midi[n].midiData[0] = static_cast<char>(s);
            midi[n].midiData[1] = static_cast<char>(d1);
            midi[n].midiData[2] = static_cast<char>(d2);
            head.events[n] = reinterpret_cast<vst2::VstEvent*>(&midi[n]);
        };
        add(0, 0xB0, uint8_t(1 + block % 90), uint8_t(block * 7 % 128));
        add(8, 0xE0, 0, uint8_t(block % 128));
        if (block % 40 == 0) add(16, 0xC0, uint8_t(block / 40 % 8), 0);
        add(32, 0x90, uint8_t(36 + block % 48), 100);
    }
};

TEST_F(TambrelEditorThreads, AutomationProgramsAndSavesBesideAnEditorThatOpensIdlesIsClickedAndCloses) {
    // Learned controllers move knobs from the audio thread too.
    for (int k = 0; k < 9; ++k) t->assignCode(true, 6 + k, 20 + k);
    t->resume();
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0}, saves{0};
    std::thread audio([&] {
        std::vector<float> l(64), r(64);
        float* io[2] = {l.data(), r.data()};
        Midi midi;
        for (int b = 0; !done.load(); ++b) {
            // Hosts play automation on the audio thread, between blocks.
            for (int i = 0; i < kTambrixParams; ++i)
                t->setParameter(i, float((b * 13 + i * 7) % 100) / 99.0f);
            if (b % 55 == 0) t->setProgram(b / 55 % 6);
            midi.set(b);
            t->processEvents(midi.list());
            for (int i = 0; i < 64; ++i) l[std::size_t(i)] = r[std::size_t(i)] = 0.3f * float(i % 8 - 4);
            t->processReplacing(io, io, 64);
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
            const int32_t n = t->getChunk(&data, false);
            if (n > 0) copy.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
            // Hosts poll names and texts for their own views.
            for (int i = 0; i < 17; ++i) {
                t->getParameterDisplay(i, text);
                t->getParameterName(i, text);
            }
            t->getProgramName(text);
            if (!copy.empty() && saves.fetch_add(1) % 4 == 3)
                t->setChunk(copy.data(), int32_t(copy.size()), false);
            std::this_thread::yield();
        }
    });

    // The editor's thread: open, idle, click switches and drag knobs, close.
    int opens = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until || opens < 3) {
        ASSERT_TRUE(ed->open(kParent));
        ++opens;
        W::Window* win = ed->getFrame()->getWindow();
        for (int i = 0; i < 12; ++i) {
            ed->idle();
            const int s = i % 3;
            ui.platform.click(*win, W::Point{289 + 155 * s + 10, 12});
            ui.platform.pump();
            const W::Point knob{289 + 155 * s + 11 + 45 * (i % 3) + 10, 35};
            ui.platform.press(*win, knob);
            ui.platform.pump();
            ui.platform.move(*win, W::Point{knob.x, knob.y - 5 - i});
            ui.platform.pump();
            ed->idle();
            ui.platform.release(*win, W::Point{knob.x, knob.y - 5 - i});
            ui.platform.pump();
            ed->idle();
        }
        ed->close();
    }
    done = true;
    audio.join();
    host.join();
    EXPECT_GT(blocks.load(), 50);
    EXPECT_GT(saves.load(), 3);

    // With the threads gone, one idle shows what the plug-in holds.
    ASSERT_TRUE(ed->open(kParent));
    ed->idle();
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(ed->slotSwitch(s)->getValue(), t->getParameter(s) >= 0.5f ? 1 : 0) << s;
    for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(ed->knob(k)->getValue(), t->getParameter(6 + k)) << k;
    char name[25] = {};
    std::memcpy(name, t->program(t->getProgram()).name, 24);
    EXPECT_STREQ(ed->nameField()->getText(), name);
    ed->close();
}

}  // namespace
