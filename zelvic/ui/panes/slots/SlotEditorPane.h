#pragma once
// The slot editor's column of rows and its scrolling frame.
#include "zelvic/ui/panes/slots/ProgramIcons.h"
#include "zelvic/ui/panes/slots/SlotEditor.h"
#include "zelvic/ui/panes/slots/SlotRow.h"

namespace ZV::Ui {

class SlotEditor::SlotPane : public DragSourceItemPane<ProgramSlot, SlotEditor::SlotView> {
  public:
    explicit SlotPane(PluginUi& ui);
    ~SlotPane() override;

    void rebuild() override;
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    void attached(MvUi::ViewContainer* parent) override;
    // A release or a closed window ends a pending press-and-hold: the
    // armed timer holds the pane, and with it the whole window.
    int onMouseUp(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    void removed(MvUi::ViewContainer* parent) override;
    void stopPendingDrag();
    void applyStyle(const MvUi::Style& style) override;
    void drawRect(MvUi::DrawContext& context, const MvUi::Rect& update) override;
    // One integer a row: 1 while its expanded panel shows.
    void saveState(MvUi::ViewState& state) override;
    void restoreState(const MvUi::ViewState& state) override;

    SlotView* rowAt(std::size_t i) const { return row(i); }
    IconMenu* iconMenu() const { return icons_.get(); }
    // The hint the pane shows now: 0 none, 1 no performance, 2 no slots.
    int hintKind() const;

  private:
    void packRows();

    PluginUi& ui_;
    Notifier<const Event>::Subscription events_;
    ListenerList<PerformanceSelection&>::Subscription performance_;
    std::unique_ptr<IconMenu> icons_;
};

class SlotEditor::SlotList : public ItemList {
  public:
    explicit SlotList(PluginUi& ui);
    ~SlotList() override;
    SlotPane* pane() const { return pane_; }

  private:
    explicit SlotList(const MvLib::SharedRef<SlotPane>& pane);
    SlotPane* pane_;
};

}  // namespace ZV::Ui
