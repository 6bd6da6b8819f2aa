#pragma once
// Paint sources: a colour, an image, a strip of frames stacked vertically,
// and an image cut into nine parts whose corners keep their size while
// edges and centre are tiled.
#include <array>

#include "mvui/draw/DrawContext.h"

namespace MvUi {

class Brush : public BaseObject {
  public:
    virtual void draw(DrawContext& context, const Rect& dest, int frame, const Point& srcOffset,
                      float alpha) = 0;
    virtual const Color& getColor() const { return kBlackColor; }
    virtual Point getPreferredSize() const { return getSize(); }
    virtual int getFrameCount() const { return 1; }
    virtual Point getSize() const { return Point(0, 0); }
    virtual bool isTransparent() const { return false; }
};

class ColorBrush : public Brush {
  public:
    explicit ColorBrush(Color c) : color(c) {}
    // Fills with the colour; the alpha argument does not scale it.
    void draw(DrawContext& context, const Rect& dest, int frame, const Point& srcOffset,
              float alpha) override;
    const Color& getColor() const override { return color; }
    bool isTransparent() const override { return color.alpha == 0; }
    Color color;
};

extern ColorBrush& kTransparentBrush;
extern ColorBrush& kBlackBrush;
extern ColorBrush& kWhiteBrush;
extern ColorBrush& kGreyBrush;
extern ColorBrush& kRedBrush;
extern ColorBrush& kGreenBrush;
extern ColorBrush& kBlueBrush;
extern ColorBrush& kYellowBrush;
extern ColorBrush& kCyanBrush;
extern ColorBrush& kMagentaBrush;

// The constructors that make a platform bitmap throw std::runtime_error
// when no back end exists.
class Bitmap : public Brush {
  public:
    Bitmap(const Bitmap& other);
    Bitmap(const Bitmap& other, const Point& size);
    explicit Bitmap(const Point& size);
    Bitmap(double width, double height) : Bitmap(Point(width, height)) {}
    explicit Bitmap(const MvLib::InputData& data);
    explicit Bitmap(const MvLib::ResourceName& id);
    explicit Bitmap(const MvLib::FS::FileInfo& file);
    // Takes over one reference of a platform bitmap.
    explicit Bitmap(PlatformBitmap* adopted);

    // An unscaled copy when dest touches the clip; the frame is ignored.
    void draw(DrawContext& context, const Rect& dest, int frame, const Point& srcOffset,
              float alpha) override;
    Point getSize() const override { return size; }
    PlatformBitmap* getPlatformBitmap() const { return platformBitmap.get(); }

    MvLib::SharedRef<PlatformBitmap> platformBitmap;
    Point size;

  protected:
    Bitmap() = default;
};

class NinePartTiledBitmap : public Bitmap {
  public:
    struct Insets {
        double left = 0, top = 0, right = 0, bottom = 0;
    };
    NinePartTiledBitmap(const Bitmap& bitmap, double left, double top, double right, double bottom);
    // Cut from (0, 0, sourceWidth, sourceHeight); a 0 stands for the size's.
    NinePartTiledBitmap(const Bitmap& bitmap, double left, double top, double right, double bottom,
                        double sourceWidth, double sourceHeight);
    // The same image and insets cut from (0, 0, partSize) (one frame of a strip).
    NinePartTiledBitmap(const NinePartTiledBitmap& other, const Point& partSize);

    // Tiles every source part over the destination's part; only tiles that
    // touch the clip are drawn, and source parts under a pixel are skipped.
    void draw(DrawContext& context, const Rect& dest, int frame, const Point& srcOffset,
              float alpha) override;
    Point getPreferredSize() const override {
        return Point(insets.left + insets.right, insets.top + insets.bottom);
    }

    // The nine parts of r, top-left first, row by row, each normalised.
    static std::array<Rect, 9> cut(const Rect& r, const Insets& insets);

    Insets insets;
    std::array<Rect, 9> parts;

  private:
    void tile(DrawContext& context, const Rect& src, const Rect& dest, const Point& srcOffset, float alpha);
};

class MultiBitmap : public Bitmap {
  public:
    // Throws std::invalid_argument for fewer than one frame or a frame
    // height of 0 or less.
    MultiBitmap(Bitmap* source, int frameCount);
    MultiBitmap(Bitmap* source, double frameHeight);

    void setSource(Bitmap* bitmap);
    // Draws the frame clamped to the strip.
    void draw(DrawContext& context, const Rect& dest, int frame, const Point& srcOffset,
              float alpha) override;
    int getFrameCount() const override { return frameCount; }
    Point getPreferredSize() const override;

    MvLib::SharedRef<Bitmap> source;
    int frameCount = 1;
};

}  // namespace MvUi
