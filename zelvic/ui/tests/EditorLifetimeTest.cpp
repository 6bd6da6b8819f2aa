// An editor closed while its status balloon shows lets its frame go, each
// time a host opens and closes it; the engine's display records follow the
// host's opening and closing.
#include "zelvic/ui/tests/LoadSaveSupport.h"

namespace {

using EditorLifetime = LoadSaveTest::OpenEditor;

TEST_F(EditorLifetime, ClosingWhileABalloonShowsFreesTheFrame) {
    for (int round = 0; round < 2; ++round) {
        if (round > 0) ui->open(reinterpret_cast<void*>(uintptr_t(77)));
        MvLib::SharedRef<MvUi::Frame> frame(ui->frame());
        ASSERT_TRUE(frame);
        ui->showMessage(u"Added 1 waves", 1, u"Modified content");
        ui->close();
        EXPECT_EQ(ui->frame(), nullptr);
        EXPECT_EQ(frame->refCount(), 1) << "round " << round;
    }
}

// The editor's panes read the engine's voice and channel records; the audio
// thread writes them only while a window is open. A host's opening shows at
// once what was played while the editor was closed, before any further
// block; after its closing, new notes leave the records as they were.
TEST(EditorWindow, TheRecordsFollowTheHostsOpeningAndClosing) {
    Sys::Win::ScopedHeadless h;
    MvUi::WindowFrame::install();
    // As the plug-in's entry makes its editor.
    ZV::Zelvic::setEditorFactory([](ZV::Zelvic& z) {
        auto ui = std::make_unique<ZV::Ui::PluginUi>(z);
        z.setEditor(ui.get());
        return std::unique_ptr<ZV::EditorObject>(std::move(ui));
    });
    EngineTest::Plugin plugin;
    ZV::Zelvic::setEditorFactory(nullptr);
    MvPlug::PluginEditor* editor = plugin->editor();
    ASSERT_NE(editor, nullptr);
    auto wave = EngineTest::sineWave(300, 400000);
    EngineTest::install(*plugin, *wave);
    EngineTest::Render r(128);
    auto play = [&](std::uint8_t key) {
        const MvPlug::MidiEvent on = MvPlug::MidiEvent::make(0x90, key, 100, 0);
        plugin->processEvents(&on, 1);
        // The channel records are copied once per 256 frames.
        for (int b = 0; b < 4; ++b) r.block(*plugin, 128);
    };
    auto shows = [&](std::uint8_t key) {
        ZV::ChannelState c;
        plugin->displayRecords().readChannel(0, c);
        for (int i = 0; i < ZV::Zelvic::VoiceCount; ++i) {
            ZV::VoiceState v;
            if (plugin->displayRecords().readVoice(i, v) && v.active && v.key == key) return c.isHeld(key);
        }
        return false;
    };
    play(60);
    EXPECT_FALSE(shows(60)) << "closed";
    editor->open(reinterpret_cast<void*>(uintptr_t(77)));
    EXPECT_TRUE(shows(60)) << "opened, before a block";
    play(62);
    EXPECT_TRUE(shows(62)) << "open";
    editor->close();
    play(64);
    EXPECT_FALSE(shows(64)) << "closed again";
    editor->open(reinterpret_cast<void*>(uintptr_t(78)));
    EXPECT_TRUE(shows(64)) << "opened again";
    EXPECT_TRUE(shows(60) && shows(62));
    editor->close();
    MvUi::setFramePlatformFactory(nullptr);
}

}  // namespace
