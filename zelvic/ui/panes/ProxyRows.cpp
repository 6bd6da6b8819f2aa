/*
 * Lends one pane of controls to many rows by counting its uses. The first acquire attaches the
 * pane to a row, which becomes its host; further uses by other rows only load their item through
 * setProxy, and the last release detaches it. Drawing, wheel and tooltip calls hold a use for the
 * length of the call, while a mouse press or the focus may hold one for longer. Rows convert
 * between their parent's coordinates and the pane's, whose origin is the row's top left corner.
 * Each acquire that counted needs one release.
 */
#include "zelvic/ui/panes/ProxyRows.h"

#include "mvui/draw/DrawContext.h"

namespace ZV::Ui {

// The extern declarations in the header give these arrays external linkage. Without them each
// const array would be local to its file, and keys compared by address would not match elsewhere.
const char kProxyRenderKey[] = "proxy_render";
const char kProxyOwnRowKey[] = "proxy_own_row";

using MvUi::Point;
using MvUi::Rect;

namespace {
// Rectangles that don't meet give an empty one, never a negative size: left 0, right 10 against 20
// to 30 yields left 20 and right 20.
Rect intersect(Rect a, const Rect& b) {
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    if (a.right < a.left) a.right = a.left;
    if (a.bottom < a.top) a.bottom = a.top;
    return a;
}
}  // namespace

// ---- The shared pane ------------------------------------------------------

ProxyRowBase* ProxiedPaneBase::host() const {
    // Null while the pane is detached or when its parent is not a row.
    return dynamic_cast<ProxyRowBase*>(getParent());
}

void ProxiedPaneBase::acquire(ProxyRowBase* row) {
    // Such a row adds no use, as the pane can't be attached below a row that is itself detached.
    if (!row || !row->isAttached()) return;
    // The count rises even if the pane is attached already. With row A as host and a count of 1,
    // acquiring for B gives 2 and loads B's item, but A stays the parent.
    if (useCount_++ == 0 && !isAttached()) {
        attached(row);
        setProxy(row);
    } else if (getParent() != row) {
        setProxy(row);
    }
}

void ProxiedPaneBase::release(ProxyRowBase* row) {
    if (useCount_ == 0) return;
    if (--useCount_ == 0 && isAttached()) removed(row ? row : getParent());
}

void ProxiedPaneBase::setProxy(ProxyRowBase* row) {
    // Only records the row; ItemViewProxy extends this to load the row's item. Neither the host
    // nor the count changes.
    currentRow = row;
}

void ProxiedPaneBase::dropFocusFrom(MvUi::View* view) {
    if (!frame) return;
    MvUi::View* f = frame->getFocusView();
    if (f && (f == view || view->isChild(f))) frame->setFocusView(nullptr);
}

// Messages are matched by address, so a sender has to pass the toolkit's own constants. Each
// focused control holds one use of the pane.
int ProxiedPaneBase::notify(MvUi::Notified* sender, const char* message) {
    // The pane stays in the row whose control holds the focus.
    if (sender != this && message == MvUi::kMsgNewFocusView && currentRow) acquire(currentRow);
    if (sender != this && message == MvUi::kMsgOldFocusView) {
        // The base call has to come before the release, which may detach the pane and cut it off
        // from its parent.
        const int r = MvUi::ViewPane::notify(sender, message);
        release(currentRow);
        return r;
    }
    return MvUi::ViewPane::notify(sender, message);
}

void ProxiedPaneBase::invalidRect(const Rect& r) {
    if (isAttached() && isVisible() && getParent())
        getParent()->invalidRect(r.offsetCopy(viewRect.getTopLeft()));
}

Rect& ProxiedPaneBase::getVisibleRect(Rect& out, const Rect& r) {
    out = Rect();
    auto* row = host();
    if (!row) return out;
    Rect visible;
    row->getVisibleArea(visible);
    // The area arrives in the coordinates of the row's parent. For a row at (0, 40) with the pane
    // at its origin, a visible top of 50 becomes 10.
    visible.offset(Point(-row->viewRect.left - viewRect.left, -row->viewRect.top - viewRect.top));
    out = intersect(visible, r);
    return out;
}

bool ProxiedPaneBase::advanceNextFocusView(MvUi::View* oldFocus, bool backwards) {
    ProxyRowBase* row = currentRow;
    // The extra use keeps the pane attached while the focus changes controls. A lone focus use
    // would otherwise drop from 1 to 0 when the old control lets go before the next one takes
    // over.
    acquire(row);
    const bool moved = MvUi::ViewPane::advanceNextFocusView(oldFocus, backwards);
    release(row);
    return moved;
}

// ---- Light rows -------------------------------------------------------------

ProxyRowBase::ProxyRowBase(ProxiedPaneBase* pane) : pane_(pane) {
    static const char16_t marker[] = u"-";
    // Never shown by getTooltip, which returns the text of the control under the mouse instead.
    tooltip = marker;
    setFocusable(true);
}

ProxyRowBase::~ProxyRowBase() = default;

void ProxyRowBase::drawRect(MvUi::DrawContext& context, const Rect& update) {
    if (!pane_) return;
    const Point savedOffset = context.offset;
    const Rect savedClip = context.getClipRect();
    context.setOffset(savedOffset + viewRect.getTopLeft());
    // Update and clip are in the parent's coordinates. For a row at y 100, an update from 90 to
    // 110 is cut to 100 to 110 and becomes 0 to 10.
    Rect u = intersect(update, viewRect).offset(Point(-viewRect.left, -viewRect.top));
    u = intersect(u, pane_->viewRect);
    u = intersect(u, savedClip.offsetCopy(Point(-viewRect.left, -viewRect.top)));
    context.setClipRect(u);
    drawProxy(context, u);
    // The clip was read under the saved offset, so the offset goes back first.
    context.setOffset(savedOffset);
    context.setClipRect(savedClip);
}

void ProxyRowBase::drawProxy(MvUi::DrawContext& context, const Rect& update) {
    // Decides the case: no parent means the pane is borrowed for this drawing, another row means
    // it is on loan from its host, and this row means it lives here.
    MvUi::ViewContainer* previous = pane_->getParent();
    MvUi::Frame* f = getFrame();
    if (!previous)
        pane_->acquire(this);
    else if (previous != this) {
        // Set before the item is loaded and cleared only once the host's item is back, so the
        // controls can tell a guest row's values during both loads.
        if (f) f->setProperty(kProxyRenderKey, reinterpret_cast<uintptr_t>(this));
        pane_->setProxy(this);
    } else if (pane_->currentRow != this) {
        // The host can find another row's item loaded, because release does not restore the
        // previous row.
        pane_->setProxy(this);
    }
    // Kept and put back below, so a nested drawing leaves the outer one's mark intact. The mark
    // stays zero for a pane attached just for this drawing.
    const uintptr_t ownBefore = f ? f->getProperty(kProxyOwnRowKey) : 0;
    if (f) {
        f->setProperty(kProxyOwnRowKey, 0);
        if (previous == this) f->setProperty(kProxyOwnRowKey, 1);
    }
    pane_->drawRect(context, update);
    if (f) {
        f->setProperty(kProxyOwnRowKey, 0);
        if (ownBefore) f->setProperty(kProxyOwnRowKey, ownBefore);
    }
    if (!previous) {
        pane_->release(this);
    } else if (previous != this) {
        if (auto* back = dynamic_cast<ProxyRowBase*>(previous)) pane_->setProxy(back);
        if (f) f->setProperty(kProxyRenderKey, 0);
    }
}

int ProxyRowBase::onMouseDown(const Point& where, const MvUi::ButtonState& buttons) {
    if (!pane_) return 1;
    pane_->acquire(this);
    const int r = pane_->onMouseDown(toPane(where), buttons);
    // On a result of 2 the use is kept and onMouseUp gives it back, so the pane stays bound to
    // this row in between.
    if (r != 2) pane_->release(this);
    return r;
}

int ProxyRowBase::onMouseUp(const Point& where, const MvUi::ButtonState& buttons) {
    if (!pane_ || !serves()) return 1;
    const int r = pane_->onMouseUp(toPane(where), buttons);
    pane_->release(this);
    return r;
}

int ProxyRowBase::onMouseMoved(const Point& where, const MvUi::ButtonState& buttons) {
    if (!pane_ || !serves()) return 1;
    return pane_->onMouseMoved(toPane(where), buttons);
}

bool ProxyRowBase::onWheel(const Point& where, const int& axis, double distance,
                           const MvUi::ButtonState& buttons) {
    if (!pane_) return false;
    // Binding the row first makes the wheel act on this row's item, not on the one loaded before.
    pane_->acquire(this);
    const bool r = pane_->onWheel(toPane(where), axis, distance, buttons);
    pane_->release(this);
    return r;
}

bool ProxyRowBase::onWheel(const Point& where, double distance, const MvUi::ButtonState& buttons) {
    if (!pane_) return false;
    pane_->acquire(this);
    const bool r = pane_->onWheel(toPane(where), distance, buttons);
    pane_->release(this);
    return r;
}

const char16_t* ProxyRowBase::getTooltip(const Point& where, Rect& area) {
    if (!pane_) return nullptr;
    Point local;
    frameToLocal(local, where);
    MvUi::View* child = pane_->getChildAt(local);
    if (!child || !child->tooltip) return nullptr;
    MvUi::ViewContainer* previous = pane_->getParent();
    pane_->acquire(this);
    MvUi::ViewContainer* serving = pane_->getParent();
    const char16_t* text = child->getTooltip(where, area);
    // The pane lived in another row: its rectangle is moved to this one.
    if (serving != this && serving) {
        Point here, there;
        localToFrame(here, Point());
        serving->localToFrame(there, Point());
        // With the host at y 100 and this row at y 140, the area moves down by 40.
        area.offset(here - there);
    }
    pane_->release(this);
    (void)previous;
    return text;
}

Point& ProxyRowBase::getPreferredSize(Point& out) {
    if (!pane_) return out = Point();
    if (!pane_->rowSizeKnown) {
        pane_->computePreferredSize(pane_->rowSize);
        pane_->rowSizeKnown = true;
    }
    return out = pane_->rowSize;
}

void ProxyRowBase::onSizeChanged() {
    MvUi::ViewContainer::onSizeChanged();
    if (!pane_) return;
    const Point size = viewRect.getSize();
    // All rows share the pane, so rows of equal size lay it out once.
    if (pane_->viewRect.getSize() == size) return;
    const Rect r(0, 0, size.x, size.y);
    pane_->viewRect = r;
    pane_->mouseArea = r;
    pane_->onSizeChanged();
    pane_->setDirty(true);
    if (pane_->getParent()) pane_->getParent()->notify(pane_.get(), MvUi::kMsgViewSizeChanged);
}

void ProxyRowBase::removed(MvUi::ViewContainer* p) {
    if (pane_ && hostsPane()) {
        // The focus goes while the pane is still attached, so its use can be released through
        // notify; the loop then gives back what is left.
        pane_->dropFocusFrom(pane_.get());
        while (hostsPane() && pane_->useCount()) pane_->release(this);
        if (pane_->currentRow == this) pane_->currentRow = nullptr;
    } else if (pane_ && pane_->currentRow == this) {
        // Hosted elsewhere, the pane would otherwise keep a pointer to a row that may be deleted.
        pane_->currentRow = nullptr;
    }
    MvUi::View::removed(p);
}

bool ProxyRowBase::isChild(const MvUi::View* view) {
    // Only the host claims the pane's controls, so a focused control belongs to one row at a time.
    return hostsPane() && (view == pane_.get() || pane_->isChild(view));
}

void ProxyRowBase::invalidRect(const Rect& r) {
    if (!isAttached() || !isVisible() || alpha <= 0) return;
    const Rect moved = intersect(r.offsetCopy(viewRect.getTopLeft()), viewRect);
    if (moved.isEmpty()) return;
    if (parent)
        parent->invalidRect(moved);
    else if (frame)
        frame->invalidRect(moved);
}

MvUi::View* ProxyRowBase::getViewAt(const Point&) {
    // Hides the controls from hit testing: the mouse has to reach the row, which binds the pane
    // before passing the event on.
    return nullptr;
}

bool ProxyRowBase::advanceNextFocusView(MvUi::View* oldFocus, bool backwards) {
    if (!pane_) return false;
    // Names the row that the pane's own method then acquires; that call attaches the pane and
    // loads the item if needed.
    pane_->currentRow = this;
    return pane_->advanceNextFocusView(oldFocus, backwards);
}

}  // namespace ZV::Ui
