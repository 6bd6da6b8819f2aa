// Waves and wave matrices dragged over the key map of an open editor: the
// preview group, the drag modifiers and the mapper's toggles, refusals, and
// the drop as one undo step.
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/view/DragContainer.h"
#include "zelvic/ui/DropLoading.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"
#include "zelvic/ui/panes/mapper/KeyboardMapperPane.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV::Ui;
using namespace LoadSaveTest;
using KeyboardMapper::MapView;
using MvUi::Point;

namespace {

// An open editor with a mapper pane and its map in a headless frame. The tests call the drag
// methods directly, in the order a real drag would: enter, move, then leave or drop.
struct MapDrops : OpenEditor {
    MapDrops() {
        plugin->settings().usePlaces = false;
        ui->programs.select(0, true);
        pane = MvLib::makeRef<KeyboardMapperPane>(*ui);
        view = MvLib::makeRef<MapView>(*ui, pane.get());
        // A width of 1280 gives each of the 128 keys 10 pixels, which at() relies on.
        view->setViewSize(MvUi::Rect(0, 0, 1280, 282));
        hf->addView(view.get());
        view->setViewSize(MvUi::Rect(0, 0, 1280, 282));
    }
    // Takes the map out of the frame while the map, its pane and the editor they refer to still
    // exist.
    ~MapDrops() override { hf->removeAll(); }
    MvLib::SharedRef<MvUi::ListDragContainer> files(const std::vector<std::string>& names) {
        auto c = MvLib::makeRef<MvUi::ListDragContainer>(ui->frame());
        c->types = MvUi::kDragFiles;
        // Names starting with a slash are used as they are, others are placed in the temporary
        // folder. Nothing is written here, so a test that drops the files must create them first.
        for (const auto& n : names) c->files.push_back(u16(n[0] == '/' ? fs::path(n) : tmp / n));
        return c;
    }
    // Imitates a drag that starts inside this editor: the container carries only a token, and the
    // items themselves are registered under it.
    MvLib::SharedRef<MvUi::ListDragContainer> own(std::vector<MvLib::SharedRef<MvPlug::SoundItem>> items) {
        auto payload = std::make_shared<DraggedItems>();
        payload->editor = ui.get();
        payload->kind = kKindWave;
        payload->items = std::move(items);
        auto c = MvLib::makeRef<MvUi::ListDragContainer>(ui->frame());
        c->types = MvUi::kDragPrivate;
        c->data = MvUi::dragTokenBytes(MvUi::registerDrag(payload));
        return c;
    }
    // The root key is set on the object, not read from the file, and before the plug-in gets the
    // wave. Calling this twice with one root gives two wave objects on the same path.
    MvLib::SharedRef<MvPlug::Wave> wave(int root) {
        auto w = MvLib::makeRef<MvPlug::Wave>(u16(this->wav("r" + std::to_string(root) + ".wav")));
        w->rootKey = std::uint8_t(root);
        ZV::Zelvic::Lock lock(*plugin);
        plugin->addWave(w.get());
        return w;
    }
    ZV::Program& program() { return *ui->currentProgram; }
    // The middle of a key: key 36 lies at x 365, five pixels from either edge, so rounding cannot
    // pick a neighbour.
    static Point at(int key, double y = 100) { return Point(key * 10 + 5, y); }

    MvUiTest::HeadlessFrame hf{1280, 282};
    MvLib::SharedRef<KeyboardMapperPane> pane;
    MvLib::SharedRef<MapView> view;
};

}  // namespace

TEST_F(MapDrops, ThePreviewFollowsThePointerAndTheModifiers) {
    ASSERT_TRUE(program().groups().empty());
    auto one = files({"a.wav"});
    EXPECT_EQ(view->onDragEnter(one.get(), at(36)), 1);
    ASSERT_TRUE(view->dropGroup);
    // Across these tests dropMode reads 0 for no preview, 1 for a prepared new group and 2 for an
    // existing group that would receive the drop.
    EXPECT_EQ(view->dropMode, 1);
    EXPECT_EQ(view->dropGroup->range.lowKey, 36);
    // The prepared group spans four keys, 36 to 39, and keeps that width when moved: 50 to 53.
    EXPECT_EQ(view->dropGroup->range.highKey, 39);
    ZV::Group* prepared = view->dropGroup.get();
    view->onDragMove(one.get(), at(50));
    EXPECT_EQ(view->dropGroup.get(), prepared);  // the same group, moved
    EXPECT_EQ(view->dropGroup->range.lowKey, 50);
    EXPECT_EQ(view->dropGroup->range.highKey, 53);

    // Shift holds the high key at the pointer.
    view->onDragLeave(one.get(), at(50));
    // Entering without Shift fixes the low key at 36. The move with Shift then stretches the range
    // to 48, where a plain move would have given 48 to 51.
    view->onDragEnter(one.get(), at(36));
    hf.platform().buttons = MvUi::kShift;
    view->onDragMove(one.get(), at(48));
    EXPECT_EQ(view->dropGroup->range.lowKey, 36);
    EXPECT_EQ(view->dropGroup->range.highKey, 48);
    EXPECT_TRUE(view->keepHighKey);

    // Ctrl: velocity layers, one key wide, a band per file; leaving puts the toggle back.
    view->onDragLeave(one.get(), at(48));
    EXPECT_FALSE(view->dropGroup);
    // Remembered instead of assumed, as the test does not set the toggle itself before Ctrl
    // changes it.
    const double layersBefore = pane->control(KeyboardMapperPane::kVelocityLayers)->getValue();
    auto four = files({"a.wav", "b.wav", "c.wav", "d.wav"});
    hf.platform().buttons = MvUi::kControl;
    view->onDragEnter(four.get(), at(60));
    EXPECT_EQ(pane->control(KeyboardMapperPane::kVelocityLayers)->getValue(), 1);
    EXPECT_EQ(view->dropGroup->range.lowKey, 60);
    EXPECT_EQ(view->dropGroup->range.highKey, 60);
    EXPECT_EQ(view->layerCount, 4);
    view->onDragLeave(four.get(), at(60));
    EXPECT_EQ(pane->control(KeyboardMapperPane::kVelocityLayers)->getValue(), layersBefore);
    EXPECT_EQ(view->dropMode, 0);
}

TEST_F(MapDrops, RefusedDragsAndGroupsThatReceive) {
    // A mixed drag, and the "<none>" program.
    EXPECT_EQ(view->onDragEnter(files({"a.wav", "m.zvmatrix"}).get(), at(36)), 0);
    EXPECT_EQ(view->dropMode, 0);
    // A move does not start a preview by itself: with no accepted enter before it, even a plain
    // wave is refused.
    EXPECT_EQ(view->onDragMove(files({"a.wav"}).get(), at(36)), 0);

    // Over a visible group the drop goes into it; a muted one is passed over.
    {
        ZV::Zelvic::Lock lock(*plugin);
        // Keys 30 to 60 cover the pointer at key 40 used below.
        auto g = MvLib::makeRef<ZV::Group>(u"G");
        g->setLowKey(30);
        g->setHighKey(60);
        program().addGroup(g.get());
    }
    auto one = files({"a.wav"});
    view->onDragEnter(one.get(), at(40));
    EXPECT_EQ(view->dropMode, 2);
    // The preview is the program's own group here, not a prepared copy.
    EXPECT_EQ(view->dropGroup.get(), program().groups()[0].get());
    view->onDragLeave(one.get(), at(40));
    program().groups()[0]->setMuteValue(1);
    view->onDragEnter(one.get(), at(40));
    // Key 40 still lies within the muted group's range, yet a new group is prepared.
    EXPECT_EQ(view->dropMode, 1);
    view->onDragLeave(one.get(), at(40));

    ui->programs.clear();
    EXPECT_EQ(ui->currentProgram, &ZV::Program::none());
    EXPECT_EQ(view->onDragEnter(one.get(), at(40)), 0);
}

// Three waves become three groups with one velocity band each, all in a single undo step.
TEST_F(MapDrops, LayeredWavesShareTheVelocitiesInOneUndoStep) {
    auto a = wave(60), b = wave(64), c = wave(67);
    // The test sets the value and then notifies the pane itself, as both parts of a click are
    // needed for the toggle to take effect.
    pane->control(KeyboardMapperPane::kVelocityLayers)->setValue(1);
    pane->valueChanged(pane->control(KeyboardMapperPane::kVelocityLayers));
    pane->control(KeyboardMapperPane::kForceFixed)->setValue(1);
    pane->valueChanged(pane->control(KeyboardMapperPane::kForceFixed));
    // Counted after the toggles, so that only the drop can add to it.
    const std::size_t steps = ui->undoActions().size();
    auto drag = own({a, b, c});
    EXPECT_EQ(view->onDragEnter(drag.get(), at(0)), 1);
    EXPECT_EQ(view->onDrop(drag.get(), at(0)), 1);
    ASSERT_EQ(program().groups().size(), 3u);
    std::vector<std::pair<int, int>> velocities;
    for (const auto& g : program().groups())
        velocities.emplace_back(g->range.lowVelocity, g->range.highVelocity);
    // The bands hold 44, 42 and 42 velocities, 128 in all, without gap or overlap.
    EXPECT_EQ(velocities, (std::vector<std::pair<int, int>>{{0, 43}, {44, 85}, {86, 127}}));
    // The first dropped wave plays the lowest layer.
    EXPECT_EQ(&program().groups()[0]->splits()[0].wave(), a.get());
    EXPECT_EQ(ui->undoActions().size(), steps + 1);
    EXPECT_EQ(view->dropMode, 0);
    // One undo has to take away all three groups.
    ui->undo();
    EXPECT_TRUE(program().groups().empty());
}

// Six waves with three different roots, each twice, make two groups of three splits, where one
// layer per wave would make six groups.
TEST_F(MapDrops, PartitionsMakeALayerOfEachRootKeyOnce) {
    plugin->settings().enableLayerPartitions = true;
    pane->control(KeyboardMapperPane::kVelocityLayers)->setValue(1);
    pane->valueChanged(pane->control(KeyboardMapperPane::kVelocityLayers));
    pane->control(KeyboardMapperPane::kForceFixed)->setValue(0);
    pane->valueChanged(pane->control(KeyboardMapperPane::kForceFixed));
    std::vector<MvLib::SharedRef<MvPlug::SoundItem>> items;
    // The roots come as two runs of 60, 64, 67, so each run can fill one layer.
    for (int r : {60, 64, 67, 60, 64, 67}) items.push_back(wave(r));
    auto drag = own(items);
    view->onDragEnter(drag.get(), at(0));
    view->onDrop(drag.get(), at(0));
    ASSERT_EQ(program().groups().size(), 2u);
    for (const auto& g : program().groups()) EXPECT_EQ(g->splits().size(), 3u);
}

// A good file and a broken one are dropped together. The good one must not leave a group behind,
// and no undo step may appear.
TEST_F(MapDrops, ALoadFailureIsReportedAndNothingIsLeftHalfDone) {
    const fs::path bad = tmp / "bad.wav";
    // The explicit length is needed: the text holds zero bytes, and without it the string would
    // end after the fifth character.
    MvTest::writeFile(bad, std::string("RIFF\x10\0\0\0WAVEjunk", 16));
    const std::size_t steps = ui->undoActions().size();
    auto drag = files({wav("a.wav").string(), bad.string()});
    // The broken file is still accepted on entering; the failure shows only when the drop loads
    // it.
    EXPECT_EQ(view->onDragEnter(drag.get(), at(36)), 1);
    // Cleared so that the count below covers the drop alone.
    asked.clear();
    EXPECT_EQ(view->onDrop(drag.get(), at(36)), 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].text.find(u"bad.wav"), std::u16string::npos);
    EXPECT_TRUE(program().groups().empty());
    EXPECT_EQ(ui->undoActions().size(), steps);
    EXPECT_EQ(view->dropMode, 0);
}

TEST_F(MapDrops, AnEmptyProgramShowsItsHintOnlyWithTooltips) {
    // Draws the map afresh on each call, so a changed setting shows at once. The bar after each
    // string keeps two neighbouring texts from reading as one match.
    auto hintOf = [&] {
        MvUiTest::RecordingContext c(MvUi::Rect(0, 0, 1280, 282));
        view->drawRect(c, MvUi::Rect(0, 0, 1280, 282));
        std::u16string text;
        for (const auto& call : c.of("drawString")) text += call.text + u"|";
        return text;
    };
    // The slot's program has no groups: the drop hint.
    ASSERT_TRUE(ui->currentSlot && ui->currentSlot->program());
    ASSERT_TRUE(ui->currentSlot->program()->groups().empty());
    plugin->settings().enableTooltips = true;
    EXPECT_NE(hintOf().find(u"Drag and drop samples from the file browser"), std::u16string::npos);
    plugin->settings().enableTooltips = false;
    // Looks for a shorter piece than the check above, so a partly drawn hint would fail too.
    EXPECT_EQ(hintOf().find(u"Drag and drop samples"), std::u16string::npos);
}

// Here the root keys come from the files. The splits follow the roots, not the order of dropping.
TEST_F(MapDrops, WaveFilesWithRootKeysDroppedOnFreeSpaceSplitAtTheMidpoints) {
    // Three WAV files whose "smpl" chunks name the root keys 60, 64 and 67.
    const MvTest::RunResult w = MvTest::python(R"(
import struct, sys
for name, root in (('c.wav', 60), ('e.wav', 64), ('g.wav', 67)):
    data = struct.pack('<400h', *([0, 1000, 0, -1000] * 100))
    fmt = struct.pack('<4sIHHIIHH', b'fmt ', 16, 1, 1, 44100, 88200, 2, 16)
    smpl = struct.pack('<4sI9I', b'smpl', 36, 0, 0, 22676, root, 0, 0, 0, 0, 0)
    body = b'WAVE' + fmt + smpl + struct.pack('<4sI', b'data', len(data)) + data
    open(sys.argv[1] + '/' + name, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
)",
                                               {tmp.path().string()});
    ASSERT_EQ(w.status, 0) << w.err;
    // Dropped out of pitch order on purpose for the checks below: the splits come out sorted by
    // root, while the group takes the name of the first file, "e".
    auto drag = files({"e.wav", "c.wav", "g.wav"});
    ASSERT_EQ(view->onDragEnter(drag.get(), at(0)), 1);
    const std::size_t steps = ui->undoActions().size();
    EXPECT_EQ(view->onDrop(drag.get(), at(0)), 1);
    ASSERT_EQ(program().groups().size(), 1u);
    const ZV::Group& g = *program().groups()[0];
    std::vector<std::pair<int, int>> splits;
    for (const auto& s : g.splits()) splits.emplace_back(s.key, s.root());
    // The first split starts at the drop key, 0. The next start midway between roots: (60 + 64) /
    // 2 is 62, and (64 + 67) / 2 is 65.5, rounded down to 65.
    EXPECT_EQ(splits, (std::vector<std::pair<int, int>>{{0, 60}, {62, 64}, {65, 67}}));
    // Five keys above the highest root, 67.
    EXPECT_EQ(g.range.highKey, 72);
    EXPECT_EQ(g.name, u"e");
    EXPECT_EQ(ui->undoActions().size(), steps + 1);
    EXPECT_EQ(ui->groups.currentElement(), &g);
}
