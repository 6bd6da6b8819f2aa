// The wave menu's "Layout Slices" and "Save Wave As" over sox-made waves: the
// key range the layout takes with and without the window, and which programs
// and matrices a save under a new path marks.
#include <gtest/gtest.h>

#include "zelvic/ui/panes/sample/SampleEditor.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

struct WaveFileTest : OpenEditor {
    std::vector<std::u16string> titles;
    std::deque<std::u16string> choices;  // empty: cancel
    // The runner is global to all file selectors, so the one in place before the test is kept
    // here.
    MvUi::FileSelector::Runner previousSelector;

    WaveFileTest() {
        // setRunner returns the runner it replaces. The new one answers from choices instead of
        // opening a dialog, and reports true only when it has put a path into the results.
        previousSelector = MvUi::FileSelector::setRunner(
            [this](MvUi::FileSelector& s, MvUi::Frame*, MvUi::FileSelectCallbacks*) {
                titles.push_back(s.title);
                if (choices.empty()) return false;
                const std::u16string path = choices.front();
                choices.pop_front();
                // An empty entry is used up but counts as a cancel, so a test can queue one
                // between real paths.
                if (!path.empty()) s.results.push_back(path);
                return !path.empty();
            });
    }
    // The runner captures this fixture, so leaving it installed would let a later dialog reach a
    // destroyed object.
    ~WaveFileTest() override { MvUi::FileSelector::setRunner(std::move(previousSelector)); }

    void choose(int tag) { ui->chooseMenuEntry(*ui->waveMenu, tag); }

    // Gives null unless exactly one wave was loaded, so callers assert on the result before using
    // it.
    MvPlug::Wave* load(const std::string& name, double hz = 440) {
        const auto loaded = ui->loadWaveFiles({u16(wav(name, hz))});
        return loaded.size() == 1 ? loaded[0].get() : nullptr;
    }
    Program* addProgram(const std::u16string& name, MvPlug::Wave& wave) {
        auto program = MvLib::makeRef<Program>(name);
        auto group = MvLib::makeRef<Group>();
        group->addWaveSplit(wave, 60);
        program->addGroup(group.get());
        // The program is complete before the lock is taken, which is then held just for adding it.
        Zelvic::Lock lock(*plugin);
        plugin->addProgram(program.get());
        return program.get();
    }
    WaveMatrix* addMatrix(const std::u16string& name, MvPlug::Wave& wave) {
        auto m = MvLib::makeRef<WaveMatrix>(name);
        // The columns come first, so that the cell set next exists.
        m->setColumnCount(2);
        m->cell(1, 0).setWave(wave);
        Zelvic::Lock lock(*plugin);
        plugin->addWaveMatrix(m.get());
        return m.get();
    }
};

}  // namespace

TEST_F(WaveFileTest, LayoutSlicesTakesThePanesKeysOpenAndTheSettingsClosed) {
    MvPlug::Wave* wave = load("loop.wav");
    ASSERT_NE(wave, nullptr);
    for (std::uint32_t i = 0; i < 4; ++i)
        wave->loops.emplace_back("s", i * 100, i * 100 + 100, MvPlug::Loop::Slice);
    ui->waves.selectItem(wave, true);
    ASSERT_EQ(ui->currentWave, wave);
    Program& program = *ui->currentProgram;
    ASSERT_TRUE(program.isNotNone());
    // The settings start at 40 and the pane at 60, so the first key of a layout tells which range
    // was used.
    plugin->settings().autoMapLowKey = 40;
    plugin->settings().autoMapHighKey = 90;
    SampleEditor* pane = sampleEditorOf(*ui);
    ASSERT_NE(pane, nullptr);
    pane->control(SampleEditor::kLowKey)->setValue(60);
    pane->control(SampleEditor::kHighKey)->setValue(72);

    struct Case {
        bool open;
        int firstKey;
    };
    // Open comes first, because the second case closes the window for good.
    for (const Case c : {Case{true, 60}, Case{false, 40}}) {
        SCOPED_TRACE(c.open ? "open" : "closed");
        if (!c.open) {
            ui->close();
            ASSERT_EQ(sampleEditorOf(*ui), nullptr) << "no pane outlives its window";
        }
        const std::size_t groups = program.groups().size(), steps = ui->cursor();
        // Tag 13 is the menu's "Layout Slices".
        choose(13);
        ASSERT_EQ(program.groups().size(), groups + 1);
        const Group& laid = *program.groups().back();
        ASSERT_EQ(laid.splits().size(), 4u);
        // Four slices take four neighbouring keys: 60 to 63 with the window open, 40 to 43 with it
        // closed.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(int(laid.splits()[i].key), c.firstKey + int(i)) << i;
        EXPECT_EQ(ui->cursor(), steps + 1);
        // Undone, so that the next layout starts afresh rather than laying
        // out this group again.
        ui->undo();
        EXPECT_EQ(program.groups().size(), groups);
    }
}

TEST_F(WaveFileTest, SaveWaveAsMarksWhatUsesTheWaveOnlyUnderANewPath) {
    MvPlug::Wave* wave = load("take.wav", 300);
    MvPlug::Wave* other = load("other.wav", 500);
    ASSERT_TRUE(wave && other);
    Program* user = addProgram(u"User", *wave);
    Program* bystander = addProgram(u"Bystander", *other);
    WaveMatrix* cells = addMatrix(u"Cells", *wave);
    WaveMatrix* apart = addMatrix(u"Apart", *other);
    ui->waves.selectItem(wave, true);
    ASSERT_EQ(ui->currentWave, wave);
    // Counts wave info events about this wave alone, so that loading or selecting something else
    // cannot disturb the numbers.
    int infoEvents = 0;
    auto events = ui->listen([&](const Event& e) {
        if (e.kind == int(Edit::WaveInfo) && e.subject == wave) ++infoEvents;
    });
    // Marked: touched since the last look (a document never saved reads as
    // modified whatever happens).
    const MvLib::ModCounted* const items[] = {user, bystander, cells, apart};
    std::vector<int> counts;
    // One digit per item in the order of items: "1010" means that user and cells were touched
    // while bystander and apart were not.
    const auto marks = [&] {
        std::string s;
        for (std::size_t i = 0; i < counts.size(); ++i) s += items[i]->modCount() != counts[i] ? '1' : '0';
        return s;
    };
    // Takes a new baseline before each case; otherwise the marks of the first save would show
    // again in the later ones.
    const auto look = [&] {
        counts.clear();
        for (const auto* item : items) counts.push_back(item->modCount());
    };

    struct Case {
        const char* what;
        fs::path target;
        bool saved;
        const char* marked;  // user, bystander, cells, apart
    };
    MvTest::writeFile(tmp / "plain", std::string("x"));
    // The order matters. The first row makes copy.wav the wave's path, which turns the same target
    // in the second row into a save in place; the last two must leave that path alone.
    const Case cases[] = {
        {"a new path", tmp / "copy.wav", true, "1010"},
        {"its own path again", tmp / "copy.wav", true, "0000"},
        {"a cancelled dialog", fs::path(), false, "0000"},
        // A folder cannot be made under a regular file.
        {"a failed save", tmp / "plain" / "lost.wav", false, "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        look();
        const int before = infoEvents;
        const std::size_t warnings = asked.size();
        titles.clear();
        // The empty target of the cancelled case becomes an empty string, which the runner takes
        // as a cancel.
        choices.push_back(c.target.empty() ? std::u16string() : u16(c.target));
        choose(2);
        ASSERT_EQ(titles, std::vector<std::u16string>{u"Save wave"}) << "always asks, saved or not";
        EXPECT_EQ(marks(), c.marked);
        // Saving in place still sends the event, although it marks no program or matrix.
        EXPECT_EQ(infoEvents, before + (c.saved ? 1 : 0));
        EXPECT_EQ(asked.size(), warnings + (c.what == std::string("a failed save") ? 1 : 0));
        EXPECT_EQ(u8(wave->path()), (tmp / "copy.wav").string()) << "the wave keeps its last good path";
    }
    // What was written is the wave: sox reads the same frames back.
    const MvTest::RunResult frames = MvTest::run({"soxi", "-s", (tmp / "copy.wav").string()});
    // Checked before parsing, since std::stoul throws on output that holds no number.
    ASSERT_EQ(frames.status, 0) << frames.err;
    EXPECT_EQ(std::stoul(frames.out), wave->samples.frames);
}
