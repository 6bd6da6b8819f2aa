// Commands on the current program's groups and splits and on the current
// matrix's cells. List changes hold the engine mutex, since the audio thread
// walks the group and split lists.
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "zelvic/docs/AutoMapper.h"
#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/core/ValueEdits.h"

namespace ZV::Ui {

namespace {

using Lock = MvPlug::AudioPlugin::Lock;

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

// Puts the contents of a into b and, with both set, those of b into a; without it this is a
// one-way copy.
class SwapSplits : public Editor::ModifySplits {
  public:
    SwapSplits(Group& groupA, const Split& a, Group& groupB, const Split& b, bool both)
        : ModifySplits(Edit::SplitContents) {
        // Copied before anything is recorded, so each transfer reads the contents as they stood at
        // the start, and the second does not get back what the first has just written.
        const Split copyA = a;
        const Split copyB = b;
        takeContents(record(groupB, copyB), copyA);
        if (both) takeContents(record(groupA, copyA), copyB);
    }
    const char16_t* name() const override { return u"Swap splits"; }

  private:
    // The key is the split's place in its group, so it stays: contents from a split at 48 put into
    // one at 60 leave that one at 60.
    static void takeContents(Split& to, const Split& from) {
        const std::int8_t key = to.key;
        to = from;
        to.key = key;
    }
};

// The upper part of a cut group lives in the action, so undo and redo put the
// same group back and forth.
class Separate : public UiAction {
  public:
    // Builds the upper part without touching the group itself; that waits for apply(). For a group
    // from 36 to 84 cut at 60, the part gets 60 to 84 and apply() trims the group to 36 to 59.
    Separate(Program& program, Group& group, std::int8_t key)
        : UiAction(Edit::GroupList),
          before(group),
          part(MvLib::makeRef<Group>(group)),
          group(&group),
          program(&program) {
        // One above the program's present count. apply() swaps it in and keeps the old one,
        // revert() swaps them back: program 7 and action 8 become 8 and 7, then 7 and 8 again.
        programCount.setModCount(program.modCount() + 1);
        part->trimBelow(key);
        const auto& list = program.groups();
        part->name = makeUniqueName(part->splits().front().displayName(), list.begin(), list.end());
        part->touch();
    }

    void apply(Editor& editor) override {
        {
            Lock lock(*editor.sampler);
            // Comes before the trim, which may drop splits that a sounding voice still uses.
            editor.sampler->stopVoicesOfGroup(group);
            group->trimAbove(std::int8_t(part->range.lowKey - 1));
            group->touch();
            program->groups().push_back(part);
            program->swapModCount(programCount);
        }
        editor.groups.selectItem(part.get(), true);
    }
    void revert(Editor& editor) override {
        // Off the list before it goes, so that no view looks for it.
        editor.groups.deselect(part.get());
        Lock lock(*editor.sampler);
        // The assignment below replaces the group's insert unit, which a voice may hold.
        editor.sampler->stopVoicesOfGroup(group);
        // Matched by address, not by name. The action's own reference keeps the part alive, so a
        // redo puts back the same object.
        std::erase_if(program->groups(), [this](const auto& g) { return g.get() == part.get(); });
        program->swapModCount(programCount);
        *group = before;
    }
    const char16_t* name() const override { return u"Separate"; }
    void notify(Editor& editor) override {
        editor.notify(Event{std::uint8_t(Edit::GroupList), 0, &program->groups()});
        editor.notify(Event{std::uint8_t(Edit::SplitList), 0, &part->splits()});
        editor.sampler->markSlotParams(*editor.currentSlot);
    }

    Group before;
    MvLib::SharedRef<Group> part;
    Group* group;
    Program* program;
    MvLib::ModCounted programCount;
};

// Compares the source by address, and the two loops; the key and other fields do not count.
// copySplit() uses it to skip a copy that would bring no new source.
bool sameSource(const Split& a, const Split& b) {
    return &a.source() == &b.source() && a.sustainLoop == b.sustainLoop && a.releaseLoop == b.releaseLoop;
}

}  // namespace

void Editor::newGroup(const std::u16string& baseName) {
    if (!onlySetChangesPending() || !currentProgram->isNotNone()) return;
    // The scope closes, and the views hear of it, with the mutex free.
    ChangeScope scope(*this, Edit::GroupList);
    auto& list = currentProgram->groups();
    auto group = MvLib::makeRef<Group>(makeUniqueName(baseName, list.begin(), list.end()));
    {
        Lock lock(*sampler);
        currentProgram->addGroup(group.get());
    }
    groups.select(int(list.size() - 1), true);
}

void Editor::duplicateGroups() {
    if (!onlySetChangesPending() || !currentProgram->isNotNone()) return;
    ChangeScope scope(*this, Edit::GroupList);
    Lock lock(*sampler);
    // Copied up front: the list grows while the copies go in.
    const auto sources = groups.selected();
    for (const auto& g : sources) currentProgram->groups().push_back(duplicateGroup(*g, *currentProgram));
}

void Editor::deleteGroups() {
    if (!onlySetChangesPending() || !currentProgram->isNotNone()) return;
    ChangeScope scope(*this, Edit::GroupList);
    int first;
    {
        Lock lock(*sampler);
        first = groups.removeSelected();
    }
    groups.selectAfterRemoval(first);
}

void Editor::addSplit(std::int8_t key) {
    // A deselected group can still sit at the current index.
    if (!onlySetChangesPending() || groups.empty()) return;
    Group* g = groups.currentElement();
    if (!g) return;  // the menus offer it only on a selected group
    // Starts as a copy of the split that covers the key, so the new one sounds as before until it
    // is edited. With splits at 48 and 60, key 55 copies the one at 48.
    Split s = g->splitAt(key);
    s.key = key;
    ChangeScope scope(*this, Edit::SplitList);
    {
        Lock lock(*sampler);
        g->addSplit(s);
    }
    splits.setContainer(g->splits(), g->splitAt(key));
}

void Editor::deleteSplit() {
    if (!onlySetChangesPending() || groups.empty() || splits.empty()) return;
    Group* g = groups.currentElement();
    const Split* current = splits.currentElement();
    if (!g || !current) return;
    // Kept by value, because current points into the list that the removal changes.
    const std::int8_t key = current->key;
    ChangeScope scope(*this, Edit::SplitList);
    {
        Lock lock(*sampler);
        g->removeSplitAt(key);
    }
    // After the removal the same key belongs to another split, and that one becomes current.
    splits.setIndex(int(g->splitIndexAt(key)), true);
    splits.notify();
}

void Editor::assign(Group* group, Split& split, MvPlug::Wave* wave) {
    // Assigning what is already there leaves no undo step. wave has to point at an object, since
    // it is dereferenced below.
    if (&split.wave() == wave) return;
    UiActionRef action = UiActionRef::adopt(new AssignWave(*group, split, *wave));
    perform(action.get());
}

void Editor::assign(Group* group, Split& split, WaveMatrix* matrix) {
    if (&split.waveMatrix() == matrix) return;
    UiActionRef action = UiActionRef::adopt(new AssignMatrix(*group, split, *matrix));
    perform(action.get());
}

void Editor::copySplit(Group* group, Split& split, bool both) {
    Group* groupA = groups.empty() ? nullptr : groups.currentElement();
    const Split* a = splits.empty() ? nullptr : splits.currentElement();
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
    // As an unsigned byte -1 is 255, and the byte arithmetic below wraps it back: for column 2 of
    // 4, 2 + 255 + 4 is 261, which is 5 as a byte, and 5 % 4 gives column 1.
    const auto ux = std::uint8_t(dx);
    const auto uy = std::uint8_t(dy);
    // The order of these records decides the result. In a row a b c d with b and c selected and dx
    // 1, c must swap first, giving a d b c; starting with b would leave c behind and give a c d b.
    std::vector<std::pair<CellPoint, Cell>> records;
    for (const CellPoint& p : cells.indices) records.emplace_back(p, m->cell(p.column, p.row));
    // Cells farther in the moving direction go first.
    if (dx == 1 || dy == 1) std::reverse(records.begin(), records.end());
    // The edge that a moving cell wraps from: column w - 1 for dx 1, column 0 for dx -1. For dx 0
    // it is w, which no column equals, so nothing wraps that way.
    const unsigned cx = w - std::min<unsigned>(w, ux);
    const unsigned cy = h - std::min<unsigned>(h, uy);
    {
        Lock lock(*sampler);
        for (auto& [p, cell] : records) {
            const unsigned x = p.column, y = p.row;
            const unsigned nx = std::uint8_t(x + ux + w) % w;
            const unsigned ny = std::uint8_t(y + uy + h) % h;
            const CellPoint to{std::uint8_t(nx), std::uint8_t(ny)};
            p = to;
            // A selected cell wrapping onto another selected one stays put.
            if (cells.indices.count(to) && (x == cx || y == cy)) continue;
            // A skipped cell still arrives: with all of a b c d selected and dx 1, d is skipped,
            // and the swaps of c, b and a carry it to column 0, giving d a b c.
            std::swap(m->cell(int(x), int(y)), m->cell(int(nx), int(ny)));
        }
    }
    cells.selectRecorded(records);
    cells.notify();
}

void Editor::resetFadeRegions() {
    ChangeScope scope(*this, Edit::GroupRangeParams);
    // Notes read the fades when they start.
    Lock lock(*sampler);
    for (const auto& g : groups.selected()) g->fade = g->range;
}

void Editor::duplicateSplit() {
    if (!onlySetChangesPending() || groups.empty() || splits.empty()) return;
    Group* g = groups.currentElement();
    const Split* current = splits.currentElement();
    if (!g || !current) return;
    const int key = current->key + 1;
    // Only into a key that no split starts at.
    if (key > 127 || !(g->splitAt(key) == *current)) return;
    Split copy = *current;
    copy.key = std::int8_t(key);
    ChangeScope scope(*this, Edit::SplitList);
    // Opened only when the new key lies above the group's range, and tested again below to decide
    // whether the range grows. It opens before the lock so that it closes after it.
    std::optional<ChangeScope> grow;
    if (g->range.highKey < key) grow.emplace(*this, Edit::GroupRangeParams);
    Lock lock(*sampler);
    g->addSplit(copy);
    if (grow) g->setHighKey(std::int8_t(key));
}

void Editor::separateGroup(std::int8_t key) {
    if (!onlySetChangesPending() || groups.empty()) return;
    Group* g = groups.currentElement();
    // The lower half must keep at least one key.
    if (!g || !(g->range.lowKey < key && key <= g->range.highKey)) return;
    UiActionRef action = UiActionRef::adopt(new Separate(*currentProgram, *g, key));
    perform(action.get());
}

void Editor::splitsToGroups() {
    if (!onlySetChangesPending()) return;
    const auto taken = groups.selected();
    // As many splits as groups means one in each, so there is nothing to pull apart; an empty
    // selection ends here too, with 0 and 0.
    if (splitTotal(taken) == taken.size()) return;
    ChangeScope scope(*this, Edit::GroupList);
    int first;
    {
        Lock lock(*sampler);
        // Gone before the parts are named, so a part may take the name of a group it replaces;
        // each part is listed before the next is named, which keeps their names distinct.
        first = groups.removeSelected();
        auto& list = currentProgram->groups();
        for (const auto& g : taken)
            for (auto& part : g->separateSplits()) {
                part->name = makeUniqueName(part->splits().front().displayName(), list.begin(), list.end());
                list.push_back(part);
            }
    }
    groups.selectAfterRemoval(first);
}

void Editor::combineGroups() {
    if (!onlySetChangesPending() || groups.empty()) return;
    auto taken = groups.selected();
    sortForCombine(taken);
    if (firstOverlap(taken) != taken.end() &&
        !askYesNo(u"Really combine?", u"Groups overlap, really combine?", 0))
        return;
    ChangeScope scope(*this, Edit::GroupList);
    // The first group after the sort supplies everything but the added splits: its low key is not
    // changed here, and the high key grows only as later groups reach higher.
    auto combined = MvLib::makeRef<Group>(*taken.front());
    for (std::size_t i = 1; i < taken.size(); ++i) {
        const Group& g = *taken[i];
        if (g.range.highKey > combined->range.highKey) combined->setHighKey(g.range.highKey);
        for (const Split& s : g.splits()) combined->addSplit(s);
    }
    combined->touch();
    int first;
    {
        Lock lock(*sampler);
        first = groups.removeSelected();
        currentProgram->groups().push_back(combined);
    }
    groups.selectAfterRemoval(first);
}

void Editor::autoMap(const AutoMapOptions& preset) {
    if (groups.empty()) return;
    AutoMapper::Options options;
    options.tokenRoles = preset.tokenRoles;
    options.useWaveRoot = preset.useWaveRoot;
    options.mergeGroups = preset.mergeGroups;
    // Note-name tokens read as the keyboard shows them.
    options.octaveOffset = sampler->settings().octaveOffset;
    // Mapped before the step opens: a name the mapper refuses changes nothing.
    const AutoMapper::Groups made = AutoMapper::map(options, groups.selected());
    ChangeScope scope(*this, Edit::GroupList);
    {
        Lock lock(*sampler);
        groups.removeSelected();
        for (const auto& g : made) currentProgram->groups().push_back(g);
    }
    // The groups just made become the selection in place of those removed. The selection is given
    // plain pointers; the program's list, filled above, holds the groups.
    std::vector<Group*> items;
    for (const auto& g : made) items.push_back(g.get());
    groups.assign(items.begin(), items.end());
}

}  // namespace ZV::Ui
