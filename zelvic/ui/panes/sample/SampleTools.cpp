// The sample editor's tool row: even and detection slicing (live while a
// switch is on), pinning a slice, the loop cross-fade and the level change
// of the selected waves. Each tool is one undo step.
#include <cmath>
#include <utility>

#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/core/Editor.h"
#include "zelvic/ui/panes/sample/SampleEditor.h"

namespace ZV::Ui {

namespace {

using Lock = MvPlug::AudioPlugin::Lock;

// Voices read the samples under the engine mutex: the edit runs on a copy,
// the mutex is held only to swap the finished copy in, and the old frames
// are freed after it.
template <typename Op>
void editSamples(Editor& e, MvPlug::Wave& w, Op op) {
    MvPlug::Wave scratch(w.samples.clone(), w.sampleRate, w.bitDepth, w.sampleKind, w.formatTag, 255, 0,
                         w.tempo, {}, -1);
    scratch.start = w.start;
    scratch.end = w.end;
    op(scratch);
    {
        Lock lock(e.engine());
        std::swap(w.samples, scratch.samples);
        w.flags |= MvPlug::Wave::SamplesEdited;
    }
    w.dropPeaks();
}

double levelInDb(double gain) {
    return gain < 0.0001 ? -90.0 : 20.0 * std::log10(gain);
}

}  // namespace

bool SampleEditor::toolChanged(MvUi::Control* c) {
    const int tag = c->tag & 0xFFFF;
    const auto on = [this](int t) { return fieldValue(t) != 0; };
    const auto enabled = [this](int t) {
        const MvUi::Control* k = control(t);
        return k && k->isEnabled();
    };
    MvPlug::Loop* loop = editor_.loops.empty() ? nullptr : editor_.loops.currentElement();
    switch (tag) {
        case kSliceEvenly:
        case kNumSlices:
            // Only one way of slicing is live at a time.
            setEnabledTag(kSliceDetect, enabled(kSliceEvenly) && !on(kSliceEvenly));
            if (!on(kSliceEvenly) || editor_.isApplying()) return true;
            editor_.slice(unsigned(fieldValue(kNumSlices)));
            editor_.notifyPending();
            return true;
        case kSliceDetect:
        case kThreshold:
        case kCutoff:
            setEnabledTag(kSliceEvenly, enabled(kSliceDetect) && !on(kSliceDetect));
            if (!on(kSliceDetect) || editor_.isApplying()) return true;
            editor_.slice(float(fieldValue(kThreshold)), unsigned(fieldValue(kCutoff)));
            editor_.notifyPending();
            return true;
        case kPinSlice: {
            if (!loop || (loop->mode != MvPlug::Loop::Slice && loop->mode != MvPlug::Loop::PinnedSlice))
                return true;
            Editor::ChangeScope scope(editor_, Edit::LoopContents);
            Lock lock(editor_.engine());
            loop->mode = on(kPinSlice) ? MvPlug::Loop::PinnedSlice : MvPlug::Loop::Slice;
            return true;
        }
        case kXfadeBegin: {
            setEnabledTag(kXfadeSize, on(kXfadeBegin));
            setEnabledTag(kXfadeAccept, on(kXfadeBegin));
            if (on(kXfadeBegin) && fieldValue(kXfadeSize) == 0 && loop) {
                const std::uint32_t half = loop->end > loop->start ? (loop->end - loop->start) / 2 : 0;
                if (MvUi::Control* size = control(kXfadeSize))
                    size->setValueAndNotify(double(std::min(half, loop->start)));
                return true;
            }
            const Event ev{std::uint8_t(Edit::WaveData), 0, &editor_.engine().waves()};
            editor_.notify(ev);
            return true;
        }
        case kXfadeAccept: {
            const auto size = std::uint32_t(std::max(0.0, fieldValue(kXfadeSize)));
            setValue(kXfadeBegin, 0);
            setValue(kXfadeSize, 0);
            xfadeSize_ = 0;
            setEnabledTag(kXfadeSize, false);
            setEnabledTag(kXfadeAccept, false);
            MvPlug::Wave* w = shownWave();
            if (!loop || !Editor::isRealWave(w)) return true;
            // At the release the size is 0 already: nothing changes, no step is left.
            if (size == 0) return true;
            const MvPlug::Loop copy = *loop;
            Editor::ChangeScope scope(editor_, Edit::WaveData);
            editSamples(editor_, *w,
                        [&](MvPlug::Wave& s) { s.validateLoop(copy, std::min(size, copy.start)); });
            return true;
        }
        case kLevel:
            return true;
        case kBoost: {
            if (c->value == 0) return true;
            const double gain = fieldValue(kLevel);
            if (levelInDb(gain) == 0) return true;
            auto targets = editor_.waves.selected();
            Editor::ChangeScope scope(editor_, Edit::WaveData);
            for (const auto& w : targets)
                if (Editor::isRealWave(w.get()))
                    editSamples(editor_, *w, [&](MvPlug::Wave& s) { s.applyGain(float(gain)); });
            return true;
        }
        default:
            return false;
    }
}

void SampleEditor::reportError(const std::exception& e) {
    if (auto* ui = dynamic_cast<PluginUi*>(&editor_))
        ui->showWarning(e);
    else
        editor_.messageBox(u"Warning", MvLib::fromUtf8(e.what()), {u"Ok"}, 0, nullptr);
}

}  // namespace ZV::Ui
