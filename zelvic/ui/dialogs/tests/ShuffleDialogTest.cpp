// The re-ordering dialog on a headless window: its rows, the rocker's block
// moves, duplicates, deletes, renames, the shared history, the close
// question, the keys that end it, press-and-hold drags within a list, and
// what Ok hands to the editor.
#include <gtest/gtest.h>

#include <functional>

#include "mvlib/Text.h"
#include "mvui/controls/Button.h"
#include "mvui/controls/Switch.h"
#include "mvui/dialogs/MessageBox.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/view/DragData.h"
#include "mvui/view/FramePlatform.h"
#include "sys/win/Headless.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/commands/BankCommands.h"
#include "zelvic/ui/commands/CommandMenus.h"
#include "zelvic/ui/dialogs/ShuffleDialog.h"
#include "zelvic/ui/tests/ModalScript.h"

using namespace ZV;
using namespace ZV::Ui;
using MvUi::KeyCode;
using MvUi::Point;
using Dialog = ShuffleDialog::Impl;

namespace {

// Turns the UTF-16 text of names and messages into UTF-8, so that expectations can be plain string
// literals.
std::string u8(std::u16string_view s) {
    std::string out;
    MvLib::toUtf8(out, s);
    return out;
}

using UiTest::pressCloseBox;
using UiTest::windowClosed;

KeyCode key(char16_t character, uint8_t virtualKey, uint8_t modifiers = 0) {
    return UiTest::keyOf(character, virtualKey, modifiers);
}

// Puts the dialog on a headless window with no modal run, so tests call its event handlers
// directly. bank() has to come first in a test: ui, working and dialog are null until then.
struct Shuffle : ::testing::Test {
    Shuffle() {
        // Replaces the message box for the whole test. Each question is recorded in asked, and
        // answer is read when the question comes up, so a test can change the reply between two
        // calls.
        previousPresenter = MvUi::setMessagePresenter([this](const MvUi::MessageRequest& r) {
            asked.push_back(u8(r.text));
            MvUi::MessageReply reply;
            reply.label = answer;
            return reply;
        });
    }
    // The order matters: the dialog was built on *ui and *working, so it is let go before the
    // editor is closed and destroyed. The old presenter returns last, so a message raised while
    // closing still lands in asked. The null check covers a test that never called bank().
    ~Shuffle() override {
        dialog = nullptr;
        if (ui) ui->close();
        ui.reset();
        MvUi::setMessagePresenter(std::move(previousPresenter));
    }
    // Programs by name; one performance whose slots play each of them.
    void bank(std::initializer_list<const char16_t*> programs,
              std::initializer_list<const char16_t*> perfs = {u"Live"}) {
        {
            // Held only while the bank is filled; the enclosing block releases it before the
            // editor is built on the plugin.
            Zelvic::Lock lock(*plugin);
            plugin->clear();
            for (const char16_t* n : programs) {
                auto p = MvLib::makeRef<Program>(n);
                plugin->addProgram(p.get());
            }
            for (const char16_t* n : perfs) {
                auto perf = MvLib::makeRef<Performance>(n);
                std::uint8_t ch = 0;
                // Slot i plays program i on channel i, which gives later checks a known pairing of
                // slots and programs.
                for (auto& p : plugin->programs())
                    perf->addSlot(MvLib::makeRef<ProgramSlot>(ch++, p.get(), 0).get());
                plugin->addPerformance(perf.get());
            }
        }
        ui = std::make_unique<PluginUi>(*plugin);
        ui->open(reinterpret_cast<void*>(uintptr_t(7)));
        // The dialog edits this second bank, built from the plugin's. Programs duplicated in the
        // dialog therefore do not show up in plugin->programs().
        working = std::make_unique<Bank>(static_cast<const Bank&>(*plugin));
        dialog = MvLib::SharedRef<Dialog>::adopt(new Dialog(*ui, *working));
        // The window as the modal run opens it, without the run.
        dialog->openOwned(MvUi::Rect(0, 0, 420, 520), ui->frame(), MvUi::kWindowCaption);
        layout();
    }
    // Lays out each container the walk reaches. The mouse tests need this, because they take their
    // points from the rectangles of views and rows.
    void layout() {
        dialog->visit([](MvUi::View* v) {
            if (auto* c = dynamic_cast<MvUi::ViewContainer*>(v)) c->layout();
            return false;
        });
    }
    Dialog::ListView<Program>& page() { return dialog->programs(); }
    // The rows as the list box shows them, with number and pending name, such as "000 Piano".
    // order() gives the names alone, taken from the page's list.
    std::string rows() {
        std::string s;
        for (int i = 0; i < page().numItems(page().listBox()); ++i)
            s += (s.empty() ? "" : ",") + u8(page().getItemText(i, page().listBox()));
        return s;
    }
    std::string order() {
        std::string s;
        for (auto& p : page().list()) s += (s.empty() ? "" : ",") + u8(page().displayName(p.get()));
        return s;
    }
    // Joins the selected row indices without a separator, so rows 0 and 2 read "02". This is clear
    // only while the rows have single digits.
    std::string selected() {
        std::string s;
        for (unsigned i : page().selection().indices) s += std::to_string(i);
        return s;
    }
    // Writes the selection directly instead of clicking, so no mouse handling or drag timer is
    // involved.
    void select(std::initializer_list<int> rows) {
        page().selection().indices.clear();
        for (int r : rows) page().selection().indices.insert(unsigned(r));
    }
    // Sets the control's value and then calls the page's handler by hand, as no mouse event does
    // it here. On the rocker 1 moves up and -1 moves down; the other buttons use the default 1.
    void press(int tag, double v = 1) {
        MvUi::Control* c = page().button(tag);
        ASSERT_NE(c, nullptr);
        c->setValue(v);
        page().valueChanged(c);
    }
    // The centre of a view in frame coordinates, which the dialog's mouse handlers take; dx shifts
    // the point sideways, for instance into one half of the rocker.
    Point centreOf(MvUi::View* v, double dx = 0) {
        Point p;
        v->localToFrame(p, v->viewRect.getCenter());
        p.x += dx;
        return p;
    }
    bool enabled(int tag) { return page().button(tag)->isEnabled(); }

    UiTest::ModalScope modal;
    EngineTest::Plugin plugin;
    std::unique_ptr<PluginUi> ui;
    std::unique_ptr<Bank> working;
    MvLib::SharedRef<Dialog> dialog;
    MvUi::MessagePresenter previousPresenter;
    std::vector<std::string> asked;
    // The label of the button the presenter "presses", ampersand included. An empty label stands
    // for a box closed without a choice.
    std::u16string answer = u"&No";
};

TEST_F(Shuffle, OpensWithNumberedRowsNothingSelectedAndNoHistory) {
    bank({u"Piano", u"Strings", u"Bass", u"Organ"});
    EXPECT_EQ(rows(), "000 Piano,001 Strings,002 Bass,003 Organ");
    EXPECT_TRUE(page().selection().indices.empty());
    EXPECT_FALSE(enabled(Dialog::kTagUndo));
    EXPECT_FALSE(enabled(Dialog::kTagRedo));
    // The call needs a Point that is an lvalue; dereferencing the temporary unique_ptr supplies
    // one that lives until the end of the full expression.
    EXPECT_GE(page().getPreferredSize(*std::make_unique<Point>()).y, 400);
}

// Selected rows are gathered into one block, even with gaps between them, and the block passes a
// single neighbour. Rows 0 and 2 moved down: Piano and Bass go behind Organ, the row after the
// last selected one, giving Strings,Organ,Piano,Bass with rows 2 and 3 selected. Rows 1 and 3
// moved up: Strings and Organ go in front of Piano and become rows 0 and 1.
TEST_F(Shuffle, TheRockerMovesTheSelectionAsOneBlockNextToItsNeighbour) {
    struct Case {
        // The list's backing array lives as long as cases, because the elements are
        // brace-initialized in place. A list assigned later from a temporary would dangle.
        std::initializer_list<int> selection;
        double v;
        const char* order;
        const char* selected;
        std::size_t steps;
    } cases[] = {
        // Row 000 cannot go up: nothing moves or is recorded.
        {{0, 2}, 1, "Piano,Strings,Bass,Organ", "02", 0}, {{0, 2}, -1, "Strings,Organ,Piano,Bass", "23", 1},
        {{3}, -1, "Piano,Strings,Bass,Organ", "3", 0},    {{1, 3}, 1, "Strings,Organ,Piano,Bass", "01", 1},
        {{}, 1, "Piano,Strings,Bass,Organ", "", 0},
    };
    bank({u"Piano", u"Strings", u"Bass", u"Organ"});
    for (const Case& c : cases) {
        // Back to the opening order.
        while (dialog->history().canUndo()) dialog->history().undo();
        // Undone steps stay available for redo, so the distance the cursor moves, not size(),
        // shows whether this press recorded a step.
        const std::size_t before = dialog->history().cursor();
        select(c.selection);
        press(Dialog::kTagMove, c.v);
        EXPECT_EQ(order(), c.order) << c.v;
        EXPECT_EQ(selected(), c.selected) << c.order;
        EXPECT_EQ(dialog->history().cursor() - before, c.steps) << c.order;
    }
}

// The left half of the rocker moves down and the right half up. The press takes C from row 2 to
// row 3, and crossing to the other half with the button still down takes it back, which makes two
// steps. Leaving the rocker and releasing outside adds none.
TEST_F(Shuffle, ARockerHeldDownAndDraggedAcrossMovesDownAndBackUp) {
    bank({u"A", u"B", u"C", u"D", u"E"});
    select({2});
    MvUi::Control* rocker = page().button(Dialog::kTagMove);
    // A quarter of the width, so that the centre plus or minus this value falls in the middle of
    // either half.
    const double half = rocker->viewRect.getWidth() / 4;
    dialog->onMouseDown(centreOf(rocker, -half), MvUi::kLButton);
    EXPECT_EQ(order(), "A,B,D,C,E");
    dialog->onMouseMoved(centreOf(rocker, half), MvUi::kLButton);
    EXPECT_EQ(order(), "A,B,C,D,E");
    EXPECT_EQ(dialog->history().size(), 2u);
    dialog->onMouseMoved(Point(-50, -50), MvUi::kLButton);
    dialog->onMouseUp(Point(-50, -50), MvUi::kLButton);
    EXPECT_EQ(order(), "A,B,C,D,E");
    EXPECT_EQ(dialog->history().size(), 2u);

    // The arrow keys on the focused rocker: row 0 cannot go up.
    select({0, 2});
    dialog->setFocusView(rocker);
    dialog->onKeyDown(key(0, MvUi::kVKeyRight));
    dialog->onKeyUp(key(0, MvUi::kVKeyRight));
    EXPECT_EQ(order(), "A,B,C,D,E");
    EXPECT_EQ(dialog->history().size(), 2u);
}

// The copies become the selection, so the second press duplicates "Piano (1)"; the number is
// counted from the base name and gives "Piano (2)", not "Piano (1) (1)". With rows 0 and 3
// selected, Piano gets the next free name "Piano (3)" at row 1, and Strings gets "Strings (1)" at
// row 5, pushed down one further by the first copy.
TEST_F(Shuffle, DuplicatesAreNewItemsNamedUniquelyRightAfterTheirSources) {
    bank({u"Piano", u"Strings", u"Bass"});
    select({0});
    press(Dialog::kTagDuplicate);
    EXPECT_EQ(order(), "Piano,Piano (1),Strings,Bass");
    EXPECT_EQ(selected(), "1");
    press(Dialog::kTagDuplicate);
    EXPECT_EQ(order(), "Piano,Piano (1),Piano (2),Strings,Bass");
    select({0, 3});
    dialog->setFocusView(&page());
    dialog->onKeyDown(key(u'D', 0, 8));
    EXPECT_EQ(order(), "Piano,Piano (3),Piano (1),Piano (2),Strings,Strings (1),Bass");
    EXPECT_EQ(selected(), "15");
    // A copy starts in no group even though its source plays in a slot, and the plugin's own bank
    // still holds its three programs.
    EXPECT_TRUE(page().list()[1]->groups().empty());
    EXPECT_EQ(plugin->programs().size(), 3u);
}

// After rows 1 and 2 of five are gone, D has moved up to row 1 and is selected. When nothing
// follows, as with rows 3 and 4, the last remaining row is taken; an emptied list has no
// selection.
TEST_F(Shuffle, DeletesSelectTheItemThatFollowed) {
    struct Case {
        std::initializer_list<int> selection;
        const char* order;
        const char* selected;
    } cases[] = {
        {{1, 2}, "A,D,E", "1"},
        {{3, 4}, "A,B,C", "2"},
        {{0, 1, 2, 3, 4}, "", ""},
    };
    bank({u"A", u"B", u"C", u"D", u"E"});
    for (const Case& c : cases) {
        while (dialog->history().canUndo()) dialog->history().undo();
        select(c.selection);
        // The key goes to the view with the focus, so the page must have it for Delete to act on
        // its rows.
        dialog->setFocusView(&page());
        dialog->onKeyDown(key(0, MvUi::kVKeyDelete));
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(selected(), c.selected) << c.order;
    }
}

// A new name is kept beside the program: the rows show it while Program::name still reads "Piano".
// Each rename is its own step, so undo goes from Concert to Grand to Piano.
TEST_F(Shuffle, RenamesArePendingStepsOfTheHistory) {
    bank({u"Piano", u"Strings"});
    page().setItemText(0, u"Grand", page().listBox());
    page().setItemText(0, u"Concert", page().listBox());
    EXPECT_EQ(rows(), "000 Concert,001 Strings");
    EXPECT_EQ(u8(page().list()[0]->name), "Piano");
    press(Dialog::kTagUndo);
    EXPECT_EQ(rows(), "000 Grand,001 Strings");
    press(Dialog::kTagUndo);
    EXPECT_EQ(rows(), "000 Piano,001 Strings");
    EXPECT_FALSE(enabled(Dialog::kTagUndo));
    press(Dialog::kTagRedo);
    press(Dialog::kTagRedo);
    EXPECT_EQ(rows(), "000 Concert,001 Strings");
    const std::size_t steps = dialog->history().size();
    // Entering the name the row already shows must not record a step.
    page().setItemText(0, u"Concert", page().listBox());
    EXPECT_EQ(dialog->history().size(), steps);
}

TEST_F(Shuffle, OneHistoryOfTwentyStepsForBothPages) {
    bank({u"A", u"B", u"C"});
    // Names the row N0 to N20, one step more than the history holds. The oldest step, from A to
    // N0, drops out, so twenty undos lead back to N0 and not to A.
    for (int i = 0; i < 21; ++i) page().setItemText(0, u"N" + MvLib::format(u"%d", i), page().listBox());
    EXPECT_EQ(dialog->history().size(), 20u);
    for (int i = 0; i < 20; ++i) dialog->history().undo();
    // The undos above went straight to the history instead of through a button or key, so the
    // buttons have to be refreshed by hand.
    dialog->updateButtons();
    EXPECT_EQ(rows().substr(0, 6), "000 N0");
    EXPECT_FALSE(enabled(Dialog::kTagUndo));
    // Nothing to undo: the close box closes without asking.
    EXPECT_TRUE(dialog->canClose());
    EXPECT_TRUE(asked.empty());

    // An edit in Programs taken back by Ctrl+Z in Performances.
    select({0});
    press(Dialog::kTagDelete);
    auto& perfs = dialog->performances();
    dialog->tabs().selectTab(1);
    dialog->setFocusView(&perfs);
    // A result of 1 means the key was taken. The step belongs to the other page, yet it is undone
    // from here, and the Undo buttons of both pages go grey.
    EXPECT_EQ(dialog->onKeyDown(key(u'Z', 0, 8)), 1);
    EXPECT_EQ(order().substr(0, 2), "N0");
    EXPECT_FALSE(perfs.button(Dialog::kTagUndo)->isEnabled());
    EXPECT_FALSE(enabled(Dialog::kTagUndo));
}

// Only "&Yes" lets the window close. "&No" and an empty reply both keep it open, so that
// dismissing the question never discards edits.
TEST_F(Shuffle, TheCloseBoxAsksOnlyAfterAnEdit) {
    bank({u"A", u"B"});
    select({1});
    press(Dialog::kTagMove, 1);
    answer = u"&No";
    EXPECT_FALSE(dialog->canClose());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Really discard edits?");
    answer = u"&Yes";
    EXPECT_TRUE(dialog->canClose());
    // Closed without a choice: the dialog stays.
    answer.clear();
    EXPECT_FALSE(dialog->canClose());
}

// The modal run through the editor's bank menu: Ok commits, everything
// else leaves the bank as it was.
struct ShuffleRun : Shuffle {
    // bank() also opens a dialog of its own, which is dropped here because the modal run brings
    // its own. It goes before working, the bank it was built on.
    void bankOnly(std::initializer_list<const char16_t*> programs) {
        bank(programs);
        dialog = nullptr;
        working.reset();
        before = plugin->programs();
        slotsBefore.clear();
        for (auto& s : plugin->performances()[0]->slots()) slotsBefore.push_back(s->program());
    }
    // Stores the script first, since the menu entry runs the dialog modally and the script acts
    // inside that run. The run is over on return, so tests can check the bank straight away.
    void reorder(std::function<void(MvUi::Frame&)> script) {
        UiTest::sessionScript = std::move(script);
        ui->chooseMenuEntry(*ui->bankMenu, 11);
    }
    std::string bankOrder() {
        std::string s;
        for (auto& p : plugin->programs()) s += (s.empty() ? "" : ",") + u8(p->name);
        return s;
    }
    // The program each slot plays, in slot order. Moving programs in the bank must leave this text
    // unchanged, unlike bankOrder().
    std::string slotPrograms() {
        std::string s;
        for (auto& slot : plugin->performances()[0]->slots())
            s += (s.empty() ? "" : ",") + u8(slot->program()->name);
        return s;
    }
    std::vector<MvLib::SharedRef<Program>> before;
    std::vector<Program*> slotsBefore;
};

// A cast to a reference throws if the modal frame is some other dialog, so a wrong menu entry
// fails at once.
Dialog& dialogOf(MvUi::Frame& f) {
    return dynamic_cast<Dialog&>(f);
}

// Ok is looked up through the frame by its tag, and its change is reported to the dialog, not to a
// page as press() does.
void okButton(MvUi::Frame& f) {
    auto* ok = dynamic_cast<MvUi::Control*>(f.findViewByTag(Dialog::kTagOk));
    ok->setValue(1);
    dialogOf(f).valueChanged(ok);
}

// Bass moves from row 2 to row 0 in two calls, which works because the selection follows the
// block. Slots refer to programs and not to positions, so their programs stay the same. Both moves
// reach the editor as one undo step.
TEST_F(ShuffleRun, OkAfterMovesKeepsEverySlotOnItsProgramAndUndoesInOneStep) {
    bankOnly({u"Piano", u"Strings", u"Bass"});
    reorder([](MvUi::Frame& f) {
        auto& d = dialogOf(f);
        d.programs().selection().indices = {2};
        d.programs().move(1);
        d.programs().move(1);
        okButton(f);
    });
    EXPECT_EQ(bankOrder(), "Bass,Piano,Strings");
    EXPECT_EQ(slotPrograms(), "Piano,Strings,Bass");
    EXPECT_TRUE(ui->canUndo());
    ui->undo();
    EXPECT_EQ(bankOrder(), "Piano,Strings,Bass");
    EXPECT_FALSE(ui->canUndo());
}

TEST_F(ShuffleRun, OkAfterDeletingDuplicatingAndRenaming) {
    bankOnly({u"Piano", u"Strings", u"Bass"});
    // The duplicate lands at row 1 and is renamed there, which pushes Strings to row 2, the row
    // then deleted. Piano, Bright and Bass remain.
    reorder([](MvUi::Frame& f) {
        auto& d = dialogOf(f);
        d.programs().selection().indices = {0};
        d.programs().duplicate();
        d.programs().rename(1, u"Bright");
        d.programs().selection().indices = {2};
        d.programs().deleteSelected();
        // Return that no control takes acts as Ok.
        f.setFocusView(nullptr);
        d.onKeyDown(key(0, MvUi::kVKeyReturn));
    });
    EXPECT_EQ(bankOrder(), "Piano,Bright,Bass");
    // The editor's delete command moved Strings' slot to the program that
    // took its place in the bank; the new program plays in no slot.
    EXPECT_EQ(slotPrograms(), "Piano,Bass,Bass");
    EXPECT_TRUE(plugin->programs()[1]->groups().empty());
    ui->undo();
    EXPECT_EQ(bankOrder(), "Piano,Strings,Bass");
    EXPECT_EQ(slotPrograms(), "Piano,Strings,Bass");
}

TEST_F(ShuffleRun, CancelEscapeAndTheCloseBoxChangeNothing) {
    bankOnly({u"Piano", u"Strings", u"Bass"});
    // Once Piano is deleted, row 0 is Strings, so the pending name X belongs to Strings. The loop
    // below therefore checks that the plugin's second program is still called "Strings".
    auto edit = [](Dialog& d) {
        d.programs().selection().indices = {0};
        d.programs().deleteSelected();
        d.programs().rename(0, u"X");
    };
    const std::vector<std::function<void(MvUi::Frame&)>> endings = {
        [&](MvUi::Frame& f) {
            edit(dialogOf(f));
            auto* cancel = dynamic_cast<MvUi::Control*>(f.findViewByTag(Dialog::kTagCancel));
            cancel->setValue(1);
            dialogOf(f).valueChanged(cancel);
        },
        [&](MvUi::Frame& f) {
            edit(dialogOf(f));
            f.setFocusView(nullptr);
            dialogOf(f).onKeyDown(key(0, MvUi::kVKeyEscape));
        },
        // Return while the Cancel button has the focus: the button takes it.
        [&](MvUi::Frame& f) {
            edit(dialogOf(f));
            f.setFocusView(f.findViewByTag(Dialog::kTagCancel));
            dialogOf(f).onKeyDown(key(0, MvUi::kVKeyReturn));
        },
        [&](MvUi::Frame& f) {
            edit(dialogOf(f));
            answer = u"&Yes";
            pressCloseBox(f);
        },
    };
    for (const auto& ending : endings) {
        windowClosed = false;
        // Cleared for each ending, so the count checked after the loop is that of the last entry.
        // The close box has to stay last in the list.
        asked.clear();
        reorder(ending);
        EXPECT_EQ(bankOrder(), "Piano,Strings,Bass");
        EXPECT_EQ(u8(plugin->programs()[1]->name), "Strings");
        EXPECT_FALSE(ui->canUndo());
    }
    // Only the close box asked.
    EXPECT_EQ(asked.size(), 1u);
}

// Drags on a page by synthetic events: a press held until the editor's
// drag timer fires, and drops at a row's top or bottom edge.
struct RowDrags {
    // The headless platform, whose clock the tests move by hand, so a held press needs no real
    // waiting.
    Sys::Win::Headless& clock;
    Dialog& d;
    MvUi::ListBox& box() { return d.programs().listBox(); }
    // A point inside a row in frame coordinates. A negative fromTop counts from the bottom edge: 2
    // lies in the upper half of the row, -2 in the lower half.
    Point rowPoint(int row, double fromTop) {
        const MvUi::Rect r = box().getCellRectInFrame(row, 0);
        return Point(r.left + 10, fromTop < 0 ? r.bottom + fromTop : r.top + fromTop);
    }
    // Returns the drag the page started, null when none.
    MvUi::DropSource* hold(int row, MvUi::ButtonState mods = 0) {
        const Point p = rowPoint(row, 4);
        d.onMouseDown(p, MvUi::kLButton | mods);
        // A shift of one pixel during the press must not keep the drag from starting when the
        // clock moves on.
        d.onMouseMoved(Point(p.x, p.y + 1), MvUi::kLButton);
        clock.advance(500);
        d.onMouseUp(Point(p.x, p.y + 1), MvUi::kLButton);
        return d.programs().lastDrag();
    }
    // Sends enter, move and drop in the order a real drag does. The result is onDrop's: 2 when the
    // rows were moved, 0 when the drop was refused.
    int drop(MvUi::DragContainer* data, int row, double fromTop) {
        const Point p = rowPoint(row, fromTop);
        d.onDragEnter(data, p);
        d.onDragMove(data, p);
        return d.onDrop(data, p);
    }
};

TEST_F(Shuffle, PressAndHoldDragsTheSelectedRowsBeforeOrAfterTheRowDroppedOn) {
    // Set up before bank(), so that the editor and its drag timer are created on this platform.
    Sys::Win::ScopedHeadless headless;
    bank({u"Piano", u"Strings", u"Bass", u"Organ", u"Lead"});
    RowDrags g{headless.platform, *dialog};

    // A press released at once selects and drags nothing.
    Point p = g.rowPoint(1, 4);
    dialog->onMouseDown(p, MvUi::kLButton);
    dialog->onMouseUp(p, MvUi::kLButton);
    // Moves the clock on after the release to show that letting go also called off the pending
    // drag.
    headless.platform.advance(500);
    EXPECT_EQ(page().lastDrag(), nullptr);
    EXPECT_EQ(selected(), "1");

    MvUi::DropSource* source = g.hold(1);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(selected(), "1");
    auto data = MvUi::containerOf(*source);
    // Strings is taken out and put in after Organ, which has meanwhile moved up to row 2, so
    // Strings ends at row 3.
    EXPECT_EQ(g.drop(data.get(), 3, -2), 2) << "lower half of Organ";
    EXPECT_EQ(order(), "Piano,Bass,Organ,Strings,Lead");
    EXPECT_EQ(selected(), "3");
    EXPECT_EQ(dialog->history().size(), 1u);

    // Ctrl adds Piano; a plain press on a selected row keeps both for the drag.
    p = g.rowPoint(0, 4);
    dialog->onMouseDown(p, MvUi::kLButton | MvUi::kControl);
    dialog->onMouseUp(p, MvUi::kLButton | MvUi::kControl);
    headless.platform.advance(500);
    EXPECT_EQ(selected(), "03");
    source = g.hold(3);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(selected(), "03");
    data = MvUi::containerOf(*source);
    // Piano and Strings leave together as one block and land in front of Bass, in list order, as
    // rows 0 and 1.
    EXPECT_EQ(g.drop(data.get(), 1, 2), 2) << "upper half of Bass";
    EXPECT_EQ(order(), "Piano,Strings,Bass,Organ,Lead");
    EXPECT_EQ(selected(), "01");
    EXPECT_EQ(dialog->history().size(), 2u);

    // Refused: a selected row, the performances' kind, another editor.
    PluginUi other(*plugin);
    MvUi::DropSource perfs(
        MvUi::InternalDrag{MvUi::InternalDrag::kItems, "ZV::Ui::ShuffleDialog::Performances", ui.get()});
    MvUi::DropSource foreign(
        MvUi::InternalDrag{MvUi::InternalDrag::kItems, "ZV::Ui::ShuffleDialog::Programs", &other});
    EXPECT_EQ(g.drop(data.get(), 1, -2), 0);
    for (MvUi::DropSource* s : {&perfs, &foreign}) {
        auto d = MvUi::containerOf(*s);
        // Row 4 is not selected, so the refusal can come only from the kind or the owner of the
        // drag.
        EXPECT_EQ(g.drop(d.get(), 4, -2), 0);
    }
    EXPECT_EQ(order(), "Piano,Strings,Bass,Organ,Lead");
    EXPECT_EQ(dialog->history().size(), 2u);

    // Each drop is one step of the history.
    dialog->history().undo();
    EXPECT_EQ(order(), "Piano,Bass,Organ,Strings,Lead");
    dialog->history().undo();
    EXPECT_EQ(order(), "Piano,Strings,Bass,Organ,Lead");
    EXPECT_FALSE(dialog->history().canUndo());

    // A double click renames in place and starts no drag.
    p = g.rowPoint(2, 4);
    dialog->onMouseDown(p, MvUi::kLButton | MvUi::kDoubleClick);
    headless.platform.advance(500);
    EXPECT_EQ(page().lastDrag(), nullptr);
    // headless is a local and is destroyed before the fixture's editor, so the timer must not
    // still be running on it when the test returns.
    ui->dragTimer().stop();
}

TEST_F(ShuffleRun, OkAfterADragCommitsTheNewOrderAsOneEditorStep) {
    Sys::Win::ScopedHeadless headless;
    bankOnly({u"Piano", u"Strings", u"Bass"});
    reorder([&](MvUi::Frame& f) {
        RowDrags g{headless.platform, dialogOf(f)};
        // The modal run opens its own dialog, so its views are laid out here before any row
        // rectangle is read.
        dialogOf(f).visit([](MvUi::View* v) {
            if (auto* c = dynamic_cast<MvUi::ViewContainer*>(v)) c->layout();
            return false;
        });
        MvUi::DropSource* source = g.hold(0);
        // A failed assertion returns from this script only, not from the test, and Ok is then not
        // pressed.
        ASSERT_NE(source, nullptr);
        auto data = MvUi::containerOf(*source);
        // Piano dropped on the lower half of Bass goes to the end: Strings,Bass,Piano. The slots
        // still play their old programs.
        EXPECT_EQ(g.drop(data.get(), 2, -2), 2);
        okButton(f);
    });
    EXPECT_EQ(bankOrder(), "Strings,Bass,Piano");
    EXPECT_EQ(slotPrograms(), "Piano,Strings,Bass");
    ui->undo();
    EXPECT_EQ(bankOrder(), "Piano,Strings,Bass");
    EXPECT_FALSE(ui->canUndo());
}

}  // namespace
