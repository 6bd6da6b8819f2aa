/*
 * Routes what a window receives into the tree of views and sends repaint, cursor and drag requests
 * back to the platform. Mouse events go to the observers first and then to the views; keys climb
 * from the focus view towards the root. The frame remembers the views under the mouse, in focus,
 * holding the capture and targeted by a drag, and onViewRemoved lets go of them when they leave
 * the tree. Handlers may change the tree while an event runs, so the loops hold their views by
 * counted references. Focus changes take effect only on an open frame; earlier ones wait for open.
 */
#include "mvui/view/Frame.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "mvui/panes/Animation.h"
#include "mvui/panes/TooltipSupport.h"
#include "mvui/skin/Style.h"
#include "mvui/skin/StyleNames.h"

namespace MvUi {

const char kKnobModeProperty[] = "MvUi::KnobBase::knob-mode";

namespace {
// One factory for the whole process. open uses it for a frame that was constructed without a
// platform, and throws when there is none.
FramePlatformFactory platformFactory = nullptr;
constexpr uint8_t kTabKey = 2;
// Shared by every frame: a view reacting to a focus change cannot move
// the focus again.
bool changingFocus = false;

// True when v is inner or one of its ancestors.
bool contains(const View* v, const View* inner) {
    for (const View* p = inner; p; p = p->parent)
        if (p == v) return true;
    return false;
}

Point localOf(View* v, const Point& p) {
    Point out;
    return v->frameToLocal(out, p);
}

ButtonState modifiersOf(const ButtonState& b) {
    return b & (kShift | kAlt | kControl);
}
}  // namespace

void setFramePlatformFactory(FramePlatformFactory factory) {
    platformFactory = factory;
}
FramePlatformFactory framePlatformFactory() {
    return platformFactory;
}

Frame::Frame(const Rect& size, std::unique_ptr<FramePlatform> platform, Layout* layout)
    : ViewPane(layout, 3), platform_(std::move(platform)) {
    typeId = StyleNames::intern(StyleNames::kTypes, "frame");
    // Only the size is taken; the position of the given rectangle is dropped.
    viewRect = mouseArea = Rect(size.getSize());
    // The root is its own frame and always in a tree: children added to
    // it are attached at once.
    frame = this;
    flags |= kAttached;
    selfToken_ = std::make_shared<Frame*>(this);
}

MvLib::SharedRef<Tooltips> Frame::createTooltips(bool tracking, bool closeButton) {
    // Null as long as the frame has no platform, so callers must be ready for that.
    return platform_ ? platform_->createTooltips(*this, tracking, closeButton) : nullptr;
}

Frame::~Frame() {
    // Bubbles that outlive the frame see it gone from here on.
    *selfToken_ = nullptr;
    selfToken_.reset();
    IdleTask::remove(this);
    // Cleared first: a focus change now would hold and release the frame.
    focusView_ = pendingFocus_ = nullptr;
    savedFocus_ = nullptr;
    mouseOver_ = nullptr;
    tooltipSupport_.reset();
    // Running animations end cancelled while their views still stand.
    animator_.reset();
    // Should a removal reach onViewRemoved, it finds no focus, hover or tooltip left to update.
    // The views go before the window closes, so platform_ is still there for them.
    removeAll();
    if (platform_ && platform_->isOpen()) platform_->close();
    flags &= ~uint32_t(kAttached);
}

void Frame::enableTooltips(bool on) {
    if (!on)
        tooltipSupport_.reset();
    else if (!tooltipSupport_)
        tooltipSupport_ = MvLib::SharedRef<TooltipSupport>::adopt(new TooltipSupport(this));
}

Animation::Animator* Frame::getAnimator() {
    // Made at the first request, and again after close has dropped the old one. adopt takes over
    // the reference the new object starts with.
    if (!animator_) animator_ = MvLib::SharedRef<Animation::Animator>::adopt(new Animation::Animator());
    return animator_.get();
}

std::unique_ptr<ModalSession> FramePlatform::beginModalSession() {
    // The answer of a platform that does not override this; it fails with the same text as a frame
    // that is not open.
    throw std::runtime_error("Window not open");
}

int Frame::onDragEnter(DragContainer* data, const Point& where) {
    const int r = ViewPane::onDragEnter(data, where);
    // The views come first, and the frame's own target is asked only when they refuse with 0. If a
    // view answers 2, for a move, the target hears nothing of this call.
    return r == 0 && frameDropTarget ? frameDropTarget->onDragEnter(data, where) : r;
}

int Frame::onDragMove(DragContainer* data, const Point& where) {
    const int r = ViewPane::onDragMove(data, where);
    return r == 0 && frameDropTarget ? frameDropTarget->onDragMove(data, where) : r;
}

int Frame::onDrop(DragContainer* data, const Point& where) {
    const int r = ViewPane::onDrop(data, where);
    return r == 0 && frameDropTarget ? frameDropTarget->onDrop(data, where) : r;
}

void Frame::onDragLeave(DragContainer* data, const Point& where) {
    ViewPane::onDragLeave(data, where);
    // Unlike the other drag calls this one does not depend on the views' answer, as the target may
    // have seen the drag on an earlier move.
    if (frameDropTarget) frameDropTarget->onDragLeave(data, where);
}

void Frame::openOwned(const Rect& rect, Frame* owner, int style) {
    // Set before open, because a modal open returns only when its run has ended. The pointer is
    // not counted and stays until close.
    owner_ = owner;
    open(owner ? owner->nativeWindow() : nullptr, rect, style & ~kWindowChild);
}

std::unique_ptr<ModalSession> Frame::beginModalSession() {
    if (!isOpen()) throw std::runtime_error("Window not open");
    return platform_->beginModalSession();
}

void Frame::open(void* parent, const Rect& rect, int style) {
    style_ = style;
    if (!platform_) {
        if (!platformFactory) throw std::runtime_error("Could not open window: no window system");
        platform_.reset(platformFactory());
    }
    const Rect r(rect.getSize());
    platform_->open(*this, parent, r);
    setViewSize(r);
    IdleTask::add(this);
    View* pending = pendingFocus_;
    pendingFocus_ = nullptr;
    // The platform is open by now, so the focus asked for earlier can take effect. If the window
    // lacks the keyboard focus, setFocusView moves the view on to savedFocus_.
    if (pending) setFocusView(pending);
    invalidRect(viewRect);
    if (style & kWindowModal) {
        // A blocking run returns 0 only for a quit request, which it leaves
        // pending: running again would take it at once forever.
        MvLib::SharedRef<Frame> hold = this;
        // The reference held above keeps the frame alive until the run returns, even if a handler
        // releases the others.
        beginModalSession()->run(true);
    }
}

void Frame::close() {
    IdleTask::remove(this);
    // Must come before the platform closes: on a closed frame setFocusView would only write
    // pendingFocus_, and the old view would get no looseFocus.
    setFocusView(nullptr);
    pendingFocus_ = nullptr;
    setCursor(kCursorDefault);
    mouseOver_ = nullptr;
    dragTarget = nullptr;
    // Running animations end cancelled: one on the frame itself holds the
    // frame, which would then outlive its editor.
    animator_.reset();
    if (platform_) platform_->close();
    owner_ = nullptr;
}

void Frame::setSize(double width, double height) {
    // The window gets whole pixels, rounded up, while the view keeps the exact size: a width of
    // 120.2 asks for 121. A refusal throws before the view has changed.
    if (platform_ && platform_->isOpen() && !platform_->resize(int(std::ceil(width)), int(std::ceil(height))))
        throw std::runtime_error("The host refused the window size");
    setViewSize(Rect(0, 0, width, height));
}

void Frame::invalidRect(const Rect& r) {
    if (!isShown()) return;
    // Clipped to the frame, so an area wholly outside it causes no platform call.
    Rect clipped = r;
    clipped.intersect(viewRect);
    if (!clipped.isEmpty() && isOpen()) platform_->invalidRect(clipped);
}

int Frame::onKeyDown(const KeyCode& key) {
    // From the focus view up until one answers.
    int r = -1;
    // -1 means not handled and passes the key to the parent; another answer ends the climb. Views
    // that do not accept the mouse are skipped. The loop stops before the frame, whose onKeyDown
    // is this very method and would call itself.
    for (MvLib::SharedRef<View> v = focusView_; v && v.get() != this && r == -1; v = v->parent)
        if (v->acceptsMouse()) r = v->onKeyDown(key);
    if (r == -1 && keyboardHook_) r = keyboardHook_->onKeyDown(key, this);
    // Tab moves the focus only after the views and the hook have left it alone, so a view can use
    // Tab itself. When no view takes the focus the answer stays -1, and the key counts as unused.
    if (r == -1 && key.virtualKey == kTabKey) r = advanceNextFocusView(focusView_, key.isShift()) ? 1 : -1;
    return r;
}

int Frame::onKeyUp(const KeyCode& key) {
    int r = -1;
    for (MvLib::SharedRef<View> v = focusView_; v && v.get() != this && r == -1; v = v->parent)
        if (v->acceptsMouse()) r = v->onKeyUp(key);
    if (r == -1 && keyboardHook_) r = keyboardHook_->onKeyUp(key, this);
    return r;
}

int Frame::onMouseDown(const Point& where, const ButtonState& buttons) {
    if (tooltipSupport_ && tooltipSupport_->getState() != TooltipSupport::kIdle) tooltipSupport_->cancel();
    mouseCapture = nullptr;
    if (focusView_) focusView_->isTextEntry();
    int r = 1;
    for (MouseObserver* o : observers_)
        if (o->onMouseDown(this, where, buttons) == kMouseHandledCapture) r = kMouseHandledCapture;
    // r is still 1 unless an observer answered kMouseHandledCapture. In that case the views get no
    // press, though each observer has heard it.
    if (r == 1) r = ViewPane::onMouseDown(where, buttons);
    // Without the keyboard focus no drag may start.
    if (!windowFocused_ && mouseCapture) onMouseUp(where, buttons);
    return r;
}

int Frame::onMouseUp(const Point& where, const ButtonState& buttons) {
    for (MouseObserver* o : observers_) o->onMouseUp(this, where, buttons);
    const int r = ViewPane::onMouseUp(where, buttons);
    // The hover stands still during a capture, so it is brought up to date once the release has
    // been handled. The button bits are masked out, since the views entered now did not get the
    // press.
    updateMouseOver(where, modifiersOf(buttons));
    return r;
}

int Frame::onMouseMoved(const Point& where, const ButtonState& buttons) {
    if (tooltipSupport_) tooltipSupport_->mouseMoved(where);
    updateMouseOver(where, buttons);
    int r = 1;
    for (MouseObserver* o : observers_)
        if (o->onMouseMoved(this, where, buttons) == kMouseHandledCapture) r = kMouseHandledCapture;
    if (r != 1) return r;
    r = ViewPane::onMouseMoved(where, buttons);
    if (r != 1) return r;
    // With no answer so far, the move climbs from the view under the mouse through its parents
    // until one answers kMouseHandledCapture. Otherwise the result is that of the last view asked.
    for (MvLib::SharedRef<View> v = mouseOver_; v && v.get() != this; v = v->parent) {
        r = v->onMouseMoved(localOf(v.get(), where), modifiersOf(buttons));
        if (r == kMouseHandledCapture) break;
    }
    return r;
}

int Frame::onMouseExited(const Point& where, const ButtonState& buttons) {
    if (tooltipSupport_) tooltipSupport_->hideNow();
    // During a capture the hover is kept, so a drag can leave the window and go on.
    if (!mouseCapture) exitAll(where, buttons);
    return 2;
}

bool Frame::onWheel(const Point& where, const int& axis, double distance, const ButtonState& buttons) {
    bool seen = false;
    // The call stands left of the "or", so each observer hears the wheel even after an earlier one
    // has used it.
    for (MouseObserver* o : observers_) seen = o->onWheel(this, where, axis, distance, buttons) || seen;
    if (seen) return true;
    MvLib::SharedRef<View> child = getChildAt(where);
    if (!child) return false;
    const bool r = child->onWheel(where, axis, distance, buttons);
    // Scrolling may have put another view under a mouse that did not move.
    updateMouseOver(where, buttons);
    return r;
}

bool Frame::onWheel(const Point& where, double distance, const ButtonState& buttons) {
    const int axis = kVerticalWheel;
    return onWheel(where, axis, distance, buttons);
}

// Sends exits from the old view outwards, then enters from the outside in, and leaves out the
// ancestors both views share. Going from C inside B inside A to D inside A, C and B are exited and
// D is entered, while A hears nothing. The frame itself counts as no view.
void Frame::updateMouseOver(const Point& where, const ButtonState& buttons) {
    if (mouseCapture) return;
    MvLib::SharedRef<View> next = getViewAt(where);
    if (next == mouseOver_) return;
    if (!next || next.get() == this) {
        exitAll(where, buttons);
        return;
    }
    MvLib::SharedRef<View> old = mouseOver_;
    for (MvLib::SharedRef<View> v = old; v && v.get() != this; v = v->parent) {
        if (contains(v.get(), next.get())) break;
        v->onMouseExited(localOf(v.get(), where), buttons);
        for (MouseObserver* o : observers_) o->onViewExited(v.get(), this);
        if (tooltipSupport_ && tooltipSupport_->getView() == v.get()) tooltipSupport_->restartHoverTimer();
    }
    std::vector<MvLib::SharedRef<View>> entered;
    for (MvLib::SharedRef<View> v = next; v && v.get() != this; v = v->parent) {
        if (old && contains(v.get(), old.get())) break;
        entered.push_back(v);
    }
    // The views were collected from the innermost out, so the reverse order enters a parent before
    // its child.
    for (auto it = entered.rbegin(); it != entered.rend(); ++it) {
        (*it)->onMouseEntered(localOf(it->get(), where), buttons);
        for (MouseObserver* o : observers_) o->onViewEntered(it->get(), this);
    }
    mouseOver_ = next;
    if (tooltipSupport_) tooltipSupport_->viewEntered(next.get());
}

void Frame::exitAll(const Point& where, const ButtonState& buttons) {
    // Taken out of the member first, so a hover update from inside an exit handler does not exit
    // the same views again.
    MvLib::SharedRef<View> v = std::move(mouseOver_);
    mouseOver_ = nullptr;
    for (; v && v.get() != this; v = v->parent) {
        v->onMouseExited(localOf(v.get(), where), buttons);
        for (MouseObserver* o : observers_) o->onViewExited(v.get(), this);
        if (tooltipSupport_ && tooltipSupport_->getView() == v.get()) tooltipSupport_->restartHoverTimer();
    }
}

void Frame::removeObserver(MouseObserver* observer) {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it != observers_.end()) observers_.erase(it);
}

void Frame::onWindowFocusChanged(bool focused) {
    if (focused == windowFocused_) return;
    if (focused) {
        // Set before setFocusView, which would otherwise only store the view in savedFocus_ again.
        windowFocused_ = true;
        if (MvLib::SharedRef<View> saved = std::move(savedFocus_)) {
            savedFocus_ = nullptr;
            setFocusView(saved.get());
        }
        return;
    }
    // Remembered before the focus is cleared, so that the same view gets it back when the window
    // does.
    savedFocus_ = focusView_;
    if (tooltipSupport_) tooltipSupport_->hideNow();
    // No drag survives a focus loss.
    if (mouseCapture) {
        const Point where = platform_ ? platform_->cursorPosition() : Point();
        onMouseUp(where, getButtonState());
    }
    setFocusView(nullptr);
    // Comes last: with the flag already false, setFocusView(nullptr) would overwrite savedFocus_
    // with null and leave the old view in focus.
    windowFocused_ = false;
}

int Frame::doDrag(DropSource* source, const Point&, int) {
    return isOpen() ? platform_->doDrag(source) : 0;
}

// Tries the container of the old view first and then climbs, each time going on from the container
// just exhausted. False means that no further view was found up to the root.
bool Frame::advanceNextFocusView(View* old, bool backwards) {
    if (!old) old = focusView_;
    if (!old || old == this || !old->parent) return ViewPane::advanceNextFocusView(nullptr, backwards);
    MvLib::SharedRef<View> child = old;
    MvLib::SharedRef<ViewContainer> c = old->parent;
    while (c) {
        // For the frame the base version is named outright, since the virtual call would come back
        // to this method.
        const bool moved = c.get() == this ? ViewPane::advanceNextFocusView(child.get(), backwards)
                                           : c->advanceNextFocusView(child.get(), backwards);
        if (moved) return true;
        if (c.get() == this) {
            if (old->parent == this) setFocusView(nullptr);
            return false;
        }
        child = c.get();
        c = c->parent;
    }
    return false;
}

Rect& Frame::getVisibleRect(Rect& out, const Rect& r) {
    out = r;
    out.intersect(viewRect);
    return out;
}

void Frame::applyStyle(const Style& style) {
    ViewPane::applyStyle(style);
    focusColor = style.frameColor(Color(255, 0, 0, 255));
    focusWidth = style.frameWidth(2.0);
}

void Frame::onIdle() {
    invalid();
}

// Moves the focus, or only notes the wish: a closed frame keeps it in pendingFocus_, and a window
// without the keyboard focus in savedFocus_. Otherwise the old view is told before the new one.
void Frame::setFocusView(View* view) {
    if (view == focusView_) return;
    if (!isOpen()) {
        pendingFocus_ = view;
        return;
    }
    // focusView_ already holds the new view while the handlers run, so their calls are ignored.
    // During a change to null it is empty, and a handler can still set a view.
    if (changingFocus && focusView_) return;
    if (!windowFocused_) {
        savedFocus_ = view;
        return;
    }
    changingFocus = true;
    // Handlers may remove either view: hold both.
    MvLib::SharedRef<View> old = focusView_;
    // A view outside a tree cannot hold the focus; asking for one clears the focus instead.
    MvLib::SharedRef<View> next = view && view->isAttached() ? view : nullptr;
    focusView_ = next.get();
    if (old) {
        if (old->isFocusable()) {
            old->invalidate();
            for (MvLib::SharedRef<ViewContainer> p = old->parent; p; p = p->parent)
                p->notify(old.get(), kMsgOldFocusView);
        }
        // Called for a view that is not focusable as well; only the repaint and the messages to
        // its parents depend on that.
        old->looseFocus();
    }
    if (next && next->isFocusable()) {
        next->invalidate();
        for (MvLib::SharedRef<ViewContainer> p = next->parent; p; p = p->parent)
            p->notify(next.get(), kMsgNewFocusView);
        next->takeFocus();
    }
    changingFocus = false;
}

void Frame::onViewRemoved(View* v) {
    // The support's view pointer is plain: forget it with the subtree,
    // under the mouse or not.
    if (tooltipSupport_ && tooltipSupport_->getView() && contains(v, tooltipSupport_->getView()))
        tooltipSupport_->restartHoverTimer();
    if (mouseOver_ && contains(v, mouseOver_.get())) {
        // The removed views get no exit event; the observers hear of them.
        for (MvLib::SharedRef<View> h = mouseOver_; h; h = h->parent) {
            for (MouseObserver* o : observers_) o->onViewExited(h.get(), this);
            if (h.get() == v) break;
        }
        // The hover falls back to the parent of the removed view, so this must run while v still
        // has its parent. The frame is stored as null.
        mouseOver_ = v == this ? nullptr : v->parent;
        if (mouseOver_.get() == this) mouseOver_ = nullptr;
    }
    if (savedFocus_.get() == v) savedFocus_ = nullptr;
    if (pendingFocus_ == v) pendingFocus_ = nullptr;
    if (focusView_ && contains(v, focusView_)) {
        // A proper change, with looseFocus, needs an open frame that is not itself being removed
        // and no change in progress. In the other cases the pointer is just dropped.
        if (isOpen() && v != this && !changingFocus)
            setFocusView(nullptr);
        else
            focusView_ = nullptr;
    }
    if (dragTarget.get() == v) dragTarget = nullptr;
    if (mouseCapture.get() == v) mouseCapture = nullptr;
}

void Frame::updateNow(View* v) {
    if (!v || !isOpen()) return;
    // Climbs the parents, so what they clip away is not painted.
    v->invalidate();
    // During a paint the area is only marked, because an update now would start a second paint
    // inside the first.
    if (!painting_) platform_->updateNow();
}

void Frame::paint(DrawContext& context, const Rect& update) {
    painting_ = true;
    try {
        drawRect(context, update);
    } catch (...) {
        // Without this reset a throwing view would leave updateNow unable to paint at once from
        // then on.
        painting_ = false;
        throw;
    }
    painting_ = false;
}

bool Frame::setCursor(int type) {
    switch (type) {
        case kCursorWait:
        case kCursorHSize:
        case kCursorVSize:
        case kCursorSizeAll:
        case kCursorNESWSize:
        case kCursorNWSESize:
        case kCursorNotAllowed:
        case kCursorHand:
            break;
        default:
            // A type not listed falls back to the default cursor, for which the method returns
            // false.
            type = kCursorDefault;
    }
    cursor_ = type;
    if (platform_) platform_->setCursor(type);
    return type != kCursorDefault;
}

void Frame::setProperty(uintptr_t key, uintptr_t value) {
    if (value == 0)
        properties_.erase(key);
    else
        properties_.emplace(key, value);
}

// Zero is never stored, so a property set to 0 reads back as def, just like one that was never
// set.
uintptr_t Frame::getProperty(uintptr_t key, uintptr_t def) const {
    auto it = properties_.find(key);
    return it == properties_.end() ? def : it->second;
}

}  // namespace MvUi
