#include "zelvic/ui/panes/sample/SampleEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "mvlib/Text.h"
#include "mvplug/params/FreqParam.h"
#include "mvplug/params/NumberText.h"
#include "mvplug/params/ParamText.h"
#include "mvui/controls/Sliders.h"
#include "mvui/controls/Switch.h"
#include "mvui/panes/SplitPane.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/core/ValueEdits.h"
#include "zelvic/ui/panes/ProxyRows.h"
#include "zelvic/ui/panes/sample/SampleView.h"
#include "zelvic/ui/panes/sample/SamplerPanel.h"
#include "zelvic/ui/panes/sample/WaveRows.h"

namespace Midi {

namespace {
std::array<std::u16string, 128> makeCtrlNameTexts() {
    std::array<std::u16string, 128> t;
    auto ascii = [](const char* s) {
        std::u16string out;
        for (; *s; ++s) out += char16_t(*s);
        return out;
    };
    auto num = [&](int n) { return ascii(std::to_string(n).c_str()); };
    auto cc = [&](int n) { return u"Continuous controller " + num(n); };
    const char* const low[16] = {"Bank Select",
                                 "Modulation wheel",
                                 "Breath controller",
                                 nullptr,
                                 "Foot controller",
                                 "Portamento time",
                                 "Data Entry",
                                 "Main volume",
                                 "Balance",
                                 nullptr,
                                 "Pan position",
                                 "Expression",
                                 "Effect Control 1",
                                 "Effect Control 2",
                                 nullptr,
                                 nullptr};
    // Undefined controllers carry their own running number: 3, 9, 14, 15, 20...
    for (int i = 0; i < 16; ++i) t[i] = low[i] ? ascii(low[i]) : cc(i);
    for (int i = 16; i < 20; ++i) t[i] = u"General Purpose Slider " + num(i - 15);
    for (int i = 20; i < 32; ++i) t[i] = cc(i);
    for (int i = 0; i < 32; ++i) t[32 + i] = t[i] + u" fine";
    t[34] = u"Breath control fine";
    t[38] = u"Data entry fine";
    const char* const mid[16] = {"Damper pedal on/off (sustain)",
                                 "Portamento on/off",
                                 "Sustenuto on/off",
                                 "Soft pedal on/off",
                                 "Legato pedal on/off",
                                 "Hold 2 Pedal on/off",
                                 "Sound Variation",
                                 "Sound Timbre",
                                 "Sound Release Time",
                                 "Sound Attack Time",
                                 "Sound Brightness",
                                 "Sound Control 6",
                                 "Sound Control 7",
                                 "Sound Control 8",
                                 "Sound Control 9",
                                 "Sound Control 10"};
    for (int i = 0; i < 16; ++i) t[64 + i] = ascii(mid[i]);
    for (int i = 80; i < 84; ++i) t[i] = u"General Purpose Button " + num(i - 79);
    for (int i = 84; i <= 90; ++i) t[i] = cc(i - 84 + 32);
    const char* const high[11] = {"Effects Level",
                                  "Tremolo Depth",
                                  "Chorus Depth",
                                  "Celeste (Detune) Depth",
                                  "Phaser Depth",
                                  "Data entry +1",
                                  "Data entry -1",
                                  "Non-registered Parameter",
                                  "Non-registered Parameter fine",
                                  "Registered Parameter",
                                  "Registered Parameter fine"};
    for (int i = 0; i < 11; ++i) t[91 + i] = ascii(high[i]);
    for (int i = 102; i <= 119; ++i) t[i] = cc(i - 102 + 39);
    const char* const modes[8] = {"All Sound Off",
                                  "All Controllers Off",
                                  "Local Keyboard on/off",
                                  "All notes off",
                                  "Omni mode off (includes all notes off)",
                                  "Omni mode on",
                                  "poly mode on/off",
                                  "poly mode on"};
    for (int i = 0; i < 8; ++i) t[120 + i] = ascii(modes[i]);
    return t;
}

const std::array<std::u16string, 128>& ctrlNameTexts() {
    static const std::array<std::u16string, 128> texts = makeCtrlNameTexts();
    return texts;
}

std::array<const char16_t*, 128> ctrlNamePointers() {
    std::array<const char16_t*, 128> p{};
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = ctrlNameTexts()[i].c_str();
    return p;
}
}  // namespace

const std::array<const char16_t*, 128> CtrlNames = ctrlNamePointers();

}  // namespace Midi

namespace ZV {

const char16_t* MidiCC(int controller) {
    static const std::array<std::u16string, 128> numbers = [] {
        std::array<std::u16string, 128> n;
        for (int i = 0; i < 128; ++i) n[std::size_t(i)] = MvLib::fromUtf8(std::to_string(i));
        return n;
    }();
    return controller >= 0 && controller < 128 ? numbers[std::size_t(controller)].c_str() : u"";
}

}  // namespace ZV

namespace ZV::Ui {

using MvUi::Point;

// ---- Buttons ---------------------------------------------------------------

MvLib::SharedRef<ProxyAwareDoubleClickButton> ProxyAwareDoubleClickButton::create(
    MvUi::ControlListener* listener, int tag) {
    return MvLib::makeRef<ProxyAwareDoubleClickButton>(listener, tag);
}

int ProxyAwareDoubleClickButton::onMouseMoved(const Point& where, const MvUi::ButtonState& buttons) {
    max = 1.0;
    const int r = ProxyAwareKickButton::onMouseMoved(where, buttons);
    if (value == 1.0 && (buttons & MvUi::kDoubleClick)) {
        max = 2.0;
        setValue(2.0);
    }
    return r;
}

ProxyAwareTriggButton::ProxyAwareTriggButton(MvUi::ControlListener* listener, int tag, int interval)
    : MvUi::TriggButton(listener, tag, interval) {
    // Every repeat comes at the same interval as the first.
    if (interval > 0) repeatPeriod = interval;
}

MvLib::SharedRef<ProxyAwareTriggButton> ProxyAwareTriggButton::create(MvUi::ControlListener* listener,
                                                                      int tag, int interval) {
    return MvLib::makeRef<ProxyAwareTriggButton>(listener, tag, interval);
}

void ProxyAwareTriggButton::draw(MvUi::DrawContext& context) {
    if (value != 0 && background && drawnForAnotherRow(*this)) {
        background->draw(context, viewRect, 0, Point(0, 0), 1.0f);
        setDirty(false);
        return;
    }
    MvUi::TriggButton::draw(context);
}

// ---- Menus -------------------------------------------------------------------

MvLib::SharedRef<ControllerMenu> createControllerMenu(MvUi::ControlListener* listener, int tag) {
    auto m = ControllerMenu::create(listener, tag);
    m->digits = 3;
    m->first = 0;
    m->columnLength = 32;
    return m;
}

MvLib::SharedRef<MvUi::OptionMenu> createChannelMenu(MvUi::ControlListener* listener, int tag) {
    auto m = MvLib::makeRef<MvUi::OptionMenu>(listener, tag, 4, uint32_t(MvUi::OptionMenu::kCheckCurrent));
    for (int i = 1; i <= 16; ++i) m->addEntry(MvLib::fromUtf8(std::to_string(i)), i - 1);
    m->addEntry(u"Omni", 16);
    return m;
}

// ---- Text forms --------------------------------------------------------------

namespace {

// The range first: the control clamps the value it is given.
void setRange(MvUi::Control& c, double minimum, double maximum, double defaultValue) {
    EditorPane::Controls::setRange(c, minimum, maximum, defaultValue);
}

// Clamps in double precision: the classic |x - lo| - |x - hi| form in
// single precision lost the bounds for large inputs.
double clampTo(double x, double lo, double hi) {
    return std::min(std::max(x, lo), hi);
}

bool readNumber(const std::u16string& text, double& out) {
    float f;
    if (!ZV::parseNumber(text, f) || !std::isfinite(f)) return false;
    out = f;
    return true;
}

// A plain unsigned decimal number, up to 2^32 - 1 after clamping.
bool readFrames(const std::u16string& text, double& out) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    if (i < text.size() && text[i] == u'+') ++i;
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
    std::uint64_t n = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        n = std::min<std::uint64_t>(n * 10 + std::uint64_t(text[i] - u'0'), std::uint64_t(1) << 40);
    out = double(n);
    return true;
}

bool framesText(double v, std::u16string& text) {
    const double c = clampTo(v, 0.0, 4294967295.0);
    text = MvLib::fromUtf8(std::to_string(std::uint32_t(c)));
    return true;
}

bool oneDecimal(double v, std::u16string& text) {
    text = MvLib::format(u"%0.1f", v);
    return true;
}

}  // namespace

void setupPositionEdit(MvUi::SlidingTextEdit& edit, double minimum, double maximum, double defaultValue) {
    edit.valueFormatter = framesText;
    edit.valueParser = readFrames;
    edit.increment = 1.0;
    edit.fineDivisor = 0.1f;
    setRange(edit, minimum, maximum, defaultValue);
}

void setupTempoEdit(MvUi::SlidingTextEdit& edit) {
    edit.valueFormatter = oneDecimal;
    edit.valueParser = [](const std::u16string& t, double& v) {
        if (!readNumber(t, v)) return false;
        v = clampTo(v, 0.0, 300.0);
        return true;
    };
    edit.increment = 1.0;
    setRange(edit, 0.0, 300.0, 0.0);
}

void SampleEditor::setupThresholdEdit(MvUi::SlidingTextEdit& edit) {
    edit.valueFormatter = oneDecimal;
    edit.valueParser = [](const std::u16string& t, double& v) {
        if (!readNumber(t, v)) return false;
        v = clampTo(v, 0.0, 10.0);
        return true;
    };
    setRange(edit, 0.0, 10.0, 0.0);
}

void SampleEditor::setupCutoffEdit(MvUi::SlidingTextEdit& edit) {
    edit.valueFormatter = [](double v, std::u16string& text) {
        text = v < 1000 ? MvLib::format(u"%.0f Hz", v) : MvLib::format(u"%.1f kHz", v / 1000);
        return true;
    };
    edit.valueParser = [](const std::u16string& t, double& v) {
        float hz;
        if (!MvPlug::Filters::FreqParam::parseHz(t, hz) || !std::isfinite(hz)) return false;
        v = clampTo(hz, 200.0, 20000.0);
        return true;
    };
    setRange(edit, 200.0, 20000.0, 0.0);
}

void SampleEditor::setupLevelEdit(MvUi::SlidingTextEdit& edit) {
    edit.valueFormatter = [](double v, std::u16string& text) {
        MvPlug::Decibel::toString(v, text);
        return true;
    };
    edit.valueParser = [](const std::u16string& t, double& v) {
        float gain;
        if (!MvPlug::Decibel::fromText(t, gain) || std::isnan(gain)) return false;
        v = clampTo(gain, 0.0, 3.0);
        return true;
    };
    setRange(edit, 0.0, 3.0, 1.0);
}

// ---- The sample editor -----------------------------------------------------------

struct SampleEditor::Subscriptions {
    WaveSelection::Subscription waves;
    LoopSelection::Subscription loops;
    Notifier<const Event>::Subscription events;
};

int SamplerNoteTexts::octaveBase() const {
    return sampler.settings().octaveOffset;
}

bool SamplerNoteTexts::showsNoteNumbers() const {
    return sampler.settings().midiKeysAsNumbers;
}

SampleEditor* sampleEditorOf(Editor& editor) {
    auto* ui = dynamic_cast<PluginUi*>(&editor);
    MvUi::Frame* frame = ui ? ui->frame() : nullptr;
    if (!frame) return nullptr;
    auto* pane = reinterpret_cast<EditorPane*>(frame->getProperty(kSamplerKey));
    return dynamic_cast<SampleEditor*>(pane);
}

namespace {

template <typename C>
C* put(MvUi::ViewContainer& parent, const MvLib::SharedRef<C>& c) {
    parent.addView(c.get());
    return c.get();
}

void label(MvUi::ViewContainer& parent, const char16_t* text) {
    parent.addView(MvUi::TextLabel::create(text).get());
}

template <typename C>
C* styled(C* c, const char* id, const char16_t* tooltip) {
    if (id) c->setId(id);
    if (tooltip) c->setTooltip(tooltip);
    return c;
}

MvUi::FlowLayout* flow() {
    return MvUi::FlowLayout::create(9, Point(5, 5), 5);
}

// The shared placeholder shown while no wave is selected.
MvPlug::Wave* noWave() {
    return &MvPlug::Wave::none();
}

}  // namespace

SampleEditor::SampleEditor(Editor& editor, PluginUi* owner)
    : EditorPane(owner, kTagCount, MvUi::StackLayout::create(9, Point(5, 5), 5), 3),
      editor_(editor),
      recorder_(std::make_unique<Sampler>(editor.engine())),
      subs_(std::make_unique<Subscriptions>()),
      noteTexts_(editor.engine()) {
    setId("sample-editor");
    tag = kViewTag;
    setSavesState(true);
    buildToolRow(owner);

    auto* panel = MvUi::ViewPane::create(flow(), 3);
    panel->setId("sample-editor-panel");
    auto view = MvLib::makeRef<SampleView>(editor, *this, control(kXfadeSize));
    view_ = view.get();
    control(kXfadeSize)->listener = view_;
    control(kLoopOverlay)->listener = view_;
    auto* zoom = ZoomScrollPane::create(view.get());
    zoom->tag = kZoomTag;
    zoom->setSavesState(true);
    panel->addView(zoom);
    zoom->release();
    buildSamplerPanel(*panel);

    auto lister = SampleLister::create(editor);
    wavePane_ = lister->pane();
    auto* split = MvUi::SplitPane::create(panel, lister.get(), 0.5);
    panel->release();
    split->tag = kSplitTag;
    split->setSavesState(true);
    addView(split);
    split->release();
    // The recorder's meters and finished recordings.
    setWantsIdle(true);

    const Settings& s = editor_.engine().settings();
    control(kLowKey)->setValue(s.autoMapLowKey);
    control(kHighKey)->setValue(s.autoMapHighKey);
    control(kMidiCC)->setValue(s.samplerMidiCC);
    control(kMidiKey)->setValue(s.samplerMidiKey);
    control(kMidiChannel)->setValue(std::min<int>(s.samplerMidiChannel, 16));

    // The wave shown now: a first notification of the same wave resets nothing.
    currentWave_ = editor.currentWave;
    subs_->waves = editor.waves.listen([this](WaveSelection& w) {
        MvPlug::Wave* current = w.empty() ? nullptr : w.currentElement();
        setCurrentWave(current ? current : noWave());
    });
    subs_->loops = editor.loops.listen([this](LoopSelection&) { loopSelectionChanged(); });
    subs_->events = editor.listen([this](const Event& e) {
        if (e.kind == std::uint8_t(Edit::LoopContents)) loopSelectionChanged();
    });
    updateControls();
}

SampleEditor::~SampleEditor() {
    subs_->events.reset();
    subs_->waves.reset();
    subs_->loops.reset();
    // Unregisters itself from the plug-in when a switch is still on.
    recorder_.reset();
}

void SampleEditor::buildToolRow(PluginUi* owner) {
    auto* row = MvUi::ViewPane::create(flow(), 1);
    row->setId("sample-controls");
    row->setStyleClass("control-panel");
    addView(row);
    row->release();
    if (owner && owner->waveMenu) {
        // The copy keeps the editor menu's entries, listener and tag.
        auto menu = MvLib::makeRef<MvUi::OptionMenu>(*owner->waveMenu);
        menu->setId("sample-menu");
        row->addView(menu.get());
        waveMenu_ = menu.get();
    }
    auto toggle = [&](int tag, const char* id, const char16_t* tip) {
        return styled(add(put(*row, MvUi::ToggleButton::create(this, tag))), id, tip);
    };
    auto sliding = [&](int tag, int width, const char* id, const char16_t* tip) {
        return styled(add(put(*row, ProxyAwareSlidingTextEdit::create(this, tag, u"", width))), id, tip);
    };

    label(*row, u"Slicer / #");
    auto* slices = sliding(kNumSlices, 3, "sample-num-slices", u"Number of slices");
    MvUi::TextEdit::setIntFormat(*slices);
    slices->increment = 1.0;
    slices->fineDivisor = 0.1f;
    setRange(*slices, 2, 100, 16);
    toggle(kSliceEvenly, "sample-slice-evenly", u"Slice sample into even parts");
    label(*row, u"Thresh.");
    setupThresholdEdit(
        *sliding(kThreshold, 2, "sample-slice-threshold", u"Beat / tempo detection threshold"));
    label(*row, u"Cutoff");
    setupCutoffEdit(*sliding(kCutoff, 5, "sample-slice-cutoff", u"Beat / tempo detection cutoff frequency"));
    toggle(kSliceDetect, "sample-slice", u"Slice sample using beat/transient detection");
    toggle(kPinSlice, "sample-slice-pin",
           u"Pin the selected slice\n - a pinned slice will be preserved in subsequent slice operation,\n"
           u"   and will also prevent neighbouring slices to spill over the range.");
    toggle(kLoopOverlay, "sample-loop-overlay",
           u"Overlay loop start/end with wave data of the corresponding end point");
    label(*row, u"X-fade");
    toggle(kXfadeBegin, "sample-xfade-begin", u"Crossfade loop");
    auto* xfade = sliding(kXfadeSize, 8, "sample-xfade-size", u"Crossfade region size");
    setupPositionEdit(*xfade, 0, 4294967295.0, 0);
    xfade->valueParser = [this](const std::u16string& t, double& v) {
        if (!readFrames(t, v)) return false;
        // No crossfade reaches before the selected loop's start.
        if (!editor_.loops.empty())
            if (const MvPlug::Loop* loop = editor_.loops.currentElement())
                v = std::min(v, double(loop->start));
        return true;
    };
    styled(add(put(*row, ProxyAwareKickButton::create(this, kXfadeAccept, nullptr))), "sample-xfade-accept",
           u"Execute crossfade");
    setupLevelEdit(*sliding(kLevel, 8, "sample-db", u"Boost/dampen level"));
    styled(add(put(*row, ProxyAwareKickButton::create(this, kBoost, nullptr))), "sample-boost",
           u"Boost or dampen sample volume");
    styled(add(put(*row, MvUi::_TxtOverlay<MvUi::_Toggle<MvUi::_BitmapButton>>::create(this, kOpenSampler,
                                                                                       u"Sampler"))),
           "sample-open-sampler", u"Open/close sampler panel");
}

void SampleEditor::buildSamplerPanel(MvUi::ViewContainer& parent) {
    auto* grid = new SamplerGrid;
    auto* panel = new MvUi::ViewPane(grid, 2);
    panel->setId("sampler");
    panel->setStyleClass("control-panel");
    parent.addView(panel);
    samplerPanel_ = panel;
    panel->release();
    // Cells in the order the children are added, with their spans.
    auto cell = [&](MvUi::View* v, int column, int row, int columns = 1, int rows = 1) {
        if (columns != 1 || rows != 1) grid->setExtent(column, row, columns, rows);
        return v;
    };
    auto toggle = [&](int tag, const char* id, const char16_t* tip) {
        return styled(add(put(*panel, MvUi::ToggleButton::create(this, tag))), id, tip);
    };
    auto text = [&](const char16_t* t) {
        auto l = MvUi::TextLabel::create(t);
        panel->addView(l.get());
        return l.get();
    };
    auto noteEdit = [&](int tag, const char* id, const char16_t* tip, bool optional = false) {
        auto* e = styled(add(put(*panel, MIDIValueEdit<1>::create(this, tag, 2))), id, tip);
        MvUi::SlidingTextEdit* s = e;
        if (optional)
            setupOptionalKeyEdit(s, noteTexts_);
        else
            setupKeyEdit(s, noteTexts_);
        return e;
    };
    // The level block, then the switches two to a row beside it: stacked,
    // they would leave the rows under them too little of the default
    // window's height.
    constexpr int rows = SamplerGrid::kBlockRows, values = SamplerGrid::kColumns - 2;
    cell(styled(add(put(*panel, LevelMeter::create(kVuLeft))), "sampler-vu-left", nullptr), 0, 0, 1, rows);
    cell(styled(add(put(*panel, LevelMeter::create(kVuRight))), "sampler-vu-right", nullptr), 1, 0, 1, rows);
    cell(styled(add(put(*panel, LevelSlider::create(this, kThresholdLevel))), "sampler-threshold-level",
                u"Input volume threshold"),
         2, 0, 1, rows);
    toggle(kMono, "sampler-mono", u"Mono/Stereo");
    toggle(kListen, "sampler-listen", u"Input listen");
    toggle(kTriggThreshold, "sampler-trigg-threshold",
           u"Trigger sampling when input volume exceeds threshold");
    toggle(kTriggTransport, "sampler-trigg-transport", u"Trigger sampling on transport play");
    cell(toggle(kRecord, "sampler-record", u"Begin/end recording"), 3, 2, 2, 1);
    toggle(kAutoMap, "sampler-automap", u"Auto map new samples into new/selected group");
    text(u"Hi");
    cell(noteEdit(kHighKey, "sampler-high-key", u"Auto mapping high key"), 2, 3, values, 1);
    toggle(kDetectPitch, "sampler-detect-pitch", u"Detect pitch of new samples");
    text(u"Lo");
    cell(noteEdit(kLowKey, "sampler-low-key", u"Auto mapping low key"), 2, 4, values, 1);
    cell(text(u"Midi Ch"), 0, 5, 2, 1);
    cell(styled(add(put(*panel, createChannelMenu(this, kMidiChannel))), nullptr, u"Midi listen channel"), 2,
         5, values, 1);
    styled(add(put(*panel, MvUi::ToggleButton::create(this, kUseMidiCC))), "sampler-use-midicc",
           u"Sample when Midi CC goes above 63")
        ->setStyleClass("checkbox");
    text(u"CC");
    cell(styled(add(put(*panel, createControllerMenu(this, kMidiCC))), nullptr, u"Midi CC"), 2, 6, values, 1);
    styled(add(put(*panel, MvUi::ToggleButton::create(this, kUseMidiKey))), "sampler-use-midikey",
           u"Sample when Midi note is held")
        ->setStyleClass("checkbox");
    text(u"Key");
    cell(noteEdit(kMidiKey, nullptr, u"Midi Key", true), 2, 7, values, 1);
}

// ---- Following the editor ------------------------------------------------------

void SampleEditor::setCurrentWave(MvPlug::Wave* w) {
    if (w == currentWave_) return;
    currentWave_ = w;
    for (int t : {kXfadeBegin, kXfadeSize, kSliceDetect, kSliceEvenly, kLoopOverlay}) control(t)->setValue(0);
    xfadeSize_ = 0;
    updateControls();
}

namespace {
void enable(MvUi::Control* c, bool on) {
    if (c->isEnabled() == on) return;
    c->setEnabled(on);
    c->invalidate();
}
}  // namespace

void SampleEditor::loopSelectionChanged() {
    MvUi::Control* pin = control(kPinSlice);
    MvUi::Control* overlay = control(kLoopOverlay);
    const MvPlug::Loop* loop = editor_.loops.empty() ? nullptr : editor_.loops.currentElement();
    if (!loop) {
        enable(pin, false);
        enable(overlay, false);
        overlay->setValueAndNotify(0);
        return;
    }
    control(kXfadeSize)->setValue(std::min(xfadeSize_, double(loop->start)));
    const bool slice = isSliceMode(*loop);
    pin->setMouseEnabled(slice);
    pin->setValue(loop->mode == MvPlug::Loop::PinnedSlice ? 1 : 0);
    pin->invalidate();
    enable(overlay, !slice);
    if (slice && overlay->value != 0) overlay->setValueAndNotify(0);
}

void SampleEditor::updateControls() {
    MvPlug::Wave* current = editor_.currentWave;
    const bool anyWave = Editor::isRealWave(current);
    const bool oneWave = anyWave && editor_.waves.indices.size() == 1;
    for (int t = 0; t <= kLoopOverlay; ++t) enable(control(t), oneWave);
    for (int t : {kLevel, kBoost}) enable(control(t), anyWave);
    const bool xfade = oneWave && control(kXfadeBegin)->value != 0;
    enable(control(kXfadeSize), xfade);
    enable(control(kXfadeAccept), xfade);
    if (anyWave) {
        int slices = 0;
        for (const MvPlug::Loop& l : current->loops) slices += isSliceMode(l);
        control(kNumSlices)->setValue(slices);
    }
    const Sampler& r = *recorder_;
    const Settings& s = editor_.engine().settings();
    control(kOpenSampler)->setValue(samplerPanel_ && samplerPanel_->isShown());
    control(kListen)->setValue(r.listen() || r.thresholdTrigger());
    control(kMono)->setValue(2 - int(r.channels.load(std::memory_order_relaxed)));
    control(kTriggTransport)->setValue(r.transportTrigger());
    control(kTriggThreshold)->setValue(r.thresholdTrigger());
    control(kRecord)->setValue(r.record() || r.gate());
    control(kMidiChannel)->setValue(std::min<int>(s.samplerMidiChannel, 16));
    control(kUseMidiCC)->setValue(r.controllerTrigger());
    control(kUseMidiKey)->setValue(r.keyTrigger());
    control(kMidiCC)->setValue(s.samplerMidiCC);
    control(kMidiKey)->setValue(s.samplerMidiKey);
}

MvUi::Point& SampleEditor::computePreferredSize(MvUi::Point& out) {
    EditorPane::computePreferredSize(out);
    out.x = 0;
    return out;
}

// ---- Saved view state ----------------------------------------------------------

namespace {
// The entry's integers in order: tag, and 100 when stored times 100.
constexpr struct {
    int tag;
    int factor;
} kStateFields[] = {
    {SampleEditor::kOpenSampler, 1}, {SampleEditor::kNumSlices, 1},   {SampleEditor::kThreshold, 100},
    {SampleEditor::kCutoff, 1},      {SampleEditor::kXfadeSize, 1},   {SampleEditor::kLevel, 100},
    {SampleEditor::kXfadeBegin, 1},  {SampleEditor::kLowKey, 1},      {SampleEditor::kHighKey, 1},
    {SampleEditor::kAutoMap, 1},     {SampleEditor::kDetectPitch, 1}, {SampleEditor::kLoopOverlay, 1},
    {SampleEditor::kMidiChannel, 1}, {SampleEditor::kUseMidiCC, 1},   {SampleEditor::kMidiCC, 1},
    {SampleEditor::kUseMidiKey, 1},  {SampleEditor::kMidiKey, 1},
};
constexpr int kStateCount = int(std::size(kStateFields));
}  // namespace

void SampleEditor::saveState(MvUi::ViewState& state) {
    EditorPane::saveState(state);
    int* v = state.allocate(kViewTag, kStateCount);
    for (int i = 0; i < kStateCount; ++i)
        v[i] = int(fieldValue(kStateFields[i].tag) * kStateFields[i].factor);
}

void SampleEditor::restoreState(const MvUi::ViewState& state) {
    EditorPane::restoreState(state);
    const int *first = nullptr, *end = nullptr;
    if (!state.find(kViewTag, first, end)) return;
    const long count = end - first;
    if (count != 7 && count != 11 && count != 12 && count != 17) return;
    for (long i = 0; i < count; ++i) {
        MvUi::Control* c = control(kStateFields[i].tag);
        const double v = kStateFields[i].factor == 1 ? double(first[i]) : double(float(first[i]) / 100.0f);
        if (c->value == v) continue;
        c->setValue(v);
        c->invalidate();
        if (c->listener) c->listener->valueChanged(c);
    }
}

double SampleEditor::fieldValue(int tag) const {
    const MvUi::Control* c = control(tag);
    return c ? c->value : 0.0;
}

MvPlug::Wave* SampleEditor::shownWave() const {
    return editor_.currentWave;
}

bool SampleEditor::slicingOn() const {
    return fieldValue(kSliceEvenly) != 0 || fieldValue(kSliceDetect) != 0;
}

void SampleEditor::sliceFieldsBeginEdit(MvUi::Control* c) {
    if (!c || c->tag >= 5) return;
    editor_.beginEdit(Edit::Unspecified);
    if ((c->tag == kNumSlices || c->tag == kThreshold || c->tag == kCutoff) && slicingOn()) {
        auto a = MvLib::makeRef<RestoreFields>(*this, shownWave());
        editor_.pushWhileBusy(a.get());
    }
}

void SampleEditor::beginEdit(MvUi::Control* c) {
    sliceFieldsBeginEdit(c);
}

void SampleEditor::endEdit(MvUi::Control* c) {
    if (c && c->tag < 5) editor_.endEdit();
}

namespace {
// The panel's toggles that set one of the recorder's six switches.
constexpr struct {
    int tag;
    void (Sampler::*set)(bool);
} kRecorderSwitches[] = {
    {SampleEditor::kListen, &Sampler::setListen},
    {SampleEditor::kTriggTransport, &Sampler::setTransportTrigger},
    {SampleEditor::kTriggThreshold, &Sampler::setThresholdTrigger},
    {SampleEditor::kRecord, &Sampler::setRecord},
    {SampleEditor::kUseMidiCC, &Sampler::setControllerTrigger},
    {SampleEditor::kUseMidiKey, &Sampler::setKeyTrigger},
};
}  // namespace

bool SampleEditor::setSwitch(int tag, bool on) {
    for (const auto& s : kRecorderSwitches)
        if (s.tag == tag) {
            (recorder_.get()->*s.set)(on);
            return true;
        }
    return false;
}

void SampleEditor::valueChanged(MvUi::Control* c) {
    if (!c) return;
    try {
        handleValue(*c);
    } catch (const std::exception& e) {
        reportError(e);
    } catch (...) {
        // A failed tool shows its message; the pane stays usable.
        editor_.engine().reportException();
    }
}

void SampleEditor::handleValue(MvUi::Control& c) {
    const int tag = c.tag & 0xFFFF;
    switch (tag) {
        case kXfadeSize:
            xfadeSize_ = c.value;
            break;
        case kOpenSampler:
            if (samplerPanel_) {
                samplerPanel_->setVisible(c.value != 0);
                childrenChanged();
                invalid();
            }
            return;
        default:
            break;
    }
    if (!toolChanged(&c)) samplingChanged(&c);
}

// ---- Slicer fields in undo -------------------------------------------------------

namespace {
constexpr int kFieldTags[3] = {SampleEditor::kThreshold, SampleEditor::kCutoff, SampleEditor::kNumSlices};
}

SampleEditor::RestoreFields::RestoreFields(SampleEditor& sampleEditor, MvPlug::Wave* w)
    : UiAction(Edit::Unspecified), wave(w) {
    for (int i = 0; i < 3; ++i) values[std::size_t(i)] = sampleEditor.fieldValue(kFieldTags[i]);
}

bool SampleEditor::RestoreFields::isUndoable(Editor& editor) {
    SampleEditor* se = sampleEditorOf(editor);
    if (!se) return false;
    for (int i = 0; i < 3; ++i)
        if (values[std::size_t(i)] != se->fieldValue(kFieldTags[i])) return true;
    return false;
}

void SampleEditor::RestoreFields::swap(Editor& editor) {
    SampleEditor* se = sampleEditorOf(editor);
    if (!se) return;
    const bool shows = se->shownWave() == wave.get();
    for (int i = 0; i < 3; ++i) {
        MvUi::Control* c = se->control(kFieldTags[i]);
        if (!c) continue;
        const double now = c->value;
        if (shows) {
            c->setValue(values[std::size_t(i)]);
            c->invalidate();
        }
        values[std::size_t(i)] = now;
    }
}

}  // namespace ZV::Ui
