/*
 * Shows tooltip bubbles, each in a popup window of its own placed at the lower edge of a tool's
 * rectangle. addTool opens the popup hidden as soon as the frame has a window; show then converts
 * and lays out the text, sizes and places the popup and makes it visible. The stored layout_
 * serves both onDraw and the close box test, so what is painted and what is clicked agree. A
 * tracking bubble follows its owner window by a timer, while the others are hidden by
 * ownerMouseMoved, which finds them in a shared list of live bubbles.
 */
#include "mvui/platform/Tooltip.h"

#include <algorithm>
#include <cmath>

#include "mvui/platform/WindowFrame.h"
#include "mvui/view/Frame.h"
#include "sys/gfx/Context.h"
#include "sys/gfx/Font.h"

namespace MvUi {

namespace {

constexpr double kPad = 6;     // inside the border
constexpr double kIcon = 16;   // icon side
constexpr double kGap = 6;     // between icon, title and close box
constexpr double kClose = 14;  // close box side
constexpr double kBorder = 1;

// Kept for the process: nothing of the text layer runs at exit.
const Sys::Gfx::Font& textFont() {
    static const auto* f = new Sys::Gfx::Font(Sys::Gfx::FontSpec{u"DejaVu Sans", 12, 400, false});
    return *f;
}
const Sys::Gfx::Font& titleFont() {
    static const auto* f = new Sys::Gfx::Font(Sys::Gfx::FontSpec{u"DejaVu Sans", 12, 700, false});
    return *f;
}

Sys::Gfx::Color gc(Color c) {
    return Sys::Gfx::Color{c.red, c.green, c.blue, 255};  // the alpha is dropped
}
Sys::Gfx::Rect gr(const Rect& r) {
    return Sys::Gfx::Rect{r.left, r.top, r.right, r.bottom};
}

// Greedy breaks of one hard line within the width.
void wrapLine(std::u16string_view line, std::vector<std::u16string>& out) {
    const Sys::Gfx::Font& f = textFont();
    std::u16string current;
    std::size_t i = 0;
    // An empty line still yields a row, so blank lines in the text keep their height.
    if (line.empty()) {
        out.emplace_back();
        return;
    }
    while (i < line.size()) {
        // The next word with the spaces before it.
        std::size_t j = i;
        while (j < line.size() && line[j] == u' ') ++j;
        while (j < line.size() && line[j] != u' ') ++j;
        std::u16string candidate = current + std::u16string(line.substr(i, j - i));
        // A word is taken if it fits, but this branch is also entered when the row is still empty,
        // since a fresh row would not help a word that is too wide. Otherwise the row ends and the
        // same word is tried again on the next: if "one two" is too wide, the rows are "one" and
        // "two".
        if (current.empty() || f.textWidth(candidate) <= kMaxTipWidth) {
            if (f.textWidth(candidate) <= kMaxTipWidth) {
                current = std::move(candidate);
                i = j;
                continue;
            }
            // A word wider than a line on its own: broken where it must be.
            std::size_t k = i;
            while (k < j && f.textWidth(current + line[k]) <= kMaxTipWidth) current += line[k++];
            // Without this step a single character wider than the limit would leave i where it was
            // and the loop would not end.
            if (k == i) current += line[k++];  // at least one character a row
            out.push_back(std::move(current));
            current.clear();
            i = k;
            continue;
        }
        out.push_back(std::move(current));
        current.clear();
        while (i < line.size() && line[i] == u' ') ++i;  // no row starts with the break's spaces
    }
    if (!current.empty()) out.push_back(std::move(current));
}

// The bubbles alive, for the owners' mouse moves.
std::vector<PlatformFrame::Win32Tooltips*>& liveBubbles() {
    // Never freed, so a bubble destroyed during exit can still take itself off the list. The
    // constructor adds a bubble and the destructor removes it.
    static auto* v = new std::vector<PlatformFrame::Win32Tooltips*>;
    return *v;
}

void drawIcon(Sys::Gfx::Context& g, const Rect& r, int icon) {
    g.setAntialias(true);
    const double cx = (r.left + r.right) / 2;
    Sys::Gfx::Color white{255, 255, 255, 255};
    if (icon == kTooltipWarning) {
        const Sys::Gfx::Point tri[3] = {{cx, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        g.setFillColor({240, 190, 20, 255});
        g.setStrokeColor({150, 110, 0, 255});
        g.setLineWidth(1);
        g.drawPolygon(tri, Sys::Gfx::DrawStyle::FillStroke);
        g.setFillColor({0, 0, 0, 255});
        g.drawRect({cx - 1, r.top + 5, cx + 1, r.bottom - 5}, Sys::Gfx::DrawStyle::Fill);
        g.drawRect({cx - 1, r.bottom - 3.5, cx + 1, r.bottom - 1.5}, Sys::Gfx::DrawStyle::Fill);
        return;
    }
    // Error and info share the disc; a value that is neither warning nor error is drawn as info.
    g.setFillColor(icon == kTooltipError ? Sys::Gfx::Color{205, 30, 30, 255}
                                         : Sys::Gfx::Color{30, 90, 200, 255});
    g.drawEllipse(gr(r), Sys::Gfx::DrawStyle::Fill);
    if (icon == kTooltipError) {
        g.setStrokeColor(white);
        g.setLineWidth(2);
        g.drawLine({r.left + 5, r.top + 5}, {r.right - 5, r.bottom - 5});
        g.drawLine({r.right - 5, r.top + 5}, {r.left + 5, r.bottom - 5});
    } else {
        g.setFillColor(white);
        g.drawRect({cx - 1, r.top + 3, cx + 1, r.top + 5}, Sys::Gfx::DrawStyle::Fill);
        g.drawRect({cx - 1, r.top + 7, cx + 1, r.bottom - 3}, Sys::Gfx::DrawStyle::Fill);
    }
}

}  // namespace

std::u16string convertTooltipText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Replaces a backslash followed by n, as two typed characters, with a real line break. Two
        // characters become two, so the reserved length is exact. A backslash at the very end is
        // copied as it is.
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'n') {
            out += u"\r\n";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

BubbleLayout layoutBubble(std::u16string_view text, std::u16string_view title, int icon, bool closeBox) {
    BubbleLayout b;
    b.title = std::u16string(title);
    // An icon needs a title to stand beside; without one, or with a value out of range, the bubble
    // has none.
    b.icon = !title.empty() && icon >= kTooltipInfo && icon <= kTooltipError ? icon : kTooltipNoIcon;
    b.closeBox = closeBox;
    // Running to i == size gives an empty text one row, and a text that ends in a break a last
    // empty row: "a" with a break after it makes two rows.
    for (std::size_t i = 0; i <= text.size();) {
        std::size_t j = i;
        while (j < text.size() && text[j] != u'\r' && text[j] != u'\n') ++j;
        wrapLine(text.substr(i, j - i), b.lines);
        if (j >= text.size()) break;
        // A carriage return with its line feed counts as one break; either of them alone counts as
        // one too.
        i = j + (text[j] == u'\r' && j + 1 < text.size() && text[j + 1] == u'\n' ? 2 : 1);
    }
    const Sys::Gfx::Font& f = textFont();
    // Rounded up so that the rows advance by whole pixels and do not overlap.
    b.lineHeight = std::ceil(f.lineHeight());
    b.ascent = f.ascent();
    double textWidth = 0;
    for (const auto& l : b.lines) textWidth = std::max(textWidth, std::ceil(f.textWidth(l)));

    const double x0 = kBorder + kPad;
    double y = kBorder + kPad;
    double rowWidth = 0;
    if (!b.title.empty()) {
        const Sys::Gfx::Font& t = titleFont();
        const double rowHeight = std::max({kIcon, std::ceil(t.lineHeight()), closeBox ? kClose : 0.0});
        double x = x0;
        if (b.icon) {
            b.iconRect = Rect(x, y + (rowHeight - kIcon) / 2, x + kIcon, y + (rowHeight + kIcon) / 2);
            x += kIcon + kGap;
        }
        // Without an icon the title starts at 1 + 6 = 7; with one it starts at 7 + 16 + 6 = 29 and
        // may be at most kMaxTipWidth - 22 wide. Icon and title together thus keep to the width
        // limit of a text row.
        const double tw = std::min(std::ceil(t.textWidth(b.title)), kMaxTipWidth - (x - x0));
        b.titleRect = Rect(x, y, x + tw, y + rowHeight);
        // Distance from the top of the title row to the baseline, with the line centred in the
        // row: a row of 16 and a line of 14 give 1 plus the font's ascent.
        b.titleAscent = (rowHeight - std::ceil(t.lineHeight())) / 2 + t.ascent();
        rowWidth = b.titleRect.right - x0 + (closeBox ? kGap + kClose : 0);
        y += rowHeight + kGap / 2;
    } else if (closeBox) {
        rowWidth = kClose;  // the close box sits beside the first row
    }
    b.textRect = Rect(x0, y, x0 + textWidth, y + b.lineHeight * double(b.lines.size()));
    // Without a title the close box takes its room beside the text. Text 100 wide gives an inner
    // width of 100 + 6 + 14 = 120 and a bubble of 134; the text ends at 107 and the close box
    // spans 113 to 127.
    double inner = std::max(textWidth + (b.title.empty() && closeBox ? kGap + kClose : 0), rowWidth);
    b.width = inner + 2 * (kBorder + kPad);
    b.height = b.textRect.bottom + kPad + kBorder;
    if (closeBox) {
        const double right = b.width - kBorder - kPad;
        b.closeRect = Rect(right - kClose, kBorder + kPad, right, kBorder + kPad + kClose);
    }
    return b;
}

using Bubble = PlatformFrame::Win32Tooltips;

Bubble::Win32Tooltips(Frame& frame, uint32_t toolId, bool tracking, bool closeButton)
    : Tooltips(frame), toolId_(toolId), tracking_(tracking), closeButton_(closeButton) {
    liveBubbles().push_back(this);
    addTool();
}

Bubble::~Win32Tooltips() {
    auto& live = liveBubbles();
    // Off the list first, so that ownerMouseMoved no longer finds this bubble. The bubble is also
    // its window's listener, so the window is let go while the members its callbacks use still
    // exist.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (followTimer_) followTimer_->stop();
    followTimer_ = nullptr;
    window_.reset();
}

Sys::Win::Window* Bubble::ownerWindow() const {
    // The window is looked up through the frame on each call instead of being kept as a pointer.
    // Comparing ids rejects a different window that the frame may have by now.
    MvLib::SharedRef<Frame> f = getFrame();
    auto* w = f ? dynamic_cast<WindowFrame*>(f->platform()) : nullptr;
    Sys::Win::Window* win = w ? w->window() : nullptr;
    return win && win->nativeId() == owner_ && win->alive() ? win : nullptr;
}

void Bubble::addTool() {
    // Called by the constructor and again by each show: a frame without a window yet leaves owner_
    // unset, and the next show retries. Once a window was found or opening failed, further calls
    // do nothing.
    if (owner_ || failed_) return;
    MvLib::SharedRef<Frame> f = getFrame();
    auto* w = f ? dynamic_cast<WindowFrame*>(f->platform()) : nullptr;
    if (!w || !w->window()) return;
    owner_ = w->window()->nativeId();
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::Popup;
    spec.owner = w->window();
    // A placeholder size; show resizes the popup to its layout before making it visible.
    spec.rect = Sys::Win::Rect{0, 0, 1, 1};
    try {
        window_ = Sys::Win::Platform::get().open(spec, *this);
    } catch (const Sys::Win::OpenError&) {
        failed_ = true;  // a bubble without window does nothing
    }
    hide();
}

void Bubble::show(const Rect& rect, const char16_t* text, int icon, const char16_t* title) {
    if (failed_ || !getFrame()) return;
    addTool();
    Sys::Win::Window* owner = ownerWindow();
    if (!window_ || !owner) return;
    text_ = convertTooltipText(text ? std::u16string_view(text) : std::u16string_view());
    const std::u16string_view t = title ? std::u16string_view(title) : std::u16string_view();
    // Only a tracking bubble can have a close box; the others go away with the mouse.
    layout_ = layoutBubble(text_, t, icon, tracking_ && closeButton_);
    const IntRect r = rect.toIntRect();
    toolRect_ = Rect(r.left, r.top, r.right, r.bottom);
    const Sys::Win::Point origin = owner->toScreen(Sys::Win::Point{0, 0});
    ownerOrigin_ = Point(origin.x, origin.y);
    // The bubble's top left corner goes to the tool's bottom left, in screen coordinates. With the
    // owner's origin at (300, 200) and a tool at left 10, bottom 40, the anchor is (310, 240).
    anchor_ = Point(origin.x + r.left, origin.y + r.bottom);
    window_->resize(int(std::ceil(layout_.width)), int(std::ceil(layout_.height)));
    place();
    window_->show(true);
    window_->invalidateAll();
    if (tracking_) {
        // Made on the first tracking show and reused by later ones; hide only stops it.
        if (!followTimer_) followTimer_ = MvLib::makeRef<GUITimer>(this, 100u);
        followTimer_->start();
    }
}

void Bubble::place() {
    if (window_) window_->move(Sys::Win::Point{int(anchor_.x), int(anchor_.y)});
}

void Bubble::hide() {
    // Forgets a press still under way, so that its release cannot close the bubble after a new
    // show.
    closePressed_ = false;
    if (followTimer_) followTimer_->stop();
    text_.clear();
    if (window_) window_->show(false);
}

void Bubble::setTextColor(Color c) {
    textColor_ = c;
    if (window_) window_->invalidateAll();
}

void Bubble::setBackgroundColor(Color c) {
    backgroundColor_ = c;
    if (window_) window_->invalidateAll();
}

int Bubble::notify(Notified* sender, const char* message) {
    if (!followTimer_ || sender != followTimer_.get() || message != kMsgTimerFired) return 0;
    if (!getFrame()) return 0;
    Sys::Win::Window* owner = ownerWindow();
    if (!owner) return 0;
    const Sys::Win::Point o = owner->toScreen(Sys::Win::Point{0, 0});
    // The bubble moves by as much as its owner did: from (300, 200) to (320, 190), an anchor of
    // (310, 240) becomes (330, 230). An owner that has not moved causes no window call.
    if (o.x != ownerOrigin_.x || o.y != ownerOrigin_.y) {
        anchor_.x += o.x - ownerOrigin_.x;
        anchor_.y += o.y - ownerOrigin_.y;
        ownerOrigin_ = Point(o.x, o.y);
        place();
    }
    return 1;
}

// p is in the owner window's coordinates, like toolRect_, whose right and bottom edges count as
// outside. A null p hides every shown, non-tracking bubble of that owner wherever its tool lies.
void Bubble::ownerMouseMoved(uintptr_t owner, const Point* p) {
    // A copy: the walk stays valid whatever a hide leads to.
    const std::vector<Bubble*> live = liveBubbles();
    for (Bubble* b : live)
        if (!b->tracking_ && b->owner_ == owner && b->isShown() &&
            (!p || !(p->x >= b->toolRect_.left && p->x < b->toolRect_.right && p->y >= b->toolRect_.top &&
                     p->y < b->toolRect_.bottom)))
            b->hide();
}

void Bubble::onDraw(cairo_surface_t* backBuffer, const cairo_region_t*) {
    Sys::Gfx::Context g(backBuffer);
    const double w = g.width(), h = g.height();
    g.setAntialias(false);
    g.setFillColor(gc(backgroundColor_));
    g.drawRect({0, 0, w, h}, Sys::Gfx::DrawStyle::Fill);
    g.setStrokeColor({118, 118, 118, 255});
    g.setLineWidth(1);
    g.drawRect({0, 0, w, h}, Sys::Gfx::DrawStyle::Stroke);
    g.setTextColor(gc(textColor_));
    if (!layout_.title.empty()) {
        if (layout_.icon) drawIcon(g, layout_.iconRect, layout_.icon);
        // The layout may have cut titleRect shorter than the title, so the text is clipped to it;
        // the restore lifts the clip before the text rows are drawn.
        g.save();
        g.setClip(gr(layout_.titleRect));
        g.drawText(layout_.title, titleFont(),
                   {layout_.titleRect.left, layout_.titleRect.top + layout_.titleAscent});
        g.restore();
    }
    // drawText places text by its baseline, hence the ascent added to the top of the first row.
    double y = layout_.textRect.top + layout_.ascent;
    for (const auto& line : layout_.lines) {
        g.drawText(line, textFont(), {layout_.textRect.left, y});
        y += layout_.lineHeight;
    }
    if (layout_.closeBox) {
        const Rect& c = layout_.closeRect;
        g.setAntialias(true);
        g.setStrokeColor({90, 90, 90, 255});
        g.setLineWidth(1.5);
        g.drawLine({c.left + 3.5, c.top + 3.5}, {c.right - 3.5, c.bottom - 3.5});
        g.drawLine({c.right - 3.5, c.top + 3.5}, {c.left + 3.5, c.bottom - 3.5});
    }
    g.flush();
}

bool Bubble::inCloseBox(Sys::Win::Point p) const {
    const Rect& c = layout_.closeRect;
    // The flag has to be tested as well, because closeRect is set only for a layout with a close
    // box.
    return layout_.closeBox && p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom;
}

// The bubble closes on the release: hidden at the press, it would leave the
// rest of the click to whatever window lies under it.
void Bubble::onMouseDown(const Sys::Win::MouseEvent& e) {
    closePressed_ = e.button == Sys::Win::Button::Left && inCloseBox(e.pos);
}

void Bubble::onMouseUp(const Sys::Win::MouseEvent& e) {
    // Press and release must both be the left button inside the box, so dragging off it before
    // letting go cancels the closing.
    const bool close = closePressed_ && e.button == Sys::Win::Button::Left && inCloseBox(e.pos);
    closePressed_ = false;
    if (close) hide();
}

}  // namespace MvUi
