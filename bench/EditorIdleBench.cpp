// One idle pass of the whole open editor with nothing changing: every idle
// task the open window registered (the shell's, each pane's) runs once, as
// the updater's timer does 30 times a second. The argument is the tab shown
// on the right (keyboard mapper, wave editor, wave matrix, send effects);
// the left shows the programs, the sound controls are unfolded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/DragTiming.h"
#include "mvplug/wave/Wave.h"
#include "mvui/controls/Knob.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/view/FramePlatform.h"
#include "mvui/view/IdleTask.h"
#include "velisa/editor/VelisaEditor.h"
#include "velisa/engine/Velisa.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"

namespace {

using namespace ZV;

MvUiTest::HeadlessPlatform* lastPart = nullptr;
MvUi::FramePlatform* headlessPart() {
    return lastPart = new MvUiTest::HeadlessPlatform;
}

MvLib::SharedRef<MvPlug::Wave> sine(const char16_t* name) {
    std::vector<float> data(44100);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = float(0.5 * std::sin(double(i) * 0.0627));
    MvPlug::SampleBuffer b(std::uint32_t(data.size()), 1);
    b.copyToChannel(0, data.data());
    auto w = MvLib::SharedRef<MvPlug::Wave>::adopt(new MvPlug::Wave(
        std::move(b), 44100, 32, MvPlug::Wave::Float, MvPlug::Wave::TagWave, 60, 0, 0, nullptr, -1));
    w->start = 0;
    w->end = std::uint32_t(data.size());
    w->name = name;
    return w;
}

// A sound set that gives every pane something to show: programs of groups
// over waves, a wave matrix and send effects in the current performance.
struct OpenEditor {
    // realWindows: the window layer's frames (draw into the windows' buffers)
    // in place of the recording part.
    explicit OpenEditor(bool realWindows = false) {
        if (realWindows)
            MvUi::WindowFrame::install();
        else
            MvUi::setFramePlatformFactory(&headlessPart);
        auto perf = MvLib::makeRef<Performance>(u"Live");
        {
            Zelvic::Lock lock(z);
            for (const char16_t* n : {u"low", u"mid", u"high"}) {
                waves.push_back(sine(n));
                z.addWave(waves.back().get());
            }
            auto matrix = MvLib::makeRef<WaveMatrix>(u"Matrix");
            matrix->resize(3);
            matrix->resizeRows(2);
            z.addWaveMatrix(matrix.get());
            for (int p = 0; p < 4; ++p) {
                auto program = MvLib::makeRef<Program>(u"Program");
                for (int g = 0; g < 8; ++g) {
                    auto group = MvLib::makeRef<Group>(u"Group");
                    group->addWaveSplit(*waves[std::size_t(g % 3)], 0);
                    program->addGroup(group.get());
                }
                z.addProgram(program.get());
                perf->addSlot(MvLib::makeRef<ProgramSlot>(std::uint8_t(p), program.get(), 0).get());
            }
            for (int i = 0; i < 6; ++i)
                perf->effects[std::size_t(i)] = Performance::EffectRef::adopt(FX::Effect::create(1 + i));
            z.addPerformance(perf.get());
            z.setCurrentPerformance(perf.get());
        }
        ui.open(reinterpret_cast<void*>(uintptr_t(7)));
        part = realWindows ? nullptr : lastPart;
        ui.performances.selectItem(perf.get(), true);
        ui.slots.select(0, true);
        ui.groups.select(0, true);
        ui.waves.select(0, true);
    }
    ~OpenEditor() {
        ui.close();
        MvUi::setFramePlatformFactory(nullptr);
    }
    void show(int rightTab) {
        if (auto* tabs = dynamic_cast<MvUi::TabbedPane*>(ui.findView(Ui::kEditorTabsKey)))
            tabs->selectTab(rightTab);
        // Whatever the switch left to do happens before the timing.
        for (int i = 0; i < 3; ++i) tick();
    }
    void tick() {
        if (auto* u = MvUi::IdleTask::Updater::shared()) u->tick();
        if (part) part->invalidated.clear();
    }

    Zelvic z;
    Ui::PluginUi ui{z};
    std::vector<MvLib::SharedRef<MvPlug::Wave>> waves;
    MvUiTest::HeadlessPlatform* part = nullptr;
};

void BM_EditorIdlePass(benchmark::State& state) {
    OpenEditor e;
    e.show(int(state.range(0)));
    auto* updater = MvUi::IdleTask::Updater::shared();
    if (!updater) {
        state.SkipWithError("no idle tasks");
        return;
    }
    for (auto _ : state) e.tick();
    state.counters["tasks"] = double(updater->taskCount());
}
BENCHMARK(BM_EditorIdlePass)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- effEditIdle while a control is dragged (bench/DragTiming.h) ---------

namespace {

// The synthesizer's Mixer: the volume fader of part 6, along its track.
void BM_VelisaIdleDuringAFaderDrag(benchmark::State& state) {
    Sys::Win::ScopedHeadless ui;
    auto synth = std::make_unique<Velisa>(Bench::quietHost);
    auto* editor = new VelisaEditor(synth.get());  // the synthesizer owns it
    if (!editor->open(reinterpret_cast<void*>(uintptr_t(0x42)))) {
        state.SkipWithError("no editor");
        return;
    }
    editor->showPage(0);
    for (int i = 0; i < 3; ++i) editor->idle();
    Bench::dragLoop(state, ui.platform, *editor->getFrame()->getWindow(),
                    Sys::Win::Point{157 + 12, 29 + 26 * 5 + 3}, 1, 0, 70, [&] { editor->idle(); });
    editor->close();
}
BENCHMARK(BM_VelisaIdleDuringAFaderDrag)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);

MvUi::View* firstVisibleKnob(MvUi::View* v) {
    MvUi::View* found = nullptr;
    v->forEachChild([&](MvUi::View* c) {
        if (!c->isVisible()) return false;
        MvUi::Point at;
        if (dynamic_cast<MvUi::AnimKnob*>(c) && c->getParent())
            c->getParent()->localToFrame(at, c->viewRect.getTopLeft());
        found = dynamic_cast<MvUi::AnimKnob*>(c) && c->viewRect.getWidth() > 0 && at.x > 0 && at.y > 0
                    ? c
                    : firstVisibleKnob(c);
        return found != nullptr;
    });
    return found;
}

// The sampler's editor in the window layer: the first knob of the sound
// controls dragged to and fro. Its host idle is the window layer's pump;
// the clock moves one idle of a 30 Hz host, so the updater's timer runs.
void BM_SamplerIdleDuringAKnobDrag(benchmark::State& state) {
    Sys::Win::ScopedHeadless headless;
    OpenEditor e(true);
    e.show(0);
    const auto idle = [&] {
        headless.platform.pump();
        headless.platform.advance(33);
    };
    // The first paints lay the panes out.
    for (int i = 0; i < 3; ++i) idle();
    auto* wf = dynamic_cast<MvUi::WindowFrame*>(e.ui.frame()->platform());
    MvUi::View* knob = firstVisibleKnob(e.ui.frame());
    if (!wf || !wf->window() || !knob) {
        state.SkipWithError("no window or knob");
        return;
    }
    MvUi::Point at;
    knob->getParent()->localToFrame(at, knob->viewRect.getTopLeft());
    // The knob turns with the angle: the drag runs along its top edge.
    const int w = int(knob->viewRect.getWidth());
    Bench::dragLoop(state, headless.platform, *wf->window(), Sys::Win::Point{int(at.x) + 2, int(at.y) + 2}, 1,
                    0, std::max(4, w - 4), idle);
    state.counters["value"] = dynamic_cast<MvUi::Control*>(knob)->getValue();
}
BENCHMARK(BM_SamplerIdleDuringAKnobDrag)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace
