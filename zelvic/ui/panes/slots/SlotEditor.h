#pragma once
// The program slots of the current performance: a rack of one row per slot
// under a top panel with the program menu and the delete, copy and add
// buttons. Rows are selected, reordered and copied like the kit's other
// item lists; every change goes through the editor's commands and undo.
#include <memory>

#include "mvui/controls/Button.h"
#include "mvui/controls/ControlListener.h"
#include "mvui/controls/OptionMenu.h"
#include "zelvic/ui/panes/ItemLists.h"

namespace ZV::Ui {

class PluginUi;

// The slots of the current performance ("<none>"'s while none is selected).
template <>
struct ItemTraits<ProgramSlot> {
    using Selection = SlotSelection;
    static constexpr Edit listKind = Edit::SlotList;
    static const char* typeName() { return "ZV::ProgramSlot"; }
    static Selection& selection(Editor& e) { return e.slots; }
    static bool isSelected(const Selection& s, const ProgramSlot* p) { return p && s.isSelected(p); }
    static bool isCurrent(const Selection& s, const ProgramSlot* p) { return p && s.currentElement() == p; }
    static int indexOf(const Selection& s, const ProgramSlot* p) { return indexIn(*s.container, p); }
    static int indexIn(const Performance::Slots& list, const ProgramSlot* p) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == p) return int(i);
        return -1;
    }
    // The selected performance's, "<none>"'s while none is selected.
    static Performance::Slots& container(Editor& e) {
        Performance* p = e.performances.empty() ? nullptr : e.performances.currentElement();
        return (p ? *p : Performance::none()).slots();
    }
    static Performance::SlotRef duplicate(const ProgramSlot& s, Editor&) {
        return MvLib::makeRef<ProgramSlot>(s);
    }
    static void deleteSelected(Editor& e) { e.removeSlots(); }
    // The host's parameter names follow the slot order.
    static void touchOwner(Editor& e);
};

// Tags of the program menu's entries; the top panel's buttons run 6 to 8.
enum ProgramMenuTag : int {
    kMenuLoadProgram = 0,
    kMenuSaveProgram = 1,
    kMenuSaveProgramAs = 2,
    kMenuDuplicateProgram = 3,
    kMenuNewProgram = 4,
    kMenuDeleteProgram = 5,
    kMenuDuplicateSlots = 6,
    kMenuAddSlot = 7,
    kMenuRemoveSlots = 8,
};

// The program menu: its entries and the listener that runs them for the
// editor of the menu's frame. Each place that shows it gets its own view.
MvLib::SharedRef<MvUi::OptionMenu> makeProgramMenu(int tag = 0);
// Runs an entry; true when the editor has a command for it.
bool runProgramMenuEntry(PluginUi& ui, int entry);

class SlotEditor : public MvUi::ViewPane {
  public:
    class SlotView;
    class SlotPane;
    class SlotList;
    class IconMenu;

    // The shell's tags of the top panel's buttons.
    enum : int { kTagDelete = 10, kTagCopy = 11, kTagAdd = 12 };

    explicit SlotEditor(PluginUi& ui);
    ~SlotEditor() override;

    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;

    MvUi::OptionMenu* programMenu() const { return menu_; }
    SlotPane* slotPane() const { return pane_; }
    SlotList* slotList() const { return list_; }

  private:
    PluginUi& ui_;
    MvUi::OptionMenu* menu_ = nullptr;
    SlotPane* pane_ = nullptr;
    SlotList* list_ = nullptr;
};

}  // namespace ZV::Ui
