/*
 * Shows the switcher of the current group in a grid of controls and offers each edit to every
 * selected group. Tags tie the parts together: the constructor hands them out, update() fills the
 * controls from the model by tag, and valueChanged() turns a tag back into a field, so the three
 * must agree on the numbers. Putting a switcher in or taking it out goes through SetSwitcher, an
 * undoable action that swaps under the engine lock, while single values are stored straight into
 * the existing switcher. Selection changes and GroupSwitch events lead back to update().
 */
#include "zelvic/ui/panes/mapper/SwitchingEditor.h"

#include "mvlib/Relaxed.h"
#include "mvui/controls/Button.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/view/Layout.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/model/Switcher.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/core/UiAction.h"
#include "zelvic/ui/core/ValueEdits.h"
#include "zelvic/ui/panes/ProxyControls.h"

namespace ZV::Ui::KeyboardMapper {

namespace {

constexpr const char16_t* kSourceTip =
    u"Switch source - modulator or external control/automation.\n - When active, group will trigger if the "
    u"source value is the low/high range.\n   Like the wave matrix trigger, this value is converted to a "
    u"0-127 range.\n   Thus a modulator value of zero translates to a trigger value of 63.";
constexpr const char16_t* kRandomTip =
    u"Random value range low / high - each note-on will generate a random number in the 0-1 range.\nThe "
    u"group will trigger if the value is equal or higher than 'low' treshold and lower than 'high'.\n(If "
    u"'high' is equal or less than 'low', the trigger check is deactivated)";
constexpr const char16_t* kTempoTip =
    u"BPM low/high range - The group will trigger if the host BPM is equal or higher than the 'low' "
    u"threshold, and lower than 'high'(If 'high' is equal or less than 'low', the trigger check is "
    u"deactivated)";
constexpr const char16_t* kSequenceTip =
    u"Sequence position / length -  The plug-in will keep an internal counter creating a consecutive "
    u"note-on sequence for each group,\nstarting at 1 and resetting at 'length'. The group will trigger if "
    u"the counter is equal to 'position'";
constexpr const char16_t* kKeyRangeTip =
    u"Keyboard range low/high - Defines the range of the keyboard to be used as trigger selectors for "
    u"'up', 'down' and 'last' key.";

// Puts another switcher (or none) into a group. Both directions are one
// exchange, so the switcher and the count alternate.
class SetSwitcher : public UiAction, public MvLib::ModCounted {
  public:
    // The action starts with a count one above the group's. With the group at 7 it carries 8;
    // apply leaves the group at 8 and the action at 7, and revert trades them back.
    SetSwitcher(Group* target, Switcher* replacement)
        : UiAction(Edit::GroupSwitch), target_(target), switcher_(replacement) {
        setModCount(target->modCount() + 1);
    }
    void apply(Editor& editor) override {
        target_->swapModCount(*this);
        exchange(editor);
    }
    // Runs the steps of apply in reverse order. No separate copy of the earlier state is needed,
    // because a second exchange undoes the first.
    void revert(Editor& editor) override {
        exchange(editor);
        target_->swapModCount(*this);
    }
    const char16_t* name() const override { return u"Set switcher"; }

  private:
    // The audio thread reads the switcher under the engine mutex; nothing is
    // freed while it is held, both objects stay referenced here.
    void exchange(Editor& editor) {
        // Taken before setSwitcher(), while the group still points to the outgoing switcher; null
        // when the group had none.
        MvLib::SharedRef<Switcher> old(target_->switcher());
        {
            Zelvic::Lock lock(editor.engine());
            target_->setSwitcher(switcher_.get());
        }
        // Keeps the outgoing switcher for the next exchange. After a removal the action holds the
        // removed object, so undo brings back that same switcher with its values, not a fresh one.
        switcher_ = std::move(old);
    }

    // A counted reference, so the action can still be reverted after the group has left its
    // program.
    MvLib::SharedRef<Group> target_;
    MvLib::SharedRef<Switcher> switcher_;
};

// The source menu spans the first row's two control columns.
MvUi::GridBagLayout* grid() {
    // Three columns by nine rows are 27 cells: eight labels, the source menu counted twice for its
    // span, fourteen edits, and the last row's menu and two buttons. Another control needs another
    // cell here.
    auto* g = new MvUi::GridBagLayout(3, 9, MvUi::Point(5, 5));
    g->setExtent(1, 0, 2, 1);
    return g;
}

}  // namespace

// The order of the calls below is the order on screen, row by row, so inserting or moving one
// shifts those after it. Tags are independent of that order.
SwitchingEditor::SwitchingEditor(PluginUi& ui)
    : MvUi::ViewPane(grid(), 2), Controls(&ui, kControls), ui_(ui), notes_(ui.engine()) {
    setId("switching-editor");
    setStyleClass("control-panel");
    // Each control is registered twice: with Controls, which update() uses to reach it by tag, and
    // with the pane as a view to be laid out.
    auto control = [&](MvUi::Control* c, const char* id, const char16_t* tip) {
        c->setId(id);
        if (tip) c->setTooltip(tip);
        Controls::add(c);
        addView(c);
        return c;
    };
    auto label = [&](const char16_t* text) { addView(MvUi::TextLabel::create(text).get()); };
    auto edit = [&](int tag, const char* id, const char16_t* tip) {
        auto e = ProxyAwareSlidingTextEdit::create(this, tag, u"", 3);
        control(e.get(), id, tip);
        return static_cast<MvUi::SlidingTextEdit*>(e.get());
    };
    auto keyEdit = [&](int tag, const char* id, const char16_t* tip) {
        auto e = MIDIValueEdit<1>::create(this, tag, 3);
        control(e.get(), id, tip);
        MvUi::SlidingTextEdit* s = e.get();
        // Comes before the two wrappers below: they capture the formatter and parser in place at
        // this point and hand every set key on to them.
        setupOptionalKeyEdit(s, notes_);
        // An unset key reads as no text, and no text unsets it.
        s->valueFormatter = [f = s->valueFormatter](double v, std::u16string& text) {
            if (v < 0) {
                text.clear();
                return true;
            }
            // The test of f matters because calling an empty std::function throws; without a
            // formatter this reports failure instead.
            return f && f(v, text);
        };
        s->valueParser = [p = s->valueParser](const std::u16string& text, double& v) {
            if (text.empty()) {
                v = -1;
                return true;
            }
            return p && p(text, v);
        };
    };
    MvUi::SlidingTextEdit* e = nullptr;
    label(u"Source");
    control(SourceMenu::create(this, 2, 10, false).get(), "switch-source-menu", kSourceTip);
    label(u"Range");
    setupIntEdit(e = edit(4, "switch-range-low", kSourceTip), 0, 127, 0);
    setupIntEdit(e = edit(5, "switch-range-high", kSourceTip), 0, 127, 0);
    label(u"Random");
    setupFloatEdit(e = edit(6, "switch-random-low", kRandomTip), 0, 0, 1);
    setupFloatEdit(e = edit(7, "switch-random-high", kRandomTip), 0, 0, 1);
    label(u"BPM");
    setupFloatEdit(e = edit(8, "switch-bpm-low", kTempoTip), 0, 0, 500);
    setupFloatEdit(e = edit(9, "switch-bpm-high", kTempoTip), 0, 0, 500);
    label(u"Seq/R");
    // Position comes first on screen but has the higher tag: 11 is the position, 10 the length.
    setupInt32Edit(e = edit(11, "switch-seq-low", kSequenceTip), 0, 100, 0);
    setupInt32Edit(e = edit(10, "switch-seq-high", kSequenceTip), 0, 100, 0);
    label(u"Key lo/hi");
    keyEdit(12, "switch-key-low", kKeyRangeTip);
    keyEdit(13, "switch-key-high", kKeyRangeTip);
    label(u"Down/up");
    keyEdit(14, "switch-key-down", u"Group will trigger if the key is currently depressed.");
    keyEdit(15, "switch-key-up", u"Group will trigger if the key is currently not depressed.");
    label(u"Last/prev");
    keyEdit(16, "switch-key-last",
            u"Group will trigger if the key was the last depressed key in the region defined by key "
            u"'low'/'high'.");
    keyEdit(17, "switch-key-prev", u"Group will trigger if the key was the last previously depressed key.");
    control(RRSourceMenu::create(this, 3).get(), "switch-rr-src", u"Key switch round robin counter source");
    control(MvUi::TextToggleButton::create(this, 0, u"Enable").get(), "switch-enable", nullptr);
    control(MvUi::TextToggleButton::create(this, 1, u"Remove").get(), "switch-remove", nullptr);

    groups_ = ui.groups.listen([this](GroupSelection&) { update(); });
    // SetSwitcher carries this same edit kind. Other kinds are ignored, so unrelated edits do not
    // refill the controls.
    events_ = ui.listen([this](const Event& ev) {
        if (ev.kind == std::uint8_t(Edit::GroupSwitch)) update();
    });
    // The subscriptions only tell of later changes, so the first state is read here, once all
    // controls exist.
    update();
}

// Both listeners capture this, so they are dropped before any other part of the editor is torn
// down.
SwitchingEditor::~SwitchingEditor() {
    events_ = {};
    groups_ = {};
}

// Shows the current group only, even when several are selected. No group, no switcher and a
// disabled switcher all show Enable as off.
void SwitchingEditor::update() {
    const Group* g = ui_.groups.empty() ? nullptr : ui_.groups.currentElement();
    const Switcher* s = g ? g->switcher() : nullptr;
    // Remove needs just a switcher, so a disabled one can still be taken out; the value controls
    // also need it enabled.
    setEnabledTag(1, s != nullptr);
    const bool on = s && s->enabled;
    setEnabledRange(2, kControls, on);
    setValue(0, on ? 1 : 0);
    // Without an enabled switcher the value controls are left as they were, greyed out with their
    // last contents.
    if (!on) return;
    setValue(2, int(SourceMenu::sourceToMenuIndex(s->source)));
    setValue(3, int(s->roundRobinSource));
    setValue(4, int(s->rangeLo));
    setValue(5, int(s->rangeHi));
    setValue(6, s->randLo);
    setValue(7, s->randHi);
    setValue(8, s->bpmLo);
    setValue(9, s->bpmHi);
    setValue(10, s->seqLength);
    setValue(11, s->seqPos);
    // The order must follow tags 12 to 17. An unset key stays -1 through the cast to int, which
    // the key edits show as no text.
    const std::int8_t keys[] = {s->keyLo, s->keyHi, s->keyDown, s->keyUp, s->keyLast, s->keyPrev};
    for (int i = 0; i < 6; ++i) setValue(12 + i, int(keys[i]));
}

// Applies one control's value to the selected groups, each judged by its own state. If one of two
// groups lacks a switcher, Enable gives it a new one through an action and only sets the flag in
// the other.
void SwitchingEditor::valueChanged(MvUi::Control* c) {
    if (!c) return;
    const int tag = c->tag & 0xFFFF;
    const double v = c->getValue();
    // A copy: performing an action may tell the selection's listeners.
    std::vector<Group*> targets;
    for (const auto& ref : ui_.groups.selected()) targets.push_back(&*ref);
    for (Group* g : targets) {
        Switcher* s = g->switcher();
        if (tag == 0) {
            if (!s && v != 0) {
                // The temporary reference lives to the end of this statement, by which time the
                // action holds its own.
                auto a = UiActionRef::adopt(new SetSwitcher(g, MvLib::makeRef<Switcher>().get()));
                ui_.perform(a.get());
            } else if (s) {
                // Switching off keeps the switcher and its values for later; only Remove takes it
                // out of the group.
                MvLib::relaxedStore(s->enabled, v != 0);
            }
            continue;
        }
        if (tag == 1) {
            if (s && v != 0) {
                auto a = UiActionRef::adopt(new SetSwitcher(g, nullptr));
                ui_.perform(a.get());
            }
            continue;
        }
        // The controls follow the current group, so other selected groups may have no switcher;
        // they are skipped, not given one.
        if (!s) continue;
        // Used only for the range and key fields, whose values fit: 0 to 127, or -1 for an unset
        // key. Tempo and sequence values take v itself, since 300 would not fit in eight bits.
        const auto i8 = std::int8_t(int(v));
        switch (tag) {
            case 2:
                // The menu's order is not the model's numbering; this is the counterpart of
                // sourceToMenuIndex() in update().
                MvLib::relaxedStore(s->source, SourceMenu::menuToSourceIndex(std::uint16_t(int(v))));
                break;
            case 3:
                MvLib::relaxedStore(s->roundRobinSource, RoundRobinSource(int(v)));
                break;
            case 4:
                MvLib::relaxedStore(s->rangeLo, i8);
                break;
            case 5:
                MvLib::relaxedStore(s->rangeHi, i8);
                break;
            case 6:
                MvLib::relaxedStore(s->randLo, float(v));
                break;
            case 7:
                MvLib::relaxedStore(s->randHi, float(v));
                break;
            case 8:
                MvLib::relaxedStore(s->bpmLo, float(v));
                break;
            case 9:
                MvLib::relaxedStore(s->bpmHi, float(v));
                break;
            case 10:
                MvLib::relaxedStore(s->seqLength, int(v));
                break;
            case 11:
                MvLib::relaxedStore(s->seqPos, int(v));
                break;
            case 12:
                MvLib::relaxedStore(s->keyLo, i8);
                break;
            case 13:
                MvLib::relaxedStore(s->keyHi, i8);
                break;
            case 14:
                MvLib::relaxedStore(s->keyDown, i8);
                break;
            case 15:
                MvLib::relaxedStore(s->keyUp, i8);
                break;
            case 16:
                MvLib::relaxedStore(s->keyLast, i8);
                break;
            case 17:
                MvLib::relaxedStore(s->keyPrev, i8);
                break;
            default:
                break;
        }
    }
    // Setting the flag of an existing switcher performs no action, so the value controls are
    // enabled or greyed out from here.
    if (tag == 0) update();
}

// Value edits are announced as GroupSwitch. Enable and Remove, and a null control, are left
// unspecified, as those two buttons change the switcher through SetSwitcher.
void SwitchingEditor::beginEdit(MvUi::Control* c) {
    const int tag = c ? c->tag & 0xFFFF : 0;
    static_cast<Editor&>(ui_).beginEdit(tag > 1 ? Edit::GroupSwitch : Edit::Unspecified);
}

void SwitchingEditor::endEdit(MvUi::Control*) {
    static_cast<Editor&>(ui_).endEdit();
}

}  // namespace ZV::Ui::KeyboardMapper
