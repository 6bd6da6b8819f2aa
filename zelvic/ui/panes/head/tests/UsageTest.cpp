// Memory usage: the totals, the unused part and the label's text.
#include <gtest/gtest.h>

#include "mvlib/Text.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/tests/TestWaves.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/head/UsageLabel.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using MvLib::makeRef;

namespace {

TEST(UsageLabel, TextByMagnitude) {
    const struct {
        double bytes;
        const char16_t* text;
    } cases[] = {
        {0, u"Waves: 0 B"},
        {1023, u"Waves: 1023 B"},
        {1024, u"Waves: 1.0 KB"},
        {1536, u"Waves: 1.5 KB"},
        {1048575, u"Waves: 1024.0 KB"},
        {1048576, u"Waves: 1.0 MB"},
        {5.0 * 1024 * 1024 * 1024, u"Waves: 5120.0 MB"},  // past 32 bits
    };
    for (const auto& c : cases) {
        std::u16string text;
        EXPECT_TRUE(UsageLabel::format(text, c.bytes, u"Waves: "));
        EXPECT_EQ(text, c.text) << c.bytes;
    }
}

// A bank where P1 is played by a performance, through a wave split on w1 and
// a matrix split on M (cells on w1 and w2); P2 and w3 are used by nobody.
struct UsageTest : ::testing::Test {
    UiTest::Fixture f;
    Bank bank;
    MvLib::SharedRef<MvPlug::Wave> w1 = ZVTest::makeWave(u"w1"), w2 = ZVTest::makeWave(u"w2"),
                                   w3 = ZVTest::makeWave(u"w3");
    MvLib::SharedRef<WaveMatrix> m = makeRef<WaveMatrix>(u"M");
    MvLib::SharedRef<Program> p1 = makeRef<Program>(u"P1"), p2 = makeRef<Program>(u"P2");
    MvLib::SharedRef<Performance> perf = makeRef<Performance>(u"Perf");
    Usage usage{f.editor, bank};

    UsageTest() {
        m->setColumnCount(2);
        m->cell(0, 0).setWave(*w1);
        m->cell(1, 0).setWave(*w2);
        auto g = makeRef<Group>(u"G");
        g->addWaveSplit(*w1, 10);
        g->addSplit(Split(*m, 20));
        p1->addGroup(g.get());
        auto g2 = makeRef<Group>(u"G2");
        g2->addWaveSplit(*w3, 30);
        p2->addGroup(g2.get());
        perf->addSlot(makeRef<ProgramSlot>(std::uint8_t(0), p1.get(), std::uint8_t(0)).get());
        perf->addSlot(makeRef<ProgramSlot>(std::uint8_t(1), p1.get(), std::uint8_t(0)).get());
        bank.addWave(w1.get()).addWave(w2.get()).addWave(w3.get());
        bank.addWaveMatrix(m.get()).addProgram(p1.get()).addProgram(p2.get()).addPerformance(perf.get());
    }
    void event() { f.editor.notify(Event{9, 0, nullptr}); }
};

TEST_F(UsageTest, TotalsAreRecountedOnlyAfterAnEvent) {
    usage.update();
    EXPECT_EQ(usage.waves, 0u);  // nothing announced yet
    event();
    EXPECT_EQ(usage.state(), Usage::Stale);
    usage.update();
    EXPECT_EQ(usage.waves, w1->memUsage() + w2->memUsage() + w3->memUsage());
    EXPECT_EQ(usage.programs, perf->memUsage() + p1->memUsage() + p2->memUsage() + m->memUsage());
    EXPECT_EQ(usage.state(), Usage::Counted);
}

TEST_F(UsageTest, UnusedCountsEachUsedItemOnce) {
    event();
    usage.update();
    // w1 is used by a split and by a cell, P1 by two slots: subtracted once.
    const std::uint64_t unused = p2->memUsage() + w3->memUsage();
    EXPECT_EQ(usage.unused(), unused);
    EXPECT_EQ(usage.state(), Usage::UpToDate);
    bank.waves().pop_back();  // not announced: the stored value stays
    EXPECT_EQ(usage.unused(), unused);
}

TEST_F(UsageTest, EverythingPlayedLeavesNothingUnused) {
    perf->addSlot(makeRef<ProgramSlot>(std::uint8_t(2), p2.get(), std::uint8_t(0)).get());
    event();
    usage.update();
    EXPECT_EQ(usage.unused(), 0u);
}

TEST_F(UsageTest, UsedAboveTotalShowsZeroUntilTheNextEvent) {
    event();
    usage.update();
    // A slot plays a program that the bank's list does not hold.
    auto stray = makeRef<Program>(u"stray with a long name to weigh more than the rest");
    for (int i = 0; i < 400; ++i) stray->addGroup(makeRef<Group>(u"G").get());
    perf->addSlot(makeRef<ProgramSlot>(std::uint8_t(3), stray.get(), std::uint8_t(0)).get());
    EXPECT_EQ(usage.unused(), 0u);
    EXPECT_EQ(usage.state(), Usage::UpToDate);  // no recount on every idle pass
    usage.update();
    EXPECT_EQ(usage.state(), Usage::UpToDate);
}

TEST(UsageLabelIdle, LabelsFollowAtTheShellsNextIdlePass) {
    EngineTest::Plugin plugin;
    PluginUi ui(*plugin);
    ui.onIdle();
    auto label = makeRef<UsageLabel>(3, u"Waves: ", [&ui] { return ui.usage.waves; });
    EXPECT_EQ(label->tag, 3);
    EXPECT_EQ(label->getExpandFlags(), 1);
    label->onIdle();
    EXPECT_EQ(label->formatValue(), u"Waves: 0 B");
    auto w = ZVTest::makeWave(u"w");
    {
        MvPlug::AudioPlugin::Lock lock(*plugin);
        plugin->addWave(w.get());
    }
    ui.notify(Event{9, 0, nullptr});
    label->onIdle();
    EXPECT_EQ(label->getValue(), 0.0);  // the old total until the shell's idle pass
    ui.onIdle();
    label->onIdle();
    EXPECT_EQ(label->getValue(), double(w->memUsage()));
}

}  // namespace
