// "Clear bank" over an open editor: the panes hear of the new set and show
// its new performance, as they do a loaded bank.
#include <gtest/gtest.h>

#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {
struct ClearBank : OpenEditor {};
}  // namespace

TEST_F(ClearBank, TellsThePanesAndSelectsTheNewPerformance) {
    ASSERT_EQ(ui->loadWaveFiles({u16(wav("kick.wav"))}).size(), 1u);
    std::string lists;
    auto events = ui->listen([&](const Event& e) {
        for (Edit list : {Edit::PerformanceList, Edit::ProgramList, Edit::WaveList, Edit::MatrixList})
            if (e.kind == int(list)) lists += std::to_string(e.kind) + " ";
    });
    for (int answer : {1, 0}) {  // No, then Yes
        SCOPED_TRACE(answer);
        reply(answer);
        ui->chooseMenuEntry(*ui->bankMenu, 3);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().title, u"Clear bank?");
    }
    EXPECT_TRUE(plugin->waves().empty());
    ASSERT_TRUE(plugin->hasCurrentPerformance()) << "a new bank comes with its performance";
    EXPECT_EQ(lists, "1 2 6 8 ") << "each list told once, after the answer";
    // The usage the head bar shows is counted again.
    ui->onIdle();
    EXPECT_EQ(ui->usage.waves, 0u);
    ASSERT_FALSE(ui->performances.empty());
    EXPECT_EQ(ui->performances.currentElement(), plugin->currentPerformance);
    EXPECT_EQ(ui->currentProgram, plugin->programs().front().get());
}
