// The wave menu's commands that are not editor commands of their own: the
// wave file dialogs, copies of waves and of their slices, and the channel
// and pitch edits over the selected waves.
#include <algorithm>
#include <cstring>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "zelvic/docs/FileTypes.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/commands/BankCommands.h"
#include "zelvic/ui/commands/Previews.h"
#include "zelvic/ui/core/ValueEdits.h"
#include "zelvic/ui/panes/sample/SampleEditor.h"

namespace ZV::Ui {

namespace {

// The dialog is handed pointers to the elements of the set, so the set has to outlive it.
void addTypes(MvUi::FileSelector& dialog, const FileTypeSet& types) {
    for (std::size_t i = 0; i < types.size(); ++i) dialog.addFilter(&types[i]);
}

// The name is checked against the waves in the bank at the time of the call, so a loop that adds
// each copy before naming the next takes its own earlier copies into account.
std::u16string uniqueWaveName(Bank& bank, const std::u16string& base) {
    return makeUniqueName(base, bank.waves().begin(), bank.waves().end());
}

}  // namespace

void PluginUi::loadWavesCommand() {
    // The scope opens before the dialog does, so it also spans a dialog that ends in a cancel.
    ChangeScope scope(*this, Edit::WaveList);
    MvUi::FileSelector dialog(MvUi::FileSelector::kOpen);
    dialog.title = u"Load wave";
    addTypes(dialog, FileTypes::waves);
    dialog.multiple = 1;
    dialog.customControls = 1;
    dialog.autoPlay = sampler->settings().autoplayWaves ? 1 : 0;
    bool accepted = false;
    {
        // The callbacks exist only while the dialog runs; the inner block destroys them before any
        // chosen file is loaded.
        PlayWave callbacks(*this);
        accepted = dialog.run(frame(), &callbacks) && !dialog.results.empty();
    }
    if (accepted) loadFiles(dialog.results);
}

// A plain save with a usable path writes there and is done. Otherwise, and for "save as", the
// dialog asks for the path; a cancel or a failed save returns before anything is broadcast or
// marked.
void PluginUi::saveWaveCommand(bool as) {
    MvPlug::Wave* wave = currentWave;
    if (!isRealWave(wave)) return;
    const auto save = [&](const std::u16string& path) {
        return reportedSave(*this, [&] { saveWaveFile(path, sampler->settings().usePlaces, false, wave); });
    };
    if (!as && canSaveInPlace(wave->path(), FileTypes::wave)) {
        save(wave->path());
        return;
    }
    MvUi::FileSelector dialog(MvUi::FileSelector::kSave);
    dialog.title = u"Save wave";
    dialog.addFilter(&FileTypes::wave, true);
    if (!wave->path().empty()) dialog.startFolder = std::u16string(MvLib::FS::parentOf(wave->path()));
    dialog.startName = wave->name;
    // This has to be a copy taken before the save, because the save can give the wave a new path
    // and the comparison below needs the old one.
    const std::u16string initial = wave->path();
    if (!dialog.run(frame(), nullptr) || dialog.results.empty()) return;
    if (!save(dialog.results.front())) return;
    broadcast(int(Edit::WaveInfo), wave);
    if (wave->path() == initial) return;
    // Programs and matrices refer to their waves by path.
    forEachSplit([wave](Program* program, Group*, Split& split) {
        // The callback may be given no program, so the pointer is tested before the touch.
        if (&split.wave() == wave && program) program->touch();
    });
    forEachCell([wave](WaveMatrix* matrix, CellPoint, Cell& cell) {
        if (&cell.wave() == wave && matrix) matrix->touch();
    });
}

void PluginUi::duplicateWaves() {
    if (waves.empty()) return;
    // The loop runs over this copy of the selection, so adding waves to the bank cannot disturb
    // it.
    const auto selected = waves.selected();
    ChangeScope scope(*this, Edit::WaveList);
    for (const auto& wave : selected) {
        auto copy = MvLib::makeRef<MvPlug::Wave>(*wave);
        copy->name = uniqueWaveName(*sampler, wave->name);
        // The path is synced to the name, so the new name has to be in place first.
        copy->syncPathToName();
        // The copy is built and named before the mutex is taken, which keeps the engine locked out
        // only for the insertion of one wave at a time.
        Zelvic::Lock lock(*sampler);
        sampler->addWave(copy.get());
    }
}

void PluginUi::unloadUnusedWaves() {
    const std::size_t before = sampler->waves().size();
    deleteUnused(0);
    const std::size_t after = sampler->waves().size();
    // Besides skipping the message when nothing went, the test keeps the unsigned difference from
    // wrapping: 12 waves before and 9 after report 3.
    if (after < before)
        showMessage(MvLib::format(u"Deleted %u waves.", unsigned(before - after)), 0,
                    u"Deleted unused items");
}

// The key range comes from the settings unless the sample editor pane exists, in which case the
// values in its fields win.
void PluginUi::layoutSlicesCommand() {
    int low = sampler->settings().autoMapLowKey, high = sampler->settings().autoMapHighKey;
    if (SampleEditor* pane = sampleEditorOf(*this)) {
        low = int(pane->fieldValue(SampleEditor::kLowKey));
        high = int(pane->fieldValue(SampleEditor::kHighKey));
    }
    layoutSlices(std::int8_t(low), std::int8_t(high));
}

// Makes one new wave per slice or pinned slice of the current wave: each starts as a full copy, is
// given the marker's bounds as its region and is then cropped to it. Other loop modes are passed
// over.
void PluginUi::slicesToWaves() {
    MvPlug::Wave* wave = currentWave;
    if (!isRealWave(wave)) return;
    ChangeScope scope(*this, Edit::WaveList);
    const MvPlug::LoopList markers = wave->loops;
    for (const MvPlug::Loop& marker : markers) {
        if (marker.mode != MvPlug::Loop::Slice && marker.mode != MvPlug::Loop::PinnedSlice) continue;
        auto copy = MvLib::makeRef<MvPlug::Wave>(*wave);
        // The marker's name is a fixed-size array, so the length is bounded by its size in case no
        // terminator is found.
        copy->name = MvLib::fromUtf8(std::string(marker.name, strnlen(marker.name, sizeof marker.name)));
        auto& loops = copy->loops;
        loops.erase(std::remove_if(loops.begin(), loops.end(),
                                   [](const MvPlug::Loop& l) { return l.mode == MvPlug::Loop::Slice; }),
                    loops.end());
        // Start and end must be set before the crop, which works on that region: a marker from
        // 1000 to 5000 leaves 4000 frames.
        copy->start = marker.start;
        copy->end = marker.end;
        copy->crop(false);
        Zelvic::Lock lock(*sampler);
        sampler->addWave(copy.get());
    }
}

void PluginUi::detectPitchOfWaves() {
    if (waves.empty()) return;
    const auto selected = waves.selected();
    ChangeScope scope(*this, Edit::WaveInfo);
    for (const auto& wave : selected) {
        std::int32_t cents = 0;
        // The analysis runs without the mutex; just the two results are stored under it. The cents
        // arrive through the reference argument and are narrowed to eight bits below.
        const std::uint8_t root = wave->detectPitch(cents);
        Zelvic::Lock lock(*sampler);
        wave->rootKey = root;
        wave->fineTune = std::int8_t(cents);
    }
}

void PluginUi::detectTempoOfWaves() {
    if (waves.empty()) return;
    // The slicer's own detection settings; without the pane, its defaults.
    const SampleEditor* pane = sampleEditorOf(*this);
    const double cutoff = pane ? pane->fieldValue(SampleEditor::kCutoff) : 0.0;
    // Converting a double outside the range of the unsigned type is undefined, hence the clamp
    // first: -5 becomes 0.
    const auto frequency = std::uint32_t(std::clamp(cutoff, 0.0, 4294967295.0));
    const float threshold = pane ? float(pane->fieldValue(SampleEditor::kThreshold)) : 0.0f;
    const auto selected = waves.selected();
    ChangeScope scope(*this, Edit::WaveInfo);
    for (const auto& wave : selected) {
        const std::vector<float> tempi = wave->estimateTempo(frequency, threshold);
        // Without an estimate the wave keeps the tempo it had.
        if (tempi.empty()) continue;
        Zelvic::Lock lock(*sampler);
        wave->tempo = tempi.front();
    }
}

// Each wave is judged by its own channel count, so a mixed selection is not made uniform: its mono
// waves become stereo and its stereo waves mono.
void PluginUi::toggleStereo() {
    if (waves.empty()) return;
    const auto selected = waves.selected();
    ChangeScope scope(*this, Edit::WaveData);
    // Declared after the scope, the lock is destroyed first, so the mutex is free again when the
    // scope closes.
    Zelvic::Lock lock(*sampler);
    for (const auto& wave : selected) wave->samples.channels == 1 ? wave->toStereo() : wave->toMono();
}

void PluginUi::swapStereoSides() {
    if (waves.empty()) return;
    const auto selected = waves.selected();
    ChangeScope scope(*this, Edit::WaveData);
    Zelvic::Lock lock(*sampler);
    // One lock covers the whole loop, so the engine cannot take the mutex with half of the
    // selection swapped.
    for (const auto& wave : selected) wave->swapChannels();
}

}  // namespace ZV::Ui
