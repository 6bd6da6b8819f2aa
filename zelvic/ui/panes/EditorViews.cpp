#include "zelvic/ui/panes/EditorViews.h"

#include <algorithm>

#include "mvui/draw/Brush.h"
#include "mvui/skin/Style.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/GUITimer.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;
using MvUi::Rect;

// Adds a view made with its one creator's reference.
template <typename V>
V* addOwned(MvUi::ViewContainer* parent, V* v) {
    parent->addView(v);
    v->release();
    return v;
}

}  // namespace

// ---- Panes -----------------------------------------------------------------------

}  // namespace ZV::Ui
