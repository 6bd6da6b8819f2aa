#pragma once
// The panes of the editor window, which show the sound set's headline facts
// until their full forms replace them.
#include <string>
#include <vector>

#include "mvui/Layout.h"
#include "mvui/ParamDisplay.h"
#include "mvui/ViewContainer.h"
#include "zelvic/ui/EditorPane.h"

namespace ZV {
class Zelvic;
}

namespace ZV::Ui {

class PluginUi;

}  // namespace ZV::Ui
