// An editor closed while its status balloon shows lets its frame go, each
// time a host opens and closes it.
#include "zelvic/ui/tests/LoadSaveSupport.h"

namespace {

using EditorLifetime = LoadSaveTest::OpenEditor;

TEST_F(EditorLifetime, ClosingWhileABalloonShowsFreesTheFrame) {
    for (int round = 0; round < 2; ++round) {
        if (round > 0) ui->open(reinterpret_cast<void*>(uintptr_t(77)));
        MvLib::SharedRef<MvUi::Frame> frame(ui->frame());
        ASSERT_TRUE(frame);
        ui->showMessage(u"Added 1 waves", 1, u"Modified content");
        ui->close();
        EXPECT_EQ(ui->frame(), nullptr);
        EXPECT_EQ(frame->refCount(), 1) << "round " << round;
    }
}

}  // namespace
