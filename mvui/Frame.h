#pragma once
// The root view of one window: a pane joined with a platform part, which
// owns the window. The frame keeps the keyboard focus, the focus ring
// settings, the cursor and a property map; its inner space is the
// window's (frame coordinates).
#include <map>
#include <memory>

#include "mvui/FramePlatform.h"
#include "mvui/ViewContainer.h"

namespace MvUi {

// Read by the toolkit's knobs: 1 makes them follow linear mouse movement.
// Property keys compare by address.
extern const char kKnobModeProperty[];

class Frame : public ViewPane {
  public:
    // Without a platform part one is made at the first open; the layout
    // is taken over as by the pane.
    explicit Frame(const Rect& size, std::unique_ptr<FramePlatform> platform = nullptr,
                   Layout* layout = nullptr);
    ~Frame() override;

    // Opens the window as a child of parent and takes rect's size.
    void open(void* parent, const Rect& rect);
    // Closes the window, leaves idle updates, clears the focus and
    // restores the arrow cursor.
    void close();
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
    int doDrag(DropSource* source, const Point& where, int flags) override;
    bool advanceNextFocusView(View* oldFocus, bool backwards) override;
    Animation::Animator* getAnimator() override { return nullptr; }
    Rect& getVisibleRect(Rect& out, const Rect& r) override;
    void applyStyle(const Style& style) override;
    void onIdle() override;

    // Null clears the focus; while the window is not open the view is only
    // remembered for the next open.
    void setFocusView(View* view);
    View* getFocusView() const { return focusView_; }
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

    // Values are pointer-sized (the editor stores addresses); 0 removes the key.
    void setProperty(uintptr_t key, uintptr_t value);
    void setProperty(const void* key, uintptr_t value) {
        setProperty(reinterpret_cast<uintptr_t>(key), value);
    }
    uintptr_t getProperty(uintptr_t key, uintptr_t def = 0) const;
    uintptr_t getProperty(const void* key, uintptr_t def = 0) const {
        return getProperty(reinterpret_cast<uintptr_t>(key), def);
    }

    bool showFocusRings = false;
    Color focusColor = Color(255, 255, 255, 255);
    double focusWidth = 0;

  private:
    std::unique_ptr<FramePlatform> platform_;
    View* focusView_ = nullptr;
    View* pendingFocus_ = nullptr;
    bool changingFocus_ = false;
    bool painting_ = false;
    int cursor_ = kCursorDefault;
    std::map<uintptr_t, uintptr_t> properties_;
};

}  // namespace MvUi
