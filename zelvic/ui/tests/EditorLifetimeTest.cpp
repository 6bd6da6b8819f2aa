// An editor closed while its status balloon shows lets its frame go, each
// time a host opens and closes it; the engine's display records follow the
// host's opening and closing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "mvlib/ByteReader.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

namespace {

using EditorLifetime = LoadSaveTest::OpenEditor;

// Plug-ins made while on get their editor as the plug-in's entry makes it.
void madeWithEditor(bool on) {
    if (!on) return ZV::Zelvic::setEditorFactory(nullptr);
    ZV::Zelvic::setEditorFactory([](ZV::Zelvic& z) {
        auto ui = std::make_unique<ZV::Ui::PluginUi>(z);
        z.setEditor(ui.get());
        return std::unique_ptr<ZV::EditorObject>(std::move(ui));
    });
}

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
    madeWithEditor(true);
    EngineTest::Plugin plugin;
    madeWithEditor(false);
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

// A host restores its project's state, with the editor's view in it, while
// its audio thread plays at a block's pace, the editor closed and then open
// and idled between the restores: the editor's share of a restore runs with
// the engine mutex free, so each restore costs the audio thread the block of
// its swap at most, open or not. Also built with ThreadSanitizer.
TEST(EditorWindow, ARestoreWithTheEditorOpenSilencesOneBlockAtMost) {
    Sys::Win::ScopedHeadless h;
    MvUi::WindowFrame::install();
    madeWithEditor(true);
    EngineTest::Plugin plugin;
    madeWithEditor(false);
    ZV::Zelvic& z = *plugin;
    MvPlug::PluginEditor* editor = z.editor();
    ASSERT_NE(editor, nullptr);
    auto wave = EngineTest::sineWave(300, 400000);
    EngineTest::install(z, *wave);
    {
        ZV::Zelvic::Lock lock(z);
        for (int i = 0; i < 40; ++i)
            z.addPerformance(MvLib::makeRef<ZV::Performance>(MvLib::format(u"P%d", i)).get());
    }
    MvTest::TempDir dir;
    std::vector<unsigned char> state;
    {
        editor->open(reinterpret_cast<void*>(uintptr_t(77)));
        const auto f = dir / "state";
        {
            MvLib::IO::FileWriter w(MvLib::FS::FileInfo(MvLib::fromUtf8(f.string()), 0, 0));
            ASSERT_TRUE(z.saveChunk(w, u"", false));
            w.flush();
        }
        editor->close();
        state = MvTest::readFile(f);
    }

    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        EngineTest::Render r(256);
        r.record = false;
        while (!done) {
            {
                MvPlug::AudioPlugin::AudioLock lock(z);
                if (lock.owns()) r.block(z, 256);
            }
            z.blockEnded();
            ++blocks;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    auto waitBlocks = [&](long n) {
        const long at = blocks;
        while (blocks < at + n) {
            z.editIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    for (bool open : {false, true}) {
        if (open) editor->open(reinterpret_cast<void*>(uintptr_t(78)));
        long most = 0;
        for (int i = 0; i < 6; ++i) {
            z.sendNoteOn(0, 60, 100);
            waitBlocks(4);
            const std::uint64_t before = MvPlug::AudioPlugin::AudioLock::refusals(z);
            MvLib::IO::ByteReader in(state.data(), state.size());
            EXPECT_TRUE(z.loadChunk(in, u"", false));
            waitBlocks(4);
            most = std::max(most, long(MvPlug::AudioPlugin::AudioLock::refusals(z) - before));
        }
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
        EXPECT_LE(most, 1) << (open ? "editor open" : "editor closed");
#endif
        if (open) editor->close();
    }
    done = true;
    audio.join();
    MvUi::setFramePlatformFactory(nullptr);
}

// A block can run whenever the engine mutex is free: here at each moment the
// editor tells a selection, while it lets the old set go at a host's restore
// (on the host's thread) and while its idle puts back the restored view. The
// block's note is heard at every such moment: the engine never passes
// through no performance, which plays nothing. Also built with
// ThreadSanitizer.
namespace Probe {
ZV::Zelvic* plugin = nullptr;
int blocks = 0, unheard = 0;
void block() {
    if (!plugin || MvPlug::AudioPlugin::Lock::heldByThisThread()) return;
    ZV::Zelvic& z = *plugin;
    // The voices before go, so that only this block's note can sound.
    const MvPlug::MidiEvent events[] = {MvPlug::MidiEvent::make(0xB0, 120, 0, 0),
                                        MvPlug::MidiEvent::make(0x90, 60, 100, 0)};
    EngineTest::Render r(64);
    r.record = false;
    bool heard = false;
    {
        MvPlug::AudioPlugin::AudioLock lock(z);
        if (lock.owns()) {
            z.processEvents(events, 2);
            r.block(z, 64);
            heard = std::any_of(r.channels[0].begin(), r.channels[0].end(), [](float v) { return v != 0; });
        }
    }
    ++blocks;
    unheard += heard ? 0 : 1;
}
}  // namespace Probe

TEST(EditorWindow, ABlockWhileTheEditorFollowsARestoreHearsItsNote) {
    Sys::Win::ScopedHeadless h;
    MvUi::WindowFrame::install();
    madeWithEditor(true);
    EngineTest::Plugin plugin;
    madeWithEditor(false);
    ZV::Zelvic& z = *plugin;
    MvPlug::PluginEditor* editor = z.editor();
    ASSERT_NE(editor, nullptr);
    auto wave = EngineTest::sineWave(300, 400000);
    EngineTest::install(z, *wave);
    {
        ZV::Zelvic::Lock lock(z);
        for (int i = 0; i < 3; ++i)
            z.addPerformance(MvLib::makeRef<ZV::Performance>(MvLib::format(u"P%d", i)).get());
    }
    editor->open(reinterpret_cast<void*>(uintptr_t(77)));
    for (int i = 0; i < 3; ++i) h.platform.advance(50);
    // Saved with the editor open: the state holds its view, the selected performance among it.
    MvTest::TempDir dir;
    const auto f = dir / "state";
    {
        MvLib::IO::FileWriter w(MvLib::FS::FileInfo(MvLib::fromUtf8(f.string()), 0, 0));
        ASSERT_TRUE(z.saveChunk(w, u"", false));
        w.flush();
    }
    const std::vector<unsigned char> state = MvTest::readFile(f);
    const int saved = z.getProgram();
    ASSERT_GE(saved, 0);

    Probe::plugin = &z;
    Probe::blocks = Probe::unheard = 0;
    ZV::Ui::selectionTellsHook = &Probe::block;
    for (int round = 0; round < 2; ++round) {
        // A host restores on a thread of its own; its editor idles on this one.
        std::thread host([&] {
            MvLib::IO::ByteReader in(state.data(), state.size());
            EXPECT_TRUE(z.loadChunk(in, u"", false));
        });
        host.join();
        for (int i = 0; i < 3; ++i) h.platform.advance(50);
    }
    ZV::Ui::selectionTellsHook = nullptr;
    Probe::plugin = nullptr;
    EXPECT_GT(Probe::blocks, 4);
    EXPECT_EQ(Probe::unheard, 0) << "of " << Probe::blocks << " blocks";
    EXPECT_EQ(z.getProgram(), saved);
    editor->close();
    MvUi::setFramePlatformFactory(nullptr);
}

// A host restores on its own thread while the editor idles and draws on
// another: the editor may pick up the old set's items after it was told of
// the replacement (its idle follows the engine, which still plays the old
// set while the state is read). Those items stay alive until the editor's
// next idle has let go of them on its own thread; then the old set goes.
TEST(EditorWindow, TheOldSetOutlivesTheEditorsItemsUntilItsIdle) {
    Sys::Win::ScopedHeadless h;
    MvUi::WindowFrame::install();
    madeWithEditor(true);
    EngineTest::Plugin plugin;
    madeWithEditor(false);
    ZV::Zelvic& z = *plugin;
    auto* ui = dynamic_cast<ZV::Ui::PluginUi*>(z.editor());
    ASSERT_NE(ui, nullptr);
    auto wave = EngineTest::sineWave(300, 400000);
    EngineTest::install(z, *wave);
    ui->open(reinterpret_cast<void*>(uintptr_t(77)));
    h.platform.advance(50);
    MvTest::TempDir dir;
    const auto f = dir / "state";
    {
        MvLib::IO::FileWriter w(MvLib::FS::FileInfo(MvLib::fromUtf8(f.string()), 0, 0));
        ASSERT_TRUE(z.saveChunk(w, u"", false));
        w.flush();
    }
    const std::vector<unsigned char> state = MvTest::readFile(f);

    // Holds the host's thread once the replacement is told, until the editor idled.
    struct Pause : ZV::SoundSetListener {
        std::atomic<int> step{0};
        void soundSetReplacing(ZV::Zelvic&) override {
            step = 1;
            while (step.load() != 2) std::this_thread::yield();
        }
    } pause;
    z.addSoundSetListener(&pause);
    std::thread host([&] {
        MvLib::IO::ByteReader in(state.data(), state.size());
        EXPECT_TRUE(z.loadChunk(in, u"", false));
    });
    while (pause.step.load() != 1) std::this_thread::yield();
    // A program change meanwhile (as the audio thread tells it): the idle
    // selects what the engine plays, the old set's.
    z.touchEditor();
    h.platform.advance(50);
    const MvLib::SharedRef<ZV::Program> shown(ui->currentProgram);
    ASSERT_NE(shown.get(), &ZV::Program::none());
    pause.step = 2;
    host.join();
    z.removeSoundSetListener(&pause);
    ASSERT_NE(z.programs().front().get(), shown.get()) << "the restore made a new set";
    EXPECT_GT(shown->refCount(), 1) << "the old set was let go of before the editor's idle";
    h.platform.advance(50);
    EXPECT_EQ(shown->refCount(), 1) << "the old set is let go of at the editor's idle";
    // What it shows now is the new set's.
    EXPECT_TRUE(std::any_of(z.programs().begin(), z.programs().end(),
                            [&](const auto& p) { return p.get() == ui->currentProgram; }));
    ui->close();
    MvUi::setFramePlatformFactory(nullptr);
}

}  // namespace
