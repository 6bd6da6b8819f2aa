#pragma once
// The adapter's path: a list of elements, turned into a geometry of the
// drawing layer per fill mode when it is drawn, and kept until an element
// is added or the other fill mode is asked for.
#include <optional>
#include <vector>

#include "mvui/platform/ElementPath.h"
#include "sys/gfx/Path.h"

namespace MvUi {

class D2DGraphicsPath : public ElementPath {
  public:
    class D2DGradient : public Gradient {
      public:
        D2DGradient(double start1, double start2, Color c1, Color c2) {
            startOffset = start1;
            endOffset = start2;
            startColor = c1;
            endColor = c2;
        }
    };

    static constexpr int kAlternate = 0;  // even-odd
    static constexpr int kWinding = 1;    // non-zero

    D2DGraphicsPath() { elements_.reserve(32); }

    D2DGradient* createGradient(double start1, double start2, Color c1, Color c2) const {
        return new D2DGradient(start1, start2, c1, c2);
    }
    // m: x' = m[0]·x + m[1]·y + m[4], y' = m[2]·x + m[3]·y + m[5].
    void addPath(const D2DGraphicsPath& other, const double* m = nullptr);
    Point getCurrentPosition() const { return Point(0, 0); }
    // Bounds of the geometry for the stored fill mode; all zeros without one.
    Rect getBoundingBox();
    void dirty() override {
        geometry_.reset();
        ++dirties_;
    }

    Rect getBounds() const override;

    // The geometry for a fill mode (−1 counts as even-odd), built when needed.
    const Sys::Gfx::Path* getPath(int fillMode);
    int fillMode() const { return fillMode_; }

    std::size_t capacity() const { return elements_.capacity(); }
    int geometriesBuilt() const { return built_; }
    int dirtyCount() const { return dirties_; }

  private:
    std::optional<Sys::Gfx::Path> geometry_;
    int fillMode_ = -1;
    int built_ = 0;
    int dirties_ = 0;
};

}  // namespace MvUi
