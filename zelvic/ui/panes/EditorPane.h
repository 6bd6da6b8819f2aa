#pragma once
// The base of the editor's large panes that own a fixed set of numbered
// controls: a view pane that is also the table of its controls by tag,
// bound to the editor that made it.
#include "mvplug/UixControls.h"
#include "mvui/controls/Control.h"
#include "mvui/view/ViewContainer.h"

namespace ZV::Ui {

class PluginUi;

class EditorPane : public MvUi::ViewPane, public MvPlug::Uix::Controls<PluginUi, MvUi::Control> {
  public:
    // A null layout becomes the view pane's default one. Takes over the
    // caller's reference to the layout.
    EditorPane(PluginUi* owner, unsigned controlCount, MvUi::Layout* layout, int expandFlags);
    // A pane of the window under its skin id that has no numbered controls
    // yet: its children in a column, or in a row.
    EditorPane(PluginUi& owner, const char* id, bool column = true);
    ~EditorPane() override;

    // The table's, not the view's (the idle-task registration and the
    // pane's own enabled flag stay reachable through their classes).
    using Controls::add;
    using Controls::setEnabled;
};

}  // namespace ZV::Ui
