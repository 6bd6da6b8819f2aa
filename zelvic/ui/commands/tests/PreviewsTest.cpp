// Previews of files on the current split, slot and cell, the file dialogs'
// audition and preview callbacks, and the wave commands that run them.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "mvui/dialogs/FileSelector.h"
#include "zelvic/engine/Voice.h"
#include "zelvic/ui/commands/Previews.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using LoadSaveTest::u16;
using MvPlug::Wave;
namespace fs = std::filesystem;

namespace {

// Exercises file previews on a running engine: a Previewer puts a loaded item on the current
// split, slot or cell, and dropping it brings the saved value back unless the file was loaded for
// real meanwhile. The fixture puts one sine wave on a split and in a matrix cell and selects both,
// which gives the tests a known value to compare with. Later tests reach the same previewers
// through the dialog callbacks, and then through whole commands with a scripted file selector.
// Where an audio thread renders alongside, it takes the engine lock for its blocks, and the test
// thread locks too when it reads the audition voice.
constexpr int Block = 256;

// A file whose load is watched, or replaced by another item.
struct ProbeFile : LoadableFile {
    using LoadableFile::LoadableFile;
    // The hook runs before anything is read, so it sees the state the previewer leaves just ahead
    // of a load. A substitute then takes the place of the file's own item.
    MvPlug::SoundItem* load(ZVLoad& loader, int kind) const override {
        if (onLoad) onLoad();
        if (substitute) return substitute;
        return LoadableFile::load(loader, kind);
    }
    std::function<void()> onLoad;
    // A bare pointer: the test that sets it keeps the reference that owns the item.
    MvPlug::SoundItem* substitute = nullptr;
};

struct Previews : LoadSaveTest::OpenEditor {
    Previews() : z(*plugin) {
        z.setBlockSize(Block);
        base = EngineTest::sineWave(220, 4410);
        bound = EngineTest::install(z, *base);
        matrix = MvLib::makeRef<WaveMatrix>();
        matrix->resize(2, 1);
        // In a grid of 2 by 1, index 1 is the cell at point (1, 0), the one selected below and
        // returned by cell().
        matrix->cells()[1].setWave(*base);
        {
            Zelvic::Lock lock(z);
            z.addWaveMatrix(matrix.get());
        }
        // A PreviewImpl is given nothing but the editor, so these selections decide which split,
        // slot or cell a test previews on.
        ui->performances.selectItem(bound.performance.get(), true);
        ui->slots.select(0, true);
        ui->groups.select(0, true);
        ui->splits.select(0, true);
        ui->matrices.selectItem(matrix.get(), true);
        ui->cells.select(CellPoint{1, 0}, true);
        // Subscribed last, so events raised by the setup stay out of the count and tests can
        // expect it to start at 0.
        events = ui->listen([this](const Event& e) {
            if (e.kind == 28) ++previewEvents;
        });
    }
    // Tests install runners that capture their own local variables and leave them in place; this
    // swap removes such a runner once those locals are gone.
    ~Previews() override { MvUi::FileSelector::setRunner(std::move(previousSelector)); }

    // Gives the live split, so a test that needs the saved value has to copy it before the preview
    // starts.
    Split& split() { return bound.group->splits().front(); }
    Cell& cell() { return matrix->cells()[1]; }
    std::u16string pathOf(const Wave& w) const { return w.path(); }
    std::u16string file(const std::string& name, double hz = 440) { return u16(wav(name, hz)); }

    // One block with a note on the first channel; the voices sounding after it.
    int playNote(std::uint8_t key = 60) {
        // The voices are counted after the block, so the result covers what the note started as
        // well as anything still sounding from earlier.
        z.sendNoteOn(0, key, 100);
        EngineTest::Render r(Block);
        r.block(z, Block);
        return EngineTest::activeVoices(z);
    }
    // Stops at the first active voice and gives null when all are silent. The answer is
    // unambiguous only while a single voice sounds, which is why the caller asserts a count of 1
    // first.
    const Wave* voiceWave() {
        for (Voice* v = z.voicesBegin(); v != z.activeVoiceEnd(); ++v)
            if (v->isActive()) return v->wave;
        return nullptr;
    }

    Zelvic& z;
    MvLib::SharedRef<Wave> base;
    EngineTest::Bound bound;
    MvLib::SharedRef<WaveMatrix> matrix;
    int previewEvents = 0;
    // Declared after the counter its listener changes, so it is destroyed before it.
    Notifier<const Event>::Subscription events;
    // Member initialisers run before the constructor's body, so no foreign runner is installed
    // from the setup on. The old one is kept for the destructor.
    MvUi::FileSelector::Runner previousSelector = MvUi::FileSelector::setRunner(nullptr);
};

}  // namespace

TEST_F(Previews, WavesInARowOnASplitThenCancelLeaveNoTrace) {
    // A copy by value, compared with the live split inside the load hook and again after the
    // cancel.
    const Split before = split();
    const std::size_t steps = ui->undoActions().size();
    auto p = MvLib::SharedRef<Previewer>::adopt(new PreviewImpl<Split>(*ui));
    EXPECT_EQ(previewEvents, 0);
    // The wave the next note should play: base in the first round, then the wave previewed in the
    // round before.
    const Wave* previous = base.get();
    int changes = 0;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        SCOPED_TRACE(name);
        // The note gives the preview a sounding voice to silence; without it the check for zero
        // voices in the hook would prove nothing.
        ASSERT_EQ(playNote(), 1);
        EXPECT_EQ(voiceWave(), previous);
        ProbeFile f(file(name));
        bool checked = false;
        f.onLoad = [&] {
            // Back at the saved value, the previous wave silent, before the next loads.
            EXPECT_TRUE(split() == before);
            EXPECT_EQ(EngineTest::activeVoices(z), 0);
            checked = true;
        };
        p->preview(f);
        // Catches a preview that skips the load, in which case the checks inside the hook would
        // not have run at all.
        EXPECT_TRUE(checked);
        EXPECT_EQ(pathOf(split().wave()), f.path);
        EXPECT_EQ(split().key, before.key) << "the key range stays";
        EXPECT_TRUE(ui->isKind28Pending());
        EXPECT_EQ(ui->depth(), 1) << "one group for the whole preview";
        // The count goes 1, 2, 3 over the three files, so going back to the saved value between
        // two of them must not raise an event of its own. The fourth comes with the reset below.
        EXPECT_EQ(previewEvents, ++changes);
        previous = &split().wave();
    }
    // Dropping the reference is what cancels: the previewer's end restores the split and closes
    // the group without leaving an undo entry.
    p.reset(nullptr);
    EXPECT_TRUE(split() == before);
    EXPECT_EQ(&split().wave(), base.get());
    EXPECT_EQ(ui->undoActions().size(), steps);
    EXPECT_FALSE(ui->isKind28Pending());
    EXPECT_EQ(previewEvents, 4) << "one per change and one more at the end";
}

TEST_F(Previews, AWaveLoadedForRealStaysOnTheSplitAsOneUndoStep) {
    const Split before = split();
    const std::size_t steps = ui->undoActions().size();
    const std::u16string a = file("a.wav");
    auto p = MvLib::SharedRef<Previewer>::adopt(new PreviewImpl<Split>(*ui));
    p->preview(LoadableFile(a));
    // Kept as an address, so the checks below can tell the same object from a second load of the
    // same file.
    const Wave* previewed = &split().wave();
    ui->loadFile(a);
    EXPECT_TRUE(asked.empty()) << "the previewed wave is taken without a question";
    // The two are base and the previewed wave. The assertion also guards the back() that follows.
    ASSERT_EQ(z.waves().size(), 2u);
    EXPECT_EQ(z.waves().back().get(), previewed) << "the scratch bank's wave joined the sampler";
    // After a real load the end of the preview must not restore the saved value; it leaves the
    // wave in place, and the whole change is one step to undo.
    p.reset(nullptr);
    EXPECT_EQ(&split().wave(), previewed);
    ASSERT_EQ(ui->undoActions().size(), steps + 1);
    ui->undo();
    EXPECT_TRUE(split() == before);
}

TEST_F(Previews, AProgramOnASlotIsUndoneByCancelAndSelectedAgain) {
    Program* savedProgram = bound.program.get();
    // Selected beforehand, so there is a selection for the preview to clear and for the cancel to
    // bring back.
    ui->programs.selectItem(savedProgram, true);
    const fs::path doc = programFile("Preview", {wav("p.wav")});
    auto p = MvLib::SharedRef<Previewer>::adopt(new PreviewImpl<ProgramSlot>(*ui));
    p->preview(LoadableFile(u16(doc)));
    Program* shown = bound.slot->program();
    ASSERT_NE(shown, savedProgram);
    EXPECT_EQ(shown->name, u"Preview");
    EXPECT_TRUE(ui->programs.empty()) << "the previewed program is in no list";
    EXPECT_TRUE(ui->isPreviewProgram(shown));
    EXPECT_TRUE(ui->isPreviewPerformance(bound.performance.get()));
    // Taken while the preview is still on, so the comparison below shows that cancelling neither
    // adds nor removes an undo entry.
    const std::size_t steps = ui->undoActions().size();
    p.reset(nullptr);
    EXPECT_EQ(bound.slot->program(), savedProgram);
    EXPECT_EQ(ui->programs.currentElement(), savedProgram);
    EXPECT_EQ(ui->undoActions().size(), steps);
}

TEST_F(Previews, AFileOfAnotherType) {
    const std::u16string a = file("a.wav");
    const std::u16string other = u16(programFile("Other", {wav("o.wav")}));
    // The split keeps the previous preview's item.
    {
        auto p = MvLib::SharedRef<Previewer>::adopt(new PreviewImpl<Split>(*ui));
        p->preview(LoadableFile(a));
        // A program can't go on a split, so this call leaves the wave from a.wav where it is and
        // raises no error.
        p->preview(LoadableFile(other));
        EXPECT_EQ(pathOf(split().wave()), a);
    }
    // The previewer went out of scope with the block, which restored the split even though its
    // last file was of the wrong type.
    EXPECT_EQ(&split().wave(), base.get());
    // A slot or cell shows its saved value.
    {
        auto p = MvLib::SharedRef<Previewer>::adopt(new PreviewImpl<ProgramSlot>(*ui));
        p->preview(LoadableFile(other));
        // Unlike the split above, the slot doesn't hold on to the program previewed before: a wave
        // file sends it back to the saved program.
        p->preview(LoadableFile(a));
        EXPECT_EQ(bound.slot->program(), bound.program.get());
    }
    {
        // Copied before the previewer exists, since cell() refers to the live cell that the
        // preview changes.
        const Cell saved = cell();
        auto p = MvLib::SharedRef<Previewer>::adopt(new PreviewImpl<Cell>(*ui));
        p->preview(LoadableFile(a));
        EXPECT_EQ(pathOf(cell().wave()), a);
        p->preview(LoadableFile(other));
        EXPECT_TRUE(cell() == saved);
    }
}

TEST_F(Previews, PreviewItemsOnlyInsideThePreviewGroup) {
    const std::u16string a = file("a.wav");
    auto p = MvLib::SharedRef<Previewer>::adopt(new PreviewImpl<Cell>(*ui));
    p->preview(LoadableFile(a));
    const Wave* w = &cell().wave();
    // A program whose split plays the matrix.
    auto program = MvLib::makeRef<Program>(u"M");
    auto group = MvLib::makeRef<Group>();
    // Closes the chain the queries have to follow: the previewed wave is in a matrix cell, the
    // matrix on this split, the split in a group of the program.
    group->splits().front().setWaveMatrix(*matrix);
    program->addGroup(group.get());
    EXPECT_TRUE(ui->isPreviewWave(w));
    // The wave that stands for no wave must not count as a preview, or empty splits and cells
    // would be reported too.
    EXPECT_FALSE(ui->isPreviewWave(&Wave::none()));
    EXPECT_FALSE(ui->isPreviewWave(base.get()));
    EXPECT_TRUE(ui->isPreviewWaveMatrix(matrix.get()));
    EXPECT_TRUE(ui->isPreviewProgram(program.get()));
    // Its split plays base, which is no preview, so a preview running elsewhere in the editor
    // doesn't mark it.
    EXPECT_FALSE(ui->isPreviewProgram(bound.program.get()));
    EXPECT_TRUE(ui->hasPreviewItems(ui->scratchBank));
    EXPECT_FALSE(ui->hasPreviewItems(z)) << "the sampler's waves are its own";
    p.reset(nullptr);
    // The wave outlives its preview in the scratch bank, so being in that bank is not enough to
    // count as previewed. The assertion also guards front() below.
    ASSERT_FALSE(ui->scratchBank.waves().empty()) << "still loaded, no longer previewed";
    EXPECT_FALSE(ui->isPreviewWave(ui->scratchBank.waves().front().get()));
    EXPECT_FALSE(ui->isPreviewWaveMatrix(matrix.get()));
    EXPECT_FALSE(ui->hasPreviewItems(ui->scratchBank));
}

TEST_F(Previews, AWaveFileThatLoadsAsSomethingElseIsRefused) {
    const Split before = split();
    auto other = MvLib::makeRef<Program>(u"not a wave");
    ProbeFile f(file("a.wav"));
    // The path ends in .wav but the load hands back a program, so the mismatch shows up only after
    // loading.
    f.substitute = other.get();
    auto p = MvLib::SharedRef<Previewer>::adopt(new PreviewImpl<Split>(*ui));
    // A preview that works comes first, so the failing one has a changed split to take back.
    p->preview(LoadableFile(file("b.wav")));
    try {
        p->preview(f);
        // FAIL() records the failure and returns from the test; it throws nothing, so the catch
        // below doesn't see it.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not load " + LoadSaveTest::u8(f.path));
    }
    EXPECT_TRUE(split() == before) << "the saved value is back";
    // A dialog's preview reports a failure once and goes on.
    PluginUi::PreviewWave<Split> callbacks(*ui);
    MvUi::FileSelector dialog;
    dialog.preview = 1;
    const std::u16string missing = u16(tmp / "missing.wav");
    // The previewer throws on a failed load, but the callback has to turn that into one warning,
    // because no exception may reach the dialog.
    callbacks.selectionChanged(&dialog, missing.c_str());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, u"Warning");
    EXPECT_NE(asked[0].text.find(u"missing.wav"), std::u16string::npos) << LoadSaveTest::u8(asked[0].text);
}

// Run under the thread checker too.
using PreviewThreads = Previews;

// The alias gives the threaded tests a suite name of their own to filter by, while the fixture
// stays the same. The one assertion checks the final value; unlocked writes are for the thread
// checker to report.
TEST_F(PreviewThreads, EveryWriteHappensUnderTheEngineMutex) {
    std::atomic<bool> done{false};
    std::thread audio([&] {
        EngineTest::Render r(Block);
        // Keeps the renderer from collecting samples that nobody reads here.
        r.record = false;
        std::uint8_t key = 40;
        while (!done.load()) {
            // As a host's process call: the whole block under the engine mutex.
            Zelvic::Lock lock(z);
            z.sendNoteOn(0, key, 100);
            // Steps through keys 40 to 80 and wraps, 79, 80, 40, so new notes keep arriving while
            // the split and the cell change.
            key = std::uint8_t(key == 80 ? 40 : key + 1);
            r.block(z, Block);
        }
    });
    const std::u16string files[] = {file("a.wav"), file("b.wav", 660), file("c.wav", 880)};
    for (int round = 0; round < 3; ++round) {
        // Both previewers are open at once and end with each round, the cell's first since locals
        // are destroyed in reverse order. Restoring therefore happens three times while audio
        // runs, besides the 18 previews.
        auto p = MvLib::SharedRef<Previewer>::adopt(new PreviewImpl<Split>(*ui));
        auto c = MvLib::SharedRef<Previewer>::adopt(new PreviewImpl<Cell>(*ui));
        for (const auto& f : files) {
            p->preview(LoadableFile(f));
            c->preview(LoadableFile(f));
        }
    }
    // Set after the last round has closed its previewers, so their restores overlap with rendering
    // as well.
    done = true;
    audio.join();
    EXPECT_EQ(&split().wave(), base.get());
}

// ---- Callbacks ----------------------------------------------------------------

TEST_F(Previews, PlayAnswersForWavesOnlyAndPositionEnds) {
    PluginUi::PlayWave play(*ui);
    const std::u16string text = u16(tmp / "notes.txt");
    MvTest::writeFile(tmp / "notes.txt", "hello");
    // A file that is no wave and a file that doesn't exist both give the handle -1, without a
    // message: moving through a file list must not raise warnings.
    EXPECT_EQ(play.startPlaying(nullptr, text.c_str()), -1);
    EXPECT_EQ(play.startPlaying(nullptr, u16(tmp / "gone.wav").c_str()), -1);
    EXPECT_EQ(play.playbackPosition(nullptr, -1), -1.0);
    EXPECT_TRUE(asked.empty()) << "nothing reported";

    const std::u16string a = file("a.wav");  // 441 frames
    ASSERT_EQ(play.startPlaying(nullptr, a.c_str()), 1);
    EXPECT_TRUE(ui->playVoice.isActive());
    // No block has been rendered since the start, so the position is still exactly 0.
    EXPECT_EQ(play.playbackPosition(nullptr, 1), 0.0);
    EngineTest::Render r(64);
    r.block(z, 64);
    const double early = play.playbackPosition(nullptr, 1);
    EXPECT_GT(early, 0.0);
    EXPECT_LT(early, 1.0);
    // Forty blocks of 64 are 2560 frames, far more than the 441 in the file. The limit keeps a
    // voice that fails to end from hanging the test.
    for (int i = 0; i < 40 && ui->playVoice.isActive(); ++i) r.block(z, 64);
    EXPECT_LT(play.playbackPosition(nullptr, 1), 0.0) << "ended";

    // A wave of no frames has ended, whatever the voice does.
    ASSERT_EQ(play.startPlaying(nullptr, a.c_str()), 1);
    // Swaps the wave under a voice that has just started, so the answer has to come from the frame
    // count and not from the voice.
    play.wave = EngineTest::waveOf({});
    EXPECT_EQ(play.playbackPosition(nullptr, 1), -1.0);
    ui->stopAudition();
}

TEST_F(Previews, ThePreviewBoxIsReadAtEachSelection) {
    const std::u16string a = file("a.wav"), b = file("b.wav"), c = file("c.wav");
    PluginUi::PreviewWave<Split> callbacks(*ui);
    MvUi::FileSelector dialog;
    dialog.preview = 1;
    callbacks.selectionChanged(&dialog, a.c_str());
    EXPECT_EQ(pathOf(split().wave()), a);
    dialog.preview = 0;  // the box alone changes nothing
    EXPECT_EQ(pathOf(split().wave()), a);
    // The cleared box takes effect here: this selection ends the running preview and starts none
    // for b.wav.
    callbacks.selectionChanged(&dialog, b.c_str());
    EXPECT_EQ(&split().wave(), base.get()) << "ended at the next selection";
    EXPECT_FALSE(callbacks.previewer);
    dialog.preview = 1;
    callbacks.selectionChanged(&dialog, c.c_str());
    EXPECT_EQ(pathOf(split().wave()), c);
    callbacks.selectionChanged(&dialog, nullptr);
    EXPECT_EQ(&split().wave(), base.get()) << "nothing selected";

    // Accepted with the box cleared: the first choice is still put in.
    dialog.preview = 0;
    dialog.results = {b, c};
    // Accepting puts in results[0], so b.wav shows and c.wav doesn't, whatever the box says.
    callbacks.finished(&dialog, true);
    EXPECT_EQ(pathOf(split().wave()), b);
    // finished() leaves the previewer open, so that a command can still load the file for real;
    // here the test has to end it itself.
    callbacks.previewer.reset(nullptr);
    // Cancelled: nothing.
    callbacks.finished(&dialog, false);
    EXPECT_EQ(&split().wave(), base.get());
}

TEST_F(Previews, TheProgramDialogPreviewsOnTheCurrentSlot) {
    const std::u16string doc = u16(programFile("Preview", {wav("p.wav")}));
    PluginUi::PreviewProgram callbacks(*ui);
    MvUi::FileSelector dialog;
    dialog.preview = 1;
    callbacks.selectionChanged(&dialog, doc.c_str());
    EXPECT_EQ(bound.slot->program()->name, u"Preview");
    // The temporary string lives until the end of this statement, long enough for the callback to
    // read the path.
    callbacks.selectionChanged(&dialog, file("w.wav").c_str());
    EXPECT_EQ(bound.slot->program(), bound.program.get()) << "a wave is no program";
    dialog.preview = 0;
    callbacks.selectionChanged(&dialog, doc.c_str());
    EXPECT_EQ(bound.slot->program(), bound.program.get());
    EXPECT_FALSE(callbacks.previewer);
}

// ---- Commands ---------------------------------------------------------------------

namespace {
// The dialog as a script: each selection as the dialog makes it, then the choice.
struct ScriptedDialog {
    std::vector<std::u16string> select;
    std::vector<std::u16string> choose;
    // The value -1 leaves a box as the dialog was opened with it; 0 or 1 sets it.
    int previewBox = -1, autoPlayBox = -1;  // clicked to this state before the choice
    // What the dialog was opened with.
    std::u16string title;
    std::uint32_t controls = 0;
    // They start at -1, a value neither state of a box has, so a dialog that was not opened can't
    // pass for one opened with 0.
    int multiple = -1, preview = -1, autoPlay = -1;
    std::size_t filters = 0;
    std::vector<intptr_t> played;

    // The runner captures this object by pointer, so the script has to stay alive and in place for
    // as long as commands may open the selector.
    MvUi::FileSelector::Runner runner() {
        return [this](MvUi::FileSelector& s, MvUi::Frame*, MvUi::FileSelectCallbacks* cb) {
            title = s.title;
            controls = s.customControls;
            multiple = s.multiple;
            preview = s.preview;
            autoPlay = s.autoPlay;
            filters = s.filters.size();
            intptr_t handle = -1;
            for (const auto& p : select) {
                // The previous audition is stopped before the new selection is reported, and a new
                // one starts only after it. At most one handle is open at a time.
                if (handle != -1) cb->stopPlaying(&s, handle);
                handle = -1;
                cb->selectionChanged(&s, p.c_str());
                if (s.autoPlay) played.push_back(handle = cb->startPlaying(&s, p.c_str()));
            }
            if (handle != -1) cb->stopPlaying(&s, handle);
            // Changed after the last selection, so the selections still run with the boxes as
            // opened, while the command finds the new states when the dialog returns.
            if (previewBox >= 0) s.preview = std::uint8_t(previewBox);
            if (autoPlayBox >= 0) s.autoPlay = std::uint8_t(autoPlayBox);
            // Filled in before finished(), which reads the first result when the dialog is
            // accepted.
            s.results.insert(s.results.end(), choose.begin(), choose.end());
            const bool ok = !choose.empty();
            cb->finished(&s, ok);
            return ok;
        };
    }
};
}  // namespace

TEST_F(Previews, LoadWaveIntoASplitOrCellKeepsThePreviewedWave) {
    struct Row {
        const char* what;
        std::function<void(PluginUi&)> command;
        std::function<const Wave*(Previews&)> shown;
        std::size_t filters;
    };
    const std::size_t waveTypes = FileTypes::waves.size();
    // A split accepts matrix files as well as waves, so its dialog lists both groups of types; a
    // cell takes waves only.
    for (const Row& r : {Row{"split", [](PluginUi& u) { u.loadWaveIntoSplit(); },
                             [](Previews& t) -> const Wave* { return &t.split().wave(); },
                             waveTypes + FileTypes::waveMatrices.size()},
                         Row{"cell", [](PluginUi& u) { u.loadWaveIntoCell(); },
                             [](Previews& t) -> const Wave* { return &t.cell().wave(); }, waveTypes}}) {
        SCOPED_TRACE(r.what);
        const Wave* before = r.shown(*this);
        const std::size_t steps = ui->cursor();
        // Set anew for each row, because the command stores the boxes as the dialog left them and
        // the first row ends with both flipped.
        z.settings().previewWaves = true;
        z.settings().autoplayWaves = false;
        // The row's name goes into the file names, so the cell row doesn't meet a path the split
        // row has already loaded.
        const std::u16string a = file(std::string(r.what) + "-a.wav"),
                             b = file(std::string(r.what) + "-b.wav");
        ScriptedDialog d;
        d.select = {a, b};
        d.choose = {b};
        d.previewBox = 0;
        d.autoPlayBox = 1;
        MvUi::FileSelector::setRunner(d.runner());
        r.command(*ui);
        EXPECT_EQ(d.title, u"Load wave");
        EXPECT_EQ(d.controls, 3u);
        EXPECT_EQ(d.preview, 1);
        EXPECT_EQ(d.autoPlay, 0);
        EXPECT_EQ(d.filters, r.filters);
        EXPECT_TRUE(asked.empty()) << "the previewed wave is loaded without a question";
        const Wave* shown = r.shown(*this);
        ASSERT_EQ(pathOf(*shown), b);
        // The newest wave of the sampler is the very object on show, so choosing the file took
        // over the preview and didn't add a second copy.
        EXPECT_EQ(z.waves().back().get(), shown);
        EXPECT_FALSE(ui->isKind28Pending());
        ASSERT_EQ(ui->cursor(), steps + 1);
        // The boxes as left are where the next dialog starts.
        EXPECT_FALSE(z.settings().previewWaves);
        EXPECT_TRUE(z.settings().autoplayWaves);
        ScriptedDialog next;
        MvUi::FileSelector::setRunner(next.runner());
        // This dialog selects and chooses nothing, so it is a plain cancel that shows which states
        // the boxes were opened with.
        r.command(*ui);
        EXPECT_EQ(next.preview, 0);
        EXPECT_EQ(next.autoPlay, 1);
        EXPECT_EQ(r.shown(*this), shown) << "cancelled: nothing changes";
        EXPECT_EQ(ui->cursor(), steps + 1);
        // Besides checking the undo, this gives the next row an unchanged split and cell to start
        // from.
        ui->undo();
        EXPECT_EQ(r.shown(*this), before);
    }
}

TEST_F(Previews, ReplaceWaveCyclesTheChosenFiles) {
    // Three more waves, one split each.
    std::vector<MvLib::SharedRef<Wave>> old;
    {
        Zelvic::Lock lock(z);
        for (int i = 0; i < 3; ++i) {
            old.push_back(EngineTest::sineWave(300 + 100 * i, 441));
            z.addWave(old.back().get());
            // Keys 70, 71 and 72 identify the splits later, when their waves have been replaced.
            bound.group->addWaveSplit(*old.back(), std::int8_t(70 + i));
        }
    }
    // Searches by key, which the replacement leaves alone. A missing split gives Wave::none(), so
    // the comparison fails instead of reading a stale entry.
    auto waveAt = [&](std::int8_t key) -> const Wave& {
        for (const Split& s : bound.group->splits())
            if (s.key == key) return s.wave();
        return Wave::none();
    };
    ui->waves.clear();
    // Passing false adds to the selection instead of replacing it, so all three waves end up
    // selected after the clear.
    for (auto& w : old) ui->waves.selectItem(w.get(), false);
    const std::size_t steps = ui->undoActions().size();
    const std::u16string f1 = file("f1.wav", 500), f2 = file("f2.wav", 600);
    ScriptedDialog d;
    // Two files for three waves: the first gets f1, the second f2, and the third starts over with
    // f1.
    d.choose = {f1, f2};
    MvUi::FileSelector::setRunner(d.runner());
    ui->replaceWaves();
    EXPECT_EQ(d.title, u"Replace wave");
    EXPECT_EQ(d.controls, 1u) << "audition only";
    EXPECT_EQ(d.multiple, 1);
    EXPECT_EQ(pathOf(waveAt(70)), f1);
    EXPECT_EQ(pathOf(waveAt(71)), f2);
    EXPECT_EQ(pathOf(waveAt(72)), f1);
    // One shared object, not merely an equal path: a file used twice is loaded once.
    EXPECT_EQ(&waveAt(70), &waveAt(72));
    ASSERT_EQ(ui->undoActions().size(), steps + 1);
    ui->undo();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(&waveAt(std::int8_t(70 + i)), old[std::size_t(i)].get());

    ui->waves.clear();
    ui->waves.selectItem(old[0].get(), true);
    ScriptedDialog single;
    MvUi::FileSelector::setRunner(single.runner());
    ui->replaceWaves();
    // With a single wave selected there is nothing to cycle through, so the dialog lets the user
    // choose just one file.
    EXPECT_EQ(single.multiple, 0);
    EXPECT_EQ(ui->undoActions().size(), steps + 1) << "cancelled";
}

// ---- Heard ------------------------------------------------------------------------

TEST_F(PreviewThreads, ALoadStopsTheAuditionOfAWaveAlreadyInTheBank) {
    const fs::path longTone = tmp / "long.wav";
    // Ten seconds, so the tone can't run out by itself and make the last check pass without the
    // load having stopped it.
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", longTone.string(), "synth", "10", "sine", "440"});
    std::atomic<bool> done{false};
    std::thread audio([&] {
        EngineTest::Render r(Block);
        r.record = false;
        while (!done.load()) {
            {
                Zelvic::Lock lock(z);
                r.block(z, Block);
            }
            std::this_thread::yield();
        }
    });
    // The wave row's play button on a wave of the bank itself.
    const auto loaded = ui->loadWaveFiles({u16(longTone)});
    ASSERT_EQ(loaded.size(), 1u);
    ui->playWave(loaded[0].get(), 0, -1);
    // The audio thread advances this voice under the lock, so reading its state takes the same
    // lock.
    auto sounding = [&] {
        Zelvic::Lock lock(z);
        return ui->playVoice.isActive();
    };
    EXPECT_TRUE(sounding());
    // Nothing was loaded for a preview only: the scratch bank is empty.
    ASSERT_TRUE(ui->scratchBank.isEmpty());
    // The audition must stop on this load even though the playing wave belongs to the sampler's
    // own bank and stays there.
    EXPECT_EQ(ui->loadWaveFiles({file("other.wav")}).size(), 1u);
    EXPECT_FALSE(sounding());
    done = true;
    audio.join();
}

TEST_F(PreviewThreads, AutoPlayIsHeardWhileTheDialogIsOpenAndStopsWithIt) {
    const fs::path tone = tmp / "tone.wav";
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", tone.string(), "synth", "0.3", "sine", "440",
                 "vol", "0.5"});
    // A long one for the early close, so that it still sounds when the close comes.
    const fs::path longTone = tmp / "long.wav";
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", longTone.string(), "synth", "10", "sine", "440",
                 "vol", "0.5"});
    std::u16string path = u16(tone);
    std::atomic<bool> done{false};
    // The length of the recording so far, published after each block. The test thread uses it as a
    // clock whose readings are also indexes into heard.
    std::atomic<std::size_t> frames{0};
    std::vector<float> heard;
    std::thread audio([&] {
        EngineTest::Render r(Block);
        while (!done.load()) {
            {
                Zelvic::Lock lock(z);
                r.block(z, Block);
                frames.store(r.left.size());
            }
            std::this_thread::yield();  // the mutex is not fair: let the editor in
        }
        // Handed over after the loop; the test reads it only after join(), so it needs no lock.
        heard = std::move(r.left);
    });
    // The dialog's timer polls until the end, or the dialog closes early.
    double closeAt = 2.0;
    bool soundingAtClose = false;
    std::size_t started = 0, ended = 0;
    MvUi::FileSelector::setRunner([&](MvUi::FileSelector& s, MvUi::Frame*, MvUi::FileSelectCallbacks* cb) {
        cb->selectionChanged(&s, path.c_str());
        EXPECT_EQ(s.autoPlay, 1);
        // Read before the start, and ended is read after the stop, so the whole audition falls
        // between the two marks.
        started = frames.load();
        const intptr_t h = cb->startPlaying(&s, path.c_str());
        EXPECT_EQ(h, 1);
        // A negative position means the voice has ended; otherwise the loop leaves once closeAt is
        // reached.
        for (double p = 0; p >= 0 && p < closeAt; p = cb->playbackPosition(&s, h)) std::this_thread::yield();
        {
            Zelvic::Lock lock(z);
            soundingAtClose = ui->playVoice.isActive();
        }
        cb->stopPlaying(&s, h);
        {
            Zelvic::Lock lock(z);
            EXPECT_FALSE(ui->playVoice.isActive()) << "closing stops it";
        }
        ended = frames.load();
        cb->finished(&s, false);
        return false;
    });
    z.settings().autoplayWaves = true;
    ui->loadWaveIntoSplit();
    // The second run overwrites both marks, so those of the first are set aside here.
    const std::size_t firstStart = started, firstEnd = ended;
    // A twentieth of ten seconds is half a second, or 22050 frames at 44100 Hz.
    closeAt = 0.05;
    path = u16(longTone);
    ui->loadWaveIntoSplit();
    // Allows one block past the close and then waits for eight more, so the recording holds a
    // stretch in which leftover sound would show.
    const std::size_t quiet = frames.load() + Block;
    while (frames.load() < quiet + 8 * Block) std::this_thread::yield();
    done = true;
    audio.join();

    // The frames that sound between two marks.
    auto sounding = [&](std::size_t from, std::size_t to) {
        // Starting from the opposite ends makes silence come out empty: from 0 to 100 with nothing
        // heard, first stays 100 and last 0, and the larger of the two gives the range 100 to 100.
        // Only the edges are trimmed, so zero crossings inside the tone remain.
        std::size_t first = to, last = from;
        for (std::size_t i = from; i < to; ++i)
            if (std::fabs(heard[i]) > 1e-4f) {
                first = std::min(first, i);
                last = i + 1;
            }
        return std::vector<float>(heard.begin() + std::ptrdiff_t(first),
                                  heard.begin() + std::ptrdiff_t(std::max(first, last)));
    };
    // Makes sure the recording reaches past the close before its tail is judged silent.
    ASSERT_LE(quiet, heard.size());
    const std::vector<float> whole = sounding(firstStart, firstEnd);
    float loudest = 0;
    for (float x : whole) loudest = std::max(loudest, std::fabs(x));
    EXPECT_GT(loudest, 0.1f);
    EXPECT_NEAR(MvTest::peakFrequency(whole, 44100), 440.0, 2.0);
    // As long as the file.
    EXPECT_NEAR(double(whole.size()), 0.3 * 44100, 64);
    // Closed early: cut short, and silent from the close on.
    const std::vector<float> cut = sounding(started, ended);
    EXPECT_TRUE(soundingAtClose);
    // That is 22050 frames less a tolerance of 64. Polling can only notice the position late, so
    // the cut may be longer, and the next check merely keeps it below the full 441000.
    EXPECT_GT(cut.size(), std::size_t(0.05 * 10 * 44100) - 64);
    EXPECT_LT(cut.size(), std::size_t(10 * 44100));
    EXPECT_TRUE(sounding(ended, heard.size()).empty());
}

TEST_F(Previews, TheLocateDialogAuditionsWaves) {
    const std::u16string a = file("found.wav");
    int played = 0;
    // The runner is shared by later tests and this one captures locals, so the previous one is
    // kept and put back at the end.
    FileDialogRunner before =
        setFileDialogRunner([&](const FileDialogRequest& r) -> std::optional<std::u16string> {
            EXPECT_TRUE(r.customControls & FileDialogRequest::kPlayControls);
            if (!r.callbacks) return std::nullopt;
            if (r.callbacks->startPlaying(nullptr, a.c_str()) == 1 && ui->playVoice.isActive()) ++played;
            // No audio thread runs in this test, so the block is rendered right here while the
            // dialog counts as open.
            EngineTest::Render out(Block);
            out.block(z, Block);
            float loudest = 0;
            for (float x : out.left) loudest = std::max(loudest, std::fabs(x));
            EXPECT_GT(loudest, 0.05f);
            ui->stopAudition();
            return a;
        });
    UiFindMissing find(ui.get());
    // The folder doesn't exist but the file name matches the one found. locate() takes the string
    // by reference and replaces it with the path the dialog returns.
    std::u16string missing = u16(tmp / "elsewhere" / "found.wav");
    EXPECT_TRUE(find.locate(missing));
    EXPECT_EQ(missing, a);
    EXPECT_EQ(played, 1);
    setFileDialogRunner(std::move(before));
}
