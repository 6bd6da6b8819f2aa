#pragma once
// The switcher of the selected groups: the conditions under which a group
// plays a note (source range, random and tempo ranges, a note-on sequence,
// key-switch keys). Created and removed as undo steps of their own.
#include "mvplug/UixControls.h"
#include "mvui/controls/Control.h"
#include "mvui/controls/ControlListener.h"
#include "mvui/view/ViewContainer.h"
#include "zelvic/ui/core/Editor.h"
#include "zelvic/ui/core/Notifier.h"
#include "zelvic/ui/panes/mapper/MapperRows.h"

namespace ZV::Ui {
class PluginUi;
}

namespace ZV::Ui::KeyboardMapper {

// Tags: 0 enable, 1 remove, 2 source, 3 round-robin source, 4-5 source
// range, 6-7 random range, 8-9 tempo range, 10 sequence length, 11
// sequence position, 12-17 keys low, high, down, up, last, previous.
class SwitchingEditor : public MvUi::ViewPane,
                        public MvPlug::Uix::Controls<PluginUi, MvUi::Control>,
                        public MvUi::ControlListener {
  public:
    static constexpr int kControls = 18;
    explicit SwitchingEditor(PluginUi& ui);
    ~SwitchingEditor() override;

    void update();
    void valueChanged(MvUi::Control* control) override;
    void beginEdit(MvUi::Control* control) override;
    void endEdit(MvUi::Control* control) override;

    using Controls::setEnabled;

  private:
    PluginUi& ui_;
    NoteContext notes_;
    GroupSelection::Subscription groups_;
    Notifier<const Event>::Subscription events_;
};

}  // namespace ZV::Ui::KeyboardMapper
