#include "zelvic/docs/ZVLoad.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "mvlib/InputData.h"
#include "mvlib/Text.h"
#include "mvlib/XML.h"
#include "mvplug/Wave.h"
#include "zelvic/docs/ZVHandler.h"
#include "zelvic/model/Bank.h"

namespace ZV {

namespace {

std::u16string cleaned(std::u16string_view path) {
    std::u16string p(path);
    MvLib::FS::sanitizePath(p);
    return p;
}

MvLib::FS::FileInfo factsOf(const std::u16string& path) {
    std::uint64_t time = 0, size = 0;
    MvLib::FS::stat(path, time, size);
    MvLib::FS::FileInfo f;
    f.path = path;
    f.time = time;
    f.size = size;
    return f;
}

std::vector<std::u16string> parts(std::u16string_view path) {
    std::vector<std::u16string> out;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = i;
        while (j < path.size() && !MvLib::FS::isSeparator(path[j])) ++j;
        out.emplace_back(path.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

bool sameNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The found file's folder and, while the trailing folder names agree with the
// stored path's, its ancestors; outermost first.
void addFoundFolders(const std::u16string& found, std::u16string_view stored, MvLib::FS::PathList& folders) {
    std::vector<std::u16string> added;
    std::u16string folder(MvLib::FS::parentOf(found));
    added.push_back(folder);
    const auto f = parts(found), s = parts(stored);
    std::size_t fi = f.size() - 1, si = s.size() - 1;  // at the file names
    while (fi > 1 && si > 0 && sameNoCase(f[fi - 1], s[si - 1])) {
        folder = std::u16string(MvLib::FS::parentOf(folder));
        added.push_back(folder);
        --fi, --si;
    }
    std::reverse(added.begin(), added.end());
    for (const auto& a : added) folders.add(a);
}

// Keeps the finished report for every way out of a load.
struct Step {
    ProcessCallbacks& callbacks;
    ~Step() { callbacks.finished(); }
};

template <typename T>
T* lastOf(const std::vector<MvLib::SharedRef<T>>& list, const MvLib::FS::FileInfo& file) {
    if (list.empty()) throw std::runtime_error("Could not read " + MvLib::toUtf8(file.path));
    return list.back().get();
}

}  // namespace

ResolvedFile resolveFilePath(std::u16string_view basePath, std::u16string_view storedPath,
                             MvLib::FS::PathList& folders, FindMissing& policy) {
    const std::u16string base = cleaned(basePath);
    const std::u16string stored = cleaned(storedPath);
    const std::u16string baseFolder =
        MvLib::FS::isFolder(base) ? base
                                  : std::u16string(MvLib::FS::parentOf(base) == std::u16string_view(base)
                                                       ? std::u16string_view()
                                                       : MvLib::FS::parentOf(base));
    ResolvedFile r;
    auto found = [&](const std::u16string& p, int index) {
        r.file = factsOf(p);
        r.folderIndex = index;
        return r;
    };
    std::u16string candidate;
    if (MvLib::FS::isRelative(stored)) {
        candidate = MvLib::FS::joinPath(baseFolder, stored);
        if (MvLib::FS::isFile(candidate)) return found(candidate, -1);
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const std::u16string p = MvLib::FS::joinPath(folders[i], stored);
            if (MvLib::FS::isFile(p)) return found(p, int(i));
        }
    } else {
        candidate = stored;
        if (MvLib::FS::isFile(candidate)) return found(candidate, -1);
    }
    for (std::size_t sep = candidate.find(u'/'); sep != candidate.npos; sep = candidate.find(u'/', sep + 1)) {
        const std::u16string tail = candidate.substr(sep + 1);
        if (tail.empty()) continue;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const std::u16string p = MvLib::FS::joinPath(folders[i], tail);
            if (MvLib::FS::isFile(p)) return found(p, int(i));
        }
    }
    const int appended = int(folders.size());
    std::u16string last = MvLib::FS::joinPath(baseFolder, MvLib::FS::fileNameOf(stored));
    if (!MvLib::FS::isFile(last)) {
        if (!policy.locate(last) || !MvLib::FS::isFile(last = cleaned(last)))
            throw std::runtime_error("Could not find file " + MvLib::toUtf8(last));
    }
    addFoundFolders(last, stored, folders);
    return found(last, appended);
}

// ---- jobs ----

ZVLoad::ZVLoad(Bank& bank, std::u16string_view path, MvLib::FS::PathList& folders, FindMissing& missing,
               LoadFilter& filter, std::int32_t mode)
    : MvLib::FS::FileInfo(factsOf(cleaned(path))),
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
      folderCount(parent.folderCount) {
    const ResolvedFile r = resolveFilePath(parent.path, storedPath, folders, parent);
    static_cast<MvLib::FS::FileInfo&>(*this) = r.file;
    if (r.folderIndex >= 0 && std::size_t(r.folderIndex) >= folderCount) parent.pathsChanged = true;
}

ZVLoad::ZVLoad(ZVLoad& parent, const MvLib::FS::FileInfo& facts)
    : MvLib::FS::FileInfo(facts),
      folders(parent.folders),
      bank(parent.bank),
      filter(parent.filter),
      missing(parent.missing),
      mode(parent.mode),
      folderCount(parent.folderCount) {}

bool ZVLoad::locate(std::u16string& p) {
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
        if (!job.stateMode())
            if (T* t = own(file)) return t;
        if (T* t = viaFilter(file)) {
            addReused(t);
            return t;
        }
    }
    job.filter.progress(file.path.empty() ? std::u16string(u"[patch data]") : file.path);
    Step step{job.filter};
    const bool foreign = read();
    T* item = lastOf(list(), file);
    item->setFileInfo(file);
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

Bank* ZVLoad::readBank(const MvLib::FS::FileInfo& file, const MvLib::InputData* data) {
    BankHandler h(*this);
    parse(h, file, data);
    bank.setFileInfo(file);
    bank.clearModified();
    return &bank;
}

// ---- operations ----

MvPlug::Wave* loadWaveFile(ZVLoad& job, std::u16string_view path) {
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
