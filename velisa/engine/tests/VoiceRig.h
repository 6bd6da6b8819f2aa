#pragma once
// An instance with a small library of test waves that the library tool
// builds in the user folder: slices rendered straight through the voice
// renderers, as the render loop will call them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/tests/Support.h"

namespace VoiceRig {

// Wave codes of the test library (bank * 128 + wave number).
constexpr int kSine = 129;       // one looped cycle of 100 samples at 44000 Hz, root 69: 440 Hz
constexpr int kFixed = 130;      // the same without key follow
constexpr int kDcLow = 131;      // looped constant 1000
constexpr int kDcHigh = 132;     // looped constant 3000
constexpr int kNoiseLoop = 133;  // 200 random values, loop from 50
constexpr int kShort = 134;      // 300 random values, one-shot
constexpr int kDrum = 257;       // 3000 random values, one-shot, at 44100 Hz

inline std::string folder() {
    return std::string(std::getenv("XDG_DATA_HOME")) + "/Quorvin/Velisa/";
}

// The samples as the tests' Python reads them back, and the banks made of them.
inline std::string wavFolder() {
    return folder() + "voice-rig/";
}
constexpr const char* kBanks[] = {"001 Test.smp", "001 Test.wvt", "002 Kit.wvt"};

inline void buildLibrary() {
    const std::string d = wavFolder();
    if (std::filesystem::exists(d + "002 Kit.wvt")) return;
    std::filesystem::create_directories(wavFolder());
    const auto w = MvTest::python(
        "import numpy as np, wave, sys\n"
        "d = sys.argv[1]\n"
        "def put(name, rate, x):\n"
        "    f = wave.open(d + name, 'wb'); f.setnchannels(1); f.setsampwidth(2); f.setframerate(rate)\n"
        "    f.writeframes(np.asarray(x, '<i2').tobytes()); f.close()\n"
        "r = np.random.default_rng(7)\n"
        "put('sine.wav', 44000, np.round(20000 * np.sin(2 * np.pi * np.arange(100) / 100)))\n"
        "put('dcA.wav', 44100, np.full(64, 1000))\n"
        "put('dcB.wav', 44100, np.full(64, 3000))\n"
        "put('noise.wav', 44100, r.integers(-20000, 20000, 200))\n"
        "put('short.wav', 44100, r.integers(-20000, 20000, 300))\n"
        "put('drum.wav', 44100, r.integers(-20000, 20000, 3000))\n",
        {wavFolder()});
    ASSERT_EQ(w.status, 0) << w.err;
    const std::string s = wavFolder();
    auto r = MvTest::run({VELISA_LIB_EXE, "smp", d + "001 Test.smp", "--loop", "1",  s + "sine.wav",
                          "--loop",       "1",   s + "dcA.wav",      "--loop", "1",  s + "dcB.wav",
                          "--loop",       "0",   s + "drum.wav",     "--loop", "50", s + "noise.wav",
                          "--loop",       "0",   s + "short.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = MvTest::run({VELISA_LIB_EXE, "wvt", d + "001 Test.wvt", "Sine:1:1,0,69,127", "Fixed:0:1,0,69,127",
                     "DcA:1:1,1,69,127", "DcB:1:1,2,69,127", "Noise:1:1,4,69,127", "Short:1:1,5,69,127"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = MvTest::run({VELISA_LIB_EXE, "wvt", d + "002 Kit.wvt", "--kind", "1", "Drum:1:1,3,60,127"});
    ASSERT_EQ(r.status, 0) << r.err;
}

struct Rig {
    std::unique_ptr<Velisa> v;
    float left[64], right[64], chorusL[64], chorusR[64], reverbL[64], reverbR[64];

    Rig() {
        buildLibrary();
        // The banks lie in the user folder only while the instance loads
        // them, so that other tests of the program find it as they left it.
        std::vector<std::string> placed;
        if (VelisaShared::instanceCount() == 0)
            for (const char* b : kBanks) {
                std::filesystem::copy_file(wavFolder() + b, folder() + b,
                                           std::filesystem::copy_options::overwrite_existing);
                placed.push_back(folder() + b);
            }
        v = std::make_unique<Velisa>(VelisaTest::host);
        for (const std::string& p : placed) std::filesystem::remove(p);
    }
    static int index(int part, int local) { return part * 1789 + local; }
    void set(int part, int local, float value) { v->applyParameter(index(part, local), value); }
    void setGlobal(int i, float value) { v->applyParameter(i, value); }
    void setSteps(int part, int local, int steps, int of) {
        set(part, local, static_cast<float>(steps) / of);
    }
    void wave(int part, int osc, int code) { set(part, 712 + osc, code / 16384.0f); }
    void drumParam(int part, int note, int k, float value) { set(part, 698 + 17 * note + k, value); }
    // Switches a part to drums; the notes that a melody part's layer
    // overlaps get the drum defaults.
    void makeDrum(int part) {
        set(part, 17, 1.0f);
        const float note[17] = {0, 0, 0.5f, 0.5f,  1, 0, 0,    0.7071068f, 0.5f,
                                0, 1, 0,    0.95f, 0, 0, 0.5f, 0.5f};
        for (int n = 0; n < 3; ++n)
            for (int k = 0; k < 17; ++k) drumParam(part, n, k, note[k]);
        v->reapplyLayer(part);
    }
    VelisaPartVoices& pv(int part) { return v->voices().part[part]; }

    // One slice of the part, as render runs it: voices, removal of ended
    // voices, the mixer step, the beat position.
    void slice(int part, int m = 64) {
        for (int i = 0; i < m; ++i)
            left[i] = right[i] = chorusL[i] = chorusR[i] = reverbL[i] = reverbR[i] = 0.0f;
        if (v->target().part[part].mode == 0)
            v->renderMelodyVoices(part, m, left, right, chorusL, chorusR, reverbL, reverbR);
        else
            v->renderDrumVoices(part, m, left, right, chorusL, chorusR, reverbL, reverbR);
        VelisaPartVoices& p = pv(part);
        for (int i = p.count - 1; i >= 0; --i)
            if (p.voice[i].amp.stage == kEnvRelease && p.voice[i].amp.position <= 0.0)
                v->removeVoice(part, i);
        v->stepPartMixer(part);
        v->setTransport(v->tempo(), v->beatPosition() + m * v->tempo() / 60.0 / v->engineSampleRate(), false);
    }
    // The current image reaches the target: slices without voices.
    void settle(int part) {
        for (int i = 0; i < 60; ++i) slice(part);
    }
    // Left and right of n slices.
    void record(int part, int slices, std::vector<float>& l, std::vector<float>& r) {
        for (int s = 0; s < slices; ++s) {
            slice(part);
            l.insert(l.end(), left, left + 64);
            r.insert(r.end(), right, right + 64);
        }
    }
};

}  // namespace VoiceRig
