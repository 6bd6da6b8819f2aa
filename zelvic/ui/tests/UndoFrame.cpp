/*
 * Builds a small bank in which waves, a matrix, groups, programs, slots and performances refer to
 * one another, captures its state as bytes plus modified flags, and holds a table of random edits
 * to try undo on. Each table row pairs a selection with an edit, and runRow carries them out in
 * that order around a change scope. The rows rely on the objects the constructor wires up: which
 * group has a switcher, which effect place is filled, how many loops a wave has. A state taken
 * before an edit can be compared with one taken after its undo, since both list the same items in
 * the same order.
 */
#include "zelvic/ui/tests/UndoFrame.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "mvlib/FileWriter.h"
#include "mvlib/Text.h"
#include "zelvic/fx/Effect.h"
#include "zelvic/fx/Insert.h"

using namespace ZV;
using namespace ZV::Ui;
using MvLib::makeRef;

namespace UiTest {

// The effect text goes into the shell command unquoted, so it can hold several words, as in "sine
// 440". At 44100 Hz, 0.05 s makes 2205 frames, and the loop positions set by the constructor count
// on that length.
MvLib::SharedRef<MvPlug::Wave> UndoFrame::soxWave(const std::string& name, const std::string& effect,
                                                  int channels) {
    const auto path = dir / (name + ".wav");
    const std::string cmd = "sox -n -r 44100 -b 16 -c " + std::to_string(channels) + " '" + path.string() +
                            "' synth 0.05 " + effect + " 2>/dev/null";
    // sox's own messages are discarded, so the exception carries the whole command for running by
    // hand.
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("sox failed: " + cmd);
    auto w = MvLib::SharedRef<MvPlug::Wave>::adopt(new MvPlug::Wave(MvLib::fromUtf8(path.string())));
    w->name = MvLib::fromUtf8(name);
    return w;
}

// Built from the bottom up: waves first, then the matrix and groups that use them, then programs,
// slots and performances. All of it is wired before anything is handed to the plugin.
UndoFrame::UndoFrame() : z(*fixture.plugin), e(fixture.editor) {
    z.settings().saveAllWavesInFXB = true;
    z.settings().undoQueueSize = 2000;

    waves.push_back(soxWave("looped", "sine 440", 1));
    waves[0]->loops = {MvPlug::Loop("sus", 100, 900, MvPlug::Loop::Forward),
                       MvPlug::Loop("rel", 1000, 1800, MvPlug::Loop::Bidirectional)};
    waves.push_back(soxWave("sliced", "square 220", 2));
    // The slices abut and cover the whole wave: 0 to 700, 700 to 1400, and 1400 to 2205, its last
    // frame boundary.
    waves[1]->loops = {MvPlug::Loop("s1", 0, 700, MvPlug::Loop::Slice),
                       MvPlug::Loop("s2", 700, 1400, MvPlug::Loop::Slice),
                       MvPlug::Loop("s3", 1400, 2205, MvPlug::Loop::Slice)};
    waves.push_back(soxWave("plain", "sawtooth 330", 1));
    waves.push_back(soxWave("cell", "triangle 550", 1));
    waves[3]->loops = {MvPlug::Loop("c", 200, 1200, MvPlug::Loop::Forward)};

    matrix = makeRef<WaveMatrix>(u"Matrix");
    matrix->setColumnCount(2);
    matrix->setRowCount(2);
    // The two numbers stay within the loops each wave has: "plain" has none and gets -1, -1;
    // "looped" has two and gets 0, 1.
    matrix->cell(0, 0) = Cell(0, -1, *waves[3]);
    matrix->cell(1, 0) = Cell(-1, -1, *waves[2]);
    matrix->cell(0, 1) = Cell(0, 1, *waves[0]);
    matrix->cell(1, 1) = Cell(0, 0, *waves[3]);

    // The groups differ on purpose for the rows below: G0 has a switcher and an insert, G1 only an
    // insert, G2 only a switcher, and G3 neither.
    for (const char16_t* n : {u"G0", u"G1", u"G2", u"G3"}) groups.push_back(makeRef<Group>(n));
    groups[0]->setWave(*waves[0]);
    groups[0]->addWaveSplit(*waves[1], 60);
    groups[0]->setSwitcher(MvLib::makeRef<Switcher>().get());
    groups[0]->switcher()->rangeHi = 100;
    groups[0]->setInsert(
        MvLib::SharedRef<FX::Insert>::adopt(FX::Insert::create(int(FX::InsertType::Bitcrusher))).get());
    groups[1]->setWave(*waves[2]);
    groups[1]->setInsert(
        MvLib::SharedRef<FX::Insert>::adopt(FX::Insert::create(int(FX::InsertType::Compressor))).get());
    // Counts on a new group already having one split, which is switched to the matrix here.
    groups[2]->splits().front().setWaveMatrix(*matrix);
    groups[2]->addWaveSplit(*waves[0], 72);
    groups[2]->setSwitcher(MvLib::makeRef<Switcher>().get());
    groups[3]->addSlices(*waves[1], 36, 96, 1);
    for (auto& g : groups) g->aeg.release = 0;

    programs.push_back(makeRef<Program>(u"P0"));
    programs.push_back(makeRef<Program>(u"P1"));
    // G1 goes into both programs, and P1 is used by a slot in each performance, so an edit to
    // either shows in more than one place.
    for (int i : {0, 1, 2}) programs[0]->addGroup(groups[std::size_t(i)].get());
    for (int i : {1, 3}) programs[1]->addGroup(groups[std::size_t(i)].get());

    slots.push_back(makeRef<ProgramSlot>(0, programs[0].get(), 0));
    slots.push_back(makeRef<ProgramSlot>(1, programs[1].get(), 0));
    slots.push_back(makeRef<ProgramSlot>(0, programs[1].get(), 0));
    performances.push_back(makeRef<Performance>(u"Perf A"));
    performances.push_back(makeRef<Performance>(u"Perf B"));
    performances[0]->addSlot(slots[0].get());
    performances[0]->addSlot(slots[1].get());
    performances[1]->addSlot(slots[2].get());
    performances[0]->effects[0] =
        Performance::EffectRef::adopt(FX::Effect::create(int(FX::EffectType::Reverb)));
    performances[0]->effects[1] =
        Performance::EffectRef::adopt(FX::Effect::create(int(FX::EffectType::Delay)));
    performances[1]->effects[0] =
        Performance::EffectRef::adopt(FX::Effect::create(int(FX::EffectType::Chorus)));

    {
        // The engine lock covers only the additions. It ends with this block, before the selection
        // below is made.
        Zelvic::Lock lock(z);
        for (auto& w : waves) z.addWave(w.get());
        z.addWaveMatrix(matrix.get());
        for (auto& p : programs) z.addProgram(p.get());
        for (auto& p : performances) z.addPerformance(p.get());
    }
    e.performances.selectItem(performances[0].get(), true);
    z.prepareInsertProcessors();

    // Some items start modified, the rest saved: undo must give back both.
    z.clearModified();
    // Building the bank may have marked items as modified, so the flags are cleared only after all
    // of it is in place; the three touches that follow then stand alone.
    for (auto& w : waves) w->clearModified();
    matrix->clearModified();
    for (auto& g : groups) g->clearModified();
    for (auto& p : programs) p->clearModified();
    for (auto& s : slots) s->clearModified();
    for (auto& p : performances) p->clearModified();
    groups[1]->touch();
    waves[2]->touch();
    slots[1]->touch();
    // Created last, so that nothing done while building the bank is counted.
    notices.emplace(z, e);
}

// The expectation isn't fatal, so the clean-up below runs even when it fails. It is skipped if the
// notices are already gone.
UndoFrame::~UndoFrame() {
    if (notices) {
        EXPECT_EQ(notices->locked(), 0) << "views told while the engine mutex was held";
    }
    // Ended before the lock is taken, so the notices object no longer exists when the voices are
    // stopped under the mutex.
    notices.reset();
    Zelvic::Lock lock(z);
    z.stopAllVoices();
}

// Saves the bank to a file in memory and reads it back as one byte image, then adds the modified
// flags, which are kept apart from the image.
BankState UndoFrame::state() {
    BankState s;
    const int fd = ::memfd_create("state", 0);
    if (fd < 0) throw std::runtime_error("memfd_create");
    {
        // The writer gets a duplicate descriptor, so fd stays usable after the writer closes its
        // own. Both refer to the same open file.
        MvLib::IO::FileWriter w(MvLib::FS::FileHandle(::dup(fd)));
        if (!z.saveChunk(w, u"", false)) throw std::runtime_error("saveChunk failed");
        w.flush();
    }
    // The writer has left the shared file offset wherever it stopped; seeking to the end gives the
    // size, and pread then reads from 0 whatever the offset is.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    s.image.resize(std::size_t(size));
    if (::pread(fd, s.image.data(), s.image.size(), 0) != size) throw std::runtime_error("pread");
    ::close(fd);
    // Flags are matched by position, so this order must stay fixed: 1 for the plugin, 4 waves, 1
    // matrix, 4 groups, 2 programs, 3 slots and 2 performances, 17 in all. Items that an edit adds
    // have no flag here.
    s.modified.push_back(z.isModified());
    for (auto& w : waves) s.modified.push_back(w->isModified());
    s.modified.push_back(matrix->isModified());
    for (auto& g : groups) s.modified.push_back(g->isModified());
    for (auto& p : programs) s.modified.push_back(p->isModified());
    for (auto& sl : slots) s.modified.push_back(sl->isModified());
    for (auto& p : performances) s.modified.push_back(p->isModified());
    return s;
}

// The performance comes first because slot is a position in its list: 0 or 1 for the first
// performance, only 0 for the second.
void UndoFrame::selectSlot(unsigned performance, unsigned slot) {
    e.performances.selectItem(performances[performance].get(), true);
    e.slots.select(int(slot), true);
}

// The current group is added last so that it ends up as the current element: {0, 1, 2} with
// current 1 selects 0, 2, then 1. Positions count within the program shown, so a slot must be
// selected beforehand.
void UndoFrame::selectGroups(std::initializer_list<unsigned> positions, unsigned current) {
    e.groups.clear();
    for (unsigned p : positions)
        if (p != current) e.groups.select(int(p), false);
    e.groups.select(int(current), false);
}

// Positions here index the fixture's own waves, not the editor's list, so they hold even after an
// edit has added waves.
void UndoFrame::selectWaves(std::initializer_list<unsigned> positions, unsigned current) {
    e.waves.clear();
    for (unsigned p : positions)
        if (p != current) e.waves.selectItem(waves[p].get(), false);
    e.waves.selectItem(waves[current].get(), false);
}

// ---- Rows ---------------------------------------------------------------------------

namespace {

// Keeps clear of 0 and 1, so a gain drawn here neither silences a wave nor leaves it as it was.
float unit(std::mt19937& r) {
    return std::uniform_real_distribution<float>(0.05f, 0.95f)(r);
}
// Both ends are included, so between(r, 0, 1) is a coin toss.
int between(std::mt19937& r, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(r);
}
// Needs a current group: the row's selection has to run first.
Group& currentGroup(UndoFrame& f) {
    return *f.e.groups.currentElement();
}
MvPlug::Wave& currentWave(UndoFrame& f) {
    return *f.e.currentWave;
}
// G1 is shared and starts modified: its count must come back as it was.
void groupsOfP0(UndoFrame& f) {
    f.selectSlot(0, 0);
    f.selectGroups({0, 1, 2}, 1);
}
// "looped" is the current wave, with two loops to edit, and "sliced" is selected beside it.
void wavesAB(UndoFrame& f) {
    f.selectSlot(0, 0);
    f.selectWaves({0, 1}, 0);
}
// The wide range makes it unlikely that two edits draw the same name and so change nothing.
std::u16string numbered(const char16_t* stem, std::mt19937& r) {
    return stem + MvLib::fromUtf8(std::to_string(between(r, 1, 99999)));
}

// The lambdas capture nothing and work only on the frame and generator passed in, so the
// generator's seed decides which edits are made.
const std::vector<EditRow> rows = {
    // A new performance becomes the current one, as the command makes it.
    {Edit::PerformanceList, "performance list",
     [](UndoFrame& f) { f.e.performances.select(int(f.z.performances().size() - 1), true); },
     [](UndoFrame& f, std::mt19937& r) {
         {
             Zelvic::Lock lock(f.z);
             f.z.addPerformance(makeRef<Performance>(numbered(u"Perf ", r)).get());
         }
         f.e.performances.select(int(f.z.performances().size() - 1), true);
     }},
    {Edit::ProgramList, "program list", [](UndoFrame& f) { f.selectSlot(0, 0); },
     [](UndoFrame& f, std::mt19937& r) {
         Zelvic::Lock lock(f.z);
         f.z.addProgram(makeRef<Program>(numbered(u"Prog ", r)).get());
     }},
    {Edit::SlotList, "slot list", [](UndoFrame& f) { f.selectSlot(0, 0); },
     [](UndoFrame& f, std::mt19937& r) {
         Zelvic::Lock lock(f.z);
         auto& slots = f.z.currentPerformance->slots();
         // The last slot is never removed: with one left, the edit can only add.
         if (slots.size() > 1 && between(r, 0, 1) == 0) {
             // Voices playing the slot are stopped before it leaves the list, under the same lock.
             f.z.stopVoicesOfSlot(slots.back().get());
             slots.pop_back();
         } else {
             slots.push_back(makeRef<ProgramSlot>(std::uint8_t(between(r, 2, 15)), f.programs[1].get(), 0));
         }
     }},
    {Edit::GroupList, "group list", [](UndoFrame& f) { f.selectSlot(0, 0); },
     [](UndoFrame& f, std::mt19937& r) {
         Zelvic::Lock lock(f.z);
         auto& groups = f.e.currentProgram->groups();
         if (groups.size() > 1 && between(r, 0, 1) == 0) {
             // Stopped by group, before the erase. The fixture still holds its own reference to a
             // group it made.
             f.z.stopVoicesOfGroup(groups.front().get());
             groups.erase(groups.begin());
         } else {
             groups.push_back(makeRef<Group>(numbered(u"New ", r)));
         }
     }},
    {Edit::SplitList, "split list", groupsOfP0,
     [](UndoFrame& f, std::mt19937& r) {
         Zelvic::Lock lock(f.z);
         Group& g = currentGroup(f);
         if (g.splits().size() > 1 && between(r, 0, 1) == 0)
             g.removeSplit(g.splits().back());
         else
             g.addWaveSplit(*f.waves[2], std::int8_t(between(r, 100, 120)));
     }},
    {Edit::WaveList, "wave list", [](UndoFrame& f) { f.selectSlot(0, 0); },
     [](UndoFrame& f, std::mt19937& r) {
         Zelvic::Lock lock(f.z);
         MvPlug::SampleBuffer b(64, 1);
         // Fills the 64 frames with noise between about -0.45 and 0.45.
         for (std::uint32_t i = 0; i < 64; ++i) *b.sampleAt(0, i) = unit(r) - 0.5f;
         auto w = makeRef<MvPlug::Wave>(std::move(b), 44100, 16, MvPlug::Wave::SignedInt,
                                        MvPlug::Wave::TagWave, 60, 0, 0, nullptr, -1);
         w->end = 64;
         w->name = numbered(u"Wave ", r);
         f.z.addWave(w.get());
     }},
    {Edit::LoopList, "loop lists", wavesAB,
     [](UndoFrame& f, std::mt19937& r) {
         Zelvic::Lock lock(f.z);
         // A new loop starts at 500 at the latest and ends at 600 at the earliest, so it is never
         // empty or reversed.
         auto& loops = currentWave(f).loops;
         if (loops.size() > 1 && between(r, 0, 1) == 0)
             loops.pop_back();
         else
             loops.emplace_back("new", std::uint32_t(between(r, 0, 500)),
                                std::uint32_t(between(r, 600, 2000)), MvPlug::Loop::Forward);
     }},
    {Edit::MatrixList, "matrix list", [](UndoFrame& f) { f.selectSlot(0, 0); },
     [](UndoFrame& f, std::mt19937& r) {
         Zelvic::Lock lock(f.z);
         f.z.addWaveMatrix(makeRef<WaveMatrix>(numbered(u"Matrix ", r)).get());
     }},
    {Edit::PerformanceContents, "performance", [](UndoFrame& f) { f.selectSlot(0, 0); },
     [](UndoFrame& f, std::mt19937& r) { f.e.performances.currentElement()->name = numbered(u"Perf ", r); }},
    {Edit::SlotContents, "slot", [](UndoFrame& f) { f.selectSlot(0, 1); },
     [](UndoFrame& f, std::mt19937& r) {
         // This is the slot touched by the constructor, so here undo starts from a set modified
         // flag.
         ProgramSlot& s = *f.e.slots.currentElement();
         s.amp = unit(r);
         s.channel = std::uint8_t(between(r, 0, 15));
     }},
    {Edit::ProgramContents, "program", [](UndoFrame& f) { f.selectSlot(0, 0); },
     [](UndoFrame& f, std::mt19937& r) {
         f.e.currentProgram->name = numbered(u"Prog ", r);
         f.e.currentProgram->interpolation = std::int8_t(between(r, 1, 3));
     }},
    {Edit::GroupContents, "group", groupsOfP0,
     [](UndoFrame& f, std::mt19937& r) {
         Zelvic::Lock lock(f.z);
         Group& g = currentGroup(f);
         // Toggling changes the group whatever the draws below give. G1 has no switcher, so the
         // range line is passed over for it.
         g.setMuted(!g.isMuted());
         if (g.insert()) g.insert()->param(0).setNormalized(unit(r));
         if (g.switcher()) g.switcher()->rangeLo = std::int8_t(between(r, 0, 50));
         g.pan = unit(r);
     }},
    {Edit::SplitContents, "split", groupsOfP0,
     [](UndoFrame& f, std::mt19937& r) {
         Split& s = *f.e.splits.currentElement();
         s.setFine(std::int8_t(between(r, -40, 40)));
         s.sustainLoop = between(r, -1, 1);
     }},
    {Edit::SplitWaveInfo, "split wave info", groupsOfP0,
     [](UndoFrame& f, std::mt19937& r) {
         const Split& s = *f.e.splits.currentElement();
         // The edit lands on the wave itself, which other groups or matrix cells may share. A
         // matrix split stands for the wave in its first cell.
         MvPlug::Wave& w = s.kind() == Split::KindWave ? s.wave() : s.waveMatrix().cellAt(0, 0).wave();
         w.rootKey = std::uint8_t(between(r, 30, 90));
         w.tempo = float(between(r, 60, 180));
     }},
    {Edit::WaveInfo, "wave info", wavesAB,
     [](UndoFrame& f, std::mt19937& r) {
         currentWave(f).fineTune = std::int8_t(between(r, -50, 50));
         currentWave(f).start = std::uint32_t(between(r, 1, 100));
     }},
    {Edit::LoopContents, "loop", wavesAB,
     [](UndoFrame& f, std::mt19937& r) {
         MvPlug::Loop& l = *f.e.loops.currentElement();
         l.end = std::uint32_t(between(r, 1000, 2000));
     }},
    {Edit::MatrixContents, "matrix", [](UndoFrame& f) { f.e.matrices.selectItem(f.matrix.get(), true); },
     [](UndoFrame& f, std::mt19937& r) {
         WaveMatrix& m = *f.e.matrices.currentElement();
         // The inversion always flips, so the edit changes something even if the source draws its
         // present value.
         m.xAxis.invert = !m.xAxis.invert;
         m.yAxis.source = std::uint16_t(between(r, 1, 10));
     }},
    {Edit::MatrixCells, "matrix cells",
     [](UndoFrame& f) {
         f.e.matrices.selectItem(f.matrix.get(), true);
         // The matrix is selected first, as the cells belong to it; then two opposite corners are
         // picked, leaving the other two untouched.
         f.e.cells.clear();
         f.e.cells.select(CellPoint{0, 0}, false);
         f.e.cells.select(CellPoint{1, 1}, false);
     },
     [](UndoFrame& f, std::mt19937& r) {
         Zelvic::Lock lock(f.z);
         for (const CellPoint& p : f.e.cells.indices) {
             Cell& c = f.e.cells.container->cell(p.column, p.row);
             c.setWave(*f.waves[std::size_t(between(r, 0, 3))]);
             c.releaseLoop = between(r, -1, 0);
         }
     }},
    {Edit::WaveData, "sample data", wavesAB,
     [](UndoFrame& f, std::mt19937& r) {
         Zelvic::Lock lock(f.z);
         MvPlug::Wave& w = currentWave(f);
         // One gain for all channels and frames, drawn once before the loops.
         const float gain = unit(r);
         for (std::uint8_t c = 0; c < w.channels(); ++c)
             for (std::uint32_t i = 0; i < w.frames(); ++i) *w.samples.sampleAt(c, i) *= gain;
         w.flags |= MvPlug::WaveInfoBase::SamplesEdited;
     }},
    {Edit::GroupSoundParams, "sound parameters", groupsOfP0,
     [](UndoFrame& f, std::mt19937& r) {
         currentGroup(f).amp = unit(r);
         currentGroup(f).filter.freq = unit(r);
     }},
    {Edit::GroupRangeParams, "range parameters", groupsOfP0,
     [](UndoFrame& f, std::mt19937& r) {
         currentGroup(f).coarse = std::int8_t(between(r, -24, 24));
         currentGroup(f).name = numbered(u"G", r);
     }},
    {Edit::GroupSwitch, "switcher", groupsOfP0,
     [](UndoFrame& f, std::mt19937& r) {
         // Each selected group gets its own draw; G1 has no switcher and is skipped.
         for (auto& g : f.e.groups.selected())
             if (g->switcher()) g->switcher()->rangeHi = std::int8_t(between(r, 60, 127));
     }},
    {Edit::GroupInsertEffect, "insert unit", groupsOfP0,
     [](UndoFrame& f, std::mt19937& r) {
         Zelvic::Lock lock(f.z);
         // G2 has no insert and is skipped; G0 and G1 carry different effect types.
         for (auto& g : f.e.groups.selected())
             if (g->insert()) g->insert()->param(1).setNormalized(unit(r));
     }},
    {Edit::SendEffect, "send unit",
     [](UndoFrame& f) {
         f.selectSlot(0, 0);
         // Place 1 holds the delay in the first performance. The constructor fills only place 0 in
         // the second, so the slot selection above matters.
         f.e.sendEffects.select(1, true);
     },
     [](UndoFrame& f, std::mt19937& r) {
         Zelvic::Lock lock(f.z);
         FX::Effect& u = *f.e.sendEffects.currentElement();
         u.param(0).setNormalized(unit(r));
         u.mute = std::uint8_t(!u.mute);
     }},
};

}  // namespace

const std::vector<EditRow>& editRows() {
    return rows;
}

// The selection is made before the scope opens, so only the edit falls inside it. Locks taken by
// an edit are local to it and are released before the scope closes on return.
void runRow(UndoFrame& f, const EditRow& row, std::mt19937& rng) {
    row.select(f);
    Editor::ChangeScope scope(f.e, row.kind);
    row.edit(f, rng);
}

}  // namespace UiTest
