// Drop kinds, dragged items, dropped files loaded into the sampler and
// mapped on the key map as one undo step, and loads that select the last
// item loaded.
#include "zelvic/ui/DropLoading.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

struct DropLoads : OpenEditor {
    // This initialiser already uses plugin, so the base fixture has to create it in its
    // constructor and not in SetUp.
    ZV::Settings& settings = plugin->settings();
    DropLoads() {
        settings.loadExistingWaves = settings.loadExistingPrograms = settings.loadExistingPerformances =
            settings.loadExistingWaveMatrixes = ZV::Settings::Ask;
        settings.usePlaces = false;
    }
    // The paths go in as they are and need not exist: the classification tests drag bare names
    // such as icon.png.
    MvLib::SharedRef<MvUi::ListDragContainer> files(const std::vector<fs::path>& paths) {
        auto c = MvLib::makeRef<MvUi::ListDragContainer>(ui->frame());
        c->types = MvUi::kDragFiles;
        for (const auto& p : paths) c->files.push_back(u16(p));
        return c;
    }
    // A drag of items of the kind, started by the given editor.
    MvLib::SharedRef<MvUi::ListDragContainer> own(int kind,
                                                  std::vector<MvLib::SharedRef<MvPlug::SoundItem>> items,
                                                  const PluginUi* from = nullptr) {
        // The container itself carries only the bytes of a token. The editor, the kind and the
        // items reach the receiver through the payload registered under that token.
        auto payload = std::make_shared<DraggedItems>();
        payload->editor = from ? from : ui.get();
        payload->kind = kind;
        payload->items = std::move(items);
        auto c = MvLib::makeRef<MvUi::ListDragContainer>(ui->frame());
        c->types = MvUi::kDragPrivate;
        c->data = MvUi::dragTokenBytes(MvUi::registerDrag(payload));
        return c;
    }
    std::vector<std::u16string> paths(const std::vector<fs::path>& ps) {
        std::vector<std::u16string> out;
        for (const auto& p : ps) out.push_back(u16(p));
        return out;
    }
};

}  // namespace

TEST_F(DropLoads, FilesAreClassifiedByTheirExtension) {
    // The icon.png case below depends on a selected program.
    ui->programs.select(0, true);
    ASSERT_FALSE(ui->programs.empty());
    // The cases cover upper-case extensions, numbered ones (w01 and c27 are waves, w31 is not),
    // and a path whose only extension sits in a directory name, which does not count.
    struct Case {
        const char16_t* name;
        int kind;
    } cases[] = {
        {u"Kick.WAV", kKindWave},         {u"a.w01", kKindWave},     {u"a.c27", kKindWave},
        {u"loop.rx2", kKindWave},         {u"a.w31", kKindOther},    {u"noextension", kKindOther},
        {u"gm.sf2", kKindPerformance},    {u"x.zvbank", kKindBank},  {u"x.sfz", kKindProgram},
        {u"x.zvmatrix", kKindWaveMatrix}, {u"icon.png", kKindImage}, {u"dir.wav/readme", kKindOther},
    };
    for (const Case& c : cases) EXPECT_EQ(classifyDroppedFile(*ui, c.name), c.kind) << MvLib::toUtf8(c.name);
    // Images only while a program is selected.
    ui->programs.clear();
    EXPECT_EQ(classifyDroppedFile(*ui, u"icon.png"), kKindOther);
    EXPECT_EQ(classifyDrag(*ui, *files({"icon.png"})), kKindOther);
    ui->programs.select(0, true);
    EXPECT_EQ(classifyDrag(*ui, *files({"icon.png"})), kKindImage);
}

TEST_F(DropLoads, AMixedDropIsNothingAndTheFirstOtherKindIsFound) {
    const std::vector<std::u16string> mixed{u"a.wav", u"b.aif", u"p.zvprog", u"c.wav"};
    EXPECT_EQ(classifyDrag(*ui, *files({"a.wav", "b.aif", "p.zvprog", "c.wav"})), kKindOther);
    // a.wav and b.aif are both waves, so the first name of another kind is p.zvprog at index 2.
    EXPECT_EQ(findFirstOtherKind(*ui, mixed, kKindWave) - mixed.begin(), 2);
    EXPECT_FALSE(allOf(*ui, mixed, kKindWave));
    // An empty list has no item of another kind, so it passes; an empty file drag is classified as
    // waves in the same way.
    EXPECT_TRUE(allOf(*ui, {}, kKindWave));
    EXPECT_EQ(classifyDrag(*ui, *files({"a.wav", "b.flac"})), kKindWave);
    EXPECT_EQ(classifyDrag(*ui, *files({})), kKindWave);

    auto wave = MvLib::makeRef<MvPlug::Wave>();
    // The kind is taken from the payload and not from the items: the same wave sent as
    // kKindWaveMatrix is reported as a matrix.
    EXPECT_EQ(classifyDrag(*ui, *own(kKindWave, {wave})), kKindWave);
    EXPECT_EQ(classifyDrag(*ui, *own(kKindWaveMatrix, {wave})), kKindWaveMatrix);
    // A second editor on the same plug-in still counts as foreign, because the payload names the
    // editor that started the drag.
    PluginUi other(*plugin);
    EXPECT_EQ(classifyDrag(*ui, *own(kKindWave, {wave}, &other)), kKindOther);
}

TEST_F(DropLoads, DraggedItemsComeOnlyFromThisEditorAndOfTheType) {
    auto wave = MvLib::makeRef<MvPlug::Wave>(u16(wav("held.wav")));
    {
        // The wave is added under the sampler's lock, which the block releases before the editor
        // is called.
        ZV::Zelvic::Lock lock(*plugin);
        plugin->addWave(wave.get());
    }
    // Never added to the sampler, so draggedWaves must drop it without refusing the rest of the
    // drag.
    auto gone = MvLib::makeRef<MvPlug::Wave>();
    const auto got = draggedWaves(*ui, *own(kKindWave, {wave, gone}));
    ASSERT_EQ(got.size(), 1u);  // the one the sampler no longer holds is left out
    EXPECT_EQ(got[0].get(), wave.get());

    PluginUi other(*plugin);
    auto text = MvLib::makeRef<MvUi::ListDragContainer>(ui->frame());
    text->types = MvUi::kDragText;
    // One drag from another editor, one of the wrong kind and one of plain text. Unlike a single
    // missing item, each of these makes the whole call fail.
    const std::vector<MvLib::SharedRef<MvUi::ListDragContainer>> refused{own(kKindWave, {wave}, &other),
                                                                         own(kKindProgram, {wave}), text};
    for (const auto& c : refused) {
        EXPECT_EQ(MvTest::errorOf([&] { draggedWaves(*ui, *c); }), "Invalid data");
        EXPECT_EQ(MvTest::errorOf([&] { draggedMatrixes(*ui, *c); }), "Invalid data");
    }
}

TEST_F(DropLoads, DroppedFilesBecomeWavesInDropOrder) {
    // The names are out of alphabetical order on purpose for the check: a result sorted by name
    // would start with a.wav, while the drop starts with c.wav.
    const fs::path a = wav("c.wav", 300), b = wav("a.wav", 400), c = wav("b.wav", 500);
    const std::size_t before = plugin->waves().size();
    std::vector<MvLib::SharedRef<MvPlug::Wave>> got;
    {
        // The job ends with this block, so the checks after it show that the waves stay in the
        // sampler without it. The second job shows that an empty list is accepted.
        FileDropLoad job(*ui);
        got = job.loadWaves(paths({a, b, c}));
        EXPECT_TRUE(FileDropLoad(*ui).loadWaves({}).empty());
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]->path(), u16(a));
    EXPECT_EQ(got[1]->path(), u16(b));
    EXPECT_EQ(got[2]->path(), u16(c));
    EXPECT_EQ(plugin->waves().size(), before + 3);
}

namespace {

struct MapOf {
    explicit MapOf(PluginUi& ui) : view(MvLib::makeRef<KeyboardMapper::MapView>(ui)) {
        view->setViewSize(MvUi::Rect(0, 0, 1280, 282));
        // With mode 0 the view takes no drop, so every test that expects one needs this set.
        view->dropMode = 1;
        view->dropGroup = MvLib::makeRef<ZV::Group>();
    }
    MvLib::SharedRef<KeyboardMapper::MapView> view;
};

}  // namespace

TEST_F(DropLoads, ADropOnTheMapIsOneUndoStepWithTheLoadedWaves) {
    const fs::path a = wav("a.wav", 300), b = wav("b.wav", 400), c = wav("c.wav", 500);
    ui->programs.select(0, true);
    ASSERT_NE(ui->currentProgram, nullptr);
    // Taken after the program is selected and before the drop, so that the state after undo can be
    // compared with it.
    const std::string stateBefore = chunk();
    const std::size_t groups = ui->currentProgram->groups().size(), waves = plugin->waves().size();
    const std::size_t queued = ui->undoActions().size();

    MapOf map(*ui);
    // The result is 1 for the drop as a whole, not the number of files; a refused drop gives 0.
    EXPECT_EQ(dropOnMap(*ui, *map.view, *files({a, b, c}), MvUi::Point(605, 100)), 1);
    ASSERT_EQ(ui->currentProgram->groups().size(), groups + 1);
    const ZV::Group& g = *ui->currentProgram->groups().back();
    ASSERT_EQ(g.splits().size(), 3u);
    EXPECT_EQ(g.splits()[0].wave().path(), u16(a));
    EXPECT_EQ(plugin->waves().size(), waves + 3);
    // Three waves, a group and its splits share one undo action, so a single undo has to take all
    // of them back.
    EXPECT_EQ(ui->undoActions().size(), queued + 1);
    EXPECT_EQ(ui->groups.currentElement(), &g);

    ui->undo();
    EXPECT_EQ(ui->currentProgram->groups().size(), groups);
    EXPECT_EQ(plugin->waves().size(), waves);
    // Comparing the saved state catches leftovers that the two counts above would miss.
    EXPECT_EQ(chunk(), stateBefore);
    ui->redo();
    EXPECT_EQ(plugin->waves().size(), waves + 3);
}

TEST_F(DropLoads, AFileThatCannotBeLoadedRefusesTheWholeDrop) {
    const fs::path a = wav("a.wav"), bad = tmp / "bad.wav";
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end after 5 characters. The header announces 16 bytes, but only 8 follow it.
    MvTest::writeFile(bad, std::string("RIFF\x10\0\0\0WAVEjunk", 16));
    ui->programs.select(0, true);
    const std::string stateBefore = chunk();
    const std::size_t queued = ui->undoActions().size();
    MapOf map(*ui);
    // Cleared so that the count below covers only the questions this drop raises.
    asked.clear();
    // The loadable file comes first, so the failure of the second must also undo what was done for
    // the first.
    EXPECT_EQ(dropOnMap(*ui, *map.view, *files({a, bad}), MvUi::Point(605, 100)), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].text.find(u"bad.wav"), std::u16string::npos) << MvLib::toUtf8(asked[0].text);
    EXPECT_EQ(ui->undoActions().size(), queued);
    EXPECT_EQ(chunk(), stateBefore);

    // No drop while the view takes none.
    map.view->dropMode = 0;
    // This file loads well enough by itself, so the 0 comes from the view's mode.
    EXPECT_EQ(dropOnMap(*ui, *map.view, *files({a}), MvUi::Point(605, 100)), 0);
}

TEST_F(DropLoads, LoadsSelectTheLastItemOfTheirKind) {
    const fs::path a = wav("a.wav", 300), b = wav("b.wav", 400);
    auto waves = loadAndSelectLast<MvPlug::Wave>(*ui, paths({a, b}));
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_EQ(ui->waves.currentElement(), waves[1].get());
    // Two waves were loaded but one index is selected: the selection is replaced by the last item,
    // not extended.
    EXPECT_EQ(ui->waves.indices.size(), 1u);

    // The dragged wave is already in the sampler. The selection stood on the second wave, so
    // finding the first one there proves that the drag moved it.
    auto dragged = loadAndSelectLast<MvPlug::Wave>(*ui, *own(kKindWave, {waves[0]}));
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_EQ(ui->waves.currentElement(), waves[0].get());

    // Each program file refers to a wave that is already loaded.
    const fs::path p1 = programFile("One", {a}), p2 = programFile("Two", {b});
    auto programs = loadAndSelectLast<ZV::Program>(*ui, paths({p1, p2}));
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(ui->programs.currentElement(), programs[1].get());
    auto draggedPrograms = loadAndSelectLast<ZV::Program>(*ui, *own(kKindProgram, {programs[0]}));
    ASSERT_EQ(draggedPrograms.size(), 1u);
    EXPECT_EQ(ui->programs.currentElement(), programs[0].get());

    auto matrix = MvLib::makeRef<ZV::WaveMatrix>(u"M");
    {
        ZV::Zelvic::Lock lock(*plugin);
        plugin->addWaveMatrix(matrix.get());
    }
    auto matrices = loadAndSelectLast<ZV::WaveMatrix>(*ui, *own(kKindWaveMatrix, {matrix}));
    ASSERT_EQ(matrices.size(), 1u);
    EXPECT_EQ(ui->matrices.currentElement(), matrix.get());

    // Nothing loaded, nothing selected.
    EXPECT_TRUE(loadAndSelectLast<ZV::Program>(*ui, std::vector<std::u16string>{}).empty());
    // An empty load leaves the earlier selection in place instead of clearing it.
    EXPECT_EQ(ui->programs.currentElement(), programs[0].get());
}
