// A full redraw of an editor-sized window: background, 100 bitmaps (knob
// frames cut from a strip, some scaled, some half transparent) and 100
// one-line texts in two fonts.
#include "sys/gfx/Context.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace Sys::Gfx;

Surface knobStrip() {
    // 32 frames of 40 × 40 with a soft edge, as a rendered knob has.
    Surface s(40, 40 * 32);
    Context c(s);
    for (int i = 0; i < 32; ++i) {
        c.setFillColor({60, 60, static_cast<std::uint8_t>(80 + i * 4), 255});
        c.drawEllipse({2, 40.0 * i + 2, 38, 40.0 * i + 38}, DrawStyle::Fill);
        c.setStrokeColor({230, 230, 230, 255});
        c.setLineWidth(2);
        c.drawLine({20, 40.0 * i + 20},
                   {20 + 16 * std::cos(i * 0.2), 40.0 * i + 20 + 16 * std::sin(i * 0.2)});
    }
    return s;
}

void BM_GfxFullRedraw800x600(benchmark::State& state) {
    Surface window(800, 600);
    const Surface strip = knobStrip();
    const Font label({u"Arial", 11}), value({u"Tahoma", 10, 600});
    std::vector<std::u16string> texts;
    for (int i = 0; i < 100; ++i)
        texts.push_back(u"Cutoff " + std::u16string(1, char16_t(u'0' + i % 10)) + u"24 Hz");
    Context c(window);
    for (auto _ : state) {
        c.setFillColor({40, 44, 52, 255});
        c.drawRect({0, 0, 800, 600}, DrawStyle::Fill);
        for (int i = 0; i < 100; ++i) {
            const double x = (i % 10) * 80 + 10, y = (i / 10) * 60 + 5;
            const double frame = (i * 7) % 32;
            const double size = i % 4 == 0 ? 30 : 40;  // every fourth knob scaled down
            c.drawBitmap(strip, {x, y, x + size, y + size}, {0, frame * 40, 40, frame * 40 + 40},
                         i % 3 == 0 ? 0.5 : 1.0);
            c.setTextColor({220, 220, 220, 255});
            c.drawText(texts[i], i % 2 ? label : value, {x, y + 54});
        }
        c.flush();
        benchmark::DoNotOptimize(window.pixel(400, 300));
    }
}
BENCHMARK(BM_GfxFullRedraw800x600)->Unit(benchmark::kMillisecond);

}  // namespace
