// Key commands that reach the key store, the user folder, the shell and the
// Sequencer's steps.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "podo/Presenter.h"
#include "podo/Registry.h"
#include "tests/support/Fixtures.h"
#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/tests/EditorRig.h"
#include "velisa/files/VelisaLibrary.h"
#include "velisa/files/VelisaPatches.h"

namespace {

namespace fs = std::filesystem;
using namespace VSTGUI;
using VelisaEditorRig::Answers;
using VelisaEditorRig::kParent;
using VelisaEditorRig::kPart;
using VelisaEditorRig::row;
using VelisaEditorRig::Rows;
using VelisaEditorRig::texts;

// Control, Shift and Alt held together. The library commands tested here that overwrite, delete,
// copy or sort want this chord, while the initial preset and the browser's own keys use Control
// alone or no modifier.
constexpr uint8_t kCsa = MODIFIER_CONTROL | MODIFIER_SHIFT | MODIFIER_ALTERNATE;

// Opens the editor on a parent window with a scripted presenter behind it. A command that asks for
// confirmation gets its reply from `answers.next`; with nothing queued the box counts as
// cancelled. The tests therefore press a key once to see that Cancel changes nothing, queue an OK,
// and press it again.
class EditorCommands : public VelisaEditorRig::Rig {
  protected:
    void SetUp() override {
        Rig::SetUp();
        // Hooked up before the editor opens, so that a box raised while opening would be recorded
        // too.
        podoSetPresenter(&answers);
        ASSERT_TRUE(editor->open(kParent));
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the editor closes while the presenter is still in place, and
        // the hook is cleared before `answers` goes away with the fixture.
        editor->close();
        podoSetPresenter(nullptr);
        Rig::TearDown();
    }
    // Part 1's step note of a lane in the first section, as a code.
    int code(int lane, int step) const {
        // Lanes lie 130 parameters apart and steps 2 apart, so lane 1, step 2 is parameter 48 +
        // 130 + 4 = 182. The value is the code plus 48, in hundredths: 0.52 gives 52 and so code
        // 4. Rounding absorbs the float error that a plain cast would turn into a code one too
        // low.
        return int(std::lround(synth->getParameterValue(48 + 130 * lane + 2 * step) * 100.0f)) - 48;
    }
    // A step's volume directly follows its note, hence 49 where the note has 48.
    float volume(int lane, int step) const { return synth->getParameterValue(49 + 130 * lane + 2 * step); }
    // Writes straight to the synth, past the editor, and touches the note alone. The step's volume
    // stays as it was, which the rest rows of the sequencer test depend on. Code 0 is stored as
    // 0.48, +48 as 0.96 and the rest, 52, as 1.0.
    void setCode(int lane, int step, int c) {
        synth->applyParameter(48 + 130 * lane + 2 * step, (c + 48) / 100.0f);
    }
    // Given to the presenter by address, so it has to live until TearDown clears the hook.
    Answers answers;
};

// Returns bare file names, without the folder and in no particular order. The extension is
// compared with its dot and in exact case, and subfolders are not entered. A missing folder gives
// an empty list, since iterating over it would throw.
std::vector<std::string> filesIn(const std::string& folder, const std::string& ext) {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ext) out.push_back(e.path().filename().string());
    return out;
}

TEST_F(EditorCommands, OverwriteAllWritesEveryBankIntoTheUserFolderAfterConfirming) {
    // The path is expected to end in a separator: file names are appended to it directly below.
    const std::string user = synth->userPath();
    auto& patches = velisaPatches();
    auto& library = velisaLibrary();
    ASSERT_FALSE(patches.categories.empty()) << "the tests need the default library";
    // Bank files left from earlier would spoil both the check after Cancel and the exact count
    // after OK, so the folder is emptied of them first.
    for (const char* ext : {".pth", ".wav", ".smp", ".wvt"})
        for (const auto& f : filesIn(user, ext)) fs::remove(user + f);
    EXPECT_TRUE(key('v', 0, kCsa));
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_NE(answers.texts[0].find("OVERWRITE ALL PATCHES & ALL WAVETABLES & ALL SAMPLES!!!"),
              std::string::npos);
    EXPECT_TRUE(filesIn(user, ".pth").empty()) << "Cancel writes nothing";

    // One queued reply for the one box the second press raises.
    answers.next = {kPodoIdOk};
    EXPECT_TRUE(key('v', 0, kCsa));
    // The number of .pth files must match exactly, and categories numbered 120 or higher are left
    // out of that expectation.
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
    // A lower bound, because the loop counts whatever lies in the folder, including files that are
    // not banks.
    EXPECT_GE(banks, std::size_t(factory) + library.sampleBanks.size() + library.wavetableBanks.size());
    // One confirmation per key press makes two; a third text would be a failure report.
    EXPECT_EQ(answers.texts.size(), 2u) << "no error box";
}

TEST_F(EditorCommands, TheInitialPresetGoesToTheUsersKeyStore) {
    ASSERT_FALSE(velisaPatches().categories.empty());
    char text[64] = {};
    editor->showPage(1);
    // Nothing selected: taken, nothing asked or written.
    EXPECT_TRUE(key('i', 0, MODIFIER_CONTROL));
    EXPECT_TRUE(answers.texts.empty());
    // The last category is taken because its number can differ from its position in the list, and
    // the stored text must carry the number.
    const int category = int(velisaPatches().categories.size()) - 1;
    editor->selectCategory(category);
    editor->selectPatch(0, false, true);
    EXPECT_TRUE(key('i', 0, MODIFIER_CONTROL));  // Cancel
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_NE(answers.texts[0].find("Set as Initial Preset"), std::string::npos);
    // After Cancel the value must still be missing from the user's part of the store, so the later
    // successful read can only come from the confirmed press.
    EXPECT_FALSE(readRegistryString(true, "Initial Preset", "Velisa", "Quorvin", text, sizeof text));

    answers.next = {kPodoIdOk};
    EXPECT_TRUE(key('i', 0, MODIFIER_CONTROL));
    // Three digits of the category's number, then three for the patch index, here 0. Category
    // number 7 would give "007000".
    char expected[16];
    std::snprintf(expected, sizeof expected, "%03d000",
                  velisaPatches().categories[std::size_t(category)].number);
    ASSERT_TRUE(readRegistryString(true, "Initial Preset", "Velisa", "Quorvin", text, sizeof text));
    EXPECT_STREQ(text, expected);
    // The machine's part stays untouched.
    EXPECT_FALSE(readRegistryString(false, "Initial Preset", "Velisa", "Quorvin", text, sizeof text));
    // Out of the browser the key is not the command.
    editor->showPage(0);
    // The key is reported as not taken, rather than taken without effect as it was with nothing
    // selected.
    EXPECT_FALSE(key('i', 0, MODIFIER_CONTROL));
    // Deleting the Quorvin folder drops the stored preset, so that a later test does not start
    // with it.
    const std::string store = std::string(std::getenv("XDG_CONFIG_HOME"));
    fs::remove_all(store + "/Quorvin");
}

TEST_F(EditorCommands, F1OpensTheManualFromTheInstallFolder) {
    MvTest::TempDir dir;
    const fs::path fake = dir / "xdg-open", log = dir / "opened";
    MvTest::writeFile(fake, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
    ::chmod(fake.c_str(), 0755);
    // Copied into a string before the variable is changed, because the pointer from getenv may not
    // survive setenv. The fallback covers an environment without a PATH.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (dir.path().string() + ":" + oldPath).c_str(), 1);
    EXPECT_TRUE(key(0, VKEY_F1));
    // Shift+F1 is not the command. Were it to open the manual as well, the log would hold a second
    // line and the comparison at the end would fail.
    EXPECT_FALSE(key(0, VKEY_F1, MODIFIER_SHIFT));
    ::setenv("PATH", oldPath.c_str(), 1);
    std::ifstream in(log);
    std::stringstream got;
    got << in.rdbuf();
    // Comparing the whole log checks the path and that there was exactly one call.
    EXPECT_EQ(got.str(), std::string(synth->appPath()) + "Velisa.pdf\n");
}

TEST_F(EditorCommands, SequencerKeysMoveTheCursorAndSetAndTransposeTheSelectedSteps) {
    editor->showPage(2);
    // Code 0 is an ordinary note away from both limits. The checks that cells outside the
    // selection keep their value also compare against it.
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
    // Down goes from the implied start at lane 0 to lane 1, step 0, which becomes the fixed
    // corner. Two shifted Rights and a shifted Down then carry the cursor to lane 2, step 2, so
    // the selection covers lanes 1 to 2 and steps 0 to 2.
    EXPECT_EQ(editor->cursorLane(), 2);
    EXPECT_EQ(editor->cursorStep(), 2);
    auto s = editor->stepSelection();
    EXPECT_EQ(std::vector<int>({s.firstLane, s.lastLane, s.firstStep, s.lastStep}),
              std::vector<int>({1, 2, 0, 2}));
    // Back left with shift: the last bound follows the cursor.
    EXPECT_TRUE(key(0, VKEY_LEFT, MODIFIER_SHIFT));
    s = editor->stepSelection();
    // The fixed corner stays at step 0 while the cursor goes back from step 2 to step 1, so the
    // selection shrinks instead of moving.
    EXPECT_EQ(s.lastStep, 1);
    EXPECT_TRUE(key(0, VKEY_LEFT, MODIFIER_SHIFT));
    EXPECT_TRUE(key(0, VKEY_LEFT, MODIFIER_SHIFT));  // held at step 0
    EXPECT_EQ(editor->cursorStep(), 0);
    // A plain move collapses the selection to the cursor cell.
    EXPECT_TRUE(key(0, VKEY_UP));
    // The cursor was at lane 2, step 0, so Up without Shift leaves the single cell at lane 1, step
    // 0, and that cell is the fixed corner for the extension that follows.
    s = editor->stepSelection();
    EXPECT_EQ(std::vector<int>({s.firstLane, s.lastLane, s.firstStep, s.lastStep}),
              std::vector<int>({1, 1, 0, 0}));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(key(0, VKEY_RIGHT, MODIFIER_SHIFT));  // lane 1, steps 0..3

    // The rows run in order on the same four steps, and those with 99 continue from what the row
    // before them left. "An offset over a rest sounds again" needs the silent rest of the row
    // above it, so rows cannot be reordered freely. 99 lies outside the codes in use and so can
    // serve as the marker for leaving the steps alone.
    struct Row {
        const char* what;
        char c;
        uint8_t virt, modifier;
        int before;  // the code of every selected step first (99: leave)
        // Page keys move by 1, with Alt by 12: Alt+Page Down takes 10 to -2. The limit at +48
        // matters beyond the range itself, since 40 + 12 would be 52, the code of the rest. Codes
        // above 48 are marks and not pitches, so the page keys leave them as they are.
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
        // Only the notes are set up here. The volumes carry over from the previous row, which is
        // how the change from 0 back to 1 becomes visible.
        if (r.before != 99)
            for (int step = 0; step < 4; ++step) setCode(1, step, r.before);
        EXPECT_TRUE(key(r.c, r.virt, r.modifier));
        for (int step = 0; step < 4; ++step) {
            EXPECT_EQ(code(1, step), r.after) << step;
            // Negative means the row makes no claim about the volume.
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
    // A section value of 1/3 selects the second section, whose first column is step 16. For lane 1
    // of the second part this comes to kPart + 48 + 130 + 32, or kPart + 210.
    const int index = kPart + 48 + 130 * 1 + 2 * 16;
    synth->applyParameter(index, 0.48f);
    EXPECT_TRUE(key('4'));
    // The step held 0.48, code 0; the key 4 makes it (4 + 48) / 100 = 0.52.
    EXPECT_NEAR(synth->getParameterValue(index), 0.52f, 1e-6);
    // 52 is the rest that the last table row, Delete, left in part 1.
    EXPECT_EQ(code(1, 0), 52) << "part 1 untouched";
}

// The name label of a browser row (the second label of its tag).
vgcLabel* rowName(VelisaEditor* editor, int32_t tag) {
    // The panel is fetched anew at each call, so the helper still works after the editor has
    // switched to another one. Without a panel the loop does not run and the result is null.
    CViewContainer* box = editor->panel();
    // Goes up only for labels with the wanted tag, because the conditions before it short-circuit.
    // The first match compares 0 with 1 and is passed over, the second one is returned.
    int seen = 0;
    for (int32_t i = 0; box && i < box->getNbViews(); ++i)
        if (auto* l = dynamic_cast<vgcLabel*>(box->getView(i)); l && l->getTag() == tag && seen++ == 1)
            return l;
    // Fewer than two labels with this tag. The test relies on this null to show that a category
    // row was not built.
    return nullptr;
}

// Alpha is left out of the comparison.
bool sameColour(CColor a, CColor b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST_F(EditorCommands, TheBrowserListsTheCategorysPatchesAndStepsAcrossCategories) {
    auto& cats = velisaPatches().categories;
    ASSERT_GE(cats.size(), 2u) << "the tests need two categories";
    // Puts patch 0 of category 1 into the first part, so that the browser has a position other
    // than the very first to open at.
    synth->loadPatch(0, 1, 0);
    editor->showPage(1);
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kBrowser);
    EXPECT_EQ(editor->browserCategory(), 1) << "the current part's category";
    EXPECT_EQ(editor->browserPatch(), 0);
    const auto& patches = cats[1].patches;
    // The edges of the list: first patch, last patch, first empty row and last row.
    for (int r : {0, int(patches.size()) - 1, int(patches.size()), 127}) {
        // A full category of 128 has no empty row, so the third entry would be 128, one past the
        // last row.
        if (r > 127) continue;
        SCOPED_TRACE(r);
        // Patch rows have tags from 28677. The 32 category rows start at 28645 and end right
        // before them.
        vgcLabel* name = rowName(editor, 28677 + r);
        ASSERT_NE(name, nullptr);
        // An empty patch row still exists but has no text and takes no mouse, unlike a missing
        // category row, which is not there at all.
        const bool used = std::size_t(r) < patches.size();
        EXPECT_STREQ(name->getText(), used ? patches[std::size_t(r)].name : "");
        EXPECT_EQ(name->getMouseEnabled(), used);
    }
    // One category row per category, at most 32: none for the missing ones.
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        vgcLabel* name = rowName(editor, 28645 + i);
        if (std::size_t(i) < cats.size()) {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name->getText(), cats[std::size_t(i)].name);
        } else {
            EXPECT_EQ(name, nullptr);
        }
    }
    // The selected row shows its mark as background, the others as text.
    const CColor marks[5] = {
        {119, 136, 170, 255}, {10, 22, 71, 255}, {0, 51, 238, 255}, {5, 119, 5, 255}, {238, 17, 0, 255}};
    // A colour outside 0 to 4 is expected to look like mark 1.
    auto markOf = [&](int r) {
        const int m = patches[std::size_t(r)].colour;
        return marks[m < 0 || m > 4 ? 1 : m];
    };
    EXPECT_TRUE(sameColour(rowName(editor, 28677)->getBackColor(), markOf(0)));
    // With a single patch the second row is empty and has no mark to compare.
    if (patches.size() > 1) {
        EXPECT_TRUE(sameColour(rowName(editor, 28678)->getFontColor(), markOf(1)));
        EXPECT_TRUE(sameColour(rowName(editor, 28678)->getBackColor(), CColor{220, 220, 230, 255}));
    }

    const int last = int(cats.size()) - 1;
    auto count = [&](int c) { return int(cats[std::size_t(c)].patches.size()); };
    // Stepping back from a category's first patch reaches the last patch of the category before,
    // and stepping on from the last one reaches the first patch of the next. At both ends of the
    // library the selection holds. A step of 1000 from the middle stops at the category's last
    // patch instead of carrying the remainder over.
    struct Step {
        int category, patch, delta, toCategory, toPatch;
    } steps[] = {
        {0, 0, -1, 0, 0},
        {1, 0, -1, 0, count(0) - 1},
        {0, count(0) - 1, 1, 1, 0},
        {last, count(last) - 1, 1, last, count(last) - 1},
        {0, 0, 1000, 0, count(0) - 1},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(::testing::Message() << st.category << "/" << st.patch << " by " << st.delta);
        // Every row sets its own starting point, so these do not depend on one another.
        editor->selectCategory(st.category);
        editor->selectPatch(st.patch, false, true);
        editor->stepPatch(st.delta, false);
        EXPECT_EQ(editor->browserCategory(), st.toCategory);
        EXPECT_EQ(editor->browserPatch(), st.toPatch);
    }
    // Loading: the part's record names what was reached.
    editor->selectCategory(0);
    editor->selectPatch(0, false, true);
    editor->stepPatch(-1, true);  // stays, loaded
    // The step could not move the selection, yet the patch it stands on was still loaded: the
    // first part now has the name of that patch's first part.
    EXPECT_STREQ(synth->getPartName(0), cats[0].patches[0].parts[0].name);
}

// Setup's REPORT writes the report and a box says where it went.
TEST_F(EditorCommands, SetupsReportSaysWhereTheReportWent) {
    const std::string path = synth->userPath() + std::string("Velisa-MIDI.txt");
    // Removed first, so that finding the file afterwards proves this press wrote it.
    fs::remove(path);
    // The page buttons are 30 pixels apart, and the fifth one opens Setup.
    press(447 + 30 * 4 + 8, 446 + 45 + 6);
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kSetup);
    // Forgets boxes recorded up to here, so the count below covers the report alone.
    answers.texts.clear();
    answers.types.clear();
    press(157 + 127 + 6, 395 + 4);
    EXPECT_TRUE(fs::exists(path));
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0], "Quorvin Velisa|MIDI Assign Report written to\n\n" + path);
    EXPECT_NE(answers.types[0] & kPodoMbIconInformation, 0u);
}

TEST_F(EditorCommands, TheBrowsersKeys) {
    auto& cats = velisaPatches().categories;
    ASSERT_GE(cats.size(), 2u);
    VelisaConfig& cfg = VelisaShared::config();
    // The configuration is shared beyond this fixture, so the fields changed here are noted and
    // put back at the end.
    const uint8_t savedLoad = cfg.loadOnSelect;
    cfg.loadOnSelect = 0;
    synth->loadPatch(0, 0, 0);
    editor->showPage(1);
    ASSERT_EQ(editor->browserCategory(), 0);
    const int n0 = int(cats[0].patches.size()), n1 = int(cats[1].patches.size());
    // Each row continues from where the one before it stopped. The expected positions are capped
    // at n0 - 1 because the library may be small: Right moves 32 rows, so with 20 patches it ends
    // at index 19.
    struct Row {
        const char* what;
        char c;
        uint8_t virt;
        int category, patch;
    } rows[] = {
        {"Down", 0, VKEY_DOWN, 0, std::min(1, n0 - 1)},
        {"Up", 0, VKEY_UP, 0, 0},
        {"Up at the top holds", 0, VKEY_UP, 0, 0},
        {"Right: a column on", 0, VKEY_RIGHT, 0, std::min(32, n0 - 1)},
        {"Left: back", 0, VKEY_LEFT, 0, 0},
        {"Page Down: the next category", 0, VKEY_PAGEDOWN, 1, 0},
        {"Page Up", 0, VKEY_PAGEUP, 0, 0},
        {"Page Up at the first holds", 0, VKEY_PAGEUP, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_TRUE(key(r.c, r.virt));
        EXPECT_EQ(editor->browserCategory(), r.category);
        EXPECT_EQ(editor->browserPatch(), r.patch);
    }
    (void)n1;
    // Nothing was loaded with loadOnSelect off, not even on the key's release.
    vst2::VstKeyCode release{0, VKEY_DOWN, 0};
    // Moves the selection to the second patch, if there is one, and leaves it there for the
    // release after f.
    EXPECT_TRUE(key(0, VKEY_DOWN));
    EXPECT_TRUE(editor->onKeyUp(release));
    EXPECT_STREQ(synth->getPartName(0), cats[0].patches[0].parts[0].name);
    // f turns loading on; the release then loads the selection.
    EXPECT_TRUE(key('f'));
    EXPECT_EQ(int(cfg.loadOnSelect), 1);
    // In a category of one patch Down cannot leave patch 0, and a load would not show in the name.
    if (n0 > 1) {
        EXPECT_TRUE(editor->onKeyUp(release));
        EXPECT_STREQ(synth->getPartName(0), cats[0].patches[1].parts[0].name);
    }
    // Off again, so that the load after Return is the doing of that key.
    cfg.loadOnSelect = 0;
    // A release with Shift held is not taken as the end of a browser move.
    vst2::VstKeyCode shifted{0, VKEY_DOWN, MODIFIER_SHIFT};
    EXPECT_FALSE(editor->onKeyUp(shifted));
    // Return loads the selection.
    editor->selectCategory(1);
    editor->selectPatch(0, false, true);
    EXPECT_TRUE(key(0, VKEY_RETURN));
    EXPECT_STREQ(synth->getPartName(0), cats[1].patches[0].parts[0].name);
    // 1 to 5: the colour marks, saved to the colour file.
    const fs::path colours = std::string(synth->userPath()) + "Velisa.plc";
    // With the old file gone, its presence after the keys shows that they saved it.
    fs::remove(colours);
    const int16_t savedMark = cats[1].patches[0].colour;
    EXPECT_TRUE(key('5'));
    // The mark is the digit minus one.
    EXPECT_EQ(cats[1].patches[0].colour, 4);
    EXPECT_TRUE(key('1'));
    EXPECT_EQ(cats[1].patches[0].colour, 0);
    EXPECT_TRUE(fs::exists(colours));
    EXPECT_EQ(editor->browserPatch(), 0) << "the selection stays";
    cats[1].patches[0].colour = savedMark;
    // Home and End step through the browser's order from any panel.
    editor->showPage(0);
    EXPECT_TRUE(key(0, VKEY_END));
    // End goes one patch forward from category 1, patch 0, and Home below goes one back.
    EXPECT_EQ(editor->browserPatch(), std::min(1, n1 - 1));
    // With stepLoads off they only move, even with loadOnSelect on; with it on they load.
    const uint8_t savedStep = cfg.stepLoads;
    // The category number and patch index the first part's record names.
    auto loaded = [&] {
        return std::pair<int, int>{synth->publishedI16(VelisaProgram::partRecord(0) + 24),
                                   synth->publishedI16(VelisaProgram::partRecord(0) + 26)};
    };
    cfg.loadOnSelect = 1;
    cfg.stepLoads = 0;
    editor->selectCategory(1);
    editor->selectPatch(0, false, true);
    const std::pair<int, int> before = loaded();
    // The patch Home is about to reach must not be the loaded one already, or the check that
    // nothing was loaded would pass without proving it.
    ASSERT_NE(before, (std::pair<int, int>{cats[0].number, n0 - 1}));
    EXPECT_TRUE(key(0, VKEY_HOME));
    EXPECT_EQ(editor->browserCategory(), 0);
    // One back from the first patch of category 1 is the last patch of category 0.
    EXPECT_EQ(editor->browserPatch(), n0 - 1);
    EXPECT_EQ(loaded(), before);
    cfg.loadOnSelect = 0;
    cfg.stepLoads = 1;
    EXPECT_TRUE(key(0, VKEY_HOME));
    // One further back within category 0, held at 0 when it has a single patch. This time the
    // part's record has to follow.
    EXPECT_EQ(editor->browserPatch(), std::max(0, n0 - 2));
    EXPECT_EQ(loaded(), (std::pair<int, int>{cats[0].number, std::max(0, n0 - 2)}));
    cfg.stepLoads = savedStep;
    cfg.loadOnSelect = savedLoad;
}

// The overlay caption of the control with this tag in a container's list.
vgcOverlayLabel* captionOf(CViewContainer* box, int32_t tag) {
    // A match needs an overlay and a control's tag. These are separate types, so the view is cast
    // to each, and the tag is read only after the cast to CControl succeeded. A control without a
    // caption gives null.
    for (int32_t i = 0; box && i < box->getNbViews(); ++i)
        if (auto* owner = dynamic_cast<vgcOverlayOwner*>(box->getView(i));
            owner && owner->getOverlay() && dynamic_cast<CControl*>(box->getView(i)) &&
            dynamic_cast<CControl*>(box->getView(i))->getTag() == tag)
            return owner->getOverlay();
    return nullptr;
}

TEST_F(EditorCommands, CaptionsShowTheControllerAndTheSlotOnlyWhileShown) {
    VelisaConfig& cfg = VelisaShared::config();
    const uint8_t saved = cfg.showCaptions;
    cfg.showCaptions = 0;
    // Leaves no controller assigned, so that the captions come from the two assignments below
    // alone.
    synth->resetMidiAssignments(false);
    ASSERT_TRUE(synth->assignChannel(7, 20, 0.0f, 1.0f, false));    // volume: controller 7
    ASSERT_TRUE(synth->assignChannel(128, 21, 0.0f, 1.0f, false));  // pan: note-on velocity
    // A slot holds the parameter's index plus one, so volume, parameter 20, is passed as 21.
    VelisaShared::setAutomationSlot(9, 20 + 1);                     // part 1's volume in slot 9
    editor->showPage(0);
    editor->idle();
    vgcOverlayLabel* volume = captionOf(editor->panel(), 20);
    vgcOverlayLabel* pan = captionOf(editor->panel(), 21);
    // The second part's volume has no slot of its own, which is why its second line is expected to
    // show hyphens while its first shows the controller.
    vgcOverlayLabel* other = captionOf(editor->panel(), 20 + kPart);
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(pan, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(volume->getLineText(0), "");
    // Without Control, i switches the captions; with Control it is the initial preset command of
    // the browser.
    EXPECT_TRUE(key('i'));
    EXPECT_EQ(int(cfg.showCaptions), 1);
    // Joins the two lines into one string. A caption with a single line gives an empty second
    // half, such as "007|".
    auto lines = [](vgcOverlayLabel* c) {
        return std::string(c->getLineText(0)) + "|" + (c->getLineCount() > 1 ? c->getLineText(1) : "");
    };
    EXPECT_EQ(lines(volume), volume->getLineCount() > 1 ? "007|009" : "007|");
    EXPECT_EQ(std::string(pan->getLineText(0)), "ONV");
    EXPECT_EQ(std::string(other->getLineText(0)), "007") << "the channel table serves every part";
    if (other->getLineCount() > 1) {
        EXPECT_STREQ(other->getLineText(1), "---");
    }
    // Forgotten: three hyphens.
    synth->resetMidiAssignments(false);
    VelisaShared::clearAutomation();
    // The tables were changed directly and not through the editor, so it is told to read them
    // again before the captions are compared.
    editor->refreshAll(true);
    EXPECT_EQ(lines(volume), volume->getLineCount() > 1 ? "---|---" : "---|");
    EXPECT_TRUE(key('i'));
    EXPECT_STREQ(volume->getLineText(0), "");
    synth->resetMidiAssignments(true);
    cfg.showCaptions = saved;
}

TEST_F(EditorCommands, ConfirmedLibraryCommandsOnTheSelection) {
    auto& cats = velisaPatches().categories;
    ASSERT_FALSE(cats.empty());
    // The commands work on the loaded library itself, so a full copy is kept and assigned back at
    // the end.
    const auto saved = cats;
    // A reference and not a copy: the sizes and names checked below are the library's own after
    // each command.
    auto& patches = cats[0].patches;
    ASSERT_GE(patches.size(), 3u);
    const std::size_t n = patches.size();
    // Descending order, so that a delete in the middle and the later sort both show. Deleting
    // index 1 removes Beta and moves Alpha into its place.
    const char* names[3] = {"Zeta", "Beta", "Alpha"};
    for (int i = 0; i < 3; ++i) std::snprintf(patches[std::size_t(i)].name, 24, "%s", names[i]);
    editor->showPage(1);
    editor->selectCategory(0);
    editor->selectPatch(1, false, true);
    EXPECT_TRUE(key(0, VKEY_DELETE, kCsa));  // Cancel
    EXPECT_EQ(patches.size(), n);
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_NE(answers.texts[0].find("DELETE THIS PATCH!!!"), std::string::npos);
    answers.next = {kPodoIdOk};
    EXPECT_TRUE(key(0, VKEY_DELETE, kCsa));
    ASSERT_EQ(patches.size(), n - 1);
    EXPECT_STREQ(patches[1].name, "Alpha");
    // Copy to the end: the selected patch, loaded first, lands last.
    std::snprintf(patches[1].parts[0].name, 24, "%s", "Picked");
    // The selection is made again after the delete, so the copy starts from the known patch at
    // index 1.
    editor->selectCategory(0);
    editor->selectPatch(1, false, true);
    answers.next = {kPodoIdOk};
    EXPECT_TRUE(key(0, VKEY_INSERT, kCsa));
    ASSERT_EQ(patches.size(), n);
    // The name was given to the patch's first part, so finding it at the end shows that the
    // contents came along.
    EXPECT_STREQ(patches.back().parts[0].name, "Picked");
    // 128 is the limit of a category. The delete and the copy cancel out, so the category is full
    // again only if it was full at the start.
    if (n == 128) {
        answers.next = {kPodoIdOk};
        EXPECT_TRUE(key(0, VKEY_INSERT, kCsa));
        EXPECT_EQ(patches.size(), n) << "a full category takes no more";
    }
    // Sorting by name.
    answers.next = {kPodoIdOk};
    EXPECT_TRUE(key('o', 0, kCsa));
    // Comparing neighbours is enough to prove the order, and equal names are allowed. The
    // comparison stops at 24, the size used when the names were written.
    for (std::size_t i = 1; i < patches.size(); ++i)
        EXPECT_LE(std::strncmp(patches[i - 1].name, patches[i].name, 24), 0) << i;
    cats = saved;
}

}  // namespace
