// Cutting the current wave into slices, deleting them, and laying them out
// over the keyboard as a group of one-shot splits.
#include <algorithm>

#include "mvplug/params/NoteNames.h"
#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/core/ValueEdits.h"

namespace ZV::Ui {

namespace {

using Lock = MvPlug::AudioPlugin::Lock;

// Arguments are forwarded, so the loop list that deleteSlices moves in is not copied on its way to
// the action's constructor.
template <typename T, typename... A>
MvLib::SharedRef<T> action(A&&... a) {
    return MvLib::SharedRef<T>::adopt(new T(std::forward<A>(a)...));
}

}  // namespace

void Editor::layoutSlices(std::int8_t lowKey, std::int8_t highKey) {
    if (!onlySetChangesPending()) return;
    // A negative key stands for that end of the keyboard: -1 and -1 give 0 to 127. Keys in the
    // wrong order are accepted, so 72 and 48 give 48 to 72.
    int low = lowKey < 0 ? 0 : lowKey;
    int high = highKey < 0 ? 127 : highKey;
    if (high < low) std::swap(low, high);
    MvPlug::Wave* w = currentWave;
    Program* p = currentProgram;
    if (!isRealWave(w) || !p || !p->isNotNone()) return;
    const int n = int(std::min<std::ptrdiff_t>(
        127, std::count_if(w->loops.begin(), w->loops.end(), [](const auto& l) { return isSliceMode(l); })));
    if (n == 0) return;

    // A wave laid out already: its group is laid out again from its own low
    // key, as one undo step.
    for (auto& g : p->groups())
        if (g->matchesSlices(*w)) {
            auto redo = action<RedoLayout>(*this, *w);
            // The action's records may cover other groups too; all but this one are dropped, so
            // the other layouts of the wave stay as they are.
            std::erase_if(redo->records, [&](const auto& r) { return r.group.get() != g.get(); });
            perform(redo.get());
            return;
        }

    // Steps the start key past each group that meets key to key + n. With low 36, eight slices and
    // a group on 30 to 40, key becomes 41.
    int key = low;
    for (auto& g : p->groups()) {
        if (key >= 127) break;
        if (g->range.highKey >= key && g->range.lowKey <= key + n) key = g->range.highKey + 1;
    }
    // A start that had to move is rounded up to a multiple of 12, so 41 becomes 48. A start still
    // at low is kept exactly as asked.
    if (key != low && key % 12 != 0) key += 12 - key % 12;
    // With n = 8 and key = 48, high must be at least 56. A key pushed past 127 fails here too,
    // which keeps the narrowing cast in setLowKey below within range.
    if (high - key < n) {
        const int base = sampler->settings().octaveOffset;
        const std::u16string text = u"Not enough free space available in the keyboard range " +
                                    MvPlug::noteName(std::clamp(low, 0, 127), base) + u"-" +
                                    MvPlug::noteName(std::clamp(high, 0, 127), base) +
                                    u". Create overlapping mapping?";
        if (!askYesNo(u"No room for slice layout", text, 0)) return;
        key = low;
    }

    ChangeScope scope(*this, Edit::GroupList);
    auto group = MvLib::makeRef<Group>(makeUniqueName(w->name, p->groups().begin(), p->groups().end()));
    group->tuning = TuningFixed;
    group->setLowKey(std::int8_t(key));
    {
        Lock lock(*sampler);
        // The group is filled before addGroup makes it part of the program, so notes cannot reach
        // a half-built layout.
        layoutSlicesInGroup(group.get(), w, key, high);
        p->addGroup(group.get());
    }
    selectLaidOutGroup(group.get());
}

void Editor::deleteSlices() {
    class DeleteSlices : public DeleteLoops {
      public:
        // Holds whichever group list the program does not have at the moment: the reduced one
        // before apply, the full one after it.
        struct ProgramRecord {
            MvLib::SharedRef<Program> program;
            Program copy;
        };

        DeleteSlices(Editor& editor, MvPlug::Wave& w, MvPlug::LoopList l)
            : DeleteLoops(editor, w, std::move(l)) {
            std::vector<const Group*> doomed;
            // Collected before the base's layouts are cleared, since they are what names the
            // groups to remove.
            for (auto& r : layouts) doomed.push_back(r.group.get());
            // The layout groups are removed, not laid out again.
            layouts.clear();
            auto isDoomed = [&](const Program::GroupRef& g) {
                return std::find(doomed.begin(), doomed.end(), g.get()) != doomed.end();
            };
            for (auto& p : editor.sampler->programs()) {
                if (std::none_of(p->groups().begin(), p->groups().end(), isDoomed)) continue;
                programs.push_back({p, *p});
                // Only the copy is trimmed; the program itself is untouched until apply. The match
                // is by address, so it relies on the copied list referring to the same groups.
                std::erase_if(programs.back().copy.groups(), isDoomed);
            }
        }

        void apply(Editor& editor) override {
            {
                // One hold over both steps, so that no note starts on a layout
                // group between the loop change and its removal.
                Lock lock(*editor.sampler);
                applyLocked(editor);
                exchange();
            }
            // The layout groups are gone: nothing was laid out again.
            selectChange(editor);
            editor.groups.clear();
        }
        void revert(Editor& editor) override {
            {
                Lock lock(*editor.sampler);
                // Apply's steps in reverse: the groups return first, then the loops, again under
                // one hold.
                exchange();
                revertLocked(editor);
            }
            selectChange(editor);
            editor.groups.clear();
        }
        void notify(Editor& editor) override {
            DeleteLoops::notify(editor);
            for (auto& r : programs)
                editor.notify(Event{std::uint8_t(Edit::GroupList), 0, &r.program->groups()});
        }

        std::vector<ProgramRecord> programs;

      private:
        // Its own inverse, so apply and revert share it. The caller must hold the engine mutex.
        // The mod count travels with the list, so each of the two states keeps its own.
        void exchange() {
            for (auto& r : programs) {
                r.program->groups().swap(r.copy.groups());
                r.program->swapModCount(r.copy);
            }
        }
    };

    if (!onlySetChangesPending()) return;
    MvPlug::Wave* w = currentWave;
    if (!isRealWave(w)) return;
    MvPlug::LoopList list = nonSliceLoops(w->loops);
    // No slices among the loops: returning here avoids an undo step that changes nothing.
    if (sameLoops(list, w->loops)) return;
    auto a = action<DeleteSlices>(*this, *w, std::move(list));
    perform(a.get());
}

void Editor::slice(unsigned count) {
    if (!onlySetChangesPending()) return;
    if (!isRealWave(currentWave)) return;
    // The two overloads differ in the cutter alone: this one takes a count, the other a threshold
    // and a frequency.
    auto a = action<SliceWave<_SliceEvenly>>(*this, *currentWave, _SliceEvenly{count});
    perform(a.get());
}

void Editor::slice(float threshold, unsigned frequency) {
    if (!onlySetChangesPending()) return;
    if (!isRealWave(currentWave)) return;
    auto a = action<SliceWave<_Slice>>(*this, *currentWave, _Slice{threshold, frequency});
    perform(a.get());
}

}  // namespace ZV::Ui
