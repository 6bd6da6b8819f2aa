// Writing the state chunk: the waves (referenced, embedded, or written to the
// samples folder beside the host's project), the documents of the sound
// set's items with list positions as references, and the program icons.
#include <bit>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>

#include "mvlib/DirIterator.h"
#include "mvlib/File.h"
#include "mvlib/FileWriter.h"
#include "mvlib/Logger.h"
#include "mvlib/MappedFile.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvlib/TextFileStream.h"
#include "mvlib/Version.h"
#include "mvplug/import/ImportBank.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/docs/BankWriter.h"
#include "zelvic/docs/Icon.h"
#include "zelvic/docs/SaveContext.h"
#include "zelvic/engine/StateChunk.h"
#include "zelvic/engine/Zelvic.h"

namespace ZV {

namespace StateChunk {

// The text ends with one zero unit, so an empty text takes two bytes and "ab" takes six.
void writeText16(MvLib::IO::FileWriter& w, std::u16string_view text) {
    // On a little-endian host the units already lie in memory as they go into the file, so the
    // block can be copied as it is.
    if constexpr (std::endian::native == std::endian::little) {
        // Documents run to megabytes: one write, not one per unit.
        w.write(text.data(), text.size() * sizeof(char16_t));
    } else {
        for (char16_t c : text) w.writeU16(c);
    }
    w.writeU16(0);
}

// The UTF-8 counterpart, written byte for byte and ended by a single zero byte.
void writeText8(MvLib::IO::FileWriter& w, std::string_view text) {
    w.write(text.data(), text.size());
    w.writeU8(0);
}

// Accepts exactly 40 lowercase hexadecimal digits. An empty id, one of 39 characters or one with
// an uppercase "A" is refused.
bool isInstanceId(std::string_view id) {
    if (id.size() != 40) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace StateChunk

namespace {

using MvLib::IO::ChunkWriter;
using MvLib::IO::FileWriter;
using StateChunk::writeText16;

// The comparison is case-sensitive: "a.wav" matches, while "a.WAV" does not and is therefore never
// cleaned away.
bool isWaveFileName(std::u16string_view name) {
    return name.size() >= 4 && name.substr(name.size() - 4) == u".wav";
}

// Removes the WAV files directly in the folder, except those in keep.
void deleteWaveFilesExcept(const std::u16string& folder, const std::set<std::u16string>& keep) {
    if (folder.empty() || !MvLib::FS::isFolder(folder)) return;
    // The paths are gathered first and removed after the loop, so the folder does not change while
    // it is being iterated.
    std::vector<std::u16string> doomed;
    for (MvLib::FS::DirIterator it(folder); !it.ended(); ++it) {
        if (!it.isFile() || !isWaveFileName(it.current())) continue;
        std::u16string path = MvLib::FS::joinPath(folder, it.current());
        // Paths are compared as exact strings, so keep must hold them spelled as joinPath builds
        // them from the same folder. Another spelling of the same file would not protect it.
        if (!keep.count(path)) doomed.push_back(std::move(path));
    }
    for (const auto& p : doomed) MvLib::FS::remove(p);
}

// Gives null both for a wave without a container and for one whose container is of another kind.
const MvPlug::ImportBank* importSource(const MvPlug::Wave& wave) {
    return dynamic_cast<const MvPlug::ImportBank*>(wave.container.get());
}

// Decides between storing the samples and storing a reference. The order of the tests matters: the
// setting wins over everything, an unmodified wave is referenced, and changed samples are embedded
// even if a source file exists.
bool shouldEmbed(const MvPlug::Wave& wave, bool embedAll) {
    if (embedAll) return true;
    if (!wave.isModified()) return false;
    if (wave.flags & (MvPlug::WaveInfoBase::Cropped | MvPlug::WaveInfoBase::Normalized |
                      MvPlug::WaveInfoBase::SamplesEdited))
        return true;
    // From here on the wave is modified but none of the three flags is set, so its source can
    // still supply the samples. An import bank is taken as source without looking at the disk,
    // while a plain path must name an existing file, or else the wave is embedded.
    if (importSource(wave)) return false;
    return !(!wave.path().empty() && MvLib::FS::isFile(wave.path()));
}

// The path as stored: relative to the first place that holds it, else whole.
std::u16string placeRelative(const std::u16string& path, const std::vector<std::u16string>& places) {
    MvLib::FS::PathList list;
    for (const auto& p : places) list.add(p);
    std::size_t cut = 0;
    try {
        // The length counts the leading units to drop: with 5 for "/lib/kick.wav", "kick.wav" is
        // stored.
        cut = list.prefixLength(path, path.size());
    } catch (const std::invalid_argument&) {
        // A path that prefixLength refuses is no reason to fail the save; a cut of 0 stores it
        // whole.
        cut = 0;
    }
    return path.substr(cut);
}

// Writes the wave as a WAV file through a temporary file beside it, so that a
// failing write leaves no half file under the final name.
void writeWaveFile(const MvPlug::Wave& wave, const std::u16string& path) {
    MvLib::FS::TempFile temp(path);
    {
        // The writer lives in its own block so that it is gone before the file takes its final
        // name. The flush brings out pending write errors while an exception can still prevent
        // keepAs.
        FileWriter w(temp.info());
        wave.writeWav(w);
        w.flush();
    }
    temp.keepAs(path);
}

// The id is four characters plus the closing zero, hence the array of 5. The record holds time,
// size, target and text in this order, and the size is the one from the item's file info, not the
// length of the text.
void writeDocumentRecord(FileWriter& w, const char (&id)[5], const SaveContext& job,
                         const MvPlug::SoundItem& item, const std::u16string& text) {
    ChunkWriter c(w, id);
    w.writeU64(item.fileInfo.time);
    w.writeU64(item.fileInfo.size);
    writeText16(w, job.target());
    writeText16(w, text);
}

template <typename Item, typename Writer>
void writeDocument(SaveContext& root, FileWriter& w, const char (&id)[5], Item& item, SaveContext child,
                   Writer writer) {
    (void)root;
    // The document is built completely in memory before its chunk is opened, so a writer that
    // throws leaves no half-filled chunk for this item.
    MvLib::IO::ucostringstream text;
    // Without this a failing stream would only set its state bits, and a shortened document would
    // be stored as if it were whole.
    text.exceptions(std::ios_base::failbit | std::ios_base::badbit);
    writer(child, text, item, false);
    writeDocumentRecord(w, id, child, item, text.str());
}

}  // namespace

// For "/music/song" this gives "/music/Zelvic/song". An empty result means that there is no folder
// to use, and saveChunk then keeps the samples inside the chunk.
std::u16string Zelvic::projectSamplesFolder(const std::u16string& hostPath) {
    if (hostPath.empty()) return {};
    const std::u16string path = MvLib::FS::sanitizedPath(hostPath);
    const std::u16string_view parent = MvLib::FS::parentOf(path);
    // A path that is its own parent, such as a root, has no folder beside it.
    if (parent == std::u16string_view(path)) return {};
    std::u16string folder(parent);
    MvLib::FS::appendPath(folder, u"Zelvic");
    MvLib::FS::appendPath(folder, MvLib::FS::fileNameOf(path));
    return folder;
}

void Zelvic::deleteWaveFiles(const std::u16string& folder) {
    // With nothing to keep, each file ending in ".wav" directly in the folder goes; subfolders are
    // not entered.
    deleteWaveFilesExcept(folder, {});
}

// This and the three methods below differ only in chunk id, child context and writer. The child
// context is derived from the job and supplies the target stored in the record.
void Zelvic::writeMatrixDocument(SaveContext& job, FileWriter& w, WaveMatrix& m) {
    writeDocument(job, w, "mtrx", m, SaveContext::forWaveMatrix(job, m), BankWriter::writeWaveMatrix);
}
void Zelvic::writeProgramDocument(SaveContext& job, FileWriter& w, Program& p) {
    writeDocument(job, w, "prgm", p, SaveContext::forProgram(job, p), BankWriter::writeProgram);
}
void Zelvic::writePerformanceDocument(SaveContext& job, FileWriter& w, Performance& p) {
    writeDocument(job, w, "perf", p, SaveContext::forPerformance(job, p), BankWriter::writePerformance);
}
void Zelvic::writeBankDocument(SaveContext& job, FileWriter& w, Bank& b) {
    writeDocument(job, w, "bank", b, SaveContext::forBank(job, b), BankWriter::writeBank);
}

// Saves just the current performance with what its slots need, and without a bank document. It
// returns false if there is no current performance.
bool Zelvic::saveProgram(FileWriter& writer, const std::u16string& hostPath) {
    return saveChunk(writer, hostPath, true);
}

bool Zelvic::saveBank(FileWriter& writer, const std::u16string& hostPath) {
    return saveChunk(writer, hostPath, false);
}

// What a save writes, taken under the engine mutex so that the writing can
// run without it: the audio thread keeps playing while a host saves.
// Programs, groups, waves and matrices are shared: nothing changes them
// once they are loaded. Performances are copied with their slots and
// effect units, since the host renames them, program changes re-point
// their slots and automation moves their units.
struct Zelvic::SaveSnapshot {
    Bank bank;
    std::u16string path;
    std::string instanceId;
    bool hasContent = false;
    bool saveWavesInProject = false;
    bool saveAllWavesInFXB = false;
    std::vector<std::u16string> places;
};

namespace {
// Tells whether the engine's lists still hold the same objects in the same order. The performances
// come as a separate list of the original addresses, because the snapshot's own entries are
// replaced by copies one after another and would no longer match.
bool sameLists(const Bank& snapshot, const std::vector<const Performance*>& performances, const Bank& now) {
    if (snapshot.waves() != now.waves() || snapshot.waveMatrices() != now.waveMatrices() ||
        snapshot.programs() != now.programs() || performances.size() != now.performances().size())
        return false;
    for (std::size_t i = 0; i < performances.size(); ++i)
        if (performances[i] != now.performances()[i].get()) return false;
    return true;
}
}  // namespace

// In steps, each short enough for the audio thread to wait for. Host threads
// may change the lists between two steps; a snapshot that finds them changed
// starts again, and the last try takes them in one step.
bool Zelvic::takeSnapshot(SaveSnapshot& s, bool program) {
    // Tries 0 and 1 of a bank save may yield the lock. Try 2 never does, so its lists cannot
    // change, intact stays true and the loop ends there at the latest. A program save takes a
    // single step from the start.
    for (int attempt = 0;; ++attempt) {
        ShortLock lock(*this);
        if (program && !hasCurrentPerformance()) return false;
        Bank& bank = s.bank;
        if (program) {
            bank.addPerformanceWithSlots(currentPerformance);
        } else {
            bank.assign(*this, true);
        }
        s.path = path();
        s.instanceId = instanceId_;
        s.hasContent = hasContent();
        s.saveWavesInProject = settings_.saveWavesInProject;
        s.saveAllWavesInFXB = settings_.saveAllWavesInFXB;
        s.places = settings_.placePaths();
        // Must be filled before the first copy is put in place, since it records the originals for
        // sameLists.
        std::vector<const Performance*> listed;
        listed.reserve(bank.performances().size());
        for (const auto& ref : bank.performances()) listed.push_back(ref.get());
        const bool steps = !program && attempt < 2;
        bool intact = true;
        for (auto& ref : bank.performances()) {
            if (steps && lock.due()) {
                // Other threads can take the mutex during the yield, so the lists are compared
                // again before anything more is copied.
                lock.yield();
                if (!sameLists(bank, listed, *this)) {
                    intact = false;
                    break;
                }
            }
            auto copy = MvLib::makeRef<Performance>(*ref);
            for (auto& slot : copy->slots()) {
                // A copy of a slot leaves its automation behind; the saved set keeps it.
                const Performance::SlotRef from = slot;
                copy->cloneSlot(slot);
                slot->amp.automation = from->amp.automation;
                slot->pan.automation = from->pan.automation;
                slot->transpose.automation = from->transpose.automation;
                slot->detune.automation = from->detune.automation;
            }
            for (auto& e : copy->effects) {
                if (!e) continue;
                const Performance::EffectRef from = e;
                copy->cloneEffect(e);
                // The clone is tested again because cloneEffect works on the reference itself and
                // may leave it empty. Just the parameters that are assignable on both sides carry
                // over their host index.
                for (int i = 0; e && i < e->paramCount; ++i) {
                    auto* to = dynamic_cast<MvPlug::AssignableAutomation*>(&e->param(i));
                    auto* was = dynamic_cast<MvPlug::AssignableAutomation*>(&from->param(i));
                    if (to && was) to->hostIndex = was->hostIndex;
                }
            }
            // Has to happen before the next line, while ref still has the old address to compare
            // with. Otherwise the snapshot's current performance would point at the engine's live
            // object instead of the copy.
            if (bank.currentPerformance == ref.get()) bank.currentPerformance = copy.get();
            ref = copy;
        }
        if (intact) return true;
        // A broken try is let go before the loop starts over, so the next one does not build on a
        // half-copied bank.
        Leftovers none;  // no room: what a restart lets go of goes under the mutex
        releaseSnapshot(s, lock, none);
    }
}

void Zelvic::releaseSnapshot(SaveSnapshot& s, ShortLock& lock, Leftovers& left) {
    releaseInSteps(s.bank, lock, left);
}

// The result is false on failure, and bytes written before the failure stay in the writer, so a
// caller must go by the result. The save mutex is taken before the engine mutex, which is held
// just for taking and releasing the snapshot.
bool Zelvic::saveChunk(FileWriter& w, const std::u16string& hostPath, bool program) {
    // One save at a time: saves share the samples folder.
    std::lock_guard<std::mutex> one(saveMutex_);
    auto snapshot = std::make_unique<SaveSnapshot>();
    // Runs on each way out, including early returns and exceptions. It is declared after the
    // snapshot, so it is destroyed first and still finds it alive.
    struct Release {
        Zelvic& z;
        SaveSnapshot& s;
        ~Release() {
            // Declared before the lock and so destroyed after it: whatever has been moved in here
            // is freed once the engine mutex is released.
            Leftovers left(s.bank);
            ShortLock lock(z);
            z.releaseSnapshot(s, lock, left);
        }
    } release{*this, *snapshot};
    try {
        if (!takeSnapshot(*snapshot, program)) return false;
        const SaveSnapshot& snap = *snapshot;
        const std::u16string samples = projectSamplesFolder(hostPath);
        // Samples go to separate files just when a whole bank is saved, the host gave a usable
        // project path and the setting asks for it. In all other cases embedded waves lie inside
        // the chunk.
        const bool fileMode = !program && !samples.empty() && snap.saveWavesInProject;
        // Items are named beside the bank's document: its folder, never the
        // document itself, or the names would grow with each round trip.
        std::u16string base;
        if (snap.path.find_first_of(u"/\\") != std::u16string::npos) base = MvLib::FS::parentOf(snap.path);
        std::u16string instanceFolder;
        if (fileMode) {
            base = samples;
            if (snap.hasContent) {
                // The instance id as subfolder keeps instances in one project apart, as each
                // numbers its files from 0. Without content the folder name stays empty, which
                // also switches off the cleaning at the end.
                instanceFolder = MvLib::FS::joinPath(samples, MvLib::fromUtf8(snap.instanceId));
                base = instanceFolder;
            }
        }

        Bank& bank = snapshot->bank;

        const std::vector<std::u16string>& places = snap.places;
        MvLib::FS::PathList placeList;
        for (const auto& p : places) placeList.add(p);
        SaveFilter& filter = SaveFilter::overwriteAll();
        SaveContext job(bank, placeList, MvLib::FS::joinPath(base, u"not-used"), filter, true, false);

        // The writer may already hold data from the caller, so the size check below measures from
        // here and not from 0.
        const std::uint64_t start = w.tell();
        {
            ChunkWriter c(w, "vers");
            w.writeU32(std::uint32_t(MvLib::theVersionInfo().combined()));
        }
        {
            ChunkWriter c(w, "zvid");
            StateChunk::writeText8(w, snap.instanceId);
        }

        std::set<std::u16string> written;
        std::uint32_t fileNumber = 0;
        const MvPlug::ImportBank* lastSource = nullptr;
        // Each wave yields one "wave" or "wref" chunk in list order. That order must stay, because
        // the documents refer to items by list position.
        for (const auto& ref : bank.waves()) {
            const MvPlug::Wave& wave = *ref;
            filter.progress(wave.name);
            if (shouldEmbed(wave, snap.saveAllWavesInFXB)) {
                const SaveContext child = SaveContext::forWave(job, wave);
                ChunkWriter c(w, "wave");
                {
                    ChunkWriter info(w, "wfip");
                    w.writeU64(wave.fileInfo.time);
                    w.writeU64(wave.frames());
                    writeText16(w, child.target());
                }
                if (fileMode) {
                    // The number counts embedded waves only and keeps equal names apart: two waves
                    // named "Kick" become "00000000-Kick.wav" and "00000001-Kick.wav".
                    const std::u16string name = MvLib::format(u"%08u-%s", fileNumber++, wave.name);
                    const std::u16string file = MvLib::FS::joinPath(base, name + u".wav");
                    filter.progress(file);
                    writeWaveFile(wave, file);
                    // Protects the new file from the cleaning below, which would otherwise remove
                    // it along with the old ones.
                    written.insert(file);
                    ChunkWriter p(w, "path");
                    writeText16(w, file);
                } else {
                    wave.writeWav(w);
                }
            } else {
                const MvPlug::ImportBank* source = importSource(wave);
                // The source is written once for a run of waves from the same file and holds until
                // the next "bimp". Waves from A, A, B, A give the sources A, B, A.
                if (source && !MvPlug::ImportBank::sameFile(source, lastSource)) {
                    ChunkWriter c(w, "bimp");
                    w.writeU32(source->kind);
                    writeText16(w, source->path);
                    lastSource = source;
                }
                ChunkWriter c(w, "wref");
                {
                    ChunkWriter info(w, "winf");
                    ChunkWaveInfo::fromWave(wave).write(w);
                }
                if (source) {
                    // A wave from an import bank has no path of its own here: its index in the
                    // container and its name identify it within the preceding "bimp" source.
                    ChunkWriter b(w, "bwvx");
                    w.writeU32(std::uint32_t(wave.containerIndex));
                    StateChunk::writeText8(w, MvLib::toUtf8(wave.name));
                } else {
                    ChunkWriter p(w, "path");
                    writeText16(w, placeRelative(wave.path(), places));
                    // The whole path goes in, not the shortened one stored above, since the
                    // cleaning compares joined folder paths.
                    written.insert(wave.path());  // never cleaned away below
                }
            }
            filter.finished();
        }

        {
            // Without an editor the chunk is still written, just with no content.
            ChunkWriter c(w, "uist");
            if (editorObject_) editorObject_->writeViewState(w);
        }

        for (const auto& m : bank.waveMatrices()) writeMatrixDocument(job, w, *m);
        for (const auto& p : bank.programs()) writeProgramDocument(job, w, *p);
        for (const auto& p : bank.performances()) writePerformanceDocument(job, w, *p);
        if (!program) writeBankDocument(job, w, bank);

        // Programs can share an icon, so each path is stored once. It is entered only after a
        // successful write, so after a failure the next program with the same icon tries again.
        std::set<std::u16string> iconPaths;
        for (const auto& p : bank.programs()) {
            const std::shared_ptr<Icon>& icon = p->icon;
            if (!icon || icon->isBuiltIn()) continue;
            const std::u16string own = icon->path().empty() ? icon->name : icon->path();
            if (own.empty() || iconPaths.count(own)) continue;
            try {
                std::u16string source = own;
                if (!MvLib::FS::isFile(source)) {
                    if (!icon->heldPicture) throw std::runtime_error("no file");
                    // The picture held in memory stands in when the original file is gone. The
                    // chunk still carries the icon's own path, and only the bytes come from the
                    // other file.
                    source = icon->heldPicture->path();
                }
                // The file is mapped before the chunk is opened, so an unreadable picture leaves
                // no started chunk behind.
                const MvLib::IO::MappedFile bytes(MvLib::IO::FileRange{MvLib::FS::FileInfo(source, 0, 0)});
                ChunkWriter c(w, "icon");
                {
                    ChunkWriter p(w, "path");
                    writeText16(w, own);
                }
                w.write(bytes.data(), bytes.size());
                iconPaths.insert(own);
            } catch (const MvLib::IO::WriteError&) {
                // A failing output or exhausted memory ends the whole save. These handlers must
                // precede the general one, which merely logs the icon and goes on.
                throw;
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                MvLib::logWarn() << "Could not store " << own << " in bank: " << e.what();
            }
        }

        // Chunk sizes are 32-bit: a larger image would wrap them.
        if (w.tell() - start > std::numeric_limits<std::uint32_t>::max())
            throw std::runtime_error("Could not save: the state is larger than 4 GiB");

        // Old sample files go only now that the new ones are all written.
        if (fileMode && !instanceFolder.empty()) {
            // Both levels are cleaned, but neither call enters subfolders, so the folders of other
            // instances in the project keep their files.
            deleteWaveFilesExcept(samples, written);
            deleteWaveFilesExcept(instanceFolder, written);
        }
        return true;
    } catch (...) {
        // Failures while taking the snapshot or writing end here and reach the caller as false,
        // not as an exception.
        reportException();
        return false;
    }
}

}  // namespace ZV
