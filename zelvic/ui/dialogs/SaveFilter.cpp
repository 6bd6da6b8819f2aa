/*
 * Asks the user about files during saves and loads, and holds the editor's save entries. Each
 * entry hands saveThrough a callback that writes its object; saveThrough builds the filter and the
 * save job around it, runs it and shows the summary. mayOverwrite, locate and skipFailed check
 * canAskUser before they open anything and otherwise return a fixed answer. Their file dialogs go
 * through runFileDialog, where an installed runner takes the place of the toolkit's dialog.
 */
#include "zelvic/ui/dialogs/SaveFilter.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvui/dialogs/FileSelector.h"
#include "mvui/dialogs/MessageBox.h"
#include "mvui/view/Frame.h"
#include "zelvic/docs/BankWriter.h"
#include "zelvic/docs/SaveContext.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/commands/Previews.h"

namespace ZV::Ui {

// ---- File dialogs ---------------------------------------------------------------

namespace {

// The toolkit's own dialog over the owner's window.
std::optional<std::u16string> toolkitDialog(const FileDialogRequest& r) {
    // No open owner gives the same empty result as a cancelled dialog.
    if (!r.owner || !r.owner->isOpen()) return std::nullopt;
    MvUi::FileSelector dialog(r.mode == FileDialogRequest::Save     ? MvUi::FileSelector::kSave
                              : r.mode == FileDialogRequest::Folder ? MvUi::FileSelector::kFolder
                                                                    : MvUi::FileSelector::kOpen);
    dialog.title = r.title;
    dialog.startFolder = r.folder;
    dialog.startName = r.name;
    dialog.customControls = r.customControls;
    if (r.filter) dialog.addFilter(r.filter, true);
    if (!dialog.run(r.owner, r.callbacks) || dialog.results.empty()) return std::nullopt;
    return dialog.results.back();
}

FileDialogRunner& runner() {
    static FileDialogRunner r;
    return r;
}

}  // namespace

// Hands back the runner that was in place so that the caller can restore it. Setting an empty one
// brings the toolkit's dialog back, since runFileDialog tests the runner at each call.
FileDialogRunner setFileDialogRunner(FileDialogRunner next) {
    FileDialogRunner old = std::move(runner());
    runner() = std::move(next);
    return old;
}

std::optional<std::u16string> runFileDialog(const FileDialogRequest& request) {
    if (runner()) return runner()(request);
    return toolkitDialog(request);
}

void startAt(FileDialogRequest& request, const std::u16string& path) {
    const std::u16string safe = MvLib::FS::sanitizedPath(path);
    const std::size_t cut = safe.find_last_of(u"/\\");
    if (cut == std::u16string::npos) {
        request.folder.clear();
        request.name = safe;
    } else {
        // "/waves/a.wav" gives the folder "/waves" and the name "a.wav". For "/a.wav" the cut is
        // at 0 and one character is kept, so the folder is "/" and not empty.
        request.folder = safe.substr(0, cut == 0 ? 1 : cut);
        request.name = safe.substr(cut + 1);
    }
}

// ---- Overwriting -----------------------------------------------------------------

UiSaveFilter::UiSaveFilter(PluginUi* editor, std::int32_t policy)
    : policies{policy, policy}, editor(editor), process(editor, true) {
    if (editor) editor->clearAll();
}

bool UiSaveFilter::mayOverwrite(const std::u16string& path, std::u16string& newPath, std::int32_t reason) {
    // A reference, so that an answer for all files lasts as long as this filter. The two reasons
    // are remembered apart: "Yes to All" for files that already exist still asks about those
    // changed on disk.
    std::int32_t& policy = policies[reason == ChangedOnDisk ? 1 : 0];
    if (policy == Overwrite) return true;
    if (policy == Keep) return false;
    // Without anyone to ask, a file is left as it is.
    if (!canAskUser(editor)) return false;
    const std::u16string text = path + u" " +
                                (reason == ChangedOnDisk ? u"modified on disk" : u"already exists") +
                                u" . Do you want to overwrite it?";
    const int answer =
        MvUi::messageBox(editor->frame(), u"Overwrite item?", text,
                         {u"&Yes", u"&No", u"Yes to &All", u"N&o to All"}, MvUi::kMessageQuestion);
    // The answers are compared as positions in the button list: 0 Yes, 1 No, 2 Yes to All, 3 No to
    // All.
    if (answer == 0) return true;
    if (answer == 2) {
        policy = Overwrite;
        return true;
    }
    // Both kinds of No go on to Save As for this file; after "No to All" the next one with the
    // same reason is refused at the top without a dialog. A true result with newPath filled in
    // means writing there, while Yes leaves newPath untouched.
    if (answer == 3) policy = Keep;
    FileDialogRequest r;
    r.owner = editor->frame();
    r.mode = FileDialogRequest::Save;
    r.title = u"Save As";
    r.filter = FileTypes::allLoadable.find(path.c_str());
    startAt(r, path);
    const std::optional<std::u16string> chosen = runFileDialog(r);
    if (!chosen) return false;
    newPath = *chosen;
    return true;
}

// ---- Missing and failed files -------------------------------------------------------

bool UiFindMissing::locate(std::u16string& path) {
    // The tick in skipFailed's box silences this question too: the file then counts as not found.
    if (stopAsking || !canAskUser(editor)) return false;
    FileDialogRequest r;
    r.owner = editor->frame();
    r.mode = FileDialogRequest::Open;
    r.title = u"Cannot locate file: " + path;
    r.filter = FileTypes::allLoadable.find(path.c_str());
    startAt(r, path);
    r.customControls = FileDialogRequest::kSearchButton;
    // The request holds only a plain pointer to the player, so the owner is declared out here to
    // outlive the dialog.
    std::unique_ptr<PluginUi::PlayWave> play;
    if (r.filter && FileTypes::waves.contains(*r.filter)) {
        r.customControls |= FileDialogRequest::kPlayControls;
        play = editor->createPlayWave();
        r.callbacks = play.get();
    }
    const std::optional<std::u16string> chosen = runFileDialog(r);
    if (!chosen) return false;
    path = *chosen;
    return true;
}

// Works on the exception being handled, so it must be called from within a catch block or below
// one; elsewhere it reports an unknown problem. Rethrowing is how it learns whether there is a
// what() text to show.
std::u16string currentErrorText() {
    std::u16string text = u"Error: ";
    const std::exception_ptr current = std::current_exception();
    if (!current) return text + u"Unknown problem";
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return text + MvLib::fromUtf8(e.what());
    } catch (...) {
        return text + u"Unknown exception";
    }
}

// True means leave this file out and go on, false means stop loading. The Abort button sets
// aborted, so later failures return false without a second question.
bool UiFindMissing::skipFailed(const std::u16string& title) {
    if (stopAsking) return true;
    if (aborted) return false;
    // An abort at the progress screen goes on unwinding: it is no failure.
    if (const std::exception_ptr current = std::current_exception()) try {
            std::rethrow_exception(current);
        } catch (const AbortLoading&) {
            return false;
        } catch (...) {
        }
    if (!canAskUser(editor)) {
        // As without an editor: reported, and the rest loads.
        if (editor && std::current_exception()) editor->engine().reportException();
        return true;
    }
    bool ticked = false;
    const int answer = MvUi::messageBox(
        editor->frame(), title, currentErrorText(), {u"&Abort", u"&Continue loading"},
        MvUi::kMessageQuestion | MvUi::kMessageCheckBox, &ticked, u"Don't prompt for any more files");
    if (answer == 0) {
        aborted = true;
        return false;
    }
    // The tick counts only together with Continue; Abort has returned before this.
    if (ticked) stopAsking = true;
    return true;
}

// ---- Save entries ---------------------------------------------------------------------

namespace {

// The filter starts at Ask for each save, so no answer for all files carries over from an earlier
// one. The filter must outlive the job, which is given it and hands it out again through filter().
// If write throws, no summary is shown.
template <typename Write>
void saveThrough(PluginUi& ui, const std::u16string& path, bool usePlaces, bool copyContent, Write write) {
    UiSaveFilter filter(&ui, UiSaveFilter::Ask);
    Zelvic& sampler = ui.engine();
    MvLib::FS::PathList places;
    for (const auto& p : sampler.settings().placePaths()) places.add(p);
    SaveContext job(sampler, places, path, filter, usePlaces, copyContent);
    write(job);
    ui.showSaveSummary(job);
}

}  // namespace

void PluginUi::saveBankFile(const std::u16string& path, bool usePlaces, bool copyContent, Bank& bank) {
    // Capturing by reference is fine because saveThrough runs the callback before it returns.
    saveThrough(*this, path, usePlaces, copyContent,
                [&](SaveContext& job) { BankWriter::openDocument(job, bank); });
}

void PluginUi::saveProgramFile(const std::u16string& path, bool usePlaces, bool copyContent,
                               Program* program) {
    // Without a program nothing happens at all: no filter is built and no summary appears.
    if (!program) return;
    saveThrough(*this, path, usePlaces, copyContent,
                [&](SaveContext& job) { BankWriter::openDocument(job, *program); });
}

void PluginUi::savePerformanceFile(const std::u16string& path, bool usePlaces, bool copyContent,
                                   Performance* performance) {
    if (!performance) return;
    saveThrough(*this, path, usePlaces, copyContent,
                [&](SaveContext& job) { BankWriter::openDocument(job, *performance); });
}

void PluginUi::saveWaveMatrixFile(const std::u16string& path, bool usePlaces, bool copyContent,
                                  WaveMatrix* matrix) {
    if (!matrix) return;
    saveThrough(*this, path, usePlaces, copyContent,
                [&](SaveContext& job) { BankWriter::openDocument(job, *matrix); });
}

void PluginUi::saveWaveFile(const std::u16string& path, bool usePlaces, bool, MvPlug::Wave* wave) {
    if (!wave) return;
    // A wave file refers to nothing: there is no content to copy.
    saveThrough(*this, path, usePlaces, false, [&](SaveContext& job) {
        // The order matters: mayWrite is asked only for a wave that needs writing. The wave is
        // marked as saved after save() returns, so a save that throws leaves it unmarked.
        if (!job.needsWrite(*wave) || !job.mayWrite(*wave)) return;
        job.filter().progress(job.target());
        wave->save(job.target());
        job.markSaved(wave);
        job.filter().finished();
    });
}

}  // namespace ZV::Ui
