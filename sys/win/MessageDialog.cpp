/*
 * Shows a question as a modal window drawn with cairo and returns the choice made. The text is
 * wrapped first, because the number of lines sets the window's height; the window is then opened
 * with the dialog as its listener. Mouse, keyboard and close events lead to one function that
 * records the answer and sets a flag, and the modal loop ends when it sees that flag. Painting and
 * hit testing share the same rectangle functions, so a click lands on what is drawn.
 */
#include "sys/win/MessageDialog.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cairo.h>

#include "sys/win/Text.h"

namespace Sys::Win {

namespace {

constexpr double kFontSize = 13;
constexpr int kPad = 16, kButtonW = 84, kButtonH = 26, kGap = 8, kLineH = 18, kTextW = 340;

// Used for both measuring and painting; a font set in one place only would make wrapped lines miss
// the width they were measured for.
void setFont(cairo_t* cr) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
}

// The advance, unlike the ink extents, counts trailing spaces too.
double textWidth(cairo_t* cr, const std::string& s) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.x_advance;
}

// "&Yes" shows as "Yes" with Y as its key.
std::string labelOf(const std::u16string& s, char16_t* mnemonic) {
    std::u16string out;
    *mnemonic = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The character after an ampersand is copied literally, so "&&" shows one ampersand and
        // sets no key. An ampersand at the very end is kept. The first marked letter wins, in
        // lower case as keyOfKeysym reports letters.
        if (s[i] == u'&' && i + 1 < s.size()) {
            ++i;
            if (s[i] != u'&' && !*mnemonic)
                *mnemonic = s[i] >= u'A' && s[i] <= u'Z' ? char16_t(s[i] + 32) : s[i];
        }
        out += s[i];
    }
    return utf16ToUtf8(out);
}

// Listener and state of one open question. The index of a label is also the index of its mnemonic
// and the choice number in the answer; -1 stands for closed without a choice.
class Dialog : public WindowListener {
  public:
    explicit Dialog(const Question& q) {
        for (const auto& c : q.choices) {
            char16_t m;
            labels_.push_back(labelOf(c, &m));
            mnemonics_.push_back(m);
        }
        // At least one button must exist: the focus is taken modulo their number, and Return
        // finishes with the focused one.
        if (labels_.empty()) {
            labels_.push_back("Ok");
            mnemonics_.push_back(0);
        }
        lines_ = wrapText(utf16ToUtf8(q.text), kTextW);
        // An empty string stands for no check box, which the layout, the painting and the mouse
        // code test.
        tick_ = q.checkBox.empty() ? "" : utf16ToUtf8(q.checkBox);
    }
    // Each button brings a gap and the last one is taken off again: four need 4 * 92 - 8 = 360,
    // more than the text's 340, so the window is 392 wide.
    int width() const {
        const int buttons = int(labels_.size()) * (kButtonW + kGap) - kGap;
        return std::max(kTextW, buttons) + 2 * kPad;
    }
    // One line without a check box gives 16 + 18 + 16 + 26 + 16 = 92; a check box adds 26.
    int height() const {
        return kPad + int(lines_.size()) * kLineH + kPad + (tick_.empty() ? 0 : kLineH + kGap) + kButtonH +
               kPad;
    }
    // Buttons are packed against the right edge in order. With two in a width of 372 they start at
    // 180 and 272, and the last ends at 356, one pad from the edge.
    Rect buttonRect(int i) const {
        const int n = int(labels_.size());
        const int x = width() - kPad - (n - i) * (kButtonW + kGap) + kGap;
        return Rect{x, height() - kPad - kButtonH, kButtonW, kButtonH};
    }
    // Covers the whole row, so a click on the label toggles the box too.
    Rect tickRect() const { return Rect{kPad, height() - kPad - kButtonH - kGap - kLineH, kTextW, kLineH}; }

    // Repaints everything and ignores the damaged region.
    void onDraw(cairo_surface_t* s, const cairo_region_t*) override {
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
        cairo_paint(cr);
        setFont(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            // cairo places text by its baseline, set here three quarters down the row: 29.5 for
            // the first line.
            cairo_move_to(cr, kPad, kPad + (double(i) + 0.75) * kLineH);
            cairo_show_text(cr, lines_[i].c_str());
        }
        if (!tick_.empty()) {
            const Rect t = tickRect();
            cairo_set_line_width(cr, 1);
            // The half pixel centres a one-unit line on a pixel row, which keeps it sharp.
            cairo_rectangle(cr, t.x + 0.5, t.y + 3.5, 12, 12);
            cairo_stroke(cr);
            if (ticked_) {
                cairo_move_to(cr, t.x + 3, t.y + 9);
                cairo_line_to(cr, t.x + 6, t.y + 13);
                cairo_line_to(cr, t.x + 11, t.y + 5);
                cairo_stroke(cr);
            }
            cairo_move_to(cr, t.x + 20, t.y + 0.75 * kLineH);
            cairo_show_text(cr, tick_.c_str());
        }
        for (int i = 0; i < int(labels_.size()); ++i) {
            const Rect b = buttonRect(i);
            cairo_rectangle(cr, b.x + 0.5, b.y + 0.5, b.width - 1, b.height - 1);
            cairo_set_source_rgb(cr, 1, 1, 1);
            // Keeps the path, so the border below is stroked along the same rectangle.
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, i == focus_ ? 0.1 : 0.5, i == focus_ ? 0.3 : 0.5,
                                 i == focus_ ? 0.8 : 0.5);
            cairo_set_line_width(cr, i == focus_ ? 2 : 1);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            cairo_move_to(cr, b.x + (b.width - textWidth(cr, labels_[i])) / 2, b.y + 17);
            cairo_show_text(cr, labels_[i].c_str());
        }
        cairo_destroy(cr);
    }
    void onMouseDown(const MouseEvent& e) override {
        if (e.button != Button::Left) return;
        for (int i = 0; i < int(labels_.size()); ++i)
            if (buttonRect(i).contains(e.pos)) pressed_ = i;
        if (!tick_.empty() && tickRect().contains(e.pos)) toggle();
    }
    void onMouseUp(const MouseEvent& e) override {
        // A button counts only when pressed and released on it; dragging off before letting go
        // cancels.
        if (pressed_ >= 0 && buttonRect(pressed_).contains(e.pos)) finish(pressed_);
        pressed_ = -1;
    }
    bool onKeyDown(const KeyEvent& e) override {
        switch (e.key) {
            case Key::Return:
            case Key::Enter:
            case Key::Space:
                finish(focus_);
                return true;
            case Key::Escape:
                finish(-1);
                return true;
            case Key::Tab:
            case Key::Right:
            case Key::Left: {
                const int n = int(labels_.size());
                const bool back = e.key == Key::Left || (e.modifiers & kShift);
                // Adding n - 1 steps back without going negative: with three buttons, 0 goes to (0
                // + 2) % 3 = 2.
                focus_ = (focus_ + (back ? n - 1 : 1)) % n;
                invalidate();
                return true;
            }
            case Key::Character:
                // Buttons without a mnemonic hold 0 and are skipped, so a character of 0 cannot
                // pick one.
                for (int i = 0; i < int(labels_.size()); ++i)
                    if (mnemonics_[i] && mnemonics_[i] == e.character) {
                        finish(i);
                        return true;
                    }
                return false;
            default:
                return false;
        }
    }
    void onCloseRequest() override { finish(-1); }
    void onLost() override { finish(-1); }

    // Null until the window is open; invalidate checks for that.
    Window* window = nullptr;
    bool done = false;
    Answer answer;

  private:
    void toggle() {
        ticked_ = !ticked_;
        invalidate();
    }
    void invalidate() {
        if (window) window->invalidateAll();
    }
    // The first answer stands: a close or loss of the window arriving later changes nothing. The
    // window itself stays until runMessageDialog drops it.
    void finish(int choice) {
        if (done) return;
        done = true;
        answer.choice = choice;
        answer.ticked = ticked_;
    }

    std::vector<std::string> labels_;
    std::vector<char16_t> mnemonics_;
    std::vector<std::string> lines_;
    std::string tick_;
    bool ticked_ = false;
    int focus_ = 0;
    int pressed_ = -1;
};

}  // namespace

std::vector<std::string> wrapText(const std::string& text, double width) {
    // Nothing is drawn on this surface; cairo just needs a context to measure text with.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    setFont(cr);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // The test includes the end, so an empty text still gives one empty line, and a final line
    // break gives an empty last line.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        const std::string para = text.substr(pos, nl - pos);
        pos = nl + 1;
        std::string line;
        std::size_t i = 0;
        while (i <= para.size()) {
            std::size_t sp = para.find(' ', i);
            if (sp == std::string::npos) sp = para.size();
            std::string word = para.substr(i, sp - i);
            i = sp + 1;
            const std::string tryLine = line.empty() ? word : line + " " + word;
            // A word is moved down only if the line already holds something; one too wide by
            // itself stays for the loop below.
            if (!line.empty() && textWidth(cr, tryLine) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = tryLine;
            }
            // A path wider than the box breaks after a separator, so that
            // the file it names stays on screen.
            while (textWidth(cr, line) > width) {
                // Ends up after the last slash whose left part fits. A leading or final slash is
                // no break point. Without a usable one the line stays too wide, and the loop must
                // stop or it would never end.
                std::size_t cut = std::string::npos;
                for (std::size_t k = line.find('/'); k != std::string::npos && k + 1 < line.size();
                     k = line.find('/', k + 1))
                    if (k > 0 && textWidth(cr, line.substr(0, k + 1)) <= width) cut = k + 1;
                if (cut == std::string::npos) break;
                lines.push_back(line.substr(0, cut));
                line = line.substr(cut);
            }
        }
        lines.push_back(line);
        if (nl == text.size()) break;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return lines;
}

Answer runMessageDialog(Platform& platform, const Question& q, Window* owner) {
    // Declared before the window, so the listener outlives it.
    Dialog d(q);
    WindowSpec spec;
    spec.kind = WindowKind::Dialog;
    spec.owner = owner;
    spec.title = utf16ToUtf8(q.title);
    Point at{100, 100};
    if (owner && owner->alive()) {
        // Centred over the owner: 772 wide against 372 gives an offset of 200. A dialog larger
        // than its owner starts at the owner's corner instead of left of or above it.
        const Point o = owner->toScreen(Point{0, 0});
        at = Point{o.x + std::max(0, (owner->width() - d.width()) / 2),
                   o.y + std::max(0, (owner->height() - d.height()) / 2)};
    }
    spec.rect = Rect{at.x, at.y, d.width(), d.height()};
    std::unique_ptr<Window> w = platform.open(spec, d);
    d.window = w.get();
    // Remembered so that an owner already disabled, by an outer dialog for example, is not enabled
    // when this one ends.
    const bool ownerEnabled = owner && owner->inputEnabled();
    if (owner) owner->setInputEnabled(false);
    w->show(true);
    w->takeFocus();
    platform.runModal([&] { return d.done; });  // a quit request closes it unanswered
    if (owner && ownerEnabled) owner->setInputEnabled(true);
    w.reset();
    Answer a = d.answer;
    // The loop can end on a quit with no answer recorded; that is reported like a closed dialog.
    if (!d.done) a.choice = -1;
    return a;
}

}  // namespace Sys::Win
