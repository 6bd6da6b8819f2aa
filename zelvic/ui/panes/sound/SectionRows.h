#pragma once
// The sound panel's sections side by side: each row takes sections from
// left to right until the next would pass the wrap width, then a new row
// starts below. The scroll pane gives the width before each layout, so the
// preferred height follows the width it is laid out in; without a width
// every section stands in a row of its own.
#include "mvui/view/Layout.h"

namespace ZV::Ui {

class SectionRows : public MvUi::SimpleLayoutBase {
  public:
    SectionRows() : SimpleLayoutBase(9, MvUi::Point(0, 0), 0) {}
    MvUi::Point& getPreferredSize(MvUi::Point& out, MvUi::ViewContainer* container, Child first,
                                  Child end) override;
    void layout(MvUi::ViewContainer* container, Child first, Child end) override;

    double wrapWidth = 0;
    // The height of the first row at the wrap width, margins included.
    double firstRowHeight(Child first, Child end) const;

  private:
    // Places (or only measures, without place) the visible children; returns
    // the size they take, margins included.
    MvUi::Point arrange(Child first, Child end, bool place, double* firstRow = nullptr) const;
};

}  // namespace ZV::Ui
