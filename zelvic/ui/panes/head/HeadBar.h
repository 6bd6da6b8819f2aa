#pragma once
// The bar across the top of the editor: the active performance, the bank's
// file shortcuts and menu, its interpolation, undo and redo, the manual, the
// sixteen output meters with their names and the memory usage labels.
#include <array>
#include <string>

#include "mvui/controls/ComboBox.h"
#include "mvui/controls/ControlListener.h"
#include "mvui/tables/ListBox.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/core/Event.h"
#include "zelvic/ui/core/Notifier.h"
#include "zelvic/ui/panes/EditorPane.h"

namespace MvUi {
class OptionMenu;
class VuMeter;
class TextLabel;
}  // namespace MvUi

namespace ZV::Ui {

class HeadView : public EditorPane, public MvUi::ListModel<MvUi::ComboBox>, public MvUi::ControlListener {
  public:
    enum Tag : int {
        kTagSwitch = 0,
        kTagCombo = 1,
        kTagManual = 2,
        kTagUndo = 3,
        kTagRedo = 4,
        kTagInterpolation = 5,
        kTagCount = 6,
    };
    static constexpr int32_t kTagFirstOutputLabel = 256;
    static constexpr int32_t kTagProgramUsage = fourCC("PRFM");
    static constexpr int32_t kTagProgramSpacer = fourCC("PRFN");
    static constexpr int32_t kTagWaveUsage = fourCC("WAVM");
    static constexpr int32_t kTagWaveSpacer = fourCC("WAVN");
    static constexpr const char16_t* kManualName = u"Zelvic User Manual.pdf";

    HeadView(PluginUi& editor, MvUi::ViewPane* tabButtons);
    ~HeadView() override;

    // The performance box's list: the bank's performances.
    int numItems(MvUi::ComboBox& box) override;
    const std::u16string& getItemText(int index, MvUi::ComboBox& box) override;
    // A confirmed typed name renames the performance at the index.
    void setItemText(int index, const std::u16string& text, MvUi::ComboBox& box) override;

    void valueChanged(MvUi::Control* control) override;

    void updatePerformanceControls();
    void updateOutputLabels();
    void updateUsageLabels();
    void updateUndoButtons();
    void onEditorEvent(const Event& event);
    // The meters from the engine's levels.
    void onIdle() override;

    // A meter's value for a mean-square level: -60 dB empty, +3 dB full.
    static double meterValue(float meanSquare);

    MvUi::ViewPane* volumePanel() const { return volume_; }
    MvUi::VuMeter* meter(int channel) const { return meters_[std::size_t(channel)]; }
    MvUi::TextLabel* outputLabel(int i) const { return labels_[std::size_t(i)]; }
    MvUi::OptionMenu* menuCopy() const { return menu_; }
    MvUi::ComboBox* combo() const { return combo_; }

  private:
    PluginUi& ui_;
    MvUi::ViewPane* volume_ = nullptr;
    MvUi::ComboBox* combo_ = nullptr;
    MvUi::OptionMenu* menu_ = nullptr;
    std::array<MvUi::VuMeter*, 16> meters_{};
    std::array<MvUi::TextLabel*, 8> labels_{};
    std::array<MvUi::View*, 4> usage_{};  // program label, its spacer, wave label, its spacer
    PerformanceSelection::Subscription selection_;
    Notifier<const Event>::Subscription events_;
};

}  // namespace ZV::Ui
