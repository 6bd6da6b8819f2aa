// The shared tables against numpy's own computation of their definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "tests/support/Fixtures.h"
#include "velisa/engine/VelisaTables.h"
#include "velisa/files/VelisaConfig.h"

namespace {

using namespace VelisaTables;

// Reading stops at the first token that does not parse as a number, so the callers check the size
// before they index the result.
std::vector<double> numbers(const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    for (double x; in >> x;) v.push_back(x);
    return v;
}

class VelisaTables : public ::testing::Test {
  protected:
    // gtest runs this once, before the suite's first test. The tables are shared, so what one test
    // leaves in currentTuning stays there for the next.
    static void SetUpTestSuite() { buildAll(); }
};

TEST_F(VelisaTables, PitchTablesMatchNumpy) {
    const auto r = MvTest::python(
        "import numpy as np\n"
        "e=np.arange(128,dtype=np.float64)\n"
        "out=list(440*2**((e-69)/12))+list(2**(np.arange(49)/12))+list(2**(np.arange(8192)/98304))"
        "+list(2**(np.arange(100)/1200))\n"
        "print(' '.join(repr(float(x)) for x in out))\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ref = numbers(r.out);
    ASSERT_EQ(ref.size(), 128u + 49 + 8192 + 100);
    // k runs through the reference in the order in which the script joins its four lists, so the
    // loops below have to keep that order.
    std::size_t k = 0;
    for (double f : noteFrequency) {
        // The tolerance is relative here because the frequencies run from 8 Hz to 12.5 kHz. The
        // ratios below lie between 1 and 16, where an absolute one will do.
        EXPECT_NEAR(f, ref[k], ref[k] * 1e-12);
        ++k;
    }
    for (double f : semitoneRatio) EXPECT_NEAR(f, ref[k++], 1e-12);
    // 98304 is 12 * 8192, so this table divides one semitone into 8192 steps. ASSERT stops at the
    // first mismatch instead of reporting thousands.
    for (double f : fineRatio) ASSERT_NEAR(f, ref[k++], 1e-12);
    for (double f : centsRatio) EXPECT_NEAR(f, ref[k++], 1e-12);
    // Every A exact.
    EXPECT_EQ(noteFrequency[69], 440.0);
    // a - 9 is a multiple of 12, so the integer division loses nothing: a = 69 gives 13.75 * 2^5 =
    // 440. Doubling is exact in floating point, hence EXPECT_EQ.
    for (int a = 9; a < 128; a += 12) EXPECT_EQ(noteFrequency[a], 13.75 * std::pow(2.0, (a - 9) / 12));
    EXPECT_NEAR(noteFrequency[0], 8.1758, 5e-5);
    EXPECT_NEAR(noteFrequency[127], 12543.85, 5e-3);
}

TEST_F(VelisaTables, CurvesMatchNumpy) {
    // Curves 0 and 6 are computed for one half and mirrored into the other through 127 - c[128-j],
    // so the computed half has to be filled first. In curve 0, entry 96 is 63.5 + 64 * 0.5^e,
    // about 73.2, and entry 32 is 127 minus that, about 53.8.
    const auto r = MvTest::python(
        "import numpy as np\n"
        "e=np.e; r2=1.4142135; i=np.arange(128,dtype=np.float64); c=np.zeros((7,128))\n"
        "c[1]=127-127*((127-i)/127)**e; c[2]=127-127*((127-i)/127)**r2; c[3]=i\n"
        "c[4]=127*(i/127)**r2; c[5]=127*(i/127)**e; c[:,0]=0; c[:,127]=127\n"
        "for j in range(64,127): c[0][j]=63.5+64*((j-64)/64)**e\n"
        "for j in range(1,64): c[0][j]=127-c[0][128-j]\n"
        "for j in range(1,65): c[6][j]=64*(j/64)**e\n"
        "for j in range(65,127): c[6][j]=127-c[6][128-j]\n"
        "env=np.zeros(259); env[2:256]=((np.arange(2,256)-1)/256)**e; env[256:]=1\n"
        "sine=np.sin(2*np.pi*np.arange(257)/256); sine[256]=0\n"
        "print(' '.join(repr(float(x)) for x in list(c.flatten())+list(env)+list(sine)))\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ref = numbers(r.out);
    ASSERT_EQ(ref.size(), 7u * 128 + 259 + 257);
    std::size_t k = 0;
    // k has already moved on when the message is built, hence k - 1.
    for (auto& curve : velocityCurve)
        for (float v : curve) EXPECT_NEAR(v, ref[k++], 2e-5) << "entry " << k - 1;
    for (float v : envelopeCurve) EXPECT_NEAR(v, ref[k++], 1e-6);
    for (float v : sine) EXPECT_NEAR(v, ref[k++], 1e-6);
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(velocityCurve[3][i], static_cast<float>(i));
        // Curves 1 and 5 are mirror images.
        EXPECT_NEAR(velocityCurve[1][i], 127.0f - velocityCurve[5][127 - i], 1e-4);
    }
}

TEST_F(VelisaTables, NoiseIsBitForBitThatOfTheGenerator) {
    // The mask keeps the sign and seven mantissa bits, and the OR fixes the exponent field at 60.
    // Each magnitude is therefore between 2^-67 and 2^-66 before the factor 10000, and about 7e-17
    // to 1.4e-16 after it.
    const auto r = MvTest::python(
        "import numpy as np, struct\n"
        "a=1; out=[]\n"
        "for _ in range(1024):\n"
        "    a=(a*1234567+890123)&0xffffffff\n"
        "    f=np.frombuffer(struct.pack('<I',(a&0x9e7f0000)|0x1e000000),dtype=np.float32)[0]\n"
        "    out.append(struct.unpack('<I',(f*np.float32(10000)).astype(np.float32).tobytes())[0])\n"
        "print(' '.join(str(x) for x in out))\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    bool bothSigns[2] = {};
    for (float n : noise) {
        uint32_t want = 0;
        ASSERT_TRUE(in >> want);
        uint32_t bits;
        // The bits are compared as integers: at this size an ordinary tolerance would accept any
        // value.
        std::memcpy(&bits, &n, 4);
        ASSERT_EQ(bits, want);
        EXPECT_LT(std::fabs(n), 1e-12f);
        bothSigns[n < 0] = true;
    }
    EXPECT_TRUE(bothSigns[0] && bothSigns[1]);
}

TEST_F(VelisaTables, ScalesAndTheirSelection) {
    VelisaConfig c;
    resetVelisaConfig(c);
    // The rows run from -40..-29 to 30..41, all different, so a match identifies the row that was
    // selected.
    for (int s = 0; s < 8; ++s)
        for (int k = 0; k < 12; ++k) c.userScales[s][k] = 10 * s + k - 40;
    const int32_t arabic[12] = {0, 50, 0, 0, -50, 0, 0, 0, -50, 0, 0, -50};
    EXPECT_EQ(applyScale(c, 6), 6);
    EXPECT_EQ(0, std::memcmp(currentTuning, arabic, sizeof arabic));
    EXPECT_STREQ(scaleName(6), "Arabic Scale");
    for (int s = 8; s < 16; ++s) {
        EXPECT_EQ(applyScale(c, s), s);
        EXPECT_EQ(+c.tuningScale, s);
        EXPECT_EQ(0, std::memcmp(currentTuning, c.userScales[s - 8], sizeof currentTuning));
    }
    EXPECT_STREQ(scaleName(15), "User Tuning Scale 8");
    // Scale 15 is still selected when the first bad number arrives, so the zeros checked here must
    // have been written by the fallback.
    for (int bad : {20, -1, 16}) {
        EXPECT_EQ(applyScale(c, bad), 0);
        EXPECT_EQ(+c.tuningScale, 0);
        for (int v : currentTuning) EXPECT_EQ(v, 0);
    }
    // Tune: 0.5 is 440 Hz, each end 8191 fine steps away.
    EXPECT_EQ(tuneFrequency(0.5f), 440.0);
    // 8191 / 98304 of an octave is just short of a semitone: about 466.16 Hz at the top and 415.31
    // Hz at the bottom.
    EXPECT_NEAR(tuneFrequency(1.0f), 440.0 * std::pow(2.0, 8191.0 / 98304), 1e-9);
    EXPECT_NEAR(tuneFrequency(0.0f), 440.0 / std::pow(2.0, 8191.0 / 98304), 1e-9);
}

}  // namespace
