#pragma once
// Undoable mute and solo of groups and program slots. Each keeps the mute
// and solo bits of the items it touched as they were before, and undo puts
// those back: reverting by running the rule again with the opposite value
// would lose a mute the user had set on a sibling.
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "mvlib/RefCounted.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/model/Group.h"
#include "zelvic/model/Performance.h"
#include "zelvic/ui/core/Editor.h"
#include "zelvic/ui/core/UiAction.h"

namespace ZV::Ui {

template <typename T>
constexpr Edit muteSoloKind() {
    return std::is_same_v<T, Group> ? Edit::GroupMuteSolo : Edit::SlotMuteSolo;
}

// The bits of some items, restored under the engine mutex, which the audio
// thread's note starts read them under.
template <typename T>
class SoloBitsAction : public UiAction {
  public:
    SoloBitsAction() : UiAction(muteSoloKind<T>()) {}

    void revert(Editor& editor) override {
        Zelvic::Lock lock(editor.engine());
        for (auto& [item, bits] : before_) item->soloBits = bits;
    }
    bool isUndoable(Editor&) override {
        for (auto& [item, bits] : before_)
            if (item->soloBits != bits) return true;
        return false;
    }

  protected:
    // Before the lock is taken, which allocates nothing. Only this thread
    // writes the bits.
    template <typename Range>
    void remember(Range& items) {
        before_.clear();
        for (auto& item : items) before_.emplace_back(MvLib::SharedRef<T>(&*item), item->soloBits);
    }

  private:
    std::vector<std::pair<MvLib::SharedRef<T>, std::uint8_t>> before_;
};

template <typename T>
class MuteAction : public SoloBitsAction<T> {
  public:
    MuteAction(T* target, bool mute) : target(target), mute(mute) {}

    void apply(Editor& editor) override {
        T* one[] = {target.get()};
        this->remember(one);
        Zelvic::Lock lock(editor.engine());
        target->setMuteValue(mute ? MvPlug::Soloable::MutedByUser : 0);
    }
    const char16_t* name() const override { return u"mute"; }

    MvLib::SharedRef<T> target;
    bool mute;
};

// Siblings: the list the target belongs to (the program's groups, the
// performance's slots); it is read at each apply.
template <typename T, typename List>
class SoloAction : public SoloBitsAction<T> {
  public:
    SoloAction(T* target, List& siblings, bool solo) : target(target), siblings(siblings), solo(solo) {}

    void apply(Editor& editor) override {
        this->remember(siblings);
        Zelvic::Lock lock(editor.engine());
        target->setSoloAmong(solo, siblings);
    }
    const char16_t* name() const override { return u"solo"; }

    MvLib::SharedRef<T> target;
    List& siblings;
    bool solo;
};

}  // namespace ZV::Ui
