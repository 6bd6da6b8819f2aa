/*
 * Writes the samples to a temporary text file, lets a Python script find the strongest frequency
 * in them and returns the number it prints, in hertz for sound at 44100 samples a second.
 */
#pragma once
// Judging rendered sound with numpy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "tests/support/Fixtures.h"

namespace UiTest {

// Frequency of the strongest FFT bin (numpy), interpolated between bins.
inline double peakOf(const std::vector<float>& v) {
    MvTest::TempDir d;
    std::ostringstream s;
    // Nine significant digits bring every float back exactly from its text.
    s.precision(9);
    for (float x : v) s << x << ' ';
    MvTest::writeFile(d / "x.txt", s.str());
    // Bin 0 is skipped so that a constant offset cannot win; a parabola through the logs of three
    // neighbouring bins then places the peak between bins.
    const auto r = MvTest::python(
        "import sys, numpy as np\n"
        "x = np.loadtxt(sys.argv[1])\n"
        "x = x * np.hanning(len(x))\n"
        "m = np.abs(np.fft.rfft(x))\n"
        "k = int(np.argmax(m[1:])) + 1\n"
        "a, b, c = np.log(m[k-1]+1e-30), np.log(m[k]+1e-30), np.log(m[k+1]+1e-30)\n"
        "p = 0.5 * (a - c) / (a - 2*b + c)\n"
        "print((k + p) * 44100 / len(x))\n",
        {(d / "x.txt").string()});
    // A failed script marks the test as failed but does not stop it; atof then gives 0 for empty
    // output.
    EXPECT_EQ(r.status, 0) << r.err;
    return std::atof(r.out.c_str());
}

}  // namespace UiTest
