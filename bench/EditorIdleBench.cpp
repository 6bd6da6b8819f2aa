// One idle pass of the whole open editor with nothing changing: every idle
// task the open window registered (the shell's, each pane's) runs once, as
// the updater's timer does 30 times a second. The argument is the tab shown
// on the right (keyboard mapper, wave editor, wave matrix, send effects);
// the left shows the programs, the sound controls are unfolded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "mvplug/wave/Wave.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/view/FramePlatform.h"
#include "mvui/view/IdleTask.h"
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
    OpenEditor() {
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
        part = lastPart;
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
        part->invalidated.clear();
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
