/*
 * Builds and runs the rows of the sample editor's wave list. A list holds one set of real strip
 * controls and one of loop controls; loadItem fills a set from an item, and valueChanged writes an
 * edit back to the wave or loop of the row the set currently serves. Start and end positions of
 * both kinds pass through positionChanged. The wave rows also take drops that replace a wave or
 * carry a loop across. Panes listen to editor events and rebuild their rows when the wave or loop
 * lists change, because loop rows point straight into a wave's loop vector.
 */
#include "zelvic/ui/panes/sample/WaveRows.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvplug/analysis/PitchAnalysis.h"
#include "mvplug/params/NoteNames.h"
#include "mvui/dialogs/MessageBox.h"
#include "mvui/view/Frame.h"
#include "zelvic/ui/DropLoading.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/core/Snapshots.h"
#include "zelvic/ui/dialogs/ProgressScreen.h"

namespace ZV::Ui {

using MvUi::Control;
using MvUi::Point;
using Lock = MvPlug::AudioPlugin::Lock;

// The copy is returned but not added to the bank here; that is left to the caller. The name is
// settled before the path, since the path is derived from it.
ItemTraits<MvPlug::Wave>::Ref ItemTraits<MvPlug::Wave>::duplicate(const MvPlug::Wave& w, Editor& e) {
    auto copy = MvLib::makeRef<MvPlug::Wave>(w);
    const List& list = container(e);
    // The list is searched while the copy is still outside it, so the copy cannot collide with
    // itself.
    copy->name = makeUniqueName(w.name, list.begin(), list.end());
    copy->syncPathToName();
    return copy;
}

// The context carries both shared sets: header is the strip set that wave rows attach to, sub the
// loop set that loop rows attach to.
SampleEditor::WaveListContext::WaveListContext(Editor& editor) : ListContext(editor, kTypeName) {}
// The members go in reverse order: the loop set first, then the strip set.
SampleEditor::WaveListContext::~WaveListContext() = default;

namespace {

const char16_t kFocusTip[] =
    u"Focus sample view on this point\n(Double-click to toggle full zoom-out/zoom-in";

// Adds a control to the pane and also to the table, from which it is later fetched by tag. The
// returned pointer carries no ownership; the callers here pass temporary references and use the
// result only to finish the setup. A null tooltip leaves the control without one.
template <typename C>
C* put(MvUi::ViewContainer& parent, EditTable& table, const MvLib::SharedRef<C>& c, const char* id,
       const char16_t* tooltip) {
    parent.addView(c.get());
    table.add(c.get());
    c->setId(id);
    if (tooltip) c->setTooltip(tooltip);
    return c.get();
}

// Labels carry no tag and stay out of the edit table, as nothing looks them up again.
void label(MvUi::ViewContainer& parent, const char16_t* text) {
    parent.addView(MvUi::TextLabel::create(text).get());
}

// Shows the change at once: the control is drawn for the row it serves.
void redraw(Control& c) {
    c.setDirty(false);
    if (c.isAttached() && c.isVisible()) c.invalidate();
}

// Moves a position edit to the wave's next zero crossing in the direction
// and tells its listener as if the user had typed it.
void nudge(Control& edit, const MvPlug::Wave& wave, int direction) {
    // The search starts from the value shown in the edit, not from the wave's stored position.
    const auto from = std::uint32_t(edit.value);
    const std::uint32_t to = wave.findZeroCrossing(from, direction, MvPlug::Pitch::NoLimit);
    // With no other crossing to move to, the position stays and no change is reported.
    if (double(to) == edit.value) return;
    edit.setValue(double(to));
    // This re-enters valueChanged with the edit as the sender, so a nudge gets the same clamping,
    // locking and notification as a typed position.
    if (edit.listener) edit.listener->valueChanged(&edit);
}

// Sends a focus request to the editor's listeners. A button value of 0, the release, sends
// nothing; a value above 1 sets the event's second field to 1, otherwise it is 0.
void focusOn(Editor& editor, double value, std::uint32_t frame) {
    if (value == 0) return;
    // The frame number itself travels in the subject pointer. It is not an address, so a listener
    // for this kind must convert it back and never dereference it.
    const Event e{SampleEditorKind, std::uint8_t(value > 1.0 ? 1 : 0),
                  reinterpret_cast<const void*>(std::uintptr_t(frame))};
    editor.notify(e);
}

// start := min(v, end)
std::uint32_t clampStart(double v, std::uint32_t end) {
    // With the end at 800, a typed 900 gives 800 and a typed 300 stays 300. The comparison is made
    // in double, before the conversion to an integer.
    return std::uint32_t(std::min(v, double(end)));
}
// end := v within start..length
std::uint32_t clampEnd(double v, std::uint32_t start, std::uint32_t length) {
    // The length is tested first, so it wins even if the start lies beyond it. With start 100 and
    // length 1000, 1500 gives 1000, 40 gives 100 and 512.7 gives 512.
    if (v >= double(length)) return length;
    if (v < double(start)) return start;
    return std::uint32_t(v);
}

// The eight controls of a start and an end position, in tag order from
// first: decrement, edit, increment, go-to, for the start, then the end.
struct PositionIds {
    // Entries 0 to 3 serve the start and 4 to 7 the end, each half in the order decrement, edit,
    // increment, go-to.
    const char* ids[8];
    const char16_t* startTip;
    const char16_t* endTip;
};

// Lays out two groups of four controls with consecutive tags. positionChanged decodes these tags
// by arithmetic, so the order here, the tag enums of both data classes and the id tables must
// change together.
void addPositionControls(MvUi::ViewContainer& pane, EditTable& t, MvUi::ControlListener* listener, int first,
                         const PositionIds& p) {
    for (int half = 0; half < 2; ++half) {
        // With first = 6, the start half takes tags 6 to 9 and the end half 10 to 13, which puts
        // the two edits at 7 and 11.
        const int tag = first + 4 * half;
        const char* const* id = p.ids + 4 * half;
        label(pane, half ? u"End" : u"Start");
        put(pane, t, ProxyAwareTriggButton::create(listener, tag, 500), id[0], nullptr);
        // The edit accepts the whole 32-bit range, because one control serves rows of waves with
        // different lengths. The real limits are applied in positionChanged, where the wave is
        // known.
        setupPositionEdit(*put(pane, t, ProxyAwareSlidingTextEdit::create(listener, tag + 1, u"", 8), id[1],
                               half ? p.endTip : p.startTip),
                          0, 4294967295.0, 0);
        put(pane, t, ProxyAwareTriggButton::create(listener, tag + 2, 500), id[2], nullptr);
        put(pane, t, ProxyAwareDoubleClickButton::create(listener, tag + 3), id[3], kFocusTip);
    }
}

// No means the tag is not a position control and the caller's own switch must deal with it. Redraw
// leaves the caller to repaint the control and send the pending notification. Done means nothing
// is left to do.
enum class Handled { No, Redraw, Done };

// What a position control does to the item's bounds (start, end, length);
// the controls' tags begin at first. The caller holds no lock.
Handled positionChanged(Editor& editor, const EditTable& t, Control& c, int first, const MvPlug::Wave& wave,
                        std::uint32_t& start, std::uint32_t& end, std::uint32_t length) {
    // The offset splits into a half and a role: at & 4 picks start or end, and at % 4 picks
    // decrement, edit, increment or go-to. Tags outside the eight fall through to the caller; in
    // the wave strip, the tempo's tag 14 gives 14 - 6 = 8 and is left alone.
    const int at = c.tag - first;
    if (at < 0 || at > 7) return Handled::No;
    const double v = c.value;
    switch (at % 4) {
        case 0:
        // For the end increment, at is 6: at & 4 is 4, so the edit at first + 5 moves, and 6 % 4 =
        // 2 gives the forward direction. A value of 0, the release, does nothing. No lock may be
        // held here, as the nested call takes it.
        case 2:
            // Nudges come back here through the edit's listener.
            if (v != 0) nudge(*t.at(first + (at & 4) + 1), wave, at % 4 == 0 ? -1 : 1);
            return Handled::Done;
        case 1: {
            // The lock covers both the reading of the opposite bound and the write, so the clamp
            // is made against the value in force at that moment.
            Lock lock(editor.engine());
            if (at == 1) {
                start = clampStart(v, end);
                // The clamped position is put back into the control, which may still show a value
                // outside the bounds.
                c.setValue(start);
            } else {
                end = clampEnd(v, start, length);
                c.setValue(end);
            }
            return Handled::Redraw;
        }
        default:
            focusOn(editor, v, at == 3 ? start : end);
            return Handled::Redraw;
    }
}

// The rename of a wave, its name made unique among the bank's waves and
// its file name following it.
class RenameWave : public ModCountParentAction<MvPlug::Wave> {
  public:
    // Both text and path change meaning over the action's life: text starts as the requested name
    // and holds the old name once applied, while path holds what revert has to restore.
    RenameWave(MvPlug::Wave& wave, std::u16string text)
        : ModCountParentAction(Edit::WaveInfo, wave, 1), text(std::move(text)), path(wave.path()) {}
    void apply(Editor& e) override {
        exchangeCount();
        const auto& waves = *e.waves.container;
        // The unique name is worked out on each apply, so a redo takes account of the names in the
        // bank at that time. It is kept apart from text until the old name has been moved out of
        // the wave.
        std::u16string unique = makeUniqueName(text, waves.begin(), waves.end());
        text = std::move(parent->name);
        parent->name = std::move(unique);
        // The path must be saved before syncPathToName replaces it.
        path = parent->path();
        parent->syncPathToName();
    }
    // The path comes back as it was: made again from the old name it would
    // lose the file's extension.
    void revert(Editor&) override {
        // The swap gives the wave its old name and returns the applied one to text, ready for a
        // redo.
        std::swap(text, parent->name);
        std::swap(parent->fileInfo.path, path);
        exchangeCount();
    }
    const char16_t* name() const override { return u"Rename wave"; }
    void notify(Editor& e) override {
        // The wave is the event's subject, by which its row recognises the event and repaints.
        const Event ev{std::uint8_t(Edit::WaveInfo), 0, parent};
        e.notify(ev);
    }

    std::u16string text;
    std::u16string path;
};

}  // namespace

// ---- The wave strip ------------------------------------------------------------

SampleEditor::WaveControlPaneData::WaveControlPaneData(Editor& editor)
    : ItemViewProxy(editor), noteTexts_(editor.engine()) {
    setId("wave-data-view");
    auto& t = controls;
    put(*this, t, MvUi::ToggleButton::create(this, kExpand), "wave-expand", nullptr)
        ->setStyleClass("expand-switch");
    put(*this, t, ProxyAwareTriggButton::create(this, kPlay, -1), "wave-play", nullptr);
    put(*this, t, ProxyAwareTriggButton::create(this, kPlayLoop, -1), "wave-loop", nullptr);
    auto* name = put(*this, t, ProxyAwareTextEdit::create(this, kName, u"", 8), "wave-name", u"Sample Name");
    // The file name is derived from the wave's name, so characters that a file name cannot hold
    // are kept out while typing.
    name->charFilter = [](char16_t c) { return MvLib::FS::isValidNameChar(c); };
    label(*this, u"Root");
    MvUi::SlidingTextEdit* root =
        put(*this, t, MIDIValueEdit<1>::create(this, kRoot, 3), "wave-root",
            u"Sample root key - the MIDI note representing the samples identity pitch");
    setupOptionalKeyEdit(root, noteTexts_);
    label(*this, u"Fine");
    MvUi::SlidingTextEdit* fine = put(*this, t, MIDIValueEdit<0>::create(this, kFine, 3), "wave-fine",
                                      u"Sample fine tuning - cent offset of sample pitch");
    setupOffsetEdit(fine);
    addPositionControls(*this, t, this, kStartDec,
                        {{"wave-start-dec", "wave-start", "wave-start-inc", "wave-goto-start", "wave-end-dec",
                          "wave-end", "wave-end-inc", "wave-goto-end"},
                         u"Wave start position - playback will begin from this position",
                         u"Wave end position - playback will end at this position"});
    label(*this, u"Tempo");
    setupTempoEdit(
        *put(*this, t, ProxyAwareSlidingTextEdit::create(this, kTempo, u"", 2), "wave-tempo", u"Wave tempo"));
}

SampleEditor::WaveControlPaneData::~WaveControlPaneData() = default;

// Null while no row holds the controls, and also when that row shows no wave.
MvPlug::Wave* SampleEditor::WaveControlPaneData::rowWave() const {
    return currentRow ? static_cast<MvPlug::Wave*>(currentRow->shownItem()) : nullptr;
}

// Copies the wave's values into the shared controls and marks just those six dirty. A null wave
// leaves the controls as they were.
void SampleEditor::WaveControlPaneData::loadItem(MvPlug::Wave* w) {
    if (!w) return;
    static_cast<MvUi::TextLabel*>(control(kName))->setText(w->name);
    // A wave without a root key is shown as -1.
    control(kRoot)->setValue(w->rootKey == MvPlug::kNoNote ? -1.0 : double(w->rootKey));
    control(kFine)->setValue(w->fineTune);
    control(kTempo)->setValue(w->tempo);
    control(kStart)->setValue(w->start);
    control(kEnd)->setValue(w->end);
    for (int tag : {kName, kRoot, kFine, kTempo, kStart, kEnd}) control(tag)->setDirty(true);
}

// The base call comes first and attaches the row. The expand switch is not part of the wave's
// data, so loadItem does not set it; it is read here from the row's own state, and with no row it
// shows collapsed.
void SampleEditor::WaveControlPaneData::setProxy(ProxyRowBase* row) {
    ItemViewProxy::setProxy(row);
    auto* strip = dynamic_cast<WaveControlPane*>(row);
    WaveView* view = strip ? strip->parentAs() : nullptr;
    control(kExpand)->setValue(view && view->isExpanded() ? 1.0 : 0.0);
}

void SampleEditor::WaveControlPaneData::beginEdit(Control* c) {
    // Expand, play and loop have tags below kName and change nothing in the wave, so they open no
    // edit. endEdit must test the same condition, or begin and end calls would no longer pair up.
    if (c && c->tag >= kName) editor.beginEdit(Edit::WaveInfo);
}

void SampleEditor::WaveControlPaneData::endEdit(Control* c) {
    if (c && c->tag >= kName) editor.endEdit();
}

void SampleEditor::WaveControlPaneData::valueChanged(Control* c) {
    if (!c) return;
    const int tag = c->tag;
    // Expanding is handled before the wave is checked, as it concerns the view only and must work
    // whatever the row shows.
    if (tag == kExpand) {
        auto* strip = dynamic_cast<WaveControlPane*>(currentRow);
        if (WaveView* view = strip ? strip->parentAs() : nullptr) view->setExpanded(c->value != 0);
        redraw(*c);
        return;
    }
    MvPlug::Wave* w = rowWave();
    if (!Editor::isRealWave(w)) return;
    const double v = c->value;
    // The wave's own bounds are passed by reference and written in place. Tags 6 to 13 are settled
    // here; the switch below sees the remaining ones.
    const Handled position =
        positionChanged(editor, controls, *c, kStartDec, *w, w->start, w->end, w->frames());
    // The nested pass for the edit has already redrawn it and sent the pending notification.
    if (position == Handled::Done) return;
    if (position == Handled::No) switch (tag) {
            case kPlay:
                editor.playWave(v != 0 ? w : nullptr, 0, -1);
                break;
            case kPlayLoop:
                // Passes the index of the current loop, or -1 when there are no loops or none is
                // current.
                editor.playWave(
                    v != 0 ? w : nullptr, 0,
                    editor.loops.empty() || editor.loops.current < 0 ? -1 : int(editor.loops.current));
                break;
            case kName: {
                const std::u16string text = static_cast<MvUi::TextLabel*>(c)->getText();
                // The file name follows the wave's name: these would name no file.
                if (text.empty() || text == u"." || text == u"..") {
                    static_cast<MvUi::TextLabel*>(c)->setText(w->name);
                    break;
                }
                auto a = MvLib::makeRef<RenameWave>(*w, text);
                editor.perform(a.get());
                // The name is read back from the wave, because the action may have altered it to
                // keep it unique.
                static_cast<MvUi::TextLabel*>(c)->setText(w->name);
                break;
            }
            case kRoot: {
                Lock lock(editor.engine());
                // The control's value is ignored in this case: whatever was entered, the key
                // becomes 60 and the control is set to match.
                if (w->rootKey == MvPlug::kNoNote) {
                    // A wave without a root key gets middle C first.
                    w->rootKey = 60;
                    c->setValue(60);
                } else {
                    // The conversion goes through a signed byte so that -1 becomes 255; converting
                    // a negative double straight to an unsigned type is undefined. An ordinary key
                    // such as 72 passes unchanged.
                    w->rootKey = std::uint8_t(std::int8_t(v));
                }
                break;
            }
            case kFine: {
                Lock lock(editor.engine());
                w->fineTune = std::int8_t(v);
                break;
            }
            case kTempo: {
                Lock lock(editor.engine());
                w->tempo = float(v);
                break;
            }
            default:
                return;
        }
    redraw(*c);
    editor.notifyPending();
}

// ---- Wave rows ---------------------------------------------------------------

SampleEditor::WaveView::WaveView(Editor& editor, MvPlug::Wave* wave) : ParentItemView(editor, wave) {
    auto& context = editor.contexts.get<WaveListContext>(editor);
    auto strip = MvLib::makeRef<WaveControlPane>(context.header.get());
    addView(strip.get());
    strip_ = strip.get();
    events_ = editor.listen([this](const Event& e) {
        if (!item) return;
        const auto kind = Edit(e.kind);
        if ((kind == Edit::SplitWaveInfo || kind == Edit::WaveInfo || kind == Edit::WaveData) &&
            e.subject == item) {
            invalidate();
        } else if (kind == Edit::LoopContents) {
            // The event names a loop, not a wave, so each expanded row passes it to its pane,
            // which looks for the loop among its own rows.
            if (LoopPane* p = subPane()) p->redrawItem(static_cast<const MvPlug::Loop*>(e.subject));
        }
    });
}

SampleEditor::WaveView::~WaveView() = default;

// The base class handles the press first. A double click then opens the replace dialog if the base
// result is below 2 or the row itself has the focus.
int SampleEditor::WaveView::onMouseDown(const Point& where, const MvUi::ButtonState& buttons) {
    const int r = ParentItemView::onMouseDown(where, buttons);
    if (!(buttons & MvUi::kDoubleClick) || !item) return r;
    const bool focused = frame && frame->getFocusView() == this;
    if (r < 2 || focused)
        if (auto* ui = dynamic_cast<PluginUi*>(&editor)) ui->replaceWaves();
    return r;
}

// Decides what a drag would do here without changing anything, so it can be asked on every move.
// Files count only if each of them is a wave, and dragged items only if they are a single wave.
int SampleEditor::WaveView::dropKind(MvUi::DragContainer* data) const {
    if (!data || !Editor::isRealWave(item)) return 0;
    if (auto* ui = dynamic_cast<PluginUi*>(&editor)) {
        if (data->hasType(MvUi::kDragFiles)) {
            const auto files = data->getFiles();
            if (!files.empty() && allOf(editor, files, kKindWave)) return 1;
        }
        const DraggedItems* own = ownItems(*ui, *data);
        if (own && own->kind == kKindWave && own->items.size() == 1) return 1;
    }
    // A loop must come from this same editor, and the current wave must not be the row's own,
    // since the loop would then already be here. Type names are compared as text.
    const MvUi::InternalDrag* rec = MvUi::internalDrag(data);
    if (rec && rec->kind == MvUi::InternalDrag::kItems && rec->editor == &editor && rec->typeName &&
        std::string_view(rec->typeName) == ItemTraits<MvPlug::Loop>::typeName() && editor.currentWave != item)
        return 2;
    return 0;
}

// Returns 1 for a copy and 2 for a move, or 0 if the row refuses the data. Only a loop dragged
// without Alt is a move; waves give 1 with or without Alt.
int SampleEditor::WaveView::dropEffect(MvUi::DragContainer* data) {
    const int kind = dropKind(data);
    if (kind == 0) return 0;
    // Repaints only when the highlight changes, as this runs on each drag move.
    if (dropFocus() != 2) {
        setDropFocus(2);
        invalidate();
    }
    const bool alt = frame && (frame->getButtonState() & MvUi::kAlt);
    return kind == 2 && !alt ? 2 : 1;
}

int SampleEditor::WaveView::onDragEnter(MvUi::DragContainer* data, const Point& where) {
    const int r = ParentItemView::onDragEnter(data, where);
    // The base class gets the first say, for reordering; a result of 0 from it leaves the drag to
    // this row. onDragMove follows the same order.
    return r ? r : dropEffect(data);
}

int SampleEditor::WaveView::onDragMove(MvUi::DragContainer* data, const Point& where) {
    const int r = ParentItemView::onDragMove(data, where);
    return r ? r : dropEffect(data);
}

int SampleEditor::WaveView::onDrop(MvUi::DragContainer* data, const Point& where) {
    // A replace or a move rebuilds the rows: this one lives to the end of the call.
    const MvLib::SharedRef<WaveView> self(this);
    // The kind is determined before the base class handles the drop, while the drag state is still
    // untouched.
    const int kind = dropKind(data);
    const int r = ParentItemView::onDrop(data, where);
    if (r) return r;
    if (kind == 1) return dropWaves(data);
    if (kind == 2 && !editor.waves.isSelected(item)) return dropLoopHere();
    return 0;
}

// Replaces the row's wave by the first of the dropped ones, asking beforehand unless a stored
// setting already answers. It returns 1 even if nothing was replaced, so the drop counts as taken.
int SampleEditor::WaveView::dropWaves(MvUi::DragContainer* data) {
    auto* ui = dynamic_cast<PluginUi*>(&editor);
    if (!ui) return 0;
    // Kept in a local, so that the target stays the same wave through loading and the question.
    MvPlug::Wave* target = item;
    try {
        Editor::ChangeScope scope(editor, Edit::Unspecified);
        const auto dropped = draggedWaves(*ui, *data);
        // Dropping a wave on its own row, or a drop that yields no wave, ends here without a
        // question.
        if (dropped.empty() || dropped.front().get() == target) return 1;
        MvPlug::Wave* first = dropped.front().get();
        std::int32_t& choice = editor.engine().settings().dragReplaceWaveToSampleList;
        bool replace = choice == Settings::Yes;
        if (choice != Settings::Yes && choice != Settings::No) {
            bool remember = false;
            const std::u16string text =
                MvLib::format(u"Replace %s with %s? This will update all existing mappings",
                              target->name.c_str(), first->name.c_str());
            // Button 0 is Yes. Every other result counts as No, and is stored as No if the box to
            // remember it was ticked.
            replace = editor.messageBox(u"Replace wave?", text, {u"&Yes", u"&No"},
                                        MvUi::kMessageQuestion | MvUi::kMessageCheckBox, &remember) == 0;
            if (remember) choice = replace ? Settings::Yes : Settings::No;
        }
        if (replace) editor.replaceWave(target, first, true);
    } catch (const AbortLoading&) {
    } catch (const std::exception& e) {
        ui->showWarning(e);
    }
    return 1;
}

// Appends the current wave's selected loop to this row's wave and, without Alt, removes it from
// the source. With source loops A, B, C, B selected and a target holding X, the target becomes X,
// B and the source A, C. Returns 1 for a copy, 2 for a move and 0 if nothing was done.
int SampleEditor::WaveView::dropLoopHere() {
    MvPlug::Wave* source = editor.currentWave;
    MvPlug::Loop* loop = editor.loops.empty() ? nullptr : editor.loops.currentElement();
    MvPlug::Wave* target = item;
    if (!Editor::isRealWave(source) || !loop || source == target) return 0;
    // The loop is known by address only, so its index is derived from the start of the source's
    // vector; an index past the end refuses the drop.
    const std::size_t at = std::size_t(loop - source->loops.data());
    if (at >= source->loops.size()) return 0;
    const bool copy = frame && (frame->getButtonState() & MvUi::kAlt);
    // Copied by value, because the pointer leads into the vector that is about to be replaced.
    const MvPlug::Loop moved = *loop;
    // Both waves are selected, the source still current, so that the one
    // snapshot of the loop lists covers both.
    WaveSelection& sel = editor.waves;
    const int si = ItemTraits<MvPlug::Wave>::indexOf(sel, source);
    const int ti = ItemTraits<MvPlug::Wave>::indexOf(sel, target);
    if (si < 0 || ti < 0) return 0;
    // The source's index is set first and the target's is then inserted directly, which adds it to
    // the selection without making it current.
    sel.setIndex(si, true);
    sel.indices.insert(unsigned(ti));
    sel.notify();
    {
        Editor::ChangeScope scope(editor, Edit::LoopList);
        // Both new lists are built before the lock is taken, so that allocation and copying do not
        // hold up the engine.
        MvPlug::LoopList grown(target->loops);
        grown.push_back(moved);
        MvPlug::LoopList shrunk;
        if (!copy) {
            shrunk = source->loops;
            shrunk.erase(shrunk.begin() + std::ptrdiff_t(at));
        }
        {
            Lock lock(editor.engine());
            // Under the lock only the vectors' contents change hands. The old storage ends up in
            // grown and shrunk, which outlive the lock and so are freed after its release.
            target->loops.swap(grown);
            if (!copy) source->loops.swap(shrunk);
        }
    }
    return copy ? 1 : 2;
}

void* SampleEditor::WaveControlPane::shownItem() const {
    WaveView* row = parentAs();
    return row ? row->item : nullptr;
}

SampleEditor::LoopView::LoopView(Editor& editor, MvPlug::Loop* loop)
    : SubItemView(editor, loop, editor.contexts.get<WaveListContext>(editor).sub.get()) {}

// Climbs from the loop row to its pane and on to the wave row; a missing link on the way gives
// null.
MvPlug::Wave* SampleEditor::LoopView::wave() const {
    LoopPane* pane = parentAs();
    WaveView* row = pane ? pane->waveRow() : nullptr;
    return row ? static_cast<MvPlug::Wave*>(row->shownItem()) : nullptr;
}

int SampleEditor::LoopView::onMouseDown(const Point& where, const MvUi::ButtonState& buttons) {
    drag_.reset();
    // The kit's row selects the loop (telling the listeners even when it was
    // selected) and hands the press to the control under it.
    const int r = SubItemView::onMouseDown(where, buttons);
    const bool focused = frame && frame->getFocusView() == this;
    // The double-click flag is masked out, then the buttons must be exactly left plus Alt; a
    // further modifier prevents the drag. The timer later leads to kMsgBeginDrag in notify.
    if ((buttons & ~MvUi::kDoubleClick) == (MvUi::kLButton | MvUi::kAlt) && (r < 2 || focused))
        editor.startDragTimer(this);
    return r;
}

int SampleEditor::LoopView::notify(MvUi::Notified* sender, const char* message) {
    if (message == kMsgBeginDrag) {
        // The row may have been removed between the press and the message; then no drag starts,
        // but the message still counts as handled.
        if (!isAttached()) return 1;
        const MvLib::SharedRef<LoopView> self(this);
        // Kept until the next press, so that the drop still finds the record.
        drag_ = MvLib::makeRef<MvUi::DropSource>(
            MvUi::InternalDrag{MvUi::InternalDrag::kItems, ItemTraits<MvPlug::Loop>::typeName(), &editor});
        doDrag(drag_.get(), Point(0, 0), 0);
        invalidate();
        return 1;
    }
    if (message == MvUi::kMsgRecomputeSize) {
        // A size change is passed on to the shared control set as well as the parent, and the
        // result stays 0.
        if (data()) data()->notify(sender, message);
        if (getParent()) getParent()->notify(sender, message);
    }
    return 0;
}

bool SampleEditor::LoopView::acceptsLoop(MvUi::DragContainer* data) const {
    const MvUi::InternalDrag* rec = data ? MvUi::internalDrag(data) : nullptr;
    if (!rec || rec->kind != MvUi::InternalDrag::kItems || rec->editor != &editor || !rec->typeName ||
        std::string_view(rec->typeName) != ItemTraits<MvPlug::Loop>::typeName())
        return false;
    // The dragged loop is not in the record: it is taken to be the editor's selected loop, which
    // is why the press selects the row first. That loop's own row refuses the drop.
    const MvPlug::Loop* selected = editor.loops.empty() ? nullptr : editor.loops.currentElement();
    return item && item != selected;
}

void SampleEditor::LoopView::setHighlight(std::uint8_t h) {
    if (highlight_ == h) return;
    highlight_ = h;
    invalidate();
}

int SampleEditor::LoopView::onDragEnter(MvUi::DragContainer* data, const Point& where) {
    return onDragMove(data, where);
}

// Unlike a wave row, this one does not ask the base class. The result is 1 with Alt, for a copy,
// and 2 without, for an exchange.
int SampleEditor::LoopView::onDragMove(MvUi::DragContainer* data, const Point&) {
    if (!acceptsLoop(data)) return 0;
    setHighlight(2);
    return frame && (frame->getButtonState() & MvUi::kAlt) ? 1 : 2;
}

void SampleEditor::LoopView::onDragLeave(MvUi::DragContainer*, const Point&) {
    setHighlight(0);
}

int SampleEditor::LoopView::onDrop(MvUi::DragContainer* data, const Point&) {
    // The drop rebuilds the loop rows: this one lives to the end of the call.
    const MvLib::SharedRef<LoopView> self(this);
    int effect = 0;
    if (acceptsLoop(data)) {
        const bool alt = frame && (frame->getButtonState() & MvUi::kAlt);
        // The last argument is true for an exchange and false for a copy.
        if (MvPlug::Wave* w = wave()) editor.dropLoop(w, *item, !alt);
        effect = alt ? 1 : 2;
    }
    setHighlight(0);
    if (effect) invalidate();
    return effect;
}

void SampleEditor::LoopView::drawRect(MvUi::DrawContext& context, const MvUi::Rect& update) {
    // The base class draws first, so the outline lies on top of the row's contents. It is inset by
    // one unit on each side to stay within the row.
    SubItemView::drawRect(context, update);
    if (highlight_ != 2) return;
    context.setFrameColor(MvUi::kBlackColor);
    context.drawRect(MvUi::Rect(viewRect.left + 1, viewRect.top + 1, viewRect.right - 1, viewRect.bottom - 1),
                     MvUi::kDrawStroked);
}

SampleEditor::WaveView* SampleEditor::LoopPane::waveRow() const {
    // The cast is unchecked: the row passed to the pane's constructor must be a WaveView.
    return static_cast<WaveView*>(row_);
}

namespace {

// A pane without rows measures one placeholder row of the item, added for
// the measure only.
template <typename Row, typename Pane, typename Item, typename Measure>
MvUi::Point& measureWithPlaceholder(Pane& pane, Editor& editor, Item& placeholder, MvUi::Point& out,
                                    Measure measure) {
    // With real rows present, the plain measure is used and the placeholder is left alone.
    if (!pane.children.empty()) return measure(out);
    auto row = MvLib::makeRef<Row>(editor, &placeholder);
    pane.addView(row.get());
    // The skin is applied after the row is added and before the measure, so the result reflects
    // the skinned row.
    applyEditorSkin(editor, &pane);
    measure(out);
    // The pane must be empty again on return: the placeholder belongs to the caller and usually
    // ends soon after, so no row may go on pointing to it.
    pane.removeView(row.get());
    return out;
}

}  // namespace

MvUi::Point& SampleEditor::LoopPane::computePreferredSize(MvUi::Point& out) {
    MvPlug::Loop zero;
    return measureWithPlaceholder<LoopView>(*this, editor, zero, out, [this](MvUi::Point& o) -> MvUi::Point& {
        return SubItemPane::computePreferredSize(o);
    });
}

// Creates the rows anew from the wave's present loops. It has to run whenever the loop vector
// changes, since the rows keep addresses of its elements.
void SampleEditor::LoopPane::rebuild() {
    auto* w = row_ ? static_cast<MvPlug::Wave*>(row_->shownItem()) : nullptr;
    if (!w) return;
    rebuildRows(editor, w->loops);
    recomputeSize(false);
}

// ---- Loop rows -------------------------------------------------------------------

namespace {
// The menu index is stored as the loop's mode, so the names must keep the order of the mode
// values.
const char16_t* const kModeNames[6] = {u"None",          u"Forward", u"Backward",
                                       u"Bidirectional", u"Slice",   u"PinnedSlice"};
const char16_t kModeTip[] =
    u"Loop mode:\n-\tNone - no loop\n-\tForward - loop plays forward\n-\tBackward - loop plays backwards\n"
    u"-\tBidirectional - loop plays alternating back and forth\n"
    u"-\tSlice - wave slice, can be mapped to individual splits as oneshot section\n"
    u"-\tPinned Slice - like slice, but preserved across subsequent slicing operations";

bool isSliceMode(int mode) {
    return mode == MvPlug::Loop::Slice || mode == MvPlug::Loop::PinnedSlice;
}
}  // namespace

SampleEditor::LoopViewData::LoopViewData(Editor& editor) : ItemViewProxy(editor) {
    setId("loop-data-view");
    auto& t = controls;
    // The plug-in editor runs these two.
    auto* ui = dynamic_cast<PluginUi*>(&editor);
    MvUi::ControlListener* uiListener = ui;
    put(*this, t, ProxyAwareKickButton::create(uiListener, kDelete, nullptr), "loop-delete", u"Delete loop");
    put(*this, t, ProxyAwareKickButton::create(uiListener, kDuplicate, nullptr), "loop-duplicate",
        u"Duplicate loop");
    label(*this, u"Loop");
    put(*this, t, ProxyAwareTextEdit::create(this, kName, u"", 6), "loop-name", u"Loop name");
    label(*this, u"Mode");
    put(*this, t, MvUi::OptionMenu::create(this, kMode, kModeNames, 8), "loop-mode", kModeTip);
    addPositionControls(*this, t, this, kStartDec,
                        {{"loop-start-dec", "loop-start", "loop-start-inc", "loop-goto-start", "loop-end-dec",
                          "loop-end", "loop-end-inc", "loop-goto-end"},
                         u"Loop start position",
                         u"Loop end position"});
}

SampleEditor::LoopViewData::~LoopViewData() = default;

MvPlug::Loop* SampleEditor::LoopViewData::rowLoop() const {
    return currentRow ? static_cast<MvPlug::Loop*>(currentRow->shownItem()) : nullptr;
}

// Needs a LoopView as the current row, from which it climbs through the pane to the wave row. Null
// if a link is missing.
MvPlug::Wave* SampleEditor::LoopViewData::rowWave() const {
    auto* row = dynamic_cast<LoopView*>(currentRow);
    LoopPane* pane = row ? row->parentAs() : nullptr;
    WaveView* waveRow = pane ? pane->waveRow() : nullptr;
    return waveRow ? static_cast<MvPlug::Wave*>(waveRow->shownItem()) : nullptr;
}

// Fills the shared controls from the loop and marks them dirty. The loop's name is stored as UTF-8
// and converted for display.
void SampleEditor::LoopViewData::loadItem(MvPlug::Loop* l) {
    if (!l) return;
    static_cast<MvUi::TextLabel*>(control(kName))->setText(MvLib::fromUtf8(l->nameView()));
    control(kMode)->setValue(l->mode);
    control(kStart)->setValue(l->start);
    control(kEnd)->setValue(l->end);
    for (int tag : {kName, kMode, kStart, kEnd}) control(tag)->setDirty(true);
}

void SampleEditor::LoopViewData::beginEdit(Control*) {
    editor.beginEdit(Edit::LoopContents);
}

void SampleEditor::LoopViewData::endEdit(Control*) {
    editor.endEdit();
}

// Writes an edit to the loop of the current row. Both the wave and the loop are needed: the wave
// supplies the length for clamping and the vector the loop lives in.
void SampleEditor::LoopViewData::valueChanged(Control* c) {
    if (!c) return;
    MvPlug::Wave* w = rowWave();
    MvPlug::Loop* l = rowLoop();
    if (!Editor::isRealWave(w) || !l) return;
    const int tag = c->tag;
    const double v = c->value;
    // The tags begin at 2 here, so name and mode give negative offsets and go on to the switch.
    const Handled position =
        positionChanged(editor, controls, *c, kStartDec, *w, l->start, l->end, w->frames());
    if (position == Handled::Done) return;
    if (position == Handled::No) switch (tag) {
            case kName: {
                std::string utf8;
                // The conversion is done before the lock, which then covers only the write into
                // the loop.
                MvLib::toUtf8(utf8, static_cast<MvUi::TextLabel*>(c)->getText());
                Lock lock(editor.engine());
                // Cut to 9 bytes on a character boundary.
                MvPlug::formatLoopName(l->name, "%s", utf8.c_str());
                break;
            }
            case kMode: {
                const int mode = std::clamp(int(v), 0, MvPlug::Loop::ModeCount - 1);
                // The index is taken before the layout action runs. That action may change the
                // loop vector, after which l could dangle, so the code below uses the index alone.
                const std::size_t at = std::size_t(l - w->loops.data());
                // The command refuses inside this row's edit group (a loop edit is
                // pending), so the layout action joins the group directly.
                if (isSliceMode(mode) != isSliceMode(l->mode) && !editor.isApplying()) {
                    // Needed only when the mode crosses between slice and non-slice: Forward to
                    // Slice runs it, Slice to PinnedSlice does not. While the editor is applying
                    // actions it is left out.
                    auto layout = MvLib::makeRef<Editor::RedoLayout>(editor, *w);
                    editor.perform(layout.get());
                }
                // The size is checked again, because the layout action may have left fewer loops
                // than before.
                if (at >= w->loops.size()) return;
                Lock lock(editor.engine());
                w->loops[at].mode = MvPlug::Loop::Mode(mode);
                break;
            }
            default:
                return;
        }
    redraw(*c);
    editor.notifyPending();
}

// ---- The wave pane and list ------------------------------------------------------

SampleEditor::WavePane::WavePane(Editor& editor)
    : DragSourceItemPane(editor), context_(std::make_unique<WaveListContext>(editor)) {
    tag = std::int32_t(kViewTag);
    events_ = editor.listen([this](const Event& e) {
        if (e.kind == std::uint8_t(Edit::WaveList)) {
            // A rebuild of the whole pane renews the loop rows too, so the handler can stop here.
            rebuild();
            return;
        }
        // Loop rows point into their wave's loop vector: rebuild them when it changes.
        if (e.kind == std::uint8_t(Edit::LoopList) || e.kind == std::uint8_t(Edit::WaveData))
            for (std::size_t i = 0; i < children.size(); ++i)
                if (LoopPane* p = row(i)->subPane()) p->rebuild();
    });
}

SampleEditor::WavePane::~WavePane() {
    // The subscription goes first, so that no event can reach a pane that is being taken apart.
    events_.reset();
    // The rows borrow the shared sets: they go before the sets do.
    removeAll();
    context_.reset();
}

int SampleEditor::WavePane::onMouseDown(const Point& where, const MvUi::ButtonState& buttons) {
    // The base class sees the press before the menu opens, so the menu acts on whatever selection
    // that press left.
    const int r = DragSourceItemPane::onMouseDown(where, buttons);
    if ((buttons & MvUi::kButtonsMask) == MvUi::kRButton && frame)
        if (auto* ui = dynamic_cast<PluginUi*>(&editor))
            if (ui->waveMenu) {
                Point p;
                // The menu is opened in frame coordinates, whereas the press arrives in the pane's
                // own.
                localToFrame(p, where);
                ui->waveMenu->popup(frame, p);
            }
    return r;
}

MvUi::Point& SampleEditor::WavePane::computePreferredSize(MvUi::Point& out) {
    MvPlug::Wave placeholder;
    return measureWithPlaceholder<WaveView>(
        *this, editor, placeholder, out,
        [this](MvUi::Point& o) -> MvUi::Point& { return DragSourceItemPane::computePreferredSize(o); });
}

bool SampleEditor::WavePane::forEachChild(const std::function<bool(MvUi::View*)>& fn) {
    // The shared control sets are visited after the ordinary children, so a walk over the pane
    // reaches the real controls as well as the light rows. A true result ends the walk early.
    return DragSourceItemPane::forEachChild(fn) || (context_ && context_->forEachPane(fn));
}

// Searches the rows in order and returns null if no row shows the wave.
SampleEditor::WaveView* SampleEditor::WavePane::rowOf(const MvPlug::Wave* wave) const {
    for (std::size_t i = 0; i < children.size(); ++i)
        if (row(i)->item == wave) return row(i);
    return nullptr;
}

SampleEditor::SampleLister::SampleLister(const MvLib::SharedRef<WavePane>& pane)
    : ItemList(pane), pane_(pane.get()) {
    tag = std::int32_t(kViewTag);
}

SampleEditor::SampleLister::~SampleLister() {
    buffer_ = std::vector<char>();
}

MvLib::SharedRef<SampleEditor::SampleLister> SampleEditor::SampleLister::create(Editor& editor) {
    return MvLib::makeRef<SampleLister>(MvLib::makeRef<WavePane>(editor));
}

// ---- Selecting waves ---------------------------------------------------------------

bool SampleEditor::selectWaves(Editor& editor, const std::vector<MvPlug::Wave*>& waves) {
    WaveSelection& sel = editor.waves;
    const auto before = sel.indices;
    const auto current = sel.current;
    sel.indices.clear();
    sel.current = -1;
    for (MvPlug::Wave* w : waves) {
        const int i = ItemTraits<MvPlug::Wave>::indexIn(*sel.container, w);
        if (i >= 0) sel.setIndex(i, false);
    }
    // The current index is compared as well, since the same set of waves with another one current
    // is also a change.
    return sel.indices != before || sel.current != current;
}

}  // namespace ZV::Ui
