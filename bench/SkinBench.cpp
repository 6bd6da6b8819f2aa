// Skins: parsing a large text of colour and position rules.
#include <benchmark/benchmark.h>

#include <string>

#include "mvui/skin/Skin.h"
#include "mvui/testing/Recording.h"
#include "mvui/view/ViewContainer.h"

namespace {

// About bytes of rules naming a few hundred ids and classes, as a skin of a
// large editor would.
std::string colourAndPositionRules(std::size_t bytes) {
    std::string s = "/* generated */\n";
    // The size is tested between rules only, so the text ends with a whole rule and passes bytes
    // by less than one rule. With bytes at 0 just the heading comment is left.
    for (unsigned i = 0; s.size() < bytes; ++i) {
        // The moduli 400, 37 and 53 share no factor, so the three names come together again only
        // after 784,400 rules, far more than 1 MB holds. Rule 400, for example, names panel-0
        // again but with part-30 and item-29.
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
        // The input and the skin live for one pass, so the time covers freeing the parsed rules as
        // well as parsing them.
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

namespace {

// An editor-like tree of about 2,000 views: panes named as the built-in
// skin names them, each holding labels, buttons, knobs and list boxes.
MvUi::ViewPane* editorTree(int& count) {
    using namespace MvUi;
    static const char* panes[] = {
        "main-upper-panel", "keymap-editor-panel", "sample-editor-panel", "soundcontrols",
        "filebrowser",      "matrix-editor",       "slot-editor",         "fx-editor"};
    static const char* buttons[] = {"undo",         "redo",     "wave-play", "loop-delete",
                                    "sample-boost", "slot-add", nullptr};
    static const char* leaves[] = {"label", "button",   "knob",    "listbox",
                                   "text",  "checkbox", "vumeter", "combobox"};
    auto* root = new ViewPane;
    root->setStyleType("frame");
    // The root counts as the first view. A full pane adds 80: itself, its header and six groups of
    // 1 + 12. After 24 panes the count is 1921, and the 25th stops at exactly 2000, its last group
    // one leaf short.
    count = 1;
    for (int p = 0; count < 2000; ++p) {
        auto* pane = new ViewPane;
        pane->setStyleType("foldingpane");
        pane->setId(panes[p % 8]);
        root->addView(pane);
        // The parent now holds the pane, so the reference that came with new is given up; the pane
        // stays usable below because the root keeps it alive. The header, groups and leaves follow
        // the same pattern.
        pane->release();
        ++count;
        auto* header = new ViewPane;
        header->setStyleType("header");
        header->setStyleClass(p % 2 ? "vertical" : nullptr);
        pane->addView(header);
        header->release();
        ++count;
        for (int g = 0; g < 6 && count < 2000; ++g) {
            auto* group = new ViewPane;
            group->setStyleType("pane");
            group->setStyleClass(g % 3 == 0 ? "volume-panel" : "group");
            pane->addView(group);
            group->release();
            ++count;
            for (int i = 0; i < 12 && count < 2000; ++i) {
                auto* v = new View;
                v->setStyleType(leaves[(p + g + i) % 8]);
                // Leaves 1, 5 and 9 of a group reach this. In pane 0 they get "redo", "slot-add"
                // and "wave-play"; where the index comes to 6, as for leaf 5 of pane 1, the id is
                // null.
                if (i % 4 == 1) v->setId(buttons[(p + i) % 7]);
                group->addView(v);
                v->release();
                ++count;
            }
        }
    }
    // The root still carries its first reference, which the caller must take over, as styleTree
    // does with adopt.
    return root;
}

// With warm set, one skin serves the whole loop and only its first pass has to fill the cache.
// Otherwise each pass gets a skin with nothing cached.
void styleTree(benchmark::State& state, bool warm) {
    MvUiTest::ScopedTestSupport support;
    int count = 0;
    MvLib::SharedRef<MvUi::ViewPane> tree = MvLib::SharedRef<MvUi::ViewPane>::adopt(editorTree(count));
    MvLib::ResourceInputData in(MvLib::ResourceName(u"DEFAULT.SKIN"));
    auto skin = MvLib::SharedRef<MvUi::Skin>::adopt(new MvUi::Skin(in, {}));
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            // Parsing the new skin and dropping the old one both happen with the clock stopped, so
            // only apply is timed.
            skin = MvLib::SharedRef<MvUi::Skin>::adopt(new MvUi::Skin(in, {}));
            state.ResumeTiming();
        }
        skin->apply(tree.get());
    }
    state.counters["views"] = count;
    // Read from the last skin used, so in the cold case this is what a single pass over the tree
    // has cached.
    state.counters["paths"] = double(skin->context->matchCache.size());
}

// A new skin each time: every path is matched against the rules once.
void BM_SkinStyle2000ViewsFirstTime(benchmark::State& state) {
    styleTree(state, false);
}
// The same skin again: every path's rules come from the cache.
void BM_SkinStyle2000ViewsAgain(benchmark::State& state) {
    styleTree(state, true);
}
BENCHMARK(BM_SkinStyle2000ViewsFirstTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinStyle2000ViewsAgain)->Unit(benchmark::kMillisecond);

}  // namespace
