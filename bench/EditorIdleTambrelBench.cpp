// effEditIdle of the multi-effect while one of its knobs is dragged, beside
// the synthesizer's and the sampler's in EditorIdleBench.cpp.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/DragTiming.h"
#include "podo/Presenter.h"
#include "sys/vstsdk/Entry.h"
#include "tambrel/Tambrix.h"
#include "tambrel/editor/TambrixEditor.h"

namespace {

// Slot 1's first knob, dragged up and down over a delay (its info lines
// show the value as it moves).
void BM_TambrelIdleDuringAKnobDrag(benchmark::State& state) {
    Sys::Win::ScopedHeadless ui;
    std::unique_ptr<AudioEffect> effect(createEffectInstance(Bench::quietHost));
    auto* t = static_cast<Tambrix*>(effect.get());
    if (!t || !t->tambrixEditor()) {
        state.SkipWithError("no plug-in");
        return;
    }
    Tambrix_Editor* ed = t->tambrixEditor();
    t->setParameter(3, 26 / 127.0f);
    t->setParameter(0, 1.0f);
    // No bank beside the bench: what start-up said of it is not shown.
    podoClearPendingMessages();
    ed->open(reinterpret_cast<void*>(uintptr_t(0x42)));
    for (int i = 0; i < 3; ++i) ed->idle();
    const VSTGUI::CRect knob = ed->knob(0)->getViewSize();
    Bench::dragLoop(state, ui.platform, *ed->getFrame()->getWindow(),
                    Sys::Win::Point{int(knob.left + 3), int(knob.bottom - 2)}, 0, -1, int(knob.height()) - 4,
                    [&] { ed->idle(); });
    state.counters["value"] = t->getParameter(6);
    ed->close();
}
BENCHMARK(BM_TambrelIdleDuringAKnobDrag)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace
