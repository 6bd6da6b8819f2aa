// The built plug-in as a host runs it: an audio thread playing blocks, a
// thread saving and restoring the state, and one setting parameters, all
// at once. Also built with ThreadSanitizer by scripts/test.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "sys/vst2/Vst2.h"
#include "tests/support/Fixtures.h"

using namespace vst2;

namespace {

constexpr int kFrames = 256;
std::atomic<int> g_reports{0};

// A host without state of its own, so any thread may call it: no transport,
// a real-time process level.
intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterGetSampleRate:
            return 48000;
        case audioMasterGetBlockSize:
            return kFrames;
        case audioMasterGetCurrentProcessLevel:
            return kVstProcessLevelRealtime;
        default:
            return 0;
    }
}

void countReport(const char16_t*, const char16_t*) {
    g_reports.fetch_add(1);
}

struct Instance {
    Instance() {
        lib = dlopen(ZELVIC_SO, RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        auto entry = reinterpret_cast<EntryProc>(dlsym(lib, "VSTPluginMain"));
        auto setHandler = reinterpret_cast<void (*)(void (*)(const char16_t*, const char16_t*))>(
            dlsym(lib, "MvPSetExceptionHandler"));
        if (setHandler) setHandler(countReport);
        e = entry ? entry(hostCallback) : nullptr;
        if (!e) return;
        call(effOpen);
        call(effSetSampleRate, 0, 0, nullptr, 48000);
        call(effSetBlockSize, 0, kFrames);
        call(effMainsChanged, 0, 1);
        call(effStartProcess);
        out.assign(std::size_t(e->numOutputs), std::vector<float>(kFrames));
        for (auto& o : out) ptrs.push_back(o.data());
    }
    ~Instance() {
        if (e) {
            call(effStopProcess);
            call(effMainsChanged, 0, 0);
            call(effClose);
        }
        // The library stays mapped, as hosts keep it: what it holds for the
        // process's life is not a leak.
    }
    intptr_t call(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
        return e->dispatcher(e, op, index, value, ptr, opt);
    }
    std::vector<std::uint8_t> getChunk() {
        void* data = nullptr;
        const intptr_t n = call(effGetChunk, 0, 0, &data);
        if (n <= 0 || !data) return {};
        const auto* b = static_cast<const std::uint8_t*>(data);
        return {b, b + n};
    }
    bool setChunk(std::vector<std::uint8_t> bytes) {
        return call(effSetChunk, 0, intptr_t(bytes.size()), bytes.data()) == 1;
    }
    void noteOn(std::uint8_t key) {
        VstMidiEvent m{};
        m.type = kVstMidiType;
        m.byteSize = sizeof m;
        m.midiData[0] = char(0x90);
        m.midiData[1] = char(key);
        m.midiData[2] = 100;
        struct {
            VstEvents head;
            VstEvent* more[1];
        } list{};
        list.head.numEvents = 1;
        list.head.events[0] = reinterpret_cast<VstEvent*>(&m);
        call(effProcessEvents, 0, 0, &list.head);
    }
    // True when the block has a sample that is not zero.
    bool block() {
        e->processReplacing(e, nullptr, ptrs.data(), kFrames);
        for (std::size_t c = 0; c < 2 && c < out.size(); ++c)
            for (float v : out[c])
                if (v != 0) return true;
        return false;
    }

    void* lib = nullptr;
    AEffect* e = nullptr;
    std::vector<std::vector<float>> out;
    std::vector<float*> ptrs;
};

// A whole General MIDI SoundFont in the state, its organ (held notes do not
// decay) on every channel.
std::vector<std::uint8_t> organState(const MvTest::TempDir& dir) {
    const auto state = dir / "organ.chunk";
    const auto r =
        MvTest::run({"env", "XDG_DATA_HOME=" + (dir / "data").string(),
                     "XDG_CONFIG_HOME=" + (dir / "config").string(), ZVTOOL_EXE, "chunk", "--import",
                     "/usr/share/sounds/sf2/TimGM6mb.sf2", "--program", "16", "-o", state.string()});
    if (r.status != 0) ADD_FAILURE() << r.err;
    return MvTest::readFile(state);
}

TEST(ZelvicThreads, SavesNeverSilenceTheAudioAndRestoresAndParametersRunBesideIt) {
    MvTest::TempDir dir;
    const auto state = organState(dir);
    ASSERT_FALSE(state.empty());
    Instance z;
    ASSERT_NE(z.e, nullptr);
    ASSERT_TRUE(z.setChunk(state));
    z.noteOn(60);
    // The note starts within a few blocks.
    bool sounding = false;
    for (int i = 0; i < 50 && !sounding; ++i) sounding = z.block();
    ASSERT_TRUE(sounding);
    g_reports = 0;  // what loading reported (no REX library here) is not the point

    std::atomic<int> phase{0};  // 0 saves, 1 restores, 2 done
    std::atomic<bool> saving{false};
    // A block that finds the engine taken is silence. Blocks come every
    // millisecond, on a clock as a host's do (five times as often as these
    // blocks would), so that the save's short steps fall in the gaps
    // between them, as they are made to. A silence is measured in the saving thread's own
    // CPU time while it lasts: a save that holds the engine over its
    // writing silences all of that work, tens of milliseconds of it; one
    // that takes it for a snapshot's steps nearly none. Wall time would
    // count the saver's being descheduled while it holds a step: the
    // machine's load, not the save's. Nor does a gap count that the audio
    // thread overslept by more than a millisecond: it did not see the
    // engine taken then.
    std::atomic<long> soundingDuringSaves{0};
    std::atomic<double> longestSilenceMs{0};
    clockid_t saverClock{};
    ASSERT_EQ(pthread_getcpuclockid(pthread_self(), &saverClock), 0);
    auto msOf = [](clockid_t c) {
        timespec t{};
        clock_gettime(c, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    std::thread audio([&] {
        constexpr double kPeriodMs = 1.0;
        bool silent = false;
        double due = msOf(CLOCK_MONOTONIC), late = 0, saver = 0, silence = 0;
        while (phase.load() < 2) {
            due += kPeriodMs;
            const double now = msOf(CLOCK_MONOTONIC);
            if (due > now)
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(due - now));
            const double start = msOf(CLOCK_MONOTONIC);
            late = std::max(late, start - due);
            due = std::max(due, start);
            const bool inSave = saving.load();
            const bool sound = z.block();
            if (!inSave || !saving.load()) {
                silent = false;
                continue;
            }
            if (sound) {
                soundingDuringSaves.fetch_add(1);
                silent = false;
                continue;
            }
            const double s = msOf(saverClock);
            if (!silent)
                silence = 0, silent = true;
            else if (late < kPeriodMs)
                silence += s - saver;
            saver = s, late = 0;
            if (silence > longestSilenceMs.load()) longestSilenceMs.store(silence);
        }
    });
    std::thread parameters([&] {
        for (int i = 0; phase.load() < 2; ++i) {
            // Indices outside the list too, as careless hosts send them.
            const int index = i % (z.e->numParams + 3) - 1;
            z.e->setParameter(z.e, index, float(i % 100) / 100.0f);
            (void)z.e->getParameter(z.e, index);
        }
    });

    std::vector<std::uint8_t> saved;
    for (int i = 0; i < 4; ++i) {
        saving = true;
        saved = z.getChunk();
        saving = false;
        ASSERT_FALSE(saved.empty());
    }
    phase = 1;
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(z.setChunk(i ? saved : state));
    phase = 2;
    audio.join();
    parameters.join();

    // The engine is taken only for a snapshot's steps (tens of microseconds
    // each; the benchmark measures them): the bound leaves room for the
    // sanitizers' builds, a fraction of a save's writing.
    EXPECT_GT(soundingDuringSaves.load(), 0);
    EXPECT_LT(longestSilenceMs.load(), 10.0) << "ms of the save's work while the audio was silent";
    EXPECT_EQ(g_reports.load(), 0) << "parameters out of range are the host's slip, not a report";
    // Saving beside the audio changes nothing in what is saved.
    EXPECT_EQ(z.getChunk(), saved);
}

}  // namespace

namespace {

// A restore reads the new state aside and swaps it in between blocks: the
// old set sounds until then, and the note sent again after the swap sounds
// at once. Hosts' name polls meanwhile never take the engine.
TEST(ZelvicThreads, ARestoreSilencesNoMoreThanItsSwapAndPollsNothing) {
    MvTest::TempDir dir;
    const auto state = organState(dir);
    ASSERT_FALSE(state.empty());
    Instance z;
    ASSERT_NE(z.e, nullptr);
    ASSERT_TRUE(z.setChunk(state));
    z.noteOn(60);
    bool sounding = false;
    for (int i = 0; i < 50 && !sounding; ++i) sounding = z.block();
    ASSERT_TRUE(sounding);

    std::atomic<bool> done{false}, restoring{false};
    std::atomic<double> longestSilenceMs{0};
    std::atomic<long> polls{0};
    std::thread audio([&] {
        using Clock = std::chrono::steady_clock;
        Clock::time_point silentSince{};
        bool silent = false;
        while (!done.load()) {
            // A swap ends the voices: a silent block sends the note again.
            if (silent) z.noteOn(60);
            const bool sound = z.block();
            if (sound || !restoring.load()) {
                silent = !sound;
                if (!silent) continue;
                silentSince = Clock::now();
                continue;
            }
            const auto now = Clock::now();
            if (!silent) silentSince = now, silent = true;
            const double ms = std::chrono::duration<double, std::milli>(now - silentSince).count();
            if (ms > longestSilenceMs.load()) longestSilenceMs.store(ms);
        }
    });
    std::thread poller([&] {
        char text[kVstMaxProgNameLen + 1];
        while (!done.load()) {
            z.call(effGetProgramNameIndexed, 0, 0, text);
            z.call(effGetProgramName, 0, 0, text);
            z.call(effHasMidiProgramsChanged, 0);
            polls.fetch_add(1);
        }
    });
    double shortestRestoreMs = 1e9;
    for (int i = 0; i < 3; ++i) {
        restoring = true;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(z.setChunk(state));
        shortestRestoreMs = std::min(
            shortestRestoreMs,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // The block after the swap, and the one with the note again.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        restoring = false;
    }
    done = true;
    audio.join();
    poller.join();
    EXPECT_GT(polls.load(), 0);
    // Reading the state takes most of a restore, the swap a fraction of it
    // (a restore that held the engine throughout was silent throughout, a
    // ratio of 1). The margin is for a loaded machine, where the audio
    // thread itself waits for a core.
    EXPECT_LT(longestSilenceMs.load(), 0.8 * shortestRestoreMs) << shortestRestoreMs << " ms a restore";
}

}  // namespace
