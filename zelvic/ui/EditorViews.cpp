/*
 * Builds the editor's head bar: a label with the current performance's name, then the tab buttons
 * handed in by the caller. The label holds a copy of the name as text, so it changes only when
 * refresh runs again.
 */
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
    // The parent holds its own reference, so the creator's is given up here; the returned pointer
    // is good while the parent keeps the view.
    parent->addView(v);
    v->release();
    return v;
}

}  // namespace

// ---- Panes -----------------------------------------------------------------------

HeadView::HeadView(PluginUi& e, MvUi::ViewPane* tabButtons) : EditorPane(e, "headview", false) {
    expandFlags = 1;
    name_ = addOwned(this, new MvUi::TextLabel(u"", 0, 0));
    // Styled as the performance menu that takes its place.
    name_->setStyleType("menu");
    name_->setId("perf-menu");
    name_->setWeight(1);
    addView(tabButtons);
    refresh();
}

int HeadView::notify(MvUi::Notified* sender, const char* message) {
    return EditorPane::notify(sender, message);
}

void HeadView::refresh() {
    const Performance* p = owner()->engine().currentPerformance;
    name_->setText(p && owner()->engine().hasCurrentPerformance() ? p->name : u"<none>");
}

}  // namespace ZV::Ui
