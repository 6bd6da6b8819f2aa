/*
 * Loads files into the sampler and settles what happens to items it already holds. A UiLoadJob
 * opens the edit scopes and reads every file into a bank of its own; its filter looks up each item
 * in the sampler and then in the scratch bank, asking the user where settings and policy leave it
 * open. Only when all files are read does mergeLoaded bring the bank into the sampler, report what
 * was new and empty the scratch bank. Stopping a load therefore leaves the sampler's content as it
 * was.
 */
#include "zelvic/ui/LoadJobs.h"

#include <stdexcept>

#include "mvplug/import/ImportBank.h"
#include "mvui/dialogs/MessageBox.h"
#include "zelvic/docs/FileTypes.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

namespace {

const std::u16string kAlreadyLoadedTitle = u"Item already loaded";
// Appended to the file's path, hence the leading space.
const std::u16string kAlreadyLoadedText =
    u" is already loaded. Really load new version? (this can cause problems when saving)";

}  // namespace

UiLoadFilter::UiLoadFilter(PluginUi* editor, std::int32_t policy)
    : policy(policy), editor(editor), process(editor, false) {}

// True means the loaded item is used, false that the file is read again. The policy lasts as long
// as this filter, while setting refers to the engine's settings and so outlives the load.
bool UiLoadFilter::useFound(std::int32_t& setting, const std::u16string& path) {
    if (setting == Settings::No || policy == UseLoaded) return true;
    // Away from the editor's thread, or with nothing to show it on, the
    // safe answer: keep what is loaded.
    if (!process.canShow()) return true;
    bool ticked = false;
    const int answer = MvUi::messageBox(editor->frame(), kAlreadyLoadedTitle, path + kAlreadyLoadedText,
                                        {u"&Yes", u"&No", u"Yes to &All", u"N&o to All"},
                                        MvUi::kMessageQuestion | MvUi::kMessageCheckBox, &ticked);
    // Answers count the buttons from 0. "Yes to All" and "No to All" set the policy, so later
    // files raise no question; the tick box also writes the answer into the setting for later
    // loads.
    switch (answer) {
        case 0:
            if (ticked) setting = Settings::Yes;
            return false;
        case 2:
            policy = LoadNew;
            if (ticked) setting = Settings::Yes;
            return false;
        case 3:
            policy = UseLoaded;
            if (ticked) setting = Settings::No;
            return true;
        // A plain "No" comes here, as does any answer that is not one of the buttons above, and
        // keeps the loaded item.
        default:
            if (ticked) setting = Settings::No;
            return true;
    }
}

namespace {

// Sampler first (maybe asking), then the scratch bank's previews.
template <typename T, typename Lookup>
T* lookUp(UiLoadFilter& f, std::int32_t& setting, const MvLib::FS::FileInfo& file, Lookup lookup,
          bool (UiLoadFilter::*useFound)(std::int32_t&, const std::u16string&)) {
    // Null makes the caller read the file. With LoadNew or the setting Yes even the scratch bank
    // is passed over, so nothing is reused.
    if (setting == Settings::Yes || f.policy == UiLoadFilter::LoadNew || !f.editor) return nullptr;
    Zelvic& sampler = f.editor->engine();
    T* found = nullptr;
    {
        // The lists change only under the mutex; nothing is asked while held.
        Zelvic::Lock lock(sampler);
        found = lookup(static_cast<Bank&>(sampler), file);
    }
    if (found) {
        if ((f.*useFound)(setting, file.path)) return found;
        // An answer "Yes" reads the file again, previews included.
        return nullptr;
    }
    // An item known only as a preview is reused without a question.
    return lookup(f.editor->scratchBank, file);
}

}  // namespace

MvPlug::Wave* UiLoadFilter::findExistingWave(const MvLib::FS::FileInfo& file) {
    // The settings are reached through the editor, so this test has to come before the call below;
    // lookUp's own test would be too late.
    if (!editor) return nullptr;
    return lookUp<MvPlug::Wave>(
        *this, editor->engine().settings().loadExistingWaves, file,
        [](Bank& b, const MvLib::FS::FileInfo& f) { return b.findExistingWave(f); }, &UiLoadFilter::useFound);
}

Program* UiLoadFilter::findExistingProgram(const MvLib::FS::FileInfo& file) {
    if (!editor) return nullptr;
    return lookUp<Program>(
        *this, editor->engine().settings().loadExistingPrograms, file,
        [](Bank& b, const MvLib::FS::FileInfo& f) { return b.findExistingProgram(f); },
        &UiLoadFilter::useFound);
}

namespace {

// A SoundFont imported into the bank counts as loaded: its waves keep the
// file as their import bank. What stands for it is the performance the
// import made (named after the file), else the current one.
Performance* importedPerformance(Bank& b, const MvLib::FS::FileInfo& f) {
    if (!FileTypes::soundFont2.matches(f.path.c_str())) return nullptr;
    bool imported = false;
    for (const auto& w : b.waves()) {
        const auto* from = dynamic_cast<const MvPlug::ImportBank*>(w->container.get());
        // The cast gives null for a wave with no container or with one of another type, and such
        // waves are passed over.
        if (from && from->kind == MvPlug::ImportBank::KindSoundFont && Bank::samePath(from->path, f.path)) {
            imported = true;
            break;
        }
    }
    if (!imported || b.performances().empty()) return nullptr;
    const std::size_t slash = f.path.find_last_of(u"\\/");
    std::u16string stem = f.path.substr(slash == std::u16string::npos ? 0 : slash + 1);
    // Cuts the last extension only: "Piano.v2.sf2" becomes "Piano.v2". A name whose only dot comes
    // first stays whole instead of becoming empty.
    if (const std::size_t dot = stem.rfind(u'.'); dot != std::u16string::npos && dot > 0) stem.resize(dot);
    for (const auto& p : b.performances())
        if (p->name == stem) return p.get();
    // The current performance counts only if the bank really lists it. Otherwise the first one
    // serves, which exists because an empty list has returned above.
    return b.containsPerformance(b.currentPerformance) ? b.currentPerformance.get()
                                                       : b.performances().front().get();
}

}  // namespace

Performance* UiLoadFilter::findExistingPerformance(const MvLib::FS::FileInfo& file) {
    if (!editor) return nullptr;
    return lookUp<Performance>(
        *this, editor->engine().settings().loadExistingPerformances, file,
        [](Bank& b, const MvLib::FS::FileInfo& f) {
            // A performance file's own match goes first; the search through imported waves runs
            // only when there is none.
            if (Performance* p = b.findExistingPerformance(f)) return p;
            return importedPerformance(b, f);
        },
        &UiLoadFilter::useFound);
}

WaveMatrix* UiLoadFilter::findExistingWaveMatrix(const MvLib::FS::FileInfo& file) {
    if (!editor) return nullptr;
    return lookUp<WaveMatrix>(
        *this, editor->engine().settings().loadExistingWaveMatrixes, file,
        [](Bank& b, const MvLib::FS::FileInfo& f) { return b.findExistingWaveMatrix(f); },
        &UiLoadFilter::useFound);
}

std::unique_ptr<LoadFilter> PluginUi::chunkLoadFilter(bool program) {
    // A bank chunk replaces everything: nothing loaded is reused.
    return std::make_unique<UiLoadFilter>(this, program ? UiLoadFilter::Decide : UiLoadFilter::LoadNew);
}

std::unique_ptr<FindMissing> PluginUi::chunkFindMissing() {
    return std::make_unique<UiFindMissing>(this);
}

// ---- Jobs ---------------------------------------------------------------------

namespace {

// The kinds of change that one load announces. Programs may bring waves, and performances both
// programs and waves, so their loads open those lists as well.
std::vector<Edit> kindsOf(UiLoadJob::Variant v) {
    switch (v) {
        case UiLoadJob::WholeContent:
            return {Edit::Unspecified};
        case UiLoadJob::Waves:
            return {Edit::WaveList};
        case UiLoadJob::Programs:
            return {Edit::ProgramList, Edit::WaveList};
        case UiLoadJob::Performances:
            return {Edit::PerformanceList, Edit::ProgramList, Edit::WaveList};
        case UiLoadJob::WaveMatrices:
            return {Edit::MatrixList};
    }
    return {};
}

MvLib::FS::PathList searchPathsOf(Zelvic& sampler) {
    MvLib::FS::PathList list;
    // With places turned off the list stays empty, and the loader gets no extra folders to search.
    if (sampler.settings().usePlaces)
        for (const auto& p : sampler.settings().placePaths()) list.add(p);
    return list;
}

}  // namespace

UiLoadJob::Scope::Scope(Editor& e, Variant variant) : editor(e) {
    // count keeps the number of edits begun, which is the number the destructor has to end.
    for (Edit kind : kindsOf(variant)) {
        editor.beginEdit(kind);
        ++count;
    }
}

// Every edit is ended even if one of them throws, so none stays open. The first failure is kept
// and thrown on, but only when no other exception is under way, since a second one leaving a
// destructor during unwinding would end the program. Destructors are noexcept by default, hence
// the noexcept(false).
UiLoadJob::Scope::~Scope() noexcept(false) {
    std::exception_ptr failure;
    for (; count > 0; --count) try {
            editor.endEdit();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    if (failure && std::uncaught_exceptions() == 0) std::rethrow_exception(failure);
}

UiLoadJob::UiLoadJob(PluginUi& editor, Variant variant)
    : searchPaths(searchPathsOf(editor.engine())),
      scope_(editor, variant),
      filter(&editor, variant == WholeContent ? UiLoadFilter::LoadNew : UiLoadFilter::Decide),
      findMissing(&editor),
      bank(std::u16string()) {
    loader = std::make_unique<ZVLoad>(bank, editor.engine().path(), searchPaths, findMissing, filter);
}

UiLoadJob::~UiLoadJob() noexcept(false) {
    // The loader goes first, while the bank, search paths and filter it was built on still exist.
    loader.reset();
}

// ---- The editor's loads -------------------------------------------------------

namespace {

template <typename T, typename LoadOne, typename List>
std::vector<MvLib::SharedRef<T>> loadAll(PluginUi& ui, UiLoadJob::Variant variant,
                                         const std::vector<std::u16string>& paths, LoadOne loadOne,
                                         List list) {
    std::vector<MvLib::SharedRef<T>> result;
    try {
        // The job lives inside the try block, so its edits are closed before the function returns,
        // and an AbortLoading raised while they close is caught as well.
        UiLoadJob job(ui, variant);
        for (const std::u16string& p : paths) loadOne(*job.loader, p);
        // Reached only after every file has been read: if the user stops at the third file, the
        // first two are dropped with the job's bank.
        ui.mergeLoaded(job.bank);
        // Counted references, because the job's bank is gone at the end of this block while the
        // caller still needs the items.
        for (const auto& item : list(job.bank)) result.emplace_back(item.get());
    } catch (const AbortLoading&) {
        // The user chose to stop: nothing reached the sampler, nothing to tell.
        return {};
    }
    return result;
}

}  // namespace

std::vector<MvLib::SharedRef<Program>> PluginUi::loadProgramFiles(const std::vector<std::u16string>& paths) {
    // The last lambda returns the bank's own list by reference, so loadAll walks it without a
    // copy. The three functions below follow the same pattern with their own variant and list.
    return loadAll<Program>(
        *this, UiLoadJob::Programs, paths, [](ZVLoad& j, const std::u16string& p) { loadProgramFile(j, p); },
        [](Bank & b) -> auto& { return b.programs(); });
}

std::vector<MvLib::SharedRef<Performance>> PluginUi::loadPerformanceFiles(
    const std::vector<std::u16string>& paths) {
    return loadAll<Performance>(
        *this, UiLoadJob::Performances, paths,
        [](ZVLoad& j, const std::u16string& p) { loadPerformanceFile(j, p); },
        [](Bank & b) -> auto& { return b.performances(); });
}

std::vector<MvLib::SharedRef<WaveMatrix>> PluginUi::loadWaveMatrixFiles(
    const std::vector<std::u16string>& paths) {
    return loadAll<WaveMatrix>(
        *this, UiLoadJob::WaveMatrices, paths,
        [](ZVLoad& j, const std::u16string& p) { loadWaveMatrixFile(j, p); },
        [](Bank & b) -> auto& { return b.waveMatrices(); });
}

std::vector<MvLib::SharedRef<MvPlug::Wave>> PluginUi::loadWaveFiles(
    const std::vector<std::u16string>& paths) {
    return loadAll<MvPlug::Wave>(
        *this, UiLoadJob::Waves, paths, [](ZVLoad& j, const std::u16string& p) { loadWaveFile(j, p); },
        [](Bank & b) -> auto& { return b.waves(); });
}

void PluginUi::mergeLoaded(Bank& loaded) {
    // The summary counts what the sampler did not hold: items a load reused
    // ("No" to "already loaded") were added by nobody.
    Bank fresh;
    {
        // Has to run before mergeBank, after which the sampler would hold everything and nothing
        // would count as new. With three waves loaded and one of them reused, fresh gets two.
        Zelvic::Lock lock(*sampler);
        for (const auto& w : loaded.waves())
            if (!sampler->containsWave(w.get())) fresh.addWave(w.get());
        for (const auto& m : loaded.waveMatrices())
            if (!sampler->containsWaveMatrix(m.get())) fresh.addWaveMatrix(m.get());
        for (const auto& p : loaded.programs())
            if (!sampler->containsProgram(p.get())) fresh.addProgram(p.get());
        for (const auto& p : loaded.performances())
            if (!sampler->containsPerformance(p.get())) fresh.addPerformance(p.get());
    }
    sampler->mergeBank(loaded);
    showLoadSummary(fresh, false);
    clearAll();
}

void PluginUi::replaceContent(Bank& loaded) {
    sampler->setBank(loaded, false);
    // The old content is gone, so the summary counts all of the loaded bank and needs no
    // comparison.
    showLoadSummary(loaded, true);
    clearAll();
}

void PluginUi::clearAll() {
    // The scratch lists are swapped into a local bank: the scratch bank is empty at once, yet the
    // items live until the function ends, after their voices have been stopped. As gone is
    // declared outside the locked block, its references are released with this lock no longer
    // held.
    Bank gone;
    std::swap(gone.programs(), scratchBank.programs());
    std::swap(gone.performances(), scratchBank.performances());
    std::swap(gone.waves(), scratchBank.waves());
    std::swap(gone.waveMatrices(), scratchBank.waveMatrices());
    if (!gone.isEmpty()) {
        Zelvic::Lock lock(*sampler);
        sampler->stopVoicesOfItems(gone);
    }
    // The audition stops too, whatever it plays: what it previewed may be
    // gone or replaced now.
    playWave(nullptr, 0, -1);
    // gone releases the editor's references here.
}

}  // namespace ZV::Ui
