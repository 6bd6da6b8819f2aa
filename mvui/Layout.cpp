/*
 * Measures and places the visible children along a main axis, with one routine serving rows and
 * columns. Preferred sizes are gathered first, then the space left over is shared out, and a
 * second pass turns sizes into rectangles. Both passes of place must skip the same children,
 * because the second reads the sizes by position. Coordinates are computed as main and cross
 * values and swapped back to x and y when a child is set.
 */
#include "mvui/Layout.h"

#include <cmath>

#include "mvui/Style.h"
#include "mvui/ViewContainer.h"

namespace MvUi {

namespace {
bool visibleChild(const View& v) {
    return v.isShown();
}
}  // namespace

void SimpleLayoutBase::applyStyle(const Style& style) {
    margins = style.margins(Point(5, 5));
    offset = style.offset(Point(0, 0));
    spacing = style.spacing(5.0);
    alignment = style.alignment();
}

Point& SimpleLayoutBase::preferred(Point& out, ViewContainer* container, Child first, Child end,
                                   bool horizontal) {
    double main = 0, cross = 0;
    int count = 0;
    for (Child it = first; it != end; ++it) {
        if (!visibleChild(**it)) continue;
        Point p;
        (*it)->getPreferredSize(p);
        main += horizontal ? p.x : p.y;
        cross = std::max(cross, horizontal ? p.y : p.x);
        ++count;
    }
    // Spacing goes between children, not around them: widths 20, 30 and 40 with spacing 5 give
    // 100, and margins of 5 make it 110.
    if (count >= 2) main += (count - 1) * spacing;
    out = horizontal ? Point(main, cross) : Point(cross, main);
    out.x += 2 * margins.x;
    out.y += 2 * margins.y;
    if (container && container->background) out = Point::max(out, container->background->getPreferredSize());
    return out;
}

void SimpleLayoutBase::place(ViewContainer* container, Child first, Child end, bool horizontal) {
    const double width = container->viewRect.getWidth(), height = container->viewRect.getHeight();
    const double x0 = margins.x + offset.x, x1 = width - margins.x + offset.x;
    const double y0 = margins.y + offset.y, y1 = height - margins.y + offset.y;
    const double m0 = horizontal ? x0 : y0, m1 = horizontal ? x1 : y1;
    const double c0 = horizontal ? y0 : x0, c1 = horizontal ? y1 : x1;
    // Expand flag 1 belongs to the x axis and 2 to the y axis; from here on the code speaks of
    // main and cross alone.
    const int mainBit = horizontal ? 1 : 2, crossBit = horizontal ? 2 : 1;
    const int crossStretch = horizontal ? kRow : kColumn, mainFill = horizontal ? kColumn : kRow;
    const int crossStart = horizontal ? kTop : kLeft, crossEnd = horizontal ? kBottom : kRight;
    const int slotStart = horizontal ? kLeft : kTop, slotEnd = horizontal ? kRight : kBottom;

    std::vector<Point> sizes;
    double sum = 0;
    int weights = 0;
    unsigned expanding = 0, count = 0, inRange = 0;
    for (Child it = first; it != end; ++it) {
        ++inRange;
        View& child = **it;
        if (!visibleChild(child)) continue;
        Point p;
        child.getPreferredSize(p);
        // Stored with the main size in x, whichever axis that is.
        sizes.push_back(horizontal ? p : Point(p.y, p.x));
        sum += sizes.back().x;
        weights += child.weight();
        if (child.getExpandFlags() & mainBit) ++expanding;
        ++count;
    }
    // Also keeps the divisions below from meeting a zero count.
    if (count == 0) return;
    const double spacingTotal = count >= 2 ? (count - 1) * spacing : 0;
    const double availMain = (m1 - m0) - spacingTotal, availCross = c1 - c0;
    // A negative weight total wraps to a huge count, leaving next to no
    // extra space: kept, as skins rely on the arithmetic.
    const uint32_t shares = uint32_t(expanding) + 4u * uint32_t(weights);
    enum { kExpanders, kPacked, kSpread } mode;
    double perShare;
    if (shares != 0) {
        // Negative when the children need more than there is, in which case expanding children
        // shrink below their preferred size.
        perShare = (availMain - sum) / double(shares);
        mode = kExpanders;
    } else if (alignment & kPack) {
        perShare = 0;
        mode = kPacked;
    } else {
        perShare = (availMain - sum) / double(inRange);
        mode = kSpread;
    }

    double cursor = m0;
    std::size_t i = 0;
    for (Child it = first; it != end; ++it) {
        View& child = **it;
        if (!visibleChild(child)) continue;
        const double w = sizes[i].x;
        double h = sizes[i].y;
        ++i;
        const int e = child.getExpandFlags();
        const int k = child.weight();
        if (h > availCross || (e & crossBit) || (alignment & crossStretch)) h = availCross;
        const double top = (alignment & crossStart) ? c0
                           : (alignment & crossEnd) ? c1 - h
                                                    : c0 + (availCross - h) * 0.5;
        // An expanding child takes one share plus four per unit of weight. Weights 1 and 0 on two
        // expanders make 6 shares; with 60 units to spare they get 50 and 10.
        const double extra = (4 * k + 1) * perShare;
        double left, right, advance;
        if (((e & mainBit) && !(alignment & kFixed)) || (alignment & mainFill)) {
            left = cursor;
            right = cursor + w + extra;
            advance = w + extra;
        } else if (mode != kSpread) {
            left = cursor;
            right = cursor + w;
            advance = w;
        } else {
            // When spreading, the slot grows and the child keeps its size within it. With cursor
            // 5, width 20 and extra 10, a centred child spans 10 to 30 of the slot 5 to 35.
            advance = w + extra;
            if (alignment & slotEnd) {
                left = cursor + extra;
                right = cursor + w + extra;
            } else if (alignment & slotStart) {
                left = cursor;
                right = cursor + w;
            } else {
                left = cursor + extra * 0.5;
                right = cursor + w + extra - extra * 0.5;
            }
        }
        double l = std::ceil(left), t = std::ceil(top), r = std::ceil(right), b = std::ceil(top + h);
        // Rounding both edges up can alter the size: 10.5 to 30.7 becomes 11 to 31, 20 wide
        // instead of 20.2. A child that does not expand gets its exact size back, here ending at
        // 31.2.
        if (!(e & mainBit) && r - l != w) r = l + w;
        if (!(e & crossBit) && b - t != h) b = t + h;
        child.setViewSize(horizontal ? Rect(l, t, r, b) : Rect(t, l, b, r), true, true);
        // Advances by the unrounded size, so rounding does not add up from child to child.
        cursor += advance + spacing;
    }
}

}  // namespace MvUi
