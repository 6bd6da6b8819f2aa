// Reading the state chunk into a scratch bank, which then replaces the sound
// set (bank chunk) or joins it (program chunk). Framing errors and malformed
// records end the load before anything of the plug-in changed.
#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "mvlib/File.h"
#include "mvlib/FileWriter.h"
#include "mvlib/InputData.h"
#include "mvlib/Logger.h"
#include "mvlib/MappedFile.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvlib/Version.h"
#include "mvlib/XML.h"
#include "mvplug/import/ImportBank.h"
#include "mvplug/wave/Wave.h"
#include "sys/os/Pages.h"
#include "zelvic/docs/FileTypes.h"
#include "zelvic/docs/Icon.h"
#include "zelvic/docs/SoundFont.h"
#include "zelvic/docs/ZVHandler.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/engine/InstanceIds.h"
#include "zelvic/engine/StateChunk.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/model/Bank.h"

namespace ZV {

namespace StateChunk {

const std::uint8_t* afterText16(const std::uint8_t* begin, const std::uint8_t* end) {
    for (const std::uint8_t* p = begin; end - p >= 2; p += 2)
        if (p[0] == 0 && p[1] == 0) return p + 2;
    return nullptr;
}

std::u16string text16(const std::uint8_t* begin, const std::uint8_t* end) {
    std::u16string s;
    for (const std::uint8_t* p = begin; end - p >= 2; p += 2) {
        const char16_t c = char16_t(p[0] | p[1] << 8);
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}

std::string text8(const std::uint8_t* begin, const std::uint8_t* end) {
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(begin, 0, std::size_t(end - begin)));
    return std::string(reinterpret_cast<const char*>(begin), std::size_t((zero ? zero : end) - begin));
}

std::string recordName(std::uint32_t id) {
    static const struct {
        const char* id;
        const char* name;
    } names[] = {{"vers", "version"},
                 {"zvid", "instance id"},
                 {"bimp", "sound bank source"},
                 {"wref", "wave reference"},
                 {"wave", "embedded wave"},
                 {"uist", "view state"},
                 {"mtrx", "wave matrix document"},
                 {"prgm", "program document"},
                 {"perf", "performance document"},
                 {"bank", "bank document"},
                 {"icon", "icon"}};
    std::string tag(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char ch = char((id >> (8 * i)) & 0xFF);
        tag[std::size_t(i)] = ch >= 0x20 && ch < 0x7F ? ch : '?';
    }
    for (const auto& n : names)
        if (tag == n.id) return std::string(n.name) + " ('" + tag + "')";
    return "record '" + tag + "'";
}

std::string versionText(std::uint32_t v) {
    return std::to_string(v / 10000) + "." + std::to_string(v / 100 % 100) + "." + std::to_string(v % 100);
}

MvLib::IO::RiffChunk nextRecord(MvLib::IO::ByteReader& r) {
    const std::int64_t at = r.offset(), size = r.size();
    if (r.remaining() < 8)
        throw std::runtime_error("Malformed state: it ends inside the header of a record, at byte " +
                                 std::to_string(size) + " of " + std::to_string(at + 8));
    const std::uint8_t* h = r.position();
    const std::uint32_t id = std::uint32_t(h[0] | h[1] << 8 | h[2] << 16 | std::uint32_t(h[3]) << 24);
    const std::uint32_t body = std::uint32_t(h[4] | h[5] << 8 | h[6] << 16 | std::uint32_t(h[7]) << 24);
    if (!r.has(8 + std::int64_t(body)))
        throw std::runtime_error("Malformed state: it ends inside its " + recordName(id) + ", at byte " +
                                 std::to_string(size) + " of " + std::to_string(at + 8 + std::int64_t(body)));
    return MvLib::IO::RiffChunk(r);
}

}  // namespace StateChunk

namespace {

using MvLib::IO::ByteReader;
using MvLib::IO::RiffChunk;
using StateChunk::afterText16;
using StateChunk::text16;

// Without an editor to ask: a missing file stays missing, and a wave that
// cannot be read is reported and left out, so the rest of the state loads.
// The sampler's own items, looked up under the engine mutex: the chunk is
// read without it, and the editor changes the lists only while holding it.
class LockedLookup final : public LoadFilter {
  public:
    explicit LockedLookup(Zelvic& plugin) : plugin_(plugin) {}
    MvPlug::Wave* findExistingWave(const MvLib::FS::FileInfo& f) override {
        Zelvic::Lock lock(plugin_);
        return plugin_.findExistingWave(f);
    }
    Program* findExistingProgram(const MvLib::FS::FileInfo& f) override {
        Zelvic::Lock lock(plugin_);
        return plugin_.findExistingProgram(f);
    }
    Performance* findExistingPerformance(const MvLib::FS::FileInfo& f) override {
        Zelvic::Lock lock(plugin_);
        return plugin_.findExistingPerformance(f);
    }
    WaveMatrix* findExistingWaveMatrix(const MvLib::FS::FileInfo& f) override {
        Zelvic::Lock lock(plugin_);
        return plugin_.findExistingWaveMatrix(f);
    }

  private:
    Zelvic& plugin_;
};

class HeadlessMissing final : public FindMissing {
  public:
    explicit HeadlessMissing(Zelvic& plugin) : plugin_(plugin) {}
    bool locate(std::u16string&) override { return false; }
    bool skipFailed(const std::u16string&) override {
        plugin_.reportException();
        return true;
    }

  private:
    Zelvic& plugin_;
};

// A "path" sub-chunk: at least one unit and a final zero unit.
std::u16string pathOf(const RiffChunk& c) {
    if (c.size() < 2) throw std::out_of_range("Address out of bounds");
    if (c.bodyEnd()[-1] != 0 || c.bodyEnd()[-2] != 0) throw std::runtime_error("Malformed path");
    return text16(c.bodyStart(), c.bodyEnd());
}

// A stored path becomes the wave's path, and its stem the name; a bare file
// name loses its extension too, so that names do not grow with each round trip.
std::u16string waveName(const std::u16string& stored) {
    if (stored.find(u'/') != stored.npos) return stored;
    return std::u16string(MvLib::FS::stemOf(stored));
}

MvLib::SharedRef<MvPlug::Wave> waveFromImage(const std::u16string& name, std::uint64_t time,
                                             std::uint64_t size, ByteReader image) {
    return MvLib::makeRef<MvPlug::Wave>(name, time, size, image);
}

// The cores this process may run on, not those of the machine.
unsigned allowedCores() {
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = unsigned(CPU_COUNT(&allowed));
    return std::max(cores, 1u);
}

// Waves that came from a sound-bank file wait in records until the next
// chunk that is not one of them; then the file is opened once and the
// samples they name are imported together.
class PendingImports final : public BankImporter {
  public:
    static constexpr std::uint32_t NoIndex = ~0u;
    struct Record {
        ChunkWaveInfo info;
        std::u16string name;
        std::uint32_t index;
        MvLib::SharedRef<MvPlug::Wave> wave;
    };

    // Samples last: their reading waits for the documents.
    PendingImports(ZVLoad& job, Bank& target, bool samplesLast)
        : job_(job), target_(target), samplesLast_(samplesLast) {}

    void setSource(const RiffChunk& bimp) {
        flush();
        source_ = text16(bimp.bodyStart() + 4, bimp.bodyEnd());
        hasSource_ = true;
    }
    void add(Record r) { pending_.push_back(std::move(r)); }

    void flush() {
        if (pending_.empty()) return;
        try {
            flushPending();
        } catch (const std::out_of_range&) {
            // A sound bank's own bounds error is no fault of the state's framing.
            std::throw_with_nested(std::runtime_error("Could not load " + MvLib::toUtf8(source_)));
        }
    }

    void flushPending() {
        Bank imported;
        if (hasSource_) {
            const ZVLoad file(job_, source_);
            if (FileTypes::soundFont2.matches(file.path.c_str())) {
                SoundFont font(file.path, job_.filter);
                // The samples are read beside the reading of the documents,
                // which only point at the waves, unless a wave's samples are
                // wanted here: a crop done again or a second copy of one.
                // Read last, they have the cores to themselves.
                SampleFill* fill = nullptr;
                if (samplesWaitable())
                    fill = fills_
                               .emplace_back(samplesLast_ ? std::make_unique<SampleFill>(
                                                                SampleFill::Start::WhenAsked,
                                                                std::min(allowedCores(), kMaxFillThreads))
                                                          : std::make_unique<SampleFill>())
                               .get();
                font.import(imported, &job_.filter, this, fill);
            }
        }
        for (Record& r : pending_) {
            if (r.wave || r.index == NoIndex) continue;
            for (const Record& other : pending_) {
                if (other.wave && other.index == r.index) {
                    r.wave = MvLib::makeRef<MvPlug::Wave>(*other.wave);
                    r.wave->name = r.name;
                    imported.addWave(r.wave.get());
                    break;
                }
            }
        }
        for (Record& r : pending_) {
            if (r.wave)
                r.info.applyTo(*r.wave);
            else
                r.wave = &MvPlug::Wave::none();
            target_.waves().emplace_back(r.wave);
        }
        pending_.clear();
    }

    // Every wave's samples are in place: before anything reads them or the
    // scratch bank is put in place.
    void finish() {
        flush();
        for (auto& f : fills_) f->start();
        for (auto& f : fills_) f->finish();
        fills_.clear();
    }

    bool accept(std::uint16_t first, const SoundFont::WaveRecord& sample,
                MvLib::SharedRef<MvPlug::Wave>*& slot) override {
        for (Record& r : pending_) {
            if (r.wave) continue;
            if (r.index == first || (r.index == NoIndex && r.name == sample.name)) {
                slot = &r.wave;
                return true;
            }
        }
        return false;
    }

  private:
    // Past four, the reading of the samples waits on the memory's bandwidth.
    static constexpr unsigned kMaxFillThreads = 4;

    bool samplesWaitable() const {
        std::vector<std::uint32_t> indices;
        for (const Record& r : pending_) {
            if (r.info.info.flags & MvPlug::WaveInfoBase::Cropped) return false;
            if (r.index != NoIndex) indices.push_back(r.index);
        }
        std::sort(indices.begin(), indices.end());
        return std::adjacent_find(indices.begin(), indices.end()) == indices.end();
    }

    ZVLoad& job_;
    Bank& target_;
    const bool samplesLast_;
    std::u16string source_;
    bool hasSource_ = false;
    std::vector<Record> pending_;
    // Last: a failed or abandoned load stops and waits for them before the
    // waves they fill go.
    std::vector<std::unique_ptr<SampleFill>> fills_;
};

// A document chunk's text as the parser gets it. A text that starts with
// its byte-order mark or its declaration is parsed where it lies; a bare
// element needs the mark put in front, in a copy.
struct DocumentText {
    explicit DocumentText(const RiffChunk& c) {
        ByteReader b = c.body();
        b.require(18);
        const std::uint8_t* afterPath = afterText16(c.bodyStart() + 16, c.bodyEnd());
        if (!afterPath) throw std::runtime_error("Malformed path info");
        const std::uint64_t time = b.u64le();
        const std::uint64_t size = b.u64le();
        file = MvLib::FS::FileInfo(MvLib::FS::sanitizedPath(text16(c.bodyStart() + 16, c.bodyEnd())), time,
                                   size);
        ByteReader rest(afterPath, c.bodyEnd());
        rest.require(2);
        text = afterPath;
        // Without its final zero unit.
        units = std::size_t(c.bodyEnd() - afterPath) / 2;
        if (units && text[2 * units - 2] == 0 && text[2 * units - 1] == 0) --units;
        marked = (text[0] == 0xFF && text[1] == 0xFE) ||
                 (units >= 2 && text[0] == '<' && text[1] == 0 && text[2] == '?' && text[3] == 0);
        if (!marked) copy = copied();
        // Errors name the document by the file it was saved from.
        name = file.path.empty() ? std::u16string(u"the state's document") : file.path;
    }
    DocumentText(const DocumentText&) = delete;
    DocumentText& operator=(const DocumentText&) = delete;

    const void* data() const { return marked ? static_cast<const void*>(text) : copy.data(); }
    std::size_t size() const { return marked ? 2 * units : 2 * copy.size(); }
    std::u16string parsedText() const { return marked ? copied() : copy; }

    std::u16string copied() const {
        std::u16string t;
        t.reserve(units + 1);
        if (text[0] == '<' && text[1] == 0) t.push_back(u'\uFEFF');
        for (std::size_t i = 0; i < units; ++i) t.push_back(char16_t(text[2 * i] | text[2 * i + 1] << 8));
        return t;
    }

    MvLib::FS::FileInfo file;
    std::u16string name;
    const std::uint8_t* text = nullptr;
    std::size_t units = 0;
    bool marked = false;
    std::u16string copy;
};

// A program document waiting to be read with the others that follow it.
struct QueuedProgram {
    explicit QueuedProgram(const RiffChunk& c) : chunk(c), text(c) {}
    RiffChunk chunk;
    DocumentText text;
    // What reading it apart gave.
    Bank apart;
    std::vector<WaveEdit> edits;
    bool failed = false;
    std::atomic<bool> ready{false};
};

// Asks no one: a document read apart that would need an answer fails there
// and is read again in its turn.
class AskingNoOne final : public FindMissing {
  public:
    bool locate(std::u16string&) override { return false; }
    bool skipFailed(const std::u16string&) override { return false; }
};

struct Reader {
    // The program documents of a state follow each other, one per program,
    // and their reading is most of a restore's: past this many units they
    // are read side by side.
    static constexpr std::size_t kApartUnits = std::size_t(1) << 17;
    // A second reader takes a quarter off the restore's wait for a fifth more
    // CPU time; each one past it adds more CPU time than it takes off.
    static constexpr unsigned kMostReaders = 2;

    Zelvic& plugin;
    Bank& scratch;
    ZVLoad& job;
    FindMissing& missing;
    PendingImports imports;
    std::uint32_t version = 0;
    std::string loadedId;
    std::function<void()> applyView;

    // A wave that could not be read: reported, and "<none>" in its place.
    template <typename Load>
    void loadWave(const std::u16string& label, Load load) {
        try {
            load();
        } catch (...) {
            if (!missing.skipFailed(label)) throw;
            scratch.waves().emplace_back(&MvPlug::Wave::none());
        }
    }

    void readWref(const RiffChunk& c) {
        ByteReader body = c.body();
        const RiffChunk info(body);
        const ChunkWaveInfo record = ChunkWaveInfo::parse(info.body(), version);
        const RiffChunk data(body);
        if (data.is("path")) {
            imports.flush();
            const std::u16string path = pathOf(data);
            loadWave(path, [&] {
                job.filter.progress(path);
                MvPlug::Wave* wave = loadWaveFile(job, path);
                record.applyTo(*wave);
                job.filter.finished();
            });
        } else if (data.is("bwvx")) {
            ByteReader b = data.body();
            b.require(5);
            const std::uint32_t index = b.u32le();
            imports.add({record, MvLib::fromUtf8(StateChunk::text8(b.position(), b.end())), index, {}});
        } else if (data.is("bwav")) {
            data.body().require(1);
            imports.add({record,
                         MvLib::fromUtf8(StateChunk::text8(data.bodyStart(), data.bodyEnd())),
                         PendingImports::NoIndex,
                         {}});
        } else {
            throw std::runtime_error("Malformed 'wref' data chunk");
        }
    }

    void readWave(const RiffChunk& c) {
        imports.flush();
        ByteReader body = c.body();
        const RiffChunk info(body);
        if (!info.is("wfip")) throw std::runtime_error("Malformed 'wave' chunk");
        if (info.size() < 18 || !afterText16(info.bodyStart() + 16, info.bodyEnd()))
            throw std::runtime_error("Malformed path info");
        ByteReader facts = info.body();
        const std::uint64_t time = facts.u64le();
        const std::uint64_t size = facts.u64le();
        const std::u16string stored = text16(info.bodyStart() + 16, info.bodyEnd());
        loadWave(stored, [&] {
            ByteReader rest = body;
            const std::uint8_t* tag = rest.view(4);
            if (std::memcmp(tag, "RIFF", 4) == 0) {
                const std::u16string name = MvLib::FS::sanitizedPath(stored);
                job.filter.progress(name);
                scratch.addWave(waveFromImage(waveName(name), time, size, rest).get());
            } else if (std::memcmp(tag, "path", 4) == 0) {
                const RiffChunk p(rest);
                const ZVLoad file(job, pathOf(p));
                const std::u16string name = MvLib::FS::sanitizedPath(stored.empty() ? file.path : stored);
                job.filter.progress(name);
                const MvLib::IO::MappedFile bytes(MvLib::IO::FileRange{file});
                scratch.addWave(
                    waveFromImage(waveName(name), time, size, ByteReader(bytes.data(), bytes.size())).get());
            } else {
                throw std::runtime_error("Bad RIFF chunk");
            }
            job.filter.finished();
        });
    }

    void readDocument(const RiffChunk& c) {
        const DocumentText doc(c);
        readDocument(c, doc);
    }

    void readDocument(const RiffChunk& c, const DocumentText& doc) {
        imports.flush();
        try {
            const MvLib::InputData data(doc.name, doc.data(), std::uint32_t(doc.size()));
            if (c.is("mtrx"))
                loadWaveMatrixData(job, doc.file, data);
            else if (c.is("prgm"))
                loadProgramData(job, doc.file, data);
            else if (c.is("perf"))
                loadPerformanceData(job, doc.file, data);
            else
                loadBankData(job, doc.file, data);
        } catch (...) {
            keepFailedText(doc.file, doc.parsedText());
        }
    }

    // The text the parser got is kept in a temporary file while the failure
    // is reported, so that it can be looked at.
    void keepFailedText(const MvLib::FS::FileInfo& file, const std::u16string& text) {
        try {
            MvLib::FS::TempFile temp(MvLib::FS::stemOf(file.path).empty() ? u"document"
                                                                          : MvLib::FS::stemOf(file.path));
            {
                MvLib::IO::FileWriter w(temp.info());
                for (char16_t u : text) w.writeU16(u);
            }
            if (MvLib::theGlobalLogger().threshold() >= MvLib::Logger::DEBUG)
                MvLib::logDebug() << "Wrote " << temp.path();
            plugin.reportException();
        } catch (...) {
            plugin.reportException();
        }
    }

    std::vector<std::unique_ptr<QueuedProgram>> queued;
    std::size_t queuedUnits = 0;
    // On one core the documents are read as they come.
    unsigned readersAtHand = 1;

    void queueProgram(const RiffChunk& c) {
        if (queued.empty()) imports.flush();
        queuedUnits += queued.emplace_back(std::make_unique<QueuedProgram>(c))->text.units;
    }

    void readQueued() {
        // Taken out first: a load that ends inside does not read them twice.
        std::vector<std::unique_ptr<QueuedProgram>> docs = std::move(queued);
        queued.clear();
        const bool apart = queuedUnits >= kApartUnits;
        queuedUnits = 0;
        const unsigned readers = std::min(readersAtHand, unsigned(docs.size()));
        if (apart && readers > 1)
            readApart(docs, readers);
        else
            for (auto& q : docs) readDocument(q->chunk, q->text);
    }

    // Each document is read into a bank of its own, and what a program sets
    // on its waves is kept aside, for the others read the waves meanwhile.
    // Then, in the chunk's order, a document's programs join the scratch bank
    // if its settings leave its waves as they are (a sound set's documents
    // repeat what the wave records hold); any other is read again in its
    // turn, once all the reading apart is over, and its waves are then
    // changed for the documents after it.
    void readApart(const std::vector<std::unique_ptr<QueuedProgram>>& docs, unsigned readers) {
        std::atomic<std::size_t> next{0};
        AskingNoOne noOne;
        auto readOne = [&](QueuedProgram& q) {
            try {
                ZVLoad apart(job, q.apart, q.edits, noOne, LoadFilter::loadedNothing());
                const MvLib::InputData data(q.text.name, q.text.data(), std::uint32_t(q.text.size()));
                loadProgramData(apart, q.text.file, data);
            } catch (...) {
                q.failed = true;
            }
            q.ready.store(true, std::memory_order_release);
            q.ready.notify_one();
        };
        struct Helpers {
            std::atomic<std::size_t>& next;
            std::size_t count;
            std::vector<std::thread> threads;
            void join() {
                for (auto& t : threads)
                    if (t.joinable()) t.join();
            }
            ~Helpers() {
                next.store(count);  // a load that ends early stops them
                join();
            }
        } helpers{next, docs.size(), {}};
        // A thread refused leaves its share to the others.
        try {
            for (unsigned i = 1; i < readers; ++i)
                helpers.threads.emplace_back([&] {
                    // Nothing may leave a thread's body: that would end the host. A
                    // helper without its parsers claims nothing; the others read it all.
                    try {
                        const MvLib::XML::SAXParser::ReuseScope parsers;
                        for (std::size_t k; (k = next.fetch_add(1)) < docs.size();) readOne(*docs[k]);
                    } catch (...) {
                    }
                });
        } catch (const std::system_error&) {
        }
        std::unordered_set<const MvPlug::Wave*> changed;
        bool inTurn = false;
        auto take = [&](QueuedProgram& q) {
            if (inTurn || q.failed) return false;
            for (const WaveEdit& e : q.edits)
                if (changed.count(e.wave) || !e.leavesAsIs(*e.wave)) return false;
            job.filter.progress(q.text.file.path.empty() ? std::u16string(u"[patch data]")
                                                         : q.text.file.path);
            for (const auto& p : q.apart.programs()) scratch.addProgram(p.get());
            job.filter.finished();
            q.apart = Bank();
            return true;
        };
        std::size_t taken = 0;
        while (taken < docs.size()) {
            QueuedProgram& q = *docs[taken];
            if (!q.ready.load(std::memory_order_acquire)) {
                if (const std::size_t k = next.fetch_add(1); k < docs.size()) {
                    readOne(*docs[k]);
                    continue;
                }
                q.ready.wait(false, std::memory_order_acquire);
            }
            if (!take(q)) break;
            ++taken;
        }
        for (std::size_t k; (k = next.fetch_add(1)) < docs.size();) readOne(*docs[k]);
        helpers.join();
        for (; taken < docs.size(); ++taken) {
            QueuedProgram& q = *docs[taken];
            if (take(q)) continue;
            // A document whose reading apart failed may have set waves it
            // did not get to keep aside: those after it are all read in turn.
            inTurn = inTurn || q.failed;
            for (const WaveEdit& e : q.edits) changed.insert(e.wave);
            q.apart = Bank();
            readDocument(q.chunk, q.text);
        }
    }

    void readIcon(const RiffChunk& c) {
        ByteReader body = c.body();
        const RiffChunk p(body);
        if (!p.is("path")) throw std::runtime_error("Malformed path");
        const std::u16string path = pathOf(p);
        if (MvLib::FS::isFile(path) || body.atEnd()) return;
        auto temp =
            std::make_shared<MvLib::FS::TempFile>(MvLib::FS::fileNameOf(MvLib::FS::sanitizedPath(path)));
        {
            MvLib::IO::FileWriter w(temp->info());
            w.write(body.position(), std::size_t(body.remaining()));
        }
        for (const auto& program : scratch.programs()) {
            const std::shared_ptr<Icon>& icon = program->icon;
            if (!icon || icon->isBuiltIn()) continue;
            const std::u16string& own = icon->path().empty() ? icon->name : icon->path();
            if (own == path) icon->heldPicture = temp;
        }
    }

    // Records our writer puts into every state, and the bank document into
    // every bank state: a state without one of them was cut short.
    bool seenZvid = false, seenUist = false, seenBank = false;

    void read(ByteReader r, Sys::Os::PagesBehind& behind, bool program) {
        // Our writer opens every state with its version: bytes without it are
        // not a state of ours, and taking them would empty the sound set.
        {
            ByteReader head = r;
            if (head.remaining() < 4 || std::memcmp(head.position(), "vers", 4) != 0)
                throw std::runtime_error("Malformed state: it does not begin with a 'vers' chunk");
        }
        const std::uint8_t* at = r.position();
        try {
            readChunks(r, behind, at);
            const char* lacking = !seenZvid               ? "its instance id ('zvid')"
                                  : !seenUist             ? "its view state ('uist')"
                                  : !program && !seenBank ? "its bank document ('bank')"
                                                          : nullptr;
            if (lacking)
                throw std::runtime_error("Malformed state: it ends after " + std::to_string(r.size()) +
                                         " bytes without " + lacking + ", which every saved state holds");
        } catch (...) {
            // What came before a framing error is read, as it would be in turn.
            try {
                readQueued();
                behind.upTo(at);
            } catch (...) {
            }
            throw;
        }
    }

    // At: where the chunk being read begins.
    void readChunks(ByteReader& r, Sys::Os::PagesBehind& behind, const std::uint8_t*& at) {
        while (!r.atEnd()) {
            // What lies behind is seldom read again (a view state, a failed
            // document), and then comes back from the file; queued documents
            // keep theirs until they are read.
            at = r.position();
            if (queued.empty()) behind.upTo(at);
            const RiffChunk c = StateChunk::nextRecord(r);
            const std::int64_t offset = at - r.begin();
            if (c.is("prgm") && readersAtHand > 1) {
                placed(c, offset, [&] { queueProgram(c); });
                continue;
            }
            if (!queued.empty()) {
                readQueued();
                behind.upTo(at);
            }
            // Unknown ids are skipped.
            placed(c, offset, [&] { readRecord(c); });
        }
        readQueued();
        behind.upTo(r.position());
    }

    // A record's own faults are told with the record and its place.
    template <typename Read>
    static void placed(const RiffChunk& c, std::int64_t offset, Read read) {
        try {
            read();
        } catch (const std::out_of_range&) {
            throw std::runtime_error("Malformed state: its " + StateChunk::recordName(c.id()) + " at byte " +
                                     std::to_string(offset) + " is too short for what it holds (" +
                                     std::to_string(c.size()) + " bytes)");
        } catch (const std::runtime_error& e) {
            const std::string_view what = e.what();
            if (!what.starts_with("Malformed ") || what.starts_with("Malformed state")) throw;
            throw std::runtime_error("Malformed state, in its " + StateChunk::recordName(c.id()) +
                                     " at byte " + std::to_string(offset) + ": " + std::string(what));
        }
    }

    void readRecord(const RiffChunk& c) {
        {
            ByteReader body = c.body();
            if (c.is("vers")) {
                version = body.u32le();
                const auto own = std::max(StateChunk::NewestReadVersion,
                                          std::uint32_t(MvLib::theVersionInfo().combined()));
                if (version > own)
                    throw std::runtime_error(
                        "Malformed state: it was written by version " + StateChunk::versionText(version) +
                        ", newer than the newest this sampler reads (" + StateChunk::versionText(own) + ")");
            } else if (c.is("zvid")) {
                body.require(1);
                loadedId = StateChunk::text8(c.bodyStart(), c.bodyEnd());
                seenZvid = true;
            } else if (c.is("bimp")) {
                body.require(8);
                imports.setSource(c);
            } else if (c.is("wref")) {
                readWref(c);
            } else if (c.is("wave")) {
                readWave(c);
            } else if (c.is("mtrx") || c.is("prgm") || c.is("perf") || c.is("bank")) {
                seenBank = seenBank || c.is("bank");
                readDocument(c);
            } else if (c.is("icon")) {
                readIcon(c);
            } else if (c.is("uist")) {
                seenUist = true;
                if (EditorObject* e = plugin.editorObject())
                    applyView = e->readViewState(c.bodyStart(), c.bodyEnd());
            }
        }
    }
};

}  // namespace

bool Zelvic::loadProgram(MvLib::IO::ByteReader& reader, const std::u16string& hostPath) {
    return loadChunk(reader, hostPath, true);
}

bool Zelvic::loadBank(MvLib::IO::ByteReader& reader, const std::u16string& hostPath) {
    return loadChunk(reader, hostPath, false);
}

bool Zelvic::loadChunk(MvLib::IO::ByteReader& range, const std::u16string& hostPath, bool program) {
    const bool loaded = readChunk(range, hostPath, program);
    // The sample readers leave what they freed in their own arenas, which
    // glibc gives back only when asked; the worker that frees a replaced set
    // asks after it.
    if (program || !loaded || !releasedAside()) malloc_trim(0);
    return loaded;
}

bool Zelvic::readChunk(MvLib::IO::ByteReader& range, const std::u16string& hostPath, bool program) {
    // Read without the engine mutex: the editor's policies may ask the user
    // or show progress meanwhile, and the old set keeps sounding. The merge
    // or replacement takes the mutex itself.
    try {
        // One validating parser serves the chunk's documents.
        std::optional<MvLib::XML::SAXParser::ReuseScope> parsers(std::in_place);
        Bank scratch;
        const std::u16string samples = projectSamplesFolder(hostPath);
        MvLib::FS::PathList folders;
        for (const auto& p : settings_.placePaths()) folders.add(p);
        if (!samples.empty()) folders.add(samples);
        HeadlessMissing headless(*this);
        LockedLookup lookups(*this);
        std::unique_ptr<LoadFilter> editorFilter =
            editorObject_ ? editorObject_->chunkLoadFilter(program) : nullptr;
        std::unique_ptr<FindMissing> editorMissing =
            editorObject_ ? editorObject_->chunkFindMissing() : nullptr;
        FindMissing& missing = editorMissing ? *editorMissing : static_cast<FindMissing&>(headless);
        // A bank chunk replaces everything: nothing of the current set is reused.
        LoadFilter& filter = editorFilter ? *editorFilter
                             : program    ? static_cast<LoadFilter&>(lookups)
                                          : LoadFilter::loadedNothing();
        ZVLoad job(scratch, samples, folders, missing, filter, ZVLoad::State);
        // A state the host mapped from its file leaves memory as it is read;
        // its samples are then read after its documents, so that the two are
        // not resident together. A state in the host's heap stays whole
        // whatever the reading does: there the samples are read beside it.
        Sys::Os::PagesBehind behind(range.position(), std::size_t(range.remaining()));
        Reader reader{*this, scratch, job, missing, PendingImports(job, scratch, behind.fromFile()), 0,
                      {},    {},      {},  0,       std::min(allowedCores(), Reader::kMostReaders)};
        reader.read(range, behind, program);
        // The parser keeps room for the largest document: it goes before
        // the samples take theirs.
        parsers.reset();
        reader.imports.finish();
        scratch.removeNoneWaves();
        if (program) {
            if (!scratch.performances().empty())
                scratch.currentPerformance = scratch.performances().front().get();
            mergeBank(scratch);
        } else {
            setBank(scratch, true);
            ShortLock lock(*this, ShortLock::AtOnce{});
            if (StateChunk::isInstanceId(reader.loadedId))
                instanceId_ = InstanceIds::adopt(instanceId_, reader.loadedId);
        }
        // The view names items of the set just put in place.
        if (reader.applyView) reader.applyView();
        return true;
    } catch (...) {
        reportException();
        return false;
    }
}

}  // namespace ZV
