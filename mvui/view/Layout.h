#pragma once
// Strategies that measure and place a pane's children: FlowLayout puts the
// visible children in one row, StackLayout in one column, GridLayout in
// equal cells, GridBagLayout in rows and columns sized by their contents.
#include <vector>

#include "mvui/view/View.h"

namespace MvUi {

class ViewContainer;

class Layout : public BaseObject {
  public:
    using Child = std::vector<MvLib::SharedRef<View>>::const_iterator;

    virtual Point& getPreferredSize(Point& out, ViewContainer* container, Child first, Child end) = 0;
    // Sets the rectangle of every visible child.
    virtual void layout(ViewContainer* container, Child first, Child end) = 0;
    virtual void applyStyle(const Style& style) = 0;
};

class SimpleLayoutBase : public Layout {
  public:
    enum Alignment : int {
        kLeft = 0x1,
        kCenter = 0x2,
        kRight = 0x4,
        kTop = 0x8,
        kMiddle = 0x10,
        kBottom = 0x20,
        kPack = 0x40,
        kFixed = 0x80,
        kMinimal = 0x100,
        kColumn = 0x200,
        kRow = 0x400,
    };

    SimpleLayoutBase(int alignment, const Point& margins, double spacing)
        : margins(margins), spacing(spacing), alignment(alignment) {}
    // Margins 5/5, offset 0/0, spacing 5 and alignment 9 unless the style
    // gives them: constructor values do not survive a skin.
    void applyStyle(const Style& style) override;

    Point margins;
    Point offset;
    double spacing;
    int alignment;

  protected:
    // One placing routine for both axes: horizontal says whether the
    // main axis is x.
    Point& preferred(Point& out, ViewContainer* container, Child first, Child end, bool horizontal);
    void place(ViewContainer* container, Child first, Child end, bool horizontal);
    // Places a visible child in a cell of the grid layouts.
    void placeInCell(View& child, double x, double y, double width, double height) const;
};

class FlowLayout : public SimpleLayoutBase {
  public:
    using SimpleLayoutBase::SimpleLayoutBase;
    static FlowLayout* create(int alignment, const Point& margins, double spacing) {
        return new FlowLayout(alignment, margins, spacing);
    }
    Point& getPreferredSize(Point& out, ViewContainer* container, Child first, Child end) override {
        return preferred(out, container, first, end, true);
    }
    void layout(ViewContainer* container, Child first, Child end) override {
        place(container, first, end, true);
    }
};

class StackLayout : public SimpleLayoutBase {
  public:
    using SimpleLayoutBase::SimpleLayoutBase;
    static StackLayout* create(int alignment, const Point& margins, double spacing) {
        return new StackLayout(alignment, margins, spacing);
    }
    Point& getPreferredSize(Point& out, ViewContainer* container, Child first, Child end) override {
        return preferred(out, container, first, end, false);
    }
    void layout(ViewContainer* container, Child first, Child end) override {
        place(container, first, end, false);
    }
};

// Equal cells filled row by row; an invisible child keeps its cell count
// but takes no room.
class GridLayout : public SimpleLayoutBase {
  public:
    // std::invalid_argument "Size cannot be zero" without columns or rows.
    GridLayout(int columns, int rows, const Point& margins = Point(5, 5));
    Point& getPreferredSize(Point& out, ViewContainer* container, Child first, Child end) override;
    void layout(ViewContainer* container, Child first, Child end) override;

    const int columns, rows;
};

// Rows and columns sized by their contents; a cell may span a block of
// them. Spans are set before the children are added.
class GridBagLayout : public SimpleLayoutBase {
  public:
    // std::invalid_argument "Size cannot be zero" without columns or rows.
    GridBagLayout(int columns, int rows, const Point& margins = Point(5, 5));
    // The cell at (column, row) spans the block; the block's other cells
    // are covered for good. std::out_of_range "Extent out of bounds:
    // [column, row]" when the block leaves the grid.
    void setExtent(int column, int row, int columnSpan, int rowSpan);
    void addAt(int column, int row, int columnSpan, int rowSpan) {
        setExtent(column, row, columnSpan, rowSpan);
    }
    // (column span, row span); (0, 0) for a covered cell.
    std::pair<int, int> extent(int column, int row) const { return cells_[size_t(row) * columns + column]; }

    Point& getPreferredSize(Point& out, ViewContainer* container, Child first, Child end) override;
    void layout(ViewContainer* container, Child first, Child end) override;

    const int columns, rows;

  private:
    struct Track {
        double size = 0;
        int flags = 0;
    };
    Point measure(std::vector<Track>& cols, std::vector<Track>& rowTracks, ViewContainer* container,
                  Child first, Child end) const;
    std::vector<std::pair<int, int>> cells_;
};

}  // namespace MvUi
