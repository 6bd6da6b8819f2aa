// The keys held during a drag reach the keyboard mapper through the window
// layer: a split row dragged onto another copies it with Alt and exchanges
// without, and files dropped from another program over the map see Shift.
#include <gtest/gtest.h>

#include "zelvic/ui/KeyMapGeometry.h"
#include "zelvic/ui/KeyboardMapperPane.h"
#include "zelvic/ui/tests/EditorTestSupport.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using namespace ZV::Ui::KeyboardMapper;
using namespace LoadSaveTest;

namespace {

MvLib::SharedRef<MvPlug::Wave> silent(const char16_t* name) {
    MvPlug::SampleBuffer buf(64, 1);
    buf.clearSamples();
    auto w = MvLib::makeRef<MvPlug::Wave>(std::move(buf), 44100, std::uint8_t(16), std::uint8_t(2),
                                          MvPlug::Wave::TagWave, std::uint8_t(60), std::int8_t(0), 120.0f,
                                          MvLib::SharedRef<MvLib::RefCounted>(), -1);
    w->name = name;
    return w;
}

struct KeysHeld : OpenEditor {
    KeysHeld() : current(*plugin, *ui, 1) {
        pane = reinterpret_cast<KeyboardMapperPane*>(ui->frame()->getProperty(kKeymapKey));
        ui->programs.selectItem(current.program.get(), true);
    }
    GroupPane& groups() { return *pane->groupPane(); }
    SplitView& splitRow(std::size_t s) {
        return *static_cast<SplitView*>(groups().row(0)->subPane()->children.at(s).get());
    }
    // A point near the left end of a row, clear of its controls, in window coordinates.
    Sys::Win::Point startOf(MvUi::View& v) {
        MvUi::Point p;
        v.getParent()->localToFrame(
            p, MvUi::Point(v.viewRect.left + 3, v.viewRect.top + v.viewRect.getHeight() / 2));
        return {int(p.x), int(p.y)};
    }
    void settle() {
        h.platform.pump();
        ui->frame()->onIdle();
    }

    UiTest::CurrentProgram current;
    KeyboardMapperPane* pane = nullptr;
};

}  // namespace

TEST_F(KeysHeld, ASplitDraggedOntoAnotherCopiesWithAltAndExchangesWithout) {
    ASSERT_NE(pane, nullptr);
    struct Case {
        std::uint32_t atRelease;
        bool copies;
    };
    for (const Case c : {Case{Sys::Win::kAlt, true}, Case{0, false}}) {
        SCOPED_TRACE(c.copies ? "Alt held" : "Alt let go");
        auto a = silent(u"A"), b = silent(u"B");
        {
            Zelvic::Lock lock(*plugin);
            plugin->addWave(a.get());
            plugin->addWave(b.get());
        }
        Group& g = current.group(0);
        g.clearSplits();
        g.addWaveSplit(*a, 0);
        g.addWaveSplit(*b, 60);
        ui->groups.select(0, true);
        groups().rebuild();
        groups().row(0)->setExpanded(true);
        ASSERT_EQ(groups().row(0)->subPane()->children.size(), 2u);
        ui->frame()->invalidate();
        settle();

        Sys::Win::Window& w = *editorWindow();
        const Sys::Win::Point from = startOf(splitRow(0)), to = startOf(splitRow(1));
        ASSERT_EQ(ui->frame()->getViewAt(MvUi::Point(to.x, to.y)), &splitRow(1));
        const std::size_t steps = ui->cursor();
        // Alt and a hold of the button begin the drag; the keys at the release decide.
        h.platform.press(w, from, Sys::Win::Button::Left, Sys::Win::kAlt);
        h.platform.pump();
        EXPECT_EQ(ui->splits.currentElement(), &g.splits()[0]);
        h.platform.advance(500);
        h.platform.move(w, to, Sys::Win::kAlt | Sys::Win::kLeftButton);
        h.platform.move(w, {to.x, to.y + 1}, c.atRelease | Sys::Win::kLeftButton);
        h.platform.release(w, {to.x, to.y + 1}, Sys::Win::Button::Left, c.atRelease | Sys::Win::kLeftButton);
        h.platform.pump();

        EXPECT_EQ(&g.splits()[1].wave(), a.get());
        EXPECT_EQ(&g.splits()[0].wave(), c.copies ? a.get() : b.get());
        EXPECT_EQ(g.splits()[0].key, 0);  // each keeps its key
        EXPECT_EQ(g.splits()[1].key, 60);
        EXPECT_EQ(ui->cursor(), steps + 1);  // one undo step
        ui->undo();
        EXPECT_EQ(ui->cursor(), steps);
        EXPECT_EQ(&g.splits()[0].wave(), a.get());
        EXPECT_EQ(&g.splits()[1].wave(), b.get());
    }
}

namespace {

// Another window of ours stands in for the other program's.
struct Blank : Sys::Win::WindowListener {
    void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
};

}  // namespace

TEST_F(KeysHeld, FilesDroppedFromAnotherProgramSeeTheKeysHeldOverTheMap) {
    ASSERT_NE(pane, nullptr);
    Blank blank;
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::TopLevel;
    spec.rect = {0, 0, 40, 40};
    auto source = h.platform.open(spec, blank);
    ui->frame()->invalidate();
    settle();
    MapView& map = *pane->mapView();
    // No remapping dialog after the drop.
    MvUi::Control* remap = pane->control(KeyboardMapperPane::kAutoRemap);
    remap->setValue(0);
    pane->valueChanged(remap);
    // Free keys: the test program's groups lie elsewhere.
    for (auto& g : current.program->groups()) {
        g->setLowKey(0);
        g->setHighKey(10);
    }
    // Control held over the map lays the two waves out as velocity layers.
    struct Case {
        std::uint32_t held;
        int key;
        std::size_t layers;
    };
    for (const Case c : {Case{0, 40, 1}, Case{Sys::Win::kControl, 70, 2}}) {
        SCOPED_TRACE(c.held);
        MvUi::Point p;
        map.getParent()->localToFrame(
            p, MvUi::Point(map.viewRect.left + map.keyToX(c.key) + 2, map.viewRect.top + 20));
        ASSERT_EQ(ui->frame()->getViewAt(p), &map);
        Sys::Win::DragData d;
        d.types = Sys::Win::DragData::kFiles;
        const std::string tag = std::to_string(c.key);
        d.paths = {wav("a" + tag + ".wav", 300).string(), wav("b" + tag + ".wav", 400).string()};
        const std::size_t before = current.program->groups().size();
        h.platform.dropOn(editorWindow(), {int(p.x), int(p.y)}, c.held);
        EXPECT_EQ(h.platform.doDrag(*source, d), Sys::Win::DropEffect::Copy);
        const auto& groups = current.program->groups();
        ASSERT_EQ(groups.size(), before + c.layers);
        int velocity = 0;
        std::size_t splits = 0;
        for (std::size_t i = before; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i]->range.lowKey, c.key);
            EXPECT_EQ(groups[i]->range.lowVelocity, velocity);
            velocity = groups[i]->range.highVelocity + 1;
            splits += groups[i]->splits().size();
        }
        EXPECT_EQ(velocity, 128);
        EXPECT_EQ(splits, 2u);
    }
    // Leaving the map put the toggle back.
    EXPECT_EQ(pane->control(KeyboardMapperPane::kVelocityLayers)->getValue(), 0);
}
