// The editor as a plug-in links it: the window and drawing layers sit in a
// module of their own. A host's scan makes the editor object; only its first
// open loads the module and chooses the graphics back end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "mvplug/AudioPlugin.h"
#include "mvplug/PluginEditor.h"
#include "mvui/platform/d2d/D2DSupport.h"
#include "mvui/platform/gdiplus/GDISupport.h"
#include "sys/gui/Gui.h"

namespace {

bool moduleMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream s;
    s << maps.rdbuf();
    return s.str().find("mvgui.mod") != std::string::npos;
}

// Opens nothing: the choice needs no display.
struct NoWindow : MvUi::FramePlatform {
    bool open_ = false;
    void open(MvUi::Frame&, void*, const MvUi::Rect&) override { open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    void* nativeWindow() const override { return open_ ? reinterpret_cast<void*>(0x77) : nullptr; }
    bool resize(int, int) override { return true; }
    void invalidRect(const MvUi::Rect&) override {}
    void updateNow() override {}
    void setCursor(int) override {}
    int doDrag(MvUi::DropSource*) override { return 0; }
    MvUi::ButtonState getButtonState() override { return 0; }
};

struct Editor : MvPlug::PluginEditorUiBase {
    using PluginEditorUiBase::PluginEditorUiBase;
    MvLib::SharedRef<MvUi::Frame> createFrame() override {
        return MvLib::makeRef<MvUi::Frame>(MvUi::Rect(0, 0, 40, 30), std::make_unique<NoWindow>());
    }
    void frameClosed() override {}
};

TEST(LazyEditor, TheEditorObjectLoadsNothingAndItsFirstOpenChoosesTheBackEnd) {
    ASSERT_FALSE(Sys::Gui::loaded());
    auto plugin = MvLib::makeRef<MvPlug::AudioPlugin>();
    auto* editor = new Editor(plugin.get());
    EXPECT_EQ(MvUi::UiSupport::instance(), nullptr);
    EXPECT_FALSE(Sys::Gui::loaded());
    EXPECT_FALSE(moduleMapped());

    editor->open(reinterpret_cast<void*>(0x11));
    EXPECT_TRUE(moduleMapped());
    // The real probe made our factories through the module.
    ASSERT_NE(editor->uiSupport(), nullptr);
    EXPECT_NE(MvUi::D2DSupport::instance(), nullptr);
    EXPECT_TRUE(MvUi::D2DSupport::isAvailable());
    editor->close();
    editor->release();
    EXPECT_EQ(MvUi::UiSupport::instance(), nullptr);
}

TEST(LazyEditor, ForcedTheOtherBackEndLoadsNothingBeforeTheFirstOpenEither) {
    // The choice is made once per process: it must not have been made here.
    if (Sys::Gui::loaded()) GTEST_SKIP() << "the back end was chosen in this process before";
    ::setenv("ForceGDI", "1", 1);
    auto plugin = MvLib::makeRef<MvPlug::AudioPlugin>();
    auto* editor = new Editor(plugin.get());
    EXPECT_FALSE(moduleMapped());
    editor->open(reinterpret_cast<void*>(0x11));
    EXPECT_TRUE(moduleMapped());
    EXPECT_NE(MvUi::GDISupport::instance(), nullptr);
    EXPECT_FALSE(MvUi::D2DSupport::isAvailable());
    editor->close();
    editor->release();
    EXPECT_EQ(MvUi::UiSupport::instance(), nullptr);
    ::unsetenv("ForceGDI");
}

}  // namespace
