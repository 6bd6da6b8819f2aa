// The slot rack on a headless frame: rows per slot, keys, drops, the row's
// controls and their edits, automation binding, group drops, program icons
// and the send destination menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "mvlib/ByteReader.h"
#include "mvlib/FileWriter.h"
#include "mvlib/Text.h"
#include "mvplug/params/ParamAdapters.h"
#include "mvui/dialogs/FileSelector.h"
#include "mvui/testing/FakeComboBox.h"
#include "mvui/testing/FakeMenu.h"
#include "mvui/testing/HeadlessFrame.h"
#include "sys/gfx/Image.h"
#include "tests/support/Fixtures.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/SendMenu.h"
#include "zelvic/ui/panes/slots/ProgramIcons.h"
#include "zelvic/ui/panes/slots/SlotEditor.h"
#include "zelvic/ui/panes/slots/SlotEditorPane.h"
#include "zelvic/ui/panes/slots/SlotRow.h"

using namespace ZV;
using namespace ZV::Ui;
using MvUi::KeyCode;
using MvUi::Point;
using MvUi::Rect;
using SlotView = SlotEditor::SlotView;
namespace fs = std::filesystem;

namespace {

// Wraps the out-parameter form of toUtf8 so that a UTF-16 string can be streamed into a gtest
// failure message in one expression.
std::string u8(std::u16string_view s) {
    std::string out;
    MvLib::toUtf8(out, s);
    return out;
}

// A rack of slots over three programs, in a headless frame.
struct Rack {
    // Slot i gets channel i and program i % 3, so in a rack of five, slots 3 and 4 share P0 and P1
    // with slots 0 and 1. The names are built from one character, u'0' + i, which gives a digit up
    // to slot 9.
    explicit Rack(int slotCount = 3, bool withPerformance = true) : z(*plugin), ui(z) {
        for (int i = 0; i < 3; ++i) {
            auto p = MvLib::makeRef<Program>(u"P" + std::u16string(1, char16_t(u'0' + i)));
            programs.push_back(p);
        }
        perf = MvLib::makeRef<Performance>(u"Perf");
        for (int i = 0; i < slotCount; ++i) {
            auto s = MvLib::makeRef<ProgramSlot>(std::uint8_t(i), programs[std::size_t(i % 3)].get(), 0);
            s->name = u"S" + std::u16string(1, char16_t(u'0' + i));
            perf->addSlot(s.get());
        }
        {
            // The lock covers the additions to the engine's own lists and ends with this block,
            // before the selection and the views below are set up.
            Zelvic::Lock lock(z);
            for (auto& p : programs) z.addProgram(p.get());
            z.addPerformance(perf.get());
        }
        // Without the selection the performance is still in the engine's list, but the UI has no
        // current one. That is the state in which the pane shows its first help text.
        if (withPerformance) ui.performances.selectItem(perf.get(), true);
        ui.setFrameProperty(&*hf);
        editor = MvLib::makeRef<SlotEditor>(ui);
        hf->addView(editor.get());
        layout();
    }
    // Runs while all members are still alive: the drag timer is stopped and the views leave the
    // frame before the editor, the frame and the UI are destroyed.
    ~Rack() {
        ui.dragTimer().stop();
        hf->removeAll();
    }
    // Gives the editor the whole 600 x 700 frame, then lays out each container the visit reaches.
    // Tests call it again after rows were added or expanded, because at() and centre() read view
    // rectangles and would otherwise aim at old places.
    void layout() {
        editor->setViewSize(Rect(0, 0, 600, 700));
        editor->visit([](MvUi::View* v) {
            if (auto* c = dynamic_cast<MvUi::ViewContainer*>(v)) c->layout();
            return false;
        });
    }
    SlotEditor::SlotPane& pane() { return *editor->slotPane(); }
    // Dereferences what rowAt returns, so i must be below rows(). Tests that change the number of
    // rows assert the new count first.
    SlotView& row(std::size_t i) { return *pane().rowAt(i); }
    std::size_t rows() { return pane().children.size(); }
    Performance::Slots& slots() { return perf->slots(); }
    // Frame coordinates of a point in a row, dy below its top.
    Point at(std::size_t i, double dy) {
        // The row's rectangle is in the pane's coordinates, so it is the pane that converts.
        // localToFrame writes the result into its first argument. A dy larger than the row's
        // height gives a point below the row.
        Point p, c(row(i).viewRect.left + 10, row(i).viewRect.top + dy);
        pane().localToFrame(p, c);
        return p;
    }
    Point centre(MvUi::View& v) {
        // A view's rectangle is in its parent's coordinates, so the parent converts the middle to
        // the frame. The view must therefore be attached to a parent.
        Point p, c((v.viewRect.left + v.viewRect.right) / 2, (v.viewRect.top + v.viewRect.bottom) / 2);
        v.getParent()->localToFrame(p, c);
        return p;
    }
    std::vector<std::u16string> names() {
        std::vector<std::u16string> out;
        for (auto& s : slots()) out.push_back(s->name);
        return out;
    }
    // Types into the text field with control code tag in row r, with the same begin, change,
    // notify and end as a user's edit. It returns void because ASSERT_NE needs that; a failed
    // assertion leaves this helper but not the calling test.
    void type(int tag, std::size_t r, const std::u16string& text) {
        auto* edit = dynamic_cast<MvUi::TextEdit*>(row(r).control(tag));
        ASSERT_NE(edit, nullptr) << tag;
        edit->beginEdit();
        edit->setText(text);
        edit->notifyValueChanged();
        edit->endEdit();
    }
    // Moves a control as a drag would: begin, a value, end.
    void move(MvUi::Control* c, double v) {
        c->beginEdit();
        c->setValue(v);
        c->notifyValueChanged();
        c->endEdit();
    }

    // The order of the members matters. z and ui are initialised from the plugin, so it must be
    // declared before them. Destruction runs backwards: the editor, the performance and the
    // programs go first, then the frame, then the UI, and the plugin after all its users.
    MvUiTest::ScopedTestSupport support;
    EngineTest::Plugin plugin;
    Zelvic& z;
    PluginUi ui;
    MvUiTest::HeadlessFrame hf{600, 700};
    std::vector<MvLib::SharedRef<Program>> programs;
    MvLib::SharedRef<Performance> perf;
    MvLib::SharedRef<SlotEditor> editor;
};

KeyCode vkey(uint8_t v, uint8_t mods = 0) {
    // The first field is the character and the second the virtual key. Keys such as Delete or the
    // arrows have no character, hence the 0; Ctrl+A further down is the reverse, 'a' with virtual
    // key 0.
    return KeyCode{0, v, mods};
}

}  // namespace

// ---- Rack ----------------------------------------------------------------------------

TEST(SlotRack, OneRowPerSlotAndARebuildKeepsTheRowsOfSlotsThatStay) {
    Rack r(3);
    ASSERT_EQ(r.rows(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.row(i).item, r.slots()[i].get());
    // Folded rows take their own height only, one under the other.
    for (std::size_t i = 0; i < 3; ++i) {
        Point size;
        r.row(i).getPreferredSize(size);
        EXPECT_EQ(r.row(i).viewRect.getHeight(), size.y) << i;
        if (i > 0) {
            EXPECT_LE(r.row(i).viewRect.top - r.row(i - 1).viewRect.bottom, 5.0) << i;
        }
    }
    // The address of S1's row is the identity checked below. Removing S0 moves that row from index
    // 1 to 0 and the undo moves it back to 1. A rebuild that made new rows would lose the expanded
    // state the user set.
    SlotView* second = &r.row(1);
    second->setExpanded(true);
    r.layout();
    ASSERT_TRUE(second->isExpanded());

    r.ui.slots.select(0, true);
    r.ui.removeSlots();
    ASSERT_EQ(r.rows(), 2u);
    EXPECT_EQ(&r.row(0), second) << "the row of a surviving slot is reused";
    r.layout();
    EXPECT_TRUE(second->isExpanded()) << "and keeps its expanded panel";
    r.ui.undo();
    ASSERT_EQ(r.rows(), 3u);
    EXPECT_EQ(&r.row(1), second);
}

TEST(SlotRack, HelpTextsFollowThePerformanceAndTheTooltipSetting) {
    Rack none(0, false);
    none.z.settings().enableTooltips = true;
    // The kind is 1 with no performance selected, 2 with a performance that has no slots, and 0 as
    // soon as there is a slot or the tooltips are switched off.
    EXPECT_EQ(none.pane().hintKind(), 1);
    EXPECT_EQ(none.rows(), 0u);
    Rack empty(0, true);
    empty.z.settings().enableTooltips = true;
    EXPECT_EQ(empty.pane().hintKind(), 2);
    // Each text sits its own distance below the pane's top, inside the 8-pixel inset.
    auto topOf = [](Rack& r, const char16_t* words) {
        Point origin;
        r.pane().localToFrame(origin, Point(r.pane().viewRect.left, r.pane().viewRect.top));
        // Paints the frame into a recorder and takes the first text call that contains the words.
        // Subtracting the pane's origin makes the result independent of where the pane sits in the
        // frame.
        auto rec = r.hf.paint();
        for (const auto& c : rec->calls)
            if (c.text.find(words) != std::u16string::npos && !c.points.empty())
                return c.points[0].y - origin.y;
        // A text that was not painted gives -1, which fails the lower bounds below. The upper
        // bound alone would let it pass.
        return -1.0;
    };
    EXPECT_GE(topOf(none, u"top menu to load"), 40 + 8 + 8) << "help text 1 is painted";
    // The sums put the first text at 56 pixels or more and above 88, while the second starts at 88
    // or lower down. The two checks thus tell the positions apart as well as the words.
    EXPECT_LT(topOf(none, u"top menu to load"), 72 + 8 + 8);
    EXPECT_GE(topOf(empty, u"right-click context"), 72 + 8 + 8) << "help text 2 is painted";
    empty.z.settings().enableTooltips = false;
    EXPECT_EQ(empty.pane().hintKind(), 0);
    empty.z.settings().enableTooltips = true;
    Rack full(2, true);
    full.z.settings().enableTooltips = true;
    EXPECT_EQ(full.pane().hintKind(), 0);
}

TEST(SlotRack, KeysMoveTheSelectionAndDeleteRemoves) {
    Rack r(4);
    r.ui.slots.select(3, true);
    // -1 means the key was not used and 1 that it was. With Shift, Up extends the selection from
    // row 3 to rows 2 and 3, so Delete takes both and leaves S0 and S1.
    EXPECT_EQ(r.pane().onKeyDown(vkey(MvUi::kVKeyDown)), -1) << "Down on the last slot";
    EXPECT_EQ(r.ui.slots.current, 3);
    EXPECT_EQ(r.pane().onKeyDown(vkey(MvUi::kVKeyUp, MvUi::kShift)), 1);
    EXPECT_EQ(r.ui.slots.selected().size(), 2u);
    EXPECT_EQ(r.pane().onKeyDown(vkey(MvUi::kVKeyDelete)), 1);
    EXPECT_EQ(r.names(), (std::vector<std::u16string>{u"S0", u"S1"}));
    EXPECT_EQ(r.rows(), 2u);
    KeyCode ctrlA{'a', 0, MvUi::kControl};
    EXPECT_EQ(r.pane().onKeyDown(ctrlA), 1);
    EXPECT_EQ(r.ui.slots.selected().size(), 2u);
}

TEST(SlotRack, ADoubleClickBelowTheRowsAddsASlotOnTheNextChannel) {
    Rack r(1);
    // Channels count from 0, so 15 is the last of MIDI's sixteen. The first new slot gets 14 + 1 =
    // 15 and the second stays at 15 instead of running to 16. A new slot shares the program object
    // of the slot above it.
    r.slots()[0]->channel = 14;
    const Point below = r.at(0, r.row(0).viewRect.getHeight() + 30);
    r.hf->onMouseDown(below, MvUi::kLButton | MvUi::kDoubleClick);
    r.hf->onMouseUp(below, MvUi::kLButton);
    ASSERT_EQ(r.slots().size(), 2u);
    EXPECT_EQ(r.slots()[1]->channel, 15);
    EXPECT_EQ(r.slots()[1]->program(), r.slots()[0]->program());
    EXPECT_EQ(r.rows(), 2u);
    // The new row needs its rectangle before a point below it can be computed.
    r.layout();
    const Point lower = r.at(1, r.row(1).viewRect.getHeight() + 30);
    r.hf->onMouseDown(lower, MvUi::kLButton | MvUi::kDoubleClick);
    r.hf->onMouseUp(lower, MvUi::kLButton);
    ASSERT_EQ(r.slots().size(), 3u);
    EXPECT_EQ(r.slots()[2]->channel, 15) << "after channel 15 again 15";
}

namespace {
// Checks from inside a drop whether the engine's mutex is held. The state is static because
// observe is a static function that gets nothing but the editor. otherThreadLocked starts as true
// so that a probe which never ran fails the check instead of passing it.
struct SwapProbe {
    static inline Zelvic* engine = nullptr;
    static inline bool otherThreadLocked = true;
    static inline int calls = 0;
    static void observe(Editor&) {
        ++calls;
        // The attempt is made on a second thread because the dropping thread may hold the mutex
        // itself, and trying again from there would not show whether others are kept out. The join
        // makes the result complete before the drop goes on and before the test reads it.
        std::thread t([] { otherThreadLocked = MvPlug::AudioPlugin::TryLock(*engine).owns(); });
        t.join();
    }
};
}  // namespace

TEST(SlotRack, SelectedSlotsDroppedOnARowMoveOrCopyAsOneStep) {
    Rack r(5);
    for (int i : {0, 1, 2}) r.ui.slots.setIndex(i, false);
    r.ui.slots.notify();
    // The payload names an item type and the UI, not particular slots. The selection at the time
    // of the drop decides what is moved, so the same data serves all three drops below.
    MvUi::DropSource source(MvUi::InternalDrag{MvUi::InternalDrag::kItems, "ZV::ProgramSlot", &r.ui});
    auto data = MvUi::containerOf(source);

    // On a selected row: refused, nothing changes.
    Point p = r.at(1, r.row(1).viewRect.getHeight() - 3);
    // drop returns 0 for a refusal, 2 for a move and 1 for a copy. The points lie 3 pixels above a
    // row's lower edge, where a drop inserts after that row.
    EXPECT_EQ(r.hf.drop(p.x, p.y, data.get()), 0);
    EXPECT_EQ(r.names(), (std::vector<std::u16string>{u"S0", u"S1", u"S2", u"S3", u"S4"}));

    SwapProbe::engine = &r.z;
    SwapProbe::calls = 0;
    dropSwapObserver = &SwapProbe::observe;
    p = r.at(3, r.row(3).viewRect.getHeight() - 3);
    EXPECT_EQ(r.hf.drop(p.x, p.y, data.get()), 2);
    // The observer is a global. Left set, it would run the probe in later drops, with an engine
    // pointer that is gone once this rack is destroyed.
    dropSwapObserver = nullptr;
    EXPECT_EQ(SwapProbe::calls, 1);
    EXPECT_FALSE(SwapProbe::otherThreadLocked) << "the slot vector changed with the mutex free";
    // S0, S1 and S2 leave the list, S3 moves up to index 0, and the three go in behind it at
    // indices 1 to 3 in their old order. The selection follows them there.
    EXPECT_EQ(r.names(), (std::vector<std::u16string>{u"S3", u"S0", u"S1", u"S2", u"S4"}));
    EXPECT_EQ(r.ui.slots.selected().size(), 3u);
    EXPECT_TRUE(r.ui.slots.isSelectedIndex(1) && r.ui.slots.isSelectedIndex(3));
    r.ui.undo();
    EXPECT_EQ(r.names(), (std::vector<std::u16string>{u"S0", u"S1", u"S2", u"S3", u"S4"}));

    // With Alt: copies after row 4, the originals stay.
    r.ui.slots.indices.clear();
    // The selection is built anew instead of relying on what the undo left. The single notify
    // after the loop announces the three indices together.
    for (int i : {0, 1, 2}) r.ui.slots.setIndex(i, false);
    r.ui.slots.notify();
    r.layout();
    // The drop reads the modifier keys from the fake platform. The value is put back to 0 right
    // after the drop so that later steps run without Alt.
    r.hf.platform().buttons = MvUi::kAlt;
    p = r.at(4, r.row(4).viewRect.getHeight() - 3);
    EXPECT_EQ(r.hf.drop(p.x, p.y, data.get()), 1);
    r.hf.platform().buttons = 0;
    EXPECT_EQ(r.names(),
              (std::vector<std::u16string>{u"S0", u"S1", u"S2", u"S3", u"S4", u"S0", u"S1", u"S2"}));
    EXPECT_NE(r.slots()[5].get(), r.slots()[0].get()) << "a copy";
    EXPECT_EQ(r.ui.slots.selected().front(), r.slots()[5].get());
    r.ui.undo();
    EXPECT_EQ(r.slots().size(), 5u);
}

TEST(SlotRack, ExpandedRowsAreSavedAndRestoredByPosition) {
    Rack r(3);
    r.row(2).setExpanded(true);
    r.layout();
    MvUi::ViewState state;
    r.pane().saveState(state);
    const int *first, *end;
    ASSERT_TRUE(state.find(r.pane().tag, first, end));
    // One number is saved per row, in row order, with 1 for expanded. As the state holds positions
    // and no slots, restoring it also folds row 0, which had been opened after the save.
    EXPECT_EQ(std::vector<int>(first, end), (std::vector<int>{0, 0, 1}));
    r.row(2).setExpanded(false);
    r.row(0).setExpanded(true);
    r.pane().restoreState(state);
    r.layout();
    EXPECT_FALSE(r.row(0).isExpanded());
    EXPECT_TRUE(r.row(2).isExpanded());
    EXPECT_EQ(r.pane().tag, fourCC("SLTP"));
    EXPECT_EQ(r.editor->slotList()->tag, fourCC("SLTL"));
}

// ---- Row ------------------------------------------------------------------------------

TEST(SlotRow, TypedValuesAreClampedAndThePolyphonyKeepsItsFullRange) {
    Rack r(1);
    ProgramSlot& s = *r.slots()[0];
    struct Case {
        int tag;
        std::u16string text;
        int stored;
        std::u16string shown;
    } cases[] = {
        {SlotView::kTranspose, u"300", 127, u"127"}, {SlotView::kTranspose, u"-300", -127, u"-127"},
        {SlotView::kDetune, u"-60", -50, u"-50"},    {SlotView::kPolyphony, u"unlimited", 0, u"-"},
        {SlotView::kPolyphony, u"999", 256, u"256"}, {SlotView::kPolyphony, u"256", 256, u"256"},
        {SlotView::kPolyphony, u"12", 12, u"12"},
    };
    // The cases run on one slot in order, each starting from the value the case before left. 256
    // is the telling polyphony: in eight bits it would wrap to 0, which the box shows as "-". The
    // detune case leaves -50, the value the refused text below must not change.
    for (const Case& c : cases) {
        r.type(c.tag, 0, c.text);
        const int stored = c.tag == SlotView::kTranspose ? s.transpose.value
                           : c.tag == SlotView::kDetune  ? s.detune.value
                                                         : int(s.polyphony);
        EXPECT_EQ(stored, c.stored) << u8(c.text);
        std::u16string shown;
        auto* edit = dynamic_cast<MvUi::TextEdit*>(r.row(0).control(c.tag));
        // Asks the field's formatter for the text of its present value, which checks the clamped
        // number on its way back to the screen and not just the one stored in the slot.
        edit->valueFormatter(edit->getValue(), shown);
        EXPECT_EQ(shown, c.shown) << u8(c.text);
    }
    r.type(SlotView::kDetune, 0, u"abc");
    EXPECT_EQ(s.detune.value, -50) << "a text that is no number is refused";
}

TEST(SlotRow, ControlsWriteTheSlotInOneUndoStepEach) {
    Rack r(1);
    ProgramSlot& s = *r.slots()[0];
    SlotView& row = r.row(0);
    s.amp.automation = 4;
    s.sends[1].automation = 6;
    // The bindings were written straight into the slot, so the row has to be told to read them.
    row.update();
    // The upper 16 bits hold the host parameter plus one and the lower 16 the control's own code.
    // Parameter 4 gives 5 << 16, and an unbound control, with -1, gives 0 there. control() still
    // finds the volume by its plain code.
    EXPECT_EQ(std::uint32_t(row.control(SlotView::kVolume)->tag), (5u << 16) | 8u);
    const std::size_t before = r.ui.undoActions().size();
    r.move(row.control(SlotView::kVolume), 0.25);
    EXPECT_FLOAT_EQ(s.amp.value, 0.25f);
    EXPECT_EQ(s.amp.automation, 4) << "the volume keeps its binding";
    // The level controls of neighbouring sends are three codes apart, so + 3 is send 1 and + 6,
    // used further down, is send 2.
    r.move(row.control(SlotView::kSendLevel + 3), 0.5);
    EXPECT_FLOAT_EQ(s.sends[1].level.value, 0.5f);
    EXPECT_EQ(s.sends[1].automation, -1) << "moving a send level clears its binding";
    r.move(row.control(SlotView::kChannel), 5);
    EXPECT_EQ(s.channel, 5);
    EXPECT_EQ(r.ui.undoActions().size(), before + 3);
    // The undos run in reverse order: the channel returns to 0 first, then the send level to 0.
    r.ui.undo();
    EXPECT_EQ(s.channel, 0);
    r.ui.undo();
    EXPECT_FLOAT_EQ(s.sends[1].level.value, 0.0f);
}

TEST(SlotRow, SoloOverThreeSlotsFollowsTheRule) {
    Rack r(3);
    auto bits = [&] {
        std::vector<int> out;
        for (auto& s : r.slots()) out.push_back(s->soloBits);
        return out;
    };
    auto press = [&](std::size_t i, int tag, double v) { r.move(r.row(i).control(tag), v); };
    // In the bits, 4 is a slot's own solo, 2 marks a slot silenced by another's solo, and 1 is the
    // user's mute. Each press may change the bits of other slots too, so all three are compared
    // after each step.
    press(0, SlotView::kSolo, 1);
    EXPECT_EQ(bits(), (std::vector<int>{4, 2, 2})) << "A soloed silences B and C";
    press(1, SlotView::kSolo, 1);
    EXPECT_EQ(bits(), (std::vector<int>{4, 4, 2})) << "B soloed as well plays";
    press(0, SlotView::kSolo, 0);
    EXPECT_EQ(bits(), (std::vector<int>{2, 4, 2})) << "A un-soloed is silenced";
    r.slots()[2]->soloBits = 3;  // muted by the user as well
    // B was the last solo, so its 4 and A's 2 both fall to 0. C holds 3, the mute with the solo's
    // silence, and keeps it whole; the user's mute outlasts the solo.
    press(1, SlotView::kSolo, 0);
    EXPECT_EQ(bits(), (std::vector<int>{0, 0, 3})) << "all play but the one muted by the user";
    press(1, SlotView::kMute, 1);
    EXPECT_EQ(bits(), (std::vector<int>{0, 1, 3}));
    r.ui.undo();
    EXPECT_EQ(bits(), (std::vector<int>{0, 0, 3}));
    EXPECT_EQ(r.row(0).control(SlotView::kMute)->getValue(), 0.0);
    EXPECT_EQ(r.row(2).control(SlotView::kMute)->getValue(), 1.0) << "the rows follow the event";
}

TEST(SlotRow, ProgramsOutsideTheBankShowNoEntryAndRenamesStayUnique) {
    Rack r(2);
    // This program is given to a slot but not added to the engine's list. The box's value is an
    // index into that list, so there is no entry to show and the value is -1.
    auto stray = MvLib::makeRef<Program>(u"Stray");
    r.slots()[1]->setProgram(stray.get());
    r.row(1).update();
    auto* combo = dynamic_cast<MvUi::ComboBox*>(r.row(1).control(SlotView::kProgram));
    EXPECT_EQ(combo->getValue(), -1.0);
    auto& bank = r.z.programs();
    // The index is looked up because the list may hold programs besides the rack's three.
    const int p0 = int(std::find(bank.begin(), bank.end(), r.programs[0]) - bank.begin());
    EXPECT_EQ(r.row(0).control(SlotView::kProgram)->getValue(), double(p0));

    r.programs[0]->setPath(u"/sets/P0.zvprog");
    r.row(0).renameProgram(p0, u"P1");
    // P1 is taken by the second program, so a number is appended. In the path the folder stays and
    // the last part becomes the new name, so the old file's extension goes with the old name.
    EXPECT_EQ(r.programs[0]->name, u"P1 (1)");
    EXPECT_EQ(r.programs[0]->path(), u"/sets/P1 (1)") << "the path follows the name";
    r.ui.undo();
    EXPECT_EQ(r.programs[0]->name, u"P0");
    // Counted after the undo, so the refusals below are measured from the list as the undo left
    // it.
    const std::size_t steps = r.ui.undoActions().size();
    r.row(0).renameProgram(int(bank.size()), u"X");
    EXPECT_EQ(r.ui.undoActions().size(), steps) << "the \"<none>\" program is not renamed";
    // Names that would name no file are refused, as the other renames refuse them.
    for (const char16_t* refused : {u"", u".", u".."}) {
        r.row(0).renameProgram(p0, refused);
        EXPECT_EQ(r.programs[0]->name, u"P0");
        EXPECT_EQ(r.ui.undoActions().size(), steps);
    }
    // Unique regardless of letter case: "p1" would name P1's file elsewhere.
    r.row(0).renameProgram(p0, u"p1");
    EXPECT_EQ(r.programs[0]->name, u"p1 (1)");
}

// The program box takes typing, as a rename: a name that names no file is
// refused as the other renames refuse it, and the box shows the program's
// name again.
TEST(SlotRow, ATypedRenameInTheProgramBoxRefusesNamesOfNoFile) {
    // Declared before the rack, so the fake boxes are in place when the editor is built and
    // outlive it.
    MvUiTest::ScopedFakeComboBoxes fakes;
    Rack r(1);
    auto* combo = dynamic_cast<MvUi::ComboBox*>(r.row(0).control(SlotView::kProgram));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->styleFlags & MvUi::ParamDisplay::kComboBit, 0u) << "the box is editable";
    const std::size_t steps = r.ui.undoActions().size();
    // The three refused names come first because each expects P0 to be still in place. "Lead"
    // changes the name for good and so has to be the last.
    for (const char16_t* typed : {u"", u".", u"..", u"Lead"}) {
        SCOPED_TRACE(MvLib::toUtf8(typed));
        combo->onMouseDown(Point(combo->viewRect.left + 5, combo->viewRect.top + 5), MvUi::kLButton);
        ASSERT_NE(fakes.last(), nullptr);
        fakes.last()->replaceAll(typed);
        fakes.last()->pressReturn();
        const bool taken = std::u16string(typed) == u"Lead";
        EXPECT_EQ(r.programs[0]->name, taken ? u"Lead" : u"P0");
        EXPECT_EQ(r.ui.undoActions().size(), steps + (taken ? 1 : 0));
        // Return closes the native box whether the name is taken or not. After a refusal the text
        // must come from the program again, not from what was typed.
        EXPECT_EQ(combo->nativeCombo, nullptr);
        EXPECT_EQ(combo->getText(), r.programs[0]->name);
    }
}

TEST(SlotRow, TheExpandHandleTogglesThePanel) {
    Rack r(1);
    SlotView& row = r.row(0);
    // The handle's rectangle is in the pane's coordinates, like the row's. It is read again after
    // the expansion, since the new layout may have moved it.
    const Rect h = row.handleRect();
    Point p;
    r.pane().localToFrame(p, Point(h.left + 2, h.top + 2));
    r.hf.click(p.x, p.y);
    r.layout();
    EXPECT_TRUE(row.isExpanded());
    EXPECT_TRUE(row.expandedPanel()->isTransparent());
    const Rect h2 = row.handleRect();
    r.pane().localToFrame(p, Point(h2.left + 2, h2.top + 2));
    r.hf.click(p.x, p.y);
    r.layout();
    EXPECT_FALSE(row.isExpanded());
}

// ---- Automation ----------------------------------------------------------------------

TEST(SlotRow, ARightClickBindsAHostParameterInOneStep) {
    Rack r(1);
    MvUiTest::ScopedFakeMenus menus;
    ProgramSlot& s = *r.slots()[0];
    SlotView& row = r.row(0);

    // The load button shares tag 8 with the volume: the pane's program menu
    // opens there, not the automate menu.
    menus.answers.push_back(-1);
    Point p = r.centre(*row.loadButton());
    r.hf->onMouseDown(p, MvUi::kRButton);
    r.hf->onMouseUp(p, MvUi::kRButton);
    ASSERT_EQ(menus.shown.size(), 1u);
    EXPECT_EQ(menus.shown[0].items[0].text, u"Load program");
    EXPECT_EQ(s.amp.automation, -1);

    // Three entries come before the parameters, so answer 6 is host parameter 6 - 3 = 3, and 8
    // further down is parameter 5.
    menus.answers.push_back(6);  // the title, a separator, "<none>", then host parameter 0
    p = r.centre(*row.control(SlotView::kVolume));
    r.hf->onMouseDown(p, MvUi::kRButton);
    r.hf->onMouseUp(p, MvUi::kRButton);
    ASSERT_EQ(menus.shown.size(), 2u) << "the automate menu alone";
    EXPECT_EQ(menus.shown[1].items[0].text, u"Automate");
    EXPECT_EQ(menus.shown[1].items[2].text, u"<none>");
    EXPECT_EQ(s.amp.automation, 3);
    ASSERT_TRUE(r.z.parameter(3));
    EXPECT_EQ(r.z.parameter(3)->name(), u"S0:volume");
    EXPECT_EQ(std::uint32_t(row.control(SlotView::kVolume)->tag), (4u << 16) | 8u);
    r.ui.undo();
    EXPECT_EQ(s.amp.automation, -1);
    // The undo takes away the host parameter as well as the slot's binding, so the host is left
    // with no parameter that points at the slot.
    EXPECT_FALSE(r.z.parameter(3));

    menus.answers.push_back(8);
    // The send level is clicked at its centre, so the row is expanded and laid out before that
    // point is computed.
    row.setExpanded(true);
    r.layout();
    p = r.centre(*row.control(SlotView::kSendLevel + 6));
    r.hf->onMouseDown(p, MvUi::kRButton);
    r.hf->onMouseUp(p, MvUi::kRButton);
    EXPECT_EQ(s.sends[2].automation, 5);
    EXPECT_EQ(r.z.parameter(5)->name(), u"S0:send2");
}

// A host parameter bound in the row and the one the engine binds from a
// restored state are one parameter: same name, same value, same slot.
TEST(SlotRow, ABindingMadeInTheRowReadsBackTheSameThroughARestore) {
    Rack r(1);
    MvUiTest::ScopedFakeMenus menus;
    // Selecting the performance in the UI does not by itself promise that the engine plays it. Its
    // index is looked up and made the engine's program, because the bindings and the saved state
    // are read from the engine's current performance.
    for (std::size_t i = 0; i < r.z.performances().size(); ++i)
        if (r.z.performances()[i].get() == r.perf.get()) r.z.setProgram(int(i));
    ASSERT_EQ(r.z.currentPerformance, r.perf.get());
    SlotView& row = r.row(0);
    row.setExpanded(true);
    r.layout();
    // Volume at host parameter 3, then the pan, the first and the last send level.
    const std::pair<int, int> binds[] = {{SlotView::kVolume, 6},
                                         {SlotView::kPan, 7},
                                         {SlotView::kSendLevel, 8},
                                         {SlotView::kSendLevel + 6, 9}};
    for (auto [control, answer] : binds) {
        menus.answers.push_back(answer);
        const Point p = r.centre(*row.control(control));
        r.hf->onMouseDown(p, MvUi::kRButton);
        r.hf->onMouseUp(p, MvUi::kRButton);
    }
    std::vector<std::u16string> bound;
    for (int i = 3; i <= 6; ++i) {
        ASSERT_TRUE(r.z.parameter(i)) << i;
        bound.push_back(r.z.parameter(i)->name());
    }
    EXPECT_EQ(bound, (std::vector<std::u16string>{u"S0:volume", u"S0:pan", u"S0:send0", u"S0:send2"}));
    // Written to the slot after the binding, so the value read from parameter 6 after the restore
    // must have travelled through the saved state.
    r.slots()[0]->sends[2].level.value = 0.25f;

    MvTest::TempDir dir;
    const auto file = dir / "state";
    {
        MvLib::IO::FileWriter w(MvLib::FS::FileInfo(MvLib::fromUtf8(file.string()), 0, 0));
        ASSERT_TRUE(r.z.saveChunk(w, u"", false));
        // The file is read back just below, so buffered bytes have to reach it first.
        w.flush();
    }
    const auto saved = MvTest::readFile(file);
    MvLib::IO::ByteReader in(saved.data(), saved.size());
    ASSERT_TRUE(r.z.loadChunk(in, u"", false));
    // Loading builds new objects. From here on the rack's perf and slots() refer to the old set,
    // and the restored one is reached through currentPerformance.
    ASSERT_NE(r.z.currentPerformance, r.perf.get()) << "a restored set";
    ASSERT_EQ(r.z.currentPerformance->slots().size(), 1u);
    std::vector<std::u16string> restored;
    for (int i = 3; i <= 6; ++i) {
        ASSERT_TRUE(r.z.parameter(i)) << i;
        restored.push_back(r.z.parameter(i)->name());
    }
    EXPECT_EQ(restored, bound);
    EXPECT_DOUBLE_EQ(r.z.parameter(6)->normalized(), 0.25);
    // Volume was at its default of 1.0. The check asks just whether the parameter drives the
    // restored slot, not which gain a normalized 0.5 stands for.
    r.z.parameter(3)->setNormalized(0.5);
    EXPECT_NE(r.z.currentPerformance->slots()[0]->amp.value, 1.0f);
}

TEST(SlotRow, TheLoadAndSaveButtonsActOnTheirRowsProgram) {
    Rack r(2);
    MvTest::TempDir tmp;
    const std::u16string path = MvLib::fromUtf8((tmp / "Saved.zvprog").string());
    std::vector<std::u16string> titles;
    // Replaces the file dialog with one that notes its title and answers with the same path each
    // time. The runner refers to locals of this test, so the former one is put back at the end.
    auto previous =
        MvUi::FileSelector::setRunner([&](MvUi::FileSelector& s, MvUi::Frame*, MvUi::FileSelectCallbacks*) {
            titles.push_back(s.title);
            s.results.push_back(path);
            return true;
        });
    MvUi::ButtonState held = 0;
    // The held keys are read at the moment of the press, so the test changes them by assigning to
    // held.
    r.ui.buttonState = [&] { return held; };
    // A click on the row selects it; the button then kicks as a press and release
    // do (bitmap buttons take their place from the skin, which the rig has not).
    auto press = [&](std::size_t row, MvUi::Control* button) {
        const Point p = r.at(row, 4);
        r.hf->onMouseDown(p, MvUi::kLButton);
        r.hf->onMouseUp(p, MvUi::kLButton);
        button->setValue(1.0);
        button->notifyValueChanged();
        button->setValue(0.0);
        button->notifyValueChanged();
    };

    // Shift on save is "Save program As": the second row's program goes to the file.
    held = MvUi::kShift;
    press(1, r.row(1).saveButton());
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], u"Save program");
    EXPECT_TRUE(fs::exists(tmp / "Saved.zvprog"));
    // Saving under a new name also gives the program that path. The plain load at the end reads
    // the file written here, so the save has to come first.
    EXPECT_EQ(r.programs[1]->path(), path);
    EXPECT_TRUE(r.programs[0]->path().empty());

    // Shift on load is "New program", for that row's slot alone.
    press(0, r.row(0).loadButton());
    EXPECT_EQ(titles.size(), 1u) << "no dialog";
    // The new program replaces P0 in slot 0 alone, while slot 1 still refers to P1.
    Program* made = r.slots()[0]->program();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, r.programs[0].get());
    EXPECT_EQ(r.slots()[1]->program(), r.programs[1].get());

    // A plain click loads the file into the row's slot.
    held = 0;
    press(0, r.row(0).loadButton());
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[1], u"Load program");
    ASSERT_NE(r.slots()[0]->program(), nullptr);
    EXPECT_EQ(r.slots()[0]->program()->path(), path);
    EXPECT_EQ(r.slots()[1]->program(), r.programs[1].get());
    MvUi::FileSelector::setRunner(std::move(previous));
}

TEST(SlotRow, DroppedFilesAndProgramsLandOnTheRowsSlot) {
    Rack r(3);
    MvTest::TempDir tmp;
    const fs::path wav = tmp / "kick.wav";
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", wav.string(), "synth", "0.01", "sine", "440"});
    r.ui.slots.selectItem(r.slots()[0].get(), true);
    struct Case {
        const char* what;
        std::uint32_t types;
        std::vector<std::u16string> files;
        std::u16string text;
        bool selects;
    };
    const Case cases[] = {
        {"a wave file", MvUi::kDragFiles, {MvLib::fromUtf8(wav.string())}, u"", true},
        {"a file of no known kind",
         MvUi::kDragFiles,
         {MvLib::fromUtf8((tmp / "notes.txt").string())},
         u"",
         false},
        {"text", MvUi::kDragText, {}, u"hello", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Slot 0 is selected again for each case. The wave drop leaves slot 2 current, and without
        // the reset the two refused drops would look as if they had selected it.
        r.ui.slots.selectItem(r.slots()[0].get(), true);
        MvUi::ListDragContainer data(&*r.hf);
        data.types = c.types;
        data.files = c.files;
        data.text = c.text;
        // The drop goes straight to the row, with a point near its corner, so no frame position
        // has to be worked out.
        r.row(2).onDrop(&data, Point(5, 5));
        EXPECT_EQ(r.ui.currentSlot, c.selects ? r.slots()[2].get() : r.slots()[0].get());
        EXPECT_EQ(r.ui.slots.indices.size(), 1u);
    }
}

TEST(SlotRow, IdleShowsHostChangesUnlessTheControlIsBeingEdited) {
    Rack r(1);
    ProgramSlot& s = *r.slots()[0];
    SlotView& row = r.row(0);
    s.pan.value = -0.5f;
    s.sends[0].level.value = 0.75f;
    MvUi::Control* volume = row.control(SlotView::kVolume);
    // The edit begins before the engine's value changes, as when the host moves a parameter under
    // the user's hand. Pan and send level are not being edited, so the same idle call updates
    // them.
    volume->beginEdit();
    s.amp.value = 0.1f;
    row.onIdle();
    EXPECT_DOUBLE_EQ(row.control(SlotView::kPan)->getValue(), -0.5);
    EXPECT_DOUBLE_EQ(row.control(SlotView::kSendLevel)->getValue(), 0.75);
    EXPECT_DOUBLE_EQ(volume->getValue(), 1.0) << "a dragged control is left alone";
    volume->endEdit();
    row.onIdle();
    // 0.1f is not exactly 0.1 once widened to double, hence the tolerance. -0.5 and 0.75 are exact
    // in both types and can be compared directly.
    EXPECT_NEAR(volume->getValue(), 0.1, 1e-6);
}

TEST(SlotRow, TheLampFollowsHeldKeysOnTheSlotsChannel) {
    Rack r(2);
    auto wave = EngineTest::sineWave(440, 44100);
    auto bound = EngineTest::install(r.z, *wave, 1);
    // The rack shows the test's own performance: the display record is the engine's.
    SlotView& row = r.row(1);
    EngineTest::Render render(64);
    // The low half of the status byte is the channel: 0x91 is a note-on and 0x81 a note-off, both
    // on channel 1, which is row 1's. A block is rendered between each event and the idle call, so
    // the engine has handled the key before the lamp is read.
    MvPlug::MidiEvent on = MvPlug::MidiEvent::make(0x91, 60, 100, 0);
    r.z.processEvents(&on, 1);
    render.block(r.z, 256);
    row.onIdle();
    EXPECT_EQ(row.control(SlotView::kLamp)->getValue(), 1.0);
    EXPECT_EQ(r.row(0).control(SlotView::kLamp)->getValue(), 0.0) << "channel 0 holds no key";
    MvPlug::MidiEvent off = MvPlug::MidiEvent::make(0x81, 60, 0, 0);
    r.z.processEvents(&off, 1);
    render.block(r.z, 256);
    row.onIdle();
    EXPECT_EQ(row.control(SlotView::kLamp)->getValue(), 0.0);
}

// ---- Group drops -----------------------------------------------------------------------

TEST(SlotRow, SelectedGroupsDroppedOnARowAreCopiedIntoItsProgram) {
    Rack r(2);
    auto g = MvLib::makeRef<Group>(u"G");
    r.programs[0]->addGroup(g.get());
    r.ui.slots.select(0, true);  // the current program is P0
    r.ui.groups.select(0, true);
    MvUi::DropSource source(MvUi::InternalDrag{MvUi::InternalDrag::kItems, "ZV::Group", &r.ui});
    auto data = MvUi::containerOf(source);

    Point p = r.at(0, 10);
    // The selected group already belongs to P0, so a drop on that program's row would copy the
    // group onto itself.
    EXPECT_EQ(r.hf.drop(p.x, p.y, data.get()), 0) << "the selected program's row refuses";
    EXPECT_EQ(r.programs[0]->groups().size(), 1u);

    const std::size_t steps = r.ui.undoActions().size();
    p = r.at(1, 10);
    EXPECT_EQ(r.hf.drop(p.x, p.y, data.get()), 1);
    ASSERT_EQ(r.programs[1]->groups().size(), 1u);
    EXPECT_NE(r.programs[1]->groups()[0].get(), g.get()) << "a copy";
    EXPECT_EQ(r.ui.slots.selected().front(), r.slots()[1].get());
    // The copy and the change of selection to the target's slot add one step between them, and a
    // single undo empties P1 again.
    EXPECT_EQ(r.ui.undoActions().size(), steps + 1);
    r.ui.undo();
    EXPECT_TRUE(r.programs[1]->groups().empty());
}

// ---- Icons ---------------------------------------------------------------------------

TEST(ProgramIcons, TheMenuListsBrowseAndThe33IconsInThreeColumns) {
    Rack r(1);
    SlotEditor::IconMenu* icons = r.pane().iconMenu();
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(r.hf->getProperty(kIconsKey), reinterpret_cast<uintptr_t>(icons));
    const auto items = icons->menu().popupItems();
    // One browse entry and 33 icons. Entry 0 is the browse entry, so icon names are compared with
    // an offset of one.
    ASSERT_EQ(items.size(), 34u);
    EXPECT_EQ(items[0].text, u"<Browse...>");
    EXPECT_EQ(items[0].icon, nullptr);
    std::vector<int> columns{0};
    for (std::size_t i = 0; i < items.size(); ++i) {
        // An entry with newColumn starts a column and is counted in it: 12 + 12 + 10 = 34. The
        // first entry opens column one without the flag being looked at.
        if (i && items[i].newColumn) columns.push_back(0);
        ++columns.back();
        if (i == 0) continue;
        EXPECT_EQ(items[i].text, kBuiltInIcons[i - 1]);
        EXPECT_NE(items[i].icon, nullptr) << u8(items[i].text);
    }
    EXPECT_EQ(columns, (std::vector<int>{12, 12, 10}));
    // The pictures are 32 x 32.
    for (const char16_t* name : kBuiltInIcons)
        EXPECT_EQ(icons->builtIn(u"#" + std::u16string(name))->getSize(), Point(32, 32)) << u8(name);
}

TEST(ProgramIcons, ChoosingABuiltInIconIsOneUndoStepAndAgainNone) {
    Rack r(1);
    SlotEditor::IconMenu* icons = r.pane().iconMenu();
    Program* p = r.programs[0].get();
    EXPECT_EQ(icons->imageFor(p), icons->builtIn(u"#music")) << "a new program shows music";
    const std::size_t steps = r.ui.undoActions().size();
    icons->choose(22, p);  // piano
    ASSERT_TRUE(p->icon);
    EXPECT_EQ(p->icon->name, u"#piano");
    EXPECT_EQ(icons->imageFor(p), icons->builtIn(u"#piano"));
    EXPECT_EQ(r.ui.undoActions().size(), steps + 1);
    icons->choose(22, p);
    EXPECT_EQ(r.ui.undoActions().size(), steps + 1) << "the same icon again records nothing";
    r.ui.undo();
    // The undo leaves the program with no icon record at all, not with one naming "#music". The
    // music picture is what imageFor shows for a missing record.
    EXPECT_FALSE(p->icon);
}

TEST(ProgramIcons, ProgramsSharingAFileReadItOnceAndAMissingFileIsReportedOnce) {
    MvTest::TempDir dir;
    const auto file = dir / "pic.png";
    ASSERT_EQ(MvTest::run({"convert", "-size", "20x10", "xc:red", "PNG32:" + file.string()}).status, 0);
    Rack r(2);
    std::vector<std::u16string> reports;
    // The reporter is shared by all icon menus. It is replaced to collect the messages and put
    // back at the end, because the replacement refers to this test's own vector.
    auto saved = SlotEditor::IconMenu::reporter();
    SlotEditor::IconMenu::reporter() = [&](PluginUi&, const std::u16string& t) { reports.push_back(t); };
    SlotEditor::IconMenu* icons = r.pane().iconMenu();
    const std::u16string path = MvLib::fromUtf8(file.string());
    r.ui.assignIcon(r.programs[0].get(), path);
    r.ui.assignIcon(r.programs[1].get(), path);
    // The counter is static and runs on across tests, so differences from this point are compared.
    // It is taken after both assignments and thus counts the reads made by imageFor.
    const std::size_t before = SlotEditor::IconMenu::fileReads();
    MvUi::Bitmap* a = icons->imageFor(r.programs[0].get());
    MvUi::Bitmap* b = icons->imageFor(r.programs[1].get());
    EXPECT_EQ(SlotEditor::IconMenu::fileReads(), before + 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->getSize(), Point(20, 10));
    EXPECT_EQ(r.programs[0]->icon, r.programs[1]->icon) << "one shared record";

    r.ui.assignIcon(r.programs[2].get(), MvLib::fromUtf8((dir / "gone.png").string()));
    // Three passes stand for three redraws. Each shows the fallback picture, and the missing file
    // adds nothing to the count.
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(icons->imageFor(r.programs[2].get()), icons->builtIn(u"#music"));
    EXPECT_EQ(SlotEditor::IconMenu::fileReads(), before + 1) << "a failed file is not tried at each draw";
    ASSERT_TRUE(r.programs[2]->icon) << "the reference stays for the next save";
    EXPECT_TRUE(reports.empty()) << "nothing is reported from inside a draw";
    icons->onIdle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(u"gone.png"), std::u16string::npos) << u8(reports[0]);
    // The first idle call emptied the list of pending messages, so a second one has nothing to
    // say.
    icons->onIdle();
    EXPECT_EQ(reports.size(), 1u);

    // Too large a picture is refused before it is decoded.
    const auto big = dir / "big.png";
    // 4097 pixels is one more than the 4096 named in the message, so this picture just crosses the
    // limit.
    ASSERT_EQ(MvTest::run({"convert", "-size", "4097x1", "xc:blue", big.string()}).status, 0);
    r.ui.assignIcon(r.programs[1].get(), MvLib::fromUtf8(big.string()));
    EXPECT_EQ(icons->imageFor(r.programs[1].get()), icons->builtIn(u"#music"));
    icons->onIdle();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].find(u"4096"), std::u16string::npos) << u8(reports[1]);
    SlotEditor::IconMenu::reporter() = saved;
}

TEST(ProgramIcons, PngJpegAndBmpFilesDecodeToTheOraclesPixels) {
    MvTest::TempDir dir;
    const auto source = dir / "source.png";
    // The odd 7 x 5 size exercises the row handling: a 24-bit BMP pads each 21-byte row to 24, and
    // a JPEG block of 8 x 8 is only partly used.
    ASSERT_EQ(MvTest::run({"convert", "-size", "7x5", "gradient:red-blue", "-alpha", "off", "-depth", "8",
                           "PNG24:" + source.string()})
                  .status,
              0);
    for (const char* ext : {"png", "jpg", "bmp"}) {
        const auto f = dir / (std::string("x.") + ext);
        ASSERT_EQ(MvTest::run({"convert", source.string(), "-quality", "95", f.string()}).status, 0) << ext;
        // The reference comes from the converted file and not from the source, so the loss of JPEG
        // compression is in both results and does not count as a difference. The output is raw
        // RGBA, 7 * 5 * 4 = 140 bytes.
        const auto oracle = MvTest::run({"convert", f.string(), "-depth", "8", "rgba:-"});
        ASSERT_EQ(oracle.status, 0);
        const auto bytes = MvTest::readFile(f);
        const Sys::Gfx::Surface s =
            Sys::Gfx::decodeImage(Sys::Gfx::Bytes(bytes.data(), bytes.size()), f.string());
        ASSERT_EQ(s.width(), 7);
        ASSERT_EQ(s.height(), 5);
        ASSERT_EQ(oracle.out.size(), 7u * 5u * 4u);
        int worst = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const Sys::Gfx::Color c = s.color(x, y);
                // The pixels lie row after row with four bytes each: x = 2, y = 1 starts at byte
                // (7 + 2) * 4 = 36. worst keeps the largest difference of a single channel over
                // the whole picture.
                const auto* o = reinterpret_cast<const std::uint8_t*>(oracle.out.data()) + (y * 7 + x) * 4;
                worst = std::max({worst, std::abs(int(c.r) - o[0]), std::abs(int(c.g) - o[1]),
                                  std::abs(int(c.b) - o[2]), std::abs(int(c.a) - o[3])});
            }
        // libjpeg and ImageMagick's own decoder may round an inverse transform differently.
        EXPECT_LE(worst, std::string(ext) == "jpg" ? 2 : 0) << ext;
    }
}

// ---- Send destination menu ---------------------------------------------------------

TEST(SendMenuTest, EntriesFollowTheOutputTableAndTheValueSurvivesRebuilds) {
    EngineTest::Plugin plugin;
    PluginUi ui(*plugin);
    Zelvic& z = *plugin;
    auto menu = SendMenu::create(ui, nullptr, 15);
    // "None", six effects and twelve outputs make 19. Tags 1 to 6 are the effects and output n has
    // tag 7 + n, so outputs[5] is tag 12 and outputs[3] is tag 10.
    ASSERT_EQ(menu->getNumEntries(), 19);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(menu->getEntryAt(i)->tag, i);
    EXPECT_EQ(menu->getEntryAt(0)->title, u"None");
    EXPECT_EQ(menu->getEntryAt(6)->title, u"FX6");
    EXPECT_EQ(menu->getEntryAt(7)->title, z.outputs[0].name);
    EXPECT_EQ(menu->value(), 0);

    ASSERT_TRUE(menu->select(3));
    EXPECT_EQ(menu->getCurrentEntry()->title, u"FX3");
    ui.notify(Event{OutputsChangedKind, 0, nullptr});
    EXPECT_EQ(menu->getCurrentEntry()->title, u"FX3") << "kept across a rebuild";

    struct Case {
        int first, channels;
        bool listed;
    } cases[] = {{9, 2, false}, {8, 2, true}, {9, 1, true}};
    // An output is listed while its first channel plus its channel count is at most 10: 9 + 2 = 11
    // drops out, 8 + 2 and 9 + 1 stay. The table is written directly, so the event has to be sent
    // for the menu to rebuild.
    for (const Case& c : cases) {
        z.outputs[5].first = std::uint8_t(c.first);
        z.outputs[5].channels = std::uint8_t(c.channels);
        ui.notify(Event{OutputsChangedKind, 0, nullptr});
        EXPECT_EQ(menu->findEntryByTag(12) != nullptr, c.listed) << c.first << "/" << c.channels;
    }

    ASSERT_TRUE(menu->select(10));
    // 9 + 2 = 11 makes outputs[3], the selected destination, invalid. The menu still holds 10
    // until an outputs event rebuilds it; then tag 10 is gone and the value becomes 9, which is
    // outputs[2].
    z.outputs[3].first = 9;
    z.outputs[3].channels = 2;
    ui.notify(Event{SettingChangedKind, 0, nullptr});
    EXPECT_EQ(menu->value(), 10) << "other events leave the entries";
    ui.notify(Event{OutputsChangedKind, 0, nullptr});
    EXPECT_EQ(menu->value(), 9) << "falls back to the output before";
    menu->clearCurrent();
    EXPECT_EQ(menu->value(), 0);
}
