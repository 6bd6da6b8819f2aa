// Light rows over one shared pane of real controls: drawing, capture,
// focus, tooltips and sizes, on a headless frame with a recording context.
#include <gtest/gtest.h>

#include "mvlib/Text.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/testing/HeadlessFrame.h"
#include "zelvic/ui/panes/ItemLists.h"
#include "zelvic/ui/panes/ProxyRows.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using MvUi::Point;
using MvUi::Rect;

namespace {

// A control that captures presses, has a tooltip and records, at each
// draw, the text it shows and the row the pane is drawn for.
struct Probe : MvUi::View {
    Probe() {
        setFocusable(true);
        tooltip = u"probe";
    }
    Point& getPreferredSize(Point& out) override { return out = Point(40, 10); }
    int onMouseDown(const Point&, const MvUi::ButtonState&) override {
        ++presses;
        return capture;
    }
    int onMouseUp(const Point&, const MvUi::ButtonState&) override {
        ++releases;
        return 1;
    }
    void draw(MvUi::DrawContext&) override {
        // The property names the row being drawn by its address, or is 0 when the pane draws in
        // the row that hosts it. A probe outside a frame records 0 as well.
        drawn.push_back({shows, frame ? frame->getProperty(kProxyRenderKey) : 0});
    }
    std::u16string shows;
    // The answer given to a press: with 2 the pane stays in the pressed row until the release,
    // with 3 it is given back at once.
    int capture = 2;
    int presses = 0, releases = 0;
    std::vector<std::pair<std::u16string, uintptr_t>> drawn;
};

struct NameRow;
struct NamePane : ItemViewProxy<Group, NameRow> {
    explicit NamePane(Editor& e) : ItemViewProxy(e) {
        name = MvUi::TextLabel::create(u"", 8);
        probe = MvLib::makeRef<Probe>();
        addView(name.get());
        addView(probe.get());
    }
    // The label and the probe get the same text, so a drawn string and a recorded draw can both be
    // traced to their group.
    void loadItem(Group* g) override {
        ++loads;
        name->setText(g ? g->name : u"");
        probe->shows = g ? g->name : u"";
    }
    MvLib::SharedRef<MvUi::TextLabel> name;
    MvLib::SharedRef<Probe> probe;
    int loads = 0;
};

struct NameRow : ProxyView<NamePane> {
    NameRow(NamePane* pane, Group* g) : ProxyView(pane), group(g) {}
    void* shownItem() const override { return group; }
    Group* group;
};

// A list of any number of rows over one NamePane. The list is as tall as its rows need, whatever
// the height of the frame.
struct Rows {
    explicit Rows(int count, double height = 400) : hf(300, height) {
        list = MvUi::ViewPane::create(MvUi::StackLayout::create(9, Point(0, 0), 0), 3);
        hf->addView(list);
        list->release();
        shared = MvLib::makeRef<NamePane>(fx.editor);
        for (int i = 0; i < count; ++i) {
            groups.push_back(MvLib::makeRef<Group>(u"G" + MvLib::fromUtf8(std::to_string(i))));
            list->addView(MvLib::makeRef<NameRow>(shared.get(), groups.back().get()).get());
        }
        Point size;
        list->getPreferredSize(size);
        list->setViewSize(Rect(0, 0, 300, size.y));
        list->layout();
        hf.paint();  // lays the shared pane out
    }
    // The rows hold raw pointers to groups that are destroyed before the frame, so they are
    // removed first.
    ~Rows() { hf->removeAll(); }
    NameRow& row(std::size_t i) { return *static_cast<NameRow*>(list->children[i].get()); }
    // Takes x from the pane and adds the row's top to y, because the probe's rectangle is relative
    // to the pane. It needs the layout made by the constructor's paint.
    Point probeAt(std::size_t i) {
        return Point(shared->probe->viewRect.getCenter().x,
                     row(i).viewRect.top + shared->probe->viewRect.getCenter().y);
    }

    MvUiTest::ScopedTestSupport support;
    MvUiTest::HeadlessFrame hf;
    UiTest::Fixture fx;
    MvUi::ViewPane* list;
    MvLib::SharedRef<NamePane> shared;
    std::vector<MvLib::SharedRef<Group>> groups;
};

}  // namespace

TEST(ProxyRows, OnePaneDrawsAThousandRowsEachWithItsOwnValues) {
    // The row height is known only after layout, so the frame starts with no height and is then
    // enlarged until all thousand rows fit.
    Rows r(1000, 0);
    const double rowHeight = r.row(0).viewRect.getHeight();
    ASSERT_GT(rowHeight, 0);
    r.hf->setViewSize(Rect(0, 0, 300, rowHeight * 1000));
    auto context = r.hf.paint();
    std::vector<std::u16string> texts;
    for (const auto& c : context->of("drawString")) texts.push_back(c.text);
    ASSERT_EQ(texts.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(texts[std::size_t(i)], u"G" + MvLib::fromUtf8(std::to_string(i)));
    // Each name is drawn inside its own row.
    const auto calls = context->of("drawString");
    EXPECT_GE(calls[500].points[0].y, r.row(500).viewRect.top);
    EXPECT_LT(calls[500].points[0].y, r.row(500).viewRect.bottom);
    // The two children are the label and the probe, however many rows there are.
    EXPECT_EQ(r.shared->children.size(), 2u) << "no controls per row";
    EXPECT_EQ(r.shared->useCount(), 0u);
    EXPECT_FALSE(r.shared->isAttached()) << "given back after drawing";
}

TEST(ProxyRows, ACaptureKeepsThePaneInThePressedRowUntilTheRelease) {
    Rows r(5);
    r.shared->probe->setFocusable(false);  // a focus would keep the pane too
    const Point p = r.probeAt(3);
    EXPECT_EQ(r.hf.mouseDown(p.x, p.y), 2);
    EXPECT_TRUE(r.row(3).hostsPane());
    EXPECT_EQ(r.shared->probe->shows, u"G3");
    // This paint loads the other four groups into the pane. It has to end on G3 again, or the
    // release would reach controls showing another row's item.
    r.hf.paint();
    EXPECT_TRUE(r.row(3).hostsPane()) << "other rows drew through it meanwhile";
    EXPECT_EQ(r.shared->probe->shows, u"G3");
    r.hf.mouseUp(p.x, p.y);
    EXPECT_EQ(r.shared->probe->releases, 1);
    EXPECT_FALSE(r.shared->isAttached());

    // Any other answer gives the pane back at once.
    r.shared->probe->capture = 3;
    r.hf.mouseDown(p.x, p.y);
    EXPECT_EQ(r.shared->probe->presses, 2);
    EXPECT_FALSE(r.shared->isAttached());
}

TEST(ProxyRows, AFocusedControlStaysLiveInItsRow) {
    Rows r(6);
    // The pane has to be attached to a row before its probe can take the focus. The release that
    // follows then finds the focus inside and leaves the pane where it is.
    r.shared->acquire(&r.row(2));
    r.hf->setFocusView(r.shared->probe.get());
    r.shared->release(&r.row(2));
    ASSERT_EQ(r.hf->getFocusView(), r.shared->probe.get());
    EXPECT_TRUE(r.row(2).hostsPane());
    // The probe counts as a child of the hosting row alone, although all the rows draw through the
    // same pane.
    EXPECT_TRUE(r.row(2).isChild(r.shared->probe.get()));
    EXPECT_FALSE(r.row(4).isChild(r.shared->probe.get()));

    // Drops what the constructor's paint recorded, leaving one entry per row for the checks below.
    r.shared->probe->drawn.clear();
    r.hf.paint();
    const auto& drawn = r.shared->probe->drawn;
    ASSERT_EQ(drawn.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(drawn[i].first, u"G" + MvLib::fromUtf8(std::to_string(i)));
        // Drawn for another row exactly when the row is not the host.
        EXPECT_EQ(drawn[i].second, i == 2 ? 0 : reinterpret_cast<uintptr_t>(&r.row(i))) << i;
    }
    EXPECT_EQ(r.hf->getFocusView(), r.shared->probe.get());
    EXPECT_EQ(r.shared->probe->shows, u"G2") << "back on the host's item";
    EXPECT_EQ(r.hf->getProperty(kProxyRenderKey), 0u);

    // Losing the focus gives the pane up.
    r.hf->setFocusView(nullptr);
    EXPECT_FALSE(r.shared->isAttached());
}

TEST(ProxyRows, TooltipsComeFromThePaneWithTheirRectangleInTheAskingRow) {
    Rows r(6);
    const Point p = r.probeAt(4);
    Rect own;
    // Asked while no row hosts the pane, this gives the reference rectangle. The same question
    // must give the same answer once row 1 holds the pane.
    ASSERT_NE(r.row(4).getTooltip(p, own), nullptr);
    EXPECT_TRUE(own.pointInside(p));

    // The pane lives in row 1 (focus); row 4 asks.
    r.shared->acquire(&r.row(1));
    r.hf->setFocusView(r.shared->probe.get());
    r.shared->release(&r.row(1));
    Rect area;
    EXPECT_EQ(std::u16string(r.row(4).getTooltip(p, area)), u"probe");
    EXPECT_EQ(area, own) << "moved into the asking row";
    EXPECT_TRUE(r.row(1).hostsPane());
    Rect none;
    // The point lies at the far right of the row, beyond the controls, so there is neither text
    // nor rectangle to give.
    EXPECT_EQ(r.row(4).getTooltip(Point(299, r.row(4).viewRect.top + 1), none), nullptr)
        << "no control under the point";
}

TEST(ProxyRows, ResizingARowResizesThePane) {
    Rows r(3);
    // The row has to host the pane for its new size to be passed on.
    r.shared->acquire(&r.row(0));
    const Rect before = r.row(0).viewRect;
    r.row(0).setViewSize(Rect(before.left, before.top, before.left + 180, before.bottom));
    // The pane keeps its origin at 0, 0 and takes just the width and height of the row, here 180
    // wide with the height unchanged.
    EXPECT_EQ(r.shared->viewRect, Rect(0, 0, 180, before.getHeight()));
    // The mouse area has to follow the new size, otherwise clicks would still be tested against
    // the old one.
    EXPECT_EQ(r.shared->mouseArea, r.shared->viewRect);
    EXPECT_TRUE(r.shared->isDirty());
    // Balances the acquire above, so the pane is not left in the row when the fixture is torn
    // down.
    r.shared->release(&r.row(0));
}
