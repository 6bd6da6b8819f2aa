// The sample editor's sampler panel over the audio-input recorder: its
// switches and MIDI settings, the meters and buttons it lights in idle, and
// a finished recording turned into a new wave, optionally tuned and mapped.
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "mvlib/Text.h"
#include "mvplug/params/NoteNames.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/ui/core/Editor.h"
#include "zelvic/ui/core/ValueEdits.h"
#include "zelvic/ui/panes/sample/SampleEditor.h"

namespace ZV::Ui {

namespace {

double toDb(double level) {
    return level < 0.0001 ? -90.0 : 20.0 * std::log10(level);
}

}  // namespace

float SampleEditor::thresholdOfSlider(double position) {
    return float(std::pow(10.0, (position * 63.0 - 60.0) * 0.05));
}

double SampleEditor::sliderOfThreshold(float threshold) {
    return (toDb(threshold) + 60.0) / 63.0;
}

bool SampleEditor::samplingChanged(MvUi::Control* c) {
    const int tag = c->tag & 0xFFFF;
    const double v = c->value;
    Settings& settings = editor_.engine().settings();
    switch (tag) {
        case kOpenSampler:
            if (MvUi::View* panel = samplerPanel_.get()) {
                panel->setVisible(v != 0);
                panel->recomputeSize(false);
            }
            return true;
        case kMono:
            recorder_->channels.store(v != 0 ? 1u : 2u, std::memory_order_relaxed);
            return true;
        case kThresholdLevel:
            recorder_->threshold.store(thresholdOfSlider(v), std::memory_order_relaxed);
            return true;
        case kMidiChannel:
            settings.samplerMidiChannel = std::uint8_t(int(v));
            return true;
        case kMidiCC:
            settings.samplerMidiCC = std::uint8_t(int(v));
            return true;
        case kMidiKey:
            settings.samplerMidiKey = std::int8_t(int(v));
            return true;
        default:
            break;
    }
    try {
        if (!setSwitch(tag, v != 0)) return tag >= kOpenSampler && tag < kTagCount;
    } catch (const std::runtime_error&) {
        // The recorder refused (no host sample rate): the toggle shows it off.
        c->setValue(c->min);
        c->invalidate();
        throw;
    }
    // Switched off by hand: the recording becomes a wave at once.
    if (tag == kRecord) addRecordedWave();
    return true;
}

void SampleEditor::onIdle() {
    Sampler& r = *recorder_;
    // The audio thread takes its blocks ready-made: the next one is made here.
    if (r.isArmed() || r.gate()) r.prepareBlocks();
    const std::uint32_t channels = std::min<std::uint32_t>(r.channels.load(std::memory_order_relaxed), 2);
    for (std::uint32_t i = 0; i < channels; ++i) {
        const double level = std::sqrt(std::max(0.0f, r.meters[i].level.load(std::memory_order_relaxed)));
        if (MvUi::Control* meter = control(kVuLeft + int(i))) meter->setValue((toDb(level) + 60.0) / 63.0);
    }
    if (!r.gate() && r.hasRecording()) {
        // Idle runs inside the host's call: nothing may escape into it.
        try {
            addRecordedWave();
        } catch (const std::exception& e) {
            reportError(e);
        }
        return;
    }
    setValue(kListen, r.listen() || r.thresholdTrigger());
    // The level trigger switches itself off when it fires.
    setValue(kTriggThreshold, r.thresholdTrigger());
    setValue(kRecord, r.gate());
}

void SampleEditor::addRecordedWave() {
    Sampler& r = *recorder_;
    if (r.gate() || !r.hasRecording()) return;
    const bool lost = r.ranOutOfBlocks();
    std::unique_ptr<MvPlug::Wave> taken(r.takeRecording());
    if (!taken) return;
    auto wave = MvLib::SharedRef<MvPlug::Wave>::adopt(taken.release());
    const Settings& s = editor_.engine().settings();
    const bool autoMap = fieldValue(kAutoMap) != 0;
    const auto programSelected = [this] {
        return !editor_.programs.empty() && editor_.currentProgram && editor_.currentProgram->isNotNone();
    };
    if (fieldValue(kDetectPitch) != 0) {
        std::int32_t cents = 0;
        wave->rootKey = wave->detectPitch(cents);
        wave->fineTune = wave->rootKey == MvPlug::kNoNote ? 0 : std::int8_t(std::clamp(cents, -50, 50));
    }
    {
        Editor::ChangeScope outer(editor_, Edit::Unspecified);
        if (autoMap) {
            if (!programSelected()) editor_.newProgram();
            if (programSelected() && (editor_.groups.empty() || !editor_.groups.currentElement())) {
                // The group command waits for a quiet queue; this one joins the recording's step.
                Program& program = *editor_.currentProgram;
                Editor::ChangeScope groupList(editor_, Edit::GroupList);
                auto& list = program.groups();
                auto group = MvLib::makeRef<Group>(makeUniqueName(program.name, list.begin(), list.end()));
                {
                    MvPlug::AudioPlugin::Lock lock(editor_.engine());
                    program.addGroup(group.get());
                }
                editor_.groups.select(int(list.size() - 1), true);
            }
            if (Group* group = editor_.groups.empty() ? nullptr : editor_.groups.currentElement()) {
                Editor::ChangeScope mapping(editor_, Edit::GroupRangeParams, Edit::SplitList);
                MvPlug::AudioPlugin::Lock lock(editor_.engine());
                group->addWave(*wave, std::int8_t(int(fieldValue(kLowKey))),
                               std::int8_t(int(fieldValue(kHighKey))), s.fixedKeyRange,
                               s.forceFixedKeyMapping);
            }
        }
        Editor::ChangeScope list(editor_, Edit::WaveList);
        std::u16string base = u"New Wave";
        if (autoMap) {
            if (Group* g = editor_.groups.empty() ? nullptr : editor_.groups.currentElement())
                base = g->name;
            else if (programSelected())
                base = editor_.currentProgram->name;
        }
        if (wave->rootKey != MvPlug::kNoNote) {
            // Two appends: GCC 12 at -O3 takes u" " + string for an overlapping copy.
            base += u' ';
            base += MvPlug::noteName(std::clamp<int>(wave->rootKey, 0, 127), s.octaveOffset);
        }
        const auto& waves = editor_.engine().waves();
        wave->name = makeUniqueName(base, waves.begin(), waves.end());
        wave->syncPathToName();
        editor_.engine().addWave(wave.get());
        editor_.waves.selectItem(wave.get(), true);
    }
    if (lost)
        reportError(
            std::runtime_error("Recording stopped early: input was lost because no buffer was ready"));
}

}  // namespace ZV::Ui
