// The right-click assignment menu: which tags have one, its rows, every
// command on the entry, the counters and the automation slots, and the
// reset, clear and report commands.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "podo/Presenter.h"
#include "podo/gui/Menu.h"
#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/tests/EditorRig.h"
#include "velisa/files/VelisaAssign.h"

namespace {

namespace fs = std::filesystem;
using namespace VSTGUI;
using VelisaEditorRig::Answers;
using VelisaEditorRig::kParent;
using VelisaEditorRig::row;
using VelisaEditorRig::Rows;
using VelisaEditorRig::texts;
namespace W = Sys::Win;

// Drives the assignment menu by script: a path of row texts is queued with pick, the editor call
// opens the menu and follows that path, and the test then reads the rows from levels and the
// result from the shared tables. Rows are captured as the menu opened, before the chosen command
// took effect, so they show the state left by the previous step.
class AssignMenu : public VelisaEditorRig::Rig {
  protected:
    // The file goes last, after the steps that touch the assignments, so a Velisa.atm found later
    // was written by the command under test.
    void SetUp() override {
        Rig::SetUp();
        podoSetPresenter(&answers);
        ASSERT_TRUE(editor->open(kParent));
        synth->resetMidiAssignments(false);
        VelisaShared::clearAutomation();
        fs::remove(atm());
    }
    // The presenter points at a member of this fixture and must be withdrawn before the fixture is
    // destroyed. The assignments and the automation map are reached outside the fixture, so they
    // are put back here or the next test would see them.
    void TearDown() override {
        editor->close();
        podoSetPresenter(nullptr);
        synth->resetMidiAssignments(true);
        VelisaShared::clearAutomation();
        Rig::TearDown();
    }
    std::string atm() const { return std::string(synth->userPath()) + "Velisa.atm"; }
    // An empty path still queues one entry: the menu opens and nothing is chosen. An entry left
    // over means that no menu was tracked, or that the path was not followed.
    void open(int32_t tag, std::vector<std::string> path) {
        pick(path);
        editor->showMidiAssignMenu(tag, 20, 20);
        EXPECT_EQ(ui.platform.scriptLeft(), 0u) << "tag " << tag;
    }
    // Tag 17 is the table's first entry, so tag 20 is channelAssign[3]. The reference is to the
    // live entry; a tag below 17 would index before the table.
    MidiAssignEntry& channel(int local) { return velisaAssignments().channelAssign[local - 17]; }
    const AssignCounters& counters() { return synth->assignCounters(kChannelAssign); }
    // Gives a row's exact text, with the code padded to three digits. It serves codes below 128
    // only, as the rows from 128 on carry no number.
    static std::string controller(int c) {
        char text[64];
        std::snprintf(text, sizeof text, "%03d %s", c, midiCodeNames[c]);
        return text;
    }
    // The name is asked for at each call because it changes with the parameter the slot holds; one
    // kept from before an assignment would no longer match its row.
    std::string slotName(int s) {
        char text[256] = {};
        synth->getParameterName(s, text);
        return text;
    }
    Answers answers;
};

TEST_F(AssignMenu, TagsWithoutAnAssignmentOpenNothing) {
    // Chan.Mode, Master.VoiceLimit, Seq.Rate, a step note, a lane's base, an
    // insert type, a melody wave, a command past the functions.
    pick({});
    for (int32_t tag : {17, 3, 39, 48, 177, 29, 712, 28644, 1789 + 22})
        editor->showMidiAssignMenu(tag, 20, 20);
    // A drum part: the key's wave, mute group and insert routing, the kit's range.
    synth->applyParameter(17, 1.0f);
    for (int32_t tag : {698, 698 + 13, 698 + 17 + 14, 1803, 1804}) editor->showMidiAssignMenu(tag, 20, 20);
    EXPECT_EQ(ui.platform.scriptLeft(), 1u) << "no menu was tracked";
    // Uses up the entry queued at the top, which shows that the script was live while the tags
    // before it were refused.
    editor->showMidiAssignMenu(698 + 1, 20, 20);  // the drum key's level has one
    EXPECT_EQ(ui.platform.scriptLeft(), 0u);
    for (int32_t tag : {1805, 176, 37, 28641, 0}) open(tag, {});
}

TEST_F(AssignMenu, LearnThenAssignAController) {
    open(20, {"&Learn"});
    EXPECT_EQ(texts(levels[0]),
              (std::vector<std::string>{"MIDI", "-", "&Assign", "&Learn", "Automation", "-", "A&ssign"}));
    const podoMenuRow* midi = row(levels[0], "MIDI");
    ASSERT_NE(midi, nullptr);
    EXPECT_NE(midi->flags & kPodoMfDisabled, 0u);
    EXPECT_EQ(midi->flags & kPodoMfChecked, 0u);
    EXPECT_NE(row(levels[0], "Automation")->flags & kPodoMfMenuBarBreak, 0u);
    // Bit 0 of state marks an entry as armed for learning; learnCount follows it up and down.
    EXPECT_EQ(int(channel(20).state) & 1, 1);
    EXPECT_EQ(counters().learnCount, 1);
    EXPECT_FALSE(fs::exists(atm())) << "learning is not saved";
    open(20, {"&Cancel"});
    EXPECT_EQ(int(channel(20).state) & 1, 0);
    EXPECT_EQ(counters().learnCount, 0);
    // Armed again, then a controller chosen: disarmed, assigned over the whole range.
    open(20, {"&Learn"});
    open(20, {"&Assign", controller(74)});
    EXPECT_EQ(int(channel(20).code), 74);
    EXPECT_EQ(int(channel(20).state) & 1, 0);
    EXPECT_EQ(counters().learnCount, 0);
    EXPECT_EQ(counters().useCount[74], 1);
    EXPECT_FLOAT_EQ(channel(20).min, 0.0f);
    EXPECT_FLOAT_EQ(channel(20).max, 1.0f);
    EXPECT_EQ(fs::file_size(atm()), kVelisaAtmSize);
    // The controller submenu: five columns, separators every 8, codes that cannot be chosen.
    ASSERT_EQ(levels.size(), 2u);
    const Rows& codes = levels[1];
    // Codes 0 to 131 make 132 rows. The first 128 fill four columns of 32, each with three
    // separators between its groups of eight, which gives the 12; the last four codes form the
    // fifth column.
    EXPECT_EQ(codes.size(), 132u + 12u);
    // In MIDI, 0 and 32 select the bank, 98 to 101 address parameter numbers and 120 to 127 are
    // channel mode messages. The free codes below include the neighbours 97, 102 and 119, to pin
    // the edges.
    for (int c : {0, 32, 98, 101, 120, 127})
        EXPECT_NE(row(codes, controller(c))->flags & kPodoMfDisabled, 0u) << c;
    for (int c : {1, 7, 74, 97, 102, 119})
        EXPECT_EQ(row(codes, controller(c))->flags & kPodoMfDisabled, 0u) << c;
    for (int c : {32, 64, 96}) EXPECT_NE(row(codes, controller(c))->flags & kPodoMfMenuBarBreak, 0u) << c;
    EXPECT_NE(row(codes, midiCodeNames[128])->flags & kPodoMfMenuBarBreak, 0u);
    EXPECT_NE(row(codes, midiCodeNames[131]), nullptr) << "the event codes go by name alone";
    EXPECT_EQ(codes[8].flags & kPodoMfSeparator, kPodoMfSeparator);
}

TEST_F(AssignMenu, TheCommandsOnAnAssignedEntry) {
    ASSERT_TRUE(synth->assignChannel(7, 20, 0.2f, 0.5f, false));
    synth->applyParameter(20, 0.8f);
    // The row shows the current minimum with six decimals, so the path must quote the value in
    // force when the menu opens.
    open(20, {"Set &Min  (0.200000)"});
    EXPECT_EQ(texts(levels[0]),
              (std::vector<std::string>{"MIDI", "-", "&Assign", "&Learn (007:Volume)", "&Forget", "-",
                                        "Set &Min  (0.200000)", "Set Ma&x (0.500000)", "-", "&Reverse",
                                        "Automation", "-", "A&ssign"}));
    EXPECT_NE(row(levels[0], "MIDI")->flags & kPodoMfChecked, 0u);
    // The value lay above the maximum: the two change places.
    EXPECT_FLOAT_EQ(channel(20).min, 0.5f);
    EXPECT_FLOAT_EQ(channel(20).max, 0.8f);
    synth->applyParameter(20, 0.1f);
    // The same exchange from the other side: 0.1 as maximum lies below the minimum 0.5, so the
    // range becomes 0.1 to 0.5.
    open(20, {"Set Ma&x (0.800000)"});
    EXPECT_FLOAT_EQ(channel(20).min, 0.1f);
    EXPECT_FLOAT_EQ(channel(20).max, 0.5f);
    synth->applyParameter(20, 0.3f);
    // 0.3 lies inside the range, so this time only the minimum moves.
    open(20, {"Set &Min  (0.100000)"});
    EXPECT_FLOAT_EQ(channel(20).min, 0.3f);
    open(20, {"&Reverse"});
    EXPECT_EQ(int(channel(20).reversed), 1);
    open(20, {"&Reverse"});
    EXPECT_EQ(texts(levels[0])[9], "&Reverse");
    // The row is still checked although the entry is no longer reversed, as the second opening
    // came before its own command.
    EXPECT_NE(levels[0][9].flags & kPodoMfChecked, 0u);
    EXPECT_EQ(int(channel(20).reversed), 0);
    open(20, {"&Forget"});
    // Code 0 stands for no controller, and the use count of the old code drops with it.
    EXPECT_EQ(int(channel(20).code), 0);
    EXPECT_EQ(counters().useCount[7], 0);
    EXPECT_EQ(fs::file_size(atm()), kVelisaAtmSize);
    // An armed entry on an event code reads "Cancel" with the code's name.
    ASSERT_TRUE(synth->assignChannel(130, 21, 0.0f, 1.0f, false));
    open(21, {"&Learn (Pitchbend)"});
    open(21, {});
    EXPECT_EQ(texts(levels[0])[3], "&Cancel (Pitchbend)");
}

TEST_F(AssignMenu, OneAutomationSlotPerParameter) {
    open(20, {"A&ssign", slotName(5)});
    // A slot stores the tag plus one, so that 0 can mean empty: tag 20 is kept as 21. The reverse
    // map does the same with slots, so slot 9 reads back as 10.
    EXPECT_EQ(VelisaShared::automationSlot(5), 21);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[1].size(), 128u + 12u);
    open(20, {"A&ssign", slotName(9)});
    EXPECT_EQ(VelisaShared::automationSlot(5), 0) << "the old slot empties";
    EXPECT_EQ(VelisaShared::automationSlot(9), 21);
    EXPECT_EQ(VelisaShared::reverseSlot(20), 10);
    EXPECT_NE(row(levels[0], "Automation")->flags & kPodoMfChecked, 0u);
    // The submenu as it opened showed the parameter's slot 5 checked, under its name.
    std::vector<std::string> checked;
    for (const podoMenuRow& r : levels[1])
        if (r.flags & kPodoMfChecked) checked.push_back(r.text);
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].rfind("005:", 0), 0u) << checked[0];
    EXPECT_NE(checked[0], slotName(5));
    // Slot 9 given to another parameter: 20 has none left.
    open(21, {"A&ssign", slotName(9)});
    EXPECT_EQ(VelisaShared::automationSlot(9), 22);
    EXPECT_EQ(VelisaShared::reverseSlot(20), 0);
    open(21, {"F&orget (009)"});
    EXPECT_EQ(VelisaShared::automationSlot(9), 0);
    EXPECT_EQ(VelisaShared::reverseSlot(21), 0);
    // The functions have no automation section.
    open(28641, {});
    EXPECT_EQ(texts(levels[0]), (std::vector<std::string>{"MIDI", "-", "&Assign", "&Learn"}));
}

TEST_F(AssignMenu, ARightClickOpensTheMenuAndKeepsTheValue) {
    editor->showPage(0);
    CControl* volume = nullptr;
    // Finds the control by tag among the page's views; the cast passes over views that are not
    // controls.
    for (int32_t i = 0; i < editor->panel()->getNbViews(); ++i)
        if (auto* c = dynamic_cast<CControl*>(editor->panel()->getView(i)); c && c->getTag() == 20)
            volume = c;
    ASSERT_NE(volume, nullptr);
    const float v = volume->getValue();
    pick({"&Learn"});
    // A right click reaches the editor as the value -1 - v, which is -1 or less for any v from 0
    // to 1. The same formula gives v back: 0.75 becomes -1.75, and -1 + 1.75 is 0.75 again.
    volume->setValue(-1.0f - v);
    editor->valueChanged(nullptr, volume);
    EXPECT_EQ(ui.platform.scriptLeft(), 0u);
    EXPECT_FLOAT_EQ(volume->getValue(), v);
    EXPECT_EQ(int(channel(20).state) & 1, 1);
}

TEST_F(AssignMenu, ResetAndClearAfterConfirming) {
    ASSERT_TRUE(synth->assignChannel(7, 20, 0.0f, 1.0f, false));
    VelisaShared::setAutomationSlot(3, 21);
    // No answer is queued, so the question counts as cancelled and the entry must survive.
    editor->clearMidiAssign();  // Cancel
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_NE(answers.texts[0].find("Clear All MIDI Assignments"), std::string::npos);
    EXPECT_EQ(int(channel(20).code), 7);
    // The answer has to be in place before the call, because the question is asked within it.
    answers.next = {kPodoIdOk};
    editor->clearMidiAssign();
    EXPECT_EQ(int(channel(20).code), 0);
    EXPECT_EQ(VelisaShared::automationSlot(3), 21) << "the automation map stays";
    EXPECT_EQ(fs::file_size(atm()), kVelisaAtmSize);
    answers.next = {kPodoIdOk};
    editor->factoryResetMidiAssign();
    EXPECT_NE(answers.texts.back().find("Reset MIDI Assignments to Factory Default Setting"),
              std::string::npos);
    // Counts the entries with a code other than 0 over all six tables.
    int assigned = 0;
    for (int t = 0; t < 6; ++t)
        for (int i = 0; i < kVelisaAssignSizes[t]; ++i) assigned += velisaAssignments().table(t)[i].code != 0;
    EXPECT_EQ(assigned, 15) << "the factory entries";
    // The captions toggle and the configuration follows.
    const int before = int(VelisaShared::config().showCaptions);
    editor->toggleAssignCaptions();
    EXPECT_NE(int(VelisaShared::config().showCaptions), before);
    // The second toggle also leaves the shared configuration as the test found it.
    editor->toggleAssignCaptions();
    EXPECT_EQ(int(VelisaShared::config().showCaptions), before);
}

}  // namespace
