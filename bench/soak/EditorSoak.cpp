// A host's threads around a plug-in's editor, as a sequencer drives them: a
// real-time audio thread playing MIDI (notes, controllers, program changes)
// and automating every host parameter between blocks, a thread saving the
// state every second and restoring one every five, and the user-interface
// thread opening the editor in an X window for 4 to 10 s, calling
// effEditIdle at 40 Hz while it is open, and closing it again. Run it under
// Xvfb; with ThreadSanitizer builds of the soak and the plug-in, the
// checker's reports are what it is for. At the end it prints the counts and
// the effEditIdle times (p50, p99, longest). With --state the plug-in
// starts from that state chunk (a General MIDI SoundFont's, a bank of
// performances), restored before the threads start; --saves 0 leaves out
// the saving and restoring thread, so that what is counted is the editor
// beside the audio thread alone.
//
// With --reopen N it plays, beside the audio thread and without the saving
// thread, N rounds of a user's and a host's steps instead: open the editor,
// restore the state --chunk names on the editor's thread, close, save, open
// again, save, close. It prints how many saves of each kind name a current
// performance in their bank document; --save-last writes the last save made
// after a reopening.
//
//   editor-soak PLUGIN.so [--seconds S] [--seed N] [--state FILE] [--saves 0|1]
//   editor-soak PLUGIN.so --reopen N --chunk STATE [--save-last OUT]
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sys/vst2/Vst2.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kRate = 44100.0;
constexpr int kBlock = 256;
vst2::VstTimeInfo g_time{};

intptr_t hostCallback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
        case vst2::audioMasterVersion:
            return 2400;
        case vst2::audioMasterGetSampleRate:
            return intptr_t(kRate);
        case vst2::audioMasterGetBlockSize:
            return kBlock;
        case vst2::audioMasterGetTime:
            return reinterpret_cast<intptr_t>(&g_time);
        default:
            return 0;
    }
}

// One block's events, in a list with room for them.
struct Events {
    static constexpr int kMax = 8;
    struct {
        int32_t numEvents = 0;
        intptr_t reserved = 0;
        vst2::VstEvent* events[kMax] = {};
    } head;
    vst2::VstMidiEvent midi[kMax] = {};
    void clear() { head.numEvents = 0; }
    void add(int delta, int s, int d1, int d2) {
        if (head.numEvents == kMax) return;
        const int n = head.numEvents++;
        midi[n] = {};
        midi[n].type = vst2::kVstMidiType;
        midi[n].byteSize = sizeof(vst2::VstMidiEvent);
        midi[n].deltaFrames = delta;
        midi[n].midiData[0] = char(s);
        midi[n].midiData[1] = char(d1);
        midi[n].midiData[2] = char(d2);
        head.events[n] = reinterpret_cast<vst2::VstEvent*>(&midi[n]);
    }
    vst2::VstEvents* list() { return reinterpret_cast<vst2::VstEvents*>(&head); }
};

// Whether a state's bank document names its current performance: the
// attribute, in the document's UTF-16, inside the top-level "bank" record.
bool namesActivePerformance(const uint8_t* data, std::size_t size) {
    std::string pattern;
    for (char c : std::string("zv:active=\"true\"")) pattern += {c, '\0'};
    for (std::size_t at = 0; at + 8 <= size;) {
        uint32_t n = 0;
        std::memcpy(&n, data + at + 4, 4);
        if (n > size - at - 8) return false;
        if (std::memcmp(data + at, "bank", 4) == 0) {
            const std::string body(reinterpret_cast<const char*>(data + at + 8), n);
            return body.find(pattern) != std::string::npos;
        }
        at += 8 + n + (n & 1);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: editor-soak PLUGIN.so [--seconds S] [--seed N] [--state FILE] [--saves 0|1]\n"
                     "       editor-soak PLUGIN.so --reopen N --chunk STATE [--save-last OUT]\n");
        return 2;
    }
    double seconds = 60;
    unsigned seed = 1;
    int reopenRounds = 0;
    std::string chunkPath, saveLastPath;
    std::vector<uint8_t> state;
    bool saving = true;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--saves")) saving = std::atoi(argv[i + 1]) != 0;
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--seed")) seed = unsigned(std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--reopen")) reopenRounds = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--chunk")) chunkPath = argv[i + 1];
        if (!std::strcmp(argv[i], "--save-last")) saveLastPath = argv[i + 1];
        if (!std::strcmp(argv[i], "--state")) {
            std::ifstream f(argv[i + 1], std::ios::binary);
            state.assign(std::istreambuf_iterator<char>(f), {});
            if (state.empty()) {
                std::fprintf(stderr, "editor-soak: cannot read %s\n", argv[i + 1]);
                return 1;
            }
        }
    }
    if (reopenRounds > 0) {
        std::ifstream in(chunkPath, std::ios::binary);
        state.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (state.empty()) {
            std::fprintf(stderr, "editor-soak: --reopen needs a state: --chunk '%s' holds none\n",
                         chunkPath.c_str());
            return 2;
        }
    }
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "editor-soak: no X display (run it under xvfb-run)\n");
        return 1;
    }
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "editor-soak: %s\n", dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<vst2::EntryProc>(dlsym(lib, "VSTPluginMain"));
    vst2::AEffect* e = entry ? entry(hostCallback) : nullptr;
    if (!e) {
        std::fprintf(stderr, "editor-soak: no effect from %s\n", argv[1]);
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
    call(vst2::effSetBlockSize, 0, kBlock);
    call(vst2::effMainsChanged, 0, 1);
    if (reopenRounds == 0 && !state.empty() &&
        call(vst2::effSetChunk, 0, intptr_t(state.size()), state.data()) != 1) {
        std::fprintf(stderr, "editor-soak: the plug-in refused the state\n");
        return 1;
    }

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, saves{0}, restores{0};
    std::thread audio([&] {
        sched_param sp{};
        sp.sched_priority = 70;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
        const int outs = std::max(2, e->numOutputs), ins = e->numInputs;
        const std::vector<float> one(std::size_t(kBlock), 0.0f);
        std::vector<std::vector<float>> ob(std::size_t(outs), one);
        std::vector<std::vector<float>> ib(std::size_t(std::max(1, ins)), one);
        std::vector<float*> op, ip;
        for (auto& b : ob) op.push_back(b.data());
        for (auto& b : ib) ip.push_back(b.data());
        Events ev;
        const auto period = std::chrono::duration<double>(kBlock / kRate);
        auto next = Clock::now();
        for (long b = 0; !stop.load(std::memory_order_relaxed); ++b) {
            // Automation between blocks, a few parameters a block, all in turn.
            for (int k = 0; k < 8 && e->numParams > 0; ++k) {
                const int32_t p = int32_t((b * 8 + k) % e->numParams);
                e->setParameter(e, p, float((b * 13 + p * 7) % 100) / 99.0f);
            }
            ev.clear();
            const int ch = int(b % 4);
            ev.add(0, 0x90 | ch, 40 + int(b * 5 % 40), 90);
            ev.add(64, 0xB0 | ch, 1 + int(b % 10), int(b * 3 % 128));
            ev.add(128, 0xE0 | ch, 0, int(b % 128));
            ev.add(192, 0x80 | ch, 40 + int((b + 37) * 5 % 40), 0);
            if (b % 200 == 0) ev.add(200, 0xC0 | ch, int(b / 200 % 16), 0);
            call(vst2::effProcessEvents, 0, 0, ev.list());
            for (int c = 0; c < ins; ++c)
                for (int i = 0; i < kBlock; ++i)
                    ib[std::size_t(c)][std::size_t(i)] = 0.2f * float((i % 32) - 16) / 16.0f;
            g_time.samplePos = double(b) * kBlock;
            g_time.ppqPos = g_time.samplePos / kRate * 2.0;
            e->processReplacing(e, ip.data(), op.data(), kBlock);
            blocks.fetch_add(1, std::memory_order_relaxed);
            next += std::chrono::duration_cast<Clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    });
    std::thread host([&] {
        if (reopenRounds > 0) return;
        std::vector<uint8_t> kept;
        auto last = Clock::now();
        for (int tick = 1; !stop.load(); ++tick) {
            std::this_thread::sleep_until(last + std::chrono::seconds(1));
            last = Clock::now();
            if (!saving) continue;
            void* data = nullptr;
            const intptr_t n = call(vst2::effGetChunk, 0, 0, &data);
            if (n > 0 && data) {
                saves.fetch_add(1);
                if (kept.empty() || tick % 10 == 0)
                    kept.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
            }
            if (tick % 5 == 0 && !kept.empty()) {
                call(vst2::effSetChunk, 0, intptr_t(kept.size()), kept.data());
                restores.fetch_add(1);
            }
        }
    });

    // The user-interface thread: the editor in a window of its own, opened
    // and closed again, idled at 40 Hz while open.
    std::mt19937 random(seed);
    std::vector<double> idleMs;
    long opens = 0;
    const auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto idleFor = [&](int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            call(vst2::effEditIdle);
            while (XPending(display)) {
                XEvent x;
                XNextEvent(display, &x);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    };
    Window reopenParent = 0;
    auto openEditor = [&] {
        reopenParent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 640, 0, 0, 0);
        XMapWindow(display, reopenParent);
        XSync(display, False);
        call(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(reopenParent));
        ++opens;
        idleFor(200);
    };
    auto closeEditor = [&] {
        call(vst2::effEditClose);
        XDestroyWindow(display, reopenParent);
        XSync(display, False);
    };
    // Saves that name their current performance: after the close that
    // follows the restore, and after the reopening.
    int afterClose = 0, afterReopen = 0;
    auto save = [&](bool keep) {
        void* data = nullptr;
        const intptr_t n = call(vst2::effGetChunk, 0, 0, &data);
        saves.fetch_add(1);
        if (n <= 0 || !data) return false;
        if (keep && !saveLastPath.empty())
            std::ofstream(saveLastPath, std::ios::binary).write(static_cast<const char*>(data), n);
        return namesActivePerformance(static_cast<const uint8_t*>(data), std::size_t(n));
    };
    for (int round = 0; round < reopenRounds; ++round) {
        openEditor();
        call(vst2::effSetChunk, 0, intptr_t(state.size()), state.data());
        restores.fetch_add(1);
        idleFor(200);
        closeEditor();
        afterClose += save(false);
        openEditor();
        afterReopen += save(true);
        closeEditor();
    }
    while (reopenRounds == 0 && Clock::now() < end) {
        const Window parent =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 640, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        call(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(parent));
        ++opens;
        const auto close = Clock::now() + std::chrono::milliseconds(4000 + random() % 6000);
        while (Clock::now() < close && Clock::now() < end) {
            const auto t0 = Clock::now();
            call(vst2::effEditIdle);
            idleMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            while (XPending(display)) {
                XEvent x;
                XNextEvent(display, &x);
            }
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(25));
        }
        call(vst2::effEditClose);
        XDestroyWindow(display, parent);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    stop = true;
    audio.join();
    host.join();
    call(vst2::effMainsChanged, 0, 0);
    call(vst2::effClose);
    std::sort(idleMs.begin(), idleMs.end());
    auto q = [&](double f) {
        return idleMs.empty() ? 0.0
                              : idleMs[std::min(idleMs.size() - 1, std::size_t(f * double(idleMs.size())))];
    };
    if (reopenRounds > 0)
        std::printf(
            "editor-soak: %s: %d rounds: saves naming their performance: %d of %d after the close, "
            "%d of %d after the reopening; %ld blocks\n",
            argv[1], reopenRounds, afterClose, reopenRounds, afterReopen, reopenRounds, blocks.load());
    else
        std::printf(
            "editor-soak: %s: %.0f s, %ld blocks, %ld saves, %ld restores, %ld opens, %zu idles: "
            "p50 %.2f ms, p99 %.2f ms, longest %.2f ms\n",
            argv[1], seconds, blocks.load(), saves.load(), restores.load(), opens, idleMs.size(), q(0.5),
            q(0.99), idleMs.empty() ? 0.0 : idleMs.back());
    XCloseDisplay(display);
    return 0;
}
