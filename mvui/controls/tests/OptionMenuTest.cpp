// Option menus: the flat numbering across sub-menus, the current entry and
// value, check marks, the arrow keys, choices, and what the popup is asked
// to show, through the scripted popup.
#include <gtest/gtest.h>

#include "mvui/controls/OptionMenu.h"
#include "mvui/testing/FakeMenu.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/tests/ControlHelpers.h"
#include "mvui/tests/TreeHelpers.h"

using namespace MvUiTest;

namespace {

// A, separator, S (opening x, y), B: numbered A 0, separator 1, S 2, B 3, x 4, y 5.
struct MenuFixture : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so the test support, the scripted
    // menus and the listener exist before the frame and the menus and outlive them.
    ScopedTestSupport support;
    ScopedFakeMenus menus;
    RecordingListener l;
    HeadlessFrame f{300, 200};
    MvLib::SharedRef<OptionMenu> m = make<OptionMenu>(&l, 8, 0u);
    MvLib::SharedRef<OptionMenu> sub = make<OptionMenu>();
    // Plain pointers for comparing; the menus' entry lists hold the references.
    MenuItem *a, *sep, *s, *b, *x, *y;
    void SetUp() override {
        a = m->addEntry(u"A", 10);
        // The title "-" makes this a separator, and the tag 7 is dropped in favour of 0.
        sep = m->addEntry(u"-", 7);
        x = sub->addEntry(u"x", 14);
        y = sub->addEntry(u"y", 15);
        s = m->addSubMenu(sub.get(), u"S");
        // Added after S, yet numbered before x: a menu counts all its own entries before those of
        // a sub-menu.
        b = m->addEntry(u"B", 13);
        m->setViewSize(Rect(20, 30, 100, 50));
        f->addView(m.get());
    }
    // Draws the menu and returns the first text drawn. The marker at the end tells "nothing drawn"
    // apart from an empty text.
    std::u16string shown() {
        RecordingContext ctx(Rect(0, 0, 300, 200));
        m->draw(ctx);
        for (const Call& c : ctx.calls)
            if (c.op.starts_with("drawString")) return c.text;
        return u"<none>";
    }
};

// Disabled, a menu still names its current entry, greyed; only without one
// does it show the placeholder.
TEST_F(MenuFixture, ADisabledMenuShowsItsEntryGreyed) {
    m->setValue(3);
    // Three unequal channels, so the equal ones expected of the greyed text cannot come from this
    // colour unchanged.
    m->fontColor = Color(200, 100, 50, 255);
    auto drawn = [&] {
        RecordingContext ctx(Rect(0, 0, 300, 200));
        m->draw(ctx);
        return ctx.of("drawString");
    };
    const auto enabled = drawn();
    m->setEnabled(false);
    const auto disabled = drawn();
    ASSERT_EQ(enabled.size(), 1u);
    ASSERT_EQ(disabled.size(), 1u);
    EXPECT_TRUE(disabled[0].text == u"B");
    EXPECT_TRUE(enabled[0].fontColor == Color(200, 100, 50, 255));
    EXPECT_TRUE(disabled[0].fontColor == Color(100, 100, 100, 255)) << "greyed";
    // Number 1 is the separator, which cannot be current, so the disabled menu falls back to the
    // placeholder.
    m->setValue(1);
    EXPECT_EQ(shown(), u"-");
}

TEST_F(MenuFixture, FlatNumbering) {
    EXPECT_EQ(sep->tag, 0);
    EXPECT_TRUE(sep->isSeparator());
    // Summed as doubles, since 2147483647 is the largest 32-bit int and adding 4 to it would
    // overflow.
    EXPECT_EQ(m->max, 2147483647.0 + 4);
    EXPECT_EQ(m->countAllEntries(), 6);
    const MenuItem* order[] = {a, sep, s, b, x, y};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m->getEntryAt(i), order[i]) << i;
        EXPECT_EQ(m->getFlatIndex(order[i]), i) << i;
    }
    EXPECT_EQ(m->getEntryAt(6), nullptr);
    EXPECT_EQ(m->getEntryAt(-1), nullptr);
    MenuItem stranger(u"z", 1);
    // For an entry the menu does not hold only the sign is fixed; null gives exactly −1.
    EXPECT_LT(m->getFlatIndex(&stranger), 0);
    EXPECT_EQ(m->getFlatIndex(nullptr), -1);
    // The search by tag goes into sub-menus: y belongs to sub.
    EXPECT_EQ(m->findEntryByTag(15), y);
    EXPECT_EQ(m->findEntryByTag(99), nullptr);
}

TEST_F(MenuFixture, SetValueAndTheCurrentEntry) {
    // The menu has four entries of its own, so 4 − 4 = 0 picks the first of sub. Both levels then
    // keep a current entry: S in the menu and x in sub.
    m->setValue(4);
    EXPECT_EQ(m->getCurrentOwnEntry(), s);
    EXPECT_EQ(sub->getCurrentOwnEntry(), x);
    EXPECT_EQ(m->value, 4.0);
    EXPECT_EQ(m->getCurrentTag(), 14);
    EXPECT_EQ(shown(), u"x");
    for (double v : {1.0, 2.0}) {  // the separator, S itself
        // Set again in each round, so there is a current entry in sub for the next call to clear.
        // Clearing has to reach down, or sub would keep pointing at x.
        m->setValue(4);
        m->setValue(v);
        EXPECT_EQ(m->getCurrentEntry(), nullptr) << v;
        EXPECT_EQ(m->value, -1.0);
        EXPECT_EQ(sub->currentIndex, -1);
        EXPECT_EQ(shown(), u"-");
    }
    m->setValue(-0.5);  // truncated toward zero
    EXPECT_EQ(m->getCurrentEntry(), a);
    EXPECT_EQ(m->value, 0.0);
    // An empty sub-menu before the one holding the current entry counts nothing.
    auto empty = make<OptionMenu>();
    auto m2 = make<OptionMenu>();
    m2->addEntry(u"A");
    m2->addSubMenu(empty.get(), u"E");
    auto s2 = make<OptionMenu>();
    MenuItem* deep = s2->addEntry(u"deep");
    m2->addSubMenu(s2.get(), u"S2");
    m2->setCurrentEntry(deep);
    // A is 0, E 1 and S2 2. The empty sub-menu adds no numbers, so deep follows at 3.
    EXPECT_EQ(m2->value, 3.0);
    EXPECT_EQ(m2->getIntValue(), 3);
    // Disabled or not, removing entries clears the current one.
    EXPECT_TRUE(m->removeEntry(x));
    EXPECT_FALSE(m->removeEntry(x));
    // Numbers are not fixed to entries: with x gone from sub, y moves from 5 to 4.
    EXPECT_EQ(m->getEntryAt(4), y);
    m->setValue(4);
    m->removeAll();
    EXPECT_EQ(m->value, -1.0);
    EXPECT_EQ(m->getNumEntries(), 0);
}

TEST_F(MenuFixture, CheckMarksToggleAndTheArrowsStayOut) {
    m->styleFlags |= OptionMenu::kCheckMarks;
    // With kCheckMarks, making an entry current toggles its mark, so the same call twice ends
    // unchecked.
    m->setCurrentEntry(b);
    EXPECT_TRUE(b->isChecked());
    m->setCurrentEntry(b);
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(m->onKeyDown(KeyCode{0, kVKeyUp, 0}), -1);
    EXPECT_TRUE(m->setChecked(5, true, false));
    EXPECT_TRUE(m->isChecked(5));
    // The last argument clears the other marks first. That happens even though S takes no mark and
    // the call answers false, so y at 5 loses its own.
    EXPECT_FALSE(m->setChecked(2, true, true));  // a sub-menu entry, after clearing
    EXPECT_FALSE(m->isChecked(5));
    EXPECT_FALSE(m->setChecked(1, true, false));
}

TEST_F(MenuFixture, ArrowKeysSkipWhatCannotBeChosen) {
    auto n = make<OptionMenu>(&l, 2, 0u);
    MenuItem* e0 = n->addEntry(u"zero");
    n->addSeparator();
    n->addEntry(u"off")->flags = MenuItem::kDisabled;
    n->addEntry(u"idle")->flags = MenuItem::kInactive;
    n->addSubMenu(sub.get(), u"sub");
    // Only 0 and 5 can be chosen: 1 is a separator, 2 is disabled, 3 is inactive and 4 opens a
    // sub-menu.
    MenuItem* e5 = n->addEntry(u"five");
    // The key counts as handled (1) even when nothing moves; −1 is for keys the menu does not
    // take, such as an arrow with a modifier.
    EXPECT_EQ(n->onKeyDown(KeyCode{0, kVKeyUp, 0}), 1);  // no current entry: nothing
    EXPECT_EQ(n->getCurrentEntry(), nullptr);
    n->setCurrentEntry(e0);
    // Empties the record, so the next check sees only what the key causes.
    l.take();
    EXPECT_EQ(n->onKeyDown(KeyCode{0, kVKeyDown, 0}), 1);
    EXPECT_EQ(n->getCurrentEntry(), e5);
    EXPECT_EQ(l.take(), (Calls{"begin 2", "changed 5", "end 2"}));
    EXPECT_EQ(n->onKeyDown(KeyCode{0, kVKeyDown, 0}), 1);  // the last: nothing
    EXPECT_TRUE(l.take().empty());
    EXPECT_EQ(n->onKeyDown(KeyCode{0, kVKeyUp, 0}), 1);
    EXPECT_EQ(n->getCurrentEntry(), e0);
    EXPECT_EQ(n->onKeyDown(KeyCode{0, kVKeyUp, 1}), -1);
    EXPECT_EQ(n->onKeyDown(KeyCode{'a', 0, 0}), -1);
    // A disabled entry is only bracketed.
    l.take();
    n->chooseAt(2);
    EXPECT_EQ(l.take(), (Calls{"begin 2", "end 2"}));
    EXPECT_EQ(n->getCurrentEntry(), e0);
}

TEST_F(MenuFixture, PopupRequestAndBrackets) {
    m->digits = 2;
    m->first = 1;
    m->styleFlags |= OptionMenu::kCheckCurrent;
    b->flags = MenuItem::kDisabled;
    a->flags = MenuItem::kInactive;
    m->setCurrentEntry(a);
    // Start values the callback must replace; if they survive, it never ran.
    int pressedWhileOpen = -1;
    bool editingWhileOpen = false;
    // The pressed and editing states hold only while the popup is open and are reset by the time
    // mouseDown returns, so they are captured from inside it.
    menus.whileOpen = [&] {
        pressedWhileOpen = m->pressedState;
        editingWhileOpen = m->isEditing();
    };
    // The scripted choice is a flat number, and 5 is y inside sub. It serves one popup; with no
    // answer left, the next one counts as cancelled.
    menus.answers = {5};
    l.take();
    EXPECT_EQ(f.mouseDown(30, 35), kMouseHandled);
    EXPECT_EQ(f->getFocusView(), m.get());
    ASSERT_EQ(menus.shown.size(), 1u);
    const auto& shownMenu = menus.shown[0];
    // The control's left edge and its bottom: x 20, y 50.
    EXPECT_EQ(shownMenu.where, Point(20, 50));  // below the control
    ASSERT_EQ(shownMenu.items.size(), 4u);
    // The number is first plus the index, padded to two digits: 0 + 1 gives 01. The separator uses
    // up 02, so S shows 03.
    EXPECT_EQ(shownMenu.items[0].text, u"01 A");
    EXPECT_TRUE(shownMenu.items[0].inactive);
    EXPECT_TRUE(shownMenu.items[0].checked);  // the current entry
    EXPECT_TRUE(shownMenu.items[1].separator);
    EXPECT_EQ(shownMenu.items[2].text, u"03 S");
    ASSERT_EQ(shownMenu.items[2].subItems.size(), 2u);
    // Popup ids are the flat numbers, which lets an answer from a sub-menu be chosen without
    // knowing its parent.
    EXPECT_EQ(shownMenu.items[2].subItems[0].id, 4);
    EXPECT_EQ(shownMenu.items[2].subItems[1].id, 5);
    EXPECT_EQ(shownMenu.items[2].subItems[1].text, u"y");  // the sub-menu's own numbering: none
    EXPECT_TRUE(shownMenu.items[3].greyed);
    EXPECT_EQ(shownMenu.items[3].id, 3);
    EXPECT_EQ(pressedWhileOpen, 1);
    EXPECT_TRUE(editingWhileOpen);
    EXPECT_EQ(m->pressedState, 0);
    EXPECT_EQ(m->getCurrentEntry(), y);
    EXPECT_EQ(shown(), u"y");  // no number when closed
    EXPECT_EQ(l.take(), (Calls{"begin 8", "changed 5", "end 8"}));
    // The same entry again reports again; a cancel only brackets.
    menus.answers = {5};
    EXPECT_EQ(m->onKeyDown(KeyCode{0, kVKeyReturn, 0}), 1);
    // y was already current, so unlike setValueAndNotify a choice is reported even when the value
    // stays the same.
    EXPECT_EQ(l.take(), (Calls{"begin 8", "changed 5", "end 8"}));
    EXPECT_FALSE(m->popupAtControl());
    EXPECT_EQ(l.take(), (Calls{"begin 8", "end 8"}));
    // Over the control with 0x200; the middle button opens nothing.
    m->styleFlags |= OptionMenu::kPopupOver;
    m->popupAtControl();
    // Now the popup starts at the control's top left corner instead of below it.
    EXPECT_EQ(menus.shown.back().where, Point(20, 30));
    const std::size_t before = menus.shown.size();
    EXPECT_EQ(m->onMouseDown(Point(30, 35), kMButton), kMouseNotHandled);
    EXPECT_EQ(menus.shown.size(), before);
    auto alone = make<OptionMenu>(&l, 1, 0u);
    EXPECT_FALSE(alone->popup(nullptr, Point()));
}

TEST_F(MenuFixture, ColumnsAndCheckStates) {
    auto big = make<OptionMenu>(nullptr, 3, OptionMenu::kCheckMarks);
    big->columnLength = 32;
    // The titles repeat every ten entries, so the checks below go by id and index.
    for (int i = 0; i < 70; ++i) big->addEntry(u"e" + std::u16string(1, char16_t('0' + i % 10)));
    big->setChecked(40, true, false);
    const auto items = big->popupItems();
    std::vector<int> columns;
    // The first entry is not flagged, as it opens the first column anyway; 70 entries split into
    // 32, 32 and 6.
    for (const auto& it : items)
        if (it.newColumn) columns.push_back(it.id);
    EXPECT_EQ(columns, (std::vector<int>{32, 64}));  // three columns: 0, 32, 64
    EXPECT_TRUE(items[40].checked);
    EXPECT_FALSE(items[41].checked);
    // A separator never starts a column.
    auto sepMenu = make<OptionMenu>();
    // One entry to a column would put a break at index 1, just where the separator stands.
    sepMenu->columnLength = 1;
    sepMenu->addEntry(u"a");
    sepMenu->addSeparator();
    EXPECT_FALSE(sepMenu->popupItems()[1].newColumn);
}

TEST_F(MenuFixture, CreateFromTitlesAndSizes) {
    static const char16_t* const titles[] = {u"one", u"-", u"three!"};
    auto c = OptionMenu::create(&l, 4, titles, 0);
    // The separator counts as an entry.
    EXPECT_EQ(c->getNumEntries(), 3);
    EXPECT_EQ(c->styleFlags, uint32_t(OptionMenu::kCheckCurrent));
    EXPECT_EQ(c->getLongestTitle(), u"three!");
    Point p;
    // The width needed comes from the longest title, not from the current entry, so the size does
    // not depend on the choice.
    EXPECT_EQ(c->getPreferredSize(p), c->measureText(u"three!", 0));
    c->styleFlags |= ParamDisplay::kNoText;
    EXPECT_EQ(c->getPreferredSize(p), Point(0, 0));
    EXPECT_EQ(c->getExpandFlags(), 0);
    auto copy = MvLib::makeRef<OptionMenu>(*c);
    // Copying a menu copies references, not entries: a flag changed through one menu shows in the
    // other.
    EXPECT_EQ(copy->entries[0].get(), c->entries[0].get());  // shared
}

}  // namespace
