#pragma once
// Pixel checks judged by PIL: the surface goes out as PNG and
// /usr/bin/python3 reads each pixel the test names.
#include "sys/gfx/Image.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace GfxTest {

struct Expect {
    int x, y;
    Sys::Gfx::Color c;
    int tol = 0;
};

// Empty when PIL sees every expected colour; otherwise one line per miss.
inline std::string checkWithPil(const Sys::Gfx::Surface& s, const std::vector<Expect>& expects) {
    MvTest::TempDir dir;
    MvTest::writeFile(dir / "s.png", Sys::Gfx::encodePng(s));
    std::ostringstream in;
    for (const Expect& e : expects)
        in << e.x << ' ' << e.y << ' ' << int(e.c.r) << ' ' << int(e.c.g) << ' ' << int(e.c.b) << ' '
           << int(e.c.a) << ' ' << e.tol << '\n';
    const std::string script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGBA')
bad = []
for line in open(sys.argv[2]):
    f = line.split()
    if not f: continue
    x, y = int(f[0]), int(f[1])
    want = tuple(int(v) for v in f[2:6]); tol = int(f[6])
    got = im.getpixel((x, y))
    if got[3] == 0 and want[3] == 0: continue
    if any(abs(a - b) > tol for a, b in zip(got, want)): bad.append('%d,%d: got %s want %s' % (x, y, got, want))
print('\n'.join(bad))
)";
    MvTest::writeFile(dir / "expect.txt", in.str());
    const MvTest::RunResult r =
        MvTest::python(script, {(dir / "s.png").string(), (dir / "expect.txt").string()});
    if (r.status != 0) return "python failed: " + r.err;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

inline std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

}  // namespace GfxTest
