/*
 * Keeps an ordered list of child views and carries drawing, invalidation, input, drags, focus
 * moves and size messages between the parent and those children. A point or rectangle comes in
 * measured in the parent's space, is shifted by the container's top left, and reaches the children
 * in the inner space where their viewRects lie. Changes to the list or style only drop the layout
 * and the cached preferred size; the next drawRect() or getPreferredSize() works them out again. A
 * press may store a child in mouseCapture, which later moves and the release go to, while
 * dragTarget does the same for a drag. Walks that call handlers run over a copy of the list.
 */
#include "mvui/view/ViewContainer.h"

#include <algorithm>

#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"

namespace MvUi {

using MvLib::SharedRef;

ViewContainer::~ViewContainer() {
    removeAll();
    mouseCapture = nullptr;
    dragTarget = nullptr;
}

// Takes off this container's corner, then lets each ancestor take off its own. With this view at
// (10, 5) in a root at (100, 50), frame point (130, 70) becomes (120, 65) and then (20, 15).
Point& ViewContainer::frameToLocal(Point& out, const Point& p) {
    const Point q = p - topLeft();
    if (parent) return parent->frameToLocal(out, q);
    out = q;
    return out;
}

Point& ViewContainer::localToFrame(Point& out, const Point& p) {
    const Point q = p + topLeft();
    if (parent) return parent->localToFrame(out, q);
    out = q;
    return out;
}

Point& ViewContainer::getPreferredSize(Point& out) {
    // A cached size of (0, 0) stands for "not computed", which is how childrenChanged() resets it.
    // A container whose real answer is (0, 0) is therefore measured on every call.
    if (cachedPreferredSize.x == 0 && cachedPreferredSize.y == 0) computePreferredSize(cachedPreferredSize);
    out = cachedPreferredSize;
    return out;
}

Point& ViewContainer::computePreferredSize(Point& out) {
    out = background ? background->getPreferredSize() : Point();
    return out;
}

void ViewContainer::draw(DrawContext& context) {
    drawRect(context, viewRect);
}

void ViewContainer::drawBackgroundRect(DrawContext& context, const Rect&) {
    // Runs before the offset moves to the inner space, so viewRect is still in the context's
    // coordinates. The brush gets the full viewRect, not just the update part, so that it is laid
    // out the same on a partial redraw.
    if (background && !isTransparent()) background->draw(context, viewRect, 0, Point(), 1.0f);
}

namespace {
// Edges that meet count as touching.
bool touches(const Rect& a, const Rect& b) {
    // A child that merely shares an edge with the update passes here; the zero width or height
    // test in drawRect() then drops it.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

void fillRing(DrawContext& context, GraphicsPath& path, Color color) {
    context.setDrawMode(kAntiAliasing);
    context.setFillColor(color);
    // Even-odd filling leaves an area enclosed by two nested outlines empty, so a rectangle plus
    // its grown copy paints just the band between them.
    context.drawGraphicsPath(path, kPathFilledEvenOdd, nullptr);
}

Rect grown(const Rect& r, double by) {
    return Rect(r.left - by, r.top - by, r.right + by, r.bottom + by);
}
}  // namespace

void ViewContainer::drawRect(DrawContext& context, const Rect& update) {
    const bool window = context.windowTarget;
    // The flag is cleared before drawing, so a setDirty(true) made while drawing survives to the
    // next pass. Drawing to something other than the window leaves it set, as the window still
    // needs the update.
    if (window) View::setDirty(false);
    SharedRef<View> focusChild;
    if (frame && frame->showFocusRings) {
        View* f = frame->getFocusView();
        if (f && isDirectChild(f) && f->isShown() && f->isFocusable()) focusChild = f;
    }
    // Must come before the children are walked, because layout() sets the viewRects read below.
    // The flag is set after the call, so a childrenChanged() caused by the layout itself does not
    // force another one.
    if (!layoutValid) {
        layout();
        layoutValid = true;
    }
    drawBackgroundRect(context, update);

    const Point savedOffset = context.offset;
    context.setOffset(savedOffset + topLeft());
    const Point minusTopLeft(-viewRect.left, -viewRect.top);
    // The update is cut to this view and moved to inner space: with viewRect (10, 10, 110, 60), an
    // update of (0, 0, 50, 50) becomes (0, 0, 40, 40).
    Rect u = update;
    u.intersect(viewRect).offset(minusTopLeft);
    // The incoming clip in inner coordinates, found by taking off the offset just set. It is kept
    // apart from c because focus rings may reach beyond the update area, and because it is what
    // gets restored at the end.
    const Rect c0 = context.clipRect.offsetCopy(Point(-context.offset.x, -context.offset.y));
    Rect c = u;
    c.intersect(c0);
    context.setClipRect(c);

    bool focusPending = bool(focusChild);
    // A handler may change the list: walk a copy that holds every child.
    const std::vector<SharedRef<View>> list = children;
    for (const SharedRef<View>& child : list) {
        if (!child->isShown()) continue;
        // A child with its own focus path has the ring painted just before itself, over earlier
        // siblings and under its own drawing. Without a path, or when it wants the ring on top,
        // focusPending stays true and the ring is drawn after the loop.
        if (focusPending && child == focusChild && !child->drawsFocusOnTop()) {
            if (GraphicsPath* path = context.createGraphicsPath()) {
                if (child->getFocusPath(*path)) {
                    focusRingBounds = path->getBounds();
                    if (!focusRingBounds.isEmpty()) {
                        context.setClipRect(c0);
                        fillRing(context, *path, frame->focusColor);
                    }
                    focusPending = false;
                }
                path->release();
            }
        }
        if (!touches(child->viewRect, u)) continue;
        Rect k = child->viewRect;
        k.intersect(c);
        if (k.getWidth() == 0 || k.getHeight() == 0) continue;
        // Only children that really get drawn are marked clean; one skipped above keeps its dirty
        // flag.
        if (window) child->setDirty(false);
        context.setClipRect(k);
        const float savedAlpha = context.globalAlpha;
        // Opacity multiplies down the tree: a child at 0.5 inside a container at 0.5 draws at
        // 0.25. The saved value goes back afterwards so that siblings are not affected.
        context.setGlobalAlpha(savedAlpha * child->alpha);
        child->drawRect(context, u);
        context.setGlobalAlpha(savedAlpha);
    }
    // c0 is measured against the inner offset, so it is put back before the offset is restored.
    context.setClipRect(c0);

    if (focusPending) {
        if (GraphicsPath* path = context.createGraphicsPath()) {
            // The default ring is the band between the child's rectangle and one grown by
            // focusWidth: (10, 10, 50, 30) with width 2 gives an outer edge of (8, 8, 52, 32).
            if (!focusChild->getFocusPath(*path)) {
                const Rect r = focusChild->viewRect;
                if (!r.isEmpty()) {
                    path->addRect(r);
                    path->addRect(grown(r, frame->focusWidth));
                }
            }
            // Remembered so that notify() can invalidate exactly what was painted when the focus
            // leaves.
            focusRingBounds = path->getBounds();
            if (!focusRingBounds.isEmpty()) fillRing(context, *path, frame->focusColor);
            path->release();
        }
    }
    context.setOffset(savedOffset);
}

// A dirty child counts only when some of its area lies inside this container; one moved fully
// outside does not keep the container dirty.
bool ViewContainer::isDirty() {
    if (flags & kDirty) return true;
    const Rect inside(0, 0, viewRect.getWidth(), viewRect.getHeight());
    for (const SharedRef<View>& child : children) {
        if (!child->isShown() || !child->isDirty()) continue;
        Rect overlap = child->viewRect;
        overlap.intersect(inside);
        if (overlap.getWidth() > 0 && overlap.getHeight() > 0) return true;
    }
    return false;
}

void ViewContainer::invalidRect(const Rect& r) {
    if (!isShown()) return;
    Rect moved = r.offsetCopy(topLeft());
    moved.intersect(viewRect);
    if (!moved.isEmpty()) passInvalid(moved);
}

// A container that is dirty itself reports its whole rectangle and skips the children, since that
// area covers them. Otherwise each dirty child reports its own part. Being hidden answers true
// without reporting anything.
bool ViewContainer::invalid() {
    if (!isShown()) return true;
    if (flags & kDirty) {
        View::setDirty(false);
        passInvalid(viewRect);
        return true;
    }
    bool any = false;
    const std::vector<SharedRef<View>> list = children;
    for (const SharedRef<View>& child : list)
        if (child->isDirty() && child->isShown() && child->invalid()) any = true;
    return any;
}

Rect& ViewContainer::getVisibleRect(Rect& out, const Rect& r) {
    out = r.offsetCopy(topLeft());
    out.intersect(viewRect);
    if (frame != this) {
        // Each ancestor clips the rectangle and hands it back in its own inner space, which is the
        // space of this viewRect, so one shift below finishes the job. The copy is needed because
        // out is written while the argument is still being read.
        if (parent)
            parent->getVisibleRect(out, Rect(out));
        else if (frame)
            frame->getVisibleRect(out, Rect(out));
    }
    out.offset(Point(-viewRect.left, -viewRect.top));
    return out;
}

void ViewContainer::applyStyle(const Style& style) {
    View::applyStyle(style);
    childrenChanged();
}

void ViewContainer::looseFocus() {
    const std::vector<SharedRef<View>> list = children;
    for (const SharedRef<View>& child : list) child->looseFocus();
}

void ViewContainer::takeFocus() {
    const std::vector<SharedRef<View>> list = children;
    for (const SharedRef<View>& child : list) child->takeFocus();
}

void ViewContainer::removed(ViewContainer* p) {
    // The guard makes a repeated call harmless. Children are told first, while this container is
    // still attached, and the container leaves last; attached() goes the other way round.
    if (!isAttached()) return;
    const std::vector<SharedRef<View>> list = children;
    for (const SharedRef<View>& child : list) child->removed(this);
    View::removed(p);
}

void ViewContainer::attached(ViewContainer* p) {
    // Throws when already attached, before any child has been touched.
    View::attached(p);
    const std::vector<SharedRef<View>> list = children;
    for (const SharedRef<View>& child : list) child->attached(this);
}

bool ViewContainer::isChild(const View* v) {
    if (!v) return false;
    for (const SharedRef<View>& child : children)
        if (child.get() == v || child->isChild(v)) return true;
    return false;
}

View* ViewContainer::getChildByTag(int t) {
    for (const SharedRef<View>& child : children)
        if (child->tag == t) return child.get();
    return nullptr;
}

// All direct children are tried before any is searched deeper, so a direct child wins over a
// nested view with the same tag.
View* ViewContainer::findChildByTag(int t) {
    if (View* v = getChildByTag(t)) return v;
    for (const SharedRef<View>& child : children)
        if (View* v = child->findChildByTag(t)) return v;
    return nullptr;
}

View* ViewContainer::getChildAt(const Point& p) {
    const Point q = inner(p);
    // Walks from the last child, which is drawn on top, and tests mouseArea rather than viewRect.
    // Disabled children are found too, unlike in candidate().
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->isShown() && (*it)->mouseArea.pointInside(q)) return it->get();
    return nullptr;
}

View* ViewContainer::getViewAt(const Point& p) {
    View* child = getChildAt(p);
    if (!child) return nullptr;
    View* deeper = child->getViewAt(inner(p));
    return deeper ? deeper : child;
}

bool ViewContainer::forEachChild(const std::function<bool(View*)>& fn) {
    const std::vector<SharedRef<View>> list = children;
    for (const SharedRef<View>& child : list)
        if (fn(child.get())) return true;
    return false;
}

int ViewContainer::notify(Notified* sender, const char* message) {
    // Messages are compared by address, so a sender must pass the shared constant itself, not a
    // string with equal text. For this message the sender must be a View, because it is cast
    // without a check.
    if (message == kMsgNewFocusView) {
        auto* child = static_cast<View*>(sender);
        if (frame && frame->showFocusRings && isDirectChild(child))
            invalidRect(grown(child->viewRect, frame->focusWidth));
        return 0;
    }
    if (message == kMsgOldFocusView) {
        if (!focusRingBounds.isEmpty()) invalidRect(focusRingBounds);
        focusRingBounds = Rect();
        return 0;
    }
    if (message == kMsgViewSizeChanged) {
        if (!isShown()) return 0;
        childrenChanged();
        return 1;
    }
    if (message == kMsgRecomputeSize) {
        // A hidden container keeps its layout and only hands the message up. A shown one drops its
        // layout first, so every shown container on the way up is laid out again, and the topmost
        // one asks for the redraw.
        if (!isShown()) {
            if (parent) parent->notify(sender, message);
            return 0;
        }
        childrenChanged();
        if (parent)
            parent->notify(sender, message);
        else
            invalidate();
        return 1;
    }
    return 0;
}

// ---- Children -------------------------------------------------------------------

bool ViewContainer::addView(View* v) {
    return insertView(v, nullptr);
}

bool ViewContainer::insertView(View* v, View* before) {
    if (!v || v->isAttached()) return false;
    auto at = children.end();
    if (before) {
        at = std::find_if(children.begin(), children.end(),
                          [before](const SharedRef<View>& c) { return c.get() == before; });
        if (at == children.end()) return false;
    }
    children.insert(at, SharedRef<View>(v));
    childrenChanged();
    // The child is in the list before it is attached, and is invalidated only afterwards, because
    // an unattached view passes no rectangle on. In an unattached container the child waits for
    // the container's own attached().
    if (isAttached()) {
        v->attached(this);
        v->invalidate();
    }
    return true;
}

bool ViewContainer::replaceView(View* v, View* old) {
    // The new view goes in just before the old one, so it takes over its place in the drawing
    // order. If the insert is refused, the old view stays. A null old view simply means append.
    if (!insertView(v, old)) return false;
    removeView(old);
    return true;
}

bool ViewContainer::removeView(View* v) {
    if (!v) return false;
    // Cleared first, so that nothing more of a running press or drag is sent to the view being
    // removed.
    if (mouseCapture.get() == v) mouseCapture = nullptr;
    if (dragTarget.get() == v) dragTarget = nullptr;
    auto it = std::find_if(children.begin(), children.end(),
                           [v](const SharedRef<View>& c) { return c.get() == v; });
    if (it == children.end()) return false;
    // Keep it alive through removed() and the erase.
    SharedRef<View> hold = *it;
    if (v->isAttached()) v->removed(this);
    // Searched again because removed() may have changed the list, which would make the earlier
    // iterator invalid.
    it = std::find_if(children.begin(), children.end(),
                      [v](const SharedRef<View>& c) { return c.get() == v; });
    if (it != children.end()) children.erase(it);
    childrenChanged();
    return true;
}

void ViewContainer::removeAll() {
    mouseCapture = nullptr;
    dragTarget = nullptr;
    // The copy keeps the children alive until the function ends, even after the list has been
    // cleared.
    const std::vector<SharedRef<View>> list = children;
    for (const SharedRef<View>& child : list)
        if (child->isAttached()) child->removed(this);
    children.clear();
    childrenChanged();
}

bool ViewContainer::isDirectChild(const View* v) const {
    for (const SharedRef<View>& child : children)
        if (child.get() == v) return true;
    return false;
}

// ---- Dispatch -------------------------------------------------------------------

bool ViewContainer::candidate(View* child, const Point& q, const ButtonState& buttons) {
    return child->isShown() && child->acceptsMouse() && child->hitTest(q, buttons);
}

bool ViewContainer::hitsChild(const Point& p, const ButtonState& buttons) {
    const Point q = inner(p);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (candidate(it->get(), q, buttons)) return true;
    return false;
}

int ViewContainer::onMouseDown(const Point& p, const ButtonState& buttons) {
    const Point q = inner(p);
    // The copy holds every child, so a handler may remove its own view or
    // its siblings while the walk goes on below it.
    const std::vector<SharedRef<View>> list = children;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        View* child = it->get();
        if (!candidate(child, q, buttons)) continue;
        if (child->modifierClicked(buttons)) return 1;
        // Focus moves before the press is delivered, so the child already has it in its handler,
        // whatever that handler returns.
        if (child->isFocusable() && frame) frame->setFocusView(child);
        const int r = child->onMouseDown(q, buttons);
        if (r == 0 || r == 1) {
            // With result 0 or 1 a transparent child lets the press fall through to the sibling
            // below, while an opaque one ends the walk. Any other result ends it at once.
            if (child->isTransparent()) continue;
            return r;
        }
        // The handler may have removed the child, and a view that has left the list must not be
        // captured.
        if (r == kMouseHandledCapture && isDirectChild(child)) mouseCapture = child;
        return r;
    }
    return 1;
}

int ViewContainer::onMouseUp(const Point& p, const ButtonState& buttons) {
    if (!mouseCapture) return 1;
    // The capture is emptied before the call, so a capture set or cleared inside the handler is
    // not overwritten afterwards. The child's own result is not used.
    SharedRef<View> child = std::move(mouseCapture);
    mouseCapture = nullptr;
    child->onMouseUp(inner(p), buttons);
    return 2;
}

int ViewContainer::onMouseMoved(const Point& p, const ButtonState& buttons) {
    if (!mouseCapture) return 1;
    SharedRef<View> child = mouseCapture;
    if (child->onMouseMoved(inner(p), buttons) == kMouseHandledCapture) return 2;
    // Any answer but a renewed capture ends it, and this child gets no further moves or release.
    // The comparison leaves alone a capture that the handler has changed in the meantime.
    if (mouseCapture == child) mouseCapture = nullptr;
    return 1;
}

bool ViewContainer::onWheel(const Point& p, const int& axis, double distance, const ButtonState& buttons) {
    const Point q = inner(p);
    const std::vector<SharedRef<View>> list = children;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        View* child = it->get();
        if (!child->isShown() || !child->mouseArea.pointInside(q)) continue;
        if (child->acceptsMouse() && child->onWheel(q, axis, distance, buttons)) return true;
        // An opaque child under the pointer stops the wheel even when it is disabled or did not
        // use it; only transparent children let it through to those below.
        if (!child->isTransparent()) return false;
    }
    return false;
}

bool ViewContainer::onWheel(const Point& p, double distance, const ButtonState& buttons) {
    const int axis = kVerticalWheel;
    return onWheel(p, axis, distance, buttons);
}

int ViewContainer::onDragEnter(DragContainer* data, const Point& where) {
    if (!isAttached()) return 0;
    const Point q = inner(where);
    // The old target is left before the new one is entered. The local references keep each child
    // alive during its call even if the handler resets dragTarget. getChildAt() takes the
    // unshifted point, as it does the shift itself.
    if (SharedRef<View> old = dragTarget) old->onDragLeave(data, q);
    dragTarget = getChildAt(where);
    if (SharedRef<View> t = dragTarget) return t->onDragEnter(data, q);
    return 0;
}

int ViewContainer::onDragMove(DragContainer* data, const Point& where) {
    if (!isAttached()) return 0;
    const Point q = inner(where);
    View* under = getChildAt(where);
    // Crossing from one child to another sends a leave and then an enter, and no move in that
    // step. Over empty space the answer is 0.
    if (under != dragTarget.get()) {
        if (SharedRef<View> old = dragTarget) old->onDragLeave(data, q);
        dragTarget = under;
        if (SharedRef<View> t = dragTarget) return t->onDragEnter(data, q);
        return 0;
    }
    if (SharedRef<View> t = dragTarget) return t->onDragMove(data, q);
    return 0;
}

void ViewContainer::onDragLeave(DragContainer* data, const Point& where) {
    if (!isAttached()) return;
    SharedRef<View> old = std::move(dragTarget);
    dragTarget = nullptr;
    if (old) old->onDragLeave(data, inner(where));
}

int ViewContainer::onDrop(DragContainer* data, const Point& where) {
    if (!isAttached()) return 0;
    const Point q = inner(where);
    View* under = getChildAt(where);
    if (under != dragTarget.get()) {
        if (SharedRef<View> old = dragTarget) old->onDragLeave(data, q);
        dragTarget = under;
    }
    int result = 0;
    if (SharedRef<View> t = dragTarget) {
        result = t->onDrop(data, q);
        // The target gets a leave after its drop too, so it can clear its drag state in one place.
        // The result returned is still that of onDrop().
        t->onDragLeave(data, q);
    }
    dragTarget = nullptr;
    return result;
}

bool ViewContainer::advanceNextFocusView(View* old, bool backwards) {
    const std::vector<SharedRef<View>> list = children;
    const std::size_t n = list.size();
    // Maps a step in the walking direction to a list index: with three children, backwards step 0
    // is list[2]. An oldIndex of n means that old is null or not a direct child.
    auto at = [&](std::size_t i) { return backwards ? list[n - 1 - i].get() : list[i].get(); };
    std::size_t oldIndex = n;
    for (std::size_t i = 0; old && i < n; ++i)
        if (at(i) == old) oldIndex = i;
    // Starts after old and wraps round to those before it. With children A, B, C and old B,
    // forwards asks C then A, and backwards asks A then C. They get null, as old is not inside
    // them.
    if (oldIndex < n) {
        for (std::size_t i = oldIndex + 1; i < n; ++i)
            if (at(i)->advanceNextFocusView(nullptr, backwards)) return true;
        for (std::size_t i = 0; i < oldIndex; ++i)
            if (at(i)->advanceNextFocusView(nullptr, backwards)) return true;
    }
    // Reached when old is no direct child or none of its siblings took the focus. Passing old down
    // lets a nested container that holds it continue from there.
    for (std::size_t i = 0; i < n; ++i)
        if (at(i)->advanceNextFocusView(old, backwards)) return true;
    return false;
}

// ---- ViewPane -------------------------------------------------------------------

ViewPane::ViewPane(Layout* layout, int expandFlags_)
    : expandFlags(expandFlags_),
      layout_(SharedRef<Layout>::adopt(layout ? layout : FlowLayout::create(9, Point(5.0, 5.0), 5.0))) {
    typeId = StyleNames::intern(StyleNames::kTypes, "pane");
}

ViewPane::~ViewPane() = default;

ViewPane* ViewPane::create(Layout* layout, int expandFlags) {
    return new ViewPane(layout, expandFlags);
}

void ViewPane::applyStyle(const Style& style) {
    // Calls the View form directly and drops the sizes itself; the layout also gets the style,
    // before the next measuring or placing.
    View::applyStyle(style);
    childrenChanged();
    layout_->applyStyle(style);
}

void ViewPane::layout() {
    // The layout gets iterators into the live list, not a copy, so no child may be added or
    // removed while it runs.
    layout_->layout(this, children.begin(), children.end());
}

Point& ViewPane::computePreferredSize(Point& out) {
    // Called through getPreferredSize(), out is the cache itself, so the layout's answer is kept
    // until the next childrenChanged(). Unlike the base form, the pane does not ask the background
    // here.
    return layout_->getPreferredSize(out, this, children.begin(), children.end());
}

}  // namespace MvUi
