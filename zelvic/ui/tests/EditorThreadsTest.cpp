// The editor beside a host's audio thread that changes programs by MIDI
// through the plug-in's entry points: in mode Program (a General MIDI
// SoundFont, each channel's slot following its program changes) and in mode
// Performance (program changes switch performances whose send effects the
// preparer thread makes ready and gives up). The editor opens on the
// headless window layer, idles, draws its slot rack and send-effects tab and
// closes, over and over. Run under ThreadSanitizer too: the editor reads
// only what the engine published, never a slot or the current performance
// while the audio thread changes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "mvlib/Text.h"
#include "mvplug/VSTDispatcher.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/view/IdleTask.h"
#include "sys/win/Headless.h"
#include "zelvic/docs/SoundFont.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/fx/Effect.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/effects/SendEffectsPane.h"
#include "zelvic/ui/panes/slots/SlotRow.h"
#include "zelvic/ui/tests/HostedSampler.h"

namespace {

using namespace ZV;
using Midi = std::vector<std::array<std::uint8_t, 3>>;
constexpr int kFrames = 256;

// The sampler with its editor behind the VST glue, as a host holds it.
struct Glued : UiTest::HostedSampler {
    explicit Glued(bool withEditor = true) : HostedSampler(withEditor) {
        for (auto& c : out) outs.push_back(c.data());
    }
    void events(const Midi& bytes) {
        std::array<vst2::VstMidiEvent, 8> midi{};
        struct {
            int32_t numEvents;
            intptr_t reserved;
            vst2::VstEvent* events[8];
        } list{0, 0, {}};
        for (std::size_t i = 0; i < bytes.size() && i < midi.size(); ++i) {
            midi[i].type = vst2::kVstMidiType;
            midi[i].byteSize = sizeof(vst2::VstMidiEvent);
            midi[i].deltaFrames = int32_t(i * 16);
            for (std::size_t k = 0; k < 3; ++k) midi[i].midiData[k] = char(bytes[i][k]);
            list.events[i] = reinterpret_cast<vst2::VstEvent*>(&midi[i]);
            list.numEvents = int32_t(i + 1);
        }
        call(vst2::effProcessEvents, 0, 0, &list);
    }
    void block() { e->processReplacing(e, nullptr, outs.data(), kFrames); }
    // One tick of the editor's idle timer on the headless clock, then the
    // host's idle call, which pumps the window layer (and so draws).
    void idle() {
        {
            // The clock's timers run inside the editor, as the pump runs them.
            const MvPlug::EditorGate::Inside in(z->editorGate);
            headless->advance(1000 / MvUi::IdleTask::kTicksPerSecond + 1);
        }
        call(vst2::effEditIdle);
    }

    Sys::Win::Headless* headless = dynamic_cast<Sys::Win::Headless*>(&Sys::Win::Platform::get());
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(16, std::vector<float>(kFrames));
    std::vector<float*> outs;
};

template <typename T>
std::vector<T*> viewsOf(Ui::PluginUi& ui) {
    std::vector<T*> found;
    ui.frame()->visit([&](MvUi::View* v) {
        if (auto* t = dynamic_cast<T*>(v)) found.push_back(t);
        return false;
    });
    return found;
}

// An audio thread at a host's pace sends blocks of notes with the program
// changes of midiOf(block) while the editor opens, idles (which pumps the
// window layer and so draws), shows the slot rack or the send effects, and
// closes, for a few seconds and at least six openings.
void runBeside(Glued& g, const std::function<Midi(int)>& midiOf, const std::function<void()>& hostStep = {}) {
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    // A host's own thread (saves, say), beside the audio and the editor's.
    std::thread host([&] {
        while (hostStep && !done.load()) {
            hostStep();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread audio([&] {
        for (int n = 0; !done.load(); ++n) {
            g.events(midiOf(n));
            g.block();
            blocks.fetch_add(1);
            // A host's audio thread waits for its next period.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int opens = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until || opens < 6) {
        ASSERT_EQ(g.call(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(77))), 1);
        {
            // What the window's events would do, inside the editor as they are.
            const MvPlug::EditorGate::Inside in(g.z->editorGate);
            g.ui().frame()->setViewSize(MvUi::Rect(0, 0, 1400, 1000));
            g.ui().frame()->layout();
            if (auto* tabs = dynamic_cast<MvUi::TabbedPane*>(g.ui().findView(Ui::kEditorTabsKey)))
                tabs->selectTab(opens % 2 ? 3 : 0);  // the send effects, or the mapper beside the slots
        }
        for (int i = 0; i < 12; ++i) {
            g.idle();
            {
                const MvPlug::EditorGate::Inside in(g.z->editorGate);
                g.ui().frame()->invalidate();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        g.call(vst2::effEditClose);
        ++opens;
    }
    done = true;
    audio.join();
    host.join();
    EXPECT_GT(blocks.load(), 100);
}

// The editor shows the slots' programs and the current performance's units
// as the engine has them.
void showsWhatPlays(Glued& g) {
    Zelvic& z = *g.z;
    Ui::PluginUi& ui = g.ui();
    ASSERT_FALSE(ui.performances.empty());
    EXPECT_EQ(ui.performances.currentElement(), z.currentPerformance.get());
    int real = 0;
    for (auto* row : viewsOf<Ui::SlotEditor::SlotView>(ui)) {
        if (!row->isRealSlot()) continue;
        ++real;
        EXPECT_EQ(row->shownProgram(), row->slot().program()) << "slot " << MvLib::toUtf8(row->slot().name);
    }
    EXPECT_EQ(real, int(z.currentPerformance->slots().size()));
    const auto fx = viewsOf<Ui::FxEditor>(ui);
    ASSERT_EQ(fx.size(), 1u);
    for (int k = 0; k < int(Performance::EffectCount); ++k) {
        const auto& unit = z.currentPerformance->effects[std::size_t(k)];
        EXPECT_EQ(fx[0]->view(k)->shownType(), unit ? unit->type : 0) << "FX" << k + 1;
    }
}

// Once the audio thread stopped, an opening and its first idle show what the
// engine plays now; then two program changes, change(z, step) for steps 0
// and 1, sent with the editor open, are each shown after the block that
// takes them and one idle.
void followsWithinOneIdle(Glued& g, const std::function<Midi(Zelvic&, int)>& changeOf) {
    ASSERT_EQ(g.call(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(78))), 1);
    g.idle();
    showsWhatPlays(g);
    for (int step = 0; step < 2; ++step) {
        const Midi change = changeOf(*g.z, step);
        SCOPED_TRACE(int(change.front()[1]));
        Performance* before = g.z->currentPerformance;
        std::vector<Program*> programs;
        for (const auto& s : before->slots()) programs.push_back(s->program());
        auto programsNow = [&] {
            std::vector<Program*> now;
            for (const auto& s : g.z->currentPerformance->slots()) now.push_back(s->program());
            return now;
        };
        g.events(change);
        // A block that found the engine taken (by the preparer, say) takes
        // the change with the next one.
        g.block();
        for (int i = 0; i < 500 && g.z->currentPerformance == before && programsNow() == programs; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            g.block();
        }
        g.z->finishPreparations();
        EXPECT_TRUE(g.z->currentPerformance != before || programsNow() != programs)
            << "the change changed nothing";
        g.idle();
        showsWhatPlays(g);
    }
    g.call(vst2::effEditClose);
}

// Puts a set of count performances, performance i with i + 1 slots of one
// program playing wave, into g with performance current playing, and gives
// the state the host saves of it (empty when the save failed).
std::vector<std::uint8_t> stateOfPerformances(Glued& g, MvPlug::Wave& wave, int count, int current) {
    Bank loaded;
    EngineTest::Bound s = EngineTest::install(*g.z, wave);
    loaded.addWave(&wave);
    loaded.addProgram(s.program.get());
    for (int i = 0; i < count; ++i) {
        auto p = MvLib::makeRef<Performance>(MvLib::format(u"P%d", i));
        for (int k = 0; k <= i; ++k)
            p->addSlot(MvLib::makeRef<ProgramSlot>(std::uint8_t(k), s.program.get(), std::uint8_t(0)).get());
        loaded.addPerformance(p.get());
    }
    loaded.currentPerformance = loaded.performances()[std::size_t(current)].get();
    g.z->setBank(loaded, false);
    void* data = nullptr;
    const intptr_t n = g.call(vst2::effGetChunk, 0, 0, &data);
    if (n <= 0 || !data) return {};
    return {static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + n};
}

struct EditorThreads : ::testing::Test {
    EditorThreads() { MvUi::WindowFrame::install(); }
    ~EditorThreads() override { MvUi::setFramePlatformFactory(nullptr); }
    Sys::Win::ScopedHeadless h;
};

// Mode Program: the General MIDI SoundFont's presets answer program changes
// on every channel (channel 10 the kits), slot by slot.
TEST_F(EditorThreads, ProgramChangesOfASoundFontBesideAnEditorThatOpensIdlesDrawsAndCloses) {
    const std::filesystem::path sf2 = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!std::filesystem::exists(sf2)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    Glued g;
    Zelvic& z = *g.z;
    {
        Bank loaded;
        ProcessCallbacks quiet;
        SoundFont sf(MvLib::fromUtf8(sf2.string()), quiet);
        sf.import(loaded, &quiet, nullptr);
        ASSERT_FALSE(loaded.performances().empty());
        loaded.currentPerformance = loaded.performances().front().get();
        loaded.programChangeMode = ProgChangeMode::Program;
        loaded.useBankSelect = true;
        z.setBank(loaded, false);
    }
    ASSERT_GE(z.currentPerformance->slots().size(), 2u);
    runBeside(g, [](int n) {
        const auto ch = std::uint8_t(n % 16);
        Midi m = {{std::uint8_t(0x90 | ch), std::uint8_t(48 + n % 24), 90},
                  {std::uint8_t(0x80 | ch), std::uint8_t(48 + (n + 12) % 24), 0}};
        if (n % 3 == 0) m.push_back({std::uint8_t(0xC0 | ch), std::uint8_t(n * 7 % 128), 0});
        return m;
    });
    // Channel 1's slot to another piano, then to a violin (the stream gave
    // it multiples of 16 only).
    followsWithinOneIdle(g, [](Zelvic&, int step) { return Midi{{0xC0, std::uint8_t(step ? 41 : 1), 0}}; });
}

// Mode Performance: a bank whose performances carry delays, reverbs and
// choruses; each program change switches in the block and the preparer
// readies the new units and gives up the old ones right after.
TEST_F(EditorThreads, PerformanceSwitchesByProgramChangeBesideAnEditorThatOpensIdlesDrawsAndCloses) {
    Glued g;
    Zelvic& z = *g.z;
    auto wave = EngineTest::sineWave(300, 40000);
    {
        Bank loaded;
        EngineTest::Bound s = EngineTest::install(z, *wave);
        loaded.addProgram(s.program.get());
        const std::vector<std::vector<int>> types = {{2, 1}, {1, 2, 4}, {}, {4, 0, 2}};
        for (std::size_t i = 0; i < types.size(); ++i) {
            auto p = MvLib::makeRef<Performance>(MvLib::format(u"P%d", int(i)));
            auto slot = MvLib::makeRef<ProgramSlot>(std::uint8_t(0), s.program.get(), std::uint8_t(0));
            slot->sends[0].dest = 1;
            slot->sends[0].level.value = 0.5f;
            p->addSlot(slot.get());
            for (std::size_t k = 0; k < types[i].size(); ++k)
                if (types[i][k]) {
                    p->effects[k] = Performance::EffectRef::adopt(FX::Effect::create(types[i][k]));
                    p->effects[k]->output = 7;
                }
            loaded.addPerformance(p.get());
        }
        loaded.currentPerformance = loaded.performances().front().get();
        loaded.programChangeMode = ProgChangeMode::Performance;
        loaded.useBankSelect = false;
        z.setBank(loaded, false);
    }
    runBeside(g, [](int n) {
        Midi m = {{0x90, std::uint8_t(48 + n % 24), 90}, {0x80, std::uint8_t(48 + (n + 12) % 24), 0}};
        if (n % 4 == 0) m.insert(m.begin(), {0xC0, std::uint8_t(n / 4 % 4), 0});
        return m;
    });
    // The next performance, then the one two further on.
    followsWithinOneIdle(g, [](Zelvic& z, int step) {
        const int at = z.getProgram();
        return Midi{{0xC0, std::uint8_t((at + 1 + step) % 4), 0}};
    });
}

// A host that saves on a thread of its own while the editor opens, idles,
// draws and closes: the save writes the view the editor last collected on
// its own thread, never walking views that thread is changing or closing;
// and a save made there after the user changed the page restores that page.
TEST_F(EditorThreads, SavesOnAHostThreadBesideAnEditorThatOpensIdlesDrawsAndCloses) {
    Glued g;
    auto wave = EngineTest::sineWave(300, 40000);
    {
        Bank loaded;
        EngineTest::Bound s = EngineTest::install(*g.z, *wave);
        loaded.addProgram(s.program.get());
        auto p = MvLib::makeRef<Performance>(u"P");
        p->addSlot(MvLib::makeRef<ProgramSlot>(std::uint8_t(0), s.program.get(), std::uint8_t(0)).get());
        loaded.addPerformance(p.get());
        loaded.currentPerformance = p.get();
        g.z->setBank(loaded, false);
    }
    std::atomic<int> saves{0};
    runBeside(
        g,
        [](int n) {
            return Midi{{0x90, std::uint8_t(48 + n % 24), 90}, {0x80, std::uint8_t(48 + (n + 12) % 24), 0}};
        },
        [&] {
            void* data = nullptr;
            if (g.call(vst2::effGetChunk, 0, 0, &data) > 0 && data) saves.fetch_add(1);
        });
    EXPECT_GT(saves.load(), 20);

    ASSERT_EQ(g.call(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(79))), 1);
    auto* tabs = dynamic_cast<MvUi::TabbedPane*>(g.ui().findView(Ui::kEditorTabsKey));
    ASSERT_NE(tabs, nullptr);
    tabs->selectTab(3);
    for (int i = 0; i < 10; ++i) g.idle();
    std::vector<std::uint8_t> saved;
    std::thread([&] {
        void* data = nullptr;
        const intptr_t n = g.call(vst2::effGetChunk, 0, 0, &data);
        if (n > 0 && data)
            saved.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + n);
    }).join();
    g.call(vst2::effEditClose);
    ASSERT_FALSE(saved.empty());

    Glued fresh;
    ASSERT_EQ(fresh.call(vst2::effSetChunk, 0, intptr_t(saved.size()), saved.data()), 1);
    ASSERT_EQ(fresh.call(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(80))), 1);
    fresh.idle();
    auto* shown = dynamic_cast<MvUi::TabbedPane*>(fresh.ui().findView(Ui::kEditorTabsKey));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->selected, 3);
    fresh.call(vst2::effEditClose);
}

// A host restores states on a thread of its own, over and over, while the
// audio thread plays and the editor opens, idles, draws and closes: the
// restore swaps the engine's lists, which the editor reads on its thread
// without the engine mutex, only while that thread is out of the editor
// (ThreadSanitizer saw the swap beside the editor's reads). After the last
// one the editor shows the restored set's current performance.
TEST_F(EditorThreads, RestoresOnAHostThreadBesideAnEditorThatOpensIdlesDrawsAndCloses) {
    Glued g;
    auto wave = EngineTest::sineWave(300, 40000);
    std::vector<std::uint8_t> state = stateOfPerformances(g, *wave, 3, 1);
    ASSERT_FALSE(state.empty());
    std::atomic<int> restores{0};
    runBeside(
        g,
        [](int n) {
            return Midi{{0x90, std::uint8_t(48 + n % 24), 90}, {0x80, std::uint8_t(48 + (n + 12) % 24), 0}};
        },
        [&] {
            if (g.call(vst2::effSetChunk, 0, intptr_t(state.size()), state.data()) == 1) restores.fetch_add(1);
        });
    EXPECT_GT(restores.load(), 10);

    ASSERT_EQ(g.call(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(81))), 1);
    g.idle();
    Ui::PluginUi& ui = g.ui();
    ASSERT_FALSE(ui.performances.empty());
    EXPECT_EQ(ui.performances.currentElement(), g.z->currentPerformance.get());
    EXPECT_EQ(MvLib::toUtf8(g.z->currentPerformance->name), "P1");
    g.call(vst2::effEditClose);
}

// A host restores on a thread of its own while the editor's thread builds
// its views at an opening (here as soon as a selection tells its listeners
// there, the restore starting meanwhile): the views listen to the selections
// from their construction, so the host's thread changes none of them; the
// editor lets go of the old set at its idle (the slot rack's rows were freed
// on the host's thread under a drawing). After the opening and one idle the
// editor shows the restored set's current performance.
namespace Building {
Glued* glued = nullptr;
std::thread::id editorThread;
const std::vector<std::uint8_t>* state = nullptr;
std::atomic<bool> opening{false};
std::atomic<int> restores{0}, toldOnHost{0};
std::thread restore;
void told() {
    if (!glued) return;
    if (std::this_thread::get_id() != editorThread) {
        toldOnHost.fetch_add(1);
        return;
    }
    // Inside the opening, before the frame is the editor's: the views are being built.
    if (!opening.load() || glued->ui().frame() || restore.joinable()) return;
    restore = std::thread([] {
        auto* data = const_cast<std::uint8_t*>(state->data());
        if (glued->call(vst2::effSetChunk, 0, intptr_t(state->size()), data) == 1) restores.fetch_add(1);
    });
    // Long enough for the restore to reach whatever it waits for.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}
}  // namespace Building

TEST_F(EditorThreads, ARestoreOnAHostThreadWhileTheEditorBuildsItsViewsChangesNoneOfThem) {
    Glued g;
    auto wave = EngineTest::sineWave(300, 40000);
    std::vector<std::uint8_t> state = stateOfPerformances(g, *wave, 2, 1);
    ASSERT_FALSE(state.empty());
    Building::glued = &g;
    Building::editorThread = std::this_thread::get_id();
    Building::state = &state;
    Building::restores = Building::toldOnHost = 0;
    Ui::selectionTellsHook = &Building::told;
    for (int round = 0; round < 2; ++round) {
        // Restored with the editor closed: the opening selects the set's performance.
        ASSERT_EQ(g.call(vst2::effSetChunk, 0, intptr_t(state.size()), state.data()), 1);
        Building::opening = true;
        ASSERT_EQ(g.call(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(82))), 1);
        Building::opening = false;
        ASSERT_TRUE(Building::restore.joinable()) << "round " << round;
        Building::restore.join();
        g.idle();
        g.ui().frame()->invalidate();
        g.idle();
        Ui::PluginUi& ui = g.ui();
        ASSERT_FALSE(ui.performances.empty());
        EXPECT_EQ(ui.performances.currentElement(), g.z->currentPerformance.get());
        EXPECT_EQ(MvLib::toUtf8(ui.performances.currentElement()->name), "P1");
        int real = 0;
        for (auto* row : viewsOf<Ui::SlotEditor::SlotView>(ui))
            if (row->isRealSlot()) {
                ++real;
                EXPECT_EQ(&row->slot(), g.z->currentPerformance->slots()[std::size_t(real - 1)].get());
            }
        EXPECT_EQ(real, 2);
        g.call(vst2::effEditClose);
    }
    Ui::selectionTellsHook = nullptr;
    Building::glued = nullptr;
    EXPECT_GT(Building::restores.load(), 1);
    EXPECT_EQ(Building::toldOnHost.load(), 0) << "of " << Building::restores.load() << " restores";
}

// A host restores, with the editor open, a state that carries no view (the
// empty view record of a plug-in without an editor, as the tool makes its
// states, or of one whose editor never opened), on the editor's thread or on
// a thread of its own. After one idle the editor shows the restored set's
// current performance and its slots, not an empty performance list.
TEST_F(EditorThreads, ARestoreWithoutAViewShowsTheRestoredPerformanceAfterOneIdle) {
    // Three performances, the second current, saved from a plug-in with or
    // without an editor that never opened.
    auto stateOf = [](bool withEditor) {
        Glued source(withEditor);
        auto wave = EngineTest::sineWave(300, 40000);
        EngineTest::Bound s = EngineTest::install(*source.z, *wave);
        Bank loaded;
        loaded.addWave(wave.get());
        loaded.addProgram(s.program.get());
        for (int i = 0; i < 3; ++i) {
            auto p = MvLib::makeRef<Performance>(MvLib::format(u"Restored %d", i));
            for (int k = 0; k <= i; ++k)
                p->addSlot(
                    MvLib::makeRef<ProgramSlot>(std::uint8_t(k), s.program.get(), std::uint8_t(0)).get());
            loaded.addPerformance(p.get());
            if (i == 1) loaded.currentPerformance = p.get();
        }
        source.z->setBank(loaded, false);
        void* data = nullptr;
        const intptr_t n = source.call(vst2::effGetChunk, 0, 0, &data);
        std::vector<std::uint8_t> state;
        if (n > 0 && data)
            state.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + n);
        return state;
    };
    const std::vector<std::uint8_t> noEditor = stateOf(false), neverOpened = stateOf(true);
    ASSERT_FALSE(noEditor.empty());
    ASSERT_FALSE(neverOpened.empty());

    struct Case {
        const char* what;
        const std::vector<std::uint8_t>* state;
        bool onHostThread;
    };
    for (const Case& c : {Case{"no editor's view, editor's thread", &noEditor, false},
                          Case{"no editor's view, host's thread", &noEditor, true},
                          Case{"never opened, editor's thread", &neverOpened, false},
                          Case{"never opened, host's thread", &neverOpened, true}}) {
        SCOPED_TRACE(c.what);
        Glued g;
        {
            // What the editor shows before: a set of its own.
            auto wave = EngineTest::sineWave(200, 40000);
            EngineTest::Bound s = EngineTest::install(*g.z, *wave);
            Bank before;
            before.addProgram(s.program.get());
            auto p = MvLib::makeRef<Performance>(u"Before");
            p->addSlot(MvLib::makeRef<ProgramSlot>(std::uint8_t(0), s.program.get(), std::uint8_t(0)).get());
            before.addPerformance(p.get());
            before.currentPerformance = p.get();
            g.z->setBank(before, false);
        }
        ASSERT_EQ(g.call(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(81))), 1);
        for (int i = 0; i < 3; ++i) g.idle();
        ASSERT_FALSE(g.ui().performances.empty());
        auto* data = const_cast<std::uint8_t*>(c.state->data());
        const auto size = intptr_t(c.state->size());
        if (c.onHostThread)
            std::thread([&] { EXPECT_EQ(g.call(vst2::effSetChunk, 0, size, data), 1); }).join();
        else
            ASSERT_EQ(g.call(vst2::effSetChunk, 0, size, data), 1);
        g.idle();

        Ui::PluginUi& ui = g.ui();
        ASSERT_FALSE(ui.performances.empty());
        ASSERT_NE(ui.performances.currentElement(), nullptr);
        EXPECT_EQ(MvLib::toUtf8(ui.performances.currentElement()->name), "Restored 1");
        EXPECT_EQ(ui.performances.currentElement(), g.z->currentPerformance.get());
        int real = 0;
        for (auto* row : viewsOf<Ui::SlotEditor::SlotView>(ui)) real += row->isRealSlot() ? 1 : 0;
        EXPECT_EQ(real, 2);
        g.call(vst2::effEditClose);
    }
}

}  // namespace
