/*
 * Builds the rows of the group list and of the splits under them. The controls are shared: they
 * are attached to one row at a time, loadItem fills them from that row's item, and valueChanged
 * writes changes back. Header edits go to the selected groups, apart from expand, mute and solo,
 * while split edits go to the row's own split. Rows hold plain pointers to model objects, so list
 * changes arrive as editor events and cause a rebuild. GroupPane holds the context with the shared
 * panes and removes its rows before that context goes.
 */
#include "zelvic/ui/panes/mapper/MapperRows.h"

#include <algorithm>
#include <cstring>

#include "mvlib/Relaxed.h"
#include "mvlib/Text.h"
#include "mvui/controls/Button.h"
#include "mvui/controls/ParamDisplay.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/model/WaveMatrix.h"
#include "zelvic/ui/DropLoading.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/commands/MuteSolo.h"
#include "zelvic/ui/dialogs/ProgressScreen.h"
#include "zelvic/ui/panes/mapper/GroupSettingMenus.h"

namespace ZV::Ui {

namespace KeyboardMapper {

namespace {

using Toggle = MvUi::_Toggle<MvUi::_BitmapButton>;
using namespace GroupSettings;

// The wave whose loops a split row lists: none for a matrix split.
const MvPlug::Wave& shownWave(const Split& s) {
    return s.kind() == Split::KindWave ? s.wave() : MvPlug::Wave::none();
}

// Key names and values up to "-127" in the skin's font: narrower edits cut them.
constexpr int kValueWidth = 4;

// A fixed gap between the expand switch and the mute button.
class Gap : public MvUi::View {
  public:
    MvUi::Point& getPreferredSize(MvUi::Point& out) override { return out = MvUi::Point(4, 1); }
};

}  // namespace

// ---- Group headers -----------------------------------------------------------------

namespace {

// The header's controls in one line; while wrapping, the play settings go
// on a second line that starts under the name.
class GroupRowLayout : public MvUi::FlowLayout {
    using Point = MvUi::Point;

  public:
    GroupRowLayout() : FlowLayout(9, MvUi::Point(5, 5), 5) {}

    // Both lines are measured alone, and each height includes the top and bottom margins, so one
    // pair is taken off and one spacing added. With margins and spacing of 5, lines of 400 x 30
    // and 300 x 28 and an indent of 60 give max(400, 360) = 400 wide and 30 + 28 - 10 + 5 = 53
    // high.
    Point& getPreferredSize(Point& out, MvUi::ViewContainer* container, Child first, Child end) override {
        if (!wraps(first, end)) return FlowLayout::getPreferredSize(out, container, first, end);
        Point one, two;
        FlowLayout::getPreferredSize(one, nullptr, first, first + secondLine);
        FlowLayout::getPreferredSize(two, nullptr, first + secondLine, end);
        out = Point(std::max(one.x, indent(first) + two.x), one.y + two.y - 2 * margins.y + spacing);
        // The lines were measured without a container, so the background's minimum size is applied
        // here, once for both together.
        if (container && container->background)
            out = Point::max(out, container->background->getPreferredSize());
        return out;
    }
    void layout(MvUi::ViewContainer* container, Child first, Child end) override {
        if (!wraps(first, end)) return FlowLayout::layout(container, first, end);
        Point one, two;
        FlowLayout::getPreferredSize(one, nullptr, first, first + secondLine);
        FlowLayout::getPreferredSize(two, nullptr, first + secondLine, end);
        const double x = margins.x + offset.x, y = margins.y + offset.y;
        const double height = one.y - 2 * margins.y;
        placeLine(first, first + secondLine, x, y, height);
        placeLine(first + secondLine, end, x + indent(first), y + height + spacing, two.y - 2 * margins.y);
    }
    // The width of the one-line form.
    double oneLineWidth(MvUi::ViewContainer* container) {
        // Calls the base measurement directly, so the answer does not depend on whether the row
        // wraps at the moment.
        Point p;
        return FlowLayout::getPreferredSize(p, container, container->children.begin(),
                                            container->children.end())
            .x;
    }

    std::size_t secondLine = 0;  // the first child of the second line
    std::size_t under = 0;       // the child the second line starts under
    bool wrap = false;

  private:
    // The flag alone is not enough: there must be children past the break, and the first of them
    // must be shown. While the full controls are hidden the row therefore stays on one line, even
    // if wrap is still set from before.
    bool wraps(Child first, Child end) const {
        return wrap && secondLine && std::size_t(end - first) > secondLine &&
               (*(first + secondLine))->isShown();
    }
    // Adds up the shown children left of the name with the spacing after each. Widths of 16, 4, 18
    // and 18 with spacing 5 give 56 + 20 = 76. A hidden child adds neither width nor spacing, as
    // in placeLine.
    double indent(Child first) const {
        double x = 0;
        for (std::size_t i = 0; i < under; ++i) {
            MvUi::View& v = **(first + std::ptrdiff_t(i));
            if (!v.isShown()) continue;
            Point p;
            v.getPreferredSize(p);
            x += p.x + spacing;
        }
        return x;
    }
    void placeLine(Child first, Child end, double x, double top, double height) const {
        for (Child it = first; it != end; ++it) {
            MvUi::View& v = **it;
            if (!v.isShown()) continue;
            Point p;
            v.getPreferredSize(p);
            const double t = std::ceil((alignment & kTop)      ? top
                                       : (alignment & kBottom) ? top + height - p.y
                                                               : top + (height - p.y) / 2);
            const double l = std::ceil(x);
            v.setViewSize(MvUi::Rect(l, t, l + p.x, t + p.y), true, true);
            x += p.x + spacing;
        }
    }
};

}  // namespace

// The tags given here tie each control to its case in loadItem, beginEdit and valueChanged. The
// order of the children matters as well: two positions are noted on the way, that of the name and
// that of the first control of the full form, and the layout uses them as plain indexes. A view
// inserted later in front of them would shift the break.
GroupControlPaneData::GroupControlPaneData(Editor& editor)
    : ItemViewProxy(editor, new GroupRowLayout), notes_(editor.engine()) {
    // Holds the edits that are set up after they joined the pane.
    std::vector<MvLib::SharedRef<MvUi::SlidingTextEdit>> held;
    auto keep = [&](auto ref) {
        held.emplace_back(ref.get());
        return static_cast<MvUi::SlidingTextEdit*>(ref.get());
    };
    auto add = [&](MvUi::View* v) { addView(v); };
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
    add(MvLib::makeRef<Gap>().get());
    control(Toggle::create(this, 1).get(), "group-mute", u"Mute");
    control(Toggle::create(this, 2).get(), "group-solo", u"Solo");
    const std::size_t name = children.size();
    control(ProxyAwareTextEdit::create(this, 3, u"", 10).get(), "group-name", u"Group name");
    label(u"Range");
    MvUi::SlidingTextEdit* e = keep(MIDIValueEdit<1>::create(this, 4, kValueWidth));
    control(e, "group-low-key", u"Group low key");
    setupKeyEdit(e, notes_);
    separator(u"-");
    control(e = keep(MIDIValueEdit<1>::create(this, 5, kValueWidth)), "group-high-key", u"Group high key");
    setupKeyEdit(e, notes_);
    separator(u"|");
    control(e = keep(MIDIValueEdit<0>::create(this, 6, kValueWidth)), "group-low-vel", u"Group low velocity");
    setupMidiValueEdit(e);
    separator(u"-");
    control(e = keep(MIDIValueEdit<0>::create(this, 7, kValueWidth)), "group-high-vel",
            u"Group high velocity");
    setupMidiValueEdit(e);
    label(u"Shift");
    control(e = keep(MIDIValueEdit<0>::create(this, 8, kValueWidth)), "group-shift",
            u"Group key shift. Transposes all played notes");
    setupSignedMidiValueEdit(e);
    label(u"Tune");
    control(e = keep(MIDIValueEdit<0>::create(this, 9, kValueWidth)), "group-tune",
            u"Group tune. Transposes all played notes");
    setupOffsetEdit(e);

    const std::size_t firstFull = children.size();
    label(u"Mode");
    // The names cross over here: tag 12 lists kPlayModes and is stored in polyMode, while tag 11
    // lists kTriggerModes and is stored in playMode.
    control(optionMenu(this, 12, kPlayModes, 4).get(), "group-mode", kPlayModeTip);
    control(NotePrioMenu::create(this, 13).get(), "group-note-prio", kNotePriorityTip);
    label(u"Trig");
    control(optionMenu(this, 11, kTriggerModes, 5).get(), "group-trigger", kTriggerTip);
    label(u"Scale");
    control(optionMenu(this, 10, kScaleModes, 6).get(), "group-keyscale", kScaleTip);
    label(u"Choke");
    control(optionMenu(this, 14, kChokeGroups, 3).get(), "group-choke", kChokeTip);
    label(u"Out");
    auto out = OutputMenu::create(editor, this, 15, true);
    outputMenu = out.get();
    control(out.get(), "group-output", kOutputTip);
    label(u"Int");
    control(InterpolationMenu::create(this, 16).get(), "group-interpolation", kInterpolationTip);
    // Takes the labels along with the menus, so that hiding the full form leaves no text behind.
    for (std::size_t i = firstFull; i < children.size(); ++i) fullOnly_.push_back(children[i].get());
    auto* rows = static_cast<GroupRowLayout*>(getLayout());
    rows->secondLine = firstFull;
    rows->under = name;
    if (auto* ui = dynamic_cast<PluginUi*>(&editor); ui && !ui->largeLayout) setFullControls(false);
}

void GroupControlPaneData::showExtraControls() {
    auto* ui = dynamic_cast<PluginUi*>(&editor);
    setFullControls(ui && ui->largeLayout);
}

GroupControlPaneData::~GroupControlPaneData() = default;

// Hiding or showing the controls can change the row's height, so the remembered size is dropped.
// full_ also decides whether loadItem fills them and whether the row may wrap.
void GroupControlPaneData::setFullControls(bool on) {
    full_ = on;
    for (MvUi::View* v : fullOnly_) v->setVisible(on);
    rowSizeKnown = false;
}

// Returns true when the row form has changed, which tells GroupPane::layout to work out its size
// again. The two limits differ: if 700 is wanted and kWrapSlack were 20, the row wraps below 700
// but goes back to one line from 720 on. Between the two the present form stays, which stops it
// from flipping back and forth.
bool GroupControlPaneData::fitWidth(double width) {
    auto* rows = static_cast<GroupRowLayout*>(getLayout());
    if (!full_) return false;
    const double wanted = rows->oneLineWidth(this);
    // Unwrapped only with room to spare: the rows' new height may bring the
    // list's scroll bar, which narrows it again.
    const bool wrap = rows->wrap ? wanted + kWrapSlack > width : wanted > width;
    if (wrap == rows->wrap) return false;
    rows->wrap = wrap;
    rowSizeKnown = false;
    return true;
}

bool GroupControlPaneData::wraps() const {
    return full_ && static_cast<GroupRowLayout*>(getLayout())->wrap;
}

// The width the header would need without its full controls. In the full form those are shown, so
// each one's width and the spacing beside it is taken off the one-line width; otherwise the
// preferred size is already the answer.
double GroupControlPaneData::compactWidth() {
    MvUi::Point size;
    getPreferredSize(size);
    if (!full_) return size.x;
    auto* rows = static_cast<GroupRowLayout*>(getLayout());
    const double spacing = rows->spacing;
    size.x = rows->oneLineWidth(this);
    for (MvUi::View* v : fullOnly_) {
        MvUi::Point p;
        v->getPreferredSize(p);
        size.x -= p.x + spacing;
    }
    return size.x;
}

GroupList::GroupList(const MvLib::SharedRef<GroupPane>& pane) : ItemList(pane), pane_(pane.get()) {
    tag = int(MvPlug::fourCC("GRPL"));
    setSavesState(true);
}

// Asks for room for the compact header alone, so the full controls do not force the list wide;
// they wrap instead. A list of 760 with a header of 720 full and 380 compact asks for 760 - 340 =
// 420.
MvUi::Point& GroupList::computePreferredSize(MvUi::Point& out) {
    ItemList::computePreferredSize(out);
    GroupControlPaneData* header = pane_->context.header.get();
    if (!header) return out;
    MvUi::Point full;
    header->getPreferredSize(full);
    out.x = std::max(0.0, out.x - (full.x - header->compactWidth()));
    return out;
}

// shownItem returns an untyped pointer. The cast holds because GroupControlPane::shownItem hands
// out the item of a GroupView.
Group* GroupControlPaneData::currentGroup() const {
    return currentRow ? static_cast<Group*>(currentRow->shownItem()) : nullptr;
}

// Whether a row is expanded belongs to its view and not to the group, so the switch is set here
// and not in loadItem.
void GroupControlPaneData::setProxy(ProxyRowBase* row) {
    ItemViewProxy::setProxy(row);
    auto* view = row ? dynamic_cast<GroupView*>(row->getParent()) : nullptr;
    controls.setValue(0, view && view->isExpanded() ? 1 : 0);
}

void GroupControlPaneData::loadItem(Group* g) {
    static Group* const none = new Group;  // never freed: outlives every pane
    // With no group the controls show the defaults of a blank one, not the values of the last row.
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
    // The controls below are hidden in the compact form, so filling them is skipped.
    if (!full_) return;
    if (outputMenu) outputMenu->selectOutput(g->output);
    controls.setValue(10, int(g->tuning));
    controls.setValue(11, int(g->playMode));
    controls.setValue(12, int(g->polyMode));
    controls.setValue(13, int(g->notePriority));
    controls.setValue(14, int(g->chokeGroup));
    controls.setValue(16, int(g->interpolation));
}

// The kind decides how much is redrawn: GroupView::onEvent repaints the header alone for mute and
// solo, but the whole row for range parameters. Expanding changes the view and not the group,
// hence unspecified.
void GroupControlPaneData::beginEdit(MvUi::Control* c) {
    const int tag = c->tag;
    editor.beginEdit(tag == 0 ? Edit::Unspecified : tag <= 2 ? Edit::GroupMuteSolo : Edit::GroupRangeParams);
}

void GroupControlPaneData::endEdit(MvUi::Control*) {
    editor.endEdit();
}

// Expand acts on the row, mute and solo run as actions on the current group, and the other tags
// write to the selected groups. Without a current row or a selection nothing happens. The name is
// handled before the lock is taken, since it is a text and not a number.
void GroupControlPaneData::valueChanged(MvUi::Control* c) {
    Group* current = currentGroup();
    if (!current || editor.groups.empty()) return;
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
            auto a = UiActionRef::adopt(
                new SoloAction<Group, Program::Groups>(current, editor.currentProgram->groups(), v != 0));
            editor.perform(a.get());
            return;
        }
        default:
            break;
    }
    const int value = int(v);
    if (c->tag == 3) {
        // Each name unique among the program's groups as the earlier ones were renamed.
        auto* name = dynamic_cast<MvUi::TextLabel*>(c);
        const Program::Groups& all =
            editor.currentProgram ? editor.currentProgram->groups() : Program::none().groups();
        if (name)
            for (const auto& ref : editor.groups.selected())
                ref->name = makeUniqueName(name->getText(), all.begin(), all.end());
        c->invalidate();
        editor.notifyPending();
        return;
    }
    {
        // Note starts read these fields.
        Zelvic::Lock lock(editor.engine());
        // The same requested value goes to each selected group. The range setters return the value
        // the group took, and this is put back on the control; with several groups selected, the
        // answer of the last one stays on display.
        for (const auto& ref : editor.groups.selected()) {
            Group& g = *ref;
            switch (c->tag) {
                case 4:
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
                    // The menu translates its choice into an output number, so the plain control
                    // value is not used here; loadItem goes the other way through selectOutput.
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
    c->invalidate();
    // Runs after the block above has released the engine lock.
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
    // The command buttons report to the editor's command handler, not here.
    auto* commands = dynamic_cast<MvUi::ControlListener*>(&editor);
    // These buttons are not added to controls, so lookups by tag do not find them; they are kept
    // in commandButtons instead.
    auto button = [&](int tag, const char* styleId, const char16_t* tip) {
        auto b = ProxyAwareKickButton::create(commands, tag, nullptr);
        b->setStyleId(styleId);
        b->setTooltip(tip);
        addView(b.get());
        return b.get();
    };
    auto label = [&](const char16_t* text) { addView(MvUi::TextLabel::create(text).get()); };
    commandButtons.push_back(button(23, "split-delete", u"Delete Split"));
    commandButtons.push_back(button(22, "split-duplicate", u"Copy Split"));
    label(u"Split");
    MvUi::SlidingTextEdit* e = keep(MIDIValueEdit<1>::create(this, 0, kValueWidth));
    control(
        e, "split-key",
        u"Split key. A group contains one or more splits, where each can play a different sample. All splits "
        u"share the same sound shaping parameters");
    setupKeyEdit(e, notes_);
    label(u"Wave");
    control(MvLib::makeRef<ProxyAwareComboBox>(this, this, 1, 8).get(), "split-wave",
            u"Sample assigned to split");
    commandButtons.push_back(button(24, "split-goto-wave", u"Edit wave/matrix"));
    commandButtons.push_back(button(25, "split-goto-matrix", u"Create wave matrix"));
    label(u"Root");
    control(
        e = keep(MIDIValueEdit<1>::create(this, 3, kValueWidth)), "split-wave-root",
        u"Split root key - the MIDI note representing the assigned samples identity pitch. Modify this to "
        u"locally override the root key set in the wave");
    setupOptionalKeyEdit(e, notes_);
    label(u"Fine");
    control(e = keep(ProxyAwareSlidingTextEdit::create(this, 4, u"", 3)), "split-wave-fine",
            u"Split fine tuning - cent offset of sample pitch. Modify this to locally override the root key "
            u"set in "
            u"the wave");
    setupOffsetEdit(e);
    // The menu gets a function and not a split, because the shared controls move between rows and
    // the current split is known only when the menu asks.
    control(
        RootOverrideMenu::create(this, 5, [this] { return static_cast<const Split*>(currentSplit()); }).get(),
        "split-root-override", u"Clear/commit root key override");
    label(u"Loop/S");
    control(MvLib::makeRef<ProxyAwareComboBox>(this, this, 6, 4).get(), "split-sustain-loop",
            u"Sustain loop - played while midi key is pressed");
    label(u"Loop/R");
    control(MvLib::makeRef<ProxyAwareComboBox>(this, this, 7, 4).get(), "split-release-loop",
            u"Release loop - played during release phase");
}

SplitViewData::~SplitViewData() = default;

Split* SplitViewData::currentSplit() const {
    return currentRow ? static_cast<Split*>(currentRow->shownItem()) : nullptr;
}

// Splits lie in one array per group, so the owner is the group whose address range contains the
// pointer. Such a pointer holds only until that array grows or moves. A split outside the current
// program gives null, and valueChanged then does nothing.
Group* SplitViewData::groupOf(const Split* split) const {
    if (!split || !editor.currentProgram) return nullptr;
    for (const auto& g : editor.currentProgram->groups()) {
        const auto& s = g->splits();
        if (!s.empty() && split >= s.data() && split < s.data() + s.size()) return g.get();
    }
    return nullptr;
}

int SplitViewData::numItems(MvUi::ComboBox& box) {
    const Bank& bank = editor.engine();
    if (box.tag == 1) return int(bank.waves().size() + bank.waveMatrices().size());
    if (box.tag != 6 && box.tag != 7) return 0;
    const Split* s = currentSplit();
    if (!isAttached() || !s) return 0;
    // One more than the number of loops, because entry 0 stands for no loop.
    return int(shownWave(*s).loops.size()) + 1;
}

// The wave box lists matrices first and waves after them, the order loadItem and valueChanged rely
// on too. With 3 matrices and 5 waves, index 2 is the last matrix, 3 the first wave and 7 the
// last. An index outside the list falls back to the split's own wave name. In the loop boxes entry
// n shows loop n - 1.
const std::u16string& SplitViewData::getItemText(int index, MvUi::ComboBox& box) {
    const Bank& bank = editor.engine();
    text_.clear();
    const Split* s = currentSplit();
    if (box.tag == 1) {
        const std::size_t i = std::size_t(index), matrices = bank.waveMatrices().size();
        if (index >= 0 && i < matrices)
            text_ = bank.waveMatrices()[i]->name;
        else if (index >= 0 && i - matrices < bank.waves().size())
            text_ = bank.waves()[i - matrices]->name;
        else if (s)
            text_ = shownWave(*s).name;
    } else if (box.tag == 6 || box.tag == 7) {
        const auto* loops = s ? &shownWave(*s).loops : nullptr;
        if (loops && index > 0 && std::size_t(index) <= loops->size())
            text_ = MvLib::fromUtf8((*loops)[std::size_t(index) - 1].name);
        else
            text_ = MvLib::fromUtf8(MvPlug::Loop::none.name);
    }
    return text_;
}

void SplitViewData::loadItem(Split* s) {
    static Split* const none = new Split;
    if (!s) s = none;
    const Bank& bank = editor.engine();
    controls.setValue(0, int(s->key));
    if (auto* box = dynamic_cast<MvUi::ComboBox*>(controls.at(1))) {
        int index = -1;
        const auto& waves = bank.waves();
        const auto& matrices = bank.waveMatrices();
        bool real = false;
        if (s->kind() == Split::KindWave) {
            real = &s->wave() != &MvPlug::Wave::none();
            auto it = std::find_if(waves.begin(), waves.end(),
                                   [&](const auto& w) { return w.get() == &s->wave(); });
            // Waves follow the matrices in the box, so their position is shifted: wave 2 after 3
            // matrices has index 5.
            if (it != waves.end()) index = int(matrices.size()) + int(it - waves.begin());
        } else {
            real = s->waveMatrix().isNotNone();
            auto it = std::find_if(matrices.begin(), matrices.end(),
                                   [&](const auto& m) { return m.get() == &s->waveMatrix(); });
            if (it != matrices.end()) index = int(it - matrices.begin());
        }
        box->setValue(index);
        // An item that left the bank still shows its name, with no entry chosen.
        if (index < 0 && real) box->setTypedText(s->displayName());
    }
    // Root and fine tuning can be edited for a wave or a matrix, but not for an empty split. The
    // loop boxes below need a plain wave, as shownWave lists no loops for a matrix.
    const bool sound =
        s->kind() == Split::KindWave ? &s->wave() != &MvPlug::Wave::none() : s->waveMatrix().isNotNone();
    // Read as a signed byte, so that a value of 255 would show as -1.
    controls.setValue(3, std::int8_t(s->root()));
    controls.setValue(4, int(s->fine()));
    for (int tag : {3, 4})
        if (MvUi::Control* c = controls.at(tag)) c->setEnabled(sound);
    const bool wave = s->kind() == Split::KindWave && &s->wave() != &MvPlug::Wave::none();
    controls.setValue(6, s->sustainLoop + 1);
    controls.setValue(7, s->releaseLoop + 1);
    for (int tag : {6, 7})
        if (MvUi::Control* c = controls.at(tag)) c->setEnabled(wave);
}

// The root override menu can write to the split's source as well as to the split, so it opens two
// edits, the wave's outside and the split's inside. endEdit must close both for the same tag, or
// one would stay open.
void SplitViewData::beginEdit(MvUi::Control* c) {
    if (c->tag == 5) editor.beginEdit(Edit::SplitWaveInfo);
    editor.beginEdit(Edit::SplitContents);
}

void SplitViewData::endEdit(MvUi::Control* c) {
    editor.endEdit();
    if (c->tag == 5) editor.endEdit();
}

void SplitViewData::valueChanged(MvUi::Control* c) {
    Split* s = currentSplit();
    Group* g = groupOf(s);
    if (!s || !g) return;
    const int v = int(c->getValue());
    {
        Zelvic::Lock lock(editor.engine());
        switch (c->tag) {
            case 0:
                c->setValue(g->setSplitKey(*s, std::int8_t(v)));
                break;
            case 1: {
                const Bank& bank = editor.engine();
                const std::size_t matrices = bank.waveMatrices().size();
                // Takes the index apart in the order getItemText uses. An index of -1, or one past
                // the end, leaves the split's sound as it was.
                if (v >= 0 && std::size_t(v) < matrices)
                    s->setWaveMatrix(*bank.waveMatrices()[std::size_t(v)]);
                else if (v >= 0 && std::size_t(v) - matrices < bank.waves().size())
                    s->setWave(*bank.waves()[std::size_t(v) - matrices]);
                break;
            }
            case 3: {
                // A drag from no root at all starts at middle C.
                MvUi::Frame* f = currentRow->getFrame();
                // A held left button is the sign of a drag, as opposed to a typed value. The value
                // that came with the drag is dropped in that one case; a typed one is stored as it
                // stands.
                const bool fromDrag = f && (f->getButtonState() & MvUi::kButtonsMask) == MvUi::kLButton;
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
                // Entry 0 clears the split's own root, and both edits are filled again because the
                // values now come from elsewhere. Another entry writes the root to the source,
                // provided the split has one of its own.
                if (v == 0) {
                    s->clearOwnRoot();
                    controls.setValue(3, std::int8_t(s->root()));
                    controls.setValue(4, int(s->fine()));
                } else if (s->hasOwnRoot()) {
                    s->applyRootToSource();
                }
                break;
            // A box with no entry chosen reads -1: no loop either.
            case 6:
                // Turns the entry back into a loop index: entry 3 gives loop 2, entry 0 gives -1,
                // and an empty box gives -2, which is raised to -1.
                MvLib::relaxedStore(s->sustainLoop, std::max(v - 1, -1));
                break;
            case 7:
                MvLib::relaxedStore(s->releaseLoop, std::max(v - 1, -1));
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

void* GroupControlPane::shownItem() const {
    auto* row = dynamic_cast<GroupView*>(getParent());
    return row ? row->item : nullptr;
}

void SplitView::drawProxy(MvUi::DrawContext& context, const MvUi::Rect& update) {
    SubItemView::drawProxy(context, update);
    drawDropFocus(context);
}

Group* SplitView::group() const {
    auto* pane = dynamic_cast<SplitPane*>(getParent());
    return pane ? pane->group : nullptr;
}

int SplitView::onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) {
    const int r = SubItemView::onMouseDown(where, buttons);
    MvUi::View* focus = frame ? frame->getFocusView() : nullptr;
    // The press is free when no control in the row took it, or when the row itself has the focus.
    const bool free = r < 2 || focus == this;
    // An exact comparison: with a further modifier or a double click no drag starts. The timer
    // leads to kMsgBeginDrag in notify, where the drag itself begins.
    if (buttons == (MvUi::kLButton | MvUi::kAlt) && free) {
        editor.startDragTimer(this);
    } else if ((buttons & MvUi::kDoubleClick) && free) {
        // The wave dialog of the split the press has just selected.
        if (auto* ui = dynamic_cast<PluginUi*>(&editor)) ui->loadWaveIntoSplit();
    }
    return r;
}

int SplitView::notify(MvUi::Notified* sender, const char* message) {
    // Messages are compared by address, so a sender has to pass the constant itself and not an
    // equal text.
    if (message == kMsgBeginDrag) {
        if (!isAttached()) return 1;
        // The drag carries the type name and the editor but not the split. dropKind checks both
        // and takes the editor's current split as the one being dragged.
        drag_ = MvLib::makeRef<MvUi::DropSource>(
            MvUi::InternalDrag{MvUi::InternalDrag::kItems, ItemTraits<Split>::typeName(), &editor});
        doDrag(drag_.get(), MvUi::Point(0, 0), 0);
        invalidate();
        return 1;
    }
    return SubItemView::notify(sender, message);
}

// Gives 1 for waves, 2 for matrices, 3 for a split, 4 for a split with Alt held, and 0 for what
// cannot be dropped here. A split must come from the same editor and may not be dropped on itself.
// onDragMove and onDrop both ask here, so the effect shown during the drag follows the same rules
// as the drop.
int SplitView::dropKind(MvUi::DragContainer* data) const {
    auto* ui = dynamic_cast<PluginUi*>(&editor);
    if (!data || !ui || !item) return 0;
    const int kind = classifyDrag(*ui, *data);
    if (kind == kKindWave) return 1;
    if (kind == kKindWaveMatrix) return 2;
    const MvUi::InternalDrag* rec = MvUi::internalDrag(data);
    if (rec && rec->kind == MvUi::InternalDrag::kItems && rec->editor == &editor && rec->typeName &&
        std::strcmp(rec->typeName, ItemTraits<Split>::typeName()) == 0 && editor.splits.currentElement() &&
        editor.splits.currentElement() != item) {
        const bool alt = frame && (frame->getButtonState() & MvUi::kAlt);
        return alt ? 4 : 3;
    }
    return 0;
}

void SplitView::setHighlight(std::uint8_t state) {
    // Moves arrive many times over the same row, so an unchanged state returns without a redraw.
    if (dropFocus() == state) return;
    setDropFocus(state);
    invalidate();
}

int SplitView::onDragEnter(MvUi::DragContainer* data, const MvUi::Point& where) {
    return onDragMove(data, where);
}

int SplitView::onDragMove(MvUi::DragContainer* data, const MvUi::Point&) {
    const int kind = dropKind(data);
    const int effect = kind == 3 ? 2 : kind ? 1 : 0;
    if (effect) setHighlight(2);
    return effect;
}

void SplitView::onDragLeave(MvUi::DragContainer*, const MvUi::Point&) {
    setHighlight(0);
}

int SplitView::onDrop(MvUi::DragContainer* data, const MvUi::Point&) {
    // Worked out again at the drop, because Alt may have been pressed or released since the last
    // move.
    const int kind = dropKind(data);
    Group* g = group();
    auto* ui = dynamic_cast<PluginUi*>(&editor);
    int effect = 0;
    if (kind && g && ui) {
        try {
            // Files load inside the edit of the wave list, so that one undo takes them out again.
            Editor::ChangeScope scope(editor, kind <= 2 ? Edit::WaveList : Edit::Unspecified);
            if (kind == 1) {
                const auto waves = draggedWaves(*ui, *data);
                // A split takes one wave, so of several dropped ones the last is assigned.
                if (!waves.empty()) editor.assign(g, *item, waves.back().get());
                effect = 1;
            } else if (kind == 2) {
                const auto matrices = draggedMatrixes(*ui, *data);
                if (!matrices.empty()) editor.assign(g, *item, matrices.back().get());
                effect = 1;
            } else {
                editor.copySplit(g, *item, kind == 3);
                effect = kind == 3 ? 2 : 1;
            }
        } catch (const AbortLoading&) {
            // Stopping the load counts as a handled drop and reports no error. Other exceptions
            // are reported and refuse the drop. In both cases the scope above has already ended
            // its edit while the stack unwound.
            effect = 1;
        } catch (...) {
            ui->engine().reportException();
            effect = 0;
        }
    }
    setHighlight(0);
    if (effect) invalidate();
    return effect;
}

// ---- Rows and panes ------------------------------------------------------------------

SplitPane::SplitPane(Editor& editor, MvUi::View* row)
    : SubItemPane(editor), group(static_cast<GroupView*>(row)->item) {}

void SplitPane::rebuild() {
    // The rows point straight into the array of splits, so they are made anew when the list
    // changes.
    rebuildRows(editor, group->splits());
}

GroupView::GroupView(Editor& editor, Group* group) : ParentItemView(editor, group) {
    auto& context = editor.contexts.get<GroupListContext>(editor);
    // The header pane goes in first, and onEvent relies on that when it repaints children.front()
    // alone.
    addView(MvLib::makeRef<GroupControlPane>(context.header.get()).get());
    // A row without a group does not listen, which is why onEvent can use item without a check.
    if (group) events_ = editor.listen([this](const Event& e) { onEvent(e); });
}

// The pointer comes from an event and may belong to another kind of object, so it is compared but
// not read through. A matrix split stands for the wave in the cell at (0, 0); the split's source
// is compared as well. A row without a split pane has nothing to repaint.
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

void GroupView::onEvent(const Event& e) {
    const auto& splits = item->splits();
    // The subject is an untyped address, and the range check shows that it is one of this group's
    // splits before it is cast to one.
    auto isOwnSplit = [&](const void* p) {
        return !splits.empty() && p >= static_cast<const void*>(splits.data()) &&
               p < static_cast<const void*>(splits.data() + splits.size());
    };
    switch (Edit(e.kind)) {
        case Edit::SplitList:
            if (e.subject != &splits) return;
            // The number of rows may have changed, so the pane is also told to work out its size
            // after the rebuild.
            if (SplitPane* pane = subPane()) {
                pane->rebuild();
                pane->notify(this, MvUi::kMsgRecomputeSize);
            }
            return;
        case Edit::GroupContents:
        case Edit::GroupRangeParams:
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
            if (!children.empty()) children.front()->invalidate();
            return;
        default:
            // This kind lies outside the Edit cases above. The header shows the group's output, so
            // it is repainted when the outputs change.
            if (e.kind == OutputsChangedKind && !children.empty()) children.front()->invalidate();
            return;
    }
}

GroupPane::GroupPane(Editor& editor) : DragSourceItemPane(editor), context(editor) {
    // Rows stand at the top, one under the other, not spread over the height.
    if (auto* l = dynamic_cast<MvUi::SimpleLayoutBase*>(getLayout()))
        l->alignment |= MvUi::SimpleLayoutBase::kPack;
    tag = int(MvPlug::fourCC("GRPP"));
    setSavesState(true);
    events_ = editor.listen([this](const Event& e) {
        if (e.kind == std::uint8_t(Edit::GroupList) || e.kind == std::uint8_t(Edit::Preview)) rebuild();
    });
    programs_ = editor.programs.listen([this](ProgramSelection&) { rebuild(); });
}

GroupPane::~GroupPane() {
    events_.reset();
    // The rows borrow the context's shared panes: they go before it does.
    removeAll();
}

void GroupPane::layout() {
    // The headers' width, known before the rows are placed at it.
    auto margin = [](MvUi::View* v) {
        auto* pane = dynamic_cast<MvUi::ViewPane*>(v);
        auto* l = pane ? dynamic_cast<MvUi::SimpleLayoutBase*>(pane->getLayout()) : nullptr;
        return l ? 2 * l->margins.x : 0.0;
    };
    // The width left for a header is the pane's less the side margins of the pane and of a row:
    // 500 wide with 5 on each side of both leaves 480. The size is recomputed when the row form
    // flips. Should that lead back here at the same width, fitWidth answers false, so it does not
    // repeat.
    GroupControlPaneData* header = context.header.get();
    if (header && !children.empty() &&
        header->fitWidth(viewRect.getWidth() - margin(this) - margin(children.front().get())))
        recomputeSize(true);
    DragSourceItemPane::layout();
}

void GroupPane::drawRect(MvUi::DrawContext& context, const MvUi::Rect& update) {
    Program* p = editor.currentProgram;
    // The hint belongs to a program with one group holding one split without sound. It is decided
    // before the base class draws, because drawBackgroundRect reads hintShown_.
    const Program::Groups* groups = p ? &p->groups() : nullptr;
    const Split* only = groups && groups->size() == 1 && groups->front()->splits().size() == 1
                            ? &groups->front()->splits().front()
                            : nullptr;
    const bool empty = only && (only->kind() == Split::KindWave ? &only->wave() == &MvPlug::Wave::none()
                                                                : !only->waveMatrix().isNotNone());
    if (empty) {
        hintShown_ = true;
    } else if (hintShown_) {
        hintShown_ = false;
        // The hint may reach beyond the area being updated, so the whole pane is repainted to
        // remove it.
        invalidate();
    }
    DragSourceItemPane::drawRect(context, update);
}

void GroupPane::drawBackgroundRect(MvUi::DrawContext& context, const MvUi::Rect& update) {
    DragSourceItemPane::drawBackgroundRect(context, update);
    // Over the background, under the rows.
    if (auto* ui = dynamic_cast<PluginUi*>(&editor); ui && hintShown_)
        ui->drawHelp(context, this,
                     u"Add samples to splits by clicking the list box,\ndragging samples from file system or "
                     u"sample list,\nor use the context menu to open the file load dialog.",
                     8 | 64);
}

int GroupPane::onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) {
    int r = DragSourceItemPane::onMouseDown(where, buttons);
    auto* ui = dynamic_cast<PluginUi*>(&editor);
    if ((buttons & MvUi::kButtonsMask) == MvUi::kRButton && ui && ui->groupMenu && frame) {
        MvUi::Point p;
        localToFrame(p, where);
        ui->groupMenu->popup(frame, p);
        // Taken: the mapper around must not open the menu a second time.
        return std::max(r, 2);
    }
    // A result below 2 means no row took the press, so the double click fell on free space.
    if (r < 2 && (buttons & MvUi::kButtonsMask) == MvUi::kLButton && (buttons & MvUi::kDoubleClick))
        editor.newGroup(u"New Group");
    return r;
}

int GroupPane::doDrag(MvUi::DropSource* source, const MvUi::Point& where, int flags) {
    const auto selected = editor.groups.selected();
    // A single selected group made of slices also offers a MIDI file for its slices, so the drag
    // can be dropped where files are accepted. With several groups selected, or with no slices,
    // the plain drag remains.
    if (source && selected.size() == 1 && selected.front()->hasSliceSplits()) {
        const Group& g = *selected.front();
        const ProgramSlot* slot = editor.currentSlot;
        const std::uint8_t channel = slot ? slot->channel : 0;
        try {
            sliceFile_.reset();  // the last drag's file goes first
            // Held in a member so that the file outlasts this call; the receiver may open it after
            // the drop.
            sliceFile_ = std::make_unique<SliceMidiFile>(g.slicedWave(), g, channel);
            const std::u16string& path = sliceFile_->path();
            // The size is given in bytes and without a terminating zero: a path of 20 characters
            // counts 40.
            source->addData(path.data(), path.size() * sizeof(char16_t), MvUi::DropSource::kFilePath);
        } catch (...) {
            // No file to offer; the group still drags inside the editor.
            sliceFile_.reset();
            if (auto* ui = dynamic_cast<PluginUi*>(&editor)) ui->engine().reportException();
        }
    }
    return DragSourceItemPane::doDrag(source, where, flags);
}

// Visits the children first and the context's shared panes after them. Once f returns true the
// walk ends, and the shared panes are then skipped.
bool GroupPane::forEachChild(const std::function<bool(MvUi::View*)>& f) {
    return DragSourceItemPane::forEachChild(f) || context.forEachPane(f);
}

}  // namespace KeyboardMapper

KeyboardMapper::GroupListContext::GroupListContext(Editor& editor) : ListContext(editor, kTypeName) {}
KeyboardMapper::GroupListContext::~GroupListContext() = default;

}  // namespace ZV::Ui
