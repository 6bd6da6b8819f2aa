// A frame window's paint of one small damaged spot among many views: what
// it draws and whether it makes a draw context (it should reuse one).
#include <benchmark/benchmark.h>

#include "mvui/platform/WindowFrame.h"
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"
#include "sys/win/Headless.h"

namespace {

using namespace MvUi;

// Stands in for a real control: drawing costs one rectangle clear and adds one to a count that all
// instances share.
struct Counted : View {
    static inline int64_t draws = 0;
    void draw(DrawContext& c) override {
        ++draws;
        c.clearRect(viewRect);
    }
};

struct Holder : ViewContainer {
    // Left empty so that the grid rectangles set by the benchmark stay as they are.
    void layout() override {}
};

void BM_FramePaintOfOneSpot(benchmark::State& state) {
    Sys::Win::ScopedHeadless h;
    MvLib::SharedRef<UiSupport> support = UiSupport::acquire();
    // The frame's unique_ptr takes ownership; this raw pointer stays only to read the context
    // count and is good while the frame lives.
    auto* window = new WindowFrame;
    auto frame = MvLib::SharedRef<Frame>::adopt(new Frame(
        Rect(0, 0, 800, 600), std::unique_ptr<FramePlatform>(window), FlowLayout::create(9, Point(), 0)));
    auto holder = MvLib::makeRef<Holder>();
    frame->addView(holder.get());
    std::vector<MvLib::SharedRef<Counted>> views;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            views.push_back(MvLib::makeRef<Counted>());
            holder->addView(views.back().get());
        }
    frame->open(reinterpret_cast<void*>(uintptr_t(1)), Rect(0, 0, 800, 600));
    holder->setViewSize(Rect(0, 0, 800, 600));
    // Cells are 80 × 60 and views 70 × 50, which leaves gaps of 10. View 11 gets (80, 60, 150,
    // 110).
    for (int i = 0; i < 100; ++i)
        views[size_t(i)]->setViewSize(
            Rect((i % 10) * 80, (i / 10) * 60, (i % 10) * 80 + 70, (i / 10) * 60 + 50));
    // Work queued by opening and sizing runs here, before the two baselines are taken, so it stays
    // out of the results.
    h.platform.pump();
    const int contexts = window->contextsMade();
    Counted::draws = 0;
    for (auto _ : state) {
        // This spot lies wholly inside view 11 and touches no neighbour.
        frame->invalidRect(Rect(85, 65, 95, 75));
        h.platform.pump();
    }
    state.counters["views drawn per paint"] = double(Counted::draws) / double(state.iterations());
    state.counters["contexts made"] = window->contextsMade() - contexts;
    frame->close();
}
BENCHMARK(BM_FramePaintOfOneSpot);

}  // namespace
