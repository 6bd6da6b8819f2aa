#pragma once
// The play settings of the selected groups in a row under the keyboard
// map, shown while the group rows are too narrow to hold them.
#include "mvplug/UixControls.h"
#include "mvui/controls/Control.h"
#include "mvui/controls/ControlListener.h"
#include "mvui/view/ViewContainer.h"
#include "zelvic/ui/core/Editor.h"
#include "zelvic/ui/core/Notifier.h"

namespace ZV::Ui {
class PluginUi;
class OutputMenu;
}  // namespace ZV::Ui

namespace ZV::Ui::KeyboardMapper {

// Tags: 0 key scaling, 1 trigger, 2 play mode, 3 note priority, 4 choke
// group, 5 output, 6 interpolation.
class GroupExtraControls : public MvUi::ViewPane,
                           public MvPlug::Uix::Controls<PluginUi, MvUi::Control>,
                           public MvUi::ControlListener {
  public:
    static constexpr int kControls = 7;
    explicit GroupExtraControls(PluginUi& ui);
    ~GroupExtraControls() override;

    void update();
    void valueChanged(MvUi::Control* control) override;
    void beginEdit(MvUi::Control* control) override;
    void endEdit(MvUi::Control* control) override;

    OutputMenu* outputMenu() const { return output_; }

    using Controls::setEnabled;

  private:
    PluginUi& ui_;
    GroupSelection::Subscription groups_;
    Notifier<const Event>::Subscription events_;
    OutputMenu* output_ = nullptr;
};

}  // namespace ZV::Ui::KeyboardMapper
