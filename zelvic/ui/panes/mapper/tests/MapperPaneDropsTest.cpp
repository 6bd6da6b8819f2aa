// The keyboard mapper in the open editor's window: drops on split rows, the
// hint of an empty group list, the group pane's mouse, the slice MIDI file
// a dragged group carries, and the keys held during a drag as the window
// layer passes them: a split row dragged onto another copies it with Alt
// and exchanges without, and files dropped from another program over the
// map see Control.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "mvui/controls/ParamDisplay.h"
#include "mvui/testing/FakeMenu.h"
#include "mvui/testing/Recording.h"
#include "mvui/view/DragData.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"
#include "zelvic/ui/panes/mapper/KeyboardMapperPane.h"
#include "zelvic/ui/tests/EditorTestSupport.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using namespace ZV::Ui::KeyboardMapper;
using namespace LoadSaveTest;

namespace {

MvLib::SharedRef<MvPlug::Wave> silent(std::uint32_t frames) {
    MvPlug::SampleBuffer buf(frames, 1);
    buf.clearSamples();
    return MvLib::makeRef<MvPlug::Wave>(std::move(buf), 44100, std::uint8_t(16), std::uint8_t(2),
                                        MvPlug::Wave::TagWave, std::uint8_t(60), std::int8_t(0), 120.0f,
                                        MvLib::SharedRef<MvLib::RefCounted>(), -1);
}

struct InWindow : OpenEditor {
    InWindow() : current(*plugin, *ui, 1) {
        pane = reinterpret_cast<KeyboardMapperPane*>(ui->frame()->getProperty(kKeymapKey));
        ui->programs.selectItem(current.program.get(), true);
    }
    GroupPane& groups() { return *pane->groupPane(); }
    Group& group(std::size_t i) { return current.group(i); }
    SplitView& splitRow(std::size_t g, std::size_t s) {
        return *static_cast<SplitView*>(groups().row(g)->subPane()->children.at(s).get());
    }
    // A wave of the sampler, named and silent.
    MvLib::SharedRef<MvPlug::Wave> wave(const char16_t* name) {
        auto w = silent(64);
        w->name = name;
        Zelvic::Lock lock(*plugin);
        plugin->addWave(w.get());
        return w;
    }
    MvLib::SharedRef<MvUi::DragContainer> files(const std::vector<fs::path>& paths) {
        auto c = MvLib::makeRef<MvUi::ListDragContainer>(ui->frame());
        c->types = MvUi::kDragFiles;
        for (const auto& p : paths) c->files.push_back(u16(p));
        return c;
    }
    // This editor's drag of the selected split.
    MvLib::SharedRef<MvUi::DragContainer> ownSplit() {
        splitDrag = MvLib::makeRef<MvUi::DropSource>(
            MvUi::InternalDrag{MvUi::InternalDrag::kItems, "ZV::Split", ui.get()});
        return MvUi::containerOf(*splitDrag, ui->frame());
    }

    // A point near the left end of a row, clear of its controls, in window coordinates.
    Sys::Win::Point startOf(MvUi::View& v) {
        MvUi::Point p;
        v.getParent()->localToFrame(
            p, MvUi::Point(v.viewRect.left + 3, v.viewRect.top + v.viewRect.getHeight() / 2));
        return {int(p.x), int(p.y)};
    }
    // The first group plays A from key 0 and B from 60, selected, its row unfolded.
    std::pair<MvLib::SharedRef<MvPlug::Wave>, MvLib::SharedRef<MvPlug::Wave>> twoSplits() {
        auto a = wave(u"A"), b = wave(u"B");
        Group& g = group(0);
        g.clearSplits();
        g.addWaveSplit(*a, 0);
        g.addWaveSplit(*b, 60);
        ui->groups.select(0, true);
        groups().rebuild();
        groups().row(0)->setExpanded(true);
        return {a, b};
    }
    void settle() {
        h.platform.pump();
        ui->frame()->onIdle();
    }

    UiTest::CurrentProgram current;
    KeyboardMapperPane* pane = nullptr;
    MvLib::SharedRef<MvUi::DropSource> splitDrag;
};

}  // namespace

TEST_F(InWindow, SplitRowsTakeTheLastDroppedWaveAndExchangeSplits) {
    ASSERT_NE(pane, nullptr);
    auto [a, b] = twoSplits();
    Group& g = group(0);
    ASSERT_EQ(groups().row(0)->subPane()->children.size(), 2u);

    const fs::path w1 = wav("one.wav", 300), w2 = wav("two.wav", 400), w3 = wav("three.wav", 500);
    auto dropped = files({w1, w2, w3});
    EXPECT_EQ(splitRow(0, 0).onDragMove(dropped.get(), MvUi::Point()), 1);
    EXPECT_EQ(splitRow(0, 0).dropFocus(), 2);
    EXPECT_EQ(splitRow(0, 0).onDrop(dropped.get(), MvUi::Point()), 1);
    EXPECT_EQ(splitRow(0, 0).dropFocus(), 0);
    ASSERT_EQ(g.splits()[0].kind(), Split::KindWave);
    EXPECT_EQ(g.splits()[0].wave().path(), u16(w3));
    MvPlug::Wave* third = &g.splits()[0].wave();

    // The selected split dropped on another: the two exchange what they play.
    ui->splits.select(1, true);
    auto own = ownSplit();
    EXPECT_EQ(splitRow(0, 1).onDragMove(own.get(), MvUi::Point()), 0);  // onto itself
    EXPECT_EQ(splitRow(0, 1).onDrop(own.get(), MvUi::Point()), 0);
    EXPECT_EQ(&g.splits()[1].wave(), b.get());
    EXPECT_EQ(splitRow(0, 0).onDragMove(own.get(), MvUi::Point()), 2);
    EXPECT_EQ(splitRow(0, 0).onDrop(own.get(), MvUi::Point()), 2);
    EXPECT_EQ(&g.splits()[0].wave(), b.get());
    EXPECT_EQ(&g.splits()[1].wave(), third);
    EXPECT_EQ(g.splits()[0].key, 0);  // each keeps its key
    EXPECT_EQ(g.splits()[1].key, 60);
    ui->undo();
    EXPECT_EQ(&g.splits()[0].wave(), third);
    EXPECT_EQ(&g.splits()[1].wave(), b.get());

    // A double click on a row opens the wave dialog for its split.
    const std::size_t asked = h.platform.asked.size();
    h.platform.answer(Sys::Win::Question::Kind::OpenFile, Sys::Win::Answer{});  // cancelled
    const MvUi::Rect row = splitRow(0, 1).viewRect;
    splitRow(0, 1).onMouseDown(MvUi::Point(row.left + 1, row.top + 1), MvUi::kLButton | MvUi::kDoubleClick);
    EXPECT_EQ(ui->splits.current, 1);
    ASSERT_EQ(h.platform.asked.size(), asked + 1);
    EXPECT_EQ(h.platform.asked.back().kind, Sys::Win::Question::Kind::OpenFile);

    // Anything else is refused.
    auto text = MvLib::makeRef<MvUi::ListDragContainer>(ui->frame());
    text->types = MvUi::kDragText;
    EXPECT_EQ(splitRow(0, 0).onDragMove(text.get(), MvUi::Point()), 0);
    EXPECT_EQ(splitRow(0, 0).onDrop(text.get(), MvUi::Point()), 0);
}

TEST_F(InWindow, HintShowsForOneGroupWithOneEmptySplitUntilItPlaysAWave) {
    // The settings file outlives each test: another may have left tooltips off.
    plugin->settings().enableTooltips = true;
    group(0).addSplit(Split());
    groups().rebuild();
    auto hintLines = [&] {
        MvUiTest::RecordingContext ctx(MvUi::Rect(0, 0, 1200, 900));
        groups().drawRect(ctx, groups().viewRect);
        int n = 0;
        for (const auto& call : ctx.calls)
            n += call.op == "drawString" &&
                 (call.text == u"Add samples to splits by clicking the list box," ||
                  call.text == u"or use the context menu to open the file load dialog.");
        return n;
    };
    EXPECT_EQ(hintLines(), 2);
    EXPECT_TRUE(groups().hintShown());
    auto a = wave(u"A");
    group(0).splits()[0].setWave(*a);
    EXPECT_EQ(hintLines(), 0);
    EXPECT_FALSE(groups().hintShown());
    // Two groups: no hint either.
    group(0).splits()[0].setWave(MvPlug::Wave::none());
    {
        Zelvic::Lock lock(*plugin);
        current.program->addGroup(MvLib::makeRef<Group>(u"G1").get());
    }
    EXPECT_EQ(hintLines(), 0);
}

TEST_F(InWindow, ADoubleClickBelowTheRowsMakesANewGroup) {
    groups().rebuild();
    const MvUi::Rect r = groups().viewRect;
    const std::size_t before = current.program->groups().size();
    groups().onMouseDown(MvUi::Point(r.left + 5, r.bottom - 2), MvUi::kLButton | MvUi::kDoubleClick);
    ASSERT_EQ(current.program->groups().size(), before + 1);
    EXPECT_EQ(current.program->groups().back()->name, u"New Group");
}

namespace {

// Reads a one-track file: "channel note" per note-on.
const char* kNotes = R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
assert d[:4] == b'MThd' and d[14:18] == b'MTrk'
p = 22
while p < len(d):
    while d[p] & 0x80: p += 1
    p += 1
    s = d[p]
    if s == 0xFF: break
    if s & 0xF0 == 0x90 and d[p + 2]: print(s & 0x0F, d[p + 1])
    p += 3
)";

}  // namespace

TEST_F(InWindow, ALoneGroupOfSlicesDragsItsSliceMidiFile) {
    // Three slices of one wave on keys 40 to 42, on channel 5.
    auto w = silent(44100);
    w->name = u"Beat";
    for (auto [s, e] : {std::pair{0u, 10000u}, {10000u, 20000u}, {30000u, 44100u}})
        w->loops.emplace_back(s, e, MvPlug::Loop::Slice);
    Group& g = group(0);
    g.setLowKey(40);
    g.addSlices(*w, 40, 127, 1);
    current.slot->channel = 5;
    {
        Zelvic::Lock lock(*plugin);
        current.program->addGroup(MvLib::makeRef<Group>(u"Plain").get());
    }
    groups().rebuild();

    struct Case {
        std::vector<int> selected;
        bool file;
    } cases[] = {{{0}, true}, {{0, 1}, false}, {{1}, false}};
    for (const Case& c : cases) {
        ui->groups.clear();
        for (int i : c.selected) ui->groups.toggle(i);
        auto src = MvLib::makeRef<MvUi::DropSource>();
        groups().doDrag(src.get(), MvUi::Point(), 0);
        std::vector<std::u16string> paths;
        for (const auto& e : src->entries)
            if (e.type == MvUi::DropSource::kFilePath)
                paths.emplace_back(reinterpret_cast<const char16_t*>(e.bytes.data()), e.bytes.size() / 2);
        ASSERT_EQ(paths.size(), c.file ? 1u : 0u) << c.selected.size();
        if (!c.file) continue;
        const auto r = MvTest::python(kNotes, {u8(paths[0])});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "5 40\n5 41\n5 42\n");
        // The next drag's file takes the place of this one.
        auto again = MvLib::makeRef<MvUi::DropSource>();
        groups().doDrag(again.get(), MvUi::Point(), 0);
        ASSERT_NE(groups().sliceMidiFile(), nullptr);
        EXPECT_TRUE(fs::exists(u8(groups().sliceMidiFile()->path())));
    }
}

TEST_F(InWindow, TheMapFollowsTheSlotAndTheToggles) {
    ASSERT_NE(pane, nullptr);
    MapView& map = *pane->mapView();
    EXPECT_EQ(KeyboardMapperPane::of(&map), pane);
    EXPECT_EQ(KeyboardMapperPane::of(nullptr), nullptr);

    // The current slot's channel and transpose.
    EXPECT_EQ(map.midi.channel, 0);
    current.slot->channel = 9;
    current.slot->transpose.value = 12;
    ui->notify(Event{std::uint8_t(Edit::SlotContents), 0, current.slot.get()});
    EXPECT_EQ(map.midi.channel, 9);
    EXPECT_EQ(map.midi.transpose, 12);
    EXPECT_EQ(map.shownKey(60), 72);

    // The drop toggles as they stand, drag modifiers included.
    auto press = [&](int tag, double v) {
        MvUi::Control* c = pane->control(tag);
        c->setValue(v);
        pane->beginEdit(c);
        pane->valueChanged(c);
        pane->endEdit(c);
    };
    press(KeyboardMapperPane::kHighToLow, 1);
    press(KeyboardMapperPane::kAutoRemap, 1);
    EXPECT_TRUE(map.toggles.highToLow);
    EXPECT_TRUE(map.toggles.autoRemap);
    EXPECT_FALSE(map.toggles.velocity);
    pane->applyDragModifiers(MvUi::kControl | MvUi::kAlt);
    EXPECT_TRUE(map.toggles.velocity);
    EXPECT_EQ(map.toggles.forceFixed, !plugin->settings().forceFixedKeyMapping);
    pane->syncToggles();
    EXPECT_FALSE(map.toggles.velocity);
    EXPECT_EQ(map.toggles.forceFixed, plugin->settings().forceFixedKeyMapping);

    // The split rows' buttons go to the editor's commands.
    for (MvUi::Control* b : groups().context.sub->commandButtons)
        EXPECT_EQ(b->getListener(), static_cast<MvUi::ControlListener*>(ui.get()));

    // A drop's remapping is the pane's (the drop tests follow it through).
    EXPECT_TRUE(map.autoMapDropped);
}

TEST_F(InWindow, ARightClickOpensTheGroupMenuOnlyWhereNoControlTakesIt) {
    ASSERT_NE(pane, nullptr);
    MvUiTest::ScopedFakeMenus menus;
    ui->frame()->invalidate();
    settle();
    Sys::Win::Window& w = *editorWindow();
    auto rightClick = [&](MvUi::View& v, MvUi::Point local) {
        MvUi::Point p;
        v.localToFrame(p, local);
        const Sys::Win::Point at{int(p.x), int(p.y)};
        h.platform.press(w, at, Sys::Win::Button::Right);
        h.platform.release(w, at, Sys::Win::Button::Right);
        h.platform.pump();
    };
    // On the group in the map: the map takes the click and shows its own menu.
    KeyboardMapper::MapView& map = *pane->mapView();
    rightClick(map, MvUi::Point(map.keyToX(60) + 2, 20));
    ASSERT_EQ(menus.shown.size(), 1u);
    // On a label, which takes no click: the group menu.
    MvUi::View* label = nullptr;
    pane->visit([&](MvUi::View* v) { return (label = dynamic_cast<MvUi::TextLabel*>(v)) != nullptr; });
    ASSERT_NE(label, nullptr);
    rightClick(*label->getParent(), MvUi::Point(label->viewRect.left + 2, label->viewRect.top + 2));
    ASSERT_EQ(menus.shown.size(), 2u);
    const std::size_t groupEntries = std::size_t(pane->groupMenu()->getNumEntries());
    EXPECT_NE(menus.shown[0].items.size(), groupEntries) << "the map's own menu";
    EXPECT_EQ(menus.shown[1].items.size(), groupEntries);
}

TEST_F(InWindow, ASplitDraggedOntoAnotherCopiesWithAltAndExchangesWithout) {
    ASSERT_NE(pane, nullptr);
    struct Case {
        std::uint32_t atRelease;
        bool copies;
    };
    for (const Case c : {Case{Sys::Win::kAlt, true}, Case{0, false}}) {
        SCOPED_TRACE(c.copies ? "Alt held" : "Alt let go");
        auto [a, b] = twoSplits();
        Group& g = group(0);
        ASSERT_EQ(groups().row(0)->subPane()->children.size(), 2u);
        ui->frame()->invalidate();
        settle();
        // Both split rows in the list's view.
        splitRow(0, 1).showView();
        settle();

        Sys::Win::Window& w = *editorWindow();
        const Sys::Win::Point from = startOf(splitRow(0, 0)), to = startOf(splitRow(0, 1));
        ASSERT_EQ(ui->frame()->getViewAt(MvUi::Point(to.x, to.y)), &splitRow(0, 1));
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

TEST_F(InWindow, FilesDroppedFromAnotherProgramSeeTheKeysHeldOverTheMap) {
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
    // The remap toggle is a saved setting: as it was for the tests after this one.
    remap->setValue(1);
    pane->valueChanged(remap);
}

namespace {

// Renders two states through the host tool (a fresh instance restores
// each and plays the notes), one note of 0.3 s every 0.5 s on channel 1,
// and prints per note the level of the first render in dB, and the level
// and strongest frequency of what the second adds to it (the difference).
const char* const kKeyLevels = R"(
import struct, subprocess, sys, numpy
from scipy.io import wavfile
host, plugin, first, second, out = sys.argv[1:6]
keys = [int(k) for k in sys.argv[6:]]
def vlq(n):
    b = [n & 0x7F]
    n >>= 7
    while n:
        b.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(b)
track = b''
for i, k in enumerate(keys):
    track += vlq(192 if i else 0) + bytes([0x90, k, 100]) + vlq(288) + bytes([0x80, k, 0])
track += vlq(0) + b'\xff\x2f\x00'
open(out + '.mid', 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' +
                              struct.pack('>I', len(track)) + track)
def render(state, name):
    subprocess.run([host, 'render', plugin, '--chunk', state, '--midi', out + '.mid', '--seconds',
                    str(0.5 * len(keys)), '-o', name], check=True, stdout=subprocess.DEVNULL)
    rate, x = wavfile.read(name)
    return rate, x[:, :2].astype(numpy.float64).mean(axis=1)
rate, a = render(first, out + '-1.wav')
_, b = render(second, out + '-2.wav')
def db(x):
    rms = numpy.sqrt(numpy.mean(numpy.square(x)))
    return '%.2f' % (20 * numpy.log10(rms)) if rms > 0 else '-inf'
for i, k in enumerate(keys):
    at = slice(int((0.5 * i + 0.02) * rate), int((0.5 * i + 0.28) * rate))
    d = b[at] - a[at]
    spectrum = numpy.abs(numpy.fft.rfft(d * numpy.hanning(len(d)), 16 * len(d)))
    hz = numpy.fft.rfftfreq(16 * len(d), 1.0 / rate)[numpy.argmax(spectrum)]
    print(k, db(a[at]), db(d), '%.1f' % hz)
)";

struct KeyChange {
    double before = 0, added = 0, hz = 0;  // dB, dB, Hz
};

}  // namespace

// A rootless tone dropped on a key inside a split of an existing group,
// through the window layer, with the remap dialog answered Ok: the dialog
// reads the dropped wave's name (its two tokens), only the split the drop
// made is laid out again (on its key, as its own root), and the group
// keeps its splits. The saved state, played by a fresh instance in the host
// tool: every other key sounds as before the drop, the drop key plays the
// tone at its own pitch. One undo takes the drop back. For a melodic group
// of two splits and for a kit of one-key groups beside a wider one, dropped
// on the wider one and on a one-key group.
TEST_F(InWindow, AWaveDroppedInsideASplitIsRemappedAloneAndTheGroupSoundsAsBefore) {
    ASSERT_NE(pane, nullptr);
    MapView& map = *pane->mapView();
    MvUi::Control* remap = pane->control(KeyboardMapperPane::kAutoRemap);
    remap->setValue(1);
    pane->valueChanged(remap);
    struct GroupSpec {
        int low, high;
        std::vector<std::pair<int, double>> splits;  // key, tone in Hz (its root the key + 2)
    };
    const struct {
        const char* name;
        std::vector<GroupSpec> groups;
        int dropKey;
        std::vector<int> keys;  // played before and after
    } cases[] = {
        {"melodic", {{36, 72, {{36, 220}, {60, 330}}}}, 66, {40, 60, 62, 65, 66, 67, 70, 72}},
        {"kit",
         {{36, 36, {{36, 110}}}, {38, 38, {{38, 550}}}, {40, 43, {{40, 165}}}},
         41,
         {36, 38, 40, 41, 42, 43}},
        {"a drum's one key",
         {{36, 36, {{36, 110}}}, {38, 38, {{38, 550}}}, {40, 43, {{40, 165}}}},
         38,
         {36, 38, 40}},
    };
    const fs::path tone = tmp / "tone_440.wav";
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", tone.string(), "synth", "0.5", "sine", "440"});
    Blank blank;
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::TopLevel;
    spec.rect = {0, 0, 40, 40};
    auto source = h.platform.open(spec, blank);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui->autoMapOptions = {};
        // Each group's keys, and its splits' keys, roots and waves.
        auto describe = [&] {
            std::vector<std::string> out;
            for (const auto& g : current.program->groups()) {
                std::string s =
                    std::to_string(g->range.lowKey) + "-" + std::to_string(g->range.highKey) + ":";
                for (const Split& sp : g->splits())
                    s += " " + std::to_string(sp.key) + "/" + std::to_string(sp.root()) + "/" +
                         u8(sp.source().name);
                out.push_back(s);
            }
            return out;
        };
        // The editor is told of the new groups; the old ones live until its
        // rows have let go of them.
        auto old = current.program->groups();
        {
            Editor::ChangeScope groupList(*ui, Edit::GroupList);
            {
                Zelvic::Lock lock(*plugin);
                current.program->groups().clear();
            }
            for (const GroupSpec& gs : c.groups) {
                auto g = MvLib::makeRef<Group>(u"G");
                g->setHighKey(std::int8_t(gs.high));
                g->setLowKey(std::int8_t(gs.low));
                for (auto [key, hz] : gs.splits) {
                    const fs::path p = tmp / ("Keys_" + std::to_string(key) + "_soft_x.wav");
                    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", p.string(), "synth", "0.5",
                                 "sine", std::to_string(hz)});
                    auto w = MvLib::makeRef<MvPlug::Wave>(u16(p));
                    w->rootKey = std::uint8_t(key + 2);
                    g->addWaveSplit(*w, std::int8_t(key));
                    Zelvic::Lock lock(*plugin);
                    plugin->addWave(w.get());
                }
                Zelvic::Lock lock(*plugin);
                current.program->addGroup(g.get());
            }
        }
        ui->groups.select(0, true);
        ui->splits.select(0, true);
        ui->frame()->invalidate();
        settle();
        const std::vector<std::string> before = describe();
        const fs::path beforeState = tmp / (std::string(c.name) + "-before.bin");
        std::ofstream(beforeState, std::ios::binary) << chunk();

        MvUi::Point p;
        map.getParent()->localToFrame(
            p, MvUi::Point(map.viewRect.left + map.keyToX(c.dropKey) + 2, map.viewRect.top + 20));
        ASSERT_EQ(ui->frame()->getViewAt(p), &map);
        Sys::Win::DragData d;
        d.types = Sys::Win::DragData::kFiles;
        d.paths = {tone.string()};
        h.platform.dropOn(editorWindow(), {int(p.x), int(p.y)});
        // The dialog opens as the newest window; Return there is Ok.
        bool answered = false;
        h.platform.step([&] {
            Sys::Win::Window* dialog = h.platform.openWindows().back();
            ASSERT_NE(dialog, editorWindow());
            h.platform.key(*dialog, 0xff0d);  // Return
            answered = true;
        });
        EXPECT_EQ(h.platform.doDrag(*source, d), Sys::Win::DropEffect::Copy);
        EXPECT_TRUE(answered);
        EXPECT_EQ(h.platform.scriptLeft(), 0u);
        // The roles grew to the dropped name's two tokens, not the split's four.
        EXPECT_EQ(ui->autoMapOptions.tokenRoles.size(), 2u);

        std::vector<std::string> after = describe();
        const std::string dropped = std::to_string(c.dropKey) + "-" + std::to_string(c.dropKey) + ": " +
                                    std::to_string(c.dropKey) + "/" + std::to_string(c.dropKey) + "/tone_440";
        ASSERT_EQ(after.size(), before.size() + 1) << ::testing::PrintToString(after);
        EXPECT_EQ(after.back(), dropped);
        after.pop_back();
        EXPECT_EQ(after, before);
        const fs::path afterState = tmp / (std::string(c.name) + "-after.bin");
        std::ofstream(afterState, std::ios::binary) << chunk();

        std::vector<std::string> args = {VSTHOST_EXE, ZELVIC_SO, beforeState.string(), afterState.string(),
                                         (tmp / (std::string(c.name) + "-notes")).string()};
        for (int k : c.keys) args.push_back(std::to_string(k));
        const MvTest::RunResult r = MvTest::python(kKeyLevels, args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::map<int, KeyChange> heard;
        std::istringstream in(r.out);
        auto level = [](const std::string& t) { return t == "-inf" ? -1000.0 : std::stod(t); };
        int key;
        std::string was, added;
        double hz;
        while (in >> key >> was >> added >> hz) heard[key] = {level(was), level(added), hz};
        ASSERT_EQ(heard.size(), c.keys.size()) << r.out;
        for (int k : c.keys) {
            SCOPED_TRACE(k);
            EXPECT_GT(heard.at(k).before, -60) << r.out;
            if (k == c.dropKey) {
                // The tone alone, at its own pitch.
                EXPECT_GT(heard.at(k).added, -40) << r.out;
                EXPECT_NEAR(heard.at(k).hz, 440, 1.5) << r.out;
            } else {
                EXPECT_EQ(heard.at(k).added, -1000) << r.out;
            }
        }

        // One step: the group list and the bank as before the drop.
        ui->undo();
        EXPECT_EQ(describe(), before);
    }
}
