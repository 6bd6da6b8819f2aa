// The commands that choose wave files in the file dialog: "Replace wave" and
// "Load wave" for the current cell or split.
#include <vector>

#include "mvlib/Path.h"
#include "mvui/dialogs/FileSelector.h"
#include "zelvic/docs/FileTypes.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/commands/Previews.h"

namespace ZV::Ui {

namespace {

void addTypes(MvUi::FileSelector& dialog, const FileTypeSet& types) {
    for (std::size_t i = 0; i < types.size(); ++i) dialog.addFilter(&types[i]);
}

// Runs the dialog with the check boxes from the settings and stores them back.
template <typename Callbacks>
bool runLoadWave(PluginUi& editor, MvUi::FileSelector& dialog, Callbacks& callbacks) {
    Settings& settings = editor.engine().settings();
    dialog.title = u"Load wave";
    dialog.customControls = 3;
    dialog.preview = settings.previewWaves ? 1 : 0;
    dialog.autoPlay = settings.autoplayWaves ? 1 : 0;
    const bool accepted = dialog.run(editor.frame(), &callbacks) && !dialog.results.empty();
    settings.previewWaves = dialog.preview != 0;
    settings.autoplayWaves = dialog.autoPlay != 0;
    return accepted;
}

}  // namespace

void PluginUi::replaceWaves() {
    if (waves.empty()) return;
    const auto selected = waves.selected();
    ChangeScope scope(*this, Edit::WaveList);
    MvUi::FileSelector dialog(MvUi::FileSelector::kOpen);
    dialog.title = u"Replace wave";
    addTypes(dialog, FileTypes::waves);
    dialog.customControls = 1;
    dialog.multiple = selected.size() > 1 ? 1 : 0;
    dialog.autoPlay = sampler->settings().autoplayWaves ? 1 : 0;
    PlayWave callbacks(*this);
    if (!dialog.run(frame(), &callbacks) || dialog.results.empty()) return;
    const auto loaded = loadWaveFiles(dialog.results);
    if (loaded.empty()) return;
    for (std::size_t i = 0; i < selected.size(); ++i)
        replaceWave(selected[i].get(), loaded[i % loaded.size()].get(), true);
}

void PluginUi::loadWaveIntoCell() {
    ChangeScope scope(*this, Edit::MatrixList, Edit::MatrixCells);
    MvUi::FileSelector dialog(MvUi::FileSelector::kOpen);
    addTypes(dialog, FileTypes::waves);
    PreviewWave<Cell> callbacks(*this);
    // The load finds the previewed wave in the scratch bank and asks nothing.
    if (runLoadWave(*this, dialog, callbacks)) loadFile(dialog.results.front());
}

void PluginUi::loadWaveIntoSplit() {
    ChangeScope scope(*this, Edit::WaveList, Edit::SplitContents);
    MvUi::FileSelector dialog(MvUi::FileSelector::kOpen);
    addTypes(dialog, FileTypes::waves);
    addTypes(dialog, FileTypes::waveMatrices);
    PreviewWave<Split> callbacks(*this);
    if (runLoadWave(*this, dialog, callbacks)) loadFile(MvLib::FS::sanitizedPath(dialog.results.front()));
}

}  // namespace ZV::Ui
