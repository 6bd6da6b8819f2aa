// The file commands of the bank and program menus over an open editor: the
// dialogs they open, what they write and load, and the settings they keep.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "zelvic/docs/FileTypes.h"
#include "zelvic/docs/tests/DocTestSupport.h"
#include "zelvic/ui/commands/BankCommands.h"
#include "zelvic/ui/commands/CommandMenus.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

// What each file dialog was opened with, and the scripted answer.
struct Opened {
    std::u16string title;
    // The initial -1 matches neither dialog mode in use here, 0 for opening and 1 for saving.
    int mode = -1;
    std::uint32_t controls = 0;
    std::vector<const MvUi::FileSelector::Filter*> filters;
    const MvUi::FileSelector::Filter* defaultFilter = nullptr;
    std::u16string folder, name;
    // A value of -1 records that the dialog did not offer the box.
    int preview = -1, copyContent = -1;
};
struct Answer {
    std::u16string path;  // empty: cancel
    // With -1 the box stays as the command set it; 0 or 1 acts as the user changing it.
    int previewBox = -1, copyBox = -1;
};

// Replaces the process-wide file dialog runner for the life of one test and puts the previous one
// back afterwards. Each dialog is logged in "opened" and consumes one entry of "answers", oldest
// first.
struct BankCommandsTest : OpenEditor {
    std::vector<Opened> opened;
    std::deque<Answer> answers;
    MvUi::FileSelector::Runner previousSelector;

    BankCommandsTest() {
        previousSelector = MvUi::FileSelector::setRunner(
            [this](MvUi::FileSelector& s, MvUi::Frame*, MvUi::FileSelectCallbacks*) {
                // Logged before the answer is applied, so tests see the state the command
                // prepared. Bit 2 of the controls stands for the preview box and bit 4 for the
                // copy-content box; without its bit a box is logged as -1.
                opened.push_back({s.title, s.mode, s.customControls, s.filters, s.defaultFilter,
                                  s.startFolder, s.startName, s.customControls & 2 ? s.preview : -1,
                                  s.customControls & 4 ? s.copyContent : -1});
                // When no answer is queued, this default has an empty path and the dialog is
                // cancelled.
                Answer a;
                if (!answers.empty()) {
                    a = answers.front();
                    answers.pop_front();
                }
                // The boxes are applied before the path is looked at, so a cancelled dialog can
                // still carry a changed box back to the command.
                if (a.previewBox >= 0) s.preview = std::uint8_t(a.previewBox);
                if (a.copyBox >= 0) s.copyContent = std::uint8_t(a.copyBox);
                if (a.path.empty()) return false;
                s.results.push_back(a.path);
                return true;
            });
    }
    ~BankCommandsTest() override { MvUi::FileSelector::setRunner(std::move(previousSelector)); }

    // Going through the menu entry tests the mapping from tag to command along with the command
    // itself.
    void bank(int tag) { ui->chooseMenuEntry(*ui->bankMenu, tag); }
    void program(int tag) { ui->chooseMenuEntry(*ui->programMenu, tag); }
    Settings& settings() { return plugin->settings(); }
};

std::string names(const std::vector<const MvUi::FileSelector::Filter*>& filters) {
    std::string s;
    for (const auto* f : filters) s += (s.empty() ? "" : ", ") + u8(f->name);
    return s;
}

}  // namespace

TEST_F(BankCommandsTest, EachFileEntryOpensItsDialog) {
    struct Case {
        bool programMenu;
        int tag;
        const char16_t* title;
        int mode;
        std::uint32_t controls;
        const char* filters;
    };
    // The never-saved documents make the plain saves ask where.
    const Case cases[] = {
        {false, 0, u"Load bank", 0, 0, "ZV Bank, ZV Performance, SoundFont 2"},
        {false, 1, u"Save bank", 1, 4, "ZV Bank"},
        {false, 2, u"Save bank", 1, 4, "ZV Bank"},
        {false, 4, u"Load performance", 0, 0, "ZV Performance, SoundFont 2"},
        {false, 5, u"Save performance", 1, 4, "ZV Performance"},
        {false, 6, u"Save performance", 1, 4, "ZV Performance"},
        {true, 0, u"Load program", 0, 2, "ZV Program, SFZ File, EXS File, AKP File"},
        {true, 1, u"Save program", 1, 4, "ZV Program"},
        {true, 2, u"Save program", 1, 4, "ZV Program"},
    };
    // No answers are queued, so each dialog is cancelled and no document gains a path. A completed
    // save would break the later rows, since a plain save could then write in place without
    // asking.
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.title) + " " + std::to_string(c.tag));
        opened.clear();
        c.programMenu ? program(c.tag) : bank(c.tag);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].title, c.title);
        EXPECT_EQ(opened[0].mode, c.mode);
        EXPECT_EQ(opened[0].controls, c.controls);
        EXPECT_EQ(names(opened[0].filters), c.filters);
        EXPECT_EQ(opened[0].defaultFilter, opened[0].filters.front());
    }
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(BankCommandsTest, SaveInPlaceNeedsARegularFileInAnExistingFolder) {
    const fs::path existing = tmp / "Set.zvbank";
    MvTest::writeFile(existing, std::string("x"));
    const fs::path fifo = tmp / "Pipe.zvbank";
    // The pipe carries the right extension and lies in an existing folder, so its file type alone
    // can rule it out.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::u16string path;
        bool inPlace;
    };
    const Case cases[] = {
        {u"", false},                               // never saved
        {u16(tmp / "gone" / "Set.zvbank"), false},  // folder no longer there
        {u"NoSuchSet.zvbank", false},               // relative, names nothing
        {u16(tmp / "Set.zvperf"), false},           // wrong extension
        {u16(fifo), false},                         // not a regular file
        {u16(tmp.path()), false},                   // a folder
        {u16(existing), true},
        {u16(tmp / "New.zvbank"), true},  // a new file in an existing folder
    };
    // The existing file holds a single "x", which is no valid bank: the decision rests on the path
    // and the kind of file, not on the content.
    for (const Case& c : cases)
        EXPECT_EQ(PluginUi::canSaveInPlace(c.path, FileTypes::zvBank), c.inPlace) << u8(c.path);
}

TEST_F(BankCommandsTest, SavedBankValidatesSavesInPlaceAndLoadsBack) {
    const std::size_t programs = plugin->programs().size();
    const fs::path file = tmp / "Set.zvbank";
    // The -1 leaves the preview box alone and the 1 ticks copy content.
    answers.push_back({u16(file), -1, 1});
    bank(1);
    ASSERT_EQ(opened.size(), 1u);
    // The log shows the box as it was offered, still clear; the setting checked next shows the
    // tick taken over from the answer.
    EXPECT_EQ(opened[0].copyContent, 0);
    EXPECT_TRUE(settings().bankSaveCopyContent);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(DocTest::SchemaCheck().errors(file, "bank"), "");
    EXPECT_EQ(plugin->path(), u16(file));

    // Now it has a usable path: written again without a dialog.
    fs::remove(file);
    bank(1);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(fs::exists(file));

    // Loading needs two replies: the path for the file dialog and the answer to the question about
    // replacing the content.
    answers.push_back({u16(file)});
    reply(0);  // "Replace content?"
    bank(0);
    ASSERT_EQ(opened.size(), 2u);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().title, u"Replace content?");
    // The count equals the one before the save, so the loaded programs replaced the old ones
    // instead of joining them.
    EXPECT_EQ(plugin->programs().size(), programs);
}

TEST_F(BankCommandsTest, PerformanceUnderANewNameMarksTheBank) {
    Performance* performance = plugin->currentPerformance;
    ASSERT_NE(performance, &Performance::none());
    const fs::path file = tmp / "Live.zvperf";
    answers.push_back({u16(file)});
    // Clearing the flag and noting the count here lets a later rise be put down to the save.
    plugin->clearModified();
    const int before = plugin->modCount();
    bank(6);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(performance->path(), u16(file));
    // The performance has a new path, which the bank's reference to it has to follow, so the bank
    // counts as changed.
    EXPECT_GT(plugin->modCount(), before);

    // The same path again: the bank's reference still holds.
    const int marked = plugin->modCount();
    answers.push_back({u16(file)});
    bank(6);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].name, performance->name);
    EXPECT_EQ(plugin->modCount(), marked);
    // No answer is queued for this one; had a dialog opened, the count of two would have become
    // three.
    bank(5);  // in place now
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(BankCommandsTest, SaveProgramAsStoresCopyContentOnlyWhenAccepted) {
    settings().programSaveCopyContent = false;
    // The box is ticked but the dialog cancelled, so the setting has to stay false.
    answers.push_back({u"", -1, 1});
    program(2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_FALSE(settings().programSaveCopyContent);

    const fs::path file = tmp / "Lead.zvprog";
    Program* saved = ui->currentProgram;
    // Clears the mark on each slot that plays the program, so that a mark found after the save
    // must come from it. The count guards against a hollow pass: with no such slot, the closing
    // loop would check nothing.
    int slotsMarked = 0;
    for (const auto& p : plugin->performances())
        for (const auto& s : p->slots())
            if (s->program() == saved) s->clearModified(), ++slotsMarked;
    ASSERT_GT(slotsMarked, 0);
    answers.push_back({u16(file), -1, 1});
    program(2);
    EXPECT_TRUE(settings().programSaveCopyContent);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(DocTest::SchemaCheck().errors(file, "program"), "");
    for (const auto& p : plugin->performances())
        for (const auto& s : p->slots())
            if (s->program() == saved) {
                // The program was saved under a new path, so the slots that refer to it have to be
                // marked as changed.
                EXPECT_TRUE(s->isModified());
            }
}

TEST_F(BankCommandsTest, LoadProgramKeepsThePreviewChoiceAfterACancel) {
    settings().previewPrograms = true;
    // Cancels with the preview box cleared. Unlike copy content in the save dialogs, this choice
    // is kept even when no file is picked.
    answers.push_back({u"", 0});
    program(0);
    ASSERT_EQ(opened.size(), 1u);
    // Logged before the answer cleared it, the box shows the setting the dialog was opened with.
    EXPECT_EQ(opened[0].preview, 1);
    EXPECT_FALSE(settings().previewPrograms);

    const fs::path doc = programFile("Pad", {wav("pad.wav")});
    const std::size_t programs = plugin->programs().size();
    const std::size_t steps = ui->cursor();
    // The box is ticked again along with a real file, so the setting has to return to true.
    answers.push_back({u16(doc), 1});
    program(0);
    EXPECT_TRUE(settings().previewPrograms);
    // The empty starting program gives way to the loaded one in its slot.
    EXPECT_EQ(plugin->programs().size(), programs);
    EXPECT_EQ(ui->currentProgram->name, u"Pad");
    EXPECT_EQ(ui->cursor(), steps + 1) << "one undo step";
}

TEST_F(BankCommandsTest, ReorderingWorksOnACopyOfTheBank) {
    const Bank* seen = nullptr;
    std::size_t performances = 0;
    // The runner empties the performances of the bank it is given. If that were the plug-in's own
    // bank, the checks at the end would find it empty.
    ShuffleDialogRunner before = setShuffleDialogRunner([&](PluginUi& e, Bank& working) {
        EXPECT_EQ(&e, ui.get());
        seen = &working;
        performances = working.performances().size();
        working.performances().clear();
    });
    bank(11);
    // Restored before the assertions: a failing ASSERT returns at once and would leave a runner
    // installed that refers to this test's locals.
    setShuffleDialogRunner(std::move(before));
    ASSERT_NE(seen, nullptr);
    // Just the address is compared, since the working copy need not exist any more once the
    // command has returned.
    EXPECT_NE(seen, static_cast<const Bank*>(plugin.p));
    EXPECT_EQ(performances, plugin->performances().size());
    EXPECT_FALSE(plugin->performances().empty());
}

TEST_F(BankCommandsTest, AFailedSaveIsReportedAndChangesNothingElse) {
    // A folder cannot be made under a regular file.
    MvTest::writeFile(tmp / "plain", std::string("x"));
    const fs::path file = tmp / "plain" / "Live.zvperf";
    // The dialog itself is accepted, so the ticked box is stored in the settings although the
    // write then fails.
    answers.push_back({u16(file), -1, 1});
    plugin->clearModified();
    const int before = plugin->modCount();
    bank(6);
    EXPECT_TRUE(settings().performanceSaveCopyContent);
    EXPECT_FALSE(fs::exists(file));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().title, u"Warning");
    // After a failed save the performance has no new path to refer to, so the bank must not be
    // marked as changed.
    EXPECT_EQ(plugin->modCount(), before);
}
