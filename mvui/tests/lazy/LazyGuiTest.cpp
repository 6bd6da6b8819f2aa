// The toolkit as a plug-in links it: the window and drawing layers behind
// trampolines, in a module loaded at the first need. Until then nothing of
// it is mapped: timers wait, a message box without a window goes to stderr.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "mvlib/RefCounted.h"
#include "mvui/dialogs/MessageBox.h"
#include "mvui/view/GUITimer.h"
#include "sys/gui/Gui.h"
#include "sys/win/Win.h"

namespace {

bool moduleMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream s;
    s << maps.rdbuf();
    return s.str().find("mvgui.mod") != std::string::npos;
}

struct Counter : MvUi::Notified {
    int ticks = 0;
    int notify(MvUi::Notified*, const char*) override { return ++ticks; }
};

TEST(LazyWindowLayer, NothingLoadsBeforeTheFirstNeedAndWaitingTimersStartThen) {
    ASSERT_FALSE(Sys::Gui::loaded());
    Counter target;
    auto waiting = MvLib::makeRef<MvUi::GUITimer>(&target, 5u);
    auto stopped = MvLib::makeRef<MvUi::GUITimer>(&target, 5u);
    EXPECT_TRUE(waiting->start());
    EXPECT_TRUE(waiting->isRunning());
    EXPECT_EQ(waiting->getTimerId(), 0u);
    EXPECT_TRUE(stopped->start());
    EXPECT_TRUE(stopped->stop());
    EXPECT_FALSE(stopped->isRunning());

    testing::internal::CaptureStderr();
    EXPECT_EQ(MvUi::messageBox(nullptr, u"Zelvic", u"a warning", {u"Ok"}, MvUi::kMessageWarning), 0);
    // A question takes its last, safe answer.
    EXPECT_EQ(MvUi::messageBox(nullptr, u"Zelvic", u"Replace?", {u"&Yes", u"&No"}, MvUi::kMessageQuestion),
              1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Zelvic: a warning\nZelvic: Replace?\n");
    EXPECT_FALSE(Sys::Gui::loaded());
    EXPECT_FALSE(moduleMapped());

    Sys::Gui::require();
    EXPECT_TRUE(Sys::Gui::loaded());
    EXPECT_TRUE(moduleMapped());
    // The waiting timer now runs on the window layer's clock; the stopped
    // one never started.
    EXPECT_NE(waiting->getTimerId(), 0u);
    EXPECT_EQ(stopped->getTimerId(), 0u);
    EXPECT_EQ(MvUi::GUITimer::runningCount(), 1u);
    Sys::Win::Platform& platform = Sys::Win::Platform::get();
    const uint64_t until = platform.now() + 2000;
    while (target.ticks == 0 && platform.now() < until) platform.runModal([&] { return target.ticks > 0; });
    EXPECT_GT(target.ticks, 0);
    waiting->stop();
}

}  // namespace
