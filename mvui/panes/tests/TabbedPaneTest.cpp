// The tabbed pane: selection, layout, preferred size, tab buttons (clicks
// and drags) and the saved index, on a headless frame.
#include <gtest/gtest.h>

#include "mvui/panes/TabbedPane.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/tests/TreeHelpers.h"

using namespace MvUi;
using MvUiTest::HeadlessFrame;

namespace {

// A page with a fixed preferred size that counts its removals.
struct Page : View {
    Point preferred;
    int removals = 0;
    explicit Page(double w = 10, double h = 10) : preferred(w, h) {}
    Point& getPreferredSize(Point& out) override { return out = preferred; }
    void removed(ViewContainer* parent) override {
        // The base call still runs, so the page goes through the normal removal steps after it is
        // counted.
        ++removals;
        View::removed(parent);
    }
};

struct TabFixture : ::testing::Test {
    // Declared ahead of the frame and the pane: members are built in this order and destroyed in
    // reverse, so the metrics are in place for as long as either of them lives.
    MvUiTest::ScopedTestSupport support;  // fixed font metrics for the buttons
    HeadlessFrame f{300, 200};
    MvLib::SharedRef<TabbedPane> pane = TabbedPane::create(TabbedPane::kHeaderTop);
    // The widest page (100) and the tallest (70) are different ones, so a preferred size taken
    // from a single page would not match. The third falls back to 10 by 10.
    MvLib::SharedRef<Page> pages[3] = {MvLib::makeRef<Page>(100, 50), MvLib::makeRef<Page>(80, 70),
                                       MvLib::makeRef<Page>()};
    void SetUp() override {
        pane->setViewSize(Rect(0, 0, 300, 200));
        f->addView(pane.get());
        EXPECT_TRUE(pane->addTab(pages[0].get(), u"One"));
        EXPECT_TRUE(pane->addTab(pages[1].get(), u"Two"));
        EXPECT_TRUE(pane->addTab(pages[2].get(), u"Three"));
    }
    // Looks the button up in the pane's current tabs. After a removal the index shifts while
    // pages[] keeps its order: with page 0 gone, button(0) belongs to pages[1].
    Control* button(int i) { return pane->tabs[size_t(i)].button.get(); }
    // Only the open tab's page is a child of the pane, so being a direct child is what counts as
    // shown.
    bool shown(int i) { return pane->isDirectChild(pages[i].get()); }
    // The pane's layout gives the header its rectangle, and the header's own layout then places
    // the buttons in it. Both must have run before centreOf can yield a point that hits a button.
    void lay() {
        pane->layout();
        pane->getHeader()->layout();
    }
    Point centreOf(View* v) {
        Point p;
        // A view's rectangle is in its parent's coordinates, so the parent does the conversion.
        // The view must be attached, as the parent is dereferenced.
        v->parent->localToFrame(p, v->viewRect.getCenter());
        return p;
    }
};

TEST_F(TabFixture, FirstTabShownAndSelection) {
    // SetUp never calls selectTab: adding the first tab opened it, and the two added later left it
    // open.
    EXPECT_EQ(pane->getSelected(), 0);
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(1));
    EXPECT_FALSE(pages[1]->isAttached());
    EXPECT_EQ(button(0)->getValue(), 1.0);
    EXPECT_EQ(button(1)->getValue(), 0.0);
    // The header comes first among the children, ahead of the open page.
    EXPECT_EQ(pane->children.front().get(), pane->getHeader());
    EXPECT_EQ(button(2)->tag, 2);
    EXPECT_FALSE(pane->addTab(nullptr, u"x"));
    // The cast picks the overload that takes a ready-made button instead of a title. A missing
    // button is refused just as a missing view is.
    EXPECT_FALSE(pane->addTab(pages[0].get(), static_cast<Control*>(nullptr)));

    // Reselecting puts the button back to 1 without removing the page.
    button(0)->setValue(0);
    EXPECT_TRUE(pane->selectTab(0));
    EXPECT_EQ(button(0)->getValue(), 1.0);
    EXPECT_EQ(pages[0]->removals, 0);

    struct Case {
        int index;
        int selected;
    };
    // Each row starts from the selection the row before it left. An index without a tab closes the
    // open one: 5 goes from tab 1 to none, 2 then opens from none, and -7 finds nothing open and
    // leaves it so.
    const Case cases[] = {{1, 1}, {5, -1}, {2, 2}, {-1, -1}, {-7, -1}, {0, 0}};
    for (const Case& c : cases) {
        // The result tells whether a tab is open afterwards, so deselecting with -1 returns false
        // too.
        EXPECT_EQ(pane->selectTab(c.index), c.selected != -1) << c.index;
        EXPECT_EQ(pane->getSelected(), c.selected) << c.index;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(shown(i), i == c.selected) << c.index << " page " << i;
            EXPECT_EQ(button(i)->getValue(), i == c.selected ? 1.0 : 0.0) << c.index << " button " << i;
        }
        // The header stays a child throughout, and an open page makes two.
        EXPECT_EQ(pane->children.size(), c.selected == -1 ? 1u : 2u);
    }
}

TEST_F(TabFixture, ClickAndDragOverATabButtonOpenIt) {
    lay();
    f.click(centreOf(button(1)).x, centreOf(button(1)).y);
    EXPECT_EQ(pane->getSelected(), 1);
    EXPECT_EQ(button(0)->getValue(), 0.0);
    // Clicking the open tab keeps it open.
    f.click(centreOf(button(1)).x, centreOf(button(1)).y);
    EXPECT_EQ(pane->getSelected(), 1);
    EXPECT_EQ(button(1)->getValue(), 1.0);
    // Dragging something over a button is enough to open its tab; no mouse press is involved.
    const Point p = centreOf(button(2));
    f.drop(p.x, p.y);
    EXPECT_EQ(pane->getSelected(), 2);
    EXPECT_TRUE(shown(2));
}

TEST_F(TabFixture, LayoutAndPreferredSize) {
    // Setting the cached size fixes the header's extent at 24 whatever its buttons would ask for.
    pane->getHeader()->cachedPreferredSize = Point(300, 24);
    pane->layout();
    EXPECT_EQ(pane->getHeader()->viewRect, Rect(0, 0, 300, 24));
    for (auto& p : pages) EXPECT_EQ(p->viewRect, Rect(0, 24, 300, 200));  // hidden ones too
    EXPECT_EQ(pages[1]->mouseArea, Rect(0, 24, 300, 200));

    pane->getHeader()->cachedPreferredSize = Point(120, 20);
    Point s;
    // Width is the larger of the header's 120 and the widest page's 100. Height is the header's 20
    // plus the tallest page's 70, hidden pages included.
    EXPECT_EQ(pane->computePreferredSize(s), Point(120, 90));
    // Margins: the header's extent is measured from 0.
    pane->margins = Point(3, 4);
    pane->layout();
    // With a top margin of 4 the header still ends at 20, so it is 16 high. The page ends at 200 -
    // 4 = 196.
    EXPECT_EQ(pane->getHeader()->viewRect, Rect(3, 4, 297, 20));
    EXPECT_EQ(pages[0]->viewRect, Rect(3, 20, 297, 196));
    // The height grows by both margins, 90 + 2 × 4 = 98. The width stays 120: the pages need 100 +
    // 2 × 3 = 106, and the header's own width gets no margin added.
    EXPECT_EQ(pane->computePreferredSize(s), Point(120, 98));

    struct Case {
        int position;
        Rect header, page;
        Point preferred;
    };
    // The header's preferred size is 40 by 20 in each row. At the left or right its width counts:
    // 40 + 100 = 140 wide, and the tallest page's 70 high. At the bottom its height counts: 20 +
    // 70 = 90 high, and the widest page's 100 wide.
    const Case cases[] = {
        {TabbedPane::kHeaderLeft, Rect(0, 0, 40, 200), Rect(40, 0, 300, 200), Point(140, 70)},
        {TabbedPane::kHeaderRight, Rect(260, 0, 300, 200), Rect(0, 0, 260, 200), Point(140, 70)},
        {TabbedPane::kHeaderBottom, Rect(0, 180, 300, 200), Rect(0, 0, 300, 180), Point(100, 90)},
    };
    for (const Case& c : cases) {
        auto other = TabbedPane::create(c.position);
        other->setViewSize(Rect(0, 0, 300, 200));
        other->addTab(pages[0].get(), u"One");
        other->addTab(pages[1].get(), u"Two");
        other->getHeader()->cachedPreferredSize = Point(40, 20);
        other->layout();
        EXPECT_EQ(other->getHeader()->viewRect, c.header) << c.position;
        EXPECT_EQ(pages[1]->viewRect, c.page) << c.position;
        EXPECT_EQ(other->computePreferredSize(s), c.preferred) << c.position;
        // The same pages join the next row's pane, so this one gives them up before it goes.
        other->removeAllTabs();
    }
}

TEST_F(TabFixture, NoHeader) {
    auto bare = TabbedPane::create(TabbedPane::kNoHeader);
    EXPECT_EQ(bare->getHeader(), nullptr);
    auto a = MvLib::makeRef<Page>(), b = MvLib::makeRef<Page>();
    EXPECT_TRUE(bare->addTab(a.get(), u"A"));
    EXPECT_TRUE(bare->addTab(b.get(), u"B"));
    // Without a header the open page is the only child. The tabs still have buttons, but these
    // belong to no parent.
    EXPECT_EQ(bare->children.size(), 1u);
    EXPECT_FALSE(bare->tabs[1].button->isAttached());
    EXPECT_TRUE(bare->selectTab(1));
    EXPECT_TRUE(bare->isDirectChild(b.get()));
    Point s;
    EXPECT_EQ(bare->computePreferredSize(s), Point(10, 10));
}

TEST_F(TabFixture, SavedIndex) {
    // The tag is the key the index is stored under, the same 9 that the hand-made entry below
    // uses.
    pane->tag = 9;
    pane->setSavesState(true);
    pane->selectTab(2);
    ViewState saved;
    saved.saveFrom(f.frame.get());
    pane->selectTab(0);
    saved.restoreTo(f.frame.get());
    EXPECT_EQ(pane->getSelected(), 2);
    // No entry for the pane, or an index it does not have: kept.
    ViewState empty;
    empty.restoreTo(f.frame.get());
    EXPECT_EQ(pane->getSelected(), 2);
    // Index 7 is beyond the three tabs. Restoring ignores it, whereas selectTab with such an index
    // would close the open tab.
    ViewState outside;
    *outside.allocate(9, 1) = 7;
    outside.restoreTo(f.frame.get());
    EXPECT_EQ(pane->getSelected(), 2);
    EXPECT_TRUE(shown(2));
}

TEST_F(TabFixture, RemovingTabs) {
    lay();
    pane->selectTab(2);
    // A tab before the selected one: the shown page stays, the later
    // buttons answer to their new indices.
    EXPECT_TRUE(pane->removeTab(pages[0].get()));
    EXPECT_EQ(pane->getSelected(), 1);
    EXPECT_TRUE(shown(2));
    EXPECT_EQ(button(0)->tag, 0);
    EXPECT_EQ(button(1)->tag, 1);
    // Laid out again so the remaining buttons have their new places before the click. button(0)
    // now opens pages[1].
    lay();
    f.click(centreOf(button(0)).x, centreOf(button(0)).y);
    EXPECT_EQ(pane->getSelected(), 0);
    EXPECT_TRUE(shown(1));
    // The selected tab: the one before it opens.
    pane->selectTab(1);
    EXPECT_TRUE(pane->removeTab(pages[2].get()));
    EXPECT_EQ(pane->getSelected(), 0);
    EXPECT_TRUE(shown(1));
    // The page has already left the pane, so there is nothing to remove.
    EXPECT_FALSE(pane->removeTab(pages[2].get()));
    EXPECT_TRUE(pane->removeTab(pages[1].get()));
    // With the last tab gone there is no neighbour to open, and the selection falls back to -1.
    EXPECT_EQ(pane->getSelected(), -1);
    EXPECT_EQ(pane->children.size(), 1u);
    EXPECT_TRUE(pane->getHeader()->children.empty());
    // Everything at once; the header stays.
    pane->addTab(pages[0].get(), u"One");
    EXPECT_TRUE(pane->removeAllTabs());
    EXPECT_EQ(pane->getTabCount(), 0);
    EXPECT_EQ(pane->children.size(), 1u);
    EXPECT_EQ(pane->getTabView(0), nullptr);
}

}  // namespace
