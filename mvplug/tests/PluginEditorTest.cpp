/*
 * Drives a plug-in editor through its life without a real window: size requests, opening, closing,
 * idle ticks, resizing, knob modes, keys and parameter edits. The fake frame, its platform part
 * and the plug-in write into one shared log, so a test can compare the order of calls across all
 * three. Requests to the host are kept apart, in the dispatcher's own list. The last tests use the
 * real window layer on a headless platform and check when the drawing back end is chosen and
 * released. Those touch process-wide settings, which they put back at the end.
 */
#include <gtest/gtest.h>

#include "mvplug/PluginEditor.h"
#include "mvplug/tests/TestPlugins.h"
#include "mvui/platform/d2d/D2DSupport.h"
#include "sys/win/Headless.h"

using namespace MvPlug;
using MvPlugTest::RecordingDispatcher;

namespace {

// The window part logs what the editor asks of it.
struct LogPlatform : MvUi::FramePlatform {
    // Borrowed from the plug-in, which has to outlive the frame because closing still writes here.
    std::vector<std::string>* log;
    bool throwOnResize = false;
    bool open_ = false;
    explicit LogPlatform(std::vector<std::string>* l) : log(l) {}
    // Logs the parent as a number and the right and bottom edges as the size, which fits because
    // the frame's rectangle starts at 0,0.
    void open(MvUi::Frame&, void* parent, const MvUi::Rect& r) override {
        open_ = true;
        log->push_back("frame open " + std::to_string(reinterpret_cast<intptr_t>(parent)) + " " +
                       std::to_string(int(r.right)) + "x" + std::to_string(int(r.bottom)));
    }
    void close() override {
        // A close without an open leaves no entry, so each "frame close" in a log stands for a
        // window that was really open.
        if (open_) log->push_back("frame close");
        open_ = false;
    }
    bool isOpen() const override { return open_; }
    // An arbitrary non-null marker that tests can recognise; it is never used as a window.
    void* nativeWindow() const override { return open_ ? reinterpret_cast<void*>(0x77) : nullptr; }
    bool resize(int w, int h) override {
        // Reports the failure through the return value and logs nothing, so a refused resize
        // leaves no "view" entry.
        if (throwOnResize) return false;
        log->push_back("view " + std::to_string(w) + "x" + std::to_string(h));
        return true;
    }
    void invalidRect(const MvUi::Rect&) override {}
    void updateNow() override {}
    void setCursor(int) override {}
    int doDrag(MvUi::DropSource*) override { return 0; }
    MvUi::ButtonState getButtonState() override { return 0; }
};

// Keys reach the frame's focus view.
struct KeyView : MvUi::View {
    // The answer to both key calls. The editor turns 1 into true, and 0 and -1 into false.
    int keyResult = 1;
    std::vector<std::string>* log;
    explicit KeyView(std::vector<std::string>* l) : log(l) { setFocusable(true); }
    int onKeyDown(const MvUi::KeyCode& k) override {
        log->push_back("down " + std::to_string(k.character));
        return keyResult;
    }
    int onKeyUp(const MvUi::KeyCode&) override { return keyResult; }
};

struct FakeFrame : MvUi::Frame {
    // The fraction is deliberate input: the editor cuts 480.7 to 480 when it stores the size.
    MvUi::Point preferred{640, 480.7};
    LogPlatform* platform_;
    MvLib::SharedRef<KeyView> keys;
    // The parameter p serves as a local variable. The base is initialised first, and there p
    // receives the new platform, whose ownership goes to the frame; platform_ then copies the
    // pointer without owning it. An argument passed for p would be overwritten.
    explicit FakeFrame(std::vector<std::string>* l, LogPlatform* p = nullptr)
        : Frame(MvUi::Rect(0, 0, 10, 10), std::unique_ptr<MvUi::FramePlatform>(p = new LogPlatform(l))),
          platform_(p),
          keys(MvLib::makeRef<KeyView>(l)) {
        keys->setViewSize(MvUi::Rect(0, 0, 5, 5));
        addView(keys.get());
        setFocusView(keys.get());  // taken at the open
    }
    MvUi::Point& computePreferredSize(MvUi::Point& out) override {
        out = preferred;
        return out;
    }
};

struct EditorPlugin : AudioPlugin {
    std::vector<std::string> log;
    void editorOpened() override { log.push_back("plugin opened"); }
    void editorClosed() override { log.push_back("plugin closed"); }
    void editorResized() override { log.push_back("plugin resized"); }
};

struct TestEditor : PluginEditorUiBase {
    using PluginEditorUiBase::PluginEditorUiBase;
    // The cast holds because every TestEditor here is created with an EditorPlugin; another
    // plug-in type would make it undefined behaviour.
    std::vector<std::string>& log() { return static_cast<EditorPlugin*>(plugin())->log; }
    int framesCreated = 0;
    int idles = 0;
    bool giveFrame = true;
    // Does not keep the frame alive, so use it only while the editor still holds that frame.
    FakeFrame* lastFrame = nullptr;
    std::vector<int> changed;
    MvLib::SharedRef<MvUi::Frame> createFrame() override {
        // Counted before the refusal below, so failed attempts are included.
        ++framesCreated;
        if (!giveFrame) return nullptr;
        auto f = MvLib::makeRef<FakeFrame>(&log());
        lastFrame = f.get();
        return f;
    }
    void frameClosed() override { log().push_back("frameClosed"); }
    void onIdle() override { ++idles; }
    void parameterChanged(int index) override { changed.push_back(index); }
};

// Members are built in this order because the dispatcher and the editor both need the plug-in.
struct EditorFixture : ::testing::Test {
    MvLib::SharedRef<EditorPlugin> plugin = MvLib::makeRef<EditorPlugin>();
    RecordingDispatcher dispatcher{plugin.get()};
    TestEditor* editor = new TestEditor(plugin.get());
    EditorFixture() {
        plugin->setEditor(editor);
        // Must follow setEditor: released earlier, the editor would lose its last reference before
        // the plug-in took one.
        editor->release();  // the plug-in holds the only reference
    }
    // Drops the editor while the plug-in and dispatcher still exist, since members are destroyed
    // only after this body. An editor left open by a test can thus still write to the log as it
    // goes.
    ~EditorFixture() override { plugin->setEditor(nullptr); }
    std::vector<std::string>& log() { return plugin->log; }
    // Needs an existing frame: frame() is null once the editor is closed.
    bool linearKnobs() { return editor->frame()->getProperty(MvUi::kKnobModeProperty) == 1; }
};

}  // namespace

TEST_F(EditorFixture, SizeComesFromTheFrameOnce) {
    int w = 0, h = 0;
    // Until a frame has been asked, there is no size to report and size() gives 0 by 0. getSize is
    // the call that creates the frame.
    EXPECT_FALSE(editor->currentSize(w, h));
    EXPECT_EQ(editor->size(), std::make_pair(0.0, 0.0));
    EXPECT_TRUE(editor->getSize(w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // A second question to the frame would now give 1x1, so getting 640 again proves that the
    // stored size was used.
    editor->lastFrame->preferred = {1, 1};
    EXPECT_TRUE(editor->getSize(w, h));  // answered from the stored size
    EXPECT_EQ(w, 640);
    EXPECT_EQ(editor->framesCreated, 1);
}

TEST_F(EditorFixture, OpenCloseOrderAndReopen) {
    editor->open(reinterpret_cast<void*>(5));
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(log(), (std::vector<std::string>{"frame open 5 640x480", "plugin opened"}));
    log().clear();
    editor->open(reinterpret_cast<void*>(6));  // an open editor closes, then opens again
    // The plug-in hears of the close while the window still exists, and frameClosed comes after it
    // is gone. Only then does the new window open.
    EXPECT_EQ(log(), (std::vector<std::string>{"plugin closed", "frame close", "frameClosed",
                                               "frame open 6 640x480", "plugin opened"}));
    EXPECT_EQ(editor->nativeWindow(), reinterpret_cast<void*>(0x77));
    editor->close();
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->parent(), nullptr);
    EXPECT_EQ(editor->frame(), nullptr);
    EXPECT_EQ(editor->nativeWindow(), nullptr);
}

TEST_F(EditorFixture, IdleTaskIsRegisteredOnEveryOpen) {
    using Updater = MvUi::IdleTask::Updater;
    ASSERT_NE(Updater::shared(), nullptr);
    // The constructor already registers the editor, before any open. Rounds two and three below
    // show that open registers it again after a close took it out.
    EXPECT_TRUE(Updater::shared()->contains(editor));
    for (int round = 0; round < 3; ++round) {
        editor->open(nullptr);
        ASSERT_NE(Updater::shared(), nullptr) << round;
        const int before = editor->idles;
        Updater::shared()->tick();
        // Exactly one more call per tick: in the first round the open must not add a second
        // registration to the constructor's.
        EXPECT_EQ(editor->idles, before + 1) << round;
        editor->close();
        EXPECT_EQ(Updater::shared(), nullptr);  // its last task left
    }
}

TEST_F(EditorFixture, NoFrameFailsTheOpen) {
    editor->giveFrame = false;
    try {
        editor->open(nullptr);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not create UI frame");
    }
    EXPECT_FALSE(editor->isOpen());
    // The failure comes before the plug-in is told anything, so no "plugin opened" is left without
    // a matching close.
    EXPECT_TRUE(log().empty());
}

TEST_F(EditorFixture, SetSizeAsksTheHostOnlyWhileOpen) {
    EXPECT_TRUE(editor->setSize(300, 200));
    EXPECT_TRUE(dispatcher.calls.empty());
    editor->open(nullptr);
    // A size set while closed wins over the frame's preferred 640x480.
    EXPECT_EQ(log().front(), "frame open 0 300x200");
    EXPECT_TRUE(editor->setSize(300, 200));  // unchanged: nobody asked
    EXPECT_TRUE(dispatcher.calls.empty());
    dispatcher.allowSize = false;
    // The host refuses, so the stored size stays at 300x200.
    EXPECT_FALSE(editor->resize({400.9, 250.2}));
    int w, h;
    editor->currentSize(w, h);
    EXPECT_EQ(w, 300);
    dispatcher.allowSize = true;
    log().clear();
    EXPECT_TRUE(editor->resize({400.9, 250.2}));
    // Fractions are cut, not rounded: 400.9 by 250.2 is asked of the host as 400x250.
    EXPECT_EQ(dispatcher.calls.back(), "size 400x250");
    // The plug-in is told before the view changes size.
    EXPECT_EQ(log(), (std::vector<std::string>{"plugin resized", "view 400x250"}));
    // Here the host agrees and the window part fails, which also makes resize return false.
    editor->lastFrame->platform_->throwOnResize = true;
    EXPECT_FALSE(editor->resize({500, 300}));  // swallowed, not reported
}

TEST_F(EditorFixture, KnobModes) {
    editor->open(nullptr);
    EXPECT_FALSE(linearKnobs());
    editor->hostLinearKnobs = true;
    editor->hostKnobModeChanged();
    EXPECT_TRUE(linearKnobs());
    // An explicit mode takes effect at once, without a call from the host.
    editor->setKnobMode(KnobMode::Circular);
    EXPECT_FALSE(linearKnobs());
    editor->hostKnobModeChanged();  // the host's mode is ignored now
    EXPECT_FALSE(linearKnobs());
    editor->setKnobMode(KnobMode::Linear);
    // The opposite pairing to the one above: the host says circular, the editor says linear, and
    // the editor's own mode wins again.
    editor->hostLinearKnobs = false;
    editor->hostKnobModeChanged();
    EXPECT_TRUE(linearKnobs());
}

TEST_F(EditorFixture, KeysGoToTheFrame) {
    MvUi::KeyCode k{'A', 0, 0};
    EXPECT_FALSE(editor->onKeyDown(k));  // no frame yet
    editor->open(nullptr);
    EXPECT_TRUE(editor->onKeyDown(k));
    editor->lastFrame->keys->keyResult = 0;
    EXPECT_FALSE(editor->onKeyDown(k));
    EXPECT_FALSE(editor->onKeyUp(k));
    editor->lastFrame->keys->keyResult = -1;
    EXPECT_FALSE(editor->onKeyUp(k));
}

TEST_F(EditorFixture, ControlsEditParametersByTag) {
    struct P : MvPlugTest::ValueParameter {
        using ValueParameter::ValueParameter;
    };
    auto param = MvLib::makeRef<P>(u"p");
    param->value_ = 0.5;
    plugin->setParameterAt(9, param);
    // Removes the "slot 9" notice that setParameterAt sent.
    dispatcher.calls.clear();
    // The control's tag is used as the parameter index, and the editor is its listener.
    MvUi::Control c(editor, 9);
    c.bounceValueAndNotify();
    // The change is bracketed by begin and end, so the host sees it as one gesture.
    EXPECT_EQ(dispatcher.calls, (std::vector<std::string>{"begin 9", "automate 9 0.500000", "end 9"}));
    plugin->setParameter(9, 0.5);  // the base tells the editor
    EXPECT_EQ(editor->changed, std::vector<int>{9});
}

// A frame made without a platform part opens a child of the host's window
// in the window layer (here the headless one).
TEST(PluginEditorUiWindow, AFrameWithoutAPlatformPartOpensAWindowOfTheWindowLayer) {
    // Declared before the inner block so that it outlives the plug-in, the editor and their
    // window.
    Sys::Win::Headless headless;
    Sys::Win::Platform* previous = Sys::Win::Platform::install(&headless);
    {
        struct WindowEditor : PluginEditorUiBase {
            using PluginEditorUiBase::PluginEditorUiBase;
            MvLib::SharedRef<MvUi::Frame> createFrame() override {
                return MvLib::makeRef<MvUi::Frame>(MvUi::Rect(0, 0, 200, 100));
            }
            void frameClosed() override {}
        };
        auto plugin = MvLib::makeRef<EditorPlugin>();
        auto* editor = new WindowEditor(plugin.get());
        plugin->setEditor(editor);
        editor->release();
        editor->open(reinterpret_cast<void*>(0x4400001));
        ASSERT_TRUE(editor->isOpen());
        ASSERT_EQ(headless.openWindows().size(), 1u);
        EXPECT_EQ(headless.openWindows()[0]->kind(), Sys::Win::WindowKind::Child);
        EXPECT_NE(editor->nativeWindow(), nullptr);
        editor->close();
        EXPECT_TRUE(headless.openWindows().empty());
        plugin->setEditor(nullptr);
    }
    // Clears the process-wide frame factory so that later tests do not inherit it.
    MvUi::setFramePlatformFactory(nullptr);
    // The headless platform is a local object, so the previous one has to be back before this
    // function returns.
    Sys::Win::Platform::install(previous);
}

// The back end is chosen at the first open or size request, where the
// window layer may load, not when the host makes the editor object.
TEST(PluginEditorUiBackEnd, TakenAtTheFirstOpenAndHeldForTheEditorsLife) {
    // Needs a start with no back end alive; an editor left over from another test would still hold
    // one.
    ASSERT_EQ(MvUi::UiSupport::instance(), nullptr);
    // The result of the probe is remembered for the process. Without forgetting it, an earlier
    // answer could be reused and the count would stay at 0.
    MvUi::D2DSupport::forgetChoice();
    int probes = 0;
    MvUi::D2DSupport::factoryProbe() = [&] {
        ++probes;
        return true;
    };
    {
        auto plugin = MvLib::makeRef<EditorPlugin>();
        // Neither editor is handed to setEditor, so the test owns both references and releases
        // them itself.
        auto* first = new TestEditor(plugin.get());
        auto* second = new TestEditor(plugin.get());
        EXPECT_EQ(MvUi::UiSupport::instance(), nullptr);
        EXPECT_EQ(first->uiSupport(), nullptr);
        EXPECT_EQ(probes, 0);
        first->open(reinterpret_cast<void*>(0x11));
        EXPECT_EQ(probes, 1);
        ASSERT_NE(first->uiSupport(), nullptr);
        EXPECT_EQ(first->uiSupport(), MvUi::UiSupport::instance());
        EXPECT_NE(dynamic_cast<MvUi::D2DSupport*>(first->uiSupport()), nullptr);
        first->close();
        EXPECT_EQ(first->uiSupport(), MvUi::UiSupport::instance());  // kept after the close
        int w = 0, h = 0;
        EXPECT_TRUE(second->getSize(w, h));  // the size request builds the frame
        EXPECT_EQ(second->uiSupport(), first->uiSupport());
        // One reference per editor; the shared instance pointer does not count as one.
        EXPECT_EQ(first->uiSupport()->refCount(), 2);
        EXPECT_EQ(probes, 1);
        // The second editor still holds the back end, so it survives until the release below.
        first->release();
        EXPECT_NE(MvUi::UiSupport::instance(), nullptr);
        second->release();
    }
    EXPECT_EQ(MvUi::UiSupport::instance(), nullptr);
    // The probe captures a local counter by reference and must not stay installed after this
    // function.
    MvUi::D2DSupport::factoryProbe() = nullptr;
    MvUi::D2DSupport::forgetChoice();
    MvUi::setFramePlatformFactory(nullptr);
}

TEST(PluginEditorUiBackEnd, AFailingProbeAtTheFirstOpenChoosesThePlainBackEnd) {
    MvUi::D2DSupport::forgetChoice();
    MvUi::D2DSupport::factoryProbe() = [] { return false; };
    auto plugin = MvLib::makeRef<EditorPlugin>();
    auto* editor = new TestEditor(plugin.get());
    editor->open(reinterpret_cast<void*>(0x11));
    // A failing probe does not fail the open: the editor runs on the plain back end instead.
    ASSERT_NE(editor->uiSupport(), nullptr);
    EXPECT_EQ(dynamic_cast<MvUi::D2DSupport*>(editor->uiSupport()), nullptr);
    EXPECT_NE(dynamic_cast<MvUi::PlainSupport*>(editor->uiSupport()), nullptr);
    editor->close();
    editor->release();
    MvUi::D2DSupport::factoryProbe() = nullptr;
    MvUi::D2DSupport::forgetChoice();
    MvUi::setFramePlatformFactory(nullptr);
}
