/*
 * Runs the edits behind the places list on small lists of path and name pairs, checking both the
 * answer and the list left behind. Moves, deletes, browsed folders and additions are compared
 * through one string that shows the rows in order. Typing a path also takes a callback that puts a
 * question to the user; here it records the question and gives a preset answer.
 */
#include "zelvic/ui/panes/setup/PlacesEdits.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"

using namespace ZV::Ui;

namespace {

Places abc() {
    return {{u"/a", u"A"}, {u"/b", u"B"}, {u"/c", u"C"}};
}

// Drops each path's first character and appends the name, so "/a" with "A" gives "aA" and a
// cleared name leaves just "x". An empty path would make substr throw.
std::u16string paths(const Places& p) {
    std::u16string out;
    for (const auto& [path, name] : p) out += path.substr(1) + name;
    return out;
}

}  // namespace

TEST(PlacesEdits, MoveSwapsOnlyBetweenExistingRowsAndAnswersTheRowToSelect) {
    // The answer is current - value whether or not rows were swapped: 1 - 1 = 0, 0 - 1 = -1, 2 + 1
    // = 3. A swap needs both rows to exist.
    struct Case {
        int current, value, select;
        const char16_t* after;
    } table[] = {
        {1, +1, 0, u"bBaAcC"},   // up
        {1, -1, 2, u"aAcCbB"},   // down
        {0, +1, -1, u"aAbBcC"},  // first row up: nothing, no selection
        {2, -1, 3, u"aAbBcC"},   // last row down: one past the end
        {3, +1, 2, u"aAbBcC"},   // from one past the end: selects the last row
        {-1, -1, 0, u"aAbBcC"},  // without a selection: selects the first row
    };
    for (const auto& c : table) {
        SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.value));
        Places p = abc();
        EXPECT_EQ(movePlace(p, c.current, c.value), c.select);
        EXPECT_EQ(paths(p), c.after);
    }
}

TEST(PlacesEdits, DeleteBrowseAndAddWorkOnlyOnExistingRows) {
    Places p = abc();
    EXPECT_FALSE(deletePlace(p, 3));
    EXPECT_FALSE(deletePlace(p, -1));
    EXPECT_FALSE(browsePlace(p, 3, u"/x"));
    EXPECT_EQ(paths(p), u"aAbBcC");
    EXPECT_TRUE(deletePlace(p, 1));
    EXPECT_EQ(paths(p), u"aAcC");
    EXPECT_TRUE(browsePlace(p, 0, u"/x"));
    EXPECT_EQ(paths(p), u"xcC") << "a browsed folder clears the name";
    addPlace(p, u"/y");
    EXPECT_EQ(paths(p), u"xcCy");
    // With no rows the move still answers -1 + 1 = 0.
    Places none;
    EXPECT_EQ(movePlace(none, -1, -1), 0);
    EXPECT_FALSE(deletePlace(none, 0));
    addPlace(none, u"/z");
    EXPECT_EQ(none.size(), 1u);
}

TEST(PlacesEdits, TypedPathsAreCheckedAndStoredAsTyped) {
    MvTest::TempDir d;
    std::filesystem::create_directories(d / "sub");
    const std::u16string existing = MvLib::fromUtf8((d / "sub").string() + "/");
    const std::u16string missing = MvLib::fromUtf8((d / "gone").string());
    struct Case {
        std::u16string typed;
        bool answer;
        bool asked;
        bool stored;
    } table[] = {
        {existing, false, false, true}, {missing, false, true, false}, {missing, true, true, true},
        {u"", false, true, false},      {u"", true, true, true},
    };
    // The question comes up only for a path that does not exist, the empty one included, and a
    // "no" keeps "/b". The existing folder's trailing slash must survive in the stored text.
    for (const auto& c : table) {
        SCOPED_TRACE(MvLib::toUtf8(c.typed) + (c.answer ? " yes" : " no"));
        Places p = abc();
        std::u16string title, message;
        bool asked = false;
        const bool changed =
            setPlacePath(p, 1, c.typed, [&](const std::u16string& t, const std::u16string& m) {
                asked = true;
                title = t;
                message = m;
                return c.answer;
            });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(changed, c.stored);
        EXPECT_EQ(p[1].first, c.stored ? c.typed : u"/b");
        EXPECT_EQ(p[1].second, u"B");
        if (asked) {
            EXPECT_EQ(title, u"Path does not exist");
            EXPECT_EQ(message, u"No such directory: " + c.typed + u". Use this value anyway?");
        }
    }
    Places p = abc();
    // Row 3 is one past the end, so the edit is refused without a callback to ask.
    EXPECT_FALSE(setPlacePath(p, 3, existing, nullptr));
    EXPECT_TRUE(setPlaceName(p, 0, u""));
    EXPECT_EQ(p[0], (std::pair<std::u16string, std::u16string>{u"/a", u""}));
    EXPECT_FALSE(setPlaceName(p, 0, u"")) << "unchanged";
    EXPECT_FALSE(setPlaceName(p, 5, u"x"));
}
