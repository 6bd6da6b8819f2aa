// The adapter's bitmaps and text: a file decoded once, one upload per
// bitmap and target however often it is drawn (both counted), and the
// layout of one line per drawString in a rectangle.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "mvlib/Text.h"
#include "mvui/draw/Brush.h"
#include "mvui/platform/d2d/D2DSupport.h"
#include "sys/gfx/Image.h"

namespace {

using namespace MvUi;

// A 64 × 64 PNG with a soft alpha edge, written once.
std::string pngFile() {
    // The lambda runs on the first call only; later calls return the stored path without writing
    // the file again.
    static const std::string path = [] {
        Sys::Gfx::Surface s(64, 64);
        // x and y stop at 63, so x * 4 and (x + y) * 2 both peak at 252 and no value wraps in its
        // byte.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                s.row(y)[x] = Sys::Gfx::premultiply(std::uint8_t(x * 4), std::uint8_t(y * 4), 90,
                                                    std::uint8_t((x + y) * 2));
        s.markDirty();
        const std::string p = std::string(MV_BENCH_BINARY_DIR) + "/d2d-bench.png";
        const std::vector<std::uint8_t> bytes = Sys::Gfx::encodePng(s);
        if (FILE* f = std::fopen(p.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }();
    return path;
}

void BM_D2DBitmapFromFile(benchmark::State& state) {
    auto support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    const MvLib::FS::FileInfo file(MvLib::fromUtf8(pngFile()));
    // The decode count is shared by all bitmaps and keeps running, so the start value is taken off
    // at the end.
    const int before = D2DBitmap::decodes();
    for (auto _ : state) {
        // A new Bitmap on each pass makes the final division a figure per bitmap: 1000 passes with
        // 1000 decodes give 1.
        Bitmap b(file);
        benchmark::DoNotOptimize(b.getPlatformBitmap());
    }
    state.counters["decodes_per_bitmap"] = double(D2DBitmap::decodes() - before) / double(state.iterations());
}
BENCHMARK(BM_D2DBitmapFromFile)->Unit(benchmark::kMicrosecond);

void BM_D2DDrawBitmapIntoTwoWindows(benchmark::State& state) {
    auto support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    auto& d2d = static_cast<D2DSupport&>(*support);
    Sys::Gfx::Surface s1(200, 200), s2(200, 200);
    auto w1 = MvLib::SharedRef<DrawContext>::adopt(
        support->createDrawContext(nullptr, s1.cairo(), Rect(0, 0, 200, 200), true));
    auto w2 = MvLib::SharedRef<DrawContext>::adopt(
        support->createDrawContext(nullptr, s2.cairo(), Rect(0, 0, 200, 200), true));
    // Loads the whole PNG into memory before timing. bytes is declared ahead of data and bitmap,
    // so it is destroyed after both.
    const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b;
        if (FILE* f = std::fopen(pngFile().c_str(), "rb")) {
            // c is an int so that EOF stays distinct from a byte of 0xFF.
            for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(std::uint8_t(c));
            std::fclose(f);
        }
        return b;
    }();
    MvLib::InputData data(u"bench", bytes.data(), std::uint32_t(bytes.size()));
    Bitmap bitmap(data);
    // Taken after the bitmap is constructed, so the counters cover only what happens from the
    // first draw on.
    const int uploads = d2d.uploads(), decodes = D2DBitmap::decodes();
    for (auto _ : state) {
        // Source and destination are both 64 by 64, so neither draw scales the image. Each pass
        // draws once into each context.
        w1->drawBitmap(bitmap, Rect(10, 10, 74, 74), Rect(0, 0, 64, 64), 1);
        w2->drawBitmap(bitmap, Rect(20, 20, 84, 84), Rect(0, 0, 64, 64), 0.5f);
    }
    w1->endDraw();
    w2->endDraw();
    // These are totals, not divided by the iterations: work done once per target stays at the same
    // small number however long the run is.
    state.counters["uploads"] = d2d.uploads() - uploads;
    state.counters["decodes"] = D2DBitmap::decodes() - decodes;
}
BENCHMARK(BM_D2DDrawBitmapIntoTwoWindows)->Unit(benchmark::kMicrosecond);

void BM_D2DDrawStringInRect(benchmark::State& state) {
    auto support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    Sys::Gfx::Surface s(300, 40);
    auto w = MvLib::SharedRef<DrawContext>::adopt(
        support->createDrawContext(nullptr, s.cairo(), Rect(0, 0, 300, 40), true));
    Font font(u"DejaVu Sans", 12, 0);
    w->setFont(&font);
    w->setFontColor(kWhiteColor);
    // Font and colour are set once before the loop, and the text and rectangle never change, so
    // each pass costs one drawString.
    for (auto _ : state) w->drawString(u"Filter cutoff 1024 Hz", Rect(0, 0, 300, 40), kCenterText, true);
    w->endDraw();
    // One item is one line of text, which makes the rate lines per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_D2DDrawStringInRect)->Unit(benchmark::kMicrosecond);

}  // namespace
