// The list box: the column measured from the items or a width in letters,
// rows by the font, double click and F2 editing, the drop marker, the
// selection fill and the colours of the built-in skin.
#include <gtest/gtest.h>

#include <cmath>

#include "mvlib/InputData.h"
#include "mvui/skin/SkinStyle.h"
#include "mvui/tables/ListBox.h"
#include "mvui/testing/FakeTextEdit.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/tests/TreeHelpers.h"
#include "sys/win/Headless.h"

using namespace MvUiTest;
using Sys::Win::ScopedHeadless;

namespace {

// Editing here only writes to the log and leaves the items as they were, so after "zwei" is
// entered row 1 still reads "two". The two answer fields let a test choose what the model tells
// the list about a mouse press or a key.
struct Items : ListModel<ListBox> {
    std::vector<std::u16string> items;
    std::vector<std::string> log;
    int downAnswer = 3;
    int keyAnswer = -1;
    std::vector<int> accepting;  // rows whose drags are accepted
    int numItems(ListBox&) override { return int(items.size()); }
    const std::u16string& getItemText(int i, ListBox&) override { return items[std::size_t(i)]; }
    int onItemMouseDown(const Point&, const ButtonState&, int, ListBox&) override { return downAnswer; }
    void setItemText(int i, const std::u16string& t, ListBox&) override {
        log.push_back("set " + std::to_string(i) + " " + std::string(t.begin(), t.end()));
    }
    int onKeyDown(const KeyCode&, ListBox&) override { return keyAnswer; }
    int onItemDragMove(DragContainer*, const Point&, int i, ListBox&) override {
        return std::count(accepting.begin(), accepting.end(), i) ? 1 : 0;
    }
    // Empties the log as it returns it, so each check sees only what was written since the one
    // before.
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

// The member order matters, since members are destroyed in reverse. The list and the frame go
// first, then the model the list points to, and last the fakes and the test support they were
// built on.
struct ListFixture : ::testing::Test {
    ScopedTestSupport support;
    ScopedHeadless headless;
    ScopedFakeTextEdits fakes;
    Items model;
    HeadlessFrame f{400, 300};
    MvLib::SharedRef<Box> root = MvLib::makeRef<Box>();
    MvLib::SharedRef<ListBox> list;
    void SetUp() override {
        root->setViewSize(Rect(0, 0, 400, 300));
        f->addView(root.get());
    }
    // Builds a fresh list for each call and takes the old one out of the root first, so that
    // paints and clicks reach one list only.
    void make(int widthInChars, double width = 200, double height = 100) {
        if (list) root->removeView(list.get());
        list = MvLib::makeRef<ListBox>(&model, nullptr, widthInChars);
        list->setViewSize(Rect(0, 0, width, height));
        root->addView(list.get());
        list->layout();
        f.paint();
    }
    Point rowPoint(int row) {
        Point o;
        list->contentView->localToFrame(o, Point());
        // Rows repeat every 20 px, 18 for the row and 2 for the line below it. Row 1 spans 20 to
        // 38 and is hit at 25, in frame coordinates.
        return Point(o.x + 5, o.y + row * 20 + 5);
    }
    // Goes straight to the list and not through the frame, so focus plays no part and the result
    // is the list's own answer.
    int key(uint8_t vkey, uint8_t modifiers = 0) {
        KeyCode k;
        k.virtualKey = vkey;
        k.modifiers = modifiers;
        return list->onKeyDown(k);
    }
};

TEST_F(ListFixture, ColumnRangeAndRows) {
    make(0);
    auto range = [&] {
        double lo = 0, hi = 0;
        EXPECT_TRUE(list->browser().getColumnWidthRange(0, lo, hi, *list));
        return std::make_pair(lo, hi);
    };
    // With no items the text width counts as 0: the minimum is 0 + 6 and the maximum floor(1.5 ×
    // 6) = 9.
    EXPECT_EQ(range(), std::make_pair(6.0, 9.0));
    // The list is not rebuilt after this change. The range is measured from the model's items at
    // the time of the call.
    model.items = {u"ab", u"xyz", u"abc"};
    const double w = kDefaultFont.getStringWidth(u"abc", true) + 6;
    EXPECT_EQ(range(), std::make_pair(w, std::floor(1.5 * w)));
    make(10);
    // A width in letters is measured as that many "A"s, here ten, without the extra 6. The items
    // no longer count.
    const double a = kDefaultFont.getStringWidth(u"AAAAAAAAAA", true);
    EXPECT_EQ(range(), std::make_pair(a, std::floor(1.5 * a)));
    EXPECT_EQ(list->browser().getRowHeight(*list), 18);
    // Three or more items: 3 × 18 + 2 × 2 high.
    Point p;
    list->computePreferredSize(p);
    EXPECT_EQ(p.y, 58);
    // The column takes the width, but no more than 1.5 times its minimum.
    make(10, 300, 100);
    EXPECT_EQ(list->browser().columnWidth, std::floor(1.5 * a));
    EXPECT_TRUE(dynamic_cast<MultipleSelectionModel*>(list->selectionModel.get()));
}

TEST_F(ListFixture, SelectionFillCoversTheColumnOnly) {
    model.items = {u"one", u"two", u"three"};
    // Two letters in a 300 px list keep the column well short of the view, or the last check could
    // not tell a column fill from a full-width one.
    make(2, 300, 100);
    list->select(1, 0);
    auto ctx = f.paint();
    const double column = list->browser().columnWidth;
    // Filled rectangles in the selection colour stand for selected rows, so exactly one is
    // expected after selecting row 1.
    std::vector<Call> fills;
    for (const Call& c : ctx->calls)
        if (c.op == "drawRect" && c.style == kDrawFilled && c.fillColor == list->selectionColor)
            fills.push_back(c);
    // Stops the test here when nothing matched, since the next lines read the first element.
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect.getWidth(), column);
    EXPECT_EQ(fills[0].rect.getHeight(), 18);
    EXPECT_LT(column, list->contentView->viewRect.getWidth());
}

TEST_F(ListFixture, DoubleClickAndF2Edit) {
    model.items = {u"one", u"two", u"three"};
    make(0);
    // Double click: the editor in the list's font and colour.
    const Point p = rowPoint(1);
    // The model's default answer of 3 lets the list go on to open its editor. The answer 2 used
    // further down keeps it shut.
    f.mouseDown(p.x, p.y, kLButton | kDoubleClick);
    ASSERT_TRUE(list->editor);
    EXPECT_EQ(list->editor->getText(), u"two");
    EXPECT_EQ(list->editor->font.get(), list->font.get());
    EXPECT_EQ(list->editor->fontColor, list->textColor);
    f.mouseUp(p.x, p.y, kLButton | kDoubleClick);
    fakes.last()->replaceAll(u"zwei");
    fakes.last()->pressReturn();
    EXPECT_EQ(model.take(), std::vector<std::string>{"set 1 zwei"});

    list->select(2, 0);
    struct Case {
        uint8_t modifiers;
        uint32_t flags;  // added to the table's
        int keyAnswer;
        int current;
        int answer;
        bool edits;
    } cases[] = {
        {0, 0, -1, 2, 1, true},
        {1, 0, -1, 2, 1, true},  // Shift too
        {0, DataTable::kReadOnly, -1, 2, -1, false},
        {0, 0, 1, 2, 1, false},  // the model took it
        {0, 0, -1, -1, -1, false},
    };
    for (const Case& c : cases) {
        // Assigned afresh and not added to, so read-only from one case does not carry over into
        // the next.
        list->tableFlags = DataTable::kMultipleSelection | c.flags;
        model.keyAnswer = c.keyAnswer;
        list->currentRow = c.current;
        EXPECT_EQ(key(41, c.modifiers), c.answer);
        EXPECT_EQ(bool(list->editor), c.edits);
        if (list->editor) {
            // Escape closes the editor, so the next case starts without one. The model is still
            // called, with the text from before the edit: row 2 gives "set 2 three".
            fakes.last()->pressEscape();
            EXPECT_EQ(model.take(), std::vector<std::string>{"set 2 three"});
        }
    }
    // No edit from a double click that the model captured, nor read-only.
    list->tableFlags = DataTable::kMultipleSelection;
    model.downAnswer = 2;
    f.mouseDown(p.x, p.y, kLButton | kDoubleClick);
    f.mouseUp(p.x, p.y);
    EXPECT_FALSE(list->editor);
    // Back to the answer that allowed the edit earlier, so that read-only alone accounts for the
    // refusal below.
    model.downAnswer = 3;
    list->tableFlags = DataTable::kMultipleSelection | DataTable::kReadOnly;
    f.mouseDown(p.x, p.y, kLButton | kDoubleClick);
    f.mouseUp(p.x, p.y);
    EXPECT_FALSE(list->editor);
}

TEST_F(ListFixture, ClicksSelectSeveral) {
    model.items = {u"a", u"b", u"c", u"d"};
    make(0);
    auto click = [&](int row, ButtonState b) {
        const Point p = rowPoint(row);
        f.click(p.x, p.y, b);
    };
    // The plain click selects row 0, Shift extends the selection to rows 0 to 2, and Control takes
    // row 1 out again, which leaves 0 and 2.
    click(0, kLButton);
    click(2, kLButton | kShift);
    click(1, kLButton | kControl);
    std::vector<int> sel;
    for (int r = 0; r < 4; ++r)
        if (list->isRowSelected(r)) sel.push_back(r);
    EXPECT_EQ(sel, (std::vector<int>{0, 2}));
}

TEST_F(ListFixture, DropMarkerFollowsAcceptedDrags) {
    model.items = {u"a", u"b", u"c", u"d", u"e"};
    model.accepting = {3, 4};
    make(0, 200, 120);
    DataTable::ContentView& c = *list->contentView;
    // Points local to the content view, unlike rowPoint, because the drag calls below go to that
    // view directly and skip the frame.
    auto at = [](int row) { return Point(5, row * 20 + 5); };
    // The null drag container is enough here: the model decides by row number alone and accepts 3
    // and 4.
    c.onDragEnter(nullptr, at(3));
    EXPECT_EQ(list->browser().dropRow, 3);
    c.onDragMove(nullptr, at(2));  // leave 3, refused enter of 2
    EXPECT_EQ(list->browser().dropRow, -1);
    c.onDragMove(nullptr, at(4));
    EXPECT_EQ(list->browser().dropRow, 4);
    // The marker is a 1 px frame in the focus colour around the item.
    auto ctx = f.paint();
    // Counts stroked rectangles in the focus colour only, so other drawing of the list does not
    // disturb the check.
    std::vector<Call> frames;
    for (const Call& k : ctx->calls)
        if (k.op == "drawRect" && k.style == kDrawStroked && k.frameColor == f->focusColor)
            frames.push_back(k);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].lineWidth, 1.0);
    EXPECT_EQ(frames[0].rect.getHeight(), 18);
    c.onDragLeave(nullptr, at(4));
    EXPECT_EQ(list->browser().dropRow, -1);
}

TEST_F(ListFixture, BuiltInSkinColours) {
    model.items = {u"a", u"b"};
    make(0);
    MvLib::ResourceInputData in(MvLib::ResourceName(u"DEFAULT.SKIN"));
    auto skin = MvLib::SharedRef<Skin>::adopt(new Skin(in, {}));
    // Applied to a finished list, so the colours checked below are the skin's values written over
    // those the list was made with.
    skin->apply(list.get());
    EXPECT_EQ(list->textColor, Color(122, 189, 255));
    EXPECT_EQ(list->selectedTextColor, Color(0xdd, 0xdd, 0xdd));
    EXPECT_EQ(list->selectionColor, Color(100, 100, 100));
}

}  // namespace
