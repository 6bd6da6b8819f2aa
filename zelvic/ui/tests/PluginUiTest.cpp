// The editor object and its window's tree on the headless frame part: the
// size negotiation, view lookup, the tree's ids, tags and frame properties,
// its markup, the MIDI select button's timing and the main page buttons.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "mvlib/FileInfo.h"
#include "mvlib/Text.h"
#include "mvplug/tests/TestPlugins.h"
#include "mvui/dialogs/MessageBox.h"
#include "mvui/panes/FoldingPane.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/view/FramePlatform.h"
#include "sys/win/Headless.h"
#include "tests/support/Fixtures.h"
#include "zelvic/docs/BankWriter.h"
#include "zelvic/docs/SaveContext.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/dialogs/Messages.h"
#include "zelvic/ui/panes/EditorViews.h"

using namespace ZV::Ui;

namespace {

// The UI hands out its texts as UTF-16. Converting them to a UTF-8 std::string lets the tests
// print them, join them to file paths and compare them with plain literals.
std::string u8(std::u16string_view s) {
    std::string out;
    MvLib::toUtf8(out, s);
    return out;
}

// Passed by address as the platform factory. Every call makes a new part, so two open editors do
// not share one and the counters a test reads belong to a single frame.
MvUi::FramePlatform* headlessPart() {
    return new MvUiTest::HeadlessPlatform;
}

// An editor whose framework measure is set by the test.
class MeasuredUi : public PluginUi {
  public:
    using PluginUi::PluginUi;
    // What measureSize reports. Zero by zero is the case in which the measure contributes nothing
    // and the setting's minimum decides alone.
    int measuredWidth = 0, measuredHeight = 0;

  protected:
    // Takes the place of the framework's own measure, so getInitialSize works on the numbers of
    // the current case and not on a real tree's layout.
    void measureSize(int& w, int& h) override {
        w = measuredWidth;
        h = measuredHeight;
    }
};

// The plug-in is a member and is therefore built before the constructor body installs the factory.
// Editors declared in a test body are destroyed before the fixture, so they go while both the
// plug-in they refer to and the headless factory are still there.
struct UiFixture : ::testing::Test {
    UiFixture() { MvUi::setFramePlatformFactory(&headlessPart); }
    // The factory is global state. Resetting it here keeps the headless part from leaking into
    // tests that do not use this fixture.
    ~UiFixture() override { MvUi::setFramePlatformFactory(nullptr); }
    EngineTest::Plugin plugin;
};

using PluginUiSize = UiFixture;

// Settings 0 to 3 stand for minimum sizes of 800x600, 1024x600, 1024x768 and 1280x768, and width
// and height are raised separately: setting 1 with a measure of 1100x500 gives 1100x600. Settings
// outside that range, such as 7 and -1, set no minimum, so 300x200 passes unchanged.
TEST_F(PluginUiSize, TheSettingSetsAMinimumAndLayoutChangesAreAnnounced) {
    MeasuredUi ui(*plugin);
    int layoutEvents = 0;
    // The comparison adds 1 for a layout change and 0 for any other event, so unrelated events do
    // not disturb the count.
    auto sub = ui.listen([&](const Event& e) { layoutEvents += e.kind == kEventLayoutChanged; });
    // The rows run in order on one editor, so the events column depends on the row before. An
    // event is due only when "uiSize > 0" flips: 0 to 3 announces one, 3 to 2 none, 2 to 0 one
    // again. The first row expects none because an editor starts with the small layout. Reordering
    // the rows changes the expected counts.
    struct Case {
        int uiSize, measuredW, measuredH, w, h, events;
    } cases[] = {
        {0, 700, 500, 800, 600, 0}, {3, 1400, 900, 1400, 900, 1}, {2, 0, 0, 1024, 768, 0},
        {0, 0, 0, 800, 600, 1},     {2, 0, 0, 1024, 768, 1},      {1, 1100, 500, 1100, 600, 0},
        {7, 300, 200, 300, 200, 0}, {-1, 300, 200, 300, 200, 1},
    };
    for (const Case& c : cases) {
        plugin->settings().uiSize = c.uiSize;
        ui.measuredWidth = c.measuredW;
        ui.measuredHeight = c.measuredH;
        // Reset for each row, because the column holds the events of one call and not a running
        // total.
        layoutEvents = 0;
        // Starting at -1 makes a call that returns true without writing the sizes fail the
        // comparison.
        int w = -1, h = -1;
        EXPECT_TRUE(ui.getInitialSize(w, h));
        EXPECT_EQ(w, c.w) << c.uiSize;
        EXPECT_EQ(h, c.h) << c.uiSize;
        EXPECT_EQ(layoutEvents, c.events) << c.uiSize;
        EXPECT_EQ(ui.largeLayout, c.uiSize > 0);
    }
}

// A host may ask for the size before it opens the editor. The answer then comes from the setting's
// minimum, and the null frame shows that no window was made on the way.
TEST_F(PluginUiSize, AClosedEditorMeasuresWithoutBuildingAWindow) {
    PluginUi ui(*plugin);
    plugin->settings().uiSize = 0;
    int w = 0, h = 0;
    ASSERT_TRUE(ui.getSize(w, h));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(ui.frame(), nullptr);
}

using PluginUiTree = UiFixture;

TEST_F(PluginUiTree, IdsTagsStateFlagsAndFrameProperties) {
    PluginUi ui(*plugin);
    // Just a non-null number cast to a pointer, with no window object behind it. The headless part
    // runs without a window system.
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    MvUi::Frame* f = ui.frame();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->showFocusRings);
    // The frame carries the editor's own address as a property. PluginUi::fromView relies on it to
    // get from a view to its editor.
    EXPECT_EQ(f->getProperty(kEditorKey), reinterpret_cast<uintptr_t>(&ui));

    // One row ties together the names a view goes by: the key for findView, the id that skins and
    // markup use, and the numeric tag. The last column says whether the view takes part in saving
    // state.
    struct Prop {
        const char* key;
        const char* id;
        int32_t tag;
        bool saves;
    } props[] = {
        {kTabsKey, "main-tabs", 0, false},
        {kLeftPaneKey, "left-tabs", 0x4C565054, true},
        {kEditorTabsKey, "right-tabs", 0x52565054, true},
        {kMidiSelectKey, "midi-select", 28, false},
        {kFileBrowserKey, "filebrowser", 0x46425257, true},
        {kKeymapKey, "keymap-editor", 0x4B4D5045, true},
        {kSamplerKey, "sample-editor", 0x534D5045, true},
    };
    for (const Prop& p : props) {
        MvUi::View* v = ui.findView(p.key);
        ASSERT_NE(v, nullptr) << p.key;
        // Pages of tabs not shown are held by their tabs, outside the attached tree.
        bool held = false;
        // The assignment is also the callback's result. Since held is overwritten for each view
        // visited, it can stay true only if the walk stops as soon as the callback returns true,
        // or if the view comes last. Unlike a search of the attached views, this walk reaches
        // hidden pages too.
        f->visit([&](MvUi::View* c) { return held = c == v; });
        EXPECT_TRUE(held) << p.key;
        // Ids are interned, so the view's id is compared with what interning the same name in the
        // ids table gives, not with the text itself.
        EXPECT_EQ(v->id, MvUi::StyleNames::intern(MvUi::StyleNames::kIds, p.id)) << p.key;
        EXPECT_EQ(v->tag, p.tag) << p.key;
        // The result is compared as a number, so a view that saves state has to answer exactly 1.
        EXPECT_EQ(v->savesState(), p.saves ? 1 : 0) << p.key;
    }
    // The two folding panes carry their tags and keep their state.
    for (int32_t tag : {0x4C565046, 0x534E4446}) {
        // These panes are looked up by tag alone, since the table of keys above does not list
        // them.
        MvUi::View* v = f->findViewByTag(tag);
        ASSERT_NE(v, nullptr) << tag;
        EXPECT_TRUE(v->savesState());
        EXPECT_NE(dynamic_cast<MvUi::FoldingPane*>(v), nullptr);
    }
    // The first character lands in the highest byte: 'P' is 0x50, 'R' 0x52, 'W' 0x57 and 'V' 0x56.
    // The byte order matters because such codes are compared with tags written as plain hex
    // numbers.
    EXPECT_EQ(fourCC("PRWV"), 0x50525756);
    auto* knob = f->findViewByTag(kTagPreviewVolume);
    ASSERT_NE(knob, nullptr);
    // The knob shows the editor's preview volume.
    EXPECT_FLOAT_EQ(float(dynamic_cast<MvUi::Control*>(knob)->getValue()), ui.previewGroup.amp);
    EXPECT_EQ(std::u16string(knob->tooltip),
              u"Preview volume - file browser and file selector wave playback level");
    EXPECT_EQ(std::u16string(ui.findView(kMidiSelectKey)->tooltip),
              u"MIDI select - incoming MIDI messages selects sound items");

    // The left tabs: the program slots and the file browser, then the extras.
    auto* left = dynamic_cast<MvUi::TabbedPane*>(ui.findView(kLeftPaneKey));
    ASSERT_NE(left, nullptr);
    // Two pages are expected here, the second of them the file browser. The preview knob is no
    // page: it sits in the header as the last child, behind the tab buttons.
    EXPECT_EQ(left->getTabCount(), 2);
    EXPECT_EQ(left->getTabView(1), ui.findView(kFileBrowserKey));
    EXPECT_EQ(left->getHeader()->children.back().get(), knob);
    auto* right = dynamic_cast<MvUi::TabbedPane*>(ui.findView(kEditorTabsKey));
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->getTabCount(), 4);
    // The extra control is the header's last child, so code that walks the header must not take
    // every child for a tab button.
    EXPECT_EQ(right->getHeader()->children.back().get(), ui.findView(kMidiSelectKey));
    EXPECT_NE(dynamic_cast<MvUi::TimedToggleButton*>(ui.findView(kMidiSelectKey)), nullptr);
    // Tab buttons first, then the spacer and the extra control.
    const char16_t* rightTitles[] = {u"Keyboard mapper", u"Wave editor", u"Wave matrix", u"Send FX"};
    // Header children 0 to 3 are the tab buttons in page order, so the index serves both as tab
    // number and as child number. The cast fails if another control is put in front of them.
    for (int i = 0; i < 4; ++i) {
        auto* b =
            dynamic_cast<MvUi::TabbedPane::TabButton*>(right->getHeader()->children[std::size_t(i)].get());
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->text, rightTitles[i]);
    }

    // The main pages change through the head bar's buttons only.
    auto* tabs = dynamic_cast<MvUi::TabbedPane*>(ui.findView(kTabsKey));
    ASSERT_NE(tabs, nullptr);
    // No header means no tab buttons of its own. The selected page and the head bar's two buttons
    // therefore have to be kept in step by the editor.
    EXPECT_EQ(tabs->getHeader(), nullptr);
    EXPECT_EQ(tabs->getSelected(), 0);
    auto* setup = dynamic_cast<MvUi::Control*>(f->findViewByTag(kTagSetupTab));
    ASSERT_NE(setup, nullptr);
    auto* main = dynamic_cast<MvUi::Control*>(f->findViewByTag(kTagMainTab));
    ASSERT_NE(main, nullptr);
    // The head bar's buttons keep the editor as their listener.
    EXPECT_EQ(setup->getListener(), static_cast<MvUi::ControlListener*>(&ui));
    // Acts as a click: the button changes its value and notifies the editor, which selects page 1,
    // lights this button and puts the other one out.
    setup->bounceValueAndNotify();
    EXPECT_EQ(tabs->getSelected(), 1);
    // Only the page shown has the tabs as its parent. The page left behind is kept by the tabs but
    // has no parent, so climbing up from it does not lead to the frame.
    EXPECT_EQ(tabs->getTabView(1)->getParent(), tabs);
    EXPECT_EQ(tabs->getTabView(0)->getParent(), nullptr);
    EXPECT_EQ(setup->getValue(), setup->max);
    EXPECT_EQ(main->getValue(), main->min);
    // A click on the lit button keeps its page.
    setup->bounceValueAndNotify();
    // The two buttons work as a radio pair. A second click must not leave both of them dark, so
    // the value has to end at max again and the page has to stay.
    EXPECT_EQ(tabs->getSelected(), 1);
    EXPECT_EQ(setup->getValue(), setup->max);
    main->bounceValueAndNotify();
    EXPECT_EQ(tabs->getSelected(), 0);
    ui.close();
    // Closing takes the tree away and lookups by key answer null. Pointers to views taken earlier
    // must not be used past this point.
    EXPECT_EQ(ui.findView(kTabsKey), nullptr);
}

// Settings that concern drawing are read at each opening. The hardware flag is switched while the
// editor is closed, and the second opening has to show the new value, which a tree or support
// object kept from the first one would not.
TEST_F(PluginUiTree, EveryOpeningBuildsANewTreeAndReadsTheSkinAgain) {
    PluginUi ui(*plugin);
    plugin->settings().useHardwareAcceleratedUI = true;
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    ASSERT_NE(ui.uiSupport(), nullptr);
    EXPECT_TRUE(ui.uiSupport()->allowHardware);
    const MvUi::Frame* first = ui.frame();
    const MvUi::Skin* skin = ui.skin();
    ASSERT_NE(skin, nullptr);
    ui.close();
    // Between two openings there is neither a frame nor a skin, so code that can run while the
    // editor is closed has to check both for null.
    EXPECT_EQ(ui.frame(), nullptr);
    EXPECT_EQ(ui.skin(), nullptr);
    plugin->settings().useHardwareAcceleratedUI = false;
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    EXPECT_FALSE(ui.uiSupport()->allowHardware);
    EXPECT_NE(ui.frame(), nullptr);
    EXPECT_NE(ui.skin(), nullptr);
    (void)first;
    ui.close();
}

// The dump goes through a real XML parser, so a badly nested element or an unescaped character in
// an attribute fails here. Only well-formedness is checked, not a schema, and the xmllint tool has
// to be installed where the tests run.
TEST_F(PluginUiTree, TheTreeDumpIsWellFormedMarkup) {
    MvTest::TempDir dir;
    PluginUi ui(*plugin);
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    const auto file = dir / "tree.xml";
    ui.skin()->writeMarkup(ui.frame(), MvLib::FS::FileInfo(MvLib::fromUtf8(file.string())));
    // With --noout the parser prints no copy of the document. A status of 0 means it parsed, and
    // otherwise its error output becomes the failure message.
    const auto r = MvTest::run({"xmllint", "--noout", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto bytes = MvTest::readFile(file);
    const std::string text(bytes.begin(), bytes.end());
    // The closing quote belongs to the text searched for, so an id that merely starts with one of
    // these names does not count as found.
    for (const char* id : {"main-tab-button-panel", "main-tabs", "main-view", "main-upper-panel", "left-tabs",
                           "right-tabs", "preview-volume", "midi-select", "headview", "slot-editor"})
        EXPECT_NE(text.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
    ui.close();
}

// Covers the ways from a view to its editor: through a frame that carries the editor property, and
// through a search of the open editors for views that have no such frame. Two editors are open, so
// an answer that simply names the first one fails.
TEST_F(PluginUiTree, FromViewFindsTheEditorOfAView) {
    EngineTest::Plugin second;
    PluginUi a(*plugin), b(*second);
    a.open(reinterpret_cast<void*>(uintptr_t(7)));
    b.open(reinterpret_cast<void*>(uintptr_t(8)));
    EXPECT_EQ(PluginUi::fromView(a.findView(kTabsKey)), &a);
    EXPECT_EQ(PluginUi::fromView(b.findView(kTabsKey)), &b);

    // A dialog's frame that carries the property.
    MvUiTest::HeadlessFrame dialog;
    // This frame was not opened by the editor. Setting the property on it is enough for the views
    // inside to lead to b.
    b.setFrameProperty(&*dialog);
    auto inDialog = MvUi::TextLabel::create(u"x");
    dialog->addView(inDialog.get());
    EXPECT_EQ(PluginUi::fromView(inDialog.get()), &b);
    // A view of an open editor's tree, taken out of it: found by the walk.
    MvUi::View* midi = a.findView(kMidiSelectKey);
    EXPECT_EQ(PluginUi::fromView(midi), &a);
    // The pages of tabs not shown are held outside the attached tree: the
    // walk goes through the open editors in order and finds each one's own.
    for (PluginUi* ui : {&a, &b}) {
        MvUi::View* browser = ui->findView(kFileBrowserKey);
        ASSERT_NE(browser, nullptr);
        EXPECT_FALSE(browser->isAttached());
        EXPECT_EQ(PluginUi::fromView(browser), ui);
    }

    // A view outside every tree.
    auto loose = MvUi::TextLabel::create(u"y");
    // EXPECT_THROW checks only the exception's type. The inner handler compares the message and
    // then throws again, so that the outer check still sees the exception.
    EXPECT_THROW(
        {
            try {
                PluginUi::fromView(loose.get());
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Illegal view");
                throw;
            }
        },
        std::runtime_error);
    a.close();
    b.close();
}

// The list is shared by all editors of the process. Counting from the size found at the start
// keeps the test independent of editors that exist already.
TEST_F(PluginUiTree, EditorsAreListedInCreationOrder) {
    const std::size_t before = PluginUi::editors().size();
    {
        // The inner scope ends the editors' lives before the final count. Locals go in reverse
        // order: b first, then a with its window still open, and the second plug-in last, after
        // the editor that refers to it.
        EngineTest::Plugin second;
        PluginUi a(*plugin), b(*second);
        // Has to be an ASSERT, because the next two lines index the list and would read past its
        // end if an editor were missing.
        ASSERT_EQ(PluginUi::editors().size(), before + 2);
        EXPECT_EQ(PluginUi::editors()[before], &a);
        EXPECT_EQ(PluginUi::editors()[before + 1], &b);
        // Destroyed while its window is open, as a host may do.
        a.open(reinterpret_cast<void*>(uintptr_t(7)));
    }
    EXPECT_EQ(PluginUi::editors().size(), before);
}

// ---- MIDI select's button ---------------------------------------------------------

struct Counting : MvUi::ControlListener {
    // Counts notifications and not values, so a change that is sent twice shows up even if the
    // final value is right.
    int changes = 0;
    void valueChanged(MvUi::Control*) override { ++changes; }
};

// The window layer's manual clock is the buttons' clock.
struct ToggleTest : ::testing::Test {
    // Time stands still unless a test moves it here, which is what makes an exact limit such as
    // 999 against 1000 ms testable.
    void advanceMs(int64_t ms) { headless.platform.advance(uint32_t(ms)); }
    // The order of the members matters: the manual clock and the listener exist before the button
    // is made, and since members are destroyed in reverse, both outlive it.
    Sys::Win::ScopedHeadless headless;
    Counting listener;
    MvLib::SharedRef<MvUi::TimedToggleButton> button = MvUi::TimedToggleButton::create(&listener, 28);
};

// A press turns the button on at once, and the length of the hold decides at release. Under 1000
// ms it stays on, so 999 ends at 1. From 1000 ms on it goes off again, so 1000 ends at 0. Mouse,
// return and space follow the same rule.
TEST_F(ToggleTest, AClickLatchesAndAHoldOfASecondReleases) {
    const MvUi::KeyCode ret{0, 4, 0}, space{0, 7, 0};
    struct Case {
        const char* how;
        int64_t holdMs;
        double after;
    } cases[] = {{"mouse", 10, 1},  {"mouse", 999, 1},   {"mouse", 1000, 0}, {"mouse", 2500, 0},
                 {"return", 50, 1}, {"return", 1000, 0}, {"space", 80, 1},   {"space", 1200, 0}};
    for (const Case& c : cases) {
        // The value is reset before the counter, so that a notification caused by the reset itself
        // would not be counted.
        button->setValue(0);
        listener.changes = 0;
        const std::string how = c.how;
        if (how == "mouse") {
            // The capture result keeps the mouse with the button until release. Without it, a
            // release outside the button would not end the press.
            EXPECT_EQ(button->onMouseDown(MvUi::Point(), MvUi::kLButton), MvUi::kMouseHandledCapture);
        } else {
            EXPECT_EQ(button->onKeyDown(how == "return" ? ret : space), 1);
        }
        // On already while the button is held, before the hold time can matter.
        EXPECT_EQ(button->getValue(), 1);
        advanceMs(c.holdMs);
        if (how == "mouse")
            button->onMouseUp(MvUi::Point(), 0);
        else
            EXPECT_EQ(button->onKeyUp(how == "return" ? ret : space), 1);
        EXPECT_EQ(button->getValue(), c.after) << c.how << " " << c.holdMs;
        // A latched press sends one change, 0 to 1. A long hold sends two, 0 to 1 at the press and
        // 1 to 0 at the release.
        EXPECT_EQ(listener.changes, c.after == 1 ? 1 : 2);
        // Zero stands for "no press under way", so it has to be cleared after each release or the
        // next key would be taken for part of an old press.
        EXPECT_EQ(button->pressTime, 0);
    }
}

// Keys that are not a press answer -1, which leaves them to others: a plain character, the return
// key with a modifier, another virtual key, and a key release with no press before it. A mouse
// event without the left button is likewise not handled.
TEST_F(ToggleTest, KeysThatAreNotAPressAndAReturnDuringAPress) {
    EXPECT_EQ(button->onMouseDown(MvUi::Point(), 0), MvUi::kMouseNotHandled);
    EXPECT_EQ(button->onKeyDown(MvUi::KeyCode{'a', 0, 0}), -1);
    EXPECT_EQ(button->onKeyDown(MvUi::KeyCode{0, 4, 1}), -1);
    EXPECT_EQ(button->onKeyDown(MvUi::KeyCode{0, 5, 0}), -1);
    EXPECT_EQ(button->onKeyUp(MvUi::KeyCode{0, 4, 0}), -1);
    EXPECT_EQ(button->getValue(), 0);
    button->onMouseDown(MvUi::Point(), MvUi::kLButton);
    // One press at a time: while the mouse holds the button, the return key is refused and the
    // value stays at 1 instead of being toggled a second time.
    EXPECT_EQ(button->onKeyDown(MvUi::KeyCode{0, 4, 0}), -1);
    EXPECT_EQ(button->getValue(), 1);
    // Without a hold time a press is a plain toggle.
    button->onMouseUp(MvUi::Point(), 0);
    // The short press before left the button at 1, so the plain toggle takes it to 0 on the way
    // down. As no release has to be timed, no capture is asked for and pressTime stays 0.
    button->holdTime = 0;
    EXPECT_EQ(button->onMouseDown(MvUi::Point(), MvUi::kLButton), MvUi::kMouseHandled);
    EXPECT_EQ(button->getValue(), 0);
    EXPECT_EQ(button->pressTime, 0);
}

}  // namespace

// ---- Skin choice ----------------------------------------------------------------------

struct SkinTest : UiFixture {
    // Message boxes are recorded as "title: text" and answered with index 0, the first button, so
    // opening an editor with a bad skin does not wait for a user.
    SkinTest() {
        previous = MvUi::setMessagePresenter([this](const MvUi::MessageRequest& r) {
            boxes.push_back(u8(r.title) + ": " + u8(r.text));
            return MvUi::MessageReply{0, {}, {}};
        });
    }
    // The installed presenter captures this fixture, so the previous one has to come back before
    // the fixture is gone. The search path variables are removed for the same reason: they belong
    // to the process, not to the test.
    ~SkinTest() override {
        MvUi::setMessagePresenter(previous);
        ::unsetenv("MVUI_SKINS_PATHS");
        ::unsetenv("MVUI_RESOURCES_PATHS");
    }
    // An output stream does not create missing folders, so these come first. The stream is a
    // temporary and closes at the end of its statement, so the text is on disk when the function
    // returns.
    static void write(const std::filesystem::path& p, const std::string& text) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    // A frame without a background gives a default colour, so a skin that was not applied shows up
    // as a failed comparison and not as a null access.
    static MvUi::Color frameColor(MvUi::Frame* f) {
        return f->background ? f->background->getColor() : MvUi::Color();
    }
    // Kept from the constructor for the destructor, so that fixtures leave the presenter as they
    // found it.
    MvUi::MessagePresenter previous;
    std::vector<std::string> boxes;
    MvTest::TempDir dir;
};

// Three settings that cannot be loaded, in different ways: a file that does not exist, a named
// pipe and a folder. Each has to end in one warning, the setting put back to the built-in name,
// and a window that still has a skin.
TEST_F(SkinTest, AMissingOrUnreadableSkinWarnsOnceAndFallsBackToTheBuiltIn) {
    const std::string fifo = (dir / "fifo.skin").string();
    // Opening a pipe for reading blocks until somebody writes to it. A loader that opens the path
    // without looking at its type first would hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& setting : {(dir / "none.skin").string(), fifo, dir.path().string()}) {
        boxes.clear();
        PluginUi ui(*plugin);
        plugin->settings().skin = MvLib::fromUtf8(setting);
        ui.open(reinterpret_cast<void*>(uintptr_t(7)));
        // Exactly one box, although the fallback loads a skin too. The check is an ASSERT because
        // the next line reads the first element.
        ASSERT_EQ(boxes.size(), 1u) << setting;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. What follows it may differ from case to case.
        EXPECT_EQ(boxes[0].rfind("Warning: Could not load skin. ", 0), 0u) << boxes[0];
        // Writing the built-in name back into the settings means the next opening does not try the
        // bad path again.
        EXPECT_EQ(plugin->settings().skin, u"default.skin");
        ASSERT_NE(ui.skin(), nullptr);
        // The built-in skin's frame colour and its help styles.
        EXPECT_EQ(frameColor(ui.frame()), MvUi::Color(50, 50, 50));
        EXPECT_NE(ui.helpBackground.get(), nullptr);
        EXPECT_NE(ui.helpIcon.get(), nullptr);
        EXPECT_EQ(ui.helpTextColor, MvUi::Color(35, 35, 35));
        ui.close();
    }
}

// Two rules in one test. A skin given by full path puts its own folder at the head of the search
// list, and a skin given by bare name is found in the "skins" folder under the working folder
// before the built-in one is used.
TEST_F(SkinTest, AFullPathPutsItsFolderFirstAndAWorkingFolderSkinWins) {
    write(dir / "mine" / "my.skin", "frame { background: rgb(1, 2, 3); }");
    // The resources variable holds several folders separated by semicolons. Only "res" gets a
    // "default" folder inside it here, and that folder is the last entry of the list.
    std::filesystem::create_directories(dir / "res" / "default");
    ::setenv("MVUI_RESOURCES_PATHS", ((dir / "x").string() + ";" + (dir / "res").string()).c_str(), 1);
    PluginUi ui(*plugin);
    plugin->settings().skin = MvLib::fromUtf8((dir / "mine" / "my.skin").string());
    const auto list = ui.skinSearchList();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], MvLib::fromUtf8((dir / "mine").string()));
    EXPECT_EQ(list[3], MvLib::fromUtf8((dir / "res" / "default").string()));
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    EXPECT_EQ(frameColor(ui.frame()), MvUi::Color(1, 2, 3));
    EXPECT_TRUE(boxes.empty());
    // Without help rules the help text stays white.
    EXPECT_EQ(ui.helpTextColor, MvUi::Color(255, 255, 255, 255));
    ui.close();

    // This file has the same name as the built-in skin. The colour 4, 5, 6 instead of 50, 50, 50
    // tells which of the two was loaded.
    write(dir / "work" / "skins" / "default.skin", "frame { background: rgb(4, 5, 6); }");
    // The working folder belongs to the whole process. It is put back at the end, and the check in
    // between is an EXPECT, which goes on after a failure, so the restoring line is still reached.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir / "work");
    plugin->settings().skin = u"default.skin";
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    EXPECT_EQ(frameColor(ui.frame()), MvUi::Color(4, 5, 6));
    ui.close();
    std::filesystem::current_path(cwd);
}

// While the window is closed, the skin is loaded only for a view that is itself a frame. The label
// gives no frame to style, so the skin stays null. The dialog's frame then gets the built-in
// colours without the editor being opened.
TEST_F(SkinTest, ADialogFrameIsStyledWhileTheWindowIsClosed) {
    PluginUi ui(*plugin);
    MvUiTest::HeadlessFrame dialog;
    auto label = MvUi::TextLabel::create(u"x");
    dialog->addView(label.get());
    ui.loadSkin(label.get(), false);
    EXPECT_EQ(ui.skin(), nullptr);
    ui.loadSkin(&*dialog, false);
    ASSERT_NE(ui.skin(), nullptr);
    EXPECT_EQ(frameColor(&*dialog), MvUi::Color(50, 50, 50));
}

// The list starts with the built-in name, then come the folders of the variable with the last one
// first, so B stands before A, and the data folder's skins end it. Within A, its own files come
// before those of its subfolder. The extension matches in any case.
TEST_F(SkinTest, TheScanListsSkinFilesFolderByFolder) {
    const auto a = dir / "A", b = dir / "B";
    write(a / "one.skin", "");
    write(a / "deep" / "two.SKIN", "");
    write(a / "skin.txt", "");
    write(b / "three.Skin", "");
    // A folder whose name ends like a skin file. It must not be listed, since only files count.
    std::filesystem::create_directories(b / "sub.skin");
    // A link back up is not followed twice.
    std::filesystem::create_directory_symlink(b, b / "loop");
    // The data folder's skins need no variable to be found.
    write(std::filesystem::path(u8(plugin->dataFolder())) / "skins" / "data.skin", "");
    ::setenv("MVUI_SKINS_PATHS", (a.string() + ";" + b.string()).c_str(), 1);
    PluginUi ui(*plugin);
    ui.scanSkins();
    std::vector<std::string> names;
    for (const auto& n : ui.skinNames) names.push_back(u8(n));
    const std::string data = u8(plugin->dataFolder()) + "/skins/data.skin";
    // Guards the indexing that follows. The exact count comes last and shows that skin.txt, the
    // folder and a second copy of three.Skin through the link were left out.
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(names[0], "default.skin");
    EXPECT_EQ(names[1], b.string() + "/three.Skin");
    EXPECT_EQ(names[2], a.string() + "/one.skin");
    EXPECT_EQ(names[3], a.string() + "/deep/two.SKIN");
    EXPECT_EQ(names[4], data);
    EXPECT_EQ(names.size(), 5u);
    // These files lie in the plug-in's data folder and not in the fixture's temporary one, so they
    // have to be removed by hand or a later scan could list them.
    std::filesystem::remove_all(std::filesystem::path(u8(plugin->dataFolder())) / "skins");
}

// ---- Host link ---------------------------------------------------------------------------

using PluginUiHost = UiFixture;

// The upper 16 bits of a tag hold the parameter number plus one: 0x00050001 gives 5 and so
// parameter 4, 0x00010000 gives parameter 0. An upper half of 0 means no parameter, and a tag with
// the top bit set is negative and is ignored as well.
TEST_F(PluginUiHost, OnlyTagsWithAParameterInTheirUpperHalfReachTheHost) {
    // Stands on the host's side and records as text what the editor sends, in order.
    MvPlugTest::RecordingDispatcher host{&*plugin};
    PluginUi ui(*plugin);
    // The preview knob's case sets the volume to 0, which the settings file
    // would hand on to every later sampler of the process.
    const auto volume = plugin->settings().previewVolume;
    struct Case {
        int32_t tag;
        std::vector<std::string> calls;
    } cases[] = {
        {0x0000FFFF, {}},
        {kTagMidiSelect, {}},
        {0x00050001, {"begin 4", "end 4"}},
        {0x00010000, {"begin 0", "end 0"}},
        {int32_t(0xFFFF0003), {}},
        {int32_t(0x80000000), {}},
        // A control code, not a parameter, whatever its upper half.
        {kTagPreviewVolume, {}},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        MvUi::Control control(&ui, c.tag);
        // The order of a user's gesture: begin, change, end. The host is told of begin and end in
        // pairs, so a tag without a parameter has to be silent in both.
        ui.beginEdit(&control);
        ui.valueChanged(&control);
        ui.endEdit(&control);
        // Automation goes through the plug-in's parameter list, which is empty here.
        EXPECT_EQ(host.calls, c.calls) << std::hex << c.tag;
    }
    // Put back after the loop. The loop's checks are EXPECTs and do not leave the test early.
    plugin->settings().previewVolume = volume;
}

// Mode 2 sets the property to 1, mode 1 keeps it at 0, and mode 0 follows the host. With mode 0
// and a linear host it is 1 after opening and 0 once the host has changed. Modes 1 and 2 give the
// same answer before and after.
TEST_F(PluginUiHost, KnobModesSetTheFramesKnobProperty) {
    for (bool hostLinear : {false, true})
        for (int mode : {0, 1, 2}) {
            plugin->settings().knobMode = mode;
            PluginUi ui(*plugin);
            ui.hostLinearKnobs = hostLinear;
            ui.open(reinterpret_cast<void*>(uintptr_t(7)));
            const bool expected = mode == 2 || (mode == 0 && hostLinear);
            EXPECT_EQ(ui.frame()->getProperty(MvUi::kKnobModeProperty), expected ? 1u : 0u)
                << mode << " " << hostLinear;
            // The host's mode counts only while the setting follows it.
            ui.hostLinearKnobs = !hostLinear;
            // Changing the flag does nothing to an open frame by itself. This call is what brings
            // the property up to date.
            ui.hostKnobModeChanged();
            const bool after = mode == 2 || (mode == 0 && !hostLinear);
            EXPECT_EQ(ui.frame()->getProperty(MvUi::kKnobModeProperty), after ? 1u : 0u);
            ui.close();
        }
}

TEST_F(PluginUiHost, AProgramChangeWhileClosedIsTakenAtTheFirstIdleAfterOpening) {
    // Made with the plug-in, as the entry file's factory makes it.
    ZV::Zelvic::setEditorFactory([](ZV::Zelvic& z) { return std::make_unique<PluginUi>(z); });
    EngineTest::Plugin made;
    ZV::Zelvic::setEditorFactory(nullptr);
    auto* editor = dynamic_cast<PluginUi*>(made->editorObject());
    ASSERT_NE(editor, nullptr);
    PluginUi& ui = *editor;
    // Hides the fixture's plug-in on purpose. The editor belongs to the one just made, and a
    // program change on the other would not reach it.
    auto& plugin = made;
    std::vector<int> kinds;
    const void* subject = nullptr;
    auto sub = ui.listen([&](const Event& e) {
        kinds.push_back(e.kind);
        if (e.kind == kEventPerformanceContents) subject = e.subject;
    });
    // The selection is emptied first, so that the current performance found in it later can only
    // have been put there by what follows.
    ui.performances.clear();
    plugin->setProgram(0);
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    // Opening sends events of its own. Clearing the list here leaves only what the idle tick
    // announces.
    kinds.clear();
    ui.onIdle();
    // The order counts: the performance's contents are announced before the slots, and the event
    // carries the performance as its subject.
    EXPECT_EQ(kinds, (std::vector<int>{kEventPerformanceContents, kEventSlotContents}));
    EXPECT_EQ(subject, plugin->currentPerformance);
    EXPECT_EQ(ui.performances.currentElement(), plugin->currentPerformance);
    // Nothing new: the next tick does nothing.
    kinds.clear();
    ui.onIdle();
    EXPECT_TRUE(kinds.empty());
    // A new name is taken up by the same path as a program change: noted at once, announced at the
    // next tick with the same two events.
    plugin->setProgramName(0, u"Renamed");
    ui.onIdle();
    EXPECT_EQ(kinds.size(), 2u);
    ui.close();
}

// ---- Help bubbles --------------------------------------------------------------------------

using HelpBubble = UiFixture;

// The pane covers 10,10 to 310,210, so the area inset by 8 runs from 18 to 202 in height. With
// 0x28 the bubble hangs at the top, at 18, and with 0x48 it stands at the bottom, at 202 - 66 =
// 136.
TEST_F(HelpBubble, LinesSizesAndAnchorsOnTheRecordingContext) {
    MvUiTest::ScopedTestSupport support;
    PluginUi ui(*plugin);
    MvUiTest::HeadlessFrame frame(400, 300);
    auto pane = MvLib::SharedRef<MvUi::ViewPane>::adopt(new MvUi::ViewPane(nullptr, 0));
    frame->addView(pane.get());
    pane->setViewSize(MvUi::Rect(10, 10, 310, 210));
    // The editor is not opened, so no skin supplies a font. It is set by hand, and the text colour
    // stays at its default.
    ui.helpFont = MvLib::SharedRef<MvUi::Font>::adopt(new MvUi::Font(u"Sans", 12));
    struct Case {
        int flags;
        double top;
    } cases[] = {{0x28, 18}, {0x48, 202 - 66}};
    for (const Case& c : cases) {
        MvUiTest::RecordingContext ctx(MvUi::Rect(0, 0, 400, 300));
        ui.drawHelp(ctx, pane.get(), u"abc\nde\nf", c.flags);
        // Only text calls are kept, since the bubble may draw more than its lines.
        std::vector<MvUiTest::Call> strings;
        for (const auto& call : ctx.calls)
            if (call.op == "drawString") strings.push_back(call);
        ASSERT_EQ(strings.size(), 3u) << c.flags;
        // 12 pt: lines 15 high, the bubble 66; 8 in from the area, 8 more
        // inside. Each line is clipped to its own rectangle.
        for (int i = 0; i < 3; ++i) {
            // For the top bubble the lines start at 26, 41 and 56, for the bottom one at 144, 159
            // and 174.
            EXPECT_EQ(strings[std::size_t(i)].clip.top, c.top + 8 + 15 * i) << c.flags;
            EXPECT_EQ(strings[std::size_t(i)].points.at(0).x, 26);
            EXPECT_EQ(strings[std::size_t(i)].clip.getHeight(), 15);
            EXPECT_EQ(strings[std::size_t(i)].clip.left, 18 + 8);
            // ceil(3 × 7.2) + 22 wide, less 8 on each side.
            EXPECT_EQ(strings[std::size_t(i)].clip.right, 18 + 44 - 8);
            // No skin styles: opaque white.
            EXPECT_EQ(strings[std::size_t(i)].fontColor, MvUi::Color(255, 255, 255, 255));
        }
        EXPECT_EQ(strings[2].text, u"f");
    }
    // The shared hints; an unknown kind draws nothing, nor does anything with tooltips off.
    MvUiTest::RecordingContext hint(MvUi::Rect(0, 0, 400, 300));
    // Kind 1 has three lines of text and kind 6 is not known. Both draw on the same context, so a
    // total of 3 also shows that the second call added nothing.
    ui.drawHelpHint(hint, pane.get(), 1, 0x28);
    ui.drawHelpHint(hint, pane.get(), 6, 0x28);
    int drawn = 0;
    for (const auto& call : hint.calls) drawn += call.op == "drawString";
    EXPECT_EQ(drawn, 3);
    plugin->settings().enableTooltips = false;
    MvUiTest::RecordingContext off(MvUi::Rect(0, 0, 400, 300));
    // The switch is read at drawing time, so turning tooltips off takes effect without opening the
    // window again.
    ui.drawHelp(off, pane.get(), u"abc", 0x28);
    for (const auto& call : off.calls) EXPECT_NE(call.op, "drawString");
}

// ---- Message boxes --------------------------------------------------------------------------

TEST_F(SkinTest, WarningAndErrorBoxesAndTheEditorsOwnWarning) {
    // Whole requests are kept here, because icon, buttons and owner matter as well as the text.
    // This presenter replaces the fixture's, and the fixture's destructor puts back the one from
    // before the test.
    std::vector<MvUi::MessageRequest> shown;
    MvUi::setMessagePresenter([&](const MvUi::MessageRequest& r) {
        shown.push_back(r);
        return MvUi::MessageReply{0, {}, {}};
    });
    showWarningBox(u"w");
    // An exception's text is read as UTF-8: the bytes C3 A9 arrive as the single character U+00E9.
    // The context is put in front, joined by a full stop and a space.
    showErrorBox(std::runtime_error("bad \xC3\xA9"), u"Could not load x");
    showErrorBox(std::runtime_error("only"), u"");
    PluginUi ui(*plugin);
    // An editor whose window is closed can still warn. The box then has no owner, as with the free
    // functions above.
    ui.showWarning(u"closed");
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    ui.showWarning(std::runtime_error("open"));
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].title, u"Warning");
    // The free warning box carries the information icon, while the editor's own warning further
    // down carries the warning icon. The mask takes the icon out of the other flags.
    EXPECT_EQ(shown[0].flags & MvUi::kMessageIconMask, MvUi::kMessageInformation);
    EXPECT_EQ(shown[0].buttons, std::vector<std::u16string>{u"Ok"});
    EXPECT_EQ(shown[1].title, u"Error");
    EXPECT_EQ(shown[1].text, u"Could not load x. bad \u00E9");
    EXPECT_EQ(shown[2].text, u"only");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shown[std::size_t(i)].owner, nullptr) << i;
    EXPECT_EQ(shown[3].flags & MvUi::kMessageIconMask, MvUi::kMessageWarning);
    // Over the open window.
    EXPECT_EQ(shown[4].title, u"Warning");
    EXPECT_EQ(shown[4].text, u"open");
    EXPECT_EQ(shown[4].owner, ui.frame());
    EXPECT_NE(shown[4].owner, nullptr);
    // confirm: "&Yes" is the first answer.
    MvUi::setMessagePresenter([&](const MvUi::MessageRequest& r) {
        shown.push_back(r);
        return MvUi::MessageReply{1, {}, {}};
    });
    // The reply is the index of the button, so 1 is "&No" and confirm answers false. Swapping the
    // buttons would turn the meaning of every answer round.
    EXPECT_FALSE(ui.confirm(u"t", u"q", nullptr));
    EXPECT_EQ(shown.back().buttons, (std::vector<std::u16string>{u"&Yes", u"&No"}));
    ui.close();
}

// ---- Selection chaining: the wave and matrix links -----------------------------------------

TEST_F(UiFixture, WavesPointTheLoopsAndMatricesTheCells) {
    // Selections are chained: choosing a wave sets currentWave and points the loop selection at
    // that wave's loops, and choosing a matrix does the same for the cells. The waves and matrices
    // are put into the plug-in first, since the selection works on its lists.
    PluginUi ui(*plugin);
    auto looped = EngineTest::waveOf(std::vector<float>(100, 0.f));
    looped->loops.resize(2);
    auto plain = EngineTest::waveOf(std::vector<float>(50, 0.f));
    plugin->waves().push_back(looped);
    plugin->waves().push_back(plain);
    ASSERT_TRUE(ui.waves.selectItem(looped.get(), true));
    EXPECT_EQ(ui.currentWave, looped.get());
    EXPECT_EQ(ui.loops.container, &looped->loops);
    // The wave has two loops and one of them is selected on arrival, so the loop editor has
    // something to show. For the wave without loops the selection stays empty.
    EXPECT_EQ(ui.loops.indices.size(), 1u);
    ui.waves.selectItem(plain.get(), true);
    EXPECT_EQ(ui.loops.container, &plain->loops);
    EXPECT_TRUE(ui.loops.empty());
    ui.waves.clear();
    // With nothing selected the pointer goes to the shared empty wave and not to null, so readers
    // need no null check but must compare with none().
    EXPECT_EQ(ui.currentWave, &MvPlug::Wave::none());

    auto big = MvLib::SharedRef<ZV::WaveMatrix>::adopt(new ZV::WaveMatrix(u"big"));
    big->resize(3, 3);
    auto small = MvLib::SharedRef<ZV::WaveMatrix>::adopt(new ZV::WaveMatrix(u"small"));
    small->resize(1, 1);
    plugin->waveMatrices().push_back(big);
    plugin->waveMatrices().push_back(small);
    ui.matrices.selectItem(big.get(), true);
    EXPECT_EQ(ui.currentMatrix, big.get());
    // The flag says whether the old selection is replaced. True starts afresh with this cell, and
    // false on the next line adds another, which makes two.
    ui.cells.select(CellPoint{2, 2}, true);
    ui.cells.select(CellPoint{0, 0}, false);
    EXPECT_EQ(ui.cells.indices.size(), 2u);
    // Another matrix starts with no cell selected.
    ui.matrices.selectItem(small.get(), true);
    EXPECT_EQ(ui.cells.container, small.get());
    EXPECT_TRUE(ui.cells.empty());
    // The same matrix made smaller keeps only the cells that still exist.
    ui.matrices.selectItem(big.get(), true);
    ui.cells.select(CellPoint{2, 2}, true);
    ui.cells.select(CellPoint{0, 0}, false);
    big->resize(2, 2);
    // Setting the same container again is what checks the selection against the new size. After
    // the resize the valid indices are 0 and 1, so 2,2 drops out and 0,0 stays.
    ui.cells.setContainer(*big);
    EXPECT_EQ(ui.cells.indices, (std::set<CellPoint>{CellPoint{0, 0}}));
    ui.matrices.clear();
    EXPECT_EQ(ui.currentMatrix, &ZV::WaveMatrix::none());
}

// ---- Load summary ----------------------------------------------------------------------------

TEST_F(UiFixture, TheLoadSummaryCountsWhatWasAddedAndAnnouncesTheLists) {
    // The text depends on two banks: what was added, and what the target holds now. Nothing added
    // to an empty target reads as a cleared bank, while nothing added to a target with contents
    // reads as four zeros. The nouns stay plural, as in "1 programs".
    PluginUi ui(*plugin);
    ZV::Bank added(u"added");
    for (int i = 0; i < 3; ++i) added.waves().push_back(EngineTest::waveOf(std::vector<float>(10, 0.f)));
    added.programs().push_back(MvLib::SharedRef<ZV::Program>::adopt(new ZV::Program(u"p")));
    EXPECT_EQ(loadSummaryText(added, *plugin), u"Added 3 waves, 0 matrices, 1 programs and 0 performances.");
    ZV::Bank none(u"none"), emptied(u"emptied");
    EXPECT_EQ(loadSummaryText(none, emptied), u"Cleared bank");
    EXPECT_EQ(loadSummaryText(none, *plugin), u"Added 0 waves, 0 matrices, 0 programs and 0 performances.");

    std::vector<int> kinds;
    auto sub = ui.listen([&](const Event& e) { kinds.push_back(e.kind); });
    // Closed: the selection and list work only.
    ASSERT_TRUE(plugin->hasCurrentPerformance());
    kinds.clear();
    EXPECT_EQ(ui.showLoadSummary(added, true), u"");
    // The list events are sent even while the window is closed, but no text comes back. Passing
    // true adds a fifth event, 33, to the four that a call with false sends.
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 8, 6, 33}));
    EXPECT_EQ(ui.performances.currentElement(), plugin->currentPerformance);
    kinds.clear();
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    // Drops the events sent by the opening itself.
    kinds.clear();
    EXPECT_EQ(ui.showLoadSummary(added, false), u"Added 3 waves, 0 matrices, 1 programs and 0 performances.");
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 8, 6}));
    plugin->settings().showNotifications = false;
    EXPECT_EQ(ui.showLoadSummary(added, false), u"");
    ui.close();
}

// ---- Status balloons --------------------------------------------------------------------------

namespace {

// The window layer's manual clock drives the frame's animator.
struct BalloonTest : UiFixture {
    // The base class is ready before the members, so the editor finds the plug-in and the headless
    // factory in place. The manual clock is declared before the editor and so outlives it.
    BalloonTest() { plugin->settings().showNotifications = true; }
    Sys::Win::ScopedHeadless headless;
    PluginUi ui{*plugin};
    MvTest::TempDir tmp;

    // Valid only while the window is open, since a closed editor has no frame to ask.
    MvUiTest::HeadlessPlatform& part() {
        return *dynamic_cast<MvUiTest::HeadlessPlatform*>(ui.frame()->platform());
    }
    // Also checks that the frame made a single tooltip object, so messages reuse it and do not
    // pile up. The reference must not be kept across close().
    MvUiTest::RecordingTooltips& bubble() {
        EXPECT_EQ(part().tooltips.size(), 1u);
        return *part().tooltips.back();
    }
    MvLib::SharedRef<ZV::Program> program(const std::u16string& name) {
        return MvLib::SharedRef<ZV::Program>::adopt(new ZV::Program(name));
    }
};

}  // namespace

TEST_F(BalloonTest, LoadSummariesShowOverTheRightTabsForFiveSecondsFromTheLastOne) {
    ZV::Bank added(u"added");
    for (int i = 0; i < 3; ++i) added.waves().push_back(EngineTest::waveOf(std::vector<float>(10, 0.f)));
    added.programs().push_back(program(u"p"));
    // Closed: nothing to show on.
    ui.showMessage(u"x", 1, u"t");
    ui.showLoadSummary(added, false);
    EXPECT_EQ(ui.statusBubble(), nullptr);

    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    // The frame is sized and painted once before the message, so that the tabs have their final
    // place when the bubble's area is worked out.
    ui.frame()->setSize(800, 600);
    MvUiTest::RecordingContext laidOut(ui.frame()->viewRect, true);
    ui.frame()->paint(laidOut, ui.frame()->viewRect);
    ui.showLoadSummary(added, false);
    auto& b = bubble();
    EXPECT_TRUE(b.shown);
    EXPECT_EQ(b.text, u"Added 3 waves, 0 matrices, 1 programs and 0 performances.");
    EXPECT_EQ(b.title, u"Modified content");
    EXPECT_EQ(b.icon, MvUi::kTooltipInfo);
    // The top band of the right tabs in frame coordinates (their place in
    // their parent taken to the frame): the bubble hangs under its area, so
    // it shows over the right-hand editors and leaves the sound controls'
    // title bar below them free.
    auto* tabs = ui.findView(kEditorTabsKey);
    MvUi::Point origin;
    // The tabs' rectangle is given in their parent's coordinates, so it is the parent that has to
    // convert the corner to the frame's.
    tabs->getParent()->localToFrame(origin, tabs->viewRect.getTopLeft());
    EXPECT_EQ(b.area, MvUi::Rect(origin.x, origin.y, origin.x + tabs->viewRect.getWidth(), origin.y + 30));
    EXPECT_LT(b.area.bottom + 100, origin.y + tabs->viewRect.getHeight());
    EXPECT_GT(b.area.left, 200);
    EXPECT_GT(b.area.getWidth(), 100);
    EXPECT_LE(b.area.right, ui.frame()->viewRect.right);

    // On one time line: the first message comes at 0 and the second at 4000, which moves the end
    // from 5000 to 9000. At 8500 the bubble is still up, and at 9100 it is gone.
    headless.platform.advance(4000);
    EXPECT_TRUE(b.shown);
    // A second message restarts the five seconds.
    ZV::Bank none(u"none");
    ui.showLoadSummary(none, false);
    EXPECT_EQ(b.text, u"Added 0 waves, 0 matrices, 0 programs and 0 performances.");
    headless.platform.advance(4500);
    EXPECT_TRUE(b.shown);
    // The second message changed the bubble in place. A hide in between would be visible as a
    // flicker.
    EXPECT_EQ(b.hides, 0);
    headless.platform.advance(600);
    EXPECT_FALSE(b.shown);
    EXPECT_EQ(b.hides, 1);
    EXPECT_EQ(part().tooltips.size(), 1u);  // one bubble for every message

    // Notifications off: the summaries do their list work only.
    plugin->settings().showNotifications = false;
    EXPECT_EQ(ui.showLoadSummary(added, false), u"");
    EXPECT_FALSE(b.shown);
    // Two shows for two messages. The summary sent with notifications off added none.
    EXPECT_EQ(b.shows, 2);
    // Closing lets the bubble go; the next opening makes another.
    plugin->settings().showNotifications = true;
    ui.close();
    EXPECT_EQ(ui.statusBubble(), nullptr);
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    // The bubble is made by the first message after an opening, not by the opening.
    EXPECT_EQ(ui.statusBubble(), nullptr);
    ui.showMessage(nullptr, u"again", MvUi::kTooltipWarning, u"T");
    ASSERT_NE(ui.statusBubble(), nullptr);
    EXPECT_EQ(bubble().icon, MvUi::kTooltipWarning);
    ui.hideMessage();
    EXPECT_FALSE(bubble().shown);
    ui.close();
}

TEST_F(BalloonTest, ClearingTheBankSaysSo) {
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    std::vector<std::u16string> asked;
    const auto previous = MvUi::setMessagePresenter([&](const MvUi::MessageRequest& r) {
        asked.push_back(r.title);
        return MvUi::MessageReply{0, {}, {}};  // Yes
    });
    // Takes the same path as a user's choice in the bank menu, with the question answered by the
    // presenter above.
    ui.chooseMenuEntry(*ui.bankMenu, 3);
    // Put back at once, because the presenter refers to a local list of this test.
    MvUi::setMessagePresenter(previous);
    EXPECT_EQ(asked, std::vector<std::u16string>{u"Clear bank?"});
    EXPECT_EQ(bubble().text, u"Cleared bank");
    EXPECT_EQ(bubble().title, u"Modified content");
    ui.close();
}

TEST_F(BalloonTest, SaveSummariesNameUpToNineFilesAndCountTenOrMore) {
    ZV::Bank bank(u"Live");
    // Holds the programs by number, so that the save helper can write any first part of them.
    std::vector<MvLib::SharedRef<ZV::Program>> programs;
    for (int i = 0; i < 12; ++i) {
        programs.push_back(program(u"P" + MvLib::fromUtf8(std::to_string(i))));
        bank.addProgram(programs.back().get());
    }
    // Each save into a folder of its own, every item written anew.
    int saves = 0;
    // The context is returned so that its list of saved files can be read afterwards. In a call
    // such as showSaveSummary(*save(2)) it lives until the end of that statement, which is long
    // enough for the summary.
    const auto save = [&](int count) {
        const auto folder = tmp / ("Set" + std::to_string(++saves));
        std::filesystem::create_directories(folder);
        auto job = std::make_unique<ZV::SaveContext>(bank, MvLib::FS::PathList{},
                                                     MvLib::fromUtf8((folder / "Live.zvbank").string()),
                                                     ZV::SaveFilter::overwriteAll(), false, true);
        for (int i = 0; i < count; ++i) ZV::BankWriter::saveProgramDocument(*job, *programs[std::size_t(i)]);
        return job;
    };
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    // Nothing saved gives no text, and the bubble is not even created.
    EXPECT_EQ(ui.showSaveSummary(*save(0)), u"");
    EXPECT_TRUE(part().tooltips.empty());

    EXPECT_EQ(ui.showSaveSummary(*save(2)), u"Saved :\n   P0.zvprog\n   P1.zvprog");
    EXPECT_EQ(bubble().title, u"Saved content");
    EXPECT_EQ(bubble().icon, MvUi::kTooltipInfo);
    // Nine files are still named one by one. The 20 characters compared are the heading, the line
    // break, three spaces and the first file name.
    EXPECT_EQ(saveSummaryText(*save(9)).substr(0, 20), u"Saved :\n   P0.zvprog");
    // A saved item outside the context's bank is not counted.
    auto job = save(12);
    auto stray = program(u"Stray");
    ZV::BankWriter::saveProgramDocument(*job, *stray);
    // The context lists 13 files, but the summary reports 12 programs, because it counts by the
    // bank's contents and not by the files written.
    EXPECT_EQ(job->savedFiles().size(), 13u);
    EXPECT_EQ(ui.showSaveSummary(*job), u"Saved 0 performances, 12 programs, 0 matrices and 0 waves.");
    EXPECT_EQ(bubble().text, u"Saved 0 performances, 12 programs, 0 matrices and 0 waves.");
    plugin->settings().showNotifications = false;
    EXPECT_EQ(ui.showSaveSummary(*save(2)), u"");
    ui.close();
    plugin->settings().showNotifications = true;
    // Notifications are on again, yet the window is closed, so there is still no text.
    EXPECT_EQ(ui.showSaveSummary(*save(2)), u"");
}

// While the window is closed the answer follows the setting both ways: it grows to 1280x768 and
// shrinks back to 800x600, so an earlier larger answer is not kept as a lower limit.
TEST_F(UiFixture, TheSizeQueryFollowsAChangedSettingWhileClosed) {
    PluginUi ui(*plugin);
    int w = 0, h = 0;
    for (auto [uiSize, ew, eh] : {std::tuple{0, 800, 600}, {3, 1280, 768}, {0, 800, 600}, {1, 1024, 600}}) {
        plugin->settings().uiSize = uiSize;
        ASSERT_TRUE(ui.getSize(w, h));
        EXPECT_EQ(w, ew) << uiSize;
        EXPECT_EQ(h, eh) << uiSize;
    }
    // The window opens at the size the host was last told.
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    // The last query before opening ran with setting 1, which gave 1024x600.
    EXPECT_EQ(ui.frame()->viewRect.getWidth(), 1024);
    // Open: a setting raised later raises the answer at once.
    plugin->settings().uiSize = 2;
    ui.getSize(w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    ui.close();
}

// The setting decides at opening time whether the frame gets tooltip support. The views keep their
// texts either way, so turning tooltips on again needs a new opening but no new texts.
TEST_F(UiFixture, TooltipSupportFollowsTheSetting) {
    PluginUi ui(*plugin);
    plugin->settings().enableTooltips = true;
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    EXPECT_NE(ui.frame()->getTooltipSupport(), nullptr);
    ui.close();
    plugin->settings().enableTooltips = false;
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    EXPECT_EQ(ui.frame()->getTooltipSupport(), nullptr);
    // The texts stay set.
    auto* knob = ui.frame()->findViewByTag(kTagPreviewVolume);
    ASSERT_NE(knob, nullptr);
    MvUi::Rect area;
    EXPECT_NE(knob->getTooltip(MvUi::Point(), area), nullptr);
    ui.close();
}
