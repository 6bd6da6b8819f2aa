/*
 * Builds the mapper tab's view tree once, in the constructor, then keeps its controls in step with
 * the engine's settings and the current program and slot. User changes pass through beginEdit,
 * valueChanged and endEdit to the program, the selections, the settings or the flags kept here.
 * Changes from elsewhere come in through three subscriptions and lead to update, followSlot,
 * followLayout or a redraw. The drop toggles are held here and copied to the map, so passToggles
 * must run after a change for the map to see it.
 */
#include "zelvic/ui/panes/mapper/KeyboardMapperPane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "mvlib/Path.h"
#include "mvlib/Relaxed.h"
#include "mvui/controls/Button.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/panes/SplitPane.h"
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/commands/CommandMenus.h"
#include "zelvic/ui/core/Adopt.h"
#include "zelvic/ui/core/ValueEdits.h"
#include "zelvic/ui/dialogs/AutoMapDialog.h"
#include "zelvic/ui/panes/ProxyControls.h"
#include "zelvic/ui/panes/ZoomPane.h"
#include "zelvic/ui/panes/mapper/GroupExtraControls.h"
#include "zelvic/ui/panes/mapper/GroupSettingMenus.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"
#include "zelvic/ui/panes/mapper/SwitchingEditor.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;
using Toggle = MvUi::_Toggle<MvUi::_BitmapButton>;

MvUi::FlowLayout* row() {
    return MvUi::FlowLayout::create(9, Point(5, 5), 5);
}

// Takes the row's free width by its weight.
class WidthSpacer : public MvUi::View {
  public:
    WidthSpacer() { setWeight(3); }
    int getExpandFlags() override { return 1; }
    Point& getPreferredSize(Point& out) override { return out = Point(1, 1); }
};

// The program row: at the smallest editor size it is wider than the pane,
// and the spacer alone would go below nothing and pull the last two buttons
// back over the row. There the gaps narrow first, then the program box.
class ProgramRowLayout : public MvUi::FlowLayout {
  public:
    ProgramRowLayout() : FlowLayout(9, Point(5, 5), 5) {}
    // The stock flow runs first, and its result stands when the wanted width fits. Otherwise the
    // shown views are placed again from left to right: top and bottom stay as the flow set them, x
    // and width are rewritten.
    void layout(MvUi::ViewContainer* row, Child first, Child end) override {
        FlowLayout::layout(row, first, end);
        Point wanted;
        getPreferredSize(wanted, row, first, end);
        double over = wanted.x - row->viewRect.getWidth();
        std::vector<MvUi::View*> shown;
        for (Child it = first; it != end; ++it)
            if ((*it)->isShown()) shown.push_back(it->get());
        if (over <= 0 || shown.size() < 2) return;
        // The separators' text overhangs them: the gaps beside them stay.
        auto besideSeparator = [&](std::size_t gapIndex) {
            return dynamic_cast<Separator*>(shown[gapIndex]) || dynamic_cast<Separator*>(shown[gapIndex + 1]);
        };
        double narrowing = 0;
        for (std::size_t i = 0; i + 1 < shown.size(); ++i) narrowing += besideSeparator(i) ? 0 : 1;
        // The shortfall is shared among the gaps that may shrink, rounded up, with a floor of 2.
        // With spacing 5, 12 units over and 10 such gaps, each loses ceil(1.2) = 2 and becomes 3;
        // at 60 over the result would be -1, so 2 is used. With no such gap the division is
        // skipped.
        const double gap =
            narrowing ? std::min(spacing, std::max(2.0, spacing - std::ceil(over / narrowing))) : spacing;
        auto gapAfter = [&](std::size_t i) {
            return i + 1 < shown.size() ? (besideSeparator(i) ? spacing : gap) : 0.0;
        };
        std::vector<double> widths;
        double total = 2 * margins.x;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            MvUi::View* v = shown[i];
            double w = v->viewRect.getWidth();
            if (dynamic_cast<WidthSpacer*>(v)) {
                w = 1;
            } else if (dynamic_cast<Separator*>(v)) {
                // The flow gave them a share of the shortfall too, which left
                // them no room to draw in.
                Point preferred;
                w = v->getPreferredSize(preferred).x;
            }
            // A negative width would move the following views back over this one, so it counts as
            // zero.
            widths.push_back(std::max(0.0, w));
            total += widths.back() + gapAfter(i);
        }
        over = total - row->viewRect.getWidth();
        double x = margins.x + offset.x;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            MvUi::View* v = shown[i];
            const MvUi::Rect r = v->viewRect;
            double w = widths[i];
            // Other kinds of view may carry the same tag, hence the type check. The box gives up
            // at most half its width: at 120 wide and 35.2 over it loses 36 and ends at 84, while
            // at 80 over it loses 60 and 20 stay uncovered.
            if (over > 0 && v->tag == KeyboardMapperPane::kProgram && dynamic_cast<MvUi::ComboBox*>(v)) {
                const double cut = std::min(std::ceil(over), std::floor(w / 2));
                w -= cut;
                over -= cut;
            }
            v->setViewSize(MvUi::Rect(x, r.top, x + w, r.bottom), true, true);
            x += w + gapAfter(i);
        }
    }
};

// These three are compared with the flag of a SettingChangedKind event in onEvent; other flags are
// ignored there.
constexpr int kSettingForceFixed = 22;
constexpr int kSettingProgramNumbers = 34;
constexpr int kSettingAutoRemap = 52;

}  // namespace

// The order of the body matters: followSlot, followLayout and update use map_, extra_ and groups_
// without a null check, so they run after the views have been made.
KeyboardMapperPane::KeyboardMapperPane(PluginUi& ui)
    : EditorPane(&ui, kTagCount, MvUi::StackLayout::create(9, Point(5, 5), 5), 3),
      ui_(ui),
      notes_(ui.engine()),
      forceFixed_(ui.engine().settings().forceFixedKeyMapping),
      remap_(ui.engine().settings().autoRemapOnDrop) {
    setId("keymap-editor");
    tag = int(MvPlug::fourCC("KMPE"));
    setSavesState(true);

    auto* controls = adopt(this, new MvUi::ViewPane(new ProgramRowLayout, 1));
    controls->setId("program-controls");
    controls->setStyleClass("control-panel");
    auto menu = makeGroupMenu(&ui);
    menu->setId("group-menu");
    groupMenu_ = adopt(controls, menu);

    auto toggle = [&](int t, const char* id, const char16_t* tip) {
        auto* c = add(adopt(controls, Toggle::create(this, t)));
        c->setId(id);
        if (tip) c->setTooltip(tip);
        return c;
    };
    auto label = [&](const char16_t* text) { adopt(controls, MvUi::TextLabel::create(text)); };
    auto separator = [&](const char16_t* text) { adopt(controls, Separator::create(text)); };
    toggle(kForceFixed, "map-force-fixed",
           u"Toggles root-key based / fixed key mapping.\n Off - Samples dropped are laid out using root key "
           u"info\n       to determine splits and order\n On -  Root keys are ignored and all samples are "
           u"place at\n       equidistant ranges\n(Drag modifier : ALT)");
    toggle(
        kVelocityLayers, "map-velocity",
        u"Map dropped samples as velocity layers. If root key info is enabled\nsamples will be partitioned "
        u"into both velocity and key range, if not\nall samples are placed in one single velocity layer "
        u"set.\n(Drag modifier : CTRL)");
    toggle(kHighToLow, "map-high-to-low",
           u"Toggle if dropped sample order is interpreted as ranging from low velocity\nto high or vice "
           u"versa");
    toggle(kAutoRemap, "map-autoremap", u"Open token based remap dialog on sample drag");

    label(u"Slot");
    auto* slot =
        add(adopt(controls, new MvUi::ComboBox(this, this, kSlot, 1, MvUi::ParamDisplay::kComboBit)));
    slot->setId("keymapper-program-slot");
    slot->setTooltip(u"Program slot");
    label(u"Program");
    programBox_ = add(adopt(controls, new MvUi::ComboBox(this, this, kProgram, 12, 0)));
    programBox_->setId("keymapper-program");
    programBox_->setTooltip(u"Assigned Program");
    // The typed name becomes a file name through setItemText, so characters a file name cannot
    // hold are kept out while typing.
    programBox_->charFilter = [](char16_t c) { return MvLib::FS::isValidNameChar(c); };

    label(u"Bounds");
    auto edit = [&](int t, bool key, const char* id, const char16_t* tip) {
        MvUi::SlidingTextEdit* e =
            key ? static_cast<MvUi::SlidingTextEdit*>(adopt(controls, MIDIValueEdit<1>::create(this, t, 3)))
                : adopt(controls, MIDIValueEdit<0>::create(this, t, 3));
        e->setId(id);
        e->setTooltip(tip);
        add(static_cast<MvUi::Control*>(e));
        if (key)
            setupKeyEdit(e, notes_);
        else
            setupMidiValueEdit(e);
    };
    edit(kLowKey, true, "program-low-key", u"Lowest MIDI key the program responds to");
    separator(u"-");
    edit(kHighKey, true, "program-high-key", u"Highest MIDI key the program responds to");
    separator(u"|");
    edit(kLowVelocity, false, "program-low-vel", u"Lowest MIDI velocity the program responds to");
    separator(u"-");
    edit(kHighVelocity, false, "program-high-vel", u"Highest MIDI velocity the program responds to");
    label(u"Int");
    auto* interpolation = add(adopt(controls, InterpolationMenu::create(this, kInterpolation)));
    interpolation->setId("program-interpolation");
    interpolation->setTooltip(KeyboardMapper::GroupSettings::kInterpolationTip);
    adopt(controls, new WidthSpacer);
    toggle(kGrid, "grid-on-off", u"Key / velocity grid overlay");
    auto* sw = add(adopt(controls, new MvUi::TextToggleButton(this, kSwitch, u"Switch")));
    sw->setId("key-switch-button");

    auto* left = new MvUi::ViewPane(row(), 3);
    left->setId("keymap-editor-panel");
    // The local reference keeps the map alive while the panes around it are built; map_ is a plain
    // pointer and owns nothing.
    auto map = MvLib::makeRef<KeyboardMapper::MapView>(ui, this);
    map_ = map.get();
    auto* scroll = adopt(left, ZoomScrollPane::create(map_));
    scroll->tag = int(MvPlug::fourCC("KMSC"));
    scroll->setSavesState(true);
    // Shown by the "Switch" toggle.
    switching_ = adopt(left, new KeyboardMapper::SwitchingEditor(ui));
    switching_->setVisible(false);

    auto pane = MvLib::makeRef<KeyboardMapper::GroupPane>(ui);
    groups_ = pane.get();
    auto* list = new KeyboardMapper::GroupList(pane);
    auto* split = adopt(this, MvUi::SplitPane::create(left, list, 0.6));
    left->release();
    list->release();
    split->tag = int(MvPlug::fourCC("KMSP"));
    split->setSavesState(true);

    // The group play settings' row.
    extra_ = adopt(this, new KeyboardMapper::GroupExtraControls(ui));

    programs_ = ui.programs.listen([this](ProgramSelection&) { update(); });
    slots_ = ui.slots.listen([this](SlotSelection&) { followSlot(); });
    // A drop with remapping asks about the first dropped item's name and
    // lays out only what the drop made.
    map_->autoMapDropped = [this](const KeyboardMapper::DroppedSplits& made) { autoMapDrop(ui_, made); };
    // A right click on a split opens the shell's split menu at that point.
    map_->showSplitMenu = [this](int key, int velocity) {
        ui_.showSplitMenu(std::uint8_t(key), std::uint8_t(velocity));
    };
    followSlot();
    events_ = ui.listen([this](const Event& e) { onEvent(e); });
    programBox_->digits = ui.engine().settings().showProgramNumbers ? 3 : 0;
    followLayout();
    update();
    // update has just set the toggle from grid_, which is still false. With the setting on, this
    // call therefore changes the value and runs valueChanged; with it off nothing is reported.
    setValueAndNotify(kGrid, ui.engine().settings().showKeymapperGrid ? 1 : 0);
    // Notified only when it differs: the flag follows the setting either way.
    grid_ = ui.engine().settings().showKeymapperGrid;
}

// The callbacks capture this. In plain member order notes_ and text_ would be destroyed before the
// subscriptions, so these are ended first.
KeyboardMapperPane::~KeyboardMapperPane() {
    events_ = {};
    slots_ = {};
    programs_ = {};
}

KeyboardMapperPane* KeyboardMapperPane::of(MvUi::View* view) {
    for (MvUi::View* v = view; v; v = v->getParent())
        if (auto* pane = dynamic_cast<KeyboardMapperPane*>(v)) return pane;
    return nullptr;
}

// Without a real slot the record keeps its defaults, which resets the map instead of leaving the
// last slot's channel on it. An unchanged record returns early and saves a redraw.
void KeyboardMapperPane::followSlot() {
    const ProgramSlot* slot = ui_.currentSlot;
    KeyboardMapper::MidiChannelRecord midi;
    if (slot && slot != &ProgramSlot::none()) {
        midi.channel = slot->channel;
        midi.transpose = std::int8_t(std::int32_t(slot->transpose));
    }
    if (midi.channel == map_->midi.channel && midi.transpose == map_->midi.transpose) return;
    map_->midi = midi;
    map_->invalidate();
}

// Reads the controls and not the remembered flags, so that the temporary state set by
// applyDragModifiers reaches the map. High-to-low has no flag in this class, just its control.
// Remapping comes from remap_, and a control that cannot be found counts as off.
void KeyboardMapperPane::passToggles() {
    auto on = [this](int t) {
        MvUi::Control* c = control(t);
        return c && c->getValue() != 0;
    };
    map_->toggles.forceFixed = on(kForceFixed);
    map_->toggles.velocity = on(kVelocityLayers);
    map_->toggles.highToLow = on(kHighToLow);
    map_->toggles.autoRemap = remap_;
}

// The group play settings show in one place at a time: the extra row in the small layout, the
// group headers in the large one. showExtraControls reads the same largeLayout flag, so both
// change together.
void KeyboardMapperPane::followLayout() {
    extra_->setVisible(!ui_.largeLayout);
    groups_->context.header->showExtraControls();
}

// The slot and program boxes depend on the slot alone and are switched after setEnabled, so a slot
// without a program can still be given one. With no real program the range edits are disabled and
// not refilled.
void KeyboardMapperPane::update() {
    Program* program = ui_.currentProgram;
    const bool real = program && program != &Program::none();
    setEnabled(real);
    if (ui_.currentSlot && ui_.currentSlot != &ProgramSlot::none()) {
        setEnabledTag(kSlot, true);
        setEnabledTag(kProgram, true);
        setValue(kSlot, ui_.slots.current);
        setValue(kProgram, ui_.programs.current);
        // A renamed program keeps its index, so the box is redrawn even when its value has not
        // changed.
        if (auto* c = control(kProgram)) c->invalidate();
    } else {
        // Enabled one by one above: switching all off skips them when all were off.
        setEnabledTag(kSlot, false);
        setEnabledTag(kProgram, false);
    }
    if (real) {
        setValue(kLowKey, int(program->range.lowKey));
        setValue(kHighKey, int(program->range.highKey));
        setValue(kLowVelocity, int(program->range.lowVelocity));
        setValue(kHighVelocity, int(program->range.highVelocity));
        setValue(kInterpolation, int(program->interpolation));
    }
    syncToggles();
}

// kHighToLow is left alone, as no flag remembers it. The map gets its copy at the end because
// these silent changes do not pass through valueChanged.
void KeyboardMapperPane::syncToggles() {
    setValue(kForceFixed, forceFixed_);
    setValue(kVelocityLayers, velocityLayers_);
    setValue(kAutoRemap, remap_);
    setValue(kGrid, grid_);
    passToggles();
}

// Starting from the remembered flags makes a released key undo its effect; the flags themselves
// are not touched. Alt inverts the engine's setting, not forceFixed_: with the setting off,
// holding it shows fixed mapping even if the toggle was already on.
void KeyboardMapperPane::applyDragModifiers(int modifiers) {
    syncToggles();
    if (modifiers & 8) setValue(kVelocityLayers, 1);
    if (modifiers & 2) setValue(kForceFixed, !ui_.engine().settings().forceFixedKeyMapping);
    passToggles();
}

void KeyboardMapperPane::onEvent(const Event& e) {
    Settings& s = ui_.engine().settings();
    switch (e.kind) {
        case std::uint8_t(Edit::ProgramContents):
            update();
            return;
        case std::uint8_t(Edit::SlotContents):
            followSlot();
            return;
        case kEventLayoutChanged:
            followLayout();
            return;
        case SettingChangedKind:
            if (e.flag == kSettingForceFixed) {
                // A changed setting replaces the choice made on the toggle. A click on the toggle
                // goes to forceFixed_ alone and leaves the setting as it is.
                forceFixed_ = s.forceFixedKeyMapping;
                update();
            } else if (e.flag == kSettingProgramNumbers) {
                programBox_->digits = s.showProgramNumbers ? 3 : 0;
                programBox_->invalidate();
            } else if (e.flag == kSettingAutoRemap) {
                remap_ = s.autoRemapOnDrop;
                update();
            }
            return;
        default:
            return;
    }
}

void KeyboardMapperPane::valueChanged(MvUi::Control* c) {
    if (!c) return;
    const double v = c->getValue();
    const bool on = v != 0;
    Settings& s = ui_.engine().settings();
    Program* program = ui_.currentProgram ? ui_.currentProgram : &Program::none();
    auto store = [&](auto& field) {
        MvLib::relaxedStore(field, static_cast<std::remove_reference_t<decltype(field)>>(int(v)));
    };
    switch (c->tag & 0xFFFF) {
        case kForceFixed:
            forceFixed_ = on;
            passToggles();
            return;
        case kVelocityLayers:
            velocityLayers_ = on;
            passToggles();
            return;
        case kHighToLow:
            passToggles();
            return;
        case kAutoRemap:
            remap_ = on;
            s.autoRemapOnDrop = on;
            passToggles();
            return;
        case kSlot:
            ui_.slots.select(int(v), true);
            return;
        case kProgram:
            ui_.programs.select(int(v), true);
            return;
        case kLowKey:
            store(program->range.lowKey);
            return;
        case kHighKey:
            store(program->range.highKey);
            return;
        case kLowVelocity:
            store(program->range.lowVelocity);
            return;
        case kHighVelocity:
            store(program->range.highVelocity);
            return;
        case kInterpolation:
            store(program->interpolation);
            return;
        case kSwitch:
            switching_->setVisible(on);
            switching_->notify(nullptr, MvUi::kMsgRecomputeSize);
            // The panel lays its children out again when it next draws.
            if (MvUi::View* panel = switching_->getParent()) panel->invalidate();
            return;
        case kGrid:
            grid_ = on;
            s.showKeymapperGrid = on;
            invalidate();
            return;
        default:
            return;
    }
}

// The edit kind says what is about to change. Picking a program changes what the slot holds, so it
// counts as slot contents; choosing a slot or showing the switching editor is unspecified. A null
// control falls to tag 0 and so to program contents. endEdit closes the edit.
void KeyboardMapperPane::beginEdit(MvUi::Control* c) {
    const int t = c ? c->tag & 0xFFFF : 0;
    static_cast<Editor&>(ui_).beginEdit(t == kSlot || t == kSwitch ? Edit::Unspecified
                                        : t == kProgram            ? Edit::SlotContents
                                                                   : Edit::ProgramContents);
}

void KeyboardMapperPane::endEdit(MvUi::Control*) {
    static_cast<Editor&>(ui_).endEdit();
}

int KeyboardMapperPane::numItems(MvUi::ComboBox& box) {
    if (box.tag == kSlot) {
        Performance* p = ui_.performances.empty() ? nullptr : ui_.performances.currentElement();
        return p ? int(p->slots().size()) : 0;
    }
    if (box.tag == kProgram) return int(ui_.engine().programs().size());
    return 0;
}

// The result is a reference, so built text lives in text_ and lasts until the next call; a
// program's name is returned from the program itself. Slots count from one with two digits: index
// 0 gives 01, index 11 gives 12. A program index out of range gives the none program's name.
const std::u16string& KeyboardMapperPane::getItemText(int index, MvUi::ComboBox& box) {
    text_.clear();
    if (box.tag == kSlot) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d", index + 1);
        for (const char* p = buf; *p; ++p) text_ += char16_t(*p);
    } else if (box.tag == kProgram) {
        const auto& programs = ui_.engine().programs();
        return index >= 0 && std::size_t(index) < programs.size() ? programs[std::size_t(index)]->name
                                                                  : Program::none().name;
    }
    return text_;
}

void KeyboardMapperPane::setItemText(int index, const std::u16string& text, MvUi::ComboBox& box) {
    if (box.tag != kProgram) return;
    auto& programs = ui_.engine().programs();
    Program* p = index >= 0 && std::size_t(index) < programs.size() ? programs[std::size_t(index)].get()
                                                                    : &Program::none();
    // The exit for an unchanged name matters: the uniqueness search below runs over the whole
    // list, this program included, and would meet its own name there.
    if (p == &Program::none() || text == p->name) return;
    // The name becomes a file name: these would name the folder or none.
    if (text.empty() || text == u"." || text == u"..") return;
    Editor::ChangeScope scope(ui_, Edit::ProgramContents);
    p->name = makeUniqueName(text, programs.begin(), programs.end());
    p->syncPathToName();
}

int KeyboardMapperPane::onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) {
    const int r = EditorPane::onMouseDown(where, buttons);
    // A result below 2 means no child took the press; GroupPane returns at least 2 after opening
    // its own menu. popup is given frame coordinates, hence the conversion.
    if (r < 2 && (buttons & MvUi::kButtonsMask) == MvUi::kRButton && frame && groupMenu_) {
        Point p;
        localToFrame(p, where);
        groupMenu_->popup(frame, p);
    }
    return r;
}

int KeyboardMapperPane::onKeyDown(const MvUi::KeyCode& key) {
    if (key.virtualKey == MvUi::kVKeyDelete) {
        ui_.deleteGroups();
        return 1;
    }
    // Character 65 is the letter A. The modifiers must equal 8 exactly, so a further modifier
    // leaves the key unhandled, which -1 reports.
    if (key.character == 65 && key.virtualKey == 0 && key.modifiers == 8) {
        ui_.groups.selectAll();
        return 1;
    }
    return -1;
}

void KeyboardMapperPane::saveState(MvUi::ViewState& state) {
    // restoreState depends on this order: the first three places match tags 0 to 2, the others do
    // not follow the tag numbers. A new value belongs at the end, or stored states would be read
    // into the wrong toggles.
    int* out = state.allocate(tag, 6);
    const int tags[] = {kForceFixed, kVelocityLayers, kHighToLow, kSwitch, kGrid, kAutoRemap};
    for (int i = 0; i < 6; ++i) {
        MvUi::Control* c = control(tags[i]);
        out[i] = c ? int(c->getValue()) : 0;
    }
}

void KeyboardMapperPane::restoreState(const MvUi::ViewState& state) {
    const int* first = nullptr;
    const int* end = nullptr;
    // Shorter states are accepted as long as the first three values are there. With four stored
    // values the Switch toggle is restored too, while grid and remapping stay as they are.
    if (!state.find(tag, first, end) || end - first < 3) return;
    // These are set silently, and passToggles at the end hands them to the map. The further ones
    // are reported, because valueChanged must show the switching editor and update grid_, remap_
    // and the settings.
    for (int i = 0; i < 3; ++i) setValue(i, first[i] != 0 ? 1 : 0);
    const int further[] = {kSwitch, kGrid, kAutoRemap};
    for (int i = 0; i < 3 && first + 3 + i < end; ++i)
        setValueAndNotify(further[i], first[3 + i] != 0 ? 1 : 0);
    passToggles();
}

}  // namespace ZV::Ui
