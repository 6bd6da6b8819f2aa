#pragma once
// One row of the slot rack: it shows and edits one program slot. The always
// visible part carries icon, program, level, pan, mute, solo, activity lamp,
// name, channel and output; a handle opens the tuning, polyphony, curve and
// send controls. Edits are written into the slot inside editor edit groups.
#include <cstdint>
#include <functional>

#include "mvlib/Relaxed.h"
#include "mvplug/UixControls.h"
#include "mvui/controls/ComboBox.h"
#include "mvui/controls/Sliders.h"
#include "mvui/controls/Switch.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/tables/ListBox.h"
#include "zelvic/ui/panes/ProxyControls.h"
#include "zelvic/ui/panes/SendMenu.h"
#include "zelvic/ui/panes/slots/ProgramIcons.h"
#include "zelvic/ui/panes/slots/SlotEditor.h"

namespace ZV::Ui {

// ---- Mute and solo over a list of slots (or groups) -------------------------

// Clears bit 1 (silenced by a solo) and sets bit 0 to the state.
template <typename T>
class MuteAction : public UiAction {
  public:
    MuteAction(T& item, bool on, Edit kind = Edit::SlotMuteSolo) : UiAction(kind), item_(&item), on_(on) {}
    void apply(Editor&) override { set(on_); }
    void revert(Editor&) override { set(!on_); }
    const char16_t* name() const override { return u"mute"; }

  private:
    void set(bool on) {
        std::uint8_t bits = std::uint8_t(item_->soloBits & ~MvPlug::Soloable::MuteMask);
        if (on) bits |= MvPlug::Soloable::MutedByUser;
        MvLib::relaxedStore(item_->soloBits, bits);
    }
    MvLib::SharedRef<T> item_;
    bool on_;
};

// The solo rule over every item of the list: a soloed item plays, the
// others that are not muted by the user are silenced while any item is
// soloed, and the last solo cleared lets them play again.
template <typename List>
void setSolo(List& list, MvPlug::Soloable& item, bool on) {
    using S = MvPlug::Soloable;
    if (item.isSolo() == on) return;
    const std::uint8_t bits =
        on ? std::uint8_t((item.soloBits | S::Solo) & ~S::MuteMask) : std::uint8_t(item.soloBits & ~S::Solo);
    MvLib::relaxedStore(item.soloBits, bits);
    bool anySolo = on;
    for (auto& ref : list) anySolo = anySolo || ref->isSolo();
    for (auto& ref : list) {
        S& s = *ref;
        const std::uint8_t b = s.soloBits & (S::MuteMask | S::Solo);
        if (anySolo && b == 0)
            MvLib::relaxedStore(s.soloBits, std::uint8_t(s.soloBits | S::MutedBySolo));
        else if (!anySolo && b == S::MutedBySolo)
            MvLib::relaxedStore(s.soloBits, std::uint8_t(s.soloBits & ~S::MuteMask));
    }
}

template <typename List>
class SoloAction : public UiAction {
  public:
    using Item = std::remove_reference_t<decltype(*std::declval<List&>().front())>;
    SoloAction(bool on, Item& item, List& list, Edit kind = Edit::SlotMuteSolo)
        : UiAction(kind), on_(on), item_(&item), list_(list) {}
    void apply(Editor&) override { setSolo(list_, *item_, on_); }
    void revert(Editor&) override { setSolo(list_, *item_, !on_); }
    const char16_t* name() const override { return u"solo"; }

  private:
    bool on_;
    MvLib::SharedRef<Item> item_;
    List& list_;
};

// ---- Host automation of a row's controls -----------------------------------

// How a row reaches the shell's automate menu and binds a host parameter.
// The defaults are the shell's menu and its undoable attachment; tests
// install their own.
struct RowAutomation {
    // The chosen host parameter index, -1 for none, below -1 when the menu
    // was dismissed. where is in the control's parent's space.
    std::function<int(PluginUi& ui, MvUi::Control& control, const MvUi::Point& where)> chooseParameter;
    // Binds the wrapped value to the host index; automation is the slot's
    // field that records the index.
    std::function<void(PluginUi& ui, ProgramSlot& slot, const MvPlug::AudioPlugin::ParameterRef& parameter,
                       std::int32_t& automation, int hostIndex)>
        attach;
};
RowAutomation& rowAutomation();

// ---- The row -------------------------------------------------------------------

class SlotEditor::SlotView : public MvPlug::Uix::Controls<PluginUi, MvUi::Control>,
                             public ItemView<ProgramSlot>,
                             public MvUi::ListModel<MvUi::ComboBox>,
                             public MvUi::ControlListener {
  public:
    class IconView;

    enum Tag : int {
        kLamp = 0,
        kMute = 1,
        kSolo = 2,
        kName = 3,
        kProgram = 4,
        kProgramSwitch = 5,
        kChannel = 6,
        kOutput = 7,
        kVolume = 8,
        kPan = 9,
        kTranspose = 10,
        kDetune = 11,
        kInterpolation = 12,
        kVelocityCurve = 13,
        kPolyphony = 14,
        kSendDestination = 15,  // + 3 i
        kSendLevel = 16,
        kSendPreFader = 17,
        kTagCount = 24,
    };
    // The shell's tags of the program load and save buttons.
    enum : int { kTagLoadProgram = 8, kTagSaveProgram = 9 };

    // A null slot is the measuring placeholder and shows "<none>".
    SlotView(Editor& editor, ProgramSlot* slot);
    ~SlotView() override;

    ProgramSlot& slot() const { return item ? *item : ProgramSlot::none(); }
    bool isRealSlot() const { return item && item->isNotNone(); }

    // Loads every control from the slot.
    void update();
    // The program the row shows: taken from the slot by update and in the
    // idle, since a MIDI program change may set the slot's meanwhile.
    Program* shownProgram() const { return shown_.get(); }

    // The program combo box's list.
    int numItems(MvUi::ComboBox& box) override;
    const std::u16string& getItemText(int index, MvUi::ComboBox& box) override;
    void setItemText(int index, const std::u16string& text, MvUi::ComboBox& box) override;
    int programCount() const;
    const std::u16string& programName(int index) const;
    void renameProgram(int index, const std::u16string& text);

    void valueChanged(MvUi::Control* control) override;
    void beginEdit(MvUi::Control* control) override;
    void endEdit(MvUi::Control* control) override;

    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onMouseMoved(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onMouseEntered(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onMouseExited(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    void applyStyle(const MvUi::Style& style) override;
    void drawBackgroundRect(MvUi::DrawContext& context, const MvUi::Rect& update) override;
    int onDragEnter(MvUi::DragContainer* data, const MvUi::Point& where) override;
    int onDragMove(MvUi::DragContainer* data, const MvUi::Point& where) override;
    void onDragLeave(MvUi::DragContainer* data, const MvUi::Point& where) override;
    int onDrop(MvUi::DragContainer* data, const MvUi::Point& where) override;
    void onIdle() override;
    void onEditorEvent(const Event& e);

    // The expanded panel: shown, and taller than nothing.
    bool isExpanded() const;
    void setExpanded(bool on);
    void toggleExpanded();
    // Bottom right, the handle bitmap's size (50 x 10 without one).
    MvUi::Rect handleRect() const;
    bool handleHovered() const { return handleHover_; }
    bool inGroupMode() const { return groupDrop_; }

    MvUi::ViewPane* expandedPanel() const { return expanded_; }
    IconView* iconView() const { return icon_; }
    MvUi::Control* control(int tag) const { return Controls::control(tag); }
    // The load and save buttons, which are the shell's and not in the table.
    MvUi::Control* loadButton() const { return load_; }
    MvUi::Control* saveButton() const { return save_; }

  private:
    void updateHandleHover(const MvUi::Point& where);
    void automate(MvUi::Control& control, const MvUi::Point& where);
    bool acceptsGroups(MvUi::DragContainer* data) const;
    // Files the editor takes, or its own programs: they land on this row's slot.
    bool dropSelectsSlot(MvUi::DragContainer* data) const;

    PluginUi* ui_;
    IconView* icon_ = nullptr;
    MvLib::SharedRef<MvUi::ViewPane> expandedRef_;
    MvUi::ViewPane* expanded_ = nullptr;
    MvUi::ComboBox* combo_ = nullptr;
    MvUi::Control* load_ = nullptr;
    MvUi::Control* save_ = nullptr;
    OutputMenu* output_ = nullptr;
    std::array<SendMenu*, 3> sendMenus_{};
    MvLib::SharedRef<MvUi::Brush> handle_;
    MvLib::SharedRef<Program> shown_;
    bool groupDrop_ = false;
    bool handleHover_ = false;
    Notifier<const Event>::Subscription events_;
};

class SlotEditor::SlotView::IconView : public MvUi::View {
  public:
    explicit IconView(SlotView& row) : row_(row) {}
    MvUi::Point& getPreferredSize(MvUi::Point& out) override { return out = MvUi::Point(32, 32); }
    void attached(MvUi::ViewContainer* parent) override;
    void draw(MvUi::DrawContext& context) override;
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    IconMenu* menu() const { return menu_; }

  private:
    SlotView& row_;
    IconMenu* menu_ = nullptr;
};

}  // namespace ZV::Ui
