// The keyboard mapper's program row at each editor size: every control in
// the row, none lying on another, the grid and switch toggles last.
#include <gtest/gtest.h>

#include "mvui/testing/Recording.h"
#include "zelvic/ui/KeyboardMapperPane.h"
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
            if (!c->isShown() || c->viewRect.getWidth() <= 0) continue;
            const MvUi::Rect r = c->viewRect;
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
