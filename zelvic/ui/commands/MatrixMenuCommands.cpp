// The wave matrix menu's file commands and its "Edit wave".
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvui/panes/TabbedPane.h"
#include "zelvic/docs/FileTypes.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/commands/BankCommands.h"

namespace ZV::Ui {

void PluginUi::loadMatricesCommand() {
    // The scope opens ahead of the dialog, so the load and the early return after a cancel both
    // end inside it.
    ChangeScope scope(*this, Edit::MatrixList);
    MvUi::FileSelector dialog(MvUi::FileSelector::kOpen);
    dialog.title = u"Load wave matrix";
    for (std::size_t i = 0; i < FileTypes::waveMatrices.size(); ++i)
        dialog.addFilter(&FileTypes::waveMatrices[i]);
    dialog.multiple = 1;
    if (!dialog.run(frame(), nullptr) || dialog.results.empty()) return;
    // An exception that leaves loadWaveMatrixFiles ends the batch and is reported here instead of
    // reaching the menu.
    try {
        loadWaveMatrixFiles(dialog.results);
    } catch (...) {
        sampler->reportException();
    }
}

void PluginUi::saveMatrixCommand(bool as) {
    WaveMatrix* matrix = currentMatrix;
    if (!matrix || !matrix->isNotNone()) return;
    Settings& settings = sampler->settings();
    const auto save = [&](const std::u16string& path, bool copyContent) {
        return reportedSave(*this,
                            [&] { saveWaveMatrixFile(path, settings.usePlaces, copyContent, matrix); });
    };
    // A plain save reuses the path without a dialog, but only if the path has the wave matrix file
    // type. Otherwise the command carries on as a "save as".
    if (!as && FileTypes::waveMatrix.matches(matrix->path().c_str())) {
        save(matrix->path(), false);
        return;
    }
    MvUi::FileSelector dialog(MvUi::FileSelector::kSave);
    dialog.title = u"Save wave matrix";
    dialog.customControls = 4;
    dialog.copyContent = settings.matrixSaveCopyContent ? 1 : 0;
    dialog.addFilter(&FileTypes::waveMatrix, true);
    if (!matrix->path().empty()) dialog.startFolder = std::u16string(MvLib::FS::parentOf(matrix->path()));
    dialog.startName = matrix->name;
    // Copied before the save, which can give the matrix a new path; the comparison further down
    // needs the old one.
    const std::u16string initial = matrix->path();
    if (!dialog.run(frame(), nullptr) || dialog.results.empty()) return;
    // Stored before saving, so the choice is remembered even when the save then fails.
    settings.matrixSaveCopyContent = dialog.copyContent != 0;
    // A failed save ends here: nothing is broadcast and no program is touched.
    if (!save(dialog.results.front(), dialog.copyContent != 0)) return;
    broadcast(int(Edit::MatrixContents), matrix);
    if (matrix->path() == initial) return;
    // Programs refer to their matrices by path.
    forEachSplit([matrix](Program* program, Group*, Split& split) {
        if (&split.waveMatrix() == matrix && program) program->touch();
    });
}

void PluginUi::deleteUnusedMatrices() {
    const std::size_t before = sampler->waveMatrices().size();
    deleteUnused(1);
    const std::size_t after = sampler->waveMatrices().size();
    // The counts are unsigned, so they are subtracted only when the number fell: 12 before and 9
    // after reports 3, while 12 and 12 shows no message.
    if (after < before)
        showMessage(MvLib::format(u"Deleted %u matrices.", unsigned(before - after)), 0,
                    u"Deleted unused items");
}

void PluginUi::editCellWave() {
    // The tab changes before the cells are checked, so it opens even when no cell is selected.
    if (auto* tabs = dynamic_cast<MvUi::TabbedPane*>(findView(kEditorTabsKey))) tabs->selectTab(1);
    if (cells.empty()) return;
    const Cell* cell = cells.currentElement();
    if (!cell) return;
    if (MvPlug::Wave& w = cell->wave(); isRealWave(&w)) waves.selectItem(&w, true);
}

}  // namespace ZV::Ui
