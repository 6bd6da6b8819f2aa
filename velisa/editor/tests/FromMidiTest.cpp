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

#include <X11/keysym.h>

#include "podo/Presenter.h"
#include "podo/gui/Menu.h"
#include "sys/os/KeyStore.h"
#include "sys/os/System.h"
#include "sys/win/Headless.h"
#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/VelisaEditor.h"
#include "velisa/editor/tests/EditorRig.h"
#include "velisa/engine/Velisa.h"
#include "velisa/files/VelisaAssign.h"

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
        velisaAssignments().resetMidiAssignments(true);
        VelisaShared::config().showCaptions = showCaptions;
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
    const uint8_t showCaptions = VelisaShared::config().showCaptions;
};

// The overlay caption of the control with this tag in a container's list.
vgcOverlayLabel* captionOf(CViewContainer* box, int32_t tag) {
    for (int32_t i = 0; box && i < box->getNbViews(); ++i)
        if (auto* owner = dynamic_cast<vgcOverlayOwner*>(box->getView(i));
            owner && owner->getOverlay() && dynamic_cast<CControl*>(box->getView(i)) &&
            dynamic_cast<CControl*>(box->getView(i))->getTag() == tag)
            return owner->getOverlay();
    return nullptr;
}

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

// Learn armed from the menu takes the next controller that comes from the
// host: the entry, the part's value and the caption follow it.
TEST_F(FromMidi, ALearningEntryTakesTheNextControllerFromTheHost) {
    VelisaShared::config().showCaptions = 1;
    editor->showPage(0);
    editor->idle();
    W::Window* win = editor->getFrame()->getWindow();
    ui.platform.step([this] {
        for (const podoMenuLevel& l : podoOpenMenuLevels())
            for (const podoMenuRow& r : l.rows)
                if (r.text.rfind("&Learn", 0) == 0) {  // "&Learn (007:Volume)" on the factory entry
                    ui.platform.click(*l.window, {r.rect.x + r.rect.width / 2, r.rect.y + r.rect.height / 2});
                    return;
                }
        ADD_FAILURE() << "no Learn row";
        ui.platform.key(*ui.platform.grabbing(), XK_Escape);
    });
    ui.platform.click(*win, {int(kP + 20), 29 + 4}, W::Button::Right);  // part 1's volume
    ui.platform.pump();
    ASSERT_EQ(ui.platform.scriptLeft(), 0u);
    EXPECT_EQ(int(velisaAssignments().channelAssign[20 - 17].state) & 1, 1);
    play({{0xB0, 30, 100}}, 1);
    EXPECT_EQ(int(velisaAssignments().channelAssign[20 - 17].code), 30);
    EXPECT_FLOAT_EQ(synth->getParameterValue(20), 100 / 127.0f);
    editor->idle();
    vgcOverlayLabel* caption = captionOf(editor->panel(), 20);
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(caption->getLineText(0), "030");
    // The next value of that controller moves the part's volume.
    play({{0xB0, 30, 20}}, 1);
    EXPECT_FLOAT_EQ(synth->getParameterValue(20), 20 / 127.0f);
}

// What the editor shows of the host's messages, after its idle: the wheels
// of the current part, a part's patch after a program change, the
// sequencer's playing step.
TEST_F(FromMidi, TheEditorShowsWheelsProgramChangesAndTheSequencersStep) {
    CControl* bend = control(106 + 3, 446 + 100);
    CControl* mod = control(123 + 3, 446 + 100);
    ASSERT_EQ(bend->getTag(), 28935);
    ASSERT_EQ(mod->getTag(), 28936);
    play({{0xE0, 0, 96}, {0xB0, 1, 127}, {0xE4, 0, 16}}, 1);
    editor->idle();
    EXPECT_FLOAT_EQ(bend->getValue(), 0.75f);
    EXPECT_FLOAT_EQ(mod->getValue(), 1.0f);

    play({{0xC1, 5}}, 1);
    editor->idle();
    auto* name = dynamic_cast<CTextEdit*>(control(69 + 10, 26 * 1 + 29 + 4));
    ASSERT_NE(name, nullptr);
    char text[64] = {};
    name->getText(text);
    EXPECT_STREQ(text, "Cycle 6");
    EXPECT_GT(note(1, 60), 0.01f);

    synth->applyParameter(37, 1.0f);           // part 1's sequencer on
    synth->applyParameter(39, 4.0f / 7.0f);    // "1/16"
    synth->applyParameter(42, 15.0f / 63.0f);  // 16 steps
    editor->showPage(2);
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kSequencer);
    auto lit = [&] {
        std::vector<int> on;
        CViewContainer* box = editor->panel();
        for (int32_t i = 0; box && i < box->getNbViews(); ++i)
            if (auto* c = dynamic_cast<CControl*>(box->getView(i)))
                for (int s = 0; s < 16; ++s)
                    if (c->getTag() == 48 + 2 * s && c->getBackground() &&
                        int(c->getBackground()->getResourceID()) - 10501 == 6)
                        on.push_back(s);
        return on;
    };
    editor->idle();
    EXPECT_EQ(lit(), std::vector<int>{});
    play({{0x90, 60, 100}}, 30);
    editor->idle();
    const int step = synth->sequencer(0).shownStep;
    ASSERT_GE(step, 0);
    EXPECT_EQ(lit(), std::vector<int>{step});
}

}  // namespace
