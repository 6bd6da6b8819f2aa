// The small undo history: cursor, capacity, busy guard and what each step releases.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "mvplug/Undo.h"

namespace {

// Declared ahead because the action type names Owner, while Owner holds a pointer to a queue of
// those actions.
struct Owner;
using Action = MvPlug::Undo::Action<Owner>;
using Queue = MvPlug::Undo::Queue<Action>;

// Stands for the edited document. The values show the state that the actions produce, the log
// shows the order of calls, and released counts destroyed actions.
struct Owner {
    std::vector<int> values;
    std::vector<std::string> log;
    int released = 0;
    // Needed only by actions that call back into the queue; it stays null until the fixture sets
    // it.
    Queue* queue = nullptr;
};

// Appends its value on apply and takes it off on revert.
class Append : public Action {
  public:
    Append(Owner& o, int v, bool record = true) : owner_(o), value_(v), record_(record) {}
    // Runs when the last reference goes, so the count shows the moment at which the queue let go.
    // The owner must outlive every action.
    ~Append() override { ++owner_.released; }
    void apply(Owner& o) override {
        // Throws before anything is changed, so a failed apply leaves values and log as they were.
        if (throwOnApply) throw std::runtime_error("apply");
        o.values.push_back(value_);
        o.log.push_back("apply " + std::to_string(value_));
    }
    void revert(Owner& o) override {
        // Calls the queue while it is in the middle of undoing this very action.
        if (undoInside && o.queue) o.queue->undo();
        if (throwOnRevert) throw std::runtime_error("revert");
        o.values.pop_back();
        o.log.push_back("revert " + std::to_string(value_));
    }
    bool shouldRecord(Owner&) override { return record_; }
    std::u16string name() const override { return u"Append"; }
    void refresh(Owner& o) override { o.log.push_back("refresh " + std::to_string(value_)); }

    bool throwOnApply = false, throwOnRevert = false, undoInside = false;

  private:
    Owner& owner_;
    int value_;
    bool record_;
};

struct UndoQueueTest : ::testing::Test {
    // Declared before the queue and so destroyed after it: actions released by the queue's
    // destructor still count in a live owner.
    Owner owner;
    Queue queue{&owner};
    void SetUp() override { owner.queue = &queue; }
    // The queue takes its own reference; the creator's goes at once.
    void perform(int v) {
        auto* a = new Append(owner, v);
        queue.perform(a);
        // From here on the queue holds the only reference, so dropping the action destroys it at
        // once.
        a->release();
    }
};

TEST_F(UndoQueueTest, EmptyQueueDoesNothing) {
    EXPECT_FALSE(queue.canUndo());
    EXPECT_FALSE(queue.canRedo());
    EXPECT_EQ(queue.capacity(), 20);
    queue.undo();
    queue.redo();
    EXPECT_TRUE(owner.log.empty());
    perform(1);
    queue.redo();  // cursor at the end
    EXPECT_EQ(owner.log, (std::vector<std::string>{"apply 1", "refresh 1"}));
}

TEST_F(UndoQueueTest, TwentyFirstPushReleasesTheOldest) {
    // One more than the capacity of 20, which pushes out action 1 while its value stays in the
    // document.
    for (int i = 1; i <= 21; ++i) perform(i);
    EXPECT_EQ(owner.released, 1);
    EXPECT_EQ(queue.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(queue.canUndo());
        queue.undo();
    }
    EXPECT_EQ(owner.values, std::vector<int>{1});  // the first action can no longer be undone
    EXPECT_FALSE(queue.canUndo());
    const auto logged = owner.log.size();
    queue.undo();
    // An undo at the start of the history neither reverts nor refreshes anything.
    EXPECT_EQ(owner.log.size(), logged);
    EXPECT_EQ(queue.cursor(), 0u);
}

TEST_F(UndoQueueTest, NewActionAfterUndoReleasesTheRedoTail) {
    perform(1);
    perform(2);
    perform(3);
    queue.undo();
    queue.undo();
    // Undone actions stay alive because they can still be redone. Performing 4 at cursor 1 then
    // releases 2 and 3.
    EXPECT_EQ(owner.released, 0);
    perform(4);
    EXPECT_EQ(owner.released, 2);
    EXPECT_FALSE(queue.canRedo());
    queue.redo();
    EXPECT_EQ(owner.values, (std::vector<int>{1, 4}));
    queue.undo();
    queue.undo();
    EXPECT_TRUE(owner.values.empty());
    EXPECT_EQ(owner.log.back(), "refresh 1");
}

TEST_F(UndoQueueTest, UndoAndRedoCallRevertOrApplyThenRefresh) {
    perform(7);
    // Drops the entries of the first perform, which also applies and refreshes.
    owner.log.clear();
    queue.undo();
    queue.redo();
    EXPECT_EQ(owner.log, (std::vector<std::string>{"revert 7", "refresh 7", "apply 7", "refresh 7"}));
}

TEST_F(UndoQueueTest, ActionThatDeclinesKeepsHistoryCursorAndRedoTail) {
    perform(1);
    perform(2);
    queue.undo();
    // The false makes shouldRecord decline. The cursor stands between actions 1 and 2, where an
    // accepted action would have cost action 2.
    auto* a = new Append(owner, 9, false);
    queue.record(a);
    a->release();
    EXPECT_EQ(owner.released, 1);  // only the declined one
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.cursor(), 1u);
    EXPECT_TRUE(queue.canRedo());
}

TEST_F(UndoQueueTest, UndoFromInsideAnActionDoesNothing) {
    auto* a = new Append(owner, 1);
    a->undoInside = true;
    queue.perform(a);
    a->release();
    perform(2);
    queue.undo();  // 2
    queue.undo();  // 1, which asks for another undo while busy
    // Both values were taken off exactly once.
    EXPECT_TRUE(owner.values.empty());
    EXPECT_EQ(queue.cursor(), 0u);
    EXPECT_FALSE(queue.isBusy());
}

TEST_F(UndoQueueTest, ThrowingRevertPropagatesAndClearsBusy) {
    auto* a = new Append(owner, 1);
    queue.perform(a);
    // Set after the perform, so the action enters the history normally and fails only when undone.
    a->throwOnRevert = true;
    a->release();
    EXPECT_THROW(queue.undo(), std::runtime_error);
    EXPECT_FALSE(queue.isBusy());
    EXPECT_EQ(queue.cursor(), 0u);  // moved before the call
    // The action counts as undone although its revert failed, so it is offered for redo.
    EXPECT_TRUE(queue.canRedo());
}

TEST_F(UndoQueueTest, ThrowingApplyInPerformRecordsNothing) {
    auto* a = new Append(owner, 1);
    a->throwOnApply = true;
    EXPECT_THROW(queue.perform(a), std::runtime_error);
    // The failed perform kept no reference, so the creator's release destroys the action.
    a->release();
    EXPECT_EQ(owner.released, 1);
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_FALSE(queue.isBusy());
}

TEST_F(UndoQueueTest, ScopedRecordRecordsOnlyWhenTheEditSucceeds) {
    {
        // The guard takes over the creator's reference, which is why no release follows. It
        // records at the end of the block and does not apply, since the edit is made by hand.
        MvPlug::Undo::ScopedRecord<Action> r(queue, new Append(owner, 5));
        owner.values.push_back(5);  // the edit itself
    }
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"refresh 5"}));  // recorded() refreshes
    try {
        MvPlug::Undo::ScopedRecord<Action> r(queue, new Append(owner, 6));
        // Leaving the block through an exception drops the action instead of recording it.
        throw std::runtime_error("edit failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(owner.released, 1);
    // Reverts the recorded action, which takes off the 5 that was pushed by hand.
    queue.undo();
    EXPECT_TRUE(owner.values.empty());
}

TEST_F(UndoQueueTest, DestroyingTheQueueReleasesEveryAction) {
    {
        Queue q(&owner);
        for (int i = 0; i < 3; ++i) {
            auto* a = new Append(owner, i);
            // Recording takes a reference without applying, so the release below leaves the queue
            // as sole holder.
            q.record(a);
            a->release();
        }
        EXPECT_EQ(owner.released, 0);
    }
    // The queue's destructor ran at the end of the block and let all three go.
    EXPECT_EQ(owner.released, 3);
}

}  // namespace
