#include "zelvic/ui/EditorViews.h"

#include <algorithm>

#include "mvui/Brush.h"
#include "mvui/GUITimer.h"
#include "mvui/Style.h"
#include "mvui/StyleNames.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;
using MvUi::Rect;

std::u16string ascii(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

MvUi::ViewPane* pane(MvUi::Layout* layout, int expand, const char* type = nullptr) {
    auto* p = new MvUi::ViewPane(layout, expand);
    if (type) p->setStyleType(type);
    return p;
}

// Adds a view made with its one creator's reference.
template <typename V>
V* addOwned(MvUi::ViewContainer* parent, V* v) {
    parent->addView(v);
    v->release();
    return v;
}

}  // namespace

// ---- Panes -----------------------------------------------------------------------

HeadView::HeadView(PluginUi& e, MvUi::ViewPane* tabButtons) : EditorPane(e, "headview", false) {
    expandFlags = 1;
    name_ = addOwned(this, new MvUi::TextLabel(u"", 0, 0));
    // Styled as the performance menu that takes its place.
    name_->setStyleType("menu");
    name_->setId("perf-menu");
    name_->setWeight(1);
    addView(tabButtons);
    refresh();
}

int HeadView::notify(MvUi::Notified* sender, const char* message) {
    return EditorPane::notify(sender, message);
}

void HeadView::refresh() {
    const Performance* p = owner()->engine().currentPerformance;
    name_->setText(p && owner()->engine().hasCurrentPerformance() ? p->name : u"<none>");
}

SlotEditor::SlotEditor(PluginUi& e) : EditorPane(e, "slot-editor") {
    refresh();
}

namespace {
// Takes the room below the rows, so that they stay at the top.
class Filler : public MvUi::View {
  public:
    int getExpandFlags() override { return 3; }
};
}  // namespace

void SlotEditor::refresh() {
    removeAll();
    const Zelvic& z = owner()->engine();
    if (!z.hasCurrentPerformance()) return;
    int index = 0;
    for (const auto& slot : z.currentPerformance->slots()) {
        auto* row = addOwned(this, pane(MvUi::FlowLayout::create(9, Point(2, 1), 2), 1));
        row->setId("slot-top-panel");
        auto* number = addOwned(row, new MvUi::TextLabel(ascii(std::to_string(++index)), 2, 0));
        number->setId("slot-name");
        const std::u16string channel = slot->channel >= ProgramSlot::AllChannels
                                           ? u"Omni"
                                           : u"Ch " + ascii(std::to_string(slot->channel + 1));
        addOwned(row, new MvUi::TextLabel(channel, 6, 0))->setId("slot-name");
        const Program* prog = slot->program();
        auto* name = addOwned(row, new MvUi::TextLabel(prog ? prog->name : u"<none>", 0, 0));
        name->setId("program-menu");
        name->setWeight(1);
    }
    addOwned(this, new Filler);
}

}  // namespace ZV::Ui
