/*
 * Saves sound sets built in memory and compares the resulting documents with the expected text,
 * with the schemas and with the state left in the model. The tests on the Saving fixture write a
 * whole tree of files through a SaveContext bound to a bank path, where items refer to each other
 * by file path. The others give the context an empty path and write single documents to a string
 * stream, where references are positions in the bank's lists. A save changes the model, since it
 * sets paths and clears the modified state, so tests that save more than once depend on the order
 * of their saves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "DocTestSupport.h"
#include "mvlib/InputData.h"
#include "mvlib/XML.h"
#include "zelvic/docs/BankWriter.h"
#include "zelvic/docs/SaveContext.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/Modulation.h"

using namespace ZV;
namespace BW = ZV::BankWriter;
namespace fs = std::filesystem;
using DocTest::u16;

namespace {

std::string utf8(const std::u16string& s) {
    return MvLib::toUtf8(s);
}

// Starts at byte 2 to step over the byte order mark, then joins two bytes to a code unit, low byte
// first: 3c 00 gives "<".
std::string fileText(const fs::path& p) {
    auto bytes = MvTest::readFile(p);
    std::u16string t;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) t += char16_t(bytes[i] | bytes[i + 1] << 8);
    return utf8(t);
}

// The lines after the header and the closing line of the root start tag.
std::string body(const std::string& doc) {
    // The mark is four characters long, so the result starts at the first child line. Text without
    // the mark comes back whole, which shows up in the failure message.
    const auto p = doc.find("\n\t>\n");
    return p == std::string::npos ? doc : doc.substr(p + 4);
}

// Drums uses both waves and the matrix, Layer uses Snare alone, and both slots of the performance
// play Drums. Tests rely on these shapes: a shared program, a wave with a loop beside one without,
// and a wave used both directly and through the matrix.
struct SoundSet {
    Bank bank;
    MvLib::SharedRef<MvPlug::Wave> w1 = DocTest::makeWave(u"Kick", 100, {MvPlug::Loop::Forward});
    MvLib::SharedRef<MvPlug::Wave> w2 = DocTest::makeWave(u"Snare");
    MvLib::SharedRef<WaveMatrix> matrix = MvLib::makeRef<WaveMatrix>(u"Grid");
    MvLib::SharedRef<Program> p1 = MvLib::makeRef<Program>(u"Drums");
    MvLib::SharedRef<Program> p2 = MvLib::makeRef<Program>(u"Layer");
    MvLib::SharedRef<Performance> perf = MvLib::makeRef<Performance>(u"Live");

    SoundSet() {
        // The second column has to exist before cell (1, 0) can be given a wave.
        matrix->insertColumn(1, 64);
        matrix->cell(0, 0).setWave(*w2);
        matrix->cell(1, 0).setWave(*w1);
        auto g1 = MvLib::makeRef<Group>(u"G1");
        g1->addWaveSplit(*w1, 0);
        // Kick comes before Snare here, and this order of use gives them the ids 1 and 2 in the
        // Drums document.
        g1->addWaveSplit(*w2, 60);
        g1->modulation[0].source = Modulation::indexOfSource(u"LFO1");
        g1->modulation[0].destination = Modulation::indexOfDestination(u"Pitch");
        g1->modulation[0].amount = 100;
        auto g2 = MvLib::makeRef<Group>(u"G2");
        g2->addWaveSplit(*w1, 0);
        g2->addSplit(Split(*matrix, 72));
        p1->addGroup(g1.get());
        p1->addGroup(g2.get());
        auto g3 = MvLib::makeRef<Group>(u"G3");
        g3->addWaveSplit(*w2, 0);
        p2->addGroup(g3.get());
        perf->addSlot(MvLib::makeRef<ProgramSlot>(std::uint8_t(0), p1.get(), std::uint8_t(0)).get());
        perf->addSlot(MvLib::makeRef<ProgramSlot>(std::uint8_t(1), p1.get(), std::uint8_t(0)).get());
        // The order of these calls fixes the list positions that the plug-in state test expects:
        // Kick 0, Snare 1, Grid 0, Drums 0, Layer 1, Live 0.
        bank.addWave(w1.get());
        bank.addWave(w2.get());
        bank.addWaveMatrix(matrix.get());
        bank.addProgram(p1.get());
        bank.addProgram(p2.get());
        bank.addPerformance(perf.get());
        // This is what puts the active mark on the performance's line in the bank document.
        bank.currentPerformance = perf.get();
    }
};

class Saving : public ::testing::Test {
  protected:
    MvTest::TempDir tmp;
    DocTest::SchemaCheck schemas;
    fs::path folder = tmp / "Sets";
    fs::path bankFile = folder / "Live.zvbank";

    // Saves to bankFile without any places to resolve references against. Sample folder mode 1
    // puts the waves into "Samples" beside the bank. The filter is taken by non-const reference,
    // so a caller needs one that outlives the expression, as the shared ones do.
    void saveBank(Bank& bank, SaveFilter& filter = SaveFilter::overwriteAll(), int sampleFolder = 1,
                  bool copyContent = false) {
        SaveContext job(bank, {}, u16(bankFile), filter, false, copyContent, sampleFolder);
        BW::openDocument(job, bank);
    }
};

}  // namespace

TEST_F(Saving, BankTreeValidatesAndRefersRelatively) {
    fs::create_directories(folder);
    SoundSet set;
    saveBank(set.bank);

    const struct {
        const char* file;
        const char* kind;
    } files[] = {{"Live.zvbank", "bank"},
                 {"Drums.zvprog", "program"},
                 {"Layer.zvprog", "program"},
                 {"Live.zvperf", "performance"},
                 {"Grid.zvmatrix", "wavematrix"}};
    for (const auto& f : files) {
        ASSERT_TRUE(fs::exists(folder / f.file)) << f.file;
        EXPECT_EQ(schemas.errors(folder / f.file, f.kind), "") << f.file;
        const auto bytes = MvTest::readFile(folder / f.file);
        ASSERT_GE(bytes.size(), 6u);
        // The byte order mark ff fe, then "<?" as two little-endian code units.
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 6),
                  (std::vector<unsigned char>{0xff, 0xfe, 0x3c, 0x00, 0x3f, 0x00}));
        // Steps by whole code units, so that a 0d byte that is half of another character does not
        // count as a carriage return.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            ASSERT_FALSE(bytes[i] == 0x0d && bytes[i + 1] == 0);
        // The last code unit is a line feed; its low byte is the second to last byte of the file.
        EXPECT_EQ(bytes[bytes.size() - 2], 0x0a);
    }
    EXPECT_TRUE(fs::exists(folder / "Samples" / "Kick.wav"));
    EXPECT_TRUE(fs::exists(folder / "Samples" / "Snare.wav"));
    // soxi -s prints the number of samples, here the 100 frames that makeWave produces by default.
    auto sox = MvTest::run({"soxi", "-s", (folder / "Samples" / "Kick.wav").string()});
    EXPECT_EQ(sox.out, "100\n");

    const std::string bank = body(fileText(bankFile));
    // References are grouped by kind, each group in list order, and use forward slashes relative
    // to the bank's folder.
    EXPECT_NE(
        bank.find("\t<zv:wave zv:path=\"Samples/Kick.wav\"/>\n\t<zv:wave zv:path=\"Samples/Snare.wav\"/>\n"
                  "\t<zv:wavematrix zv:path=\"Grid.zvmatrix\"/>\n\t<zv:program zv:path=\"Drums.zvprog\"/>\n"
                  "\t<zv:program zv:path=\"Layer.zvprog\"/>\n"
                  "\t<zv:performance zv:path=\"Live.zvperf\" zv:active=\"true\"/>\n</zv:bank>\n"),
        std::string::npos)
        << bank;
    // Both slots play one program: it is written once and named twice.
    const std::string perf = fileText(folder / "Live.zvperf");
    EXPECT_NE(perf.find("zv:channel=\"0\" zv:program=\"Drums.zvprog\""), std::string::npos);
    EXPECT_NE(perf.find("zv:channel=\"1\" zv:program=\"Drums.zvprog\""), std::string::npos);
    const std::string prog = fileText(folder / "Drums.zvprog");
    // Ids start at 1 within the document and count waves and matrices apart, so Kick and Grid can
    // both be 1. A wave without loops still gets a start and an end tag.
    EXPECT_NE(prog.find("\t<zv:wave zv:id=\"1\" zv:path=\"Samples/Kick.wav\" zv:root=\"C4\" zv:fine=\"0\">\n"
                        "\t\t<zv:loop zv:name=\"L0\" zv:start=\"10\" zv:end=\"50\" zv:mode=\"Forward\"/>\n"
                        "\t</zv:wave>\n"
                        "\t<zv:wave zv:id=\"2\" zv:path=\"Samples/Snare.wav\" zv:root=\"C4\" zv:fine=\"0\">\n"
                        "\t</zv:wave>\n"
                        "\t<zv:wavematrix zv:id=\"1\" zv:path=\"Grid.zvmatrix\"/>\n"),
              std::string::npos)
        << prog;
    // The save also updates the model: the items now know their files and no longer count as
    // changed.
    EXPECT_EQ(set.p1->path(), u16(folder / "Drums.zvprog"));
    EXPECT_FALSE(set.p1->isModified());
    EXPECT_EQ(set.bank.path(), u16(bankFile));
}

TEST_F(Saving, NamedSampleFolderAndContainedNames) {
    Bank bank;
    // The wave is not added to the bank. It is reached through the program's group alone, and its
    // name tries to climb out of the sample folder.
    auto w = DocTest::makeWave(u"../../../escape");
    auto p = MvLib::makeRef<Program>();
    p->name = u"Keys/Grand";
    auto evil = MvLib::makeRef<Program>();
    evil->name = u"/..\\C:x";
    auto g = MvLib::makeRef<Group>(u"g");
    g->addWaveSplit(*w, 0);
    p->addGroup(g.get());
    bank.addProgram(p.get());
    bank.addProgram(evil.get());
    saveBank(bank, SaveFilter::overwriteAll(), SaveContext::NamedSamplesFolder);
    // A slash inside a name makes a subfolder, while the sample folder takes its name from the
    // bank file, "Live" giving "Live_Samples".
    EXPECT_TRUE(fs::exists(folder / "Keys" / "Grand.zvprog"));
    EXPECT_TRUE(fs::exists(folder / "Live_Samples" / "escape.wav"));
    EXPECT_TRUE(
        fs::exists(folder / "C:x.zvprog"));  // "/" and ".." dropped; a colon is a plain character here
    // rfind with position 0 matches at the start only, so this is a prefix test: whatever the save
    // created must lie in the bank's folder.
    for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
        EXPECT_EQ(e.path().string().rfind(folder.string(), 0), 0u) << e.path();
    EXPECT_NE(fileText(bankFile).find("zv:path=\"Keys/Grand.zvprog\""), std::string::npos);
    // The name loses its folder part in the model too, and keeps the last component.
    EXPECT_EQ(p->name, u"Grand");
}

TEST_F(Saving, UnchangedItemFilesAreReusedAndKept) {
    SoundSet set;
    saveBank(set.bank);
    // Taken after the first save. Layer is not touched afterwards, so the second save must leave
    // this time as it is.
    const auto before = fs::last_write_time(folder / "Layer.zvprog");
    // Drums changed in memory and on disk since it was saved: the filter decides.
    set.p1->touch();
    // A whole hour makes the file clearly newer than the save, however coarse the file system's
    // time stamps are.
    fs::last_write_time(folder / "Drums.zvprog",
                        fs::last_write_time(folder / "Drums.zvprog") + std::chrono::hours(1));
    const auto drums = MvTest::readFile(folder / "Drums.zvprog");
    std::filesystem::remove(folder / "Live.zvperf");
    // Three cases meet in this save: Layer is unchanged, Drums is changed but declined by the
    // filter, and the performance file is gone.
    saveBank(set.bank, SaveFilter::overwriteNone());
    EXPECT_EQ(fs::last_write_time(folder / "Layer.zvprog"), before);
    EXPECT_TRUE(fs::exists(folder / "Live.zvperf"));  // missing files are written whatever the filter says
    EXPECT_TRUE(set.p1->isModified());                // declined: not written, not marked saved
    EXPECT_EQ(MvTest::readFile(folder / "Drums.zvprog"), drums);
    // A declined program is still referred to by its existing file.
    EXPECT_NE(fileText(bankFile).find("zv:path=\"Drums.zvprog\""), std::string::npos);
}

TEST_F(Saving, AFailureNestsAndLeavesThePreviousFile) {
    SoundSet set;
    // A directory of that name blocks the file. Drums precedes Layer in the bank, so one program
    // is written before the save fails.
    fs::create_directories(folder / "Layer.zvprog");  // the second program cannot take its place
    MvTest::writeFile(bankFile, std::string("old bank"));
    try {
        saveBank(set.bank);
        FAIL() << "saved";
    } catch (const std::runtime_error& e) {
        // The outer error names the bank and the nested one names the item that failed, so a user
        // can see both what was being saved and where it stopped.
        EXPECT_EQ(std::string(e.what()), "Could not save " + bankFile.string());
        try {
            // This call returns quietly when nothing is nested, and then the FAIL below reports
            // it.
            std::rethrow_if_nested(e);
            FAIL() << "no nested error";
        } catch (const std::runtime_error& inner) {
            EXPECT_EQ(std::string(inner.what()), "Could not save " + (folder / "Layer.zvprog").string());
        }
    }
    // The old content survives byte for byte, although the items in front of the failing one were
    // already written.
    EXPECT_EQ(MvTest::readFile(bankFile),
              (std::vector<unsigned char>{'o', 'l', 'd', ' ', 'b', 'a', 'n', 'k'}));
    EXPECT_TRUE(fs::exists(folder / "Drums.zvprog"));  // written before the failure
    // No half-written file with ".tmp" in its name may stay behind in the folder.
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(PlugInState, ReferencesAreListPositions) {
    SoundSet set;
    // This wave is used by Layer but is not in the bank's list, so it has no position to refer to.
    auto stray = DocTest::makeWave(u"Stray");
    auto g = MvLib::makeRef<Group>(u"S");
    g->addWaveSplit(*stray, 0);
    set.p2->addGroup(g.get());
    SaveContext job(set.bank, {}, u"", SaveFilter::overwriteNone(), false, false);

    MvLib::IO::ucostringstream bank;
    BW::writeBank(job, bank, set.bank, false);
    const std::string b = utf8(bank.str());
    EXPECT_NE(
        b.find("\t<zv:wave zv:path=\"0\"/>\n\t<zv:wave zv:path=\"1\"/>\n\t<zv:wavematrix zv:path=\"0\"/>\n"
               "\t<zv:program zv:path=\"0\"/>\n\t<zv:program zv:path=\"1\"/>\n"
               "\t<zv:performance zv:path=\"0\" zv:active=\"true\"/>\n"),
        std::string::npos);
    MvLib::IO::ucostringstream prog;
    BW::writeProgram(job, prog, *set.p2, false);
    // Snare takes id 1 in this document and the stray wave id 2. The id is still given out, while
    // the path falls back to -1.
    EXPECT_NE(utf8(prog.str()).find("<zv:wave zv:id=\"2\" zv:path=\"-1\""), std::string::npos);
    DocTest::SchemaCheck schemas;
    // Positions, and even -1, have to pass the same schemas as file paths do.
    EXPECT_EQ(schemas.errorsOfText(bank.str(), "bank"), "");
    EXPECT_EQ(schemas.errorsOfText(prog.str(), "program"), "");
}

TEST(BankDocument, FixedEntriesOutputsAndAutomation) {
    Bank bank;
    // The two indices test the width of the number: 7 is written as "Param 07" and 100 as "Param
    // 100".
    bank.automationOffsets[7] = 0.5f;
    bank.automationOffsets[100] = -0.25f;
    bank.externalControllers[0].ctrl = 21;
    bank.externalControllers[1].ctrl = 64;
    bank.externalControllers[1].offset = -3;
    bank.outputs[6].channels = 2;  // "M 3" paired as stereo
    SaveContext job(bank, {}, u"", SaveFilter::overwriteNone(), false, false);
    MvLib::IO::ucostringstream s;
    BW::writeBank(job, s, bank, false);
    const std::string b = body(utf8(s.str()));
    // The body must open with these lines. The third controller was not set and appears with its
    // defaults, controller 0 and offset 0.
    EXPECT_EQ(
        b.rfind("\t<!-- Continuous controller 21-->\n\t<zv:xctrl zv:ctrl=\"21\" zv:offset=\"0\"/>\n"
                "\t<!-- Damper pedal on/off (sustain)-->\n\t<zv:xctrl zv:ctrl=\"64\" zv:offset=\"-3\"/>\n"
                "\t<!-- Bank Select-->\n\t<zv:xctrl zv:ctrl=\"0\" zv:offset=\"0\"/>\n",
                0),
        0u)
        << b;
    // The two automation lines follow each other directly and are followed by the outputs, so
    // parameters with a zero offset, such as 8 to 99, have no line.
    EXPECT_NE(b.find("\t<zv:midi zv:program-change-mode=\"Performance\" zv:use-bank-select=\"0\"/>\n"
                     "\t<zv:automation zv:param=\"Param 07\" zv:offset=\"0.5\"/>\n"
                     "\t<zv:automation zv:param=\"Param 100\" zv:offset=\"-0.25\"/>\n"
                     "\t<zv:output zv:name=\"S 1+2\" zv:enabled=\"1\"/>\n"),
              std::string::npos)
        << b;
    EXPECT_NE(b.find("<zv:output zv:name=\"M 3\" zv:enabled=\"1\" zv:stereo=\"true\"/>"), std::string::npos)
        << b;
    // An output left as it was carries no stereo attribute; the one given two channels above does.
    EXPECT_EQ(b.find("zv:name=\"S 1+2\" zv:enabled=\"1\" zv:stereo"), std::string::npos);
    std::size_t count = 0;
    // Moving on by one character after each hit keeps the search from finding the same line again.
    // All 16 controller entries are written, not just the two that were set.
    for (std::size_t p = 0; (p = b.find("<zv:xctrl", p)) != std::string::npos; ++p) ++count;
    EXPECT_EQ(count, 16u);
    DocTest::SchemaCheck schemas;
    EXPECT_EQ(schemas.errorsOfText(s.str(), "bank"), "");
}

TEST_F(Saving, WrittenDocumentsPassTheProgramsOwnValidatingReader) {
    SoundSet set;
    saveBank(set.bank);
    for (const char* f : {"Live.zvbank", "Drums.zvprog", "Live.zvperf", "Grid.zvmatrix"})
        EXPECT_NO_THROW(
            MvLib::XML::SAXParser::parseValidated(nullptr, MvLib::FS::FileInfo(u16(folder / f)), nullptr))
            << f;
    // A document out of order is refused by the same schemas.
    std::string text = fileText(folder / "Grid.zvmatrix");
    // Both tags are nine characters long and the element closes itself, so the text stays
    // well-formed. It now has two y axes and no x axis, which the schema check has to catch.
    text.replace(text.find("<zv:xaxis"), 9, "<zv:yaxis");
    const std::u16string badText = MvLib::fromUtf8(text);
    MvLib::StringInputData bad(u"bad", badText);
    EXPECT_THROW(MvLib::XML::SAXParser::parseValidated(nullptr, MvLib::FS::FileInfo(), &bad),
                 std::runtime_error);
}

TEST_F(Saving, ReferencesRelativeToPlacesAndCopiedContent) {
    SoundSet set;
    const fs::path library = tmp / "Library";
    {
        // This first save gives Layer a path in the library, the state that the three bank saves
        // below start from. The block ends this context before the next one is made.
        SaveContext job(set.bank, {}, u16(library / "x.zvbank"), SaveFilter::overwriteAll(), false, false);
        BW::saveProgramDocument(job, *set.p2);  // Layer now has a file of its own in the library
    }
    fs::create_directories(folder);
    const MvLib::FS::PathList places{u16(library)};
    // Saves the same bank to the same file under the given settings and returns the new text, so
    // each call replaces the previous document.
    auto bankText = [&](bool usePlaces, bool copy) {
        SaveContext job(set.bank, places, u16(bankFile), SaveFilter::overwriteAll(), usePlaces, copy, 1);
        BW::openDocument(job, set.bank);
        return fileText(bankFile);
    };
    // The library is one of the places, so the file name alone is enough to refer to the program.
    EXPECT_NE(bankText(true, false).find("<zv:program zv:path=\"Layer.zvprog\"/>"), std::string::npos);
    // Without places or copying, a file outside the bank's folder is named by its full path.
    EXPECT_NE(
        bankText(false, false).find("<zv:program zv:path=\"" + (library / "Layer.zvprog").string() + "\"/>"),
        std::string::npos);
    // The reference reads the same as in the first call, although it now means a copy beside the
    // bank. The check for the file on the next line tells the two apart.
    EXPECT_NE(bankText(false, true).find("<zv:program zv:path=\"Layer.zvprog\"/>"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "Layer.zvprog"));  // copied beside the bank
}

TEST(WaveMatrixDocument, GridLines) {
    Bank bank;
    auto w = DocTest::makeWave(u"w", 100, {MvPlug::Loop::Forward});
    bank.addWave(w.get());
    WaveMatrix m;
    m.name = u"M";
    // Two inserted columns and one inserted row turn the single starting cell into a grid of three
    // by two.
    m.insertColumn(1, 40);
    m.insertColumn(2, 80);
    m.insertRow(m.firstRowThreshold() + 1, 64);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            if (c != 1) m.cell(c, r).setWave(*w);
    SaveContext job(bank, {}, u"", SaveFilter::overwriteNone(), false, false);
    MvLib::IO::ucostringstream s;
    BW::writeWaveMatrix(job, s, m, false);
    // Three columns need two threshold lines, 40 and 80, while each row states its own value, the
    // first one 0. The wave fills four cells but is listed once. Cells with the looped wave show
    // loop 0, empty cells show -1, and the name for an empty cell is escaped.
    EXPECT_EQ(body(utf8(s.str())),
              "\t<zv:wave zv:id=\"1\" zv:path=\"0\"/>\n"
              "\t<zv:xaxis zv:source=\"--\" zv:invert=\"false\"/>\n"
              "\t<zv:yaxis zv:source=\"--\" zv:invert=\"false\"/>\n"
              "\t<zv:column zv:value=\"40\"/>\n"
              "\t<zv:column zv:value=\"80\"/>\n"
              "\t<zv:row zv:value=\"0\">\n"
              "\t\t<zv:cell zv:wave=\"1\" zv:loop=\"0\" zv:release=\"0\"/>\n"
              "\t\t<zv:cell zv:wave=\"&lt;none&gt;\" zv:loop=\"-1\" zv:release=\"-1\"/>\n"
              "\t\t<zv:cell zv:wave=\"1\" zv:loop=\"0\" zv:release=\"0\"/>\n"
              "\t</zv:row>\n"
              "\t<zv:row zv:value=\"64\">\n"
              "\t\t<zv:cell zv:wave=\"1\" zv:loop=\"0\" zv:release=\"0\"/>\n"
              "\t\t<zv:cell zv:wave=\"&lt;none&gt;\" zv:loop=\"-1\" zv:release=\"-1\"/>\n"
              "\t\t<zv:cell zv:wave=\"1\" zv:loop=\"0\" zv:release=\"0\"/>\n"
              "\t</zv:row>\n"
              "</zv:wavematrix>\n");
}

// An edited wave from an AIFF file is written anew as a WAV file in the sample
// folder; the AIFF file stays as it was.
TEST_F(Saving, AnEditedAiffWaveBecomesAWavBesideTheBank) {
    fs::create_directories(tmp / "Lib");
    const fs::path aiff = tmp / "Lib" / "Pad.aif";
    MvTest::sox({"-n", "-r", "44100", "-b", "16", aiff.string(), "synth", "0.05", "sine", "440"});
    // Read before the save, to compare with the file afterwards.
    const auto original = MvTest::readFile(aiff);
    Bank bank;
    auto w = MvLib::makeRef<MvPlug::Wave>(u16(aiff));
    // Marks the wave as edited without altering a sample.
    w->touch();
    auto g = MvLib::makeRef<Group>(u"g");
    g->addWaveSplit(*w, 0);
    auto p = MvLib::makeRef<Program>(u"Keys");
    p->addGroup(g.get());
    bank.addWave(w.get());
    bank.addProgram(p.get());
    saveBank(bank);
    EXPECT_EQ(MvTest::readFile(aiff), original);
    ASSERT_TRUE(fs::exists(folder / "Samples" / "Pad.wav"));
    // soxi -t prints the detected file type, which shows that the audio was converted and not
    // merely copied under a new name.
    EXPECT_EQ(MvTest::run({"soxi", "-t", (folder / "Samples" / "Pad.wav").string()}).out, "wav\n");
    EXPECT_NE(fileText(bankFile).find("zv:wave zv:path=\"Samples/Pad.wav\""), std::string::npos)
        << fileText(bankFile);
    // The program document has to follow the wave to its new file just as the bank does.
    EXPECT_NE(fileText(folder / "Keys.zvprog").find("zv:path=\"Samples/Pad.wav\""), std::string::npos);
}

// What a program document leaves out: empty slots after the last used one, a
// switcher's defaults, a wave's whole extent; a loop name is escaped.
TEST(ProgramDocument, LeavesOutDefaultsAndEscapesLoopNames) {
    Bank bank;
    auto w = DocTest::makeWave(u"W", 100, {MvPlug::Loop::Forward});
    std::strcpy(w->loops[0].name, "a<b");
    auto g = MvLib::makeRef<Group>(u"G");
    g->addWaveSplit(*w, 0);
    // Slot 0 has a source and no destination, slot 5 a destination and no source; either one is
    // enough for a slot to count as used.
    g->modulation[0].source = Modulation::indexOfSource(u"LFO1");
    g->modulation[5].destination = Modulation::indexOfDestination(u"Pan");
    g->setSwitcher(MvLib::makeRef<Switcher>().get());
    // A fade equal to the group's range has no effect to record, so its element is expected to be
    // missing below.
    g->fade = g->range;
    auto p = MvLib::makeRef<Program>(u"P");
    p->addGroup(g.get());
    bank.addWave(w.get());
    bank.addProgram(p.get());
    SaveContext job(bank, {}, u"", SaveFilter::overwriteNone(), false, false);
    MvLib::IO::ucostringstream out;
    BW::writeProgram(job, out, *p, false);
    const std::string doc = utf8(out.str());
    EXPECT_NE(doc.find("\t<zv:wave zv:id=\"1\" zv:path=\"0\" zv:root=\"C4\" zv:fine=\"0\">\n"
                       "\t\t<zv:loop zv:name=\"a&lt;b\" zv:start=\"10\" zv:end=\"50\" zv:mode=\"Forward\"/>\n"),
              std::string::npos)
        << doc;
    std::size_t entries = 0;
    for (std::size_t at = 0; (at = doc.find("<zv:entry ", at)) != std::string::npos; ++at) ++entries;
    // The last used slot is 5, so slots 0 to 5 are written. The empty ones in between stay,
    // because they keep the later ones at their positions.
    EXPECT_EQ(entries, 6u);
    // A switcher with default settings shrinks to a bare element, which still tells that the group
    // has one.
    EXPECT_NE(doc.find("\t\t<zv:switcher/>\n"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("<zv:fade"), std::string::npos);
    DocTest::SchemaCheck schemas;
    EXPECT_EQ(schemas.errorsOfText(out.str(), "program"), "");
}

// A slot's lines: amp and pan always, transpose only when set, sends closed at
// once unless they carry a level or an automation; no effect units, no fx lines.
TEST(PerformanceDocument, SlotLinesLeaveOutWhatIsUnset) {
    SoundSet set;
    // A reference into the performance, so the changes below reach the writer.
    ProgramSlot& a = *set.perf->slots()[0];
    a.name = u"A & B";
    a.amp.value = 0.8f;
    a.transpose.value = -12;
    // Three sends for three outcomes: the first has a destination alone, the second a level, the
    // third an automation without a level. The first two share a destination and must still come
    // out as two lines.
    a.sends[0].dest = 2;
    a.sends[1].dest = 2;
    a.sends[1].level.value = 0.5f;
    a.sends[2].dest = 3;
    a.sends[2].automation = 7;
    ProgramSlot& b = *set.perf->slots()[1];
    b.amp.value = 0.8f;
    b.amp.automation = 12;
    SaveContext job(set.bank, {}, u"", SaveFilter::overwriteNone(), false, false);
    MvLib::IO::ucostringstream out;
    BW::writePerformance(job, out, *set.perf, false);
    const std::string doc = utf8(out.str());
    EXPECT_NE(doc.find("zv:name=\"A &amp; B\""), std::string::npos) << doc;
    // Levels are printed with two decimals, so 0.8 reads "0.80".
    EXPECT_NE(doc.find("\t\t<zv:amp zv:value=\"0.80\"/>\n"), std::string::npos) << doc;
    EXPECT_NE(doc.find("\t\t<zv:transpose zv:value=\"-12\"/>\n"), std::string::npos) << doc;
    // The third send's level element holds the automation and no value, since its level was left
    // unset.
    EXPECT_NE(doc.find("\t\t<zv:send zv:dest=\"FX2\"/>\n"
                       "\t\t<zv:send zv:dest=\"FX2\">\n\t\t\t<zv:level zv:value=\"0.50\"/>\n\t\t</zv:send>\n"
                       "\t\t<zv:send zv:dest=\"FX3\">\n\t\t\t<zv:level zv:automation=\"Param 07\"/>\n"
                       "\t\t</zv:send>\n"),
              std::string::npos)
        << doc;
    // When both are set, value and automation share one element.
    EXPECT_NE(doc.find("\t\t<zv:amp zv:value=\"0.80\" zv:automation=\"Param 12\"/>\n"), std::string::npos);
    // The search starts at the second slot's channel, since the first slot does have a transpose
    // line.
    EXPECT_EQ(doc.find("<zv:transpose", doc.find("zv:channel=\"1\"")), std::string::npos);
    EXPECT_EQ(doc.find("<zv:fx"), std::string::npos);
    DocTest::SchemaCheck schemas;
    EXPECT_EQ(schemas.errorsOfText(out.str(), "performance"), "");
}
