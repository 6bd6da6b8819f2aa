/*
 * Holds the view tree and the frame that joins it to a system window. Window events reach the
 * frame through a small listener, update the mouse position and buttons, and then go to a running
 * mouse gesture or down the tree to the view that was hit. Views don't paint at once: they mark
 * themselves dirty, idle() collects their rectangles and invalidates them, and the window's draw
 * event paints the tree clipped to those areas. Each container keeps its children in its own local
 * coordinates, so positions are shifted on the way down. Views are reference counted, and focus
 * and gestures must let go of a view before its last reference does.
 */
#include <cairo.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "sys/gui/Gui.h"
#include "sys/vstgui/VstGui.h"
#include "sys/vstsdk/AEffGUIEditor.h"

namespace VSTGUI {

using Sys::Win::Key;

// Bits with no counterpart here are dropped.
int32_t buttonsOfState(uint32_t s) {
    int32_t b = 0;
    if (s & Sys::Win::kLeftButton) b |= kLButton;
    if (s & Sys::Win::kMiddleButton) b |= kMButton;
    if (s & Sys::Win::kRightButton) b |= kRButton;
    if (s & Sys::Win::kShift) b |= kShift;
    if (s & Sys::Win::kControl) b |= kControl;
    if (s & Sys::Win::kAlt) b |= kAlt;
    if (s & Sys::Win::kDoubleClick) b |= kDoubleClick;
    return b;
}

// A key outside the two ranges and the table leaves virt at 0, and character is filled in for
// Key::Character alone.
vst2::VstKeyCode keyCodeOf(const Sys::Win::KeyEvent& e) {
    vst2::VstKeyCode k{0, 0, 0};
    static const std::pair<Key, uint8_t> table[] = {
        {Key::Backspace, VKEY_BACK},
        {Key::Tab, VKEY_TAB},
        {Key::Clear, VKEY_CLEAR},
        {Key::Return, VKEY_RETURN},
        {Key::Pause, VKEY_PAUSE},
        {Key::Escape, VKEY_ESCAPE},
        {Key::Space, VKEY_SPACE},
        {Key::End, VKEY_END},
        {Key::Home, VKEY_HOME},
        {Key::Left, VKEY_LEFT},
        {Key::Up, VKEY_UP},
        {Key::Right, VKEY_RIGHT},
        {Key::Down, VKEY_DOWN},
        {Key::PageUp, VKEY_PAGEUP},
        {Key::PageDown, VKEY_PAGEDOWN},
        {Key::Select, VKEY_SELECT},
        {Key::Print, VKEY_PRINT},
        {Key::Enter, VKEY_ENTER},
        {Key::PrintScreen, VKEY_SNAPSHOT},
        {Key::Insert, VKEY_INSERT},
        {Key::Delete, VKEY_DELETE},
        {Key::Help, VKEY_HELP},
        {Key::Multiply, VKEY_MULTIPLY},
        {Key::Add, VKEY_ADD},
        {Key::Separator, VKEY_SEPARATOR},
        {Key::Subtract, VKEY_SUBTRACT},
        {Key::Decimal, VKEY_DECIMAL},
        {Key::Divide, VKEY_DIVIDE},
        {Key::NumLock, VKEY_NUMLOCK},
        {Key::ScrollLock, VKEY_SCROLL},
        {Key::Shift, VKEY_SHIFT},
        {Key::Control, VKEY_CONTROL},
        {Key::Alt, VKEY_ALT},
        {Key::Equals, VKEY_EQUALS},
    };
    // Both ranges rely on consecutive values in both enumerations: F5 is four after F1 and becomes
    // VKEY_F1 + 4.
    if (e.key >= Key::Numpad0 && e.key <= Key::Numpad9)
        k.virt = uint8_t(VKEY_NUMPAD0 + (int(e.key) - int(Key::Numpad0)));
    else if (e.key >= Key::F1 && e.key <= Key::F12)
        k.virt = uint8_t(VKEY_F1 + (int(e.key) - int(Key::F1)));
    else
        for (const auto& [key, v] : table)
            if (key == e.key) k.virt = v;
    if (e.key == Key::Character) {
        // The key's own character; text the input method made wins when it is one unit.
        k.character = int32_t(e.character);
        // The limit of 0x20 keeps a control character from replacing the key's own character.
        if (e.text.size() == 1 && e.text[0] >= 0x20) k.character = e.text[0];
    }
    if (e.modifiers & Sys::Win::kShift) k.modifier |= MODIFIER_SHIFT;
    if (e.modifiers & Sys::Win::kAlt) k.modifier |= MODIFIER_ALTERNATE;
    if (e.modifiers & Sys::Win::kControl) k.modifier |= MODIFIER_CONTROL;
    return k;
}

//------------------------------------------------------------------------
CView::CView(const CRect& r) : size(r), mouseableArea(r) {}
CView::~CView() = default;

void CView::draw(CDrawContext*) {
    setDirty(false);
}
void CView::mouse(CDrawContext*, CPoint&, int32_t) {}
bool CView::onWheel(CDrawContext*, const CPoint&, float) {
    return false;
}
bool CView::onDrop(CDragContainer*, const CPoint&) {
    return false;
}
// -1 means the key was not used; the frame counts only a result of 1 as used.
int32_t CView::onKeyDown(vst2::VstKeyCode&) {
    return -1;
}
int32_t CView::onKeyUp(vst2::VstKeyCode&) {
    return -1;
}
void CView::takeFocus(CDrawContext*) {}
void CView::looseFocus(CDrawContext*) {}
bool CView::isTypeOf(const char* name) const {
    return std::strcmp(name, "CView") == 0;
}

// The mouseable area is reset as well, so a special one has to be set again after each resize.
void CView::setViewSize(const CRect& r) {
    size = r;
    mouseableArea = r;
    setDirty();
}

void CView::attached(CViewContainer* p, CFrame* f) {
    parent = p;
    frame = f;
}

void CView::removed() {
    parent = nullptr;
    frame = nullptr;
}

// Adds the origins of the containers above, up to the topmost, whose own position is not counted
// since it is the origin of these coordinates. A view at left 5 in a container at left 20 gives
// 25.
CRect CView::frameRect() const {
    CRect r = size;
    for (const CViewContainer* p = parent; p && p->getParentView(); p = p->getParentView())
        r.offset(p->getViewSize().left, p->getViewSize().top);
    return r;
}

// The reverse walk. The result is in the parent's coordinates, the same ones size uses, so the
// view's own origin is not taken off.
CPoint CView::fromFrame(const CPoint& pt) const {
    CPoint p = pt;
    for (const CViewContainer* c = parent; c && c->getParentView(); c = c->getParentView())
        p.offset(-c->getViewSize().left, -c->getViewSize().top);
    return p;
}

// The bytes are copied and replace any earlier value. A length of 0 is allowed with null data and
// stores an empty attribute, which still counts as present.
bool CView::setAttribute(int32_t id, int32_t n, const void* data) {
    if (n < 0 || (n > 0 && !data)) return false;
    const auto* b = static_cast<const uint8_t*>(data);
    attributes[id].assign(b, b + n);
    return true;
}

// All or nothing: a buffer smaller than the value gets no bytes and outSize stays 0.
// getAttributeSize tells the length needed.
bool CView::getAttribute(int32_t id, int32_t n, void* data, int32_t& outSize) const {
    auto it = attributes.find(id);
    outSize = 0;
    if (it == attributes.end() || !data || n < int32_t(it->second.size())) return false;
    std::memcpy(data, it->second.data(), it->second.size());
    outSize = int32_t(it->second.size());
    return true;
}

bool CView::getAttributeSize(int32_t id, int32_t& outSize) const {
    auto it = attributes.find(id);
    outSize = it == attributes.end() ? 0 : int32_t(it->second.size());
    return it != attributes.end();
}

bool CView::removeAttribute(int32_t id) {
    return attributes.erase(id) != 0;
}

//------------------------------------------------------------------------
CViewContainer::CViewContainer(const CRect& r, CFrame* f, CBitmap* b) : CView(r) {
    frame = f;
    setBackground(b);
}

CViewContainer::~CViewContainer() {
    removeAll(true);
    if (background) background->forget();
}

void CViewContainer::setBackground(CBitmap* b) {
    // The new bitmap is held before the old one is let go, so setting the same bitmap again can't
    // free it in between.
    if (b) b->remember();
    if (background) background->forget();
    background = b;
    setDirty();
}

// No reference is added here. The one dropped when a view is removed with withForget is the
// caller's, which passes to the container. Null and a view already in the list are ignored.
void CViewContainer::addView(CView* v) {
    if (!v || isChild(v)) return;
    views.push_back(v);
    v->attached(this, frame);
    v->setDirty();
}

void CViewContainer::removeView(CView* v, bool withForget) {
    auto it = std::find(views.begin(), views.end(), v);
    if (it == views.end()) return;
    views.erase(it);
    // The view is told first, since forget may destroy it.
    v->removed();
    if (withForget) v->forget();
    // The container itself becomes dirty so that its background is painted over the place the view
    // held.
    CView::setDirty(true);
}

void CViewContainer::removeAll(bool withForget) {
    std::vector<CView*> old;
    // The list is emptied before any view is told, so a view that calls back finds no half-removed
    // children.
    old.swap(views);
    for (CView* v : old) {
        v->removed();
        if (withForget) v->forget();
    }
    CView::setDirty(true);
}

bool CViewContainer::isChild(const CView* v) const {
    return std::find(views.begin(), views.end(), v) != views.end();
}

// The point is in the coordinates of this container's parent, or in frame coordinates for the
// topmost one. The search runs backwards because views added later are drawn over earlier ones. A
// deep search enters containers and gives the container itself when none of its children is hit.
CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
    CPoint p = where;
    if (getParentView()) p.offset(-size.left, -size.top);
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        CView* v = *it;
        if (!v->getMouseableArea().pointInside(p) && !v->getViewSize().pointInside(p)) continue;
        if (deep && v->isContainer()) {
            CView* inner = static_cast<CViewContainer*>(v)->getViewAt(p, true);
            if (inner) return inner;
        }
        return v;
    }
    return nullptr;
}

void CViewContainer::draw(CDrawContext* ctx) {
    drawRect(ctx, getParentView() ? frameRect() : CRect(0, 0, size.width(), size.height()));
}

// r is in frame coordinates at every level. The container shifts it into local ones for itself and
// its plain children, but hands it on unchanged to nested containers, which work out their own
// offset.
void CViewContainer::drawRect(CDrawContext* ctx, const CRect& r) {
    const CPoint saved = ctx->getOffset();
    const CRect mine = getParentView() ? frameRect() : CRect(0, 0, size.width(), size.height());
    ctx->setOffset(CPoint(mine.left, mine.top));
    CRect local = r;
    local.offset(-mine.left, -mine.top);
    const CRect whole(0, 0, size.width(), size.height());
    if (!transparent) {
        if (background && background->isLoaded()) {
            CRect part = local;
            part.bound(whole);
            // The source point equals the local destination, so a partial redraw shows the same
            // pixels in the same place as a full one.
            background->draw(ctx, part, CPoint(part.left, part.top));
        } else {
            ctx->setFillColor(backgroundColor);
            CRect part = local;
            part.bound(whole);
            ctx->fillRect(part);
        }
    }
    for (CView* v : views) {
        if (!v->getViewSize().rectOverlap(local)) continue;
        if (v->isContainer()) {
            ctx->setOffset(saved);
            static_cast<CViewContainer*>(v)->drawRect(ctx, r);
            ctx->setOffset(CPoint(mine.left, mine.top));
        } else {
            v->draw(ctx);
            v->setDirty(false);
        }
    }
    // The base version is called on purpose: the container's own setDirty(false) would also clear
    // children skipped above because they lie outside r, and their redraw would be lost.
    CView::setDirty(false);
    ctx->setOffset(saved);
}

// A disabled view on top swallows the click; nothing under it is tried. The context's offset is
// set to the container's place in the frame, so the child sees the mouse in the same local
// coordinates as p. The caller's point is not changed.
void CViewContainer::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    CView* v = getViewAt(where);
    if (!v || !v->getMouseEnabled()) return;
    CPoint p = where;
    const CPoint saved = ctx->getOffset();
    if (getParentView()) {
        p.offset(-size.left, -size.top);
        const CRect mine = frameRect();
        ctx->setOffset(CPoint(mine.left, mine.top));
    }
    v->mouse(ctx, p, buttons);
    ctx->setOffset(saved);
}

bool CViewContainer::onWheel(CDrawContext* ctx, const CPoint& where, float distance) {
    CView* v = getViewAt(where);
    if (!v || !v->getMouseEnabled()) return false;
    CPoint p = where;
    const CPoint saved = ctx->getOffset();
    if (getParentView()) {
        p.offset(-size.left, -size.top);
        const CRect mine = frameRect();
        ctx->setOffset(CPoint(mine.left, mine.top));
    }
    // The result is kept until the offset is put back, so the caller gets its context as it was.
    const bool used = v->onWheel(ctx, p, distance);
    ctx->setOffset(saved);
    return used;
}

// Unlike clicks and the wheel, a drop also reaches views whose mouse is disabled.
bool CViewContainer::onDrop(CDragContainer* drag, const CPoint& where) {
    CView* v = getViewAt(where);
    if (!v) return false;
    CPoint p = where;
    if (getParentView()) p.offset(-size.left, -size.top);
    return v->onDrop(drag, p);
}

bool CViewContainer::isTypeOf(const char* name) const {
    return std::strcmp(name, "CViewContainer") == 0 || CView::isTypeOf(name);
}

bool CViewContainer::isDirty() const {
    if (dirty) return true;
    for (CView* v : views)
        if (v->isDirty()) return true;
    return false;
}

// Not symmetrical: true marks just the container, which is enough to have it all redrawn, while
// false clears the whole tree below it.
void CViewContainer::setDirty(bool d) {
    dirty = d;
    if (!d)
        for (CView* v : views) v->setDirty(false);
}

// Children added before the container had a frame learn of it here, at every level.
void CViewContainer::attached(CViewContainer* p, CFrame* f) {
    CView::attached(p, f);
    for (CView* v : views) v->attached(this, f);
}

void CViewContainer::removed() {
    // Children lose their parent and frame but stay in the list, and attached() sets both again.
    for (CView* v : views) v->removed();
    CView::removed();
}

// Flags are cleared as rectangles are gathered, so each change is reported once. In kNormalUpdate
// one dirty child makes the whole container a single rectangle; otherwise clean siblings are left
// out and nested containers decide for themselves.
void CViewContainer::collectDirty(std::vector<CRect>& out) {
    if (dirty || (mode == kNormalUpdate && isDirty())) {
        // The whole container: its background is drawn again under everything.
        out.push_back(getParentView() ? frameRect() : CRect(0, 0, size.width(), size.height()));
        setDirty(false);
        return;
    }
    for (CView* v : views) {
        if (v->isContainer()) {
            static_cast<CViewContainer*>(v)->collectDirty(out);
        } else if (v->isDirty()) {
            out.push_back(v->frameRect());
            v->setDirty(false);
        }
    }
}

//------------------------------------------------------------------------
namespace {

// The host's idle also pumps the window events of our windows.
void frameIdle(CFrame* f) {
    // Events are pumped before idle, so what they make dirty is redrawn in the same round. The
    // test keeps an idle call from touching the platform before the window layer is loaded.
    if (Sys::Gui::loaded()) Sys::Win::Platform::get().pump();
    f->idle();
}
bool frameWheel(CFrame* f, float d) {
    return f->onWheel(d);
}
bool frameTextKey(CFrame* f, vst2::VstKeyCode& k, bool down) {
    return f->keyToTextField(k, down);
}
void frameRedraw(CFrame* f, bool now) {
    f->setDirty(true);
    if (now) f->idle();
}
// Turns the exception of a missing layer into a message and false, so callers can go on without a
// window.
bool windowLayer() {
    try {
        Sys::Gui::require();
        return true;
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
}

}  // namespace

// Setting the same pointers again does no harm, and the frame's constructor does so.
void installFrameCalls() {
    AEffGUIEditor::FrameCalls& c = AEffGUIEditor::frameCalls();
    c.idle = frameIdle;
    c.wheel = frameWheel;
    c.textKey = frameTextKey;
    c.redraw = frameRedraw;
    c.windowLayer = windowLayer;
}

namespace {
// Before any editor opens: the first asks for the window layer.
const bool s_frameCallsInstalled = (installFrameCalls(), true);
}  // namespace

struct CFrame::Events : Sys::Win::WindowListener {
    explicit Events(CFrame& f) : frame(f) {}
    CFrame& frame;
    void onDraw(cairo_surface_t* b, const cairo_region_t* d) override { frame.onDraw(b, d); }
    void onMouseDown(const Sys::Win::MouseEvent& e) override { frame.onMouseDown(e); }
    void onMouseUp(const Sys::Win::MouseEvent& e) override { frame.onMouseUp(e); }
    void onMouseMove(const Sys::Win::MouseEvent& e) override { frame.onMouseMove(e); }
    void onWheel(const Sys::Win::WheelEvent& e) override { frame.onWheelEvent(e); }
    bool onKeyDown(const Sys::Win::KeyEvent& e) override { return frame.onKeyEvent(e, true); }
    bool onKeyUp(const Sys::Win::KeyEvent& e) override { return frame.onKeyEvent(e, false); }
    void onFocus(bool gained) override { frame.onFocus(gained); }
    void onLost() override { frame.onLost(); }
    // Accepts files wherever the pointer is and refuses a drag without them; which view takes
    // them, if any, is settled at the drop.
    Sys::Win::DropEffect onDragEnter(const Sys::Win::DragData& d, Sys::Win::Point) override {
        return (d.types & Sys::Win::DragData::kFiles) ? Sys::Win::DropEffect::Copy
                                                      : Sys::Win::DropEffect::None;
    }
    Sys::Win::DropEffect onDragMove(const Sys::Win::DragData& d, Sys::Win::Point p) override {
        return onDragEnter(d, p);
    }
    Sys::Win::DropEffect onDrop(const Sys::Win::DragData& d, Sys::Win::Point p) override {
        return frame.onDropEvent(d, p);
    }
};

CFrame::CFrame(const CRect& r, void* systemWindow, AEffGUIEditor* ed)
    : CViewContainer(r, this), events(std::make_unique<Events>(*this)), editor(ed) {
    installFrameCalls();
    // Dirty views are collected by the frame; redraw only them.
    mode = kOnlyDirtyUpdate;
    if (!systemWindow) return;
    // A missing window layer leaves the frame without a window, as a
    // refused window does.
    if (!windowLayer()) return;
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::Child;
    spec.parent = reinterpret_cast<uintptr_t>(systemWindow);
    spec.rect = {r.left, r.top, r.width(), r.height()};
    try {
        window = Sys::Win::Platform::get().open(spec, *events);
        window->show(true);
    } catch (const Sys::Win::OpenError&) {
        window.reset();
    }
}

CFrame::~CFrame() {
    // A running gesture is cancelled first, while its owner and the editor can still be reached.
    // The window goes last here, explicitly, so that it is gone before the listener it reports to
    // is destroyed.
    endTracking(true, 0);
    if (focusView) {
        CView* v = focusView;
        // Cleared before the view is told, so a call back into setFocusView(nullptr) returns at
        // once.
        focusView = nullptr;
        v->looseFocus(nullptr);
    }
    // Done here and not left to the base destructor, so the views go while the frame's own members
    // still exist.
    CViewContainer::removeAll(true);
    window.reset();
}

bool CFrame::isTypeOf(const char* name) const {
    return std::strcmp(name, "CFrame") == 0 || CViewContainer::isTypeOf(name);
}

void CFrame::setFocusView(CView* v) {
    if (v == focusView) return;
    CView* old = focusView;
    focusView = v;
    if (old) old->looseFocus(nullptr);
    // Keys come to the window that has the keyboard focus.
    if (v && focusView == v && window && window->alive()) window->takeFocus();
}

// Drops the focus without telling the view if it is v or lies somewhere below it. Without this,
// focusView could point to a destroyed view after a container is removed.
void CFrame::forgetView(CView* v) {
    if (!v) return;
    if (focusView == v) focusView = nullptr;
    if (v->isContainer()) {
        auto* c = static_cast<CViewContainer*>(v);
        for (int32_t i = 0; i < c->getNbViews(); ++i) forgetView(c->getView(i));
    }
}

void CFrame::removeView(CView* v, bool withForget) {
    if (!isChild(v)) return;
    // Has to come before the removal, which may destroy v and its children.
    forgetView(v);
    CViewContainer::removeView(v, withForget);
}

void CFrame::removeAll(bool withForget) {
    focusView = nullptr;
    CViewContainer::removeAll(withForget);
}

CView* CFrame::getCurrentView() const {
    return getViewAt(mousePos, true);
}

// Dirty flags are cleared by the collecting even when there is no window, so a frame without one
// doesn't stay dirty.
void CFrame::idle() {
    std::vector<CRect> rects;
    collectDirty(rects);
    if (!window) return;
    for (const CRect& r : rects) window->invalidate({r.left, r.top, r.width(), r.height()});
    window->update();
}

// The order matters: events first, then the redraw of what they changed, then the editor's own
// idle work.
void CFrame::doIdleStuff() {
    if (window && window->alive()) Sys::Win::Platform::get().pump();
    // Without a live window no button can be held.
    if (!window || !window->alive()) mouseButtons = 0;
    idle();
    if (editor) editor->idleKit();
}

namespace {

// Adapts plain functions to the tracker interface; an empty one is skipped.
struct FunctionTracker : CMouseTracker {
    std::function<void(CDrawContext*, const CPoint&, int32_t)> onMoved, onEnded;
    std::function<void()> onCancelled;
    void moved(CDrawContext* c, const CPoint& p, int32_t b) override {
        if (onMoved) onMoved(c, p, b);
    }
    void ended(CDrawContext* c, const CPoint& p, int32_t b) override {
        if (onEnded) onEnded(c, p, b);
    }
    void cancelled() override {
        if (onCancelled) onCancelled();
    }
};

// Masks out modifier keys, so pressing Shift in the middle of a drag doesn't end it.
constexpr int32_t kAnyButton = kLButton | kMButton | kRButton;

}  // namespace

// Returns at once while the button is held; the rest of the gesture comes later through
// CFrame::track. The functions must therefore not capture the caller's locals or ctx by reference.
// Without a frame, ended is called directly and moved not at all.
void followMouse(CView* owner, CDrawContext* ctx, const CPoint& where, int32_t buttons,
                 std::function<void(CDrawContext*, const CPoint&, int32_t)> moved,
                 std::function<void(CDrawContext*, const CPoint&, int32_t)> ended,
                 std::function<void()> cancelled) {
    CFrame* f = ctx ? ctx->getFrame() : nullptr;
    if (!f) {
        if (ended) ended(ctx, where, 0);
        return;
    }
    if (moved) moved(ctx, where, buttons);
    // Checked after the first move, since the button may have changed meanwhile. A gesture whose
    // buttons no longer match, or that began with none, is ended on the spot and never handed to
    // the frame.
    const bool held = f->isOpen() && f->getWindow()->alive() &&
                      (ctx->getMouseButtons() & kAnyButton) == (buttons & kAnyButton) &&
                      (buttons & kAnyButton) != 0;
    if (!held) {
        if (ended) ended(ctx, where, ctx->getMouseButtons());
        return;
    }
    auto t = std::make_unique<FunctionTracker>();
    t->onMoved = std::move(moved);
    t->onEnded = std::move(ended);
    t->onCancelled = std::move(cancelled);
    // Just the offset of ctx is kept, and the frame builds a fresh context from it for each later
    // call.
    f->beginTracking(owner, ctx->getOffset(), buttons, std::move(t));
}

void CFrame::beginTracking(CView* owner, const CPoint& offset, int32_t buttons,
                           std::unique_ptr<CMouseTracker> t) {
    // An earlier gesture is finished as if its button had been released, not cancelled.
    endTracking(false, mouseButtons);
    tracker = std::move(t);
    // Held until the gesture ends, so that a view taken away meanwhile is
    // still there to close it.
    trackerOwner = owner;
    if (owner) owner->remember();
    trackerOffset = offset;
    trackerButtons = buttons;
}

void CFrame::endTracking(bool cancel, int32_t buttons) {
    if (!tracker) return;
    // Taken out first: what ends may start the next gesture.
    std::unique_ptr<CMouseTracker> t = std::move(tracker);
    CView* owner = trackerOwner;
    trackerOwner = nullptr;
    if (!cancel) {
        // This context has no graphics, so drawing in ended shows nothing; a view has to mark
        // itself dirty to be painted.
        CDrawContext ctx(this, nullptr);
        ctx.setOffset(trackerOffset);
        CPoint p;
        ctx.getMouseLocation(p);
        t->ended(&ctx, p, buttons);
    } else {
        t->cancelled();
        // A control that left the frame reaches the editor no more: its
        // gesture is closed here (a second end of it is ignored).
        if (auto* c = dynamic_cast<CControl*>(owner); c && editor) editor->endEdit(c->getTag());
    }
    // Last of all, since this may be the final reference to a view already removed from the frame.
    if (owner) owner->forget();
}

bool CFrame::onWheel(float distance) {
    CDrawContext ctx(this, nullptr);
    // Uses the last known mouse position, which is where a wheel call from the host is taken to
    // happen.
    return CViewContainer::onWheel(&ctx, mousePos, distance);
}

Sys::Gfx::Surface CFrame::drawOffscreen() {
    Sys::Gfx::Surface s(std::max(1, size.width()), std::max(1, size.height()));
    {
        Sys::Gfx::Context gc(s);
        CDrawContext ctx(this, &gc);
        // Takes the same path as the window's painting, so a frame without a window can be drawn
        // too.
        drawRect(&ctx, CRect(0, 0, size.width(), size.height()));
        gc.flush();
    }
    return s;
}

void CFrame::onDraw(cairo_surface_t* buffer, const cairo_region_t* dirtyArea) {
    Sys::Gfx::Context gc(buffer);
    CDrawContext ctx(this, &gc);
    for (const Sys::Win::Rect& r : Sys::Win::rectanglesOf(dirtyArea)) {
        const CRect cr(r.x, r.y, r.x + r.width, r.y + r.height);
        // Each rectangle gets its own clip, because views are called whole as soon as they overlap
        // it and would paint outside.
        gc.setClip({double(cr.left), double(cr.top), double(cr.right), double(cr.bottom)});
        drawRect(&ctx, cr);
    }
    gc.flush();
}

// The position and buttons are stored first, since getMouseLocation and the end of a gesture read
// them.
void CFrame::track(const Sys::Win::Point& p, uint32_t state) {
    mousePos = CPoint(p.x, p.y);
    mouseButtons = buttonsOfState(state);
    if (!tracker) return;
    // An owner that was removed no longer belongs to this frame, so its gesture is cancelled
    // instead of being ended.
    if (trackerOwner && trackerOwner->getFrame() != this) {
        endTracking(true, mouseButtons);
        return;
    }
    // Any change of buttons ends the gesture, not just a release: a left drag ends when the right
    // button goes down as well.
    if ((mouseButtons & kAnyButton) != (trackerButtons & kAnyButton)) {
        endTracking(false, mouseButtons);
        return;
    }
    CDrawContext ctx(this, nullptr);
    ctx.setOffset(trackerOffset);
    CPoint local;
    ctx.getMouseLocation(local);
    tracker->moved(&ctx, local, mouseButtons);
}

void CFrame::onMouseDown(const Sys::Win::MouseEvent& e) {
    const bool wasTracking = tracker != nullptr;
    track(e.pos, e.state);
    if (wasTracking) return;  // another button during a gesture: only its state counts
    // Compared with the focus view but not kept, so it doesn't matter if losing the focus changes
    // the tree. The focus goes before the click is delivered, which lets an open text field finish
    // first.
    CView* v = getViewAt(mousePos, true);
    // A click elsewhere takes the focus from the view that holds it.
    if (focusView && v != focusView) setFocusView(nullptr);
    CDrawContext ctx(this, nullptr);
    CPoint where = mousePos;
    CViewContainer::mouse(&ctx, where, mouseButtons);
}

// The event's state still holds the button released.
void CFrame::onMouseUp(const Sys::Win::MouseEvent& e) {
    // Taking the bit out makes the buttons differ from those the gesture began with, and that is
    // what ends it in track().
    track(e.pos, e.state & ~Sys::Win::buttonBit(e.button));
}
void CFrame::onMouseMove(const Sys::Win::MouseEvent& e) {
    track(e.pos, e.state);
}

void CFrame::onWheelEvent(const Sys::Win::WheelEvent& e) {
    track(e.pos, e.state);
    // Other axes just update the mouse state.
    if (e.axis == 1) onWheel(float(e.notches));
}

// While a text field is editing it gets every key, and the result is true whatever the field
// returned, so no key leaks to the editor. The type test comes before the cast and guards it.
bool CFrame::keyToTextField(vst2::VstKeyCode& k, bool down) {
    if (!focusView || !focusView->isTypeOf("CTextEdit") || !static_cast<CTextEdit*>(focusView)->isEditing())
        return false;
    (down ? focusView->onKeyDown(k) : focusView->onKeyUp(k));
    return true;
}

// As the host's effEditKeyDown would: a text field that edits, the editor,
// then the focus view.
bool CFrame::onKeyEvent(const Sys::Win::KeyEvent& e, bool down) {
    vst2::VstKeyCode k = keyCodeOf(e);
    if (keyToTextField(k, down)) return true;
    if (editor && (down ? editor->onKeyDown(k) : editor->onKeyUp(k))) return true;
    // A bare truth test would not do, since the default of -1 would count as used.
    return focusView && (down ? focusView->onKeyDown(k) : focusView->onKeyUp(k)) == 1;
}

void CFrame::onFocus(bool gained) {
    // Gaining the focus changes nothing here; a view gets it through setFocusView.
    if (!gained) setFocusView(nullptr);
}

void CFrame::onLost() {
    mouseButtons = 0;
    // The gesture is ended normally with no buttons held, so ended runs and not cancelled. The
    // buttons are cleared first to agree with that.
    endTracking(false, 0);
    setFocusView(nullptr);
}

Sys::Win::DropEffect CFrame::onDropEvent(const Sys::Win::DragData& d, Sys::Win::Point p) {
    // Lives just for this call, so a view must copy what it wants from the dropped data before
    // onDrop returns.
    CDragContainer drag(d);
    mousePos = CPoint(p.x, p.y);
    return CViewContainer::onDrop(&drag, mousePos) ? Sys::Win::DropEffect::Copy : Sys::Win::DropEffect::None;
}

}  // namespace VSTGUI
