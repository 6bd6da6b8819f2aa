// Skins: parsing a large text of colour and position rules.
#include <benchmark/benchmark.h>

#include <string>

#include "mvui/Skin.h"

namespace {

// About bytes of rules naming a few hundred ids and classes, as a skin of a
// large editor would.
std::string colourAndPositionRules(std::size_t bytes) {
    std::string s = "/* generated */\n";
    for (unsigned i = 0; s.size() < bytes; ++i) {
        s += "#panel-" + std::to_string(i % 400) + " .part-" + std::to_string(i % 37) +
             "<label, button.item-" + std::to_string(i % 53) + ":active {\n  font: rgb(" +
             std::to_string(i % 256) +
             ", 35, 35) 9.5px;\n"
             "  background: #" +
             std::string(i % 2 ? "aabbcc" : "161616") + ";\n  frame: 1px rgba(10, 20, 30, " +
             std::to_string(i % 255) + ");\n  position: " + std::to_string(i % 9) + "/2 2 left middle;\n}\n";
    }
    return s;
}

void BM_SkinParse1MB(benchmark::State& state) {
    const std::string text = colourAndPositionRules(1 << 20);
    std::size_t rules = 0;
    for (auto _ : state) {
        MvLib::InputData in(u"big.skin", text.data(), uint32_t(text.size()));
        MvUi::Skin skin(in, {});
        rules = skin.context->directives.size();
        benchmark::DoNotOptimize(rules);
    }
    state.counters["rules"] = double(rules);
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_SkinParse1MB)->Unit(benchmark::kMillisecond);

}  // namespace
