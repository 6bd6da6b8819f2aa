// The browser's popup menus over a small library of our own: a part's
// patch, saving into the user banks, moving, colours and their reset.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "podo/Presenter.h"
#include "podo/gui/Menu.h"
#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/tests/EditorRig.h"
#include "velisa/files/VelisaPatches.h"

namespace {

namespace fs = std::filesystem;
using namespace VSTGUI;
using VelisaEditorRig::Answers;
using VelisaEditorRig::kParent;
using VelisaEditorRig::row;
using VelisaEditorRig::Rows;
using VelisaEditorRig::texts;
namespace W = Sys::Win;

constexpr uint8_t kCsa = MODIFIER_CONTROL | MODIFIER_SHIFT | MODIFIER_ALTERNATE;

class BrowserMenus : public VelisaEditorRig::Rig {
  protected:
    void SetUp() override {
        Rig::SetUp();
        useOwnLibrary();
        podoSetPresenter(&answers);
        ASSERT_TRUE(editor->open(kParent));
        synth->loadPatch(0, 0, 1);
        editor->showPage(1);
    }
    void useOwnLibrary() {
        saved = lib.categories;
        savedCount = lib.patchCategoryCount;
        std::memcpy(savedIndex, lib.categoryIndex, sizeof savedIndex);
        lib.categories.clear();
        // Categories 0, 1 and 5 (a gap before 5), then two user banks.
        add(0, "Piano", 4, {1, 1, 2, 1});
        add(1, "Organ", 3, {1, 1, 1});
        add(5, "Full", 128, {1});
        add(120, "User A", 6, {1});
        add(121, "User B", 2, {1});
        lib.patchCategoryCount = 3;
    }
    void TearDown() override {
        editor->close();
        podoSetPresenter(nullptr);
        lib.categories = saved;
        lib.patchCategoryCount = savedCount;
        std::memcpy(lib.categoryIndex, savedIndex, sizeof savedIndex);
        Rig::TearDown();
    }
    // n patches named "<number>/<i>", with the given part counts (the last
    // repeats); the sequencer on in patch 3.
    void add(int number, const char* name, int n, std::vector<int> parts) {
        PatchCategory c;
        c.number = number;
        std::snprintf(c.name, sizeof c.name, "%s", name);
        for (int i = 0; i < n; ++i) {
            PatchRecord p;
            std::snprintf(p.name, sizeof p.name, "%d/%d", number, i);
            p.parts.resize(std::size_t(parts[std::min<std::size_t>(std::size_t(i), parts.size() - 1)]));
            for (PatchPart& part : p.parts) {
                std::snprintf(part.name, 24, "%d/%d", number, i);
                part.values.assign(727, 0.0f);
                part.values[1] = 1.0f;  // on
                if (i == 3) part.values[37 - 17] = 1.0f;
            }
            p.globals.assign(9, 0.0f);
            c.patches.push_back(std::move(p));
        }
        lib.categoryIndex[number] = int(lib.categories.size());
        lib.categories.push_back(std::move(c));
    }
    std::vector<std::string> names(int cat) const {
        std::vector<std::string> out;
        for (const PatchRecord& p : lib.categories[std::size_t(cat)].patches) out.push_back(p.name);
        return out;
    }
    VelisaPatchLibrary& lib = velisaPatches();
    std::vector<PatchCategory> saved;
    int32_t savedCount = 0;
    int savedIndex[kVelisaMaxCategories] = {};
    Answers answers;
};

// The editor of a fresh instance, its Mixer page shown.
class FreshBrowser : public BrowserMenus {
  protected:
    void SetUp() override {
        Rig::SetUp();
        useOwnLibrary();
        podoSetPresenter(&answers);
        ASSERT_TRUE(editor->open(kParent));
    }
    // The name label of a browser row (the second label of its tag).
    vgcLabel* rowName(int32_t tag) {
        CViewContainer* box = editor->panel();
        int seen = 0;
        for (int32_t i = 0; box && i < box->getNbViews(); ++i)
            if (auto* l = dynamic_cast<vgcLabel*>(box->getView(i)); l && l->getTag() == tag && seen++ == 1)
                return l;
        return nullptr;
    }
};

// The keyboard strip's SAVE, its menu closed with Escape, then the Browser
// page button: the part's category is selected and its patches are listed
// by name, as when the Browser comes first.
TEST_F(FreshBrowser, AfterTheSaveMenuTheBrowserListsThePatchesByName) {
    constexpr CCoord kKeys = 446;  // the keyboard strip's top
    for (bool saveFirst : {true, false}) {
        SCOPED_TRACE(saveFirst ? "SAVE first" : "Browser first");
        if (!saveFirst) {
            editor->close();
            delete editor;  // a new editor replaces it in the synthesizer, which would not free it
            editor = new VelisaEditor(synth.get());
            ASSERT_TRUE(editor->open(kParent));
        }
        const auto save = [&] {
            pick({});
            press(612 + 6, kKeys + 45 + 6);
            ASSERT_EQ(levels.size(), 1u) << "the SAVE menu";
            EXPECT_EQ(texts(levels[0]).back(), "Save as Patch...");
        };
        if (saveFirst) save();
        press(447 + 30 * 1 + 8, kKeys + 45 + 6);
        ASSERT_EQ(editor->shownPanel(), VelisaEditor::kBrowser);
        if (!saveFirst) save();
        // A fresh part holds the first patch of category 0.
        EXPECT_EQ(editor->browserCategory(), 0);
        EXPECT_EQ(editor->browserPatch(), 0);
        for (int r = 0; r < 5; ++r) {
            SCOPED_TRACE(r);
            vgcLabel* name = rowName(28677 + r);
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name->getText(), r < 4 ? ("0/" + std::to_string(r)).c_str() : "");
            EXPECT_EQ(name->getMouseEnabled(), r < 4);
        }
        // The category's row is marked as selected: its mark as background.
        vgcLabel* row = rowName(28645);
        ASSERT_NE(row, nullptr);
        const CColor back = row->getBackColor();
        EXPECT_FALSE(back.red == back.green) << "a row's own grey: not selected";
        // A click on a name loads that patch.
        press(157 + 4 + 20 + 10, 25 + 13 * 2 + 6);
        EXPECT_STREQ(synth->getPartName(0), "0/2");
        synth->loadPatch(0, 0, 0);
    }
}

TEST_F(BrowserMenus, APartsPatchMenuLoadsOrEmptiesThePart) {
    pick({"001 Organ", "002 1 1/2"});
    editor->showPatchMenu(2);
    EXPECT_EQ(ui.platform.scriptLeft(), 0u);
    EXPECT_EQ(texts(levels[0]), (std::vector<std::string>{"<&empty>", "-", "000 Piano", "001 Organ", "-",
                                                          "005 Full", "-", "120 User A", "121 User B"}));
    EXPECT_EQ(texts(levels[1]), (std::vector<std::string>{"000 1 1/0", "001 1 1/1", "002 1 1/2"}));
    EXPECT_STREQ(synth->getPartName(2), "1/2");
    // Part 1 holds 0/1: its category and patch are checked.
    pick({"000 Piano", ""});
    editor->showPatchMenu(0);
    EXPECT_NE(row(levels[0], "000 Piano")->flags & kPodoMfChecked, 0u);
    EXPECT_NE(row(levels[1], "001 1 0/1")->flags & kPodoMfChecked, 0u);
    EXPECT_EQ(row(levels[0], "<&empty>")->flags & kPodoMfChecked, 0u);
    EXPECT_EQ(row(levels[1], "002 2 0/2")->text, "002 2 0/2") << "the part count of a combi";
    // The long category: columns of 32 with a separator every 8.
    pick({"005 Full", ""});
    editor->showPatchMenu(0);
    EXPECT_EQ(levels[1].size(), 128u + 12u);
    EXPECT_NE(row(levels[1], "032 1 5/32")->flags & kPodoMfMenuBarBreak, 0u);
    pick({"<&empty>"});
    editor->showPatchMenu(2);
    EXPECT_STREQ(synth->getPartName(2), "");
    // The emptied part names no patch: the menu checks "<&empty>" and nothing else.
    pick({"001 Organ", ""});
    editor->showPatchMenu(2);
    EXPECT_NE(row(levels[0], "<&empty>")->flags & kPodoMfChecked, 0u);
    EXPECT_EQ(row(levels[0], "001 Organ")->flags & kPodoMfChecked, 0u);
    EXPECT_EQ(row(levels[1], "002 1 1/2")->flags & kPodoMfChecked, 0u);
}

TEST_F(BrowserMenus, TheSaveMenuOffersOnlyTheUserBanks) {
    pick({});
    EXPECT_TRUE(key('v'));
    EXPECT_EQ(texts(levels[0]), (std::vector<std::string>{"Save to &Combi", "Save to &Patch", "-",
                                                          "Save as Combi...", "Save as Patch..."}));
    EXPECT_NE(levels[0][0].flags & kPodoMfDisabled, 0u) << "a factory category is not written";
    // Into user bank A's patch 3, after confirming over the name stored there.
    const std::string user = synth->userPath();
    fs::remove(user + "120 User A.usr");
    synth->setPartName(0, "Mine");
    answers.next = {kPodoIdOk};
    pick({"Save as Patch...", "120 User A", "003 120/3"});
    EXPECT_TRUE(key('v'));
    EXPECT_EQ(texts(levels[1]), (std::vector<std::string>{"120 User A", "121 User B"}));
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_NE(answers.texts[0].find("Save as Patch to [120 User A] 003 120/3"), std::string::npos);
    EXPECT_EQ(names(3)[3], "Mine");
    EXPECT_EQ(names(3).size(), 6u);
    EXPECT_TRUE(fs::exists(user + "120 User A.usr"));
    for (const auto& e : fs::directory_iterator(user))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
    EXPECT_EQ(editor->browserCategory(), 3);
    EXPECT_EQ(editor->browserPatch(), 3);
    // Now the part's own place is offered, and taken without a question.
    pick({});
    EXPECT_TRUE(key('v'));
    EXPECT_EQ(texts(levels[0])[1], "Save to &Patch [120 User A] 003 Mine");
    EXPECT_EQ(levels[0][1].flags & kPodoMfDisabled, 0u);
    EXPECT_EQ(texts(levels[0])[0].rfind("Save to &Combi [120 User A] 003 ", 0), 0u);
    synth->setPartName(0, "Again");
    pick({"Save to &Patch [120 User A] 003 Again"});
    EXPECT_TRUE(key('v'));
    EXPECT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(names(3)[3], "Again");
}

TEST_F(BrowserMenus, MoveToAnotherCategoryAndAFullOne) {
    editor->selectCategory(0);
    editor->selectPatch(2, false, true);
    pick({"001 Organ"});
    EXPECT_TRUE(key(0, VKEY_TAB, kCsa));
    EXPECT_EQ(texts(levels[0]), (std::vector<std::string>{"MOVE TO", "-", "000 Piano", "001 Organ",
                                                          "005 Full", "120 User A", "121 User B"}));
    EXPECT_EQ(names(0), (std::vector<std::string>{"0/0", "0/1", "0/3"}));
    EXPECT_EQ(names(1), (std::vector<std::string>{"1/0", "1/1", "1/2", "0/2"}));
    EXPECT_EQ(lib.categories[1].patches.back().parts.size(), 2u) << "a combi stays a combi";
    EXPECT_EQ(editor->browserCategory(), 0);
    EXPECT_EQ(editor->browserPatch(), 2);
    // A full category takes nothing.
    answers.texts.clear();
    pick({"005 Full"});
    EXPECT_TRUE(key(0, VKEY_TAB, kCsa));
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_NE(answers.texts[0].find("TOO MANY PATCHES IN CATEGORY!!!"), std::string::npos);
    EXPECT_EQ(names(0).size(), 3u);
    EXPECT_EQ(lib.categories[2].patches.size(), 128u);
}

TEST_F(BrowserMenus, ColoursAndTheirReset) {
    editor->selectCategory(0);
    editor->selectPatch(1, false, true);
    pick({"&Blue\t3"});
    editor->showColorMenu(1);
    EXPECT_EQ(texts(levels[0]), (std::vector<std::string>{"&Red\t5", "Gree&n\t4", "&Blue\t3", "Blac&k\t2",
                                                          "&Gray\t1", "-", "Reset"}));
    EXPECT_EQ(lib.categories[0].patches[1].colour, 2);
    pick({""});
    editor->showColorMenu(1);
    EXPECT_NE(row(levels[0], "&Blue\t3")->flags & kPodoMfChecked, 0u);
    // Reset: singles black, combis blue, green and red with the sequencer on.
    lib.categories[0].patches[3].parts.push_back(lib.categories[0].patches[3].parts[0]);
    answers.next = {kPodoIdOk};
    pick({"Reset"});
    editor->showColorMenu(1);
    std::vector<int> marks;
    for (const PatchRecord& p : lib.categories[0].patches) marks.push_back(p.colour);
    EXPECT_EQ(marks, (std::vector<int>{1, 1, 2, 4}));
    EXPECT_NE(answers.texts.back().find("Reset Colors in This Category Only"), std::string::npos);
    // A user bank goes by its number: every patch black.
    lib.categories[3].patches[3].colour = 4;
    lib.categories[3].patches[2].parts.resize(2);
    editor->selectCategory(3);
    editor->selectPatch(0, false, true);
    answers.next = {kPodoIdOk};
    pick({"Reset"});
    editor->showColorMenu(0);
    for (const PatchRecord& p : lib.categories[3].patches) EXPECT_EQ(p.colour, 1) << p.name;
}

}  // namespace
