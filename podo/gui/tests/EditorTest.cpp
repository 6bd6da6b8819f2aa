// The editor base: how it opens and fails, its idle and audio time, keys,
// parameter pushes and control reports, and the window wrapper.
#include <gtest/gtest.h>

#include <cstdlib>

#include "podo/Dialogs.h"
#include "podo/Log.h"
#include "podo/gui/tests/Fixture.h"
#include "sys/win/Text.h"

using namespace PodoGuiTest;
using namespace VSTGUI;
namespace W = Sys::Win;

namespace {

// A made-up parent handle. The headless platform needs only that it is not null.
void* const kParent = reinterpret_cast<void*>(uintptr_t(0x42));

class EditorBase : public ::testing::Test {
  protected:
    // Set for each test so that log lines reach stderr, where logOf() picks them up, and removed
    // afterwards so that later tests in the process don't inherit it.
    void SetUp() override { ::setenv("QUORVIN_DEBUG_OUTPUT", "1", 1); }
    void TearDown() override { ::unsetenv("QUORVIN_DEBUG_OUTPUT"); }
    // What a call wrote to the debugger output.
    template <typename F>
    static std::string logOf(F&& f) {
        // GoogleTest allows one stderr capture at a time, so `f` must not call logOf() itself.
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
    // Editors are locals of the tests, so they are gone before the platform and the plugin are.
    W::ScopedHeadless ui;
    Plugin plugin;
};

// Counts the values set from outside the control.
class Counted : public CControl {
  public:
    using CControl::CControl;
    // Only calls that go through the virtual function are counted. A call written as
    // CControl::setValue() passes this by, which lets a test set the start value uncounted.
    void setValue(float v) override {
        ++sets;
        CControl::setValue(v);
    }
    int sets = 0;
};

// open() can fail after the frame is made. That frame is kept, so the next open() stops at the
// duplicate check until close() has removed it.
TEST_F(EditorBase, OpenFailuresAreLoggedAndLeftForTheNextClose) {
    Editor editor(&plugin);
    editor.opens = false;
    // Starts as true, so the false below must come from open().
    bool opened = true;
    EXPECT_EQ(logOf([&] { opened = editor.open(kParent); }), "[ERROR] VST:ed:failed to open editor.\n");
    EXPECT_FALSE(opened);
    // The frame stays until the next close.
    ASSERT_NE(editor.getFrame(), nullptr);
    EXPECT_NE(editor.getWindow(), nullptr);
    EXPECT_EQ(logOf([&] { opened = editor.open(kParent); }), "[ERROR] VST:ed:duplicate frame.\n");
    EXPECT_FALSE(opened);
    editor.close();
    EXPECT_EQ(editor.getFrame(), nullptr);
    EXPECT_EQ(editor.getWindow(), nullptr);
    editor.opens = true;
    EXPECT_EQ(logOf([&] { opened = editor.open(kParent); }), "");
    EXPECT_TRUE(opened);
    EXPECT_TRUE(editor.getFrame()->getTransparency());
    // The wrapper shows the frame's own window and does not own it.
    EXPECT_EQ(editor.getWindow()->handle(), editor.getFrame()->getWindow());
    EXPECT_FALSE(editor.getWindow()->isCreated());
}

// The other way to fail: here no frame is left behind, so the second open() works without a
// close() between.
TEST_F(EditorBase, AFrameWithoutAWindowIsNotKept) {
    Editor editor(&plugin);
    bool opened = true;
    // Without a parent there is no window to make.
    EXPECT_EQ(logOf([&] { opened = editor.open(nullptr); }), "[ERROR] VST:ed:failed to create frame.\n");
    EXPECT_FALSE(opened);
    EXPECT_EQ(editor.getFrame(), nullptr);
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(logOf([&] { opened = editor.open(kParent); }), "");
    EXPECT_TRUE(editor.isOpen());
    EXPECT_TRUE(opened);
}

TEST_F(EditorBase, CloseRemovesEveryViewAndANeverOpenedEditorClosesQuietly) {
    Editor never(&plugin);
    never.close();
    EXPECT_EQ(never.getFrame(), nullptr);

    Editor editor(&plugin);
    CControl* kept = nullptr;
    editor.build = [&](CFrame& f) {
        kept = new CControl(CRect(0, 0, 10, 10));
        kept->remember();  // the test's own reference
        f.addView(kept);
        f.addView(new CControl(CRect(10, 0, 20, 10)));
    };
    ASSERT_TRUE(editor.open(kParent));
    // One reference from `new`, which the frame took over, and one from remember(). A frame that
    // added its own would make it 3.
    EXPECT_EQ(kept->getNbReference(), 2);
    editor.close();
    // If close() let go twice, the count would be 0 here and the control already freed.
    EXPECT_EQ(kept->getNbReference(), 1);  // released once by the frame
    EXPECT_EQ(kept->getFrame(), nullptr);
    kept->forget();
    EXPECT_EQ(ui.platform.openWindows().size(), 0u);
}

TEST_F(EditorBase, IdlePassesTheAudioTimeSinceTheLastIdle) {
    Editor editor(&plugin);
    plugin.setAudioTime(1.5f);
    ASSERT_TRUE(editor.open(kParent));
    editor.idle();
    plugin.setAudioTime(2.0f);
    editor.idle();
    // The first idle counts from 0, giving 1.5, and the second gives 2.0 - 1.5 = 0.5. All these
    // times are exact as floats, so comparing them with == is sound.
    EXPECT_EQ(editor.audio, (std::vector<float>{1.5f, 0.5f}));
    editor.close();
    // Closed: no hooks, but the time is followed.
    editor.hooks.clear();
    plugin.setAudioTime(3.0f);
    editor.idle();
    EXPECT_TRUE(editor.hooks.empty());
    ASSERT_TRUE(editor.open(kParent));
    plugin.setAudioTime(3.25f);
    editor.idle();
    // The last step is 3.25 - 3.0 = 0.25. Had the idle while closed not followed the time, it
    // would be 3.25 - 2.0 = 1.25, and the editor would get time that passed while it was shut.
    EXPECT_EQ(editor.audio, (std::vector<float>{1.5f, 0.5f, 0.25f}));
    EXPECT_EQ(editor.hooks.back(), "idle");
}

TEST_F(EditorBase, SuspendAndResumeTakeTheFocusAndRedraw) {
    Editor editor(&plugin);
    editor.suspendEditor();  // closed: only the hook
    EXPECT_EQ(editor.hooks, (std::vector<std::string>{"suspend"}));
    CTextEdit* field = nullptr;
    editor.build = [&](CFrame& f) {
        field = new CTextEdit(CRect(0, 0, 50, 12), &editor, 1, "x");
        f.addView(field);
    };
    ASSERT_TRUE(editor.open(kParent));
    editor.idle();
    field->takeFocus();
    ASSERT_TRUE(field->isEditing());
    // Resuming takes the focus from the field, which ends its edit, and marks the whole frame for
    // a redraw.
    editor.resumeEditor();
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(editor.getFrame()->isDirty());
    EXPECT_EQ(editor.hooks.back(), "resume");
}

// A key is noted as its code, 4 for VKEY_RETURN, and one letter for each modifier. The modifiers
// are separate bits, so 0xF holds all four and gives "4SACK".
TEST_F(EditorBase, KeysWaitWhileTheTextFieldEditsElseCarryTheirModifiers) {
    Editor editor(&plugin);
    CControl* view = nullptr;
    editor.build = [&](CFrame& f) {
        view = new CControl(CRect(0, 0, 10, 10));
        f.addView(view);
    };
    ASSERT_TRUE(editor.open(kParent));
    CFrame* frame = editor.getFrame();
    struct Case {
        uint8_t modifier;
        const char* seen;
    } cases[] = {{0, "4"},
                 {MODIFIER_SHIFT, "4S"},
                 {MODIFIER_ALTERNATE, "4A"},
                 {MODIFIER_COMMAND, "4C"},
                 {MODIFIER_CONTROL, "4K"},
                 {0xF, "4SACK"}};
    for (const Case& c : cases) {
        vst2::VstKeyCode k{0, VKEY_RETURN, c.modifier};
        EXPECT_TRUE(editor.onKeyDown(k));
        EXPECT_EQ(editor.keys.back(), c.seen);
    }
    const int32_t on = 1, off = 0;
    // The attribute is passed by size and address; 4 is the size of the int32_t behind the
    // pointer.
    frame->setAttribute(kPodoTextEditingAttribute, 4, &on);
    editor.keys.clear();
    vst2::VstKeyCode k{0, VKEY_RETURN, 0};
    // The flag alone does not hold keys back: a view must have the focus.
    EXPECT_TRUE(editor.onKeyDown(k));
    frame->setFocusView(view);
    // With both the flag and a focus view set, the key is not taken: the result is false and the
    // hook is not called, so `keys` still holds one entry.
    EXPECT_FALSE(editor.onKeyDown(k));
    EXPECT_FALSE(editor.onKeyUp(k));
    EXPECT_EQ(editor.keys.size(), 1u);
    frame->setAttribute(kPodoTextEditingAttribute, 4, &off);
    // The view still has the focus, so clearing the flag alone lets keys through again.
    EXPECT_TRUE(editor.onKeyDown(k));
    EXPECT_EQ(editor.keys.size(), 2u);
}

TEST_F(EditorBase, ParameterPushesAreCheckedAgainstTheCount) {
    Editor editor(&plugin);
    // The plugin has four parameters, so 0 and 3 are the ends of the valid range. -1, 4 and 1000
    // are dropped before the hook sees them.
    for (int32_t i : {-1, 0, 3, 4, 1000}) editor.setParameter(i, 0.5f);
    EXPECT_EQ(editor.parameters, (std::vector<int32_t>{0, 3}));
}

TEST_F(EditorBase, AControlIsSetOnlyWhenTheHookChangedItsValueAndTheHostAlwaysHears) {
    Editor editor(&plugin);
    Counted c(CRect(0, 0, 10, 10), &editor, 7);
    // Goes past the counting override, so `sets` is still 0 when the report arrives.
    c.CControl::setValue(0.25f);
    CDrawContext ctx(nullptr, nullptr);
    // No hook is set yet: the value stays 0.25, the control is left alone and the host still hears
    // of it.
    editor.valueChanged(&ctx, &c);
    EXPECT_EQ(c.sets, 0);
    ASSERT_EQ(plugin.notified.size(), 1u);
    EXPECT_EQ(plugin.notified[0], std::make_pair(7, 0.25f));
    editor.change = [](CControl*, int32_t& tag, float& value) {
        tag = 9;
        value = 0.75f;
    };
    // The hook changes both arguments. The new value goes to the control and the host, the new tag
    // to the host only.
    editor.valueChanged(&ctx, &c);
    EXPECT_EQ(c.sets, 1);
    EXPECT_EQ(c.getValue(), 0.75f);
    EXPECT_EQ(plugin.notified[1], std::make_pair(9, 0.75f));
    EXPECT_EQ(c.getTag(), 7);  // the tag is the hook's to replace for the host only
}

TEST_F(EditorBase, OpeningShowsTheMessagesKeptWhileNoEditorWasOpen) {
    // Kept messages belong to no editor, so one left by an earlier test would show up here.
    podoClearPendingMessages();
    // No editor: the message is kept.
    showMessage(nullptr, "Tambrel", "Could not load the bank.", nullptr, kPodoMbOk);
    EXPECT_TRUE(ui.platform.asked.empty());
    Editor editor(&plugin);
    W::Answer ok;
    ok.choice = 0;
    // The answer has to be ready before open(), which shows the kept message before it returns.
    ui.platform.answer(W::Question::Kind::Message, ok);
    ASSERT_TRUE(editor.open(kParent));
    ASSERT_EQ(ui.platform.asked.size(), 1u);
    EXPECT_EQ(W::utf16ToUtf8(ui.platform.asked[0].text), "Could not load the bank.");
    EXPECT_EQ(ui.platform.asked[0].owner, editor.getFrame()->getWindow()->nativeId());
    // With no buffer given, the call only returns how many messages are waiting.
    EXPECT_EQ(podoPendingMessagesCopy(nullptr, 0), 0);
    // While open, a message goes to the screen at once; after close it is kept again.
    W::Answer no;
    // Choices count from 0, so 1 is the second button, No.
    no.choice = 1;
    ui.platform.answer(W::Question::Kind::Message, no);
    EXPECT_EQ(showMessage(nullptr, "Tambrel", "Replace?", nullptr, kPodoMbYesNo), kPodoIdNo);
    editor.close();
    // Closing takes the presenter away, and without one showMessage() keeps its text instead of
    // asking.
    EXPECT_EQ(podoGetPresenter(), nullptr);
    showMessage(nullptr, "Tambrel", "Later.", nullptr, kPodoMbOk);
    EXPECT_EQ(podoPendingMessagesCopy(nullptr, 0), 1);
    podoClearPendingMessages();
}

//------------------------------------------------------------------------
TEST_F(EditorBase, AWindowWrapperMakesChildAndPlainWindowsAndAttachesWithoutOwning) {
    // The parent is declared first and so destroyed last, after the child window inside it.
    podoWnd parent, child, attached, none;
    ASSERT_TRUE(parent.create(nullptr, 0, 0, 300, 200));
    EXPECT_TRUE(parent.isCreated());
    EXPECT_EQ(parent.handle()->kind(), W::WindowKind::TopLevel);
    EXPECT_FALSE(parent.handle()->visible());  // no style bits: hidden
    ASSERT_TRUE(child.create(&parent, 10, 20, 50, 40));
    EXPECT_EQ(child.handle()->kind(), W::WindowKind::Child);
    EXPECT_TRUE(child.handle()->visible());
    // The parent sits at 0,0, so a place inside it and a place on the screen are the same numbers.
    EXPECT_EQ(child.handle()->toScreen({0, 0}), (W::Point{10, 20}));

    child.move(30, 40);
    EXPECT_EQ(child.handle()->toScreen({0, 0}), (W::Point{30, 40}));
    child.resize(70, 60);
    EXPECT_EQ(child.handle()->width(), 70);
    child.setBounds(1, 2, 3, 4);
    EXPECT_EQ(child.handle()->toScreen({0, 0}), (W::Point{1, 2}));
    EXPECT_EQ(child.handle()->height(), 4);
    child.hide();
    EXPECT_FALSE(child.handle()->visible());
    child.show(true);
    EXPECT_TRUE(child.handle()->visible());

    const std::size_t open = ui.platform.openWindows().size();
    attached.attach(child.handle());
    EXPECT_FALSE(attached.isCreated());
    // Must come before child.destroy(): an attached wrapper isn't told when the window goes and
    // would keep its old pointer.
    attached.destroy();  // not its window: it stays
    EXPECT_EQ(ui.platform.openWindows().size(), open);
    child.destroy();
    EXPECT_EQ(child.handle(), nullptr);
    EXPECT_EQ(ui.platform.openWindows().size(), open - 1);

    // Without a window nothing happens.
    none.show(true);
    none.move(1, 1);
    none.resize(1, 1);
    none.setBounds(1, 1, 1, 1);
    none.update();
    none.bringToFront();
    EXPECT_EQ(none.handle(), nullptr);
    EXPECT_FALSE(none.isCreated());
}

}  // namespace
