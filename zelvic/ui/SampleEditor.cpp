/*
 * Builds the sample editor pane with its slicer and recorder panels and routes the events of their
 * controls. It also supplies the texts for MIDI controllers, the buttons and menus used in the
 * panels, and pairs of formatter and parser that turn a field's value into text and back. The
 * constructor creates the wave list, the wave view and both panels, then listens to the editor so
 * that the view is redrawn when waves or loops change. A changed control goes to toolChanged first
 * and, if that returns false, to samplingChanged. The slicer's number fields join undo through an
 * action that swaps saved values with the live controls.
 */
#include "zelvic/ui/SampleEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "mvlib/Text.h"
#include "mvplug/params/FreqParam.h"
#include "mvplug/params/NumberText.h"
#include "mvplug/params/ParamText.h"
#include "mvui/Frame.h"
#include "mvui/Layout.h"
#include "mvui/Sliders.h"
#include "mvui/StyleNames.h"
#include "mvui/Switch.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/ProxyRows.h"
#include "zelvic/ui/SampleView.h"
#include "zelvic/ui/ValueEdits.h"
#include "zelvic/ui/WaveRows.h"

namespace Midi {

namespace {
// Fills the table range by range: 0-31 names, 32-63 the same names as "fine", 64-79 pedals and
// sound controls, 80-83 buttons, 84-90 numbered, 91-101 depths and parameters, 102-119 numbered,
// 120-127 modes. The ranges meet without a gap, so no entry stays empty; keep it so when changing
// a bound.
std::array<std::u16string, 128> makeCtrlNameTexts() {
    std::array<std::u16string, 128> t;
    // Widens byte by byte, which is right for the plain ASCII literals and digits passed here but
    // would garble UTF-8.
    auto ascii = [](const char* s) {
        std::u16string out;
        for (; *s; ++s) out += char16_t(*s);
        return out;
    };
    auto num = [&](int n) { return ascii(std::to_string(n).c_str()); };
    auto cc = [&](int n) { return u"Continuous controller " + num(n); };
    // A null entry marks a controller without a name; the loop below gives it a numbered text
    // instead.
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
    // The visible number starts at 1: controller 16 reads "General Purpose Slider 1" and 19 reads
    // "General Purpose Slider 4".
    for (int i = 16; i < 20; ++i) t[i] = u"General Purpose Slider " + num(i - 15);
    for (int i = 20; i < 32; ++i) t[i] = cc(i);
    for (int i = 0; i < 32; ++i) t[32 + i] = t[i] + u" fine";
    // These two differ in wording from the name the loop has just built ("Breath controller fine",
    // "Data Entry fine"), so they must be set after it.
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
    // The running number goes on from 31 and is no longer the controller's own number: 84 reads 32
    // and 90 reads 38. The loop over 102-119 continues with 39 and ends at 56.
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

// Built on the first call, so it is ready even when called during static initialisation, as
// ctrlNamePointers does. The strings are const and never move, which keeps pointers into them
// valid until static destruction.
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

// Borrowed pointers into ctrlNameTexts: nobody may free them. The table is filled during static
// initialisation, so read it from code that runs after that.
const std::array<const char16_t*, 128> CtrlNames = ctrlNamePointers();

}  // namespace Midi

namespace ZV {

// The decimal text of a controller number, made once for 0-127. Any other number, negative ones
// included, gives an empty string and not null, so the result can be shown untested. The pointer
// is borrowed from the static table.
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
        // The maximum has to rise first, since the control clamps the value it is given and 2.0
        // would end up as 1.0.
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

// With drawnForAnotherRow true and a value other than 0, the bitmap is drawn from offset (0, 0)
// whatever the value is, and the value itself stays untouched. The base class draw is skipped in
// that case, so the dirty flag must be cleared here.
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
    // Three digits hold the highest controller number, 127, and 32 to a column splits the 128
    // controllers into four equal columns.
    m->digits = 3;
    m->first = 0;
    m->columnLength = 32;
    return m;
}

MvLib::SharedRef<MvUi::OptionMenu> createChannelMenu(MvUi::ControlListener* listener, int tag) {
    auto m = MvLib::makeRef<MvUi::OptionMenu>(listener, tag, 4, uint32_t(MvUi::OptionMenu::kCheckCurrent));
    // The label counts from 1 and the stored value from 0: channel "10" is value 9. Omni follows
    // as 16, the highest value in this menu.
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

// Fails on text that does not parse and on infinity or NaN, and leaves out unchanged then. Without
// the finite test an infinite input would pass as the upper limit in the callers' clamps.
bool readNumber(const std::u16string& text, double& out) {
    float f;
    if (!ZV::parseNumber(text, f) || !std::isfinite(f)) return false;
    out = f;
    return true;
}

// A plain unsigned decimal number, up to 2^32 - 1 after clamping.
bool readFrames(const std::u16string& text, double& out) {
    // Leading blanks and one plus sign are skipped, but a digit must follow, so an empty text, "+"
    // and "-5" are refused. Whatever comes after the digits is ignored: "1200 x" gives 1200 and
    // "1.5" gives 1.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    if (i < text.size() && text[i] == u'+') ++i;
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
    // The cap of 2^40 is applied after each digit, so the next step stays near 1.1e13 and no
    // length of input can wrap the 64 bits. The capped number is still above 2^32 - 1, so a range
    // clamp later sees it as too large.
    std::uint64_t n = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        n = std::min<std::uint64_t>(n * 10 + std::uint64_t(text[i] - u'0'), std::uint64_t(1) << 40);
    out = double(n);
    return true;
}

bool framesText(double v, std::u16string& text) {
    // Clamp before the cast, because converting a double outside the range of uint32_t is
    // undefined. The cast drops the fraction: 12.9 shows as "12", and -3 shows as "0".
    const double c = clampTo(v, 0.0, 4294967295.0);
    text = MvLib::fromUtf8(std::to_string(std::uint32_t(c)));
    return true;
}

bool oneDecimal(double v, std::u16string& text) {
    text = MvLib::format(u"%0.1f", v);
    return true;
}

}  // namespace

// For fields that hold a whole number of frames. A caller may replace the parser afterwards, as
// the crossfade size does, and still keep the formatter, steps and range set here.
void setupPositionEdit(MvUi::SlidingTextEdit& edit, double minimum, double maximum, double defaultValue) {
    edit.valueFormatter = framesText;
    edit.valueParser = readFrames;
    edit.increment = 1.0;
    edit.fineDivisor = 0.1f;
    setRange(edit, minimum, maximum, defaultValue);
}

void setupTempoEdit(MvUi::SlidingTextEdit& edit) {
    edit.valueFormatter = oneDecimal;
    // A number out of range is pulled to the nearest limit instead of being refused: 400 becomes
    // 300. The limits stand here and in setRange below, so change them together.
    edit.valueParser = [](const std::u16string& t, double& v) {
        if (!readNumber(t, v)) return false;
        v = clampTo(v, 0.0, 300.0);
        return true;
    };
    edit.increment = 1.0;
    setRange(edit, 0.0, 300.0, 0.0);
}

// Works like the tempo field with limits of 0 and 10, so a typed 12 becomes 10.0. No increment is
// set, which leaves the control's own step in force.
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
    // Switches the unit at 1000: 999 shows as "999 Hz", 1000 as "1.0 kHz" and 2500 as "2.5 kHz".
    edit.valueFormatter = [](double v, std::u16string& text) {
        text = v < 1000 ? MvLib::format(u"%.0f Hz", v) : MvLib::format(u"%.1f kHz", v / 1000);
        return true;
    };
    // The text goes through the frequency parser and not readNumber, because the formatter writes
    // units that have to be read back. A parsed 50 becomes 200, and infinity is refused before the
    // clamp could turn it into 20000.
    edit.valueParser = [](const std::u16string& t, double& v) {
        float hz;
        if (!MvPlug::Filters::FreqParam::parseHz(t, hz) || !std::isfinite(hz)) return false;
        v = clampTo(hz, 200.0, 20000.0);
        return true;
    };
    setRange(edit, 200.0, 20000.0, 0.0);
}

// The control holds a linear gain while its text is in decibels. The default of 1.0 leaves the
// level as it is (0 dB), and the top of 3.0 is about +9.5 dB.
void SampleEditor::setupLevelEdit(MvUi::SlidingTextEdit& edit) {
    edit.valueFormatter = [](double v, std::u16string& text) {
        MvPlug::Decibel::toString(v, text);
        return true;
    };
    edit.valueParser = [](const std::u16string& t, double& v) {
        float gain;
        // Unlike readNumber this refuses NaN but lets infinity through, which the clamp then turns
        // into 3.0.
        if (!MvPlug::Decibel::fromText(t, gain) || std::isnan(gain)) return false;
        v = clampTo(gain, 0.0, 3.0);
        return true;
    };
    setRange(edit, 0.0, 3.0, 1.0);
}

// ---- The sample editor -----------------------------------------------------------

struct SampleEditor::Subscriptions {
    // Handles for listeners whose lambdas capture the pane's this pointer, so none of them may
    // outlive the pane; the destructor resets them first.
    LoopSelection::Subscription loops;
    Notifier<const Event>::Subscription events;
    WaveSelection::Subscription waves;
};

// Asks the settings on each call and keeps no copy, so a changed octave offset shows the next time
// a note text is made.
int SamplerNoteTexts::octaveBase() const {
    return sampler.settings().octaveOffset;
}

// Finds the pane through a property of the frame, so undo actions need to hold no pointer to it.
// The result is null if the editor is not a PluginUi, has no frame yet, or the property holds no
// SampleEditor; callers must test it.
SampleEditor* sampleEditorOf(Editor& editor) {
    auto* ui = dynamic_cast<PluginUi*>(&editor);
    MvUi::Frame* frame = ui ? ui->frame() : nullptr;
    if (!frame) return nullptr;
    // The cast adjusts nothing, so the property must have been stored as an EditorPane pointer and
    // not as one to a derived class. The dynamic_cast then makes the step down and passes null
    // through.
    auto* pane = reinterpret_cast<EditorPane*>(frame->getProperty(kSamplerKey));
    return dynamic_cast<SampleEditor*>(pane);
}

namespace {

// Adds the control and returns a borrowed pointer. The argument is mostly a temporary reference,
// so from then on it is the parent that keeps the control alive.
template <typename C>
C* put(MvUi::ViewContainer& parent, const MvLib::SharedRef<C>& c) {
    parent.addView(c.get());
    return c.get();
}

void label(MvUi::ViewContainer& parent, const char16_t* text) {
    parent.addView(MvUi::TextLabel::create(text).get());
}

// A null id or tooltip is left unset. Returning the control lets calls be nested and a style class
// be appended.
template <typename C>
C* styled(C* c, const char* id, const char16_t* tooltip) {
    if (id) c->setId(id);
    if (tooltip) c->setTooltip(tooltip);
    return c;
}

}  // namespace

// The children are added in the order list, view, slicer, sampler, which is the order the stack
// layout receives them. The listeners come last, when everything their callbacks touch exists.
SampleEditor::SampleEditor(Editor& editor, PluginUi* owner)
    : EditorPane(owner, kTagCount, MvUi::StackLayout::create(9, Point(2, 2), 2), 3),
      editor_(editor),
      recorder_(std::make_unique<Sampler>(editor.engine())),
      subs_(std::make_unique<Subscriptions>()),
      noteTexts_(editor.engine()) {
    setId("sample-editor");
    auto lister = SampleLister::create(editor);
    wavePane_ = lister->pane();
    addView(lister.get());
    auto view = MvLib::makeRef<SampleView>(editor, *this);
    // Borrowed: the pane owns the view once it is added, and the callbacks below test the pointer
    // before use.
    view_ = view.get();
    addView(view.get());
    buildSlicerPanel();
    buildSamplerPanel();
    setWantsIdle(true);

    // The wave listener reports later changes, so the wave that is already selected must be taken
    // over here.
    shown_ = editor.currentWave;
    subs_->loops = editor.loops.listen([this](LoopSelection&) {
        if (view_) view_->setDirty(true);
    });
    // SampleView itself listens for WaveData and WaveInfo but not for LoopList, so without this
    // listener an edit of the loop list would not mark it for redraw. Other kinds of event are
    // ignored.
    subs_->events = editor.listen([this](const Event& e) {
        if (e.kind == std::uint8_t(Edit::WaveData) || e.kind == std::uint8_t(Edit::LoopList))
            if (view_) view_->setDirty(true);
    });
    subs_->waves = editor.waves.listen([this](WaveSelection&) {
        shown_ = editor_.currentWave;
        if (view_) view_->setDirty(true);
    });
}

SampleEditor::~SampleEditor() {
    // The callbacks use shown_ and view_ through this, so they are cut off before anything else is
    // taken down.
    subs_->events.reset();
    subs_->waves.reset();
    subs_->loops.reset();
    shown_.reset();
    // Unregisters itself from the plug-in when a switch is still on.
    recorder_.reset();
}

void SampleEditor::buildSlicerPanel() {
    auto* panel = MvUi::ViewPane::create(MvUi::FlowLayout::create(9, Point(2, 2), 2), 2);
    panel->setStyleClass("control-panel");
    addView(panel);
    // Gives up the creator's reference. The parent holds its own, so the pointer stays usable for
    // adding the controls below.
    panel->release();
    auto toggle = [&](int tag, const char* id, const char16_t* tip) {
        return styled(add(put(*panel, MvUi::ToggleButton::create(this, tag))), id, tip);
    };
    auto sliding = [&](int tag, int width, const char* id, const char16_t* tip) {
        return styled(add(put(*panel, ProxyAwareSlidingTextEdit::create(this, tag, u"", width))), id, tip);
    };

    toggle(kSliceEvenly, "sample-slice-evenly", u"Slice sample into even parts");
    label(*panel, u"Slicer / #");
    auto* slices = sliding(kNumSlices, 3, "sample-num-slices", u"Number of slices");
    MvUi::TextEdit::setIntFormat(*slices);
    slices->increment = 1.0;
    slices->fineDivisor = 0.1f;
    // Two is the smallest count that divides a sample at all; 16 is the default.
    setRange(*slices, 2, 100, 16);
    toggle(kSliceDetect, "sample-slice", u"Slice sample using beat/transient detection");
    label(*panel, u"Thresh.");
    setupThresholdEdit(
        *sliding(kThreshold, 2, "sample-slice-threshold", u"Beat / tempo detection threshold"));
    label(*panel, u"Cutoff");
    setupCutoffEdit(*sliding(kCutoff, 5, "sample-slice-cutoff", u"Beat / tempo detection cutoff frequency"));
    toggle(kPinSlice, "sample-slice-pin",
           u"Pin the selected slice\n - a pinned slice will be preserved in subsequent slice operation,\n"
           u"   and will also prevent neighbouring slices to spill over the range.");
    toggle(kLoopOverlay, "sample-loop-overlay",
           u"Overlay loop start/end with wave data of the corresponding end point");
    label(*panel, u"X-fade");
    toggle(kXfadeBegin, "sample-xfade-begin", u"Crossfade loop");
    auto* xfade = sliding(kXfadeSize, 8, "sample-xfade-size", u"Crossfade region size");
    setupPositionEdit(*xfade, 0, 4294967295.0, 0);
    // Replaces the parser that setupPositionEdit has just installed, so it has to follow that
    // call. With the selected loop starting at frame 500, a typed 800 becomes 500 and 300 stays;
    // with no loop selected the number stands as typed.
    xfade->valueParser = [this](const std::u16string& t, double& v) {
        if (!readFrames(t, v)) return false;
        // No crossfade reaches before the selected loop's start.
        if (!editor_.loops.empty())
            if (const MvPlug::Loop* loop = editor_.loops.currentElement())
                v = std::min(v, double(loop->start));
        return true;
    };
    styled(add(put(*panel, ProxyAwareKickButton::create(this, kXfadeAccept, nullptr))), "sample-xfade-accept",
           u"Execute crossfade");
    setupLevelEdit(*sliding(kLevel, 3, "sample-db", u"Boost/dampen level"));
    styled(add(put(*panel, ProxyAwareKickButton::create(this, kBoost, nullptr))), "sample-boost",
           u"Boost or dampen sample volume");
    label(*panel, u"Sampler");
    styled(add(put(*panel, MvUi::_TxtOverlay<MvUi::_Toggle<MvUi::_BitmapButton>>::create(this, kOpenSampler,
                                                                                         u"Sampler"))),
           "sample-open-sampler", u"Open/close sampler panel");
}

// Creates the controls first and loads the stored settings last, since the fields are looked up by
// tag and must exist by then.
void SampleEditor::buildSamplerPanel() {
    auto* panel = new MvUi::ViewPane(new MvUi::GridBagLayout(8, 3), 2);
    panel->setId("sampler");
    samplerPanel_ = panel;
    panel->setStyleClass("control-panel");
    addView(panel);
    panel->release();
    auto toggle = [&](int tag, const char* id, const char16_t* tip) {
        return styled(add(put(*panel, MvUi::ToggleButton::create(this, tag))), id, tip);
    };
    // The two mapping keys use the plain key setup. The MIDI trigger key passes optional and gets
    // the other one.
    auto noteEdit = [&](int tag, const char* id, const char16_t* tip, bool optional = false) {
        auto* e = styled(add(put(*panel, MIDIValueEdit<1>::create(this, tag, 3))), id, tip);
        MvUi::SlidingTextEdit* s = e;
        if (optional)
            setupOptionalKeyEdit(s, noteTexts_);
        else
            setupKeyEdit(s, noteTexts_);
        return e;
    };
    styled(add(put(*panel, MvUi::VuMeter::create(kVuLeft))), "sampler-vu-left", nullptr);
    styled(add(put(*panel, MvUi::VuMeter::create(kVuRight))), "sampler-vu-right", nullptr);
    styled(add(put(*panel, MvUi::Slider::create(this, kThresholdLevel))), "sampler-threshold-level",
           u"Input volume threshold");
    toggle(kMono, "sampler-mono", u"Mono/Stereo");
    toggle(kListen, "sampler-listen", u"Input listen");
    toggle(kTriggThreshold, "sampler-trigg-threshold",
           u"Trigger sampling when input volume exceeds threshold");
    toggle(kTriggTransport, "sampler-trigg-transport", u"Trigger sampling on transport play");
    toggle(kRecord, "sampler-record", u"Begin/end recording");
    toggle(kAutoMap, "sampler-automap", u"Auto map new samples into new/selected group");
    label(*panel, u"Hi");
    noteEdit(kHighKey, "sampler-high-key", u"Auto mapping high key");
    toggle(kDetectPitch, "sampler-detect-pitch", u"Detect pitch of new samples");
    label(*panel, u"Lo");
    noteEdit(kLowKey, "sampler-low-key", u"Auto mapping low key");
    label(*panel, u"Midi Ch");
    styled(add(put(*panel, createChannelMenu(this, kMidiChannel))), nullptr, u"Midi listen channel");
    styled(add(put(*panel, MvUi::ToggleButton::create(this, kUseMidiCC))), "sampler-use-midicc",
           u"Sample when Midi CC goes above 63")
        ->setStyleClass("checkbox");
    label(*panel, u"CC");
    styled(add(put(*panel, createControllerMenu(this, kMidiCC))), nullptr, u"Midi CC");
    styled(add(put(*panel, MvUi::ToggleButton::create(this, kUseMidiKey))), "sampler-use-midikey",
           u"Sample when Midi note is held")
        ->setStyleClass("checkbox");
    label(*panel, u"Key");
    noteEdit(kMidiKey, nullptr, u"Midi Key", true);

    const Settings& s = editor_.engine().settings();
    // These lookups are not tested for null: a control removed above must lose its line here too.
    control(kLowKey)->setValue(s.autoMapLowKey);
    control(kHighKey)->setValue(s.autoMapHighKey);
    control(kMidiCC)->setValue(s.samplerMidiCC);
    control(kMidiKey)->setValue(s.samplerMidiKey);
    // 16 is the Omni entry, the last one in the channel menu, so a larger stored channel is shown
    // as Omni.
    control(kMidiChannel)->setValue(std::min<int>(s.samplerMidiChannel, 16));
}

// A control that does not exist reads as 0, which for a toggle means off, so slicingOn works even
// without its buttons.
double SampleEditor::fieldValue(int tag) const {
    const MvUi::Control* c = control(tag);
    return c ? c->value : 0.0;
}

// Reads the editor's selection directly and not shown_, which is brought up to date by the wave
// listener.
MvPlug::Wave* SampleEditor::shownWave() const {
    return editor_.currentWave;
}

bool SampleEditor::slicingOn() const {
    return fieldValue(kSliceEvenly) != 0 || fieldValue(kSliceDetect) != 0;
}

void SampleEditor::sliceFieldsBeginEdit(MvUi::Control* c) {
    // endEdit tests the same limit, and both ignore null, so beginEdit and endEdit calls stay
    // paired. Change the two together, or an edit stays open or is closed twice.
    if (!c || c->tag >= 5) return;
    editor_.beginEdit(Edit::Unspecified);
    // With slicing on, these three fields determine the slices, so their values have to go into
    // undo as well. The action reads them here, before the edit changes them.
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
    // One row ties a toggle's tag to the recorder method it calls; a new switch needs just another
    // row, as setSwitch searches the table.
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

// The result tells whether the tag was one of the table's switches. For another tag, such as
// kMono, it returns false and leaves the recorder alone.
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
    // Standard exceptions end here as a message to the user, so they do not pass up into the
    // toolkit code that delivered the event.
    try {
        if (!toolChanged(c)) samplingChanged(c);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

// ---- Slicer fields in undo -------------------------------------------------------

namespace {
// The position in this array is also the index into RestoreFields::values. The constructor,
// isUndoable and swap all rely on it, so the order and the count of three must agree in all of
// them.
constexpr int kFieldTags[3] = {SampleEditor::kThreshold, SampleEditor::kCutoff, SampleEditor::kNumSlices};
}

// Takes a snapshot of the live fields. The wave is kept with it so that swap can tell whether the
// pane still shows the one they were set for.
SampleEditor::RestoreFields::RestoreFields(SampleEditor& sampleEditor, MvPlug::Wave* w)
    : UiAction(Edit::Unspecified), wave(w) {
    for (int i = 0; i < 3; ++i) values[std::size_t(i)] = sampleEditor.fieldValue(kFieldTags[i]);
}

// The action is worth keeping if at least one field differs from the snapshot. Exact comparison is
// fine, since the saved doubles are plain copies of control values.
bool SampleEditor::RestoreFields::isUndoable(Editor& editor) {
    SampleEditor* se = sampleEditorOf(editor);
    if (!se) return false;
    for (int i = 0; i < 3; ++i)
        if (values[std::size_t(i)] != se->fieldValue(kFieldTags[i])) return true;
    return false;
}

// One exchange serves both undo and redo. With 16 saved and 32 in the field, the first call shows
// 16 and saves 32, and the next call turns that round.
void SampleEditor::RestoreFields::swap(Editor& editor) {
    SampleEditor* se = sampleEditorOf(editor);
    if (!se) return;
    const bool shows = se->shownWave() == wave.get();
    for (int i = 0; i < 3; ++i) {
        MvUi::Control* c = se->control(kFieldTags[i]);
        if (!c) continue;
        // Read before setValue overwrites it, or the value needed for the way back would be lost.
        const double now = c->value;
        if (shows) {
            c->setValue(values[std::size_t(i)]);
            c->invalidate();
        }
        values[std::size_t(i)] = now;
    }
}

}  // namespace ZV::Ui
