#pragma once
// The sound controls panel: the sound parameters of the selected groups
// (level and velocity, amplitude envelope, filter, sends and insert, LFOs,
// modulation envelopes and step sequencers), each change applied to every
// selected group as one undo step per gesture. Controls are reached by tag;
// tags 0..32 and 33..65 are twins (a knob and its text edit) that always
// show the same value.
#include <array>

#include "mvplug/UixControls.h"
#include "mvui/controls/ComboBox.h"
#include "mvui/controls/Control.h"
#include "mvui/controls/ControlListener.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/panes/ScrollPane.h"
#include "mvui/tables/ListBox.h"
#include "zelvic/model/PresetList.h"
#include "zelvic/ui/core/Editor.h"
#include "zelvic/ui/core/Notifier.h"

namespace ZV::FX {
class Insert;
}

namespace ZV::Ui {

class PluginUi;
class SendMenu;

using SoundControlTable = MvPlug::Uix::Controls<PluginUi, MvUi::Control>;

// Builder steps: each registers the control under its tag (a tag past the
// table is left out), gives it its range and text form, sets the value 0
// and returns it.
MvUi::Control* setupUnitKnob(SoundControlTable& table, MvUi::Control* knob);
MvUi::Control* setupBipolarKnob(SoundControlTable& table, MvUi::Control* knob);
MvUi::Control* setupCutoffKnob(SoundControlTable& table, MvUi::Control* knob);
MvUi::TextEdit* setupUnitEdit(SoundControlTable& table, MvUi::TextEdit* edit);
MvUi::TextEdit* setupTimeEdit(SoundControlTable& table, MvUi::TextEdit* edit);
MvUi::TextEdit* setupBipolarEdit(SoundControlTable& table, MvUi::TextEdit* edit);
MvUi::TextEdit* setupCutoffEdit(SoundControlTable& table, MvUi::TextEdit* edit);
MvUi::TextEdit* setupRateEdit(SoundControlTable& table, MvUi::TextEdit* edit);
MvUi::TextEdit* setupAmountEdit(SoundControlTable& table, MvUi::TextEdit* edit);

// Menus of the panel: the given names, option flags 0x400.
MvLib::SharedRef<MvUi::OptionMenu> createShapeMenu(MvUi::ControlListener* listener, int tag,
                                                   const char16_t* const* first, const char16_t* const* last);
MvLib::SharedRef<MvUi::OptionMenu> createChoiceMenu(MvUi::ControlListener* listener, int tag,
                                                    const char16_t* a, const char16_t* b, int style);

class SoundControls : public MvUi::ScrollPane,
                      public MvUi::ControlListener,
                      public SoundControlTable,
                      public MvUi::ListModel<MvUi::ComboBox> {
  public:
    static constexpr unsigned kControlCount = 240;
    enum Tags : int {
        kVolume = 0,
        kAttack = 8,
        kFilterFreq = 14,
        kLfoRate = 19,      // + 7 i
        kLfoRateMode = 25,  // + 7 i
        kTwinOffset = 33,
        kTwinEnd = 66,
        kEnvAmp = 66,       // + 8 i; levels 67..70, times 71..73
        kSeqSteps = 82,     // + 10 j
        kSeqRate = 83,      // + 10 j
        kSeqRateMode = 88,  // + 10 j
        kSeqFill = 89,      // + 10 j
        kSeqStepSync = 90,  // + 10 j
        kSeqSmooth = 91,    // + 10 j
        kInsert = 112,
        kInsertParam = 113,  // and 114
        kSendDest = 115,     // + 3 k; level 116, pre-fader 117
        kModRows = 124,      // 7 per row: source, destination, amount, frozen, via, scale, enabled
        kModRowsEnd = 236,
        kPresets = 236,
        kPresetCreate = 237,
        kPresetDelete = 238,
        kPresetApply = 239,
    };

    // What the two graph views share: their size (100 x 54, growing both
    // ways) and their line colour, the style's frame colour when it has one.
    class GraphView : public MvUi::View {
      public:
        MvUi::Point& getPreferredSize(MvUi::Point& out) override;
        int getExpandFlags() override { return 3; }
        void applyStyle(const MvUi::Style& style) override;

        MvUi::Color lineColor{255, 255, 255, 255};
    };

    // One modulation envelope as four points joined by lines; dragging a
    // point moves the panel's level and time fields of that envelope, so a
    // drag takes the fields' own path into the model, twins and undo.
    class EnvView : public GraphView {
      public:
        EnvView(SoundControls& owner, int tagOffset);
        ~EnvView() override;
        void drawRect(MvUi::DrawContext& context, const MvUi::Rect& update) override;
        int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
        int onMouseUp(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
        int onMouseMoved(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;

        std::array<MvUi::Point, 4> points{};
        MvUi::Point segmentStart;
        SoundControls* owner;
        int tagOffset;
        int dragIndex = 0;

      private:
        // The fields a grabbed handle moves: its level, and from handle 2
        // on the time of the segment that ends in it.
        int levelTag(int handle) const { return 67 + tagOffset + handle - 1; }
        int timeTag(int handle) const { return 71 + tagOffset + handle - 2; }
        double field(int tag) const;
    };

    // The step table of one sequencer of the current group as bars that
    // the mouse draws, and the playheads of the voices that play the group.
    class SeqView : public GraphView {
      public:
        SeqView(PluginUi& editor, int sequencer);
        ~SeqView() override;
        void drawRect(MvUi::DrawContext& context, const MvUi::Rect& update) override;
        int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
        int onMouseUp(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
        int onMouseMoved(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
        void onIdle() override;

        PluginUi* editor;
        int sequencer;
        MvUi::Point previous;
        std::array<std::uint64_t, 4> playheadMarks{};

      private:
        std::vector<std::int8_t>* table() const;
        // The phases (0..1) of the voices that play the current group.
        template <typename F>
        void forEachPlayhead(F&& f) const;
        MvUi::Point clampedPoint(const MvUi::Point& where) const;
        bool drawing_ = false;
    };

    // The pane of one modulation source's controls: a right-click that no
    // control takes opens the assign menu for that source.
    class ModSourceView : public MvUi::ViewPane {
      public:
        ModSourceView(SoundControls& owner, std::uint16_t source, MvUi::Layout* layout);
        int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;

        SoundControls* owner;
        std::uint16_t source;
    };

    explicit SoundControls(PluginUi& ui);
    ~SoundControls() override;

    // The twin of a tag below 66, or -1.
    static int twinOf(int tag);
    // Tags 33..65 stand for their knob when it exists.
    int fieldTag(int tag) const;

    // Sets the control (and its twin) and tells its listener when the value
    // differs: the path a view's drag takes into the model.
    void setValueNotify(int tag, double value);
    // Sets the twin's value without telling anyone and redraws it.
    void mirrorToTwin(int tag, double value);
    void setIntValueAndTwin(int tag, int value);
    // The tooltip of the control and of its twin.
    void setTooltip(int tag, const char16_t* text);

    // Sets every control from the current group; with clearPresets also
    // clears the presets box.
    void updateFromModel(bool clearPresets);
    // The two insert-parameter fields for the unit (or none).
    void updateInsertControls(FX::Insert* unit);

    // The sections scroll: the panel asks for the height the shell keeps
    // for it, and the width of its widest section.
    MvUi::Point& computePreferredSize(MvUi::Point& out) override;
    // Wider, not taller: the panes above take the window's height.
    int getExpandFlags() override { return 1; }

    void valueChanged(MvUi::Control* control) override;
    void beginEdit(MvUi::Control* control) override;
    void endEdit(MvUi::Control* control) override;

    // The amount (tag b) or scale (tag b + 3) field of a modulation row
    // takes the form of the slot's destination; with reapply its value
    // keeps its relative place in the new range and is applied as a change.
    void setupModAmount(const Group* group, int tag, const ModulationSlot& slot, bool reapply);
    // The right-click menu of a source pane; shows nothing with no group
    // selected or no empty slot left.
    void popupAssignMenu(MvUi::View* pane, std::uint16_t source, const MvUi::Point& where);
    MvUi::OptionMenu* assignMenu() const { return assignMenu_.get(); }

    // A name no preset has: base, else its stem (the part before its last
    // " (digits)") followed by " (n)" for the lowest free n from 1.
    static std::u16string uniqueName(const std::u16string& base, const ModulationPresetList& presets);
    MvUi::ComboBox* presetBox() const { return presetBox_; }

    // The presets box's list: the plug-in's modulation presets.
    int numItems(MvUi::ComboBox& box) override;
    const std::u16string& getItemText(int index, MvUi::ComboBox& box) override;
    // A name confirmed in the box: renames the shown preset, stores into
    // the preset of that name, or adds one.
    void setItemText(int index, const std::u16string& text, MvUi::ComboBox& box) override;
    // Strips the edited mark when the presets box takes the focus.
    int notify(MvUi::Notified* sender, const char* message) override;

    // The sections wrap at the width inside the scroll bar.
    void layout() override;

    int editDepth() const { return editDepth_; }
    EnvView* envView(int i) const { return envViews_[std::size_t(i)]; }
    SeqView* seqView(int j) const { return seqViews_[std::size_t(j)]; }
    MvUi::TextLabel* insertLabel(int p) const { return insertLabels_[std::size_t(p)]; }
    SendMenu* sendMenu(int k) const;

    using SoundControlTable::add;
    using SoundControlTable::control;
    using SoundControlTable::setEnabled;
    using SoundControlTable::setValue;

  private:
    class SetInsert;
    // Value and twin, as the refresh sets them from the model.
    void setPair(int tag, double value);
    void redrawViews();
    void buildModulationTable(MvUi::ViewContainer* column);
    void showModulationRows(const Group* g);
    void applyRow(Group& g, int tag, double v);
    void presetAction(int tag, double v);
    void markPresetEdited();
    ModulationPresetList& presets();
    // Applies v by field tag to one group; true when the panel must refresh.
    bool apply(Group& g, Group* previous, int tag, double v);

    PluginUi& ui_;
    std::array<MvUi::TextLabel*, 2> insertLabels_{};
    std::array<EnvView*, 2> envViews_{};
    std::array<SeqView*, 3> seqViews_{};
    MvLib::SharedRef<MvUi::OptionMenu> assignMenu_;
    MvUi::ComboBox* presetBox_ = nullptr;
    GroupSelection::Subscription groups_;
    Notifier<const Event>::Subscription events_;
    int editDepth_ = 0;
};

}  // namespace ZV::Ui
