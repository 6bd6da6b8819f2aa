// The wave menu's sample edits. Each is one edit group: its wave-data
// snapshots of the selected waves become the undo step, and the samples
// change under the engine mutex, after the voices that keep a position in
// the old frames have stopped.
#include <algorithm>
#include <cstring>

#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/ui/core/Editor.h"
#include "zelvic/ui/core/ValueEdits.h"

namespace ZV::Ui {

namespace {

using Lock = MvPlug::AudioPlugin::Lock;

// The targets are taken before the scope opens, so the references outlive
// it; the scope closes after the mutex is released.
template <typename Op>
void processWaves(Editor& e, const std::vector<MvLib::SharedRef<MvPlug::Wave>>& targets, bool stopVoices,
                  Op op) {
    Editor::ChangeScope scope(e, Edit::WaveData);
    Lock lock(*e.sampler);
    for (const auto& w : targets) {
        if (stopVoices) {
            e.sampler->stopVoicesOfWave(w.get());
            // The audition may play it too: it must not keep a position in the old frames.
            if (e.playVoice.wave == w.get()) e.stopAudition();
        }
        op(*w);
    }
}

std::vector<MvLib::SharedRef<MvPlug::Wave>> realSelectedWaves(Editor& e) {
    auto chosen = e.waves.selected();
    std::erase_if(chosen, [](const auto& w) { return !Editor::isRealWave(w.get()); });
    return chosen;
}

// Such a region has nothing to change, and no peak to read.
bool emptyRegion(const MvPlug::Wave& w) {
    const MvPlug::SampleView v = w.sampleView();
    return v.end <= v.start;
}

// Normalizing would change only the wave's marks: no step to record.
bool silentRegion(const MvPlug::Wave& w) {
    if (emptyRegion(w)) return true;
    const MvPlug::SampleView v = w.sampleView();
    const std::uint32_t n = v.end - v.start;
    for (std::uint8_t c = 0; c < std::min<std::uint8_t>(w.channels(), 2); ++c)
        if (MvPlug::Wave::peakLevel(w.samples.sampleAt(c, v.start), n) > 0.0f) return false;
    return true;
}

}  // namespace

void Editor::reverseRange() {
    // Only a selected wave has a snapshot to undo to.
    if (!isRealWave(currentWave) || !waves.isSelected(currentWave)) return;
    processWaves(*this, {MvLib::SharedRef<MvPlug::Wave>(currentWave)}, true, [](MvPlug::Wave& w) {
        if (!emptyRegion(w)) w.reverse(w.start, w.end);
    });
}

void Editor::reverseWaves() {
    if (!isRealWave(currentWave)) return;
    processWaves(*this, realSelectedWaves(*this), true, [](MvPlug::Wave& w) {
        if (w.end > 0 && w.frames() > 0) w.reverse(0, w.end);
    });
}

void Editor::cutRegion() {
    if (!isRealWave(currentWave)) return;
    processWaves(*this, realSelectedWaves(*this), true, [](MvPlug::Wave& w) { w.cutRegion(); });
}

void Editor::trimWaves() {
    if (!isRealWave(currentWave)) return;
    processWaves(*this, realSelectedWaves(*this), true, [](MvPlug::Wave& w) { w.crop(false); });
}

void Editor::removeDC() {
    if (!isRealWave(currentWave)) return;
    processWaves(*this, realSelectedWaves(*this), false, [](MvPlug::Wave& w) {
        if (w.sampleRate != 0 && !emptyRegion(w)) w.removeDC();
    });
}

void Editor::normalizeWaves() {
    if (!isRealWave(currentWave)) return;
    processWaves(*this, realSelectedWaves(*this), false, [](MvPlug::Wave& w) {
        if (!silentRegion(w)) w.normalize();
    });
}

void Editor::duplicateRange() {
    if (!onlySetChangesPending()) return;
    if (!isRealWave(currentWave)) return;
    ChangeScope scope(*this, Edit::WaveList);
    const MvLib::SharedRef<MvPlug::Wave> source(currentWave);
    auto copy = MvLib::makeRef<MvPlug::Wave>(*source);

    std::u16string base = source->name;
    if (!loops.empty() && loops.currentElement()) {
        const MvPlug::Loop loop = *loops.currentElement();
        if (messageBox(u"Duplicate region", u"Duplicate which region?", {u"Start/End", u"Loop"}, 0,
                       nullptr) != 0) {
            copy->end = std::min(loop.end, copy->frames());
            copy->start = std::min(loop.start, copy->end);
            base += u"#" + MvLib::fromUtf8(std::string(loop.name, ::strnlen(loop.name, sizeof loop.name)));
        }
    }
    const auto& list = sampler->waves();
    copy->name = makeUniqueName(base, list.begin(), list.end());
    copy->syncPathToName();

    copy->crop(true);
    // A region over the whole wave crops nothing; its loops go all the same.
    const std::uint32_t n = copy->frames();
    std::erase_if(copy->loops,
                  [n](const MvPlug::Loop& l) { return l.end <= l.start || l.end - l.start == n; });

    sampler->addWave(copy.get());
    waves.selectItem(copy.get(), true);
}

}  // namespace ZV::Ui
