/*
 * Joins a view pane with its owner's controls and gives every such pane the interned style class
 * "editor".
 */
#include "zelvic/ui/EditorPane.h"

#include "mvui/StyleNames.h"

namespace ZV::Ui {

EditorPane::EditorPane(PluginUi* owner, unsigned controlCount, MvUi::Layout* layout, int expandFlags)
    : MvUi::ViewPane(layout, expandFlags), Controls(owner, controlCount) {
    classId = MvUi::StyleNames::intern(MvUi::StyleNames::kClasses, "editor");
}

EditorPane::~EditorPane() = default;

}  // namespace ZV::Ui
