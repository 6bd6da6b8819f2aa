#pragma once
// The frame's platform part: the window it shows in and what only the
// window system can answer. The toolkit reaches the platform only through
// this; the window back end and the tests' headless part implement it.
#include <cstdint>
#include <memory>

#include "mvlib/RefCounted.h"
#include "mvui/panes/Tooltips.h"
#include "mvui/view/Geometry.h"

namespace MvUi {

class Frame;
class DropSource;

// Cursor types of setCursor; 0 and any other value give the arrow.
enum CursorType : int {
    kCursorDefault = 0,
    kCursorWait = 1,
    kCursorHSize = 2,
    kCursorVSize = 3,
    kCursorSizeAll = 4,
    kCursorNESWSize = 5,
    kCursorNWSESize = 6,
    kCursorNotAllowed = 8,
    kCursorHand = 9,
};

// Style bits of Frame::open.
enum WindowStyle : int {
    kWindowCaption = 1,
    kWindowMinimizeBox = 2,
    kWindowMaximizeBox = 4,
    kWindowSystemMenu = 8,
    kWindowModal = 16,
    kWindowChild = 64,  // only with a parent window
    kWindowResizable = 128,
};

// Makes one frame's window modal over its owner, whose input stays off for
// as long as the session exists.
class ModalSession {
  public:
    virtual ~ModalSession() = default;
    // Handles events until a code is set (blocking), or those pending. The
    // code once set; 2 when the window is gone; 0 when it returned without
    // either (nothing pending, or a quit request, which stays for the
    // outer loop).
    virtual int run(bool blocking) = 0;
    // Codes are non-zero.
    virtual void end(int code) = 0;
};

class FramePlatform {
  public:
    virtual ~FramePlatform() = default;
    // Opens the window as a child of parent with rect's size; events go to
    // frame in frame coordinates. Throws std::runtime_error "Could not open
    // window" (with the reason).
    virtual void open(Frame& frame, void* parent, const Rect& rect) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual void* nativeWindow() const = 0;
    // False when the host refused the size.
    virtual bool resize(int width, int height) = 0;
    // r in frame coordinates.
    virtual void invalidRect(const Rect& r) = 0;
    // Paints what is invalid now.
    virtual void updateNow() = 0;
    virtual void setCursor(int type) = 0;
    // 0 nothing dropped, 1 moved, 2 any other drop.
    virtual int doDrag(DropSource* source) = 0;
    virtual ButtonState getButtonState() = 0;
    // Where the mouse is now, in frame coordinates; parts that do not
    // follow the mouse answer the origin.
    virtual Point cursorPosition() { return Point(); }
    // std::runtime_error "Window not open" without a window.
    virtual std::unique_ptr<ModalSession> beginModalSession();
    // A bubble of this window (its tool id from nextToolId), or null where
    // the platform has none.
    virtual MvLib::SharedRef<Tooltips> createTooltips(Frame&, bool /*tracking*/, bool /*closeButton*/) {
        return nullptr;
    }
    // Each bubble of the window takes the next tool id.
    uint32_t nextToolId() { return ++toolIds_; }

  private:
    uint32_t toolIds_ = 0;
};

// Makes the platform part of frames that were given none, at their first
// open; the window back end installs it.
using FramePlatformFactory = FramePlatform* (*)();
void setFramePlatformFactory(FramePlatformFactory factory);
FramePlatformFactory framePlatformFactory();

}  // namespace MvUi
