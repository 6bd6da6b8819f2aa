#include "zelvic/ui/EditorViews.h"

#include <algorithm>

#include "mvui/Brush.h"
#include "mvui/GUITimer.h"
#include "mvui/Style.h"
#include "mvui/StyleNames.h"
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
