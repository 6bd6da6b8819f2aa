// Reading the state chunk into a scratch bank, which then replaces the sound
// set (bank chunk) or joins it (program chunk). Framing errors and malformed
// records end the load before anything of the plug-in changed.
#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "mvlib/File.h"
#include "mvlib/FileWriter.h"
#include "mvlib/InputData.h"
#include "mvlib/Logger.h"
#include "mvlib/MappedFile.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvlib/XML.h"
#include "mvplug/import/ImportBank.h"
#include "mvplug/wave/Wave.h"
#include "sys/os/Pages.h"
#include "sys/os/Workers.h"
#include "sys/xml/Xml.h"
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
        Bank imported;
        if (hasSource_) {
            const ZVLoad file(job_, source_);
            if (FileTypes::soundFont2.matches(file.path.c_str())) {
                SoundFont font(file.path, job_.filter);
                // The samples are read beside the replay of the documents,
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
    explicit DocumentText(const RiffChunk& c) : body(c.bodyStart()) {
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

    const std::uint8_t* body;  // tells the chunk it came from
    int run = -1;              // a program read ahead: its stretch of programs
    MvLib::FS::FileInfo file;
    std::u16string name;
    const std::uint8_t* text = nullptr;
    std::size_t units = 0;
    bool marked = false;
    std::u16string copy;
};

// What a program document reads of a wave and may change. A stretch of
// program documents between the chunks that make waves is read ahead
// against copies of these, taken before it starts.
struct WaveHead {
    MvPlug::Wave* wave = nullptr;  // the bank's own
    std::size_t first = 0;         // the first position of the same wave
    bool none = false;
    std::uint8_t rootKey = 255;
    std::int8_t fineTune = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    float tempo = 0;
    MvPlug::LoopList loops;

    void take(const MvPlug::Wave& w) {
        rootKey = w.rootKey;
        fineTune = w.fineTune;
        start = w.start;
        end = w.end;
        tempo = w.tempo;
        loops = w.loops;
    }
    bool sameAs(const MvPlug::Wave& w) const {
        return rootKey == w.rootKey && fineTune == w.fineTune && start == w.start && end == w.end &&
               std::memcmp(&tempo, &w.tempo, sizeof tempo) == 0 && loops == w.loops;
    }
    void giveTo(MvPlug::Wave& w) const {
        w.rootKey = rootKey;
        w.fineTune = fineTune;
        w.start = start;
        w.end = end;
        w.tempo = tempo;
        w.loops = loops;
    }
};

std::vector<WaveHead> headsOf(const Bank& bank) {
    std::vector<WaveHead> heads(bank.waves().size());
    std::unordered_map<const MvPlug::Wave*, std::size_t> seen;
    for (std::size_t i = 0; i < heads.size(); ++i) {
        MvPlug::Wave* w = bank.waves()[i].get();
        WaveHead& h = heads[i];
        h.wave = w;
        h.none = w == &MvPlug::Wave::none();
        h.first = seen.emplace(w, i).first->second;
        if (!h.none) h.take(*w);
    }
    return heads;
}

// A worker's stand-ins for one document: one per wave it names, made from
// the heads, so that what the document does to them stays its own.
class StandIns final : public WaveStandIns {
  public:
    explicit StandIns(const std::vector<WaveHead>& heads) : heads_(heads) {}
    std::size_t count() const override { return heads_.size(); }
    MvPlug::Wave* at(std::size_t position) override {
        const WaveHead& h = heads_[heads_[position].first];
        if (h.none) return &MvPlug::Wave::none();
        for (auto& m : made_)
            if (m.first == h.first) return m.second.get();
        auto w = MvLib::makeRef<MvPlug::Wave>();
        h.giveTo(*w);
        made_.emplace_back(h.first, w);
        return w.get();
    }
    std::vector<std::pair<std::size_t, MvLib::SharedRef<MvPlug::Wave>>> take() { return std::move(made_); }

  private:
    const std::vector<WaveHead>& heads_;
    std::vector<std::pair<std::size_t, MvLib::SharedRef<MvPlug::Wave>>> made_;
};

// A program document read on a worker: the program, playing stand-ins,
// and the stand-ins by the position of the wave they stand for.
struct ProgramAhead {
    bool read = false;  // false: the loading thread reads it itself
    MvLib::SharedRef<Program> program;
    std::vector<std::pair<std::size_t, MvLib::SharedRef<MvPlug::Wave>>> standIns;
};

// On a worker, or on the loading thread when no worker has started it; the
// parsers come from the thread's reuse scope.
void readProgramAhead(const DocumentText& d, const std::vector<WaveHead>& heads, ProgramAhead& out) {
    try {
        Bank own;
        MvLib::FS::PathList folders;
        ZVLoad job(own, u"", folders, FindMissing::findNothing(), LoadFilter::loadedNothing(), ZVLoad::State);
        StandIns standIns(heads);
        job.standIns = &standIns;
        ZVLoad child(job, d.file);
        ProgHandler handler(child);
        const MvLib::InputData data(d.name, d.data(), std::uint32_t(d.size()));
        MvLib::XML::SAXParser::parseValidated(&handler, d.file, &data);
        if (own.programs().size() != 1) return;
        out.program = own.programs().front();
        out.standIns = standIns.take();
        out.read = true;
    } catch (...) {
        // Failures are the loading thread's to report: it reads the
        // document again, as it always would have.
        out = ProgramAhead{};
    }
}

// The loading thread reads beside its workers. Past two, measured on GM
// sound sets, a restore took little less time but more CPU: readers beside
// each other each run slower (they share the memory's bandwidth), and each
// worker's arena kept more memory between restores.
constexpr unsigned kMaxThreads = 2;

// Reads a stretch of program documents on worker threads; the loading
// thread takes them in order and puts them in place.
class ProgramsAhead {
  public:
    // The workers start at once but read nothing before begin: thread
    // start-up is slow on a busy machine, and the loading thread has the
    // chunk's first waves to read meanwhile.
    ProgramsAhead(std::vector<const DocumentText*> docs, unsigned threads) : slots_(docs.size()) {
        for (std::size_t i = 0; i < docs.size(); ++i) slots_[i].doc = docs[i];
        // Fewer workers, or none: the loading thread reads the rest.
        workers_.emplace(unsigned(std::min<std::size_t>(threads, slots_.size())), [this] { work(); });
    }
    ~ProgramsAhead() {
        {
            std::lock_guard lock(guard_);
            abandon_ = true;
        }
        begun_.notify_all();
        workers_.reset();
    }

    // Reads the stretch against these waves.
    void begin(std::vector<WaveHead> heads) {
        {
            std::lock_guard lock(guard_);
            heads_ = std::move(heads);
            ready_ = true;
        }
        begun_.notify_all();
        begun = true;
    }
    bool begun = false;  // the loading thread's
    ProgramsAhead(const ProgramsAhead&) = delete;
    ProgramsAhead& operator=(const ProgramsAhead&) = delete;

    // The reading of this document, waiting for it when a worker has it;
    // null when it is not one of the stretch.
    ProgramAhead* take(const DocumentText* d) {
        while (cursor_ < slots_.size() && slots_[cursor_].doc != d) ++cursor_;
        if (cursor_ == slots_.size()) return nullptr;
        Slot& slot = slots_[cursor_++];
        // Rather than wait for a worker to reach it, the loading thread
        // reads it itself.
        if (claim(slot)) {
            readProgramAhead(*slot.doc, heads_, slot.result);
            return &slot.result;
        }
        // While a worker has it, the loading thread reads the next document
        // no worker has started: it is one of the readers, not their waiter.
        std::unique_lock lock(guard_);
        while (!slot.done) {
            lock.unlock();
            const std::size_t i = next_.fetch_add(1);
            if (i >= slots_.size()) {
                lock.lock();
                break;
            }
            Slot& other = slots_[i];
            const bool mine = claim(other);
            if (mine) readProgramAhead(*other.doc, heads_, other.result);
            lock.lock();
            if (mine) other.done = true;
        }
        done_.wait(lock, [&] { return slot.done; });
        return &slot.result;
    }

    const std::vector<WaveHead>& heads() const { return heads_; }

  private:
    struct Slot {
        const DocumentText* doc = nullptr;
        std::atomic<bool> claimed{false};
        bool done = false;  // under guard_
        ProgramAhead result;
    };

    static bool claim(Slot& s) { return !s.claimed.exchange(true); }

    // Enough for one restore's readers; restores at once beyond that build
    // their own.
    static MvLib::XML::SAXParser::ReuseScope::Shelf& programParsers() {
        static MvLib::XML::SAXParser::ReuseScope::Shelf shelf(kMaxThreads);
        return shelf;
    }

    void work() {
        {
            std::unique_lock lock(guard_);
            begun_.wait(lock, [&] { return ready_ || abandon_; });
        }
        // The program parsers stay between restores: building them for
        // every restore left a restore's worth of freed memory in the arenas.
        // They are borrowed for this stretch only, so that the kept threads
        // keep no parser of the other documents they read, and the process
        // holds one restore's readers' worth, not one per kept thread.
        MvLib::XML::SAXParser::ReuseScope parsers(programParsers());
        for (;;) {
            const std::size_t i = next_.fetch_add(1);
            if (i >= slots_.size() || abandon_) return;
            Slot& slot = slots_[i];
            if (!claim(slot)) continue;
            readProgramAhead(*slot.doc, heads_, slot.result);
            {
                std::lock_guard lock(guard_);
                slot.done = true;
            }
            done_.notify_all();
        }
    }

    std::vector<WaveHead> heads_;  // set before ready_, then only read
    std::vector<Slot> slots_;
    std::size_t cursor_ = 0;  // the loading thread's
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> abandon_{false};
    std::mutex guard_;
    std::condition_variable done_;
    std::condition_variable begun_;
    bool ready_ = false;                // under guard_
    // Last: done before the slots go. The process's kept threads, so that a
    // restore reuses the memory the last one's workers freed.
    std::optional<Sys::Os::WorkerGroup> workers_;
};

// The documents of a chunk, on worker threads while the chunk is read:
// program documents are read into programs, the others validated, so that
// the loading thread only puts programs in place and replays the rest.
class DocumentList {
  public:
    // Stops at the first chunk that cannot be framed or described: the
    // reading in order meets it and fails there, as it would have anyway.
    void collect(ByteReader r) {
        // Program documents between two chunks that make or change waves
        // form a stretch, read ahead once the first of them is reached.
        int run = 0;
        try {
            while (!r.atEnd()) {
                const RiffChunk c(r);
                if (c.is("mtrx") || c.is("prgm") || c.is("perf") || c.is("bank")) {
                    docs_.emplace_back(c);
                    if (c.is("prgm")) docs_.back().run = run;
                }
                if (c.is("wref") || c.is("wave") || c.is("bimp") || c.is("mtrx")) ++run;
            }
        } catch (const std::exception&) {
        }
        if (docs_.size() < 2) {
            for (DocumentText& d : docs_) d.run = -1;
            return;
        }
        std::vector<std::size_t> programs(std::size_t(run) + 1, 0);
        for (const DocumentText& d : docs_)
            if (d.run >= 0) ++programs[std::size_t(d.run)];
        std::vector<sysxml::ParseAhead::Block> blocks;
        for (DocumentText& d : docs_) {
            if (d.run >= 0 && programs[std::size_t(d.run)] < 2) d.run = -1;
            if (d.run < 0) blocks.push_back({d.data(), d.size(), d.name});
        }
        if (!blocks.empty()) ahead_.emplace(std::move(blocks), parseAhead, threads());
        // The first stretch's workers start now, to be ready when it is reached.
        for (const DocumentText& d : docs_) {
            if (d.run < 0) continue;
            startStretch(d.run);
            break;
        }
    }

    // Starts reading the stretch of this program document ahead, against the
    // bank's waves as they are now; a stretch before it has been taken.
    ProgramAhead* takeProgram(const DocumentText& d, const Bank& bank) {
        if (d.run < 0) return nullptr;
        if (d.run != programRun_) startStretch(d.run);
        if (!programs_->begun) programs_->begin(headsOf(bank));
        return programs_->take(&d);
    }

    const std::vector<WaveHead>& heads() const { return programs_->heads(); }

  private:
    void startStretch(int run) {
        programs_.reset();
        programRun_ = run;
        std::vector<const DocumentText*> stretch;
        for (const DocumentText& o : docs_)
            if (o.run == run) stretch.push_back(&o);
        programs_.emplace(std::move(stretch), threads());
    }

  public:
    // The text of the document chunk with this body, when it was collected.
    const DocumentText* take(const std::uint8_t* body) {
        while (next_ < docs_.size() && docs_[next_].body < body) ++next_;
        return next_ < docs_.size() && docs_[next_].body == body ? &docs_[next_++] : nullptr;
    }

  private:
    // A host that holds its plug-ins to one core gains nothing from
    // workers, which would only take turns with the loading thread (and
    // leave their arenas).
    static unsigned threads() {
        const unsigned cores = allowedCores();
        return cores > 1 ? std::min(cores - 1, kMaxThreads) : 0u;
    }

    // The parse the loading thread will make, without a handler: the same
    // schemas, features and name. A chunk holds few documents besides its
    // programs: each gets a parser of its own, which goes with it, so that
    // the kept threads hold no parser past the restore.
    static void parseAhead(const sysxml::ParseAhead::Block& b) {
        const MvLib::InputData data(b.name, b.data, std::uint32_t(b.size));
        MvLib::XML::SAXParser::parseValidated(nullptr, MvLib::FS::FileInfo{}, &data);
    }

    std::deque<DocumentText> docs_;
    std::size_t next_ = 0;
    int programRun_ = -1;
    // Last: they stop before the texts go.
    std::optional<ProgramsAhead> programs_;
    std::optional<sysxml::ParseAhead> ahead_;
};

struct Reader {
    Zelvic& plugin;
    Bank& scratch;
    ZVLoad& job;
    FindMissing& missing;
    PendingImports imports;
    DocumentList documents;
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
        imports.flush();
        std::optional<DocumentText> own;
        const DocumentText* doc = documents.take(c.bodyStart());
        if (!doc) doc = &own.emplace(c);
        try {
            ProgramAhead* ahead = c.is("prgm") && !own ? documents.takeProgram(*doc, scratch) : nullptr;
            if (ahead && placeProgram(*doc, *ahead)) return;
            const MvLib::InputData data(doc->name, doc->data(), std::uint32_t(doc->size()));
            if (c.is("mtrx"))
                loadWaveMatrixData(job, doc->file, data);
            else if (c.is("prgm"))
                loadProgramData(job, doc->file, data);
            else if (c.is("perf"))
                loadPerformanceData(job, doc->file, data);
            else
                loadBankData(job, doc->file, data);
        } catch (...) {
            keepFailedText(doc->file, doc->parsedText());
        }
    }

    // A program read ahead goes in as its own reading would have put it:
    // the waves it named are as the worker found them, else false and the
    // document is read here. The program's waves take what it did to the
    // stand-ins, and its splits play the bank's waves.
    bool placeProgram(const DocumentText& doc, ProgramAhead& ahead) {
        if (!ahead.read) return false;
        const std::vector<WaveHead>& heads = documents.heads();
        for (const auto& [position, standIn] : ahead.standIns)
            if (!heads[position].sameAs(*heads[position].wave)) return false;
        job.filter.progress(doc.file.path.empty() ? std::u16string(u"[patch data]") : doc.file.path);
        struct Finished {
            LoadFilter& filter;
            ~Finished() { filter.finished(); }
        } finished{job.filter};
        std::unordered_map<const MvPlug::Wave*, MvPlug::Wave*> own;
        for (const auto& [position, standIn] : ahead.standIns) {
            MvPlug::Wave& wave = *heads[position].wave;
            WaveHead changed;
            changed.take(*standIn);
            changed.giveTo(wave);
            own.emplace(standIn.get(), &wave);
        }
        Program& program = *ahead.program;
        if (!own.empty())
            for (const auto& group : program.groups())
                for (Split& split : group->splits())
                    if (auto it = own.find(&split.wave()); it != own.end()) split.rebindWave(*it->second);
        scratch.addProgram(&program);
        program.setFileInfo(doc.file);
        ahead = ProgramAhead{};
        return true;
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

    void read(ByteReader r, Sys::Os::PagesBehind& behind) {
        // Our writer opens every state with its version: bytes without it are
        // not a state of ours, and taking them would empty the sound set.
        {
            ByteReader head = r;
            if (head.atEnd() || !RiffChunk(head).is("vers"))
                throw std::runtime_error("Malformed state: it does not begin with a 'vers' chunk");
        }
        documents.collect(r);
        while (!r.atEnd()) {
            // What lies behind is seldom read again (a view state, a failed
            // document), and then comes back from the file.
            behind.upTo(r.position());
            const RiffChunk c(r);
            ByteReader body = c.body();
            if (c.is("vers")) {
                version = body.u32le();
            } else if (c.is("zvid")) {
                body.require(1);
                loadedId = StateChunk::text8(c.bodyStart(), c.bodyEnd());
            } else if (c.is("bimp")) {
                body.require(8);
                imports.setSource(c);
            } else if (c.is("wref")) {
                readWref(c);
            } else if (c.is("wave")) {
                readWave(c);
            } else if (c.is("mtrx") || c.is("prgm") || c.is("perf") || c.is("bank")) {
                readDocument(c);
            } else if (c.is("icon")) {
                readIcon(c);
            } else if (c.is("uist")) {
                if (EditorObject* e = plugin.editorObject())
                    applyView = e->readViewState(c.bodyStart(), c.bodyEnd());
            }
            // Unknown ids are skipped.
        }
        behind.upTo(r.position());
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
    // The load's workers leave what they freed in their own arenas, which
    // glibc gives back only when asked (a millisecond or two, on this thread).
    malloc_trim(0);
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
        Reader reader{*this, scratch, job, missing, PendingImports(job, scratch, behind.fromFile()), {}, 0, {}, {}};
        reader.read(range, behind);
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
