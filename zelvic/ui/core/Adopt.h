#pragma once
// Builder steps of the panes: a view made with its creator's reference (or
// held by a counted handle) joins a parent, which keeps it.
#include "mvlib/RefCounted.h"
#include "mvui/view/ViewContainer.h"

namespace ZV::Ui {

template <typename V>
V* adopt(MvUi::ViewContainer* parent, V* v) {
    parent->addView(v);
    v->release();
    return v;
}

template <typename V>
V* adopt(MvUi::ViewContainer* parent, const MvLib::SharedRef<V>& v) {
    parent->addView(v.get());
    return v.get();
}

// A cell of a grid or row with nothing in it.
class EmptyCell : public MvUi::View {
  public:
    MvUi::Point& getPreferredSize(MvUi::Point& out) override { return out = MvUi::Point(1, 1); }
};

}  // namespace ZV::Ui
