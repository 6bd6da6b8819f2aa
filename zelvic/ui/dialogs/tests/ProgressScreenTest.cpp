// The progress screen on the headless window layer and a scripted clock:
// when it shows, what it shows, who shares it, and how an abort arrives.
#include <atomic>
#include <thread>
#include <type_traits>

#include "mvui/controls/Button.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

using ProgressScreen = OpenEditor;

static_assert(!std::is_base_of_v<std::exception, AbortLoading>, "generic handlers must let an abort through");

Sys::Win::Window* windowOf(Sys::Win::Headless& h, MvUi::Frame* f) {
    return f ? h.windowOf(reinterpret_cast<uintptr_t>(f->nativeWindow())) : nullptr;
}

TEST_F(ProgressScreen, NothingBefore800MillisecondsThenAModalWindowOverTheEditor) {
    clockMs() = 1000;
    UiProcess p(ui.get(), false);
    ASSERT_TRUE(p.canShow());
    Sys::Win::Window* owner = editorWindow();
    const std::size_t windows = h.platform.openWindows().size();
    // Input for the editor queued meanwhile stays queued: nothing pumps.
    h.platform.click(*owner, {5, 5});
    for (std::int64_t t : {1000, 1500, 1799}) {
        clockMs() = t;
        p.progress(u"Loading", u"a.wav");
        EXPECT_EQ(p.screen(), nullptr) << t;
        EXPECT_EQ(UiProcess::threadScreen(), nullptr) << t;
        EXPECT_EQ(h.platform.openWindows().size(), windows) << t;
    }
    clockMs() = 1800;
    p.progress(u"Loading", u"a.wav");
    UiProcess::LoadSaveScreen* s = p.screen();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(UiProcess::threadScreen(), s);
    EXPECT_EQ(s->label()->getText(), u"Loading: a.wav");
    Sys::Win::Window* w = windowOf(h.platform, s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->kind(), Sys::Win::WindowKind::Dialog);
    EXPECT_FALSE(owner->inputEnabled());
    EXPECT_EQ(w->cursor(), Sys::Win::Cursor::Wait);
    EXPECT_EQ(s->getOwner(), ui->frame());
    // Centred on the editor's window.
    const Sys::Win::Point o = owner->toScreen({0, 0}), at = w->toScreen({0, 0});
    EXPECT_EQ(at.x, o.x + (owner->width() - w->width()) / 2);
    EXPECT_EQ(at.y, o.y + (owner->height() - w->height()) / 2);
    // The text follows every report.
    p.progress(u"Saving file");
    EXPECT_EQ(s->label()->getText(), u"Saving file");
}

TEST_F(ProgressScreen, AClockSetBackShowsNothing) {
    clockMs() = 5000;
    UiProcess p(ui.get(), false);
    clockMs() = 1000;  // 4 s before the start
    p.progress(u"x");
    EXPECT_EQ(p.screen(), nullptr);
}

TEST_F(ProgressScreen, TwoProcessesShareOneScreenThatClosesWithTheLast) {
    auto load = std::make_unique<UiProcess>(ui.get(), false);
    clockMs() = 900;
    load->progress(u"one");
    UiProcess::LoadSaveScreen* s = load->screen();
    ASSERT_NE(s, nullptr);
    Sys::Win::Window* w = windowOf(h.platform, s);
    auto save = std::make_unique<UiProcess>(ui.get(), true);
    clockMs() = 1800;
    save->progress(u"two");
    EXPECT_EQ(save->screen(), s);
    EXPECT_EQ(s->label()->getText(), u"two");
    // The load's screen stays one: its button still aborts loading.
    bool loadButton = false;
    for (auto& v : s->children)
        if (auto* b = dynamic_cast<MvUi::TextKickButton*>(v.get())) loadButton = b->text == u"Abort loading";
    EXPECT_TRUE(loadButton);
    const std::size_t open = h.platform.openWindows().size();
    load.reset();
    EXPECT_EQ(h.platform.openWindows().size(), open);
    EXPECT_FALSE(editorWindow()->inputEnabled());
    save.reset();
    EXPECT_EQ(h.platform.openWindows().size(), open - 1);
    EXPECT_EQ(UiProcess::threadScreen(), nullptr);
    EXPECT_TRUE(editorWindow()->inputEnabled());
    (void)w;
}

TEST_F(ProgressScreen, TheAbortButtonOrTheWindowsEndThrowsAtTheNextReport) {
    {
        UiProcess p(ui.get(), false);
        clockMs() = 800;
        p.progress(u"first");
        UiProcess::LoadSaveScreen* s = p.screen();
        ASSERT_NE(s, nullptr);
        MvUi::View* button = nullptr;
        for (auto& v : s->children)
            if (dynamic_cast<MvUi::TextKickButton*>(v.get())) button = v.get();
        ASSERT_NE(button, nullptr);
        Sys::Win::Window* w = windowOf(h.platform, s);
        const MvUi::Rect r = button->viewRect;
        const Sys::Win::Point at{int((r.left + r.right) / 2), int((r.top + r.bottom) / 2)};
        h.platform.click(*w, at);
        // The click is only handled inside the next report, which then throws.
        EXPECT_THROW(p.progress(u"second"), AbortLoading);
    }
    EXPECT_EQ(UiProcess::threadScreen(), nullptr);
    EXPECT_TRUE(editorWindow()->inputEnabled());
    {
        UiProcess p(ui.get(), true);
        clockMs() = 1600;
        p.progress(u"first");
        ASSERT_NE(p.screen(), nullptr);
        h.platform.hostDestroyed(*windowOf(h.platform, p.screen()));
        EXPECT_THROW(p.progress(u"second"), AbortLoading);
    }
    // The first report that shows the screen already pumps: a close queued
    // by then aborts at once.
    {
        clockMs() = 0;
        UiProcess p(ui.get(), false);
        clockMs() = 800;
        h.platform.startTimer(
            0,
            [] {
                if (UiProcess::LoadSaveScreen* s = UiProcess::threadScreen()) s->abort();
            },
            false);
        EXPECT_THROW(p.progress(u"only"), AbortLoading);
    }
}

// The fake clock, counting its readings.
std::atomic<int> clockReadings{0};
std::int64_t countedClock() {
    ++clockReadings;
    return fakeClock();
}

TEST_F(ProgressScreen, AnotherThreadOrAClosedEditorShowsNothing) {
    // Nor reads the clock: the default one is the window layer's, which a
    // host's restore without an open editor must not load.
    UiProcess::setClock(&countedClock);
    clockReadings = 0;
    bool shown = true, could = true;
    std::thread other([&] {
        clockMs() = 0;
        UiProcess p(ui.get(), false);
        could = p.canShow();
        clockMs() = 5000;
        p.progress(u"from the host's thread");
        shown = p.screen() != nullptr;
    });
    other.join();
    EXPECT_FALSE(could);
    EXPECT_FALSE(shown);
    ui->close();
    clockMs() = 0;
    UiProcess p(ui.get(), false);
    clockMs() = 5000;
    p.progress(u"closed");
    EXPECT_EQ(p.screen(), nullptr);
    UiProcess none(nullptr, true);
    none.progress(u"no editor");
    EXPECT_EQ(none.screen(), nullptr);
    EXPECT_EQ(clockReadings, 0);
}

}  // namespace
