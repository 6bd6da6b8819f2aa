// Flow and stack layouts: preferred sizes and placing, with the worked
// values of the layout rules.
#include <gtest/gtest.h>

#include "mvui/skin/StyleNames.h"
#include "mvui/testing/Recording.h"
#include "mvui/testing/TestStyle.h"
#include "mvui/tests/TreeHelpers.h"
#include "mvui/view/Layout.h"

using namespace MvUiTest;

namespace {

// A view whose measure is fixed by the test. In the expand flags, 1 lets the width grow and 2 the
// height, whichever way the layout runs.
struct Sized : View {
    Point size;
    int expand = 0;
    Sized(double w, double h, int e = 0) : size(w, h), expand(e) {}
    Point& getPreferredSize(Point& out) override {
        out = size;
        return out;
    }
    int getExpandFlags() override { return expand; }
};

// Holds a pane, its layout and the children in the order they were added, so a test can compare
// positions with a plain list of rectangles.
struct PaneFixture {
    MvLib::SharedRef<Layout> layout;
    MvLib::SharedRef<ViewPane> pane;
    std::vector<MvLib::SharedRef<Sized>> children;
    PaneFixture(Layout* l, double w, double h) {
        pane = MvLib::SharedRef<ViewPane>::adopt(ViewPane::create(l, 0));  // the pane takes l's reference
        // The creation reference now belongs to the pane, so the fixture takes one of its own to
        // reach the layout directly.
        layout = l;
        pane->setViewSize(Rect(0, 0, w, h));
    }
    Sized* add(double w, double h, int expand = 0, int weight = 0) {
        auto v = make<Sized>(w, h, expand);
        v->setWeight(weight);
        pane->addView(v.get());
        children.push_back(v);
        // The raw pointer stays valid as long as the fixture, because children holds a reference.
        return v.get();
    }
    // Runs the layout at once and reads the result in adding order. A child the layout skips still
    // has its entry, an empty Rect() if it was never placed.
    std::vector<Rect> placed() {
        pane->layout();
        std::vector<Rect> out;
        for (auto& c : children) out.push_back(c->viewRect);
        return out;
    }
};

TEST(FlowLayout, PreferredSizeSumsWidthsWithSpacingAndMargins) {
    PaneFixture p(FlowLayout::create(9, Point(5, 5), 5), 0, 0);
    p.add(20, 10);
    p.add(30, 16);
    Point size;
    // Width is 20 + 30 + 5 spacing + 2 * 5 margins = 65; height is the tallest child, 16, plus 10.
    EXPECT_EQ(p.pane->getPreferredSize(size), Point(65, 26));
    // A hidden child is not measured.
    p.add(100, 100)->setVisible(false);
    // The zero size clears the cached measure. Without this the next query could return the
    // earlier answer and prove nothing about the hidden child, which must add neither width nor
    // spacing.
    p.pane->cachedPreferredSize = Point();
    EXPECT_EQ(p.pane->getPreferredSize(size), Point(65, 26));
    // The background's size wins where it is larger.
    struct SizedBrush : ColorBrush {
        SizedBrush() : ColorBrush(Color()) {}
        Point getPreferredSize() const override { return Point(80, 20); }
    };
    auto bitmap = make<SizedBrush>();
    p.pane->setBackground(bitmap.get());
    p.pane->cachedPreferredSize = Point();
    // The larger value is taken per axis: 80 from the brush against 65, but 26 from the children
    // against 20.
    EXPECT_EQ(p.pane->getPreferredSize(size), Point(80, 26));
    // No children: twice the margins.
    PaneFixture empty(FlowLayout::create(9, Point(3, 4), 5), 0, 0);
    EXPECT_EQ(empty.pane->getPreferredSize(size), Point(6, 8));
    // The stack sums heights instead.
    PaneFixture stack(StackLayout::create(9, Point(5, 5), 5), 0, 0);
    stack.add(20, 10);
    stack.add(30, 16);
    // Width is the widest child plus margins, 30 + 10; height is 10 + 16 + 5 + 10 = 41.
    EXPECT_EQ(stack.pane->getPreferredSize(size), Point(40, 41));
}

// When nothing expands and the layout isn't packed, the spare width is shared out and each slot is
// the child's own width plus its share. Two children of 50 in 200 leave 100 spare, so the slots
// are 100 wide. A hidden child adds no width but still counts as a divisor: 100 / 3 = 33.3, so the
// third child starts at 83.3, rounded up to 84.
TEST(FlowLayout, PlacingByTable) {
    struct Child {
        double w, h;
        int expand = 0, weight = 0;
        bool hidden = false;
    };
    // Alignment bits as the cases use them: 1 left, 4 right, neither centred; 8 top, 0x10 middle,
    // 0x20 bottom; 0x40 packed, 0x80 fixed, 0x200 column, 0x400 row. In the weights case 60 is
    // spare, and weight 1 counts five times weight 0: 50 + 50 and 90 + 10 both end at 100.
    struct Case {
        const char* what;
        int alignment;
        std::vector<Child> children;
        std::vector<Rect> want;
        Point offset{0, 0};
    } cases[] = {
        {"spread", 9, {{50, 20}, {50, 20}}, {Rect(0, 0, 50, 20), Rect(100, 0, 150, 20)}},
        {"packed", 0x49, {{50, 20}, {50, 20}}, {Rect(0, 0, 50, 20), Rect(50, 0, 100, 20)}},
        {"an expander takes the rest",
         9,
         {{50, 20}, {50, 20, 1}},
         {Rect(0, 0, 50, 20), Rect(50, 0, 200, 20)}},
        {"weights 5 : 1", 9, {{50, 20, 1, 1}, {90, 20, 1, 0}}, {Rect(0, 0, 100, 20), Rect(100, 0, 200, 20)}},
        {"spread, right in the slot",
         0xC,
         {{50, 20}, {50, 20}},
         {Rect(50, 0, 100, 20), Rect(150, 0, 200, 20)}},
        {"spread, centred in the slot",
         0x8,
         {{50, 20}, {50, 20}},
         {Rect(25, 0, 75, 20), Rect(125, 0, 175, 20)}},
        {"a hidden child still divides",
         9,
         {{50, 20}, {10, 10, 0, 0, true}, {50, 20}},
         {Rect(0, 0, 50, 20), Rect(), Rect(83.0 + 1, 0, 134, 20)}},
        {"bottom and middle", 0x21, {{50, 20}}, {Rect(0, 20, 50, 40)}},
        {"middle", 0x11, {{50, 20}}, {Rect(0, 10, 50, 30)}},
        {"too tall is cut", 9, {{50, 60}}, {Rect(0, 0, 50, 40)}},
        {"row gives every child the available height",
         0x409,
         {{50, 20}, {50, 60, 2}},
         {Rect(0, 0, 50, 40), Rect(100, 0, 150, 40)}},
        {"column fills the main axis but keeps the size",
         0x209 | 0x40,
         {{50, 20}, {50, 20}},
         {Rect(0, 0, 50, 20), Rect(50, 0, 100, 20)}},
        {"fixed keeps an expander's size, its share is lost",
         0x89,
         {{50, 20, 1}, {50, 20}},
         {Rect(0, 0, 50, 20), Rect(50, 0, 100, 20)}},
        {"edges round up", 0x49, {{50, 20}}, {Rect(11, 1, 61, 21)}, Point(10.4, 0.2)},
        {"a negative weight total leaves next to nothing",
         9,
         {{50, 20, 1, -1}, {50, 20, 0, 0}},
         {Rect(0, 0, 50, 20), Rect(50, 0, 100, 20)}},
    };
    for (const Case& c : cases) {
        // Margins and spacing are zero, so the expected rectangles follow from the 200 by 40 pane
        // and the children alone.
        PaneFixture p(FlowLayout::create(c.alignment, Point(0, 0), 0), 200, 40);
        // The offset is no argument of create, so it has to be set on the layout before placing.
        // Each edge is rounded up by itself: 10.4 gives 11 and 60.4 gives 61.
        static_cast<SimpleLayoutBase*>(p.layout.get())->offset = c.offset;
        for (const Child& ch : c.children) {
            Sized* v = p.add(ch.w, ch.h, ch.expand, ch.weight);
            if (ch.hidden) v->setVisible(false);
        }
        EXPECT_EQ(p.placed(), c.want) << c.what;
    }
}

TEST(FlowLayout, PlacingSetsMouseAreasAndSpacing) {
    PaneFixture p(FlowLayout::create(0x49, Point(5, 5), 5), 200, 40);
    p.add(20, 10);
    p.add(30, 16);
    // The second child starts at 5 margin + 20 width + 5 spacing = 30. Both keep their own height
    // from the top margin down.
    EXPECT_EQ(p.placed(), (std::vector<Rect>{Rect(5, 5, 25, 15), Rect(30, 5, 60, 21)}));
    EXPECT_EQ(p.children[1]->mouseArea, Rect(30, 5, 60, 21));
    EXPECT_TRUE(p.children[1]->isDirty());
    // Nothing changes the second time: no redraw is asked.
    p.children[1]->setDirty(false);
    p.placed();
    EXPECT_FALSE(p.children[1]->isDirty());
}

TEST(StackLayout, PlacesAColumnWithTheAxesExchanged) {
    PaneFixture p(StackLayout::create(9, Point(0, 0), 0), 40, 200);
    p.add(20, 50);
    // Flag 2 grows the height, which is the main axis of a stack: the child takes its 50 plus the
    // 100 left over and ends at 200.
    p.add(20, 50, 2);
    EXPECT_EQ(p.placed(), (std::vector<Rect>{Rect(0, 0, 20, 50), Rect(0, 50, 20, 200)}));
    PaneFixture spread(StackLayout::create(0x21, Point(0, 0), 0), 40, 200);
    spread.add(20, 50);
    spread.add(20, 50);
    // "bottom" sits a child at the end of its slot; across, "left" holds.
    EXPECT_EQ(spread.placed(), (std::vector<Rect>{Rect(0, 50, 20, 100), Rect(0, 150, 20, 200)}));
    PaneFixture column(StackLayout::create(0x209, Point(0, 0), 0), 40, 200);
    // Flag 1 grows the width, which is across the stack, so it takes no spare height. The two
    // slots remain 100 high each.
    column.add(20, 50, 1);
    column.add(20, 50);
    EXPECT_EQ(column.placed()[0], Rect(0, 0, 40, 50));
    EXPECT_EQ(column.placed()[1], Rect(0, 100, 40, 150));  // stretched across by "column"
}

TEST(SimpleLayoutBase, ApplyStyleReplacesConstructorValues) {
    PaneFixture p(FlowLayout::create(0x44, Point(1, 2), 9), 100, 100);
    auto* l = static_cast<SimpleLayoutBase*>(p.layout.get());
    l->offset = Point(3, 3);
    TestStyle none;
    // Set by hand so that the false checked below can only come from applying the style.
    p.pane->layoutValid = true;
    p.pane->applyStyle(none);
    // A style without values resets the layout to its defaults; it doesn't leave what create was
    // given.
    EXPECT_EQ(l->margins, Point(5, 5));
    EXPECT_EQ(l->offset, Point(0, 0));
    EXPECT_EQ(l->spacing, 5.0);
    EXPECT_EQ(l->alignment, 9);
    EXPECT_FALSE(p.pane->layoutValid);
    TestStyle some;
    some.marginsValue = Point(4, 2);
    some.offsetValue = Point(1, 2);
    some.spacingValue = 2;
    some.alignmentValue = 0x51;
    p.pane->applyStyle(some);
    EXPECT_EQ(l->margins, Point(4, 2));
    EXPECT_EQ(l->offset, Point(1, 2));
    EXPECT_EQ(l->spacing, 2.0);
    EXPECT_EQ(l->alignment, 0x51);
}

TEST(ViewPane, DefaultsToAFlowLayout) {
    auto pane = make<ViewPane>();
    auto* flow = dynamic_cast<FlowLayout*>(pane->getLayout());
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->margins, Point(5, 5));
    EXPECT_EQ(flow->offset, Point(0, 0));
    EXPECT_EQ(flow->spacing, 5.0);
    EXPECT_EQ(flow->alignment, 9);
    // The pane is the only owner of the layout it made for itself.
    EXPECT_EQ(flow->refCount(), 1);
    {
        // A pane takes over the reference a new layout is made with.
        StackLayout* stack = StackLayout::create(9, Point(), 0);
        auto owner = MvLib::SharedRef<ViewPane>::adopt(ViewPane::create(stack, 2));
        EXPECT_EQ(owner->getLayout(), stack);
        // Still 1: the pane took the creation reference without adding another, so the caller must
        // not release the stack, and the raw pointer is good only while the pane lives.
        EXPECT_EQ(stack->refCount(), 1);
        EXPECT_EQ(owner->getExpandFlags(), 2);
    }
    EXPECT_EQ(pane->getExpandFlags(), 0);
    EXPECT_STREQ(StyleNames::name(StyleNames::kTypes, pane->typeId), "pane");
    // The pane lays its children out at its first drawing.
    auto child = make<Sized>(10, 10);
    pane->setViewSize(Rect(0, 0, 100, 100));
    pane->addView(child.get());
    RecordingContext c(Rect(0, 0, 100, 100));
    // No layout call comes before this; drawing has to notice the invalid layout and place the
    // child, at the margins of 5, by itself.
    pane->drawRect(c, pane->viewRect);
    EXPECT_TRUE(pane->layoutValid);
    EXPECT_EQ(child->viewRect, Rect(5, 5, 15, 15));
}

}  // namespace

// One grid or grid bag case: the pane's size, the children and where they go.
struct GridCase {
    const char* name;
    // A factory, not a layout, since the pane takes over the reference it is given and each case
    // needs a fresh object.
    std::function<Layout*()> make;
    double width, height;
    std::vector<std::tuple<double, double, int, bool>> children;  // size, expand flags, visible
    // One rectangle for each child, in adding order; Rect() stands for a child that is not placed.
    std::vector<Rect> want;
    Point preferred;
};

TEST(GridLayouts, PlacingByTable) {
    // Builds the factory for a bag of three columns whose first cell spans two. The alignment is
    // captured by value because the inner lambda runs after the outer one has returned.
    auto gridBag3x1 = [](int alignment) {
        return [alignment]() -> Layout* {
            auto* g = new GridBagLayout(3, 1);
            g->setExtent(0, 0, 2, 1);
            g->alignment = alignment;
            return g;
        };
    };
    // Margins and spacing are 5 by default. Two grid columns in 100 get (100 - 10 - 5) / 2 = 42.5
    // each, so the first ends at 47.5, rounded to 48, and the second starts at 52.5, rounded to
    // 53. In the bag, the 20 wide child needs (20 - 5) / 2 = 7.5, rounded to 8, in both columns.
    // They span 8 + 5 + 8 = 21, and the third column starts at 5 + 21 + 5 = 31. With 30 extra,
    // every column gains 10 and that start moves to 51.
    const std::vector<GridCase> cases = {
        {"a hidden child keeps its count but not its room",
         [] { return new GridLayout(2, 2); },
         100,
         60,
         {{20, 10, 0, false}, {20, 10, 0, true}, {20, 10, 0, true}},
         {Rect(), Rect(5, 5, 25, 15), Rect(5, 33, 25, 43)},
         Point(20 * 2 + 5 + 10, 10 * 2 + 5 + 10)},
        {"centred in its cell",
         [] {
             auto* g = new GridLayout(1, 1);
             g->alignment = SimpleLayoutBase::kCenter | SimpleLayoutBase::kMiddle;
             return g;
         },
         100,
         60,
         {{20, 10, 0, true}},
         {Rect(40, 25, 60, 35)},
         Point(30, 20)},
        {"an expanding child fills the cell's width, rounded up",
         [] { return new GridLayout(2, 1); },
         100,
         60,
         {{20, 10, 1, true}, {20, 10, 0, true}},
         {Rect(5, 5, 48, 15), Rect(53, 5, 73, 15)},
         Point(55, 20)},
        {"more children than cells leave the extra ones alone",
         [] { return new GridLayout(1, 1); },
         100,
         60,
         {{20, 10, 0, true}, {20, 10, 0, true}},
         {Rect(5, 5, 25, 15), Rect()},
         Point(30, 20)},
        {"an empty grid prefers its margins and spacing",
         [] { return new GridLayout(3, 2); },
         100,
         60,
         {},
         {},
         Point(20, 15)},
        {"a grid bag cell spanning two columns",
         gridBag3x1(9),
         66,
         20,
         {{20, 10, 0, true}, {30, 10, 0, true}},
         {Rect(5, 5, 25, 15), Rect(31, 5, 61, 15)},
         Point(66, 20)},
        {"the spanning child expands over both columns",
         gridBag3x1(9),
         66,
         20,
         {{20, 10, 1, true}, {30, 10, 0, true}},
         {Rect(5, 5, 26, 15), Rect(31, 5, 61, 15)},
         Point(66, 20)},
        {"extra width goes to every column when none expands",
         gridBag3x1(9),
         96,
         20,
         {{20, 10, 0, true}, {30, 10, 0, true}},
         {Rect(5, 5, 25, 15), Rect(51, 5, 81, 15)},
         Point(66, 20)},
        {"packed, the columns keep their measure",
         gridBag3x1(9 | SimpleLayoutBase::kPack),
         96,
         20,
         {{20, 10, 0, true}, {30, 10, 0, true}},
         {Rect(5, 5, 25, 15), Rect(31, 5, 61, 15)},
         Point(66, 20)},
        {"an empty grid bag prefers its margins and spacing",
         [] { return new GridBagLayout(3, 2); },
         100,
         60,
         {},
         {},
         Point(20, 15)},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        PaneFixture p(c.make(), c.width, c.height);
        for (const auto& [w, h, e, visible] : c.children) p.add(w, h, e)->setVisible(visible);
        EXPECT_EQ(p.placed(), c.want);
        Point size;
        // Asks the layout directly, passing the child range, so neither the pane's cached size nor
        // its background can affect the answer.
        EXPECT_EQ(
            p.layout->getPreferredSize(size, p.pane.get(), p.pane->children.begin(), p.pane->children.end()),
            c.preferred);
    }
}

TEST(GridLayouts, BadSizesAndExtentsAreRefusedByName) {
    // Returns the text of the exception, or an empty string when nothing is thrown, so a missing
    // refusal fails the comparison too.
    auto message = [](const std::function<void()>& fn) -> std::string {
        try {
            fn();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(message([] { GridLayout(0, 2); }), "Size cannot be zero");
    EXPECT_EQ(message([] { GridLayout(2, 0); }), "Size cannot be zero");
    EXPECT_EQ(message([] { GridBagLayout(0, 1); }), "Size cannot be zero");
    EXPECT_EQ(message([] { GridBagLayout(-1, 1); }), "Size cannot be negative");
    GridBagLayout g(3, 2);
    // Column 2 plus a width of 2 reaches 4, past the three columns. The message names the cell
    // asked for, not its extent.
    EXPECT_THROW(g.setExtent(2, 0, 2, 1), std::out_of_range);
    EXPECT_EQ(message([&] { g.setExtent(2, 0, 2, 1); }), "Extent out of bounds: [2, 0]");
    EXPECT_EQ(message([&] { g.addAt(0, 1, 1, 2); }), "Extent out of bounds: [0, 1]");
    EXPECT_EQ(message([&] { g.setExtent(3, 0, 1, 1); }), "Extent out of bounds: [3, 0]");
    // A zero extent is refused even at a valid cell; zero is kept for cells covered by another.
    EXPECT_EQ(message([&] { g.setExtent(0, 0, 0, 1); }), "Extent out of bounds: [0, 0]");
    g.addAt(1, 0, 2, 2);
    // The block covers columns 1 to 2 and rows 0 to 1. Its first cell holds the whole extent and
    // the covered ones read (0, 0).
    EXPECT_EQ(g.extent(1, 0), std::make_pair(2, 2));
    EXPECT_EQ(g.extent(2, 0), std::make_pair(0, 0));
    EXPECT_EQ(g.extent(2, 1), std::make_pair(0, 0));
    // An untouched cell is 1 by 1; the refused addAt at this cell above has left it so.
    EXPECT_EQ(g.extent(0, 1), std::make_pair(1, 1));
}
