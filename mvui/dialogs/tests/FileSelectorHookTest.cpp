// The file dialog's hook handler against a fake dialog window and a
// recording runner.
#include <gtest/gtest.h>

#include "mvui/dialogs/FileSelectorHook.h"
#include "mvui/testing/FakeFileDialog.h"

using namespace MvUi;
using MvUiTest::FakeFileDialogWindow;
using MvUiTest::RecordingFileRunner;

namespace {

// Packs a command as the handler unpacks it: the notification code in the high word, the control's
// id in the low one. The default code 0 is a click.
uintptr_t command(int id, unsigned code = 0) {
    return uintptr_t(code) << 16 | uintptr_t(id);
}

// Messages go through the static hookProc, as from a real dialog. Until open() has stored the
// runner in the window, none of them reaches it, so most tests call open() first.
struct HookFixture : ::testing::Test {
    FileSelector selector;
    FileSelectCallbacks callbacks;
    FakeFileDialogWindow window;
    RecordingFileRunner runner{&selector, &callbacks};
    intptr_t send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
        return FileSelector::Impl::hookProc(&window, message, wParam, lParam);
    }
    void open() { EXPECT_EQ(send(kHookInitDialog, 0, reinterpret_cast<intptr_t>(&runner)), 0); }
};

// Boxes that were not asked for must not be touched, even when the selector holds a 1 for them:
// with 0x1 all three states are 1, but only the auto play box is set.
TEST_F(HookFixture, OpeningShowsTheAskedCheckBoxes) {
    struct Case {
        uint32_t controls;
        uint8_t autoPlay, preview, copy;
        std::vector<std::pair<int, unsigned>> checks;
    };
    const Case cases[] = {
        {0x1, 1, 1, 1, {{kAutoPlayBox, 1}}},
        {0x4, 1, 1, 0, {{kCopyContentBox, 0}}},
        {0x3, 0, 1, 1, {{kAutoPlayBox, 0}, {kPreviewBox, 1}}},
        {0x7, 1, 0, 1, {{kAutoPlayBox, 1}, {kPreviewBox, 0}, {kCopyContentBox, 1}}},
        {0x0, 1, 1, 1, {}},
    };
    for (const Case& c : cases) {
        // Selector, window and runner are new for each case, so the recorded checks belong to that
        // case alone.
        FileSelector s;
        s.customControls = c.controls;
        s.autoPlay = c.autoPlay;
        s.preview = c.preview;
        s.copyContent = c.copy;
        FakeFileDialogWindow w;
        RecordingFileRunner r(&s, nullptr);
        EXPECT_EQ(FileSelector::Impl::hookProc(&w, kHookInitDialog, 0, reinterpret_cast<intptr_t>(&r)), 0);
        EXPECT_EQ(r.hookWindow, &w);
        EXPECT_EQ(w.checks, c.checks) << c.controls;
    }
}

TEST_F(HookFixture, ClicksReachTheRunnerWithNoDialog) {
    selector.customControls = 0x1;
    selector.autoPlay = 1;
    open();
    // A click unchecks the box: the runner hears 0 and the selector keeps it.
    window.checked[kAutoPlayBox] = 0;
    EXPECT_EQ(send(kHookCommand, command(kAutoPlayBox)), 0);
    EXPECT_EQ(selector.autoPlay, 0);
    window.checked[kPreviewBox] = 1;
    send(kHookCommand, command(kPreviewBox));
    EXPECT_EQ(selector.preview, 1);
    window.checked[kCopyContentBox] = 2;  // not 1: unchecked
    selector.copyContent = 1;
    send(kHookCommand, command(kCopyContentBox));
    EXPECT_EQ(selector.copyContent, 0);
    send(kHookCommand, command(kPlayButton));
    send(kHookCommand, command(kPlayButton, 1));  // another notification code
    send(kHookCommand, command(kPlayProgress));
    send(kHookCommand, command(4711));
    // Four calls from seven commands: the other notification code, the progress bar and the
    // unknown id all end without one.
    EXPECT_EQ(runner.calls, (std::vector<std::string>{"toggled 9924 0 no dialog", "toggled 9925 1 no dialog",
                                                      "toggled 9928 0 no dialog", "clicked 9926 no dialog"}));
}

TEST_F(HookFixture, TimerAndUnknownMessages) {
    open();
    // The timer's id is not looked at, so 1 and 77 give the same call.
    EXPECT_EQ(send(kHookTimer, 1), 0);
    EXPECT_EQ(send(kHookTimer, 77), 0);
    EXPECT_EQ(send(0x200, 1, 2), 0);
    EXPECT_EQ(runner.calls,
              (std::vector<std::string>{"notify timer fired no sender", "notify timer fired no sender"}));
}

TEST_F(HookFixture, SelectionChanges) {
    open();
    // Only its address travels in lParam, so the one record can be changed and sent again.
    FileDialogNotification n;
    n.code = kHookSelectionChanged;
    window.path = u"/samples/kick.wav";
    EXPECT_EQ(send(kHookNotify, 0, reinterpret_cast<intptr_t>(&n)), 0);
    // An empty path reaches the runner as null, recorded as "selection none", and adds nothing to
    // the paths.
    window.path.clear();
    send(kHookNotify, 0, reinterpret_cast<intptr_t>(&n));
    // A long path arrives whole.
    window.path = u"/" + std::u16string(400, u'a') + u".wav";
    send(kHookNotify, 0, reinterpret_cast<intptr_t>(&n));
    n.code = -601;  // another notification
    send(kHookNotify, 0, reinterpret_cast<intptr_t>(&n));
    EXPECT_EQ(runner.calls, (std::vector<std::string>{"selection", "selection none", "selection"}));
    ASSERT_EQ(runner.paths.size(), 2u);
    EXPECT_EQ(runner.paths[0], u"/samples/kick.wav");
    // One slash, 400 letters and the four characters of ".wav".
    EXPECT_EQ(runner.paths[1].size(), 405u);
    // Three queries for four messages: the code -601 is turned away before the window is asked.
    EXPECT_EQ(window.pathQueries, 3);

    // Without callbacks the dialog is not even asked.
    RecordingFileRunner bare(&selector, nullptr);
    FakeFileDialogWindow w;
    FileSelector::Impl::hookProc(&w, kHookInitDialog, 0, reinterpret_cast<intptr_t>(&bare));
    n.code = kHookSelectionChanged;
    w.path = u"/x.wav";
    EXPECT_EQ(FileSelector::Impl::hookProc(&w, kHookNotify, 0, reinterpret_cast<intptr_t>(&n)), 0);
    EXPECT_EQ(w.pathQueries, 0);
    EXPECT_TRUE(bare.calls.empty());
}

// The dialog is never opened here, so the window has no runner and hookProc answers 0 by itself.
TEST_F(HookFixture, NoRunnerBeforeTheDialogOpens) {
    EXPECT_EQ(send(kHookTimer, 1), 0);
    EXPECT_EQ(send(kHookCommand, command(kPlayButton)), 0);
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_EQ(runner.hookWindow, nullptr);
}

}  // namespace
