// Commands on the current program's groups and splits and on the current
// matrix's cells. List changes hold the engine mutex, since the audio thread
// walks the group and split lists.
#include <algorithm>
#include <utility>
#include <vector>

#include "zelvic/ui/Mappings.h"
#include "zelvic/ui/ValueEdits.h"

namespace ZV::Ui {

namespace {

using Lock = MvPlug::AudioPlugin::Lock;

// The constructor hands the group and split to record and sets the new wave on the Split that
// record returns; the group's list is not touched directly here.
class AssignWave : public Editor::ModifySplits {
  public:
    AssignWave(Group& group, const Split& split, MvPlug::Wave& wave) : ModifySplits(Edit::SplitContents) {
        record(group, split).setWave(wave);
    }
    const char16_t* name() const override { return u"Assign wave"; }
};

class AssignMatrix : public Editor::ModifySplits {
  public:
    AssignMatrix(Group& group, const Split& split, WaveMatrix& matrix) : ModifySplits(Edit::SplitContents) {
        record(group, split).setWaveMatrix(matrix);
    }
    const char16_t* name() const override { return u"Assign wave"; }
};

class SwapSplits : public Editor::ModifySplits {
  public:
    SwapSplits(Group& groupA, const Split& a, Group& groupB, const Split& b, bool both)
        : ModifySplits(Edit::SplitContents) {
        // Both splits are copied before anything is written: a and b are references, and the
        // second step must still read B's old contents after the first has written to B.
        const Split copyA = a;
        const Split copyB = b;
        // B takes A's contents. Without both, A stays as it was and the action is a plain copy,
        // though its name says swap.
        takeContents(record(groupB, copyB), copyA);
        if (both) takeContents(record(groupA, copyA), copyB);
    }
    const char16_t* name() const override { return u"Swap splits"; }

  private:
    // Copies everything except the key, which is where the split starts in its group. With to at
    // key 60 and from at key 48, to gets the other fields of from and still starts at 60.
    static void takeContents(Split& to, const Split& from) {
        const std::int8_t key = to.key;
        to = from;
        to.key = key;
    }
};

// Compares the addresses of the sources, not their data, along with the two loop fields. copySplit
// does nothing when this holds, which also covers a split dropped on itself.
bool sameSource(const Split& a, const Split& b) {
    return &a.source() == &b.source() && a.sustainLoop == b.sustainLoop && a.releaseLoop == b.releaseLoop;
}

}  // namespace

void Editor::newGroup(const std::u16string& baseName) {
    if (!onlySetChangesPending() || !currentProgram->isNotNone()) return;
    Lock lock(*sampler);
    ChangeScope scope(*this, Edit::GroupList);
    auto& list = currentProgram->groups();
    // The name is made unique before the group joins the list, so the new group is not compared
    // with itself.
    const std::u16string name = makeUniqueName(baseName, list.begin(), list.end());
    currentProgram->addGroup(new Group(name));
    // list is a reference to the program's own list, so its size already counts the group just
    // added.
    groups.select(int(list.size() - 1), true);
}

void Editor::duplicateGroups() {
    if (!onlySetChangesPending() || !currentProgram->isNotNone()) return;
    Lock lock(*sampler);
    ChangeScope scope(*this, Edit::GroupList);
    // Copied up front: the list grows while the copies go in.
    const auto sources = groups.selected();
    for (const auto& g : sources) currentProgram->groups().push_back(duplicateGroup(*g, *currentProgram));
}

void Editor::deleteGroups() {
    if (!onlySetChangesPending() || !currentProgram->isNotNone()) return;
    Lock lock(*sampler);
    ChangeScope scope(*this, Edit::GroupList);
    groups.selectAfterRemoval();
}

void Editor::addSplit(std::int8_t key) {
    if (!onlySetChangesPending()) return;
    Group* g = groups.currentElement();
    if (!g) return;  // the menus offer it only on a selected group
    // Starts from the split in force at the key, so the new one has the same contents and differs
    // only in where it starts.
    Split s = g->splitAt(key);
    s.key = key;
    ChangeScope scope(*this, Edit::SplitList);
    Lock lock(*sampler);
    g->addSplit(s);
    // Looked up again in the group, because s is only a local copy and not the element in the
    // list.
    splits.setContainer(g->splits(), g->splitAt(key));
}

void Editor::deleteSplit() {
    if (!onlySetChangesPending()) return;
    Group* g = groups.currentElement();
    const Split* current = splits.currentElement();
    if (!g || !current) return;
    // Kept by value: current points at the split that is about to be removed, and the key is
    // needed afterwards.
    const std::int8_t key = current->key;
    Lock lock(*sampler);
    ChangeScope scope(*this, Edit::SplitList);
    g->removeSplitAt(key);
    // Selects whichever split covers the removed split's key now.
    splits.setIndex(int(g->splitIndexAt(key)), true);
    splits.notify();
}

void Editor::assign(Group* group, Split& split, MvPlug::Wave* wave) {
    // Choosing the wave already there makes no action. Past this test group and wave are
    // dereferenced, so neither may be null.
    if (&split.wave() == wave) return;
    UiActionRef action = UiActionRef::adopt(new AssignWave(*group, split, *wave));
    perform(action.get());
}

void Editor::assign(Group* group, Split& split, WaveMatrix* matrix) {
    if (&split.waveMatrix() == matrix) return;
    UiActionRef action = UiActionRef::adopt(new AssignMatrix(*group, split, *matrix));
    perform(action.get());
}

// Carries the current split's contents to the given split, and the other way too when both is set.
void Editor::copySplit(Group* group, Split& split, bool both) {
    Group* groupA = groups.currentElement();
    const Split* a = splits.currentElement();
    if (!groupA || !a || sameSource(*a, split)) return;
    UiActionRef action = UiActionRef::adopt(new SwapSplits(*groupA, *a, *group, split, both));
    perform(action.get());
}

void Editor::moveCells(std::int8_t dx, std::int8_t dy) {
    if (cells.empty()) return;
    ChangeScope scope(*this, Edit::MatrixContents);
    WaveMatrix* m = matrices.currentElement();
    if (!m) return;
    const std::uint8_t w = m->columns();
    const std::uint8_t h = m->rows();
    // As unsigned bytes a step of -1 is 255, and the cast below wraps it back. With w = 4 and x =
    // 0, 0 + 255 + 4 = 259 becomes 3, the last column.
    const auto ux = std::uint8_t(dx);
    const auto uy = std::uint8_t(dy);
    std::vector<std::pair<CellPoint, Cell>> records;
    for (const CellPoint& p : cells.indices) records.emplace_back(p, m->cell(p.column, p.row));
    // Cells farther in the moving direction go first.
    if (dx == 1 || dy == 1) std::reverse(records.begin(), records.end());
    // The column from which a step wraps: with w = 4 it is 3 for dx = 1, 0 for dx = -1, and 4,
    // which no cell has, for dx = 0. cy does the same for rows.
    const unsigned cx = w - std::min<unsigned>(w, ux);
    const unsigned cy = h - std::min<unsigned>(h, uy);
    {
        Lock lock(*sampler);
        for (auto& [p, cell] : records) {
            const unsigned x = p.column, y = p.row;
            const unsigned nx = std::uint8_t(x + ux + w) % w;
            const unsigned ny = std::uint8_t(y + uy + h) % h;
            const CellPoint to{std::uint8_t(nx), std::uint8_t(ny)};
            // x and y were read before this, as p now becomes the target position that is selected
            // after the move.
            p = to;
            // A selected cell wrapping onto another selected one stays put.
            if (cells.indices.count(to) && (x == cx || y == cy)) continue;
            // Swapping moves the displaced cell into the gap, so no cell is lost. Moving A and B
            // right in A B C D swaps B first, A C B D, then A, C A B D; the other order would tear
            // the pair apart.
            std::swap(m->cell(int(x), int(y)), m->cell(int(nx), int(ny)));
        }
    }
    cells.selectRecorded(records);
    cells.notify();
}

void Editor::resetFadeRegions() {
    ChangeScope scope(*this, Edit::GroupRangeParams);
    for (const auto& g : groups.selected()) g->fade = g->range;
}

void Editor::duplicateSplit() {
    if (!onlySetChangesPending()) return;
    Group* g = groups.currentElement();
    const Split* current = splits.currentElement();
    if (!g || !current) return;
    // Held as int, so that 127 + 1 gives 128 and is refused below instead of overflowing an int8.
    const int key = current->key + 1;
    // Only into a key that no split starts at.
    if (key > 127 || !(g->splitAt(key) == *current)) return;
    // Copied before addSplit changes the list that current points into.
    Split copy = *current;
    copy.key = std::int8_t(key);
    Lock lock(*sampler);
    ChangeScope scope(*this, Edit::SplitList);
    g->addSplit(copy);
    // The copy must lie inside the group's key range: with highKey 60 and the copy at 61, the
    // range grows to 61.
    if (g->range.highKey < key) {
        ChangeScope grow(*this, Edit::GroupRangeParams);
        g->setHighKey(std::int8_t(key));
    }
}

}  // namespace ZV::Ui
