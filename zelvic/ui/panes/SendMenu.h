#pragma once
// Where a sound goes: nowhere, one of the six send-effect buses or one of
// the sampler's outputs. The value is the destination byte the model keeps:
// 0 none, 1..6 FX1..FX6, 7 + n output descriptor n.
#include "mvui/controls/OptionMenu.h"
#include "zelvic/ui/core/Editor.h"

namespace ZV::Ui {

class SendMenu : public MvUi::OptionMenu {
  public:
    SendMenu(Editor& editor, MvUi::ControlListener* listener, int tag);
    ~SendMenu() override;
    static MvLib::SharedRef<SendMenu> create(Editor& editor, MvUi::ControlListener* listener, int tag);

    // Refills the entries from the output table and keeps the value where
    // it can (else the value one lower, else none).
    void rebuild(Editor& editor);
    // The current entry's destination, 0 when none is current.
    int value() const;
    // The entry of v, else that of v - 1; true when one is then current.
    bool select(int v);

  private:
    Notifier<const Event>::Subscription events_;
};

}  // namespace ZV::Ui
