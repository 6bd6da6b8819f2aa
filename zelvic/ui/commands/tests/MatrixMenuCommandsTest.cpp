// The wave matrix menu's file commands over an open editor.
#include <gtest/gtest.h>

#include "mvui/platform/Tooltip.h"
#include "zelvic/ui/commands/CommandMenus.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

// Drives the matrix menu's entries by tag while a scripted runner stands in for the file selector.
// Each opening records its title and takes the next entry of choices as its result; with no entry
// left, or an empty one, it reports a cancel. The tests then check the written files, the plugin's
// matrix list, the undo cursor and the messages shown. The runner captures the fixture, so the
// destructor has to put the previous one back.
struct MatrixMenuTest : OpenEditor {
    std::vector<std::u16string> titles;
    std::deque<std::vector<std::u16string>> choices;
    MvUi::FileSelector::Runner previousSelector;

    MatrixMenuTest() {
        previousSelector = MvUi::FileSelector::setRunner(
            [this](MvUi::FileSelector& s, MvUi::Frame*, MvUi::FileSelectCallbacks*) {
                titles.push_back(s.title);
                if (choices.empty()) return false;
                s.results = choices.front();
                choices.pop_front();
                return !s.results.empty();
            });
    }
    ~MatrixMenuTest() override { MvUi::FileSelector::setRunner(std::move(previousSelector)); }

    // The local reference ends on return, so the bare pointer handed back stays valid only as long
    // as the plugin's list holds the matrix.
    WaveMatrix* addMatrix(const std::u16string& name) {
        auto m = MvLib::makeRef<WaveMatrix>(name);
        Zelvic::Lock lock(*plugin);
        plugin->addWaveMatrix(m.get());
        return m.get();
    }
    void choose(int tag) { ui->chooseMenuEntry(*ui->matrixMenu, tag); }
};

}  // namespace

TEST_F(MatrixMenuTest, SaveTriesAMissingFolderAndANeverSavedMatrixAsks) {
    WaveMatrix* m = addMatrix(u"Pads");
    ui->matrices.selectItem(m, true);
    ASSERT_EQ(ui->currentMatrix, m);
    choose(1);
    ASSERT_EQ(titles, std::vector<std::u16string>{u"Save wave matrix"});

    // A plain file sits where the path needs a folder, so that folder can't be created. The save
    // has to end in a warning, with no second selector opened.
    MvTest::writeFile(tmp / "plain", std::string("x"));
    m->setPath(u16(tmp / "plain" / "Pads.zvmatrix"));
    choose(1);
    EXPECT_EQ(titles.size(), 1u);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().title, u"Warning");

    const fs::path file = tmp / "Pads.zvmatrix";
    // The matrix already has a path by now, yet tag 2 asks again and the chosen file becomes its
    // new path.
    choices.push_back({u16(file)});
    choose(2);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(m->path(), u16(file));
}

TEST_F(MatrixMenuTest, ThreeChosenFilesLoadInOneStep) {
    std::vector<std::u16string> files;
    for (const char16_t* name : {u"A", u"B", u"C"}) {
        auto m = MvLib::makeRef<WaveMatrix>(name);
        files.push_back(u16(tmp / (u8(name) + ".zvmatrix")));
        ui->saveWaveMatrixFile(files.back(), false, false, m.get());
    }
    // Counted after the saves: A, B and C were written from local references and not added to the
    // plugin, so the three extra matrices can only come from the files.
    const std::size_t before = plugin->waveMatrices().size();
    const std::size_t steps = ui->cursor();
    choices.push_back(files);
    choose(0);
    EXPECT_EQ(titles.back(), u"Load wave matrix");
    EXPECT_EQ(plugin->waveMatrices().size(), before + 3);
    EXPECT_EQ(ui->cursor(), steps + 1);
    ui->undo();
    EXPECT_EQ(plugin->waveMatrices().size(), before);
}

TEST_F(MatrixMenuTest, DeleteUnusedMatricesSaysHowManyWent) {
    addMatrix(u"Spare");
    const std::size_t before = plugin->waveMatrices().size();
    reply(0);
    choose(6);
    EXPECT_EQ(plugin->waveMatrices().size(), before - 1);
    auto* bubble = static_cast<MvUi::PlatformFrame::Win32Tooltips*>(ui->statusBubble());
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->text(), u"Deleted 1 matrices.");
}
