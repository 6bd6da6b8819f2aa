// The dialog layout over fake controls of fixed sizes: the worked example,
// then the cases the layout rules single out, as a table.
#include <gtest/gtest.h>

#include <string>

#include "mvui/rfqd/LayoutEngine.h"

using namespace rfqd;

namespace {

struct Bounds {
    int32_t x = -1, y = -1, w = -1, h = -1;
    bool operator==(const Bounds&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Bounds& b) {
    return os << "(" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << ")";
}

// A control of fixed size and margins that records where it was put. Copies
// share the record, so a test keeps it after the layout copied the control.
struct Fake : aligned_control_base<Fake> {
    size natural;
    margin_set sides;
    bool visible = true;
    std::shared_ptr<Bounds> placed = std::make_shared<Bounds>();
    std::shared_ptr<int> measured = std::make_shared<int>(0);

    Fake(int32_t w, int32_t h, margin_set m = {2, 2, 2, 2}) : natural{w, h}, sides(m) {}
    size measure() override {
        ++*measured;
        return natural;
    }
    margin_set margins() const override { return sides; }
    bool is_visible() const override { return visible; }
    void set_bounds(abstractwindow&, int32_t x, int32_t y, int32_t w, int32_t h) override {
        *placed = {x, y, w, h};
    }
};

struct FakeWindow : abstractwindow {
    window_handle hwnd() const override { return nullptr; }
    abstractdialogwindow* dialog() override { return nullptr; }
    void reflect_notify(window_handle) override {}
    void reflect_command(window_handle) override {}
};

const margin_set kDialog{8, 8, 8, 8};
const margin_set kParagraph{4, 2, 4, 2};

Fake aligned(Fake f, int32_t a) {
    f.set_alignment(a);
    return f;
}

Fake hidden(Fake f) {
    f.visible = false;
    return f;
}

template <class T>
control_ptr ptr(const T& c) {
    return std::make_shared<T>(c);
}

}  // namespace

TEST(DialogLayout, TheWorkedExamplePlacesEveryControlAndNeeds260By81) {
    FakeWindow window;
    Fake a(32, 32);
    Fake b(200, 26, kParagraph);
    spacer s(12);
    group g;
    g.append(Fake(96, 19)).set_alignment(align_centre);  // 100 x 23 with its child's margins

    std::vector<control_ptr> list{ptr(a), ptr(columnbreak()), ptr(b), ptr(sectionbreak()),
                                  ptr(s), ptr(columnbreak()), ptr(g)};
    EXPECT_EQ(layout_engine::compute(window, list, kDialog, 150), (size{260, 81}));
    EXPECT_EQ(*a.placed, (Bounds{10, 12, 32, 32}));
    EXPECT_EQ(*b.placed, (Bounds{48, 12, 200, 26}));
    // The group is centred at (83, 48, 100, 23); its one child sits at its
    // left edge without its left margin, over the inner height.
    const auto& child = static_cast<Fake&>(*std::static_pointer_cast<group>(list[6])->children()[0]);
    EXPECT_EQ(*child.placed, (Bounds{83, 50, 96, 19}));
}

TEST(DialogLayout, CasesOfTheRules) {
    struct Case {
        std::string name;
        std::vector<Fake> controls;  // a column each unless breaks say otherwise
        std::vector<int> breaks;     // before control i: 1 column break, 2 section break
        int32_t clientWidth;
        size result;
        std::vector<Bounds> placed;
    };
    const std::vector<Case> cases = {
        {"empty layout", {}, {}, 100, {100, 8}, {}},
        {"one control stretched to the title", {Fake(50, 20)}, {}, 200, {200, 42}, {{10, 12, 184, 20}}},
        {"one control wider than the title", {Fake(50, 20)}, {}, 20, {70, 42}, {{10, 12, 50, 20}}},
        {"the first top margin counts twice",
         {Fake(50, 20, {2, 6, 2, 1})},
         {},
         0,
         {70, 49},
         {{10, 20, 50, 20}}},
        {"a hidden control keeps its margins and fills at height 0",
         {hidden(Fake(50, 20)), Fake(30, 10)},
         {},
         0,
         {50, 36},
         {{10, 12, 30, 0}, {10, 16, 30, 10}}},
        {"a hidden control that does not fill is placed at size 0",
         {aligned(hidden(Fake(50, 20)), align_left), Fake(30, 10)},
         {},
         0,
         {50, 36},
         {{10, 12, 0, 0}, {10, 16, 30, 10}}},
        {"alignments in a stretched column",
         {aligned(Fake(40, 10), align_fill), aligned(Fake(40, 10), align_right),
          aligned(Fake(40, 10), align_centre), aligned(Fake(40, 10), align_left), aligned(Fake(40, 10), 7)},
         {},
         120,
         {120, 88},
         {{10, 12, 104, 10}, {74, 26, 40, 10}, {42, 40, 40, 10}, {10, 54, 40, 10}, {10, 68, 40, 10}}},
        {"two sections, the narrower stretched by its columns' shares",
         {Fake(100, 10), Fake(20, 10), Fake(30, 10)},
         {0, 2, 1},
         0,
         {120, 46},
         // W = 104; 20 * 104 / 58 = 35, 30 * 104 / 58 = 53, the rest 16 to the last
         {{10, 12, 100, 10}, {10, 26, 35, 10}, {49, 26, 69, 10}}},
        {"a trailing column break adds nothing", {Fake(40, 10)}, {0, 1}, 0, {60, 32}, {{10, 12, 40, 10}}},
        {"sections of empty columns are left unstretched",
         {Fake(40, 10)},
         {2, 0, 2, 2},
         0,
         // The first section is one empty column: no top margin of an item.
         {60, 30},
         {{10, 10, 40, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<control_ptr> list;
        std::vector<std::shared_ptr<Bounds>> records;
        const size_t markers = std::max(c.breaks.size(), c.controls.size());
        for (size_t i = 0; i < markers; ++i) {
            const int kind = i < c.breaks.size() ? c.breaks[i] : 0;
            if (kind == 1) list.push_back(ptr(columnbreak()));
            if (kind == 2) list.push_back(ptr(sectionbreak()));
            if (i < c.controls.size()) {
                list.push_back(ptr(c.controls[i]));
                records.push_back(c.controls[i].placed);
            }
        }
        FakeWindow window;
        EXPECT_EQ(layout_engine::compute(window, list, kDialog, c.clientWidth), c.result);
        for (size_t i = 0; i < c.placed.size(); ++i) EXPECT_EQ(*records[i], c.placed[i]) << "control " << i;
    }
}

TEST(DialogLayout, GroupsOfUniformAndMinimumWidth) {
    FakeWindow window;
    const margin_set sides{2, 0, 2, 0};
    Fake narrow(40, 10, sides), wide(60, 14, sides);

    group uniform;
    uniform.set_uniform_width(true).append(narrow).append(wide);
    EXPECT_EQ(uniform.measure(), (size{128, 14}));
    uniform.set_bounds(window, 5, 7, 128, 14);
    EXPECT_EQ(*narrow.placed, (Bounds{5, 7, 60, 14}));
    EXPECT_EQ(*wide.placed, (Bounds{69, 7, 60, 14}));

    group minimum;
    minimum.set_minimum_item_width(75).set_minimum_item_height(20).append(narrow);
    EXPECT_EQ(minimum.measure(), (size{79, 20}));
    minimum.set_bounds(window, 0, 0, 79, 20);
    EXPECT_EQ(*narrow.placed, (Bounds{0, 0, 75, 20}));

    // A group narrower than its children cuts the last one to what is left.
    group cut;
    cut.append(Fake(40, 10, sides)).append(wide);
    cut.set_bounds(window, 0, 0, 60, 14);
    EXPECT_EQ(*wide.placed, (Bounds{44, 0, 16, 14}));
}

TEST(DialogLayout, EachVisibleControlIsMeasuredOncePerPassAndCopiesAreIndependent) {
    FakeWindow window;
    Fake f(40, 10);
    control_ptr first = ptr(f), second = ptr(f);
    EXPECT_NE(first, second);
    layout_engine::compute(window, {first, second}, kDialog, 0);
    EXPECT_EQ(*f.measured, 4);  // two controls, two passes, shared record
    group g;
    g.append(f);
    g.append(f);
    EXPECT_NE(g.children()[0], g.children()[1]);
}
