/*
 * Arranges controls in sections stacked from top to bottom, each split into columns side by side.
 * compute first cuts the list at the breaks, then measures each column, stretches narrower
 * sections to a common width and finally gives each control its bounds. A group is a single item
 * to that flow but lays out its own children in a row. Items are measured in both passes, so
 * measure should give the same size each time within one layout.
 */
#include "mvui/rfqd/LayoutEngine.h"

#include <algorithm>

namespace rfqd {

namespace {

// width is the widest item's, and left and right are the largest side margins of the items, so all
// items in a column share one left edge. top is the first item's top margin.
struct column {
    std::vector<control_ptr> items;
    int32_t width = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
};

using section = std::vector<column>;

// A hidden control gets no size, but compute still counts its margins.
size natural(abstractcontrol& c) {
    return c.is_visible() ? c.measure() : size{};
}

// Breaks end up in no column, so they are never measured or placed. A section break opens its
// section with an empty column and the loop then adds the one that takes the items: A, section
// break, B gives {A} and {empty, B}. The empty column adds no width or height. An empty list gives
// one section without columns, so the result always has a front.
std::vector<section> partition(const std::vector<control_ptr>& controls) {
    std::vector<section> sections(1);
    if (controls.empty()) return sections;
    auto it = controls.begin();
    for (;;) {
        sections.back().emplace_back();
        while (it != controls.end() && !(*it)->is_section_break() && !(*it)->is_column_break())
            sections.back().back().items.push_back(*it++);
        if (it == controls.end()) break;
        if ((*it)->is_section_break()) {
            sections.emplace_back();
            sections.back().emplace_back();
        }
        if (++it == controls.end()) break;
    }
    return sections;
}

}  // namespace

size layout_engine::compute(abstractwindow& window, const std::vector<control_ptr>& controls,
                            const margin_set& margins, int32_t client_width) {
    std::vector<section> sections = partition(controls);

    std::vector<int32_t> widths(sections.size(), 0);
    int32_t widest = 0;
    for (size_t s = 0; s < sections.size(); ++s) {
        for (column& col : sections[s]) {
            for (const control_ptr& item : col.items) {
                const size sz = natural(*item);
                const margin_set m = item->margins();
                col.width = static_cast<int32_t>(
                    std::max(static_cast<uint32_t>(col.width), static_cast<uint32_t>(sz.cx)));
                col.left = std::max(col.left, m.left);
                col.right = std::max(col.right, m.right);
            }
            widths[s] += col.left + col.width + col.right;
            if (!col.items.empty()) col.top = col.items.front()->margins().top;
        }
        widest = std::max(widest, widths[s]);
    }

    const int32_t available = client_width - margins.left - margins.right;
    // With a client width of 300, margins of 10 on each side and a widest section of 200, the
    // target is 280.
    const int32_t target = std::max(widest, available);
    for (size_t s = 0; s < sections.size(); ++s) {
        // A section of empty columns has no width to share out.
        if (widths[s] >= target || widths[s] <= 0 || sections[s].empty()) continue;
        int32_t remaining = target;
        for (column& col : sections[s]) {
            // Multiplied in 64 bits, since width times target may not fit in 32.
            col.width =
                static_cast<int32_t>(static_cast<uint64_t>(static_cast<uint32_t>(col.width)) *
                                     static_cast<uint32_t>(target) / static_cast<uint32_t>(widths[s]));
            remaining -= col.width;
        }
        // The last column takes what the divisions rounded away. Without side margins, columns of
        // 50 and 100 stretched to 200 become 66 and 133, and the 1 left over makes the last one
        // 134.
        sections[s].back().width += remaining;
    }

    // An empty layout starts at 0, without the top margin.
    int32_t y = sections.front().empty() ? 0 : margins.top + sections.front().front().top;
    // Each column of a section starts at the same y; the lowest column end becomes the start of
    // the next section.
    for (section& sec : sections) {
        int32_t bottom = y;
        int32_t x = margins.left;
        for (column& col : sec) {
            const int32_t colX = x + col.left;
            int32_t cy = y;
            for (const control_ptr& item : col.items) {
                const size sz = natural(*item);
                const margin_set m = item->margins();
                cy += m.top;
                int32_t itemX = colX;
                int32_t itemWidth = sz.cx;
                // For a 40 wide item in a 100 wide column at 10, right alignment gives x = 70 and
                // centring gives 40. Only fill changes the width; the default keeps the item at
                // the left edge.
                switch (item->alignment()) {
                    case align_fill:
                        itemWidth = col.width;
                        break;
                    case align_right:
                        itemX = colX + col.width - sz.cx;
                        break;
                    case align_centre:
                        // The unsigned halving needs a difference of 0 or more. That holds because
                        // a column is at least as wide as its widest item and stretching doesn't
                        // shrink it.
                        itemX = colX + static_cast<int32_t>(static_cast<uint32_t>(col.width - sz.cx) / 2);
                        break;
                    default:
                        break;
                }
                item->set_bounds(window, itemX, cy, itemWidth, sz.cy);
                cy += m.bottom + sz.cy;
            }
            x = colX + col.right + col.width;
            bottom = std::max(bottom, cy);
        }
        y = bottom;
    }
    return {margins.left + target + margins.right, margins.bottom + y};
}

// The children's widgets are made directly in the parent; no widget is made for the group itself.
void group::create(abstractwindow& parent) {
    parent_ = &parent;
    for (const control_ptr& child : children_) child->create(parent);
}

// With children 40 and 60 wide, a minimum of 50 and side margins of 2, uniform width gives 2 * 60
// + 8 = 128, otherwise 50 + 60 + 8 = 118.
size group::measure() {
    int32_t width = 0;
    int32_t height = 0;
    int32_t sides = 0;
    int32_t uniform = minimum_item_width_;
    for (const control_ptr& child : children_) {
        const size sz = child->measure();
        const margin_set m = child->margins();
        sides += m.left + m.right;
        height = std::max(height, std::max(sz.cy, minimum_item_height_) + m.top + m.bottom);
        if (uniform_width_)
            uniform = std::max(uniform, sz.cx);
        else
            width += std::max(sz.cx, minimum_item_width_);
    }
    // Kept for set_bounds, which relies on measure having run first when widths are uniform.
    found_uniform_width_ = uniform;
    if (uniform_width_)
        width = static_cast<int32_t>(children_.size()) * uniform + sides;
    else
        width += sides;
    return {width, height};
}

void group::set_bounds(abstractwindow& window, int32_t x, int32_t y, int32_t width, int32_t height) {
    int32_t remaining = width;
    bool first = true;
    for (const control_ptr& child : children_) {
        const size sz = child->measure();
        const margin_set m = child->margins();
        const int32_t childWidth =
            uniform_width_ ? found_uniform_width_ : std::max(sz.cx, minimum_item_width_);
        // The first child sits flush with the group's left edge, though its left margin is still
        // taken off remaining.
        if (!first) x += m.left;
        first = false;
        // A child is cut to the width that remains, and each one is stretched to the group's
        // height less its own margins.
        child->set_bounds(window, x, y + m.top, std::min(remaining, childWidth), height - m.top - m.bottom);
        x += m.right + childWidth;
        remaining -= m.left + m.right + childWidth;
    }
}

}  // namespace rfqd
