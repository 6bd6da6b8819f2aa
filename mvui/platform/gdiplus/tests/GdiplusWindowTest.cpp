// The second selectable back end end to end: chosen for "ForceGDI", and a
// frame's window on a virtual X server drawn through it, compared with its
// reviewed reference image.
#include <gtest/gtest.h>

#include <cstdlib>

#include "mvui/draw/Brush.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/platform/d2d/D2DSupport.h"
#include "mvui/platform/gdiplus/GDISupport.h"
#include "mvui/platform/tests/VirtualX.h"
#include "mvui/view/Frame.h"
#include "tests/support/Fixtures.h"

using namespace MvUi;
using namespace MvUiTest;

namespace {

TEST(GdiplusChoice, ForcedOrUnavailableTheOtherBackEndGivesThisOne) {
    // The answer is kept per process: a process that asked before keeps it.
    ::setenv("ForceGDI", "1", 1);
    UiSupport* made = UiSupport::create();
    // The two checks are opposites: whatever D2DSupport reports, exactly one of the two types must
    // have been made.
    EXPECT_EQ(dynamic_cast<GDISupport*>(made) != nullptr, !D2DSupport::isAvailable());
    EXPECT_EQ(dynamic_cast<D2DSupport*>(made) != nullptr, D2DSupport::isAvailable());
    // create hands its caller a reference, which is given back by hand here because no SharedRef
    // holds it.
    made->release();
    ::unsetenv("ForceGDI");
}

// A panel of what the editors draw: frames, fills, a round gauge, a
// gradient, a bitmap at half alpha and text three ways.
struct Panel : View {
    MvLib::SharedRef<MvUi::Font> font = MvLib::makeRef<MvUi::Font>(u"DejaVu Sans", 12, 0);
    // Must be set before the first draw, which dereferences it without a check.
    MvLib::SharedRef<Bitmap> bitmap;
    // Colours, line width and draw mode stay set in the context from one call to the next, so the
    // order of these calls is part of the picture. Changing it changes the result that the
    // reference is compared with.
    void draw(DrawContext& c) override {
        c.setFillColor(Color(40, 44, 52));
        c.drawRect(Rect(0, 0, 220, 140), kDrawFilled);
        c.setFrameColor(Color(230, 230, 230));
        c.drawRect(Rect(4, 4, 216, 136), kDrawStroked);
        c.setFillColor(Color(200, 80, 40));
        c.drawRect(Rect(10, 10, 40, 30), kDrawFilledAndStroked);
        c.setDrawMode(kAntiAliasing);
        c.setFrameColor(Color(90, 200, 120));
        c.setLineWidth(2);
        c.drawEllipse(Rect(50, 10, 90, 50), kDrawStroked);
        c.setFillColor(Color(240, 200, 60));
        c.drawArc(Rect(100, 10, 140, 50), 300, 60, kDrawFilled);
        MvLib::SharedRef<GraphicsPath> path = MvLib::SharedRef<GraphicsPath>::adopt(c.createGraphicsPath());
        path->addRect(Rect(150, 10, 210, 50));
        Gradient g;
        // The offsets are fractions of the line from x 150 to 210 given below. With a length of
        // 60, the blend runs from 162 to 198.
        g.startOffset = 0.2;
        g.endOffset = 0.8;
        g.startColor = Color(20, 60, 200);
        g.endColor = Color(250, 250, 250);
        c.fillLinearGradient(*path, g, Point(150, 0), Point(210, 0), false, nullptr);
        // Back to hard edges and a width of 1, or the triangle would inherit the smoothing and the
        // width of 2 from the round shapes.
        c.setDrawMode(kAliasing);
        c.setLineWidth(1);
        const Point tri[] = {Point(10, 60), Point(40, 60), Point(25, 85)};
        c.setFrameColor(Color(120, 160, 255));
        c.drawPolygon(tri, 3, kDrawStroked);
        c.drawBitmap(*bitmap, Rect(50, 60, 66, 76), Rect(0, 0, 16, 16), 0.5f);
        c.setFont(font.get());
        c.setFontColor(Color(250, 250, 250));
        c.drawString(u"Gain 12 dB", Point(80, 75), true);
        c.drawString(u"Centred", Rect(10, 95, 150, 115), kCenterText, true);
        c.drawStringFormatted(u"Up", Rect(180, 60, 200, 130), kLeftText, true);
    }
};

struct Holder : ViewContainer {
    // Does nothing, so the children keep the sizes that the test gives them.
    void layout() override {}
};

TEST(GdiplusOnX11, AFrameWindowDrawsThroughTheBackEndAsItsReferenceShows) {
    XServer server;
    if (!server.ok()) GTEST_SKIP() << "Xvfb did not start";
    // A null name means the display in the environment, so the server has to be up before this.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    // The host sits at the screen's corner with the frame's size, so the top left 220 by 140
    // pixels of the screenshot are the frame.
    const ::Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 220, 140, 0, 0, 0x000000);
    XMapWindow(d, host);
    // Waits until the server has handled the requests, so the host exists before the frame opens
    // inside it.
    XSync(d, False);
    const std::string shot = std::string(MV_BINARY_DIR) + "/mvui/gdiplus-frame.png";
    {
        // Declared first in the block and so released last, after the frame and the views that
        // draw through it.
        auto support = MvLib::SharedRef<UiSupport>::adopt(new GDISupport);
        auto frame =
            MvLib::SharedRef<Frame>::adopt(new Frame(Rect(0, 0, 220, 140), std::make_unique<WindowFrame>()));
        auto panel = MvLib::makeRef<Panel>();
        {
            // The bitmap: a white square with a clear hole.
            auto paint =
                MvLib::SharedRef<OffscreenContext>::adopt(support->createOffscreenContext(Point(16, 16)));
            panel->bitmap = paint->getBitmap();
            paint->setFillColor(kWhiteColor);
            paint->drawRect(Rect(0, 0, 16, 16), kDrawFilled);
            // The hole of 6 by 6 pixels lands at (55, 65) to (61, 71) in the panel, where the dark
            // background must show through unchanged.
            paint->clearRect(Rect(5, 5, 11, 11));
            paint->endDraw();
        }
        // The frame lays its one child out at its margins.
        auto holder = MvLib::makeRef<Holder>();
        frame->addView(holder.get());
        holder->addView(panel.get());
        frame->open(reinterpret_cast<void*>(host), Rect(0, 0, 220, 140));
        // Set after open, so that both views cover the whole frame and not just the area inside
        // its margins.
        holder->setViewSize(Rect(0, 0, 220, 140));
        panel->setViewSize(Rect(0, 0, 220, 140));
        frame->invalidRect(Rect(0, 0, 220, 140));
        frame->platform()->updateNow();
        EXPECT_TRUE(
            pumpUntil([&] { return static_cast<WindowFrame*>(frame->platform())->contextsMade() > 0; }));
        // A context having been made does not mean the picture has reached the screen. Ten rounds
        // of at least 5 ms each give it time before the screenshot.
        for (int i = 0; i < 10; ++i) {
            Sys::Win::Platform::get().pump();
            usleep(5000);
        }
        screenshot(d, shot);
        frame->close();
    }
    XDestroyWindow(d, host);
    XCloseDisplay(d);
    // A pixel counts as different when one of its channels is off by more than 48, and fewer than
    // 0.5 percent may be: under 154 of 30800. This leaves room for small differences in smoothing.
    // Images whose sizes do not fit together usually raise at the subtraction, so nothing is
    // printed and the error text appears in the failure.
    const MvTest::RunResult r = MvTest::python(
        "import sys\nimport numpy as np\nfrom PIL import Image\n"
        "got = np.asarray(Image.open(sys.argv[1]).convert('RGB')).astype(int)[0:140, 0:220]\n"
        "ref = np.asarray(Image.open(sys.argv[2]).convert('RGB')).astype(int)\n"
        "diff = np.abs(got - ref).max(axis=2)\n"
        "print('ok' if got.shape == ref.shape and (diff > 48).mean() < 0.005 else 'bad %f' % (diff > "
        "48).mean())\n",
        {shot, std::string(MV_SOURCE_DIR) + "/mvui/platform/gdiplus/tests/data/gdiplus-frame.png"});
    EXPECT_EQ(r.out, "ok\n") << r.err;
}

}  // namespace
