#pragma once
// The frame's window on the window layer: a child of the host's window,
// drawn through its back buffer, with mouse, wheel and keys turned into
// the toolkit's events in frame coordinates.
#include <functional>
#include <memory>

#include "mvui/view/DragData.h"
#include "mvui/view/DragContainer.h"
#include "mvui/draw/DrawContext.h"
#include "mvui/view/Frame.h"
#include "mvui/draw/UiSupport.h"
#include "sys/win/Win.h"

namespace MvUi {

// What the window layer says of a drag, as the views see it. During enter
// and move only the types (and the token of a drag of ours) are known; the
// files and the text arrive with the drop. Files are local paths with their
// links followed.
class WindowDragContainer : public DragContainer {
  public:
    WindowDragContainer(Frame* frame, const Sys::Win::DragData& data) : DragContainer(frame), data(data) {}
    bool hasType(uint32_t mask) override;
    std::vector<std::u16string> getFiles() override;
    std::vector<uint8_t> getData() override;
    std::u16string getText() override;

    Sys::Win::DragData data;
};

// The toolkit's key code of a key event: named keys get their number and
// character 0; any other key its character (upper case below 128) and
// virtual key 0.
KeyCode keyCodeOf(const Sys::Win::KeyEvent& e);

class WindowFrame : public FramePlatform {
  public:
    WindowFrame() : events_(*this) {}
    ~WindowFrame() override;

    void open(Frame& frame, void* parent, const Rect& rect) override;
    void close() override;
    bool isOpen() const override { return window_ != nullptr; }
    void* nativeWindow() const override;
    bool resize(int width, int height) override;
    void invalidRect(const Rect& r) override;
    void updateNow() override;
    void setCursor(int type) override;
    // An item drag stays inside the window: the pointer's moves go to the
    // frame as drag moves and the release drops there. Answers 0: the
    // result is known only at the release. A drag that offers files or text
    // becomes the system's drag when the pointer leaves the window, so that
    // other programs can take it.
    int doDrag(DropSource* source) override;
    bool dragging() const { return drag_.get() != nullptr; }
    ButtonState getButtonState() override { return buttons_; }
    Point cursorPosition() override { return cursor_; }
    std::unique_ptr<ModalSession> beginModalSession() override;
    MvLib::SharedRef<Tooltips> createTooltips(Frame& frame, bool tracking, bool closeButton) override;

    Sys::Win::Window* window() const { return window_.get(); }
    // Draw contexts made for paints so far (one until a size change).
    int contextsMade() const { return contextsMade_; }
    // The off-screen context paints go through before the window's, made
    // at the open on systems that draw with neither the selectable back end
    // nor composition; null otherwise and after a size change.
    OffscreenContext* backBuffer() const { return backBuffer_.get(); }
    // The host's answer to a size change; without one every size is taken.
    std::function<bool(int, int)> hostResize;
    // The close box was pressed and the frame let the window go.
    bool closeAccepted() const { return closeAccepted_; }

    // Makes frames without a platform part open windows of this kind.
    static void install();

  private:
    void dragOut(const Point& where);

    struct Events : Sys::Win::WindowListener {
        explicit Events(WindowFrame& w) : owner(w) {}
        WindowFrame& owner;
        void onDraw(cairo_surface_t* backBuffer, const cairo_region_t* dirty) override;
        void onMouseDown(const Sys::Win::MouseEvent& e) override;
        void onMouseUp(const Sys::Win::MouseEvent& e) override;
        void onMouseMove(const Sys::Win::MouseEvent& e) override;
        void onWheel(const Sys::Win::WheelEvent& e) override;
        bool onKeyDown(const Sys::Win::KeyEvent& e) override;
        bool onKeyUp(const Sys::Win::KeyEvent& e) override;
        void onLeave() override;
        void onFocus(bool gained) override;
        void onLost() override;
        void onCloseRequest() override;
        Sys::Win::DropEffect onDragEnter(const Sys::Win::DragData& d, Sys::Win::Point p) override;
        Sys::Win::DropEffect onDragMove(const Sys::Win::DragData& d, Sys::Win::Point p) override;
        void onDragLeave() override;
        Sys::Win::DropEffect onDrop(const Sys::Win::DragData& d, Sys::Win::Point p) override;
    } events_;

    // The container of the drag under way, and what the views get of it
    // (the interceptor's replacement or the container itself).
    MvLib::SharedRef<WindowDragContainer> drag_;
    MvLib::SharedRef<DragContainer> dragSeen_;

    Frame* frame_ = nullptr;
    // An item drag of ours moving inside the window.
    MvLib::SharedRef<DropSource> outgoing_;
    bool dragEntered_ = false;
    bool closeAccepted_ = false;
    std::unique_ptr<Sys::Win::Window> window_;
    ButtonState buttons_ = 0;
    Point cursor_;
    void takeDragModifiers(const Sys::Win::DragData& d);
    // Held while the window is open; the first open chooses the back end.
    MvLib::SharedRef<UiSupport> support_;
    MvLib::SharedRef<DrawContext> context_;
    MvLib::SharedRef<OffscreenContext> backBuffer_;
    cairo_surface_t* contextSurface_ = nullptr;
    Rect contextRect_;
    int contextsMade_ = 0;
};

}  // namespace MvUi
