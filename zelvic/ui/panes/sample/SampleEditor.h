#pragma once
// The sample editor: its panels of slicer, crossfade, boost and recorder
// controls, the controls it adds to the shared control kit (a button that
// reports a double click, a repeating button that draws right in a proxy
// row, the controller menu) and the text forms of its value edits.
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "mvplug/params/UixContext.h"
#include "mvplug/wave/Wave.h"
#include "mvui/controls/Button.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/controls/TextEdit.h"
#include "zelvic/engine/InputRecorder.h"
#include "zelvic/ui/core/NoteTexts.h"
#include "zelvic/ui/core/UiAction.h"
#include "zelvic/ui/panes/EditorPane.h"
#include "zelvic/ui/panes/ProxyControls.h"

namespace Midi {
// The MIDI controllers' names, by controller number.
extern const std::array<const char16_t*, 128> CtrlNames;
}  // namespace Midi

namespace ZV {
// The controller number as decimal text; "" outside 0..127.
const char16_t* MidiCC(int controller);
}  // namespace ZV

namespace ZV::Ui {

class Editor;

// A kick button that reports 2 for the second press of a double click.
class ProxyAwareDoubleClickButton : public ProxyAwareKickButton {
  public:
    ProxyAwareDoubleClickButton(MvUi::ControlListener* listener, int tag)
        : ProxyAwareKickButton(listener, tag, nullptr) {}
    static MvLib::SharedRef<ProxyAwareDoubleClickButton> create(MvUi::ControlListener* listener, int tag);
    int onMouseMoved(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
};

// A repeating button (interval in ms, negative for none) that never shows
// its pressed state in another row.
class ProxyAwareTriggButton : public MvUi::TriggButton {
  public:
    ProxyAwareTriggButton(MvUi::ControlListener* listener, int tag, int interval);
    static MvLib::SharedRef<ProxyAwareTriggButton> create(MvUi::ControlListener* listener, int tag,
                                                          int interval);
    void draw(MvUi::DrawContext& context) override;
};

using ControllerMenu = AbbrMenu<Midi::CtrlNames, ZV::MidiCC>;
// Popup entries numbered 000 to 127, 32 to a column; closed, the number.
MvLib::SharedRef<ControllerMenu> createControllerMenu(MvUi::ControlListener* listener, int tag);
// "1" to "16", then "Omni" at index 16.
MvLib::SharedRef<MvUi::OptionMenu> createChannelMenu(MvUi::ControlListener* listener, int tag);

// Frames as plain whole numbers; typed text must be one.
void setupPositionEdit(MvUi::SlidingTextEdit& edit, double minimum, double maximum, double defaultValue);
// 0..300 beats per minute, "%0.1f".
void setupTempoEdit(MvUi::SlidingTextEdit& edit);

// The frame's "sampler" property, when it holds a sample editor.
class SampleEditor;
SampleEditor* sampleEditorOf(Editor& editor);

class SampleEditor : public EditorPane, public MvUi::ControlListener {
  public:
    enum Tag : int {
        kSliceEvenly = 0,
        kNumSlices = 1,
        kSliceDetect = 2,
        kThreshold = 3,
        kCutoff = 4,
        kPinSlice = 5,
        kXfadeBegin = 6,
        kXfadeSize = 7,
        kXfadeAccept = 8,
        kLoopOverlay = 9,
        kLevel = 10,
        kBoost = 11,
        kOpenSampler = 12,
        kListen = 13,
        kMono = 14,
        kVuLeft = 15,
        kVuRight = 16,
        kTriggTransport = 17,
        kTriggThreshold = 18,
        kThresholdLevel = 19,
        kRecord = 20,
        kAutoMap = 21,
        kDetectPitch = 22,
        kLowKey = 23,
        kHighKey = 24,
        kMidiChannel = 25,
        kUseMidiCC = 26,
        kMidiCC = 27,
        kUseMidiKey = 28,
        kMidiKey = 29,
        kTagCount = 30
    };

    // The wave list's and the loop rows' kit instances (WaveRows.h).
    class WaveControlPane;
    class WaveControlPaneData;
    class WaveView;
    class LoopPane;
    class LoopView;
    class LoopViewData;
    class WavePane;
    class SampleLister;
    struct WaveListContext;
    // The zoomed wave display (SampleView.h).
    class SampleView;
    class RestoreFields;

    // owner: the plug-in editor, or null where there is none (tests).
    SampleEditor(Editor& editor, PluginUi* owner);
    ~SampleEditor() override;

    static void setupThresholdEdit(MvUi::SlidingTextEdit& edit);
    static void setupCutoffEdit(MvUi::SlidingTextEdit& edit);
    static void setupLevelEdit(MvUi::SlidingTextEdit& edit);
    // Makes exactly the waves found in the bank's list the selection, the
    // last found one current; true when selection or current index changed.
    static bool selectWaves(Editor& editor, const std::vector<MvPlug::Wave*>& waves);

    static constexpr std::int32_t kViewTag = std::int32_t(MvPlug::fourCC("SMPE"));
    static constexpr std::int32_t kSplitTag = std::int32_t(MvPlug::fourCC("SMPP"));
    static constexpr std::int32_t kZoomTag = std::int32_t(MvPlug::fourCC("SMSC"));

    // Asks for no width: the tool row is wider than the tab the default
    // window leaves, and the pane takes the width the window gives it.
    MvUi::Point& computePreferredSize(MvUi::Point& out) override;
    void saveState(MvUi::ViewState& state) override;
    void restoreState(const MvUi::ViewState& state) override;
    void beginEdit(MvUi::Control* control) override;
    void endEdit(MvUi::Control* control) override;
    void valueChanged(MvUi::Control* control) override;
    // Tags below 5 open an edit group; tags 1, 3 and 4 with a slicing
    // switch on also record the slicer fields.
    void sliceFieldsBeginEdit(MvUi::Control* control);

    double fieldValue(int tag) const;
    MvPlug::Wave* shownWave() const;
    Editor& editor() const { return editor_; }
    Sampler& recorder() const { return *recorder_; }
    SampleView* view() const { return view_; }
    WavePane* wavePane() const { return wavePane_; }
    bool slicingOn() const;
    MvUi::OptionMenu* waveMenu() const { return waveMenu_; }
    MvUi::ViewPane* samplerPanel() const { return samplerPanel_.get(); }
    // The wave the tools last followed.
    MvPlug::Wave* currentWave() const { return currentWave_; }
    double crossfadeSize() const { return xfadeSize_; }
    // Enabling and values of the controls from the wave, selection and recorder.
    void updateControls();

    // The tool row's tags 0 to 11 (SampleTools.cpp) and the sampler panel's
    // 12 to 29 (SamplingControls.cpp); false for a tag that is not theirs.
    bool toolChanged(MvUi::Control* control);
    bool samplingChanged(MvUi::Control* control);
    // Meters, the buttons the recorder lights, and a finished recording.
    void onIdle() override;
    // The recorder's finished recording as a new wave of the bank, selected.
    void addRecordedWave();
    void reportError(const std::exception& e);
    // The threshold slider spans -60 dB to +3 dB.
    static float thresholdOfSlider(double position);
    static double sliderOfThreshold(float threshold);

  private:
    void buildToolRow(PluginUi* owner);
    void buildSamplerPanel(MvUi::ViewContainer& parent);
    void setCurrentWave(MvPlug::Wave* wave);
    void loopSelectionChanged();
    void handleValue(MvUi::Control& control);
    // False when the tag is none of the recorder's switches.
    bool setSwitch(int tag, bool on);

    Editor& editor_;
    std::unique_ptr<Sampler> recorder_;
    SampleView* view_ = nullptr;
    WavePane* wavePane_ = nullptr;
    MvPlug::Wave* currentWave_ = nullptr;
    MvLib::SharedRef<MvUi::ViewPane> samplerPanel_;
    MvUi::OptionMenu* waveMenu_ = nullptr;
    double xfadeSize_ = 0;
    struct Subscriptions;
    std::unique_ptr<Subscriptions> subs_;
    SamplerNoteTexts noteTexts_;
};

// Puts the slicer's threshold, cutoff and slice count back with the slices
// an undo step restores; apply and revert are one exchange.
class SampleEditor::RestoreFields : public UiAction {
  public:
    RestoreFields(SampleEditor& sampleEditor, MvPlug::Wave* wave);
    void apply(Editor& editor) override { swap(editor); }
    void revert(Editor& editor) override { swap(editor); }
    // False also when no sample editor can be found.
    bool isUndoable(Editor& editor) override;
    const char16_t* name() const override { return u""; }
    void notify(Editor&) override {}

    MvLib::SharedRef<MvPlug::Wave> wave;
    std::array<double, 3> values{};  // threshold, cutoff, slice count

  private:
    void swap(Editor& editor);
};

}  // namespace ZV::Ui
