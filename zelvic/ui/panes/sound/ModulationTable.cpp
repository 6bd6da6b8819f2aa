// The modulation side of the sound controls panel: the 16 slot rows, their
// amount forms by destination, and the assign menu of the source panes.
#include <cmath>

#include "mvlib/Path.h"
#include "mvplug/wave/Wave.h"
#include "mvui/controls/Button.h"
#include "mvui/panes/FoldingPane.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/view/Layout.h"
#include "zelvic/fx/Insert.h"
#include "zelvic/model/Modulation.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/ProxyControls.h"
#include "zelvic/ui/panes/sound/SoundControls.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;
namespace Mod = ZV::Modulation;

// popupAssignMenu starts a slot for this destination at 200 instead of a quarter of the
// destination's range.
constexpr std::uint8_t kPitch = 19;

const char16_t kSourceTip[] = u"Modulation generator (source)";
const char16_t kAmountTip[] = u"Modulation strength - amount of parameter modification generated";

// A slot nothing has been written to.
bool isEmptySlot(const ModulationSlot& s) {
    // The enabled flag is left out of the test, so a slot that differs from a fresh one only in
    // that flag still counts as free for popupAssignMenu.
    return s.source == 0 && s.via == 0 && s.destination == 0 && s.amount == 0 && s.amountVia == 0 &&
           !s.frozen;
}

double limit(double v, double lo, double hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

SoundControls::ModSourceView::ModSourceView(SoundControls& panel, std::uint16_t src, MvUi::Layout* layout)
    : MvUi::ViewPane(layout, 2), owner(&panel), source(src) {
    setStyleClass("control-panel");
}

// The base class goes first so that a control under the pointer can take the press. A press it
// leaves unhandled, or answers with 0, opens the menu if the right button alone is down. The
// position is turned into frame coordinates because the menu is popped up on the frame.
int SoundControls::ModSourceView::onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) {
    const int r = ViewPane::onMouseDown(where, buttons);
    if (r != MvUi::kMouseNotHandled && r != 0) return r;
    if ((buttons & MvUi::kButtonsMask) != MvUi::kRButton) return r;
    Point inFrame;
    localToFrame(inFrame, where);
    owner->popupAssignMenu(this, source, inFrame);
    // Still "not handled": the menu ran to its end inside the press.
    return r;
}

// Gives slot r seven consecutive tags around b = kModRows + 2 + 7 * r: source, destination,
// amount, frozen, via, via amount, enabled. applyRow and showModulationRows rely on the same
// order, so an offset can't be changed in one place alone. Slot 5 has its amount at kModRows + 37,
// which applyRow splits into 37 / 7 = 5 and 37 % 7 = 2.
void SoundControls::buildModulationTable(MvUi::ViewContainer* column) {
    // No listener is attached: popupAssignMenu reads the choice itself once the popup returns.
    assignMenu_ = MvLib::makeRef<MvUi::OptionMenu>(nullptr, 0, std::uint32_t(MvUi::OptionMenu::kCheckMarks));
    assignMenu_->addItem(new MvUi::MenuItem(u"Effect to", 0, MvUi::KeyCode{}, MvUi::MenuItem::kDisabled))
        ->release();
    // The title is entry 0 and this separator entry 1. Destination 0 is left out, so destination 1
    // lands on entry 2 and the others follow in step.
    assignMenu_->addSeparator();
    for (std::size_t d = 1; d < Mod::DestinationCount; ++d)
        assignMenu_->addEntry(Mod::destinationName(std::uint8_t(d)));

    auto* tabs = new MvUi::TabbedPane(MvUi::TabbedPane::kHeaderTop);
    tabs->tag = std::int32_t(MvPlug::fourCC("MODT"));
    tabs->setSavesState(true);
    auto put = [](MvUi::ViewContainer* p, const MvLib::SharedRef<MvUi::View>& v) {
        p->addView(v.get());
        return v.get();
    };
    auto label = [&](MvUi::ViewContainer* p, const char16_t* t) { put(p, MvUi::TextLabel::create(t)); };
    const auto& names = Mod::destinationNames();
    // Nine grid rows hold one line of headings and two lines for each of the page's four slots.
    // Under E/F, enabled stands on a slot's first line and frozen on its second.
    for (int page = 0; page < 4; ++page) {
        auto* g = new MvUi::ViewPane(new MvUi::GridBagLayout(4, 9, Point(5, 5)), 0);
        g->setStyleClass("control-panel");
        for (const char16_t* n : {u"Source", u"Dest", u"Amount", u"E/F"}) label(g, n);
        for (int r = 4 * page; r < 4 * page + 4; ++r) {
            const int b = kModRows + 2 + 7 * r;
            auto source = SourceMenu::create(this, b - 2, 8, true);
            add(static_cast<MvUi::Control*>(put(g, source)))->setTooltip(kSourceTip);
            auto dest = MvLib::makeRef<MvUi::OptionMenu>(this, b - 1, 8, 0u);
            // The menu index is the destination number itself, while the source menus need a
            // translation in both directions.
            for (const auto& n : names) dest->addEntry(n);
            add(static_cast<MvUi::Control*>(put(g, dest)))
                ->setTooltip(u"Modulation destination, the sound parameter modified by the generator");
            auto amount = MvUi::SlidingTextEdit::create(this, b, u"", 7);
            add(static_cast<MvUi::Control*>(put(g, amount)))->setTooltip(kAmountTip);
            auto enabled = MvUi::ToggleButton::create(this, b + 4);
            enabled->setStyleClass("checkbox");
            enabled->setId("mod-enabled");
            add(static_cast<MvUi::Control*>(put(g, enabled)))
                ->setTooltip(u"Enable/disable the modulation entry");
            label(g, u"\u2514\u2500 Via \u2500\u2192");
            auto via = SourceMenu::create(this, b + 2, 8, true);
            add(static_cast<MvUi::Control*>(put(g, via)))->setTooltip(kSourceTip);
            auto scale = MvUi::SlidingTextEdit::create(this, b + 3, u"", 7);
            add(static_cast<MvUi::Control*>(put(g, scale)))->setTooltip(kAmountTip);
            auto frozen = MvUi::ToggleButton::create(this, b + 1);
            frozen->setStyleClass("checkbox");
            frozen->setId("mod-frozen");
            add(static_cast<MvUi::Control*>(put(g, frozen)))
                ->setTooltip(
                    u"If enabled, the generated modulation is only computed on note-on and then retained");
        }
        tabs->addTab(g, std::u16string(1, char16_t(u'1' + page)));
        g->release();
    }
    tabs->selectTab(0);
    // The presets box and its buttons sit in the tab header.
    MvUi::ViewPane* header = tabs->getHeader();
    auto box = MvLib::makeRef<MvUi::ComboBox>(this, this, kPresets, 12, 0u);
    box->setId("modulation-presets");
    box->setTooltip(u"Modulation presets. Recall, rename and store preset modulation table configurations");
    box->charFilter = [](char16_t c) { return MvLib::FS::isValidNameChar(c); };
    presetBox_ = add(static_cast<MvUi::ComboBox*>(put(header, box)));
    // These tags have to lie between kPresets and kPresetApply, the span that valueChanged hands
    // to presetAction instead of writing it to the groups.
    const struct {
        int tag;
        const char* id;
        const char16_t* tip;
    } buttons[] = {
        {kPresetApply, "modulation-preset-apply", u"Copy current modulation table to all selected groups"},
        {kPresetDelete, "modulation-preset-delete", u"Remove the selected modulation preset"},
        {kPresetCreate, "modulation-preset-create", u"Add new modulation preset"},
    };
    for (const auto& b : buttons) {
        auto button = MvUi::KickButton::create(this, b.tag);
        button->setId(b.id);
        button->setTooltip(b.tip);
        add(static_cast<MvUi::Control*>(put(header, button)));
    }
    auto* fold = MvUi::FoldingPane::create(tabs, u"Mod Table", MvUi::FoldingPane::kHeaderTop);
    tabs->release();
    fold->tag = std::int32_t(MvPlug::fourCC("MODP"));
    fold->setSavesState(true);
    column->addView(fold);
    fold->release();
}

// Fits an amount field to its slot's destination: range, step, text form and parser. With reapply
// the value keeps its relative place and is written to the model. For example, 0.5 in a range of
// -1 to 1 has place 0.75 and becomes 6 in a range of -12 to 12.
void SoundControls::setupModAmount(const Group* g, int tag, const ModulationSlot& slot, bool reapply) {
    auto* field = dynamic_cast<MvUi::TextEdit*>(control(tag));
    if (!field) return;
    const std::uint8_t d = slot.destination < Mod::DestinationCount ? slot.destination : 0;
    // The old range has to be read before it is replaced further down. An empty one counts as the
    // middle.
    const double oldMin = field->min, oldMax = field->max;
    const double place = oldMax > oldMin ? (field->getValue() - oldMin) / (oldMax - oldMin) : 0.5;
    const FX::Insert* unit = g ? g->insert() : nullptr;
    // An insert destination uses the general table below when the group has no unit or the unit
    // has too few parameters.
    const int p = d == Mod::DstInsertPar1 ? 0 : d == Mod::DstInsertPar2 ? 1 : -1;
    double lo, hi;
    if (p >= 0 && unit && unit->paramCount > p) {
        // The parameter's own text of the magnitude, signed.
        const MvPlug::VParamBase& param = unit->param(p);
        // The lambdas capture copies of these two functions and not param, because the field keeps
        // the lambdas after this call returns.
        auto text = param.textFunction();
        auto parse = param.parseFunction();
        hi = param.maximum();
        lo = -hi;
        field->increment = hi / 10;
        // Zero is shown with a plus sign, since only values below zero get the minus.
        field->valueFormatter = [text](double v, std::u16string& out) {
            std::u16string magnitude;
            text(std::fabs(v), magnitude);
            out = (v < 0 ? u"-" : u"+") + magnitude;
            return true;
        };
        // The sign is taken off before the parameter's own parser runs and put back after it. With
        // a maximum of 24, "-30" parses as 30 and is limited to -24.
        field->valueParser = [parse, lo, hi](const std::u16string& in, double& v) {
            const bool negative = !in.empty() && in[0] == u'-';
            double m;
            if (!parse(negative ? in.substr(1) : in, m)) return false;
            v = limit(negative ? -m : m, lo, hi);
            return true;
        };
    } else {
        const auto& range = Mod::amountRange(d);
        lo = range.min;
        hi = range.max;
        field->increment = Mod::amountStep(d);
        field->valueFormatter = Mod::amountFormatters[d];
        field->valueParser = [d, lo, hi](const std::u16string& in, double& v) {
            double a;
            if (!Mod::amountParsers[d](in, a)) return false;
            v = limit(a, lo, hi);
            return true;
        };
    }
    field->min = lo;
    field->max = hi;
    field->defaultValue = 0;
    // Without reapply the value is the caller's business; showModulationRows sets it right
    // afterwards.
    if (!reapply) return;
    field->setValue(lo + place * (hi - lo));
    // This does not come back here, as valueChanged calls setupModAmount only for a destination
    // tag.
    valueChanged(field);
}

// The caller must have checked that t lies in kModRows to kModRowsEnd, because the slot index is
// worked out from it without a further test.
void SoundControls::applyRow(Group& g, int t, double v) {
    ModulationSlot& s = g.modulation[std::size_t((t - kModRows) / 7)];
    switch ((t - kModRows) % 7) {
        case 0:
            s.source = SourceMenu::menuToSourceIndex(std::uint16_t(v));
            break;
        case 1:
            s.destination = std::uint8_t(std::trunc(v));
            break;
        case 2:
            s.amount = float(v);
            break;
        case 3:
            s.frozen = v != 0;
            break;
        case 4:
            s.via = SourceMenu::menuToSourceIndex(std::uint16_t(v));
            break;
        case 5:
            s.amountVia = float(v);
            break;
        case 6:
            s.enabled = v != 0;
            break;
    }
}

void SoundControls::showModulationRows(const Group* g) {
    for (int r = 0; r < 16; ++r) {
        const int b = kModRows + 2 + 7 * r;
        const ModulationSlot none{};
        const ModulationSlot& s = g ? g->modulation[std::size_t(r)] : none;
        // With no group just the ranges are reset; updateFromModel then zeroes the values itself.
        if (!g) {
            setupModAmount(nullptr, b, none, false);
            setupModAmount(nullptr, b + 3, none, false);
            continue;
        }
        // The form follows the destination, so it is set before the amounts, which would otherwise
        // be shown in the form of the group displayed before.
        setupModAmount(g, b, s, false);
        setupModAmount(g, b + 3, s, false);
        SoundControlTable::setValue(b - 2, SourceMenu::sourceToMenuIndex(s.source));
        SoundControlTable::setValue(b - 1, s.destination);
        SoundControlTable::setValue(b, s.amount);
        SoundControlTable::setValue(b + 1, s.frozen);
        SoundControlTable::setValue(b + 2, SourceMenu::sourceToMenuIndex(s.via));
        SoundControlTable::setValue(b + 3, s.amountVia);
        SoundControlTable::setValue(b + 4, s.enabled);
    }
}

void SoundControls::popupAssignMenu(MvUi::View*, std::uint16_t source, const MvUi::Point& where) {
    if (ui_.groups.empty()) return;
    const Group* current = ui_.groups.currentElement();
    if (!current) return;
    // Entry d + 1 is destination d.
    for (int i = 2; i < assignMenu_->getNumEntries(); ++i)
        assignMenu_->getOwnEntry(i)->flags &= ~(MvUi::MenuItem::kChecked | MvUi::MenuItem::kDisabled);
    // A destination this source already drives is ticked and can't be picked again. The flags are
    // cleared first because one menu serves all the source panes and groups.
    for (const ModulationSlot& s : current->modulation)
        if (s.source == source && s.destination != 0)
            if (MvUi::MenuItem* e = assignMenu_->getOwnEntry(s.destination + 1))
                e->flags |= MvUi::MenuItem::kChecked | MvUi::MenuItem::kDisabled;
    // The first free slot of the current group decides the index used in all selected groups. With
    // no free slot the menu does not open.
    int slot = -1;
    for (std::size_t i = 0; i < current->modulation.size() && slot < 0; ++i)
        if (isEmptySlot(current->modulation[i])) slot = int(i);
    if (slot < 0) return;
    assignMenu_->clearCurrent();
    if (!assignMenu_->popup(getFrame(), where)) return;
    const int v = assignMenu_->getIntValue();
    // Entries 0 and 1 are the title and the separator. From there on entry 5, for example, means
    // destination 4.
    if (v <= 1) return;
    const auto d = std::uint8_t(v - 1);
    // This path does not raise editDepth_, so the panel's listener does not hold back a
    // GroupSoundParams event and the rows are read again.
    Editor::ChangeScope scope(ui_, Edit::GroupSoundParams);
    for (const auto& ref : ui_.groups.selected()) {
        ModulationSlot& s = ref->modulation[std::size_t(slot)];
        s.source = source;
        s.via = 0;
        s.destination = d;
        // With a range maximum of 1 a new slot starts at 0.25.
        s.amount = d == kPitch ? 200.0f : Mod::amountRange(d).max / 4;
        s.amountVia = 0;
        s.frozen = false;
        s.enabled = true;
        ref->touch();
    }
}

}  // namespace ZV::Ui
