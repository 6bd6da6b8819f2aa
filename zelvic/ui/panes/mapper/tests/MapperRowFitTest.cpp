// The keyboard mapper's program row and group rows at each editor size:
// every control in its row, none lying on another, the program row's grid
// and switch toggles last.
#include <gtest/gtest.h>

#include "mvui/testing/Recording.h"
#include "zelvic/ui/panes/mapper/KeyboardMapperPane.h"
#include "zelvic/ui/panes/mapper/MapperRows.h"
#include "zelvic/ui/tests/EditorTestSupport.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

using RowFit = OpenEditor;

TEST_F(RowFit, TheProgramRowFitsWithoutOverlapsAtEverySize) {
    auto* pane = reinterpret_cast<KeyboardMapperPane*>(ui->frame()->getProperty(kKeymapKey));
    ASSERT_NE(pane, nullptr);
    for (auto [width, height] : {std::pair{800, 600}, {1024, 768}, {1280, 900}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        ui->frame()->setSize(width, height);
        MvUiTest::RecordingContext laidOut(ui->frame()->viewRect, true);
        ui->frame()->paint(laidOut, ui->frame()->viewRect);
        auto* row = dynamic_cast<MvUi::ViewContainer*>(pane->children.at(0).get());
        ASSERT_NE(row, nullptr);
        ASSERT_GT(row->viewRect.getWidth(), 0);
        std::vector<MvUi::Rect> placed;
        int program = -1;
        for (const auto& c : row->children) {
            if (!c->isShown()) continue;
            const MvUi::Rect r = c->viewRect;
            EXPECT_GT(r.getWidth(), 0) << c->tag;  // the separators too
            EXPECT_GE(r.left, 0) << c->tag;
            EXPECT_LE(r.right, row->viewRect.getWidth()) << c->tag;
            if (!placed.empty()) {
                EXPECT_GT(r.left, placed.back().right) << c->tag;  // a gap, in order
            }
            if (c->tag == KeyboardMapperPane::kProgram) program = int(placed.size());
            placed.push_back(r);
        }
        // The program box keeps room for a name.
        ASSERT_GE(program, 0);
        EXPECT_GE(placed[std::size_t(program)].getWidth(), 50);
        EXPECT_EQ(row->children.back()->tag, KeyboardMapperPane::kSwitch);
    }
}

}  // namespace

// The group rows' header at a narrow and a wide editor: every control inside
// the row and none on another; where the one-line set is wider than the
// list, the play settings take a second line that starts under the name.
TEST_F(RowFit, GroupRowsPutThePlaySettingsOnASecondLineWhereTheListIsNarrow) {
    auto* pane = reinterpret_cast<KeyboardMapperPane*>(ui->frame()->getProperty(kKeymapKey));
    ASSERT_NE(pane, nullptr);
    UiTest::CurrentProgram current(*plugin, *ui, 2);
    KeyboardMapper::GroupPane* groups = pane->groupPane();
    KeyboardMapper::GroupControlPaneData& header = *groups->context.header;
    for (auto [width, height, wraps] : {std::tuple{1024, 600, true}, {2200, 900, false}, {1024, 600, true}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        ui->frame()->setSize(width, height);
        MvUiTest::RecordingContext laidOut(ui->frame()->viewRect, true);
        ui->frame()->paint(laidOut, ui->frame()->viewRect);
        ui->frame()->paint(laidOut, ui->frame()->viewRect);
        ASSERT_FALSE(groups->children.empty());
        auto* row = dynamic_cast<MvUi::ViewContainer*>(groups->children.front().get());
        ASSERT_NE(row, nullptr);
        const MvUi::Rect headerRow = row->children.front()->viewRect;
        EXPECT_EQ(header.wraps(), wraps) << headerRow.getWidth() << " " << header.compactWidth();
        EXPECT_EQ(header.viewRect.getSize(), headerRow.getSize());
        std::vector<MvUi::Rect> placed;
        for (const auto& c : header.children) {
            if (!c->isShown()) continue;
            const MvUi::Rect r = c->viewRect;
            EXPECT_GE(r.left, 0) << c->tag;
            EXPECT_LE(r.right, header.viewRect.getWidth()) << c->tag;
            EXPECT_LE(r.bottom, header.viewRect.getHeight()) << c->tag;
            for (const MvUi::Rect& other : placed)
                EXPECT_TRUE(MvUi::Rect(r).intersect(other).isEmpty()) << c->tag;
            placed.push_back(r);
        }
        const MvUi::Rect name = header.controls.at(3)->viewRect, mode = header.controls.at(12)->viewRect;
        if (wraps) {
            EXPECT_GE(mode.top, name.bottom);
            EXPECT_LE(header.controls.at(16)->viewRect.right, headerRow.getWidth());
        } else {
            EXPECT_EQ(mode.top, name.top);
        }
    }
}
