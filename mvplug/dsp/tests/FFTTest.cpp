/*
 * Checks a 512-point real FFT against hand-derived spectra, against numpy and for its lookup
 * tables. The 512 outputs hold the cosine sums of bins 0 to 256, then the sine sums of bins 1 to
 * 255 at indices 257 to 511, with the sign opposite to numpy's imaginary part. The known signals
 * pin this layout and the unscaled sums, the numpy comparison covers less regular frames, and the
 * last test runs one instance twice to show that input and tables survive a call.
 */
#include "mvplug/dsp/FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"

namespace {

using MvPlug::FFT;

std::vector<float> transformed(const std::vector<float>& x) {
    FFT fft;
    // No expected value in the known signals is near -7, so an output that transform leaves
    // unwritten fails the comparison.
    std::vector<float> out(FFT::Size, -7.0f);
    fft.transform(out.data(), x.data());
    return out;
}

TEST(FFT, TablesFollowTheirRules) {
    FFT fft;
    // Seven-bit reversal: index 3 is 0000011, which reversed is 1100000, or 96.
    const unsigned expectStart[] = {0, 64, 32, 96, 16, 80, 48, 112};
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(fft.bitReversal()[i], expectStart[i]) << i;
    unsigned largest = 0;
    for (unsigned i = 0; i < 128; ++i)
        if (fft.bitReversal()[i] > fft.bitReversal()[largest]) largest = i;
    // Bounds the whole table: no entry may exceed 127, the last of the 128 indices.
    EXPECT_EQ(largest, 127u);
    EXPECT_EQ(fft.bitReversal()[127], 127u);
    EXPECT_EQ(fft.cosines()[0], 1.0f);
    // Entries advance by 2 pi / 512, so entry 64 is the cosine of pi / 4.
    EXPECT_EQ(fft.cosines()[64], static_cast<float>(std::cos(M_PI / 4)));
}

TEST(FFT, KnownSignals) {
    struct Case {
        const char* name;
        float (*input)(unsigned n);
        double (*expect)(unsigned index);
    };
    const Case cases[] = {
        {"constant", [](unsigned) { return 1.0f; }, [](unsigned i) { return i == 0 ? 512.0 : 0.0; }},
        {"impulse at 0", [](unsigned n) { return n == 0 ? 1.0f : 0.0f; },
         [](unsigned i) { return i <= 256 ? 1.0 : 0.0; }},
        {"impulse at 1", [](unsigned n) { return n == 1 ? 1.0f : 0.0f; },
         [](unsigned i) {
             // Index 256 still belongs to the cosines and gives cos(pi) = -1; index 257 is the
             // sine of bin 1.
             return i <= 256 ? std::cos(2 * M_PI * i / 512) : std::sin(2 * M_PI * (i - 256) / 512);
         }},
        {"cosine bin 3", [](unsigned n) { return static_cast<float>(std::cos(2 * M_PI * 3 * n / 512)); },
         [](unsigned i) { return i == 3 ? 256.0 : 0.0; }},
        {"sine bin 3", [](unsigned n) { return static_cast<float>(std::sin(2 * M_PI * 3 * n / 512)); },
         [](unsigned i) { return i == 259 ? 256.0 : 0.0; }},
    };
    for (const Case& c : cases) {
        std::vector<float> x(FFT::Size);
        for (unsigned n = 0; n < FFT::Size; ++n) x[n] = c.input(n);
        const std::vector<float> out = transformed(x);
        for (unsigned i = 0; i < FFT::Size; ++i) EXPECT_NEAR(out[i], c.expect(i), 1e-4) << c.name << " " << i;
    }
    // Pins the sine sign with a tighter tolerance: sin(2 pi / 512) = 0.0122715, positive here.
    std::vector<float> x(FFT::Size, 0.0f);
    x[1] = 1.0f;
    EXPECT_NEAR(transformed(x)[257], 0.0122715, 1e-6);
}

// numpy's rfft is the reference; random frames of several scales and shapes.
TEST(FFT, AgreesWithNumpy) {
    MvTest::TempDir dir;
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
    const unsigned frames = 6;
    std::vector<float> in(frames * FFT::Size);
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned n = 0; n < FFT::Size; ++n) {
            float& v = in[f * FFT::Size + n];
            switch (f) {
                case 0:
                    v = uni(rng);
                    break;
                case 1:
                    v = 0.01f * uni(rng);
                    break;
                case 2:
                    v = n < 200 ? uni(rng) : 0.0f;
                    break;  // a frame cut short
                case 3:
                    // 40.37 cycles do not fit the frame evenly, so the energy spreads over many
                    // bins.
                    v = static_cast<float>(std::sin(2 * M_PI * 40.37 * n / 512));
                    break;
                case 4:
                    // Eight impulses 64 samples apart: only bins that are multiples of 8 are
                    // non-zero.
                    v = (n % 64 == 0) ? 1.0f : 0.0f;
                    break;
                default:
                    v = static_cast<float>(0.54 - 0.46 * std::cos(2 * M_PI * n / 511)) * uni(rng);
                    break;
            }
        }
    std::string bytes(reinterpret_cast<const char*>(in.data()), in.size() * sizeof(float));
    MvTest::writeFile(dir / "in.f32", bytes);
    // Bins 0 and 256 have no sine part for real input, so 257 real columns and 255 negated
    // imaginary ones fill exactly 512.
    const auto r = MvTest::python(
        "import numpy as np, sys\n"
        "x = np.fromfile(sys.argv[1], dtype='<f4').astype(np.float64).reshape(-1, 512)\n"
        "X = np.fft.rfft(x, axis=1)\n"
        "out = np.concatenate([X.real[:, :257], -X.imag[:, 1:256]], axis=1)\n"
        "out.astype('<f8').tofile(sys.argv[2])\n",
        {(dir / "in.f32").string(), (dir / "ref.f64").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<unsigned char> refBytes = MvTest::readFile(dir / "ref.f64");
    // Must hold before the memcpy below, which copies as many bytes as the file had into a vector
    // of fixed size.
    ASSERT_EQ(refBytes.size(), frames * FFT::Size * sizeof(double));
    std::vector<double> ref(frames * FFT::Size);
    std::memcpy(ref.data(), refBytes.data(), refBytes.size());

    FFT fft;
    std::vector<float> out(FFT::Size);
    for (unsigned f = 0; f < frames; ++f) {
        {
            // The inner scope ends the guard before the assertions, whose messages may allocate.
            MvTest::AllocGuard guard;
            fft.transform(out.data(), in.data() + f * FFT::Size);
        }
        for (unsigned i = 0; i < FFT::Size; ++i)
            ASSERT_NEAR(out[i], ref[f * FFT::Size + i], 1e-4) << "frame " << f << " index " << i;
    }
}

TEST(FFT, LeavesInputAlone) {
    std::vector<float> x(FFT::Size);
    for (unsigned n = 0; n < FFT::Size; ++n) x[n] = static_cast<float>(n) * 0.001f - 0.2f;
    const std::vector<float> copy = x;
    FFT fft;
    std::vector<float> a(FFT::Size), b(FFT::Size);
    fft.transform(a.data(), x.data());
    fft.transform(b.data(), x.data());
    EXPECT_EQ(x, copy);
    EXPECT_EQ(a, b);  // nothing carries over between calls
}

}  // namespace
