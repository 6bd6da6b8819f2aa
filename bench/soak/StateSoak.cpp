// A host's load on a plug-in's state paths, as a sequencer puts it: a
// real-time audio thread calling process at block rate with held notes, a
// thread saving the state, one polling names at 50 Hz, and restores.
// Counts silent blocks (all outputs zero while notes are held) and reports
// the process's resident memory after each restore, taken as the restore
// returns, before the next save, and less the soak's own call logs.
//
//   state-soak PLUGIN.so [--state FILE] [--seconds S] [--block N]
//              [--save-every S] [--poll-hz H] [--restore-every S] [--restores N]
//              [--program P] [--change-every B] [--each] [--edit-hz H]
//              [--editor] [--idle-hz H] [--restore-saves] [--show-restores]
//              [--trace-allocs]
//
// --change-every B sends a program change on channel 1 every B blocks, to
// the next program each time. --restores N with --restore-every 0 runs N
// restores back to back. Without --state, restores take the state the
// plug-in gave at start; with --restore-saves, each restore takes the
// latest save, as a host's undo or project reload does. --each prints the
// resident memory and the heap's figures after every restore: what the
// allocator has handed out against what it holds free.
//
// Every host call of the other threads is timed; a silent block is shown
// with the calls in flight while it ran, so that the holder of the engine
// mutex is named (with --show-restores, those of restores too). The
// plug-in's allocations and frees inside the audio thread's calls are
// counted (the soak's malloc comes first), and so is the longest of those
// calls. --edit-hz edits as a host's generic editor does
// (parameter writes, a program renamed, every tenth time another program
// chosen); --editor opens the plug-in's editor in a window of the soak's own
// (an X display is needed: xvfb-run) and idles it at --idle-hz (50 unless
// told).
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sys/vst2/Vst2.h"

// Allocations made while the calling thread is inside a plug-in call of the
// audio thread.
namespace {
thread_local bool t_counting = false;
std::atomic<long> g_audioAllocs{0}, g_audioFrees{0};
// With --trace-allocs, the call stacks of the first few (printed at the end).
bool g_traceAllocs = false;
constexpr int kTraced = 8, kFrames = 24;
void* g_stacks[kTraced][kFrames];
int g_depths[kTraced];
std::atomic<int> g_traced{0};

[[maybe_unused]] void countAlloc() {
    const long n = g_audioAllocs.fetch_add(1, std::memory_order_relaxed);
    if (!g_traceAllocs || n >= kTraced) return;
    t_counting = false;
    g_depths[n] = backtrace(g_stacks[n], kFrames);
    g_traced.fetch_add(1);
    t_counting = true;
}
}  // namespace

// A sanitizer's allocator owns malloc and free: the libc ones beside it
// freed what it had allocated, and the soak died in free.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAllocsCounted = false;
#else
constexpr bool kAllocsCounted = true;
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* malloc(std::size_t n) {
    if (t_counting) countAlloc();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    if (t_counting) countAlloc();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    if (t_counting) countAlloc();
    return __libc_realloc(p, n);
}
void free(void* p) {
    if (p && t_counting) g_audioFrees.fetch_add(1, std::memory_order_relaxed);
    __libc_free(p);
}
}
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kRate = 44100.0;

int g_block = 256;
vst2::VstTimeInfo g_time{};

intptr_t hostCallback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
        case vst2::audioMasterVersion:
            return 2400;
        case vst2::audioMasterGetSampleRate:
            return intptr_t(kRate);
        case vst2::audioMasterGetBlockSize:
            return g_block;
        case vst2::audioMasterGetTime:
            return reinterpret_cast<intptr_t>(&g_time);
        default:
            return 0;
    }
}

double rssMiB() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Options {
    std::string plugin, state;
    double seconds = 60, saveEvery = 0.5, pollHz = 50, restoreEvery = 30;
    int restores = -1, program = 19, changeEvery = 0;
    double editHz = 0, idleHz = 50;
    bool each = false, editor = false, showRestores = false, restoreSaves = false;
};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// One thread's host calls: written by that thread only, read after it ended.
struct CallLog {
    struct Call {
        const char* what;
        int64_t start, end;
    };
    explicit CallLog(const char* thread) : thread(thread) { calls.reserve(1 << 20); }
    template <typename F>
    intptr_t timed(const char* what, F&& f) {
        const int64_t start = nowNs();
        const intptr_t r = f();
        if (calls.size() < calls.capacity()) {
            calls.push_back({what, start, nowNs()});
            used.store(calls.size(), std::memory_order_relaxed);
        }
        return r;
    }
    // The pages the log has filled so far, which the resident size counts.
    double mib() const {
        return double(used.load(std::memory_order_relaxed) * sizeof(Call)) / (1024.0 * 1024.0);
    }
    const char* thread;
    std::vector<Call> calls;
    std::atomic<std::size_t> used{0};
};

struct Events {
    std::vector<vst2::VstMidiEvent> midi;
    std::vector<uint8_t> block;
    void add(int status, int d1, int d2) {
        vst2::VstMidiEvent e{};
        e.type = vst2::kVstMidiType;
        e.byteSize = sizeof e;
        e.midiData[0] = char(status);
        e.midiData[1] = char(d1);
        e.midiData[2] = char(d2);
        midi.push_back(e);
    }
    vst2::VstEvents* list() {
        block.assign(sizeof(vst2::VstEvents) + sizeof(void*) * midi.size(), 0);
        auto* l = reinterpret_cast<vst2::VstEvents*>(block.data());
        l->numEvents = int32_t(midi.size());
        for (std::size_t i = 0; i < midi.size(); ++i)
            l->events[i] = reinterpret_cast<vst2::VstEvent*>(&midi[i]);
        return l;
    }
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "state-soak: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--state")
            o.state = next();
        else if (a == "--seconds")
            o.seconds = std::atof(next());
        else if (a == "--block")
            g_block = std::atoi(next());
        else if (a == "--save-every")
            o.saveEvery = std::atof(next());
        else if (a == "--poll-hz")
            o.pollHz = std::atof(next());
        else if (a == "--restore-every")
            o.restoreEvery = std::atof(next());
        else if (a == "--restores")
            o.restores = std::atoi(next());
        else if (a == "--program")
            o.program = std::atoi(next());
        else if (a == "--change-every")
            o.changeEvery = std::atoi(next());
        else if (a == "--each")
            o.each = true;
        else if (a == "--edit-hz")
            o.editHz = std::atof(next());
        else if (a == "--editor")
            o.editor = true;
        else if (a == "--idle-hz")
            o.idleHz = std::atof(next());
        else if (a == "--restore-saves")
            o.restoreSaves = true;
        else if (a == "--show-restores")
            o.showRestores = true;
        else if (a == "--trace-allocs")
            g_traceAllocs = true;
        else if (o.plugin.empty())
            o.plugin = a;
        else {
            std::fprintf(stderr, "state-soak: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (o.plugin.empty() || g_block <= 0) {
        std::fprintf(stderr, "usage: state-soak PLUGIN.so [--state FILE] [--seconds S] ...\n");
        return 2;
    }
    std::vector<uint8_t> state;
    if (!o.state.empty()) {
        std::ifstream f(o.state, std::ios::binary);
        state.assign(std::istreambuf_iterator<char>(f), {});
        if (state.empty()) {
            std::fprintf(stderr, "state-soak: cannot read %s\n", o.state.c_str());
            return 1;
        }
    }
    if (g_traceAllocs) {
        // The unwinder is loaded here, not inside the first traced call.
        void* warm[2];
        backtrace(warm, 2);
    }
    void* lib = dlopen(o.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "state-soak: %s\n", dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<vst2::EntryProc>(dlsym(lib, "VSTPluginMain"));
    vst2::AEffect* e = entry ? entry(hostCallback) : nullptr;
    if (!e) {
        std::fprintf(stderr, "state-soak: no effect from %s\n", o.plugin.c_str());
        return 1;
    }
    auto call = [e](int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
        return e->dispatcher(e, op, index, value, ptr, opt);
    };
    g_time.sampleRate = kRate;
    g_time.tempo = 120;
    g_time.timeSigNumerator = g_time.timeSigDenominator = 4;
    g_time.flags = vst2::kVstTransportPlaying | vst2::kVstTempoValid | vst2::kVstPpqPosValid;
    call(vst2::effOpen);
    call(vst2::effSetSampleRate, 0, 0, nullptr, float(kRate));
    call(vst2::effSetBlockSize, 0, g_block);
    if (!state.empty() && call(vst2::effSetChunk, 0, intptr_t(state.size()), state.data()) != 1) {
        std::fprintf(stderr, "state-soak: the plug-in refused %s\n", o.state.c_str());
        return 1;
    }
    if (state.empty() && o.restoreEvery > 0 && o.restoreEvery < o.seconds) {
        // No state given: the plug-in's own restores into it.
        void* data = nullptr;
        const intptr_t n = call(vst2::effGetChunk, 0, 0, &data);
        if (n > 0 && data) state.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
    }
    call(vst2::effMainsChanged, 0, 1);
    const double rssStart = rssMiB();

    std::atomic<bool> stop{false}, retrigger{true};
    std::atomic<long> blocks{0}, silent{0}, late{0}, saves{0}, polls{0};
    std::atomic<int> restoring{0};
    std::mutex stateCalls;
    std::vector<uint8_t> lastSave;  // under stateCalls
    std::atomic<long> silentInRestore{0}, silentThisRestore{0}, edits{0};
    std::atomic<int64_t> longestProcessNs{0};
    long longestSilentRun = 0;
    struct Silent {
        int64_t start, end;
        bool restoring;
    };
    std::vector<Silent> silentBlocks;
    silentBlocks.reserve(1 << 16);
    CallLog saveLog("saver"), pollLog("poller"), restoreLog("restorer"), idleLog("ui");
    const int64_t soakStartNs = nowNs();

    std::thread audio([&] {
        sched_param sp{};
        sp.sched_priority = 70;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
        const int outs = e->numOutputs > 0 ? e->numOutputs : 2, ins = e->numInputs;
        const std::vector<float> one(static_cast<std::size_t>(g_block));
        std::vector<std::vector<float>> ob(static_cast<std::size_t>(outs), one);
        std::vector<std::vector<float>> ib(static_cast<std::size_t>(ins > 0 ? ins : 1), one);
        std::vector<float*> op, ip;
        for (auto& b : ob) op.push_back(b.data());
        for (auto& b : ib) ip.push_back(b.data());
        // Held chords on two channels; an effect gets a steady tone in.
        // A silent block sends the chord again (a restore ends the voices),
        // so a restore costs the one block it is swapped in at least.
        Events on;
        on.add(0xC0, o.program, 0);
        on.add(0xC1, 48, 0);
        for (int k : {48, 55, 60, 64}) on.add(0x80, k, 0), on.add(0x90, k, 90);
        for (int k : {43, 67}) on.add(0x81, k, 0), on.add(0x91, k, 90);
        on.list();
        const auto period = std::chrono::duration<double>(g_block / kRate);
        auto next = Clock::now();
        Events change;
        change.add(0xC0, 0, 0);
        vst2::VstEvents* changeList = change.list();
        long phase = 0, count = 0, silentRun = 0, changes = 0;
        const long warmup = long(0.5 * kRate / g_block);
        while (!stop.load(std::memory_order_relaxed)) {
            if (retrigger.exchange(false)) {
                vst2::VstEvents* list = on.list();
                t_counting = true;
                call(vst2::effProcessEvents, 0, 0, list);
                t_counting = false;
            } else if (o.changeEvery > 0 && count % o.changeEvery == 0) {
                // A song's program changes: the next program each time.
                change.midi[0].midiData[1] = char(++changes % 128);
                t_counting = true;
                call(vst2::effProcessEvents, 0, 0, changeList);
                t_counting = false;
            }
            for (int c = 0; c < ins; ++c)
                for (int i = 0; i < g_block; ++i)
                    ib[std::size_t(c)][std::size_t(i)] =
                        0.25f * float(std::sin(2 * M_PI * 220.0 * double(phase + i) / kRate));
            phase += g_block;
            const auto start = Clock::now();
            const int64_t startNs = nowNs();
            t_counting = true;
            e->processReplacing(e, ip.data(), op.data(), g_block);
            t_counting = false;
            const int64_t endNs = nowNs();
            if (endNs - startNs > longestProcessNs.load(std::memory_order_relaxed))
                longestProcessNs.store(endNs - startNs, std::memory_order_relaxed);
            if (Clock::now() - start > period) late.fetch_add(1);
            g_time.samplePos += g_block;
            g_time.ppqPos += g_block / kRate * 2.0;
            bool any = false;
            for (auto& b : ob)
                for (float v : b) any = any || v != 0.0f;
            // The first half second lets the attack start.
            if (++count > warmup && !any) {
                silent.fetch_add(1);
                const bool inRestore = restoring.load() != 0;
                if (inRestore) silentInRestore.fetch_add(1), silentThisRestore.fetch_add(1);
                longestSilentRun = std::max(longestSilentRun, ++silentRun);
                if (silentBlocks.size() < silentBlocks.capacity())
                    silentBlocks.push_back({startNs, endNs, inRestore});
                retrigger.store(true);
            } else {
                silentRun = 0;
            }
            blocks.fetch_add(1);
            next += std::chrono::duration_cast<Clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    });
    std::thread saver([&] {
        if (o.saveEvery <= 0) return;
        auto next = Clock::now();
        while (!stop.load()) {
            {
                // The chunk given stays valid only until the next state call:
                // a host makes its saves and restores one at a time.
                std::lock_guard<std::mutex> lock(stateCalls);
                void* data = nullptr;
                const intptr_t n =
                    saveLog.timed("effGetChunk", [&] { return call(vst2::effGetChunk, 0, 0, &data); });
                if (n > 0 && data) {
                    std::vector<uint8_t> copy(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
                    if (o.restoreSaves) lastSave.swap(copy);
                    saves.fetch_add(1);
                }
            }
            next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.saveEvery));
            std::this_thread::sleep_until(next);
        }
    });
    std::thread poller([&] {
        if (o.pollHz <= 0) return;
        auto next = Clock::now();
        char text[256];
        while (!stop.load()) {
            pollLog.timed("effGetProgram", [&] { return call(vst2::effGetProgram); });
            pollLog.timed("effGetProgramNameIndexed",
                          [&] { return call(vst2::effGetProgramNameIndexed, 0, 0, text); });
            pollLog.timed("effGetProgramName", [&] { return call(vst2::effGetProgramName, 0, 0, text); });
            pollLog.timed("effHasMidiProgramsChanged",
                          [&] { return call(vst2::effHasMidiProgramsChanged, 0); });
            // What a host's MIDI program and drum-name views ask for.
            vst2::MidiProgramName current{};
            pollLog.timed("effGetCurrentMidiProgram",
                          [&] { return call(vst2::effGetCurrentMidiProgram, 0, 0, &current); });
            vst2::MidiKeyName key{};
            key.thisProgramIndex = current.thisProgramIndex;
            key.thisKeyNumber = 36 + int32_t(polls.load() % 48);
            pollLog.timed("effGetMidiKeyName", [&] { return call(vst2::effGetMidiKeyName, 9, 0, &key); });
            polls.fetch_add(1);
            next +=
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.pollHz));
            std::this_thread::sleep_until(next);
        }
    });

    // The editor in a window of ours, idled on its own thread as a host's UI thread does.
    std::thread ui([&] {
        if (!o.editor) return;
        XInitThreads();
        Display* d = XOpenDisplay(nullptr);
        if (!d) {
            std::fprintf(stderr, "state-soak: no X display for --editor\n");
            return;
        }
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1000, 700, 0, 0, 0);
        XMapWindow(d, w);
        XFlush(d);
        call(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(w));
        auto next = Clock::now();
        while (!stop.load()) {
            while (XPending(d)) {
                XEvent ev;
                XNextEvent(d, &ev);
            }
            idleLog.timed("effEditIdle", [&] { return call(vst2::effEditIdle); });
            next +=
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.idleHz));
            std::this_thread::sleep_until(next);
        }
        call(vst2::effEditClose);
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    });
    CallLog editLog("editor");
    std::thread editor([&] {
        if (o.editHz <= 0) return;
        auto next = Clock::now();
        char name[vst2::kVstMaxProgNameLen + 1];
        for (long i = 0; !stop.load(); ++i) {
            editLog.timed("effSetParameter", [&] {
                e->setParameter(e, int32_t(i % 128), float(i % 100) / 100.0f);
                return intptr_t(0);
            });
            const intptr_t program = call(vst2::effGetProgram);
            std::snprintf(name, sizeof name, "Edited %ld", i % 1000);
            editLog.timed("effSetProgramName", [&] { return call(vst2::effSetProgramName, 0, 0, name); });
            if (i % 10 == 9) {
                const intptr_t n = e->numPrograms;
                if (n > 1)
                    editLog.timed("effSetProgram",
                                  [&] { return call(vst2::effSetProgram, 0, (program + 1) % n); });
            }
            edits.fetch_add(1);
            next +=
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.editHz));
            std::this_thread::sleep_until(next);
        }
    });

    // Restores on this thread: the state read at start, again and again.
    std::vector<long> silentPerRestore;
    std::vector<double> rss;
    int restores = 0;
    double worstRestore = 0;
    const auto begin = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - begin).count(); };
    std::this_thread::sleep_for(std::chrono::seconds(1));
    while (true) {
        if (o.restores >= 0 ? restores >= o.restores : elapsed() >= o.seconds) break;
        if (o.restoreEvery > 0) {
            const double due = (restores + 1) * o.restoreEvery;
            if (o.restores < 0 && due >= o.seconds) {
                std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds - elapsed()));
                break;
            }
            const double wait = due - elapsed();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
        if (state.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        silentThisRestore.store(0);
        restoring.store(1);
        const auto t0 = Clock::now();
        intptr_t ok;
        double resident;
        {
            std::lock_guard<std::mutex> lock(stateCalls);
            if (o.restoreSaves && !lastSave.empty()) state = lastSave;
            ok = restoreLog.timed("effSetChunk", [&] {
                return call(vst2::effSetChunk, 0, intptr_t(state.size()), state.data());
            });
            // Taken before the next save: a save holds its chunk until the
            // next state call, and the host its copy while it makes it. The
            // soak's own logs grow with the calls and are left out.
            resident = rssMiB() - (saveLog.mib() + pollLog.mib() + restoreLog.mib() + idleLog.mib());
        }
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        // Blocks the swap and the new notes' start still reach.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        restoring.store(0);
        silentPerRestore.push_back(silentThisRestore.load());
        if (ok != 1) std::fprintf(stderr, "state-soak: restore %d refused\n", restores + 1);
        worstRestore = std::max(worstRestore, took);
        ++restores;
        rss.push_back(resident);
        if (o.each) {
            // Over all arenas: in use by the program, free but kept by the
            // allocator, and the blocks it mapped singly.
            const struct mallinfo2 m = mallinfo2();
            constexpr double MiB = 1024.0 * 1024.0;
            std::printf(
                "restore %d  rss %.1f MiB  heap in use %.1f  free held %.1f  mapped %.1f  arena %.1f\n",
                restores, rss.back(), double(m.uordblks) / MiB, double(m.fordblks) / MiB,
                double(m.hblkhd) / MiB, double(m.arena) / MiB);
            std::fflush(stdout);
        }
    }
    stop.store(true);
    audio.join();
    saver.join();
    poller.join();
    ui.join();
    editor.join();
    call(vst2::effMainsChanged, 0, 0);
    const double rssEnd = rssMiB();
    call(vst2::effClose);

    std::printf("plugin %s\n", o.plugin.c_str());
    std::printf("seconds %.1f  block %d  blocks %ld  late %ld\n", elapsed(), g_block, blocks.load(),
                late.load());
    std::printf("saves %ld  polls %ld  restores %d (longest setChunk %.1f ms)\n", saves.load(), polls.load(),
                restores, worstRestore * 1000.0);
    std::printf("silent blocks %ld (%ld of them during a restore or the 100 ms after it)\n", silent.load(),
                silentInRestore.load());
    if (!silentPerRestore.empty()) {
        long most = 0, over1 = 0;
        for (long n : silentPerRestore) most = std::max(most, n), over1 += n > 1;
        std::printf("silent blocks per restore: most %ld, restores with more than one %ld of %zu\n", most,
                    over1, silentPerRestore.size());
        // How many restores silenced 0, 1, 2 ... blocks.
        std::vector<long> counts(std::size_t(most) + 1, 0);
        for (long n : silentPerRestore) ++counts[std::size_t(n)];
        std::printf("restores by silent blocks:");
        for (std::size_t n = 0; n < counts.size(); ++n) std::printf(" %zu:%ld", n, counts[n]);
        std::printf("\n");
    }
    std::printf("longest run of silent blocks %ld; longest process call %.3f ms (a block is %.3f ms)\n",
                longestSilentRun, double(longestProcessNs.load()) / 1e6, 1e3 * g_block / kRate);
    if (kAllocsCounted)
        std::printf("audio thread inside the plug-in: %ld allocations, %ld frees\n", g_audioAllocs.load(),
                    g_audioFrees.load());
    else
        std::printf("audio thread inside the plug-in: allocations not counted under a sanitizer\n");
    if (o.editHz > 0) std::printf("edits %ld\n", edits.load());
    for (int i = 0; i < g_traced.load() && i < kTraced; ++i) {
        std::printf("allocation %d on the audio thread:\n", i + 1);
        std::fflush(stdout);
        backtrace_symbols_fd(g_stacks[i], g_depths[i], 1);
    }
    std::printf("rss MiB (after restores: less the soak's call logs): start %.1f", rssStart);
    if (!rss.empty())
        std::printf("  after restore 1 %.1f  after restore %zu %.1f", rss.front(), rss.size(), rss.back());
    std::printf("  end %.1f\n", rssEnd);
    if (rss.size() > 2) {
        std::printf("rss MiB every %zu restores:", (rss.size() + 9) / 10);
        for (std::size_t i = 0; i < rss.size(); i += (rss.size() + 9) / 10) std::printf(" %.1f", rss[i]);
        std::printf("\n");
    }
    // The calls that were in flight during each silent block outside restores,
    // and the longest of each kind.
    const CallLog* logs[] = {&saveLog, &pollLog, &restoreLog, &editLog, &idleLog};
    const int64_t periodNs = int64_t(1e9 * g_block / kRate);
    for (const CallLog* log : logs) {
        struct Longest {
            const char* what;
            int64_t ns;
            long count, overPeriod;
        };
        std::vector<Longest> longest;
        for (const auto& c : log->calls) {
            auto it = std::find_if(longest.begin(), longest.end(),
                                   [&](const Longest& l) { return l.what == c.what; });
            if (it == longest.end()) it = longest.insert(longest.end(), {c.what, 0, 0, 0});
            it->ns = std::max(it->ns, c.end - c.start);
            ++it->count;
            if (c.end - c.start > periodNs) ++it->overPeriod;
        }
        for (const auto& l : longest)
            std::printf("%s %s: %ld calls, longest %.2f ms, %ld longer than a block\n", log->thread, l.what,
                        l.count, double(l.ns) / 1e6, l.overPeriod);
    }
    for (const Silent& b : silentBlocks) {
        if (b.restoring && !o.showRestores) continue;
        std::printf("silent block at %.3f s:", double(b.start - soakStartNs) / 1e9);
        bool any = false;
        for (const CallLog* log : logs)
            for (const auto& c : log->calls)
                // A call that ended shortly before the block may have left a waiter behind.
                if (c.start <= b.end && c.end + periodNs >= b.start) {
                    std::printf(" [%s %s %.2f ms, from %+.2f ms]", log->thread, c.what,
                                double(c.end - c.start) / 1e6, double(c.start - b.start) / 1e6);
                    any = true;
                }
        std::printf(any ? "\n" : " no host call in flight\n");
    }
    return 0;
}
