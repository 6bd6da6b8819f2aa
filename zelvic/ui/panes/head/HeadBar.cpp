/*
 * Builds the bar at the top of the editor and keeps it in step with the engine: performance choice
 * and renaming, level meters, output names, memory usage, undo and redo. The constructor lays out
 * the controls and then subscribes to the performance selection and to editor events, whose
 * handlers call the update methods. User actions come back through valueChanged() and the combo
 * box callbacks, which change the selection, the engine or the undo position. The meters are not
 * driven by events; onIdle() polls them.
 */
#include "zelvic/ui/panes/head/HeadBar.h"

#include <algorithm>
#include <cmath>

#include "mvlib/Path.h"
#include "mvlib/Settings.h"
#include "mvlib/Shell.h"
#include "mvlib/Text.h"
#include "mvlib/Version.h"
#include "mvui/controls/Button.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/controls/Switch.h"
#include "mvui/view/Layout.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/core/Adopt.h"
#include "zelvic/ui/core/ValueEdits.h"
#include "zelvic/ui/panes/ProxyControls.h"
#include "zelvic/ui/panes/head/UsageLabel.h"
#include "zelvic/ui/panes/mapper/GroupSettingMenus.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;

// Holds a cell of the grid: the hidden usage labels' places, and the one cell
// of the lower row that shows nothing.
class CellSpacer : public MvUi::View {
  public:
    // The parameter hides the member of the same name, hence the explicit this.
    explicit CellSpacer(int tag = 0) { this->tag = tag; }
    // One pixel each way is enough to take up a cell without widening its column.
    Point& getPreferredSize(Point& out) override {
        out = Point(1, 1);
        return out;
    }
};

// Compared with the flag of a setting event in onEditorEvent() to notice a change of the program
// number display.
constexpr int kShowProgramNumbers = 34;

}  // namespace

HeadView::HeadView(PluginUi& ui, MvUi::ViewPane* tabButtons)
    : EditorPane(&ui, kTagCount, MvUi::FlowLayout::create(9, Point(5, 5), 5), 1), ui_(ui) {
    setId("headview");
    setWantsIdle(true);
    Zelvic& z = ui.engine();

    // Each row adds up to 28 columns. Above: logo, rocker, combo over 8, 16 meters, version and
    // one usage cell. Below, beside the logo: bank menu, five buttons, interpolation, undo, redo,
    // 8 labels over 2 each, a spacer and one usage cell. Adding, removing or moving a view shifts
    // all that follow it.
    auto* grid = new MvUi::GridBagLayout(28, 2, Point(5, 5));
    grid->spacing = 5;
    volume_ = adopt(this, new MvUi::ViewPane(grid, 3));
    volume_->setStyleClass("volume-panel");
    // The grid fills its cells in reading order, so the views go in row by row.
    grid->setExtent(0, 0, 1, 2);
    grid->setExtent(2, 0, 8, 1);
    // Each output label spans two columns, so label 0 sits under meters 0 and 1 (columns 10 and
    // 11) and label 7 under meters 14 and 15.
    for (int i = 0; i < 8; ++i) grid->setExtent(10 + 2 * i, 1, 2, 1);

    auto* logo = adopt(volume_, new MvUi::MovieBitmap(nullptr, 0));
    logo->setId("logo");
    auto* rocker = Controls::add(adopt(volume_, new MvUi::RockerSwitch(this, kTagSwitch, 2)));
    // The rocker rests at 0 and reports -1 or 1, which valueChanged() adds to the current index.
    rocker->min = -1;
    rocker->max = 1;
    rocker->setValue(0);
    rocker->setId("perf-switch");
    rocker->setTooltip(u"Active performance");
    combo_ = Controls::add(adopt(volume_, new MvUi::ComboBox(this, this, kTagCombo, 18, 0)));
    combo_->setId("perf-combo");
    combo_->setTooltip(u"Active performance");
    // A performance's name becomes its file name, so characters that a file name cannot hold are
    // refused while typing.
    combo_->charFilter = [](char16_t c) { return MvLib::FS::isValidNameChar(c); };
    combo_->digits = z.settings().showProgramNumbers ? 3 : 0;
    for (int i = 0; i < 16; ++i) meters_[std::size_t(i)] = adopt(volume_, new MvUi::VuMeter(0));
    adopt(volume_, new MvUi::TextLabel(z.info ? z.info->versionText : std::u16string()));
    auto* progUsage =
        adopt(volume_, new UsageLabel(kTagProgramUsage, u"Prog: ", [&ui] { return ui.usage.programs; }));
    progUsage->setStyleClass("usage-label");
    progUsage->setTooltip(u"Performance data memory usage");
    auto* progSpacer = adopt(volume_, new CellSpacer(kTagProgramSpacer));
    progSpacer->setVisible(false);

    if (ui.bankMenu) {
        menu_ = adopt(volume_, new MvUi::OptionMenu(*ui.bankMenu));
        menu_->setId("perf-menu");
    } else {
        // Keeps the menu's cell filled when there is no bank menu; otherwise the whole lower row
        // would move one cell to the left.
        adopt(volume_, new CellSpacer);
    }
    // The listener decides who acts on a click: this view handles help, undo and redo, while load,
    // save and delete go to the plugin UI with tags of its own. Just the buttons this view handles
    // are registered with Controls::add().
    struct Button {
        int tag;
        MvUi::ControlListener* listener;
        const char* id;
        const char16_t* tip;
    };
    auto button = [&](const Button& b) {
        auto* k = adopt(volume_, new MvUi::KickButton(b.listener, b.tag));
        k->setId(b.id);
        k->setTooltip(b.tip);
        return k;
    };
    Controls::add(button({kTagManual, this, "help", u"Open the Zelvic manual"}));
    button({0, &ui, "perf-load", u"Load bank / performance\n(Shift-click to create new)"});
    button({2, &ui, "perf-save", u"Save performance\n(Shift-click to Save As...)"});
    button({1, &ui, "perf-saveall", u"Save bank\n(Shift-click to Save As...)"});
    button({3, &ui, "perf-delete", u"Delete performance\n(Shift-click to clear bank)"});
    auto* interpolation = Controls::add(adopt(volume_, new InterpolationMenu(this, kTagInterpolation)));
    interpolation->setId("perf-interpolation");
    interpolation->setTooltip(KeyboardMapper::GroupSettings::kInterpolationTip);
    Controls::add(button({kTagUndo, this, "undo", u"Undo last edit"}));
    Controls::add(button({kTagRedo, this, "redo", u"Redo last edit"}));
    for (int i = 0; i < 8; ++i) {
        auto* label =
            adopt(volume_, new MvUi::TextLabel(nullptr, kTagFirstOutputLabel + 2 * i, u"aus", 4, 0));
        label->setStyleClass("vulabel");
        labels_[std::size_t(i)] = label;
    }
    adopt(volume_, new CellSpacer);
    auto* waveUsage =
        adopt(volume_, new UsageLabel(kTagWaveUsage, u"Wave: ", [&ui] { return ui.usage.waves; }));
    waveUsage->setStyleClass("usage-label");
    waveUsage->setTooltip(u"Wave data memory usage");
    auto* waveSpacer = adopt(volume_, new CellSpacer(kTagWaveSpacer));
    waveSpacer->setVisible(false);
    // updateUsageLabels() relies on this order: each label is followed by the spacer that takes
    // its place.
    usage_ = {progUsage, progSpacer, waveUsage, waveSpacer};

    addView(tabButtons);

    selection_ = ui.performances.listen([this](PerformanceSelection&) { updatePerformanceControls(); });
    events_ = ui.listen([this](const Event& e) { onEditorEvent(e); });
    // The subscriptions report later changes only, so the first state is set by hand.
    updatePerformanceControls();
    updateOutputLabels();
    updateUndoButtons();
    updateUsageLabels();
}

HeadView::~HeadView() {
    // Both handlers capture this, so they are detached before any part of the view is destroyed.
    events_.reset();
    selection_.reset();
}

int HeadView::numItems(MvUi::ComboBox&) {
    return int(ui_.engine().performances().size());
}

// Returns a reference into the live performance, so it holds only as long as that performance and
// its name do. An index out of range gives the name of the empty performance.
const std::u16string& HeadView::getItemText(int index, MvUi::ComboBox&) {
    const auto& list = ui_.engine().performances();
    if (index < 0 || std::size_t(index) >= list.size()) return Performance::none().name;
    return list[std::size_t(index)]->name;
}

void HeadView::setItemText(int index, const std::u16string& text, MvUi::ComboBox&) {
    auto& list = ui_.engine().performances();
    if (index < 0 || std::size_t(index) >= list.size()) return;
    Performance* p = list[std::size_t(index)].get();
    // The name is also the performance's file name.
    std::u16string typed = text;
    // Runs on a copy, and a name that cannot be used ends here, before the change scope opens, so
    // nothing is recorded.
    if (!cleanFileItemName(typed)) return;
    Editor::ChangeScope scope(ui_, Edit::PerformanceContents);
    // Its own name takes part: retyping it in other letters numbers it.
    std::u16string name = makeUniqueName(typed, list.begin(), list.end());
    // Taken after the unique name is worked out, to hold the engine briefly, and declared after
    // the change scope, so it is released before that scope closes.
    Zelvic::Lock lock(ui_.engine());
    p->name = std::move(name);
    // Must follow the new name, since the path is derived from it.
    p->syncPathToName();
}

void HeadView::valueChanged(MvUi::Control* c) {
    if (!c) return;
    const double v = c->getValue();
    PerformanceSelection& sel = ui_.performances;
    switch (c->tag) {
        case kTagSwitch: {
            // With the first performance current, a step of -1 gives target -1 and is ignored; the
            // last one ignores +1 in the same way, so the choice does not wrap round. Listeners
            // are told only if setIndex() reports success.
            const int step = int(std::trunc(v));
            const int target = sel.current + step;
            if (step != 0 && target >= 0 && std::size_t(target) < sel.size() && sel.setIndex(target, true))
                sel.notify();
            setDirty(true);
            return;
        }
        case kTagCombo: {
            const int target = int(std::trunc(v));
            if (target >= 0 && std::size_t(target) < sel.size()) sel.select(target, true);
            setDirty(true);
            return;
        }
        case kTagManual: {
            // A button also reports its return to zero, which must not count as a second click;
            // undo and redo below test for the same.
            if (v == 0) return;
            const std::u16string folder = Zelvic::findInstallFolder();
            const std::u16string path = MvLib::FS::joinPath(folder, kManualName);
            if (MvLib::FS::isFile(path))
                MvLib::OS::shellOpen(u"file://" + path);
            else
                ui_.showWarning(u"No manual found at " + path);
            return;
        }
        case kTagUndo:
            if (v != 0) ui_.undo();
            return;
        case kTagRedo:
            if (v != 0) ui_.redo();
            return;
        case kTagInterpolation:
            ui_.engine().interpolation = std::int8_t(std::trunc(v));
            return;
        default:
            return;
    }
}

void HeadView::updatePerformanceControls() {
    const PerformanceSelection& sel = ui_.performances;
    // With no performance the whole view is disabled and the combo box keeps its last value, as
    // there is no index to show.
    const bool any = sel.size() != 0;
    setEnabled(any);
    if (any) {
        combo_->setValue(sel.current);
        combo_->setDirty(true);
        if (auto* m = control(kTagInterpolation)) m->setValue(ui_.engine().interpolation);
    }
    setDirty(true);
}

void HeadView::updateOutputLabels() {
    const OutputBusTable& outputs = ui_.engine().outputs;
    std::size_t d = 0;
    // Each label names two channels, but d counts table entries. A stereo bus below channel 8
    // takes one entry; from channel 8 on a label uses up two. The walk ends with the labels or the
    // table, whichever is first.
    for (MvUi::TextLabel* label : labels_) {
        if (d >= OutputBusTable::Count) break;
        const OutputBus& bus = outputs[d];
        int c = bus.first;
        if (bus.channels == 2) {
            label->setText(bus.name);
            d += c < 8 ? 1 : 2;
        } else if (bus.channels < 2 || c >= 8) {
            // Rounds down to the even channel of the pair unless the bus is truly mono: channel 11
            // becomes 10 and the label reads M3 M4.
            if (bus.channels != 1 && c >= 8) c &= ~1;
            label->setText(MvLib::format(u"M%d M%d", c - 7, c - 6));
            d += 2;
        } else {
            ++d;
        }
    }
}

void HeadView::updateUsageLabels() {
    const bool large = ui_.largeLayout;
    usage_[0]->setVisible(large);
    usage_[1]->setVisible(!large);
    usage_[2]->setVisible(large);
    usage_[3]->setVisible(!large);
    // Label and spacer differ in width, so the panel is measured again after the swap.
    volume_->recomputeSize(false);
}

// With three steps of which one is undone, the cursor is 2: not 0, so undo is enabled, and not 3,
// so redo is too.
void HeadView::updateUndoButtons() {
    // By the cursor alone: during the event that reports a step the editor
    // is still applying it and refuses undo for that moment.
    if (auto* u = control(kTagUndo)) u->setEnabled(ui_.cursor() != 0);
    if (auto* r = control(kTagRedo)) r->setEnabled(ui_.cursor() != ui_.undoActions().size());
}

void HeadView::onEditorEvent(const Event& e) {
    // Done for every kind of event, because any edit may move the cursor.
    updateUndoButtons();
    switch (e.kind) {
        case std::uint8_t(Edit::PerformanceContents):
            updatePerformanceControls();
            break;
        case kEventLayoutChanged:
            updateUsageLabels();
            break;
        case SettingChangedKind:
            if (e.flag == kShowProgramNumbers) {
                combo_->digits = ui_.engine().settings().showProgramNumbers ? 3 : 0;
                combo_->invalidate();
            }
            break;
        case OutputsChangedKind:
            updateOutputLabels();
            break;
        default:
            break;
    }
}

double HeadView::meterValue(float meanSquare) {
    // A negative input would make the root NaN. With 0.0 as the first argument, std::max also
    // turns a NaN input into 0.
    const double rms = std::sqrt(std::max(0.0, double(meanSquare)));
    // Keeps log10 away from zero; -90 lies below the meter's range and is clamped to 0.
    const double db = rms < 0.0001 ? -90.0 : 20.0 * std::log10(rms);
    return std::clamp((db + 60.0) * (1.0 / 63.0), 0.0, 1.0);
}

void HeadView::onIdle() {
    Zelvic& z = ui_.engine();
    for (int i = 0; i < 16; ++i) {
        // A single float the audio thread writes: read without a lock.
        const float m = z.meter(i).level.load(std::memory_order_relaxed);
        meters_[std::size_t(i)]->setValue(meterValue(m));
    }
    // The base class has idle work of its own, so the call must stay.
    EditorPane::onIdle();
}

}  // namespace ZV::Ui
