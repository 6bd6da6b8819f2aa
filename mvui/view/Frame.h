#pragma once
// The root view of one window: a pane joined with a platform part, which
// owns the window. The frame keeps the keyboard focus, the focus ring
// settings, the cursor and a property map; its inner space is the
// window's (frame coordinates).
#include <map>
#include <memory>
#include <vector>

#include "mvui/panes/Tooltips.h"
#include "mvui/view/FramePlatform.h"
#include "mvui/view/ViewContainer.h"

namespace MvUi {

// Read by the toolkit's knobs: 1 makes them follow linear mouse movement.
// Property keys compare by address.
extern const char kKnobModeProperty[];

class Frame;
class TooltipSupport;
class DragInterceptor;

// Sees every mouse event of a frame before its views.
class MouseObserver {
  public:
    virtual ~MouseObserver() = default;
    virtual void onViewEntered(View*, Frame*) {}
    virtual void onViewExited(View*, Frame*) {}
    virtual int onMouseMoved(Frame*, const Point&, const ButtonState&) { return 1; }
    virtual int onMouseDown(Frame*, const Point&, const ButtonState&) { return 1; }
    virtual int onMouseUp(Frame*, const Point&, const ButtonState&) { return 1; }
    virtual bool onWheel(Frame*, const Point&, const int& /*axis*/, double /*distance*/, const ButtonState&) {
        return false;
    }
};

// Gets the keys no view of the focus chain took; -1 when not handled.
class KeyboardHook {
  public:
    virtual ~KeyboardHook() = default;
    virtual int onKeyDown(const KeyCode& key, Frame* frame) = 0;
    virtual int onKeyUp(const KeyCode& key, Frame* frame) = 0;
};

class Frame : public ViewPane {
  public:
    // Without a platform part one is made at the first open; the layout
    // is taken over as by the pane.
    explicit Frame(const Rect& size, std::unique_ptr<FramePlatform> platform = nullptr,
                   Layout* layout = nullptr);
    ~Frame() override;

    // Opens the window with rect's size: a child of parent with
    // kWindowChild and a parent, else a window of its own. With
    // kWindowModal it returns when the modal session ends.
    void open(void* parent, const Rect& rect, int style = kWindowChild);
    // A window of its own that belongs to owner (kept alive meanwhile).
    void openOwned(const Rect& rect, Frame* owner, int style);
    Frame* getOwner() const { return owner_.get(); }
    int windowStyle() const { return style_; }
    // std::runtime_error "Window not open" without a window.
    std::unique_ptr<ModalSession> beginModalSession();
    // Closes the window, leaves idle updates, clears the focus and
    // restores the arrow cursor.
    void close();
    // Asked when the user closes a window of its own through its close box:
    // false keeps it open. A modal session over a window that may close
    // then answers 2.
    virtual bool canClose() { return true; }
    bool isOpen() const { return platform_ && platform_->isOpen(); }
    void* nativeWindow() const { return platform_ ? platform_->nativeWindow() : nullptr; }
    FramePlatform* platform() const { return platform_.get(); }
    // Resizes the window and the view; std::runtime_error "The host
    // refused the window size" when the window keeps its size.
    void setSize(double width, double height);

    // The frame's versions of the view operations.
    void invalidRect(const Rect& r) override;
    int onKeyDown(const KeyCode& key) override;
    int onKeyUp(const KeyCode& key) override;
    int onMouseDown(const Point& where, const ButtonState& buttons) override;
    int onMouseUp(const Point& where, const ButtonState& buttons) override;
    int onMouseMoved(const Point& where, const ButtonState& buttons) override;
    // The mouse left the window.
    int onMouseExited(const Point& where, const ButtonState& buttons) override;
    using ViewPane::onWheel;
    bool onWheel(const Point& where, const int& axis, double distance, const ButtonState& buttons) override;
    bool onWheel(const Point& where, double distance, const ButtonState& buttons) override;
    int doDrag(DropSource* source, const Point& where, int flags) override;
    // Drags go to the views first; the frame's drop target gets what none
    // of them takes.
    int onDragEnter(DragContainer* data, const Point& where) override;
    int onDragMove(DragContainer* data, const Point& where) override;
    int onDrop(DragContainer* data, const Point& where) override;
    void onDragLeave(DragContainer* data, const Point& where) override;
    bool advanceNextFocusView(View* oldFocus, bool backwards) override;
    // Made at the first request; destroyed with the frame.
    Animation::Animator* getAnimator() override;
    Rect& getVisibleRect(Rect& out, const Rect& r) override;
    void applyStyle(const Style& style) override;
    void onIdle() override;

    // Null clears the focus; while the window is not open the view is only
    // remembered for the next open.
    void setFocusView(View* view);
    View* getFocusView() const { return focusView_; }
    // The view that gets the focus when the window gains it again.
    View* getSavedFocusView() const { return savedFocus_.get(); }
    // From the window: it gained (true) or lost the keyboard focus.
    void onWindowFocusChanged(bool focused);
    bool isWindowFocused() const { return windowFocused_; }

    // The deepest view under the mouse, null when none.
    View* getMouseOverView() const { return mouseOver_.get(); }
    // Sends exit and enter events as the view under the point changes.
    void updateMouseOver(const Point& where, const ButtonState& buttons);
    // Exits every view from the mouse-over view up.
    void exitAll(const Point& where, const ButtonState& buttons);

    // A cell holding the frame's address while the frame exists, for
    // objects that may outlive it.
    std::weak_ptr<Frame*> selfToken() const { return selfToken_; }
    // A new bubble for the frame's window with the window's next tool id;
    // null without a platform part that makes them.
    MvLib::SharedRef<Tooltips> createTooltips(bool tracking, bool closeButton);
    // Shows the tooltips of the views under the mouse while on.
    void enableTooltips(bool on);
    TooltipSupport* getTooltipSupport() const { return tooltipSupport_.get(); }

    // Observers and the hook are not owned; the list must not change
    // while the frame dispatches to it.
    void pushObserver(MouseObserver* observer) { observers_.push_back(observer); }
    void removeObserver(MouseObserver* observer);
    void setKeyboardHook(KeyboardHook* hook) { keyboardHook_ = hook; }
    // Drops every reference the frame holds to v as it leaves the tree.
    void onViewRemoved(View* v);
    // Redraws v at once unless the frame is painting.
    void updateNow(View* v);
    // What the platform part calls to draw; update in frame coordinates.
    void paint(DrawContext& context, const Rect& update);
    bool isPainting() const { return painting_; }

    bool setCursor(int type);
    int getCursor() const { return cursor_; }
    ButtonState getButtonState() const { return platform_ ? platform_->getButtonState() : 0; }

    // Values are pointer-sized (the editor stores addresses). A key keeps
    // the value it was first given until 0 removes it.
    void setProperty(uintptr_t key, uintptr_t value);
    void setProperty(const void* key, uintptr_t value) {
        setProperty(reinterpret_cast<uintptr_t>(key), value);
    }
    uintptr_t getProperty(uintptr_t key, uintptr_t def = 0) const;
    uintptr_t getProperty(const void* key, uintptr_t def = 0) const {
        return getProperty(reinterpret_cast<uintptr_t>(key), def);
    }

    // Neither is owned; the editor installs both on its frame.
    DropTarget* frameDropTarget = nullptr;
    DragInterceptor* dragInterceptor = nullptr;

    bool showFocusRings = false;
    Color focusColor = Color(255, 255, 255, 255);
    double focusWidth = 0;

  private:
    std::unique_ptr<FramePlatform> platform_;
    View* focusView_ = nullptr;
    View* pendingFocus_ = nullptr;
    MvLib::SharedRef<View> savedFocus_;
    MvLib::SharedRef<View> mouseOver_;
    std::vector<MouseObserver*> observers_;
    KeyboardHook* keyboardHook_ = nullptr;
    bool windowFocused_ = true;
    bool painting_ = false;
    int cursor_ = kCursorDefault;
    std::map<uintptr_t, uintptr_t> properties_;
    MvLib::SharedRef<Frame> owner_;
    int style_ = kWindowChild;
    std::shared_ptr<Frame*> selfToken_;
    MvLib::SharedRef<Animation::Animator> animator_;
    MvLib::SharedRef<TooltipSupport> tooltipSupport_;
};

}  // namespace MvUi
