#pragma once
// The wave matrix tab: the list of the bank's matrices, the axes of the
// selected ones, the threshold, wave and loops of the selected cells, and
// beside them the matrix view in a zoom scroll pane.
#include <string>

#include "mvui/controls/ComboBox.h"
#include "mvui/controls/ControlListener.h"
#include "mvui/tables/DataTable.h"
#include "mvui/tables/ListBox.h"
#include "zelvic/ui/core/Editor.h"
#include "zelvic/ui/core/Notifier.h"
#include "zelvic/ui/panes/EditorPane.h"
#include "zelvic/ui/panes/ZoomPane.h"

namespace MvUi {
class DropSource;
}

namespace ZV::Ui {

class PluginUi;

class MatrixEditor : public EditorPane,
                     public MvUi::ListModel<MvUi::ComboBox>,
                     public MvUi::ListModel<MvUi::ListBox>,
                     public MvUi::ControlListener {
  public:
    class MatrixView;

    enum Tag : int {
        kXSource = 0,
        kXInvert = 1,
        kXRoundRobin = 2,
        kYSource = 3,
        kYInvert = 4,
        kYRoundRobin = 5,
        kXThreshold = 6,
        kYThreshold = 7,
        kWave = 8,
        kSustainLoop = 9,
        kReleaseLoop = 10,
        kTagCount = 11,
        kShiftVertical = 16,
        kShiftHorizontal = 17,
    };
    // The editor's own tags of the four kick buttons.
    enum EditorTag : int { kLoadButton = 4, kSaveButton = 5, kDeleteButton = 6, kCopyButton = 7 };
    static constexpr std::int32_t kScrollTag = 0x4D585343;  // "MXSC"

    explicit MatrixEditor(PluginUi& ui);
    ~MatrixEditor() override;

    void updateControls();
    void showAxis(int firstTag, const MatrixAxis& axis);

    int numItems(MvUi::ComboBox& box) override;
    const std::u16string& getItemText(int index, MvUi::ComboBox& box) override;

    int numItems(MvUi::ListBox& list) override;
    const std::u16string& getItemText(int index, MvUi::ListBox& list) override;
    int onItemMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons, int row,
                        MvUi::ListBox& list) override;
    int onItemDragMove(MvUi::DragContainer* data, const MvUi::Point& where, int row,
                       MvUi::ListBox& list) override;
    int onItemDrop(MvUi::DragContainer* data, const MvUi::Point& where, int row,
                   MvUi::ListBox& list) override;
    void setItemText(int row, const std::u16string& text, MvUi::ListBox& list) override;
    // The combo boxes' handlers stay visible beside the list's.
    using MvUi::ListModel<MvUi::ComboBox>::onItemMouseDown;
    using MvUi::ListModel<MvUi::ComboBox>::onItemDragMove;
    using MvUi::ListModel<MvUi::ComboBox>::onItemDrop;
    using MvUi::ListModel<MvUi::ComboBox>::setItemText;

    void valueChanged(MvUi::Control* control) override;
    void beginEdit(MvUi::Control* control) override;
    void endEdit(MvUi::Control* control) override;
    int notify(MvUi::Notified* sender, const char* message) override;

    // The list's drop: the selected matrices before the matrix of row (or
    // after it); nothing when row is selected itself. One undo step.
    bool moveSelectedMatrices(int row, bool after);
    // The current matrix gets a name no other matrix (nor itself) has.
    void renameCurrent(const std::u16string& text);

    MatrixView* view() const { return view_; }
    MvUi::ListBox* list() const { return list_; }
    ZoomScrollPane* scrollPane() const { return scroll_; }
    MvUi::Control* rocker(bool horizontal) const { return horizontal ? shiftHorizontal_ : shiftVertical_; }
    MvUi::DropSource* lastDrag() const { return drag_.get(); }

  private:
    void onEvent(const Event& e);
    WaveMatrix* currentMatrix() const;

    PluginUi& ui_;
    Notifier<const Event>::Subscription events_;
    MatrixSelection::Subscription matrices_;
    CellSelection::Subscription cells_;
    std::u16string text_;
    MvUi::_SimpleSelectionModel<MatrixSelection&> selectionModel_;
    MvUi::ListBox* list_ = nullptr;
    MatrixView* view_ = nullptr;
    ZoomScrollPane* scroll_ = nullptr;
    MvUi::Control* shiftHorizontal_ = nullptr;
    MvUi::Control* shiftVertical_ = nullptr;
    MvLib::SharedRef<MvUi::DropSource> drag_;
};

}  // namespace ZV::Ui
