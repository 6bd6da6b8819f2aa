/*
 * Fills the wave matrix tab with controls and carries values both ways between them and the
 * engine's matrices. The listeners set up in the constructor call updateControls, which writes the
 * current matrix and the current cell into the controls. User input returns through beginEdit,
 * valueChanged and endEdit, which choose the edit kind and the target from the control's tag, so
 * the order of the Tag values matters. The matrix list reads its rows straight from the engine,
 * and a drag within it ends in moveSelectedMatrices. Engine data changed here is written under
 * Zelvic::Lock, inside an edit or a change scope that tells the other panes.
 */
#include "zelvic/ui/panes/matrix/MatrixEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mvlib/Text.h"
#include "mvui/controls/Button.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/controls/Switch.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/view/DragData.h"
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/commands/CommandMenus.h"
#include "zelvic/ui/core/Adopt.h"
#include "zelvic/ui/core/ValueEdits.h"
#include "zelvic/ui/panes/ProxyControls.h"
#include "zelvic/ui/panes/matrix/MatrixView.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;
using Kick = MvUi::_Kick<MvUi::_BitmapButton>;
using Toggle = MvUi::_Toggle<MvUi::_BitmapButton>;

// Goes into the drag record in notify and is compared by content in isMatrixDrag. A drag of cells
// carries another name, so the list refuses it.
constexpr const char* kMatrixTypeName = "ZV::WaveMatrix";

// getItemText returns a reference, so the text for a row out of range needs storage that outlives
// the call.
const std::u16string kEmpty;

}  // namespace

MatrixEditor::MatrixEditor(PluginUi& ui)
    : EditorPane(&ui, kTagCount, MvUi::FlowLayout::create(9, Point(5, 5), 5), 3),
      ui_(ui),
      selectionModel_(ui.matrices) {
    setId("matrix-editor");

    // Eight columns by fourteen rows, filled in the order in which the children are adopted below.
    // Row 0 holds the title over three columns, then the menu and four buttons; row 3 holds the X
    // source over six columns, then its toggle and round robin menu. Changing an extent or the
    // order of the adopt calls shifts whatever follows.
    auto* grid = new MvUi::GridBagLayout(8, 14, Point(5, 5));
    auto* panel = adopt(this, new MvUi::ViewPane(grid, 2));
    panel->setStyleClass("control-panel");
    panel->setId("matrix-control-panel");
    grid->setExtent(0, 0, 3, 1);
    for (int row : {1, 2, 4, 6, 7, 9, 10}) grid->setExtent(0, row, 8, 1);
    grid->setExtent(0, 3, 6, 1);
    grid->setExtent(0, 5, 6, 1);
    for (int row : {8, 11, 12, 13}) {
        grid->setExtent(0, row, 4, 1);
        grid->setExtent(4, row, 4, 1);
    }
    auto label = [&](const char16_t* text) { adopt(panel, MvUi::TextLabel::create(text)); };
    // Hands the view back so that creation, id and tooltip fit in one expression. A null tip
    // leaves the tooltip alone.
    auto styled = [](MvUi::View* v, const char* id, const char16_t* tip) {
        v->setId(id);
        if (tip) v->setTooltip(tip);
        return v;
    };

    label(u"Matrix");
    auto menu = makeMatrixMenu(&ui);
    styled(adopt(panel, menu), "matrix-menu", u"Wave matrix edit menu");
    styled(adopt(panel, Kick::create(&ui, kLoadButton)), "matrix-load",
           u"Load wave matrix\n(Shift-click to create new)");
    styled(adopt(panel, Kick::create(&ui, kSaveButton)), "matrix-save",
           u"Save wave matrix\n(Shift-click to Save As...)");
    styled(adopt(panel, Kick::create(&ui, kDeleteButton)), "matrix-delete", u"Delete wave matrix");
    styled(adopt(panel, Kick::create(&ui, kCopyButton)), "matrix-copy", u"Copy wave matrix");

    // The pane is the list model of the combo boxes and of this list; the cast names the base
    // meant here. selectionModel_ wraps ui.matrices, so a row chosen here is the selection the
    // other panes see.
    list_ = adopt(
        panel, new MvUi::ListBox(static_cast<MvUi::ListModel<MvUi::ListBox>*>(this), &selectionModel_, 10));
    // Clears flag bits 11, 12 and 14 to 18 and sets bit 13; the remaining flags stay as the list
    // box made them.
    list_->flags = (list_->flags & 0xFFF827FFu) | 0x2000u;
    list_->setId("matrix-list");

    // An axis takes three tags in a row: source, invert toggle, round robin source. For Y, first
    // is 3 and gives 3, 4 and 5. showAxis uses the same offsets.
    auto axis = [&](const char16_t* name, int first, const char* src, const char16_t* srcTip, const char* inv,
                    const char* rr, const char16_t* rrTip) {
        label(name);
        styled(add(adopt(panel, SourceMenu::create(this, first, 0, true))), src, srcTip);
        styled(add(adopt(panel, Toggle::create(this, first + 1))), inv, u"Invert axis");
        styled(add(adopt(panel, RRSourceMenu::create(this, first + 2))), rr, rrTip);
    };
    axis(u"X", kXSource, "matrix-x-src", u"Matrix x-axis source", "matrix-x-invert", "matrix-x-rr-src",
         u"X-axis round robin source");
    axis(u"Y", kYSource, "matrix-y-src", u"Matrix y-axis source", "matrix-y-invert", "matrix-y-rr-src",
         u"Y-axis round robin source");
    // Takes up the whole of row 6 as a gap. Without it the Cell label and the controls after it
    // would each move up into cells of the wrong width.
    adopt(panel, new EmptyCell);
    label(u"Cell");
    // Threshold boxes are limited to 0 to 127, the range of a MIDI value.
    auto threshold = [&](int t, const char* id, const char16_t* tip) {
        auto* e = add(adopt(panel, MvUi::SlidingTextEdit::create(this, t, u"", 3)));
        MvUi::SlidingTextEdit* s = e;
        setupMidiValueEdit(s);
        setRange(*e, 0, 127, 0);
        styled(e, id, tip);
    };
    threshold(kXThreshold, "matrix-x-threshold", u"X-axis threshold");
    threshold(kYThreshold, "matrix-y-threshold", u"Y-axis threshold");
    label(u"Sample");
    // The pane is passed twice because it serves both as the box's item model and as its listener.
    // The model methods tell the three boxes apart by tag.
    auto combo = [&](int t, int width, const char* id, const char16_t* tip) {
        auto* box = add(adopt(panel, new MvUi::ComboBox(this, this, t, width, 0x8000)));
        styled(box, id, tip);
    };
    combo(kWave, 10, "matrix-wave", u"Matrix cell wave");
    label(u"Loop");
    label(u"Release");
    combo(kSustainLoop, 4, "matrix-sustain-loop", u"Sustain loop");
    combo(kReleaseLoop, 4, "matrix-release-loop", u"Release loop");
    // The rockers' tags, 16 and 17, lie above kTagCount and the rockers are not passed to add. The
    // tag loops and enable ranges in updateControls therefore leave them alone.
    auto rocker = [&](int t, const char* id) {
        auto* r = adopt(panel, MvUi::RockerSwitch::create(this, t, 1));
        styled(r, id, u"Shift selected matrix cells");
        return r;
    };
    shiftHorizontal_ = rocker(kShiftHorizontal, "matrix-shift-horizontal");
    shiftVertical_ = rocker(kShiftVertical, "matrix-shift-vertical");

    // The local reference holds the new view until the scroll pane has been made from it; view_ is
    // a plain pointer and owns nothing.
    auto view = MvLib::makeRef<MatrixView>(ui);
    view_ = view.get();
    scroll_ = adopt(this, ZoomScrollPane::create(view_));
    scroll_->tag = kScrollTag;
    scroll_->setSavesState(true);

    events_ = ui.listen([this](const Event& e) { onEvent(e); });
    // The list shows this selection too, so a change made in another pane has to redraw it as well
    // as refill the controls.
    matrices_ = ui.matrices.listen([this](MatrixSelection&) {
        if (list_) list_->setDirty(true);
        updateControls();
    });
    cells_ = ui.cells.listen([this](CellSelection&) { updateControls(); });
    // No event has arrived yet, so the first filling is done by hand.
    updateControls();
}

// The listeners capture this. Members are destroyed in reverse order, which would take drag_,
// selectionModel_ and text_ before the subscriptions; clearing these first ends the calls while
// the pane is still whole.
MatrixEditor::~MatrixEditor() {
    events_ = {};
    matrices_ = {};
    cells_ = {};
}

// Null covers two cases: nothing is selected, or the selected matrix is the "none" one. Callers
// need just one test before they read or write.
WaveMatrix* MatrixEditor::currentMatrix() const {
    WaveMatrix* m = ui_.matrices.empty() ? nullptr : ui_.matrices.currentElement();
    return m && m->isNotNone() ? m : nullptr;
}

// A new, removed or moved matrix reloads the list box. A rename arrives as MatrixContents, for
// which the redraw at the end of updateControls is enough.
void MatrixEditor::onEvent(const Event& e) {
    switch (e.kind) {
        case std::uint8_t(Edit::MatrixList):
            if (list_) list_->reload();
            updateControls();
            break;
        case std::uint8_t(Edit::MatrixContents):
        case std::uint8_t(Edit::MatrixCells):
        case std::uint8_t(Edit::Preview):
            updateControls();
            break;
        default:
            break;
    }
}

// Sources are shown as menu positions, not as stored values; valueChanged maps them back with
// menuToSourceIndex.
void MatrixEditor::showAxis(int firstTag, const MatrixAxis& axis) {
    setValue(firstTag, SourceMenu::sourceToMenuIndex(axis.source));
    setValue(firstTag + 1, axis.invert);
    setValue(firstTag + 2, axis.roundRobinSource);
}

// Tags 0 to 5 are enabled by the current matrix, tags 6 to 10 by the cell selection. When there is
// nothing to show, the controls keep their old values and are merely disabled.
void MatrixEditor::updateControls() {
    WaveMatrix* m = currentMatrix();
    setEnabledRange(kXSource, kXThreshold, m != nullptr);
    const bool cells = !ui_.cells.empty() && ui_.cells.container->isNotNone();
    setEnabledRange(kXThreshold, kTagCount, cells);
    if (m) {
        showAxis(kXSource, m->xAxis);
        showAxis(kYSource, m->yAxis);
    }
    if (cells) {
        const WaveMatrix& cm = *ui_.cells.container;
        const CellPoint p = ui_.cells.current;
        // A matrix whose split list is shorter than its grid shows no cell values.
        if (p.column < cm.columns() && p.row < cm.rows() &&
            std::size_t(cm.firstRowThreshold() + p.row) < cm.thresholds.size()) {
            // Read as a signed byte: 0 to 127 stay as they are, while 255 would become -1.
            setValue(kXThreshold, int(std::int8_t(cm.columnThreshold(p.column))));
            setValue(kYThreshold, int(std::int8_t(cm.rowThreshold(p.row))));
            const Cell& c = cm.cell(p.column, p.row);
            const auto& waves = ui_.engine().waves();
            // The cell refers to its wave directly, so the box's index is found by comparing
            // addresses. It stays -1 when the wave is not in the engine's list.
            int index = -1;
            for (std::size_t i = 0; i < waves.size(); ++i)
                if (waves[i].get() == &c.wave()) index = int(i);
            // The boxes clamp: "no wave" needs a range that reaches -1.
            if (MvUi::Control* w = control(kWave)) w->min = -1;
            setValue(kWave, index);
            // Item 0 of a loop box is its blank entry and stands for a stored -1. Values are
            // therefore shown one higher: stored 0, the first loop, is item 1. valueChanged takes
            // the one off again.
            if (MvUi::Control* s = control(kSustainLoop)) s->min = 0;
            setValue(kSustainLoop, c.sustainLoop + 1);
            setValue(kReleaseLoop, c.releaseLoop + 1);
        }
    }
    for (int t = kXSource; t < kTagCount; ++t)
        if (MvUi::Control* c = control(t)) c->setDirty(true);
    // Names are fetched again on redraw, which is how a rename reaches the list without a reload.
    if (list_) {
        list_->setDirty(true);
        if (list_->isAttached() && list_->isVisible()) list_->invalidate();
    }
}

// ---- Combo boxes ---------------------------------------------------------------------

int MatrixEditor::numItems(MvUi::ComboBox& box) {
    // The low 16 bits of a tag identify the control; the mask drops anything held above them.
    switch (box.tag & 0xFFFF) {
        case kWave:
            return int(ui_.engine().waves().size());
        case kSustainLoop:
        case kReleaseLoop: {
            if (ui_.cells.empty()) return 0;
            const Cell* c = ui_.cells.currentElement();
            // One more than the loops, for the blank entry: a wave with two loops lists three
            // items.
            return c ? int(c->wave().loops.size()) + 1 : 0;
        }
        default:
            return 0;
    }
}

// A wave's name is returned in place, other text through text_. The next call clears text_, so a
// caller must finish with a loop name before asking for another.
const std::u16string& MatrixEditor::getItemText(int index, MvUi::ComboBox& box) {
    text_.clear();
    switch (box.tag & 0xFFFF) {
        case kWave: {
            const auto& waves = ui_.engine().waves();
            if (index >= 0 && std::size_t(index) < waves.size()) return waves[std::size_t(index)]->name;
            break;
        }
        case kSustainLoop:
        case kReleaseLoop: {
            const Cell* c = ui_.cells.empty() ? nullptr : ui_.cells.currentElement();
            // Index 0 falls through with the text empty; index 2 names loops[1].
            if (c && index >= 1 && std::size_t(index) <= c->wave().loops.size())
                text_ = MvLib::fromUtf8(c->wave().loops[std::size_t(index - 1)].nameView());
            break;
        }
        default:
            break;
    }
    return text_;
}

// ---- The matrix list --------------------------------------------------------------------

int MatrixEditor::numItems(MvUi::ListBox&) {
    return int(ui_.engine().waveMatrices().size());
}

const std::u16string& MatrixEditor::getItemText(int index, MvUi::ListBox&) {
    const auto& list = ui_.engine().waveMatrices();
    return index >= 0 && std::size_t(index) < list.size() ? list[std::size_t(index)]->name : kEmpty;
}

// A press merely starts the timer; the drag itself begins in notify when kMsgBeginDrag arrives. A
// double click starts no timer, so it cannot turn into a drag.
int MatrixEditor::onItemMouseDown(const Point&, const MvUi::ButtonState& buttons, int, MvUi::ListBox&) {
    if (buttons & MvUi::kDoubleClick) return 3;
    ui_.startDragTimer(this);
    return 2;
}

// Messages are compared by address, so the sender must pass the kMsgBeginDrag constant itself and
// not an equal string.
int MatrixEditor::notify(MvUi::Notified* sender, const char* message) {
    if (message != kMsgBeginDrag) return EditorPane::notify(sender, message);
    if (!isAttached()) return 1;
    // The record names the type and the editor but no rows. The drop moves whatever ui.matrices
    // holds as selected at that moment.
    drag_ = MvLib::makeRef<MvUi::DropSource>(
        MvUi::InternalDrag{MvUi::InternalDrag::kItems, kMatrixTypeName, &ui_});
    doDrag(drag_.get(), Point(0, 0), 0);
    return 1;
}

namespace {
// The record must come from this very editor instance, because the drop reads this editor's
// selection. typeName may be null and is tested before strcmp.
bool isMatrixDrag(const PluginUi& ui, MvUi::DragContainer* data) {
    const MvUi::InternalDrag* rec = MvUi::internalDrag(data);
    return rec && rec->kind == MvUi::InternalDrag::kItems && rec->editor == &ui && rec->typeName &&
           std::strcmp(rec->typeName, kMatrixTypeName) == 0;
}
}  // namespace

// 2 announces a move, 0 refuses. The row is not looked at here; a drop on a selected row is turned
// down later, in moveSelectedMatrices.
int MatrixEditor::onItemDragMove(MvUi::DragContainer* data, const Point&, int, MvUi::ListBox&) {
    return isMatrixDrag(ui_, data) ? 2 : 0;
}

int MatrixEditor::onItemDrop(MvUi::DragContainer* data, const Point& where, int row, MvUi::ListBox& list) {
    if (!isMatrixDrag(ui_, data)) return 0;
    // The nearer edge decides. In a row from 20 to 40, y = 35 is 15 from the top and 5 from the
    // bottom, so the matrices go after it; the exact middle counts as before.
    const MvUi::Rect r = list.getCellRect(row, 0);
    const bool after = where.y - r.top > r.bottom - where.y;
    return moveSelectedMatrices(row, after) ? 1 : 0;
}

// Takes the selected matrices out, keeps the others in order and puts the group back beside the
// target. With A B C D, A selected and dropped after C, the rest is B C D and the result B C A D.
bool MatrixEditor::moveSelectedMatrices(int row, bool after) {
    auto& list = ui_.engine().waveMatrices();
    // A selected target is refused because it would be missing from rest: the search would stop at
    // the end and ++at would step past it.
    if (row < 0 || std::size_t(row) >= list.size() || ui_.matrices.contains(row) || ui_.matrices.empty())
        return false;
    const auto moved = ui_.matrices.selected();
    // Kept as a pointer, since its index changes when selected matrices in front of it are taken
    // out.
    WaveMatrix* target = list[std::size_t(row)].get();
    {
        Editor::ChangeScope scope(ui_, Edit::MatrixList);
        {
            // The lock spans the rebuild alone. It is released before the selection is assigned,
            // while the change scope stays open around both.
            Zelvic::Lock lock(ui_.engine());
            std::vector<MvLib::SharedRef<WaveMatrix>> rest;
            for (auto& m : list)
                if (std::find_if(moved.begin(), moved.end(),
                                 [&](const auto& x) { return x.get() == m.get(); }) == moved.end())
                    rest.push_back(m);
            auto at =
                std::find_if(rest.begin(), rest.end(), [&](const auto& x) { return x.get() == target; });
            if (after) ++at;
            rest.insert(at, moved.begin(), moved.end());
            // The new order is complete before this swap, so an exception while building it leaves
            // the engine's list as it was.
            list.swap(rest);
        }
        std::vector<WaveMatrix*> items;
        for (auto& m : moved) items.push_back(m.get());
        ui_.matrices.assign(items.begin(), items.end());
    }
    return true;
}

// The row is ignored; the new name goes to the current matrix.
void MatrixEditor::setItemText(int, const std::u16string& text, MvUi::ListBox&) {
    renameCurrent(text);
}

void MatrixEditor::renameCurrent(const std::u16string& text) {
    WaveMatrix* m = currentMatrix();
    // The name becomes a file name: these would name the folder or none.
    if (!m || text.empty() || text == u"." || text == u"..") return;
    auto& list = ui_.engine().waveMatrices();
    Editor::ChangeScope scope(ui_, Edit::MatrixContents);
    // The list still holds this matrix under its old name, so that name counts as taken too.
    std::u16string name = makeUniqueName(text, list.begin(), list.end());
    Zelvic::Lock lock(ui_.engine());
    m->name = std::move(name);
    // Must follow the assignment, because the path is taken from the new name.
    m->syncPathToName();
}

// ---- Controls ----------------------------------------------------------------------------

void MatrixEditor::beginEdit(MvUi::Control* control) {
    // The tag order decides the edit kind: 0 to 7, the axes and thresholds, change the matrix
    // contents, and 8 to 10, the wave and loops, change cells. The rockers open no edit here.
    const int t = control->tag & 0xFFFF;
    if (t <= kYThreshold)
        ui_.Editor::beginEdit(Edit::MatrixContents);
    else if (t <= kReleaseLoop)
        ui_.Editor::beginEdit(Edit::MatrixCells);
}

// The bound has to cover exactly the tags for which beginEdit opens an edit, 0 to 10. Ending one
// for a rocker would leave the pair unbalanced.
void MatrixEditor::endEdit(MvUi::Control* control) {
    if ((control->tag & 0xFFFF) < kTagCount) ui_.Editor::endEdit();
}

// Axis settings go to the selected matrices, wave and loops to the selected cells, and a threshold
// to the split of the current cell alone.
void MatrixEditor::valueChanged(MvUi::Control* control) {
    const int t = control->tag & 0xFFFF;
    const double v = control->getValue();
    const int iv = int(std::trunc(v));
    Zelvic& z = ui_.engine();
    auto eachMatrix = [&](auto fn) {
        Zelvic::Lock lock(z);
        for (auto& m : ui_.matrices.selected())
            if (m->isNotNone()) fn(*m);
    };
    // Needs a cell selection with a container; the controls that lead here are enabled just in
    // that case. Positions outside the grid are skipped, as a selection can be larger than the
    // matrix it refers to.
    auto eachCell = [&](auto fn) {
        WaveMatrix& m = *ui_.cells.container;
        if (!m.isNotNone()) return;
        Zelvic::Lock lock(z);
        for (const CellPoint& p : ui_.cells.indices)
            if (p.column < m.columns() && p.row < m.rows()) fn(m.cell(p.column, p.row));
    };
    switch (t) {
        case kXSource:
        case kYSource: {
            if (iv < 0) break;  // no entry chosen
            const auto source = SourceMenu::menuToSourceIndex(std::uint16_t(iv));
            eachMatrix([&](WaveMatrix& m) { (t == kXSource ? m.xAxis : m.yAxis).source = source; });
            break;
        }
        case kXInvert:
        case kYInvert:
            eachMatrix([&](WaveMatrix& m) { (t == kXInvert ? m.xAxis : m.yAxis).invert = v != 0; });
            break;
        case kXRoundRobin:
        case kYRoundRobin:
            // The field is unsigned: unclamped, -1 would be stored as 4294967295. The clamp holds
            // it to 0 to 3.
            eachMatrix([&](WaveMatrix& m) {
                (t == kXRoundRobin ? m.xAxis : m.yAxis).roundRobinSource =
                    std::uint32_t(std::clamp(iv, 0, 3));
            });
            break;
        case kXThreshold:
        case kYThreshold: {
            WaveMatrix* m = currentMatrix();
            if (!m || ui_.cells.empty()) break;
            const CellPoint p = ui_.cells.current;
            std::uint8_t stored;
            {
                Zelvic::Lock lock(z);
                stored = t == kXThreshold ? m->setXSplit(p.column, iv) : m->setYSplit(p.row, iv);
            }
            // Shows the value the matrix reports as stored, which need not be the one entered.
            control->setValue(stored);
            break;
        }
        case kWave: {
            const auto& waves = z.waves();
            // -1 is what updateControls shows for a wave not in the list. It is no choice, so the
            // cells keep their waves.
            if (iv < 0 || std::size_t(iv) >= waves.size()) break;
            MvPlug::Wave& w = *waves[std::size_t(iv)];
            eachCell([&](Cell& c) { c.setWave(w); });
            break;
        }
        case kSustainLoop:
            eachCell([&](Cell& c) { c.sustainLoop = iv - 1; });
            break;
        case kReleaseLoop:
            eachCell([&](Cell& c) { c.releaseLoop = iv - 1; });
            break;
        case kShiftVertical:
            // Zero asks for no step. moveCells takes columns first and rows second, as for the Alt
            // arrow keys in the matrix view.
            if (iv != 0) ui_.moveCells(0, std::int8_t(iv));
            break;
        case kShiftHorizontal:
            if (iv != 0) ui_.moveCells(std::int8_t(iv), 0);
            break;
        default:
            break;
    }
    // The locks above ended with their own blocks, so none taken here is still held when the
    // listeners are told.
    ui_.notifyPending();
}

}  // namespace ZV::Ui
