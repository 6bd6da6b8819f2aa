/*
 * Supplies the default behaviour of views and ties them to a parent, a frame and the idle updater.
 * attached and removed bracket the time in which a view belongs to a tree; focus, drag, animation
 * and repaint requests check for that first. Changes travel upwards, rectangles through
 * passInvalid and size messages through notify. visit goes downwards and carries the tag search,
 * the deep size message and the saving of state, which ViewState files by tag in one integer
 * array.
 */
#include "mvui/view/View.h"

#include <stdexcept>

#include "mvui/panes/Animation.h"
#include "mvui/skin/Style.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"
#include "mvui/view/ViewContainer.h"

namespace MvUi {

// ---- ViewState ----------------------------------------------------------------

int* ViewState::allocate(int tag, int count) {
    // The record keeps an index because the resize can move the array. The returned pointer is
    // therefore good only until the next allocate. With 3 values stored, a request for 2 records
    // (3, 2) and points at the fourth value.
    const int first = int(values.size());
    records.emplace(tag, std::make_pair(first, count));
    values.resize(values.size() + std::size_t(count < 0 ? 0 : count), 0);
    return values.data() + first;
}

// Gives a half-open range inside the array, and leaves both pointers untouched for an unknown tag.
bool ViewState::find(int tag, const int*& first, const int*& end) const {
    auto it = records.find(tag);
    if (it == records.end()) return false;
    first = values.data() + it->second.first;
    end = first + it->second.second;
    return true;
}

bool ViewState::getInt(int tag, int& out) const {
    const int *first = nullptr, *end = nullptr;
    // A record of zero length has no first value to read, so it counts as missing and out keeps
    // its value.
    if (!find(tag, first, end) || first == end) return false;
    out = *first;
    return true;
}

void ViewState::saveFrom(View* root) {
    if (!root) return;
    // Returning false keeps the walk going; true would end it at the first view. Views with tag 0
    // are passed over, as state is filed by tag.
    root->visit([this](View* v) {
        if (v->savesState() && v->tag != 0) v->saveState(*this);
        return false;
    });
}

void ViewState::restoreTo(View* root) const {
    if (!root) return;
    root->visit([this](View* v) {
        if (v->savesState() && v->tag != 0) v->restoreState(*this);
        return false;
    });
}

// ---- View ---------------------------------------------------------------------

View::View() : typeId(StyleNames::intern(StyleNames::kTypes, "view")) {}

// The copy starts outside any tree: parent and frame are not taken over, and kAttached is masked
// out so that attached accepts it. kWantsIdle does carry over, and the copy is registered when it
// is attached.
View::View(const View& o)
    : BaseObject(),
      DropTarget(),
      IdleTask(),
      background(o.background),
      mouseArea(o.mouseArea),
      alpha(o.alpha),
      tag(o.tag),
      viewRect(o.viewRect),
      flags(o.flags & ~uint32_t(kAttached)),
      typeId(o.typeId),
      classId(o.classId),
      id(o.id) {}

View::~View() {
    if (flags & kWantsIdle) {
        flags &= ~uint32_t(kWantsIdle);
        if (isAttached()) IdleTask::remove(this);
    }
    background = nullptr;
    // The task must never stay with the updater past its view.
    IdleTask::remove(this);
}

// area is written only when there is a tooltip: the visible part of the view, moved by the
// parent's origin in the frame.
const char16_t* View::getTooltip(const Point&, Rect& area) {
    if (tooltip) {
        Rect visible;
        getVisibleArea(visible);
        Point origin;
        if (parent) parent->localToFrame(origin, Point());
        area = visible.offsetCopy(origin);
    }
    return tooltip;
}

// A plain view has no coordinates of its own; its rectangle is in its parent's, so the parent
// converts, and without one the point passes unchanged.
Point& View::frameToLocal(Point& out, const Point& p) {
    if (parent) return parent->frameToLocal(out, p);
    out = p;
    return out;
}

Point& View::localToFrame(Point& out, const Point& p) {
    if (parent) return parent->localToFrame(out, p);
    out = p;
    return out;
}

Point& View::getPreferredSize(Point& out) {
    out = background ? background->getPreferredSize() : Point();
    return out;
}

Point& View::getMinimumSize(Point& out) {
    return getPreferredSize(out);
}
int View::getExpandFlags() {
    return 0;
}

void View::draw(DrawContext& context) {
    if (background && !isTransparent()) background->draw(context, viewRect, 0, Point(), 1.0f);
}

void View::drawRect(DrawContext& context, const Rect&) {
    draw(context);
}
void View::setDirty(bool dirty) {
    setFlag(kDirty, dirty);
}
bool View::isDirty() {
    return flags & kDirty;
}

// r is in the same coordinates as viewRect, which invalidate passes in.
void View::passInvalid(const Rect& r) {
    if (!isAttached() || !isVisible()) return;
    // The frame itself is the end of the chain: its own invalidation reaches
    // the window (a relayout of the whole frame was never repainted).
    if (parent)
        parent->invalidRect(r);
    else if (frame)
        frame->invalidRect(r);
}

void View::invalidRect(const Rect& r) {
    passInvalid(r);
}

int View::onMouseDown(const Point&, const ButtonState&) {
    return 0;
}
int View::onMouseUp(const Point&, const ButtonState&) {
    return 0;
}
int View::onMouseMoved(const Point&, const ButtonState&) {
    return 0;
}
int View::onKeyDown(const KeyCode&) {
    return -1;
}
int View::onKeyUp(const KeyCode&) {
    return -1;
}

int View::doDrag(DropSource* source, const Point& where, int flags_) {
    // Without a frame the answer is -1. Otherwise the point is converted first, since the frame is
    // given its own coordinates.
    if (!isAttached() || !frame) return -1;
    Point p;
    localToFrame(p, where);
    return frame->doDrag(source, p, flags_);
}

// A style without a background clears the present one and the transparent flag, while a style
// without a weight leaves the weight alone.
void View::applyStyle(const Style& style) {
    Brush* brush = nullptr;
    background = style.getBackground(brush, 0) ? brush : nullptr;
    setTransparent(background && background->isTransparent());
    int w = 0;
    if (style.getWeight(w, 0)) setWeight(w);
}

int View::onMouseEntered(const Point&, const ButtonState&) {
    return 0;
}
int View::onMouseExited(const Point&, const ButtonState&) {
    return 0;
}
bool View::hitTest(const Point& where, const ButtonState&) {
    return mouseArea.pointInside(where);
}

// Both axes end in the overload with a single distance; a horizontal 2 arrives there as -2.
bool View::onWheel(const Point& where, const int& axis, double distance, const ButtonState& buttons) {
    return onWheel(where, axis == kHorizontalWheel ? -distance : distance, buttons);
}

bool View::onWheel(const Point&, double, const ButtonState&) {
    return false;
}
void View::onSizeChanged() {}
void View::looseFocus() {}
void View::takeFocus() {}

void View::removed(ViewContainer*) {
    if (!isAttached()) return;
    if (flags & kWantsIdle) IdleTask::remove(this);
    // The frame is told before the fields are cleared, so it still finds the view attached and
    // with its parent. kWantsIdle stays set, and a later attached registers the task again.
    if (frame) frame->onViewRemoved(this);
    flags &= ~uint32_t(kAttached);
    parent = nullptr;
    frame = nullptr;
}

void View::attached(ViewContainer* p) {
    // A view has one parent at a time: it must be removed before it can be attached elsewhere.
    if (isAttached()) throw std::runtime_error("Illegal state");
    parent = p;
    frame = p ? p->frame : nullptr;
    flags |= kAttached;
    if (flags & kWantsIdle) IdleTask::add(this);
}

bool View::isChild(const View*) {
    return false;
}

bool View::invalid() {
    setDirty(false);
    passInvalid(viewRect);
    return true;
}

bool View::drawsFocusOnTop() {
    return false;
}
View* View::getChildByTag(int) {
    return nullptr;
}
View* View::findChildByTag(int) {
    return nullptr;
}
Animation::Animator* View::getAnimator() {
    return isAttached() && frame ? frame->getAnimator() : nullptr;
}

void View::animate(const char* name, Animation::AnimationTarget* effect, Animation::TimingFunction* timing,
                   BaseObject* listener) {
    if (Animation::Animator* a = getAnimator()) a->add(this, name, effect, timing, listener);
}

void View::removeAnimation(const char* name) {
    if (Animation::Animator* a = getAnimator()) a->remove(this, name);
}

int View::removeAllAnimations() {
    Animation::Animator* a = getAnimator();
    return a ? a->removeAll(this) : 0;
}
bool View::getFocusPath(GraphicsPath&) {
    return false;
}

Rect& View::getViewSize(Rect& out) {
    out = viewRect;
    return out;
}

bool View::modifierClicked(const ButtonState&) {
    return false;
}

bool View::advanceNextFocusView(View*, bool) {
    if (isFocusable() && acceptsMouse() && isShown() && frame) {
        frame->setFocusView(this);
        return true;
    }
    return false;
}

bool View::isTextEntry() {
    return false;
}
View* View::getViewAt(const Point&) {
    return nullptr;
}
bool View::forEachChild(const std::function<bool(View*)>&) {
    return false;
}
bool View::hasChildren() {
    return false;
}
void View::saveState(ViewState&) {}
void View::restoreState(const ViewState&) {}

int View::notify(Notified* sender, const char* message) {
    // Messages are compared by address, not by text, so a sender must pass the constant itself. An
    // equal string stored elsewhere would not match.
    if (message == kMsgRecomputeSize && parent) parent->notify(sender, message);
    return 0;
}

void View::setStyleType(const char* name) {
    typeId = StyleNames::intern(StyleNames::kTypes, name);
}

View* View::setStyleClass(const char* name) {
    classId = StyleNames::intern(StyleNames::kClasses, name);
    return this;
}

void View::setId(const char* name) {
    id = StyleNames::intern(StyleNames::kIds, name);
}

void View::setWantsIdle(bool on) {
    const bool was = flags & kWantsIdle;
    setFlag(kWantsIdle, on);
    // A detached view only stores the flag, and attached does the registering.
    if (!isAttached() || was == on) return;
    if (on)
        IdleTask::add(this);
    else
        IdleTask::remove(this);
}

void View::setViewSize(const Rect& r, bool invalidate_, bool alsoMouseArea) {
    // The mouse area is set before the early return, as it can differ from r even when the view's
    // rectangle does not.
    if (alsoMouseArea) mouseArea = r;
    if (r == viewRect) return;
    // Must be read before the new rectangle is stored: the last step uses it to carry out a
    // showView that was waiting for a size.
    const bool hadSize = hasSize();
    viewRect = r;
    onSizeChanged();
    if (invalidate_) setDirty(true);
    if (parent) parent->notify(this, kMsgViewSizeChanged);
    if (!hadSize && (flags & kShowPending)) showView();
}

// Looks for a rectangle whose edges are all zero, not for an empty area: 10, 10, 10, 10 counts as
// a size.
bool View::hasSize() const {
    return !(viewRect.left == 0 && viewRect.top == 0 && viewRect.right == 0 && viewRect.bottom == 0);
}

void View::invalidate() {
    setDirty(false);
    passInvalid(viewRect);
}

Rect& View::getVisibleArea(Rect& out) {
    if (!isAttached()) {
        out = Rect();
        return out;
    }
    if (parent) return parent->getVisibleRect(out, viewRect);
    if (frame && frame != this) return frame->getVisibleRect(out, viewRect);
    // Reached by a view with neither a parent nor another frame to clip it, such as a frame
    // itself.
    out = viewRect;
    return out;
}

void View::updateNow() {
    if (isAttached() && frame)
        frame->updateNow(this);
    else
        setDirty(true);
}

bool View::visit(const std::function<bool(View*)>& fn) {
    // The view comes before its children, and a true from fn skips them and is returned at once.
    if (fn(this)) return true;
    return forEachChild([&fn](View* child) { return child->visit(fn); });
}

View* View::findViewByTag(int t) {
    View* found = nullptr;
    // Stops at the first match, so this view wins over a descendant with the same tag.
    visit([&](View* v) {
        if (v->tag != t) return false;
        found = v;
        return true;
    });
    return found;
}

void View::recomputeSize(bool deep) {
    notify(this, kMsgRecomputeSize);
    if (deep)
        visit([](View* v) {
            // The walk begins with this view again, and the default notify passes the message up,
            // so an ancestor can receive it many times.
            v->notify(v, kMsgRecomputeSize);
            return false;
        });
}

int View::showView() {
    // Without a size the request is only noted, and setViewSize repeats it once there is one.
    if (!hasSize()) {
        flags |= kShowPending;
        return 0;
    }
    flags &= ~uint32_t(kShowPending);
    int answer = 1;
    // Ancestors are told from the inside out, and the outermost one's answer is returned; without
    // a parent it is 1.
    for (ViewContainer* p = parent; p; p = p->parent) answer = p->notify(this, kMsgShowView);
    return answer;
}

void View::makeRectVisible(const Rect& r) {
    for (ViewContainer* p = parent; p; p = p->parent)
        if (p->notify(this, kMsgIsScrollView) == 1) {
            p->makeContentRectVisible(r);
            return;
        }
}

void View::grabFocus() {
    if (isAttached() && frame) frame->setFocusView(this);
}

bool View::hasFocus() {
    if (!isAttached() || !frame) return false;
    View* f = frame->getFocusView();
    // Focus held by a view that isChild accepts counts as this view's own.
    return f && (f == this || isChild(f));
}

}  // namespace MvUi
