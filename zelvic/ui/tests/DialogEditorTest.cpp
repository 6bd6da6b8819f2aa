// The editor the plug-in's entry file makes: questions on the window
// layer's dialog while a display is open, the safe answer without one.
#include <gtest/gtest.h>

#include "sys/win/Headless.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/DialogEditor.h"

using namespace ZV;
using namespace ZV::Ui;

namespace {

// Only the display check differs; the list of asked questions is inherited, so a test can prove
// that none arrived.
struct NoDisplay : Sys::Win::Headless {
    bool hasDisplay() const override { return false; }
};

// c is the index of the chosen button, or -1 for a dialog closed without a choice.
Sys::Win::Answer choice(int c, bool ticked = false) {
    Sys::Win::Answer a;
    a.choice = c;
    a.ticked = ticked;
    return a;
}

}  // namespace

TEST(DialogEditor, QuestionsGoToTheDialog) {
    Sys::Win::ScopedHeadless headless;
    EngineTest::Plugin plugin;
    std::unique_ptr<EditorObject> made = makeEditor(*plugin);
    auto* editor = dynamic_cast<DialogEditor*>(made.get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->sampler, plugin.p);

    using Kind = Sys::Win::Question::Kind;
    // The answers are queued before any question and used up in order, one for each of the four
    // calls below.
    headless.platform.answer(Kind::Message, choice(0));
    headless.platform.answer(Kind::Message, choice(-1));  // closed
    headless.platform.answer(Kind::Message, choice(1, true));
    headless.platform.answer(Kind::Message, choice(-1));
    EXPECT_TRUE(editor->askYesNo(u"Delete unused items", u"Delete 3 items?", 0));
    EXPECT_FALSE(editor->askYesNo(u"Delete unused items", u"Delete 3 items?", 0));
    // Starts as true so that the check below proves messageBox wrote to it.
    bool remember = true;
    EXPECT_EQ(editor->messageBox(u"Duplicate region", u"Duplicate which region?", {u"Start/End", u"Loop"}, 0,
                                 &remember),
              1);
    EXPECT_FALSE(remember);
    // A null pointer is accepted when the caller has no use for the flag. Closing the dialog
    // returns the number of choices, here 2, one past the last index.
    EXPECT_EQ(editor->messageBox(u"Duplicate region", u"Duplicate which region?", {u"Start/End", u"Loop"}, 0,
                                 nullptr),
              2);
    ASSERT_EQ(headless.platform.asked.size(), 4u);
    EXPECT_EQ(headless.platform.asked[0].title, u"Delete unused items");
    EXPECT_EQ(headless.platform.asked[0].text, u"Delete 3 items?");
    // Yes is the only choice passed, so a refusal reaches askYesNo as a closed dialog.
    EXPECT_EQ(headless.platform.asked[0].choices, std::vector<std::u16string>{u"&Yes"});
    EXPECT_EQ(headless.platform.asked[2].choices, (std::vector<std::u16string>{u"Start/End", u"Loop"}));
}

TEST(DialogEditor, WithoutADisplayQuestionsTakeTheSafeAnswer) {
    NoDisplay platform;
    // The previous platform is kept to be put back at the end. The inner block destroys the editor
    // and the plugin while the replacement is still installed.
    Sys::Win::Platform* previous = Sys::Win::Platform::install(&platform);
    {
        EngineTest::Plugin plugin;
        DialogEditor editor(*plugin);
        EXPECT_FALSE(editor.askYesNo(u"Q", u"Go on?", 0));
        bool remember = true;
        // The same result as a closed dialog: three choices give 3, which is no valid index.
        EXPECT_EQ(editor.messageBox(u"M", u"Which?", {u"a", u"b", u"c"}, 0, &remember), 3);
        EXPECT_FALSE(remember);
        EXPECT_TRUE(platform.asked.empty());
    }
    Sys::Win::Platform::install(previous);
}
