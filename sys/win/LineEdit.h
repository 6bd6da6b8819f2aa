#pragma once
// The editing of one line of text, as the dialogs' edit lines do it: a
// caret and a selection (anchor to caret) in UTF-16 units, never inside a
// surrogate pair. No drawing here: the dialogs measure and paint.
#include <functional>
#include <optional>
#include <string>

#include "sys/win/Win.h"

namespace Sys::Win {

struct Clipboard {
    std::function<void(const std::u16string&)> set;
    std::function<std::optional<std::u16string>()> get;
    // The platform's clipboard.
    static Clipboard of(Platform& p);
};

class LineEdit {
  public:
    explicit LineEdit(std::size_t maxLength = 4096) : max_(maxLength) {}

    const std::u16string& text() const { return text_; }
    std::size_t caret() const { return caret_; }
    std::size_t anchor() const { return anchor_; }
    bool hasSelection() const { return caret_ != anchor_; }
    std::size_t selectionStart() const { return std::min(caret_, anchor_); }
    std::size_t selectionEnd() const { return std::max(caret_, anchor_); }

    // Replaces the text, caret at its end, everything selected when selectAll.
    void setText(const std::u16string& t, bool selectAll = false);
    void selectAll();
    // Selects [from, to), caret at to.
    void select(std::size_t from, std::size_t to);
    // Puts the caret at i (a click); extend keeps the anchor (Shift).
    void placeCaret(std::size_t i, bool extend);
    // Selects the word around i (a double click).
    void selectWord(std::size_t i);
    // Replaces the selection; line breaks and other control characters are
    // dropped, and the text is cut at the maximum length.
    void insert(std::u16string_view s);

    // Editing and caret keys, typed text, Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V.
    // True when the key was used (Return, Escape and Tab never are).
    bool key(const KeyEvent& e, const Clipboard& clipboard);

  private:
    std::size_t clampToChar(std::size_t i) const;
    std::size_t prev(std::size_t i) const;
    std::size_t next(std::size_t i) const;
    std::size_t wordLeft(std::size_t i) const;
    std::size_t wordRight(std::size_t i) const;
    void move(std::size_t to, bool extend);
    void eraseSelection();

    std::u16string text_;
    std::size_t caret_ = 0, anchor_ = 0;
    std::size_t max_;
};

}  // namespace Sys::Win
