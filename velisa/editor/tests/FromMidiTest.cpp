// The editor over a synthesizer that holds the default library, played by
// MIDI bytes into processEvents: what the Mixer's GM button leaves playable,
// and what the editor shows of the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "podo/Presenter.h"
#include "sys/os/KeyStore.h"
#include "sys/os/System.h"
#include "sys/win/Headless.h"
#include "velisa/editor/VelisaEditor.h"
#include "velisa/editor/tests/EditorRig.h"
#include "velisa/engine/Velisa.h"

namespace {

using namespace VSTGUI;
namespace fs = std::filesystem;
namespace W = Sys::Win;

constexpr CCoord kP = 157;

// The default library in an install folder that the machine's key names;
// the folders are the test's own, so no other test finds a library.
struct InstalledLibrary {
    std::string oldDirs;
    InstalledLibrary() {
        const char* dirs = std::getenv("XDG_CONFIG_DIRS");
        oldDirs = dirs ? dirs : "";
        const fs::path base = Sys::Os::userDataFolder(), install = base / "install";
        fs::create_directories(install);
        for (const auto& f : fs::directory_iterator(VELISA_DEFAULT_DIR))
            fs::copy_file(f.path(), install / f.path().filename());
        EXPECT_TRUE(Sys::Os::writeKeyUnder((base / "machine").string(), "Software\\Quorvin\\Velisa", "Path",
                                           install.string()));
        ::setenv("XDG_CONFIG_DIRS", (base / "machine").c_str(), 1);
    }
    ~InstalledLibrary() {
        if (oldDirs.empty())
            ::unsetenv("XDG_CONFIG_DIRS");
        else
            ::setenv("XDG_CONFIG_DIRS", oldDirs.c_str(), 1);
    }
};

class FromMidi : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(synth->constructed());
        ASSERT_FALSE(Velisa::libraryMissing());
        editor = new VelisaEditor(synth.get());
        podoSetPresenter(&answers);
        ASSERT_TRUE(editor->open(VelisaEditorRig::kParent));
        synth->setSampleRate(44100.0f);
        synth->setBlockSize(256);
        synth->resume();
        editor->idle();
    }
    void TearDown() override {
        synth->suspend();
        editor->close();
        podoSetPresenter(nullptr);
    }
    CControl* control(CCoord x, CCoord y) {
        return dynamic_cast<CControl*>(editor->getFrame()->getViewAt(CPoint(x, y), true));
    }
    // Blocks of 256 frames, the first opening with these messages; the
    // loudest sample of the main pair.
    float play(std::vector<std::vector<int>> messages, int blocks) {
        std::vector<vst2::VstMidiEvent> midi(messages.size());
        std::vector<uint8_t> list(sizeof(vst2::VstEvents) + sizeof(void*) * messages.size(), 0);
        auto* events = reinterpret_cast<vst2::VstEvents*>(list.data());
        events->numEvents = int32_t(messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            midi[i].type = vst2::kVstMidiType;
            midi[i].byteSize = sizeof midi[i];
            for (std::size_t k = 0; k < 3 && k < messages[i].size(); ++k)
                midi[i].midiData[k] = char(messages[i][k]);
            events->events[i] = reinterpret_cast<vst2::VstEvent*>(&midi[i]);
        }
        if (!messages.empty()) synth->processEvents(events);
        std::vector<float> out[4];
        for (auto& c : out) c.assign(256, 0.0f);
        float* o[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            synth->processReplacing(nullptr, o, 256);
            for (int c = 0; c < 2; ++c)
                for (float x : out[c]) peak = std::max(peak, std::fabs(x));
        }
        return peak;
    }
    // A note on channel c (0 to 15) for a fifth of a second, then silence.
    float note(int c, int key) {
        const float p = play({{0x90 | c, key, 110}}, 35);
        play({{0x80 | c, key, 0}, {0xB0 | c, 120, 0}}, 4);
        return p;
    }

    W::ScopedHeadless ui;
    InstalledLibrary library;
    std::unique_ptr<Velisa> synth = std::make_unique<Velisa>(VelisaEditorRig::host);
    VelisaEditor* editor = nullptr;  // the synthesizer owns it
    VelisaEditorRig::Answers answers;
};

TEST_F(FromMidi, AfterTheGmButtonEveryChannelPlaysAndChannelTenItsKit) {
    EXPECT_GT(note(0, 60), 0.01f) << "the start-up preset plays on channel 1";
    editor->showPage(0);
    editor->idle();
    CControl* gm = control(kP + 510, 223);
    ASSERT_NE(gm, nullptr);
    ASSERT_EQ(gm->getTag(), 29037);
    answers.next = {kPodoIdOk};
    gm->setValue(1.0f);
    editor->valueChanged(nullptr, gm);
    editor->idle();
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_NE(answers.texts[0].find("Reset all channels to GM default setting?"), std::string::npos);
    char name[64] = {};
    editor->getProgramNameText(name);
    EXPECT_STREQ(name, "GM Default");
    // Patch 0 of the first category on every melody part, the kit on part 10.
    for (int p = 0; p < 16; ++p) EXPECT_STREQ(synth->getPartName(p), p == 9 ? "Kit" : "Cycle 1") << p;
    EXPECT_EQ(synth->target().part[9].mode, 1);
    for (int c = 0; c < 16; ++c) {
        SCOPED_TRACE(c);
        EXPECT_GT(note(c, c == 9 ? 36 : 60), 0.01f);
    }
    // Channel 10's program changes pick kits: kit 1 does not exist, so kit 0 stays.
    play({{0xC9, 8}}, 1);
    EXPECT_STREQ(synth->getPartName(9), "Kit");
    EXPECT_GT(note(9, 38), 0.01f);
}

}  // namespace
