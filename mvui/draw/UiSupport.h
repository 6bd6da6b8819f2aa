#pragma once
// The process-wide graphics back end and the objects only it makes:
// platform bitmaps, platform fonts, graphics paths and draw contexts.
#include <string>
#include <string_view>

#include "mvlib/FileInfo.h"
#include "mvlib/InputData.h"
#include "mvui/view/BaseObject.h"

namespace MvUi {

class DrawContext;
class OffscreenContext;
class Font;

// A back end's decoded image.
class PlatformBitmap : public BaseObject {
  public:
    virtual Point getSize() const = 0;
};

// A back end's font.
class PlatformFont : public BaseObject {
  public:
    virtual double getAscent() const = 0;
    virtual double getDescent() const = 0;
    virtual double getLineHeight() const = 0;
    // 0 or less when the font gives none.
    virtual double getCapHeight() const = 0;
    virtual double getSizePerDesignUnit() const = 0;
    virtual double getStringWidth(std::u16string_view text, bool antialias) const = 0;
};

// A back end's figure list; coordinates are user coordinates, angles in
// degrees clockwise from the positive x axis.
class GraphicsPath : public BaseObject {
  public:
    virtual void moveTo(const Point& p) = 0;
    virtual void lineTo(const Point& p) = 0;
    // Arc of the ellipse inscribed in r, clockwise from start to end,
    // joined to the current point.
    virtual void addArc(const Rect& r, double startAngle, double endAngle) = 0;
    virtual void closeFigure() = 0;
    // The smallest rectangle holding every point of the figures (an arc
    // counts with its whole ellipse's rectangle); empty without figures.
    virtual Rect getBounds() const = 0;
    // A closed figure along the four edges, clockwise from the top left.
    void addRect(const Rect& r);
    // A closed figure from (right − radius, top) with the four corner arcs
    // clockwise; the rectangle is normalised first.
    void addRoundRect(const Rect& r, double radius);
};

struct Gradient {
    double startOffset = 0, endOffset = 1;
    Color startColor, endColor;
};

class UiSupport : public MvLib::_RefCounted<int, int> {
  public:
    // Becomes the process-wide back end.
    UiSupport();
    // Clears the process-wide pointer.
    ~UiSupport() override;
    UiSupport(const UiSupport&) = delete;
    UiSupport& operator=(const UiSupport&) = delete;

    // Results are new objects with one reference, owned by the caller.
    // window and device: the native window and the surface to draw into
    // (for the plain back end, the window's back buffer).
    virtual DrawContext* createDrawContext(void* window, void* device, const Rect& surface,
                                           bool windowTarget) = 0;
    virtual PlatformBitmap* createBitmapFromResource(const MvLib::ResourceName& id);
    virtual PlatformBitmap* createBitmap(const MvLib::FS::FileInfo& file) = 0;
    virtual PlatformBitmap* createBitmap(const MvLib::InputData& data) = 0;
    // Empty, 32 bits per pixel with premultiplied alpha.
    virtual PlatformBitmap* createBitmap(const Point& size) = 0;
    virtual PlatformFont* createFont(const Font& font) = 0;
    // A new bitmap of that size and a context that holds its only reference.
    virtual OffscreenContext* createOffscreenContext(const Point& size) = 0;

    // The selectable back end when it is available, else the plain one
    // (defined in the platform target, which every program that makes back
    // ends links). The choice probes the drawing layer, which loads the
    // window module in a plug-in: call it at the first window or draw
    // context, never while a host scans.
    static UiSupport* create();
    // One more reference to the process-wide back end, made when there is none.
    static MvLib::SharedRef<UiSupport> acquire();
    // The process-wide back end, or null.
    static UiSupport* instance();
    // The process-wide back end; std::runtime_error naming what when there is none.
    static UiSupport& require(const char* what);

    bool allowHardware = false;
};

}  // namespace MvUi
