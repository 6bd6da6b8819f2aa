/*
 * Saves banks, programs, performances and wave matrices, reads them back through ZVLoad, and
 * checks that the model which results is the one that was saved. RichSet supplies the model, while
 * stateImage and stateText turn a bank or one item into document text, so that two models can be
 * compared as strings. Files on disk, plug-in state held in strings, missing files, broken
 * documents and older document rules each have their tests. In state mode items refer to each
 * other by position, so waves must be in the bank before the documents that use them. The last
 * tests compare the quick scanner with the slower reading of the same text and use its counters to
 * prove that it ran.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "DocTestSupport.h"
#include "mvlib/InputData.h"
#include "mvlib/XML.h"
#include "mvlib/tests/xml/XMLTestSupport.h"
#include "mvplug/params/TempoSync.h"
#include "sys/xml/Xml.h"
#include "zelvic/docs/BankWriter.h"
#include "zelvic/docs/Icon.h"
#include "zelvic/docs/SaveContext.h"
#include "zelvic/docs/ZVHandler.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/Modulation.h"

using namespace ZV;
namespace BW = ZV::BankWriter;
namespace fs = std::filesystem;
using DocTest::u16;

namespace {

// Narrow text lets the results be joined with and searched for plain string literals, and gtest
// prints it readably when a comparison fails.
std::string utf8(const std::u16string& s) {
    return MvLib::toUtf8(s);
}

using MvTest::errorOf;

// A set that uses most of what the documents hold.
struct RichSet {
    Bank bank;
    // The items are members as well as entries of the bank, so a test can reach one directly,
    // compare it with its loaded counterpart, or put the same wave into a second bank.
    MvLib::SharedRef<MvPlug::Wave> w1 =
        DocTest::makeWave(u"Kick", 120, {MvPlug::Loop::Forward, MvPlug::Loop::Slice});
    MvLib::SharedRef<MvPlug::Wave> w2 = DocTest::makeWave(u"Snare & Co");
    MvLib::SharedRef<WaveMatrix> matrix = MvLib::makeRef<WaveMatrix>();
    MvLib::SharedRef<Program> p1 = MvLib::makeRef<Program>();
    MvLib::SharedRef<Program> p2 = MvLib::makeRef<Program>();
    MvLib::SharedRef<Performance> perf = MvLib::makeRef<Performance>();

    // Builds from the bottom up: waves, then the matrix that uses them, then programs, then the
    // performance whose slots point to a program. The names hold quotes, angle brackets and
    // ampersands on purpose, since these must be escaped in XML and some cannot stay in a file
    // name.
    RichSet() {
        w1->start = 4, w1->end = 100, w1->tempo = 120, w1->rootKey = 48, w1->fineTune = -7;
        w2->rootKey = 255;
        matrix->name = u"Grid";
        // The column and the row have to be inserted before cells with index 1 are touched below.
        // The row's place is taken from the matrix's own first threshold, so it does not depend on
        // that default.
        matrix->insertColumn(1, 64);
        matrix->insertRow(matrix->firstRowThreshold() + 1, 100);
        matrix->cell(0, 0).setWave(*w2);
        // Kick sits in two cells and Snare in one, so a loader that made one wave per cell instead
        // of sharing them would fail the address checks in FilesRoundTripToAnEqualModel.
        matrix->cell(1, 0).setWave(*w1);
        matrix->cell(1, 1).setWave(*w1);
        matrix->cell(1, 1).sustainLoop = 1;
        // Sources and destinations are stored as table indices. Looking them up by name keeps the
        // set correct when the tables are reordered.
        matrix->xAxis.source = Modulation::indexOfSource(u"Mod Wheel");
        matrix->yAxis.invert = true;
        matrix->yAxis.roundRobinSource = 2;

        // The quotes in this name become underscores in the file name:
        // MissingFilesAndSkippedReferences opens this program as "Drums _1_.zvprog".
        p1->name = u"Drums \"1\"";
        p1->interpolation = 2;
        p1->range = {12, 100, 1, 120};
        auto g1 = MvLib::makeRef<Group>();
        g1->name = u"G<1>";
        g1->addWaveSplit(*w1, 0);
        g1->addWaveSplit(*w2, 60);
        // Index 1 is the split just added for Snare; the Kick split keeps the root and fine tuning
        // it got from addWaveSplit.
        g1->splits()[1].setRoot(64);
        g1->splits()[1].setFine(-12);
        g1->coarse = -3, g1->fine = 20, g1->tuning = 3, g1->glide = 0.25f, g1->velocity = -0.5f;
        g1->velocityOffset = 10, g1->pan = 0.25f, g1->amp = 0.75f, g1->playMode = PlayOneshot,
        g1->polyMode = Legato;
        g1->notePriority = 2, g1->output = 5, g1->start = 0.1f, g1->chokeGroup = 3, g1->delay = 0.5f;
        g1->interpolation = 4, g1->velocityCurve = 6;
        g1->range = {0, 90, 0, 127};
        g1->fade = {0, 80, 10, 127};
        g1->setMuteValue(2);
        g1->setSolo(true);
        g1->aeg = {0.1f, 0.2f, 0.5f, 0.3f, 0.25f, 0.6f};
        g1->env1.level0 = -0.5f, g1->env1.amp = 0.5f;
        g1->lfo1.mode = 1, g1->lfo1.rate = 12 / 23.0f, g1->lfo1.type = 5, g1->lfo1.sync = 3;
        g1->lfo2.rate = 0.5f, g1->lfo2.fadeIn = 0.25f, g1->lfo2.pos = 0.5f;
        // The steps include both signs, zeros in the middle and a non-zero last step, so a list
        // cut short or shifted by one would show in the image.
        g1->seq1.values = {-100, 0, 100, 5, 0, 0, 0, 1};
        g1->seq1.smooth = true;
        g1->seq2.stepSync = true;
        // Mode 1 is what a sequencer gets from zv:mode="Tempo" in LegacyRules, where the rate is a
        // SyncDivision value and not a frequency.
        g1->seq3.mode = 1, g1->seq3.rate = 1;
        g1->filter = {0.5f, 0.25f, -0.5f, 2, 1};
        g1->sends[0] = {2, 0.5f, true};
        // Send 1 is left at its default between two that are set, so the reader also has to keep
        // the positions of the sends. The modulation entries 0 and 3 below leave a gap in the same
        // way.
        g1->sends[2] = {11, 1.0f, false};
        g1->modulation[0].source = Modulation::indexOfSource(u"LFO1");
        g1->modulation[0].destination = Modulation::indexOfDestination(u"Pitch");
        g1->modulation[0].amount = 100;
        g1->modulation[3].source = Modulation::indexOfSource(u"Vel");
        g1->modulation[3].via = Modulation::indexOfSource(u"Mod Wheel");
        g1->modulation[3].destination = Modulation::indexOfDestination(u"Filter Freq");
        g1->modulation[3].amount = -0.5f;
        g1->modulation[3].enabled = false;
        g1->modulation[3].frozen = true;
        auto sw = MvLib::makeRef<Switcher>();
        sw->source = Modulation::indexOfSource(u"Mod Wheel");
        sw->rangeLo = 10, sw->rangeHi = 90, sw->randLo = 0.25f, sw->randHi = 0.75f, sw->bpmLo = 90,
        sw->bpmHi = 140;
        sw->seqLength = 4, sw->seqPos = 2, sw->keyLo = 24, sw->keyHi = 35, sw->keyUp = 30,
        sw->enabled = false;
        sw->roundRobinSource = RoundRobinSource::Midi;
        // The switchers and groups are held by local references that end with this constructor, so
        // the group and the program must keep references of their own for the tests to find them
        // later.
        g1->setSwitcher(sw.get());
        auto g2 = MvLib::makeRef<Group>();
        g2->name = u"G2";
        g2->addWaveSplit(*w1, 0);
        // A split can play a matrix instead of a wave. This one makes the program depend on the
        // matrix, which is why matrices are loaded before programs in the state test.
        g2->addSplit(Split(*matrix, 72));
        auto keyDown = MvLib::makeRef<Switcher>();
        keyDown->keyDown = 40;
        g2->setSwitcher(keyDown.get());
        p1->addGroup(g1.get());
        p1->addGroup(g2.get());
        p1->icon = Icon::create(u"#Drums");
        // Layer is the small program of the set, with one group and one Snare split. No slot
        // points to it, so its file can be removed without harming the performance.
        p2->name = u"Layer";
        auto g3 = MvLib::makeRef<Group>();
        g3->name = u"G3";
        g3->addWaveSplit(*w2, 0);
        p2->addGroup(g3.get());

        perf->name = u"Live & Loud";
        auto s1 = MvLib::makeRef<ProgramSlot>(std::uint8_t(0), p1.get(), std::uint8_t(3));
        s1->name = u"Slot <A>";
        s1->amp.value = 0.8f, s1->amp.automation = 12, s1->pan.value = -0.25f, s1->transpose.value = -12;
        s1->detune.automation = 3, s1->polyphony = 16, s1->velocityCurve = 2;
        s1->setMuteValue(1);
        s1->sends[0].dest = 2, s1->sends[0].level.value = 0.5f, s1->sends[1].dest = 3,
        s1->sends[1].automation = 7;
        s1->sends[2].preFader = true;
        // Both slots play the same program, so after loading they should lead to one object; slot
        // 0 is compared by address in the file test.
        auto s2 = MvLib::makeRef<ProgramSlot>(std::uint8_t(16), p1.get(), std::uint8_t(0));
        s2->setSolo(true);
        perf->addSlot(s1.get());
        perf->addSlot(s2.get());

        // The order of these calls fixes the positions the tests rely on: Kick is wave 0 and Snare
        // wave 1, Drums is program 0 and Layer program 1. Changing it would change what a position
        // in a state document refers to.
        bank.addWave(w1.get());
        bank.addWave(w2.get());
        bank.addWaveMatrix(matrix.get());
        bank.addProgram(p1.get());
        bank.addProgram(p2.get());
        bank.addPerformance(perf.get());
        bank.currentPerformance = perf.get();
        bank.programChangeMode = ProgChangeMode::Program;
        bank.useBankSelect = true;
        // One element of each table is changed and its neighbours stay at their defaults, so an
        // entry read back at the wrong index alters the image.
        bank.automationOffsets[7] = 0.5f;
        bank.externalControllers[2] = {7, -5};
        bank.outputs[4].enabled = false;
    }
};

// Every document of a bank written without files, in one text: a deep image
// of the model that does not depend on item identities.
std::string stateImage(Bank& bank) {
    SaveContext job(bank, {}, u"", SaveFilter::overwriteNone(), false, false);
    std::u16string all;
    // One job serves all the documents, and each is appended to the same text. Wave samples are
    // not among them, so equal images say nothing about sample data; the file test compares that
    // separately.
    auto add = [&](auto write, auto& item) {
        MvLib::IO::ucostringstream s;
        write(job, s, item, false);
        all += s.str();
    };
    // The loops walk copies of the lists, so their iterators stay valid whatever the writing does
    // to the bank's own. Matrices, programs, performances and the bank come in this fixed order,
    // so two images can be compared as plain strings.
    for (auto& m : std::vector(bank.waveMatrices())) add(BW::writeWaveMatrix, *m);
    for (auto& p : std::vector(bank.programs())) add(BW::writeProgram, *p);
    for (auto& p : std::vector(bank.performances())) add(BW::writePerformance, *p);
    add(BW::writeBank, bank);
    return utf8(all);
}

std::u16string stateText(Bank& bank, auto write, auto& item) {
    // Each call has a job of its own, so no text depends on what was written before it. The result
    // stays UTF-16 because StringInputData takes it in that form.
    SaveContext job(bank, {}, u"", SaveFilter::overwriteNone(), false, false);
    MvLib::IO::ucostringstream s;
    write(job, s, item, false);
    return s.str();
}

}  // namespace

// Every element name the readers know has its id; a name that is not one
// exactly has none.
TEST(Loading, ElementIdsByExactName) {
    const std::pair<const char16_t*, int> known[] = {
        {u"bank", ElBank},
        {u"xctrl", ElXctrl},
        {u"midi", ElMidi},
        {u"automation", ElAutomation},
        {u"output", ElOutput},
        {u"wave", ElWave},
        {u"program", ElProgram},
        {u"range", ElRange},
        {u"group", ElGroup},
        {u"aeg", ElAeg},
        {u"env1", ElEnv1},
        {u"env2", ElEnv2},
        {u"lfo1", ElLfo1},
        {u"lfo2", ElLfo2},
        {u"seq1", ElSeq1},
        {u"seq2", ElSeq2},
        {u"seq3", ElSeq3},
        {u"filter", ElFilter},
        {u"modulation", ElModulation},
        {u"entry", ElEntry},
        {u"split", ElSplit},
        {u"performance", ElPerformance},
        {u"slot", ElSlot},
        {u"wavematrix", ElWaveMatrix},
        {u"xaxis", ElXAxis},
        {u"yaxis", ElYAxis},
        {u"column", ElColumn},
        {u"row", ElRow},
        {u"cell", ElCell},
        {u"fx", ElFx},
        {u"insert", ElInsert},
        {u"param", ElParam},
        {u"send", ElSend},
        {u"amp", ElAmp},
        {u"pan", ElPan},
        {u"transpose", ElTranspose},
        {u"detune", ElDetune},
        {u"level", ElLevel},
        {u"switcher", ElSwitcher},
        {u"loop", ElLoop},
        {u"fade", ElFade},
    };
    // Each known name is also tried with a letter added, with its last letter dropped and with a
    // capital first letter: "wave" gives "waves", "wav" and "Wave". An element added to the table
    // must not turn into another known name by the first two changes, or these checks would fail.
    for (const auto& [name, id] : known) {
        SCOPED_TRACE(MvLib::toUtf8(name));
        EXPECT_EQ(ZVHandler::elementId(name), id);
        const std::u16string n(name);
        EXPECT_EQ(ZVHandler::elementId(n + u"s"), ElNone);
        EXPECT_EQ(ZVHandler::elementId(n.substr(0, n.size() - 1)), ElNone);
        std::u16string upper = n;
        // Works because the listed names start with a lower-case ASCII letter: for "wave", 0x77 -
        // 0x61 + 0x41 is 0x57, a capital W.
        upper[0] = char16_t(upper[0] - u'a' + u'A');
        EXPECT_EQ(ZVHandler::elementId(upper), ElNone);
    }
    // Near misses that the loop above does not make: the empty name, numbers just past the last
    // envelope and sequencer, and prefixes of real names.
    for (const char16_t* other : {u"", u"env3", u"seq4", u"lfo", u"x", u"rows", u"wav", u"waves"})
        EXPECT_EQ(ZVHandler::elementId(other), ElNone) << MvLib::toUtf8(other);
}

// Saves the whole set, loads it into an empty bank and compares the images. The checks after that
// cover what an image leaves out: samples, wave paths, whether objects are shared or copied, and
// the modified flag.
TEST(Loading, FilesRoundTripToAnEqualModel) {
    MvTest::TempDir tmp;
    RichSet set;
    // Nothing here creates the folder "Set", so the save has to do it.
    const fs::path bankFile = tmp / "Set" / "Rich.zvbank";
    {
        // With the extra last argument the waves are expected in a Samples folder beside the bank,
        // as the path check below shows. The saves in MissingFilesAndSkippedReferences leave it
        // out, and there the waves lie next to the bank file.
        SaveContext job(set.bank, {}, u16(bankFile), SaveFilter::overwriteAll(), false, false, 1);
        BW::openDocument(job, set.bank);
    }
    // Taken after the save, so anything the save itself changed in the set is part of the text
    // that the loaded bank must match.
    const std::string original = stateImage(set.bank);

    Bank loaded;
    MvLib::FS::PathList folders;
    ZVLoad job(loaded, u"", folders, FindMissing::findNothing(), LoadFilter::loadedNothing());
    ASSERT_EQ(loadBankFile(job, u16(bankFile)), &loaded);
    EXPECT_EQ(stateImage(loaded), original);

    // Asserted rather than expected, because the lines below index into the list.
    ASSERT_EQ(loaded.waves().size(), 2u);
    ASSERT_EQ(loaded.waves()[0]->frames(), set.w1->frames());
    // One step of a 16-bit sample is 1/32768, so the tolerance of 1/16384 allows two steps for
    // rounding on the way out and back. The equal frame count asserted above keeps the index
    // inside both waves.
    for (std::uint32_t i = 0; i < set.w1->frames(); ++i)  // through 16-bit samples
        ASSERT_NEAR(*loaded.waves()[0]->samples.sampleAt(0, i), *set.w1->samples.sampleAt(0, i), 1.0 / 16384);
    EXPECT_EQ(loaded.waves()[0]->loops, set.w1->loops);
    EXPECT_EQ(loaded.waves()[0]->path(), u16(tmp / "Set" / "Samples" / "Kick.wav"));
    // The programs share the waves the bank loaded before them.
    EXPECT_EQ(&loaded.programs()[0]->groups()[0]->splits()[0].wave(), loaded.waves()[0].get());
    // Addresses are compared, not contents: a second copy of Kick would sound the same but fail
    // here.
    EXPECT_EQ(&loaded.waveMatrices()[0]->cell(1, 1).wave(), loaded.waves()[0].get());
    EXPECT_EQ(loaded.currentPerformance, loaded.performances()[0].get());
    EXPECT_EQ(loaded.performances()[0]->slots()[0]->program(), loaded.programs()[0].get());
    // Loading sets many values, yet a bank whose files were found where the document says must not
    // ask to be saved. MissingFilesAndSkippedReferences shows the opposite case, where a path had
    // to be changed.
    EXPECT_FALSE(loaded.isModified());
    EXPECT_EQ(loaded.programs()[0]->icon->name, u"#Drums");
}

// Carries the set over as strings, the way a host's saved state would, without touching the disk.
// The job is in State mode, so references are positions in the target bank's lists.
TEST(Loading, PlugInStateRoundTripsFromStrings) {
    RichSet set;
    const std::string original = stateImage(set.bank);

    Bank loaded;
    // Must keep the order of RichSet, Kick first. Swapped, each reference to a wave would silently
    // lead to the other one.
    loaded.addWave(set.w1.get());  // the state carries its waves ahead of the documents
    loaded.addWave(set.w2.get());
    MvLib::FS::PathList folders;
    ZVLoad job(loaded, u"", folders, FindMissing::findNothing(), LoadFilter::loadedNothing(), ZVLoad::State);
    const MvLib::FS::FileInfo none;
    // The data views its text, which must outlive it.
    std::vector<std::u16string> texts = {stateText(set.bank, BW::writeWaveMatrix, *set.matrix)};
    // The texts are stored in the order they are loaded below: one matrix, two programs, one
    // performance and the bank, five in all. A new kind of document needs its text here and its
    // load call at the same place in the sequence.
    for (auto& p : set.bank.programs()) texts.push_back(stateText(set.bank, BW::writeProgram, *p));
    texts.push_back(stateText(set.bank, BW::writePerformance, *set.perf));
    texts.push_back(stateText(set.bank, BW::writeBank, set.bank));
    std::size_t i = 0;
    // Each call hands out the next text, so the order of the load calls is what pairs a loader
    // with its document. One call too many would index past the end of the vector.
    auto data = [&] { return MvLib::StringInputData(u"state", texts[i++]); };
    // Documents that are referred to come before those that refer to them: the matrix before the
    // program that plays it, the programs before the performance, and the bank last.
    loadWaveMatrixData(job, none, data());
    for (std::size_t n = set.bank.programs().size(); n > 0; --n) loadProgramData(job, none, data());
    loadPerformanceData(job, none, data());
    loadBankData(job, none, data());
    EXPECT_EQ(stateImage(loaded), original);
}

// Loads one program file several times and checks that the first object is given back, first
// within one job and then across two banks.
TEST(Loading, ReusesWhatIsLoadedAndReportsProgress) {
    MvTest::TempDir tmp;
    RichSet set;
    const fs::path file = tmp / "Layer.zvprog";
    {
        // The bank path only sets the folder: the program is written beside it under its own name,
        // as Layer.zvprog.
        SaveContext job(set.bank, {}, u16(tmp / "x.zvbank"), SaveFilter::overwriteAll(), false, false);
        BW::saveProgramDocument(job, *set.p2);
    }
    struct Counting : ProcessCallbacks {
        int progress = 0, finished = 0;
    };
    // Answers that nothing exists yet, so reuse seen with this filter comes from the job and its
    // bank. It also counts progress reports, which reveals whether a file was really read again.
    struct Filter : LoadFilter {
        int reports = 0;
        MvPlug::Wave* findExistingWave(const MvLib::FS::FileInfo&) override { return nullptr; }
        Program* findExistingProgram(const MvLib::FS::FileInfo&) override { return nullptr; }
        Performance* findExistingPerformance(const MvLib::FS::FileInfo&) override { return nullptr; }
        WaveMatrix* findExistingWaveMatrix(const MvLib::FS::FileInfo&) override { return nullptr; }
        void progress(const std::u16string&) override { ++reports; }
    } filter;
    Bank loaded;
    MvLib::FS::PathList folders;
    ZVLoad job(loaded, u"", folders, FindMissing::findNothing(), filter);
    Program* first = loadProgramFile(job, u16(file));
    const int reports = filter.reports;
    EXPECT_GE(reports, 2);  // the program and its wave
    std::u16string other = u16(file);
    // "Layer.zvprog" has 12 characters, so the 13th from the end is the separator in front of it.
    // A program with a longer or shorter name needs another offset.
    other[other.size() - 13] = u'\\';  // same file, other separator
    // The path is spelled differently but must be recognised: same object, no further progress
    // report and still one program in the list.
    EXPECT_EQ(loadProgramFile(job, other), first);
    EXPECT_EQ(filter.reports, reports);
    EXPECT_EQ(loaded.programs().size(), 1u);

    // With the live bank as filter, a fresh bank shares its items.
    Bank fresh;
    // A bank can itself be the filter, answering with the items it holds. The program then comes
    // back as the very object of the live bank, while its wave is also entered in the fresh bank's
    // list.
    ZVLoad viaLive(fresh, u"", folders, FindMissing::findNothing(), loaded);
    EXPECT_EQ(loadProgramFile(viaLive, u16(file)), first);
    EXPECT_EQ(fresh.waves().size(), 1u);
}

// Three answers to a file that is not where the document says: fail with its path, go on without
// it, or accept another place for it.
TEST(Loading, MissingFilesAndSkippedReferences) {
    MvTest::TempDir tmp;
    RichSet set;
    const fs::path bankFile = tmp / "B.zvbank";
    {
        SaveContext job(set.bank, {}, u16(bankFile), SaveFilter::overwriteAll(), false, false);
        BW::openDocument(job, set.bank);
    }
    // The bank document still names this program. Nothing else refers to it, so the effect of its
    // absence can be seen on its own.
    fs::remove(tmp / "Layer.zvprog");
    MvLib::FS::PathList folders;
    {
        Bank b;
        ZVLoad job(b, u"", folders, FindMissing::findNothing(), LoadFilter::loadedNothing());
        // The reading frame's error reaches the caller inside the parse's own.
        EXPECT_NE(errorOf([&] {
                      loadBankFile(job, u16(bankFile));
                  }).find("Could not find file " + (tmp / "Layer.zvprog").string()),
                  std::string::npos);
    }
    // Refusing in locate and agreeing in skipFailed means that the file stays missing and loading
    // goes on. The path asked about is kept for the check below.
    struct Skip : FindMissing {
        std::u16string asked;
        bool locate(std::u16string&) override { return false; }
        bool skipFailed(const std::u16string& p) override {
            asked = p;
            return true;
        }
    } skip;
    Bank b;
    ZVLoad job(b, u"", folders, skip, LoadFilter::loadedNothing());
    loadBankFile(job, u16(bankFile));
    // The path offered is the one written in the bank document, relative to it, whereas the error
    // text above holds the full path.
    EXPECT_EQ(skip.asked, u"Layer.zvprog");
    EXPECT_EQ(b.programs().size(), 1u);  // the "<none>" program joins no list
    EXPECT_EQ(b.performances().size(), 1u);

    // A moved library is found through locate; the program remembers that paths changed.
    fs::create_directories(tmp / "moved" / "Samples");
    // Both Drums and the Grid matrix it plays use Snare, so loading that one program is enough to
    // meet the missing wave.
    fs::rename(tmp / "Snare & Co.wav", tmp / "moved" / "Samples" / "Snare & Co.wav");
    // Gives the same place for whatever is asked. That is enough because Snare is the one file
    // this program needs that is no longer in its folder.
    struct Locate : FindMissing {
        std::u16string where;
        bool locate(std::u16string& p) override {
            p = where;
            return true;
        }
        bool skipFailed(const std::u16string&) override { return false; }
    } locate;
    locate.where = u16(tmp / "moved" / "Samples" / "Snare & Co.wav");
    Bank c;
    MvLib::FS::PathList searched;
    ZVLoad job2(c, u"", searched, locate, LoadFilter::loadedNothing());
    Program* p = loadProgramFile(job2, u16(tmp / "Drums _1_.zvprog"));
    EXPECT_TRUE(p->isModified());
    // The list is passed in empty and the job adds the folder of the file that was located, so
    // later searches can start there.
    EXPECT_TRUE(searched.contains(u16(tmp / "moved" / "Samples")));
}

// In State mode zv:path holds a position in the bank's wave list. The bank has one wave, so 0 is
// valid and 3 is not.
TEST(Loading, StateReferencesByPosition) {
    Bank b;
    auto w = DocTest::makeWave(u"w");
    b.addWave(w.get());
    MvLib::FS::PathList folders;
    ZVLoad job(b, u"", folders, FindMissing::findNothing(), LoadFilter::loadedNothing(), ZVLoad::State);
    // Varies the two things that decide the outcome, the creating version and the reference, and
    // leaves the rest of the document alone. The root of C4 gives the loader a value it could
    // wrongly write into the wave it ends up with.
    auto program = [&](const char* created, const char* ref) {
        std::string doc = "<?xml version=\"1.0\" encoding=\"utf-16\"?><zv:program xmlns:zv=\"" +
                          utf8(BW::namespaceOf(u"program")) + "\" zv:name=\"p\" zv:created-by=\"" + created +
                          "\"><zv:wave zv:id=\"1\" zv:path=\"" + ref +
                          "\" zv:root=\"C4\"/>"
                          "<zv:range zv:lowkey=\"C-1\" zv:highkey=\"G9\" zv:lowvel=\"0\" zv:highvel=\"127\"/>"
                          "</zv:program>";
        // Must be a named variable: the input data only views the text, which has to live until
        // loadProgramData returns.
        const std::u16string text = MvLib::fromUtf8(doc);
        MvLib::StringInputData data(u"p", text);
        loadProgramData(job, MvLib::FS::FileInfo(), data);
    };
    EXPECT_NO_THROW(program("20401", "0"));
    EXPECT_NE(errorOf([&] { program("20401", "3"); }).find("Wave reference out of range: 3"),
              std::string::npos);
    MvPlug::Wave& none = MvPlug::Wave::none();
    // Wave::none() is one shared object, so a change made through any program would reach them
    // all. Its root key is noted before the two loads that end up without a real wave and compared
    // after them.
    const auto root = none.rootKey;
    EXPECT_NO_THROW(program("900", "3"));     // older documents tolerate it
    EXPECT_NO_THROW(program("20401", "-1"));  // a wave the bank did not hold
    EXPECT_EQ(none.rootKey, root);            // and "<none>" is never changed
}

// Loads one good program, then sends a series of broken variants of it through the same job. Each
// must fail with the expected words, and the good program must still be written exactly as before.
TEST(Loading, BadDocumentsFailInTheSystemsWordsAndKeepWhatWasLoaded) {
    RichSet set;
    const std::u16string good = stateText(set.bank, BW::writeProgram, *set.p2);
    Bank b;
    auto w = DocTest::makeWave(u"w");
    auto w2 = DocTest::makeWave(u"w2");
    // Two waves are needed because Layer refers to Snare, which is at position 1 in the set. With
    // a single wave the good document itself would be out of range, and the final comparison
    // relies on the positions being equal.
    b.addWave(w.get());
    b.addWave(w2.get());
    MvLib::FS::PathList folders;
    ZVLoad job(b, u"", folders, FindMissing::findNothing(), LoadFilter::loadedNothing(), ZVLoad::State);
    MvLib::StringInputData gooddata(u"p", good);
    Program* kept = loadProgramData(job, MvLib::FS::FileInfo(), gooddata);
    const std::string image = stateImage(b);

    auto load = [&](std::u16string text) {
        MvLib::StringInputData data(u"p", text);
        return errorOf([&] { loadProgramData(job, MvLib::FS::FileInfo(), data); });
    };
    // Changes the first match only. If the writer stops producing the searched text, find gives
    // npos and replace throws std::out_of_range, so a case cannot quietly test the unchanged
    // document.
    auto replaced = [&](const std::u16string& from, const std::u16string& to) {
        std::u16string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // The cases go from text that is not well formed, through an unknown element and a document
    // type, to bad values in a well-formed document. The first three share one general message;
    // the value cases must quote the attribute and what was found in it, and the last one names
    // the wave id that no element declares.
    const struct {
        std::u16string text;
        const char* message;
    } cases[] = {
        {good.substr(0, good.size() / 2), "Could not read XML data"},
        {replaced(u"<zv:aeg", u"<zv:bogus"), "Could not read XML data"},
        {u"<?xml version=\"1.0\"?><!DOCTYPE x SYSTEM \"/etc/passwd\"><x/>", "Could not read XML data"},
        {replaced(u"zv:tuning=\"Normal\"", u"zv:tuning=\"normal\""),
         "element zv:group, attribute zv:tuning=\"normal\": not one of the values it takes"},
        {replaced(u"zv:amp=\"0.50\"", u"zv:amp=\"abc\""),
         "attribute zv:amp=\"abc\": not one of the values it takes"},
        {replaced(u"zv:created-by=\"", u"zv:created-by=\"abc"),
         "element zv:program, attribute zv:created-by=\"abc"},
        {replaced(u"zv:wave=\"1\"", u"zv:wave=\"7\""), "No such wave: 7"},
    };
    for (const auto& c : cases) {
        // The message is searched for as a part of the error, so a surrounding position or context
        // may vary. The same job is used for each case, which also shows that a failed load does
        // not spoil the next one.
        const std::string e = load(c.text);
        EXPECT_NE(e.find(c.message), std::string::npos) << e;
    }
    // The program loaded before is as it was.
    EXPECT_EQ(b.programs()[0].get(), kept);
    // Comparing the written text catches changes that the address check above would miss.
    EXPECT_EQ(utf8(stateText(b, BW::writeProgram, *kept)), utf8(good));
    (void)image;
}

// Reads the same small program under older and current version marks and checks where the same
// words give other values. A rule for old documents must not leak into current ones, so most
// inputs are tried on both sides.
TEST(Loading, LegacyRules) {
    Bank b;
    MvLib::FS::PathList folders;
    ZVLoad job(b, u"", folders, FindMissing::findNothing(), LoadFilter::loadedNothing(), ZVLoad::State);
    // Holds the parts that stay the same, and takes the version marks, some group attributes and
    // the trailing child elements from the caller. The glide of 449.4ms is fixed here on purpose:
    // it reads as about 0.494 in the old document and 0.5 in the current one.
    auto group = [&](const std::string& version, const std::string& groupAttrs, const std::string& children) {
        std::string doc =
            "<?xml version=\"1.0\" encoding=\"utf-16\"?><zv:program xmlns:zv=\"" +
            utf8(BW::namespaceOf(u"program")) + "\" zv:name=\"p\" " + version +
            "><zv:range zv:lowkey=\"C-1\" zv:highkey=\"G9\" zv:lowvel=\"0\" zv:highvel=\"127\"/>"
            "<zv:group zv:name=\"g\" zv:coarse=\"0\" zv:fine=\"0\" zv:tuning=\"Normal\" zv:glide=\"" +
            "449.4ms\" zv:velocity=\"1\" zv:velocityOffset=\"0\" zv:pan=\"0\" zv:amp=\"1\" "
            "zv:playmode=\"Normal\" zv:output=\"(ch)\" " +
            groupAttrs +
            "><zv:range zv:lowkey=\"C-1\" zv:highkey=\"G9\" zv:lowvel=\"0\" zv:highvel=\"127\"/>"
            "<zv:aeg zv:attack=\"0\" zv:decay1=\"0\" zv:level1=\"1\" zv:decay2=\"0\" zv:sustain=\"1\" "
            "zv:release=\"0\"/><zv:env1 zv:level0=\"0\" zv:time1=\"0\" zv:level1=\"0\" zv:time2=\"0\" "
            "zv:level2=\"0\" zv:time3=\"0\" zv:level3=\"0\" zv:amp=\"1\"/>"
            "<zv:env2 zv:level0=\"0\" zv:time1=\"0\" zv:level1=\"0\" zv:time2=\"0\" zv:level2=\"0\" "
            "zv:time3=\"0\" zv:level3=\"0\" zv:amp=\"1\"/>"
            "<zv:lfo1 zv:rate=\"1 Hz\" zv:sync=\"Key\" zv:type=\"Sinus\"/>"
            "<zv:lfo2 zv:rate=\"1 Hz\" zv:sync=\"Key\" zv:type=\"Sinus\"/>" +
            children + "</zv:group></zv:program>";
        const std::u16string text = MvLib::fromUtf8(doc);
        MvLib::StringInputData data(u"p", text);
        Program* p = loadProgramData(job, MvLib::FS::FileInfo(), data);
        // at() throws if no group was read, which fails the test clearly instead of using a bad
        // index.
        return p->groups().at(0);
    };
    // The resonance of 0.2 is read as 1.0 from the old document and stays 0.2 in the current one.
    const std::string filter =
        "<zv:filter zv:type=\"LowShelf\" zv:freq=\"2kHz\" zv:res=\"0.2\" zv:drive=\"0\"/>";
    // Both names depend on the version: in the old document "Param 05" becomes parameter source 69
    // and "Amp" means the volume destination, while a document marked compat 2400 is refused for
    // "Amp".
    const std::string mod =
        "<zv:modulation><zv:entry zv:source=\"Param 05\" zv:destination=\"Amp\" "
        "zv:amount=\"+0.50\" zv:frozen=\"0\"/></zv:modulation>";
    // "Mono/P" is split into the Mono mode and choke group 1, and sync "Tempo" into mode 1 with
    // sync 1. The values "1, -2 3" mix comma and space as separators; three are given for a length
    // of 5, so two zeros are added.
    auto old = group(
        "zv:created-by=\"1500\" zv:compat=\"2000\"", "zv:polymode=\"Mono/P\"",
        "<zv:seq1 zv:rate=\"1/4\" zv:sync=\"Tempo\" zv:values=\"1, -2 3\" zv:length=\"5\"/>" + filter + mod);
    EXPECT_NEAR(old->glide, 0.4939f, 0.001f);
    EXPECT_EQ(old->polyMode, Mono);
    EXPECT_EQ(old->chokeGroup, 1);
    EXPECT_EQ(old->seq1.mode, 1);
    EXPECT_EQ(old->seq1.sync, 1);
    EXPECT_EQ(old->seq1.values, (std::vector<std::int8_t>{1, -2, 3, 0, 0}));
    EXPECT_EQ(old->filter.res, 1.0f);
    EXPECT_EQ(old->modulation[0].source, Modulation::SrcParam + 69);
    EXPECT_EQ(old->modulation[0].destination, Modulation::DstVolume);

    // The current form has a separate zv:mode, so sync keeps its own meaning and "Voice" reads as
    // 3. The same three values with a length of 2 are cut to 1 and -2.
    auto now = group("zv:created-by=\"20401\" zv:compat=\"2400\"", "zv:polymode=\"Poly\"",
                     "<zv:seq1 zv:rate=\"1/4\" zv:sync=\"Voice\" zv:mode=\"Tempo\" zv:values=\"1, -2 3\" "
                     "zv:length=\"2\"/>" +
                         filter + "<zv:modulation/>");
    EXPECT_NEAR(now->glide, 0.5f, 0.001f);
    EXPECT_EQ(now->seq1.sync, 3);
    EXPECT_EQ(now->seq1.values, (std::vector<std::int8_t>{1, -2}));
    EXPECT_FLOAT_EQ(now->filter.res, 0.2f);
    // No creating version is given here, so zv:compat alone is enough to bring in the current
    // names.
    EXPECT_NE(errorOf([&] {
                  group("zv:compat=\"2400\"", "zv:polymode=\"Poly\"", filter + mod);
              }).find("element zv:entry, attribute zv:destination=\"Amp\": not one of the values it takes"),
              std::string::npos);
    // The error expected is the one about the sequencer: "Tempo" is a mode now and no longer a
    // sync word.
    EXPECT_NE(errorOf([&] {
                  group("zv:compat=\"2400\"", "zv:polymode=\"Legato/P\"",
                        "<zv:seq1 zv:rate=\"1/4\" zv:sync=\"Tempo\" zv:length=\"0\"/>" + filter +
                            "<zv:modulation/>");
              }).find("element zv:seq1, attribute zv:sync=\"Tempo\": not one of the values it takes"),
              std::string::npos);

    // Timing attributes: the older sync words, the trigger, the rate by the mode.
    const std::string older = "zv:created-by=\"1500\" zv:compat=\"2000\"", current = "zv:compat=\"2400\"";
    // Pairs a version and its attributes with the expected mode and sync. In old documents "None"
    // gives sync 1, but 0 when the trigger is Continuous, and "Tempo" sets mode 1 while the
    // trigger decides the sync. In current ones zv:trig has no effect: "Voice" stays 3 even beside
    // Continuous. The version is a pointer, so the two strings above must outlive the table.
    struct Timing {
        const std::string* version;
        const char* attrs;
        int mode, sync;
    } timings[] = {
        {&older, "zv:rate=\"1 Hz\" zv:sync=\"None\"", 0, 1},
        {&older, "zv:rate=\"1 Hz\" zv:sync=\"None\" zv:trig=\"Continuous\"", 0, 0},
        {&older, "zv:rate=\"1/4\" zv:sync=\"Tempo\" zv:trig=\"Continuous\"", 1, 0},
        {&older, "zv:rate=\"1 Hz\" zv:sync=\"Voice\" zv:trig=\"Retrig\"", 0, 3},
        {&current, "zv:rate=\"1 Hz\" zv:sync=\"Voice\" zv:trig=\"Continuous\"", 0, 3},
        {&current, "zv:rate=\"1/4\" zv:sync=\"Key\" zv:mode=\"Tempo\"", 1, 1},
    };
    for (const Timing& t : timings) {
        SCOPED_TRACE(t.attrs);
        auto g = group(*t.version, "zv:polymode=\"Poly\"",
                       std::string("<zv:seq1 ") + t.attrs + " zv:length=\"0\"/>" + filter + "<zv:modulation/>");
        EXPECT_EQ(g->seq1.mode, t.mode);
        EXPECT_EQ(g->seq1.sync, t.sync);
        // A tempo rate is stored as a division, so "1/4" is compared with what SyncDivision makes
        // of the same text, not with a number written here.
        if (t.mode == 1) {
            float quarter = 0;
            ASSERT_TRUE(MvPlug::SyncDivision::fromText(u"1/4", quarter));
            EXPECT_FLOAT_EQ(g->seq1.rate, quarter);
        }
    }
    // Three ways in which rate and mode do not fit: a division in Normal mode, no rate in Tempo
    // mode, and no rate or mode at all. Any error will do here; the first case is repeated below
    // to pin down its message.
    for (const char* attrs : {"zv:rate=\"1/4\" zv:sync=\"Key\" zv:mode=\"Normal\"",
                              "zv:sync=\"Key\" zv:mode=\"Tempo\"", "zv:sync=\"Key\""}) {
        SCOPED_TRACE(attrs);
        EXPECT_NE(errorOf([&] {
                      group(current, "zv:polymode=\"Poly\"",
                            std::string("<zv:seq1 ") + attrs + " zv:length=\"0\"/>" + filter + "<zv:modulation/>");
                  }),
                  "");
    }
    EXPECT_NE(errorOf([&] {
                  group(current, "zv:polymode=\"Poly\"",
                        "<zv:seq1 zv:rate=\"1/4\" zv:sync=\"Key\" zv:mode=\"Normal\" zv:length=\"0\"/>" +
                            filter + "<zv:modulation/>");
              }).find("attribute zv:rate=\"1/4\": not one of the values it takes"),
              std::string::npos);
}

namespace {

// A program of groups as the writer puts them, with the sound elements each
// group's tags give: a reading that matches one tag's names against an
// earlier tag's may not mistake one group's for another's.
std::string groupsDoc(const std::vector<std::string>& groups) {
    // The header carries current version marks, so none of the older rules apply to these groups,
    // and the range that follows covers all keys and velocities.
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<zv:program\n\txmlns:zv=\"" +
        utf8(BW::namespaceOf(u"program")) +
        "\"\n\tzv:created-by=\"20401\"\n\tzv:compat=\"2400\"\n\tzv:name=\"p\"\n\t>\n"
        "\t<zv:range zv:lowkey=\"C-1\" zv:highkey=\"G9\" zv:lowvel=\"0\" zv:highvel=\"127\"/>\n";
    for (const std::string& g : groups) doc += g;
    return doc + "</zv:program>\n";
}

// These two are the defaults for the last parameters of group(), so a variant names them only when
// it wants other envelopes or steps.
const std::string env1 =
    "zv:level0=\"0.00\" zv:time1=\"0ms\" zv:level1=\"1.00\" zv:time2=\"0ms\" zv:level2=\"1.00\" "
    "zv:time3=\"0ms\" zv:level3=\"0.00\" zv:amp=\"1\"";

const std::string seq1 =
    "zv:rate=\"0.50 Hz\" zv:sync=\"Key\" zv:mode=\"Normal\" zv:fadein=\"0ms\" zv:pos=\"0.00\" "
    "zv:amp=\"1.00\" zv:length=\"4\" zv:smooth=\"0\" zv:stepsync=\"0\" zv:values=\"1,2,3,4\"";

std::string group(const std::string& head, const std::string& aeg, const std::string& lfo,
                  const std::string& entries, const std::string& env = env1, const std::string& seq = seq1) {
    // The same LFO text goes into lfo1 and lfo2, so tags with equal attributes also occur within
    // one group. The head must end with a line break, since the closing bracket of the tag is put
    // on a line of its own after it.
    return "\t<zv:group zv:name=\"g\"\n\t\tzv:coarse=\"0\"\n\t\tzv:fine=\"0\"\n\t\tzv:tuning=\"Normal\"\n" +
           head +
           "\t\t>\n\t\t<zv:range zv:lowkey=\"C-1\" zv:highkey=\"F3\" zv:lowvel=\"0\" zv:highvel=\"64\"/>\n"
           "\t\t<zv:aeg " +
           aeg +
           "/>\n"
           "\t\t<zv:env1 " +
           env +
           "/>\n"
           "\t\t<zv:env2 zv:level0=\"0.00\" zv:time1=\"1.00s\" zv:level1=\"0.00\" zv:time2=\"1.00s\" "
           "zv:level2=\"0.00\" zv:time3=\"1.00s\" zv:level3=\"0.00\" zv:amp=\"1\"/>\n"
           "\t\t<zv:lfo1 " +
           lfo + "/>\n\t\t<zv:lfo2 " + lfo + "/>\n\t\t<zv:seq1 " + seq +
           "/>\n"
           "\t\t<zv:filter zv:type=\"Off\" zv:freq=\"20000 Hz\" zv:res=\"0.00\" zv:drive=\"0.00\" "
           "zv:slope=\"24dB\"/>\n"
           "\t\t<zv:send/>\n\t\t<zv:send zv:level=\"0.50\" zv:dest=\"FX1\"/>\n"
           "\t\t<zv:modulation>\n" +
           entries + "\t\t</zv:modulation>\n\t</zv:group>\n";
}

}  // namespace

// Groups whose tags are the group before's to the unit or name the same
// attributes, and groups whose tags differ from it in order, quotes, spaces and line ends,
// references and number forms, names left out or added: read from UTF-16,
// which our scanner takes, each program is the one the library reads from
// the same text in UTF-8, or both refuse it in the same words.
TEST(Loading, TagsWrittenAlikeReadAsTheLibraryReadsThem) {
    const std::string head =
        "\t\tzv:glide=\"0ms\"\n\t\tzv:velocity=\"1.00\"\n\t\tzv:velocityOffset=\"0\"\n"
        "\t\tzv:pan=\"0.00\"\n\t\tzv:amp=\"0.18\"\n"
        "\t\tzv:playmode=\"Normal\"\n\t\tzv:polymode=\"Poly\"\n\t\tzv:output=\"(ch)\"\n";
    const std::string aeg =
        "zv:attack=\"0ms\" zv:decay1=\"8.00s\" zv:level1=\"1.00\" zv:decay2=\"25.01s\" "
        "zv:sustain=\"0.00\" zv:release=\"400.1ms\"";
    const std::string lfo =
        "zv:rate=\"0.50 Hz\" zv:type=\"Sinus\" zv:sync=\"Key\" zv:mode=\"Normal\" "
        "zv:fadein=\"0ms\" zv:pos=\"0.00\" zv:amp=\"1.00\"";
    const std::string entry =
        "\t\t\t<zv:entry zv:source=\"Pitchbend\" zv:destination=\"Pitch\" "
        "zv:amount=\"+200 Ct\" zv:frozen=\"0\"/>\n";
    const std::string entry2 =
        "\t\t\t<zv:entry zv:source=\"LFO1\" zv:destination=\"Volume\" "
        "zv:amount=\"+0.25\" zv:frozen=\"1\"/>\n";
    // The outer entries are equal and the middle one has the same names with other values, so a
    // reader that reuses what it learnt of a tag must still take the values afresh.
    const std::string plain = group(head, aeg, lfo, entry + entry2 + entry);
    // Each variant departs from the plain group in one way. References must be resolved before
    // values are read: "5&#109;s" is 5ms and "&#43;200 Ct" is +200 Ct. The number forms write
    // familiar amounts differently, such as 0.005s for 5ms. The last three must be refused, and
    // their labels are repeated in the list further down.
    const std::vector<std::pair<const char*, std::string>> variants = {
        {"the same names",
         group(head,
               "zv:attack=\"5ms\" zv:decay1=\"1.00s\" zv:level1=\"0.50\" zv:decay2=\"2s\" "
               "zv:sustain=\"0.25\" zv:release=\"1.5s\"",
               "zv:rate=\"2.00 Hz\" zv:type=\"Square\" zv:sync=\"Voice\" zv:mode=\"Normal\" "
               "zv:fadein=\"10ms\" zv:pos=\"0.50\" zv:amp=\"0.75\"",
               entry2 + entry + entry2)},
        {"another order",
         group(head,
               "zv:release=\"1.5s\" zv:sustain=\"0.25\" zv:decay2=\"2s\" zv:level1=\"0.50\" "
               "zv:decay1=\"1.00s\" zv:attack=\"5ms\"",
               "zv:amp=\"0.75\" zv:type=\"Square\" zv:rate=\"2.00 Hz\" zv:sync=\"Voice\" "
               "zv:mode=\"Normal\" zv:fadein=\"10ms\" zv:pos=\"0.50\"",
               "\t\t\t<zv:entry zv:destination=\"Pitch\" zv:source=\"Pitchbend\" zv:frozen=\"0\" "
               "zv:amount=\"+100 Ct\"/>\n" +
                   entry)},
        {"quotes and spaces",
         group(head,
               "zv:attack='5ms' zv:decay1 = \"1.00s\"\n\t\t\tzv:level1=\"0.50\"  "
               "zv:decay2=\"2s\" zv:sustain=\"0.25\"\tzv:release=\"1.5s\"",
               lfo + " ",
               entry + "\t\t\t<zv:entry\n\t\t\t\tzv:source=\"Pitchbend\" "
                       "zv:destination='Pitch' zv:amount=\"+200 Ct\" zv:frozen=\"0\"/>\n")},
        {"references", group(head,
                             "zv:attack=\"5&#109;s\" zv:decay1=\"&#49;.00s\" zv:level1=\"0.50\" "
                             "zv:decay2=\"2s\" zv:sustain=\"0.25\" zv:release=\"1.5s\"",
                             lfo,
                             "\t\t\t<zv:entry zv:source=\"Pitch&#98;end\" zv:destination=\"Pitch\" "
                             "zv:amount=\"&#43;200 Ct\" zv:frozen=\"0\"/>\n")},
        {"number forms",
         group(head,
               "zv:attack=\"0.005s\" zv:decay1=\"1000ms\" zv:level1=\"0.5\" zv:decay2=\"2.000s\" "
               "zv:sustain=\".25\" zv:release=\"1500ms\"",
               "zv:rate=\"2 Hz\" zv:type=\"Sinus\" zv:sync=\"Key\" zv:mode=\"Normal\" "
               "zv:fadein=\"0.01s\" zv:pos=\"+0.5\" zv:amp=\"1\"",
               "\t\t\t<zv:entry zv:source=\"Pitchbend\" zv:destination=\"Pitch\" zv:amount=\"200 Ct\" "
               "zv:frozen=\"0\"/>\n")},
        {"names left out and added",
         group(head + "\t\tzv:start=\"5ms\"\n\t\tzv:chokeGroup=\"2\"\n",
               "zv:attack=\"5ms\" zv:decay1=\"1.00s\" "
               "zv:level1=\"0.50\" zv:decay2=\"2s\" zv:sustain=\"0.25\" zv:release=\"1.5s\"",
               "zv:rate=\"0.50 Hz\" zv:type=\"Sinus\" zv:sync=\"Key\"",
               "\t\t\t<zv:entry zv:source=\"Pitchbend\" zv:destination=\"Pitch\" zv:amount=\"+200 Ct\" "
               "zv:frozen=\"1\"/>\n"
               "\t\t\t<zv:entry zv:source=\"Pitchbend\" zv:via=\"Mod Wheel\" zv:destination=\"Pitch\" "
               "zv:amount=\"+200 Ct\" zv:amount_via=\"+100 Ct\" zv:frozen=\"0\" zv:enabled=\"false\"/>\n" +
                   entry)},
        {"other envelopes",
         group(head, aeg, lfo, entry + entry2 + entry,
               "zv:level0=\"0.25\" zv:time1=\"5ms\" zv:level1=\"0.50\" zv:time2=\"0ms\" zv:level2=\"1.00\" "
               "zv:time3=\"0ms\" zv:level3=\"0.00\" zv:amp=\"1\"",
               "zv:rate=\"0.50 Hz\" zv:sync=\"Key\" zv:mode=\"Normal\" zv:fadein=\"0ms\" zv:pos=\"0.00\" "
               "zv:amp=\"1.00\" zv:length=\"3\" zv:smooth=\"1\" zv:stepsync=\"0\" zv:values=\"1,2,5\"")},
        {"a name twice", group(head, aeg + " zv:attack=\"1ms\"", lfo, entry)},
        {"a name not there", group(head, aeg + " zv:attacks=\"1ms\"", lfo, entry)},
        {"a bad number",
         group(head,
               "zv:attack=\"fast\" zv:decay1=\"8.00s\" zv:level1=\"1.00\" zv:decay2=\"25.01s\" "
               "zv:sustain=\"0.00\" zv:release=\"400.1ms\"",
               lfo, entry)},
    };
    // One bank and one job serve all the readings, so anything remembered from one document is
    // still there when the next is read.
    Bank b;
    MvLib::FS::PathList folders;
    ZVLoad job(b, u"", folders, FindMissing::findNothing(), LoadFilter::loadedNothing(), ZVLoad::State);
    // The program written back, or the reason it was refused.
    auto read = [&](const std::string& doc, bool utf16) {
        const std::u16string text = MvLib::fromUtf8(doc);
        std::string bytes;
        if (utf16) {
            // A byte order mark, then each unit with its low byte first: "p" (0x70) becomes 70 00.
            // This is the encoding the quick scanner accepts.
            bytes = "\xff\xfe";
            for (char16_t c : text) bytes += char(c & 0xff), bytes += char(c >> 8);
        } else {
            // The same text as single bytes. The declaration has to name the encoding actually
            // used, so it is changed along with it.
            bytes = doc;
            bytes.replace(bytes.find("utf-16"), 6, "utf-8");
        }
        MvLib::InputData data(u"p", bytes.data(), std::uint32_t(bytes.size()));
        try {
            // Writing the program back gives a text that can be compared whole. A refusal becomes
            // text too, in the catch below, so the two encodings must also agree on the wording of
            // the error.
            return utf8(stateText(b, BW::writeProgram, *loadProgramData(job, MvLib::FS::FileInfo(), data)));
        } catch (const std::exception& e) {
            return std::string("refused: ") + e.what();
        }
    };
    // These must match the labels in the table exactly; a label changed in one place only would
    // make the test expect a successful read.
    const std::vector<std::string_view> refused = {"a name twice", "a name not there", "a bad number"};
    // The counter belongs to the class and not to a handler, so earlier tests may have raised it
    // and only the difference means anything.
    const std::size_t runsBefore = ProgHandler::runsTaken();
    for (const auto& [what, variant] : variants) {
        SCOPED_TRACE(what);
        const bool bad = std::find(refused.begin(), refused.end(), what) != refused.end();
        // The third and fifth plain group: runs of the second one's tags
        // written again, the first after a group that read other envelopes
        // and entries.
        for (const std::vector<std::string>& groups :
             {std::vector<std::string>{plain, plain, variant, variant, plain},
              std::vector<std::string>{variant, plain, variant},
              std::vector<std::string>{plain, plain, variant, plain, plain}}) {
            const std::string doc = groupsDoc(groups);
            // Noted just before the UTF-16 reading and compared right after it, so the UTF-8
            // reading further down cannot affect the answer.
            const std::size_t before = sysxml::Reader::quickParses();
            const std::string quick = read(doc, true);
            const bool scanned = sysxml::Reader::quickParses() > before;
            EXPECT_EQ(quick, read(doc, false));
            EXPECT_EQ(quick.starts_with("refused"), bad) << quick.substr(0, 200);
            // A good document must have gone through the quick scanner, otherwise the comparison
            // would be the library against itself. A refused one is let off, as it may fail before
            // it is counted.
            EXPECT_TRUE(scanned || bad);
        }
    }
    // Without this the test could pass while no group was ever read by way of an earlier group's
    // tags.
    EXPECT_GT(ProgHandler::runsTaken(), runsBefore);
    // Not a table that reads nothing: the plain groups are read whole.
    const std::string plainRead = read(groupsDoc({plain, plain}), true);
    EXPECT_NE(plainRead.find("Pitchbend"), std::string::npos);
    // This is the release time of the plain envelope, so sound values are shown to arrive as well
    // as the modulation names.
    EXPECT_NE(plainRead.find("400.1"), std::string::npos);
}

// A list of names asked at once gives what each name asked alone gives, with
// one memo across documents, read by parsers of their own or by one parser
// for all: a parser's memo keeps what it learnt of a shape for the next
// document, whose tags may have the names in other orders, references,
// other spacing. Asked in three namespaces, and in the tag's alone as
// readers ask.
TEST(Loading, ListsOfNamesAnswerAsEachNameAlone) {
    // The first and third are equal with another order between them, so what was learnt from the
    // first must still hold after the second. The fourth hides a digit in a reference, "C&#49;"
    // being C1, and the last mixes quote signs and white space.
    const char* const ranges[] = {
        "zv:lowkey=\"C-1\" zv:highkey=\"G9\" zv:lowvel=\"0\" zv:highvel=\"127\"",
        "zv:highvel=\"100\" zv:lowvel=\"1\" zv:highkey=\"G8\" zv:lowkey=\"C0\"",
        "zv:lowkey=\"C-1\" zv:highkey=\"G9\" zv:lowvel=\"0\" zv:highvel=\"127\"",
        "zv:lowvel=\"2\" zv:lowkey=\"C&#49;\" zv:highvel=\"99\" zv:highkey=\"G7\"",
        "zv:lowkey='D1'\n\t\tzv:highkey=\"E5\"  zv:lowvel=\"3\" zv:highvel=\"98\"",
    };
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<zv:program\n\txmlns:zv=\"" +
        utf8(BW::namespaceOf(u"program")) +
        "\"\n\tzv:created-by=\"20401\"\n\tzv:compat=\"2400\"\n\tzv:name=\"p\"\n\t>\n\t<zv:range ";
    for (const bool oneParser : {false, true})
        for (const bool ownNamespaceOnly : {false, true}) {
            SCOPED_TRACE(std::string(oneParser ? "one parser" : "a parser each") +
                         (ownNamespaceOnly ? ", the tag's namespace" : ", three namespaces"));
            // When set, the scope lasts for all five documents of this round and ends with it, so
            // the next combination does not start with what this one learnt.
            std::optional<MvLib::XML::SAXParser::ReuseScope> scope;
            if (oneParser) scope.emplace();
            // Made once for the round, so its memo meets all five documents. The list is in
            // another order than any of the tags and holds two names they lack: "absent", and
            // "lowkez", which differs from a real name in its last letter only.
            MvTest::Xml::ListAsker h(u"range",
                                     {u"highvel", u"lowkey", u"absent", u"highkey", u"lowvel", u"lowkez"},
                                     ownNamespaceOnly);
            int want = 0;
            for (const char* range : ranges) {
                SCOPED_TRACE(range);
                const std::u16string text = MvLib::fromUtf8(head + range + "/>\n</zv:program>\n");
                // Little-endian UTF-16 with its byte order mark, as in the test above, so that the
                // quick scanner takes the document; the counter check below makes sure it did.
                std::string bytes = "\xff\xfe";
                for (char16_t c : text) bytes += char(c & 0xff), bytes += char(c >> 8);
                MvLib::InputData data(u"p", bytes.data(), std::uint32_t(bytes.size()));
                const std::size_t before = sysxml::Reader::quickParses();
                MvLib::XML::SAXParser::parseValidated(&h, MvLib::FS::FileInfo(), &data);
                EXPECT_GT(sysxml::Reader::quickParses(), before);
                // Each document has one range element, so the count must rise by exactly one each
                // time, from 1 to 5. A tag that was skipped would otherwise pass unnoticed,
                // because nothing would have been asked of it.
                EXPECT_EQ(h.seen, ++want);
            }
        }
}
