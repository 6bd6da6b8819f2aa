#pragma once
// The adapter's bitmaps (an owned image of whole pixels) and paths (an
// element list whose figure list is built on first use and kept until the
// list changes).
#include <memory>
#include <vector>

#include "mvlib/FileInfo.h"
#include "mvlib/InputData.h"
#include "mvui/draw/UiSupport.h"
#include "mvui/platform/ElementPath.h"
#include "mvui/platform/gdiplus/GdiplusGraphics.h"

namespace MvUi {

class GdiplusBitmap : public PlatformBitmap {
  public:
    // Takes the image; std::runtime_error "Could not load bitmap" (and the
    // name, when there is one) when it failed.
    GdiplusBitmap(std::unique_ptr<Gdiplus::Image> image, const std::string& name = {});
    // Transparent, of the size truncated to whole pixels.
    GdiplusBitmap(double width, double height);
    explicit GdiplusBitmap(const MvLib::InputData& data);
    explicit GdiplusBitmap(const MvLib::ResourceName& resource);
    explicit GdiplusBitmap(const MvLib::FS::FileInfo& file);

    Point getSize() const override { return size_; }
    // A copy of the pixels; empty when there are none.
    Sys::Gfx::Surface createHBITMAP() const;
    Gdiplus::Image* image() const { return image_.get(); }

  private:
    std::unique_ptr<Gdiplus::Image> image_;
    Point size_;
};

class GdiplusGraphicsPath : public ElementPath {
  public:
    class GdiplusGradient : public Gradient {
      public:
        GdiplusGradient(double start1, double start2, Color c1, Color c2) {
            startOffset = start1;
            endOffset = start2;
            startColor = c1;
            endColor = c2;
        }
    };

    GdiplusGradient* createGradient(double start1, double start2, Color c1, Color c2) const {
        return new GdiplusGradient(start1, start2, c1, c2);
    }
    Point getCurrentPosition();
    Rect getBoundingBox();
    void dirty() override { path_.reset(); }

    Rect getBounds() const override { return const_cast<GdiplusGraphicsPath*>(this)->getBoundingBox(); }

    // Built on first use.
    Gdiplus::Path& getPlatformPath();
    bool hasPlatformPath() const { return path_ != nullptr; }

  private:
    std::unique_ptr<Gdiplus::Path> path_;
};

}  // namespace MvUi
