// Popup menus: how items are appended, checked, enabled and made default,
// what tracking answers for clicks and keys on the headless window layer
// (each level of the open menu read back row by row), and who deletes what.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <optional>

#include "podo/Presenter.h"
#include "podo/gui/Menu.h"
#include "podo/gui/Wnd.h"
#include "sys/win/Headless.h"

namespace W = Sys::Win;

namespace {

// Each test gets its own headless platform, a host window at (100, 50) and an owner attached to
// that window. Tracking does not return until the menu closes, so a test queues its clicks and
// keys as script steps first and then calls track, which plays them.
class Menu : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host.create(nullptr, 100, 50, 400, 300));
        owner.attach(host.handle());
    }
    // Reads the stored items behind the handle, so the tests see the platform's flags and not what
    // the menu object would answer about itself.
    const std::vector<podoMenuItem>& items(const podoMenu& m) { return *podoMenuItems(m.handle()); }
    // The row of the open levels with this text (or command), as a point of its window.
    std::optional<std::pair<W::Window*, W::Point>> row(const std::string& text, int32_t command = 0) {
        // With a text, the first row carrying it wins. With an empty text the command decides, and
        // rows that open a submenu are passed over. The point is the middle of the row, relative
        // to the window of its own level.
        for (const podoMenuLevel& l : podoOpenMenuLevels())
            for (const podoMenuRow& r : l.rows)
                if ((!text.empty() && r.text == text) || (text.empty() && !r.submenu && r.command == command))
                    return std::make_pair(
                        l.window, W::Point{r.rect.x + r.rect.width / 2, r.rect.y + r.rect.height / 2});
        return std::nullopt;
    }
    // Script steps: hover each submenu named, then click the item.
    void choose(std::vector<std::string> path, int32_t command = 0) {
        // Each hover is a step of its own, because the rows of a submenu can be found only once
        // the hover before it has opened that level. The text is captured by value, since path is
        // gone by the time the step runs. A failing ASSERT_TRUE leaves just the step, not the
        // test.
        for (std::size_t i = 0; i + 1 < path.size(); ++i)
            ui.platform.step([this, t = path[i]] {
                auto r = row(t);
                ASSERT_TRUE(r) << t;
                ui.platform.move(*r->first, r->second);
            });
        ui.platform.step([this, t = path.back(), command] {
            auto r = row(t, command);
            ASSERT_TRUE(r) << t << command;
            ui.platform.click(*r->first, r->second);
        });
    }
    void keys(std::vector<uint32_t> syms) {
        ui.platform.step([this, syms] {
            // The grabbing window is looked up again for every key, so a key goes to whichever
            // window holds the grab at that moment. A key that closes the whole menu must
            // therefore be the last of its list.
            for (uint32_t k : syms) ui.platform.key(*ui.platform.grabbing(), k);
        });
    }

    // Declared before the windows, so it is destroyed after them and the platform is still there
    // when they go.
    W::ScopedHeadless ui;
    podoWnd host, owner;
};

// Five items remain from six calls, as the leading separator is answered with true but not stored.
// The column break is likewise stripped from the first item, which keeps just its check mark.
TEST_F(Menu, FlagsMapToThePlatformsAndTheFirstItemRulesHold) {
    podoMenu m(&owner);
    EXPECT_TRUE(m.appendSeparator());  // dropped
    EXPECT_EQ(m.itemCount(), 0);
    EXPECT_TRUE(m.append(kPodoMenuColumnBreak | kPodoMenuChecked, 1, "&One"));  // no column first
    EXPECT_TRUE(m.appendSeparator());
    EXPECT_TRUE(m.append(kPodoMenuColumnBreak | kPodoMenuSeparator, 2, "Two"));  // a break, not a line
    EXPECT_TRUE(m.append(kPodoMenuDisabled | kPodoMenuGrayed, 3, "Three"));
    EXPECT_TRUE(m.append(0, 4, nullptr));
    EXPECT_EQ(m.itemCount(), 5);
    const std::vector<podoMenuItem>& i = items(m);
    ASSERT_EQ(i.size(), 5u);
    EXPECT_EQ(i[0].flags, uint32_t(kPodoMfChecked));
    EXPECT_EQ(i[0].text, "&One");
    EXPECT_EQ(i[1].flags, uint32_t(kPodoMfSeparator));
    // Column break wins over separator when both are given: the item keeps its command 2 and gets
    // the break flag alone.
    EXPECT_EQ(i[2].flags, uint32_t(kPodoMfMenuBarBreak));
    EXPECT_EQ(i[3].flags, uint32_t(kPodoMfDisabled | kPodoMfGrayed));
    // A null text is stored as an empty one.
    EXPECT_EQ(i[4].text, "");
    EXPECT_EQ(i[2].command, 2);
}

// The submenu is made with new and not deleted here, because the menu it is appended to takes it
// over. The flag checks build on each other, so the order of the calls matters.
TEST_F(Menu, CheckEnableAndDefaultByCommandOrBySubmenu) {
    podoMenu m(&owner);
    auto* sub = new podoMenu(&owner);
    sub->append(0, 21, "Inner");
    m.append(0, 1, "A");
    m.append(0, 2, "B");
    ASSERT_TRUE(m.appendSubmenu(0, sub, "Sub"));
    EXPECT_TRUE(m.checkDefault(2));
    EXPECT_EQ(items(m)[1].flags, uint32_t(kPodoMfChecked | kPodoMfDefault));
    EXPECT_TRUE(m.setDefault(1));  // one default a menu
    // Moving the default to command 1 takes the default flag from command 2 but leaves its check
    // mark.
    EXPECT_EQ(items(m)[1].flags, uint32_t(kPodoMfChecked));
    EXPECT_EQ(items(m)[0].flags, uint32_t(kPodoMfDefault));
    EXPECT_TRUE(m.checkSubmenu(sub, true));
    EXPECT_TRUE(m.disableSubmenu(sub));
    EXPECT_EQ(items(m)[2].flags, uint32_t(kPodoMfPopup | kPodoMfChecked | kPodoMfGrayed | kPodoMfDisabled));
    EXPECT_TRUE(m.enableSubmenu(sub, true));
    EXPECT_TRUE(m.setDefaultSubmenu(sub));
    // Enabling cleared both the grayed and the disabled flag that disableSubmenu had set, while
    // the check mark from before survived.
    EXPECT_EQ(items(m)[2].flags, uint32_t(kPodoMfPopup | kPodoMfChecked | kPodoMfDefault));
    EXPECT_TRUE(m.disable(21));  // found in the submenu
    EXPECT_EQ(items(*sub)[0].flags, uint32_t(kPodoMfGrayed | kPodoMfDisabled));
    // The answer tells whether the command was found, not whether anything changed: item 1 was
    // never checked, and this is still true. Command 99 exists in no level, so the calls below
    // answer false.
    EXPECT_TRUE(m.check(1, false));
    EXPECT_FALSE(m.check(99, true));
    EXPECT_FALSE(m.enable(99, true));
    EXPECT_FALSE(m.setDefault(99));
}

// Runs one menu through several trackings in a row, which also shows that a closed menu can be
// opened again. Every choose or keys call must stand before the track call that uses it up.
TEST_F(Menu, TrackingAnswersTheCommandChosenByTextOrByCommandAndZeroOtherwise) {
    podoMenu m(&owner);
    auto* sub = new podoMenu(&owner);
    auto* subsub = new podoMenu(&owner);
    subsub->append(0, 31, "Deep");
    sub->append(0, 21, "Inner");
    sub->appendSubmenu(0, subsub, "More");
    m.append(0, 1, "Copy");
    m.append(kPodoMenuGrayed, 2, "Paste");
    m.appendSeparator();
    m.appendSubmenu(0, sub, "Assign");
    m.append(kPodoMenuColumnBreak, 4, "&Reverse");

    choose({"Copy"});
    EXPECT_EQ(m.track(10, 20), 1);
    // The first empty text makes a hover step for command 0, which among these rows can only be
    // the separator. The last step then clicks the row with command 4, so the item is found
    // without its text.
    choose({"", ""}, 4);
    EXPECT_EQ(m.track(10, 20), 4);
    choose({"Assign", "More", "Deep"});
    EXPECT_EQ(m.track(10, 20), 31);
    EXPECT_EQ(ui.platform.grabbing(), nullptr);
    EXPECT_TRUE(podoOpenMenuLevels().empty());

    // A greyed item takes no click; Escape then answers 0.
    choose({"Paste"});
    // The click on the greyed row leaves the menu open, so this second step still finds a grabbing
    // window for its key.
    keys({XK_Escape});
    EXPECT_EQ(m.track(10, 20), 0);
    // A press outside every level.
    ui.platform.step([this] { ui.platform.press(*ui.platform.grabbing(), {-30, -30}); });
    EXPECT_EQ(m.track(10, 20), 0);
    // Keys: down past the greyed item and the separator into the submenu.
    keys({XK_Down, XK_Down, XK_Down, XK_Right, XK_Return});
    EXPECT_EQ(m.track(10, 20), 21);
    // Escape in a submenu closes only it; a mnemonic chooses.
    keys({XK_Down, XK_Down, XK_Down, XK_Right, XK_Escape, XK_r});
    EXPECT_EQ(m.track(10, 20), 4);
    // Nothing may be left over, or some tracking ended before it had used the steps meant for it.
    EXPECT_EQ(ui.platform.scriptLeft(), 0u);
}

TEST_F(Menu, TheMenuOpensAtTheOwnersPointAndShowsEveryItemsTextFlagsAndColumn) {
    podoMenu m(&owner);
    m.append(kPodoMenuChecked, 1, "Alpha");
    m.appendSeparator();
    m.append(kPodoMenuDisabled, 2, "Beta\tCtrl+B");
    m.append(kPodoMenuColumnBreak, 3, "Gamma");
    m.append(0, 4, "Delta");
    std::vector<podoMenuLevel> seen;
    W::Point at;
    W::WindowKind kind = W::WindowKind::Child;
    // The levels exist only while the menu is tracked, so everything is read inside the step.
    // Position and kind are asked here as well, because the window pointers kept in seen must not
    // be used once the menu has closed.
    ui.platform.step([&] {
        seen = podoOpenMenuLevels();
        at = seen.at(0).window->toScreen({0, 0});
        kind = seen.at(0).window->kind();
        ui.platform.key(*ui.platform.grabbing(), XK_Escape);
    });
    EXPECT_EQ(m.track(10, 20), 0);
    // The owner's window stands at (100, 50) and track was given (10, 20), so the corner is at
    // 110, 70 on the screen.
    EXPECT_EQ(at, (W::Point{110, 70}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(kind, W::WindowKind::Popup);
    // The break flag stays on Gamma, the item that starts the column, while Delta just follows in
    // column 1. The tab before the shortcut remains part of the text.
    struct Want {
        const char* text;
        uint32_t flags;
        int32_t column;
    } want[] = {{"Alpha", kPodoMfChecked, 0},
                {"", kPodoMfSeparator, 0},
                {"Beta\tCtrl+B", kPodoMfDisabled, 0},
                {"Gamma", kPodoMfMenuBarBreak, 1},
                {"Delta", 0, 1}};
    ASSERT_EQ(seen[0].rows.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[0].rows[i].text, want[i].text);
        EXPECT_EQ(seen[0].rows[i].flags, want[i].flags) << i;
        EXPECT_EQ(seen[0].rows[i].column, want[i].column) << i;
    }
    // The second column starts right of the first, at the top.
    EXPECT_GT(seen[0].rows[3].rect.x, seen[0].rows[0].rect.x + seen[0].rows[0].rect.width - 1);
    EXPECT_EQ(seen[0].rows[3].rect.y, seen[0].rows[0].rect.y);
}

TEST_F(Menu, DeletingAMenuDeletesEachSubmenuObjectOnce) {
    // Static because a local class cannot use the ordinary variables of its function. It keeps its
    // value when the test is repeated in one process, hence the reset below.
    static int deleted = 0;
    struct Counted : podoMenu {
        using podoMenu::podoMenu;
        ~Counted() override { ++deleted; }
    };
    deleted = 0;
    auto* top = new Counted(&owner);
    auto* mid = new Counted(&owner);
    auto* low = new Counted(&owner);
    low->append(0, 3, "c");
    mid->appendSubmenu(0, low, "low");
    top->appendSubmenu(0, mid, "mid");
    // Copied before the delete, as the objects can no longer be asked for their handles
    // afterwards.
    const podoMenuHandle handles[] = {top->handle(), mid->handle(), low->handle()};
    delete top;
    // Deleting top reaches mid, and through it low: three destructors, each run once.
    EXPECT_EQ(deleted, 3);
    for (podoMenuHandle h : handles) EXPECT_FALSE(podoIsMenu(h));
    // A menu cannot hold itself, nor a missing submenu.
    podoMenu m(&owner);
    EXPECT_FALSE(m.appendSubmenu(0, &m, "self"));
    EXPECT_FALSE(m.append(kPodoMenuSubmenu, 0, "none"));
}

// Here the flags are passed in the platform's own form and the submenu stays with the caller, so
// it can live on the stack. The inner scope ends the parent first, to show what is left of the
// submenu.
TEST_F(Menu, TheSynthesizersMenuTakesThePlatformsFlagsAndLeavesItsSubmenuObjects) {
    podoPlainMenu sub(host.handle());
    sub.append(0, 7, "Seven");
    {
        podoPlainMenu m(host.handle());
        EXPECT_TRUE(m.appendSeparator());
        EXPECT_EQ(m.itemCount(), 0);
        EXPECT_TRUE(m.append(kPodoMfMenuBarBreak, 1, "One"));
        EXPECT_TRUE(m.append(kPodoMfPopup, 0, "Sub", &sub));
        EXPECT_FALSE(m.append(kPodoMfPopup, 0, "None"));
        // The break is dropped, as One became the first item after the leading separator was
        // refused.
        EXPECT_EQ((*podoMenuItems(m.handle()))[0].flags, 0u);
        EXPECT_TRUE(m.checkSubmenu(&sub, true));
        // Command 7 belongs to sub and is found through its parent.
        EXPECT_TRUE(m.check(7, true));
        EXPECT_TRUE(m.enable(1, false));
        choose({"Sub", "Seven"});
        EXPECT_EQ(m.track(0, 0), 7);
    }
    // The platform destroyed the attached menu with its parent; the object is ours.
    EXPECT_FALSE(podoIsMenu(sub.handle()));
    EXPECT_FALSE(sub.check(7, true));
}

TEST_F(Menu, NoMenuOpensOnTheAudioThread) {
    podoMenu m(&owner);
    m.append(0, 1, "One");
    // Marks this thread as the audio thread until the test ends. No script step is queued, so
    // track has to answer 0 without opening anything, and the host stays the one open window.
    podoAudioThreadScope audio;
    EXPECT_EQ(m.track(0, 0), 0);
    EXPECT_TRUE(ui.platform.openWindows().size() == 1u);
}

}  // namespace
