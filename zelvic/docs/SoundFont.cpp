// The SoundFont sound item and the reading of its samples into waves.
#include "zelvic/docs/SoundFont.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "mvlib/ByteReader.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "zelvic/model/Bank.h"

namespace ZV {

struct SampleFill::Impl {
    struct Job {
        float* out;
        std::uint64_t position;  // of the first sample in the file
        std::uint32_t frames;
        std::size_t wave;  // in names
    };

    std::u16string path;
    std::vector<Job> jobs;
    std::vector<std::u16string> names;
    // Set up by the workers before they write them.
    std::unique_ptr<MvPlug::SampleArena> arena;
    std::atomic<bool> stop{false};
    unsigned threads = 1;
    std::vector<std::size_t> bounds;  // the first job of each worker's stretch, and the end
    std::vector<std::exception_ptr> failures;  // by stretch
    std::vector<std::thread> workers;
    bool atImport = true;
    bool imported = false;
    bool started = false;

    // A stretch of the jobs in the order of the file, so that the reading
    // runs forward, and a part of the arena's pages.
    void run(unsigned part) {
        const auto parts = unsigned(bounds.size() - 1);
        try {
            try {
                const auto native = MvLib::FS::toNative(path);
                if (!native) throw std::runtime_error("Cannot open file: " + MvLib::toUtf8(path));
                const Sys::Os::Fd in(::open(native->c_str(), O_RDONLY | O_CLOEXEC));
                if (!in) throw std::runtime_error("Cannot open file: " + MvLib::toUtf8(path));
                std::vector<std::uint8_t> buffer;
                // Each job's pages are set up just before it writes them: set
                // up a whole part ahead, the cleared pages had left the cache
                // before they were written, and clearing took twice as long.
                const void* ready = nullptr;
                for (std::size_t i = bounds[part]; i < bounds[part + 1]; ++i) {
                    const Job& j = jobs[i];
                    if (stop.load(std::memory_order_relaxed)) return;
                    constexpr std::uint32_t guard = MvPlug::SampleBuffer::GuardFrames;
                    const void* start = j.out - guard;
                    const void* end = j.out + j.frames + guard;
                    if (arena && std::less<>()(ready, end))
                        ready = arena->populateSpan(std::max(start, ready, std::less<>()), end);
                    try {
                        SoundFont::Impl::readSamples(in.get(), j.position, j.frames, j.out, buffer);
                    } catch (const std::exception&) {
                        std::throw_with_nested(std::runtime_error("Could not load wave data for " +
                                                                  MvLib::toUtf8(names[j.wave])));
                    }
                }
            } catch (const std::exception&) {
                std::throw_with_nested(std::runtime_error("Could not load " + MvLib::toUtf8(path)));
            }
        } catch (...) {
            failures[part] = std::current_exception();
        }
        // Pages no job wrote, such as guards between two workers' stretches,
        // are set up all the same, so that no render faults them in.
        if (arena) arena->populate(part, parts);
    }

    void start() {
        if (started || !imported) return;
        started = true;
        if (jobs.empty()) return;
        std::stable_sort(jobs.begin(), jobs.end(),
                         [](const Job& a, const Job& b) { return a.position < b.position; });
        // Stretches of about the same number of frames.
        std::uint64_t total = 0;
        for (const Job& j : jobs) total += j.frames;
        const auto parts = unsigned(std::min<std::size_t>(std::max(threads, 1u), jobs.size()));
        bounds.assign(1, 0);
        std::uint64_t done = 0;
        for (std::size_t i = 0; i < jobs.size() && bounds.size() < parts; ++i) {
            done += jobs[i].frames;
            if (done * parts >= total * bounds.size()) bounds.push_back(i + 1);
        }
        bounds.push_back(jobs.size());
        failures.assign(bounds.size() - 1, nullptr);
        unsigned part = 0;
        try {
            for (; part + 1 < bounds.size(); ++part) workers.emplace_back([this, part] { run(part); });
        } catch (const std::system_error&) {
            for (; part + 1 < bounds.size(); ++part) run(part);  // no thread to be had: read them here
        }
    }

    void join() {
        for (std::thread& w : workers) w.join();
        workers.clear();
    }
};

SampleFill::SampleFill(Start start, unsigned threads) : impl_(std::make_unique<Impl>()) {
    impl_->atImport = start == Start::AtImport;
    impl_->threads = threads;
}

SampleFill::~SampleFill() {
    impl_->stop = true;
    impl_->join();
}

void SampleFill::start() {
    impl_->start();
}

void SampleFill::finish() {
    impl_->start();
    impl_->join();
    // The stretches follow the file: the first failure is where a single
    // reader would have stopped.
    for (std::exception_ptr& f : impl_->failures)
        if (f) std::rethrow_exception(std::exchange(f, nullptr));
}

SoundFont::SoundFont(const std::u16string& path, ProcessCallbacks& progress)
    : MvPlug::SoundItem(path, 0, 0), impl_(std::make_shared<Impl>(path, progress)) {}

SoundFont::~SoundFont() = default;

std::size_t SoundFont::memUsage() const {
    return sizeof(*this) + impl_->presetData.size();
}

const std::vector<SoundFont::WaveRecord>& SoundFont::samples() const {
    return impl_->waves;
}

const std::vector<SoundFont::PresetEntry>& SoundFont::presets() const {
    return impl_->presets;
}

MvPlug::Wave* SoundFont::loadSample(const WaveRecord& record, Bank* bank, ProcessCallbacks* progress) {
    try {
        Impl::LoadContext c = impl_->makeContext(bank, progress);
        return impl_->makeWave(record, c);
    } catch (const std::exception&) {
        std::throw_with_nested(
            std::runtime_error("Could not load " + MvLib::toUtf8(path()) + "#" + MvLib::toUtf8(record.name)));
    }
}

Program* SoundFont::loadPreset(const PresetEntry& preset, Bank* bank, ProcessCallbacks* progress) {
    try {
        Impl::LoadContext c = impl_->makeContext(bank, progress);
        return impl_->makeProgram(preset, c);
    } catch (const std::exception&) {
        std::throw_with_nested(
            std::runtime_error("Could not load " + MvLib::toUtf8(path()) + "#" + MvLib::toUtf8(preset.name)));
    }
}

void SoundFont::import(Bank& bank, ProcessCallbacks* progress, BankImporter* importer, SampleFill* fill) {
    try {
        Impl::LoadContext c = impl_->makeContext(&bank, progress);
        if (fill) {
            if (fill->impl_->imported) throw std::logic_error("One import per sample fill");
            fill->impl_->path = path();
            c.fill = fill->impl_.get();
        }
        impl_->loadAll(c, importer);
        if (fill) {
            fill->impl_->imported = true;
            if (fill->impl_->atImport) fill->impl_->start();
        }
        if (importer) return;
        auto perf = MvLib::makeRef<Performance>(name);
        if (!impl_->presets.empty()) {
            // A slot on every channel, as a General MIDI player starts: the
            // first preset everywhere, the first drum kit on channel 10. One
            // slot on channel 1 alone silenced the other channels of a MIDI
            // file whenever this performance was selected.
            const std::size_t from = bank.programs().size() - impl_->presets.size();
            Program* first = bank.programs()[from].get();
            Program* drums = first;
            for (std::size_t i = from; i < bank.programs().size(); ++i)
                if (bank.programs()[i]->midiProgram >= 128 * 128) {
                    drums = bank.programs()[i].get();
                    break;
                }
            for (std::uint8_t ch = 0; ch < 16; ++ch)
                perf->addSlot(MvLib::makeRef<ProgramSlot>(ch, ch == 9 ? drums : first, 0).get());
        }
        bank.addPerformance(perf.get());
    } catch (const std::exception&) {
        std::throw_with_nested(std::runtime_error("Could not load " + MvLib::toUtf8(path())));
    }
}

SoundFont::Impl::LoadContext SoundFont::Impl::makeContext(Bank* bank, ProcessCallbacks* progress) const {
    LoadContext c{bank, {}, progress, {}, {}, nullptr};
    c.waves.resize(sampleHeaderCount());
    // Once, not for every sample: a font's thousand waves each looking through
    // all the others made the import quadratic.
    for (const auto& w : bank->waves())
        if (MvPlug::ImportBank::sameFile(dynamic_cast<const MvPlug::ImportBank*>(w->container.get()),
                                         importBank.get()))
            c.existing.emplace(w->containerIndex, w.get());
    return c;
}

void SoundFont::Impl::loadAll(LoadContext& c, BankImporter* importer) {
    // Room for every wave whose data are there (the others fail before they
    // take any); what is never taken is never touched.
    std::uint64_t room = 0;
    for (const WaveRecord& r : waves) {
        if (r.first >= sampleHeaderCount()) continue;
        const SampleHeader h = sampleHeader(r.first);
        if ((std::uint64_t(h.start) + h.frames()) * 2 <= sampleBytes)
            room += MvPlug::SampleArena::footprint(h.frames(), r.channels);
    }
    // With a fill, the pages wait for its worker, which writes them.
    auto arena = std::make_unique<MvPlug::SampleArena>(
        room, c.fill ? MvPlug::SampleArena::Pages::WhenAsked : MvPlug::SampleArena::Pages::AsCut);
    c.arena = arena.get();
    for (const WaveRecord& r : waves) {
        if (!importer) {
            makeWave(r, c);
            continue;
        }
        MvLib::SharedRef<MvPlug::Wave>* slot = nullptr;
        if (importer->accept(r.first, r, slot)) {
            MvPlug::Wave* w = makeWave(r, c);
            if (slot) *slot = w;
        }
    }
    c.arena = nullptr;
    if (c.fill) c.fill->arena = std::move(arena);
    if (importer) return;
    for (const PresetEntry& p : presets) makeProgram(p, c);
}

void SoundFont::Impl::readSamples(int fd, std::uint64_t position, std::uint32_t frames, float* out,
                                  std::vector<std::uint8_t>& buffer) {
    // A piece at a time, so that the bytes are still in cache when converted.
    constexpr std::uint32_t Piece = 32768;
    buffer.resize(std::size_t(std::min(frames, Piece)) * 2);
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(frames - done, Piece);
        const std::uint64_t bytes = std::uint64_t(n) * 2;
        const std::uint64_t at = position + std::uint64_t(done) * 2;
        const std::int64_t got = Sys::Os::readAt(fd, buffer.data(), bytes, at);
        // The file may have been cut short or gone bad since it was opened.
        if (got < 0) throw std::runtime_error("Could not read byte " + std::to_string(at) + " of the file");
        if (got != std::int64_t(bytes))
            throw std::runtime_error("The file ends at byte " + std::to_string(at + std::uint64_t(got)) +
                                     ", inside its sample data");
        MvPlug::SampleBuffer::s16LEToFloat(buffer.data(), n, out + done);
        done += n;
    }
}

void SoundFont::Impl::addLoop(MvPlug::Wave& wave, const SampleHeader& h) const {
    if (h.loopStart == h.loopEnd) return;
    // A loop outside its sample (or turned round) would play bytes that are
    // not the sample's: it is dropped.
    if (h.loopStart < h.start || h.loopEnd > h.end || h.loopStart > h.loopEnd) return;
    char name[10];
    MvPlug::formatLoopName(name, "%d", int(wave.loops.size() + 1));
    wave.loops.emplace_back(std::string_view(name), h.loopStart - h.start, h.loopEnd - h.start,
                            MvPlug::Loop::Forward);
}

MvPlug::Wave* SoundFont::Impl::makeWave(const WaveRecord& r, LoadContext& c) {
    const std::uint16_t f = r.first;
    if (f < c.waves.size() && c.waves[f]) return c.waves[f].get();

    MvPlug::Wave* found = nullptr;
    for (auto [it, last] = c.existing.equal_range(f); it != last; ++it) {
        if (it->second->name == r.name) {
            found = it->second;
            break;
        }
    }
    if (found) {
        c.waves[f] = found;
    } else {
        if (c.progress) c.progress->progress(std::u16string(MvLib::FS::stemOf(path)), r.name);
        if (f >= sampleHeaderCount())
            throw std::out_of_range("sample " + std::to_string(f) + " lies past " + tables[Shdr].name() +
                                    " (of " + std::to_string(sampleHeaderCount()) + ")");
        const SampleHeader h = sampleHeader(f);
        try {
            const std::uint32_t n = h.frames();
            // The whole sample must lie in the sample data that are present
            // before anything is allocated for it.
            auto check = [&](const SampleHeader& s) {
                if (s.end < s.start)
                    throw std::runtime_error("its sample header ends at frame " + std::to_string(s.end) +
                                             ", before its start at " + std::to_string(s.start));
                if ((std::uint64_t(s.start) + n) * 2 > sampleBytes)
                    throw std::out_of_range("its frames " + std::to_string(s.start) + " to " +
                                            std::to_string(std::uint64_t(s.start) + n) +
                                            " lie past the 'smpl' chunk's " +
                                            std::to_string(sampleBytes / 2));
            };
            check(h);
            const SampleHeader h2 = r.channels == 2 ? sampleHeader(r.second) : h;
            if (r.channels == 2) check(h2);
            MvPlug::SampleBuffer buffer = c.arena ? c.arena->make(n, r.channels) : MvPlug::SampleBuffer(n, r.channels);
            if (c.fill && n) c.fill->names.push_back(r.name);
            for (std::uint8_t ch = 0; ch < r.channels; ++ch) {
                const SampleHeader& s = ch == 0 ? h : h2;
                const std::uint64_t at = samplePosition + std::uint64_t(s.start) * 2;
                if (!c.fill)
                    readSamples(sampleFile.get(), at, n, buffer.sampleAt(ch, 0), c.buffer);
                else if (n)
                    c.fill->jobs.push_back({buffer.sampleAt(ch, 0), at, n, c.fill->names.size() - 1});
            }
            auto wave = MvLib::makeRef<MvPlug::Wave>(
                std::move(buffer), h.sampleRate, 16, MvPlug::Wave::SignedInt, MvPlug::Wave::TagUnknown,
                h.originalPitch, h.pitchCorrection, 0.0f,
                MvLib::SharedRef<MvLib::RefCounted>(importBank.get()), std::int32_t(f));
            c.waves[f] = wave;
            wave->name = r.name;
            addLoop(*wave, h);
            // The right channel's loop counts as its own only where it lies
            // elsewhere in the sample: the two headers start apart in the data.
            if (r.channels == 2 && h2.loopStart != h2.loopEnd &&
                (std::int64_t(h2.loopStart) - h2.start != std::int64_t(h.loopStart) - h.start ||
                 std::int64_t(h2.loopEnd) - h2.start != std::int64_t(h.loopEnd) - h.start))
                addLoop(*wave, h2);
            wave->savedInfo = *wave;
            c.bank->addWave(wave.get());
        } catch (const std::exception&) {
            std::throw_with_nested(
                std::runtime_error("Could not load wave data for " + MvLib::toUtf8(r.name)));
        }
        if (c.progress) c.progress->finished();
    }
    if (r.channels == 2 && r.second < c.waves.size()) c.waves[r.second] = c.waves[f];
    return c.waves[f].get();
}

}  // namespace ZV
