/*
 * Scrolls one content view under a viewport and keeps the scroll bars in step. The container's
 * offset is the position that counts: bars reach it through valueChanged, while grabs, flings,
 * drags and makeRectVisible set it and then call updateScrollbars to write the new ratio back.
 * Bars work in shares from 0 to 1, the container in content coordinates. layout decides which bars
 * are shown, sets the viewport and re-applies the offset, so that the same relative place stays in
 * view. Rectangles asked for before the container has a size wait in pendingRect for a layout.
 */
#include "mvui/panes/ScrollPane.h"

#include <algorithm>
#include <cmath>

#include "mvui/draw/Brush.h"
#include "mvui/skin/Style.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"
#include "mvui/view/UiClock.h"

namespace MvUi {

namespace {

double ratio(double offset, double range) {
    return range == 0 ? 0 : offset / range;
}

// A fraction of 1 or more means that everything is shown.
double fraction(double part, double whole) {
    // With whole at 0 a positive part gives infinity and 0 / 0 gives NaN. The first passes the f
    // >= 1 test, the second is unequal to itself, and both end as 0. Callers thus read 0 as
    // "nothing to scroll", not as "nothing visible".
    const double f = part / whole;
    return f >= 1 || !(f == f) ? 0 : f;
}

Rect normalised(Rect r) {
    if (r.top > r.bottom) r.bottom = r.top;
    if (r.left > r.right) r.right = r.left;
    return r;
}

// Compares the masked state as a whole, so a second button held with the middle one makes this
// false and a grab neither starts nor goes on.
bool middleAlone(const ButtonState& b) {
    return (b & kButtonsMask) == kMButton;
}

}  // namespace

// ---- The container -------------------------------------------------------

ScrollPane::ScrollContainer::ScrollContainer(View* content, bool autoscroll) : dragAutoscroll(autoscroll) {
    setTransparent(true);
    if (content) addView(content);
}

ScrollPane::ScrollContainer::~ScrollContainer() {
    releaseTimer();
}

ScrollPane* ScrollPane::ScrollContainer::pane() const {
    return dynamic_cast<ScrollPane*>(parent);
}

// One timer serves both the fling and the drag scrolling, so an earlier one is stopped before it
// is replaced. notify tells the two uses apart by their flags.
void ScrollPane::ScrollContainer::startTimer(unsigned period) {
    releaseTimer();
    timer = MvLib::makeRef<GUITimer>(this, period);
    timer->start();
}

void ScrollPane::ScrollContainer::releaseTimer() {
    if (!timer) return;
    // The member is emptied before stop is called, while the local reference keeps the timer
    // alive. Code that runs during the stop then finds no timer to release a second time.
    MvLib::SharedRef<GUITimer> t = std::move(timer);
    t->stop();
}

Point ScrollPane::ScrollContainer::contentSize() const {
    View* c = getContent();
    return c ? c->viewRect.getSize() : Point();
}

// The offset is rounded to a whole number and then limited: with content 300 wide and a viewport
// of 200, an x of 130.4 becomes 130 and then 100. Taking the maximum with 0 comes last, since
// content smaller than the viewport makes the upper limit negative.
void ScrollPane::ScrollContainer::setScrollOffset(const Point& o, const Point& size) {
    const Rect& vp = viewport();
    double x = std::floor(o.x + 0.5), y = std::floor(o.y + 0.5);
    x = std::max(std::min(x, size.x - vp.getWidth()), 0.0);
    y = std::max(std::min(y, size.y - vp.getHeight()), 0.0);
    offset = Point(x, y);
    // Scrolling moves the container itself: its rectangle shifts left and up by the offset. With
    // the viewport's left edge at 1 and an x of 100, its own left edge is -99.
    const Rect r(vp.left - x, vp.top - y, vp.left - x + size.x, vp.top - y + size.y);
    if (r != viewRect) setViewSize(r, true, false);
    if (isDirty()) invalidate();
}

void ScrollPane::ScrollContainer::setScrollOffset(const Point& o) {
    setScrollOffset(o, contentSize());
}

bool ScrollPane::ScrollContainer::makeRectVisible(const Rect& r) {
    if (!hasSize()) return false;
    const Rect& vp = viewport();
    const Rect visible(offset.x, offset.y, offset.x + vp.getWidth(), offset.y + vp.getHeight());
    Rect c = r;
    // The visibility test uses the part of r inside the content. A rectangle that sticks out past
    // the content's edge could otherwise not count as visible, even when scrolled fully to that
    // edge.
    c.left = std::max(c.left, 0.0);
    c.top = std::max(c.top, 0.0);
    c.right = std::min(c.right, viewRect.getWidth());
    c.bottom = std::min(c.bottom, viewRect.getHeight());
    c = normalised(c);
    if (c.left >= visible.left && c.right <= visible.right && c.top >= visible.top &&
        c.bottom <= visible.bottom)
        return true;
    // Centres r instead of moving by the least distance: a rectangle from 400 to 420 in a viewport
    // 100 high gives 410 - 50 = 360. setScrollOffset then limits the result.
    setScrollOffset(Point(r.left + (r.right - r.left) * 0.5 - vp.getWidth() * 0.5,
                          r.top + (r.bottom - r.top) * 0.5 - vp.getHeight() * 0.5));
    if (ScrollPane* p = pane()) p->updateScrollbars();
    return true;
}

Point ScrollPane::ScrollContainer::getScrollRatio() const {
    const Rect& vp = viewport();
    return Point(ratio(offset.x, viewRect.getWidth() - vp.getWidth()),
                 ratio(offset.y, viewRect.getHeight() - vp.getHeight()));
}

Point ScrollPane::ScrollContainer::getVisibleFraction() const {
    return getFractionOf(viewport());
}

Point ScrollPane::ScrollContainer::getFractionOf(const Rect& r) const {
    const Point size = contentSize();
    return Point(fraction(r.getWidth(), size.x), fraction(r.getHeight(), size.y));
}

Point ScrollPane::ScrollContainer::getMaxOffset() const {
    return getMaxOffsetFor(contentSize());
}

Point ScrollPane::ScrollContainer::getMaxOffsetFor(const Point& size) const {
    return Point(size.x - viewport().getWidth(), size.y - viewport().getHeight());
}

void ScrollPane::ScrollContainer::drawRect(DrawContext& context, const Rect& update) {
    Rect u = update;
    // The container's rectangle has the full size of the content, so without this cut the content
    // would paint over the scroller areas beside the viewport.
    u.intersect(viewport());
    ViewContainer::drawRect(context, u);
}

bool ScrollPane::ScrollContainer::isDirty() {
    if (View::isDirty()) return true;
    View* c = getContent();
    return c && c->isShown() && c->isDirty();
}

Point& ScrollPane::ScrollContainer::computePreferredSize(Point& out) {
    out = Point();
    if (View* c = getContent()) c->getPreferredSize(out);
    return out;
}

// What the outer views leave visible is found in the pane's space and cut to the viewport. Only
// its size is then carried over to content coordinates, starting at the scroll offset, and cut
// with r.
Rect& ScrollPane::ScrollContainer::getVisibleRect(Rect& out, const Rect& r) {
    Rect shown;
    if (parent)
        parent->getVisibleRect(shown, viewRect);
    else if (frame)
        frame->getVisibleRect(shown, viewRect);
    shown.intersect(viewport());
    out = Rect(offset.x, offset.y, offset.x + shown.getWidth(), offset.y + shown.getHeight());
    out.intersect(r);
    return out;
}

int ScrollPane::ScrollContainer::notify(Notified* sender, const char* message) {
    View* content = getContent();
    if (message == kMsgViewSizeChanged && content && sender == content) {
        // The same share of the scrollable distance at the new size.
        const Rect& vp = viewport();
        // Here the content has its new size while viewRect still has the old one, and the ratio
        // must come from the old. An offset of 100 in 400 of content with a viewport of 200 is
        // 0.5; when the content grows to 600, the offset becomes 0.5 * 400 = 200.
        const Point r(ratio(offset.x, viewRect.getWidth() - vp.getWidth()),
                      ratio(offset.y, viewRect.getHeight() - vp.getHeight()));
        const Point size = contentSize();
        setScrollOffset(Point(r.x * (size.x - vp.getWidth()), r.y * (size.y - vp.getHeight())), size);
        return ViewContainer::notify(sender, message);
    }
    if (message == kMsgRecomputeSize && parent) {
        // A new layout of the pane only; the layout around it stays.
        ViewContainer::notify(content, kMsgViewSizeChanged);
        // The call above goes straight to the base class, so this method's own branch for
        // kMsgViewSizeChanged does not run and the offset is left for the pane's layout.
        parent->layoutValid = false;
        invalidate();
        return 1;
    }
    if (message == kMsgTimerFired && timer && sender == timer.get()) {
        if (autoscrolling) {
            timer->setPeriod(200);
            const Rect& vp = viewport();
            // The pointer is in the pane's space; the square around it in the content's.
            const Point at(pointer.x - vp.left + offset.x, pointer.y - vp.top + offset.y);
            // Within 10 of an edge the square reaches past the viewport, and makeRectVisible
            // centres it. With a viewport from 0 to 200, an offset of 0 and the pointer at 195,
            // the square spans 185 to 205 and the offset becomes 95. At the end of the content the
            // square is clipped, counts as visible, and the scrolling stops.
            makeRectVisible(Rect(at.x - 10, at.y - 10, at.x + 10, at.y + 10));
        } else if (grabbing) {
            // Compares the squared speed, so the limit is a speed of 0.1. Each tick moves by 100
            // times the velocity and halves it: a velocity of 1 moves 100, 50, 25 and 12.5, then
            // 0.0625 ends the fling.
            if (velocity.x * velocity.x + velocity.y * velocity.y < 0.01) {
                releaseTimer();
                grabbing = false;
            } else {
                setScrollOffset(Point(offset.x - 100 * velocity.x, offset.y - 100 * velocity.y));
                if (ScrollPane* p = pane()) p->updateScrollbars();
                velocity = Point(velocity.x * 0.5, velocity.y * 0.5);
            }
        }
    }
    return ViewContainer::notify(sender, message);
}

// Children get the press first, and only an answer below kMouseHandledCapture lets a grab begin.
// The new grab also ends a fling that is still running, by dropping its timer and setting the
// velocity to zero.
int ScrollPane::ScrollContainer::onMouseDown(const Point& where, const ButtonState& buttons) {
    const int answer = ViewContainer::onMouseDown(where, buttons);
    if (answer >= kMouseHandledCapture || !middleAlone(buttons)) return answer;
    grabbing = true;
    pointer = where;
    pressTime = uiClockNow();
    velocity = Point();
    releaseTimer();
    if (frame) frame->setCursor(kCursorSizeAll);
    return kMouseHandledCapture;
}

int ScrollPane::ScrollContainer::onMouseMoved(const Point& where, const ButtonState& buttons) {
    if (!grabbing || !middleAlone(buttons)) return ViewContainer::onMouseMoved(where, buttons);
    const Point d(where.x - pointer.x, where.y - pointer.y);
    setScrollOffset(Point(offset.x - d.x, offset.y - d.y));
    if (ScrollPane* p = pane()) p->updateScrollbars();
    // The time counts from the press, not from the last move, and is at least 1 to avoid a
    // division by zero. A clock difference of 100000 gives e = 10; a move of 20 then counts as 2,
    // and its mean with an earlier velocity of 0 is 1.
    const int64_t e = std::max<int64_t>((uiClockNow() - pressTime) / 10000, 1);
    velocity = Point((velocity.x + d.x / double(e)) * 0.5, (velocity.y + d.y / double(e)) * 0.5);
    pointer = where;
    if (frame) frame->setCursor(kCursorSizeAll);
    return kMouseHandledCapture;
}

int ScrollPane::ScrollContainer::onMouseUp(const Point& where, const ButtonState& buttons) {
    if (!grabbing) return ViewContainer::onMouseUp(where, buttons);
    if (frame) frame->setCursor(kCursorDefault);
    // A slow release ends the grab at once. For a fling grabbing stays true, because the timer
    // branch in notify needs it and clears it when the movement has died down.
    if (velocity.x * velocity.x + velocity.y * velocity.y < 0.01) {
        grabbing = false;
        return kMouseHandledCapture;
    }
    velocity = Point(velocity.x * 4, velocity.y * 4);
    startTimer(50);
    return kMouseHandledCapture;
}

int ScrollPane::ScrollContainer::onDragMove(DragContainer* data, const Point& where) {
    if (dragAutoscroll && isAttached()) {
        const Rect& vp = viewport();
        const Rect inner(vp.left + 10, vp.top + 10, vp.right - 10, vp.bottom - 10);
        if (inner.pointInsideHalfOpen(where)) {
            autoscrolling = false;
            releaseTimer();
        } else {
            autoscrolling = true;
            // The pointer is stored on each move near the edge, but the timer is started only
            // once. Restarting it would push the first tick back for as long as the pointer keeps
            // moving.
            pointer = where;
            if (!timer) startTimer(500);
        }
    }
    return ViewContainer::onDragMove(data, where);
}

int ScrollPane::ScrollContainer::onDrop(DragContainer* data, const Point& where) {
    releaseTimer();
    autoscrolling = false;
    return ViewContainer::onDrop(data, where);
}

void ScrollPane::ScrollContainer::onDragLeave(DragContainer* data, const Point& where) {
    releaseTimer();
    autoscrolling = false;
    ViewContainer::onDragLeave(data, where);
}

// Reads a bar's value as a share of the scrollable distance: 0.75 with 800 of content in a
// viewport of 200 gives 450. The axis without a matching tag keeps its offset. The bars are not
// updated from here, since the sender already holds the value.
void ScrollPane::ScrollContainer::valueChanged(Control* control) {
    if (!control) return;
    const Rect& vp = viewport();
    const Point size = contentSize();
    Point o = offset;
    if (control->tag == kHorizontalBarTag)
        o.x = control->getValue() * (size.x - vp.getWidth());
    else if (control->tag == kVerticalBarTag)
        o.y = control->getValue() * (size.y - vp.getHeight());
    else
        return;
    setScrollOffset(o, size);
}

// ---- The scroll bar -------------------------------------------------------

ScrollPane::Scrollbar::Scrollbar(ScrollContainer* c, int tag, uint32_t o)
    : Control(c ? static_cast<ControlListener*>(c) : nullptr, tag, 0), orientation(o) {
    typeId = StyleNames::intern(StyleNames::kTypes, "scroller");
    setStyleClass(o == kHorizontal ? "horizontal-scroller" : "vertical-scroller");
    increment = 0.5;
}

ScrollPane::Scrollbar::~Scrollbar() {
    if (timer) timer->stop();
}

ScrollPane::ScrollContainer* ScrollPane::Scrollbar::container() const {
    return dynamic_cast<ScrollContainer*>(listener);
}

double ScrollPane::Scrollbar::containerFraction() const {
    ScrollContainer* c = container();
    if (!c) return visibleFraction;
    const Point f = c->getVisibleFraction();
    return horizontal() ? f.x : f.y;
}

// Leaves the track between the two arrows. With thickness 6 and margins of 2, a vertical bar from
// 0 to 100 is cut to 2 and 98 by the margins and by 8 more at each end for the arrows, giving a
// track from 10 to 90.
void ScrollPane::Scrollbar::onSizeChanged() {
    trackRect = Rect(viewRect.left + margins.x, viewRect.top + margins.y, viewRect.right - margins.x,
                     viewRect.bottom - margins.y);
    if (horizontal()) {
        trackRect.left += thickness + margins.x;
        trackRect.right -= thickness + margins.x;
    } else {
        trackRect.top += margins.y + thickness;
        trackRect.bottom -= margins.y + thickness;
    }
    updateVisibleFraction();
}

void ScrollPane::Scrollbar::updateVisibleFraction() {
    const double f = containerFraction();
    if (f == visibleFraction) return;
    visibleFraction = f;
    setDirty(true);
}

Rect ScrollPane::Scrollbar::getThumbRect() const {
    Rect t = trackRect;
    const double f = visibleFraction <= 0 ? 1 : visibleFraction;
    const double length = horizontal() ? t.getWidth() : t.getHeight();
    // The thumb has a least length, so the value applies to the room it leaves free, not to the
    // whole track. In a track from 10 to 90 a fraction of 0.25 gives a thumb of 20, and a value of
    // 0.5 starts it at 10 + 60 * 0.5 = 40.
    const double thumb = std::max(length * f, 1.5 * thickness);
    const double start = (horizontal() ? t.left : t.top) + (length - thumb) * value;
    if (horizontal()) {
        t.left = start;
        t.right = start + thumb;
    } else {
        t.top = start;
        t.bottom = start + thumb;
    }
    return t;
}

Point& ScrollPane::Scrollbar::getPreferredSize(Point& out) {
    if (horizontal())
        out = Point(2 * (thickness + margins.x) + 1.5 * thickness + 2 * margins.x, thickness + 2 * margins.y);
    else
        out = Point(thickness + 2 * margins.x, 2 * (margins.y + thickness) + 1.5 * thickness + 2 * margins.y);
    return out;
}

// Tests against the stored thumbRect, so a caller has to refresh that first, as the press and
// enter handlers do. The outer margins and the gaps between arrows and track count as track.
uint8_t ScrollPane::Scrollbar::hitPart(const Point& p) const {
    if (thumbRect.pointInsideHalfOpen(p)) return kPartThumb;
    if (p.x < viewRect.left + margins.x || p.x >= viewRect.right - margins.x ||
        p.y < viewRect.top + margins.y || p.y >= viewRect.bottom - margins.y)
        return kPartTrack;
    if (horizontal()) {
        if (p.x < trackRect.left - margins.x) return kPartDecrement;
        if (p.x >= trackRect.right + margins.x) return kPartIncrement;
    } else {
        if (p.y < trackRect.top - margins.y) return kPartDecrement;
        if (p.y >= trackRect.bottom + margins.y) return kPartIncrement;
    }
    return kPartTrack;
}

int ScrollPane::Scrollbar::onMouseDown(const Point& where, const ButtonState& buttons) {
    if ((buttons & kButtonsMask) != kLButton || visibleFraction == 0) return kMouseHandled;
    pressPoint = where;
    thumbRect = getThumbRect();
    dragging = false;
    hoverPart = hitPart(where);
    switch (hoverPart) {
        case kPartTrack:
            if (trackRect.pointInsideHalfOpen(where)) repeatStep = 0.9;
            break;
        case kPartDecrement:
        case kPartIncrement:
            repeatStep = 0.1;
            break;
        case kPartThumb:
            dragging = true;
            return kMouseHandledCapture;
    }
    if (repeatStep == 0) return kMouseHandled;
    if (timer) {
        MvLib::SharedRef<GUITimer> old = std::move(timer);
        old->stop();
    }
    // The first step has to run while timer is empty, because stepRepeat applies its stop
    // conditions only to repeats. The old timer is therefore removed above and the new one made
    // afterwards.
    stepRepeat();
    timer = MvLib::makeRef<GUITimer>(this, 250);
    timer->start();
    return kMouseHandledCapture;
}

int ScrollPane::Scrollbar::notify(Notified* sender, const char* message) {
    if (timer && sender == timer.get() && message == kMsgTimerFired) {
        stepRepeat();
        if (timer) timer->setPeriod(80);
        return 1;
    }
    Control::notify(sender, message);
    return 0;
}

void ScrollPane::Scrollbar::stepRepeat() {
    const Rect t = getThumbRect();
    if (timer) {
        if (hoverPart == kPartThumb) return;
        // A page moves the thumb by less than its own length, so it cannot jump across the press
        // point. In a track of 80 with a fraction of 0.25 and a thumb of 20, it moves 0.9 * 0.25 *
        // 60 = 13.5.
        if (hoverPart == kPartTrack) {
            const Point& p = pressPoint;
            const bool outside =
                p.x < viewRect.left || p.x > viewRect.right || p.y < viewRect.top || p.y > viewRect.bottom;
            // Paging ends where the thumb has reached the pointer.
            if (outside || t.pointInside(p)) return;
        }
    }
    const double direction =
        (horizontal() && pressPoint.x < t.left) || (!horizontal() && pressPoint.y < t.top) ? -1 : 1;
    double n = value + direction * visibleFraction * repeatStep;
    if (n >= 1)
        n = 1;
    else if (n <= 0)
        n = 0;
    if (n == value) return;
    setValue(n);
    notifyValueChanged();
    invalidate();
}

int ScrollPane::Scrollbar::onMouseUp(const Point&, const ButtonState&) {
    if (timer) {
        MvLib::SharedRef<GUITimer> t = std::move(timer);
        t->stop();
    }
    repeatStep = 0;
    thumbRect = getThumbRect();
    return kMouseHandledCapture;
}

int ScrollPane::Scrollbar::onMouseMoved(const Point& where, const ButtonState& buttons) {
    if ((buttons & kButtonsMask) == kLButton) {
        if (!dragging) return kMouseHandledCapture;
        const bool h = horizontal();
        const double travel =
            h ? trackRect.getWidth() - thumbRect.getWidth() : trackRect.getHeight() - thumbRect.getHeight();
        // A thumb that fills its track has nowhere to go.
        if (!(travel > 0)) return kMouseHandledCapture;
        // Takes off the grip inside the thumb before dividing by the free distance. With the track
        // at 10, a travel of 60 and a thumb that started at 40 and was pressed at 45, a pointer at
        // 60 gives (60 - 5 - 10) / 60 = 0.75. thumbRect must stay as it was at the press for this
        // to hold.
        double v = h ? (where.x - (pressPoint.x - thumbRect.left) - trackRect.left) / travel
                     : (where.y - (pressPoint.y - thumbRect.top) - trackRect.top) / travel;
        if (v >= 1)
            v = 1;
        else if (v <= 0)
            v = 0;
        if (v != value) {
            setValue(v);
            notifyValueChanged();
            invalidate();
        }
        return kMouseHandledCapture;
    }
    const uint8_t part = hitPart(where);
    if (part != hoverPart) {
        hoverPart = part;
        setDirty(true);
    }
    return kMouseHandledCapture;
}

int ScrollPane::Scrollbar::onMouseEntered(const Point& where, const ButtonState&) {
    // The value may have changed since the last hover, so the thumb is measured anew. Passing 0
    // for the buttons makes onMouseMoved take its hover path even if a button is held.
    thumbRect = getThumbRect();
    onMouseMoved(where, 0);
    return kMouseNotHandled;
}

int ScrollPane::Scrollbar::onMouseExited(const Point&, const ButtonState&) {
    hoverPart = kPartTrack;
    setDirty(true);
    return kMouseNotHandled;
}

bool ScrollPane::Scrollbar::onWheel(const Point&, const int& axis, double distance,
                                    const ButtonState& buttons) {
    if (!isEnabled() || !isMouseEnabled()) return false;
    double d = distance;
    if (horizontal() && axis == kVerticalWheel) d = -d;
    const double f = containerFraction();
    const double before = value;
    // Shift cuts the step to a tenth: from 0.5, with a fraction of 0.2 and an increment of 0.5, a
    // distance of 1 leads to 0.4, or with Shift to 0.49.
    if (buttons & kShift)
        setValue(value - d * f * double(0.1f) * increment);
    else
        setValue(value - increment * f * d);
    if (value != before) {
        notifyValueChanged();
        invalidate();
    }
    return true;
}

void ScrollPane::Scrollbar::draw(DrawContext& context) {
    // A round cap adds half the thickness beyond the end of a line, so lines are drawn shorter by
    // that much. With thickness 6 a thumb from 40 to 60 is drawn from 43 to 57 and still covers
    // its full length.
    double inset = lineStyle.lineCap == LineStyle::kLineCapRound ? thickness * 0.5 : 0;
    context.setLineWidth(thickness);
    context.setLineStyle(lineStyle);
    context.setDrawMode(kAntiAliasing);
    context.setFrameColor(trackColor);
    const Point c = trackRect.getCenter();
    const bool h = horizontal();
    auto line = [&](double from, double to) {
        if (h) {
            context.moveTo(Point(from, c.y));
            context.lineTo(Point(to, c.y));
        } else {
            context.moveTo(Point(c.x, from));
            context.lineTo(Point(c.x, to));
        }
    };
    if (h)
        line(trackRect.left + inset, trackRect.right - inset);
    else
        line(trackRect.top + inset, trackRect.bottom - inset);
    const Rect t = getThumbRect();
    context.setFrameColor(hoverPart == kPartThumb ? activeColor : frameColor);
    // Round caps longer than the thumb would poke out of its ends.
    if ((h ? t.getWidth() : t.getHeight()) < 2 * inset) {
        context.setLineStyle(kLineSolid);
        inset = 0;
    }
    if (h)
        line(t.left + inset, t.right - inset);
    else
        line(t.top + inset, t.bottom - inset);
    // first is the arrow at the left or top end, second the one at the right or bottom. Their
    // bases lie one margin away from the track, on the same lines at which hitPart separates
    // arrows from track.
    Point first[3], second[3];
    if (h) {
        first[0] = Point(viewRect.left + margins.x, c.y + 0.5);
        first[1] = Point(trackRect.left - margins.x, trackRect.top + 0.5);
        first[2] = Point(trackRect.left - margins.x, trackRect.bottom + 0.5);
        second[0] = Point(viewRect.right - margins.x, c.y + 0.5);
        second[1] = Point(trackRect.right + margins.x, trackRect.top + 0.5);
        second[2] = Point(trackRect.right + margins.x, trackRect.bottom + 0.5);
    } else {
        first[0] = Point(c.x, viewRect.top + margins.y);
        first[1] = Point(trackRect.left, trackRect.top - margins.y);
        first[2] = Point(trackRect.right, trackRect.top - margins.y);
        second[0] = Point(c.x, viewRect.bottom - margins.y);
        second[1] = Point(trackRect.left, trackRect.bottom + margins.y);
        second[2] = Point(trackRect.right, trackRect.bottom + margins.y);
    }
    context.setFillColor(trackColor);
    context.drawPolygon(first, 3, kDrawFilled);
    context.drawPolygon(second, 3, kDrawFilled);
    context.setFillColor(hoverPart == kPartDecrement ? activeColor : frameColor);
    context.drawPolygon(first, 3, kDrawFilled);
    context.setFillColor(hoverPart == kPartIncrement ? activeColor : frameColor);
    context.drawPolygon(second, 3, kDrawFilled);
}

void ScrollPane::Scrollbar::applyStyle(const Style& style) {
    Control::applyStyle(style);
    frameColor = style.frameColor(Color(127, 127, 127, 255), 0);
    Brush* brush = nullptr;
    trackColor = style.getBackground(brush, 0) && brush ? brush->getColor() : Color(0, 0, 0, 255);
    thickness = style.frameWidth(6.0);
    margins = style.margins(Point(2.0, 2.0));
    lineStyle = style.lineStyle(LineStyle(LineStyle::kLineCapRound, LineStyle::kLineJoinMiter));
    activeColor = style.frameColor(Color(255, 255, 255, 255), 1);
    // Thickness and margins shape the track, which would otherwise keep its old place until the
    // next resize.
    onSizeChanged();
}

// ---- The pane -------------------------------------------------------------

ScrollPane::ScrollPane(View* content, uint32_t flags) : styleFlags(flags) {
    typeId = StyleNames::intern(StyleNames::kTypes, "scrollpane");
    auto container = MvLib::makeRef<ScrollContainer>(content, flags & kDragAutoscroll);
    // The container has to be added first, since getScrollContainer takes the front child and
    // casts it without a check.
    addView(container.get());
    // Each bar gets the container as its listener, which is how its value reaches valueChanged.
    // The child lists keep the area and the bar alive once the local references end.
    if (flags & kHorizontalBar) {
        auto area =
            MvLib::SharedRef<ViewPane>::adopt(new ViewPane(FlowLayout::create(0x51, Point(), 2.0), 3));
        area->tag = kHorizontalAreaTag;
        area->setStyleClass("horizontal-scroller-area");
        area->setBackground(&kGreyBrush);
        auto bar = MvLib::makeRef<Scrollbar>(container.get(), kHorizontalBarTag, Scrollbar::kHorizontal);
        area->addView(bar.get());
        addView(area.get());
    }
    if (flags & kVerticalBar) {
        auto area =
            MvLib::SharedRef<ViewPane>::adopt(new ViewPane(StackLayout::create(0x4A, Point(), 2.0), 3));
        area->tag = kVerticalAreaTag;
        area->setStyleClass("vertical-scroller-area");
        area->setBackground(&kGreyBrush);
        auto bar = MvLib::makeRef<Scrollbar>(container.get(), kVerticalBarTag, Scrollbar::kVertical);
        area->addView(bar.get());
        addView(area.get());
    }
}

ScrollPane::~ScrollPane() = default;

ScrollPane::ScrollContainer* ScrollPane::getScrollContainer() const {
    return children.empty() ? nullptr : static_cast<ScrollContainer*>(children.front().get());
}

View* ScrollPane::getContentView() const {
    ScrollContainer* c = getScrollContainer();
    return c ? c->getContent() : nullptr;
}

// The cast is unchecked, so the area tags are reserved: no other kind of child of the pane may use
// them.
ViewPane* ScrollPane::getHorizontalScrollerArea() const {
    if (!(styleFlags & kHorizontalBar)) return nullptr;
    for (const auto& child : children)
        if (child->tag == kHorizontalAreaTag) return static_cast<ViewPane*>(child.get());
    return nullptr;
}

ViewPane* ScrollPane::getVerticalScrollerArea() const {
    if (!(styleFlags & kVerticalBar)) return nullptr;
    for (const auto& child : children)
        if (child->tag == kVerticalAreaTag) return static_cast<ViewPane*>(child.get());
    return nullptr;
}

ScrollPane::Scrollbar* ScrollPane::getHorizontalScrollbar() const {
    ViewPane* a = getHorizontalScrollerArea();
    return a ? dynamic_cast<Scrollbar*>(a->getChildByTag(kHorizontalBarTag)) : nullptr;
}

ScrollPane::Scrollbar* ScrollPane::getVerticalScrollbar() const {
    ViewPane* a = getVerticalScrollerArea();
    return a ? dynamic_cast<Scrollbar*>(a->getChildByTag(kVerticalBarTag)) : nullptr;
}

void ScrollPane::addToHorizontalScrollerArea(View* view) {
    if (ViewPane* a = getHorizontalScrollerArea()) a->addView(view);
}

void ScrollPane::addToVerticalScrollerArea(View* view) {
    if (ViewPane* a = getVerticalScrollerArea()) a->addView(view);
}

Rect ScrollPane::getVisibleArea() const {
    const ScrollContainer* c = getScrollContainer();
    const Rect& vp = c->viewport();
    return Rect(c->offset.x, c->offset.y, c->offset.x + vp.getWidth(), c->offset.y + vp.getHeight());
}

Point ScrollPane::getContainerSize() const {
    return getScrollContainer()->viewRect.getSize();
}

Point ScrollPane::getViewportSize() const {
    return getScrollContainer()->viewport().getSize();
}

void ScrollPane::cacheHorizontalAreaSize() {
    ViewPane* a = getHorizontalScrollerArea();
    if (a && a->cachedPreferredSize.x == 0 && a->cachedPreferredSize.y == 0)
        a->computePreferredSize(a->cachedPreferredSize);
}

void ScrollPane::cacheVerticalAreaSize() {
    ViewPane* a = getVerticalScrollerArea();
    if (a && a->cachedPreferredSize.x == 0 && a->cachedPreferredSize.y == 0)
        a->computePreferredSize(a->cachedPreferredSize);
}

Point ScrollPane::getAvailableContentSize() {
    const double b = styleFlags & kBorder ? 2 : 0;
    Point s(viewRect.getWidth() - 2 * insets.x - b, viewRect.getHeight() - 2 * insets.y - b);
    ViewPane* h = getHorizontalScrollerArea();
    ViewPane* v = getVerticalScrollerArea();
    cacheHorizontalAreaSize();
    cacheVerticalAreaSize();
    if (h)
        s.x = -1.0;
    else if (v)
        s.x -= v->cachedPreferredSize.x;
    if (v)
        s.y = -1.0;
    else if (h)
        s.y -= h->cachedPreferredSize.y;
    return s;
}

// Brings the bars in line after something other than a bar has changed the offset; setScrollOffset
// does not do this itself.
void ScrollPane::updateScrollbars() {
    ScrollContainer* c = getScrollContainer();
    const Point r = c->getScrollRatio();
    for (Scrollbar* bar : {getHorizontalScrollbar(), getVerticalScrollbar()}) {
        if (!bar) continue;
        bar->setValue(bar->horizontal() ? r.x : r.y);
        bar->updateVisibleFraction();
        if (bar->isDirty()) bar->invalidate();
    }
}

void ScrollPane::layout() {
    ScrollContainer* c = getScrollContainer();
    View* content = getContentView();
    if (!c || !content) return;
    const double W = viewRect.getWidth(), H = viewRect.getHeight();
    const double b = styleFlags & kBorder ? 1 : 0;
    const Rect R(insets.x + b, insets.y + b, W - b - insets.x, H - b - insets.y);
    const double iw = R.getWidth(), ih = R.getHeight();
    ViewPane* hArea = getHorizontalScrollerArea();
    ViewPane* vArea = getVerticalScrollerArea();
    Point r;
    if (c->offset.x != 0 || c->offset.y != 0) r = c->getScrollRatio();
    Point pref;
    content->getPreferredSize(pref);
    // Both fractions are taken against the full inner size, before any bar has used up room. A
    // result of 0 means that the content fits along that axis, and with kAutoHideBars its bar is
    // then hidden.
    const double fx = fraction(iw, pref.x), fy = fraction(ih, pref.y);
    const bool autoHide = styleFlags & kAutoHideBars;
    const bool showH = hArea && (!autoHide || fx != 0);
    const bool showV = vArea && (!autoHide || fy != 0);
    cacheHorizontalAreaSize();
    cacheVerticalAreaSize();
    const Point hPref = hArea ? hArea->cachedPreferredSize : Point();
    const Point vPref = vArea ? vArea->cachedPreferredSize : Point();
    const double right = showV ? R.right - vPref.x : R.right;
    const double bottom = showH ? R.bottom - hPref.y : R.bottom;
    const Rect vp(R.left, R.top, right, bottom);
    const double vw = vp.getWidth(), vh = vp.getHeight();
    // Along an axis with a scroller area the content may be larger than the viewport; along one
    // without, it is held to the viewport. An inner size of 300 by 200, a vertical area 14 wide
    // and content that wants 200 by 800 give 286 by 800.
    const double cw = hArea ? std::max(vw, pref.x) : vw;
    const double ch = vArea ? std::max(vh, pref.y) : vh;
    // Covers the case where one bar takes the room that the other axis counted on: content 195
    // high fits an inner height of 200, but a horizontal area 14 high leaves only 186.
    if ((!showV && ch > vh && ih >= ch) || (!showH && cw > vw && iw >= cw)) notify(this, kMsgRecomputeSize);
    const Rect size(0, 0, cw, ch);
    if (c->viewRect != size) c->setViewSize(size, false, false);
    // viewport() reads mouseArea, so this has to be set before setScrollOffset works out its
    // limits. The size is passed along because the content gets its own new rectangle only below.
    c->mouseArea = vp;
    c->setScrollOffset(Point(r.x * (cw - vw), r.y * (ch - vh)), Point(cw, ch));
    content->mouseArea = size;
    // The container already has the new size by now, so a size message from the content leads its
    // notify back to the same offset.
    content->setViewSize(size);
    if (hArea) hArea->setVisible(showH);
    if (vArea) vArea->setVisible(showV);
    if (showH) hArea->setViewSize(Rect(R.left, bottom, right, R.bottom));
    if (showV) vArea->setViewSize(Rect(right, R.top, R.right, bottom));
    updateScrollbars();
    if (pendingRect) {
        // Emptied before use, so that a later layout does not scroll back to the same place. This
        // comes last because it needs the final viewport and content size.
        std::unique_ptr<Rect> pending = std::move(pendingRect);
        c->makeRectVisible(*pending);
    }
}

// Along an axis with a bar the content's wish is left out. With only a vertical area of 14 by 29
// and content of 200 by 800, the result is 214 by 29 before insets and border.
Point& ScrollPane::computePreferredSize(Point& out) {
    out = Point();
    ViewPane* h = getHorizontalScrollerArea();
    ViewPane* v = getVerticalScrollerArea();
    cacheHorizontalAreaSize();
    cacheVerticalAreaSize();
    if (h) out = Point(out.x + h->cachedPreferredSize.x, out.y + h->cachedPreferredSize.y);
    if (v) out = Point(out.x + v->cachedPreferredSize.x, out.y + v->cachedPreferredSize.y);
    Point pref;
    if (View* content = getContentView()) content->getPreferredSize(pref);
    if (!h) out.x += pref.x;
    if (!v) out.y += pref.y;
    out.x += 2 * insets.x;
    out.y += 2 * insets.y;
    if (styleFlags & kBorder) out = Point(out.x + 2, out.y + 2);
    return out;
}

int ScrollPane::getExpandFlags() {
    View* content = getContentView();
    int f = content ? content->getExpandFlags() : 0;
    if (styleFlags & kHorizontalBar) f |= 1;
    if (styleFlags & kVerticalBar) f |= 2;
    return f;
}

void ScrollPane::applyStyle(const Style& style) {
    ViewContainer::applyStyle(style);
    layoutValid = false;
    insets = style.margins(Point(0, 0));
    frameColor = style.frameColor(Color(0, 0, 0, 255), 0);
    double width = 0;
    // Only ever adds the border: a width of 0 leaves one asked for in the constructor in place.
    if (style.getFrameWidth(width, 0) && width != 0) styleFlags |= kBorder;
}

bool ScrollPane::onWheel(const Point& where, const int& axis, double distance, const ButtonState& buttons) {
    // The child views get the wheel first and the bar acts only when they decline. Without a bar
    // for the wheel's axis the answer is false, which leaves the event to others.
    if (ViewContainer::onWheel(where, axis, distance, buttons)) return true;
    Scrollbar* v = getVerticalScrollbar();
    Scrollbar* h = getHorizontalScrollbar();
    if ((styleFlags & kVerticalBar) && v && axis == kVerticalWheel)
        return v->onWheel(where, axis, distance, buttons);
    if ((styleFlags & kHorizontalBar) && h && axis == kHorizontalWheel)
        return h->onWheel(where, axis, distance, buttons);
    return false;
}

void ScrollPane::saveState(ViewState& state) {
    const Rect a = getVisibleArea();
    int* p = state.allocate(tag, 4);
    p[0] = int(a.left);
    p[1] = int(a.top);
    p[2] = int(a.right);
    p[3] = int(a.bottom);
}

// The rectangle waits for a layout, when the sizes are known. With an unchanged viewport, centring
// brings back the old place: 300 to 500 in a height of 200 gives 400 - 100 = 300. Missing or short
// data changes nothing.
void ScrollPane::restoreState(const ViewState& state) {
    const int* first = nullptr;
    const int* end = nullptr;
    if (!state.find(tag, first, end) || end - first < 4) return;
    pendingRect = std::make_unique<Rect>(first[0], first[1], first[2], first[3]);
    layoutValid = false;
}

void ScrollPane::drawBackgroundRect(DrawContext& context, const Rect&) {
    if (background && !isTransparent()) background->draw(context, viewRect, 0, Point(0, 0), 1.0f);
    if (!(styleFlags & kBorder)) return;
    context.setDrawMode(kAliasing);
    context.setFrameColor(frameColor);
    context.setLineWidth(1.0);
    context.drawRect(viewRect, kDrawStroked);
}

void ScrollPane::makeRectVisible(const Rect& r) {
    ScrollContainer* c = getScrollContainer();
    if (c && c->makeRectVisible(r)) return;
    pendingRect = std::make_unique<Rect>(r);
}

int ScrollPane::notify(Notified* sender, const char* message) {
    ScrollContainer* c = getScrollContainer();
    // The container's rectangle changes with layout and scrolling, which the pane's own parts
    // carry out, so its message ends here and does not reach ViewContainer::notify.
    if (message == kMsgViewSizeChanged && sender == c) return 1;
    if (message == kMsgIsScrollView) return 1;
    if (message == kMsgShowView) {
        View* content = getContentView();
        auto* s = dynamic_cast<View*>(sender);
        if (s && content && s != content) {
            // The rectangle is relative to the sender's parent, so the origins of the views in
            // between are added until the content is reached: a top of 10 inside a group at 300
            // gives 310. If the chain ends without meeting the content, p is null and nothing
            // scrolls.
            Rect r = s->viewRect;
            View* p = s->getParent();
            while (p && p != content) {
                r.offset(p->viewRect.getTopLeft());
                p = p->getParent();
            }
            if (p == content) makeRectVisible(r);
        }
    }
    return ViewContainer::notify(sender, message);
}

}  // namespace MvUi
