/*
 * Keeps the pointer to the process-wide back end, set by the constructor of the newest one and
 * read through instance() or require(). It also builds rectangle figures from a path's own move,
 * line, arc and close steps.
 */
#include "mvui/draw/UiSupport.h"

#include <stdexcept>
#include <string>

namespace MvUi {

namespace {
UiSupport* s_instance = nullptr;
}

UiSupport::UiSupport() {
    s_instance = this;
}

UiSupport::~UiSupport() {
    // An older back end that dies after a newer one was made must leave the newer one's pointer
    // alone.
    if (s_instance == this) s_instance = nullptr;
}

UiSupport* UiSupport::instance() {
    return s_instance;
}

UiSupport& UiSupport::require(const char* what) {
    if (!s_instance) throw std::runtime_error(std::string("No graphics back end for ") + what);
    return *s_instance;
}

PlatformBitmap* UiSupport::createBitmapFromResource(const MvLib::ResourceName& id) {
    MvLib::SharedRef<MvLib::InputData> data =
        MvLib::SharedRef<MvLib::InputData>::adopt(new MvLib::ResourceInputData(id));
    return createBitmap(*data);
}

void GraphicsPath::addRect(const Rect& r) {
    moveTo(r.getTopLeft());
    lineTo(r.getTopRight());
    lineTo(r.getBottomRight());
    lineTo(r.getBottomLeft());
    closeFigure();
}

void GraphicsPath::addRoundRect(const Rect& rect, double radius) {
    Rect r(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
           std::max(rect.top, rect.bottom));
    const double d = radius * 2;
    // Each arc is joined to the current point, so the straight edges need no lineTo of their own.
    moveTo(Point(r.right - radius, r.top));
    addArc(Rect(r.right - d, r.top, r.right, r.top + d), 270, 360);
    addArc(Rect(r.right - d, r.bottom - d, r.right, r.bottom), 0, 90);
    addArc(Rect(r.left, r.bottom - d, r.left + d, r.bottom), 90, 180);
    addArc(Rect(r.left, r.top, r.left + d, r.top + d), 180, 270);
    closeFigure();
}

}  // namespace MvUi
