// zvtool ui-map: the editor's views with their window rectangles.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"

namespace {

struct Entry {
    std::string id;
    long tag = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
};

std::vector<Entry> parse(const std::string& text) {
    std::vector<Entry> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        Entry e;
        l >> e.id >> e.tag >> e.left >> e.top >> e.right >> e.bottom;
        EXPECT_FALSE(l.fail()) << line;
        out.push_back(e);
    }
    return out;
}

TEST(UiMap, ListsTheVisibleViewsInsideTheWindow) {
    const auto r = MvTest::run({ZVTOOL_EXE, "ui-map", "--size", "1400x1000"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto views = parse(r.out);
    ASSERT_GT(views.size(), 10u);
    const Entry& frame = views.front();
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.right, 1400);
    EXPECT_EQ(frame.bottom, 1000);
    bool tabs = false, midi = false;
    for (const Entry& e : views) {
        EXPECT_LE(e.left, e.right) << e.id;
        EXPECT_LE(e.top, e.bottom) << e.id;
        // Every view shows inside the window.
        EXPECT_GE(e.left, 0) << e.id;
        EXPECT_GE(e.top, 0) << e.id;
        EXPECT_LE(e.right, 1400) << e.id;
        EXPECT_LE(e.bottom, 1000) << e.id;
        tabs |= e.id == "main-tabs";
        if (e.id == "midi-select") {
            midi = true;
            EXPECT_EQ(e.tag, 28);
            EXPECT_GT(e.right - e.left, 0);
        }
    }
    EXPECT_TRUE(tabs);
    EXPECT_TRUE(midi);
}

TEST(UiMap, BadArgumentsAndStatesAreRefused) {
    auto r = MvTest::run({ZVTOOL_EXE, "ui-map", "--size", "wide"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--size takes WxH"), std::string::npos) << r.err;
    MvTest::TempDir d;
    MvTest::writeFile(d / "junk.bin", std::string("not a state chunk at all"));
    r = MvTest::run({ZVTOOL_EXE, "ui-map", "--chunk", (d / "junk.bin").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("zvtool: "), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

}  // namespace

// At the default size the key map shows its whole keyboard strip above its
// scroll bar.
TEST(UiMap, TheDefaultWindowShowsTheWholeKeyboardStrip) {
    const auto r = MvTest::run({ZVTOOL_EXE, "ui-map"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto views = parse(r.out);
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(views.front().right, 1024);
    EXPECT_EQ(views.front().bottom, 600);
    const Entry* map = nullptr;
    for (const Entry& e : views)
        if (e.id == "keymap-view") map = &e;
    ASSERT_TRUE(map);
    // The scroll pane's horizontal bar area (tag -3) starts under the map.
    bool bar = false;
    for (const Entry& e : views)
        if (e.tag == -3 && e.left == map->left && e.top >= map->top) {
            bar = true;
            EXPECT_GE(e.top, map->bottom) << "the keyboard strip runs under the scroll bar";
        }
    EXPECT_TRUE(bar);
    EXPECT_GE(map->bottom - map->top, 28 + 48);
}

// Each line goes on with the whole rectangle (where a scroll pane cuts the
// view) and the text a label or a button shows: the sound controls' content
// runs on below its pane, the tab buttons carry their titles.
TEST(UiMap, ListsTheWholeRectanglesAndTheTextsViewsShow) {
    const auto r = MvTest::run({ZVTOOL_EXE, "ui-map"});
    ASSERT_EQ(r.status, 0) << r.err;
    bool content = false;
    std::vector<std::string> tabs;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::string id, text;
        long tag = 0;
        double shown[4] = {}, whole[4] = {};
        l >> id >> tag >> shown[0] >> shown[1] >> shown[2] >> shown[3] >> whole[0] >> whole[1] >> whole[2] >>
            whole[3];
        ASSERT_FALSE(l.fail()) << line;
        std::getline(l >> std::ws, text);
        EXPECT_LE(whole[0], shown[0]) << line;
        EXPECT_GE(whole[3], shown[3]) << line;
        if (id == "soundcontrols-panel") {
            content = true;
            EXPECT_GT(whole[3], shown[3]) << "the panel is taller than its pane: " << line;
        }
        for (const char* t : {"Programs", "File browser", "Keyboard mapper", "Wave editor"})
            if (text == t) tabs.push_back(text);
    }
    EXPECT_TRUE(content);
    EXPECT_EQ(tabs, (std::vector<std::string>{"Programs", "File browser", "Keyboard mapper", "Wave editor"}));
}
