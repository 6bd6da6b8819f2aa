// The walkers, the loop and group queries, and the actions that re-point
// splits and cells, run through the undo queue over the frame's bank.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <sstream>

#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"
#include "zelvic/docs/BankWriter.h"
#include "zelvic/docs/SaveContext.h"
#include "zelvic/docs/tests/DocTestSupport.h"
#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/tests/EditorTestSupport.h"
#include "zelvic/ui/tests/UndoFrame.h"

// Every MADV_DONTNEED this binary makes, counted on the way to the kernel:
// each one interrupts all the cores the process runs on.
namespace {
// Counts for the whole process and is not reset, so a test reads it before and after the step it
// measures and checks the difference. It is atomic because memory can be given back from more than
// one thread.
std::atomic<int> g_pagesGivenBack{0};
}
// A definition in the executable takes the place of the C library's function for the calls that
// are resolved to it. It enters the kernel through syscall, since calling madvise by name here
// would recurse. syscall returns -1 and sets errno on failure, just as callers of madvise expect.
extern "C" int madvise(void* addr, size_t length, int advice) {
    if (advice == MADV_DONTNEED) g_pagesGivenBack.fetch_add(1);
    return int(::syscall(SYS_madvise, addr, length, advice));
}

using namespace ZV;
using namespace ZV::Ui;
using MvPlug::Loop;
using MvPlug::LoopList;
using UiTest::BankState;
using UiTest::UndoFrame;

namespace {

using Lock = MvPlug::AudioPlugin::Lock;

// Gives sustain loop first and release loop second, so that one comparison checks both and a
// failure prints both. An index of -1 means that no loop is played.
std::pair<std::int32_t, std::int32_t> loopsOf(const Split& s) {
    return {s.sustainLoop, s.releaseLoop};
}
std::pair<std::int32_t, std::int32_t> loopsOf(const Cell& c) {
    return {c.sustainLoop, c.releaseLoop};
}

// Performs the action, then checks that undo gives back the start, redo the
// result and a second undo the start again. Returns the state after apply.
BankState roundTrip(UndoFrame& f, UiAction& action, const std::function<void()>& afterApply = {}) {
    // The undo queue must be empty on entry, because the check after perform expects a size of
    // exactly one. A test that wants a second round trip therefore needs a fresh UndoFrame.
    const BankState before = f.state();
    f.e.perform(&action);
    EXPECT_EQ(f.e.undoActions().size(), 1u) << "one step";
    // Runs while the action is applied. The helper returns with the action undone, so a check on
    // the applied state that the returned BankState cannot express has to go in here.
    if (afterApply) afterApply();
    const BankState after = f.state();
    // Looks at the image alone and not at the whole state, so a change that shows elsewhere in
    // BankState, but not in the image, does not pass for an effect of the action.
    EXPECT_FALSE(after.image == before.image) << "the action shows in the state image";
    f.e.undo();
    EXPECT_TRUE(f.state() == before) << "undo";
    f.e.redo();
    EXPECT_TRUE(f.state() == after) << "redo";
    // The second undo shows that redo stored the old values again; an action that used up its
    // saved values on the first undo would fail here. It also leaves the step ready for redo, and
    // callers go on with f.e.redo() from this point.
    f.e.undo();
    EXPECT_TRUE(f.state() == before) << "second undo";
    return after;
}

template <typename T, typename... A>
MvLib::SharedRef<T> make(A&&... a) {
    return MvLib::SharedRef<T>::adopt(new T(std::forward<A>(a)...));
}

Loop named(const char* n, std::uint32_t start, Loop::Mode mode) {
    // Each loop ends 100 frames after its start, so two loops built with the same three arguments
    // are equal. The remap test relies on this to put the same loop into two lists.
    return Loop(n, start, start + 100, mode);
}

}  // namespace

// ---- Queries ------------------------------------------------------------------------

TEST(LoopQueries, RemapSliceTestsAndEquality) {
    // One loop of each kind that matters: two slices between two ordinary loops. The list below
    // drops both slices, moves "d" to the front and holds "a" twice.
    const LoopList before = {named("a", 0, Loop::Forward), named("b", 10, Loop::Slice),
                             named("c", 20, Loop::PinnedSlice), named("d", 30, Loop::Backward)};
    const LoopList after = {named("d", 30, Loop::Backward), named("a", 0, Loop::Forward),
                            named("a", 0, Loop::Forward)};
    // Index 0 is "a", which now stands at 1 and 2, and the first match wins. Index 1 is "b", which
    // is gone, so the result is -1. Index 3 is "d", now at 0. The other cases lie outside the four
    // entries, and they give -1 instead of reading past the list.
    struct Case {
        std::int32_t index, want;
    } cases[] = {{-1, -1}, {0, 1}, {1, -1}, {3, 0}, {4, -1}, {99, -1}, {-7, -1}};
    for (const Case& c : cases) EXPECT_EQ(remapLoopIndex(before, after, c.index), c.want) << c.index;

    EXPECT_EQ(firstSliceLoop(before) - before.begin(), 1);
    EXPECT_EQ(firstSliceLoop(after), after.end());
    // Both slice modes are filtered out: "b" is a Slice and "c" a PinnedSlice, which leaves "a"
    // and "d" in their old order.
    const LoopList plain = nonSliceLoops(before);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].nameView(), "a");
    EXPECT_EQ(plain[1].nameView(), "d");
    EXPECT_TRUE(sameLoops(plain, plain));
    // Equality needs the same length as well as the same order: a list that is merely the
    // beginning of the other one does not match, nor do the same two loops exchanged.
    EXPECT_FALSE(sameLoops(plain, LoopList(plain.begin(), plain.begin() + 1)));
    EXPECT_FALSE(sameLoops(plain, {plain[1], plain[0]}));
}

TEST(LoopQueries, NamesAreCutOnCharacterBoundaries) {
    // The field holds 9 bytes and a terminator. Four umlauts take 8 bytes and the euro sign needs
    // 3 more, so it is left out whole, not split after one byte. Three CJK characters fill the 9
    // bytes exactly and push out the "!". Eight digits leave one byte, too few for a two-byte
    // umlaut.
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"Slc7", "Slc7"},
        {"123456789ABC", "123456789"},
        {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xe2\x82\xac",
         "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"},  // 4 a-umlauts, euro
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e!", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},  // 9 bytes of CJK
        {"12345678\xc3\xa4", "12345678"},
    };
    for (const Case& c : cases) {
        char field[10];
        // Filled with a letter so that the field holds no zero byte beforehand: the terminator
        // found by the comparison must have been written by formatLoopName.
        std::memset(field, 'x', sizeof field);
        formatLoopName(field, "%s", c.text);
        EXPECT_STREQ(field, c.want) << c.text;
    }
    char field[10];
    formatLoopName(field, "%s %u", "Loop", 12u);
    EXPECT_STREQ(field, "Loop 12");

    // The mark is added only where there is room for it: 8 characters and "+" make 9 bytes and
    // fit, while a name of 9 bytes stays as it is and loses no character.
    struct Mark {
        const char* name;
        const char* want;
    } marks[] = {{"a", "a+"}, {"12345678", "12345678+"}, {"123456789", "123456789"}};
    for (const Mark& m : marks) {
        Loop l(m.name, 0, 10, Loop::Forward);
        markLoopName(l);
        EXPECT_STREQ(l.name, m.want);
    }
}

// A loop name of multi-byte text goes through a WAV file and comes back as
// valid UTF-8 for an outside reader; a program document that declares the
// wave validates.
TEST(LoopQueries, MultiByteNameSurvivesAWavFile) {
    UndoFrame f;
    MvPlug::Wave& w = *f.waves[0];
    // Both names are too long on purpose. The first wants 11 bytes and keeps four umlauts; the
    // second wants 12 bytes and keeps three of its four characters, which is 9 bytes.
    formatLoopName(w.loops[0].name, "%s", "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xe2\x82\xac");
    formatLoopName(w.loops[1].name, "%s", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe8\xaa\x9e");
    const auto path = f.dir / "names.wav";
    w.save(MvLib::fromUtf8(path.string()));
    // Walks the chunks after the 12-byte RIFF header and goes down into the "adtl" list. A chunk
    // of odd size is followed by a pad byte, hence the size & 1. A label starts with a 4-byte
    // identifier; those below 2 are skipped. The strict decode raises on a name cut inside a
    // character, which shows as a non-zero exit status.
    const auto r = MvTest::python(R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
names = []
def walk(body):
    at = 0
    while at + 8 <= len(body):
        cid, size = body[at:at+4], struct.unpack('<I', body[at+4:at+8])[0]
        chunk = body[at+8:at+8+size]
        if cid.upper() == b'LIST' and chunk[:4] == b'adtl':
            walk(chunk[4:])
        elif cid == b'labl':
            (ident,) = struct.unpack('<I', chunk[:4])
            if ident >= 2:
                names.append(chunk[4:].split(b'\0')[0].decode('utf-8'))
        at += 8 + size + (size & 1)
walk(data[12:])
print('|'.join(names))
)",
                                  {path.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4|\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n");

    SaveContext job(f.z, {}, u"", SaveFilter::overwriteNone(), false, false);
    MvLib::IO::ucostringstream doc;
    BankWriter::writeProgram(job, doc, *f.programs[0], false);
    // The document is UTF-16 while the loop name is stored as UTF-8, so this also checks the
    // conversion. The name in the document is the cut one, without the euro sign.
    EXPECT_NE(doc.str().find(u"zv:name=\"\u00e4\u00e4\u00e4\u00e4\""), std::u16string::npos);
    DocTest::SchemaCheck schemas;
    EXPECT_EQ(schemas.errorsOfText(doc.str(), "program"), "");
}

TEST(GroupQueries, OverlapTotalAndStableOrders) {
    // Velocities default to the full range, so a group built from two keys alone differs from the
    // others in its keys only. A new Group already holds one split, which the split total below
    // counts.
    auto g = [](const char16_t* n, int lo, int hi, int vlo = 0, int vhi = 127) {
        auto r = MvLib::makeRef<Group>(n);
        r->range.lowKey = std::int8_t(lo);
        r->range.highKey = std::int8_t(hi);
        r->range.lowVelocity = std::int8_t(vlo);
        r->range.highVelocity = std::int8_t(vhi);
        return r;
    };
    GroupRefs keyed = {g(u"a", 0, 10), g(u"b", 11, 20), g(u"c", 20, 30), g(u"d", 40, 50)};
    // Key ranges include both ends: "b" ends on 20 and "c" starts on 20, so they overlap. The
    // result points at the first group of the pair, index 1. Without "c" there is a gap from 21 to
    // 39 and the end is returned.
    EXPECT_EQ(firstOverlap(keyed) - keyed.cbegin(), 1);
    keyed.erase(keyed.begin() + 2);
    EXPECT_EQ(firstOverlap(keyed), keyed.cend());
    keyed[1]->splits().push_back(Split());
    // Three groups with the one split they start with, and one more pushed into the second group,
    // make 4.
    EXPECT_EQ(splitTotal(keyed), 4u);

    auto names = [](const GroupRefs& v) {
        std::u16string s;
        for (auto& x : v) s += x->name;
        return s;
    };
    // Keys compare as signed bytes: -1 sorts before 0.
    GroupRefs sel = {g(u"p", 5, 9), g(u"q", 5, 7, 64), g(u"r", -1, 3), g(u"s", 5, 7, 0, 90), g(u"t", 5, 9)};
    // Three copies, because each sort works in place and has to start from the same order for its
    // ties to be comparable.
    GroupRefs a = sel, b = sel, c = sel;
    sortForCombine(a);
    // By low key, then high key: "r" starts at -1, "q" and "s" end on 7, "p" and "t" on 9.
    // Velocity plays no part, as "q" stays ahead of "s" although its velocities start higher.
    EXPECT_EQ(names(a), u"rqspt");
    sortForLayers(b);
    // Here velocity counts: "q" is the only group whose range starts at 64 and not at 0, and it
    // moves to the end. "p" and "t" are equal in every bound and keep their order.
    EXPECT_EQ(names(b), u"rsptq");
    sortForMerge(c);
    // Only the low key decides: "r" comes first and the four groups that start on 5 stay in the
    // order in which they were selected.
    EXPECT_EQ(names(c), u"rpqst");
}

// ---- Walkers --------------------------------------------------------------------------

TEST(Walkers, VisitEverySplitAndCellInOrder) {
    UndoFrame f;
    std::vector<std::string> seen;
    f.e.forEachSplit([&](Program* p, Group* g, Split& s) {
        seen.push_back(MvLib::toUtf8(p->name + u"/" + g->name + u"/") + std::to_string(s.key));
    });
    // The shared group G1 is met once per program.
    EXPECT_EQ(seen, (std::vector<std::string>{"P0/G0/0", "P0/G0/60", "P0/G1/0", "P0/G2/0", "P0/G2/72",
                                              "P1/G1/0", "P1/G3/0", "P1/G3/37", "P1/G3/38"}));
    std::vector<std::pair<int, int>> points;
    std::vector<const Cell*> cells;
    // Cells are visited row by row, with the column running fastest: (0,0), (1,0), (0,1), (1,1).
    // The callback gets a reference to the matrix's own cell and not to a copy, which the address
    // check on the third cell proves, so a write through it changes the matrix.
    f.e.forEachCell([&](WaveMatrix* m, CellPoint p, Cell& c) {
        EXPECT_EQ(m, f.matrix.get());
        points.emplace_back(p.column, p.row);
        cells.push_back(&c);
    });
    EXPECT_EQ(points, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(cells[2], &f.matrix->cell(0, 1));

    // An empty callback is not caught in advance; it throws at the first element that is to be
    // visited. The bank further down has no split and no cell, so there the same call comes back
    // without throwing.
    EXPECT_THROW(f.e.forEachSplit({}), std::bad_function_call);
    EXPECT_THROW(f.e.forEachCell({}), std::bad_function_call);
    UiTest::Fixture empty;
    {
        Lock lock(*empty.plugin);
        empty.plugin->addProgram(MvLib::makeRef<Program>(u"no groups").get());
    }
    EXPECT_NO_THROW(empty.editor.forEachSplit({}));
    EXPECT_NO_THROW(empty.editor.forEachCell({}));
}

// ---- ModifySplits ---------------------------------------------------------------------

namespace {
// Adds just a name to ModifyMappings, so the test below sees the recording and exchanging of the
// base class and nothing of a particular action.
struct Probe : Editor::ModifyMappings {
    Probe() : ModifyMappings(Edit::SplitContents) {}
    const char16_t* name() const override { return u"probe"; }
};
}  // namespace

TEST(ModifySplits, RecordsAreInsertionsFoundAgainByLowKey) {
    UndoFrame f;
    Group& g0 = *f.groups[0];
    auto p = make<Probe>();
    // record returns a reference to the value kept in the action, so the caller sets the fields
    // that are to be applied later. The split in the bank keeps its old value until the action is
    // performed.
    p->record(g0, g0.splits()[1]).setFine(12);
    p->record(g0, g0.splits()[1]).setFine(12);
    EXPECT_EQ(p->splits.size(), 2u) << "recording twice adds twice";
    // Drops every record of the group, here both. With nothing recorded the action is not
    // undoable, so performing it would leave no step in the queue.
    p->forgetGroup(&g0);
    EXPECT_TRUE(p->splits.empty());
    EXPECT_FALSE(p->isUndoable(f.e));

    const int countBefore = g0.modCount();
    Split& copy = p->record(g0, g0.splits()[1]);
    copy.sustainLoop = 2;
    Cell& cell = p->recordCell(*f.matrix, CellPoint{1, 1}, f.matrix->cell(1, 1));
    cell.releaseLoop = -1;
    // Moves the live counts away from the ones recorded above. Without this the count checks below
    // could not tell an exchange from a count that was left alone.
    g0.touch();
    g0.touch();
    f.matrix->touch();
    const BankState before = f.state();
    const int touched = g0.modCount();
    f.e.perform(p.get());
    EXPECT_EQ(g0.splits()[1].sustainLoop, 2);
    EXPECT_EQ(f.matrix->cell(1, 1).releaseLoop, -1);
    // Performing exchanges value and count together: the group gets back the count it had when it
    // was recorded, and the record now keeps the touched one. Undo is the same exchange again, so
    // it returns the touched count.
    EXPECT_EQ(g0.modCount(), countBefore) << "the count goes with the value";
    EXPECT_EQ(p->splits.begin()->second.count, touched);
    f.e.undo();
    EXPECT_TRUE(f.state() == before);
    EXPECT_EQ(g0.modCount(), touched);
}

// ---- The deleting actions ------------------------------------------------------------

TEST(DeleteWaves, AWaveOfTwoProgramsAndACellComesBackWhole) {
    UndoFrame f;
    MvPlug::Wave* plain = f.waves[2].get();  // G1 (in P0 and P1) and cell (1, 0)
    f.selectSlot(0, 0);
    f.selectWaves({2}, 2);
    // The users of the selected waves are collected in the constructor, as the checks before
    // perform show. The selection must therefore be made before the action is built. The null
    // pointer means no replacement, and true takes the waves out of the bank.
    auto a = make<Editor::DeleteWaves>(f.e, nullptr, true);
    EXPECT_EQ(a->splits.size(), 1u) << "the shared group's split once";
    EXPECT_EQ(a->cells.size(), 1u);
    roundTrip(f, *a);
    // After the last undo: back at its position, selected, played by all three.
    ASSERT_EQ(f.z.waves().size(), 4u);
    EXPECT_EQ(f.z.waves()[2].get(), plain);
    EXPECT_TRUE(f.e.waves.isSelected(plain));
    EXPECT_EQ(f.e.currentWave, plain);
    EXPECT_EQ(&f.programs[0]->groups()[1]->splits()[0].wave(), plain);
    EXPECT_EQ(&f.programs[1]->groups()[0]->splits()[0].wave(), plain);
    EXPECT_EQ(&f.matrix->cell(1, 0).wave(), plain);

    // Redo removes exactly what was recorded, whatever is selected now.
    f.selectWaves({0}, 0);
    f.e.redo();
    ASSERT_EQ(f.z.waves().size(), 3u);
    EXPECT_EQ(f.z.waves()[0].get(), f.waves[0].get());
    EXPECT_EQ(f.z.waves()[2].get(), f.waves[3].get());
    EXPECT_EQ(f.e.currentWave, f.waves[3].get()) << "the wave now at the first removed position";
    // A split or cell that loses its wave refers to the shared none() object, so the check
    // compares addresses and wave() can still be called on it.
    EXPECT_EQ(&f.groups[1]->splits()[0].wave(), &MvPlug::Wave::none());
    EXPECT_EQ(&f.matrix->cell(1, 0).wave(), &MvPlug::Wave::none());
}

TEST(DeleteWaves, ReplacementWithoutRemovalAndEmptySelections) {
    UndoFrame f;
    f.selectWaves({0}, 0);
    // waves[0] plays in G0, G2 and cell (0, 1); it goes over to the cell wave.
    auto a = make<Editor::DeleteWaves>(f.e, f.waves[3].get(), false);
    roundTrip(f, *a);
    f.e.redo();
    EXPECT_EQ(f.z.waves().size(), 4u) << "the bank keeps its waves";
    EXPECT_EQ(&f.groups[0]->splits()[0].wave(), f.waves[3].get());
    // The indices stay at 0 because the replacement has a loop at that position too; they now
    // refer to loops of the new wave.
    EXPECT_EQ(loopsOf(f.groups[0]->splits()[0]), std::make_pair(0, 0)) << "the new wave has loops";
    EXPECT_EQ(&f.groups[2]->splits()[1].wave(), f.waves[3].get());
    EXPECT_EQ(f.groups[2]->splits()[0].kind(), Split::KindMatrix) << "a matrix split is no user";
    EXPECT_EQ(&f.matrix->cell(0, 1).wave(), f.waves[3].get());

    f.e.waves.clear();
    auto none = make<Editor::DeleteWaves>(f.e, nullptr, true);
    EXPECT_TRUE(none->splits.empty());
    // The queue still holds the replacement from above, so the test compares against its present
    // size and not against zero.
    const auto queued = f.e.undoActions().size();
    f.e.perform(none.get());
    EXPECT_EQ(f.e.undoActions().size(), queued) << "nothing recorded, nothing queued";
    EXPECT_EQ(f.z.waves().size(), 4u);
}

// Deleted waves go when their step leaves the history: their pages then go
// back in one call, not one a wave, and the wave that stays keeps its own.
TEST(DeleteWaves, WavesLeavingTheHistoryGiveTheirPagesBackTogether) {
    UiTest::Fixture f;
    Zelvic& z = *f.plugin;
    // With room for one step, the next action pushes the deletion out of the history. That is the
    // moment at which the deleted waves are destroyed.
    z.settings().undoQueueSize = 1;
    constexpr int kWaves = 24;
    constexpr std::uint32_t kFrames = 3 * 4096;  // whole pages for each
    std::vector<MvLib::SharedRef<MvPlug::Wave>> waves;
    {
        // One arena is sized for all the buffers, so the samples of the deleted waves lie close
        // together and can be returned as one range.
        MvPlug::SampleArena arena(kWaves * MvPlug::SampleArena::footprint(kFrames, 1));
        for (int i = 0; i < kWaves; ++i) {
            MvPlug::SampleBuffer b = arena.make(kFrames, 1);
            // Each wave gets its own value, and none of them is zero. The kept wave holds 1/64,
            // which a float represents exactly. A page given back by mistake would read as zeros
            // and fail the comparison at the end.
            std::fill(b.data, b.data + kFrames, float(i + 1) / 64);
            waves.push_back(MvLib::SharedRef<MvPlug::Wave>::adopt(
                new MvPlug::Wave(std::move(b), 44100, 16, 2, MvPlug::Wave::TagWave, 60, 0, 0, nullptr, -1)));
        }
    }
    {
        Zelvic::Lock lock(z);
        for (auto& w : waves) z.waves().push_back(w);
    }
    f.editor.waves.clear();
    // Starts at 1, so wave 0 stays in the bank as the neighbour whose pages must not be touched.
    for (int i = 1; i < kWaves; ++i) f.editor.waves.selectItem(waves[std::size_t(i)].get(), false);
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // Rounds up to the first page that starts inside the deleted samples. With pages of 4096
    // bytes, address 5000 becomes 8192. A page shared with the kept wave is left out, since it has
    // to stay resident. The end is rounded down for the same reason, for example 60000 to 57344.
    const std::uintptr_t first =
        (reinterpret_cast<std::uintptr_t>(waves[1]->samples.data) + page - 1) & ~(page - 1);
    const std::uintptr_t last =
        reinterpret_cast<std::uintptr_t>(waves.back()->samples.data + kFrames) & ~(page - 1);
    ASSERT_GT(last, first);
    const MvLib::SharedRef<MvPlug::Wave> kept = waves[0];
    // Drops the test's own references, or the waves would outlive their step. The addresses had to
    // be worked out before this, and the kept wave has its separate reference.
    waves.clear();
    f.editor.unloadWaves();
    ASSERT_EQ(z.waves().size(), 1u);
    ASSERT_EQ(f.editor.undoActions().size(), 1u);
    f.editor.waves.clear();

    int v = 0;
    UiTest::Log log;
    const int before = g_pagesGivenBack.load();
    f.editor.perform(MvLib::makeRef<UiTest::IntAction>(log, "next", v, 1).get());
    EXPECT_EQ(f.editor.undoActions().size(), 1u);
    // Allows two calls for the 23 deleted waves, so the range may be returned in two parts, but a
    // call for each wave fails.
    EXPECT_LE(g_pagesGivenBack.load() - before, 2) << "one call a wave would be " << kWaves - 1;

    // The deleted waves' pages are no longer resident; the kept wave's samples are whole.
    std::vector<unsigned char> in((last - first) / page);
    // mincore needs an aligned start and fills one byte for each page, with the low bit set if the
    // page is in memory. It fails on an unmapped range, so a result of 0 also shows that the range
    // is still mapped.
    ASSERT_EQ(::mincore(reinterpret_cast<void*>(first), in.size() * page, in.data()), 0);
    std::size_t resident = 0;
    for (unsigned char c : in) resident += c & 1;
    EXPECT_EQ(resident, 0u);
    for (std::uint32_t i = 0; i < kFrames; ++i) ASSERT_EQ(kept->samples.data[i], 1.0f / 64) << i;
}

TEST(DeleteMatrixes, SplitsLoseTheMatrixAndUndoBringsItBack) {
    UndoFrame f;
    f.e.matrices.selectItem(f.matrix.get(), true);
    auto a = make<Editor::DeleteMatrixes>(f.e);
    // One split plays the matrix, and it is recorded when the action is built, while the matrix is
    // selected. The cells go away with their matrix and need no records of their own.
    ASSERT_EQ(a->splits.size(), 1u);
    EXPECT_TRUE(a->cells.empty());
    roundTrip(f, *a);
    EXPECT_EQ(f.z.waveMatrices().size(), 1u);
    EXPECT_TRUE(f.e.matrices.isSelected(f.matrix.get()));
    EXPECT_EQ(&f.groups[2]->splits()[0].waveMatrix(), f.matrix.get());
    f.e.matrices.clear();
    f.e.redo();
    EXPECT_TRUE(f.z.waveMatrices().empty()) << "redo removes the recorded matrix";
    EXPECT_EQ(&f.groups[2]->splits()[0].wave(), &MvPlug::Wave::none());
    // The split does not keep pointing at the removed matrix: it becomes an ordinary wave split
    // that plays none().
    EXPECT_EQ(f.groups[2]->splits()[0].kind(), Split::KindWave);
}

TEST(DeleteLoops, LaterLoopsMoveUpAndDeletedOnesGoToNone) {
    UndoFrame f;
    MvPlug::Wave& w = *f.waves[0];
    {
        Lock lock(f.z);
        w.loops = {named("L0", 0, Loop::Forward), named("L1", 200, Loop::Forward),
                   named("L2", 400, Loop::Backward), named("L3", 600, Loop::Forward)};
        f.groups[0]->splits()[0].sustainLoop = 3;
        f.groups[0]->splits()[0].releaseLoop = 1;
        f.groups[2]->splits()[1].sustainLoop = 2;
        f.groups[2]->splits()[1].releaseLoop = 3;
        f.matrix->cell(0, 1).sustainLoop = -1;
        f.matrix->cell(0, 1).releaseLoop = 1;
    }
    f.selectWaves({0}, 0);
    // The list names the loops that stay, not the ones to delete. L0 keeps index 0 and L3 moves
    // from 3 to 1, while L1 and L2 are gone. A split on (3, 1) thus becomes (1, -1), one on (2, 3)
    // becomes (-1, 1), and the cell's (-1, 1) becomes (-1, -1).
    auto a = make<Editor::DeleteLoops>(f.e, w, LoopList{w.loops[0], w.loops[3]});
    roundTrip(f, *a);
    // The old and new lists agree at position 0 and differ at 1, where L1 stands in one and L3 in
    // the other.
    EXPECT_EQ(f.e.loops.current, 1) << "after undo the first differing position";
    f.e.redo();
    EXPECT_EQ(w.loops.size(), 2u);
    EXPECT_EQ(loopsOf(f.groups[0]->splits()[0]), std::make_pair(1, -1));
    EXPECT_EQ(loopsOf(f.groups[2]->splits()[1]), std::make_pair(-1, 1));
    EXPECT_EQ(loopsOf(f.matrix->cell(0, 1)), std::make_pair(-1, -1));
    EXPECT_EQ(f.e.loops.current, 1);
    EXPECT_EQ(f.e.currentWave, &w);
    f.e.undo();
    EXPECT_EQ(loopsOf(f.groups[0]->splits()[0]), std::make_pair(3, 1));
    EXPECT_EQ(loopsOf(f.matrix->cell(0, 1)), std::make_pair(-1, 1));
}

TEST(DeleteLoops, ALayoutGroupIsLaidOutAgain) {
    UndoFrame f;
    MvPlug::Wave& w = *f.waves[1];  // G3 lays out its three slices
    f.selectWaves({1}, 1);
    auto a = make<Editor::DeleteLoops>(f.e, w, LoopList{w.loops[0], w.loops[2]});
    ASSERT_EQ(a->layouts.size(), 1u);
    EXPECT_TRUE(a->splits.empty()) << "the layout group is exchanged whole";
    roundTrip(f, *a);
    f.e.redo();
    const auto& s = f.groups[3]->splits();
    // From the group's own low key.
    ASSERT_EQ(s.size(), 2u);
    // Two slices remain, so the group is laid out on keys 0 and 1 and its high key shrinks to 1.
    // The second split plays what is now loop 1, for both sustain and release.
    EXPECT_EQ(s[1].key, 1);
    EXPECT_EQ(loopsOf(s[1]), std::make_pair(1, 1));
    EXPECT_EQ(f.groups[3]->range.highKey, 1);
}

TEST(RedoLayout, LaysTheSlicesOutWithTheCurrentStep) {
    UndoFrame f;
    f.z.settings().fixedKeyRange = 2;
    auto a = make<Editor::RedoLayout>(f.e, *f.waves[1]);
    ASSERT_EQ(a->records.size(), 1u);
    roundTrip(f, *a);
    f.e.redo();
    const auto& s = f.groups[3]->splits();
    ASSERT_EQ(s.size(), 3u);
    // With a step of 2 the three slices start on keys 0, 2 and 4. The last one covers 4 and 5,
    // which makes 5 the high key.
    EXPECT_EQ(s[1].key, 2);
    EXPECT_EQ(s[2].key, 4);
    EXPECT_EQ(f.groups[3]->range.highKey, 5);

    // No group lays out the slices of this wave, so there is nothing to record and nothing to
    // undo.
    auto none = make<Editor::RedoLayout>(f.e, *f.waves[0]);
    EXPECT_FALSE(none->isUndoable(f.e));
}

TEST(AddPerformance, SelectsItAndUndoGivesBackTheSelection) {
    UndoFrame f;
    const int last = int(f.z.performances().size()) - 1;
    f.e.performances.select(last, true);
    auto p = MvLib::makeRef<Performance>(u"Perf C");
    auto a = make<Editor::AddPerformance>(*p);
    roundTrip(f, *a, [&] { EXPECT_EQ(f.e.performances.currentElement(), p.get()); });
    EXPECT_EQ(f.z.performances().size(), std::size_t(last + 1));
    EXPECT_EQ(f.e.performances.current, last);

    // The list shrank behind the action's back: the old index is past its end.
    a->apply(f.e);
    {
        Lock lock(f.z);
        f.z.removePerformance(f.performances[0].get());
    }
    // Apply made the list one longer and the removal took one away again, so after revert it has
    // as many entries as the remembered index. That index is then one past the last entry, and the
    // selection has to end up empty with -1 instead of pointing outside the list.
    a->revert(f.e);
    EXPECT_EQ(f.z.performances().size(), std::size_t(last));
    EXPECT_TRUE(f.e.performances.empty());
    EXPECT_EQ(f.e.performances.current, -1);
}

// ---- Loop assignment -------------------------------------------------------------------

TEST(AssignLoop, EveryUserOfTheWaveGetsTheLoop) {
    UndoFrame f;
    {
        Lock lock(f.z);
        // Gives this split a different release loop from the other users, so that undo has to
        // restore each user's own pair and not one common value.
        f.groups[2]->splits()[1].releaseLoop = 1;  // sustain 0 already
    }
    // A copy by value, to be compared after each assignment; a reference would follow the split
    // and hide a change.
    const Split matrixSplit = f.groups[2]->splits()[0];
    f.selectWaves({0}, 0);
    f.e.loops.select(0, true);
    const BankState before = f.state();
    f.e.assignLoop();
    ASSERT_EQ(f.e.undoActions().size(), 1u);
    EXPECT_EQ(f.e.undoActions()[0]->name(), std::u16string(u"Assign loop"));
    EXPECT_EQ(loopsOf(f.groups[0]->splits()[0]), std::make_pair(0, 0));
    EXPECT_EQ(loopsOf(f.groups[2]->splits()[1]), std::make_pair(0, 0));
    EXPECT_EQ(loopsOf(f.matrix->cell(0, 1)), std::make_pair(0, 0));
    EXPECT_EQ(f.groups[2]->splits()[0], matrixSplit) << "matrix splits are never changed";
    f.e.undo();
    EXPECT_TRUE(f.state() == before);
    EXPECT_EQ(loopsOf(f.groups[2]->splits()[1]), std::make_pair(0, 1));

    // No loop selected: everything on the wave loses its loops.
    f.e.loops.clear();
    f.e.assignLoop();
    EXPECT_EQ(loopsOf(f.groups[0]->splits()[0]), std::make_pair(-1, -1));
    EXPECT_EQ(loopsOf(f.matrix->cell(0, 1)), std::make_pair(-1, -1));
    EXPECT_EQ(f.groups[2]->splits()[0], matrixSplit);
    f.e.undo();
    EXPECT_TRUE(f.state() == before);

    // Already assigned everywhere: nothing to queue.
    f.e.assignLoop();
    // Counted after the first of the two calls, which may still queue a step; only the repeated
    // one has to leave the queue alone.
    const auto n = f.e.undoActions().size();
    f.e.assignLoop();
    EXPECT_EQ(f.e.undoActions().size(), n);
}

// ---- Slice layout of a group -------------------------------------------------------------

namespace {
// Eight slices with loops of every other mode between them.
LoopList eightSlices() {
    // The list becomes S0 m0 S1 m1 S2 m2 S3 m3 S4 S5 S6 S7, so the slices stand at positions 0, 2,
    // 4, 6, 8, 9, 10 and 11. S5 is pinned, to show that both slice modes are laid out.
    LoopList l;
    for (std::uint32_t i = 0; i < 8; ++i) {
        l.push_back(Loop(("S" + std::to_string(i)).c_str(), i * 200, i * 200 + 200,
                         i == 5 ? Loop::PinnedSlice : Loop::Slice));
        if (i < 4)
            l.push_back(Loop(("m" + std::to_string(i)).c_str(), i * 200 + 50, i * 200 + 90, Loop::Mode(i)));
    }
    return l;
}
}  // namespace

TEST(SliceLayout, StepsStartsAndTheHighKey) {
    // Step 2 from key 60 puts the eighth slice on 74, which reaches to 75. An upper limit of 63
    // leaves room for four slices at step 1. Step 5 from 120 gives 120 and 125; the next would be
    // 130. A full step from 125 would run to 129, beyond the last key, so the high key is 125, the
    // key of the last split.
    struct Case {
        int step, low, high;
        std::vector<int> keys;
        int highKey;
    } cases[] = {
        {1, 60, 127, {60, 61, 62, 63, 64, 65, 66, 67}, 67},
        {2, 60, 127, {60, 62, 64, 66, 68, 70, 72, 74}, 75},
        {1, 60, 63, {60, 61, 62, 63}, 63},
        {5, 120, 127, {120, 125}, 125},
        {3, 121, 127, {121, 124, 127}, 127},
    };
    UndoFrame f;
    MvPlug::Wave& w = *f.waves[2];
    w.loops = eightSlices();
    for (const Case& c : cases) {
        f.z.settings().fixedKeyRange = std::int8_t(c.step);
        Group g(u"L");
        g.range.lowKey = std::int8_t(c.low);
        // The new group's one split is moved to the low key to agree with the range. The expected
        // keys list that key once, so no additional split may be left over from before the layout.
        g.splits().front().key = std::int8_t(c.low);
        f.e.layoutSlicesInGroup(&g, &w, c.low, c.high);
        std::vector<int> keys;
        for (const Split& s : g.splits()) {
            keys.push_back(s.key);
            EXPECT_TRUE(isSliceMode(w.loops[std::size_t(s.sustainLoop)])) << "step " << c.step;
            EXPECT_EQ(s.sustainLoop, s.releaseLoop);
        }
        EXPECT_EQ(keys, c.keys) << "step " << c.step << " from " << c.low;
        EXPECT_EQ(g.range.highKey, c.highKey) << "step " << c.step << " from " << c.low;
        // The slices' positions in the whole list, other modes skipped.
        EXPECT_EQ(g.splits()[1].sustainLoop, 2);
    }
}

TEST(SliceLayout, TheCurrentGroupGetsItsFirstSplitSelected) {
    UndoFrame f;
    f.selectSlot(0, 0);
    f.selectGroups({0}, 0);
    f.e.splits.select(1, true);
    int heard = 0;
    auto sub = f.e.splits.listen([&](SplitSelection&) { ++heard; });
    f.waves[2]->loops = eightSlices();
    {
        Lock lock(f.z);
        f.groups[0]->clearSplits();
        f.e.layoutSlicesInGroup(f.groups[0].get(), f.waves[2].get(), 0, 127);
    }
    EXPECT_EQ(heard, 0) << "the layout under the mutex tells nobody";
    // Layout and selection are two steps on purpose: the first changes the group while the mutex
    // is held, the second tells the listeners and is called after the lock has been released.
    f.e.selectLaidOutGroup(f.groups[0].get());
    EXPECT_EQ(f.e.splits.current, 0);
    EXPECT_EQ(heard, 1);
    {
        Lock lock(f.z);
        f.e.layoutSlicesInGroup(f.groups[0].get(), f.waves[2].get(), 0, 127);
    }
    f.e.selectLaidOutGroup(f.groups[0].get());
    EXPECT_EQ(heard, 2) << "told even when the selection stays";
    f.e.layoutSlicesInGroup(f.groups[1].get(), f.waves[2].get(), 0, 127);
    f.e.selectLaidOutGroup(f.groups[1].get());
    EXPECT_EQ(heard, 2) << "another group leaves the selection alone";
}

// ---- Slice actions ---------------------------------------------------------------------

namespace {

using SliceEvenly = Editor::SliceWave<Editor::_SliceEvenly>;
using SliceOnsets = Editor::SliceWave<Editor::_Slice>;

// Eight clicks half a second apart after a tenth of a second of silence
// (120 BPM), and the frames where numpy finds them start.
MvLib::SharedRef<MvPlug::Wave> clickTrack(UndoFrame& f, std::vector<std::uint32_t>& clicks) {
    const auto path = (f.dir / "clicks.wav").string();
    // A click of 4 ms and 496 ms of silence make half a second, and seven repeats give eight
    // clicks. With 0.1 s in front they start near frames 4410, 26460 and so on, 22050 apart at
    // 44100 Hz, and 60 / 0.5 is 120 BPM.
    MvTest::sox({"-n",     "-r",   "44100", "-b", "16",    "-c",     "1", path,  "synth", "0.004",
                 "square", "1500", "pad",   "0",  "0.496", "repeat", "7", "pad", "0.1",   "0.3"});
    // A loud sample starts a new click if the one before it is more than rate // 20, or 2205
    // frames, back. That is longer than a click of about 176 frames and far shorter than the
    // distance between clicks. Samples are widened to 32 bits first, because the absolute value of
    // -32768 does not fit into 16.
    const auto r = MvTest::python(R"(
import sys
import numpy as np
from scipy.io import wavfile
rate, x = wavfile.read(sys.argv[1])
loud = np.abs(x.astype(np.int32)) > 1000
idx = np.flatnonzero(loud)
starts = [int(i) for k, i in enumerate(idx) if k == 0 or i - idx[k - 1] > rate // 20]
print(' '.join(map(str, starts)))
)",
                                  {path});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    for (std::uint32_t v; in >> v;) clicks.push_back(v);
    auto w = MvLib::SharedRef<MvPlug::Wave>::adopt(new MvPlug::Wave(MvLib::fromUtf8(path)));
    w->name = u"clicks";
    Lock lock(f.z);
    f.z.addWave(w.get());
    return w;
}

// The slice actions of one undo step.
template <typename T>
std::vector<T*> slicesOf(UiAction& step) {
    // Handles both shapes of a step, a bundle of actions and a single one. The pointers belong to
    // the step, so they must not be used after it has left the queue.
    std::vector<T*> out;
    if (auto* bundle = dynamic_cast<Editor::RestoreMultiple*>(&step)) {
        for (auto& a : bundle->actions)
            if (auto* t = dynamic_cast<T*>(a.get())) out.push_back(t);
    } else if (auto* t = dynamic_cast<T*>(&step)) {
        out.push_back(t);
    }
    return out;
}

}  // namespace

TEST(SliceWave, OnsetsFollowTheClicksAndTheTempoReads120) {
    UndoFrame f;
    std::vector<std::uint32_t> clicks;
    auto w = clickTrack(f, clicks);
    ASSERT_EQ(clicks.size(), 8u);
    const LoopList before = w->loops;
    f.e.waves.selectItem(w.get(), true);
    auto a = make<SliceOnsets>(f.e, *w, Editor::_Slice{0.0f, 0});
    f.e.perform(a.get());
    ASSERT_EQ(f.e.undoActions().size(), 1u);
    ASSERT_EQ(w->loops.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(w->loops[i].mode, Loop::Slice);
        // The tolerance of 4410 frames is a tenth of a second, less than half the distance between
        // clicks, so a slice cannot pass by lying near a neighbouring click. The signed 64-bit
        // values keep a slice that starts before its click from wrapping round.
        EXPECT_LE(std::abs(std::int64_t(w->loops[i].start) - std::int64_t(clicks[i])), 4410) << i;
    }
    EXPECT_NEAR(w->tempo, 120.0f, 1.0f);
    EXPECT_EQ(f.e.loops.current, 0) << "the first slice";
    const LoopList sliced = w->loops;
    f.e.undo();
    EXPECT_TRUE(sameLoops(w->loops, before));
    f.e.redo();
    EXPECT_TRUE(sameLoops(w->loops, sliced)) << "the slicer gives the same slices again";
}

TEST(SliceWave, EvenSlicesStartAtTheirSteps) {
    UndoFrame f;
    std::vector<std::uint32_t> clicks;
    auto w = clickTrack(f, clicks);
    f.e.waves.selectItem(w.get(), true);
    auto a = make<SliceEvenly>(f.e, *w, Editor::_SliceEvenly{16});
    f.e.perform(a.get());
    ASSERT_EQ(w->loops.size(), 16u);
    const double step = double(w->end - w->start) / 16;
    std::uint32_t pos = w->start;
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(w->loops[i].start, pos) << i;
        EXPECT_EQ(w->loops[i].nameView(), "Slc" + std::to_string(i + 1));
        // Rounds at each step and goes on from the rounded position, so the rounding adds up. With
        // a step of 12127.5 from 0 the starts are 12128 and 24256, whereas rounding 2 * 12127.5 by
        // itself would give 24255. The expected starts have to be built in this way to match.
        pos = std::uint32_t(pos + step + 0.5);
    }
}

// The sliced wave of the frame: G3 lays out its slices, G0 plays it from key
// 60, here on an ordinary loop listed after the slices.
TEST(SliceWave, ReferencesFollowTheirLoopsAndTheLayoutIsRedone) {
    UndoFrame f;
    MvPlug::Wave& w = *f.waves[1];
    {
        Lock lock(f.z);
        w.loops.push_back(Loop("fw", 300, 500, Loop::Forward));
        // The new loop stands after the three slices, at index 3. Slicing into four changes the
        // list in front of it, so the number has to be found anew.
        f.groups[0]->splits()[1].sustainLoop = 3;
    }
    f.selectWaves({1}, 1);
    auto a = make<SliceEvenly>(f.e, w, Editor::_SliceEvenly{4});
    ASSERT_EQ(a->layouts.size(), 1u);
    roundTrip(f, *a);
    EXPECT_EQ(f.groups[0]->splits()[1].sustainLoop, 3);
    EXPECT_EQ(f.e.loops.current, 0) << "after undo the first loop";
    f.e.redo();
    const Split& s = f.groups[0]->splits()[1];
    ASSERT_GE(s.sustainLoop, 0);
    // Looks the loop up by name, since its index after slicing is not what matters; the assertion
    // before it keeps -1 from being turned into a huge index.
    EXPECT_EQ(w.loops[std::size_t(s.sustainLoop)].nameView(), "fw");
    EXPECT_EQ(s.releaseLoop, -1);
    const auto& laid = f.groups[3]->splits();
    ASSERT_EQ(laid.size(), 4u);
    for (const Split& l : laid) EXPECT_EQ(w.loops[std::size_t(l.sustainLoop)].mode, Loop::Slice);
    EXPECT_TRUE(f.groups[3]->matchesSlices(w));
}

// Two even slices of one wave inside one edit group: one step with the last
// count, and its undo restores also what only the second one re-pointed
// (the first slicing moved the loops that G0, G2 and a cell play).
TEST(SliceWave, SlicesInOneGroupMergeIntoOneStep) {
    UndoFrame f;
    MvPlug::Wave& w = *f.waves[0];
    f.selectWaves({0}, 0);
    const BankState before = f.state();
    {
        // Collects everything performed until the closing brace into one step, so the queue is
        // examined after the scope has ended.
        Editor::ChangeScope scope(f.e, Edit::LoopList);
        for (std::uint32_t n : {4u, 6u}) {
            auto a = make<SliceEvenly>(f.e, w, Editor::_SliceEvenly{n});
            f.e.perform(a.get());
        }
    }
    ASSERT_EQ(f.e.undoActions().size(), 1u);
    // The step also holds the edit group's own loop-list snapshot.
    const auto slices = slicesOf<SliceEvenly>(*f.e.undoActions()[0]);
    // The two slicings were merged into one action that carries the later count, 6. The undo below
    // still has to reach the loops from before the first slicing, with 4.
    ASSERT_EQ(slices.size(), 1u);
    EXPECT_EQ(slices[0]->parameters.count, 6u);
    const BankState after = f.state();
    f.e.undo();
    EXPECT_TRUE(f.state() == before);
    EXPECT_EQ(loopsOf(f.groups[0]->splits()[0]), std::make_pair(0, 0));
    EXPECT_EQ(loopsOf(f.matrix->cell(0, 1)), std::make_pair(0, 1));
    f.e.redo();
    EXPECT_TRUE(f.state() == after);

    // An even and an onset slice stay two actions of the step.
    UndoFrame g;
    g.selectWaves({0}, 0);
    const BankState start = g.state();
    {
        Editor::ChangeScope scope(g.e, Edit::LoopList);
        auto even = make<SliceEvenly>(g.e, *g.waves[0], Editor::_SliceEvenly{4});
        g.e.perform(even.get());
        auto onsets = make<SliceOnsets>(g.e, *g.waves[0], Editor::_Slice{0.0f, 0});
        g.e.perform(onsets.get());
    }
    ASSERT_EQ(g.e.undoActions().size(), 1u);
    // The two kinds of slicing are different template instances, so the cast in slicesOf tells
    // them apart and finds one of each in the step.
    EXPECT_EQ(slicesOf<SliceEvenly>(*g.e.undoActions()[0]).size(), 1u);
    EXPECT_EQ(slicesOf<SliceOnsets>(*g.e.undoActions()[0]).size(), 1u);
    g.e.undo();
    EXPECT_TRUE(g.state().image == start.image);
}

TEST(SliceWave, CountZeroRemovesTheSlices) {
    UndoFrame f;
    MvPlug::Wave& w = *f.waves[1];
    f.selectWaves({1}, 1);
    auto a = make<SliceEvenly>(f.e, w, Editor::_SliceEvenly{0});
    f.e.perform(a.get());
    // This wave has no loops other than its three slices, so removing those leaves the list empty.
    EXPECT_TRUE(w.loops.empty());
    EXPECT_TRUE(f.e.loops.empty()) << "no slice left to select";
    f.e.undo();
    EXPECT_EQ(w.loops.size(), 3u);
    EXPECT_EQ(f.e.loops.current, 0);

    // Nothing to change: no step.
    auto again = make<SliceEvenly>(f.e, *f.waves[2], Editor::_SliceEvenly{0});
    // waves[2] has no slices to remove, so a count of zero changes nothing, and performing the
    // action must not add a step that undoes nothing.
    const auto n = f.e.undoActions().size();
    f.e.perform(again.get());
    EXPECT_EQ(f.e.undoActions().size(), n);
}
