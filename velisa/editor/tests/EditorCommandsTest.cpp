// Key commands that reach the key store, the user folder, the shell and the
// Sequencer's steps.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "podo/Presenter.h"
#include "podo/Registry.h"
#include "tests/support/Fixtures.h"
#include "velisa/editor/tests/EditorRig.h"
#include "velisa/files/VelisaLibrary.h"
#include "velisa/files/VelisaPatches.h"

namespace {

namespace fs = std::filesystem;
using namespace VSTGUI;
using VelisaEditorRig::kParent;
using VelisaEditorRig::kPart;

constexpr uint8_t kCsa = MODIFIER_CONTROL | MODIFIER_SHIFT | MODIFIER_ALTERNATE;

struct Answers : podoPresenter {
    std::vector<int32_t> next;
    std::vector<std::string> texts;
    int32_t messageBox(podoWnd*, const char* title, const char* text, uint32_t) override {
        texts.push_back(std::string(title) + "|" + text);
        if (next.empty()) return kPodoIdCancel;
        const int32_t a = next.front();
        next.erase(next.begin());
        return a;
    }
    podoDialogAnswer fileDialog(const podoFileDialogRequest&, std::string&) override {
        return podoDialogAnswer::Cancelled;
    }
};

class EditorCommands : public VelisaEditorRig::Rig {
  protected:
    void SetUp() override {
        Rig::SetUp();
        podoSetPresenter(&answers);
        ASSERT_TRUE(editor->open(kParent));
    }
    void TearDown() override {
        editor->close();
        podoSetPresenter(nullptr);
        Rig::TearDown();
    }
    // Part 1's step note of a lane in the first section, as a code.
    int code(int lane, int step) const {
        return int(std::lround(synth->getParameterValue(48 + 130 * lane + 2 * step) * 100.0f)) - 48;
    }
    float volume(int lane, int step) const { return synth->getParameterValue(49 + 130 * lane + 2 * step); }
    void setCode(int lane, int step, int c) {
        synth->applyParameter(48 + 130 * lane + 2 * step, (c + 48) / 100.0f);
    }
    Answers answers;
};

std::vector<std::string> filesIn(const std::string& folder, const std::string& ext) {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ext) out.push_back(e.path().filename().string());
    return out;
}

TEST_F(EditorCommands, OverwriteAllWritesEveryBankIntoTheUserFolderAfterConfirming) {
    const std::string user = synth->userPath();
    auto& patches = velisaPatches();
    auto& library = velisaLibrary();
    ASSERT_FALSE(patches.categories.empty()) << "the tests need the default library";
    for (const char* ext : {".pth", ".wav", ".smp", ".wvt"})
        for (const auto& f : filesIn(user, ext)) fs::remove(user + f);
    EXPECT_TRUE(key('v', 0, kCsa));
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_NE(answers.texts[0].find("OVERWRITE ALL PATCHES & ALL WAVETABLES & ALL SAMPLES!!!"),
              std::string::npos);
    EXPECT_TRUE(filesIn(user, ".pth").empty()) << "Cancel writes nothing";

    answers.next = {kPodoIdOk};
    EXPECT_TRUE(key('v', 0, kCsa));
    int factory = 0;
    for (int i = 0; i < patches.patchCategoryCount; ++i)
        if (patches.categories[std::size_t(i)].number <= 119) ++factory;
    EXPECT_EQ(int(filesIn(user, ".pth").size()), factory);
    // Every bank of both kinds lands beside the patches; no temporary is left.
    std::size_t banks = 0;
    for (const auto& e : fs::directory_iterator(user)) {
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
        ++banks;
    }
    EXPECT_GE(banks, std::size_t(factory) + library.sampleBanks.size() + library.wavetableBanks.size());
    EXPECT_EQ(answers.texts.size(), 2u) << "no error box";
}

TEST_F(EditorCommands, TheInitialPresetGoesToTheUsersKeyStore) {
    ASSERT_FALSE(velisaPatches().categories.empty());
    char text[64] = {};
    editor->showPage(1);
    // Nothing selected: taken, nothing asked or written.
    EXPECT_TRUE(key('i', 0, MODIFIER_CONTROL));
    EXPECT_TRUE(answers.texts.empty());
    const int category = int(velisaPatches().categories.size()) - 1;
    editor->selectBrowserPatch(category, 0);
    EXPECT_TRUE(key('i', 0, MODIFIER_CONTROL));  // Cancel
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_NE(answers.texts[0].find("Set as Initial Preset"), std::string::npos);
    EXPECT_FALSE(readRegistryString(true, "Initial Preset", "Velisa", "Quorvin", text, sizeof text));

    answers.next = {kPodoIdOk};
    EXPECT_TRUE(key('i', 0, MODIFIER_CONTROL));
    char expected[16];
    std::snprintf(expected, sizeof expected, "%03d000",
                  velisaPatches().categories[std::size_t(category)].number);
    ASSERT_TRUE(readRegistryString(true, "Initial Preset", "Velisa", "Quorvin", text, sizeof text));
    EXPECT_STREQ(text, expected);
    // The machine's part stays untouched.
    EXPECT_FALSE(readRegistryString(false, "Initial Preset", "Velisa", "Quorvin", text, sizeof text));
    // Out of the browser the key is not the command.
    editor->showPage(0);
    EXPECT_FALSE(key('i', 0, MODIFIER_CONTROL));
    const std::string store = std::string(std::getenv("XDG_CONFIG_HOME"));
    fs::remove_all(store + "/Quorvin");
}

TEST_F(EditorCommands, F1OpensTheManualFromTheInstallFolder) {
    MvTest::TempDir dir;
    const fs::path fake = dir / "xdg-open", log = dir / "opened";
    MvTest::writeFile(fake, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
    ::chmod(fake.c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (dir.path().string() + ":" + oldPath).c_str(), 1);
    EXPECT_TRUE(key(0, VKEY_F1));
    EXPECT_FALSE(key(0, VKEY_F1, MODIFIER_SHIFT));
    ::setenv("PATH", oldPath.c_str(), 1);
    std::ifstream in(log);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), std::string(synth->appPath()) + "Velisa.pdf\n");
}

TEST_F(EditorCommands, SequencerKeysMoveTheCursorAndSetAndTransposeTheSelectedSteps) {
    editor->showPage(2);
    for (int lane = 0; lane < 5; ++lane)
        for (int step = 0; step < 16; ++step) setCode(lane, step, 0);
    // No cursor yet: the page and note keys are not taken.
    EXPECT_FALSE(key(0, VKEY_PAGEUP));
    EXPECT_FALSE(key('3'));
    EXPECT_EQ(editor->cursorLane(), -1);
    // Down: the cursor starts at lane 0, step 0 and moves; shift extends.
    EXPECT_TRUE(key(0, VKEY_DOWN));
    EXPECT_TRUE(key(0, VKEY_RIGHT, MODIFIER_SHIFT));
    EXPECT_TRUE(key(0, VKEY_RIGHT, MODIFIER_SHIFT));
    EXPECT_TRUE(key(0, VKEY_DOWN, MODIFIER_SHIFT));
    EXPECT_EQ(editor->cursorLane(), 2);
    EXPECT_EQ(editor->cursorStep(), 2);
    auto s = editor->stepSelection();
    EXPECT_EQ(std::vector<int>({s.firstLane, s.lastLane, s.firstStep, s.lastStep}),
              std::vector<int>({1, 2, 0, 2}));
    // Back left with shift: the last bound follows the cursor.
    EXPECT_TRUE(key(0, VKEY_LEFT, MODIFIER_SHIFT));
    s = editor->stepSelection();
    EXPECT_EQ(s.lastStep, 1);
    EXPECT_TRUE(key(0, VKEY_LEFT, MODIFIER_SHIFT));
    EXPECT_TRUE(key(0, VKEY_LEFT, MODIFIER_SHIFT));  // held at step 0
    EXPECT_EQ(editor->cursorStep(), 0);
    // A plain move collapses the selection to the cursor cell.
    EXPECT_TRUE(key(0, VKEY_UP));
    s = editor->stepSelection();
    EXPECT_EQ(std::vector<int>({s.firstLane, s.lastLane, s.firstStep, s.lastStep}),
              std::vector<int>({1, 1, 0, 0}));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(key(0, VKEY_RIGHT, MODIFIER_SHIFT));  // lane 1, steps 0..3

    struct Row {
        const char* what;
        char c;
        uint8_t virt, modifier;
        int before;  // the code of every selected step first (99: leave)
        int after;
        float volume;  // -1: not checked
    } rows[] = {
        {"digit", '7', 0, 0, 99, 7, -1},
        {"alt digit gives the negative offset", '5', 0, MODIFIER_ALTERNATE, 99, -5, -1},
        {"Page Up", 0, VKEY_PAGEUP, 0, 10, 11, -1},
        {"alt Page Down", 0, VKEY_PAGEDOWN, MODIFIER_ALTERNATE, 10, -2, -1},
        {"Page Up stops at +48", 0, VKEY_PAGEUP, 0, 48, 48, -1},
        {"alt Page Up stops at +48", 0, VKEY_PAGEUP, MODIFIER_ALTERNATE, 40, 48, -1},
        {"alt Page Down stops at -48", 0, VKEY_PAGEDOWN, MODIFIER_ALTERNATE, -40, -48, -1},
        {"Page Down at +48", 0, VKEY_PAGEDOWN, 0, 48, 47, -1},
        {"a tie is no note to transpose", 0, VKEY_PAGEUP, 0, 49, 49, -1},
        {"a rest is no note to transpose", 0, VKEY_PAGEDOWN, 0, 52, 52, -1},
        {"equals: the tie", '=', 0, 0, 0, 49, -1},
        {"backslash", '\\', 0, 0, 0, 50, -1},
        {"minus", '-', 0, 0, 0, 51, -1},
        {"grave accent: the rest, silent", '`', 0, 0, 0, 52, 0.0f},
        {"an offset over a rest sounds again", '2', 0, 0, 99, 2, 1.0f},
        {"o: the rest", 'o', 0, 0, 0, 52, 0.0f},
        {"Delete: the rest", 0, VKEY_DELETE, 0, 3, 52, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.before != 99)
            for (int step = 0; step < 4; ++step) setCode(1, step, r.before);
        EXPECT_TRUE(key(r.c, r.virt, r.modifier));
        for (int step = 0; step < 4; ++step) {
            EXPECT_EQ(code(1, step), r.after) << step;
            if (r.volume >= 0) {
                EXPECT_FLOAT_EQ(volume(1, step), r.volume);
            }
        }
        // Outside the selection nothing changes.
        EXPECT_EQ(code(1, 4), 0);
        EXPECT_EQ(code(0, 0), 0);
        EXPECT_EQ(code(2, 0), 0);
    }
    // The steps are the shown section's and the current part's.
    synth->applyParameter(43 + kPart, 1.0f / 3.0f);
    editor->setCurrentPart(1);
    editor->showPage(2);
    const int index = kPart + 48 + 130 * 1 + 2 * 16;
    synth->applyParameter(index, 0.48f);
    EXPECT_TRUE(key('4'));
    EXPECT_NEAR(synth->getParameterValue(index), 0.52f, 1e-6);
    EXPECT_EQ(code(1, 0), 52) << "part 1 untouched";
}

}  // namespace
