#pragma once
// The file browser's model: the table model of its list, the list model of
// its two combo boxes, the listener of its controls and the holder of its
// state; and the three audition buttons that follow its selection.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mvui/controls/Button.h"
#include "mvui/controls/ComboBox.h"
#include "mvui/tables/DataTable.h"
#include "mvui/view/GUITimer.h"
#include "zelvic/ui/commands/Previews.h"
#include "zelvic/ui/panes/browser/BrowserFileSystems.h"

namespace ZV::Ui {

class FileBrowser::Impl : public MvUi::TableModelBase,
                          public MvUi::ListModel<MvUi::ComboBox>,
                          public MvUi::ControlListener,
                          public FileBrowser::State,
                          public MvUi::Notified {
  public:
    static constexpr unsigned kMarqueePeriod = 100;

    explicit Impl(PluginUi& editor);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // ---- Table model ----
    int numRows(MvUi::DataTable&) override { return int(entries.size()); }
    int numColumns(MvUi::DataTable&) override { return 2; }
    bool getColumnWidthRange(int column, double& minimum, double& maximum, MvUi::DataTable& table) override;
    double getRowHeight(MvUi::DataTable&) override { return font->size + 4; }
    void drawHeaderCell(MvUi::DrawContext&, const MvUi::Rect&, int, int, MvUi::DataTable&) override {}
    void drawRowBackground(MvUi::DrawContext& context, const MvUi::Rect& r, int row, int state,
                           MvUi::DataTable& table) override;
    void drawCell(MvUi::DrawContext& context, const MvUi::Rect& cell, int row, int column, int state,
                  MvUi::DataTable& table) override;
    int onCellMouseDown(const MvUi::Point& p, const MvUi::ButtonState& buttons, int row, int column,
                        MvUi::DataTable& table) override;
    void attached(MvUi::DataTable& table) override;
    void removed(MvUi::DataTable& table) override;
    int onKeyDown(const MvUi::KeyCode& key, MvUi::DataTable& table) override;
    const char16_t* getTooltip(int row, int column, MvUi::DataTable& table) override;

    // ---- Combo boxes (tag 1 drives and places, 3 file types) ----
    // The boxes keep the list model's defaults for these.
    using MvUi::ListModel<MvUi::ComboBox>::attached;
    using MvUi::ListModel<MvUi::ComboBox>::removed;
    using MvUi::ListModel<MvUi::ComboBox>::onKeyDown;
    using MvUi::ListModel<MvUi::ComboBox>::getTooltip;
    int numItems(MvUi::ComboBox& box) override;
    const std::u16string& getItemText(int index, MvUi::ComboBox& box) override;
    void setItemText(int index, const std::u16string& text, MvUi::ComboBox& box) override;

    // ---- Controls ----
    void valueChanged(MvUi::Control* control) override;

    // The drag timer's "BeginDrag" and the marquee timer's ticks.
    int notify(MvUi::Notified* sender, const char* message) override;

    // ---- Browsing ----
    void refresh();
    void buildTopLevel();
    // Double click or Return; failures are reported, never thrown.
    void activate(const Entry& entry);
    void goUp();
    void navigate(const std::u16string& path);
    // std::invalid_argument "No such file or directory: " + name.
    int findEntry(const std::u16string& name) const;
    void selectEntry(int index);
    void updateMarquee();
    // The size column's text of an entry: empty for folders.
    static std::u16string sizeText(const Entry& entry);

    PluginUi& editor() const { return *State::editor; }
    FileSystem& fileSystem() const { return *current; }
    bool isTopLevel() const { return folder.empty(); }

    std::vector<EntrySelection::Subscription> selectionSubscriptions;
    Editor::Subscription events;
    MvLib::SharedRef<FileSystem> os;
    MvLib::SharedRef<FileSystem> current;
    MvLib::SharedRef<MvUi::Font> font;
    MvLib::SharedRef<MvUi::GUITimer> timer;
    MvUi::DataTable* table = nullptr;
    MvUi::Color fileColor{255, 0, 0, 255};
    MvUi::Color folderColor{0, 0, 255, 255};
    MvUi::Color selectedFolderColor{0, 255, 0, 255};
    MvUi::Color selectedBackground{255, 255, 0, 255};
    MvUi::Color selectedFileColor{255, 255, 255, 255};
    int marqueeRow = -1;
    int marqueeStep = 0;
    bool refreshing = false;
    Entries topLevel;

    // The pane's controls, not owned (the pane holds them).
    MvUi::ComboBox* driveBox = nullptr;
    MvUi::ComboBox* typeBox = nullptr;
    MvUi::Control* placeToggle = nullptr;
    MvUi::View* pane = nullptr;  // hears the drag timer's hold

  private:
    std::u16string itemText_;
};

class FileBrowser::OnSelect {
  public:
    explicit OnSelect(std::shared_ptr<Impl> model) : model(std::move(model)) {}
    virtual ~OnSelect() = default;
    virtual void onSelect() = 0;

    std::shared_ptr<Impl> model;
};

class FileBrowser::WavePlayer : public MvUi::_Toggle<MvUi::_BitmapButton>,
                                public FileBrowser::OnSelect,
                                public MvUi::ControlListener {
  public:
    static constexpr unsigned kIdleTicksBeforeRelease = 200;

    explicit WavePlayer(std::shared_ptr<Impl> model);
    ~WavePlayer() override;

    void play();
    void stop();
    void onSelect() override;
    void valueChanged(MvUi::Control* control) override;
    int notify(MvUi::Notified* sender, const char* message) override;

    MvLib::SharedRef<MvUi::GUITimer> timer;
    MvLib::SharedRef<MvPlug::Wave> wave;
    unsigned idleTicks = 0;
};

class FileBrowser::AutoPlay : public MvUi::_Toggle<MvUi::_BitmapButton>, public MvUi::ControlListener {
  public:
    explicit AutoPlay(bool& setting);
    void draw(MvUi::DrawContext& context) override;
    void valueChanged(MvUi::Control* control) override;

    bool* setting;
};

class FileBrowser::Preview : public MvUi::_Toggle<MvUi::_BitmapButton>,
                             public FileBrowser::OnSelect,
                             public MvUi::ControlListener {
  public:
    enum Mode : int { kNone = 0, kSplit = 1, kSlot = 2, kCell = 3 };
    // Makes the previewer of a target: the shell's split, slot or cell
    // preview; a target without a previewer previews nothing.
    using Factory = std::function<MvLib::SharedRef<Previewer>(PluginUi&, Mode)>;
    static Factory& factory();

    explicit Preview(std::shared_ptr<Impl> model);
    ~Preview() override;

    void onSelect() override;
    void valueChanged(MvUi::Control* control) override;
    void end() { previewer = nullptr; }
    // Whether an edit of the kind ends the preview before its snapshot.
    bool endsPreview(Edit kind) const;

    Editor::Subscription events;
    Editor::BeginEditListeners::Subscription edits;
    SplitSelection::Subscription splits;
    SlotSelection::Subscription slots;
    CellSelection::Subscription cells;
    Mode mode = kNone;
    MvLib::SharedRef<Previewer> previewer;

  private:
    void targetChanged(Mode kind, bool empty);
};

}  // namespace ZV::Ui
