// Waves and wave matrices dropped on the key map: into the group under the
// pointer, into a new group, or into a stack of velocity layers.
#include <algorithm>
#include <cmath>

#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"

namespace ZV::Ui::KeyboardMapper {

namespace {

int rootOf(const MvPlug::Wave& w) {
    return std::int8_t(w.rootKey);
}
int rootOf(const WaveMatrix& m) {
    const auto cell = m.cellIndexAt(0, 0);
    return std::int8_t(m.cell(cell.column, cell.row).wave().rootKey);
}

}  // namespace

void MapView::dropWaves(const WaveList& waves, double x, double y) {
    drop(
        waves, x, y, [](const MvPlug::Wave& w) { return rootOf(w); },
        [this](const WaveList& list) { layoutWaves(list); });
}

void MapView::dropMatrixes(const MatrixList& matrices, double x, double y) {
    drop(
        matrices, x, y, [](const WaveMatrix& m) { return rootOf(m); },
        [this](const MatrixList& list) { layoutMatrixes(list); });
}

namespace {

// Velocity bounds in int, held to 0..127: past 128 layers a signed byte
// would wrap.
void spreadVelocities(std::vector<Group*>& layers, bool highToLow) {
    double step = 127.0 / double(layers.size());
    if (step < 1.0) step = 1.0;
    if (!highToLow) std::reverse(layers.begin(), layers.end());
    int hi = 127;
    for (Group* g : layers) {
        const int low = std::clamp(int(std::round(hi + 1 - step)), 0, 127);
        g->setLowVelocity(std::int8_t(low));
        const int oldHigh = g->range.highVelocity, oldFade = g->fade.highVelocity;
        const int high = hi >= 127 ? 127 : std::clamp(std::max(hi, int(g->range.lowVelocity)), 0, 127);
        g->range.highVelocity = std::int8_t(high);
        g->setHighVelocityFade(std::int8_t(std::clamp(high - (oldHigh - oldFade), -1, 127)));
        hi = low - 1;
    }
    if (!layers.empty()) layers.back()->setLowVelocity(0);
}

}  // namespace

template <typename List, typename RootOf, typename Layout>
void MapView::drop(const List& items, double x, double y, RootOf root, Layout layout) {
    dropPosition = pointToKeyVelocity(x, y);
    if (items.empty() || !dropGroup) return;
    Zelvic& z = editor.engine();
    Editor::ChangeScope groupList(editor, Edit::GroupList);
    // A new group is not in the program yet: this clears the selection.
    editor.groups.selectItem(dropGroup.get(), true);
    DroppedSplits made;
    made.name = items.front()->name;
    if (dropMode != 1) {
        Editor::ChangeScope splitList(editor, Edit::SplitList);
        made.receiver = dropGroup;
        made.splitsBefore = dropGroup->splits();
        made.rangeBefore = dropGroup->range;
        made.fadeBefore = dropGroup->fade;
        layout(items);
        // A split is the drop's when the group had none like it at its key
        // (one at the drop key may have been replaced).
        for (auto& part : dropGroup->separateSplits()) {
            const Split& s = part->splits().front();
            if (std::find(made.splitsBefore.begin(), made.splitsBefore.end(), s) == made.splitsBefore.end())
                made.made.push_back(part);
        }
    } else if (toggle(1) && items.size() >= 2) {
        const bool partition = z.settings().enableLayerPartitions && !toggle(0);
        std::vector<Group*> layers;
        for (std::size_t i = 0; i < items.size();) {
            std::size_t j = i + 1;
            if (partition)
                while (j < items.size() && root(*items[j]) != root(*items[i])) ++j;
            const List run(items.begin() + std::ptrdiff_t(i), items.begin() + std::ptrdiff_t(j));
            layout(run);
            layers.push_back(dropGroup.get());
            // Only this thread writes groups, so the copy needs no lock.
            if (j < items.size()) dropGroup = MvLib::makeRef<Group>(*dropGroup);
            i = j;
        }
        {
            Zelvic::Lock lock(z);
            spreadVelocities(layers, toggle(2));
        }
        editor.groups.assign(layers.begin(), layers.end());
        for (Group* g : layers) made.made.emplace_back(g);
        made.madeInProgram = true;
    } else {
        layout(items);
        editor.groups.selectItem(dropGroup.get(), true);
        made.made.push_back(dropGroup);
        made.madeInProgram = true;
    }

    // A new group starts with one empty split: only splits that play count.
    const bool madeAny = std::any_of(made.made.begin(), made.made.end(), [](const auto& g) {
        return std::any_of(g->splits().begin(), g->splits().end(),
                           [](const Split& s) { return s.hasSound(); });
    });
    if (toggle(3) && autoMapDropped && madeAny) autoMapDropped(made);

    // The split under the drop key, searched from the last one down.
    Group* current = editor.groups.empty() ? nullptr : editor.groups.currentElement();
    int index = -1;
    if (current && !current->splits().empty()) {
        const auto& splits = current->splits();
        index = 0;
        for (std::size_t i = splits.size(); i-- > 0;)
            if (splits[i].key <= dropPosition.key) {
                index = int(i);
                break;
            }
    }
    editor.splits.setIndex(index, true);
    editor.splits.notify();
    invalidate();
}

}  // namespace ZV::Ui::KeyboardMapper
