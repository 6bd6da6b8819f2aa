/*
 * Runs a modal dialog with wrapped text, one edit line and a row of buttons. Mouse and key events
 * go either to the edit line or to the buttons, depending on where the press falls and on which of
 * them has the focus. Every way out passes through finish(), which records the answer and sets
 * done; the modal loop sees that flag and ends. Layout is computed from the labels and wrapped
 * lines fixed at construction, so drawing and hit testing use the same rectangles.
 */
#include "sys/win/TextDialog.h"

#include <algorithm>

#include "sys/win/DialogParts.h"
#include "sys/win/Text.h"

namespace Sys::Win {

namespace {

using namespace Parts;

constexpr int kTextW = 340, kFieldH = 26;

class TextDialog : public WindowListener {
  public:
    TextDialog(Platform& p, const Question& q) : clipboard_(Clipboard::of(p)) {
        labels_ = q.choices;
        // An answer is an index into labels_, so the order of the choices is what the caller gets
        // back.
        if (labels_.empty()) labels_ = {u"OK", u"Cancel"};
        lines_ = q.text.empty() ? std::vector<std::u16string>{} : wrap(q.text, kTextW);
        edit_.setText(q.initial, true);
        // The line sits below the text; without text the gap is left out too. height() builds on
        // this rectangle, so it must be set before the window is opened.
        view_.rect =
            Rect{kPad, kPad + int(lines_.size()) * kLineH + (lines_.empty() ? 0 : kGap), kTextW, kFieldH};
        view_.follow(edit_);
    }
    int width() const {
        // Each button brings a gap, and the one after the last is taken off again.
        const int buttons = int(labels_.size()) * (kButtonW + kGap) - kGap;
        return std::max(kTextW, buttons) + 2 * kPad;
    }
    int height() const { return view_.rect.y + kFieldH + kPad + kButtonH + kPad; }
    Rect buttonRect(int i) const {
        const int n = int(labels_.size());
        // The row is aligned to the right: for the last button n - i is 1, the gaps cancel, and
        // its right edge lies kPad from the window's.
        return Rect{width() - kPad - (n - i) * (kButtonW + kGap) + kGap, height() - kPad - kButtonH, kButtonW,
                    kButtonH};
    }

    void onDraw(cairo_surface_t* s, const cairo_region_t*) override {
        Gfx::Context c(s);
        c.setFillColor(kFace);
        c.drawRect(Gfx::Rect{0, 0, double(width()), double(height())}, Gfx::DrawStyle::Fill);
        c.setTextColor(kInk);
        for (std::size_t i = 0; i < lines_.size(); ++i)
            c.drawText(lines_[i], font(),
                       Gfx::Point{double(kPad), baseline(kPad + double(i) * kLineH, kLineH)});
        view_.draw(c, edit_, focus_ < 0);
        // While the line has the focus the first button is drawn as focused, because Return then
        // answers it.
        for (int i = 0; i < int(labels_.size()); ++i)
            drawButton(c, buttonRect(i), labels_[std::size_t(i)], focus_ == i || (focus_ < 0 && i == 0),
                       pressed_ == i);
        c.flush();
    }
    void onMouseDown(const MouseEvent& e) override {
        // The edit line is offered the press first; when it takes it, the focus leaves the
        // buttons.
        if (mouse_.press(view_, edit_, e)) {
            focus_ = -1;
            changed();
            return;
        }
        if (e.button != Button::Left) return;
        for (int i = 0; i < int(labels_.size()); ++i)
            if (buttonRect(i).contains(e.pos)) pressed_ = i;
        invalidate();
    }
    void onMouseMove(const MouseEvent& e) override {
        if (mouse_.move(view_, edit_, e)) invalidate();
        if (window) window->setCursor(view_.rect.contains(e.pos) ? Cursor::Text : Cursor::Arrow);
    }
    void onMouseUp(const MouseEvent& e) override {
        mouse_.release();
        // A button answers on release, and only if the pointer is still on it; sliding off before
        // letting go cancels the press.
        if (pressed_ >= 0 && buttonRect(pressed_).contains(e.pos)) finish(pressed_);
        pressed_ = -1;
        invalidate();
    }
    bool onKeyDown(const KeyEvent& e) override {
        const int n = int(labels_.size());
        switch (e.key) {
            case Key::Return:
            case Key::Enter:
                finish(focus_ < 0 ? 0 : focus_);
                return true;
            case Key::Escape:
                finish(-1);
                return true;
            case Key::Tab: {
                // The line, then each button.
                const bool back = e.modifiers & kShift;
                // With two buttons Tab goes -1, 0, 1, -1 and Shift+Tab goes -1, 1, 0, -1.
                focus_ = back ? (focus_ < 0 ? n - 1 : focus_ - 1) : (focus_ + 1 >= n ? -1 : focus_ + 1);
                if (focus_ < 0) edit_.selectAll();
                changed();
                return true;
            }
            // With the line focused, Space falls through to edit_ and is handled there like other
            // typing.
            case Key::Space:
                if (focus_ >= 0) {
                    finish(focus_);
                    return true;
                }
                break;
            default:
                break;
        }
        if (focus_ >= 0) {
            if (e.key == Key::Left || e.key == Key::Right) {
                // Adding n - 1 steps left without going negative, so from button 0 of 3 it reaches
                // button 2. Arrows never lead back to the line; Tab does.
                focus_ = (focus_ + (e.key == Key::Left ? n - 1 : 1)) % n;
                invalidate();
                return true;
            }
            return false;
        }
        // Keys the line does not use are reported as unused.
        if (!edit_.key(e, clipboard_)) return false;
        changed();
        return true;
    }
    void onCloseRequest() override { finish(-1); }
    void onLost() override { finish(-1); }

    // Set by runTextDialog once the window exists; until then it is null, hence the checks before
    // each use.
    Window* window = nullptr;
    bool done = false;
    Answer answer;

  private:
    void changed() {
        view_.follow(edit_);
        invalidate();
    }
    void invalidate() {
        if (window) window->invalidateAll();
    }
    void finish(int choice) {
        // The first answer stands: a window lost or closed after a button was chosen does not
        // overwrite it.
        if (done) return;
        done = true;
        answer.choice = choice;
        // The text is stored on cancelling as well, so callers must look at choice, not at whether
        // text is empty.
        answer.text = edit_.text();
    }

    Clipboard clipboard_;
    std::vector<std::u16string> labels_;
    std::vector<std::u16string> lines_;
    LineEdit edit_;
    EditView view_;
    EditMouse mouse_;
    int focus_ = -1;  // -1 the line, else a button
    int pressed_ = -1;
};

}  // namespace

Answer runTextDialog(Platform& platform, const Question& q, Window* owner) {
    // Declared before the window, which refers to it as listener and takes its size from it; it is
    // therefore destroyed after the window.
    TextDialog d(platform, q);
    DialogWindow w(platform, d, utf16ToUtf8(q.title), d.width(), d.height(), owner);
    d.window = &w.window();
    w.run([&] { return d.done; });
    Answer a = d.answer;
    // If the loop ended without finish(), as a quit request can cause, the result is a plain
    // cancel: choice -1 and no text.
    if (!d.done) a = Answer{};
    return a;
}

}  // namespace Sys::Win
