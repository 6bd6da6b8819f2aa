// The snapshots of every change kind over the frame's bank: undo gives back
// the saved state image and every modified flag, redo the edit's.
#include <gtest/gtest.h>

#include <random>

#include "zelvic/ui/core/Snapshots.h"
#include "zelvic/ui/tests/UndoFrame.h"

using namespace ZV;
using namespace ZV::Ui;
using UiTest::BankState;
using UiTest::EditRow;
using UiTest::UndoFrame;

namespace {

// Compares a whole bank state at once. The rows of editRows() run as separate tests: select,
// record the state, edit, then undo, redo and undo again, with the state checked after each. A
// second test draws rows at random and undoes them in one go. Fixed seeds make both runs
// repeatable.
void expectSame(const BankState& got, const BankState& want, const char* what) {
    EXPECT_TRUE(got.image == want.image) << what << ": the state images differ";
    EXPECT_EQ(got.modified, want.modified) << what << ": modified flags";
}

}  // namespace

class EveryKind : public ::testing::TestWithParam<EditRow> {};

TEST_P(EveryKind, UndoGivesBackTheStartAndRedoTheEdit) {
    const EditRow& row = GetParam();
    UndoFrame f;
    std::mt19937 rng(7);
    row.select(f);
    const BankState before = f.state();
    {
        Editor::ChangeScope scope(f.e, row.kind);
        row.edit(f, rng);
    }
    ASSERT_EQ(f.e.undoActions().size(), 1u) << "one step";
    const BankState after = f.state();
    // An edit with no effect on the image would make the undo check pass for nothing.
    ASSERT_FALSE(after.image == before.image) << "the edit shows in the state image";
    f.e.undo();
    expectSame(f.state(), before, "undo");
    f.e.redo();
    expectSame(f.state(), after, "redo");
    f.e.undo();
    expectSame(f.state(), before, "second undo");
}

INSTANTIATE_TEST_SUITE_P(Snapshots, EveryKind, ::testing::ValuesIn(UiTest::editRows()),
                         [](const ::testing::TestParamInfo<EditRow>& info) {
                             // gtest takes only letters, digits and underscores in these names, so
                             // other characters of the row's name are left out.
                             std::string n;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum((unsigned char)*c)) n += *c;
                             return "Kind" + std::to_string(int(info.param.kind)) + n;
                         });

TEST(Snapshots, FiveHundredRandomEditsUndoToTheStart) {
    UndoFrame f;
    const auto& rows = UiTest::editRows();
    std::mt19937 rng(20261227);
    const BankState start = f.state();
    for (int i = 0; i < 500; ++i) {
        const EditRow& row = rows[std::uniform_int_distribution<std::size_t>(0, rows.size() - 1)(rng)];
        UiTest::runRow(f, row, rng);
    }
    // Up to 99 of the 500 draws may leave no step; the bound shows that the loop below has plenty
    // to undo.
    ASSERT_GT(f.e.undoActions().size(), 400u);
    while (f.e.canUndo()) f.e.undo();
    // The current performance is saved with the state; choosing it is no edit.
    f.selectSlot(0, 0);
    expectSame(f.state(), start, "undo of all");
}
