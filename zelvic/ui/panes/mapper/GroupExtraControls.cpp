/*
 * Builds a row of menus for the play settings of the selected groups and keeps menus and groups in
 * step. A change of the selection or of the outputs runs update(), which copies the current
 * group's values into the controls. In the other direction valueChanged() writes a changed value
 * into the selected groups and then notifies once. The tag ties both directions together, so the
 * constructor, update() and valueChanged() must agree on the numbers.
 */
#include "zelvic/ui/panes/mapper/GroupExtraControls.h"

#include "mvlib/Relaxed.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/view/Layout.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/ProxyControls.h"
#include "zelvic/ui/panes/mapper/GroupSettingMenus.h"

namespace ZV::Ui::KeyboardMapper {

using namespace GroupSettings;

GroupExtraControls::GroupExtraControls(PluginUi& ui)
    : MvUi::ViewPane(MvUi::FlowLayout::create(9, MvUi::Point(5, 5), 5), 1),
      Controls(&ui, kControls),
      ui_(ui) {
    setId("group-extra-controls");
    setStyleClass("control-panel");
    auto control = [&](const MvLib::SharedRef<MvUi::Control>& c, const char* id, const char16_t* tip) {
        c->setId(id);
        c->setTooltip(tip);
        Controls::add(c.get());
        addView(c.get());
        return c.get();
    };
    auto label = [&](const char16_t* text) { addView(MvUi::TextLabel::create(text).get()); };
    label(u"Mode");
    control(optionMenu(this, 2, kPlayModes, 4), "group-mode", kPlayModeTip);
    control(NotePrioMenu::create(this, 3), "group-note-prio", kNotePriorityTip);
    label(u"Trig");
    control(optionMenu(this, 1, kTriggerModes, 5), "group-trigger", kTriggerTip);
    label(u"Scale");
    control(optionMenu(this, 0, kScaleModes, 4), "group-keyscale", kScaleTip);
    label(u"Choke");
    control(optionMenu(this, 4, kChokeGroups, 2), "group-choke", kChokeTip);
    label(u"Out");
    // Only the menu's own entries: a second "<ch>" would store the first
    // output while reading as the slot's.
    auto out = OutputMenu::create(ui, this, 5, true);
    // Kept with its own type, because update() and valueChanged() need selectOutput() and
    // currentOutput(), not the plain control value.
    output_ = out.get();
    control(out, "group-output", kOutputTip);
    label(u"Int");
    control(InterpolationMenu::create(this, 6), "group-interpolation", kInterpolationTip);

    groups_ = ui.groups.listen([this](GroupSelection&) { update(); });
    events_ = ui.listen([this](const Event& e) {
        if (e.kind != OutputsChangedKind) return;
        update();
        invalidate();
    });
    // Fills the controls from the selection that exists already; the listeners above cover later
    // changes.
    update();
}

// Both callbacks capture this, so the subscriptions end before the members and base parts are torn
// down.
GroupExtraControls::~GroupExtraControls() {
    events_ = {};
    groups_ = {};
}

void GroupExtraControls::update() {
    const bool any = !ui_.groups.empty();
    setEnabled(any);
    // With nothing selected the controls keep their last values and are only disabled.
    if (!any) return;
    const Group* g = ui_.groups.currentElement();
    if (!g) return;
    output_->selectOutput(g->output);
    setValue(0, g->tuning);
    setValue(1, g->playMode);
    setValue(2, g->polyMode);
    setValue(3, int(g->notePriority));
    setValue(4, int(g->chokeGroup));
    setValue(6, int(g->interpolation));
}

void GroupExtraControls::valueChanged(MvUi::Control* c) {
    if (!c) return;
    // Only the low 16 bits count as the tag: -1 becomes 65535 and is turned away by the upper
    // bound.
    const int tag = c->tag & 0xFFFF;
    if (tag < 0 || tag >= kControls) return;
    const int v = int(c->getValue());
    // Voices read these while they play.
    for (const auto& ref : ui_.groups.selected()) {
        Group& g = *ref;
        switch (tag) {
            case 0:
                MvLib::relaxedStore(g.tuning, v);
                break;
            case 1:
                MvLib::relaxedStore(g.playMode, v);
                break;
            case 2:
                MvLib::relaxedStore(g.polyMode, v);
                break;
            case 3:
                MvLib::relaxedStore(g.notePriority, std::uint8_t(v));
                break;
            case 4:
                MvLib::relaxedStore(g.chokeGroup, std::uint8_t(v));
                break;
            case 5:
                MvLib::relaxedStore(g.output, std::uint8_t(output_->currentOutput()));
                break;
            case 6:
                MvLib::relaxedStore(g.interpolation, std::int8_t(v));
                break;
            default:
                break;
        }
        g.noteChange();
    }
    ui_.notifyPending();
}

void GroupExtraControls::beginEdit(MvUi::Control*) {
    // The changes made between this call and the one in endEdit() form one edit. The cast makes
    // the name lookup start in Editor.
    static_cast<Editor&>(ui_).beginEdit(Edit::GroupRangeParams);
}

void GroupExtraControls::endEdit(MvUi::Control*) {
    static_cast<Editor&>(ui_).endEdit();
}

}  // namespace ZV::Ui::KeyboardMapper
