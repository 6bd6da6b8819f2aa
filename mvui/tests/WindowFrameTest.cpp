// The toolkit's platform base on the headless window layer: the frame's
// window, key codes, the message box and the idle updater's timer.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "mvui/IdleTask.h"
#include "mvui/MessageBox.h"
#include "mvui/WindowFrame.h"
#include "sys/win/Headless.h"

using namespace MvUi;
using Sys::Win::Headless;
using Sys::Win::ScopedHeadless;

namespace {

// Records the keys and counts the draws. It refuses only the character 'X', which lets one test
// see both a used and an unused key.
struct KeyFrame : WindowFrame {
    KeyFrame() : WindowFrame(Size{120, 80}) {}
    std::vector<KeyCode> keys;
    int draws = 0;
    int onKeyDown(const KeyCode& k) override {
        keys.push_back(k);
        return k.character == 'X' ? -1 : 1;
    }
    void draw(cairo_surface_t*, const cairo_region_t*) override { ++draws; }
};

TEST(WindowFrame, OpensAChildOfTheParentAndClosesIt) {
    ScopedHeadless h;
    auto f = MvLib::makeRef<KeyFrame>();
    EXPECT_EQ(f->nativeWindow(), nullptr);
    f->open(reinterpret_cast<void*>(uintptr_t(77)), Rect{0, 0, 120.5, 80});
    ASSERT_NE(f->nativeWindow(), nullptr);
    // A fractional width is expected to round up, 120.5 to 121, so that the window covers the
    // whole view.
    EXPECT_EQ(f->window()->width(), 121);
    EXPECT_EQ(f->window()->kind(), Sys::Win::WindowKind::Child);
    // The paint of the new window waits for the pump; opening is expected to cost exactly one
    // draw.
    h.platform.pump();
    EXPECT_EQ(f->draws, 1);
    f->setViewSize(Rect{0, 0, 200, 100});
    EXPECT_EQ(f->window()->height(), 100);
    f->close();
    EXPECT_EQ(f->nativeWindow(), nullptr);
    EXPECT_TRUE(h.platform.openWindows().empty());
    // No parent: the open fails with the toolkit's text.
    try {
        f->open(nullptr, Rect{0, 0, 10, 10});
        FAIL();
    } catch (const std::runtime_error& e) {
        // rfind with position 0 tests only the start of the text, so the message may go on with a
        // reason.
        EXPECT_EQ(std::string(e.what()).rfind("Could not open window", 0), 0u) << e.what();
    }
}

TEST(WindowFrame, KeysBecomeTheToolkitsKeyCodes) {
    ScopedHeadless h;
    auto f = MvLib::makeRef<KeyFrame>();
    f->open(reinterpret_cast<void*>(uintptr_t(5)), Rect{0, 0, 10, 10});
    Sys::Win::Window& w = *f->window();
    h.platform.key(w, XK_9);
    h.platform.key(w, XK_8);
    h.platform.key(w, XK_a, u"a", Sys::Win::kControl | Sys::Win::kShift);
    h.platform.key(w, XK_Return);
    h.platform.key(w, XK_KP_Enter);
    h.platform.key(w, XK_KP_3);
    h.platform.key(w, XK_F1, {}, Sys::Win::kAlt);
    h.platform.key(w, XK_Delete);
    h.platform.key(w, XK_Shift_L);
    h.platform.key(w, XK_adiaeresis, u"\u00e4");
    h.platform.key(w, XK_x, u"x");
    h.platform.pump();
    // One entry for each key call above, in the same order. The 9 key is expected as virtual key
    // 57 without a character, the 8 key as character 0x38. Control with Shift gives modifiers 9,
    // Alt gives 2, and both Enter keys give virtual key 4. The letters a and x arrive in upper
    // case, while the umlaut keeps its code 0xE4.
    const std::vector<KeyCode> want = {
        {0, 57, 0}, {0x38, 0, 0}, {'A', 0, 9}, {0, 4, 0},    {0, 4, 0},   {0, 27, 0},
        {0, 40, 2}, {0, 22, 0},   {0, 54, 0},  {0xE4, 0, 0}, {'X', 0, 0},
    };
    EXPECT_EQ(f->keys, want);
    EXPECT_EQ(h.platform.keyResults.back(), false);  // the frame did not use X
    EXPECT_EQ(h.platform.keyResults.front(), true);
}

TEST(MessageBoxOnTheWindowLayer, AnsweredByTheHeadlessScript) {
    ScopedHeadless h;
    Sys::Win::Answer no;
    // An index into the choices in button order: 0 is Yes and 1 is No.
    no.choice = 1;
    h.platform.answer(Sys::Win::Question::Kind::Message, no);
    MessageRequest r;
    r.title = u"Warning";
    r.text = u"Replace it?";
    r.buttons = MessageButtons::YesNo;
    EXPECT_EQ(messageBox(r), MessageAnswer::No);
    ASSERT_EQ(h.platform.asked.size(), 1u);
    EXPECT_EQ(h.platform.asked[0].choices, (std::vector<std::u16string>{u"&Yes", u"&No"}));
    EXPECT_EQ(h.platform.asked[0].text, u"Replace it?");
    // A presenter, when set, still comes first.
    auto old = setMessagePresenter([](const MessageRequest&) { return MessageAnswer::Yes; });
    // Yes differs from the scripted No, so the result itself shows that the presenter gave it.
    EXPECT_EQ(messageBox(r), MessageAnswer::Yes);
    // The presenter outlives the test unless it is put back, and later message boxes would get its
    // answer.
    setMessagePresenter(old);
}

TEST(IdleTaskOnTheWindowLayer, TheUpdatersTimerTicksFromThePump) {
    ScopedHeadless h;
    struct Counter : IdleTask {
        int n = 0;
        void onIdle() override { ++n; }
    } task;
    IdleTask::add(&task);
    h.platform.advance(1000);
    // Advancing by 1000 is expected to bring 30 ticks, one more or less, which is a tick about
    // every 33 units of the platform's clock.
    EXPECT_GE(task.n, 29);
    EXPECT_LE(task.n, 31);
    IdleTask::remove(&task);  // the updater and its timer go
    EXPECT_EQ(IdleTask::Updater::shared(), nullptr);
    h.platform.advance(1000);
    // A timer still running would add some 30 ticks here and break the bound.
    EXPECT_LE(task.n, 31);
}

}  // namespace
