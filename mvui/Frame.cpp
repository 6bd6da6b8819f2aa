/*
 * Runs the root of a view tree and passes work between the views and the platform part that owns
 * the window. Keys climb from the focus view through its parents until one answers, while repaint
 * requests are clipped to the frame and reach the platform when the window is open. A focus change
 * asked for before that is stored, and open applies it. The focus pointers do not keep their view
 * alive, so onViewRemoved has to run for a view that leaves the tree.
 */
#include "mvui/Frame.h"

#include <cmath>
#include <stdexcept>

#include "mvui/Style.h"
#include "mvui/StyleNames.h"

namespace MvUi {

const char kKnobModeProperty[] = "MvUi::KnobBase::knob-mode";

namespace {
FramePlatformFactory platformFactory = nullptr;
// The same number that virtualKeyOf in WindowFrame.cpp gives for Tab; the two must change
// together.
constexpr uint8_t kTabKey = 2;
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
    viewRect = mouseArea = Rect(size.getSize());
    // The root is its own frame and always in a tree: children added to
    // it are attached at once.
    frame = this;
    flags |= kAttached;
}

Frame::~Frame() {
    // The idle list holds bare pointers, so the frame has to leave it before it is gone, or the
    // next tick would call a dead object.
    IdleTask::remove(this);
    removeAll();
    focusView_ = pendingFocus_ = nullptr;
    if (platform_ && platform_->isOpen()) platform_->close();
    flags &= ~uint32_t(kAttached);
}

void Frame::open(void* parent, const Rect& rect) {
    if (!platform_) {
        if (!platformFactory) throw std::runtime_error("Could not open window: no window system");
        platform_.reset(platformFactory());
    }
    const Rect r(rect.getSize());
    platform_->open(*this, parent, r);
    setViewSize(r);
    IdleTask::add(this);
    // Taken out and cleared first; the window is open by now, so setFocusView applies the view
    // instead of storing it again.
    View* pending = pendingFocus_;
    pendingFocus_ = nullptr;
    if (pending) setFocusView(pending);
    invalidRect(viewRect);
}

void Frame::close() {
    IdleTask::remove(this);
    // Must come before the platform closes: on a closed window setFocusView would just store the
    // null, and the old view would not hear that it lost the focus.
    setFocusView(nullptr);
    pendingFocus_ = nullptr;
    setCursor(kCursorDefault);
    if (platform_) platform_->close();
}

void Frame::setSize(double width, double height) {
    // The window gets whole pixels, rounded up, while the view keeps the exact size: 100.2 asks
    // for 101. On refusal the throw comes before the view is changed.
    if (platform_ && platform_->isOpen() && !platform_->resize(int(std::ceil(width)), int(std::ceil(height))))
        throw std::runtime_error("The host refused the window size");
    setViewSize(Rect(0, 0, width, height));
}

void Frame::invalidRect(const Rect& r) {
    if (!isShown()) return;
    Rect clipped = r;
    clipped.intersect(viewRect);
    if (!clipped.isEmpty() && isOpen()) platform_->invalidRect(clipped);
}

int Frame::onKeyDown(const KeyCode& key) {
    // From the focus view up until one answers.
    MvLib::SharedRef<View> v = focusView_;
    while (v && v.get() != this) {
        const int r = v->onKeyDown(key);
        if (r != -1) return r;
        v = v->parent;
    }
    if (key.virtualKey == kTabKey && !key.isControl() && !key.isAlt()) {
        advanceNextFocusView(focusView_, key.isShift());
        return 1;
    }
    return -1;
}

int Frame::onKeyUp(const KeyCode& key) {
    MvLib::SharedRef<View> v = focusView_;
    while (v && v.get() != this) {
        const int r = v->onKeyUp(key);
        if (r != -1) return r;
        v = v->parent;
    }
    return -1;
}

int Frame::onMouseDown(const Point& where, const ButtonState& buttons) {
    mouseCapture = nullptr;
    if (focusView_) focusView_->isTextEntry();
    return ViewPane::onMouseDown(where, buttons);
}

int Frame::doDrag(DropSource* source, const Point&, int) {
    return isOpen() ? platform_->doDrag(source) : 0;
}

bool Frame::advanceNextFocusView(View* old, bool backwards) {
    if (!old) old = focusView_;
    // With no usable starting point the search begins afresh among the frame's own children.
    if (!old || old == this || !old->parent) return ViewPane::advanceNextFocusView(nullptr, backwards);
    MvLib::SharedRef<View> child = old;
    MvLib::SharedRef<ViewContainer> c = old->parent;
    while (c) {
        // For the frame itself the pane's version is called directly, as the override would start
        // this same climb again without end.
        const bool moved = c.get() == this ? ViewPane::advanceNextFocusView(child.get(), backwards)
                                           : c->advanceNextFocusView(child.get(), backwards);
        if (moved) return true;
        if (c.get() == this) {
            // Past the last direct child the focus is cleared, so the next Tab starts the round
            // anew.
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

void Frame::setFocusView(View* view) {
    if (view == focusView_) return;
    if (!isOpen()) {
        pendingFocus_ = view;
        return;
    }
    // Ignores a change that a handler asks for while another is under way. When the running change
    // clears the focus, focusView_ is already null and a handler may still choose a new view.
    if (changingFocus_ && focusView_) return;
    changingFocus_ = true;
    // Handlers may remove either view: hold both.
    MvLib::SharedRef<View> old = focusView_;
    MvLib::SharedRef<View> next = view;
    // Set before any handler runs, so handlers that ask for the focus view get the new one.
    focusView_ = view;
    if (old) {
        if (old->isFocusable()) old->invalidate();
        for (MvLib::SharedRef<ViewContainer> p = old->parent; p; p = p->parent)
            p->notify(old.get(), kMsgOldFocusView);
        old->looseFocus();
    }
    if (next) {
        if (next->isFocusable()) next->invalidate();
        for (MvLib::SharedRef<ViewContainer> p = next->parent; p; p = p->parent)
            p->notify(next.get(), kMsgNewFocusView);
        next->takeFocus();
    }
    changingFocus_ = false;
}

void Frame::onViewRemoved(View* v) {
    if (focusView_ == v) focusView_ = nullptr;
    if (pendingFocus_ == v) pendingFocus_ = nullptr;
    if (dragTarget.get() == v) dragTarget = nullptr;
    if (mouseCapture.get() == v) mouseCapture = nullptr;
}

void Frame::updateNow(View* v) {
    if (!v || !isOpen()) return;
    // Climbs the parents, so what they clip away is not painted.
    v->invalidate();
    // During painting the view is just marked for redraw, since drawing at once would enter paint
    // again.
    if (!painting_) platform_->updateNow();
}

void Frame::paint(DrawContext& context, const Rect& update) {
    painting_ = true;
    // The flag has to fall on an exception too, or updateNow would stop redrawing for good.
    try {
        drawRect(context, update);
    } catch (...) {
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
            type = kCursorDefault;
    }
    cursor_ = type;
    if (platform_) platform_->setCursor(type);
    // False for the default cursor and for any type the switch does not list, as both end up as
    // the default.
    return type != kCursorDefault;
}

void Frame::setProperty(uintptr_t key, uintptr_t value) {
    // A key set to 0 is erased, so reading it afterwards gives the caller's default, which need
    // not be 0.
    if (value == 0)
        properties_.erase(key);
    else
        properties_[key] = value;
}

uintptr_t Frame::getProperty(uintptr_t key, uintptr_t def) const {
    auto it = properties_.find(key);
    return it == properties_.end() ? def : it->second;
}

}  // namespace MvUi
