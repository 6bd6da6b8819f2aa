#include "mvui/panes/SplitPane.h"

#include <algorithm>
#include <cmath>

#include "mvui/skin/Style.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"

namespace MvUi {

namespace {

Rect snapped(const Rect& r) {
    const double left = std::floor(r.left + 0.5), top = std::floor(r.top + 0.5);
    return Rect(left, top, left + std::ceil(r.getWidth()), top + std::ceil(r.getHeight()));
}

void place(View* v, const Rect& r) {
    v->mouseArea = r;
    if (!(v->viewRect == r)) v->setViewSize(r, true, true);
}

}  // namespace

SplitPane::Separator::Separator(uint8_t orientation) : orientation(orientation) {
    typeId = StyleNames::intern(StyleNames::kTypes, "view");
    setStyleClass("separator");
    setTransparent(true);
}

Point& SplitPane::Separator::getPreferredSize(Point& out) {
    out = Point(std::ceil(2 * margins.x + lineWidth), std::ceil(lineWidth + 2 * margins.y));
    return out;
}

void SplitPane::Separator::draw(DrawContext& context) {
    if (background && !isTransparent()) background->draw(context, viewRect, 0, Point(0, 0), 1.0f);
    context.setLineStyle(kLineSolid);
    context.setLineWidth(lineWidth);
    context.setFrameColor(lineColor);
    context.setLineStyle(lineStyle);
    const Point c = viewRect.getCenter();
    Point line[2];
    if (orientation == kStacked) {
        line[0] = Point(viewRect.left + margins.x, c.y);
        line[1] = Point(viewRect.right - margins.x, c.y);
    } else {
        line[0] = Point(c.x, viewRect.top + margins.y);
        line[1] = Point(c.x, viewRect.bottom - margins.y);
    }
    context.drawLines(line, 1);  // one segment
}

int SplitPane::Separator::onMouseDown(const Point& where, const ButtonState& buttons) {
    if ((buttons & 0x1F0) != kLButton) return kMouseNotHandled;
    state |= kDragging;
    pressPoint = where;
    pressRect = viewRect;
    invalidate();
    return onMouseMoved(where, buttons);
}

int SplitPane::Separator::onMouseMoved(const Point& where, const ButtonState&) {
    if (!(state & kDragging)) return kMouseNotHandled;
    if (!(where == pressPoint)) {
        Point corner(pressRect.left, pressRect.top);
        if (orientation == kStacked)
            corner.y += where.y - pressPoint.y;
        else
            corner.x += where.x - pressPoint.x;
        if (auto* pane = dynamic_cast<SplitPane*>(getParent())) pane->moveSeparator(this, corner);
    }
    return kMouseHandledCapture;
}

int SplitPane::Separator::onMouseUp(const Point&, const ButtonState&) {
    if (!(state & kDragging)) return kMouseNotHandled;
    state &= ~uint32_t(kDragging);
    invalidate();
    return kMouseHandledCapture;
}

void SplitPane::Separator::applyStyle(const Style& style) {
    View::applyStyle(style);
    margins = style.margins(Point(2, 2));
    lineStyle = style.lineStyle(kLineSolid);
    lineColor = style.frameColor(Color(127, 127, 127, 255), 0);
    lineWidth = style.frameWidth(1.0);
}

int SplitPane::Separator::onMouseEntered(const Point&, const ButtonState&) {
    state |= kHover;
    invalidate();
    if (frame) frame->setCursor(orientation == kSideBySide ? kCursorHSize : kCursorVSize);
    return kMouseHandledCapture;
}

int SplitPane::Separator::onMouseExited(const Point&, const ButtonState&) {
    state &= ~uint32_t(kHover);
    invalidate();
    if (frame) frame->setCursor(kCursorDefault);
    return kMouseHandledCapture;
}

void SplitPane::Separator::removed(ViewContainer* parent) {
    if ((state & kHover) && frame) frame->setCursor(kCursorDefault);
    View::removed(parent);
}

SplitPane::SplitPane(View* first, View* second, double ratio) : ratio(ratio) {
    typeId = StyleNames::intern(StyleNames::kTypes, "splitpane");
    auto separator = MvLib::makeRef<Separator>(orientation);
    addView(first);
    addView(separator.get());
    addView(second);
    layoutValid = false;
    invalidate();
}

SplitPane* SplitPane::create(View* first, View* second, double ratio) {
    return new SplitPane(first, second, ratio);
}

void SplitPane::setRatio(double r) {
    ratio = r;
    layoutValid = false;
    invalidate();
}

void SplitPane::moveSeparator(Separator* separator, const Point& corner) {
    const Rect& s = separator->viewRect;
    const double room = orientation == kSideBySide ? viewRect.getWidth() - s.getWidth()
                                                   : viewRect.getHeight() - s.getHeight();
    // No room beyond the separator: no ratio means anything, keep the old one.
    if (room <= 0) return;
    ratio = (orientation == kSideBySide ? corner.x : corner.y) / room;
    layoutValid = false;
    invalidate();
}

void SplitPane::saveState(ViewState& state) {
    *state.allocate(tag, 1) = int(ratio * 100);
}

void SplitPane::restoreState(const ViewState& state) {
    const int* first = nullptr;
    const int* end = nullptr;
    if (!state.find(tag, first, end) || end - first < 1) return;
    ratio = first[0] * 0.01;
    // A pane already laid out follows the restored ratio too.
    layoutValid = false;
    invalidate();
}

void SplitPane::layout() {
    if (children.size() < 3) return;
    const double w = viewRect.getWidth(), h = viewRect.getHeight();
    Point p1, p2, s;
    getFirst()->getPreferredSize(p1);
    getSecond()->getPreferredSize(p2);
    getSeparator()->getPreferredSize(s);
    Rect sep;
    if (orientation == kSideBySide) {
        double x = std::max((w - s.x) * ratio, p1.x);
        if (w - (x + s.x) < p2.x) x = w - p2.x - s.x;
        sep = snapped(Rect(x, 0, x + s.x, h));
        place(getFirst(), Rect(0, 0, sep.left, h));
        place(getSecond(), Rect(sep.right, 0, w, h));
        place(getSeparator(), Rect(sep.left, 0, sep.right, h));
    } else {
        double y = std::max((h - s.y) * ratio, p1.y);
        if (h - (y + s.y) < p2.y) y = h - p2.y - s.y;
        sep = snapped(Rect(0, y, w, y + s.y));
        place(getFirst(), Rect(0, 0, w, sep.top));
        place(getSecond(), Rect(0, sep.bottom, w, h));
        place(getSeparator(), Rect(0, sep.top, w, sep.bottom));
    }
}

Point& SplitPane::computePreferredSize(Point& out) {
    Point p1, p2, s;
    getFirst()->getPreferredSize(p1);
    getSecond()->getPreferredSize(p2);
    getSeparator()->getPreferredSize(s);
    if (orientation == kSideBySide)
        out = Point(p1.x + s.x + p2.x, std::max(p1.y, p2.y));
    else
        out = Point(std::max(p1.x, p2.x), p1.y + s.y + p2.y);
    return out;
}

}  // namespace MvUi
