/*
 * Measures and places a container's children along one axis or in a grid. A measuring pass returns
 * the size the children want with margins; a placing pass asks them for their sizes again and
 * hands out rectangles through setViewSize. Nothing measured is kept between the two, so either
 * can run alone. The row and column strategies share preferred and place, with a flag that swaps
 * the axes. The two grids share placeInCell and differ in how they find their cell sizes.
 * Positions count from the container's own corner, not from its place in the parent.
 */
#include "mvui/view/Layout.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "mvui/skin/Style.h"
#include "mvui/view/ViewContainer.h"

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

// Adds up the visible children along the main axis and takes the largest across it. A row of 20x10
// and 30x16 with spacing 5 and margins 5/5 gives 55 by 16, then 65 by 26.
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
    // Gaps lie between visible children only; for none, count - 1 would take a gap away.
    if (count >= 2) main += (count - 1) * spacing;
    out = horizontal ? Point(main, cross) : Point(cross, main);
    out.x += 2 * margins.x;
    out.y += 2 * margins.y;
    // The background's own size is a lower bound for the total, compared after the margins are in.
    if (container && container->background) out = Point::max(out, container->background->getPreferredSize());
    return out;
}

// Works in main and cross terms throughout: the first loop collects the sizes, the second moves a
// cursor along the main axis, and only the final rectangle is turned back into x and y.
void SimpleLayoutBase::place(ViewContainer* container, Child first, Child end, bool horizontal) {
    const double width = container->viewRect.getWidth(), height = container->viewRect.getHeight();
    // The offset moves both edges alike, so it shifts the children without changing the room they
    // share.
    const double x0 = margins.x + offset.x, x1 = width - margins.x + offset.x;
    const double y0 = margins.y + offset.y, y1 = height - margins.y + offset.y;
    const double m0 = horizontal ? x0 : y0, m1 = horizontal ? x1 : y1;
    const double c0 = horizontal ? y0 : x0, c1 = horizontal ? y1 : x1;
    // In the expand flags, bit 1 stands for growing in x and bit 2 for growing in y.
    const int mainBit = horizontal ? 1 : 2, crossBit = horizontal ? 2 : 1;
    // For a row, kRow stretches the children's height to the room and kColumn gives each child its
    // part of the extra width; for a column the two swap.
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
        // Holds visible children only, with the main size in x. The second loop must skip the same
        // children, or its index i would pair a child with another one's size.
        sizes.push_back(horizontal ? p : Point(p.y, p.x));
        sum += sizes.back().x;
        weights += child.weight();
        if (child.getExpandFlags() & mainBit) ++expanding;
        ++count;
    }
    // Leaves before the division by inRange, which is zero for an empty list.
    if (count == 0) return;
    const double spacingTotal = count >= 2 ? (count - 1) * spacing : 0;
    const double availMain = (m1 - m0) - spacingTotal, availCross = c1 - c0;
    // A negative weight total wraps to a huge count, leaving next to no
    // extra space: kept, as skins rely on the arithmetic.
    const uint32_t shares = uint32_t(expanding) + 4u * uint32_t(weights);
    enum { kExpanders, kPacked, kSpread } mode;
    double perShare;
    if (shares != 0) {
        // An expander takes one share, and each unit of weight four more. With 90 to spare and two
        // expanders of weight 0 and 2 there are 10 shares of 9, so they gain 9 and 81. When room
        // is short the share is negative and they shrink.
        perShare = (availMain - sum) / double(shares);
        mode = kExpanders;
    } else if (alignment & kPack) {
        perShare = 0;
        mode = kPacked;
    } else {
        // inRange counts hidden children too: with 30 to spare and one of three weightless
        // children hidden, the other two get 10 each.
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
        // The cross size is capped at the room there is, and raised to it for a child that expands
        // that way or under the stretch flag.
        if (h > availCross || (e & crossBit) || (alignment & crossStretch)) h = availCross;
        // The start flag wins over the end flag; with neither, the child is centred.
        const double top = (alignment & crossStart) ? c0
                           : (alignment & crossEnd) ? c1 - h
                                                    : c0 + (availCross - h) * 0.5;
        const double extra = (4 * k + 1) * perShare;
        double left, right, advance;
        // kFixed stops a child from growing by its own flag, but the fill flag still applies.
        if (((e & mainBit) && !(alignment & kFixed)) || (alignment & mainFill)) {
            left = cursor;
            right = cursor + w + extra;
            advance = w + extra;
        } else if (mode != kSpread) {
            left = cursor;
            right = cursor + w;
            advance = w;
        } else {
            advance = w + extra;
            // Here the end flag is tested first. A child of 20 at cursor 5 with 10 extra lies at
            // 15 to 35 for the end, 5 to 25 for the start and 10 to 30 otherwise.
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
        // Rounding the edges up can change a length: 20.5 wide at 10.2 becomes 11 to 31. A child
        // that does not expand on the main axis gets its exact size back, here 11 to 31.5, and
        // this also holds under the fill flag.
        if (!(e & mainBit) && r - l != w) r = l + w;
        if (!(e & crossBit) && b - t != h) b = t + h;
        // For a column, l and r run along y, so the pairs change places.
        child.setViewSize(horizontal ? Rect(l, t, r, b) : Rect(t, l, b, r), true, true);
        // The cursor advances by the unrounded amount, so rounding errors do not add up along the
        // row.
        cursor += advance + spacing;
    }
}

// Unlike place, this does not cut a child to the room: one 30 wide in a centred cell of 20 is
// shifted by -5 and overhangs on both sides. Without a matching alignment flag it stays at the
// left or top.
void SimpleLayoutBase::placeInCell(View& child, double x, double y, double width, double height) const {
    Point p;
    child.getPreferredSize(p);
    const int e = child.getExpandFlags();
    double left = x, right = x + p.x;
    if (((e & 1) && !(alignment & kFixed)) || (alignment & kColumn)) {
        right = x + width;
    } else {
        const double shift = (alignment & kCenter)  ? (width - p.x) / 2
                             : (alignment & kRight) ? width - p.x
                                                    : 0;
        left += shift;
        right += shift;
    }
    double top = y, bottom = y + p.y;
    if ((e & 2) || (alignment & kRow)) {
        bottom = y + height;
    } else {
        const double shift = (alignment & kMiddle)   ? (height - p.y) / 2
                             : (alignment & kBottom) ? height - p.y
                                                     : 0;
        top += shift;
        bottom += shift;
    }
    // The position goes to the nearest whole number, while the size is rounded up.
    const double l = std::floor(left + 0.5), t = std::floor(top + 0.5);
    double w = std::ceil(right - left), h = std::ceil(bottom - top);
    // Without the expand bit the preferred size is restored, even where kColumn or kRow had
    // widened the child to the cell.
    if (!(e & 1) && w != p.x) w = p.x;
    if (!(e & 2) && h != p.y) h = p.y;
    child.setViewSize(Rect(l, t, l + w, t + h), true, true);
}

namespace {
// GridLayout::layout divides by both counts and GridBagLayout sizes its cell table by them, so
// both constructors call this.
void checkSize(int columns, int rows) {
    if (columns == 0 || rows == 0) throw std::invalid_argument("Size cannot be zero");
    // A negative count would size the tables from a wrapped number.
    if (columns < 0 || rows < 0) throw std::invalid_argument("Size cannot be negative");
}
}  // namespace

GridLayout::GridLayout(int c, int r, const Point& m)
    : SimpleLayoutBase(kLeft | kTop, m, 5.0), columns(c), rows(r) {
    checkSize(c, r);
}

// The largest child, hidden ones included, sets the cell. Two columns and one row of 40x20 cells
// with spacing 5 and margins 5/5 need 95 by 30.
Point& GridLayout::getPreferredSize(Point& out, ViewContainer*, Child first, Child end) {
    Point cell;
    for (Child it = first; it != end; ++it) {
        Point p;
        cell = Point::max(cell, (*it)->getPreferredSize(p));
    }
    out = Point(columns * cell.x + (columns - 1) * spacing + 2 * margins.x,
                rows * cell.y + (rows - 1) * spacing + 2 * margins.y);
    return out;
}

void GridLayout::layout(ViewContainer* container, Child first, Child end) {
    const double cw = (container->viewRect.getWidth() - 2 * margins.x - (columns - 1) * spacing) / columns;
    const double ch = (container->viewRect.getHeight() - 2 * margins.y - (rows - 1) * spacing) / rows;
    double x = margins.x, y = margins.y;
    int column = 0, row = 0;
    // Children beyond the last row are left as they are.
    for (Child it = first; it != end && row < rows; ++it) {
        // With three columns and the second child hidden, the third child is placed in the second
        // position and the fourth starts the next row.
        if (visibleChild(**it)) {
            placeInCell(**it, x, y, cw, ch);
            x += cw + spacing;
        }
        if (++column == columns) {
            column = 0;
            ++row;
            x = margins.x;
            y += ch + spacing;
        }
    }
}

GridBagLayout::GridBagLayout(int c, int r, const Point& m)
    : SimpleLayoutBase(kLeft | kTop, m, 5.0), columns(c), rows(r) {
    checkSize(c, r);
    cells_.assign(size_t(c) * size_t(r), {1, 1});
}

void GridBagLayout::setExtent(int column, int row, int columnSpan, int rowSpan) {
    // The span is compared with the room left rather than added to the start, so a huge span
    // cannot overflow.
    if (column < 0 || row < 0 || columnSpan < 1 || rowSpan < 1 || column >= columns || row >= rows ||
        columnSpan > columns - column || rowSpan > rows - row)
        throw std::out_of_range("Extent out of bounds: [" + std::to_string(column) + ", " +
                                std::to_string(row) + "]");
    // The whole block is marked covered first and its top left cell written last; the other order
    // would wipe the span. A 2x1 block at column 1 leaves {2, 1} and {0, 0}.
    for (int r = row; r < row + rowSpan; ++r)
        for (int c = column; c < column + columnSpan; ++c) cells_[size_t(r) * columns + c] = {0, 0};
    cells_[size_t(row) * columns + column] = {columnSpan, rowSpan};
}

namespace {
// The next visible child from it on, or end.
Layout::Child nextVisible(Layout::Child it, Layout::Child end) {
    while (it != end && !visibleChild(**it)) ++it;
    return it;
}

// Tracks plus the gaps inside the block: sizes 10, 20, 30 from index 1 with span 2 and spacing 5
// give 55. The span must stay within the table, which setExtent ensures.
double spanned(const std::vector<double>& sizes, int from, int span, double spacing) {
    double total = sizes[from];
    for (int k = 1; k < span; ++k) total += spacing + sizes[from + k];
    return total;
}
}  // namespace

// Pairs visible children with uncovered cells row by row. layout must walk the cells the same way,
// or children would land in tracks measured for others.
Point GridBagLayout::measure(std::vector<Track>& cols, std::vector<Track>& rowTracks,
                             ViewContainer* container, Child first, Child end) const {
    cols.assign(columns, Track());
    rowTracks.assign(rows, Track());
    bool spanning = false;
    Child it = first;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const auto [cs, rs] = cells_[size_t(r) * columns + c];
            if (cs == 0) continue;
            it = nextVisible(it, end);
            if (it == end) goto spans;
            {
                Point p;
                (*it)->getPreferredSize(p);
                const int e = (*it)->getExpandFlags();
                if (cs == 1) cols[c].size = std::max(cols[c].size, p.x);
                if (rs == 1) rowTracks[r].size = std::max(rowTracks[r].size, p.y);
                // A spanning child passes its expand flags to the first column and first row of
                // its block only.
                cols[c].flags |= e;
                rowTracks[r].flags |= e;
                if (cs > 1 || rs > 1) spanning = true;
            }
            ++it;
        }
spans:
    // Spanning children come second, because what they lack depends on the sizes the single cells
    // have set.
    if (spanning) {
        it = first;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const auto [cs, rs] = cells_[size_t(r) * columns + c];
                if (cs == 0) continue;
                it = nextVisible(it, end);
                if (it == end) goto done;
                Point p;
                (*it)->getPreferredSize(p);
                ++it;
                // Shares the missing size evenly and rounds each track up. Tracks of 10 and 20
                // with spacing 5 hold 35; a child wanting 50 adds 7.5 to each, giving 18 and 28.
                auto grow = [&](std::vector<Track>& tracks, int from, int span, double want) {
                    std::vector<double> sizes;
                    for (const Track& t : tracks) sizes.push_back(t.size);
                    const double have = spanned(sizes, from, span, spacing);
                    if (have >= want) return;
                    for (int k = 0; k < span; ++k)
                        tracks[from + k].size = std::ceil(tracks[from + k].size + (want - have) / span);
                };
                if (cs > 1) grow(cols, c, cs, p.x);
                if (rs > 1) grow(rowTracks, r, rs, p.y);
            }
    }
done:
    Point out(2 * margins.x + (columns - 1) * spacing, 2 * margins.y + (rows - 1) * spacing);
    for (const Track& t : cols) out.x += t.size;
    for (const Track& t : rowTracks) out.y += t.size;
    if (container && container->background) out = Point::max(out, container->background->getPreferredSize());
    return out;
}

Point& GridBagLayout::getPreferredSize(Point& out, ViewContainer* container, Child first, Child end) {
    std::vector<Track> cols, rowTracks;
    out = measure(cols, rowTracks, container, first, end);
    return out;
}

void GridBagLayout::layout(ViewContainer* container, Child first, Child end) {
    std::vector<Track> cols, rowTracks;
    const Point preferred = measure(cols, rowTracks, container, first, end);
    if (!(alignment & kPack)) {
        // The difference (negative too) goes to the expanding tracks, or to all.
        auto spread = [](std::vector<Track>& tracks, double difference, int bit) {
            // With 30 to hand out over three tracks, two of them expanding, those two get 15 each;
            // with none expanding, all get 10.
            int n = 0;
            for (const Track& t : tracks) n += (t.flags & bit) ? 1 : 0;
            for (Track& t : tracks)
                if (n == 0 || (t.flags & bit)) t.size += difference / (n ? n : int(tracks.size()));
        };
        spread(rowTracks, container->viewRect.getHeight() - preferred.y, 2);
        spread(cols, container->viewRect.getWidth() - preferred.x, 1);
    }
    std::vector<double> widths, heights;
    for (const Track& t : cols) widths.push_back(t.size);
    for (const Track& t : rowTracks) heights.push_back(t.size);
    Child it = first;
    double y = margins.y + offset.y;
    for (int r = 0; r < rows; ++r) {
        double x = margins.x + offset.x;
        for (int c = 0; c < columns; ++c) {
            const auto [cs, rs] = cells_[size_t(r) * columns + c];
            if (cs != 0) {
                it = nextVisible(it, end);
                if (it == end) return;
                placeInCell(**it, x, y, spanned(widths, c, cs, spacing), spanned(heights, r, rs, spacing));
                ++it;
            }
            // Covered cells move x on as well, so the cells after a block stay in their columns.
            x += widths[c] + spacing;
        }
        y += heights[r] + spacing;
    }
}

}  // namespace MvUi
