// The group list's rows: drawing a screenful of light rows through one
// shared pane of controls, and rebuilding a list of 1,000 rows after one
// group was added.
#include <benchmark/benchmark.h>

#include <string>

#include "mvlib/Text.h"
#include "mvui/testing/HeadlessFrame.h"
#include "zelvic/ui/panes/ItemLists.h"
#include "zelvic/ui/panes/ProxyControls.h"
#include "zelvic/ui/panes/ProxyRows.h"

namespace {

using namespace ZV;
using namespace ZV::Ui;
using MvUi::Point;
using MvUi::Rect;

// Answers every dialog at once, yes to questions and 0 to message boxes, so that no benchmark
// waits for a user.
class QuietEditor : public Editor {
  public:
    using Editor::Editor;
    bool askYesNo(const std::u16string&, const std::u16string&, int) override { return true; }
    int messageBox(const std::u16string&, const std::u16string&, const std::vector<std::u16string>&, int,
                   bool*) override {
        return 0;
    }
};

// Declared ahead because the pane's base names the row header while the header's base names the
// pane.
struct Header;
// The one set of real controls that all rows share. A row has just a light Header, and loadItem
// fills these controls with the group to be shown.
struct HeaderPane : ItemViewProxy<Group, Header> {
    explicit HeaderPane(Editor& e) : ItemViewProxy(e) {
        name = ProxyAwareTextEdit::create(nullptr, 1, u"", 12);
        keys = ProxyAwareSlidingTextEdit::create(nullptr, 2, u"", 4);
        prio = KeyboardMapper::NotePrioMenu::create(nullptr, 3);
        addView(name.get());
        addView(keys.get());
        addView(prio.get());
    }
    // A null group blanks the controls: empty name, 0 splits. Without that they would keep the
    // values of the group loaded before.
    void loadItem(Group* g) override {
        name->setText(g ? g->name : u"");
        keys->setValue(g ? double(g->splits().size()) : 0);
        prio->setCurrentAt(0);
    }
    MvLib::SharedRef<ProxyAwareTextEdit> name;
    MvLib::SharedRef<ProxyAwareSlidingTextEdit> keys;
    MvLib::SharedRef<KeyboardMapper::NotePrioMenu> prio;
};

// Row is constructed from an editor and a group alone, so the shared pane reaches it through this
// global. It must be set before any row is made.
HeaderPane* sharedHeader = nullptr;

struct Header : ProxyView<HeaderPane> {
    Header(HeaderPane* pane, Group* g) : ProxyView(pane), group(g) {}
    // Tells the proxy which group this row stands for; the pointer is not an owning one.
    void* shownItem() const override { return group; }
    Group* group;
};

struct Row : ItemView<Group> {
    Row(Editor& e, Group* g) : ItemView(e, g) { addView(MvLib::makeRef<Header>(sharedHeader, g).get()); }
};

// Builds an engine, a program of the given number of groups, an editor with that program's slot
// selected, and a painted list of the groups.
struct GroupList {
    explicit GroupList(int count) : z(new Zelvic), editor(*z), hf(400, 600) {
        program = MvLib::makeRef<Program>(u"P");
        for (int i = 0; i < count; ++i)
            program->addGroup(MvLib::makeRef<Group>(u"Group " + MvLib::fromUtf8(std::to_string(i))).get());
        slot = MvLib::makeRef<ProgramSlot>(0, program.get(), 0);
        perf = MvLib::makeRef<Performance>(u"Perf");
        perf->addSlot(slot.get());
        {
            // The engine's lists are changed under its lock; the block ends it before the editor
            // is used.
            Zelvic::Lock lock(*z);
            z->addProgram(program.get());
            z->addPerformance(perf.get());
        }
        // The performance is selected before its slot, and both before the item pane is made, so
        // that the pane finds the program's groups.
        editor.performances.selectItem(perf.get(), true);
        editor.slots.select(0, true);
        header = MvLib::makeRef<HeaderPane>(editor);
        // Has to come before the pane below, whose rows read it.
        sharedHeader = header.get();
        pane = MvLib::makeRef<DragSourceItemPane<Group, Row>>(editor);
        list = MvLib::makeRef<ItemList>(pane);
        list->setViewSize(Rect(0, 0, 400, 600));
        hf->addView(list.get());
        list->layout();
        // A first paint during set-up keeps one-time drawing work out of the timed loop.
        hf.paint();
    }
    ~GroupList() {
        // Takes the list out of the frame while the editor and header still exist, then clears the
        // global before the header goes.
        hf->removeAll();
        sharedHeader = nullptr;
    }
    // Member order matters: the test support comes first, since the rest is built on it, and
    // destruction runs backwards, so the views go before the editor and the editor before the
    // engine it refers to.
    MvUiTest::ScopedTestSupport support;
    std::unique_ptr<Zelvic> z;
    QuietEditor editor;
    MvUiTest::HeadlessFrame hf;
    MvLib::SharedRef<Program> program;
    MvLib::SharedRef<ProgramSlot> slot;
    MvLib::SharedRef<Performance> perf;
    MvLib::SharedRef<HeaderPane> header;
    MvLib::SharedRef<DragSourceItemPane<Group, Row>> pane;
    MvLib::SharedRef<ItemList> list;
};

void BM_ItemList_DrawScreenful(benchmark::State& state) {
    GroupList g(1000);
    std::size_t strings = 0;
    for (auto _ : state) {
        auto context = g.hf.paint();
        // Overwritten on each pass, so the counter reports the texts of the last paint, not a sum.
        strings = context->of("drawString").size();
        benchmark::DoNotOptimize(strings);
    }
    state.counters["texts"] = double(strings);
}
BENCHMARK(BM_ItemList_DrawScreenful)->Unit(benchmark::kMicrosecond);

void BM_ItemList_RebuildAfterOneChange(benchmark::State& state) {
    GroupList g(1000);
    auto extra = MvLib::makeRef<Group>(u"Extra");
    for (auto _ : state) {
        // Inserts in the middle, at index 500, straight into the group vector. One pass times two
        // rebuilds, with 1,001 groups and then with 1,000, and the erase leaves the next pass the
        // same starting point. The reference held in "extra" keeps the group alive between passes.
        g.program->groups().insert(g.program->groups().begin() + 500, extra);
        g.pane->rebuild();
        g.program->groups().erase(g.program->groups().begin() + 500);
        g.pane->rebuild();
    }
    // Read after the final rebuild, when the extra group is gone again.
    state.counters["rows"] = double(g.pane->children.size());
}
BENCHMARK(BM_ItemList_RebuildAfterOneChange)->Unit(benchmark::kMicrosecond);

}  // namespace
