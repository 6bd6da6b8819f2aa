/*
 * Draws and measures the parts the dialogs are built from, gives an edit line its view and mouse
 * handling, and opens the modal window around them. Text is measured with the one shared font(),
 * so the widths used for cutting, wrapping, scrolling and hit testing agree with what is drawn.
 * EditView keeps only the place and the scroll; text, caret and selection stay in the LineEdit
 * passed to each call. EditMouse turns a press into a caret or a selection and lets later moves
 * extend it until release(). DialogWindow takes the owner's input away while it lives and gives it
 * back when destroyed.
 */
#include "sys/win/DialogParts.h"

#include <algorithm>
#include <cmath>

namespace Sys::Win::Parts {

const Gfx::Font& font() {
    // Never destroyed: Pango may be gone when the process ends.
    static const Gfx::Font* f = new Gfx::Font(Gfx::FontSpec{u"DejaVu Sans", 13, 400, false});
    return *f;
}

const Gfx::Font& boldFont() {
    // Left undestroyed for the same reason as font().
    static const Gfx::Font* f = new Gfx::Font(Gfx::FontSpec{u"DejaVu Sans", 13, 700, false});
    return *f;
}

// From position and size to left, top, right, bottom: x 10 with width 20 gives the edges 10 and
// 30.
Gfx::Rect edges(const Rect& r) {
    return Gfx::Rect{double(r.x), double(r.y), double(r.x + r.width), double(r.y + r.height)};
}

double baseline(double top, double height) {
    const Gfx::Font& f = font();
    // Half of the spare height goes above the text. With ascent 12 and descent 4 in a box of 26 at
    // top 0 that is 5 + 12 = 17. Rounding puts the baseline on a whole pixel.
    return std::round(top + (height - (f.ascent() + f.descent())) / 2 + f.ascent());
}

std::u16string elide(const std::u16string& text, double width, bool middle) {
    const Gfx::Font& f = font();
    if (f.textWidth(text) <= width) return text;
    const std::u16string dots = u"\u2026";
    // The longest cut that fits, by halving.
    std::size_t lo = 0, hi = text.size();
    auto cut = [&](std::size_t keep) {
        if (!middle) return text.substr(0, keep) + dots;
        // In the middle form a third of what is kept stands before the dots and the rest after
        // them, so a path shows more of its file name: keep 9 gives 3 and 6.
        const std::size_t head = keep / 3, tail = keep - head;
        return text.substr(0, head) + dots + text.substr(text.size() - tail);
    };
    while (lo < hi) {
        // Rounded up, because lo = mid must make progress: with lo 4 and hi 5, rounding down would
        // give 4 again and never end.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (f.textWidth(cut(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // When not even one character fits, lo stays 0 and the dots are returned alone, however narrow
    // the width.
    return cut(lo);
}

std::vector<std::u16string> wrap(const std::u16string& text, double width) {
    const Gfx::Font& f = font();
    std::vector<std::u16string> lines;
    std::size_t pos = 0;
    // Each pass takes one paragraph. An empty one still yields a line, so blank lines survive and
    // an empty text gives one empty line.
    while (pos <= text.size()) {
        std::size_t nl = text.find(u'\n', pos);
        if (nl == std::u16string::npos) nl = text.size();
        const std::u16string para = text.substr(pos, nl - pos);
        std::u16string line;
        std::size_t i = 0;
        while (i <= para.size()) {
            std::size_t sp = para.find(u' ', i);
            if (sp == std::u16string::npos) sp = para.size();
            const std::u16string word = para.substr(i, sp - i);
            i = sp + 1;
            const std::u16string tryLine = line.empty() ? word : line + u" " + word;
            // A break needs something on the line already. A single word wider than width
            // therefore stays whole on a line of its own, and the caller has to clip it.
            if (!line.empty() && f.textWidth(tryLine) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = tryLine;
            }
        }
        // The last line of a paragraph is still pending when its words run out.
        lines.push_back(line);
        if (nl == text.size()) break;
        pos = nl + 1;
    }
    return lines;
}

void drawField(Gfx::Context& c, const Rect& r, bool focused) {
    c.setFillColor(kWhite);
    c.drawRect(edges(r), Gfx::DrawStyle::Fill);
    c.setStrokeColor(focused ? kFocus : kFrame);
    c.setLineWidth(1);
    c.drawRect(edges(r), Gfx::DrawStyle::Stroke);
    if (focused) {
        // A second stroke one pixel further in makes the focus frame look twice as thick without
        // growing the field.
        const Rect in{r.x + 1, r.y + 1, r.width - 2, r.height - 2};
        c.drawRect(edges(in), Gfx::DrawStyle::Stroke);
    }
}

void drawButton(Gfx::Context& c, const Rect& r, const std::u16string& label, bool focused, bool pressed) {
    c.setFillColor(pressed ? Gfx::Color{214, 222, 236} : kWhite);
    c.drawRect(edges(r), Gfx::DrawStyle::Fill);
    c.setStrokeColor(focused ? kFocus : kFrame);
    c.setLineWidth(1);
    c.drawRect(edges(r), Gfx::DrawStyle::Stroke);
    if (focused) c.drawRect(edges(Rect{r.x + 1, r.y + 1, r.width - 2, r.height - 2}), Gfx::DrawStyle::Stroke);
    // The label's mnemonic mark is taken out before measuring, so the text is centred by what
    // shows; m.index tells drawText which letter it belongs to.
    const Gfx::Mnemonic m = Gfx::splitMnemonic(label);
    c.setTextColor(kInk);
    const double w = font().textWidth(m.text);
    c.drawText(m.text, font(), Gfx::Point{std::round(r.x + (r.width - w) / 2), baseline(r.y, r.height)},
               m.index);
}

void EditView::draw(Gfx::Context& c, const LineEdit& e, bool focused) {
    drawField(c, rect, focused);
    const Gfx::Font& f = font();
    c.save();
    const Rect inner{rect.x + 2, rect.y + 2, rect.width - 4, rect.height - 4};
    c.setClip(edges(inner));
    // Where the text's first character falls, which may be left of the field: rect.x 100 and
    // scroll 40 give 66. indexAt() uses the same origin and must change with it.
    const double x0 = rect.x + kInset - scroll;
    const double top = rect.y + 4, bottom = rect.y + rect.height - 4;
    const std::u16string& t = e.text();
    if (e.hasSelection()) {
        const double a = f.textWidth(std::u16string_view(t).substr(0, e.selectionStart()));
        const double b = f.textWidth(std::u16string_view(t).substr(0, e.selectionEnd()));
        c.setFillColor(focused ? kSelection : kSelectionDim);
        // Rounded outwards, so the selection covers the partly filled pixels at both ends.
        c.drawRect(Gfx::Rect{std::floor(x0 + a), top, std::ceil(x0 + b), bottom}, Gfx::DrawStyle::Fill);
    }
    const double base = baseline(rect.y, rect.height);
    c.setTextColor(kInk);
    c.drawText(t, f, Gfx::Point{x0, base});
    if (e.hasSelection() && focused) {
        // The selected part again in white, clipped to the selection.
        const double a = f.textWidth(std::u16string_view(t).substr(0, e.selectionStart()));
        const double b = f.textWidth(std::u16string_view(t).substr(0, e.selectionEnd()));
        // The selection may reach far outside the field when the text is scrolled, so it is cut to
        // the inner box before it becomes the clip.
        const Gfx::Rect sel{std::max(double(inner.x), std::floor(x0 + a)), top,
                            std::min(double(inner.x + inner.width), std::ceil(x0 + b)), bottom};
        if (!sel.empty()) {
            c.setClip(sel);
            c.setTextColor(kWhite);
            c.drawText(t, f, Gfx::Point{x0, base});
        }
    }
    if (focused) {
        // The half pixel puts a line of width 1 on the middle of a pixel column, so it isn't
        // smeared over two.
        const double x = std::floor(x0 + f.textWidth(std::u16string_view(t).substr(0, e.caret()))) + 0.5;
        // Back to the whole inner box, as the clip may still be the selection's and the caret
        // stands at its edge.
        c.setClip(edges(inner));
        c.setStrokeColor(kInk);
        c.setLineWidth(1);
        c.drawLine(Gfx::Point{x, top}, Gfx::Point{x, bottom});
    }
    c.restore();
}

std::size_t EditView::indexAt(const LineEdit& e, int x) const {
    const std::u16string& t = e.text();
    // The click measured from the start of the text, scrolled part included.
    const double want = x - (rect.x + kInset - scroll);
    std::size_t best = 0;
    double bestD = std::abs(want);
    for (std::size_t i = 1; i <= t.size(); ++i) {
        // A low surrogate is the second half of a character, and the caret must not land between
        // the halves.
        if (i < t.size() && t[i] >= 0xDC00 && t[i] <= 0xDFFF) continue;
        const double d = std::abs(font().textWidth(std::u16string_view(t).substr(0, i)) - want);
        // At equal distance the earlier index stays. A click before the text gives 0, one beyond
        // it the text's end.
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

void EditView::follow(const LineEdit& e) {
    const double room = rect.width - 2 * kInset;
    const double caret = font().textWidth(std::u16string_view(e.text()).substr(0, e.caret()));
    const double total = font().textWidth(e.text());
    // Jumps a quarter of the room further than needed, so typing doesn't scroll at each character.
    // With room 200, scroll 0 and caret 250 this gives 100; if the text ends at 250 too, the clamp
    // below brings it to 51 and the caret shows at 199.
    if (caret - scroll > room) scroll = caret - room + room / 4;
    if (caret < scroll) scroll = std::max(0.0, caret - room / 4);
    // No empty room at the right while the text would fill it.
    scroll = std::clamp(scroll, 0.0, std::max(0.0, total - room + 1));
}

bool EditMouse::press(EditView& v, LineEdit& e, const MouseEvent& m) {
    if (m.button != Button::Left || !v.rect.contains(m.pos)) return false;
    const std::size_t i = v.indexAt(e, m.pos.x);
    if (m.state & kDoubleClick)
        e.selectWord(i);
    else
        e.placeCaret(i, m.state & kShift);
    // No drag after a double click, or the next small move would replace the selected word.
    dragging = !(m.state & kDoubleClick);
    return true;
}

bool EditMouse::move(EditView& v, LineEdit& e, const MouseEvent& m) {
    if (!dragging) return false;
    // x may lie outside the field here. The index found there moves the caret out of view, and
    // follow() then scrolls, so dragging past an edge goes on through the text.
    e.placeCaret(v.indexAt(e, m.pos.x), true);
    v.follow(e);
    return true;
}

DialogWindow::DialogWindow(Platform& p, WindowListener& l, const std::string& title, int width, int height,
                           Window* owner)
    : platform_(p), owner_(owner && owner->alive() ? owner : nullptr) {
    WindowSpec spec;
    spec.kind = WindowKind::Dialog;
    spec.owner = owner_;
    spec.title = title;
    Point at{100, 100};
    const Rect screen = p.screen();
    if (owner_) {
        const Point o = owner_->toScreen(Point{0, 0});
        // A dialog taller than its owner starts at the owner's top edge, not above it.
        at = Point{o.x + (owner_->width() - width) / 2, o.y + std::max(0, (owner_->height() - height) / 2)};
    } else if (!screen.empty()) {
        at = Point{(screen.width - width) / 2, (screen.height - height) / 3};
    }
    if (!screen.empty()) {
        // The inner max keeps the upper bound from going below 0, which std::clamp doesn't allow,
        // when the dialog is larger than the screen.
        at.x = std::clamp(at.x, 0, std::max(0, screen.width - width));
        at.y = std::clamp(at.y, 0, std::max(0, screen.height - height));
    }
    spec.rect = Rect{at.x, at.y, width, height};
    window_ = p.open(spec, l);
    // Read before the input is turned off. An owner that was already disabled, by another dialog
    // for instance, is then left disabled at the end.
    ownerEnabled_ = owner_ && owner_->inputEnabled();
    if (owner_) owner_->setInputEnabled(false);
    window_->show(true);
    window_->takeFocus();
}

DialogWindow::~DialogWindow() {
    if (owner_ && ownerEnabled_) owner_->setInputEnabled(true);
    // The window closes before the owner takes the focus, so the two don't compete for it.
    window_.reset();
    if (owner_ && owner_->alive()) owner_->takeFocus();
}

bool DialogWindow::run(const std::function<bool()>& done) {
    return !platform_.runModal(done);
}

}  // namespace Sys::Win::Parts
