/*
 * Zooms a content view in whole steps while holding a chosen point in place. A wheel notch or a
 * button message becomes zoomBy(), which records the old size and visible part and then lets the
 * subclass change its levels in zoom(). The resize made inside that call reaches
 * updateZoomedSize(), which reads the record and scrolls to match. Without a record a resize is a
 * plain one and nothing scrolls.
 */
#include "zelvic/ui/panes/ZoomPane.h"

#include <algorithm>
#include <cmath>

#include "mvui/controls/Button.h"
#include "mvui/view/Frame.h"
#include "mvui/view/ViewContainer.h"

namespace ZV::Ui {

// Messages are told apart by address, not by text, so a sender has to pass these very arrays; an
// equal string from elsewhere matches nothing.
const char kMsgZoomInX[] = "ZoomInX";
const char kMsgZoomInY[] = "ZoomInY";
const char kMsgZoomOutX[] = "ZoomOutX";
const char kMsgZoomOutY[] = "ZoomOutY";

using MvUi::Point;
using MvUi::Rect;

ZoomedView::ZoomRecord::ZoomRecord(ZoomedView& v, const Point& size, const Rect& visible, const Point& a)
    : oldSize(size), oldVisible(visible), anchor(a), view(&v) {
    view->record_ = this;
}

ZoomedView::ZoomRecord::~ZoomRecord() {
    view->record_ = nullptr;
}

ZoomedView::ZoomedView() = default;
ZoomedView::~ZoomedView() = default;

Rect ZoomedView::visiblePart() {
    Rect r;
    if (MvUi::ViewContainer* p = getParent())
        p->getVisibleRect(r, viewRect);
    else if (MvUi::Frame* f = getFrame())
        f->getVisibleRect(r, viewRect);
    return r;
}

void ZoomedView::zoomBy(int dx, int dy, const Point& anchor) {
    // Size and visible part are read before zoom() changes them, and the record stays alive across
    // the resize that zoom() sets off.
    const ZoomRecord record(*this, viewRect.getSize(), visiblePart(), anchor);
    zoom(dx, dy);
}

void ZoomedView::zoomChanged() {
    notify(this, MvUi::kMsgRecomputeSize);
    if (MvUi::Frame* f = getFrame())
        f->updateNow(this);
    else
        setDirty(true);
}

Point ZoomedView::zoomedPoint(const Point& p, const Point& oldSize) {
    // Each axis scales linearly: x 50 in a view once 200 wide and now 400 wide lands at 100. An
    // old side of zero leaves the coordinate as it is, so nothing is divided by zero.
    const Point size = viewRect.getSize();
    return Point(oldSize.x != 0 ? p.x * size.x / oldSize.x : p.x,
                 oldSize.y != 0 ? p.y * size.y / oldSize.y : p.y);
}

void ZoomedView::updateZoomedSize() {
    if (!record_) return;
    const Rect& o = record_->oldVisible;
    const Rect n = visiblePart();
    const Point& a = record_->anchor;
    if (a.x == 0 && a.y == 0) {
        const double sx = (n.left + (n.right - n.left) * 0.5) - (o.left + (o.right - o.left) * 0.5);
        const double sy = (n.top + (n.bottom - n.top) * 0.5) - (o.top + (o.bottom - o.top) * 0.5);
        makeRectVisible(Rect(o.left + sx, o.top + sy, o.right + sx, o.bottom + sy));
    } else {
        const Point p = zoomedPoint(a, record_->oldSize);
        // The anchor keeps its distance from the viewport's edge. With the anchor at 120 and the
        // old left edge at 100 it sits 20 in; doubling the width moves it to 240, so the new left
        // edge is 220.
        const double left = p.x - (a.x - o.left), top = p.y - (a.y - o.top);
        makeRectVisible(Rect(left, top, left + n.getWidth(), top + n.getHeight()));
    }
}

bool ZoomedView::onWheel(const Point& where, const int& axis, double d, const MvUi::ButtonState& buttons) {
    const bool notch = std::fabs(d) >= 1.0;
    if (notch) {
        double fx = axis == MvUi::kVerticalWheel ? 1 : 0, fy = axis == MvUi::kHorizontalWheel ? 1 : 0;
        if (buttons & MvUi::kShift) std::swap(fx, fy);
        if (buttons & MvUi::kControl) fx = fy = 1;
        // A wild distance must not overflow the step count; no level range is that long.
        const double n = std::clamp(d, -1000.0, 1000.0);
        // The cast cuts toward zero: a distance of 2.7 gives two steps.
        zoomBy(int(fx * n), int(fy * n), where);
    }
    const bool handled = onWheel(where, axis == MvUi::kHorizontalWheel ? -d : d, buttons);
    return notch || handled;
}

int ZoomedView::notify(MvUi::Notified* sender, const char* message) {
    if (message == kMsgZoomInX)
        zoomBy(1, 0, Point());
    else if (message == kMsgZoomInY)
        zoomBy(0, 1, Point());
    else if (message == kMsgZoomOutX)
        zoomBy(-1, 0, Point());
    else if (message == kMsgZoomOutY)
        zoomBy(0, -1, Point());
    else if (message == MvUi::kMsgRecomputeSize && getParent())
        getParent()->notify(sender, message);
    return 0;
}

namespace {
using ZoomButton = MvUi::_Kick<MvUi::_BitmapButton>;
}

ZoomScrollPane::ZoomScrollPane(View* content)
    : ScrollPane(content, kHorizontalBar | kVerticalBar | kDragAutoscroll) {
    const struct {
        int tag;
        const char* skinClass;
        bool horizontal;
    } buttons[] = {
        {kZoomOutXTag, "zoom-out-x", true},
        {kZoomInXTag, "zoom-in-x", true},
        {kZoomOutYTag, "zoom-out-y", false},
        {kZoomInYTag, "zoom-in-y", false},
    };
    for (const auto& b : buttons) {
        auto button = ZoomButton::create(this, b.tag);
        button->setStyleClass(b.skinClass);
        // Where the scroller area is missing the button is not added, and the local reference lets
        // it go.
        if (b.horizontal && getHorizontalScrollerArea())
            addToHorizontalScrollerArea(button.get());
        else if (!b.horizontal && getVerticalScrollerArea())
            addToVerticalScrollerArea(button.get());
    }
}

ZoomScrollPane::~ZoomScrollPane() = default;

ZoomScrollPane* ZoomScrollPane::create(View* content) {
    return new ZoomScrollPane(content);
}

void ZoomScrollPane::valueChanged(MvUi::Control* control) {
    if (!control || control->getValue() == 0.0) return;
    // Indexed by tag, so the order must follow the tag enum: tag 2 picks ZoomOutX, which the view
    // turns into zoomBy(-1, 0).
    static const char* const messages[] = {kMsgZoomInX, kMsgZoomInY, kMsgZoomOutX, kMsgZoomOutY};
    if (control->tag < 0 || control->tag > 3) return;
    if (auto* c = getScrollContainer())
        if (View* content = c->getContent()) content->notify(this, messages[control->tag]);
}

}  // namespace ZV::Ui
