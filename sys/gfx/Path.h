#pragma once
// A figure list that a Context fills or strokes. Arcs run over the ellipse
// inscribed in a rectangle, with angles in degrees from the positive x axis
// and growing clockwise on screen (y grows downwards); an arc joins the
// current point with a straight line.
#include "sys/gfx/Types.h"

#include <vector>

namespace Sys::Gfx {

class Path {
  public:
    enum class Op { Move, Line, Cubic, Arc, Close };
    struct Element {
        Op op;
        Point p[3];   // Move, Line: p[0]; Cubic: two controls and the end
        Rect bounds;  // Arc
        double start = 0, end = 0;
        bool clockwise = true;
    };

    Path& moveTo(Point p);
    Path& lineTo(Point p);
    Path& cubicTo(Point c1, Point c2, Point end);
    Path& arc(const Rect& bounds, double startDegrees, double endDegrees, bool clockwise = true);
    Path& close();
    // A closed rectangle with quarter-circle corners of the radius.
    Path& roundRect(const Rect& r, double radius);

    const std::vector<Element>& elements() const { return elements_; }
    bool empty() const { return elements_.empty(); }

  private:
    std::vector<Element> elements_;
};

}  // namespace Sys::Gfx
