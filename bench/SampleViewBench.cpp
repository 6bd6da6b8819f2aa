// The sample editor's wave display: a full repaint of a 10-minute stereo
// wave, zoomed out (one line a column from the peaks) and at one frame a
// pixel (one column from the samples).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "mvui/testing/HeadlessFrame.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/panes/sample/SampleView.h"

namespace {

using namespace ZV;
using MvUi::Point;
using MvUi::Rect;

// Answers each prompt at once, yes to a question and 0 to a message box, so no dialog can hold up
// a run.
class QuietEditor : public Ui::Editor {
  public:
    using Editor::Editor;
    bool askYesNo(const std::u16string&, const std::u16string&, int) override { return true; }
    int messageBox(const std::u16string&, const std::u16string&, const std::vector<std::u16string>&, int,
                   bool*) override {
        return 0;
    }
};

struct Scratch {
    Scratch() {
        // The process id keeps runs going on at the same time in folders of their own.
        path = std::filesystem::temp_directory_path() / ("zv-view-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code form reports a failed removal instead of throwing, which inside a
        // destructor would end the process.
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

struct LongView {
    static constexpr std::uint32_t Frames = 44100u * 600u;
    // At level 15 a column holds just over one frame (the column path).
    static constexpr double Width = 807, Height = 200;
    LongView() : z(new Zelvic), editor(*z), hf(Width + 10, Height + 10) {
        MvPlug::SampleBuffer b(Frames, 2);
        for (std::uint8_t c = 0; c < 2; ++c) {
            float* s = b.sampleAt(c, 0);
            // A ramp from -0.5 up to 0.499 that starts again every 1000 frames, the same in both
            // channels.
            for (std::uint32_t i = 0; i < Frames; ++i) s[i] = float(i % 1000) * 0.001f - 0.5f;
        }
        wave = MvLib::makeRef<MvPlug::Wave>(std::move(b), 44100, 16, MvPlug::Wave::SignedInt,
                                            MvPlug::Wave::TagWave, 60, 0, 0, nullptr, -1);
        wave->end = Frames;
        {
            Zelvic::Lock lock(*z);
            z->addWave(wave.get());
        }
        editor.waves.select(0, true);
        pane = MvLib::makeRef<Ui::SampleEditor>(editor, nullptr);
        view = MvLib::makeRef<Ui::SampleEditor::SampleView>(editor, *pane, nullptr);
        hf->addView(view.get());
        view->setViewSize(Rect(5, 5, 5 + Width, 5 + Height));
        hf.paint();  // builds the peaks once
    }
    ~LongView() {
        // The view goes before the pane it was built on, and both go before the wave leaves the
        // engine, which is done under the engine's lock.
        hf->removeAll();
        view = {};
        pane = {};
        Zelvic::Lock lock(*z);
        z->removeWave(wave.get());
    }
    // Members are built in this order: the environment must point at the scratch folder before the
    // engine and editor exist, and the editor needs z.
    Scratch scratch;
    MvUiTest::ScopedTestSupport support;
    Zelvic* z;
    QuietEditor editor;
    MvUiTest::HeadlessFrame hf;
    MvLib::SharedRef<MvPlug::Wave> wave;
    MvLib::SharedRef<Ui::SampleEditor> pane;
    MvLib::SharedRef<Ui::SampleEditor::SampleView> view;
};

// Built on the first call and shared by both benchmarks, so the wave and its peaks are made once.
// The zoom carries over from one to the other.
LongView& longView() {
    static auto* v = new LongView;
    return *v;
}

void BM_SampleViewZoomedOut(benchmark::State& state) {
    LongView& v = longView();
    // The step is relative: from level 15 it is -15, and when the function is entered again at
    // level 0 it is 0.
    v.view->updateScale(-v.view->zoomLevel(), 0, true);
    for (auto _ : state) benchmark::DoNotOptimize(v.hf.paint(false));
    state.counters["framesPerPixel"] = v.view->framesPerPixel();
}
BENCHMARK(BM_SampleViewZoomedOut)->Unit(benchmark::kMillisecond);

void BM_SampleViewOneFramePerPixel(benchmark::State& state) {
    LongView& v = longView();
    v.view->updateScale(15 - v.view->zoomLevel(), 0, true);
    for (auto _ : state) benchmark::DoNotOptimize(v.hf.paint(false));
    state.counters["framesPerPixel"] = v.view->framesPerPixel();
}
BENCHMARK(BM_SampleViewOneFramePerPixel)->Unit(benchmark::kMillisecond);

}  // namespace
