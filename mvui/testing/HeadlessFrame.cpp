/*
 * Drives a real frame without a window. The wrapper builds the frame on a headless platform part,
 * opens it, and closes it again on destruction. Its helpers first update the part's scripted
 * cursor and buttons where needed, then pass the event to the frame, so code that asks the
 * platform sees a state that fits the event.
 */
#include "mvui/testing/HeadlessFrame.h"

namespace MvUiTest {

void HeadlessPlatform::open(Frame& f, void* parent, const Rect&) {
    frame = &f;
    parent_ = parent;
    open_ = true;
}

MvLib::SharedRef<Tooltips> HeadlessPlatform::createTooltips(Frame& f, bool, bool) {
    tooltips.push_back(MvLib::makeRef<RecordingTooltips>(f));
    return tooltips.back();
}

bool HeadlessPlatform::resize(int, int) {
    return !refuseResize;
}

int HeadlessPlatform::doDrag(DropSource* source) {
    drags.push_back(source);
    // With the script used up, a drag answers 0, yet its source is still recorded.
    if (dragAnswers.empty()) return 0;
    const int answer = dragAnswers.front();
    dragAnswers.pop_front();
    return answer;
}

HeadlessFrame::HeadlessFrame(double width, double height) {
    auto platform = std::make_unique<HeadlessPlatform>();
    // The frame takes ownership of the part in the next line, so this plain pointer is valid only
    // as long as the frame lives.
    platform_ = platform.get();
    frame = MvLib::SharedRef<Frame>::adopt(new Frame(Rect(0, 0, width, height), std::move(platform)));
    // The parent is a non-null marker that is never a real window; nativeWindow hands it out while
    // open.
    frame->open(reinterpret_cast<void*>(uintptr_t(1)), Rect(0, 0, width, height));
}

HeadlessFrame::~HeadlessFrame() {
    if (frame) frame->close();
}

std::unique_ptr<RecordingContext> HeadlessFrame::paint(bool windowTarget) {
    return paint(frame->viewRect, windowTarget);
}

std::unique_ptr<RecordingContext> HeadlessFrame::paint(const Rect& update, bool windowTarget) {
    auto context = std::make_unique<RecordingContext>(frame->viewRect, windowTarget);
    context->setClipRect(update);
    frame->paint(*context, update);
    return context;
}

int HeadlessFrame::mouseDown(double x, double y, ButtonState b) {
    platform_->buttons = b;
    platform_->cursor = Point(x, y);
    return frame->onMouseDown(Point(x, y), b);
}

int HeadlessFrame::mouseUp(double x, double y, ButtonState b) {
    // The platform already reports no buttons, while the event still names the one released.
    platform_->buttons = 0;
    platform_->cursor = Point(x, y);
    return frame->onMouseUp(Point(x, y), b);
}

int HeadlessFrame::mouseMoved(double x, double y, ButtonState b) {
    platform_->cursor = Point(x, y);
    return frame->onMouseMoved(Point(x, y), b);
}

int HeadlessFrame::mouseExited(double x, double y) {
    platform_->cursor = Point(x, y);
    return frame->onMouseExited(Point(x, y), platform_->buttons);
}

int HeadlessFrame::click(double x, double y, ButtonState b) {
    const int r = mouseDown(x, y, b);
    mouseUp(x, y, b);
    return r;
}

bool HeadlessFrame::wheel(double x, double y, double distance, int axis, ButtonState b) {
    return frame->onWheel(Point(x, y), axis, distance, b);
}

int HeadlessFrame::keyDown(KeyCode key) {
    return frame->onKeyDown(key);
}
int HeadlessFrame::keyUp(KeyCode key) {
    return frame->onKeyUp(key);
}

int HeadlessFrame::tab(bool backwards) {
    KeyCode k;
    k.virtualKey = 2;
    k.modifiers = backwards ? 1 : 0;
    const int r = keyDown(k);
    keyUp(k);
    return r;
}

int HeadlessFrame::drop(double x, double y, DragContainer* data) {
    const Point p(x, y);
    // A drop follows an enter and a move, so the view under the point has seen the drag before it
    // receives the data.
    frame->onDragEnter(data, p);
    frame->onDragMove(data, p);
    return frame->onDrop(data, p);
}

}  // namespace MvUiTest
