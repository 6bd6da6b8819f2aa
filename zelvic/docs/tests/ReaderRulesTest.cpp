/*
 * Feeds small XML documents from memory to the bank, wave matrix and performance readers and pins
 * down what becomes of odd input: kept, masked, limited, ignored or refused with a message.
 * StateLoad wraps a body in a root element, hands it to a State-mode job and leaves the results in
 * its bank. In this mode a zv:path or zv:program value is an index into the bank, so the order in
 * which the constructor adds objects decides what a document refers to. A StateLoad can read
 * several documents in turn, and its bank carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "DocTestSupport.h"
#include "mvlib/InputData.h"
#include "zelvic/docs/BankWriter.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/model/Bank.h"

using namespace ZV;

namespace {

// An empty result means that nothing was thrown. Searching it for a message finds nothing, so a
// document accepted by mistake fails the check.
template <typename F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A state-mode job over a bank that already holds two waves (the second with
// two loops) and one program.
struct StateLoad {
    Bank bank;
    MvLib::SharedRef<MvPlug::Wave> plain = DocTest::makeWave(u"a");
    MvLib::SharedRef<MvPlug::Wave> looped =
        DocTest::makeWave(u"b", 100, {MvPlug::Loop::Forward, MvPlug::Loop::Forward});
    MvLib::SharedRef<Program> program = MvLib::makeRef<Program>();
    MvLib::FS::PathList folders;
    // Declared after the bank and the folders, which it is given at construction.
    ZVLoad job{bank, u"", folders, FindMissing::findNothing(), LoadFilter::loadedNothing(), ZVLoad::State};

    StateLoad() {
        // Fixes the indices the documents use: wave 0 has no loops, wave 1 has two, and the
        // program is 0.
        bank.addWave(plain.get());
        bank.addWave(looped.get());
        bank.addProgram(program.get());
    }
    // The kind names both the root element and its namespace. The text is put together as UTF-8
    // and converted at the end, so that it agrees with the utf-16 in its declaration.
    static std::u16string doc(const char* kind, const std::string& rootAttrs, const std::string& body) {
        return MvLib::fromUtf8("<?xml version=\"1.0\" encoding=\"utf-16\"?><zv:" + std::string(kind) +
                               " xmlns:zv=\"" +
                               MvLib::toUtf8(BankWriter::namespaceOf(MvLib::fromUtf8(kind))) + "\" " +
                               rootAttrs + ">" + body + "</zv:" + kind + ">");
    }
    void bankDoc(const std::string& root, const std::string& body) {
        const std::u16string text = doc("bank", root, body);
        // The text is a named local, so it lives until the reader is done with the input.
        MvLib::StringInputData d(u"b", text);
        loadBankData(job, MvLib::FS::FileInfo(), d);
    }
    WaveMatrix* matrixDoc(const std::string& body) {
        const std::u16string text = doc("wavematrix", "zv:name=\"m\"", body);
        MvLib::StringInputData d(u"m", text);
        return loadWaveMatrixData(job, MvLib::FS::FileInfo(), d);
    }
    Performance* perfDoc(const std::string& body) {
        const std::u16string text = doc("performance", "zv:name=\"p\"", body);
        MvLib::StringInputData d(u"p", text);
        return loadPerformanceData(job, MvLib::FS::FileInfo(), d);
    }
};

const std::string axes = "<zv:xaxis zv:source=\"--\"/><zv:yaxis zv:source=\"Mod Wheel\" zv:invert=\"1\"/>";

}  // namespace

TEST(BankReader, SettingsOutputsAndAutomation) {
    StateLoad s;
    // Controllers fill the list in document order, and slots without an element keep their
    // default. The output named (ch) is read without an error.
    s.bankDoc("zv:compat=\"2400\"",
              "<zv:xctrl zv:ctrl=\"7\" zv:offset=\"-2\"/><zv:xctrl zv:ctrl=\"300\"/><zv:xctrl zv:ctrl=\"1\"/>"
              "<zv:midi zv:program-change-mode=\"Off\"/>"
              "<zv:automation zv:param=\"Param 100\" zv:offset=\"0.25\"/>"
              "<zv:automation zv:param=\"Param 07\" zv:offset=\"3\"/>"
              "<zv:output zv:name=\"M 3\" zv:enabled=\"1\" zv:stereo=\"true\"/>"
              "<zv:output zv:name=\"S 1+2\" zv:enabled=\"true\" zv:stereo=\"true\"/>"
              "<zv:output zv:name=\"M 8\"/><zv:output zv:name=\"(ch)\" zv:enabled=\"1\"/>"
              "<zv:program zv:path=\"0\"/>");
    const Bank& b = s.bank;
    EXPECT_EQ(b.externalControllers[0], (ExternalController{7, -2}));
    // 300 - 256 = 44.
    EXPECT_EQ(b.externalControllers[1].ctrl, 44);  // low 8 bits
    EXPECT_EQ(b.externalControllers[2].ctrl, 1);
    EXPECT_EQ(b.externalControllers[3], ExternalController{});
    EXPECT_EQ(b.programChangeMode, ProgChangeMode::Off);
    EXPECT_FALSE(b.useBankSelect);
    EXPECT_FLOAT_EQ(b.automationOffsets[100], 0.25f);
    EXPECT_FLOAT_EQ(b.automationOffsets[7], 3.0f);  // not clamped
    // M 3 is entry 6 and M 8 is entry 11, as the stereo pairs come first. Stereo on M 3 shows at
    // its neighbour, entry 7, as well.
    EXPECT_EQ(b.outputs[6].channels, 2);
    EXPECT_EQ(b.outputs[7].channels, 2);
    EXPECT_NE(b.outputs[6].name, u"M 3");
    EXPECT_EQ(b.outputs[0].channels, 2);
    EXPECT_TRUE(b.outputs[0].enabled);
    EXPECT_FALSE(b.outputs[11].enabled);  // no enabled attribute: disabled

    StateLoad old;
    old.bankDoc("zv:compat=\"2000\"", "<zv:automation zv:param=\"Param 10\" zv:offset=\"0.5\"/>");
    // With compat 2000 a parameter number moves up by 64: 10 + 64 = 74. With 2400, above, number
    // 100 stays where it is.
    EXPECT_FLOAT_EQ(old.bank.automationOffsets[74], 0.5f);

    // One job takes three bad documents in turn; each has to fail for its own reason.
    StateLoad bad;
    EXPECT_NE(errorOf([&] { bad.bankDoc("", "<zv:midi/>"); }).find("Illegal value"), std::string::npos);
    EXPECT_NE(errorOf([&] {
                  bad.bankDoc("", "<zv:automation zv:param=\"Param 999\"/>");
              }).find("attribute zv:param=\"Param 999\": not one of the values it takes"),
              std::string::npos);
    EXPECT_NE(errorOf([&] {
                  // The bank holds one program, so index 1 is the first that is out of range.
                  bad.bankDoc("", "<zv:program zv:path=\"1\"/>");
              }).find("Program reference out of range: 1"),
              std::string::npos);
}

TEST(BankReader, LastActivePerformanceWins) {
    StateLoad s;
    auto p1 = MvLib::makeRef<Performance>(), p2 = MvLib::makeRef<Performance>();
    s.bank.addPerformance(p1.get());
    s.bank.addPerformance(p2.get());
    // The bank had no performances before, so p1 is index 0 and p2 is index 1.
    s.bankDoc(
        "",
        "<zv:performance zv:path=\"0\" zv:active=\"true\"/><zv:performance zv:path=\"1\" zv:active=\"1\"/>");
    EXPECT_EQ(s.bank.currentPerformance, p2.get());
    // Without zv:active a reference leaves the current performance alone, even if it names another
    // one.
    s.bankDoc("", "<zv:performance zv:path=\"0\"/>");
    EXPECT_EQ(s.bank.currentPerformance, p2.get());
}

TEST(MatrixReader, ThresholdsCellsAndLoops) {
    StateLoad s;
    // Cells name waves by the ids declared at the top, and those ids lead to bank indices. The
    // columns arrive as 64 and 32 and end up as 0, 32 and 64. The row value abc is not an error
    // and adds no second row, and the last two of the five cells fall outside the three columns.
    WaveMatrix* m = s.matrixDoc(
        "<zv:wave zv:id=\"0\" zv:path=\"0\"/><zv:wave zv:id=\"1\" zv:path=\"1\"/>"
        "<zv:wave zv:id=\"1\" zv:path=\"0\"/>" +
        axes +
        "<zv:column zv:value=\"64\"/><zv:column zv:value=\"32\"/>"
        "<zv:row zv:value=\"abc\"><zv:cell zv:wave=\"1\" zv:loop=\"5\"/>"
        "<zv:cell zv:wave=\"&lt;none&gt;\" zv:loop=\"3\" zv:release=\"2\"/><zv:cell/>"
        "<zv:cell zv:wave=\"0\"/><zv:cell zv:wave=\"0\"/></zv:row>");
    ASSERT_EQ(m->columns(), 3);
    ASSERT_EQ(m->rows(), 1);
    EXPECT_EQ(m->columnThreshold(0), 0);
    EXPECT_EQ(m->columnThreshold(1), 32);
    EXPECT_EQ(m->columnThreshold(2), 64);
    EXPECT_EQ(&m->cell(0, 0).wave(), s.looped.get());  // the first declaration of an id wins
    // The cell asks for loop 5, but the wave has loops 0 and 1.
    EXPECT_EQ(m->cell(0, 0).sustainLoop, 1);           // lowered to the wave's last loop
    EXPECT_EQ(m->cell(0, 0).releaseLoop, 0);
    EXPECT_EQ(&m->cell(1, 0).wave(), &MvPlug::Wave::none());
    // An empty wave has no loops, so the requested 3 and 2 both become -1.
    EXPECT_EQ(m->cell(1, 0).sustainLoop, -1);
    EXPECT_EQ(m->cell(1, 0).releaseLoop, -1);
    EXPECT_EQ(m->yAxis.source, 16);
    EXPECT_TRUE(m->yAxis.invert);
    EXPECT_EQ(s.bank.waveMatrices().back().get(), m);
    // A matrix that was just read does not count as modified.
    EXPECT_EQ(m->modCount(), 0);

    const auto before = s.bank.waveMatrices().size();
    EXPECT_NE(errorOf([&] {
                  s.matrixDoc("<zv:wave zv:id=\"0\" zv:path=\"0\"/>" + axes +
                              "<zv:row zv:value=\"0\"><zv:cell zv:wave=\"7\"/></zv:row>");
              }).find("No such wave: 7"),
              std::string::npos);
    EXPECT_EQ(s.bank.waveMatrices().size(), before);  // a matrix joins the bank only when complete
    // Wave 1 is declared, but after the row that uses it. Cells are resolved as they are read, so
    // waves have to come first.
    EXPECT_NE(errorOf([&] {
                  s.matrixDoc(axes +
                              "<zv:row zv:value=\"0\"><zv:cell zv:wave=\"1\"/></zv:row>"
                              "<zv:wave zv:id=\"1\" zv:path=\"0\"/>");
              }),
              "");
}

TEST(PerformanceReader, SlotsAndSends) {
    StateLoad s;
    // The first slot holds a value at or past the limit in most attributes, the second holds plain
    // ones and a polyphony that is too high. Both name program 0, the one in the bank.
    Performance* p = s.perfDoc(
        "<zv:slot zv:program=\"0\" zv:channel=\"256\" zv:output=\"(ch)\" zv:poly=\"unlimited\" zv:mute=\"5\" "
        "zv:solo=\"yes\">"
        "<zv:amp zv:value=\"0.5\" zv:automation=\"Param 12\"/><zv:transpose zv:value=\"-128\"/>"
        "<zv:send zv:dest=\"FX2\"><zv:level zv:value=\"0.5\" zv:automation=\"Param 03\"/></zv:send>"
        "<zv:send zv:level=\"2\" zv:pre-fader=\"true\"/></zv:slot>"
        "<zv:slot zv:program=\"0\" zv:channel=\"16\" zv:mute=\"2\" zv:poly=\"1000\" zv:name=\"Lead\"/>");
    ASSERT_EQ(p->slots().size(), 2u);
    const ProgramSlot& a = *p->slots()[0];
    // 256 comes out as 0, while 16 in the second slot is kept.
    EXPECT_EQ(a.channel, 0);
    EXPECT_EQ(a.output, 0);
    // 0 stands for unlimited.
    EXPECT_EQ(a.polyphony, 0u);
    // 5 falls back to 1, whereas the 2 in the second slot is a value of its own.
    EXPECT_EQ(a.muteValue(), 1);
    // The word yes does not count as true and is not refused either.
    EXPECT_FALSE(a.isSolo());
    EXPECT_FLOAT_EQ(a.amp.value, 0.5f);
    EXPECT_EQ(a.amp.automation, 12);
    // One step past the lowest transposition, so it is raised to -127.
    EXPECT_EQ(a.transpose.value, -127);
    EXPECT_EQ(a.sends[0].dest, 2);
    EXPECT_FLOAT_EQ(a.sends[0].level.value, 0.5f);
    EXPECT_EQ(a.sends[0].automation, 3);
    // This level comes from an attribute, the first send's from a child element. 2 is lowered to
    // 1.
    EXPECT_FLOAT_EQ(a.sends[1].level.value, 1.0f);
    EXPECT_TRUE(a.sends[1].preFader);
    EXPECT_EQ(a.program(), s.program.get());
    const ProgramSlot& b = *p->slots()[1];
    EXPECT_EQ(b.channel, 16);
    EXPECT_EQ(b.muteValue(), 2);
    // Lowered from 1000.
    EXPECT_EQ(b.polyphony, 256u);
    EXPECT_EQ(b.name, u"Lead");

    EXPECT_NE(errorOf([&] {
                  // Mute takes a number, so true is refused here, although other switches such as
                  // zv:pre-fader accept it.
                  s.perfDoc("<zv:slot zv:program=\"0\" zv:channel=\"1\" zv:mute=\"true\"/>");
              }).find("element zv:slot, attribute zv:mute=\"true\": not a whole number"),
              std::string::npos);
    EXPECT_NE(errorOf([&] {
                  s.perfDoc("<zv:fx zv:bus=\"FX7\" zv:type=\"Reverb\" zv:output=\"None\"/>");
              }).find("element zv:fx, attribute zv:bus=\"FX7\": not one of the values it takes"),
              std::string::npos);
    EXPECT_NE(errorOf([&] {
                  s.perfDoc("<zv:slot zv:program=\"4\" zv:channel=\"1\"/>");
              }).find("Program reference out of range: 4"),
              std::string::npos);
}
