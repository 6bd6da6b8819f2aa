// How dropped waves and wave matrices are laid into the receiving group:
// the key range they may take, slices one per key, and for a new group its
// high key, name and key scaling. Everything is worked out on a copy or on
// a group no voice can reach yet; the engine mutex is held only to swap the
// result in.
#include <algorithm>
#include <cstdlib>

#include "mvplug/wave/Wave.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"

namespace ZV::Ui::KeyboardMapper {

namespace {

bool hasSlices(const MvPlug::Wave& w) {
    return std::any_of(w.loops.begin(), w.loops.end(), [](const MvPlug::Loop& l) {
        return l.mode == MvPlug::Loop::Slice || l.mode == MvPlug::Loop::PinnedSlice;
    });
}

// place(group, low, high, spacing, fixed) lays the items into the group.
template <typename List, typename Place>
void layoutStep(MapView& view, const List& items, Place place) {
    if (items.empty() || !view.dropGroup) return;
    Group& g = *view.dropGroup;
    Zelvic& z = view.editor.engine();
    const int dropKey = std::clamp<int>(view.dropPosition.key, 0, 127);
    const bool fixed = view.toggle(0);
    const int spacing = z.settings().fixedKeyRange;

    if (view.dropMode == 2) {
        // From the drop key up to the lowest split above it.
        int high = g.range.highKey;
        for (std::size_t i = g.splits().size(); i-- > 0 && g.splits()[i].key > dropKey;)
            high = g.splits()[i].key;
        // The layout stops below its end: on a group's top key (a drum's one
        // key) the end must lie past it, or a wave without a root is lost.
        if (high <= dropKey) high = dropKey + 1;
        // Voices read the live group: the new splits go into a copy.
        Group work(g);
        place(work, dropKey, high, spacing, fixed);
        Zelvic::Lock lock(z);
        std::swap(g.splits(), work.splits());
        g.range = work.range;
        g.fade = work.fade;
        g.noteChange();
        return;
    }

    // A prepared group: no voice can reach it until it joins the program.
    const int low = g.range.lowKey;
    const int high = view.keepHighKey ? g.range.highKey : 127;
    place(g, low, high, spacing, fixed);
    if (!view.keepHighKey && !g.splits().empty()) {
        const Split& s = g.splits().back();
        const int k = s.key, r = s.root();
        const int h =
            fixed || !s.hasRoot() ? k - 1 + spacing : std::max({k + 5, r + 5, k + 2 * std::abs(r - k)});
        g.setHighKey(std::int8_t(std::clamp(h, 0, 127)));
    }
    g.name = items.front()->name;
    if (std::none_of(g.splits().begin(), g.splits().end(), [](const Split& s) { return s.hasRoot(); }))
        g.tuning = TuningFixed;
    Program* program = view.editor.currentProgram;
    if (!program || program == &Program::none()) return;
    auto& groups = program->groups();
    groups.reserve(groups.size() + 1);
    Zelvic::Lock lock(z);
    program->addGroup(&g);
}

}  // namespace

void MapView::askLayoutSlices(Group& g, const WaveList& waves, int low, int high, int spacing, bool fixed) {
    const auto lo = std::int8_t(std::clamp(low, 0, 127)), hi = std::int8_t(std::clamp(high, 0, 127));
    if (waves.size() == 1 && hasSlices(*waves.front()) &&
        editor.askYesNo(u"Layout slices", u"Layout slices?", 0)) {
        g.addSlices(*waves.front(), lo, hi, 0, 1);
        return;
    }
    g.mapWaves(waves, lo, hi, spacing, fixed);
}

void MapView::layoutWaves(const WaveList& waves) {
    layoutStep(*this, waves, [&](Group& g, int low, int high, int spacing, bool fixed) {
        askLayoutSlices(g, waves, low, high, spacing, fixed);
    });
}

void MapView::layoutMatrixes(const MatrixList& matrices) {
    layoutStep(*this, matrices, [&](Group& g, int low, int high, int spacing, bool fixed) {
        g.mapWaveMatrices(matrices, std::int8_t(std::clamp(low, 0, 127)),
                          std::int8_t(std::clamp(high, 0, 127)), spacing, fixed);
    });
}

int countSplits(const std::vector<MvLib::SharedRef<Group>>& groups) {
    int n = 0;
    for (const auto& g : groups) n += int(g->splits().size());
    return n;
}

}  // namespace ZV::Ui::KeyboardMapper
