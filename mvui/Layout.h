#pragma once
// Strategies that measure and place a pane's children: FlowLayout puts the
// visible children in one row, StackLayout in one column.
#include <vector>

#include "mvui/View.h"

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

}  // namespace MvUi
