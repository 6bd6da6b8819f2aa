/*
 * Measures and places the panel's sections with one shared routine, so that the size reported and
 * the rows laid out agree as long as wrapWidth is unchanged between the two calls.
 */
#include "zelvic/ui/panes/sound/SectionRows.h"

#include <algorithm>
#include <vector>

#include "mvui/view/ViewContainer.h"

namespace ZV::Ui {

// With a limit of 500 and a spacing of 10, three children 200 wide give x = 200, then 410; the
// third would reach 620 and starts a new row.
MvUi::Point SectionRows::arrange(Child first, Child end, bool place, double* firstRow) const {
    const double limit = wrapWidth - 2 * margins.x;
    double x = 0, y = 0, rowHeight = 0, widest = 0;
    std::vector<std::pair<MvUi::View*, MvUi::Point>> row;
    auto closeRow = [&] {
        if (row.empty()) return;
        if (place) {
            double left = margins.x + offset.x;
            for (auto& [view, size] : row) {
                const double top = margins.y + offset.y + y;
                view->setViewSize(MvUi::Rect(left, top, left + size.x, top + size.y));
                left += size.x + spacing;
            }
        }
        widest = std::max(widest, x);
        if (firstRow && y == 0) *firstRow = rowHeight + 2 * margins.y;
        y += rowHeight + spacing;
        x = rowHeight = 0;
        row.clear();
    };
    for (Child it = first; it != end; ++it) {
        MvUi::View& child = **it;
        if (!child.isShown()) continue;
        MvUi::Point p;
        child.getPreferredSize(p);
        // The test for an empty row lets a child wider than the limit have a row to itself.
        if (!row.empty() && (limit <= 0 || x + spacing + p.x > limit)) closeRow();
        if (!row.empty()) x += spacing;
        x += p.x;
        rowHeight = std::max(rowHeight, p.y);
        row.emplace_back(&child, p);
    }
    closeRow();
    // Each closed row added a spacing below it, and the last one is not wanted.
    if (y > 0) y -= spacing;
    return MvUi::Point(widest + 2 * margins.x, y + 2 * margins.y);
}

MvUi::Point& SectionRows::getPreferredSize(MvUi::Point& out, MvUi::ViewContainer* container, Child first,
                                           Child end) {
    out = arrange(first, end, false);
    // The container is never reported smaller than its background.
    if (container && container->background)
        out = MvUi::Point::max(out, container->background->getPreferredSize());
    return out;
}

double SectionRows::firstRowHeight(Child first, Child end) const {
    double h = 0;
    arrange(first, end, false, &h);
    return h;
}

void SectionRows::layout(MvUi::ViewContainer*, Child first, Child end) {
    arrange(first, end, true);
}

}  // namespace ZV::Ui
