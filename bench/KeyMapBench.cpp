// The key map's painting on the plain cairo back end at 1280 × 600: a full
// repaint of a program of 128 groups with 8 splits each, and the repaint of
// one group's rectangle, as a drag asks for.
#include <benchmark/benchmark.h>

#include "mvplug/wave/Wave.h"
#include "mvui/platform/PlainSupport.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"

namespace {

using namespace ZV;
using MvUi::Rect;

// Returns fixed answers in place of dialogs, so a run can't stop to wait for one.
class QuietEditor : public Ui::Editor {
  public:
    using Editor::Editor;
    bool askYesNo(const std::u16string&, const std::u16string&, int) override { return true; }
    int messageBox(const std::u16string&, const std::u16string&, const std::vector<std::u16string>&, int,
                   bool*) override {
        return 0;
    }
};

// Holds all that a repaint needs: the engine with its program, an editor with that program's slot
// selected, the map view, and an offscreen target of the view's size. Each benchmark builds its
// own, outside the timed loop.
struct KeyMapScene {
    KeyMapScene() : editor(z) {
        wave = MvLib::makeRef<MvPlug::Wave>();
        program = MvLib::makeRef<Program>(u"P");
        for (int i = 0; i < 128; ++i) {
            auto g = MvLib::makeRef<Group>(u"Group");
            // Groups overlap heavily: each spans 64 keys, and the velocities fall into eight bands
            // of 16. Group 5 has keys 5 to 68 and velocities 80 to 95. The highest values reached
            // are key 126 and velocity 127, so all fit an int8_t.
            g->setLowKey(std::int8_t(i % 64));
            g->setHighKey(std::int8_t(i % 64 + 63));
            g->setLowVelocity(std::int8_t(i % 8 * 16));
            g->setHighVelocity(std::int8_t(i % 8 * 16 + 15));
            g->setWave(*wave);
            // Adds seven splits, 8 keys apart, to the one that setWave gives. In group 5 they
            // start from key 13 and go up to 61.
            for (int s = 1; s < 8; ++s) g->addWaveSplit(*wave, std::int8_t(i % 64 + s * 8));
            program->addGroup(g.get());
        }
        slot = MvLib::makeRef<ProgramSlot>(0, program.get(), 0);
        perf = MvLib::makeRef<Performance>(u"Perf");
        perf->addSlot(slot.get());
        {
            // The engine's lists are changed under its lock, which ends with this block.
            Zelvic::Lock lock(z);
            z.addWave(wave.get());
            z.addProgram(program.get());
            z.addPerformance(perf.get());
        }
        editor.performances.selectItem(perf.get(), true);
        editor.slots.select(0, true);
        // The same group that the one-group benchmark repaints, so that one is drawn in its
        // selected state.
        editor.groups.select(5, true);
        view = MvLib::makeRef<Ui::KeyboardMapper::MapView>(editor);
        view->setViewSize(Rect(0, 0, 1280, 600));
        target = MvLib::SharedRef<MvUi::OffscreenContext>::adopt(
            support->createOffscreenContext(MvUi::Point(1280, 600)));
        view->drawRect(*target, Rect(0, 0, 1280, 600));  // the strip's cache
    }

    // Declared first so that it exists before the view and the target are made and is destroyed
    // after them. The editor likewise follows the engine it refers to.
    MvLib::SharedRef<MvUi::UiSupport> support =
        MvLib::SharedRef<MvUi::UiSupport>::adopt(new MvUi::PlainSupport);
    Zelvic z;
    QuietEditor editor;
    MvLib::SharedRef<MvPlug::Wave> wave;
    MvLib::SharedRef<Program> program;
    MvLib::SharedRef<ProgramSlot> slot;
    MvLib::SharedRef<Performance> perf;
    MvLib::SharedRef<Ui::KeyboardMapper::MapView> view;
    MvLib::SharedRef<MvUi::OffscreenContext> target;
};

void BM_KeyMapFullRepaint(benchmark::State& state) {
    KeyMapScene s;
    for (auto _ : state) {
        s.target->beginDraw();
        s.view->drawRect(*s.target, Rect(0, 0, 1280, 600));
        s.target->endDraw();
    }
}
BENCHMARK(BM_KeyMapFullRepaint)->Unit(benchmark::kMillisecond);

void BM_KeyMapOneGroupRepaint(benchmark::State& state) {
    KeyMapScene s;
    // Worked out once, outside the loop, so that only the painting is timed.
    const Rect r = s.view->groupRect(*s.program->groups()[5]);
    for (auto _ : state) {
        s.target->beginDraw();
        // The rectangle is both the clip and the area passed to drawRect: the clip bounds the
        // pixels touched, the argument lets the view leave out what lies elsewhere.
        s.target->setClipRect(r);
        s.view->drawRect(*s.target, r);
        // Undone on each pass so that no clip is left on the target when drawing ends.
        s.target->resetClipRect();
        s.target->endDraw();
    }
}
BENCHMARK(BM_KeyMapOneGroupRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
