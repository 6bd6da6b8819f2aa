#pragma once
// The keyboard mapper tab: the current program's controls and the toggles
// that steer how dropped waves are laid out, the map beside the group list,
// and a place for the group play settings.
#include "mvui/controls/ComboBox.h"
#include "mvui/controls/ControlListener.h"
#include "mvui/controls/OptionMenu.h"
#include "zelvic/ui/core/Notifier.h"
#include "zelvic/ui/panes/EditorPane.h"
#include "zelvic/ui/panes/mapper/MapperRows.h"

namespace ZV::Ui {

class PluginUi;

namespace KeyboardMapper {
class MapView;
}

class KeyboardMapperPane : public EditorPane,
                           public MvUi::ListModel<MvUi::ComboBox>,
                           public MvUi::ControlListener {
  public:
    enum Tag : int {
        kForceFixed = 0,
        kVelocityLayers = 1,
        kHighToLow = 2,
        kAutoRemap = 3,
        kSlot = 4,
        kProgram = 5,
        kLowKey = 6,
        kHighKey = 7,
        kLowVelocity = 8,
        kHighVelocity = 9,
        kInterpolation = 10,
        kSwitch = 11,
        kGrid = 12,
        kTagCount = 13,
    };

    explicit KeyboardMapperPane(PluginUi& ui);
    ~KeyboardMapperPane() override;

    void update();
    // Puts the remembered flags back on their toggles, silently.
    void syncToggles();
    // While waves are dragged over the map: Control asks for velocity
    // layers, Alt for the opposite of the fixed-mapping setting.
    void applyDragModifiers(int modifiers);
    // The mapper pane around a view of it, or null.
    static KeyboardMapperPane* of(MvUi::View* view);

    void valueChanged(MvUi::Control* control) override;
    void beginEdit(MvUi::Control* control) override;
    void endEdit(MvUi::Control* control) override;

    int numItems(MvUi::ComboBox& box) override;
    const std::u16string& getItemText(int index, MvUi::ComboBox& box) override;
    void setItemText(int index, const std::u16string& text, MvUi::ComboBox& box) override;

    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onKeyDown(const MvUi::KeyCode& key) override;
    using MvUi::ListModel<MvUi::ComboBox>::onKeyDown;
    void saveState(MvUi::ViewState& state) override;
    void restoreState(const MvUi::ViewState& state) override;

    bool forceFixed() const { return forceFixed_; }
    bool velocityLayers() const { return velocityLayers_; }
    bool remapAfterDrop() const { return remap_; }
    bool showGrid() const { return grid_; }

    MvUi::OptionMenu* groupMenu() const { return groupMenu_; }
    MvUi::ComboBox* programBox() const { return programBox_; }
    KeyboardMapper::MapView* mapView() const { return map_; }
    KeyboardMapper::GroupPane* groupPane() const { return groups_; }
    MvUi::View* switchingEditor() const { return switching_; }
    MvUi::View* extraControls() const { return extra_; }

  private:
    void onEvent(const Event& e);
    void followLayout();
    // The map plays and shows keys on the current slot's channel and transpose.
    void followSlot();
    // The map reads the drop toggles as they stand.
    void passToggles();

    PluginUi& ui_;
    ProgramSelection::Subscription programs_;
    SlotSelection::Subscription slots_;
    Notifier<const Event>::Subscription events_;
    KeyboardMapper::NoteContext notes_;
    bool forceFixed_;
    bool velocityLayers_ = false;
    bool remap_;
    bool grid_ = false;
    std::u16string text_;
    MvUi::OptionMenu* groupMenu_ = nullptr;
    MvUi::ComboBox* programBox_ = nullptr;
    KeyboardMapper::MapView* map_ = nullptr;
    KeyboardMapper::GroupPane* groups_ = nullptr;
    MvUi::View* switching_ = nullptr;
    MvUi::View* extra_ = nullptr;
};

}  // namespace ZV::Ui
