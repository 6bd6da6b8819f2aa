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

// The head bar: the performance's name and the main tab buttons.
class HeadView : public EditorPane {
  public:
    HeadView(PluginUi& editor, MvUi::ViewPane* tabButtons);
    int notify(MvUi::Notified* sender, const char* message) override;
    void refresh();

  private:
    MvUi::TextLabel* name_;
};

}  // namespace ZV::Ui
