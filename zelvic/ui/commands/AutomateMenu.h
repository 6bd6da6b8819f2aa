#pragma once
// The undoable step of tying a knob's parameter to a host automation slot.
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

class PluginUi::AttachAutomation : public UiAction {
  public:
    // hostIndex is the field that records the binding; the parameter keeps
    // its owner alive while the step sits in the undo queue.
    AttachAutomation(Zelvic& sampler, int32_t& hostIndex, int32_t newIndex,
                     MvPlug::AudioPlugin::Parameter* parameter);
    void apply(Editor& editor) override;
    // Back to the old slot; the parameter pushed out of the new one gets it again.
    void revert(Editor& editor) override;
    bool isUndoable(Editor&) override { return true; }
    const char16_t* name() const override { return u"automate"; }

    int32_t* hostIndex;
    int32_t newIndex;
    int32_t oldIndex;
    MvPlug::AudioPlugin::ParameterRef parameter;
    MvPlug::AudioPlugin::ParameterRef displaced;

  private:
    Zelvic& sampler_;
};

}  // namespace ZV::Ui
