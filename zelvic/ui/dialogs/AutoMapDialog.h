#pragma once
// The auto-map dialog: the roles of the tokens of a dropped wave's name, the
// auto-mapper's two switches, and the user's named presets of them.
#include <memory>
#include <string>
#include <vector>

#include "mvui/controls/ComboBox.h"
#include "mvui/controls/ControlListener.h"
#include "mvui/tables/ListBox.h"
#include "zelvic/model/AutoMapPresets.h"
#include "zelvic/model/PresetList.h"
#include "zelvic/ui/dialogs/DialogWindow.h"

namespace ZV::Ui {

class PluginUi;
namespace KeyboardMapper {
struct DroppedSplits;
}

// The first name, from base on, that no preset of the list bears.
std::u16string uniquePresetName(const std::u16string& base, const AutoMapPresetList& presets);
// The editor's presets under the data folder's "presets/keymap", read at first use.
AutoMapPresetList& autoMapPresets(PluginUi& editor);

class AutoMapDialog {
  public:
    AutoMapDialog(PluginUi& editor, AutoMapOptions options);
    // Shows the dialog for the wave name; true when it closed through Ok.
    // The edits are in options either way.
    bool run(const std::u16string& waveName);

    AutoMapOptions options;
    class Impl;

  private:
    PluginUi* editor_;
};

class AutoMapDialog::Impl : public ModalDialogFrame,
                            public MvUi::ControlListener,
                            public MvUi::ListModel<MvUi::ComboBox> {
  public:
    enum : int {
        kTagWaveRoot = 1,
        kTagMerge = 2,
        kTagOk = 3,
        kTagCancel = 4,
        kTagDeletePreset = 5,
        kTagCreatePreset = 6,
        kTagPresets = 7,
        kTagFirstRole = 8,
    };

    Impl(PluginUi& editor, AutoMapOptions& options, const std::u16string& waveName,
         const std::vector<std::u16string>& tokens);
    ~Impl() override;

    bool runModal();

    void valueChanged(MvUi::Control* control) override;
    int numItems(MvUi::ComboBox& box) override;
    const std::u16string& getItemText(int index, MvUi::ComboBox& box) override;
    void setItemText(int index, const std::u16string& text, MvUi::ComboBox& box) override;
    void updateControls();
    using ModalDialogFrame::onKeyDown;

    MvUi::ComboBox& presetBox() const { return *presets_; }
    MvUi::Control* control(int tag) { return dynamic_cast<MvUi::Control*>(findViewByTag(tag)); }

  private:
    void createPreset();
    void deletePreset();
    void loadPreset();

    PluginUi* editor_;
    AutoMapOptions* options_;
    AutoMapPresetList& list_;
    MvUi::ComboBox* presets_ = nullptr;
};

// The editor's step after waves were dropped for auto-mapping: the dialog on
// the first selected group's first wave, then, after Ok, the options kept
// and the selected groups mapped. False when nothing was mapped.
bool autoMapDroppedWaves(PluginUi& editor);
// After a drop on the key map: the dialog on the first dropped item's name,
// then, after Ok, the options kept and the drop's splits alone mapped, in
// one undoable step; a group that took the drop gets back what it held.
// False when nothing was mapped.
bool autoMapDrop(PluginUi& editor, const KeyboardMapper::DroppedSplits& drop);

}  // namespace ZV::Ui
