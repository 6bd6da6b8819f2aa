/*
 * Loads programs, performances and banks through one ZVLoad job and checks which reader a file
 * gets, what joins the bank, what counts as modified and what an error says. Tests write their
 * input into the fixture's directory, call a load function and then look at the bank and at the
 * calls the filter recorded. Bank, filter and job last for a whole test, so later loads see the
 * results of earlier ones. With Insist answering for missing files, a file that cannot be read
 * ends in an exception instead of being skipped.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "mvlib/InputData.h"
#include "mvlib/Path.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/docs/tests/Sf2Fixture.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/Performance.h"

namespace {

using namespace ZV;

// Offers nothing for reuse, so when a load does return an existing program, it was not this filter
// that supplied it. Keeps the progress texts in order and counts the calls to finished(), which
// lets a test check that each report was closed.
struct RecordingFilter : LoadFilter {
    MvPlug::Wave* findExistingWave(const MvLib::FS::FileInfo&) override { return nullptr; }
    Program* findExistingProgram(const MvLib::FS::FileInfo&) override { return nullptr; }
    Performance* findExistingPerformance(const MvLib::FS::FileInfo&) override { return nullptr; }
    WaveMatrix* findExistingWaveMatrix(const MvLib::FS::FileInfo&) override { return nullptr; }
    void progress(const std::u16string& status) override { texts.push_back(status); }
    void finished() override { ++ends; }
    std::vector<std::u16string> texts;
    int ends = 0;
};

// Answers every missing file with the path it was offered, as a user who
// insists on the file would.
struct Insist : FindMissing {
    bool locate(std::u16string&) override { return true; }
    bool skipFailed(const std::u16string&) override { return false; }
};

class LoadDispatch : public ::testing::Test {
  protected:
    std::u16string path(const std::string& name) const {
        return MvLib::FS::fromNative((dir / name).string());
    }
    // Runs f and returns its error text. A run without an error counts as a failure here, and the
    // empty result then makes the caller's own checks fail too.
    std::string message(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        ADD_FAILURE() << "no error";
        return {};
    }
    MvTest::TempDir dir;
    Bank bank;
    MvLib::FS::PathList folders;
    RecordingFilter filter;
    Insist insist;
    // Declared last because members are built in order and the job is given the four before it.
    // The document path is just a name: no test here writes that file.
    ZVLoad job{bank, path("doc.zvbank"), folders, insist, filter};
};

TEST_F(LoadDispatch, SfzFileBecomesAModifiedProgramWithItsSplit) {
    MvTest::sox(
        {"-n", "-r", "44100", "-b", "16", (dir / "tone.wav").string(), "synth", "0.2", "sine", "440"});
    // Upper-case extension: the kind is told without regard to case.
    MvTest::writeFile(dir / "Kit.SFZ", "<region> sample=tone.wav lokey=40 hikey=50 pitch_keycenter=45\n");

    Program* p = loadProgramFile(job, path("Kit.SFZ"));
    ASSERT_TRUE(p);
    ASSERT_EQ(bank.programs().size(), 1u);
    EXPECT_EQ(bank.programs()[0].get(), p);
    EXPECT_EQ(p->path(), path("Kit.SFZ"));
    EXPECT_GT(p->fileInfo.size, 0u);
    EXPECT_TRUE(p->isModified());
    ASSERT_EQ(p->groups().size(), 1u);
    Group& g = *p->groups()[0];
    EXPECT_EQ(g.lowKey(), 40);
    EXPECT_EQ(g.highKey(), 50);
    ASSERT_EQ(g.splits().size(), 1u);
    EXPECT_EQ(g.splits()[0].wave().path(), path("tone.wav"));
    // 0.2 seconds at 44100 Hz.
    EXPECT_EQ(g.splits()[0].wave().frames(), 8820u);
    // The instrument reports before the wave it pulls in.
    EXPECT_EQ(filter.texts.front(), path("Kit.SFZ"));
    EXPECT_EQ(filter.ends, int(filter.texts.size()));

    // A second load of the same file reuses the program.
    const auto reports = filter.texts.size();
    // The path differs in case from the one loaded, and still the same program comes back. No new
    // progress text means that nothing was read again.
    EXPECT_EQ(loadProgramFile(job, path("kit.sfz")), p);
    EXPECT_EQ(filter.texts.size(), reports);

    // The same bytes given as data are a native document, which they are not.
    const auto bytes = MvTest::readFile(dir / "Kit.SFZ");
    MvLib::InputData data(u"Kit.SFZ", bytes.data(), std::uint32_t(bytes.size()));
    // The .SFZ in the file info does not select the importer here: data goes straight to the
    // native reader, and its failure leaves the bank at one program.
    EXPECT_THROW(loadProgramData(job, MvLib::FS::FileInfo(path("Kit.SFZ")), data), std::runtime_error);
    EXPECT_EQ(bank.programs().size(), 1u);
}

TEST_F(LoadDispatch, UnreadableSfzAddsNothing) {
    // A folder by the name of the instrument: found, but it cannot be read.
    std::filesystem::create_directory(dir / "Broken.sfz");
    EXPECT_EQ(message([&] { loadProgramFile(job, path("Broken.sfz")); }),
              "Could not load " + (dir / "Broken.sfz").string());
    EXPECT_TRUE(bank.programs().empty());
    EXPECT_TRUE(bank.waves().empty());
    // finished() is called although the load threw, so a progress display does not stay open.
    EXPECT_EQ(filter.ends, 1);
}

TEST_F(LoadDispatch, FileOfUnknownKindIsReadAsAProgramDocument) {
    MvTest::writeFile(dir / "notes.txt", "<region> sample=tone.wav\n");
    const std::string err = message([&] { loadProgramFile(job, path("notes.txt")); });
    // rfind with position 0 tests whether the text starts this way. The XML message shows that the
    // native reader was tried, not the SFZ importer, although the content is SFZ.
    EXPECT_EQ(err.rfind("Could not read XML data", 0), 0u) << err;
    EXPECT_TRUE(bank.programs().empty());
}

TEST_F(LoadDispatch, SoundFontFileBecomesAModifiedPerformance) {
    // One sample, one instrument and one preset named P. The preset turns up in the bank as a
    // program, next to the performance that is returned.
    ZvTest::writeSf2(dir / "Set.sf2",
                     "[dict(name='A', loop=(4, 20))], [('Inst', [[(53, 0)]])], [('P', 0, 0, [[(41, 0)]])]");
    Performance* perf = loadPerformanceFile(job, path("Set.sf2"));
    ASSERT_TRUE(perf);
    ASSERT_EQ(bank.performances().size(), 1u);
    EXPECT_EQ(bank.performances()[0].get(), perf);
    EXPECT_EQ(perf->path(), path("Set.sf2"));
    EXPECT_TRUE(perf->isModified());
    EXPECT_EQ(bank.waves().size(), 1u);
    ASSERT_EQ(bank.programs().size(), 1u);
    EXPECT_EQ(bank.programs()[0]->name, u"P");
}

}  // namespace

namespace {

// What the importers hand the job: a program is listed once, "<none>" never.
TEST_F(LoadDispatch, AddProgramListsAProgramOnceAndNeverNone) {
    auto p = MvLib::makeRef<ZV::Program>(u"Imported");
    job.addProgram(p);
    job.addProgram(p);
    // Wraps the shared placeholder object itself, not a program that merely has its name. Adding
    // it is ignored without an error.
    job.addProgram(MvLib::SharedRef<ZV::Program>(&ZV::Program::none()));
    ASSERT_EQ(bank.programs().size(), 1u);
    EXPECT_EQ(bank.programs()[0].get(), p.get());
}

}  // namespace

namespace {

// A document that fails inside another: the error names both files.
TEST_F(LoadDispatch, ANestedDocumentsErrorNamesTheChainOfFiles) {
    // Leaves the root start tag open: body begins with further attributes, if there are any, and
    // has to supply the closing bracket and the end tag itself.
    auto doc = [](const std::string& kind, const std::string& body) {
        const std::string ns = "http://schemas.zelvic.example/2.0/" + kind;
        return "<?xml version=\"1.0\"?>\n<zv:" + kind + " xmlns:zv=\"" + ns +
               "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" + ns + " " +
               kind + ".xsd\" zv:created-by=\"1\" zv:compat=\"1\"" + body + "\n";
    };
    MvTest::writeFile(dir / "Broken.zvprog", doc("program", " zv:name=\"p\"><zv:bogus/></zv:program>"));
    // The relative path leads to the file in the same directory, so the failure happens while the
    // bank is still being read.
    MvTest::writeFile(dir / "Set.zvbank", doc("bank", "><zv:program zv:path=\"Broken.zvprog\"/></zv:bank>"));
    const std::string err = message([&] { loadBankFile(job, path("Set.zvbank")); });
    EXPECT_EQ(err.rfind("Could not read XML data ", 0), 0u) << err;
    const auto outer = err.find(" in " + (dir / "Set.zvbank").string() + "; ");
    const auto inner = err.find(" in " + (dir / "Broken.zvprog").string() + "; ");
    EXPECT_NE(outer, std::string::npos) << err;
    EXPECT_NE(inner, std::string::npos) << err;
    // The chain runs from the outside in: the bank that was asked for comes first, then the
    // program that failed.
    EXPECT_LT(outer, inner) << err;
}

}  // namespace

namespace {

// An instrument import that refuses its file names it.
TEST_F(LoadDispatch, ImportRefusalsNameTheFile) {
    // Whole files from the importers' test packers, cut short.
    const auto r =
        MvTest::python("import sys\nsys.path.insert(0, '" MV_TEST_DATA
                       "')\nimport exs, akp\n"
                       "open(sys.argv[1], 'wb').write((exs.instrument() + exs.group(7, 'G') + "
                       "exs.zone(1, 'Z', 1, 7, 36, 47))[:100])\n"
                       "open(sys.argv[2], 'wb').write(akp.program([akp.kgrp(akp.zone('Kick'))])[:60])\n",
                       {(dir / "Cut.exs").string(), (dir / "Cut.akp").string()});
    // Checked first, because a load would also fail, and might also name the file, if the script
    // had written nothing.
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"Cut.exs", "Cut.akp"}) {
        SCOPED_TRACE(name);
        const std::string err = message([&] { loadProgramFile(job, path(name)); });
        EXPECT_NE(err.find((dir / name).string()), std::string::npos) << err;
        EXPECT_TRUE(bank.programs().empty());
    }
}

}  // namespace

namespace {

// A bank load leaves nothing modified, also the program an importer made for it;
// embedded data without a path reports "[patch data]".
TEST_F(LoadDispatch, ABankLoadClearsWhatItsImportsMarked) {
    MvTest::sox(
        {"-n", "-r", "44100", "-b", "16", (dir / "tone.wav").string(), "synth", "0.1", "sine", "440"});
    MvTest::writeFile(dir / "Kit.sfz", "<region> sample=tone.wav\n");
    const std::string ns = "http://schemas.zelvic.example/2.0/bank";
    const std::string bankDoc =
        "<?xml version=\"1.0\"?>\n<zv:bank xmlns:zv=\"" + ns +
        "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" + ns +
        " bank.xsd\" zv:created-by=\"1\" zv:compat=\"1\"><zv:program zv:path=\"Kit.sfz\"/></zv:bank>\n";
    MvTest::writeFile(dir / "Set.zvbank", bankDoc);
    // A bank document is read into the job's own bank, so the result is that same object.
    ASSERT_EQ(loadBankFile(job, path("Set.zvbank")), &bank);
    ASSERT_EQ(bank.programs().size(), 1u);
    EXPECT_EQ(bank.programs()[0]->name, u"Kit");
    // Loaded directly, an SFZ program stays modified, as the first test shows. Here the bank load
    // resets the mark once its contents are in.
    EXPECT_FALSE(bank.programs()[0]->isModified());
    EXPECT_FALSE(bank.isModified());

    // Progress comes before the reading, so a document that fails still shows it.
    filter.texts.clear();
    // The bank load above has already reported, so both records start afresh.
    filter.ends = 0;
    // The zv prefix is not declared and the required parts are absent, so the reading is bound to
    // fail.
    const std::string broken = "<zv:program/>";
    MvLib::InputData data(u"", broken.data(), std::uint32_t(broken.size()));
    EXPECT_ANY_THROW(loadProgramData(job, MvLib::FS::FileInfo(), data));
    EXPECT_EQ(filter.texts, std::vector<std::u16string>{u"[patch data]"});
    EXPECT_EQ(filter.ends, 1);
}

}  // namespace
