// The voice building blocks against Python: loop wrap and stop, the
// four-point interpolation, the low-pass design with its response, the ten
// LFO waves with the per-instance generator, the envelope curve, the rates
// and both envelope generators.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "velisa/engine/VelisaTables.h"
#include "velisa/engine/tests/VoiceRig.h"
#include "velisa/files/VelisaLibrary.h"

namespace {

using VoiceRig::Rig;

// A sample record as the library keeps it: guards at 0, length + 1, length + 2.
void makeSample(SampleRecord& s, const std::vector<int16_t>& x, int loopStart) {
    s.sampleRate = 44100;
    s.length = static_cast<int32_t>(x.size());
    s.loopStart = loopStart;
    // Sample i lands at index i + 1, so positions count from 1. The three extra entries let a
    // four-point read at any position from 1 to length reach from p - 1 to p + 2.
    s.data.reset(new int16_t[x.size() + 3]);
    for (std::size_t i = 0; i < x.size(); ++i) s.data[i + 1] = x[i];
    s.data[0] = s.data[1];
    // The back guards hold what follows the wrap, so a read across the loop end has no jump. With
    // 64 samples and loop start 20, indices 65 and 66 repeat 20 and 21. Without a loop both take
    // the first sample, since index 0 already copies index 1.
    const int from = loopStart > 0 ? loopStart : 0;
    s.data[x.size() + 1] = s.data[from];
    s.data[x.size() + 2] = s.data[from + 1];
}

TEST(VelisaBlocks, LoopsWrapAndOneShotsStop) {
    SampleRecord s;
    makeSample(s, std::vector<int16_t>(10, 1), 4);
    struct Case {
        // The loop covers positions 4 to 10, seven samples, and position 10 itself does not wrap.
        // A large step must wrap many times: 10 + 200 is 210, and taking off 29 loops, 203, leaves
        // 7.
        int32_t position;
        double fraction;
        int32_t expected;
    } cases[] = {{10, 0.0, 10}, {10, 1.0, 4},  {10, 2.5, 5},  {9, 1.0, 10},
                 {10, 8.0, 4},  {10, 15.0, 4}, {10, 200.0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position + c.fraction);
        VelisaVoice v;
        v.osc[0].on = v.osc[1].on = 1.0f;
        v.osc[0].position = c.position;
        v.osc[0].fraction = c.fraction;
        const double t = Velisa::advanceOsc1(v, s);
        EXPECT_EQ(v.osc[0].position, c.expected);
        // The whole part of the fraction moves the position and the rest comes back as the
        // interpolation offset: 10 with 2.5 gives position 5 and offset 0.5.
        EXPECT_EQ(t, c.fraction - std::floor(c.fraction));
    }
    // Without a loop the oscillator stops at its end; the other one keeps the voice.
    SampleRecord one;
    makeSample(one, std::vector<int16_t>(10, 1), 0);
    VelisaVoice v;
    v.osc[0].on = v.osc[1].on = 1.0f;
    // A level above 0 makes a kill visible, because killing the voice sets it to 0.
    v.amp.level = 0.5f;
    v.osc[0].position = 10;
    v.osc[0].fraction = 1.5;
    EXPECT_EQ(Velisa::advanceOsc1(v, one), 0.0);
    EXPECT_EQ(v.osc[0].on, 0.0f);
    EXPECT_EQ(v.osc[0].position, 10);
    EXPECT_FALSE(v.killed());
    EXPECT_EQ(v.amp.level, 0.5f);
    v.osc[1].position = 10;
    v.osc[1].fraction = 1.0;
    // The first oscillator is already off, so stopping this one leaves nothing to sound and the
    // voice is killed.
    Velisa::advanceOsc2(v, one);
    EXPECT_TRUE(v.killed());
    EXPECT_EQ(v.amp.stage, kEnvRelease);
    EXPECT_EQ(v.amp.level, 0.0f);
    EXPECT_EQ(v.velocity, 0.0f);
}

TEST(VelisaBlocks, InterpolationMatchesTheCubicInFloat64AndStaysInsideTheGuards) {
    // The fixed seed lets the second script draw the same 64 samples again, so only the
    // interpolated values have to be passed to it.
    const auto r = MvTest::python(
        "import numpy as np\n"
        "x = np.random.default_rng(3).integers(-32768, 32768, 64)\n"
        "print(' '.join(map(str, x)))\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<int16_t> x;
    for (int v; in >> v;) x.push_back(static_cast<int16_t>(v));
    ASSERT_EQ(x.size(), 64u);
    SampleRecord s;
    makeSample(s, x, 20);
    std::string ours;
    // The order of positions and offsets must match the script's loops, since the values are
    // compared by place. Position 1 reads the front guard; the last one, 61, reads up to index 63
    // and so no back guard.
    for (int p = 1; p <= 62; p += 3)
        for (double t : {0.0, 0.25, 0.5, 0.9}) ours += std::to_string(Velisa::interpolate(s, p, t)) + " ";
    // The script's array has the same layout as makeSample's: loop start 20 counts from 1, so the
    // back guards are x[19] and x[20]. The cubic goes through y0 at t = 0 and y1 at t = 1, with ym
    // and y2 shaping the slopes.
    const auto c = MvTest::python(
        "import numpy as np, sys\n"
        "x = np.random.default_rng(3).integers(-32768, 32768, 64).astype(np.float64)\n"
        "d = np.concatenate(([x[0]], x, [x[19], x[20]]))\n"
        "want = []\n"
        "for p in range(1, 63, 3):\n"
        "    for t in (0.0, 0.25, 0.5, 0.9):\n"
        "        ym, y0, y1, y2 = d[p - 1], d[p], d[p + 1], d[p + 2]\n"
        "        want.append(y0 + 0.5 * t * ((y1 - ym) + t * ((2 * ym - 5 * y0 + 4 * y1 - y2) + t * (3 * y0 "
        "- 3 * "
        "y1 + y2 - ym))))\n"
        "got = np.array(sys.argv[1].split(), float)\n"
        "assert np.max(np.abs(got - want)) < 1e-5, np.max(np.abs(got - want))\n",
        {ours});
    EXPECT_EQ(c.status, 0) << c.err;
    // Positions before the start, past the guards, and reversed reads stay in the data.
    for (int p : {-5, 0, 63, 64, 70, 1 << 20})
        for (bool reversed : {false, true}) {
            const double v = Velisa::interpolate(s, p, 0.5, reversed);
            EXPECT_TRUE(std::isfinite(v));
            // At t = 0.5 the cubic weighs its points -1/16, 9/16, 9/16 and -1/16, so the result
            // can pass the 16-bit range by up to a quarter. The bound therefore lies above 32768.
            EXPECT_LE(std::fabs(v), 32768.0 * 4);
        }
    // Reversed at t = 0: the sample at the mirrored index.
    EXPECT_EQ(Velisa::interpolate(s, 1, 0.0, true), x[63]);
    // Reversing maps position p to 65 - p for 64 samples: 1 reads index 64, which is x[63], and 64
    // reads index 1, which is x[0].
    EXPECT_EQ(Velisa::interpolate(s, 64, 0.0, true), x[0]);
}

TEST(VelisaBlocks, FilterCoefficientsAndTheirResponse) {
    struct Case {
        float cutoff, resonance, rate;
        int slope;
    } cases[] = {{1.0f, 0.0f, 32000.0f, 1}, {1.0f, 0.0f, 44100.0f, 1}, {0.5f, 0.0f, 48000.0f, 1},
                 {0.5f, 0.0f, 44100.0f, 2}, {0.7f, 0.6f, 44100.0f, 2}, {0.0f, 1.0f, 44100.0f, 1}};
    std::string text;
    for (const Case& c : cases) {
        const VelisaFilterCoefficients f =
            Velisa::computeFilterCoefficients(c.cutoff, c.resonance, c.rate, c.slope);
        text += std::to_string(c.cutoff) + "," + std::to_string(c.resonance) + "," + std::to_string(c.rate) +
                "," + std::to_string(f.sections);
        for (int i = 0; i < f.sections; ++i) {
            char b[128];
            // Nine significant digits carry a float through text unchanged. The six decimals of
            // std::to_string would not do: at cutoff 0 the gain g is only about 2e-6.
            std::snprintf(b, sizeof b, ",%.9g,%.9g,%.9g", f.g[i], f.b1[i], f.b2[i]);
            text += b;
        }
        text += ";";
    }
    // Cutoff 0 means 20 Hz and cutoff 1 means 20000 Hz, capped at 0.46 of the sample rate, which
    // gives 14720 at 32000 Hz. Resonance divides the damping by up to 9. Each section's numerator
    // is g, 2g, g, so g alone is stored. The sections' responses are multiplied, then checked for
    // gain 1 at 1 Hz, about 0.707 at an unresonant cutoff, a peak above 1.5 with resonance and
    // almost nothing near the top.
    const auto r = MvTest::python(
        "import numpy as np, sys\n"
        "from scipy.signal import freqz\n"
        "for row in sys.argv[1].strip(';').split(';'):\n"
        "    v = [float(a) for a in row.split(',')]\n"
        "    cut, res, fs, n = v[0], v[1], v[2], int(v[3])\n"
        "    fc = min(2 ** (14.286341 * cut) + 19, 0.46 * fs)\n"
        "    if cut == 1.0: assert abs(fc - (14720 if fs == 32000 else 20000)) < 0.5, fc\n"
        "    C = 2 * fs / (2 * fs * np.tan(np.pi * fc / fs) + 1)\n"
        "    q = C / (1 + 8 * res)\n"
        "    ks = [1.4142] if n == 1 else [0.765367, 1.847759]\n"
        "    h = np.ones(3, complex)\n"
        "    for i, k in enumerate(ks):\n"
        "        g = 1 / (C * C + k * q + 1)\n"
        "        want = [g, 2 * (1 - C * C) * g, (C * C - k * q + 1) * g]\n"
        "        got = v[4 + 3 * i: 7 + 3 * i]\n"
        "        assert np.allclose(got, want, rtol=1e-5, atol=1e-7), (row, got, want)\n"
        "        _, hh = freqz([got[0], 2 * got[0], got[0]], [1, got[1], got[2]], worN=[1.0, fc, 0.45 * fs], "
        "fs=fs)\n"
        "        h *= hh\n"
        "    m = np.abs(h)\n"
        "    assert abs(m[0] - 1) < 0.01, (row, m)\n"
        "    if res == 0: assert abs(m[1] - 2 ** -0.5) < 0.05, (row, m)\n"
        "    if res > 0: assert m[1] > 1.5, (row, m)\n"
        "    if cut < 1: assert m[2] < 0.05, (row, m)\n",
        {text});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(VelisaBlocks, LfoWavesAndTheirOwnRandomStream) {
    Rig r;
    std::string text;
    // Waves come in pairs: in the script k // 2 picks sine, triangle, ramp or square, and an odd k
    // negates it. The positions include the triangle's corner at 64 and the square's edge at 128.
    for (int wave = 0; wave < 8; ++wave) {
        r.setSteps(0, 705, wave, 9);
        VelisaLfoState& l = r.pv(0).lfo;
        for (double b : {0.0, 10.25, 63.5, 64.0, 100.75, 128.0, 191.5, 200.0, 255.5}) {
            l.index = static_cast<int>(b);
            l.fraction = b - l.index;
            text += std::to_string(r.v->runLfo(0)) + " ";
        }
    }
    const auto p = MvTest::python(
        "import numpy as np, sys\n"
        "bs = [0.0, 10.25, 63.5, 64.0, 100.75, 128.0, 191.5, 200.0, 255.5]\n"
        "def w(k, b):\n"
        "    i = int(b)\n"
        "    v = [np.sin(2 * np.pi * b / 256), b / 64 if i < 64 else 2 - b / 64 if i < 192 else b / 64 - 4,\n"
        "         b / 128 - 1, 1 if i < 128 else -1][k // 2]\n"
        "    return -v if k % 2 else v\n"
        "want = [w(k, b) for k in range(8) for b in bs]\n"
        "got = np.array(sys.argv[1].split(), float)\n"
        "assert np.max(np.abs(got - want)) < 1e-4, list(zip(got, want))\n",
        {text});
    EXPECT_EQ(p.status, 0) << p.err;
    // "SQR lo-hi" starts at -1.
    r.setSteps(0, 707, 1, 1);
    r.setSteps(0, 705, 7, 9);
    // The loop above left the position at 255.5, where this wave stands at +1, so the state has to
    // start over.
    r.pv(0).lfo = VelisaLfoState();
    EXPECT_EQ(r.v->runLfo(0), -1.0f);

    // The RND waves step once a cycle from the instance's own generator; a
    // second instance drawing meanwhile changes nothing.
    std::string steps;
    for (int wave : {8, 9}) {
        // A new instance for each wave restarts the generator, as the script does by setting s
        // back to 1.
        Rig a;
        a.setSteps(0, 705, wave, 9);
        VelisaLfoState& l = a.pv(0).lfo;
        for (int cycle = 0; cycle < 6; ++cycle) {
            for (int i : {0, 100, 200}) {
                Rig other;
                other.setSteps(0, 705, 9, 9);
                // A previous index above the current one looks like the end of a cycle, so the
                // other instance draws from its generator on this very call.
                other.pv(0).lfo.previousIndex = 255;
                other.v->runLfo(0);
                // A value is drawn only when the index falls below the previous one, here from 200
                // back to 0. The first cycle therefore stays at 0, and six cycles draw five times.
                l.index = i;
                l.fraction = 0.0;
                steps += std::to_string(a.v->runLfo(0)) + " ";
            }
        }
    }
    // Wave 8 is a walk in steps of at most 0.005, held within -1..1; wave 9 jumps to a new value
    // at each draw. From state 1 the first draw is 41, so wave 8 moves by 41 % 11 - 5 = 3
    // thousandths to 0.003, and wave 9 goes to 41 / 16384 - 1, about -0.9975.
    const auto q = MvTest::python(
        "import numpy as np, sys\n"
        "got = np.array(sys.argv[1].split(), float)\n"
        "def rnd(state):\n"
        "    state = (state * 214013 + 2531011) & 0xffffffff\n"
        "    return state, (state >> 16) & 0x7fff\n"
        "want = []\n"
        "for wave in (8, 9):\n"
        "    s, value, prev = 1, 0.0, 0\n"
        "    for cycle in range(6):\n"
        "        for i in (0, 100, 200):\n"
        "            if i < prev:\n"
        "                s, x = rnd(s)\n"
        "                value = min(1, max(-1, value + (x % 11 - 5) * 0.001)) if wave == 8 else x % 32769 / "
        "16384 - 1\n"
        "            prev = i\n"
        "            want.append(value)\n"
        "assert np.max(np.abs(got - want)) < 1e-6, list(zip(got, want))\n",
        {steps});
    EXPECT_EQ(q.status, 0) << q.err;
}

TEST(VelisaBlocks, EnvelopeCurveAndRates) {
    VelisaTables::buildEnvelopeCurve();  // no instance here builds the shared tables
    std::string text;
    for (double x : {0.0, 0.5, 1.0, 17.3, 100.0, 128.75, 254.5, 255.0})
        text += std::to_string(Velisa::envelopeCurve(x)) + " ";
    for (float v : {0.0f, 0.3f, 1.0f})
        text += std::to_string(Velisa::attackRate(v, 44100, 64)) + " " +
                std::to_string(Velisa::decayRate(v, 44100, 64)) + " " +
                std::to_string(Velisa::releaseRate(v, 48000, 32)) + " ";
    // The curve starts at 0 for position 0 and must reach exactly 1 at 255, which reads table
    // entries 256 and 257. Rates are positions per slice, with times growing as the cube of the
    // setting. The + 1 keeps attack 0 from dividing by zero and yields 16384, the whole range in
    // one slice; decay 0 still lasts 0.01 s, about 37 positions per slice.
    const auto r = MvTest::python(
        "import numpy as np, sys\n"
        "e = np.e\n"
        "T = np.zeros(259)\n"
        "T[2:256] = ((np.arange(2, 256) - 1) / 256) ** e\n"
        "T[256:] = 1\n"
        "def curve(x):\n"
        "    j = int(np.floor(x)); f = x - j\n"
        "    return T[j + 1] + f * (T[j + 2] - T[j + 1])\n"
        "want = [curve(x) for x in (0.0, 0.5, 1.0, 17.3, 100.0, 128.75, 254.5, 255.0)]\n"
        "for v in (0.0, 0.3, 1.0):\n"
        "    want += [256 * 64 / (44100 * 10 * v ** 3 + 1), 256 * 64 / (44100 * (29.99 * v ** 3 + 0.01)),\n"
        "             256 * 32 / (48000 * (19.99 * v ** 3 + 0.01))]\n"
        "got = np.array(sys.argv[1].split(), float)\n"
        "assert np.allclose(got, want, rtol=2e-5, atol=2e-6), list(zip(got, want))\n"
        "assert want[7] == 1.0\n",
        {text});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(VelisaBlocks, MelodyAndDrumEnvelopes) {
    // Built here again so that this test also works when it is run alone.
    VelisaTables::buildEnvelopeCurve();
    // Attack 0 goes straight to the decay in the first slice at level 1.
    const float adsr[4] = {0.0f, 0.2f, 0.5f, 0.3f};
    VelisaEnvelope e;
    const double d = Velisa::decayRate(adsr[1], 44100, 64);
    Velisa::advanceAmpEnvelope(adsr, e, 0, d, 0, 64);
    EXPECT_EQ(e.stage, kEnvDecay);
    EXPECT_EQ(e.level, 1.0f);
    // The same slice that reaches the top also takes the first decay step; d is about 1.49, so the
    // position ends near 253.5.
    EXPECT_NEAR(e.position, 255.0 - d, 1e-9);
    // The decay runs from 1 down to the sustain level, so the curve's change is scaled by 1 - 0.5
    // and spread over the 64 samples.
    EXPECT_NEAR(e.increment, (Velisa::envelopeCurve(255.0 - d) - 1.0) * 0.5 / 64, 1e-7);
    // The decay ends in the sustain stage, whose increment follows S.
    int slices = 0;
    while (e.stage == kEnvDecay && slices < 10000) {
        // The increment is per sample, so one slice adds 64 of them before the next call reads the
        // level. The slice limit ends the loop even if the stage never changes.
        e.level += 64 * e.increment;
        Velisa::advanceAmpEnvelope(adsr, e, 0, d, 0, 64);
        ++slices;
    }
    EXPECT_EQ(e.stage, kEnvSustain);
    EXPECT_NEAR(e.level, 0.5f, 1e-3);
    // Sustain closes the gap that is left to S within one slice.
    EXPECT_NEAR(e.increment, (0.5f - e.level) / 64, 1e-9);
    // A straight attack rise.
    VelisaEnvelope a;
    const float slow[4] = {0.5f, 0.0f, 1.0f, 0.0f};
    Velisa::advanceAmpEnvelope(slow, a, 10.0, 0, 0, 64);
    EXPECT_EQ(a.stage, kEnvAttack);
    // Ten positions out of 255 add 10/255 of full level over the slice; the attack does not go
    // through the curve.
    EXPECT_NEAR(a.increment, 10.0 / 255.0 / 64, 1e-9);
    // Release scales the curve by the level at its start.
    VelisaEnvelope rel;
    rel.stage = kEnvRelease;
    rel.position = 255.0;
    // A key can be let go below full level, so the fall starts from 0.4 and not from 1, which
    // would make the level jump. One slice at rate 55 takes the position from 255 to 200.
    rel.releaseLevel = 0.4f;
    Velisa::advanceAmpEnvelope(slow, rel, 0, 0, 55.0, 64);
    EXPECT_NEAR(rel.increment, (Velisa::envelopeCurve(200.0) - 1.0) * 0.4 / 64, 1e-7);

    // Drums: attack then hold at full level, or release at once.
    for (bool hold : {true, false}) {
        VelisaEnvelope h;
        Velisa::advanceDrumEnvelope(0.0f, hold, h, 0, 30.0, 64);
        EXPECT_EQ(h.stage, hold ? kEnvHold : kEnvRelease);
        EXPECT_EQ(h.level, 1.0f);
        // Without hold the release takes its first step of 30 within the same slice, from 255 to
        // 225; with hold the level stays at 1.
        EXPECT_EQ(h.increment, hold ? 0.0f : static_cast<float>((Velisa::envelopeCurve(225.0) - 1.0) / 64));
    }
}

}  // namespace
