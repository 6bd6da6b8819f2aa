/*
 * Builds the panel that edits the selected groups and keeps its controls in step with them. Each
 * control has a tag, and runs of tags at fixed strides stand for the LFOs, envelopes, sequencers,
 * sends and modulation slots. A change by the user enters at valueChanged, which has apply write
 * it to each selected group. Changes of model or selection come in through two listeners, and
 * updateFromModel reads the current group back into the controls. editDepth_ marks the panel's own
 * edits, so that they don't trigger that read while they run.
 */
#include "zelvic/ui/panes/sound/SoundControls.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "mvlib/Relaxed.h"
#include "mvplug/dsp/Modulation.h"
#include "mvplug/params/FreqParam.h"
#include "mvui/controls/Knob.h"
#include "mvui/controls/Switch.h"
#include "mvui/panes/FoldingPane.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/view/Layout.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/fx/Insert.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/core/ValueFormats.h"
#include "zelvic/ui/panes/SendMenu.h"
#include "zelvic/ui/panes/sound/SectionRows.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;

// Adds the control to the table under its tag and gives it a range, with 0 as both default and
// first value. It returns the same pointer, so callers can go on adjusting the control.
template <typename C>
C* registered(SoundControlTable& table, C* c, double lo, double hi) {
    table.add(c);
    SoundControlTable::setRange(*c, lo, hi, 0.0);
    c->setValue(0.0);
    return c;
}

// The decimal form is set first and form may then replace it; a null form leaves the field with
// plain decimals.
MvUi::TextEdit* formEdit(SoundControlTable& table, MvUi::TextEdit* e, double lo, double hi,
                         void (*form)(MvUi::TextEdit&)) {
    MvUi::TextEdit::setDecimalFormat(*e);
    if (form) form(*e);
    return registered(table, e, lo, hi);
}

// Packs four characters with the first in the top byte, so "AEGP" gives 0x41454750. Going through
// uint8_t keeps a negative char from spreading its sign bits over the other bytes. The text must
// have at least four characters.
std::int32_t fourChars(const char* c) {
    return std::int32_t(std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
                        std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3])));
}

// Lower bound for the height in computePreferredSize, before the insets are added.
constexpr double kPreferredHeight = 150;

double cutoffMinimum() {
    return double(MvPlug::Filters::FreqParam::minValue);
}

// Step table size of a steps-menu entry: none, or 4 << entry.
int orderOfSize(std::size_t n) {
    // 8 gives entry 1 and 128 gives entry 5. An empty table, or a size the menu doesn't offer such
    // as 12, gives 0, which reads "<off>".
    for (int s = 1; s <= 5; ++s)
        if (n == std::size_t(4) << s) return s;
    return 0;
}

// The position in this list is the entry number that orderOfSize returns and that apply passes to
// resizeTable, so the three have to keep the same order.
const char16_t* const kStepNames[] = {u"<off>", u"8", u"16", u"32", u"64", u"128"};
const char16_t* const kTempoUnitNames[] = {u"Cycle", u"Step"};
const char16_t* const kSmoothNames[] = {u"Stepped", u"Smooth"};

const char16_t kFilterTypeTip[] =
    u"Filter type: \n - Off - Filter off\n - Lowpass\t  - frequencies below cutoff are suppressed\n - "
    u"Highpass  - "
    u"frequencies above cutoff are suppressed\n - Bandpass  - frequencies below and above cutoff are "
    u"suppressed\n "
    u"- Notch\t  - frequencies around cutoff are suppressed\n - LowShelf  - increases or reduces frequencies "
    u"below "
    u"the shelf frequency (controlled by drive)\n - HighShelf - increases or reduces frequencies above the "
    u"shelf "
    u"frequency by specified amount (controlled by drive)\n - Peak\t  - makes a peak or a dip in the "
    u"frequency "
    u"response (controlled by res and drive)\n - AllPass   - passes through all frequencies unchanged, but "
    u"changes the phase of the signal (controlled by res and drive)";
const char16_t kSyncTip[] =
    u"LFO synchronization:\n - None : Each group will starts its LFO cycle independently on note-on\n - "
    u"Group : "
    u"LFO phase will sync to any active voice playing this group\n - Voice : LFO phase will sync to any "
    u"active "
    u"voice playing the parent program.\n   Note: LFO will be synced to the first group found playing, so "
    u"this "
    u"parameter\n   is best used on all groups in a program.\n - Tempo : LFO period is synchronized with "
    u"host "
    u"song tempo. In this mode, the Rate\n   parameter switches from frequency to a beat designator.";
const char16_t kStepsTip[] =
    u"Number of steps in the Sequence LFO data (0 -> off)\n - The Sequence LFO is similar to an ordinary "
    u"LFO, but "
    u"the\n   modulation is based on user drawn data points rather than\n   a wave function";
const char16_t kSmoothTip[] =
    u"If the Sequence LFO is set to use 'Smooth' modulation, the data points will be interpolated inbetween. "
    u"If "
    u"set to 'Stepped', the generated modulation will have a more pronounciated 'jumping' or aliased effect. "
    u"The "
    u"latter can be useful for sequencers style effects.";
const char16_t kRateTip[] = u"LFO rate in hertz / beat units";
const char16_t kAmpTip[] = u"Strength of the generated modulation pulse";
const char16_t kFadeTip[] =
    u"Time before LFO reaches its maximum amplitude - used to achieve a \"fade-in\" effect";
const char16_t kPosTip[] =
    u"Wave cycle start of the LFO. A setting of 0.5 effectively reverses the phase of the LFO";
const char16_t kModeTip[] = u"LFO wave type";

// Returns a reference into the group, so a store through it changes the model. Any index other
// than 0 means the second LFO; envOf works the same way.
LfoParams& lfoOf(GroupSoundParams& g, int i) {
    return i == 0 ? g.lfo1 : g.lfo2;
}
EnvelopeParams& envOf(GroupSoundParams& g, int i) {
    return i == 0 ? g.env1 : g.env2;
}

// The order matches the envelope tags: amp, four levels, three times. Tag 79 is 13 past the first
// envelope tag, 66, so 13 / 8 = 1 picks the second envelope and 13 % 8 = 5 its time1. o must be 0
// to 7, as it is not checked.
float* envField(EnvelopeParams& e, int o) {
    float* const fields[] = {&e.amp,    &e.level0, &e.level1, &e.level2,
                             &e.level3, &e.time1,  &e.time2,  &e.time3};
    return fields[o];
}

// Converts a control's double to the type of the model field. bool has a branch of its own because
// truncation would turn 0.5 into false, whereas here any non-zero value is true. Integers lose
// their fraction, so 2.9 is stored as 2. These single values are stored without the engine lock;
// the sequencer tables, being vectors, are swapped under it.
template <typename T>
void store(T& field, double v) {
    if constexpr (std::is_same_v<T, bool>)
        MvLib::relaxedStore(field, v != 0.0);
    else if constexpr (std::is_floating_point_v<T>)
        MvLib::relaxedStore(field, static_cast<T>(v));
    else
        MvLib::relaxedStore(field, static_cast<T>(std::trunc(v)));
}

}  // namespace

// The knob setups share one signature, and so do the edit setups, which lets the constructor's
// knob and field helpers take the wanted one as an argument.
MvUi::Control* setupUnitKnob(SoundControlTable& t, MvUi::Control* k) {
    return registered(t, k, 0.0, 1.0);
}
MvUi::Control* setupBipolarKnob(SoundControlTable& t, MvUi::Control* k) {
    return registered(t, k, -1.0, 1.0);
}
// The range starts at the filter parameter's own minimum instead of 0; setupCutoffEdit uses the
// same bound, so knob and field cover the same values.
MvUi::Control* setupCutoffKnob(SoundControlTable& t, MvUi::Control* k) {
    return registered(t, k, cutoffMinimum(), 1.0);
}
MvUi::TextEdit* setupUnitEdit(SoundControlTable& t, MvUi::TextEdit* e) {
    return formEdit(t, e, 0, 1, nullptr);
}
MvUi::TextEdit* setupTimeEdit(SoundControlTable& t, MvUi::TextEdit* e) {
    return formEdit(t, e, 0, 1, setTimeFormat);
}
MvUi::TextEdit* setupBipolarEdit(SoundControlTable& t, MvUi::TextEdit* e) {
    return formEdit(t, e, -1, 1, setBipolarFormat);
}
MvUi::TextEdit* setupCutoffEdit(SoundControlTable& t, MvUi::TextEdit* e) {
    return formEdit(t, e, cutoffMinimum(), 1, setCutoffFormat);
}
// The rate form is only the starting one: updateFromModel changes it to the tempo form while the
// LFO or sequencer has mode 1.
MvUi::TextEdit* setupRateEdit(SoundControlTable& t, MvUi::TextEdit* e) {
    return formEdit(t, e, 0, 1, setRateFormat);
}
// Same range as setupBipolarEdit, but shown as a plain decimal number.
MvUi::TextEdit* setupAmountEdit(SoundControlTable& t, MvUi::TextEdit* e) {
    return formEdit(t, e, -1, 1, nullptr);
}

// last is one past the final name, so a caller can pass a shorter end to offer only the first part
// of a list.
MvLib::SharedRef<MvUi::OptionMenu> createShapeMenu(MvUi::ControlListener* listener, int tag,
                                                   const char16_t* const* first,
                                                   const char16_t* const* last) {
    auto m = MvLib::makeRef<MvUi::OptionMenu>(listener, tag, 5u | MvUi::OptionMenu::kCheckCurrent);
    m->addEntries(first, last);
    return m;
}

MvLib::SharedRef<MvUi::OptionMenu> createChoiceMenu(MvUi::ControlListener* listener, int tag,
                                                    const char16_t* a, const char16_t* b, int style) {
    auto m = MvLib::makeRef<MvUi::OptionMenu>(listener, tag,
                                              std::uint32_t(style) | MvUi::OptionMenu::kCheckCurrent);
    const char16_t* const names[] = {a, b};
    m->addEntries(names, names + 2);
    return m;
}

// Exchanges a group's insert unit with the one it holds; the audio thread
// renders under the engine mutex, so only the exchange happens under it.
class SoundControls::SetInsert : public UiAction {
  public:
    // The new unit is made here, before the engine lock is taken. adopt takes over the reference
    // that create hands out without adding another.
    SetInsert(Group& group, int type)
        : UiAction(Edit::GroupInsertEffect),
          group_(&group),
          unit_(MvLib::SharedRef<FX::Insert>::adopt(FX::Insert::create(type))) {}
    // Applying and reverting are the same exchange. If the group holds A and the action B, apply
    // leaves B in the group and A in the action, and revert swaps them back. The parameter values
    // of the unit taken out are kept with it.
    void apply(Editor& e) override { exchange(e); }
    void revert(Editor& e) override { exchange(e); }
    const char16_t* name() const override { return u"Set insert"; }

  private:
    void exchange(Editor& e) {
        // This reference keeps the old unit alive when setInsert replaces it, so its last release
        // can't happen while the audio thread waits for the lock.
        MvLib::SharedRef<FX::Insert> previous(group_->insert());
        {
            Zelvic::Lock lock(e.engine());
            group_->setInsert(unit_.get());
        }
        unit_ = std::move(previous);
        group_->touch();
    }
    // Holds the group for as long as the action exists, even if it has left the program by the
    // time of a revert.
    MvLib::SharedRef<Group> group_;
    MvLib::SharedRef<FX::Insert> unit_;
};

// Creates all controls, registers them by tag, attaches the two listeners and does a first read of
// the model. The tags of knobs 0 to 32 and of their text fields differ by 33: the attack knob is 8
// and its field 41. That distance is what twinOf and fieldTag rely on.
SoundControls::SoundControls(PluginUi& ui)
    : MvUi::ScrollPane(new MvUi::ViewPane(new SectionRows, 1), kVerticalBar),
      SoundControlTable(&ui, kControlCount),
      ui_(ui) {
    setId("soundcontrols");
    auto* column = static_cast<MvUi::ViewPane*>(getContentView());
    column->setId("soundcontrols-panel");
    // The scroll pane holds the content view, so column stays usable below after the reference
    // from new is given up.
    column->release();

    using TextField = MvUi::SlidingTextEdit;
    auto grid = [](int columns, int rows) {
        auto* p = new MvUi::ViewPane(new MvUi::GridBagLayout(columns, rows, Point(5, 5)), 0);
        p->setStyleClass("control-panel");
        return p;
    };
    // The source number goes to the pane's assign menu and ends up in the slot's source. A
    // non-zero spanned stretches the first cell over that many columns, which the envelope and
    // sequencer graphs need.
    auto sourcePane = [this](std::uint16_t source, int columns, int rows, int spanned) {
        auto* layout = new MvUi::GridBagLayout(columns, rows, Point(5, 5));
        if (spanned) layout->setExtent(0, 0, spanned, 1);
        return new ModSourceView(*this, source, layout);
    };
    auto put = [](MvUi::ViewContainer* parent, const MvLib::SharedRef<MvUi::View>& v) {
        parent->addView(v.get());
        return v.get();
    };
    auto label = [&](MvUi::ViewContainer* p, const char16_t* text) {
        return static_cast<MvUi::TextLabel*>(put(p, MvUi::TextLabel::create(text)));
    };
    // The parent holds the knob once it is added, so the pointer that setup returns outlives the
    // local reference.
    auto knob = [&](MvUi::ViewContainer* p, int tag,
                    MvUi::Control* (*setup)(SoundControlTable&, MvUi::Control*), bool pan = false) {
        auto k = MvUi::AnimKnob::create(this, tag);
        if (pan) k->setStyleClass("pan");
        put(p, k);
        return setup(*this, k.get());
    };
    auto field = [&](MvUi::ViewContainer* p, int tag,
                     MvUi::TextEdit* (*setup)(SoundControlTable&, MvUi::TextEdit*)) {
        auto e = TextField::create(this, tag, u"", 6);
        put(p, e);
        return setup(*this, e.get());
    };
    // Menus are registered without a range, as their values are entry indexes.
    auto menu = [&](MvUi::ViewContainer* p, int tag, const char16_t* const* first,
                    const char16_t* const* last) {
        auto m = createShapeMenu(this, tag, first, last);
        put(p, m);
        add(m.get());
        return m.get();
    };
    auto choice = [&](MvUi::ViewContainer* p, int tag, const char16_t* const(&names)[2]) {
        auto m = createChoiceMenu(this, tag, names[0], names[1], 5);
        put(p, m);
        add(m.get());
        return m.get();
    };
    // Takes over the caller's reference to content: the fold holds it from here on, and callers
    // must not release it again. tab does the same for a page.
    auto section = [&](MvUi::View* content, const char16_t* title, const char tag[5]) {
        auto* fold = MvUi::FoldingPane::create(content, title, MvUi::FoldingPane::kHeaderTop);
        content->release();
        fold->tag = fourChars(tag);
        fold->setSavesState(true);
        column->addView(fold);
        fold->release();
    };
    auto tabs = [&](const char tag[5]) {
        auto* t = new MvUi::TabbedPane(MvUi::TabbedPane::kHeaderTop);
        t->tag = fourChars(tag);
        t->setSavesState(true);
        return t;
    };
    auto tab = [](MvUi::TabbedPane* t, MvUi::View* page, const std::u16string& title) {
        t->addTab(page, title);
        page->release();
    };

    // AEG / Main
    {
        // Each block of this grid is a line of labels, a line of knobs and a line of fields, six
        // across. The order of the calls is therefore the layout, and a control added in between
        // would shift everything after it.
        auto* g = sourcePane(1, 6, 7, 0);
        for (const char16_t* n : {u"Attack", u"Decay1", u"Level1", u"Decay2", u"Sustain", u"Release"})
            label(g, n);
        for (int t = 8; t <= 13; ++t) knob(g, t, setupUnitKnob);
        field(g, 41, setupTimeEdit);
        field(g, 42, setupTimeEdit);
        field(g, 43, setupUnitEdit);
        field(g, 44, setupTimeEdit);
        field(g, 45, setupUnitEdit);
        field(g, 46, setupTimeEdit);
        for (const char16_t* n : {u"Volume", u"Pan", u"Velocity", u"Glide", u"W.Start", u"Delay"})
            label(g, n);
        knob(g, 0, setupUnitKnob);
        knob(g, 1, setupBipolarKnob, true);
        knob(g, 2, setupBipolarKnob, true);
        for (int t : {5, 6, 7}) knob(g, t, setupUnitKnob);
        field(g, 33, setupUnitEdit);
        field(g, 34, setupBipolarEdit);
        field(g, 35, setupBipolarEdit);
        for (int t : {38, 39, 40}) field(g, t, setupTimeEdit);
        // An empty view fills a cell, so that the label after it starts in the second column.
        put(g, MvLib::makeRef<MvUi::View>());
        label(g, u"Vel.Off");
        // The field helper makes this a decimal field from 0 to 1, which is then turned into a
        // whole-number field from 0 to 127 with steps of 1. It has no knob beside it, although its
        // tag is in the knob range.
        auto* velOff = field(g, 3, setupUnitEdit);
        setIntegerFormat(*velOff);
        SoundControlTable::setRange(*velOff, 0, 127, 0);
        velOff->increment = 1.0;
        label(g, u"Vel.Curve");
        menu(g, 4, curveNames.data(), curveNames.data() + curveNames.size());
        section(g, u"AEG / Main", "AEGP");
    }
    // Filter and FX
    {
        auto* t = tabs("FILT");
        auto* f = grid(2, 6);
        label(f, u"Freq");
        label(f, u"Res");
        knob(f, 14, setupCutoffKnob);
        knob(f, 15, setupUnitKnob);
        field(f, 47, setupCutoffEdit);
        field(f, 48, setupUnitEdit);
        label(f, u"Drive");
        knob(f, 16, setupBipolarKnob, true);
        field(f, 49, setupBipolarEdit);
        put(f, MvLib::makeRef<MvUi::View>());
        menu(f, 17, filterSlopeNames.data(), filterSlopeNames.data() + filterSlopeNames.size());
        menu(f, 18, filterTypeNames.data(), filterTypeNames.data() + filterTypeNames.size());
        tab(t, f, u"Filter");

        auto* x = grid(3, 7);
        label(x, u"Sends");
        label(x, u"");
        put(x, MvLib::makeRef<MvUi::View>());
        // Each send has three tags from kSendDest + 3 * k: destination, level, pre-fader. The
        // third send thus uses offsets 6 to 8. apply takes them apart with the same division by 3.
        for (int k = 0; k < 3; ++k) {
            auto pre = MvUi::ToggleButton::create(this, kSendDest + 2 + 3 * k);
            pre->setId("send-prefader");
            put(x, pre);
            add(pre.get());
            SoundControlTable::setRange(*pre, 0, 1, 0);
            auto dest = SendMenu::create(ui, this, kSendDest + 3 * k);
            dest->setId("send-destination");
            put(x, dest);
            add(dest.get());
            auto level = TextField::create(this, kSendDest + 1 + 3 * k, u"", 6);
            put(x, level);
            add(level.get());
            SoundControlTable::setRange(*level, 0, 1, 0);
        }
        label(x, u"Insert");
        menu(x, kInsert, FX::InsertTypeNames, FX::InsertTypeNames + std::size(FX::InsertTypeNames));
        put(x, MvLib::makeRef<MvUi::View>());
        for (int p = 0; p < 2; ++p) {
            insertLabels_[std::size_t(p)] = label(x, u"--");
            // The labels are not controls and have no tag, so the panel keeps its own reference to
            // reach them later; the destructor gives it up.
            insertLabels_[std::size_t(p)]->addRef();
            auto e = TextField::create(this, kInsertParam + p, u"", 6);
            put(x, e);
            add(e.get());
            put(x, MvLib::makeRef<MvUi::View>());
        }
        tab(t, x, u"FX");
        t->selectTab(0);
        section(t, u"Filter", "FILP");
    }
    // LFOs
    {
        auto* t = tabs("LFOT");
        for (int i = 0; i < 2; ++i) {
            // The second LFO's tags lie 7 above the first's, both for the knobs and menus (19 to
            // 25, then 26 to 32) and for the fields that mirror the knobs.
            const int o = 7 * i;
            auto* g = sourcePane(std::uint16_t(4 + i), 3, 6, 0);
            label(g, u"Rate");
            label(g, u"Amp");
            label(g, u"Fade In");
            knob(g, 19 + o, setupUnitKnob);
            knob(g, 20 + o, setupUnitKnob);
            knob(g, 21 + o, setupUnitKnob);
            field(g, 52 + o, setupRateEdit);
            field(g, 53 + o, setupUnitEdit);
            field(g, 54 + o, setupTimeEdit);
            label(g, u"Pos");
            knob(g, 22 + o, setupUnitKnob);
            // An LFO is offered only the first five wave types, while the sequencers' fill menu
            // below lists them all.
            menu(g, 23 + o, lfoTypeNames.data(), lfoTypeNames.data() + 5);
            menu(g, 24 + o, lfoSyncNames.data(), lfoSyncNames.data() + lfoSyncNames.size());
            field(g, 55 + o, setupUnitEdit);
            choice(g, 25 + o, {lfoModeNames[0], lfoModeNames[1]});
            tab(t, g, i == 0 ? u"LFO1" : u"LFO2");
        }
        t->selectTab(0);
        section(t, u"LFO", "LFOP");
    }
    // Modulation envelopes and step sequencers
    {
        auto* t = tabs("ENVT");
        for (int i = 0; i < 2; ++i) {
            // Envelope tags have a stride of 8. The view gets the same offset as the fields under
            // it.
            const int o = 8 * i;
            auto* g = sourcePane(std::uint16_t(2 + i), 4, 5, 4);
            auto view = MvLib::makeRef<EnvView>(*this, o);
            put(g, view);
            envViews_[std::size_t(i)] = view.get();
            // envViews_ holds plain pointers, so the reference is added by hand and given up in
            // the destructor. seqViews_ is handled alike.
            view->addRef();
            field(g, 66 + o, setupUnitEdit);
            for (int n = 71; n <= 73; ++n) field(g, n + o, setupTimeEdit);
            for (const char16_t* n : {u"Amp", u"T1", u"T2", u"T3"}) label(g, n);
            for (int n = 67; n <= 70; ++n) field(g, n + o, setupBipolarEdit);
            for (const char16_t* n : {u"L0", u"L1", u"L2", u"L3"}) label(g, n);
            tab(t, g, i == 0 ? u"ENV1" : u"ENV2");
        }
        for (int j = 0; j < 3; ++j) {
            // Sequencer tags have a stride of 10, from the steps menu at 82 to the smooth choice
            // at 91. The third sequencer therefore uses 102 to 111.
            const int o = 10 * j;
            auto* g = sourcePane(std::uint16_t(6 + j), 5, 5, 5);
            auto view = MvLib::makeRef<SeqView>(ui, j);
            put(g, view);
            seqViews_[std::size_t(j)] = view.get();
            view->addRef();
            menu(g, kSeqSteps + o, std::begin(kStepNames), std::end(kStepNames));
            field(g, 83 + o, setupRateEdit);
            field(g, 84 + o, setupUnitEdit);
            field(g, 85 + o, setupTimeEdit);
            put(g, MvLib::makeRef<MvUi::View>());
            for (const char16_t* n : {u"Steps", u"Rate", u"Amp", u"Fade In"}) label(g, n);
            put(g, MvLib::makeRef<MvUi::View>());
            field(g, 86 + o, setupUnitEdit);
            choice(g, 88 + o, {lfoModeNames[0], lfoModeNames[1]});
            menu(g, 87 + o, lfoSyncNames.data(), lfoSyncNames.data() + lfoSyncNames.size());
            choice(g, 90 + o, kTempoUnitNames);
            // This menu starts an action and shows no state: updateFromModel sets it to -1 each
            // time, so that it reads "Init" again after a shape has been filled in.
            auto* fill =
                menu(g, kSeqFill + o, lfoTypeNames.data(), lfoTypeNames.data() + lfoTypeNames.size());
            fill->placeholder = u"Init";
            for (const char16_t* n : {u"Pos", u"Mode", u"Sync"}) label(g, n);
            choice(g, 91 + o, kSmoothNames);
            tab(t, g, std::u16string(u"SEQ") + char16_t(u'1' + j));
        }
        t->selectTab(0);
        section(t, u"Mod ENV / SEQ", "ENVP");
    }
    // Has to come before the first updateFromModel, which sets the ranges and values of the
    // modulation rows made here.
    buildModulationTable(column);

    // Tooltips.
    setTooltip(0, u"Group volume - value is relative the containing program slot volume");
    // setTooltip passes over a tag that has no control, so these calls have to follow the creation
    // of the controls or the text would be lost without notice.
    setTooltip(1, u"Group pan - value is relative the containing program slot pan");
    setTooltip(
        2,
        u"velocity sensitivity of the group. Determines how keyboard velocity affects the played volume of "
        u"the group");
    setTooltip(
        3,
        u"Lowest velocity at which sensitivity affects volume.\n - Ex: if set to 63, the group will never "
        u"play at a lower volume than a key velocity of 63 would produce");
    setTooltip(
        5,
        u"If active, determines the time a triggered note will take to reach the target pitch from the "
        u"previously pressed key");
    setTooltip(6, u"Wave start offset - modifies the start position of the triggered sample");
    setTooltip(7, u"Delay - time from note on until voice starts playing");
    setTooltip(8, u"Time the volume envelope takes to rise to its highest (full) level");
    setTooltip(9, u"Time the volume envelope takes to fall to its second level");
    setTooltip(10, u"Volume envelope second level");
    setTooltip(11, u"Time the volume envelope takes to fall to its sustained level");
    setTooltip(12, u"Volume envelope sustained level - the volume maintained while a key is held");
    setTooltip(13, u"Time the volume envelope takes to fade out after note off");
    setTooltip(14, u"Cutoff frequency");
    setTooltip(15, u"Causes freqencies near the cutoff to become amplified");
    setTooltip(16, u"Boosts or dampens the signal through the filter");
    setTooltip(17, u"Filter slope - determines frequency response of the filter");
    setTooltip(18, kFilterTypeTip);
    for (int i = 0; i < 2; ++i) {
        const int o = 7 * i;
        setTooltip(19 + o, kRateTip);
        setTooltip(20 + o, kAmpTip);
        setTooltip(21 + o, kFadeTip);
        setTooltip(22 + o, kPosTip);
        setTooltip(23 + o, u"LFO wave type");
        setTooltip(24 + o, kSyncTip);
        setTooltip(25 + o, kModeTip);
        setTooltip(66 + 8 * i, u"Strength of the generated modulation");
        for (int n = 67; n <= 70; ++n) setTooltip(n + 8 * i, u"Env point level");
        for (int n = 71; n <= 73; ++n) setTooltip(n + 8 * i, u"Env point time offset");
    }
    for (int j = 0; j < 3; ++j) {
        const int o = 10 * j;
        setTooltip(82 + o, kStepsTip);
        setTooltip(83 + o, kRateTip);
        setTooltip(84 + o, kAmpTip);
        setTooltip(85 + o, kFadeTip);
        setTooltip(86 + o, kPosTip);
        setTooltip(87 + o, kSyncTip);
        setTooltip(88 + o, kModeTip);
        setTooltip(89 + o, u"Initiate the sequence data with from an LFO waveform");
        setTooltip(90 + o, u"Toggle tempo sync between whole sequence cycle or a single step");
        setTooltip(91 + o, kSmoothTip);
    }
    setTooltip(kInsert, u"Insert effect");
    for (int k = 0; k < 3; ++k) {
        setTooltip(kSendDest + 3 * k, u"Send destination - FX bus or output");
        setTooltip(kSendDest + 1 + 3 * k, u"Send level");
        setTooltip(kSendDest + 2 + 3 * k, u"Pre-fader send");
    }

    // A new selection also clears the name in the preset box, as the chosen preset belonged to the
    // groups selected before.
    groups_ = ui.groups.listen([this](GroupSelection&) { updateFromModel(true); });
    events_ = ui.listen([this](const Event& e) {
        // While the user is working a control of this panel, editDepth_ is above 0 and the sound
        // events are passed over, so the control isn't overwritten during a drag. A change of
        // outputs is let through even then, since the send menus have to be read again.
        const bool ours = e.kind == std::uint8_t(ZV::Ui::Edit::GroupSoundParams) ||
                          e.kind == std::uint8_t(ZV::Ui::Edit::GroupInsertEffect);
        if ((ours && editDepth_ == 0) || e.kind == OutputsChangedKind) updateFromModel(false);
    });
    updateFromModel(true);
}

SoundControls::~SoundControls() {
    // The listeners go first, so no event can reach updateFromModel once the views it redraws have
    // been released.
    events_ = {};
    groups_ = {};
    for (auto*& v : seqViews_) std::exchange(v, nullptr)->release();
    for (auto*& v : envViews_) std::exchange(v, nullptr)->release();
    for (auto*& l : insertLabels_) std::exchange(l, nullptr)->release();
}

// Asks for the full width of the content, as the pane has only a vertical bar. With a first row
// 320 high and insets of 2, the height comes to 324; with a first row of 90 the lower bound of 150
// applies and gives 154.
MvUi::Point& SoundControls::computePreferredSize(MvUi::Point& out) {
    ScrollPane::computePreferredSize(out);
    MvUi::Point content;
    if (MvUi::View* c = getContentView()) c->getPreferredSize(content);
    out.x = std::max(out.x, content.x);
    // The first row of sections whole; those below it are scrolled to.
    double firstRow = 0;
    auto* column = dynamic_cast<MvUi::ViewPane*>(getContentView());
    if (auto* rows = column ? dynamic_cast<SectionRows*>(column->getLayout()) : nullptr)
        firstRow = rows->firstRowHeight(column->children.begin(), column->children.end());
    out.y = std::max(kPreferredHeight, firstRow) + 2 * insets.y;
    return out;
}

// Maps a knob to its field and the field back to its knob, as in 8 to 41 and 41 to 8. Tags outside
// the pairs give -1. A result is no promise that a control exists there, so callers test what
// control() returns.
int SoundControls::twinOf(int tag) {
    if (tag < 0 || tag >= kTwinEnd) return -1;
    return tag < kTwinOffset ? tag + kTwinOffset : tag - kTwinOffset;
}

// Turns a text field's tag into its knob's, so that apply needs just one case for both. Without a
// control at the lower tag, the tag stays as it is.
int SoundControls::fieldTag(int tag) const {
    if (tag >= kTwinOffset && tag < kTwinEnd && control(tag - kTwinOffset)) return tag - kTwinOffset;
    return tag;
}

// The cast rests on the constructor having put a SendMenu at each of these tags.
SendMenu* SoundControls::sendMenu(int k) const {
    return static_cast<SendMenu*>(control(kSendDest + 3 * k));
}

// Sets a value as if the user had done so. When this panel is the listener, the first notification
// already mirrors the value into the twin; the second call then finds it equal and stops, so the
// model is written once.
void SoundControls::setValueNotify(int tag, double value) {
    auto one = [value](MvUi::Control* c) {
        if (!c || c->getValue() == value) return;
        c->setValue(value);
        if (c->getListener()) c->getListener()->valueChanged(c);
    };
    one(control(tag));
    one(control(twinOf(tag)));
}

// Does not notify the listener; otherwise knob and field would keep answering each other.
void SoundControls::mirrorToTwin(int tag, double value) {
    MvUi::Control* twin = control(twinOf(tag));
    if (!twin) return;
    twin->setValue(value);
    twin->invalidate();
}

void SoundControls::setIntValueAndTwin(int tag, int value) {
    SoundControlTable::setValue(tag, value);
    mirrorToTwin(tag, double(value));
}

void SoundControls::setTooltip(int tag, const char16_t* text) {
    if (MvUi::Control* c = control(tag)) c->setTooltip(text);
    if (MvUi::Control* twin = control(twinOf(tag))) twin->setTooltip(text);
}

void SoundControls::setPair(int tag, double value) {
    SoundControlTable::setValue(tag, value);
    mirrorToTwin(tag, value);
}

// Counts nested edits and opens one of a kind that fits the control. The insert menu opens an
// unspecified edit, because the SetInsert action performed inside it carries its own kind. A null
// control counts as a sound parameter.
void SoundControls::beginEdit(MvUi::Control* c) {
    const int tag = c ? c->tag & 0xFFFF : -1;
    ++editDepth_;
    ZV::Ui::Edit kind = ZV::Ui::Edit::GroupSoundParams;
    if (tag == kInsertParam || tag == kInsertParam + 1)
        kind = ZV::Ui::Edit::GroupInsertEffect;
    else if (tag == kInsert)
        kind = ZV::Ui::Edit::Unspecified;
    static_cast<Editor&>(ui_).beginEdit(kind);
}

// The depth drops only after endEdit, so an event sent while the edit closes is still taken as the
// panel's own.
void SoundControls::endEdit(MvUi::Control*) {
    static_cast<Editor&>(ui_).endEdit();
    --editDepth_;
}

// Writes one control's value into one group. t must have been through fieldTag. previous is the
// group handled just before in the same change, or null for the first. The result is true when
// other controls depend on the new value and have to be read again.
bool SoundControls::apply(Group& g, Group* previous, int t, double v) {
    if (t >= 0 && t <= 32) {
        switch (t) {
            case 0:
                store(g.amp, v);
                break;
            case 1:
                store(g.pan, v);
                break;
            case 2:
                store(g.velocity, v);
                break;
            case 3:
                store(g.velocityOffset, v);
                break;
            case 4:
                store(g.velocityCurve, v);
                break;
            case 5:
                store(g.glide, v);
                break;
            case 6:
                store(g.start, v);
                break;
            case 7:
                store(g.delay, v);
                break;
            case 8:
                store(g.aeg.attack, v);
                break;
            case 9:
                store(g.aeg.decay1, v);
                break;
            case 10:
                store(g.aeg.level1, v);
                break;
            case 11:
                store(g.aeg.decay2, v);
                break;
            case 12:
                store(g.aeg.sustain, v);
                break;
            case 13:
                store(g.aeg.release, v);
                break;
            case 14:
                store(g.filter.freq, v);
                break;
            case 15:
                store(g.filter.res, v);
                break;
            case 16:
                store(g.filter.drive, v);
                break;
            case 17:
                store(g.filter.slope, v);
                break;
            case 18:
                store(g.filter.type, v);
                break;
            default: {
                // Tags 19 to 32 are the two LFOs. Tag 28 is 9 past the start, so 9 / 7 = 1 picks
                // the second LFO and 9 % 7 = 2 its fade-in.
                const int i = (t - kLfoRate) / 7;
                LfoParams& l = lfoOf(g, i);
                switch ((t - kLfoRate) % 7) {
                    case 0:
                        store(l.rate, v);
                        break;
                    case 1:
                        store(l.amp, v);
                        break;
                    case 2:
                        store(l.fadeIn, v);
                        break;
                    case 3:
                        store(l.pos, v);
                        break;
                    case 4:
                        store(l.type, v);
                        break;
                    case 5:
                        store(l.sync, v);
                        break;
                    case 6:
                        store(l.mode, v);
                        // The mode decides whether the rate field shows a frequency or a beat
                        // unit, so the panel has to be read again.
                        return true;
                }
            }
        }
        return false;
    }
    if (t >= kEnvAmp && t < kSeqSteps) {
        const int i = (t - kEnvAmp) / 8;
        store(*envField(envOf(g, i), (t - kEnvAmp) % 8), v);
        envViews_[std::size_t(i)]->invalidate();
        return false;
    }
    if (t >= kSeqSteps && t < kInsert) {
        const int j = (t - kSeqSteps) / 10;
        SequencerParams& s = g.sequencer(j);
        switch ((t - kSeqSteps) % 10) {
            case 0: {
                // The new table is made first; only the exchange waits for the audio thread.
                MvPlug::Modulation::StepParams steps;
                // The present steps are copied in first, so that resizeTable starts from the
                // user's data and not from an empty table.
                steps.values.assign(s.values.begin(), s.values.end());
                int entry = int(v);
                // An entry outside the menu's 0 to 5 is treated as 0.
                steps.resizeTable(entry < 0 || entry > 5 ? 0 : entry);
                std::vector<std::int8_t> table(steps.values.begin(), steps.values.end());
                {
                    Zelvic::Lock lock(ui_.engine());
                    // Swapping vectors only exchanges their storage and copies no steps, so the
                    // lock is held briefly. The old storage is freed when table goes out of scope,
                    // after the lock has been given up.
                    s.values.swap(table);
                }
                // The table size decides which of the sequencer's other controls are enabled.
                return true;
            }
            case 1:
                store(s.rate, v);
                break;
            case 2:
                store(s.amp, v);
                break;
            case 3:
                store(s.fadeIn, v);
                break;
            case 4:
                store(s.pos, v);
                break;
            case 5:
                store(s.sync, v);
                break;
            case 6:
                store(s.mode, v);
                return true;
            // The shape is worked out for the first group only; later groups copy the table just
            // stored there. All selected groups thus end up with the same steps and the same
            // length. A shape outside 0 to 5 leaves the first group's steps as they were.
            case 7: {
                std::vector<std::int8_t> table;
                if (previous) {
                    table = previous->sequencer(j).values;
                } else {
                    MvPlug::Modulation::StepParams steps;
                    steps.values.assign(s.values.begin(), s.values.end());
                    const int shape = int(v);
                    if (shape >= 0 && shape <= 5) steps.fillStandardShape(shape);
                    table.assign(steps.values.begin(), steps.values.end());
                }
                {
                    Zelvic::Lock lock(ui_.engine());
                    s.values.swap(table);
                }
                // The read that follows puts the fill menu back to "Init".
                return true;
            }
            case 8:
                store(s.stepSync, v);
                break;
            case 9:
                store(s.smooth, v);
                break;
        }
        return false;
    }
    if (t == kInsert) {
        const int n = int(std::trunc(v));
        FX::Insert* unit = g.insert();
        // No unit counts as type 0. Choosing the type a group already has does nothing, so its
        // unit keeps its parameter values and no action is performed.
        if ((!unit && n != 0) || (unit && unit->type != n)) {
            auto action = MvLib::makeRef<SetInsert>(g, n);
            ui_.perform(action.get());
            // updateFromModel sets these fields up only when the menu's value differs from the
            // unit's type. After a choice by the user the menu already has the new value, so it
            // must be done here.
            if (&g == ui_.groups.currentElement()) updateInsertControls(g.insert());
        }
        return true;
    }
    if (t == kInsertParam || t == kInsertParam + 1) {
        const int p = t - kInsertParam;
        // Selected groups may hold different units; one with no such parameter is left alone.
        if (FX::Insert* unit = g.insert(); unit && unit->paramCount > p) unit->param(p).setValue(float(v));
        return false;
    }
    if (t >= kModRows && t < kModRowsEnd) {
        applyRow(g, t, v);
        return false;
    }
    if (t >= kSendDest && t < kSendDest + 9) {
        SendParams& s = g.sends[std::size_t((t - kSendDest) / 3)];
        switch ((t - kSendDest) % 3) {
            case 0:
                // The destination is asked of the menu itself, since the control's value v is an
                // entry index and not what the model stores.
                store(s.dest, double(sendMenu((t - kSendDest) / 3)->value()));
                break;
            case 1:
                store(s.level, v);
                break;
            case 2:
                store(s.preFader, v);
                break;
        }
    }
    return false;
}

// Entry point for the panel's controls. One change goes to all selected groups, and the twin
// control follows.
void SoundControls::valueChanged(MvUi::Control* c) {
    if (!c || ui_.groups.empty()) return;
    const int tag = c->tag & 0xFFFF;
    const int t = fieldTag(tag);
    const double v = c->getValue();
    // Once per press, whatever the number of selected groups.
    if (t >= kPresets && t <= kPresetApply) {
        presetAction(t, v);
        return;
    }
    bool refresh = false;
    Group* previous = nullptr;
    for (const auto& ref : ui_.groups.selected()) {
        Group& g = *ref;
        // The flags are gathered over all groups, so the panel is read again at most once, after
        // the last of them has been written.
        refresh |= apply(g, previous, t, v);
        g.touch();
        previous = &g;
    }
    // The tag as received is used here, not t: after typing into a field it is the knob that has
    // to follow.
    mirrorToTwin(tag, v);
    if (t >= kModRows && t < kModRowsEnd) markPresetEdited();
    if (t >= kModRows && t < kModRowsEnd && (t - kModRows) % 7 == 1) {
        // The amounts keep their relative place in the new destination's range.
        const ModulationSlot& slot = ui_.groups.currentElement()->modulation[std::size_t((t - kModRows) / 7)];
        // From a destination tag, t + 1 is the amount and t + 4 the via amount. Each call ends in
        // valueChanged for its own field, which carries the rescaled value to all selected groups.
        setupModAmount(ui_.groups.currentElement(), t + 1, slot, true);
        setupModAmount(ui_.groups.currentElement(), t + 4, slot, true);
    }
    if (t == 6) ui_.notifyPending();
    if (refresh) updateFromModel(false);
}

namespace {

// Insert parameters carry only their document key ("rate"); the labels beside
// their fields read as the panel's other labels do.
const char16_t* insertParamLabel(const MvPlug::VParamBase& param) {
    // Tries the parameter's own name, then the table, then the bare key, so an unknown key is
    // still shown. With neither name nor key the label is empty.
    if (param.name()) return param.name();
    static constexpr std::pair<std::u16string_view, const char16_t*> kLabels[] = {
        {u"bits", u"Bits"},   {u"rate", u"Rate"},         {u"threshold", u"Threshold"},
        {u"slope", u"Slope"}, {u"feedback", u"Feedback"}, {u"width", u"Width"},
        {u"gain", u"Gain"},   {u"freq", u"Freq"},         {u"res", u"Res"},
    };
    const char16_t* key = param.id();
    if (!key) return u"";
    for (const auto& [k, label] : kLabels)
        if (k == key) return label;
    return key;
}

}  // namespace

// Fits the two parameter fields to a unit and fills them with the parameters' defaults, not with
// the unit's present values; updateFromModel writes those afterwards. A null unit disables both
// fields.
void SoundControls::updateInsertControls(FX::Insert* unit) {
    const int count = unit ? unit->paramCount : 0;
    for (int p = 0; p < 2; ++p) {
        auto* field = static_cast<MvUi::SlidingTextEdit*>(control(kInsertParam + p));
        MvUi::TextLabel* label = insertLabels_[std::size_t(p)];
        if (!field) continue;
        if (p < count) {
            const MvPlug::VParamBase& param = unit->param(p);
            const char16_t* name = insertParamLabel(param);
            if (label) label->setText(name);
            field->min = param.minimum();
            field->max = param.maximum();
            field->defaultValue = param.defaultValue();
            field->valueFormatter = param.textFunction();
            field->valueParser = param.parseFunction();
            // Ten steps cover the whole range, so a parameter from 0 to 1 moves by 0.1.
            field->increment = (param.maximum() - param.minimum()) / 10.0;
            field->setTooltip(name);
            field->setValue(param.defaultValue());
            field->setEnabled(true);
        } else {
            // Labels read "--" while no unit parameter is behind them.
            if (label) label->setText(u"--");
            setIntegerFormat(*field);
            SoundControlTable::setRange(*field, 0, 0, 0);
            field->increment = 1.0;
            field->fineDivisor = 0.1f;
            field->setEnabled(false);
        }
        field->setDirty(true);
    }
    if (MvUi::Control* menu = control(kInsert)) menu->notify(menu, MvUi::kMsgRecomputeSize);
}

// Passes the width left for sections to SectionRows before the base class lays out, because the
// content's height depends on it. For a view 800 wide with insets of 4, a border and a bar of 12,
// that is 800 - 8 - 2 - 12 = 778.
void SoundControls::layout() {
    auto* column = static_cast<MvUi::ViewPane*>(getContentView());
    auto* rows = column ? dynamic_cast<SectionRows*>(column->getLayout()) : nullptr;
    if (rows) {
        Point bar;
        if (MvUi::ViewPane* v = getVerticalScrollerArea()) v->getPreferredSize(bar);
        const double border = styleFlags & kBorder ? 2 : 0;
        const double width = std::max(0.0, viewRect.getWidth() - 2 * insets.x - border - bar.x);
        if (width != rows->wrapWidth) {
            rows->wrapWidth = width;
            // The cached size was measured with the old wrap width, and the content would be laid
            // out at an outdated height if it stayed. An unchanged width keeps the cache.
            column->cachedPreferredSize = Point();
            column->layoutValid = false;
        }
    }
    MvUi::ScrollPane::layout();
}

// Reads the current group into the controls; other selected groups don't influence what is shown.
// clearPresets also empties the preset box, which happens on a new selection but not after an
// edit.
void SoundControls::updateFromModel(bool clearPresets) {
    const bool any = !ui_.groups.empty();
    setEnabled(any);
    if ((clearPresets || !any) && presetBox_) presetBox_->selectNone();
    Group* g = any ? ui_.groups.currentElement() : nullptr;
    if (!g) {
        updateInsertControls(nullptr);
        showModulationRows(nullptr);
        // The preset box is left out, as it holds a choice of its own and was already cleared
        // above.
        for (unsigned t = 0; t < controlCount(); ++t)
            if (t != kPresets) SoundControlTable::setValue(int(t), 0.0);
        redrawViews();
        return;
    }
    setPair(0, g->amp);
    setPair(1, g->pan);
    setPair(2, g->velocity);
    setPair(3, g->velocityOffset);
    setPair(4, g->velocityCurve);
    setPair(5, g->glide);
    setPair(6, g->start);
    setPair(7, g->delay);
    setPair(8, g->aeg.attack);
    setPair(9, g->aeg.decay1);
    setPair(10, g->aeg.level1);
    setPair(11, g->aeg.decay2);
    setPair(12, g->aeg.sustain);
    setPair(13, g->aeg.release);
    setPair(14, g->filter.freq);
    setPair(15, g->filter.res);
    setPair(16, g->filter.drive);
    setPair(17, g->filter.slope);
    setPair(18, g->filter.type);
    for (int i = 0; i < 2; ++i) {
        const LfoParams& l = lfoOf(*g, i);
        const int o = 7 * i;
        // The text form has to be chosen before setPair writes the rate into the field, or the
        // number would be shown in the form of the previous mode.
        if (auto* e = dynamic_cast<MvUi::TextEdit*>(control(52 + o)))
            l.mode == 1 ? setTempoFormat(*e) : setRateFormat(*e);
        setPair(19 + o, l.rate);
        setPair(20 + o, l.amp);
        setPair(21 + o, l.fadeIn);
        setPair(22 + o, l.pos);
        setPair(23 + o, l.type);
        setPair(24 + o, l.sync);
        setPair(25 + o, l.mode);
        EnvelopeParams& env = envOf(*g, i);
        for (int n = 0; n < 8; ++n) SoundControlTable::setValue(kEnvAmp + 8 * i + n, *envField(env, n));
    }
    for (int j = 0; j < 3; ++j) {
        const SequencerParams& s = g->sequencer(j);
        const int o = 10 * j;
        // As for the LFO rate, the form comes before the value.
        if (auto* e = dynamic_cast<MvUi::TextEdit*>(control(kSeqRate + o)))
            s.mode == 1 ? setTempoFormat(*e) : setRateFormat(*e);
        SoundControlTable::setValue(kSeqSteps + o, orderOfSize(s.values.size()));
        SoundControlTable::setValue(83 + o, s.rate);
        SoundControlTable::setValue(84 + o, s.amp);
        SoundControlTable::setValue(85 + o, s.fadeIn);
        SoundControlTable::setValue(86 + o, s.pos);
        SoundControlTable::setValue(87 + o, s.sync);
        SoundControlTable::setValue(88 + o, s.mode);
        SoundControlTable::setValue(90 + o, s.stepSync);
        SoundControlTable::setValue(91 + o, s.smooth);
        SoundControlTable::setValue(kSeqFill + o, -1);
        if (auto* fill = static_cast<MvUi::OptionMenu*>(control(kSeqFill + o))) fill->placeholder = u"Init";
        // With no steps the sequencer's other controls are disabled. The steps menu at 82 + o is
        // not in the range, so the sequencer can be turned on again.
        setEnabledRange(83 + o, 92 + o, !s.values.empty());
        // Must follow the line above, which would otherwise enable the cycle or step choice in the
        // other modes too.
        setEnabledTag(kSeqStepSync + o, s.mode == 1);
    }
    FX::Insert* unit = g->insert();
    if (MvUi::Control* menu = control(kInsert)) {
        const double type = unit ? unit->type : 0;
        // The menu's value tells which type the fields were last set up for, so they are refitted
        // only when the type changes.
        if (menu->getValue() != type) {
            menu->setValue(type);
            updateInsertControls(unit);
        }
    }
    // Comes after the fields have been refitted, since that leaves the defaults in them. The limit
    // of 2 is the number of fields, whatever the unit offers.
    if (unit)
        for (int p = 0; p < unit->paramCount && p < 2; ++p)
            SoundControlTable::setValue(kInsertParam + p, unit->param(p).value());
    for (int k = 0; k < 3; ++k) {
        // The menu finds the entry for the stored destination itself, the counterpart of value()
        // in apply.
        if (SendMenu* m = sendMenu(k)) m->select(g->sends[std::size_t(k)].dest);
        SoundControlTable::setValue(kSendDest + 1 + 3 * k, g->sends[std::size_t(k)].level);
        SoundControlTable::setValue(kSendDest + 2 + 3 * k, g->sends[std::size_t(k)].preFader);
    }
    showModulationRows(g);
    redrawViews();
}

// Uses the pointers without a null test, so it may run only between the building of the views in
// the constructor and their release in the destructor.
void SoundControls::redrawViews() {
    for (EnvView* v : envViews_) v->invalidate();
    for (SeqView* v : seqViews_) v->invalidate();
}

}  // namespace ZV::Ui
