#pragma once
// The editor's panel of user preferences: a tabbed pane of pages over the
// plug-in's settings, and the table models its table pages show.
#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "mvui/controls/Button.h"
#include "mvui/controls/ControlListener.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/controls/Switch.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/draw/Font.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/skin/Style.h"
#include "mvui/tables/DataTable.h"
#include "mvui/view/Layout.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/core/Event.h"
#include "zelvic/ui/core/Notifier.h"

namespace ZV {
class Settings;
}

namespace ZV::Ui {

class PluginUi;
struct SamplerNoteTexts;

class SetupView : public MvUi::TabbedPane, public MvUi::ControlListener {
  public:
    template <int N>
    class SettingModel;
    class PlacesModel;
    class XCtrlModel;
    class AutoParamModel;
    class OutputView;
    class AboutView;

    explicit SetupView(PluginUi& editor);
    ~SetupView() override;

    void applyStyle(const MvUi::Style& style) override;
    // The page buttons by tag: reload, save and the default tables' copies,
    // each after the user confirmed.
    void valueChanged(MvUi::Control* control) override;

    PlacesModel& placesModel() { return *places_; }
    MvUi::DataTable* placesTable() const { return placesTable_; }
    XCtrlModel& xctrlModel() { return *xctrl_; }
    MvUi::DataTable* xctrlTable() const { return xctrlTable_; }
    AutoParamModel& autoParamModel() { return *autoParams_; }
    MvUi::DataTable* autoParamTable() const { return autoParamTable_; }
    OutputView* outputView() const { return outputView_; }

    PluginUi& editor;

  private:
    std::unique_ptr<SamplerNoteTexts> noteTexts_;
    std::shared_ptr<PlacesModel> places_;
    MvUi::DataTable* placesTable_ = nullptr;
    std::shared_ptr<XCtrlModel> xctrl_;
    MvUi::DataTable* xctrlTable_ = nullptr;
    std::shared_ptr<AutoParamModel> autoParams_;
    MvUi::DataTable* autoParamTable_ = nullptr;
    OutputView* outputView_ = nullptr;
};

// What the three table pages share: column titles and tooltips, the font
// and colours from the skin, the in-place edit's style.
template <int N>
class SetupView::SettingModel : public MvUi::NColumnsTableModel<N> {
  public:
    explicit SettingModel(PluginUi& editor) : editor(editor), font(&MvUi::kDefaultFont) {}
    virtual ~SettingModel() = default;

    double getRowHeight(MvUi::DataTable&) override { return font->size + 3; }
    void drawHeaderCell(MvUi::DrawContext& context, const MvUi::Rect& cell, int column, int,
                        MvUi::DataTable&) override {
        const char16_t* title = columns[std::size_t(column)].title;
        if (!title) return;
        context.setFontColor(headerColor);
        context.setFont(font.get());
        context.drawString(title, cell, MvUi::kLeftText, true);
    }
    void attached(MvUi::DataTable& t) override { table = &t; }
    void removed(MvUi::DataTable&) override { table = nullptr; }
    void prepareEditor(int, int, MvUi::TextEdit& edit, MvUi::DataTable&) override;
    const char16_t* getTooltip(int, int column, MvUi::DataTable&) override {
        const char16_t* t = column >= 0 && column < N ? columns[std::size_t(column)].tooltip : nullptr;
        return t && *t ? t : nullptr;
    }

    virtual void applyStyle(const MvUi::Style& style);

    struct Column {
        const char16_t* title = nullptr;
        const char16_t* tooltip = nullptr;
    };

    PluginUi& editor;
    MvLib::SharedRef<MvUi::Font> font;
    MvUi::Color cellColor = MvUi::Color(0, 0, 255, 255);
    MvUi::Color headerColor = MvUi::Color(255, 255, 255, 255);
    MvUi::DataTable* table = nullptr;
    std::array<Column, N> columns{};
};

// The places page: each place's path and name, with move, delete and browse
// buttons painted into its row.
class SetupView::PlacesModel : public SetupView::SettingModel<5>, public MvUi::ControlListener {
  public:
    enum Tag { kMove = 0, kDelete = 1, kBrowse = 2, kAdd = 3 };

    explicit PlacesModel(PluginUi& editor);
    ~PlacesModel() override;

    int numRows(MvUi::DataTable& table) override;
    double getRowHeight(MvUi::DataTable& table) override;
    bool getColumnWidthRange(int column, double& minimum, double& maximum, MvUi::DataTable& table) override;
    void drawRowBackground(MvUi::DrawContext& context, const MvUi::Rect& rect, int row, int state,
                           MvUi::DataTable& table) override;
    void drawCell(MvUi::DrawContext& context, const MvUi::Rect& cell, int row, int column, int state,
                  MvUi::DataTable& table) override;
    int onCellMouseDown(const MvUi::Point& p, const MvUi::ButtonState& buttons, int row, int column,
                        MvUi::DataTable& table) override;
    int onCellMouseMoved(const MvUi::Point& p, const MvUi::ButtonState& buttons, int row, int column,
                         MvUi::DataTable& table) override;
    int onCellMouseUp(const MvUi::Point& p, const MvUi::ButtonState& buttons, int row, int column,
                      MvUi::DataTable& table) override;
    void setCellText(int row, int column, const std::u16string& text, MvUi::DataTable& table) override;
    void applyStyle(const MvUi::Style& style) override;
    void valueChanged(MvUi::Control* control) override;

    MvUi::Control* buttonAt(int column) const;

    MvLib::SharedRef<MvUi::RockerSwitch> moveButton;
    MvLib::SharedRef<MvUi::_Kick<MvUi::_BitmapButton>> deleteButton;
    MvLib::SharedRef<MvUi::_Kick<MvUi::_BitmapButton>> browseButton;
    MvUi::Control* activeButton = nullptr;
    int activeRow = -1, activeColumn = -1;
    double lastValue = 0;

  private:
    void placeButton(MvUi::Control& button, const MvUi::Rect& cell);
    int pressActive(const MvUi::Point& p, const MvUi::ButtonState& buttons, bool up);
    // The file browser and the other panes follow the list once per change.
    void placesChanged();
    ZV::Settings& settings();
};

// The external controllers: each one's MIDI controller, picked from a menu
// or learnt from incoming MIDI, and its offset.
class SetupView::XCtrlModel : public SetupView::SettingModel<4>,
                              public MvUi::ControlListener,
                              public ZV::MidiListener {
  public:
    explicit XCtrlModel(PluginUi& editor);
    ~XCtrlModel() override;

    int numRows(MvUi::DataTable&) override { return 16; }
    bool getColumnWidthRange(int column, double& minimum, double& maximum, MvUi::DataTable& table) override;
    void drawCell(MvUi::DrawContext& context, const MvUi::Rect& cell, int row, int column, int state,
                  MvUi::DataTable& table) override;
    int onCellMouseDown(const MvUi::Point& p, const MvUi::ButtonState& buttons, int row, int column,
                        MvUi::DataTable& table) override;
    int onCellMouseMoved(const MvUi::Point& p, const MvUi::ButtonState& buttons, int row, int column,
                         MvUi::DataTable& table) override;
    int onCellMouseUp(const MvUi::Point& p, const MvUi::ButtonState& buttons, int row, int column,
                      MvUi::DataTable& table) override;
    void setCellText(int row, int column, const std::u16string& text, MvUi::DataTable& table) override;
    void removed(MvUi::DataTable& table) override;
    void applyStyle(const MvUi::Style& style) override;
    void valueChanged(MvUi::Control* control) override;
    // The audio thread: a control change while learning becomes the row's
    // controller; the redraw waits for the idle pass.
    void midiEvent(ZV::Zelvic& plugin, const MvPlug::MidiEvent& event, bool handled) override;
    // The user-interface thread's idle pass: redraws a row learnt meanwhile.
    void idle();

    std::uint8_t controller(int row) const;
    int learningRow() const { return learning_.load(std::memory_order_relaxed); }

    int activeRow = -1;
    MvLib::SharedRef<MvUi::SlidingTextEdit> offsetEdit;
    MvLib::SharedRef<MvUi::OptionMenu> controllerMenu;

  private:
    void setLearning(int row);
    ZV::Zelvic& engine();

    std::atomic<int> learning_{-1};
    std::atomic<bool> learnt_{false};
    bool registered_ = false;
};

// The assignable automation parameters' offsets.
class SetupView::AutoParamModel : public SetupView::SettingModel<2>, public MvUi::ControlListener {
  public:
    explicit AutoParamModel(PluginUi& editor);
    ~AutoParamModel() override;

    int numRows(MvUi::DataTable&) override { return 128; }
    bool getColumnWidthRange(int column, double& minimum, double& maximum, MvUi::DataTable& table) override;
    void drawCell(MvUi::DrawContext& context, const MvUi::Rect& cell, int row, int column, int state,
                  MvUi::DataTable& table) override;
    int onCellMouseDown(const MvUi::Point& p, const MvUi::ButtonState& buttons, int row, int column,
                        MvUi::DataTable& table) override;
    int onCellMouseMoved(const MvUi::Point& p, const MvUi::ButtonState& buttons, int row, int column,
                         MvUi::DataTable& table) override;
    int onCellMouseUp(const MvUi::Point& p, const MvUi::ButtonState& buttons, int row, int column,
                      MvUi::DataTable& table) override;
    void setCellText(int row, int column, const std::u16string& text, MvUi::DataTable& table) override;
    void applyStyle(const MvUi::Style& style) override;
    void valueChanged(MvUi::Control* control) override;

    float offset(int row) const;

    int activeRow = -1;
    MvLib::SharedRef<MvUi::SlidingTextEdit> offsetEdit;
};

// The outputs: the four stereo outputs and the mono pairs, each pair
// joined to one stereo output by its switch.
class SetupView::OutputView : public MvUi::ViewPane, public MvUi::ControlListener {
  public:
    explicit OutputView(PluginUi& editor);
    ~OutputView() override;

    // Names, spans and switch states from the live configuration.
    void refresh();
    void valueChanged(MvUi::Control* control) override;

    MvUi::TextLabel* nameLabel(int output) const;
    MvUi::Control* switchOf(int output) const;

    PluginUi& editor;

  private:
    MvUi::GridBagLayout* grid_;
    Notifier<const Event>::Subscription subscription_;
};

// The last page: what the plug-in is, when it was built and what it uses.
class SetupView::AboutView : public MvUi::View {
  public:
    explicit AboutView(PluginUi& editor);
    ~AboutView() override;
    void draw(MvUi::DrawContext& context) override;
    void applyStyle(const MvUi::Style& style) override;
    // The lines in the order drawn.
    std::array<std::u16string, 15> lines() const;

    PluginUi& editor;
    MvLib::SharedRef<MvUi::Font> font;
    MvUi::Color textColor = MvUi::Color(0, 0, 0, 255);
    MvUi::Point margins;
};

}  // namespace ZV::Ui
