/*
 * Builds the editor for a performance's send effects, one view per slot with a type menu,
 * switches, an output menu and a knob and text field for each parameter. Control changes arrive in
 * valueChanged, which writes them straight into the effect, except for the type, which goes
 * through an action that exchanges the whole unit. Changes from elsewhere arrive by selection,
 * event or idle. A different unit makes rebuildControls replace the lower pane, while new values
 * are only copied in. shown_ and shownType_ record what the controls were built for, and refreshes
 * compare against them first.
 */
#include "zelvic/ui/panes/effects/SendEffectsPane.h"

#include <cmath>
#include <string>

#include "mvlib/Text.h"
#include "mvplug/Startup.h"
#include "mvui/controls/Button.h"
#include "mvui/controls/Knob.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/panes/ScrollPane.h"
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/core/Adopt.h"
#include "zelvic/ui/panes/SendMenu.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;
using Overlay = MvUi::_TxtOverlay<MvUi::_Toggle<MvUi::_BitmapButton>>;
using View = FxEditor::FxView;

// Indexed by slot, so there must be at least as many names as Performance::EffectCount.
const char16_t* const kSlotNames[] = {u"FX1", u"FX2", u"FX3", u"FX4", u"FX5", u"FX6"};

// A parameter index for tags 0..15, else -1.
int paramOfTag(int t) {
    if (t < 0 || t > 15) return -1;
    // The two controls of a parameter lie 8 tags apart: tags 3 and 11 both give parameter 3.
    return t < 8 ? t : t - 8;
}

// Returned with the reference it was created with, which the caller has to hand over or release.
MvUi::ViewPane* emptyControls() {
    auto* pane = new MvUi::ViewPane(nullptr, 3);
    pane->setStyleClass("fx-view-controls");
    return pane;
}

}  // namespace

// ---- The pane -------------------------------------------------------------------------

FxEditor::FxEditor(PluginUi& ui) : MvUi::ViewPane(nullptr, 3), ui_(ui) {
    setId("fx-editor");
    setStyleClass("editor");
    auto* grid = new MvUi::ViewPane(new MvUi::GridLayout(2, 3, Point(5, 5)), 3);
    grid->setId("fx-editor-grid");
    for (int i = 0; i < int(Performance::EffectCount); ++i) {
        auto* v = new FxView(ui, i);
        views_[std::size_t(i)] = v;
        grid->addView(v);
        // The grid keeps its own reference, so the one from new is given up here. The grid and the
        // scroll pane are handled the same way below.
        v->release();
    }
    auto* scroll = new MvUi::ScrollPane(grid, 27);
    grid->release();
    scroll->setId("fx-editor-scrollpane");
    addView(scroll);
    scroll->release();
}

// ---- The type change -------------------------------------------------------------------

View::SetFX::SetFX(Performance& p, int i, int type)
    : UiAction(Edit::SendEffectType),
      index(std::int8_t(i)),
      performance(&p),
      unit(Performance::EffectRef::adopt(FX::Effect::create(type))) {}

// A plain exchange, so it is its own inverse: the unit taken out stays in the action, and running
// it again puts that unit back.
void View::SetFX::exchange(Editor& editor) {
    Zelvic& z = editor.engine();
    // The unit going in is prepared first, so the audio thread never runs an
    // unprepared one; only the exchange happens under the lock.
    if (unit) z.prepareSendEffect(*unit);
    {
        Zelvic::Lock lock(z);
        std::swap(unit, performance->effects[std::size_t(index)]);
    }
    // A program change to this performance finds its new parameters built;
    // the unit that left is released unless another performance holds it.
    z.rebuildAssignableParameters(*performance);
    z.preparePerformances();
}

// ---- A view --------------------------------------------------------------------------

View::FxView(PluginUi& ui, int index)
    : EditorPane(&ui, kTagCount, MvUi::StackLayout::create(9, Point(5, 5), 5), 3),
      ui_(ui),
      index_(std::int8_t(index)) {
    setStyleClass("fx-view");
    // Needed for onIdle, which notices a change of performance that no event announces.
    setWantsIdle(true);
    auto* top = adopt(this, new MvUi::ViewPane(MvUi::FlowLayout::create(9, Point(5, 5), 5), 1));
    top->setStyleClass("fx-view-top-panel");
    adopt(top, MvUi::TextLabel::create(kSlotNames[index]));
    auto toggle = [&](int tag, const char16_t* text, const char* id, const char16_t* tip) {
        auto* t = add(adopt(top, Overlay::create(this, tag, text)));
        t->setId(id);
        t->setTooltip(tip);
    };
    toggle(kMute, u"mute", "fx-mute", u"Mute");
    toggle(kBypass, u"Bypass", "fx-bypass", u"Bypass FX");
    auto type = MvLib::makeRef<MvUi::OptionMenu>(this, int(kType), std::uint32_t(1024));
    // The entry's value is the type number itself, which valueChanged reads back and compares with
    // shownType_.
    for (int i = 0; i < FX::Effect::typeCount; ++i) type->addEntry(FX::EffectTypeNames[i], i);
    type->setId("fx-type");
    type->setTooltip(u"FX Type");
    add(adopt(top, type));
    adopt(top, MvUi::TextLabel::create(u"out"));
    auto* out = add(adopt(top, SendMenu::create(ui, this, kOutput)));
    out->setId("fx-output");
    out->setTooltip(u"FX Output");
    adopt(top, new EmptyCell);
    // A placeholder that has to be there: rebuildControls removes the last child as the old
    // controls, and without this one the first call would remove the top panel.
    adopt(this, emptyControls());

    performances_ = ui.performances.listen([this](PerformanceSelection&) { rebuildControls(); });
    events_ = ui.listen([this](const Event& e) { onEditorEvent(e); });
    rebuildControls();
}

View::~FxView() {
    // The callbacks capture this, so they are disconnected before the members they use are torn
    // down.
    performances_ = {};
    events_ = {};
}

FX::Effect* View::unit() const {
    // The editor's own performance, which follows the engine's in the idle:
    // a MIDI program change switches the engine's on the audio thread.
    Performance* p = ui_.shownPerformance();
    // Null stands for no performance, the none performance or an empty slot alike, so callers have
    // one case to test.
    if (!p || !p->isNotNone()) return nullptr;
    return p->effects[std::size_t(index_)].get();
}

MvUi::ViewPane* View::controlsPane() const {
    // Relies on the controls being the last child, which holds because rebuildControls always
    // appends the new pane.
    return children.empty() ? nullptr : dynamic_cast<MvUi::ViewPane*>(children.back().get());
}

void View::rebuildControls() {
    FX::Effect* u = unit();
    shown_ = u;
    // The old knobs and fields go with their pane.
    forget(kFirstKnob, kType);
    // Comes after forget, so no tag still leads to a control that leaves with this pane.
    if (!children.empty()) removeView(children.back().get());
    MvUi::ViewPane* pane;
    if (!u) {
        pane = emptyControls();
        // Type 0 stands for an empty slot and makes the code below switch off the controls that
        // need a unit.
        shownType_ = 0;
    } else {
        const int n = u->paramCount;
        // At least one column, even for an effect without parameters.
        auto* grid = new MvUi::GridBagLayout(std::max(n, 1), 3, Point(5, 5));
        pane = new MvUi::ViewPane(grid, 3);
        // Three passes fill the rows of labels, knobs and fields. All three run from the last
        // parameter to the first (2, 1, 0 for three), so each column belongs to one parameter;
        // changing a single loop would mix them up.
        for (int p = n - 1; p >= 0; --p) adopt(pane, MvUi::TextLabel::create(u->param(p).id()));
        for (int p = n - 1; p >= 0; --p) {
            const MvPlug::VParamBase& param = u->param(p);
            auto* knob = add(adopt(pane, MvUi::AnimKnob::create(this, kFirstKnob + p)), param);
            // A range that reaches below zero gets the look of a control with a centre.
            knob->setStyleClass(param.minimum() < 0 ? "pan" : "vol");
        }
        for (int p = n - 1; p >= 0; --p) {
            const MvPlug::VParamBase& param = u->param(p);
            auto field = MvUi::SlidingTextEdit::create(this, kFirstField + p, u"", 6);
            addText(adopt(pane, field), param);
        }
        pane->setStyleClass("fx-view-controls");
        shownType_ = u->type;
    }
    addView(pane);
    pane->release();
    // An unattached view only notes that the skin is due, and attached loads it later.
    if (isAttached()) {
        ui_.loadSkin(pane, false);
        skinPending_ = false;
    } else {
        skinPending_ = true;
    }
    if (shownType_ == 0) {
        setEnabledTag(kBypass, false);
        setEnabledTag(kOutput, false);
        setEnabledTag(kMute, false);
    } else {
        // shownType_ is other than 0 only when a unit was found, so u can be used here.
        for (int p = 0; p < u->paramCount; ++p) {
            setParamValue(kFirstKnob + p, u->param(p));
            setParamValue(kFirstField + p, u->param(p));
        }
        setEnabledTag(kBypass, true);
        setEnabledTag(kOutput, true);
        setEnabledTag(kMute, true);
        if (auto* menu = dynamic_cast<SendMenu*>(control(kOutput))) menu->select(u->output);
        setValue(kBypass, u->bypass ? 1 : 0);
        setValue(kMute, u->mute ? 1 : 0);
    }
    setValue(kType, shownType_);
    recomputeSize(false);
    setDirty(true);
}

void View::refreshValues() {
    FX::Effect* u = unit();
    // With another type the controls belong to a different set of parameters, so nothing is copied
    // until they have been rebuilt.
    if (!u || u->type != shownType_) return;
    for (int p = 0; p < u->paramCount; ++p) {
        // Leaves alone a control the user is holding, which would otherwise jump back under the
        // mouse.
        setValueUnlessEditing(kFirstKnob + p, u->param(p).value());
        setValueUnlessEditing(kFirstField + p, u->param(p).value());
    }
    if (auto* menu = dynamic_cast<SendMenu*>(control(kOutput)); menu && !menu->isEditing())
        menu->select(u->output);
    setValueUnlessEditing(kBypass, u->bypass ? 1 : 0);
    setValueUnlessEditing(kMute, u->mute ? 1 : 0);
    for (int t = 0; t < kTagCount; ++t)
        if (auto* c = control(t)) c->setDirty(true);
}

void View::onEditorEvent(const Event& e) {
    switch (e.kind) {
        case std::uint8_t(Edit::SendEffectType):
        case OutputsChangedKind:
            rebuildControls();
            break;
        case std::uint8_t(Edit::SendEffect):
            // An undo names no unit: every view takes its values again.
            if (!e.subject || e.subject == unit()) refreshValues();
            break;
        default:
            break;
    }
}

void View::attached(MvUi::ViewContainer* parent) {
    EditorPane::attached(parent);
    if (skinPending_) {
        ui_.loadSkin(this, false);
        skinPending_ = false;
    }
}

void View::onIdle() {
    FX::Effect* u = unit();
    // Compares units and not types, so a switch between two performances with the same effect type
    // is noticed too.
    if (u != shown_.get()) rebuildControls();
    if (!u || u->type != shownType_) return;
    MvPlug::CurrentPlugin::Scope current(&ui_.engine());
    for (int p = 0; p < u->paramCount; ++p) {
        setValueUnlessEditing(kFirstKnob + p, u->param(p).value());
        setValueUnlessEditing(kFirstField + p, u->param(p).value());
    }
}

int View::onMouseDown(const Point& where, const MvUi::ButtonState& buttons) {
    const int r = EditorPane::onMouseDown(where, buttons);
    // The base class has handled the press by now, and its result is returned on every path. Only
    // the right button goes on to automation.
    if ((buttons & MvUi::kButtonsMask) != MvUi::kRButton) return r;
    MvUi::View* hit = getViewAt(where);
    auto* control = dynamic_cast<MvUi::Control*>(hit);
    FX::Effect* u = unit();
    if (!control || !u) return r;
    const int k = paramOfTag(control->tag & 0xFFFF);
    if (k < 0 || k >= u->paramCount || control->getListener() != this) return r;
    std::u16string title = kSlotNames[index_];
    title += u':';
    // Spaces are dropped from the name: in the second slot a parameter called "Dry Wet" would give
    // "FX2:DryWet".
    for (const char16_t* c = u->param(k).id(); c && *c; ++c)
        if (*c != u' ') title += *c;
    Point p;
    localToFrame(p, where);
    auto* vp = dynamic_cast<MvPlug::VParam*>(&u->param(k));
    if (vp) ui_.automateParam(p, vp, title);
    // Stays last, because it removes the pane that holds hit and control.
    rebuildControls();
    return r;
}

void View::valueChanged(MvUi::Control* control) {
    MvPlug::CurrentPlugin::Scope current(&ui_.engine());
    const int t = control->tag & 0xFFFF;
    const double v = control->getValue();
    FX::Effect* u = unit();
    if (t == kType) {
        const int type = int(std::trunc(v));
        Performance* p = ui_.shownPerformance();
        // Choosing the type already shown does nothing, so it neither resets the effect nor
        // performs an action.
        if (type != shownType_ && p && p->isNotNone()) {
            auto action = MvLib::makeRef<SetFX>(*p, index_, type);
            ui_.perform(action.get());
        }
    } else if (u) {
        switch (t) {
            case kBypass:
                // Truncated first, so a value between 0 and 1 still counts as off.
                u->bypass = std::trunc(v) != 0 ? 1 : 0;
                break;
            case kMute:
                u->mute = std::trunc(v) != 0 ? 1 : 0;
                break;
            case kOutput: {
                auto* menu = dynamic_cast<SendMenu*>(control);
                u->output = std::uint8_t(menu ? menu->value() : 0);
                break;
            }
            default: {
                const int k = paramOfTag(t);
                if (k < 0 || k >= u->paramCount) break;
                // Stored at float precision, whereas the other control of the pair gets the value
                // as it came.
                u->param(k).setValue(double(float(v)));
                // Moves the partner along: knob 3 updates field 11, and the other way round.
                const int twin = t < 8 ? t + 8 : t - 8;
                setValue(twin, v);
                // The argument named control hides the method, hence the explicit this.
                if (auto* c = this->control(twin)) c->setDirty(true);
                break;
            }
        }
    }
    ui_.automateParameter(control->tag);
}

void View::beginEdit(MvUi::Control* control) {
    ui_.sendEffects.select(unsigned(index_), true);
    ui_.beginParameterEdit(control->tag);
    // A type change is an action of its own, performed in valueChanged, so no parameter edit is
    // opened around it. endEdit has to make the same exception, or begin and end would not pair
    // up.
    if (control->tag != kType) ui_.Editor::beginEdit(Edit::SendEffect);
}

void View::endEdit(MvUi::Control* control) {
    // Closes in the reverse order of beginEdit, so the effect edit stays nested inside the
    // parameter edit.
    if (control->tag != kType) ui_.Editor::endEdit();
    ui_.endParameterEdit(control->tag);
}

}  // namespace ZV::Ui
