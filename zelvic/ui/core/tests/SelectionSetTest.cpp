// Selection sets over plain lists, value lists and a wave matrix: every
// operation, the single-selection forms and the upkeep over removals.
#include <gtest/gtest.h>

#include <string>

#include <set>

#include "mvui/tables/DataTable.h"
#include "zelvic/ui/core/SelectionSet.h"

using namespace ZV;
using namespace ZV::Ui;

namespace {

// Runs SelectionSet over lists of reference-counted items, plain ints and matrix cells, and tests
// the singleton set and the Notifier it is used with. Most tests build a small list, subscribe a
// counter, make a call and compare the selected indices, the current index and the number of
// notifications. A selection works on the caller's own list rather than on a copy. Tests therefore
// shrink the list directly and then call revalidate() or setContainer(), while the removal and
// restore calls change the list themselves.
struct Item : MvLib::RefCounted {
    explicit Item(int i) : id(i) {}
    int id;
};
using List = std::vector<MvLib::SharedRef<Item>>;
using Multi = SelectionSet<List, std::set<unsigned>, Item*>;
using Single = SelectionSet<List, MvLib::singleton_set<unsigned>, Item*>;

// Ids equal the starting positions, so after a removal or a restore the ids in the list tell which
// items are there and in what order.
List makeList(int n) {
    List l;
    for (int i = 0; i < n; ++i) l.push_back(MvLib::makeRef<Item>(i));
    return l;
}

template <typename S>
std::vector<unsigned> ids(const S& s) {
    return std::vector<unsigned>(s.indices.begin(), s.indices.end());
}

// The subscribed function holds this object's address, so a counter has to stay where it was built
// for as long as it is subscribed.
template <typename S>
struct Counting {
    explicit Counting(S& s) : sub(s.listen([this](S&) { ++calls; })) {}
    // Returns the count and sets it back to zero, so consecutive checks don't add up.
    int take() { return std::exchange(calls, 0); }
    int calls = 0;
    typename S::Subscription sub;
};

}  // namespace

TEST(SingletonSet, HoldsAtMostOneValue) {
    MvLib::singleton_set<unsigned> s;
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.begin(), s.end());
    EXPECT_TRUE(s.insert(3).second);
    EXPECT_FALSE(s.insert(3).second);
    // A different value replaces the one held and still reports an insertion. The size stays 1,
    // and the later erase(3) finds nothing to remove.
    EXPECT_TRUE(s.insert(4).second);
    EXPECT_EQ(s.size(), 1u);
    EXPECT_EQ(*s.begin(), 4u);
    EXPECT_EQ(s.erase(3), 0u);
    EXPECT_EQ(s.erase(4), 1u);
    EXPECT_TRUE(s.empty());
}

TEST(CellPoints, OrderRowFirst) {
    // A point is column first, then row. (2, 0) sorts before (0, 1) because rows are compared
    // before columns, and code that takes the last point of a set relies on this order.
    std::set<CellPoint> s{{2, 0}, {0, 1}, {1, 0}, {0, 0}};
    std::vector<CellPoint> v(s.begin(), s.end());
    EXPECT_EQ(v, (std::vector<CellPoint>{{0, 0}, {1, 0}, {2, 0}, {0, 1}}));
}

TEST(SelectionSet, SelectAndItsNotifications) {
    List l = makeList(3);
    Multi s(l);
    Counting<Multi> c(s);
    struct Case {
        int index;
        bool exclusive;
        bool result;
        int notified;
        std::vector<unsigned> after;
        int current;
    };
    // The cases run in sequence on one set, so a row starts from the state the previous row left.
    // Reordering them changes the expected results.
    const Case cases[] = {
        {1, false, true, 1, {1}, 1},     {1, false, false, 0, {1}, 1},    // already the only one: no news
        {1, true, true, 1, {1}, 1},                                       // exclusive always tells
        {2, false, true, 1, {1, 2}, 2},  {1, false, true, 1, {1, 2}, 1},  // current moved
        {5, false, false, 0, {1, 2}, 1},                                  // past the end: -1, nothing to add
        {5, true, true, 1, {}, -1},      {-1, true, true, 1, {}, -1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(s.select(k.index, k.exclusive), k.result) << k.index;
        EXPECT_EQ(c.take(), k.notified) << k.index;
        EXPECT_EQ(ids(s), k.after) << k.index;
        EXPECT_EQ(s.current, k.current) << k.index;
    }
    EXPECT_TRUE(s.selectItem(l[2].get(), false));
    EXPECT_TRUE(s.isSelected(l[2].get()));
    // Never put into the list, so it stands for an item the selection can't find.
    Item stranger(9);
    EXPECT_FALSE(s.isSelected(&stranger));
    EXPECT_TRUE(s.selectOnly(0));
    EXPECT_EQ(ids(s), std::vector<unsigned>{0});
    c.take();
    EXPECT_TRUE(s.selectAll());
    EXPECT_EQ(ids(s), (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(s.current, 2);
    EXPECT_EQ(c.take(), 1);
    EXPECT_FALSE(s.selectAll());
    EXPECT_EQ(c.take(), 0);
    EXPECT_TRUE(s.deselect(l[1].get()));
    EXPECT_FALSE(s.deselect(l[1].get()));
    // Two calls but one notification: the second deselect found nothing to remove.
    EXPECT_EQ(c.take(), 1);
    auto sel = s.selected();
    ASSERT_EQ(sel.size(), 2u);
    EXPECT_EQ(sel[0].get(), l[0].get());
    // selected() returns counting references, so item 0 is held once by l and once by sel.
    EXPECT_EQ(l[0]->refCount(), 2);
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.current, -1);
    EXPECT_EQ(c.take(), 1);
    // The stranger is skipped. Current follows the order of the range, not that of the set: item 0
    // comes last here, so current is 0 although 2 is the highest index selected.
    std::vector<Item*> pick{l[2].get(), &stranger, l[0].get()};
    EXPECT_TRUE(s.assign(pick.begin(), pick.end()));
    EXPECT_EQ(ids(s), (std::vector<unsigned>{0, 2}));
    EXPECT_EQ(s.current, 0);
}

TEST(SelectionSet, SingleSelectionForms) {
    List l = makeList(3);
    Single s(l);
    Counting<Single> c(s);
    EXPECT_TRUE(s.select(1, false));
    // Even a non-exclusive select replaces the index in a single selection, as the set has room
    // for one value.
    EXPECT_TRUE(s.select(2, false));
    EXPECT_EQ(ids(s), std::vector<unsigned>{2});
    EXPECT_FALSE(s.select(2, false));
    EXPECT_EQ(c.take(), 2);
    EXPECT_FALSE(s.select(-2, false));
    EXPECT_EQ(ids(s), std::vector<unsigned>{2});
    EXPECT_TRUE(s.select(-1, true));
    EXPECT_TRUE(s.empty());
    s.select(1, true);
    // Two removals leave index 0 alone, so the selected index 1 no longer exists and revalidate()
    // empties the set.
    l.pop_back();
    l.pop_back();
    EXPECT_TRUE(s.revalidate());
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.current, -1);
}

TEST(SelectionSet, RowClicksToggleAndExtend) {
    // Valid rows are 0 to 11, which makes 12 the first index past the end.
    List l = makeList(12);
    struct Case {
        const char* what;
        std::set<unsigned> before;
        int current;
        char op;  // 't' toggle, 'e' extendTo
        int index;
        bool result;
        std::vector<unsigned> after;
        int currentAfter;
    };
    // extendTo picks its run from where the index lies. Inside the selected span, an index above
    // current keeps the run from the index to the last selected one: 3 to 8 with current 5,
    // extended to 6, gives 6 to 8. An index below current keeps the run from the first selected
    // one, so 4 gives 3 and 4. Outside the span the run joins the index and current, filling gaps:
    // 10 gives 5 to 10. With no current index it starts at the first selected one. Toggling an
    // index on makes it current; toggling one off leaves current alone while others stay selected.
    const Case cases[] = {
        {"extend on empty", {}, -1, 'e', 4, true, {4}, 4},
        {"up from the first", {2, 3, 4, 5, 6, 7, 8}, 2, 'e', 5, true, {5, 6, 7, 8}, 5},
        {"down from the last", {2, 3, 4, 5, 6, 7, 8}, 8, 'e', 5, true, {2, 3, 4, 5}, 5},
        {"below, current not first", {2, 5, 9}, 9, 'e', 0, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
        {"inside, above current", {3, 4, 5, 6, 7, 8}, 5, 'e', 6, true, {6, 7, 8}, 6},
        {"inside, below current", {3, 4, 5, 6, 7, 8}, 5, 'e', 4, true, {3, 4}, 4},
        {"above the last", {3, 4, 5, 6, 7, 8}, 5, 'e', 10, true, {5, 6, 7, 8, 9, 10}, 10},
        {"below the first", {3, 4, 5, 6, 7, 8}, 5, 'e', 1, true, {1, 2, 3, 4, 5}, 1},
        {"on the current", {3, 4, 5}, 4, 'e', 4, true, {3, 4, 5}, 4},
        {"past the end", {3}, 3, 'e', 12, false, {3}, 3},
        // A toggle left the current index outside the selection: the run
        // still goes from the lower end to the upper.
        {"stale current above", {2, 5}, 9, 'e', 7, true, {7, 8, 9}, 7},
        {"no current", {2, 5}, -1, 'e', 7, true, {2, 3, 4, 5, 6, 7}, 7},
        {"toggle on", {2}, 2, 't', 5, true, {2, 5}, 5},
        {"toggle current off keeps it", {2, 5, 9}, 9, 't', 9, true, {2, 5}, 9},
        {"toggle other off", {2, 5, 9}, 9, 't', 2, true, {5, 9}, 9},
        {"toggle past the end", {2}, 2, 't', 12, false, {2}, 2},
        {"toggle none", {2}, 2, 't', -1, false, {2}, 2},
    };
    for (const Case& k : cases) {
        Multi s(l);
        // State is written directly, before the counter subscribes, so that take() covers just the
        // call under test.
        s.indices = k.before;
        s.current = k.current;
        Counting<Multi> c(s);
        EXPECT_EQ(k.op == 't' ? s.toggle(k.index) : s.extendTo(k.index), k.result) << k.what;
        EXPECT_EQ(ids(s), k.after) << k.what;
        EXPECT_EQ(s.current, k.currentAfter) << k.what;
        // A call that succeeds tells once even if it changes nothing, as in the row that extends
        // to the current index.
        EXPECT_EQ(c.take(), k.result ? 1 : 0) << k.what;
    }
    // Shift clicks in a row: 5, then 8, 3 and 6.
    Multi s(l);
    s.select(5, true);
    s.extendTo(8);
    EXPECT_EQ(ids(s), (std::vector<unsigned>{5, 6, 7, 8}));
    // 3 lies below the span 5 to 8 and current is 8, so the run is 3 to 8 and current becomes 3.
    s.extendTo(3);
    EXPECT_EQ(ids(s), (std::vector<unsigned>{3, 4, 5, 6, 7, 8}));
    // 6 is inside the span and above current, which is 3, so the part from 6 up to 8 stays.
    s.extendTo(6);
    EXPECT_EQ(ids(s), (std::vector<unsigned>{6, 7, 8}));
    EXPECT_EQ(s.current, 6);

    // A single selection keeps the run's upper end; the current index may
    // lie elsewhere.
    Single one(l);
    Counting<Single> c(one);
    EXPECT_TRUE(one.extendTo(5));
    // The run is 3 to 5, of which the set keeps 5, while current takes the clicked 3.
    EXPECT_TRUE(one.extendTo(3));
    EXPECT_EQ(ids(one), std::vector<unsigned>{5});
    EXPECT_EQ(one.current, 3);
    // The run goes from current 3 to 7, so the upper end 7 is kept and both agree again.
    EXPECT_TRUE(one.extendTo(7));
    EXPECT_EQ(ids(one), std::vector<unsigned>{7});
    EXPECT_EQ(one.current, 7);
    // Toggling off the one selected index empties the set, and current then goes to -1 instead of
    // staying on the row.
    EXPECT_TRUE(one.toggle(7));
    EXPECT_TRUE(one.empty());
    EXPECT_EQ(one.current, -1);
    EXPECT_TRUE(one.toggle(2));
    EXPECT_TRUE(one.toggle(4));
    EXPECT_EQ(ids(one), std::vector<unsigned>{4});
    EXPECT_EQ(c.take(), 6);
}

// A table view drives an editor selection through the toolkit's model:
// mode 0 always tells, modes 1 and 2 only on a change.
TEST(SelectionSet, TableSelectionModelModes) {
    List l = makeList(6);
    Multi s(l);
    Counting<Multi> c(s);
    // The template argument is a reference, so the model changes s itself. Mode 0 selects
    // exclusively, mode 1 toggles and mode 2 extends, as the index lists below show.
    MvUi::_SimpleSelectionModel<Multi&> model(s);
    auto table = MvLib::makeRef<MvUi::DataTable>(static_cast<MvUi::TableModel*>(nullptr), &model, 0u);
    model.select(2, 0, *table);
    EXPECT_TRUE(model.isSelected(2, *table));
    EXPECT_EQ(model.getCurrent(*table), 2);
    EXPECT_EQ(c.take(), 1);
    model.select(2, 0, *table);  // unchanged, still told
    EXPECT_EQ(c.take(), 1);
    model.select(4, 2, *table);
    EXPECT_EQ(ids(s), (std::vector<unsigned>{2, 3, 4}));
    EXPECT_EQ(c.take(), 1);
    model.select(9, 1, *table);  // past the end: no change, nobody told
    EXPECT_EQ(c.take(), 0);
    // Toggles row 3 out of the run 2 to 4, which leaves a gap.
    model.select(3, 1, *table);
    EXPECT_EQ(ids(s), (std::vector<unsigned>{2, 4}));
    EXPECT_EQ(c.take(), 1);
    model.select(6, 0, *table);  // a row past the end empties and still tells
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.current, -1);
    EXPECT_EQ(c.take(), 1);
}

TEST(SelectionSet, AnEmptyListenerRaises) {
    List l = makeList(1);
    Multi s(l);
    // An empty function is accepted when subscribing; the exception comes from the notification,
    // here the one sent by clear().
    auto sub = s.listen(nullptr);
    EXPECT_THROW(s.clear(), std::bad_function_call);
    sub.reset();
    EXPECT_NO_THROW(s.clear());
}

TEST(SelectionSet, SubscriptionsAreMoveOnlyAndOutliveTheirList) {
    int calls = 0;
    // Declared outside the block so that it outlives both the selection and its list.
    Multi::Subscription kept;
    {
        List l = makeList(1);
        Multi s(l);
        auto a = s.listen([&](Multi&) { ++calls; });
        // Moving hands over the one registration: a becomes inactive, and the clear() below still
        // calls the function once.
        kept = std::move(a);
        EXPECT_FALSE(a.active());
        s.clear();
        EXPECT_EQ(calls, 1);
    }
    // Destroying the selection made the subscription inactive, without a reset from this side.
    EXPECT_FALSE(kept.active());
    kept.reset();  // the list is gone: nothing to do
    static_assert(!std::is_copy_constructible_v<Multi::Subscription>);
}

// Rows rebuilt on an event drop their own subscriptions and make new ones
// while the broadcast runs.
TEST(Notifier, BroadcastSurvivesListenersComingAndGoing) {
    ZV::Ui::Notifier<int> n;
    std::vector<std::string> calls;
    using Sub = ZV::Ui::Notifier<int>::Subscription;
    Sub a, b, c, added;
    a = n.listen([&](int&) {
        calls.push_back("a");
        // The function goes on using its captures after dropping its own subscription, so the
        // notifier has to keep a running function alive until it returns.
        a.reset();  // itself
        b.reset();  // the next one
        // A listener added during a broadcast has to wait for the next one, which is why "added"
        // is missing from the first list of calls.
        added = n.listen([&](int&) { calls.push_back("added"); });
    });
    b = n.listen([&](int&) { calls.push_back("b"); });
    c = n.listen([&](int&) {
        calls.push_back("c");
        c.reset();  // the last one, while it runs
    });
    int e = 0;
    n.notify(e);
    // b was dropped before its turn and isn't called; c, still subscribed, is. Afterwards a, b and
    // c are all gone and one listener remains.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(n.listenerCount(), 1u);
    calls.clear();
    n.notify(e);
    EXPECT_EQ(calls, std::vector<std::string>{"added"});
    added.reset();
    EXPECT_EQ(n.listenerCount(), 0u);
    n.notify(e);

    // A nested broadcast calls what is subscribed when it starts, and an
    // empty function still raises without leaving the list marked busy.
    int depth = 0, inner = 0;
    // The depth check stops the recursion after one nested broadcast. The second listener runs
    // once in the nested broadcast and once in the outer one, so inner ends at 2.
    Sub outer = n.listen([&](int& v) {
        if (depth++ == 0) n.notify(v);
    });
    Sub counted = n.listen([&](int&) { ++inner; });
    n.notify(e);
    EXPECT_EQ(inner, 2);
    Sub empty = n.listen(nullptr);
    EXPECT_THROW(n.notify(e), std::bad_function_call);
    empty.reset();
    // Leaves the two listeners above. The removal takes effect although the broadcast before it
    // ended in an exception.
    EXPECT_EQ(n.listenerCount(), 2u);
}

TEST(SelectionSet, SelectAfterRemoval) {
    struct Case {
        int size;
        std::vector<unsigned> selected;
        std::vector<int> left;
        std::vector<unsigned> after;
    };
    // The index selected afterwards is the lowest one removed, held to the end of the shortened
    // list. Removing 1 and 3 of five selects 1, now item 2; removing 1 and 2 of three leaves one
    // item, so 0 is selected. With nothing left, or nothing selected beforehand, the selection is
    // empty.
    const Case cases[] = {
        {3, {1, 2}, {0}, {0}},  // the last two of three: one item, selected
        {3, {0}, {1, 2}, {0}}, {3, {0, 1, 2}, {}, {}}, {5, {1, 3}, {0, 2, 4}, {1}}, {3, {}, {0, 1, 2}, {}},
    };
    for (const Case& k : cases) {
        List l = makeList(k.size);
        Multi s(l);
        for (unsigned i : k.selected) s.setIndex(int(i), false);
        // This call removes the selected items from the list itself, then chooses the new
        // selection.
        s.selectAfterRemoval();
        std::vector<int> left;
        for (auto& i : l) left.push_back(i->id);
        EXPECT_EQ(left, k.left);
        EXPECT_EQ(ids(s), k.after);
    }
}

TEST(SelectionSet, FollowingSelectionsReaim) {
    List a = makeList(3), b = makeList(2), none;
    Multi first(a, Follow::SelectFirst), cleared(a, Follow::Clear);
    Counting<Multi> c(first);
    first.select(2, true);
    cleared.select(2, true);
    c.take();
    // Index 2 doesn't exist in b. The set that follows with SelectFirst goes to 0 and tells once
    // for the whole change, while the other ends up empty.
    EXPECT_TRUE(first.setContainer(b));
    EXPECT_EQ(ids(first), std::vector<unsigned>{0});
    EXPECT_EQ(c.take(), 1);
    EXPECT_TRUE(cleared.setContainer(b));
    EXPECT_TRUE(cleared.empty());
    // With an empty container there is no first item to select, so SelectFirst leaves nothing
    // selected.
    EXPECT_TRUE(first.setContainer(none));
    EXPECT_TRUE(first.empty());
    // The same container: revalidated, and the first selected again when emptied.
    first.setContainer(b);
    first.select(1, true);
    b.pop_back();
    EXPECT_TRUE(first.setContainer(b));
    EXPECT_EQ(ids(first), std::vector<unsigned>{0});
    // Nothing changed since the last call, so aiming at the same container again reports false.
    EXPECT_FALSE(first.setContainer(b));
    // The element form selects the given element, or nothing.
    EXPECT_TRUE(first.setContainer(a, a[1].get()));
    EXPECT_EQ(ids(first), std::vector<unsigned>{1});
    // a[2] isn't in b. Naming an element overrides SelectFirst, so the result is an empty
    // selection and not index 0.
    first.setContainer(b, a[2].get());
    EXPECT_TRUE(first.empty());
}

TEST(SelectionSet, ValueListsFindElementsByAddress) {
    // The first two values are equal, so a search by value would find index 0 where index 1 is
    // asked for.
    std::vector<int> v{5, 5, 7};
    SelectionSet<std::vector<int>, MvLib::singleton_set<unsigned>, int> s(v, Follow::SelectFirst);
    EXPECT_TRUE(s.selectItem(v[1], true));
    EXPECT_EQ(s.current, 1);
    EXPECT_EQ(s.currentElement(), &v[1]);
    // Equal to two elements but stored elsewhere, so it isn't taken for either of them.
    int copy = 5;
    EXPECT_FALSE(s.isSelected(copy));
}

TEST(SelectionSet, MatrixCells) {
    WaveMatrix m(u"M");
    // Three columns and two rows: columns 0 to 2, rows 0 to 1, six cells.
    m.resize(3, 2);
    SelectionSet<WaveMatrix, std::set<CellPoint>, Cell> s(m);
    EXPECT_TRUE(s.select(CellPoint{2, 1}, true));
    EXPECT_EQ(s.currentElement(), &m.cell(2, 1));
    EXPECT_TRUE(s.selectItem(m.cell(1, 0), false));
    EXPECT_EQ(s.current, (CellPoint{1, 0}));
    EXPECT_TRUE(s.select(CellPoint{3, 0}, true));  // outside: none
    EXPECT_EQ(s.current, NoCell);
    EXPECT_TRUE(s.selectAll());
    EXPECT_EQ(s.indices.size(), 6u);
    EXPECT_EQ(s.current, (CellPoint{2, 1}));  // the last in row order
    // Drops (2, 0) and (2, 1), and the latter was current. revalidate() sets current to NoCell and
    // doesn't move it to a remaining cell.
    m.resize(2, 2);
    EXPECT_TRUE(s.revalidate());
    EXPECT_EQ(s.indices.size(), 4u);
    EXPECT_EQ(s.current, NoCell);
    // This cell is already selected, so the call just makes it current. The next resize then
    // removes its row, and current is lost again.
    s.select(CellPoint{0, 1}, false);
    m.resize(2, 1);
    EXPECT_TRUE(s.revalidate());
    EXPECT_EQ(s.indices.size(), 2u);
    EXPECT_EQ(s.current, NoCell);
    s.select(CellPoint{1, 0}, false);
    EXPECT_FALSE(s.revalidate());
    EXPECT_EQ(s.current, (CellPoint{1, 0}));
    // The NoCell entry is skipped. Current is the last point recorded, (0, 0), although (1, 1)
    // comes last in the set's order.
    std::vector<std::pair<CellPoint, Cell>> rec{{{1, 1}, Cell()}, {NoCell, Cell()}, {{0, 0}, Cell()}};
    EXPECT_TRUE(s.selectRecorded(rec));
    EXPECT_EQ(std::vector<CellPoint>(s.indices.begin(), s.indices.end()),
              (std::vector<CellPoint>{{0, 0}, {1, 1}}));
    EXPECT_EQ(s.current, (CellPoint{0, 0}));
}

// ---- Upkeep over removals ------------------------------------------------------------

TEST(SelectionUpkeep, RemoveUnused) {
    struct Case {
        const char* what;
        std::vector<bool> used;
        std::vector<unsigned> selected;
        int current;
        std::vector<int> left;
        std::vector<unsigned> after;
        int afterCurrent;
    };
    // Surviving indices drop by the number of items removed below them. In the row with five
    // items, 1 and 3 go, so the selected 2 and 4 become 1 and 2.
    const Case cases[] = {
        {"current unused moves to the survivor before it", {1, 1, 0, 1}, {2}, 2, {0, 1, 3}, {1}, 1},
        {"removed first current: last surviving selected", {0, 1, 1}, {0, 2}, 0, {1, 2}, {1}, 1},
        {"removed first current, none survives", {0, 1, 1}, {0}, 0, {1, 2}, {}, -1},
        {"survivors shift", {1, 0, 1, 0, 1}, {2, 4}, 4, {0, 2, 4}, {1, 2}, 2},
        {"nothing unused", {1, 1}, {1}, 1, {0, 1}, {1}, 1},
    };
    for (const Case& k : cases) {
        List l = makeList(int(k.used.size()));
        // An item counts as used when something besides the list holds a reference to it. These
        // copies provide that and have to live until removeUnused() has run.
        List holders;
        for (std::size_t i = 0; i < l.size(); ++i)
            if (k.used[i]) holders.push_back(l[i]);
        Multi s(l);
        for (unsigned i : k.selected) s.setIndex(int(i), false);
        // setIndex leaves current on the index added last, so rows with another current, such as 0
        // with 0 and 2 selected, need it written by hand.
        s.current = k.current;
        Counting<Multi> c(s);
        const unsigned removed = s.removeUnused();
        std::vector<int> left;
        for (auto& i : l) left.push_back(i->id);
        EXPECT_EQ(left, k.left) << k.what;
        EXPECT_EQ(removed, k.used.size() - k.left.size()) << k.what;
        EXPECT_EQ(ids(s), k.after) << k.what;
        EXPECT_EQ(s.current, k.afterCurrent) << k.what;
        EXPECT_EQ(c.take(), removed ? 1 : 0) << k.what;
    }
}

TEST(SelectionUpkeep, RemoveUnusedSingleSelection) {
    List l = makeList(3);
    // Never read, but its references keep items 0 and 2 in use; without it they would be removed
    // as well.
    List holders{l[0], l[2]};
    Single s(l);
    s.select(1, true);
    EXPECT_EQ(s.removeUnused(), 1u);
    EXPECT_EQ(ids(s), std::vector<unsigned>{0});
    EXPECT_EQ(s.current, 0);
    List only = makeList(2);
    List keep{only[1]};
    Single t(only);
    t.select(0, true);
    // Item 0 goes and has no survivor before it, so the selection becomes empty instead of moving
    // to the remaining item.
    EXPECT_EQ(t.removeUnused(), 1u);
    EXPECT_TRUE(t.empty());
}

TEST(SelectionUpkeep, RestoreRemovedPutsItemsBackAndSelectsThem) {
    List l = makeList(5);
    auto a = l[1], b = l[3];
    // The higher position is erased first so that the lower one doesn't shift.
    l.erase(l.begin() + 3);
    l.erase(l.begin() + 1);
    Multi s(l);
    s.select(0, true);
    Counting<Multi> c(s);
    // Positions are those in the full list, in ascending order. Ids 0, 2, 4 become 0, 1, 2, 4
    // after the first insertion, and position 3 is then right for the second item.
    std::vector<std::pair<unsigned, MvLib::SharedRef<Item>>> entries{{1, a}, {3, b}};
    // The restored items replace the earlier selection of index 0. Without the second argument no
    // listener is told.
    EXPECT_TRUE(s.restoreRemoved(entries));
    EXPECT_EQ(c.take(), 0);
    std::vector<int> order;
    for (auto& i : l) order.push_back(i->id);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ids(s), (std::vector<unsigned>{1, 3}));
    EXPECT_EQ(s.current, 3);
    decltype(entries) none;
    // An empty record changes nothing, so nobody is told even when notification is asked for.
    EXPECT_FALSE(s.restoreRemoved(none, true));
    EXPECT_EQ(c.take(), 0);
    l.erase(l.begin() + 1);
    EXPECT_TRUE(s.restoreRemoved(decltype(entries){{1, a}}, true));
    EXPECT_EQ(c.take(), 1);
}

TEST(SelectionUpkeep, DeselectItems) {
    List l = makeList(4);
    Multi s(l);
    s.setIndex(1, false);
    s.setIndex(2, false);
    Counting<Multi> c(s);
    std::vector<Item*> notSelected{l[0].get(), l[3].get()};
    EXPECT_FALSE(s.deselectItems(notSelected.begin(), notSelected.end()));
    EXPECT_EQ(c.take(), 0);
    // One selected item in the range is enough for a change. The unselected item 0 is ignored, and
    // current stays on 2 although that index is no longer selected.
    std::vector<Item*> some{l[2].get(), l[0].get()};
    EXPECT_TRUE(s.deselectItems(some.begin(), some.end()));
    EXPECT_EQ(c.take(), 1);
    EXPECT_EQ(ids(s), std::vector<unsigned>{1});
    EXPECT_EQ(s.current, 2);  // unchanged
}
