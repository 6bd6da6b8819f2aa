#pragma once
// The element list that the selectable back ends keep for a path: what was
// added, in order. Each back end builds its own figures from it on first
// use and drops them (dirty) at every change.
#include <cmath>
#include <cstdint>
#include <vector>

#include "mvui/draw/UiSupport.h"

namespace MvUi {

class ElementPath : public GraphicsPath {
  public:
    struct Element {
        enum Kind : uint8_t { kArc = 0, kEllipse, kRect, kLine, kBezierCurve, kBeginSubpath, kCloseSubpath };
        // The rectangle (left, top, right, bottom), or the first two points
        // as x, y pairs.
        double a = 0, b = 0, c = 0, d = 0;
        // The arc's angles, or the third point.
        double e = 0, f = 0;
        bool clockwise = true;
        Kind kind = kCloseSubpath;
        friend bool operator==(const Element&, const Element&) = default;
    };

    void addArc(const Rect& r, double startAngle, double endAngle, bool clockwise) {
        append(Element{r.left, r.top, r.right, r.bottom, startAngle, endAngle, clockwise, Element::kArc});
    }
    void addEllipse(const Rect& r) {
        append(Element{r.left, r.top, r.right, r.bottom, 0, 0, true, Element::kEllipse});
    }
    // A rectangle element (hides the toolkit's four-line form).
    void addRect(const Rect& r) {
        append(Element{r.left, r.top, r.right, r.bottom, 0, 0, true, Element::kRect});
    }
    void addLine(const Point& p) { append(Element{p.x, p.y, 0, 0, 0, 0, true, Element::kLine}); }
    void addBezierCurve(const Point& c1, const Point& c2, const Point& end) {
        append(Element{c1.x, c1.y, c2.x, c2.y, end.x, end.y, true, Element::kBezierCurve});
    }
    void beginSubpath(const Point& p) { append(Element{p.x, p.y, 0, 0, 0, 0, true, Element::kBeginSubpath}); }
    void closeSubpath() { append(Element{0, 0, 0, 0, 0, 0, true, Element::kCloseSubpath}); }
    // An arc's sweep from start to end: 0 to 360 degrees clockwise, 0 to
    // −360 anticlockwise; any angles end in that range at once.
    static double sweepOf(const Element& arc) {
        const double s = arc.f - arc.e;
        if (!std::isfinite(s)) return 0;
        auto clockwise = [](double v) {
            if (v >= 0 && v <= 360) return v;
            const double r = std::fmod(v, 360.0);
            if (v < 0) return r < 0 ? r + 360 : 0.0;
            return r == 0 ? 360.0 : r;
        };
        return arc.clockwise ? clockwise(s) : -clockwise(-s);
    }
    // Drops the built figures.
    virtual void dirty() = 0;

    // The toolkit's path calls.
    void moveTo(const Point& p) override { beginSubpath(p); }
    void lineTo(const Point& p) override { addLine(p); }
    void addArc(const Rect& r, double startAngle, double endAngle) override {
        addArc(r, startAngle, endAngle, true);
    }
    void closeFigure() override { closeSubpath(); }

    const std::vector<Element>& elements() const { return elements_; }

  protected:
    void append(const Element& e) {
        elements_.push_back(e);
        dirty();
    }
    std::vector<Element> elements_;
};

}  // namespace MvUi
