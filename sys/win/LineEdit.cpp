/*
 * Keeps one line of text with a caret and an anchor, both at most the text's length and on a
 * character boundary. Key events and direct calls end in a few primitives: move shifts the caret,
 * eraseSelection removes what lies between anchor and caret, and insert filters, cuts and places
 * new text. Deleting a character or word first stretches the selection over it and then erases
 * that. Clipboard access goes through two callbacks handed in with each key.
 */
#include "sys/win/LineEdit.h"

#include <algorithm>

namespace Sys::Win {

namespace {

// An index whose unit is a low surrogate lies inside a pair; the index helpers step off it.
bool isLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool isWordChar(char16_t c) {
    // Separators of paths and numbers end a word, so Ctrl+BackSpace takes
    // one folder of a path at a time.
    return !(c == u' ' || c == u'\t' || c == u'/' || c == u'\\' || c == u'.' || c == u',' || c == u'-' ||
             c == u'_' || c == u':' || c == u';');
}

}  // namespace

// Both callbacks hold p by reference, so the platform must outlive the Clipboard.
Clipboard Clipboard::of(Platform& p) {
    return Clipboard{[&p](const std::u16string& s) { p.setClipboardText(s); },
                     [&p] { return p.clipboardText(); }};
}

// Brings any index into range and back to the start of its character. With one surrogate pair as
// the text, 1 becomes 0, while 2 and 9 become 2.
std::size_t LineEdit::clampToChar(std::size_t i) const {
    i = std::min(i, text_.size());
    if (i > 0 && i < text_.size() && isLow(text_[i])) --i;
    return i;
}

std::size_t LineEdit::prev(std::size_t i) const {
    if (i == 0) return 0;
    --i;
    return i > 0 && isLow(text_[i]) ? i - 1 : i;
}

std::size_t LineEdit::next(std::size_t i) const {
    if (i >= text_.size()) return text_.size();
    ++i;
    return i < text_.size() && isLow(text_[i]) ? i + 1 : i;
}

// Skips separators first and then the word before them: in "a/bc" the caret goes from 4 to 2, then
// from 2 to 0. Surrogates count as word characters, so a pair is not split.
std::size_t LineEdit::wordLeft(std::size_t i) const {
    while (i > 0 && !isWordChar(text_[i - 1])) --i;
    while (i > 0 && isWordChar(text_[i - 1])) --i;
    return i;
}

// The mirror order, word and then separators, lands on the start of the next word: 0 goes to 2 in
// "a/bc".
std::size_t LineEdit::wordRight(std::size_t i) const {
    while (i < text_.size() && isWordChar(text_[i])) ++i;
    while (i < text_.size() && !isWordChar(text_[i])) ++i;
    return i;
}

void LineEdit::setText(const std::u16string& t, bool all) {
    text_.clear();
    // Must be reset before insert, which erases the selection first and would otherwise use
    // positions beyond the emptied text.
    caret_ = anchor_ = 0;
    insert(t);
    if (all) selectAll();
}

void LineEdit::selectAll() {
    anchor_ = 0;
    caret_ = text_.size();
}

// from may lie after to; the anchor then sits at the right end of the selection.
void LineEdit::select(std::size_t from, std::size_t to) {
    anchor_ = clampToChar(from);
    caret_ = clampToChar(to);
}

void LineEdit::placeCaret(std::size_t i, bool extend) {
    move(clampToChar(i), extend);
}

void LineEdit::selectWord(std::size_t i) {
    // A double click takes all between spaces: a whole number or path.
    auto solid = [](char16_t c) { return c != u' ' && c != u'\t'; };
    i = clampToChar(i);
    std::size_t a = i, b = i;
    // Looks at both sides of i, so a click just behind a word still takes it: in "ab cd", 2
    // selects "ab".
    const bool word = (i < text_.size() && solid(text_[i])) || (i > 0 && solid(text_[i - 1]));
    if (word) {
        while (a > 0 && solid(text_[a - 1])) --a;
        while (b < text_.size() && solid(text_[b])) ++b;
    } else {
        // Between blanks the one character to the right is taken; at the end of the text the
        // selection stays empty.
        b = next(i);
    }
    anchor_ = a;
    caret_ = b;
}

// Does not check to: callers pass an index already on a character boundary.
void LineEdit::move(std::size_t to, bool extend) {
    caret_ = to;
    if (!extend) anchor_ = to;
}

// Without a selection this erases nothing and leaves the caret where it is, so callers need not
// test first.
void LineEdit::eraseSelection() {
    const std::size_t a = selectionStart(), b = selectionEnd();
    text_.erase(a, b - a);
    caret_ = anchor_ = a;
}

void LineEdit::insert(std::u16string_view s) {
    std::u16string clean;
    for (char16_t c : s)
        if (c >= 0x20 && c != 0x7F) clean += c;
    eraseSelection();
    // Measured after the selection is gone, so replaced text makes room: with a maximum of 5 and
    // "bc" selected in "abcde", inserting "xyz" gives "axyde". The comparison keeps the unsigned
    // subtraction from wrapping.
    const std::size_t room = max_ > text_.size() ? max_ - text_.size() : 0;
    if (clean.size() > room) {
        clean.resize(room);
        // Never half a surrogate pair.
        if (!clean.empty() && clean.back() >= 0xD800 && clean.back() <= 0xDBFF) clean.pop_back();
    }
    text_.insert(caret_, clean);
    caret_ += clean.size();
    anchor_ = caret_;
}

bool LineEdit::key(const KeyEvent& e, const Clipboard& clipboard) {
    const bool shift = e.modifiers & kShift, ctrl = e.modifiers & kControl;
    switch (e.key) {
        case Key::Left:
            // A plain arrow with a selection just drops it, leaving the caret at that edge without
            // a further step.
            if (hasSelection() && !shift && !ctrl)
                move(selectionStart(), false);
            else
                move(ctrl ? wordLeft(caret_) : prev(caret_), shift);
            return true;
        case Key::Right:
            if (hasSelection() && !shift && !ctrl)
                move(selectionEnd(), false);
            else
                move(ctrl ? wordRight(caret_) : next(caret_), shift);
            return true;
        case Key::Home:
            move(0, shift);
            return true;
        case Key::End:
            move(text_.size(), shift);
            return true;
        case Key::Backspace:
            // At the start of the text the caret and anchor stay equal and nothing is erased, yet
            // the key counts as used.
            if (!hasSelection()) anchor_ = ctrl ? wordLeft(caret_) : prev(caret_);
            eraseSelection();
            return true;
        case Key::Delete:
            if (shift && !ctrl) {  // Shift+Delete cuts
                if (hasSelection())
                    clipboard.set(text_.substr(selectionStart(), selectionEnd() - selectionStart()));
                eraseSelection();
                return true;
            }
            if (!hasSelection()) anchor_ = ctrl ? wordRight(caret_) : next(caret_);
            eraseSelection();
            return true;
        case Key::Insert:
            if (ctrl && hasSelection() && clipboard.set)
                clipboard.set(text_.substr(selectionStart(), selectionEnd() - selectionStart()));
            if (shift && clipboard.get)
                if (auto t = clipboard.get()) insert(t->substr(0, t->find_first_of(u"\r\n")));
            // Insert alone changes nothing and is left to the caller.
            return ctrl || shift;
        default:
            break;
    }
    // Ctrl+Alt combinations skip these shortcuts and are refused below, as are other Ctrl keys.
    if (ctrl && !(e.modifiers & kAlt) && e.key == Key::Character) {
        switch (e.character) {
            case 'a':
                selectAll();
                return true;
            case 'c':
            case 'x':
                if (hasSelection() && clipboard.set)
                    clipboard.set(text_.substr(selectionStart(), selectionEnd() - selectionStart()));
                if (e.character == 'x') eraseSelection();
                return true;
            case 'v':
                // The first line of what the clipboard holds.
                if (clipboard.get)
                    if (auto t = clipboard.get()) insert(t->substr(0, t->find_first_of(u"\r\n")));
                return true;
            default:
                return false;
        }
    }
    if (ctrl || (e.modifiers & kAlt)) return false;
    if (!e.text.empty() && e.key != Key::Return && e.key != Key::Enter && e.key != Key::Tab &&
        e.key != Key::Escape) {
        insert(e.text);
        return true;
    }
    return false;
}

}  // namespace Sys::Win
