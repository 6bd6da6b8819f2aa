// The dialogs' edit line: keys as X gives them (keysym, text, modifiers)
// against the text, caret and selection they leave.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/win/LineEdit.h"
#include "sys/win/Text.h"

using namespace Sys::Win;

namespace {

// text is kept apart from keysym because the two need not agree: caret keys leave it empty, while
// the Ctrl+b case carries u"b" and still must not type it.
struct Press {
    uint32_t keysym;
    std::u16string text;
    uint32_t modifiers = 0;
};

KeyEvent eventOf(const Press& p) {
    KeyEvent e;
    e.keysym = p.keysym;
    e.key = keyOfKeysym(p.keysym, e.character);
    e.text = p.text;
    e.modifiers = p.modifiers;
    return e;
}

// Works for the plain characters used here because X keysyms of the Latin-1 range equal the
// character codes: '9' is 0x39 as both.
Press typed(char16_t c) {
    return Press{uint32_t(c), std::u16string(1, c)};
}

// caret and anchor count UTF-16 units; the caret is the end that moves and the anchor the end that
// stays. Equal values mean no selection: Shift+Left twice from the end of "abcd" leaves the caret
// at 2 and the anchor at 4.
struct Case {
    const char* name;
    std::u16string start;
    bool startSelected;
    std::vector<Press> keys;
    std::u16string text;
    std::size_t caret, anchor;
};

TEST(LineEdit, KeysEditTheLineAsInEveryTextField) {
    const Press left{XK_Left, {}}, right{XK_Right, {}}, home{XK_Home, {}}, end{XK_End, {}};
    const Press sLeft{XK_Left, {}, kShift}, sHome{XK_Home, {}, kShift}, cLeft{XK_Left, {}, kControl};
    const Press bs{XK_BackSpace, {}}, cbs{XK_BackSpace, {}, kControl}, del{XK_Delete, {}};
    const Press ctrlA{XK_a, {}, kControl};
    const Case cases[] = {
        {"typing replaces the selected initial text",
         u"120.000",
         true,
         {typed('9'), typed('0')},
         u"90",
         2,
         2},
        {"a caret key ends the selection at its side",
         u"120.000",
         true,
         {left, typed('x')},
         u"x120.000",
         1,
         1},
        {"right from a selection goes to its end", u"abc", true, {right, typed('!')}, u"abc!", 4, 4},
        {"Ctrl+A selects all, BackSpace empties", u"abc", false, {ctrlA, bs}, u"", 0, 0},
        {"Shift+Left selects backwards", u"abcd", false, {sLeft, sLeft}, u"abcd", 2, 4},
        {"Shift+Home selects to the start, typing replaces it",
         u"abcd",
         false,
         {left, sHome, typed('Z')},
         u"Zd",
         1,
         1},
        {"Home and End", u"abc", false, {home, typed('<'), end, typed('>')}, u"<abc>", 5, 5},
        {"Delete takes the character after the caret", u"abc", false, {home, del}, u"bc", 0, 0},
        {"BackSpace at the start does nothing", u"abc", false, {home, bs}, u"abc", 0, 0},
        {"Ctrl+BackSpace takes one folder of a path", u"/tmp/dir/file", false, {cbs}, u"/tmp/dir/", 9, 9},
        {"Ctrl+Left jumps a word", u"one two", false, {cLeft, typed('_')}, u"one _two", 5, 5},
        {"a surrogate pair is one character", u"a\U0001F600b", false, {left, bs}, u"ab", 1, 1},
        {"Return, Escape and Tab leave the text alone",
         u"abc",
         false,
         {{XK_Return, u"\r"}, {XK_Escape, {}}, {XK_Tab, u"\t"}},
         u"abc",
         3,
         3},
        {"Ctrl with a letter types nothing", u"abc", false, {{XK_b, u"b", kControl}}, u"abc", 3, 3},
        {"the numeric pad types its digits",
         u"",
         false,
         {{XK_KP_1, u"1"}, {XK_KP_Decimal, u"."}},
         u"1.",
         2,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineEdit e;
        // With startSelected false the caret starts at the end of the text, which the cases count
        // on: BackSpace, Shift+Left and Ctrl+Left work from there without a key to place it first.
        e.setText(c.start, c.startSelected);
        // Holds no functions, so a case in the table must not copy, cut or paste; those keys have
        // a test of their own below.
        const Clipboard none;
        for (const Press& p : c.keys) e.key(eventOf(p), none);
        // Compared as UTF-8 so that a failure prints readable text.
        EXPECT_EQ(utf16ToUtf8(e.text()), utf16ToUtf8(c.text));
        EXPECT_EQ(e.caret(), c.caret);
        EXPECT_EQ(e.anchor(), c.anchor);
    }
}

TEST(LineEdit, ClipboardCopyCutAndPasteTheFirstLine) {
    std::optional<std::u16string> board;
    // Both functions work on board by reference, so the test sees what a copy or cut stores and
    // can change what the next paste reads.
    const Clipboard clip{[&](const std::u16string& s) { board = s; }, [&] { return board; }};
    LineEdit e;
    e.setText(u"hello world");
    e.select(0, 5);
    EXPECT_TRUE(e.key(eventOf({XK_c, {}, kControl}), clip));
    EXPECT_EQ(board, u"hello");
    EXPECT_EQ(e.text(), u"hello world");
    // End drops the selection and puts the caret at 11. Without it the paste would replace the
    // selected "hello" instead of adding a second one.
    e.key(eventOf({XK_End, {}}), clip);
    e.key(eventOf({XK_v, {}, kControl}), clip);
    EXPECT_EQ(e.text(), u"hello worldhello");
    // The range ends before index 6, so it takes the space with it, and the cut stores "hello "
    // with six characters.
    e.select(0, 6);
    e.key(eventOf({XK_x, {}, kControl}), clip);
    EXPECT_EQ(e.text(), u"worldhello");
    EXPECT_EQ(board, u"hello ");
    // A pasted text of several lines gives its first; control characters go.
    board = u"/tmp/a\tb\nsecond line";
    // With the whole line selected the paste replaces it, so the text afterwards is just what the
    // paste let through.
    e.selectAll();
    e.key(eventOf({XK_v, {}, kControl}), clip);
    EXPECT_EQ(e.text(), u"/tmp/ab");
    // An empty clipboard pastes nothing.
    board.reset();
    e.key(eventOf({XK_v, {}, kControl}), clip);
    EXPECT_EQ(e.text(), u"/tmp/ab");
}

TEST(LineEdit, ClicksPlaceTheCaretAndTheLengthIsCapped) {
    LineEdit e(8);
    e.setText(u"one two three");
    EXPECT_EQ(e.text(), u"one two ");  // cut at 8
    // false puts the caret and the anchor both at 2; the following call with true moves the caret
    // alone, which makes the selection 2 to 6.
    e.placeCaret(2, false);
    e.placeCaret(6, true);  // Shift+click
    EXPECT_EQ(e.selectionStart(), 2u);
    EXPECT_EQ(e.selectionEnd(), 6u);
    e.selectWord(5);  // double click on "two"
    EXPECT_EQ(e.selectionStart(), 4u);
    EXPECT_EQ(e.selectionEnd(), 7u);
    LineEdit number;
    number.setText(u"120.000");
    // Index 7 is the length of the text, not a character in it. The point counts as part of the
    // number, so the selection is 0 to 7 and not 4 to 7.
    number.selectWord(7);  // past the end: the whole number
    EXPECT_EQ(number.selectionStart(), 0u);
    EXPECT_EQ(number.selectionEnd(), 7u);
    // "two" is still selected and goes first: 8 - 3 leaves 5 units, and the "a" with the pair adds
    // 3.
    e.insert(u"a\U0001F600");  // "one a" + the pair would be 8 units: fits
    EXPECT_EQ(e.text(), u"one a\U0001F600 ");
    e.insert(u"\U0001F600");  // no room for half a pair
    EXPECT_EQ(e.text(), u"one a\U0001F600 ");
}

}  // namespace
