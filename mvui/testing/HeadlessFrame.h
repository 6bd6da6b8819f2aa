#pragma once
// Test support: a frame platform part without a window. It records the
// invalidated rectangles and the cursors, answers drags and the button
// state from a script, and paints into a recording context on request.
// The helpers send events at frame coordinates.
#include <deque>
#include <memory>
#include <vector>

#include "mvui/testing/Recording.h"
#include "mvui/testing/RecordingTooltips.h"
#include "mvui/view/Frame.h"

namespace MvUiTest {

class HeadlessPlatform : public FramePlatform {
  public:
    void open(Frame& frame, void* parent, const Rect& rect) override;
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    void* nativeWindow() const override { return open_ ? parent_ : nullptr; }
    bool resize(int width, int height) override;
    void invalidRect(const Rect& r) override { invalidated.push_back(r); }
    void updateNow() override { ++updates; }
    void setCursor(int type) override { cursors.push_back(type); }
    // The next scripted answer, else 0 (nothing dropped).
    int doDrag(DropSource* source) override;
    ButtonState getButtonState() override { return buttons; }
    Point cursorPosition() override { return cursor; }
    // Recording bubbles, kept in tooltips.
    MvLib::SharedRef<Tooltips> createTooltips(Frame& frame, bool tracking, bool closeButton) override;

    std::vector<Rect> invalidated;
    std::vector<int> cursors;
    std::deque<int> dragAnswers;
    std::vector<DropSource*> drags;
    std::vector<MvLib::SharedRef<RecordingTooltips>> tooltips;
    ButtonState buttons = 0;
    Point cursor;
    int updates = 0;
    bool refuseResize = false;
    Frame* frame = nullptr;

  private:
    bool open_ = false;
    void* parent_ = nullptr;
};

// A frame on a headless part, open at the given size.
class HeadlessFrame {
  public:
    explicit HeadlessFrame(double width = 200, double height = 100);
    ~HeadlessFrame();
    HeadlessFrame(const HeadlessFrame&) = delete;
    HeadlessFrame& operator=(const HeadlessFrame&) = delete;

    Frame& operator*() { return *frame; }
    Frame* operator->() { return frame.get(); }
    HeadlessPlatform& platform() { return *platform_; }

    // Paints the update rectangle (the whole frame by default) into a new
    // recording context; windowTarget as a window's paint would be.
    std::unique_ptr<RecordingContext> paint(bool windowTarget = true);
    std::unique_ptr<RecordingContext> paint(const Rect& update, bool windowTarget = true);

    int mouseDown(double x, double y, ButtonState buttons = kLButton);
    int mouseUp(double x, double y, ButtonState buttons = kLButton);
    int mouseMoved(double x, double y, ButtonState buttons = kLButton);
    // The mouse left the window.
    int mouseExited(double x, double y);
    // A press and its release.
    int click(double x, double y, ButtonState buttons = kLButton);
    bool wheel(double x, double y, double distance, int axis = kVerticalWheel, ButtonState buttons = 0);
    int keyDown(KeyCode key);
    int keyUp(KeyCode key);
    // A Tab press, with Shift when backwards.
    int tab(bool backwards = false);
    // Enter, one move and the drop at one point.
    int drop(double x, double y, DragContainer* data = nullptr);

    MvLib::SharedRef<Frame> frame;

  private:
    HeadlessPlatform* platform_;
};

}  // namespace MvUiTest
