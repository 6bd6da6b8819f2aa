// The slice renderers: one melody and one drum voice against a numpy
// re-implementation, pitch measured by FFT, and what the sound controls do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/AllocGuard.h"
#include "velisa/engine/VelisaTables.h"
#include "velisa/engine/tests/VoiceRig.h"

namespace {

using VoiceRig::Rig;

std::string modelScript() {
    return std::string(MV_TEST_DATA) + "/voice_model.py";
}

// Six channels of slices as float32, for the model to read.
struct Capture {
    std::vector<float> ch[6];
    void add(const Rig& r) {
        // This order is the layout of the file. Channels are written whole, one after the other
        // and not interleaved, so 40 slices give six runs of 2560 floats.
        const float* src[6] = {r.left, r.right, r.chorusL, r.chorusR, r.reverbL, r.reverbR};
        for (int c = 0; c < 6; ++c) ch[c].insert(ch[c].end(), src[c], src[c] + 64);
    }
    void write(const std::string& path) const {
        std::ofstream f(path, std::ios::binary);
        for (const auto& c : ch)
            f.write(reinterpret_cast<const char*>(c.data()),
                    static_cast<std::streamsize>(c.size() * sizeof(float)));
    }
};

// The script's exit status is the verdict, and its output is printed on success too. It is handed
// only the mode, the wave folder and the capture, so the settings, notes and slice counts of the
// tests below have to agree with what the model assumes.
void checkModel(const char* mode, const Capture& c) {
    MvTest::TempDir dir;
    const std::string out = (dir / "out.f32").string();
    c.write(out);
    const auto r = MvTest::run({"/usr/bin/python3", modelScript(), mode, VoiceRig::wavFolder(), out});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::printf("%s peak and relative error per channel: %s", mode, r.out.c_str());
}

TEST(VelisaVoiceRender, AMelodyVoiceMatchesTheModel) {
    Rig r;
    const struct {
        int local;
        float value;
    } settings[] = {
        {702, 0.2f},  {703, 1.0f},  {705, 0.0f}, {706, 0.5f}, {707, 1.0f},       {708, 0.0f},
        {709, 0.6f},  {710, 0.1f},  {711, 0.1f}, {714, 0.5f}, {715, 55.0f / 96}, {716, 0.55f},
        {717, 0.5f},  {718, 0.4f},  {719, 0.1f}, {720, 1.0f}, {721, 0.5f},       {722, 0.3f},
        {723, 0.3f},  {724, 0.05f}, {725, 0.3f}, {726, 0.4f}, {727, 0.2f},       {728, 0.8f},
        {729, 0.5f},  {730, 0.5f},  {731, 0.7f}, {732, 0.1f}, {733, 0.2f},       {734, 0.6f},
        {735, 0.15f}, {736, 0.5f},  {20, 0.8f},  {21, 0.3f},  {25, 0.5f},        {26, 0.2f},
    };
    for (const auto& s : settings) r.set(0, s.local, s.value);
    r.wave(0, 0, VoiceRig::kSine);
    r.wave(0, 1, VoiceRig::kNoiseLoop);
    r.settle(0);
    // The glide starts at the key released last.
    r.v->pushHeldKey(0, 57);
    r.v->popHeldKey(0, 57);
    r.v->noteOn(0, 0, 60, 100, false, false);
    Capture c;
    for (int s = 0; s < 40; ++s) {
        // The key goes up before slice 25 is rendered: 1600 samples with the key held, then 960
        // after it.
        if (s == 25) r.v->noteOff(0, 0, 60, false);
        r.slice(0);
        c.add(r);
    }
    checkModel("melody", c);
}

// Sets up drum note 12 of part 9, which is the one key 36 plays in the tests below. Entry 0 is the
// wave code as a fraction of 16384, entry 1 the direction. Tests that change a parameter
// afterwards call settle again before they play.
void drumSetUp(Rig& r, bool reversed) {
    r.set(9, 18, 1.0f);
    const float note[17] = {VoiceRig::kDrum / 16384.0f,
                            reversed ? 1.0f : 0.0f,
                            50.0f / 96,
                            0.6f,
                            0.6f,
                            0.4f,
                            0.5f,
                            0.9f,
                            0.7f,
                            0.05f,
                            0.2f,
                            1.0f,
                            0.8f,
                            0.0f,
                            0.0f,
                            0.6f,
                            0.3f};
    for (int k = 0; k < 17; ++k) r.drumParam(9, 12, k, note[k]);
    // Volume, pan and the two sends of the part, on top of the note's own values.
    r.set(9, 20, 0.8f);
    r.set(9, 21, 0.4f);
    r.set(9, 25, 0.5f);
    r.set(9, 26, 0.7f);
    r.settle(9);
}

TEST(VelisaVoiceRender, ADrumVoiceMatchesTheModelForwardAndReversed) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        // A fresh rig for each direction, so nothing of the forward voice carries over into the
        // reversed one.
        Rig r;
        drumSetUp(r, reversed);
        r.v->noteOn(9, 9, 36, 100, false, false);
        Capture c;
        for (int s = 0; s < 40; ++s) {
            if (s == 20) r.v->noteOff(9, 9, 36, false);
            r.slice(9);
            c.add(r);
        }
        checkModel(reversed ? "drum-reversed" : "drum", c);
    }
}

TEST(VelisaVoiceRender, PitchFollowsKeysTuningBendAndLfo) {
    Rig r;
    r.wave(0, 0, VoiceRig::kSine);
    r.set(0, 709, 0.0f);  // no vibrato from the default LFO
    r.settle(0);
    VelisaConfig& cfg = VelisaShared::config();
    std::vector<double> expected;
    std::vector<float> samples;
    // Renders one note and queues the frequency it should have. Each call has to add the same
    // number of samples, because the script cuts the file into as many equal rows as there are
    // expected values. Each row must also hold one steady tone, since a single sine is fitted to
    // it.
    auto play = [&](int key, double hz) {
        r.v->allNotesOff(0, false);
        r.v->noteOn(0, 0, key, 127, false, false);
        // These four slices, 256 samples, are not recorded, which keeps the onset out of the
        // measurement. The 256 slices after them give 16384 samples per note.
        for (int s = 0; s < 4; ++s) r.slice(0);
        std::vector<float> l, rr;
        r.record(0, 256, l, rr);
        samples.insert(samples.end(), l.begin(), l.end());
        expected.push_back(hz);
    };
    // The key is a double so that cents can be given as a fraction: key 61 in the meantone scale
    // below is 14 cents flat, so et(60.86).
    auto et = [](double key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); };
    for (int k = 21; k <= 108; ++k) play(k, et(k));
    const int meantone[12] = {0, -14, -8, 12, -16, 4, -22, -4, -29, -12, -2, -18};
    VelisaTables::applyScale(cfg, 3);
    for (int k = 60; k < 72; ++k) play(k, et(k + meantone[k % 12] / 100.0));
    // A user scale comes from a file: cents beyond the table are held to 99.
    const int user[12] = {5000, 10, -10, 20, -20, 30, -30, 40, -40, 50, -50, -7000};
    for (int i = 0; i < 12; ++i) cfg.userScales[0][i] = user[i];
    VelisaTables::applyScale(cfg, 8);
    // Key 60 asks for +5000 cents and is expected at 60.99, key 71 asks for -7000 and is expected
    // at 70.01. centsRatio has entries for 0 to 99 only.
    for (int k = 60; k < 72; ++k) play(k, et(k + std::clamp(user[k % 12], -99, 99) / 100.0));
    // Back to the scale without offsets. The user scale would otherwise add 50 cents to key 69 in
    // the checks that follow.
    VelisaTables::applyScale(cfg, 0);
    r.setGlobal(1, 0.75f);  // "Master.Tune": half a semitone up
    play(69, et(69.5));
    r.setGlobal(1, 0.5f);
    r.set(0, 704, 2.0f / 24);  // "PitchBend.Range" 2
    // The wheel rests at 8192, so the top value 16383 is 8191 steps of 8192 up and falls just
    // short of the full two semitones.
    r.pv(0).controls.bend = 16383;
    play(69, et(69 + 2.0 * 8191 / 8192));
    r.pv(0).controls.bend = 8192;
    r.wave(0, 0, VoiceRig::kFixed);
    // By its key this note would sound at 880 Hz. Expecting 440 shows that the pitch of this wave
    // does not follow the keyboard.
    play(81, 440.0);
    r.wave(0, 0, VoiceRig::kSine);
    // "SQR hi-lo" holds +1 for half a cycle: full level and amount swing 32 semitones.
    r.setSteps(0, 705, 6, 9);
    r.set(0, 706, 0.0f);
    r.set(0, 709, 1.0f);
    r.set(0, 710, 0.0f);
    r.set(0, 711, 0.0f);
    r.set(0, 719, 1.0f);
    r.set(0, 707, 1.0f);
    r.settle(0);
    // The whole note, 260 slices with the unrecorded ones, has to fit into the half cycle in which
    // the LFO stands at +1. Key 45 is 110 Hz and 32 semitones more make about 698 Hz.
    play(45, et(45 + 32));

    MvTest::TempDir dir;
    const std::string path = (dir / "pitch.f32").string();
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(samples.data()),
                static_cast<std::streamsize>(samples.size() * sizeof(float)));
    }
    std::string hz;
    // to_string keeps six decimals. Even at the lowest note, 27.5 Hz, that rounding is far below
    // the limit of 5e-4.
    for (double e : expected) hz += std::to_string(e) + " ";
    // The frequency is found in two steps. The peak of a zero-padded FFT, with bins about 0.34 Hz
    // apart, is refined by a parabola through the logarithms of three bins and only serves as the
    // starting point. A least-squares fit of sine, cosine and offset then gives the value that is
    // judged. Bin 0 is skipped so that a constant offset cannot win. The limit of 5e-4 is a little
    // under one cent, and all notes beyond it are listed together.
    const auto p = MvTest::python(
        "import numpy as np, sys\n"
        "from scipy.optimize import curve_fit\n"
        "want = np.array(sys.argv[2].split(), float)\n"
        "x = np.fromfile(sys.argv[1], np.float32).reshape(len(want), -1).astype(float)\n"
        "n = x.shape[1]\n"
        "worst, bad = 0, []\n"
        "for i, (seg, w) in enumerate(zip(x, want)):\n"
        "    s = np.abs(np.fft.rfft(seg * np.hanning(n), 8 * n))\n"
        "    k = int(np.argmax(s[1:])) + 1\n"
        "    a, b, c = np.log(s[k - 1:k + 2])\n"
        "    f = (k + 0.5 * (a - c) / (a - 2 * b + c)) * 44100 / (8 * n)\n"
        "    t = np.arange(n) / 44100.0\n"
        "    model = lambda t, f, p, q, d: p * np.sin(2 * np.pi * f * t) + q * np.cos(2 * np.pi * f * t) + "
        "d\n"
        "    f = curve_fit(model, t, seg, p0=[f, np.std(seg), 0, 0])[0][0]\n"
        "    e = abs(f / w - 1)\n"
        "    bad += [(i, f, w)] if e > 5e-4 else []\n"
        "    worst = max(worst, e)\n"
        "assert not bad, bad\n"
        "print(worst)\n",
        {path, hz});
    EXPECT_EQ(p.status, 0) << p.out << p.err;
}

// The mean of the left channel over the last slice of n.
float steadyLeft(Rig& r, int part, int slices) {
    // r.left holds only the latest slice, so the earlier ones just let the level settle.
    for (int s = 0; s < slices; ++s) r.slice(part);
    double sum = 0;
    for (float x : r.left) sum += x;
    return static_cast<float>(sum / 64);
}

TEST(VelisaVoiceRender, OscillatorAndFilterMixes) {
    // "Osc.Mix" through S(x) over two constant waves; "Filter.Mix" 0.5 is half the dry signal.
    const struct { float mix, ratio; } cases[] = {{0.0f, 1.0f}, {0.25f, 1.125f}, {0.5f, 2.0f}, {1.0f, 3.0f}};
    float base = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mix);
        Rig r;
        r.wave(0, 0, VoiceRig::kDcLow);
        r.wave(0, 1, VoiceRig::kDcHigh);
        r.set(0, 723, 0.5f);
        r.set(0, 718, c.mix);
        r.settle(0);
        r.v->noteOn(0, 0, 69, 127, false, false);
        const float level = steadyLeft(r, 0, 10);
        if (c.mix == 0.0f) {
            base = level;
            // 1000 / 32768 at half level, gain 2 x 0.5 and pan 0.5.
            EXPECT_NEAR(level, 0.5 * 1000 / 32768.0 * 2 * 0.7071068 * 0.7071068 * 0.5, 1e-5);
        }
        EXPECT_NEAR(level / base, c.ratio, 1e-4);
    }
    // Dry minus an open low-pass is near silence.
    auto rms = [](float mix) {
        Rig r;
        r.wave(0, 0, VoiceRig::kSine);
        r.set(0, 721, 1.0f);
        r.set(0, 723, mix);
        r.settle(0);
        r.v->noteOn(0, 0, 69, 127, false, false);
        std::vector<float> l, rr;
        r.record(0, 40, l, rr);
        double s = 0;
        // The first 640 samples, ten slices, are left out so that the onset does not count.
        for (std::size_t i = 640; i < l.size(); ++i) s += l[i] * l[i];
        return std::sqrt(s / (l.size() - 640));
    };
    const double half = rms(0.5f);
    // Makes sure there is a real signal to compare with. Since mix 0.5 is half the dry signal, the
    // next limit is a twentieth of the dry level, about -26 dB.
    EXPECT_GT(half, 0.01);
    EXPECT_LT(rms(1.0f), 0.1 * half);
}

TEST(VelisaVoiceRender, SustainHoldsAReleasedVoiceAndSustainZeroEndsIt) {
    Rig r;
    r.wave(0, 0, VoiceRig::kSine);
    r.settle(0);
    // The pedal is down before the key is struck, so the note-off below must leave the voice out
    // of its release.
    r.pv(0).controls.sustain = 127;
    r.v->noteOn(0, 0, 69, 100, false, false);
    for (int s = 0; s < 5; ++s) r.slice(0);
    r.v->noteOff(0, 0, 69, false);
    for (int s = 0; s < 20; ++s) r.slice(0);
    ASSERT_EQ(r.pv(0).count, 1);
    EXPECT_NE(r.pv(0).voice[0].amp.stage, kEnvRelease);
    EXPECT_EQ(r.pv(0).voice[0].amp.level, 1.0f);
    r.pv(0).controls.sustain = 0;
    // The controller was written straight into the part's state, so the release can only show once
    // another slice has been rendered.
    r.slice(0);
    EXPECT_EQ(r.pv(0).voice[0].amp.stage, kEnvRelease);

    // Sustain level 0: the voice ends once its decay is done, key held or not.
    Rig z;
    z.wave(0, 0, VoiceRig::kSine);
    z.set(0, 733, 0.05f);
    z.set(0, 734, 0.0f);
    z.settle(0);
    z.v->noteOn(0, 0, 69, 100, false, false);
    int slices = 0;
    // No note-off is sent, so the voice has to end by itself. The limit of 2000 keeps a voice that
    // never ends from hanging the test, and the count check below then fails.
    while (z.pv(0).count > 0 && slices < 2000) {
        z.slice(0);
        ++slices;
    }
    EXPECT_EQ(z.pv(0).count, 0);
    // More than three slices shows that the decay was played out and the voice was not dropped at
    // once.
    EXPECT_GT(slices, 3);
}

TEST(VelisaVoiceRender, DrumHoldPanAndSwitchedOffInsert) {
    for (bool hold : {true, false}) {
        SCOPED_TRACE(hold);
        Rig r;
        drumSetUp(r, false);
        r.drumParam(9, 12, 9, 0.0f);
        r.drumParam(9, 12, 11, hold ? 1.0f : 0.0f);
        r.settle(9);
        r.v->noteOn(9, 9, 36, 100, false, false);
        for (int s = 0; s < 30; ++s) r.slice(9);
        // With hold on, the envelope waits at full level after 30 slices and only the note-off
        // releases it. With hold off, the same note has gone into release, or has ended, without
        // any note-off.
        if (hold) {
            ASSERT_EQ(r.pv(9).count, 1);
            EXPECT_EQ(r.pv(9).voice[0].amp.stage, kEnvHold);
            EXPECT_EQ(r.pv(9).voice[0].amp.level, 1.0f);
            r.v->noteOff(9, 9, 36, false);
            r.slice(9);
            EXPECT_EQ(r.pv(9).voice[0].amp.stage, kEnvRelease);
            EXPECT_LT(r.pv(9).voice[0].amp.level, 1.0f);
        } else {
            // The count is tested first, because an ended voice's slot says nothing about this
            // note.
            EXPECT_TRUE(r.pv(9).count == 0 || r.pv(9).voice[0].amp.stage == kEnvRelease);
        }
    }
    // "Chan.Pan" 0 puts the note fully left.
    {
        Rig r;
        drumSetUp(r, false);
        r.set(9, 21, 0.0f);
        r.settle(9);
        r.v->noteOn(9, 9, 36, 100, false, false);
        float left = 0, right = 0;
        for (int s = 0; s < 10; ++s) {
            r.slice(9);
            for (int i = 0; i < 64; ++i) {
                // Peaks are compared, not means, since the halves of a waveform would cancel in a
                // mean.
                left = std::max(left, std::fabs(r.left[i]));
                right = std::max(right, std::fabs(r.right[i]));
            }
        }
        EXPECT_GT(left, 0.01f);
        EXPECT_LT(right, 1e-12f);
    }
    // A note routed to a switched-off insert sounds dry.
    std::vector<float> out[2];
    // The two renders differ only in the note's routing, 0 and then 0.5, so equal samples show
    // that the switched-off slot neither mutes nor changes the note.
    for (int route = 0; route < 2; ++route) {
        Rig r;
        drumSetUp(r, false);
        r.set(9, 29, 5.0f / 33);  // an effect in slot 1, switched off
        r.drumParam(9, 12, 14, route * 0.5f);
        r.settle(9);
        r.v->noteOn(9, 9, 36, 100, false, false);
        std::vector<float> rr;
        r.record(9, 10, out[route], rr);
    }
    ASSERT_EQ(out[0].size(), out[1].size());
    for (std::size_t i = 0; i < out[0].size(); ++i) ASSERT_NEAR(out[0][i], out[1][i], 1e-9) << i;
}

TEST(VelisaVoiceRender, RenderingDoesNotAllocate) {
    Rig r;
    r.wave(0, 0, VoiceRig::kSine);
    r.wave(0, 1, VoiceRig::kNoiseLoop);
    r.set(0, 720, 1.0f);
    drumSetUp(r, true);
    r.set(1, 18, 1.0f);
    r.set(1, 737, 1.0f);
    r.wave(1, 0, VoiceRig::kShort);
    r.v->noteOn(1, 1, 60, 100, false, false);
    // The guard starts after the set-up, which is free to allocate. Being declared after the rig,
    // it is also destroyed before it, so the rig's own clean-up is not counted. The note-ons that
    // follow are covered as well as the rendering.
    MvTest::AllocGuard guard;
    for (int k = 48; k < 72; ++k) r.v->noteOn(0, 0, k, 100, false, false);
    r.v->noteOn(9, 9, 36, 100, false, false);
    for (int s = 0; s < 50; ++s) {
        // Part 0 alternates between 17 and 64 samples, so short slices are covered along with full
        // ones.
        r.slice(0, s % 2 ? 64 : 17);
        r.slice(9);
        r.slice(1);
    }
}

}  // namespace
