/*
 * Finds the file a stored path means, or takes data embedded in a document, and turns it into an
 * item of a bank. The free functions at the end derive a child job and call its load for the kind.
 * Except for banks, these loads share one template: look for an item to reuse, else read with a
 * handler or importer that adds to the bank, then take the last entry of the bank's list. Child
 * jobs note changed paths on their parent, so that the referring item is touched.
 */
#include "zelvic/docs/ZVLoad.h"

#include "zelvic/docs/ErrorPlace.h"

#include <stdexcept>
#include <vector>

#include "mvlib/InputData.h"
#include "mvlib/Text.h"
#include "mvlib/XML.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/docs/Akp.h"
#include "zelvic/docs/ErrorPlace.h"
#include "zelvic/docs/Exs.h"
#include "zelvic/docs/FileTypes.h"
#include "zelvic/docs/Sfz.h"
#include "zelvic/docs/SoundFont.h"
#include "zelvic/docs/ZVHandler.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/FileResolver.h"

namespace ZV {

namespace {

// Keeps the finished report for every way out of a load.
struct Step {
    ProcessCallbacks& callbacks;
    ~Step() { callbacks.finished(); }
};

// The reader hands no item back, so the result is recognised by its place: the item read must be
// the last of its kind to be added.
template <typename T>
T* lastOf(const std::vector<MvLib::SharedRef<T>>& list, const MvLib::FS::FileInfo& file) {
    if (list.empty()) throw std::runtime_error("Could not read " + MvLib::toUtf8(file.path));
    return list.back().get();
}

}  // namespace

void ZVLoad::addProgram(const MvLib::SharedRef<Program>& program) {
    bank.addProgram(program.get());
}

// ---- jobs ----

ZVLoad::ZVLoad(Bank& bank, std::u16string_view path, MvLib::FS::PathList& folders, FindMissing& missing,
               LoadFilter& filter, std::int32_t mode)
    : MvLib::FS::FileInfo(path),
      folders(folders),
      bank(bank),
      filter(filter),
      missing(missing),
      mode(mode),
      folderCount(folders.size()) {}

ZVLoad::ZVLoad(ZVLoad& parent, std::u16string_view storedPath)
    : folders(parent.folders),
      bank(parent.bank),
      filter(parent.filter),
      missing(parent.missing),
      mode(parent.mode),
      folderCount(parent.folderCount),
      positions(parent.positions),
      waveEdits(parent.waveEdits) {
    // A search for a missing file goes through parent.locate, not straight to the policy, so that
    // the parent learns of it.
    const ResolvedFile r = resolveFilePath(parent.path, storedPath, folders,
                                           [&parent](std::u16string& p) { return parent.locate(p); });
    static_cast<MvLib::FS::FileInfo&>(*this) = r;
    // The list is shared by reference, while folderCount keeps its size from when the first job
    // was made. With 2 folders then, a hit at index 1 changes nothing, but a hit at index 2 came
    // from a folder added since and marks the parent.
    if (r.folderIndex >= 0 && std::size_t(r.folderIndex) >= folderCount) parent.pathsChanged = true;
}

ZVLoad::ZVLoad(ZVLoad& parent, const MvLib::FS::FileInfo& facts)
    : MvLib::FS::FileInfo(facts),
      folders(parent.folders),
      bank(parent.bank),
      filter(parent.filter),
      missing(parent.missing),
      mode(parent.mode),
      folderCount(parent.folderCount),
      positions(parent.positions),
      waveEdits(parent.waveEdits) {}

// Asking positioned() rather than taking the parent's bank keeps the original lists in use even
// when the parent is itself read apart. The bank, the edits and both policies are only referred to
// and must outlive the job.
ZVLoad::ZVLoad(ZVLoad& parent, Bank& apart, std::vector<WaveEdit>& edits, FindMissing& missing,
               LoadFilter& filter)
    : MvLib::FS::FileInfo(parent.facts()),
      folders(parent.folders),
      bank(apart),
      filter(filter),
      missing(missing),
      mode(parent.mode),
      folderCount(parent.folderCount),
      positions(&parent.positioned()),
      waveEdits(&edits) {}

bool ZVLoad::locate(std::u16string& p) {
    // Raised before the policy answers, so it stands whatever the answer is.
    pathsChanged = true;
    return missing.locate(p);
}

bool ZVLoad::skipFailed(const std::u16string& p) {
    return missing.skipFailed(p);
}

namespace {

// The steps every kind shares: reuse, progress, the reading step, the stamp.
template <typename T, typename Own, typename Filter, typename AddReused, typename Read, typename List>
T* loadItem(ZVLoad& job, const MvLib::FS::FileInfo& file, const MvLib::InputData* data, Own own,
            Filter viaFilter, AddReused addReused, Read read, List list) {
    if (!data) {
        // An item of the job's own bank is listed there already and can be returned as it is. In
        // state mode only the filter can offer one.
        if (!job.stateMode())
            if (T* t = own(file)) return t;
        // The filter's item has to join the job's bank before it is used. Either early return
        // skips progress, stamp and touch.
        if (T* t = viaFilter(file)) {
            addReused(t);
            return t;
        }
    }
    job.filter.progress(file.path.empty() ? std::u16string(u"[patch data]") : file.path);
    // Stands between progress() and read(), so that a read that throws still gets its finished().
    Step step{job.filter};
    const bool foreign = read();
    T* item = lastOf(list(), file);
    item->setFileInfo(file);
    // pathsChanged can be judged only now, because references inside the document raise it while
    // read() runs.
    if (foreign || job.pathsChanged) item->touch();
    return item;
}

void parse(ZVHandler& handler, const MvLib::FS::FileInfo& file, const MvLib::InputData* data) {
    MvLib::XML::SAXParser::parseValidated(&handler, file, data);
}

}  // namespace

MvPlug::Wave* ZVLoad::loadWave(const MvLib::FS::FileInfo& file) {
    return loadItem<MvPlug::Wave>(
        *this, file, nullptr, [&](const auto& f) { return bank.findExistingWave(f); },
        [&](const auto& f) { return filter.findExistingWave(f); }, [&](MvPlug::Wave* w) { bank.addWave(w); },
        [&] {
            // The local reference ends with the lambda; the bank's list keeps the wave alive after
            // that.
            auto w = MvLib::makeRef<MvPlug::Wave>(file.path);
            bank.addWave(w.get());
            return false;
        },
        [&]() -> auto& { return bank.waves(); });
}

Program* ZVLoad::loadProgram(const MvLib::FS::FileInfo& file, const MvLib::InputData* data) {
    return loadItem<Program>(
        *this, file, data, [&](const auto& f) { return bank.findExistingProgram(f); },
        [&](const auto& f) { return filter.findExistingProgram(f); },
        [&](Program* p) { bank.addProgramWithWaves(p); },
        [&] {
            // Only a file is imported by kind; embedded data is always a native document.
            if (!data) {
                const char16_t* path = file.path.c_str();
                // An import's refusal names the file when its text does not yet.
                auto named = [&](const std::exception& e) {
                    const std::string own = MvLib::toUtf8(file.path);
                    const std::string text = e.what();
                    // For the path /a/k.sfz, "Bad key" becomes "Bad key in /a/k.sfz"; a text that
                    // already holds the path stays as it is.
                    return text.find(own) == std::string::npos ? text + " in " + own : text;
                };
                // The comma drops the importer's result and yields true, which tells loadItem that
                // the item is foreign and has to be touched.
                if (FileTypes::sfz.matches(path))
                    return withPlace([&] { loadSFZ(*this, file); }, named), true;
                if (FileTypes::exs.matches(path))
                    return withPlace([&] { loadEXS(*this, file); }, named), true;
                if (FileTypes::akp.matches(path))
                    return withPlace([&] { loadAKP(*this, file); }, named), true;
            }
            ProgHandler h(*this);
            parse(h, file, data);
            return false;
        },
        [&]() -> auto& { return bank.programs(); });
}

Performance* ZVLoad::loadPerformance(const MvLib::FS::FileInfo& file, const MvLib::InputData* data) {
    return loadItem<Performance>(
        *this, file, data, [&](const auto& f) { return bank.findExistingPerformance(f); },
        [&](const auto& f) { return filter.findExistingPerformance(f); },
        [&](Performance* p) { bank.addPerformanceWithSlots(p); },
        [&] {
            if (!data && FileTypes::soundFont2.matches(file.path.c_str())) {
                // loadItem has already opened a progress step on the filter, so the font gets
                // callbacks of its own and opens no second step there.
                ProcessCallbacks quiet;
                auto sf = MvLib::makeRef<SoundFont>(file.path, quiet);
                sf->import(bank, &filter, nullptr);
                return true;
            }
            PerfHandler h(*this);
            parse(h, file, data);
            return false;
        },
        [&]() -> auto& { return bank.performances(); });
}

WaveMatrix* ZVLoad::loadWaveMatrix(const MvLib::FS::FileInfo& file, const MvLib::InputData* data) {
    return loadItem<WaveMatrix>(
        *this, file, data, [&](const auto& f) { return bank.findExistingWaveMatrix(f); },
        [&](const auto& f) { return filter.findExistingWaveMatrix(f); },
        [&](WaveMatrix* m) { bank.addWaveMatrixWithWaves(m); },
        [&] {
            MatrixHandler h(*this);
            parse(h, file, data);
            return false;
        },
        [&]() -> auto& { return bank.waveMatrices(); });
}

// Fills the job's own bank in place, so nothing is looked up for reuse. The modified mark is
// cleared last, after reading and stamping have changed the bank.
Bank* ZVLoad::readBank(const MvLib::FS::FileInfo& file, const MvLib::InputData* data) {
    BankHandler h(*this);
    parse(h, file, data);
    bank.setFileInfo(file);
    bank.clearModified();
    return &bank;
}

// ---- operations ----

MvPlug::Wave* loadWaveFile(ZVLoad& job, std::u16string_view path) {
    // The child serves as both job and file facts, since a job is itself a FileInfo. It ends with
    // this call, while the result stays in the bank it shares with the parent.
    ZVLoad child(job, path);
    return child.loadWave(child);
}
Program* loadProgramFile(ZVLoad& job, std::u16string_view path) {
    ZVLoad child(job, path);
    return child.loadProgram(child, nullptr);
}
Performance* loadPerformanceFile(ZVLoad& job, std::u16string_view path) {
    ZVLoad child(job, path);
    return child.loadPerformance(child, nullptr);
}
WaveMatrix* loadWaveMatrixFile(ZVLoad& job, std::u16string_view path) {
    ZVLoad child(job, path);
    return child.loadWaveMatrix(child, nullptr);
}
Bank* loadBankFile(ZVLoad& job, std::u16string_view path) {
    ZVLoad child(job, path);
    return child.readBank(child, nullptr);
}

Program* loadProgramData(ZVLoad& job, const MvLib::FS::FileInfo& file, const MvLib::InputData& data) {
    // The facts are taken as given, without a search. The child has its own pathsChanged, so
    // changed paths inside the data touch this program, not the outer document's item.
    ZVLoad child(job, file);
    return child.loadProgram(file, &data);
}
Performance* loadPerformanceData(ZVLoad& job, const MvLib::FS::FileInfo& file, const MvLib::InputData& data) {
    ZVLoad child(job, file);
    return child.loadPerformance(file, &data);
}
WaveMatrix* loadWaveMatrixData(ZVLoad& job, const MvLib::FS::FileInfo& file, const MvLib::InputData& data) {
    ZVLoad child(job, file);
    return child.loadWaveMatrix(file, &data);
}
Bank* loadBankData(ZVLoad& job, const MvLib::FS::FileInfo& file, const MvLib::InputData& data) {
    ZVLoad child(job, file);
    return child.readBank(file, &data);
}

}  // namespace ZV
