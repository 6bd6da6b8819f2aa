// The level meter drawn by the plain back end from the built-in strip,
// judged against PIL's crops of the same strip: the unlit frame over the
// top steps, the lit frame below from the same height.
#include <gtest/gtest.h>

#include "mvlib/Text.h"
#include "mvui/controls/Switch.h"
#include "mvui/platform/PlainSupport.h"
#include "sys/gfx/Image.h"
#include "tests/support/Fixtures.h"

using namespace MvUi;

namespace {

// The meter at each value into a PNG per value, in dir; the paths in order.
std::vector<std::string> drawMeter(const std::string& strip, const MvTest::TempDir& dir) {
    auto source = MvLib::makeRef<Bitmap>(MvLib::FS::FileInfo(MvLib::fromUtf8(strip)));
    auto frames = MvLib::makeRef<MultiBitmap>(source.get(), 2);
    const Point size = frames->getSize();
    auto vu = VuMeter::create(0);
    vu->setViewSize(Rect(0, 0, size.x, size.y));
    vu->setBackground(frames.get());
    std::vector<std::string> paths;
    for (double v : {0.5, 0.6, 0.64, 0.66, 0.95, 0.96, 1.0, 0.0, 0.05}) {
        auto ctx = MvLib::SharedRef<OffscreenContext>::adopt(
            UiSupport::require("meter").createOffscreenContext(size));
        vu->value = v;
        vu->draw(*ctx);
        ctx->endDraw();
        auto* p = static_cast<PlainBitmap*>(ctx->getBitmap()->getPlatformBitmap());
        paths.push_back((dir / ("vu" + std::to_string(paths.size()) + ".png")).string());
        MvTest::writeFile(paths.back(), Sys::Gfx::encodePng(p->surface));
    }
    return paths;
}

// Judges the drawn meters (argv[2:]) against crops of the strip (argv[1]):
// the unlit frame above the step, the lit frame below it. A step inside a
// pixel row is drawn on the nearest whole row.
const char* const kJudge = R"PY(
import math, sys
import numpy as np
from PIL import Image
strip = Image.open(sys.argv[1]).convert('RGBA')
w, h2 = strip.size
h = h2 // 2
lit = np.asarray(strip.crop((0, 0, w, h))).astype(int)
unlit = np.asarray(strip.crop((0, h, w, h2))).astype(int)
tenths = [5, 4, 4, 3, 1, 0, 0, 10, 10]
bad = []
for path, t in zip(sys.argv[2:], tenths):
    got = np.asarray(Image.open(path).convert('RGBA')).astype(int)
    u = math.floor(h * t / 10 + 0.5)
    if np.abs(got[:u] - unlit[:u]).max(initial=0) > 2 or np.abs(got[u:] - lit[u:]).max(initial=0) > 2:
        bad.append(t)
print('ok' if not bad else bad)
)PY";

TEST(VuMeterPixels, UnlitTenthsMatchTheCropsOfTheStrip) {
    MvLib::SharedRef<UiSupport> support = MvLib::SharedRef<UiSupport>::adopt(new PlainSupport);
    MvTest::TempDir dir;
    // The built-in strip, and one of 80-row frames whose every row differs
    // from its neighbours and from the other frame's, so that every tenth
    // falls on a row boundary and a step one row off shows.
    const std::string builtIn = std::string(MV_SOURCE_DIR) + "/resources/data/VUMETER.PNG";
    const std::string striped = (dir / "striped.png").string();
    const MvTest::RunResult made = MvTest::python(R"PY(
import sys
from PIL import Image
im = Image.new('RGBA', (6, 160))
for y in range(80):
    for x in range(6):
        im.putpixel((x, y), (40 + 2 * y, 200 - y, 30 + (y % 2) * 90, 255))
        im.putpixel((x, 80 + y), (200 - 2 * y, 20 + y, 150 + (y % 3) * 30, 255))
im.save(sys.argv[1])
)PY",
                                                  {striped});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const std::string& strip : {builtIn, striped}) {
        std::vector<std::string> args{strip};
        for (const std::string& p : drawMeter(strip, dir)) args.push_back(p);
        const MvTest::RunResult r = MvTest::python(kJudge, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "ok\n") << strip << "\n" << r.err;
    }
}

}  // namespace
