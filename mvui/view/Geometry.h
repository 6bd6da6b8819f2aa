/*
 * Holds the inline arithmetic for positions, areas and colours, with no state shared between
 * values. Rect methods that return Rect& change the rectangle in place so calls can be chained,
 * while offsetCopy and exchangedSize hand back a new one. Edges are stored as given and never
 * sorted on construction, so an inverted rectangle can exist, and isEmpty reports it as empty.
 * Fractional edges become whole through round, makeIntegral or toIntRect, which differ in what
 * they preserve. Color sends its comparisons through one packed word.
 */
#pragma once
// The value types all view code passes around: points and rectangles of
// doubles in pixels (y grows downwards), colours of four bytes, the mouse
// button mask, mouse results and wheel axes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace MvUi {

struct Point {
    double x = 0, y = 0;
    Point() = default;
    Point(double x_, double y_) : x(x_), y(y_) {}

    // True also when either side is not a number.
    bool operator!=(const Point& o) const { return !(x == o.x && y == o.y); }
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    Point& operator+=(const Point& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Point& operator-=(const Point& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Point operator+(const Point& o) const { return Point(x + o.x, y + o.y); }
    Point operator-(const Point& o) const { return Point(x - o.x, y - o.y); }
    // One division, then two multiplications.
    Point operator/(double s) const {
        // The shared reciprocal can differ from x / s in the last bit. With s = 0 it is infinite,
        // and a coordinate of 0 then turns into NaN.
        const double r = 1.0 / s;
        return Point(x * r, y * r);
    }
    // Works on each coordinate separately, so the result may be neither input: (1, 5) and (3, 2)
    // give (1, 2).
    static Point min(const Point& a, const Point& b) { return Point(std::min(a.x, b.x), std::min(a.y, b.y)); }
    static Point max(const Point& a, const Point& b) { return Point(std::max(a.x, b.x), std::max(a.y, b.y)); }
    Point floor() const { return Point(std::floor(x), std::floor(y)); }
    Point ceil() const { return Point(std::ceil(x), std::ceil(y)); }
    // Halves go up, also below zero: -2.5 becomes -2, where std::round would give -3.
    Point round() const { return Point(std::floor(x + 0.5), std::floor(y + 0.5)); }
    // (a.x / b.x, a.y / b.y); a part of 1.0 or more becomes 0.0.
    static Point fraction(const Point& a, const Point& b) {
        // For example (3, 4) over (4, 4) gives (0.75, 0). Negative quotients pass through
        // unchanged, and 0 / 0 stays NaN because the comparisons below are false for it.
        double fx = a.x / b.x, fy = a.y / b.y;
        if (fx >= 1.0) fx = 0.0;
        if (fy >= 1.0) fy = 0.0;
        return Point(fx, fy);
    }
};

struct IntRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const IntRect&, const IntRect&) = default;
};

// Right and bottom are exclusive edges.
struct Rect {
    double left = 0, top = 0, right = 0, bottom = 0;
    Rect() = default;
    explicit Rect(const Point& size) : right(size.x), bottom(size.y) {}
    Rect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
    explicit Rect(const IntRect& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}

    bool operator==(const Rect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }

    double getWidth() const { return right - left; }
    double getHeight() const { return bottom - top; }
    Point getSize() const { return Point(right - left, bottom - top); }
    bool isEmpty() const { return left >= right || top >= bottom; }
    // Both edges included: the hit tests of views.
    bool pointInside(const Point& p) const {
        // Two rectangles sharing an edge both contain a point on it, and a rectangle of zero size
        // still contains its own corner.
        return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
    }
    bool pointInsideHalfOpen(const Point& p) const {
        // Assigns a shared edge to one side only: x = 10 lies outside a rectangle ending at 10 and
        // inside the one starting there.
        return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
    }
    bool rectInside(const Rect& o) const {
        // An inverted o is rejected first; one of zero size is accepted, and edges may touch.
        return o.left <= o.right && o.top <= o.bottom && o.left >= left && o.right <= right && o.top >= top &&
               o.bottom <= bottom;
    }
    Rect& offset(const Point& p) {
        left += p.x;
        right += p.x;
        top += p.y;
        bottom += p.y;
        return *this;
    }
    Rect offsetCopy(const Point& p) const { return Rect(*this).offset(p); }
    Rect& setSize(const Point& s) {
        right = left + s.x;
        bottom = top + s.y;
        return *this;
    }
    Rect& setWidth(double w) {
        right = left + w;
        return *this;
    }
    Rect& setHeight(double h) {
        bottom = top + h;
        return *this;
    }
    // Swaps width and height around the fixed top left corner: (10, 20, 40, 30) becomes (10, 20,
    // 20, 50).
    Rect exchangedSize() const { return Rect(left, top, left + getHeight(), top + getWidth()); }
    // The four corner setters leave the opposite corner where it is, so they change the size;
    // offset moves without resizing.
    void setTopLeft(const Point& p) {
        left = p.x;
        top = p.y;
    }
    void setTopRight(const Point& p) {
        right = p.x;
        top = p.y;
    }
    void setBottomLeft(const Point& p) {
        left = p.x;
        bottom = p.y;
    }
    void setBottomRight(const Point& p) {
        right = p.x;
        bottom = p.y;
    }
    Point getTopLeft() const { return Point(left, top); }
    Point getTopRight() const { return Point(right, top); }
    Point getBottomLeft() const { return Point(left, bottom); }
    Point getBottomRight() const { return Point(right, bottom); }
    Point getCenter() const { return Point(left + getWidth() * 0.5, top + getHeight() * 0.5); }
    // Only moves, so the size stays and edges may land on fractions: a width of 5 centred on 0 to
    // 10 starts at 2.5.
    Rect& centerOn(const Rect& o) {
        const Point c = o.getCenter(), m = getCenter();
        return offset(Point(c.x - m.x, c.y - m.y));
    }
    // An empty result keeps a collapsed, not an inverted, shape.
    Rect& intersect(const Rect& o) {
        left = std::max(left, o.left);
        top = std::max(top, o.top);
        right = std::min(right, o.right);
        bottom = std::min(bottom, o.bottom);
        // Without overlap the far edge is pulled to the near one: 0 to 10 against 20 to 30 gives
        // left 20, right 10, then right 20.
        if (top > bottom) bottom = top;
        if (left > right) right = left;
        return *this;
    }
    // Empty rectangles are not skipped: uniting a default Rect with (20, 20, 30, 30) gives (0, 0,
    // 30, 30).
    Rect& unite(const Rect& o) {
        left = std::min(left, o.left);
        top = std::min(top, o.top);
        right = std::max(right, o.right);
        bottom = std::max(bottom, o.bottom);
        return *this;
    }
    Rect& round() {
        left = std::floor(left + 0.5);
        top = std::floor(top + 0.5);
        right = std::floor(right + 0.5);
        bottom = std::floor(bottom + 0.5);
        return *this;
    }
    Rect& makeIntegral() {
        // The size must be taken before left and top are rounded. Edges 0.5 to 10.5 become 1 to
        // 11: the width of 10 is kept, but the original left edge is no longer covered.
        const double w = std::ceil(getWidth()), h = std::ceil(getHeight());
        left = std::floor(left + 0.5);
        top = std::floor(top + 0.5);
        right = left + w;
        bottom = top + h;
        return *this;
    }
    // Left and top truncated, right and bottom rounded up; each saturates
    // at the limits of int32 (a NaN becomes 0).
    IntRect toIntRect() const {
        return IntRect{toInt(std::trunc(left)), toInt(std::trunc(top)), toInt(std::ceil(right)),
                       toInt(std::ceil(bottom))};
    }

  private:
    static int32_t toInt(double v) {
        // NaN would fail both limit checks and reach the cast. Converting NaN or an out-of-range
        // double to int32_t is undefined, so all three tests come first.
        if (!(v == v)) return 0;
        if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
        if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
        return int32_t(v);
    }
};

struct Color {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    constexpr Color() = default;
    constexpr Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) : red(r), green(g), blue(b), alpha(a) {}
    constexpr Color(const Color& c, uint8_t a) : red(c.red), green(c.green), blue(c.blue), alpha(a) {}
    constexpr Color(const Color&) = default;
    constexpr Color& operator=(const Color&) = default;

    uint8_t getAlpha() const { return alpha; }
    // The four bytes as one little-endian word: alpha weighs most.
    uint32_t word() const {
        // Each byte is widened before shifting, since a promoted int could overflow at 24 bits.
        // Ordering therefore goes by alpha, blue, green, red.
        return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(alpha) << 24;
    }
    bool operator<(const Color& o) const { return word() < o.word(); }
    bool operator==(const Color& o) const { return word() == o.word(); }
    bool operator!=(const Color& o) const { return word() != o.word(); }
    // Red, green and blue become the grey level of f (0 to 1); alpha stays.
    void setGrey(double f) {
        // The product is truncated, so 0.5 gives 127; values above 1 give 255.
        const uint8_t level = f <= 0 ? 0 : uint8_t(255.0 * std::min(f, 1.0));
        red = green = blue = level;
    }
};

// Mouse button state.
enum : uint32_t {
    kShift = 0x1,
    kAlt = 0x2,
    kApple = 0x4,  // a further modifier; never set here
    kControl = 0x8,
    kLButton = 0x10,
    kMButton = 0x20,
    kRButton = 0x40,
    kButton4 = 0x80,
    kButton5 = 0x100,
    kDoubleClick = 0x200,
    // The five button bits, without modifiers or kDoubleClick.
    kButtonsMask = 0x1F0,
    // The four modifier bits plus kRButton.
    kModifierClickMask = 0x4F,
};

// A mask of the bits above.
using ButtonState = uint32_t;

// Results of the mouse handlers.
enum MouseResult : int {
    // Not zero, so a result must be compared with the enumerator, not tested as a boolean.
    kMouseNotHandled = 1,
    kMouseHandledCapture = 2,
    kMouseHandled = 3,
};

// Wheel axes.
enum WheelAxis : int { kHorizontalWheel = 0, kVerticalWheel = 1 };

}  // namespace MvUi
