#pragma once
// The keyboard mapper's group list: one row per group of the current
// program, a header of the group's controls and, unfolded, one row per
// split. Headers and split rows are light rows over one shared control pane
// each, kept by the list's record.
#include <memory>
#include <vector>

#include "mvplug/params/UixContext.h"
#include "mvui/controls/ComboBox.h"
#include "zelvic/model/SliceMidiFile.h"
#include "zelvic/ui/core/NoteTexts.h"
#include "zelvic/ui/panes/ItemLists.h"
#include "zelvic/ui/panes/ProxyControls.h"
#include "zelvic/ui/panes/ProxyRows.h"

namespace ZV::Ui::KeyboardMapper {

class GroupControlPane;
class SplitView;

// Note names as the settings give them.
using NoteContext = SamplerNoteTexts;

// The controls of a group header, by tag: 0 expand, 1 mute, 2 solo, 3 name,
// 4-7 key and velocity range, 8 key shift, 9 tune, 10 key scaling, 11
// trigger, 12 play mode, 13 note priority, 14 choke group, 15 output, 16
// interpolation. From "Mode" on they show only with the full set of controls.
class GroupControlPaneData : public ItemViewProxy<Group, GroupControlPane>, public MvUi::ControlListener {
  public:
    static constexpr int kControls = 17;
    explicit GroupControlPaneData(Editor& editor);
    ~GroupControlPaneData() override;

    void setProxy(ProxyRowBase* row) override;
    void loadItem(Group* group) override;
    void beginEdit(MvUi::Control* control) override;
    void endEdit(MvUi::Control* control) override;
    void valueChanged(MvUi::Control* control) override;

    // The editor's switch between the short and the full set of controls.
    void setFullControls(bool on);
    // The full set exactly while the editor is larger than its smallest size.
    void showExtraControls();
    // The preferred width without the full set's controls.
    double compactWidth();
    // Puts the play settings on a second line when the full set is wider
    // than the rows; true when that changed and the rows need measuring.
    bool fitWidth(double width);
    bool wraps() const;
    Group* currentGroup() const;

    EditTable controls{kControls};
    OutputMenu* outputMenu = nullptr;

  private:
    static constexpr double kWrapSlack = 24;
    NoteContext notes_;
    std::vector<MvUi::View*> fullOnly_;
    bool full_ = true;
};

// The controls of a split row, by tag: 0 split key, 1 wave box, 3 root key,
// 4 fine tune, 5 override menu, 6 and 7 the loops. The delete, copy, edit
// and matrix buttons send the editor's command tags 22 to 25.
class SplitViewData : public ItemViewProxy<Split, SplitView>,
                      public MvUi::ControlListener,
                      public MvUi::ListModel<MvUi::ComboBox> {
  public:
    static constexpr int kControls = 8;
    explicit SplitViewData(Editor& editor);
    ~SplitViewData() override;

    void loadItem(Split* split) override;
    void beginEdit(MvUi::Control* control) override;
    void endEdit(MvUi::Control* control) override;
    void valueChanged(MvUi::Control* control) override;

    int numItems(MvUi::ComboBox& box) override;
    const std::u16string& getItemText(int index, MvUi::ComboBox& box) override;

    Split* currentSplit() const;
    // The group whose split list holds the split.
    Group* groupOf(const Split* split) const;

    EditTable controls{kControls};
    // Delete, copy, edit and new matrix: their listener is the editor's
    // command handler.
    std::vector<MvUi::Control*> commandButtons;

  private:
    NoteContext notes_;
    std::u16string text_;
};

// The header: shows the group of the row it sits in.
class GroupControlPane : public ProxyView<GroupControlPaneData> {
  public:
    explicit GroupControlPane(GroupControlPaneData* data) : ProxyView(data) {}
    void* shownItem() const override;
    void takeFocus() override {}
};

class SplitPane;

// A light row of one split.
class SplitView : public SubItemView<Split, SplitViewData, SplitView, SplitPane>,
                  public DropFocus<SplitView> {
  public:
    using Context = GroupListContext;
    // Without data: the placeholder row an empty pane measures.
    SplitView(Editor& editor, Split* split, SplitViewData* data = nullptr)
        : SubItemView(editor, split, data) {}
    void drawProxy(MvUi::DrawContext& context, const MvUi::Rect& update) override;
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int notify(MvUi::Notified* sender, const char* message) override;
    int onDragEnter(MvUi::DragContainer* data, const MvUi::Point& where) override;
    int onDragMove(MvUi::DragContainer* data, const MvUi::Point& where) override;
    void onDragLeave(MvUi::DragContainer* data, const MvUi::Point& where) override;
    int onDrop(MvUi::DragContainer* data, const MvUi::Point& where) override;
    Group* group() const;

  private:
    // 1 waves, 2 wave matrices, 3 a split exchanged, 4 a split copied, 0 refused.
    int dropKind(MvUi::DragContainer* data) const;
    void setHighlight(std::uint8_t state);
    MvLib::SharedRef<MvUi::DropSource> drag_;
};

class GroupView;

class SplitPane : public SubItemPane<SplitView> {
  public:
    SplitPane(Editor& editor, MvUi::View* row);
    void rebuild() override;
    Group* group;
};

class GroupView : public ParentItemView<Group, SplitPane> {
  public:
    GroupView(Editor& editor, Group* group);
    // Redraws the split rows that play the item, directly or through the
    // shown cell of their wave matrix.
    void redrawSplitsOf(const void* item);

  private:
    void onEvent(const Event& e);
    Notifier<const Event>::Subscription events_;
};

class GroupPane : public DragSourceItemPane<Group, GroupView> {
  public:
    explicit GroupPane(Editor& editor);
    ~GroupPane() override;
    bool forEachChild(const std::function<bool(MvUi::View*)>& f) override;
    void layout() override;
    void drawRect(MvUi::DrawContext& context, const MvUi::Rect& update) override;
    void drawBackgroundRect(MvUi::DrawContext& context, const MvUi::Rect& update) override;
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    // A lone group that plays slices also travels as a MIDI file of them.
    int doDrag(MvUi::DropSource* source, const MvUi::Point& where, int flags) override;

    const SliceMidiFile* sliceMidiFile() const { return sliceFile_.get(); }
    bool hintShown() const { return hintShown_; }
    GroupListContext context;

  private:
    std::unique_ptr<SliceMidiFile> sliceFile_;
    bool hintShown_ = false;
    Notifier<const Event>::Subscription events_;
    ProgramSelection::Subscription programs_;
};

// The scrolling list of the group rows. It asks for no more width than
// the rows' short set of controls: the full set, one long row, must not
// make the editor wider than its chosen size; it is cut at the list's edge.
class GroupList : public ItemList {
  public:
    explicit GroupList(const MvLib::SharedRef<GroupPane>& pane);
    MvUi::Point& computePreferredSize(MvUi::Point& out) override;

  private:
    GroupPane* pane_;
};

}  // namespace ZV::Ui::KeyboardMapper
