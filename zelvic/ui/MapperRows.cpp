/*
 * Builds the group and split rows of the keyboard mapper and carries edits between their controls
 * and the model. One set of controls serves many rows: it is pointed at a row, loadItem fills it
 * from that row's item, and valueChanged writes back to the item the current row reports. Control
 * tags tie these steps together, so a tag must mean the same in the constructor, in loading and in
 * writing. Model fields are written under the engine lock, bracketed by beginEdit and endEdit, and
 * pending notifications go out afterwards. The row views listen for the resulting events and
 * redraw or rebuild just the parts concerned.
 */
#include "zelvic/ui/MapperRows.h"

#include <algorithm>

#include "mvlib/Text.h"
#include "mvui/Button.h"
#include "mvui/ParamDisplay.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/model/WaveMatrix.h"
#include "zelvic/ui/GroupSettingMenus.h"
#include "zelvic/ui/MuteSolo.h"

namespace ZV::Ui {

namespace KeyboardMapper {

namespace {

using Toggle = MvUi::_Toggle<MvUi::_BitmapButton>;
using namespace GroupSettings;

}  // namespace

// ---- Group headers -----------------------------------------------------------------

GroupControlPaneData::GroupControlPaneData(Editor& editor) : ItemViewProxy(editor), notes_(editor.engine()) {
    // Holds the edits that are set up after they joined the pane.
    std::vector<MvLib::SharedRef<MvUi::SlidingTextEdit>> held;
    // The reference returned by create() ends with its own statement, while the raw pointer in e
    // is used in later ones. Keeping a second reference here lets the edit survive until addView
    // has taken it and its setup call has run.
    auto keep = [&](auto ref) {
        held.emplace_back(ref.get());
        return static_cast<MvUi::SlidingTextEdit*>(ref.get());
    };
    auto add = [&](MvUi::View* v) { addView(v); };
    // Controls go into both the tag lookup and the view list, whereas labels and separators are
    // only views. A control left out of the lookup would be drawn, but loadItem could not reach it
    // by tag.
    auto control = [&](MvUi::Control* c, const char* styleId, const char16_t* tip) {
        if (styleId) c->setStyleId(styleId);
        if (tip) c->setTooltip(tip);
        controls.add(c);
        add(c);
        return c;
    };
    auto label = [&](const char16_t* text) { add(MvUi::TextLabel::create(text).get()); };
    auto separator = [&](const char16_t* text) { add(Separator::create(text).get()); };

    control(Toggle::create(this, 0).get(), "group-expand", nullptr)->setStyleClass("expand-switch");
    control(Toggle::create(this, 1).get(), "group-mute", u"Mute");
    control(Toggle::create(this, 2).get(), "group-solo", u"Solo");
    control(ProxyAwareTextEdit::create(this, 3, u"", 12).get(), "group-name", u"Group name");
    label(u"Range");
    MvUi::SlidingTextEdit* e = keep(MIDIValueEdit<1>::create(this, 4, 4));
    control(e, "group-low-key", u"Group low key");
    setupKeyEdit(e, notes_);
    separator(u"-");
    control(e = keep(MIDIValueEdit<1>::create(this, 5, 4)), "group-high-key", u"Group high key");
    setupKeyEdit(e, notes_);
    separator(u"|");
    control(e = keep(MIDIValueEdit<0>::create(this, 6, 4)), nullptr, u"Group low velocity");
    setupMidiValueEdit(e);
    separator(u"-");
    control(e = keep(MIDIValueEdit<0>::create(this, 7, 4)), nullptr, u"Group high velocity");
    setupMidiValueEdit(e);
    label(u"Shift");
    control(e = keep(MIDIValueEdit<0>::create(this, 8, 4)), nullptr,
            u"Group key shift. Transposes all played notes");
    setupSignedMidiValueEdit(e);
    label(u"Tune");
    control(e = keep(MIDIValueEdit<0>::create(this, 9, 4)), nullptr,
            u"Group tune. Transposes all played notes");
    setupOffsetEdit(e);

    // Everything added from this index on, labels included, belongs to the full layout. A control
    // that should stay visible in the compact layout has to be added above this line.
    const std::size_t firstFull = children.size();
    label(u"Mode");
    // Creation order is screen order, not tag order: tags 12 and 13 come before 11 and 10. The
    // menu labelled Mode edits polyMode, Trig edits playMode and Scale edits tuning, as the switch
    // in valueChanged shows.
    control(optionMenu(this, 12, kPlayModes, 4).get(), nullptr, kPlayModeTip);
    control(NotePrioMenu::create(this, 13).get(), nullptr, kNotePriorityTip);
    label(u"Trig");
    control(optionMenu(this, 11, kTriggerModes, 5).get(), nullptr, kTriggerTip);
    label(u"Scale");
    control(optionMenu(this, 10, kScaleModes, 4).get(), nullptr, kScaleTip);
    label(u"Choke");
    control(optionMenu(this, 14, kChokeGroups, 2).get(), nullptr, kChokeTip);
    label(u"Out");
    auto out = OutputMenu::create(editor, this, 15, true);
    outputMenu = out.get();
    control(out.get(), nullptr, kOutputTip);
    label(u"Int");
    control(InterpolationMenu::create(this, 16).get(), nullptr, kInterpolationTip);
    for (std::size_t i = firstFull; i < children.size(); ++i) fullOnly_.push_back(children[i].get());
}

GroupControlPaneData::~GroupControlPaneData() = default;

// This only changes visibility and drops the known row size, because showing or hiding controls
// alters it. It loads no values: loadItem skips the full-only controls while full_ is off, so they
// are filled by the next loadItem after switching on.
void GroupControlPaneData::setFullControls(bool on) {
    full_ = on;
    for (MvUi::View* v : fullOnly_) v->setVisible(on);
    rowSizeKnown = false;
}

// The row hands out its item as void*, so the cast is right only while the rows using this pane
// return a Group*, as GroupControlPane::shownItem does. With no current row the result is null,
// and callers must check for it.
Group* GroupControlPaneData::currentGroup() const {
    return currentRow ? static_cast<Group*>(currentRow->shownItem()) : nullptr;
}

// Expansion is a state of the row view and not of the group, so loadItem can't supply it. It is
// read from the parent GroupView each time the shared controls move to another row, or the switch
// would keep the previous row's position.
void GroupControlPaneData::setProxy(ProxyRowBase* row) {
    ItemViewProxy::setProxy(row);
    auto* view = row ? dynamic_cast<GroupView*>(row->getParent()) : nullptr;
    controls.setValue(0, view && view->isExpanded() ? 1 : 0);
}

void GroupControlPaneData::loadItem(Group* g) {
    // A default group stands in for null, so the controls fall back to default values instead of
    // each line below needing its own check. It is created once, on the first call.
    static Group* const none = new Group;  // never freed: outlives every pane
    if (!g) g = none;
    if (auto* name = dynamic_cast<ProxyAwareTextEdit*>(controls.at(3))) name->setText(g->name);
    controls.setValue(1, g->muteValue() != 0 ? 1 : 0);
    controls.setValue(2, g->isSolo() ? 1 : 0);
    controls.setValue(4, int(g->range.lowKey));
    controls.setValue(5, int(g->range.highKey));
    controls.setValue(6, int(g->range.lowVelocity));
    controls.setValue(7, int(g->range.highVelocity));
    controls.setValue(8, int(g->coarse));
    controls.setValue(9, int(g->fine));
    // The controls below are hidden in the compact layout, so their values aren't loaded. The
    // name, mute, solo, range, shift and tune values above are needed in both layouts.
    if (!full_) return;
    if (outputMenu) outputMenu->selectOutput(g->output);
    controls.setValue(10, int(g->tuning));
    controls.setValue(11, int(g->playMode));
    controls.setValue(12, int(g->polyMode));
    controls.setValue(13, int(g->notePriority));
    controls.setValue(14, int(g->chokeGroup));
    controls.setValue(16, int(g->interpolation));
}

// The kind given here decides which redraw listeners make. Tag 0 only expands the row and changes
// no group data, so it gets Unspecified, but it still opens an edit because endEdit closes one for
// every tag. Tags 1 and 2 report mute and solo, and the rest report range parameters.
void GroupControlPaneData::beginEdit(MvUi::Control* c) {
    const int tag = c->tag;
    editor.beginEdit(tag == 0 ? Edit::Unspecified : tag <= 2 ? Edit::GroupMuteSolo : Edit::GroupRangeParams);
}

void GroupControlPaneData::endEdit(MvUi::Control*) {
    editor.endEdit();
}

// Expand, mute and solo act on the current row's group alone and return early; mute and solo run
// as actions through the editor. Any other tag is applied to every selected group, so one change
// in a header reaches the whole selection. The current group is then only checked for being
// present and isn't written unless it is selected.
void GroupControlPaneData::valueChanged(MvUi::Control* c) {
    Group* current = currentGroup();
    if (!current) return;
    const double v = c->getValue();
    switch (c->tag) {
        case 0:
            if (auto* row = dynamic_cast<GroupView*>(currentRow->getParent())) row->setExpanded(v != 0);
            c->invalidate();
            return;
        case 1: {
            auto a = UiActionRef::adopt(new MuteAction<Group>(current, v != 0));
            editor.perform(a.get());
            return;
        }
        case 2: {
            if (!editor.currentProgram) return;
            // Solo is given the program's whole group list as well as the group, unlike mute,
            // which is why it needs a current program.
            auto a = UiActionRef::adopt(
                new SoloAction<Group, Program::Groups>(current, editor.currentProgram->groups(), v != 0));
            editor.perform(a.get());
            return;
        }
        default:
            break;
    }
    // Taken once before the loop, so each selected group starts from the value entered, even after
    // a setter has put a different result back into the control.
    const int value = int(v);
    {
        // Note starts read these fields.
        Zelvic::Lock lock(editor.engine());
        for (const auto& ref : editor.groups.selected()) {
            Group& g = *ref;
            switch (c->tag) {
                case 3:
                    // The name comes from the control's text; the numeric value read above has no
                    // meaning for this tag.
                    if (auto* name = dynamic_cast<MvUi::TextLabel*>(c)) g.name = name->getText();
                    break;
                case 4:
                    // The setter returns the key it settled on, and the control is set to that
                    // instead of the raw input. With several groups selected, the control ends up
                    // showing the result of the last one.
                    c->setValue(g.setLowKey(std::int8_t(value)));
                    break;
                case 5:
                    c->setValue(g.setHighKey(std::int8_t(value)));
                    break;
                case 6:
                    c->setValue(g.setLowVelocity(std::int8_t(value)));
                    break;
                case 7:
                    c->setValue(g.setHighVelocity(std::int8_t(value)));
                    break;
                case 8:
                    g.coarse = std::int8_t(value);
                    break;
                case 9:
                    g.fine = std::int8_t(value);
                    break;
                case 10:
                    g.tuning = value;
                    break;
                case 11:
                    g.playMode = value;
                    break;
                case 12:
                    g.polyMode = value;
                    break;
                case 13:
                    g.notePriority = std::uint8_t(value);
                    break;
                case 14:
                    g.chokeGroup = std::uint8_t(value);
                    break;
                case 15:
                    g.output = std::uint8_t(outputMenu ? outputMenu->currentOutput() : 12);
                    break;
                case 16:
                    g.interpolation = std::int8_t(value);
                    break;
                default:
                    break;
            }
            g.noteChange();
        }
    }
    // The lock's block has ended, so the redraw request and the notifications run without holding
    // up the engine.
    c->invalidate();
    editor.notifyPending();
}

// ---- Split rows ------------------------------------------------------------------

SplitViewData::SplitViewData(Editor& editor) : ItemViewProxy(editor), notes_(editor.engine()) {
    std::vector<MvLib::SharedRef<MvUi::SlidingTextEdit>> held;
    auto keep = [&](auto ref) {
        held.emplace_back(ref.get());
        return static_cast<MvUi::SlidingTextEdit*>(ref.get());
    };
    auto control = [&](MvUi::Control* c, const char* styleId, const char16_t* tip) {
        if (styleId) c->setStyleId(styleId);
        if (tip) c->setTooltip(tip);
        controls.add(c);
        addView(c);
        return c;
    };
    // The command buttons report to the editor's command handler, not here:
    // the mapper pane sets their listener.
    auto button = [&](int tag, const char* styleId, const char16_t* tip) {
        auto b = ProxyAwareKickButton::create(nullptr, tag, nullptr);
        b->setStyleId(styleId);
        b->setTooltip(tip);
        addView(b.get());
        return b.get();
    };
    auto label = [&](const char16_t* text) { addView(MvUi::TextLabel::create(text).get()); };
    // The command buttons are views and members of commandButtons, but they aren't added to
    // controls. loadItem therefore never touches them, and their tags 22 to 25 play no part in the
    // switch in valueChanged.
    commandButtons.push_back(button(23, "split-delete", u"Delete Split"));
    commandButtons.push_back(button(22, "split-duplicate", u"Copy Split"));
    label(u"Split");
    MvUi::SlidingTextEdit* e = keep(MIDIValueEdit<1>::create(this, 0, 4));
    control(
        e, "split-key",
        u"Split key. A group contains one or more splits, where each can play a different sample. All splits "
        u"share the same sound shaping parameters");
    setupKeyEdit(e, notes_);
    label(u"Wave");
    control(MvLib::makeRef<ProxyAwareComboBox>(this, this, 1, 16).get(), "split-wave",
            u"Sample assigned to split");
    commandButtons.push_back(button(24, "split-goto-wave", u"Edit wave/matrix"));
    commandButtons.push_back(button(25, "split-goto-matrix", u"Create wave matrix"));
    label(u"Root");
    control(
        e = keep(MIDIValueEdit<1>::create(this, 3, 4)), "split-wave-root",
        u"Split root key - the MIDI note representing the assigned samples identity pitch. Modify this to "
        u"locally override the root key set in the wave");
    setupOptionalKeyEdit(e, notes_);
    label(u"Fine");
    control(e = keep(ProxyAwareSlidingTextEdit::create(this, 4, u"", 4)), "split-wave-fine",
            u"Split fine tuning - cent offset of sample pitch. Modify this to locally override the root key "
            u"set in "
            u"the wave");
    setupOffsetEdit(e);
    // The menu receives a function instead of a split because this pane is shared between rows:
    // the split must be looked up when the menu needs it, not fixed at construction.
    control(
        RootOverrideMenu::create(this, 5, [this] { return static_cast<const Split*>(currentSplit()); }).get(),
        "split-root-override", u"Clear/commit root key override");
    label(u"Loop/S");
    control(MvLib::makeRef<ProxyAwareComboBox>(this, this, 6, 8).get(), nullptr,
            u"Sustain loop - played while midi key is pressed");
    label(u"Loop/R");
    control(MvLib::makeRef<ProxyAwareComboBox>(this, this, 7, 8).get(), nullptr,
            u"Release loop - played during release phase");
}

SplitViewData::~SplitViewData() = default;

Split* SplitViewData::currentSplit() const {
    return currentRow ? static_cast<Split*>(currentRow->shownItem()) : nullptr;
}

// Finds the owner by address: a split belongs to the group whose contiguous split array contains
// the pointer. This works only for a pointer into the live array, not for a copy of a split. The
// result is null for a null split, without a current program, or when no group of that program
// holds it.
Group* SplitViewData::groupOf(const Split* split) const {
    if (!split || !editor.currentProgram) return nullptr;
    for (const auto& g : editor.currentProgram->groups()) {
        const auto& s = g->splits();
        if (!s.empty() && split >= s.data() && split < s.data() + s.size()) return g.get();
    }
    return nullptr;
}

// The wave box lists the bank's waves followed by its matrices in one index range: with 5 waves
// and 2 matrices, 0 to 4 are waves and 5 to 6 are matrices. getItemText, loadItem and valueChanged
// rely on the same layout. The loop boxes have one entry more than the wave has loops, entry 0
// being no loop, and are empty for a matrix split or a detached pane.
int SplitViewData::numItems(MvUi::ComboBox& box) {
    const Bank& bank = editor.engine();
    if (box.tag == 1) return int(bank.waves().size() + bank.waveMatrices().size());
    const Split* s = currentSplit();
    if (!isAttached() || !s || s->kind() != Split::KindWave) return 0;
    return int(s->wave().loops.size()) + 1;
}

const std::u16string& SplitViewData::getItemText(int index, MvUi::ComboBox& box) {
    const Bank& bank = editor.engine();
    // The returned reference points to this one buffer, so the text lasts only until the next
    // call. Clearing it first also gives empty text for loop entry 0 and for an index out of
    // range.
    text_.clear();
    if (box.tag == 1) {
        const std::size_t i = std::size_t(index), waves = bank.waves().size();
        if (i < waves)
            text_ = bank.waves()[i]->name;
        else if (i - waves < bank.waveMatrices().size())
            text_ = bank.waveMatrices()[i - waves]->name;
    } else if (const Split* s = currentSplit();
               s && index > 0 && std::size_t(index) <= s->wave().loops.size()) {
        text_ = MvLib::fromUtf8(s->wave().loops[std::size_t(index) - 1].name);
    }
    return text_;
}

void SplitViewData::loadItem(Split* s) {
    static Split* const none = new Split;
    if (!s) s = none;
    const Bank& bank = editor.engine();
    controls.setValue(0, int(s->key));
    if (auto* box = dynamic_cast<MvUi::ComboBox*>(controls.at(1))) {
        // The value stays -1 if the split's wave or matrix isn't in the bank's lists. The box then
        // selects no entry and shows the split's display name as typed text.
        int index = -1;
        const auto& waves = bank.waves();
        const auto& matrices = bank.waveMatrices();
        if (s->kind() == Split::KindWave) {
            auto it = std::find_if(waves.begin(), waves.end(),
                                   [&](const auto& w) { return w.get() == &s->wave(); });
            if (it != waves.end()) index = int(it - waves.begin());
        } else {
            auto it = std::find_if(matrices.begin(), matrices.end(),
                                   [&](const auto& m) { return m.get() == &s->waveMatrix(); });
            if (it != matrices.end()) index = int(waves.size()) + int(it - matrices.begin());
        }
        box->setValue(index);
        if (index < 0) box->setTypedText(s->displayName());
    }
    // Root and fine can be edited for a real wave or a real matrix, but the loop boxes below need
    // a wave, since their entries are that wave's loops.
    const bool sound =
        s->kind() == Split::KindWave ? &s->wave() != &MvPlug::Wave::none() : s->waveMatrix().isNotNone();
    // The conversion to a signed byte turns values above 127 negative, so a root of 255 reaches
    // the edit as -1.
    controls.setValue(3, std::int8_t(s->root()));
    controls.setValue(4, int(s->fine()));
    for (int tag : {3, 4})
        if (MvUi::Control* c = controls.at(tag)) c->setEnabled(sound);
    const bool wave = s->kind() == Split::KindWave && &s->wave() != &MvPlug::Wave::none();
    // Loop indices are stored from -1, while the box counts from 0: a stored -1 selects entry 0
    // and loop 0 selects entry 1. valueChanged subtracts the 1 again.
    controls.setValue(6, s->sustainLoop + 1);
    controls.setValue(7, s->releaseLoop + 1);
    for (int tag : {6, 7})
        if (MvUi::Control* c = controls.at(tag)) c->setEnabled(wave);
}

void SplitViewData::beginEdit(MvUi::Control* c) {
    // The root override menu can also write the root to the split's source, so it opens an outer
    // edit for wave info around the usual split edit. endEdit tests the same tag to close both;
    // the two conditions must stay in step.
    if (c->tag == 5) editor.beginEdit(Edit::SplitWaveInfo);
    editor.beginEdit(Edit::SplitContents);
}

void SplitViewData::endEdit(MvUi::Control* c) {
    editor.endEdit();
    if (c->tag == 5) editor.endEdit();
}

// Unlike the group header, this changes only the current row's split and ignores the selection.
// The owning group is needed too, both to set the key and to announce the change, so nothing
// happens if the split isn't found in the current program.
void SplitViewData::valueChanged(MvUi::Control* c) {
    Split* s = currentSplit();
    Group* g = groupOf(s);
    if (!s || !g) return;
    const int v = int(c->getValue());
    {
        Zelvic::Lock lock(editor.engine());
        switch (c->tag) {
            case 0:
                // The key is set through the group and not on the split itself, and the control
                // takes over the key the group returns.
                c->setValue(g->setSplitKey(*s, std::int8_t(v)));
                break;
            case 1: {
                const Bank& bank = editor.engine();
                const std::size_t waves = bank.waves().size();
                // The index is decoded as numItems lays it out: with 5 waves, 6 means matrix 1. A
                // value of -1, or one past both lists, leaves the split's source unchanged.
                if (v >= 0 && std::size_t(v) < waves)
                    s->setWave(*bank.waves()[std::size_t(v)]);
                else if (v >= 0 && std::size_t(v) - waves < bank.waveMatrices().size())
                    s->setWaveMatrix(*bank.waveMatrices()[std::size_t(v) - waves]);
                break;
            }
            case 3: {
                // A drag from no root at all starts at middle C.
                MvUi::Frame* f = currentRow->getFrame();
                const bool fromDrag = f && (f->getButtonState() & MvUi::kButtonsMask) == MvUi::kLButton;
                // Only a drag with just the left button held gets the fixed start; a root entered
                // otherwise is used as given. The control is set to 60 as well, so that it agrees
                // with the split.
                if (!s->hasRoot() && fromDrag) {
                    s->setRoot(60);
                    c->setValue(60);
                } else {
                    s->setRoot(std::uint8_t(v));
                }
                s->updateRootMode();
                break;
            }
            case 4:
                s->setFine(std::int8_t(v));
                s->updateRootMode();
                break;
            case 5:
                // Zero drops the split's own root, after which the root and fine controls are
                // reloaded because the values in effect may differ. Any other value writes the
                // split's root to its source, provided the split has one of its own.
                if (v == 0) {
                    s->clearOwnRoot();
                    controls.setValue(3, std::int8_t(s->root()));
                    controls.setValue(4, int(s->fine()));
                } else if (s->hasOwnRoot()) {
                    s->applyRootToSource();
                }
                break;
            case 6:
                s->sustainLoop = v - 1;
                break;
            case 7:
                s->releaseLoop = v - 1;
                break;
            default:
                break;
        }
        g->noteChange();
    }
    if (c->isDirty()) c->setDirty(false);
    c->invalidate();
    editor.notifyPending();
}

// Gives the shared header controls the group of the row that holds this pane. It is null if the
// parent isn't a GroupView, which makes currentGroup return null and valueChanged do nothing.
void* GroupControlPane::shownItem() const {
    auto* row = dynamic_cast<GroupView*>(getParent());
    return row ? row->item : nullptr;
}

void SplitView::drawProxy(MvUi::DrawContext& context, const MvUi::Rect& update) {
    SubItemView::drawProxy(context, update);
    // Drawn after the row's contents so that the drop marker lies on top of them.
    drawDropFocus(context);
}

// ---- Rows and panes ------------------------------------------------------------------

SplitPane::SplitPane(Editor& editor, MvUi::View* row)
    : SubItemPane(editor), group(static_cast<GroupView*>(row)->item) {}

// Rows point straight at splits in the group's array, so they have to be made anew when the split
// list changes; a kept row could refer to a split that has moved or gone.
void SplitPane::rebuild() {
    rebuildRows(editor, group->splits());
}

GroupView::GroupView(Editor& editor, Group* group) : ParentItemView(editor, group) {
    auto& context = editor.contexts.get<GroupListContext>(editor);
    // Each row gets its own light pane, but all of them wrap the one header object held in the
    // editor's group list context. This pane is added first, and onEvent counts on that when it
    // redraws children.front().
    addView(MvLib::makeRef<GroupControlPane>(context.header.get()).get());
    // A row without a group doesn't listen, because onEvent reads the item's splits before it
    // looks at the event.
    if (group) events_ = editor.listen([this](const Event& e) { onEvent(e); });
}

// Redraws the rows whose split uses the given wave or matrix. The item is compared with the
// split's source and with the wave shown; for a matrix split that is the wave of the cell at
// position 0, 0, so a change to another cell's wave alone redraws nothing here.
void GroupView::redrawSplitsOf(const void* item) {
    SplitPane* pane = subPane();
    if (!pane) return;
    for (auto& c : pane->children) {
        auto* row = static_cast<SplitView*>(c.get());
        const Split& s = *row->item;
        const void* shown = &s.wave();
        if (s.kind() == Split::KindMatrix) {
            const WaveMatrix& m = s.waveMatrix();
            const auto cell = m.cellIndexAt(0, 0);
            shown = &m.cell(cell.column, cell.row).wave();
        }
        if (shown == item || &s.source() == item) row->invalidate();
    }
}

// The subject's meaning depends on the event kind: the address of the split list, a group, a
// split, or a wave or matrix. It must therefore be compared as a plain address, and cast only
// after the kind and the range test have shown that it is one of this group's splits.
void GroupView::onEvent(const Event& e) {
    const auto& splits = item->splits();
    auto isOwnSplit = [&](const void* p) {
        return !splits.empty() && p >= static_cast<const void*>(splits.data()) &&
               p < static_cast<const void*>(splits.data() + splits.size());
    };
    switch (Edit(e.kind)) {
        case Edit::SplitList:
            if (e.subject != &splits) return;
            if (SplitPane* pane = subPane()) {
                pane->rebuild();
                // A rebuilt pane may hold a different number of rows, so this row is told to work
                // out its size again.
                pane->notify(this, MvUi::kMsgRecomputeSize);
            }
            return;
        case Edit::GroupContents:
        case Edit::GroupRangeParams:
            // A null subject isn't tied to one group, so each row redraws for it.
            if (!e.subject || e.subject == item) invalidate();
            return;
        case Edit::SplitContents:
            if (SplitPane* pane = subPane(); pane && isOwnSplit(e.subject))
                pane->redrawItem(static_cast<const Split*>(e.subject));
            return;
        case Edit::SplitWaveInfo:
        case Edit::WaveInfo:
            redrawSplitsOf(e.subject);
            return;
        case Edit::GroupMuteSolo:
            // Mute and solo show only in the header, so the split rows are left alone. There is no
            // subject test, so every group row refreshes its header, whichever group was changed.
            if (!children.empty()) children.front()->invalidate();
            return;
        default:
            if (e.kind == OutputsChangedKind && !children.empty()) children.front()->invalidate();
            return;
    }
}

GroupPane::GroupPane(Editor& editor) : DragSourceItemPane(editor), context(editor) {
    tag = int(MvPlug::fourCC("GRPP"));
    // The rows show the groups of the current program, so they are rebuilt both when the group
    // list or preview changes and when another program is selected. Changes within a group are
    // left to that group's own row.
    events_ = editor.listen([this](const Event& e) {
        if (e.kind == std::uint8_t(Edit::GroupList) || e.kind == std::uint8_t(Edit::Preview)) rebuild();
    });
    programs_ = editor.programs.listen([this](ProgramSelection&) { rebuild(); });
}

// The context's panes aren't among this pane's own children, so they are visited separately. The
// own children come first, and a true result from f ends the walk before the context's panes are
// reached.
bool GroupPane::forEachChild(const std::function<bool(MvUi::View*)>& f) {
    return DragSourceItemPane::forEachChild(f) || context.forEachPane(f);
}

}  // namespace KeyboardMapper

KeyboardMapper::GroupListContext::GroupListContext(Editor& editor) : ListContext(editor, kTypeName) {}
KeyboardMapper::GroupListContext::~GroupListContext() = default;

}  // namespace ZV::Ui
