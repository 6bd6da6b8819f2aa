/*
 * Applies the editor's skin to views and gives item lists their style class and key handling.
 */
#include "zelvic/ui/panes/ItemLists.h"

#include "mvui/skin/StyleNames.h"
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

void (*dropSwapObserver)(Editor&) = nullptr;

// Does nothing for an editor that is no PluginUi or has no skin.
void applyEditorSkin(Editor& editor, MvUi::View* view) {
    auto* ui = dynamic_cast<PluginUi*>(&editor);
    if (ui && ui->skin()) ui->skin()->apply(view);
}

void ItemList::init() {
    setStyleClass("item-list");
}

ItemList::~ItemList() = default;

// Claims the navigation keys with 1; -1 leaves others unhandled.
int ItemList::onKeyDown(const MvUi::KeyCode& key) {
    switch (key.virtualKey) {
        case MvUi::kVKeyEnd:
        case MvUi::kVKeyHome:
        case MvUi::kVKeyUp:
        case MvUi::kVKeyDown:
        case MvUi::kVKeyPageUp:
        case MvUi::kVKeyPageDown:
            return 1;
        default:
            return -1;
    }
}

}  // namespace ZV::Ui
