// The item-view kit over a group list of a bank built in code, driven by
// synthetic events on a headless frame.
#include <gtest/gtest.h>

#include <thread>

#include "mvui/testing/HeadlessFrame.h"
#include "sys/win/Headless.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/panes/ItemLists.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using MvUi::KeyCode;
using MvUi::Point;
using MvUi::Rect;

namespace {

// A fixed-size stand-in for the controls of a row: rows are 20 high.
struct Block : MvUi::View {
    // The default of 10 is the height of the content; a finished row measures 20. The drop tests
    // count on that 20 when they aim at the upper or the lower half of a row.
    explicit Block(double h = 10) : h(h) {}
    Point& getPreferredSize(Point& out) override { return out = Point(100, h); }
    double h;
};

// The shared panes of the test list; each counts the panes alive.
int sharedPanesAlive = 0;
// Counting in the constructor and destructor lets the tests see when a record frees its panes. The
// editor argument is accepted but not used.
struct SharedPane : MvUi::ViewPane {
    explicit SharedPane(Editor&) : MvUi::ViewPane(MvUi::StackLayout::create(9, Point(), 0), 1) {
        ++sharedPanesAlive;
    }
    ~SharedPane() override { --sharedPanesAlive; }
};
// The type name is the key under which the editor's contexts find the record. Both template
// arguments are SharedPane, so one record, with its header and sub, accounts for two in
// sharedPanesAlive.
struct RowsContext : ListContext<SharedPane, SharedPane> {
    static constexpr const char* kTypeName = "RowsContext";
    explicit RowsContext(Editor& e) : ListContext(e, kTypeName) {}
};

// Whether the split is the current one is read once, in the constructor. A test that checks
// selected must therefore choose the split before the rows are built.
struct SplitRow : MvUi::View, ItemBase<Split> {
    using Context = RowsContext;
    // The pane is a borrowed pointer: rows of one list all receive the record's sub pane, and none
    // of them owns it.
    SplitRow(Editor& e, Split* s, SharedPane* pane = nullptr)
        : item(s), pane(pane), selected(ItemTraits<Split>::isCurrent(e.splits, s)) {
        setFocusable(true);
    }
    Point& getPreferredSize(Point& out) override { return out = Point(100, 10); }
    Split* item;
    SharedPane* pane;
    bool selected;
};

// The two types need each other: GroupRow names SplitRows as a template argument, and SplitRows
// reads the item of a GroupRow. Hence this declaration, and the bodies of SplitRows after both
// types are complete.
struct GroupRow;
struct SplitRows : SubItemPane<SplitRow> {
    SplitRows(Editor& e, MvUi::View* row);
    void rebuild() override;
    Group* group;
};

// Goes up with each GroupRow constructed. Tests set it to 0 first and then tell reused rows from
// new ones by it.
int rowsMade = 0;
struct GroupRow : ParentItemView<Group, SplitRows> {
    GroupRow(Editor& e, Group* g) : ParentItemView(e, g) {
        ++rowsMade;
        addView(MvLib::makeRef<Block>().get());
    }
};

// The cast is unchecked and holds because GroupRow is the row type that uses SplitRows as its
// sub-pane. The group is taken once, here, so the row must have its item by now.
SplitRows::SplitRows(Editor& e, MvUi::View* row) : SubItemPane(e), group(static_cast<GroupRow*>(row)->item) {}
void SplitRows::rebuild() {
    rebuildRows(editor, group->splits());
}

// Holds the list's record, as the group list does, and lets tree walks
// reach the shared panes.
struct GroupPane : DragSourceItemPane<Group, GroupRow> {
    // The record is a member, so it lives exactly as long as the pane; the editor's contexts find
    // it during that time.
    explicit GroupPane(Editor& e) : DragSourceItemPane(e), context(e) {}
    // The callback ends the walk by returning true. Through the short circuit the shared panes are
    // visited after the children, and not at all when a child has ended the walk.
    bool forEachChild(const std::function<bool(MvUi::View*)>& f) override {
        return DragSourceItemPane::forEachChild(f) || context.forEachPane(f);
    }
    RowsContext context;
};

// The character stays 0, so the key can be known by its virtual code alone. Tests of letters build
// a KeyCode the other way round.
KeyCode vkey(uint8_t v, uint8_t mods = 0) {
    return KeyCode{0, v, mods};
}

// Builds the chain from the bottom up, groups into a program, program into a slot, slot into a
// performance, then selects down to the slot. The pane comes last, since its rows follow the
// groups of the current program.
struct ListFrame {
    explicit ListFrame(int count = 5, double height = 400) : hf(300, height), z(*fx.plugin), e(fx.editor) {
        program = MvLib::makeRef<Program>(u"P");
        for (int i = 0; i < count; ++i) {
            // The name ends in a single character counted up from '0', so it is a digit just for
            // the first ten groups. Tests that compare names stay below that.
            auto g = MvLib::makeRef<Group>(u"G" + std::u16string(1, char16_t(u'0' + i)));
            // One split per group gives a row something to expand. Tests that need two copy this
            // one and change its key.
            g->addWaveSplit(MvPlug::Wave::none(), 72);
            program->addGroup(g.get());
            groups.push_back(g);
        }
        slot = MvLib::makeRef<ProgramSlot>(0, program.get(), 0);
        perf = MvLib::makeRef<Performance>(u"Perf");
        perf->addSlot(slot.get());
        {
            // The engine's lists are changed under its mutex. The inner scope gives the mutex back
            // before the selection calls below.
            Zelvic::Lock lock(z);
            z.addProgram(program.get());
            z.addPerformance(perf.get());
        }
        // The performance has to be current before its slot can be selected by index.
        e.performances.selectItem(perf.get(), true);
        e.slots.select(0, true);
        pane = MvLib::makeRef<GroupPane>(e);
        pane->tag = 77;
        hf->addView(pane.get());
        layout();
    }
    // The timer is stopped first, so a press still waiting cannot start a drag on a pane that is
    // going away. The views then leave the frame while the editor they refer to is still alive.
    ~ListFrame() {
        e.dragTimer().stop();
        hf->removeAll();
    }
    // Gives the pane its full preferred height, even beyond the frame, and then lays out the rows.
    // The pointer helpers read the row rectangles, so this must run again after the rows change.
    void layout() {
        Point size;
        pane->getPreferredSize(size);
        pane->setViewSize(Rect(0, 0, 300, size.y));
        pane->layout();
        for (auto& c : pane->children)
            if (auto* p = dynamic_cast<MvUi::ViewPane*>(c.get())) p->layout();
    }
    GroupRow& row(std::size_t i) { return *pane->row(i); }
    // Row rectangles are in the pane's coordinates while the frame takes events in its own, hence
    // the conversion.
    Point centre(std::size_t i) {
        Point p, c = row(i).viewRect.getCenter();
        pane->localToFrame(p, c);
        return p;
    }
    // A point dy below the top of row i. With rows 20 high, 15 falls in the lower half and 3 in
    // the upper, which decides on which side of the row a drop lands.
    Point at(std::size_t i, double dy) {
        Point p, c(row(i).viewRect.left + 10, row(i).viewRect.top + dy);
        pane->localToFrame(p, c);
        return p;
    }
    // Presses and releases at one point without advancing the clock, so the drag delay cannot run
    // out in between.
    void click(std::size_t i, MvUi::ButtonState b = MvUi::kLButton) {
        const Point p = centre(i);
        hf.mouseDown(p.x, p.y, b);
        hf.mouseUp(p.x, p.y, b);
    }
    std::set<unsigned> selected() const { return e.groups.indices; }
    // Reads the program itself and not the rows, so the checks hold for the data even when the
    // rows are not rebuilt yet.
    std::vector<std::u16string> names() const {
        std::vector<std::u16string> out;
        for (auto& g : program->groups()) out.push_back(g->name);
        return out;
    }

    // The clock that runs the drag timer.
    Sys::Win::ScopedHeadless headless;
    MvUiTest::HeadlessFrame hf;
    UiTest::Fixture fx;
    // This and e refer into fx. Members are initialised in the order of declaration, so fx must
    // stay above both.
    Zelvic& z;
    UiTest::ScriptedEditor& e;
    MvLib::SharedRef<Program> program;
    MvLib::SharedRef<ProgramSlot> slot;
    MvLib::SharedRef<Performance> perf;
    std::vector<MvLib::SharedRef<Group>> groups;
    // Declared last and so destroyed first, while the editor its record is entered in still
    // exists.
    MvLib::SharedRef<GroupPane> pane;
};

}  // namespace

TEST(ItemViewKit, RowsFollowTheGroupsOfTheCurrentProgram) {
    ListFrame f;
    ASSERT_EQ(f.pane->children.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(f.row(i).item, f.groups[i].get());
    EXPECT_DOUBLE_EQ(f.row(0).viewRect.getHeight(), 20);
    // No rebuild or layout follows: isSelectedRow must follow the editor's selection as it stands.
    f.e.groups.select(2, true);
    EXPECT_TRUE(f.row(2).isSelectedRow());
    EXPECT_FALSE(f.row(1).isSelectedRow());
}

TEST(ItemViewKit, ClicksWithShiftControlAndThePendingClick) {
    ListFrame f;
    f.click(1);
    EXPECT_EQ(f.selected(), (std::set<unsigned>{1}));
    // Shift takes the range from the row clicked before, 1, to this one, and the clicked end
    // becomes current.
    f.click(3, MvUi::kLButton | MvUi::kShift);
    EXPECT_EQ(f.selected(), (std::set<unsigned>{1, 2, 3}));
    EXPECT_EQ(f.e.groups.current, 3);
    // Control toggles one row and leaves the others: the first click adds 0, the second takes it
    // out again.
    f.click(0, MvUi::kLButton | MvUi::kControl);
    EXPECT_EQ(f.selected(), (std::set<unsigned>{0, 1, 2, 3}));
    f.click(0, MvUi::kLButton | MvUi::kControl);
    EXPECT_EQ(f.selected(), (std::set<unsigned>{1, 2, 3}));
    EXPECT_TRUE(f.row(1).isSelectedRow() && f.row(2).isSelectedRow() && !f.row(0).isSelectedRow());

    // A press on one of three selected rows keeps all three until a
    // release without a move.
    const Point p = f.centre(2);
    f.hf.mouseDown(p.x, p.y);
    EXPECT_EQ(f.selected(), (std::set<unsigned>{1, 2, 3}));
    EXPECT_TRUE(f.row(2).clickPending());
    f.hf.mouseUp(p.x, p.y);
    EXPECT_EQ(f.selected(), (std::set<unsigned>{2}));

    f.click(1, MvUi::kLButton | MvUi::kShift);
    ASSERT_EQ(f.selected(), (std::set<unsigned>{1, 2}));
    f.hf.mouseDown(p.x, p.y);
    // Three pixels are enough to count as a move. The pending click is dropped, so the release
    // does not reduce the selection to row 2.
    f.hf.mouseMoved(p.x, p.y + 3);
    f.hf.mouseUp(p.x, p.y + 3);
    EXPECT_EQ(f.selected(), (std::set<unsigned>{1, 2})) << "a moved press keeps the selection for a drag";

    // Buttons other than the primary and the secondary are not taken.
    EXPECT_EQ(f.row(4).onMouseDown(f.row(4).viewRect.getCenter(), MvUi::kMButton), 1);
    EXPECT_EQ(f.selected(), (std::set<unsigned>{1, 2}));
}

TEST(ItemViewKit, NavigationKeys) {
    ListFrame f(8, 95);
    f.click(7);
    f.hf->setFocusView(&f.row(7));
    // -1 says that the key was not taken. At the end of the list the selection stays, with Shift
    // as well.
    EXPECT_EQ(f.hf.keyDown(vkey(MvUi::kVKeyDown)), -1) << "Down on the last row";
    EXPECT_EQ(f.hf.keyDown(vkey(MvUi::kVKeyDown, MvUi::kShift)), -1);
    EXPECT_EQ(f.selected(), (std::set<unsigned>{7}));

    EXPECT_EQ(f.hf.keyDown(vkey(MvUi::kVKeyHome)), 1);
    EXPECT_EQ(f.e.groups.current, 0);
    EXPECT_EQ(f.hf->getFocusView(), &f.row(0)) << "the focus follows the keys";
    EXPECT_EQ(f.hf.keyDown(vkey(MvUi::kVKeyUp)), -1);

    // 95 visible pixels over rows 20 high: 4 rows a page.
    EXPECT_EQ(f.pane->rowsPerPage(), 4);
    // A page is 95 / 20 = 4.75 rows, cut to 4, so the step from row 0 ends on row 4.
    EXPECT_EQ(f.hf.keyDown(vkey(MvUi::kVKeyPageDown)), 1);
    EXPECT_EQ(f.e.groups.current, 4);
    EXPECT_EQ(f.hf.keyDown(vkey(MvUi::kVKeyDown, MvUi::kShift)), 1);
    EXPECT_EQ(f.selected(), (std::set<unsigned>{4, 5}));
    EXPECT_EQ(f.hf.keyDown(vkey(MvUi::kVKeyEnd)), 1);
    EXPECT_EQ(f.selected(), (std::set<unsigned>{7}));
    // With Control the row reached joins the selection: 7 - 4 = 3 is added and 7 stays.
    EXPECT_EQ(f.hf.keyDown(vkey(MvUi::kVKeyPageUp, MvUi::kControl)), 1);
    EXPECT_EQ(f.selected(), (std::set<unsigned>{3, 7}));

    // Select all comes in as the character 'A' with Control, not as a virtual key.
    EXPECT_EQ(f.hf.keyDown(KeyCode{'A', 0, MvUi::kControl}), 1);
    EXPECT_EQ(f.selected().size(), 8u);
    EXPECT_EQ(f.hf.keyDown(KeyCode{'x', 0, 0}), -1);
    EXPECT_EQ(f.hf.keyDown(vkey(23)), -1) << "keys above Delete";

    // Delete runs the group delete command as one undo step.
    f.e.groups.select(2, true);
    // The count before is kept because the check is on the difference: deleting must add exactly
    // one step.
    const auto undoBefore = f.e.undoActions().size();
    EXPECT_EQ(f.hf.keyDown(vkey(MvUi::kVKeyDelete)), 1);
    EXPECT_EQ(f.program->groups().size(), 7u);
    EXPECT_EQ(f.e.undoActions().size(), undoBefore + 1);
    f.e.undo();
    EXPECT_EQ(f.program->groups().size(), 8u);
}

TEST(ItemViewKit, KeysInAnEmptyListOrWithoutRowHeight) {
    ListFrame f(0);
    // With no rows even select all is refused, so the key remains free for others.
    EXPECT_EQ(f.pane->onKeyDown(KeyCode{'A', 0, MvUi::kControl}), -1);
    EXPECT_EQ(f.pane->onKeyDown(vkey(MvUi::kVKeyDown)), -1);
    EXPECT_EQ(f.pane->rowsPerPage(), 0);

    ListFrame g(3);
    g.e.groups.select(0, true);
    // Rows that have no height yet, as before a layout. The page size must come out as 0, and a
    // page step of 0 rows is refused instead of selecting row 0 again.
    for (auto& c : g.pane->children) c->setViewSize(Rect(0, 0, 300, 0));
    EXPECT_EQ(g.pane->rowsPerPage(), 0) << "no division by a zero row height";
    EXPECT_EQ(g.pane->onKeyDown(vkey(MvUi::kVKeyPageDown)), -1);
    EXPECT_EQ(g.e.groups.current, 0);
}

TEST(ItemViewKit, ExpandableRowKeys) {
    ListFrame f(3);
    Split second = f.groups[1]->splits().front();
    second.key = 90;
    // Added before the row is expanded, so the rows built on attach already cover both splits.
    f.groups[1]->splits().push_back(second);
    f.click(1);
    GroupRow& r = f.row(1);
    f.hf->setFocusView(&r);
    EXPECT_EQ(f.hf.keyDown(vkey(MvUi::kVKeyRight)), 1);
    ASSERT_TRUE(r.isExpanded());
    ASSERT_NE(r.subPane(), nullptr);
    EXPECT_EQ(r.subPane()->children.size(), 2u) << "the split rows are built on attach";
    // Expanding changes the preferred height. The pane must be laid out again, and then the row,
    // before the two rectangles below can be compared.
    f.layout();
    r.layout();
    Rect header;
    r.getViewSize(header);
    EXPECT_LT(header.bottom, r.viewRect.bottom) << "the header alone";

    EXPECT_EQ(f.hf.keyDown(vkey(MvUi::kVKeyDown)), 1);
    // Either the sub-pane or one of its rows may hold the focus; what matters is that it has left
    // the group row.
    EXPECT_TRUE(r.subPane()->isChild(f.hf->getFocusView()) || f.hf->getFocusView() == r.subPane());
    EXPECT_EQ(f.e.groups.current, 1) << "the key went to the splits";

    // Down moved the focus into the splits, so it is put back on the row for Left to reach it.
    f.hf->setFocusView(&r);
    EXPECT_EQ(f.hf.keyDown(vkey(MvUi::kVKeyLeft)), 1);
    EXPECT_FALSE(r.isExpanded());
    EXPECT_EQ(f.hf->getFocusView(), &r);
    // Called on the row directly, past the pane: a collapsed row refuses Up and Down, which leaves
    // the move between groups to the list.
    EXPECT_EQ(r.onKeyDown(vkey(MvUi::kVKeyDown)), -1) << "collapsed";
    EXPECT_EQ(r.onKeyDown(vkey(MvUi::kVKeyUp)), -1);
}

TEST(ItemViewKit, RebuildsReuseRowsAndWaitForAttach) {
    ListFrame f(4);
    f.row(2).setExpanded(true);
    GroupRow* kept = &f.row(2);
    rowsMade = 0;
    {
        Zelvic::Lock lock(f.z);
        // One group is added and the first is erased, so the count stays 4 while the kept groups
        // move up by one. Rows must be matched by group: the row of G2 goes from place 2 to place
        // 1.
        f.program->addGroup(MvLib::makeRef<Group>(u"New").get());
        f.program->groups().erase(f.program->groups().begin());
    }
    f.pane->rebuild();
    EXPECT_EQ(rowsMade, 1) << "only the new group gets a row";
    ASSERT_EQ(f.pane->children.size(), 4u);
    EXPECT_EQ(&f.row(1), kept);
    EXPECT_TRUE(kept->isExpanded());
    EXPECT_EQ(f.row(3).item->name, u"New");

    // Detached: the rows go and are built once at the next attach.
    MvLib::SharedRef<GroupPane> pane = f.pane;
    // The local reference and the one in f keep the pane alive outside the frame.
    f.hf->removeView(pane.get());
    rowsMade = 0;
    // Two rebuilds while detached make no rows, and the attach below makes four and not eight or
    // twelve.
    pane->rebuild();
    pane->rebuild();
    EXPECT_TRUE(pane->children.empty());
    EXPECT_EQ(rowsMade, 0);
    f.hf->addView(pane.get());
    EXPECT_EQ(rowsMade, 4);
    EXPECT_EQ(pane->children.size(), 4u);
}

TEST(ItemViewKit, ExpandedRowsAreSavedAndRestored) {
    ListFrame f(4);
    f.row(0).setExpanded(true);
    f.row(3).setExpanded(true);
    MvUi::ViewState state;
    f.pane->saveState(state);
    // Everything is collapsed first, so the open rows below can come from the restored state
    // alone. Row 1 was never open and must stay shut.
    for (auto& c : f.pane->children) static_cast<GroupRow*>(c.get())->setExpanded(false);
    f.pane->restoreState(state);
    EXPECT_TRUE(f.row(0).isExpanded());
    EXPECT_FALSE(f.row(1).isExpanded());
    EXPECT_TRUE(f.row(3).isExpanded());
}

namespace {

// Presses on row, holds, lets the drag timer run: the pane starts the drag.
MvUi::DropSource* startDrag(ListFrame& f, std::size_t row) {
    const Point p = f.centre(row);
    // The platform's button state is separate from the events sent below and has to be set by
    // hand.
    f.hf.platform().buttons = MvUi::kLButton;
    f.hf.mouseDown(p.x, p.y);
    f.hf.mouseMoved(p.x, p.y + 2);
    EXPECT_EQ(f.e.dragTimer().pending(), f.pane.get());
    // The delay is 500 on the headless clock: after 499 there must be no drag yet, and one more
    // starts it.
    f.headless.platform.advance(499);
    EXPECT_EQ(f.pane->lastDrag(), nullptr);
    f.headless.platform.advance(1);
    // Cleared because a later drop reads the same state: Alt set there turns a move into a copy.
    f.hf.platform().buttons = 0;
    return f.pane->lastDrag();
}

}  // namespace

TEST(ItemViewKit, DragsMoveOrCopySelectedGroupsAsOneStep) {
    ListFrame f(5);
    f.e.groups.select(0, true);
    // The second select adds to the first. The press then falls on one of two selected rows, so
    // both stay selected for the drag.
    f.e.groups.select(1, false);
    MvUi::DropSource* source = startDrag(f, 1);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(f.hf.platform().drags.size(), 1u);
    EXPECT_EQ(f.hf.platform().drags[0], source);
    EXPECT_EQ(f.selected(), (std::set<unsigned>{0, 1})) << "the drag takes every selected group";
    EXPECT_TRUE(source->entries.empty()) << "no bytes leave the process";
    // A drop target sees the container and not the source; internalDrag finds the record through
    // it. The record's type name and editor decide whether a list accepts it.
    auto data = MvUi::containerOf(*source);
    const MvUi::InternalDrag* rec = MvUi::internalDrag(data.get());
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->kind, MvUi::InternalDrag::kItems);
    EXPECT_STREQ(rec->typeName, "ZV::Group");
    EXPECT_EQ(rec->editor, &f.e);

    const auto undoBefore = f.e.undoActions().size();
    // Lower half of G3's row: both go after it in their old order.
    Point p = f.at(3, 15);
    // The result is 2 for a move, 1 for a copy and 0 for a refusal. Without G0 and G1 the list is
    // G2, G3, G4; the pair goes in after G3 and so takes places 2 and 3.
    EXPECT_EQ(f.hf.drop(p.x, p.y, data.get()), 2);
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"G2", u"G3", u"G0", u"G1", u"G4"}));
    EXPECT_EQ(f.selected(), (std::set<unsigned>{2, 3}));
    EXPECT_EQ(f.e.groups.current, 3);
    EXPECT_EQ(f.e.undoActions().size(), undoBefore + 1);
    // The list snapshot re-sets the selection to the last group alone on
    // undo and on redo alike; it keeps no record of the dropped pair.
    f.e.undo();
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"G0", u"G1", u"G2", u"G3", u"G4"}));
    EXPECT_EQ(f.selected(), (std::set<unsigned>{4}));
    EXPECT_EQ(f.e.groups.current, 4);
    f.e.redo();
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"G2", u"G3", u"G0", u"G1", u"G4"}));
    EXPECT_EQ(f.selected(), (std::set<unsigned>{4}));
    EXPECT_EQ(f.e.groups.current, 4);

    // With Alt, upper half of G4: copies go before it, the dragged stay.
    f.pane->rebuild();
    // The drop changed the order of the groups, so the rows need fresh rectangles before at() can
    // aim at G4.
    f.layout();
    f.e.groups.select(2, true);
    f.e.groups.select(3, false);
    f.hf.platform().buttons = MvUi::kAlt;
    p = f.at(4, 3);
    EXPECT_EQ(f.hf.drop(p.x, p.y, data.get()), 1);
    f.hf.platform().buttons = 0;
    EXPECT_EQ(f.names(),
              (std::vector<std::u16string>{u"G2", u"G3", u"G0", u"G1", u"G0 (1)", u"G1 (1)", u"G4"}));
    EXPECT_EQ(f.selected(), (std::set<unsigned>{4, 5}));
    // The copy must be a group of its own and not a second reference to G0, or an edit to one
    // would change both.
    EXPECT_NE(f.program->groups()[4].get(), f.groups[0].get());
    // Undoing the copy shortens the list: no index is left past its end.
    f.e.undo();
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"G2", u"G3", u"G0", u"G1", u"G4"}));
    EXPECT_EQ(f.selected(), (std::set<unsigned>{4}));
}

namespace {

// What the drop's observer saw, with the engine mutex held by the UI thread.
struct LockProbe {
    // The observer is handed just an editor, so what it needs and what it finds pass through
    // static members. The engine and the program must be set before a drop runs it.
    static inline MvPlug::AudioPlugin* engine = nullptr;
    static inline const Program* program = nullptr;
    static inline int calls = 0;
    // Starts as true, so an observer that never ran cannot satisfy the check that expects false.
    static inline bool otherThreadLocked = true;
    static inline std::u16string firstName;

    // Another thread tries the mutex as the audio thread does; joined
    // before returning, so nothing depends on timing.
    static bool otherThreadGets() {
        // Written by the other thread and read here after the join, which puts the two in order.
        bool got = false;
        std::thread t([&got] { got = MvPlug::AudioPlugin::TryLock(*engine).owns(); });
        t.join();
        return got;
    }
    static void observe(Editor&) {
        ++calls;
        otherThreadLocked = otherThreadGets();
        // Read in the middle of the drop, so it shows which list was in place at that moment.
        firstName = program->groups().front()->name;
    }
};

}  // namespace

TEST(ItemViewKit, ADropSwapsTheGroupListUnderTheEngineMutex) {
    ListFrame f(4);
    f.e.groups.select(0, true);
    MvUi::DropSource* source = startDrag(f, 0);
    ASSERT_NE(source, nullptr);
    auto data = MvUi::containerOf(*source);
    LockProbe::engine = &f.z;
    LockProbe::program = f.program.get();
    // Statics outlive a test, so the count is reset before the observer is set.
    LockProbe::calls = 0;
    dropSwapObserver = &LockProbe::observe;
    const Point p = f.at(2, 15);
    const int r = f.hf.drop(p.x, p.y, data.get());
    // Taken out before the checks: a failed ASSERT leaves the test at once and would otherwise
    // keep the observer set for later tests.
    dropSwapObserver = nullptr;
    EXPECT_EQ(r, 2);
    ASSERT_EQ(LockProbe::calls, 1);
    EXPECT_FALSE(LockProbe::otherThreadLocked) << "the list changed with the mutex free";
    EXPECT_EQ(LockProbe::firstName, u"G1") << "the new list was already in place";
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"G1", u"G2", u"G0", u"G3"}));
    EXPECT_TRUE(LockProbe::otherThreadGets()) << "released after the drop";
}

TEST(ItemViewKit, SplitRowsShareThePaneOfTheListRecord) {
    ListFrame f(2);
    Split second = f.groups[0]->splits().front();
    second.key = 90;
    f.groups[0]->splits().push_back(second);
    f.click(0);
    // Selected before the row is expanded, since a split row reads the current split when it is
    // built.
    f.e.splits.select(1, true);
    ASSERT_EQ(f.e.contexts.find(RowsContext::kTypeName), &f.pane->context);

    f.row(0).setExpanded(true);
    SplitRows* splits = f.row(0).subPane();
    ASSERT_NE(splits, nullptr);
    ASSERT_EQ(splits->children.size(), 2u);
    auto* a = static_cast<SplitRow*>(splits->children[0].get());
    auto* b = static_cast<SplitRow*>(splits->children[1].get());
    EXPECT_EQ(a->pane, f.pane->context.sub.get());
    EXPECT_EQ(b->pane, a->pane);
    EXPECT_FALSE(a->selected);
    EXPECT_TRUE(b->selected) << "the current split";

    // Tree walks reach the shared panes while no row hosts them.
    std::set<MvUi::View*> seen;
    // Returning false keeps the walk going past the rows to the shared panes.
    f.pane->forEachChild([&seen](MvUi::View* v) {
        seen.insert(v);
        return false;
    });
    EXPECT_TRUE(seen.count(f.pane->context.header.get()) && seen.count(f.pane->context.sub.get()));

    // The record leaves the editor with its pane.
    MvLib::SharedRef<GroupPane> pane = std::move(f.pane);
    // The pane was moved out of f, so once the frame lets go the local reference is the last one.
    // Clearing it below destroys the pane and its record.
    f.hf->removeAll();
    // Counted after the frame is empty, so the fall by two comes from the record's header and sub.
    const int before = sharedPanesAlive;
    pane = nullptr;
    EXPECT_EQ(f.e.contexts.find(RowsContext::kTypeName), nullptr);
    EXPECT_EQ(sharedPanesAlive, before - 2);
}

TEST(ItemViewKit, ALookupWithoutARecordMakesOneForTheEditor) {
    int alive = 0;
    {
        // The inner scope ends the editor's life while alive is still in reach for the last check.
        UiTest::Fixture fx;
        const int before = sharedPanesAlive;
        ASSERT_EQ(fx.editor.contexts.find(RowsContext::kTypeName), nullptr);
        RowsContext& made = fx.editor.contexts.get<RowsContext>(fx.editor);
        EXPECT_EQ(fx.editor.contexts.find(RowsContext::kTypeName), &made);
        EXPECT_EQ(&fx.editor.contexts.get<RowsContext>(fx.editor), &made) << "made once";
        {
            // A list's own record is found while it lives; the made one stays.
            RowsContext own(fx.editor);
            // While a list's own record exists it takes precedence over the one made on demand.
            EXPECT_EQ(&fx.editor.contexts.get<RowsContext>(fx.editor), &own);
        }
        EXPECT_EQ(fx.editor.contexts.find(RowsContext::kTypeName), nullptr);
        // The two panes of own are gone and the two of the made record are still there, although
        // find no longer returns it.
        EXPECT_EQ(sharedPanesAlive, before + 2);
        alive = before;
    }
    EXPECT_EQ(sharedPanesAlive, alive) << "the editor frees what it made";
}

TEST(ItemViewKit, DropsThatAreRefused) {
    ListFrame f(4);
    f.e.groups.select(0, true);
    f.e.groups.select(1, false);
    MvUi::DropSource* source = startDrag(f, 0);
    ASSERT_NE(source, nullptr);
    auto data = MvUi::containerOf(*source);
    const auto before = f.names();
    Point p = f.at(1, 15);
    EXPECT_EQ(f.hf.drop(p.x, p.y, data.get()), 0) << "a selected row";

    UiTest::Fixture other;
    // Each of the three sources fails in one respect: the first comes from another editor, the
    // second carries another type, and the third has no internal record, just a file path.
    MvUi::DropSource foreign(MvUi::InternalDrag{MvUi::InternalDrag::kItems, "ZV::Group", &other.editor});
    MvUi::DropSource wrongType(MvUi::InternalDrag{MvUi::InternalDrag::kItems, "MvPlug::Wave", &f.e});
    MvUi::DropSource files;
    const std::u16string path = u"/tmp/x.wav";
    // The length is in bytes, two for each char16_t, without a terminating zero.
    files.addData(path.data(), path.size() * 2, MvUi::DropSource::kFilePath);
    p = f.at(3, 15);
    for (MvUi::DropSource* s : {&foreign, &wrongType, &files}) {
        auto d = MvUi::containerOf(*s);
        EXPECT_EQ(f.hf.drop(p.x, p.y, d.get()), 0);
    }
    EXPECT_EQ(MvUi::containerOf(files)->getFiles(), std::vector<std::u16string>{path});
    EXPECT_EQ(f.hf.drop(p.x, p.y, nullptr), 0);
    // Compared once after all the refusals above: none may have touched the order.
    EXPECT_EQ(f.names(), before);

    // A drag that has ended resolves to nothing.
    auto stale = MvUi::containerOf(wrongType);
    {
        MvUi::DropSource gone(MvUi::InternalDrag{MvUi::InternalDrag::kItems, "ZV::Group", &f.e});
        // The container is made while the source lives and is kept past its end. It must not hold
        // on to the source, so the same lookup gives null after the scope.
        stale = MvUi::containerOf(gone);
        EXPECT_NE(MvUi::internalDrag(stale.get()), nullptr);
    }
    EXPECT_EQ(MvUi::internalDrag(stale.get()), nullptr);
    EXPECT_EQ(f.hf.drop(p.x, p.y, stale.get()), 0);
}

TEST(ItemViewKit, ReleaseBeforeTheDelayIsAClick) {
    ListFrame f(3);
    const Point p = f.centre(1);
    f.hf.mouseDown(p.x, p.y);
    f.hf.mouseUp(p.x, p.y);
    f.hf.platform().buttons = 0;
    // Twice the delay of 500, so a timer that the release had failed to cancel would have fired by
    // now.
    f.headless.platform.advance(1000);
    EXPECT_EQ(f.pane->lastDrag(), nullptr);
    EXPECT_TRUE(f.hf.platform().drags.empty());
}

TEST(ItemList, SwallowsOnlyTheSixNavigationKeys) {
    UiTest::Fixture fx;
    auto pane = MvLib::makeRef<GroupPane>(fx.editor);
    // The keys go straight to the list, without a frame or a focused row, so the answers are its
    // own and not those of the pane inside.
    auto list = MvLib::makeRef<ItemList>(pane);
    for (uint8_t k : {MvUi::kVKeyEnd, MvUi::kVKeyHome, MvUi::kVKeyUp, MvUi::kVKeyDown, MvUi::kVKeyPageUp,
                      MvUi::kVKeyPageDown})
        EXPECT_EQ(list->onKeyDown(vkey(k)), 1) << int(k);
    for (uint8_t k : {MvUi::kVKeyLeft, MvUi::kVKeyRight, MvUi::kVKeyTab, MvUi::kVKeyDelete})
        EXPECT_EQ(list->onKeyDown(vkey(k)), -1) << int(k);
    EXPECT_EQ(list->onKeyDown(KeyCode{'q', 0, 0}), -1);
}

TEST(ItemList, ShowsThePaneRowsAndKeepsUpFromScrolling) {
    ListFrame f(30, 200);
    // The fixture put the pane into the frame directly; it has to leave there before the list can
    // take it as its child.
    f.hf->removeView(f.pane.get());
    auto list = MvLib::makeRef<ItemList>(f.pane);
    list->setViewSize(Rect(0, 0, 300, 200));
    f.hf->addView(list.get());
    // Thirty rows of 20 need 600 in a list 200 high, so there is something to scroll.
    EXPECT_EQ(f.pane->children.size(), 30u);
    list->layout();
    f.e.groups.select(0, true);
    f.hf->setFocusView(&f.row(0));
    // The pane refuses Up on the first row with -1. The list then takes the key, so it goes no
    // further and cannot scroll the view.
    EXPECT_EQ(f.hf.keyDown(vkey(MvUi::kVKeyUp)), 1) << "swallowed by the list";
    EXPECT_EQ(f.e.groups.current, 0);
    // Down has a row to go to and still moves the selection: the list's swallowing must not get in
    // the way of the pane.
    EXPECT_EQ(f.hf.keyDown(vkey(MvUi::kVKeyDown)), 1);
    EXPECT_EQ(f.e.groups.current, 1);
}
