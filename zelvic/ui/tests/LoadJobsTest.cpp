// Load jobs with scripted answers: the already-loaded question per kind,
// what its answers and check box change, previews from the scratch bank,
// and an abort part way through a load.
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

struct LoadJobs : OpenEditor {
    fs::path a = wav("a.wav", 300), b = wav("b.wav", 500);
    ZV::Settings& settings = plugin->settings();

    // The test program's plug-ins share one settings file.
    LoadJobs() {
        settings.loadExistingWaves = settings.loadExistingPrograms = settings.loadExistingPerformances =
            settings.loadExistingWaveMatrixes = ZV::Settings::Ask;
        settings.usePlaces = false;
    }

    // The sampler holds both waves, loaded from their files; programs are
    // always read again, so that only the waves are asked about.
    void loadBothWaves() {
        settings.loadExistingPrograms = ZV::Settings::Yes;
        const auto waves = ui->loadWaveFiles({u16(a), u16(b)});
        ASSERT_EQ(waves.size(), 2u);
        asked.clear();
    }
    std::vector<std::u16string> askedTitles() const {
        std::vector<std::u16string> t;
        for (const auto& r : asked) t.push_back(r.title);
        return t;
    }
};

TEST_F(LoadJobs, OnePromptPerLoadedWaveAndYesToAllSilencesOnlyTheRestOfItsJob) {
    loadBothWaves();
    const fs::path prog = programFile("Keys", {a, b});
    settings.loadExistingWaves = ZV::Settings::Ask;

    reply(0);  // "&Yes" for a.wav, and "&No" for b.wav
    reply(1);
    auto programs = ui->loadProgramFiles({u16(prog)});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, u"Item already loaded");
    EXPECT_EQ(asked[0].text,
              u16(a) + u" is already loaded. Really load new version? (this can cause problems when saving)");
    EXPECT_EQ(asked[0].buttons,
              (std::vector<std::u16string>{u"&Yes", u"&No", u"Yes to &All", u"N&o to All"}));
    EXPECT_EQ(asked[0].flags, 0x44u);
    EXPECT_FALSE(asked[0].checked);
    EXPECT_EQ(asked[0].checkLabel, MvUi::kDefaultCheckLabel);
    EXPECT_EQ(asked[1].text.substr(0, u16(b).size()), u16(b));
    ASSERT_EQ(programs.size(), 1u);
    // "&Yes" read a.wav anew; "&No" kept the loaded b.wav.
    EXPECT_EQ(plugin->waves().size(), 3u);
    const auto& splits = programs[0]->groups()[0]->splits();
    EXPECT_NE(&splits[0].wave(), plugin->waves()[0].get());
    EXPECT_EQ(&splits[1].wave(), plugin->waves()[1].get());

    asked.clear();
    reply(2);  // "Yes to &All" on the first: no second question in this job
    ui->loadProgramFiles({u16(prog)});
    EXPECT_EQ(asked.size(), 1u);
    // The next job asks again.
    asked.clear();
    reply(1);
    reply(1);
    ui->loadProgramFiles({u16(prog)});
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(settings.loadExistingWaves, ZV::Settings::Ask);
}

TEST_F(LoadJobs, ATickedNoStoresTheSettingForLaterJobs) {
    loadBothWaves();
    const fs::path prog = programFile("Pads", {a, b});
    reply(1, true);  // "&No", ticked
    auto first = ui->loadProgramFiles({u16(prog)});
    EXPECT_EQ(asked.size(), 1u);  // b.wav follows the new setting
    EXPECT_EQ(settings.loadExistingWaves, ZV::Settings::No);
    asked.clear();
    auto second = ui->loadProgramFiles({u16(prog)});
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(plugin->waves().size(), 2u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(&second[0]->groups()[0]->splits()[0].wave(), plugin->waves()[0].get());
    // A ticked "Yes to &All" stores the other value.
    settings.loadExistingWaves = ZV::Settings::Ask;
    reply(2, true);
    ui->loadProgramFiles({u16(prog)});
    EXPECT_EQ(settings.loadExistingWaves, ZV::Settings::Yes);
}

TEST_F(LoadJobs, PreviewsComeFromTheScratchBankUnlessTheSettingReadsAgain) {
    auto preview = MvLib::makeRef<MvPlug::Wave>(u16(a));
    ui->scratchBank.addWave(preview.get());
    auto waves = ui->loadWaveFiles({u16(a)});
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(waves[0].get(), preview.get());  // no question, no second read
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(ui->scratchBank.waves().empty());  // handed over, then emptied

    settings.loadExistingWaves = ZV::Settings::Yes;
    auto preview2 = MvLib::makeRef<MvPlug::Wave>(u16(b));
    ui->scratchBank.addWave(preview2.get());
    waves = ui->loadWaveFiles({u16(b)});
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_NE(waves[0].get(), preview2.get());
    EXPECT_TRUE(asked.empty());
}

TEST_F(LoadJobs, EachKindFollowsItsOwnSetting) {
    auto matrix = MvLib::makeRef<ZV::WaveMatrix>();
    matrix->setPath(u16(tmp / "m.zvmatrix"));
    auto perf = MvLib::makeRef<ZV::Performance>(u"P");
    perf->setPath(u16(tmp / "p.zvperf"));
    auto program = MvLib::makeRef<ZV::Program>(u"Q");
    program->setPath(u16(tmp / "q.zvprog"));
    {
        ZV::Zelvic::Lock lock(*plugin);
        plugin->addWaveMatrix(matrix.get());
        plugin->addPerformance(perf.get());
        plugin->addProgram(program.get());
    }
    settings.loadExistingWaveMatrixes = ZV::Settings::No;
    settings.loadExistingPerformances = ZV::Settings::Ask;
    settings.loadExistingPrograms = ZV::Settings::Yes;
    UiLoadFilter f(ui.get(), UiLoadFilter::Decide);
    EXPECT_EQ(f.findExistingWaveMatrix(MvLib::FS::FileInfo(matrix->path(), 1, 1)), matrix.get());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(f.findExistingProgram(MvLib::FS::FileInfo(program->path(), 1, 1)), nullptr);
    EXPECT_TRUE(asked.empty());
    reply(1);
    EXPECT_EQ(f.findExistingPerformance(MvLib::FS::FileInfo(perf->path(), 1, 1)), perf.get());
    EXPECT_EQ(asked.size(), 1u);
    reply(0);
    EXPECT_EQ(f.findExistingPerformance(MvLib::FS::FileInfo(perf->path(), 1, 1)), nullptr);
    // "N&o to All": the job uses what is loaded from here on, without asking.
    reply(3);
    EXPECT_EQ(f.findExistingPerformance(MvLib::FS::FileInfo(perf->path(), 1, 1)), perf.get());
    EXPECT_EQ(f.policy, UiLoadFilter::UseLoaded);
    settings.loadExistingWaveMatrixes = ZV::Settings::Ask;
    EXPECT_EQ(f.findExistingWaveMatrix(MvLib::FS::FileInfo(matrix->path(), 1, 1)), matrix.get());
    EXPECT_EQ(asked.size(), 3u);
    // The whole-content job never looks.
    UiLoadFilter whole(ui.get(), UiLoadFilter::LoadNew);
    EXPECT_EQ(whole.findExistingWaveMatrix(MvLib::FS::FileInfo(matrix->path(), 1, 1)), nullptr);
}

TEST_F(LoadJobs, AnotherThreadTakesTheLoadedItemWithoutAsking) {
    loadBothWaves();
    MvPlug::Wave* found = nullptr;
    std::thread other([&] {
        UiLoadFilter f(ui.get(), UiLoadFilter::Decide);
        found = f.findExistingWave(MvLib::FS::FileInfo(u16(a)));
    });
    other.join();
    EXPECT_EQ(found, plugin->waves()[0].get());
    EXPECT_TRUE(asked.empty());
}

// Counts the clock's readings: from the given one on it reads 1 s later.
int readings = 0, lateFrom = 0;
std::int64_t countingClock() {
    return ++readings >= lateFrom ? 10000000 : 0;
}

TEST_F(LoadJobs, AnAbortInTheSecondOfThreeFilesLeavesTheSamplerAsItWas) {
    const fs::path p1 = programFile("One", {a}), p2 = programFile("Two", {b}),
                   p3 = programFile("Three", {wav("c.wav", 700)});
    const std::string before = chunk();
    const std::size_t programs = plugin->programs().size();
    // Readings: the job's start, then one report per item: One, a.wav, Two.
    readings = 0;
    lateFrom = 4;
    UiProcess::setClock(&countingClock);
    std::u16string shownText;
    h.platform.startTimer(
        0,
        [&] {
            if (UiProcess::LoadSaveScreen* s = UiProcess::threadScreen()) {
                shownText = s->label()->getText();
                s->abort();
            }
        },
        false);
    std::vector<int> kinds;
    auto sub = ui->listen([&](const Event& e) { kinds.push_back(e.kind); });
    const auto loaded = ui->loadProgramFiles({u16(p1), u16(p2), u16(p3)});
    EXPECT_TRUE(loaded.empty());
    EXPECT_EQ(shownText, u16(p2));
    EXPECT_EQ(plugin->programs().size(), programs);
    EXPECT_EQ(chunk(), before);
    EXPECT_TRUE(asked.empty());  // no message about it
    EXPECT_EQ(UiProcess::threadScreen(), nullptr);
    EXPECT_TRUE(editorWindow()->inputEnabled());
    EXPECT_FALSE(ui->isEditing());
}

TEST_F(LoadJobs, AFailingDocumentLeavesNothingInTheSampler) {
    const fs::path bad = tmp / "Bad.zvprog";
    MvTest::writeFile(bad, std::string("<nonsense"));
    const std::size_t programs = plugin->programs().size();
    EXPECT_ANY_THROW(ui->loadProgramFiles({u16(programFile("Fine", {a})), u16(bad)}));
    EXPECT_EQ(plugin->programs().size(), programs);
    EXPECT_FALSE(ui->isEditing());
}

}  // namespace
