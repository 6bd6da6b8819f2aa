#pragma once
// Mix-in of views that take the keyboard focus from a click or the focus
// traversal.
#include "mvui/view/View.h"

namespace MvUi {

template <class Derived>
class FocusView {
  protected:
    // The view is the derived object, already constructed as a view.
    explicit FocusView(View& self) { self.setFocusable(true); }
};

}  // namespace MvUi
