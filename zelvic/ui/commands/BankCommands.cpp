// The file commands of the bank, performance and program menus: loads go the
// way of a dropped file, saves through the editor's save entries, in place
// when the document's own path allows it.
#include "zelvic/ui/commands/BankCommands.h"

#include <utility>

#include "mvlib/FileInfo.h"
#include "mvlib/Path.h"
#include "sys/os/File.h"
#include "zelvic/docs/FileTypes.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/commands/Previews.h"
#include "zelvic/ui/dialogs/ShuffleDialog.h"

namespace ZV::Ui {

namespace {

// The runner lives in a function-local static, so it is built on first use and stays an empty
// std::function until setShuffleDialogRunner stores one; reorderBank tests it for that.
ShuffleDialogRunner& shuffleRunner() {
    static ShuffleDialogRunner r;
    return r;
}

void addTypes(MvUi::FileSelector& dialog, const FileTypeSet& types) {
    for (std::size_t i = 0; i < types.size(); ++i) dialog.addFilter(&types[i]);
}

// A FIFO or a device is never written over in place.
bool isRegularFile(std::u16string_view path) {
    // A path that can't be converted, or one that stat can't read, counts as not regular, so a
    // missing file gives false here.
    const auto native = MvLib::FS::toNative(path);
    Sys::Os::FileStat st;
    return native && Sys::Os::stat(*native, st) && st.isRegular;
}

// The chosen path of an open dialog, or empty when cancelled.
std::u16string firstChoice(PluginUi& editor, MvUi::FileSelector& dialog,
                           MvUi::FileSelectCallbacks* callbacks) {
    // An accepted dialog with an empty result list is treated like a cancel. Just the first result
    // is used.
    if (!dialog.run(editor.frame(), callbacks) || dialog.results.empty()) return {};
    return dialog.results.front();
}

// For a document that has no path yet the start folder is cleared again, whatever parentOf made of
// the empty path; the name is still offered.
void startAtDocument(MvUi::FileSelector& dialog, const MvPlug::SoundItem& item) {
    dialog.startFolder = std::u16string(MvLib::FS::parentOf(item.path()));
    if (item.path().empty()) dialog.startFolder.clear();
    dialog.startName = item.name;
}

}  // namespace

// Catches whatever the save throws, of any type. reportException is called inside the handler,
// while the exception is still the current one, so keep it there.
bool reportedSave(PluginUi& editor, const std::function<void()>& save) {
    try {
        save();
        return true;
    } catch (...) {
        editor.engine().reportException();
        return false;
    }
}

ShuffleDialogRunner setShuffleDialogRunner(ShuffleDialogRunner runner) {
    return std::exchange(shuffleRunner(), std::move(runner));
}

// Decides whether Save may skip the dialog. The path must match the filter, so a document that
// came from another file type goes to the dialog instead. An absolute path may name a file that
// doesn't exist yet, as long as its folder does.
bool PluginUi::canSaveInPlace(const std::u16string& path, const MvUi::FileSelector::Filter& filter) {
    if (!filter.matches(path.c_str())) return false;
    const MvLib::FS::FileInfo info(path);
    // A relative path gets the stricter test: it has to lead to a regular file that is already
    // there, not just to an existing folder.
    if (MvLib::FS::isRelative(path) && (info.path.empty() || !isRegularFile(info.path))) return false;
    const MvLib::FS::FileInfo folder = info.parent();
    if (folder.path.empty() || !MvLib::FS::isFolder(folder.path)) return false;
    // An existing target must be a regular file to be written over.
    return !MvLib::FS::isFile(info.path) || isRegularFile(info.path);
}

void PluginUi::loadBankCommand() {
    MvUi::FileSelector dialog(MvUi::FileSelector::kOpen);
    dialog.title = u"Load bank";
    dialog.addFilter(&FileTypes::zvBank, true);
    addTypes(dialog, FileTypes::performances);
    const std::u16string chosen = firstChoice(*this, dialog, nullptr);
    if (!chosen.empty()) loadFile(chosen);
}

void PluginUi::saveBankCommand(bool as) {
    Settings& settings = sampler->settings();
    Bank& bank = *sampler;
    if (!as && canSaveInPlace(bank.path(), FileTypes::zvBank)) {
        // Saving in place passes false for both options, and returns even when the save failed;
        // the dialog is not opened as a second try.
        reportedSave(*this, [&] { saveBankFile(bank.path(), false, false, bank); });
        return;
    }
    MvUi::FileSelector dialog(MvUi::FileSelector::kSave);
    dialog.title = u"Save bank";
    dialog.customControls = 4;
    dialog.copyContent = settings.bankSaveCopyContent ? 1 : 0;
    dialog.addFilter(&FileTypes::zvBank, true);
    startAtDocument(dialog, bank);
    const std::u16string chosen = firstChoice(*this, dialog, nullptr);
    if (chosen.empty()) return;
    // The copy choice is stored once a file has been chosen and before the save runs, so a cancel
    // leaves the setting alone while a failed save still keeps it.
    settings.bankSaveCopyContent = dialog.copyContent != 0;
    reportedSave(*this, [&] { saveBankFile(chosen, settings.usePlaces, dialog.copyContent != 0, bank); });
}

void PluginUi::loadPerformanceCommand() {
    MvUi::FileSelector dialog(MvUi::FileSelector::kOpen);
    dialog.title = u"Load performance";
    addTypes(dialog, FileTypes::performances);
    const std::u16string chosen = firstChoice(*this, dialog, nullptr);
    if (!chosen.empty()) loadFile(chosen);
}

void PluginUi::savePerformanceCommand(bool as) {
    Performance* performance = shownPerformance();
    // Both a null pointer and the shared none() performance mean that there is nothing to save.
    if (!performance || performance == &Performance::none()) return;
    if (!as && canSaveInPlace(performance->path(), FileTypes::zvPerformance)) {
        reportedSave(*this, [&] { savePerformanceFile(performance->path(), false, false, performance); });
        return;
    }
    Settings& settings = sampler->settings();
    MvUi::FileSelector dialog(MvUi::FileSelector::kSave);
    dialog.title = u"Save performance";
    dialog.customControls = 4;
    dialog.copyContent = settings.performanceSaveCopyContent ? 1 : 0;
    dialog.addFilter(&FileTypes::zvPerformance, true);
    startAtDocument(dialog, *performance);
    // Copied before the save, because the path is compared with it afterwards to tell whether the
    // performance now lives elsewhere.
    const std::u16string initial = performance->path();
    const std::u16string chosen = firstChoice(*this, dialog, nullptr);
    if (chosen.empty()) return;
    settings.performanceSaveCopyContent = dialog.copyContent != 0;
    // After a failed save neither the broadcast nor the touch of the bank below takes place.
    if (!reportedSave(*this, [&] {
            savePerformanceFile(chosen, settings.usePlaces, dialog.copyContent != 0, performance);
        }))
        return;
    broadcast(int(Edit::PerformanceContents), &sampler->performances());
    // The bank refers to its performances by path.
    if (performance->path() != initial) sampler->touch();
}

void PluginUi::loadProgramCommand() {
    // The scope lasts until the function returns, so it spans the dialog, the previews and the
    // load.
    ChangeScope scope(*this, Edit::ProgramList, Edit::SlotContents);
    Settings& settings = sampler->settings();
    MvUi::FileSelector dialog(MvUi::FileSelector::kOpen);
    dialog.title = u"Load program";
    addTypes(dialog, FileTypes::programs);
    // Without a real slot the preview control is not offered, and the stored preview setting must
    // then not be overwritten from the dialog.
    const bool previewShown = currentSlot && currentSlot != &ProgramSlot::none();
    if (previewShown) {
        dialog.customControls = 2;
        dialog.preview = settings.previewPrograms ? 1 : 0;
    }
    std::u16string chosen;
    {
        // The preview object has a block of its own so that it is destroyed before loadFile runs;
        // the chosen path outlives it.
        PreviewProgram callbacks(*this);
        chosen = firstChoice(*this, dialog, &callbacks);
        // Kept whether the dialog was accepted or not.
        if (previewShown) settings.previewPrograms = dialog.preview != 0;
    }
    if (!chosen.empty()) loadFile(chosen);
}

void PluginUi::saveProgramCommand(bool as) {
    Program* program = currentProgram;
    if (!program || program == &Program::none()) return;
    if (!as && canSaveInPlace(program->path(), FileTypes::zvProgram)) {
        reportedSave(*this, [&] { saveProgramFile(program->path(), false, false, program); });
        return;
    }
    Settings& settings = sampler->settings();
    MvUi::FileSelector dialog(MvUi::FileSelector::kSave);
    dialog.title = u"Save program";
    dialog.customControls = 4;
    dialog.copyContent = settings.programSaveCopyContent ? 1 : 0;
    dialog.addFilter(&FileTypes::zvProgram, true);
    startAtDocument(dialog, *program);
    const std::u16string initial = program->path();
    const std::u16string chosen = firstChoice(*this, dialog, nullptr);
    if (chosen.empty()) return;
    settings.programSaveCopyContent = dialog.copyContent != 0;
    if (!reportedSave(*this,
                      [&] { saveProgramFile(chosen, settings.usePlaces, dialog.copyContent != 0, program); }))
        return;
    broadcast(int(Edit::ProgramContents), &sampler->programs());
    // Slots refer to their programs by path.
    if (program->path() == initial) return;
    // One program can sit in several slots, so the slots of all performances are searched and
    // every match is touched, not just the current slot.
    for (const auto& performance : sampler->performances())
        for (const auto& slot : performance->slots())
            if (slot->program() == program) slot->touch();
}

void PluginUi::reorderBank() {
    const ShuffleDialogRunner& run = shuffleRunner();
    // The cast picks out the Bank part of the sampler, and the dialog works on this copy. The copy
    // is dropped on return and nothing here writes it back, so a runner has to carry over its
    // result itself.
    Bank working(static_cast<const Bank&>(*sampler));
    if (run)
        run(*this, working);
    else
        ShuffleDialog::runOn(*this, working);
}

}  // namespace ZV::Ui
