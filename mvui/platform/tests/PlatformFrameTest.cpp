// The window entry: events of a window reach the handler in its user data
// and nothing else; the draw message paints through the plain back end.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <cairo.h>

#include "mvui/platform/PlainSupport.h"
#include "mvui/platform/PlatformFrame.h"
#include "sys/win/Headless.h"

using namespace MvUi;
using Sys::Win::ScopedHeadless;

namespace {

struct Handler : WndProc {
    std::vector<WindowMessage::Type> got;
    std::vector<uintptr_t> windows;
    intptr_t handleMessage(uintptr_t window, const WindowMessage& m) override {
        got.push_back(m.type);
        windows.push_back(window);
        if (m.type == WindowMessage::Draw) {
            // A window's context from the back end, kept only for this paint here.
            auto support = UiSupport::acquire();
            const Rect surface(0, 0, 40, 30);
            auto ctx = MvLib::SharedRef<DrawContext>::adopt(
                support->createDrawContext(reinterpret_cast<void*>(window), m.backBuffer, surface, true));
            EXPECT_TRUE(ctx->windowTarget);
            ctx->beginDraw();
            ctx->setFillColor(kRedColor);
            ctx->drawRect(Rect(0, 0, 40, 30), kDrawFilled);
            ctx->endDraw();
        }
        if (m.type == WindowMessage::KeyDown) return 1;
        if (m.type == WindowMessage::DragEnter) return 2;
        return 0;
    }
};

struct Opened {
    PlatformFrame::Listener listener;
    std::unique_ptr<Sys::Win::Window> window;
    Opened(ScopedHeadless& h) {
        Sys::Win::WindowSpec spec;
        spec.parent = 9;
        spec.rect = {0, 0, 40, 30};
        window = h.platform.open(spec, listener);
        listener.window = window->nativeId();
    }
    uintptr_t id() const { return window->nativeId(); }
};

TEST(MvUiWindowProc, EventsReachOnlyTheirWindowsHandler) {
    ScopedHeadless h;
    Opened a(h), b(h);
    Handler ha;
    PlatformFrame::setUserData(a.id(), &ha);
    h.platform.pump();  // the first paint of both windows
    ASSERT_EQ(ha.got.size(), 1u);
    EXPECT_EQ(ha.got[0], WindowMessage::Draw);
    a.window->update();
    const auto px = Sys::Gfx::Surface::adopt(cairo_surface_reference(a.window->backBuffer())).pixel(5, 5);
    EXPECT_EQ(px, 0xFFFF0000u);

    h.platform.key(*a.window, XK_a, u"a");
    h.platform.key(*b.window, XK_a, u"a");  // no handler: the default, key not used
    h.platform.click(*a.window, {3, 4});
    h.platform.pump();
    EXPECT_EQ(h.platform.keyResults, (std::vector<bool>{true, false}));
    EXPECT_EQ(ha.got, (std::vector<WindowMessage::Type>{WindowMessage::Draw, WindowMessage::KeyDown,
                                                        WindowMessage::MouseDown, WindowMessage::MouseUp}));
    for (uintptr_t w : ha.windows) EXPECT_EQ(w, a.id());

    // An event already queued does not reach a handler removed before it.
    h.platform.key(*a.window, XK_b, u"b");
    PlatformFrame::setUserData(a.id(), nullptr);
    h.platform.pump();
    EXPECT_EQ(ha.got.size(), 4u);
    EXPECT_EQ(h.platform.keyResults.back(), false);
    EXPECT_EQ(PlatformFrame::getUserData(a.id()), nullptr);
}

}  // namespace
