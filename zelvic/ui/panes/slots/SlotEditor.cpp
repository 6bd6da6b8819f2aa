/*
 * Builds the slot pane and keeps its rows in step with the current performance. The menu and the
 * top buttons both end in runProgramMenuEntry(), which calls a command of the PluginUi found
 * through the view, so the two shared listeners need no state. The rows follow separately: the
 * pane subscribes to the performance selection and to editor events, and rebuilds from the slot
 * container. The icon menu is made on the first attachment, must be on the frame before the rows
 * attach, and must outlive them in the destructor.
 */
#include "zelvic/ui/panes/slots/SlotEditor.h"

#include "zelvic/ui/core/Adopt.h"
#include "zelvic/ui/panes/slots/SlotEditorPane.h"

#include "mvui/draw/UiSupport.h"
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/slots/ProgramIcons.h"
#include "zelvic/ui/panes/slots/SlotRow.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;

MvUi::StackLayout* stack() {
    return MvUi::StackLayout::create(9, Point(5, 5), 5);
}

// Takes the free width of the top panel, so the rest sits at its right.
class Spacer : public MvUi::View {
  public:
    int getExpandFlags() override { return 1; }
    Point& getPreferredSize(Point& out) override { return out = Point(1, 1); }
};

// Runs the chosen entry of any program menu for the editor of its frame.
class ProgramMenuListener : public MvUi::ControlListener {
  public:
    void valueChanged(MvUi::Control* control) override {
        auto* menu = dynamic_cast<MvUi::OptionMenu*>(control);
        if (!menu) return;
        // The entry is fetched before clearCurrent() drops the choice and its tag is read
        // afterwards, so the clearing must leave the items themselves in place.
        const MvUi::MenuItem* entry = menu->getCurrentEntry();
        PluginUi* ui = PluginUi::fromView(menu);
        // The menu is a list of commands: it shows no current entry.
        menu->clearCurrent();
        if (entry && ui) runProgramMenuEntry(*ui, entry->tag);
    }
};

ProgramMenuListener& programMenuListener() {
    static ProgramMenuListener l;
    return l;
}

// The top panel's buttons stand for entries of the program menu.
class SlotButtonListener : public MvUi::ControlListener {
  public:
    void valueChanged(MvUi::Control* control) override {
        // Values below 0.5 are dropped, so a kick button falling back to zero does not run its
        // command a second time.
        if (!control || control->getValue() < 0.5) return;
        PluginUi* ui = PluginUi::fromView(control);
        if (!ui) return;
        switch (control->tag) {
            case SlotEditor::kTagDelete:
                runProgramMenuEntry(*ui, kMenuRemoveSlots);
                break;
            case SlotEditor::kTagCopy:
                runProgramMenuEntry(*ui, kMenuDuplicateSlots);
                break;
            case SlotEditor::kTagAdd:
                runProgramMenuEntry(*ui, kMenuAddSlot);
                break;
            default:
                ui->valueChanged(control);
        }
    }
};

SlotButtonListener& slotButtonListener() {
    static SlotButtonListener l;
    return l;
}

}  // namespace

void ItemTraits<ProgramSlot>::touchOwner(Editor& e) {
    Zelvic& z = e.engine();
    if (!e.performances.empty() && e.performances.currentElement())
        z.rebuildAssignableParameters(*e.performances.currentElement());
}

MvLib::SharedRef<MvUi::OptionMenu> makeProgramMenu(int tag) {
    auto menu = MvLib::makeRef<MvUi::OptionMenu>(&programMenuListener(), tag, 0);
    static const char16_t* const titles[] = {u"Load program",      u"Save program", u"Save program As",
                                             u"Duplicate program", u"New program",  u"Delete program"};
    // The title's index is its tag, so the order here must match ProgramMenuTag: "New program" is
    // index 4, kMenuNewProgram. The listener goes by tag and not by position, so the separator
    // shifts nothing.
    for (int i = 0; i < 6; ++i) menu->addEntry(titles[i], i);
    menu->addSeparator();
    menu->addEntry(u"Duplicate channel slot(s)", kMenuDuplicateSlots);
    menu->addEntry(u"Add channel slot", kMenuAddSlot);
    menu->addEntry(u"Remove channel slot(s)", kMenuRemoveSlots);
    return menu;
}

bool runProgramMenuEntry(PluginUi& ui, int entry) {
    switch (entry) {
        case kMenuDuplicateProgram:
            ui.duplicateProgram();
            return true;
        case kMenuNewProgram:
            ui.newProgram();
            return true;
        case kMenuDeleteProgram:
            ui.deleteSelectedProgram();
            return true;
        case kMenuDuplicateSlots:
            ui.duplicateSlot();
            return true;
        case kMenuAddSlot:
            ui.addSlot();
            return true;
        case kMenuRemoveSlots:
            ui.removeSlots();
            return true;
        default:
            // Loading and saving programs are the shell's file commands.
            return false;
    }
}

// ---- The pane -------------------------------------------------------------------

SlotEditor::SlotEditor(PluginUi& ui) : MvUi::ViewPane(stack(), 3), ui_(ui) {
    setId("slot-editor");
    setStyleType("editor");
    auto* top = new MvUi::ViewPane(MvUi::FlowLayout::create(9, Point(5, 5), 5), 1);
    top->setId("slot-top-panel");
    // Goes in first, so that the menu and the buttons added after it end up at the right.
    adopt(top, new Spacer);
    auto menu = makeProgramMenu();
    menu->setId("slot-menu");
    menu->setTooltip(u"Program slot edit menu");
    // The local reference ends with the constructor; after that the top panel keeps the menu alive
    // for the plain pointer in menu_.
    top->addView(menu.get());
    menu_ = menu.get();
    struct Button {
        int tag;
        const char* id;
        const char16_t* tip;
    };
    for (const Button& b : {Button{kTagDelete, "slot-delete", u"Delete program slot"},
                            Button{kTagCopy, "slot-copy", u"Copy program slot"},
                            Button{kTagAdd, "slot-add", u"Add program slot"}}) {
        auto* button = adopt(top, new MvUi::KickButton(&slotButtonListener(), b.tag));
        button->setId(b.id);
        button->setTooltip(b.tip);
    }
    adopt(this, top);
    list_ = adopt(this, new SlotList(ui));
    pane_ = list_->pane();
}

SlotEditor::~SlotEditor() = default;

int SlotEditor::onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) {
    const int r = MvUi::ViewPane::onMouseDown(where, buttons);
    // A right click opens the program menu unless the base call returned 3. The menu pops up on
    // the frame, so the point is first taken from this view's coordinates to the frame's.
    if ((buttons & MvUi::kButtonsMask) == MvUi::kRButton && r != 3 && frame && menu_) {
        Point p;
        localToFrame(p, where);
        menu_->popup(frame, p);
    }
    return r;
}

// The pane must exist before the ItemList base is built, and both the base and pane_ need it, so
// it is made here and passed on to the private constructor.
SlotEditor::SlotList::SlotList(PluginUi& ui) : SlotList(MvLib::makeRef<SlotPane>(ui)) {}

SlotEditor::SlotList::SlotList(const MvLib::SharedRef<SlotPane>& pane) : ItemList(pane), pane_(pane.get()) {
    setSavesState(true);
    tag = fourCC("SLTL");
}

SlotEditor::SlotList::~SlotList() = default;

SlotEditor::SlotPane::SlotPane(PluginUi& ui) : DragSourceItemPane(ui), ui_(ui) {
    // Rows stand at the top, one under the other, not spread over the height.
    if (auto* l = dynamic_cast<MvUi::SimpleLayoutBase*>(getLayout()))
        l->alignment |= MvUi::SimpleLayoutBase::kPack;
    setSavesState(true);
    tag = fourCC("SLTP");
    performance_ = ui.performances.listen([this](PerformanceSelection&) { rebuild(); });
    events_ = ui.listen([this](const Event& e) {
        switch (e.kind) {
            case std::uint8_t(Edit::PerformanceList):
            case std::uint8_t(Edit::ProgramList):
                // Either list change can take away the last program that uses an icon file. The
                // icon menu is null until the pane is first attached.
                if (icons_) icons_->purge();
                break;
            case std::uint8_t(Edit::SlotList):
                rebuild();
                break;
            default:
                break;
        }
    });
}

SlotEditor::SlotPane::~SlotPane() {
    // The subscriptions call back into this object, so they end before anything else is taken
    // down.
    events_ = {};
    performance_ = {};
    // The rows go before the icon menu they point at.
    removeAll();
    // The property is a bare address. It is cleared only while it is still this pane's, so an icon
    // menu published by another pane is left alone.
    if (frame && frame->getProperty(kIconsKey) == reinterpret_cast<uintptr_t>(icons_.get()))
        frame->setProperty(kIconsKey, 0);
}

// Rows stand at the top, one under the other, not spread over the height;
// a skin's alignment would spread them.
void SlotEditor::SlotPane::packRows() {
    if (auto* l = dynamic_cast<MvUi::SimpleLayoutBase*>(getLayout()))
        l->alignment |= MvUi::SimpleLayoutBase::kPack;
}

void SlotEditor::SlotPane::applyStyle(const MvUi::Style& style) {
    DragSourceItemPane::applyStyle(style);
    packRows();
}

void SlotEditor::SlotPane::rebuild() {
    syncRows(ItemTraits<ProgramSlot>::container(editor));
}

int SlotEditor::SlotPane::onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) {
    const int r = DragSourceItemPane::onMouseDown(where, buttons);
    // A left double click adds a slot only where the base answered 1; any other result goes back
    // unchanged.
    if (r == 1 && (buttons & MvUi::kDoubleClick) && (buttons & MvUi::kButtonsMask) == MvUi::kLButton) {
        ui_.addSlot();
        return 2;
    }
    return r;
}

void SlotEditor::SlotPane::attached(MvUi::ViewContainer* parent) {
    if (!icons_) {
        try {
            icons_ = std::make_unique<IconMenu>(ui_);
        } catch (const std::exception&) {
            // The pane works without icons: the property then holds 0 and the rows draw no
            // picture.
            icons_ = nullptr;
        }
    } else {
        icons_->purge();
    }
    // Must precede the base call, which attaches the rows: their icon views read the property at
    // that moment. The frame is asked of the parent because this view's own is not set until the
    // base call.
    if (parent && parent->getFrame())
        parent->getFrame()->setProperty(kIconsKey, reinterpret_cast<uintptr_t>(icons_.get()));
    DragSourceItemPane::attached(parent);
}

// The armed press-and-hold holds this pane; a release or removal ends it.
void SlotEditor::SlotPane::stopPendingDrag() {
    DragTimer& timer = ui_.dragTimer();
    // The timer belongs to the whole editor, so it is stopped only when the pending drag is this
    // pane's.
    if (timer.pending() == this) timer.stop();
}

int SlotEditor::SlotPane::onMouseUp(const MvUi::Point& where, const MvUi::ButtonState& buttons) {
    stopPendingDrag();
    return DragSourceItemPane::onMouseUp(where, buttons);
}

void SlotEditor::SlotPane::removed(MvUi::ViewContainer* parent) {
    stopPendingDrag();
    DragSourceItemPane::removed(parent);
}

int SlotEditor::SlotPane::hintKind() const {
    if (!ui_.engine().settings().enableTooltips) return 0;
    if (ui_.performances.empty()) return 1;
    return ItemTraits<ProgramSlot>::container(editor).empty() ? 2 : 0;
}

void SlotEditor::SlotPane::drawRect(MvUi::DrawContext& context, const MvUi::Rect& update) {
    DragSourceItemPane::drawRect(context, update);
    if (const int kind = hintKind()) ui_.drawHelpHint(context, this, kind, 32 | 8, kind == 1 ? 40 : 72);
}

void SlotEditor::SlotPane::saveState(MvUi::ViewState& state) {
    int* out = state.allocate(tag, int(children.size()));
    for (std::size_t i = 0; i < children.size(); ++i) out[i] = row(i)->isExpanded() ? 1 : 0;
}

void SlotEditor::SlotPane::restoreState(const MvUi::ViewState& state) {
    const int *first, *end;
    if (!state.find(tag, first, end)) return;
    // States go by position, not by slot, and the shorter side ends the loop. With 1, 0, 1 saved
    // and two rows now, the first opens, the second folds and the third value is ignored; rows
    // beyond the saved ones keep their state.
    for (std::size_t i = 0; first != end && i < children.size(); ++first, ++i)
        row(i)->setExpanded(*first != 0);
}

}  // namespace ZV::Ui
