/*
 * Connects a Frame to a window of the platform layer: open creates the window, and the Events
 * handlers turn its input, drag, paint and close reports into calls on the Frame. The handlers
 * share the owner's frame_ and window_ and test frame_ before they forward anything, so clearing
 * it in close cuts the frame off at once. Incoming drags live in drag_ and dragSeen_ from enter to
 * leave or drop, while outgoing ones wait in outgoing_ and are driven by later mouse moves and the
 * release. Code in the frame can close or resize the window in the middle of a handler, which is
 * why members are moved into locals, references are held and window_ is tested again after calls.
 * A modal session polls the same window and the closeAccepted_ flag.
 */
#include "mvui/platform/WindowFrame.h"

#include "mvlib/Path.h"
#include "mvlib/Text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "mvui/draw/Brush.h"
#include "mvui/platform/FileDialog.h"
#include "mvui/platform/NativeControls.h"
#include "mvui/platform/Tooltip.h"
#include "mvui/platform/d2d/D2DSupport.h"

namespace MvUi {

namespace {
using Sys::Win::Key;

// Gives the key numbers the frame's key handlers expect, or 0 for a key without one, which
// keyCodeOf takes as the sign to look at the character instead.
uint8_t virtualKeyOf(Key k) {
    switch (k) {
        case Key::Backspace:
            return 1;
        case Key::Tab:
            return 2;
        case Key::Clear:
            return 3;
        case Key::Return:
        case Key::Enter:
            return 4;
        case Key::Pause:
            return 5;
        case Key::Escape:
            return 6;
        case Key::Space:
            return 7;
        case Key::End:
            return 9;
        case Key::Home:
            return 10;
        case Key::Left:
            return 11;
        case Key::Up:
            return 12;
        case Key::Right:
            return 13;
        case Key::Down:
            return 14;
        case Key::PageUp:
            return 15;
        case Key::PageDown:
            return 16;
        case Key::Select:
            return 17;
        case Key::Print:
            return 18;
        case Key::PrintScreen:
            return 20;
        case Key::Insert:
            return 21;
        case Key::Delete:
            return 22;
        case Key::Help:
            return 23;
        case Key::Multiply:
            return 34;
        case Key::Add:
            return 35;
        case Key::Separator:
            return 36;
        case Key::Subtract:
            return 37;
        case Key::Decimal:
            return 38;
        case Key::Divide:
            return 39;
        case Key::NumLock:
            return 52;
        case Key::ScrollLock:
            return 53;
        case Key::Shift:
            return 54;
        case Key::Control:
            return 55;
        case Key::Alt:
            return 56;
        default:
            break;
    }
    // The two runs fill the gaps left by the switch: Numpad0 to Numpad9 give 24 to 33, F1 to F12
    // give 40 to 51, so Numpad5 is 29 and F5 is 44. The arithmetic relies on the enumerators of
    // each run being consecutive and in order.
    if (k >= Key::Numpad0 && k <= Key::Numpad9) return uint8_t(24 + (uint8_t(k) - uint8_t(Key::Numpad0)));
    if (k >= Key::F1 && k <= Key::F12) return uint8_t(40 + (uint8_t(k) - uint8_t(Key::F1)));
    return 0;
}
}  // namespace

// Fills either virtualKey or character, never both: a key known to virtualKeyOf returns before the
// character is looked at.
KeyCode keyCodeOf(const Sys::Win::KeyEvent& e) {
    KeyCode k;
    // The window layer's flags are mapped one by one to the frame's bits: shift 1, alt 2, control
    // 8. Shift with control gives 9.
    k.modifiers =
        uint8_t(((e.modifiers & Sys::Win::kShift) ? 1 : 0) | ((e.modifiers & Sys::Win::kAlt) ? 2 : 0) |
                ((e.modifiers & Sys::Win::kControl) ? 8 : 0));
    k.virtualKey = virtualKeyOf(e.key);
    if (k.virtualKey) return k;
    if (e.key == Key::Character) {
        const uint32_t c = e.character;
        // ASCII letters are reported in upper case whatever the shift state, so 'a' (97) becomes
        // 65; shift is to be read from modifiers. Other characters, those from 128 up included,
        // pass unchanged.
        k.character = c < 128 && c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    }
    return k;
}

// Private data is judged by the token alone, not by the types bits. The mask must be exactly one
// kind: files and text combined in one mask give false.
bool WindowDragContainer::hasType(uint32_t mask) {
    if (mask == kDragPrivate) return data.token != 0;
    return (mask == kDragFiles || mask == kDragText) && (data.types & mask) != 0;
}

std::vector<std::u16string> WindowDragContainer::getFiles() {
    if (!hasType(kDragFiles)) invalidType(kDragFiles);
    std::vector<std::u16string> out;
    for (const std::string& p : data.paths)
        out.push_back(MvLib::FS::resolveShortcut(MvLib::FS::fromNative(p)));
    return out;
}

std::vector<uint8_t> WindowDragContainer::getData() {
    if (!hasType(kDragPrivate)) invalidType(kDragPrivate);
    return dragTokenBytes(data.token);
}

std::u16string WindowDragContainer::getText() {
    if (!hasType(kDragText)) invalidType(kDragText);
    return data.text;
}

namespace {
// Translates the frame's drag result; any number but 1, 2 or 3 refuses the drag.
Sys::Win::DropEffect effectOf(int result) {
    switch (result) {
        case 1:
            return Sys::Win::DropEffect::Copy;
        case 2:
            return Sys::Win::DropEffect::Move;
        case 3:
            return Sys::Win::DropEffect::Link;
        default:
            return Sys::Win::DropEffect::None;
    }
}
}  // namespace

Sys::Win::DropEffect WindowFrame::Events::onDragEnter(const Sys::Win::DragData& d, Sys::Win::Point p) {
    Frame* f = owner.frame_;
    if (!f) return Sys::Win::DropEffect::None;
    owner.takeDragModifiers(d);
    // Two references are kept: drag_ is the container made here, whose data onDrop later
    // refreshes, and dragSeen_ is what the frame is shown. They are the same object unless the
    // interceptor returns a replacement.
    owner.drag_ = MvLib::SharedRef<WindowDragContainer>::adopt(new WindowDragContainer(f, d));
    owner.dragSeen_ = owner.drag_.get();
    if (f->dragInterceptor)
        if (MvLib::SharedRef<DragContainer> r = f->dragInterceptor->onDropBegin(owner.drag_.get()))
            owner.dragSeen_ = r;
    // The handler may drop the last other reference to the frame, so one is held until the call
    // has returned.
    MvLib::SharedRef<Frame> hold = f;
    return effectOf(f->onDragEnter(owner.dragSeen_.get(), Point(p.x, p.y)));
}

// Reuses the container settled on enter, so the interceptor is not asked again for each move. Of
// the new drag data only the modifiers are taken; a move without a live drag is refused.
Sys::Win::DropEffect WindowFrame::Events::onDragMove(const Sys::Win::DragData& d, Sys::Win::Point p) {
    Frame* f = owner.frame_;
    if (!f || !owner.dragSeen_) return Sys::Win::DropEffect::None;
    owner.takeDragModifiers(d);
    MvLib::SharedRef<Frame> hold = f;
    return effectOf(f->onDragMove(owner.dragSeen_.get(), Point(p.x, p.y)));
}

void WindowFrame::Events::onDragLeave() {
    Frame* f = owner.frame_;
    // The members are emptied before the frame is called, so code it runs finds no drag in
    // progress.
    MvLib::SharedRef<DragContainer> seen = std::move(owner.dragSeen_);
    owner.dragSeen_ = nullptr;
    owner.drag_ = nullptr;
    if (f && seen) {
        MvLib::SharedRef<Frame> hold = f;
        // The leave report has no position, so the frame gets the one from the last mouse event.
        f->onDragLeave(seen.get(), owner.cursor_);
    }
}

Sys::Win::DropEffect WindowFrame::Events::onDrop(const Sys::Win::DragData& d, Sys::Win::Point p) {
    Frame* f = owner.frame_;
    // Taken out of the members first: the drag is over for this object whatever the frame does
    // during the drop.
    MvLib::SharedRef<WindowDragContainer> drag = std::move(owner.drag_);
    owner.drag_ = nullptr;
    owner.dragSeen_ = nullptr;
    if (!f || !drag) return Sys::Win::DropEffect::None;
    owner.takeDragModifiers(d);
    // Now the files and the text are known: the interceptor looks again.
    drag->data = d;
    // Starts again from the container itself, not from the replacement chosen on enter, since that
    // one was made before the data was complete.
    MvLib::SharedRef<DragContainer> seen = drag.get();
    if (f->dragInterceptor)
        if (MvLib::SharedRef<DragContainer> r = f->dragInterceptor->onDropBegin(drag.get())) seen = r;
    MvLib::SharedRef<Frame> hold = f;
    return effectOf(f->onDrop(seen.get(), Point(p.x, p.y)));
}

// Drop targets read the keys through getButtonState, as they would over a press.
void WindowFrame::takeDragModifiers(const Sys::Win::DragData& d) {
    // Only the modifier bits are replaced; the mouse button bits keep their last value.
    buttons_ = (buttons_ & ~ButtonState(Sys::Win::kModifierMask)) | (d.modifiers & Sys::Win::kModifierMask);
}

WindowFrame::~WindowFrame() {
    close();
}

void WindowFrame::install() {
    setFramePlatformFactory([]() -> FramePlatform* { return new WindowFrame; });
    installNativeControls();
    installFileDialogs();
}

namespace {
// Null for a null frame, for a frame with another kind of platform and for one whose window is
// closed, so callers need a single test.
Sys::Win::Window* windowOf(Frame* f) {
    auto* w = f ? dynamic_cast<WindowFrame*>(f->platform()) : nullptr;
    return w ? w->window() : nullptr;
}
}  // namespace

void WindowFrame::open(Frame& frame, void* parent, const Rect& rect) {
    // An earlier accepted close must not count for the new window, or a modal session on it would
    // end at once.
    closeAccepted_ = false;
    window_.reset();
    frame_ = &frame;
    Sys::Win::WindowSpec spec;
    spec.parent = reinterpret_cast<uintptr_t>(parent);
    spec.owner = windowOf(frame.getOwner());
    // A child needs both the style and a parent. Otherwise an owner frame with an open window
    // makes this a dialog of that window, and without one it is a top-level window.
    if ((frame.windowStyle() & kWindowChild) && parent)
        spec.kind = Sys::Win::WindowKind::Child;
    else
        spec.kind = spec.owner ? Sys::Win::WindowKind::Dialog : Sys::Win::WindowKind::TopLevel;
    // Only the size is used, rounded up so that no fraction is cut off: a width of 300.2 opens 301
    // pixels.
    spec.rect =
        Sys::Win::Rect{0, 0, int(std::ceil(rect.right - rect.left)), int(std::ceil(rect.bottom - rect.top))};
    spec.hostResize = hostResize;
    // Acquired before the back buffer, which is created through it.
    support_ = UiSupport::acquire();
    backBuffer_ = nullptr;
    // Systems older than composition draw into a buffer of their own first.
    if (!D2DSupport::isAvailable() && D2DSupport::emulatedMajorVersion() < 6)
        backBuffer_ = MvLib::SharedRef<OffscreenContext>::adopt(
            support_->createOffscreenContext(Point(spec.rect.width, spec.rect.height)));
    try {
        window_ = Sys::Win::Platform::get().open(spec, events_);
    } catch (const Sys::Win::OpenError& e) {
        backBuffer_ = nullptr;
        throw std::runtime_error(std::string("Could not open window: ") + e.what());
    }
    if (spec.kind != Sys::Win::WindowKind::Child) window_->show(true);
}

namespace {
// Blocks input to the owner frame's window for as long as the session object lives. The owner's
// window is looked up afresh at both ends, since it may have been closed in between.
class WindowModalSession : public ModalSession {
  public:
    explicit WindowModalSession(Frame& frame) : frame_(&frame), owner_(frame.getOwner()) {
        if (Sys::Win::Window* w = windowOf(owner_.get())) w->setInputEnabled(false);
    }
    ~WindowModalSession() override {
        if (Sys::Win::Window* w = windowOf(owner_.get())) w->setInputEnabled(true);
    }
    // Returns the code given to end, 2 when the window went away or its close was accepted, and 0
    // while the session is still running. A non-blocking call pumps events once, so the caller has
    // to repeat it; a blocking one stays until there is a result or the window is gone.
    int run(bool blocking) override {
        if (result_) return result_;
        Sys::Win::Platform& p = Sys::Win::Platform::get();
        if (!gone()) {
            if (!blocking)
                p.pump();
            else if (p.runModal([this] { return result_ != 0 || gone(); }))
                p.postQuit();  // the outer loop must still see it
        }
        if (result_) return result_;
        return gone() ? 2 : 0;
    }
    // Only records the code; run notices it. Zero stands for "no result yet", so a code must be
    // nonzero to end the session.
    void end(int code) override { result_ = code; }

  private:
    // An accepted close request counts as gone although the window still exists then.
    bool gone() const {
        Sys::Win::Window* w = windowOf(frame_.get());
        if (auto* p = dynamic_cast<WindowFrame*>(frame_->platform()); p && p->closeAccepted()) return true;
        return !w || !w->alive();
    }
    MvLib::SharedRef<Frame> frame_;
    MvLib::SharedRef<Frame> owner_;
    int result_ = 0;
};
}  // namespace

std::unique_ptr<ModalSession> WindowFrame::beginModalSession() {
    if (!window_ || !frame_) throw std::runtime_error("Window not open");
    return std::make_unique<WindowModalSession>(*frame_);
}

MvLib::SharedRef<Tooltips> WindowFrame::createTooltips(Frame& frame, bool tracking, bool closeButton) {
    return MvLib::SharedRef<Tooltips>::adopt(
        new PlatformFrame::Win32Tooltips(frame, nextToolId(), tracking, closeButton));
}

void WindowFrame::close() {
    // Nothing the window reports while it goes reaches the frame.
    frame_ = nullptr;
    // Drawing objects are released before the window they draw to, and support_ after all of them.
    // The steps accept empty members, so the destructor may call this again after an explicit
    // close.
    drag_ = nullptr;
    dragSeen_ = nullptr;
    outgoing_ = nullptr;
    context_ = nullptr;
    backBuffer_ = nullptr;
    if (window_) window_->setCursor(Sys::Win::Cursor::Arrow);
    window_.reset();
    support_ = nullptr;
}

void* WindowFrame::nativeWindow() const {
    return window_ ? reinterpret_cast<void*>(window_->nativeId()) : nullptr;
}

// The context belongs to the old size and is dropped; the next onDraw makes a new one. Without a
// window there is nothing to refuse, and the result is true.
bool WindowFrame::resize(int width, int height) {
    // Only an open makes the back buffer again.
    context_ = nullptr;
    backBuffer_ = nullptr;
    return !window_ || window_->resize(width, height);
}

void WindowFrame::invalidRect(const Rect& r) {
    if (!window_) return;
    const IntRect i = r.toIntRect();
    // Edges become a position and a size: left 10 and right 40 give x 10 and width 30.
    window_->invalidate(Sys::Win::Rect{i.left, i.top, i.right - i.left, i.bottom - i.top});
}

void WindowFrame::updateNow() {
    if (window_) window_->update();
}

void WindowFrame::setCursor(int type) {
    if (!window_) return;
    using C = Sys::Win::Cursor;
    // Types not listed below keep the arrow.
    C c = C::Arrow;
    switch (type) {
        case kCursorWait:
            c = C::Wait;
            break;
        case kCursorHSize:
            c = C::SizeWE;
            break;
        case kCursorVSize:
            c = C::SizeNS;
            break;
        case kCursorSizeAll:
            c = C::SizeAll;
            break;
        case kCursorNESWSize:
            c = C::SizeNESW;
            break;
        case kCursorNWSESize:
            c = C::SizeNWSE;
            break;
        case kCursorNotAllowed:
            c = C::NotAllowed;
            break;
        case kCursorHand:
            c = C::Hand;
            break;
        default:
            break;
    }
    window_->setCursor(c);
}

void WindowFrame::Events::onDraw(cairo_surface_t* backBuffer, const cairo_region_t* dirty) {
    Frame* f = owner.frame_;
    if (!f || !owner.window_) return;
    const Rect surface(0, 0, owner.window_->width(), owner.window_->height());
    // The context lives from paint to paint while the back buffer stays.
    if (!owner.context_ || owner.contextSurface_ != backBuffer || owner.contextRect_ != surface) {
        // Made again only when there is none yet or when the surface pointer or the window size
        // differs from the last paint.
        owner.context_ = MvLib::SharedRef<DrawContext>::adopt(
            UiSupport::require("the editor's window")
                .createDrawContext(owner.nativeWindow(), backBuffer, surface, true));
        owner.contextSurface_ = backBuffer;
        owner.contextRect_ = surface;
        ++owner.contextsMade_;
    }
    std::vector<Rect> update;
    // The window layer's functions only: plug-ins reach cairo through it.
    if (dirty)
        for (const Sys::Win::Rect& r : Sys::Win::rectanglesOf(dirty))
            update.push_back(Rect(r.x, r.y, r.x + r.width, r.y + r.height));
    else
        update.push_back(surface);
    // Painting runs frame code that may resize or close, which clears these members; the local
    // references keep the objects alive until this paint is finished.
    MvLib::SharedRef<DrawContext> context = owner.context_;
    MvLib::SharedRef<OffscreenContext> buffer = owner.backBuffer_;
    MvLib::SharedRef<Frame> hold = f;
    // With a back buffer the frame paints into that first and the result is copied to the window
    // below; without one it paints straight to the window.
    DrawContext& target = buffer ? *buffer : *context;
    Rect paintRect = update.front();
    for (const Rect& r : update) paintRect.unite(r);
    target.beginDraw();
    // Each damaged rectangle is cleared and drawn on its own: nothing
    // between them is touched.
    for (const Rect& r : update) {
        target.setClipRect(r);
        target.clearRect(r);
        f->paint(target, r);
    }
    target.resetClipRect();
    target.endDraw();
    // The copy covers the bounding box of all damaged rectangles: 0 to 10 and 50 to 60 copy 0 to
    // 60. What lies between comes from the buffer, which still holds earlier paints.
    if (buffer && buffer->getBitmap()) {
        context->beginDraw();
        context->setClipRect(paintRect);
        context->clearRect(paintRect);
        context->drawBitmap(*buffer->getBitmap(), paintRect, paintRect, 1.0f);
        context->resetClipRect();
        context->endDraw();
    }
}

void WindowFrame::Events::onMouseDown(const Sys::Win::MouseEvent& e) {
    // Position and buttons are stored before the frame is called, so a handler that asks for them
    // gets this event's values.
    owner.cursor_ = Point(e.pos.x, e.pos.y);
    owner.buttons_ = e.state;
    if (Frame* f = owner.frame_) {
        MvLib::SharedRef<Frame> hold = f;
        // X reports the focus later: the click counts as having it now.
        if (owner.window_) owner.window_->takeFocus();
        f->onWindowFocusChanged(true);
        // The mouse is grabbed only when the handler asks for capture, and window_ is tested again
        // because the handler may have closed it.
        if (f->onMouseDown(Point(e.pos.x, e.pos.y), e.state) == kMouseHandledCapture && owner.window_)
            owner.window_->grab();
    }
}

namespace {

// What a drop source offers the window layer: file entries as paths, the
// first text, and the token that only windows of this process resolve.
Sys::Win::DragData platformDragData(const DropSource& source) {
    Sys::Win::DragData d;
    d.token = source.token();
    if (d.token) d.types |= Sys::Win::DragData::kPrivate;
    for (const auto& e : source.entries) {
        // Entry bytes are read as UTF-16 units of two bytes, and an odd last byte is dropped: 7
        // bytes give 3 units. They are copied, as a byte buffer need not be aligned for char16_t.
        std::u16string s(e.bytes.size() / 2, u'\0');
        if (!s.empty()) std::memcpy(s.data(), e.bytes.data(), s.size() * 2);
        if (e.type == DropSource::kFilePath && !s.empty()) {
            d.types |= Sys::Win::DragData::kFiles;
            d.paths.push_back(MvLib::toUtf8(s));
        } else if (e.type == DropSource::kText && !(d.types & Sys::Win::DragData::kText)) {
            // The entry may carry its own terminator.
            if (const auto end = s.find(u'\0'); end != std::u16string::npos) s.resize(end);
            d.types |= Sys::Win::DragData::kText;
            d.text = std::move(s);
        }
    }
    return d;
}

// Tells whether another program could use the source: a non-empty file or text entry is needed.
// Private data alone does not count, because its token means nothing outside this process.
bool offeredOutside(const DropSource& source) {
    for (const auto& e : source.entries)
        if ((e.type == DropSource::kFilePath || e.type == DropSource::kText) && !e.bytes.empty()) return true;
    return false;
}

}  // namespace

// Hands a drag that left the window to the system. outgoing_ must be set, as the source is used
// without a test; it is cleared first, so mouse moves from here on are ordinary ones.
void WindowFrame::dragOut(const Point& where) {
    MvLib::SharedRef<DropSource> source = std::move(outgoing_);
    outgoing_ = nullptr;
    MvLib::SharedRef<Frame> hold = frame_;
    // A frame that saw the drag enter is told that it left before the system's drag begins.
    if (dragEntered_ && frame_) frame_->onDragLeave(containerOf(*source, frame_).get(), where);
    dragEntered_ = false;
    // The leave handler may have closed the window.
    if (!window_) return;
    // The system's loop takes the release; the press ends here as well.
    Sys::Win::Platform::get().doDrag(*window_, platformDragData(*source));
    if (window_) window_->releaseGrab();
    buttons_ = 0;
    // The frame saw the press but will not see its release, so it is given one here; otherwise it
    // would go on treating the button as held.
    if (frame_) frame_->onMouseUp(where, kLButton);
}

// Only remembers the source and returns 0 at once. The drag itself happens in later calls of
// onMouseMove and ends in onMouseUp or dragOut. A source without a token is ignored, even if it
// has files or text.
int WindowFrame::doDrag(DropSource* source) {
    if (!source || !source->token() || !frame_) return 0;
    outgoing_ = source;
    dragEntered_ = false;
    return 0;
}

void WindowFrame::Events::onMouseUp(const Sys::Win::MouseEvent& e) {
    owner.cursor_ = Point(e.pos.x, e.pos.y);
    // buttons_ keeps what is still held after the release, while the frame below gets e.state as
    // it came.
    owner.buttons_ = e.state & ~Sys::Win::buttonBit(e.button);
    if (owner.window_) owner.window_->releaseGrab();
    if (Frame* f = owner.frame_) {
        MvLib::SharedRef<Frame> hold = f;
        // A source still waiting here never left through dragOut, so it is dropped on this frame,
        // and the mouse-up follows to end the press.
        if (MvLib::SharedRef<DropSource> source = std::move(owner.outgoing_)) {
            MvLib::SharedRef<DragContainer> data = containerOf(*source, f);
            f->onDrop(data.get(), Point(e.pos.x, e.pos.y));
        }
        f->onMouseUp(Point(e.pos.x, e.pos.y), e.state);
    }
}

void WindowFrame::Events::onMouseMove(const Sys::Win::MouseEvent& e) {
    owner.cursor_ = Point(e.pos.x, e.pos.y);
    owner.buttons_ = e.state;
    // Bubbles hear of the move before the frame does, also when a drag is pending.
    if (owner.window_)
        PlatformFrame::Win32Tooltips::ownerMouseMoved(owner.window_->nativeId(), &owner.cursor_);
    if (Frame* f = owner.frame_) {
        MvLib::SharedRef<Frame> hold = f;
        if (owner.outgoing_) {
            const Point p(e.pos.x, e.pos.y);
            // The far edges are outside: in a window 200 wide, x 199 is inside and 200 is not.
            const bool outside = !owner.window_ || e.pos.x < 0 || e.pos.y < 0 ||
                                 e.pos.x >= owner.window_->width() || e.pos.y >= owner.window_->height();
            // A source with private data only stays with the frame even beyond the window's edge,
            // and the frame keeps getting its moves.
            if (outside && offeredOutside(*owner.outgoing_)) {
                owner.dragOut(p);
                return;
            }
            MvLib::SharedRef<DragContainer> data = containerOf(*owner.outgoing_, f);
            // The first move after doDrag is the enter, later ones are moves. The flag also tells
            // dragOut whether a leave is owed.
            if (!owner.dragEntered_)
                f->onDragEnter(data.get(), p);
            else
                f->onDragMove(data.get(), p);
            owner.dragEntered_ = true;
            // While a drag is pending the frame gets no ordinary mouse moves.
            return;
        }
        f->onMouseMoved(Point(e.pos.x, e.pos.y), e.state);
    }
}

void WindowFrame::Events::onWheel(const Sys::Win::WheelEvent& e) {
    if (Frame* f = owner.frame_) {
        MvLib::SharedRef<Frame> hold = f;
        const int axis = e.axis;
        // Only the modifiers are passed on; held mouse buttons are masked out of the state.
        f->onWheel(Point(e.pos.x, e.pos.y), axis, double(e.notches), e.state & Sys::Win::kModifierMask);
    }
}

bool WindowFrame::Events::onKeyDown(const Sys::Win::KeyEvent& e) {
    Frame* f = owner.frame_;
    // A result above zero means the key was used. Zero, a negative result or no frame reports it
    // as unhandled to the window layer.
    return f && f->onKeyDown(keyCodeOf(e)) > 0;
}

bool WindowFrame::Events::onKeyUp(const Sys::Win::KeyEvent& e) {
    Frame* f = owner.frame_;
    return f && f->onKeyUp(keyCodeOf(e)) > 0;
}

void WindowFrame::Events::onLeave() {
    // The null point tells the bubbles that the mouse is over none of their tools.
    if (owner.window_) PlatformFrame::Win32Tooltips::ownerMouseMoved(owner.window_->nativeId(), nullptr);
    if (Frame* f = owner.frame_) {
        MvLib::SharedRef<Frame> hold = f;
        f->onMouseExited(owner.cursor_, owner.buttons_);
    }
}

void WindowFrame::Events::onFocus(bool gained) {
    if (Frame* f = owner.frame_) {
        MvLib::SharedRef<Frame> hold = f;
        f->onWindowFocusChanged(gained);
    }
}

void WindowFrame::Events::onCloseRequest() {
    // The window stays until its owner closes it; the session sees the request.
    if (owner.frame_ && owner.frame_->canClose()) owner.closeAccepted_ = true;
}

// Only reports the loss: window_ stays set until close, and a modal session finds out by asking
// the window whether it is alive.
void WindowFrame::Events::onLost() {
    std::fprintf(stderr, "The editor's window was destroyed before the editor was closed\n");
}

}  // namespace MvUi
