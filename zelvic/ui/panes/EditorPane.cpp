/*
 * Both constructors run through the first, which sets up the view pane and control table and gives
 * the pane the "editor" style class.
 */
#include "zelvic/ui/panes/EditorPane.h"

#include "mvui/skin/StyleNames.h"
#include "mvui/view/Layout.h"

namespace ZV::Ui {

EditorPane::EditorPane(PluginUi* owner, unsigned controlCount, MvUi::Layout* layout, int expandFlags)
    : MvUi::ViewPane(layout, expandFlags), Controls(owner, controlCount) {
    classId = MvUi::StyleNames::intern(MvUi::StyleNames::kClasses, "editor");
}

// A count of 0 leaves the table empty; the casts give both layouts one pointer type.
EditorPane::EditorPane(PluginUi& owner, const char* id, bool column)
    : EditorPane(&owner, 0,
                 column ? static_cast<MvUi::Layout*>(MvUi::StackLayout::create(9, MvUi::Point(2, 2), 2))
                        : static_cast<MvUi::Layout*>(MvUi::FlowLayout::create(9, MvUi::Point(2, 2), 2)),
                 3) {
    setId(id);
}

EditorPane::~EditorPane() = default;

}  // namespace ZV::Ui
