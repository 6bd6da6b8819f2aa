#pragma once
// The panes of the editor window, which show the sound set's headline facts
// until their full forms replace them.
#include <string>
#include <vector>

#include "mvui/controls/ParamDisplay.h"
#include "mvui/view/Layout.h"
#include "mvui/view/ViewContainer.h"
#include "zelvic/ui/panes/EditorPane.h"

namespace ZV {
class Zelvic;
}

namespace ZV::Ui {

class PluginUi;

}  // namespace ZV::Ui
