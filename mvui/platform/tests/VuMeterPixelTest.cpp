// The level meter drawn by the plain back end from the built-in strip,
// judged against PIL's crops of the same strip: the unlit frame over the
// top steps, the lit frame below from the same height.
#include <gtest/gtest.h>

#include "mvlib/Text.h"
#include "mvui/Switch.h"
#include "mvui/platform/PlainSupport.h"
#include "sys/gfx/Image.h"
#include "tests/support/Fixtures.h"

using namespace MvUi;

namespace {

TEST(VuMeterPixels, UnlitTenthsMatchTheCropsOfTheStrip) {
    MvLib::SharedRef<UiSupport> support = UiSupport::acquire();
    MvTest::TempDir dir;
    const std::string strip = std::string(MV_SOURCE_DIR) + "/resources/data/VUMETER.PNG";
    auto source = MvLib::makeRef<Bitmap>(MvLib::FS::FileInfo(MvLib::fromUtf8(strip)));
    auto frames = MvLib::makeRef<MultiBitmap>(source.get(), 2);
    const Point size = frames->getSize();
    auto vu = VuMeter::create(0);
    vu->setViewSize(Rect(0, 0, size.x, size.y));
    vu->setBackground(frames.get());
    std::vector<std::string> args{strip};
    for (double v : {0.5, 0.6, 0.64, 0.66, 0.95, 0.96, 1.0, 0.0, 0.05}) {
        auto ctx = MvLib::SharedRef<OffscreenContext>::adopt(support->createOffscreenContext(size));
        vu->value = v;
        vu->draw(*ctx);
        ctx->endDraw();
        auto* p = static_cast<PlainBitmap*>(ctx->getBitmap()->getPlatformBitmap());
        const std::string path = (dir / ("vu" + std::to_string(args.size()) + ".png")).string();
        MvTest::writeFile(path, Sys::Gfx::encodePng(p->surface));
        args.push_back(path);
    }
    // Unlit tenths for each value, in order. The strip's 64-pixel frames put
    // only the steps of 0, 5 and 10 tenths on whole rows.
    const MvTest::RunResult r = MvTest::python(R"PY(
import sys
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
    u = h * t / 10
    if u != int(u):
        continue  # a step inside a pixel row: resampled, not judged here
    u = int(u)
    if np.abs(got[:u] - unlit[:u]).max(initial=0) > 2 or np.abs(got[u:] - lit[u:]).max(initial=0) > 2:
        bad.append(t)
print('ok' if not bad else bad)
)PY",
                                               args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n") << r.err;
}

}  // namespace
