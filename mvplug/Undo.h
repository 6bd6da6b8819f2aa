/*
 * Keeps a linear list of actions and a cursor that splits it into what can be undone and what can
 * be redone. perform applies an action and then pushes it, record pushes one whose edit is already
 * done, and undo and redo step the cursor by one and run the action against the owner. These four
 * set a busy flag, which canUndo and canRedo check. ScopedRecord ties a record to the end of a
 * scope.
 */
#pragma once
// A small undo history over reference-counted actions, undone and redone
// against an owner object. Used on the user-interface thread only.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "mvlib/RefCounted.h"

namespace MvPlug::Undo {

template <typename O>
class Action : public MvLib::RefCounted {
  public:
    using Owner = O;

    virtual void apply(Owner& owner) = 0;
    virtual void revert(Owner& owner) = 0;
    virtual bool shouldRecord(Owner&) { return true; }
    virtual std::u16string name() const = 0;
    virtual void refresh(Owner&) {}
    virtual void recorded(Owner& owner) { refresh(owner); }
    virtual bool merge(Action&) { return false; }
};

// Entries before cursor_ are in effect, entries from it on are undone and wait for redo.
template <typename A>
class Queue {
  public:
    using ActionType = A;
    using Owner = typename A::Owner;
    using Ref = MvLib::SharedRef<A>;

    explicit Queue(Owner* owner) : owner_(owner) {}
    virtual ~Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    bool canUndo() const { return cursor_ != 0 && !busy_; }
    bool canRedo() const { return cursor_ != history_.size() && !busy_; }
    bool isBusy() const { return busy_; }

    virtual void undo() {
        if (!canUndo()) return;
        Busy busy(*this);
        // Holds its own reference while revert runs. With the cursor at 3 this undoes entry 2,
        // which becomes the next one to redo.
        Ref a = history_[--cursor_];
        a->revert(*owner_);
        a->refresh(*owner_);
    }
    virtual void redo() {
        if (!canRedo()) return;
        Busy busy(*this);
        Ref a = history_[cursor_++];
        a->apply(*owner_);
        a->refresh(*owner_);
    }
    virtual void perform(A* action) {
        Ref keep(action);
        Busy busy(*this);
        action->apply(*owner_);
        if (action->shouldRecord(*owner_)) push(action);
    }
    virtual void record(A* action) {
        Ref keep(action);
        Busy busy(*this);
        if (action->shouldRecord(*owner_)) push(action);
    }
    virtual bool push(A* action) {
        // Keeps the action alive through the trim below: with a capacity of 0 the new entry is
        // erased at once, yet recorded still runs on it.
        Ref keep(action);
        // A new action ends the redo branch: with 5 entries and the cursor at 3, entries 3 and 4
        // go, the new one lands at index 3 and the cursor ends at 4.
        history_.erase(history_.begin() + std::ptrdiff_t(cursor_), history_.end());
        cursor_ = history_.size();
        history_.emplace_back(action);
        if (capacity_ >= 0 && history_.size() > std::size_t(capacity_))
            history_.erase(history_.begin(), history_.end() - capacity_);
        cursor_ = history_.size();
        action->recorded(*owner_);
        return true;
    }

    std::int32_t capacity() const { return capacity_; }
    // Takes effect at the next push.
    void setCapacity(std::int32_t capacity) { capacity_ = capacity < 0 ? 0 : capacity; }
    std::size_t size() const { return history_.size(); }
    std::size_t cursor() const { return cursor_; }
    const std::vector<Ref>& history() const { return history_; }
    Owner* owner() const { return owner_; }

  private:
    // Cleared on every way out, also when an action throws.
    class Busy {
      public:
        explicit Busy(Queue& q) : q_(q) { q_.busy_ = true; }
        ~Busy() { q_.busy_ = false; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

      private:
        Queue& q_;
    };

    std::int32_t capacity_ = 20;
    bool busy_ = false;
    std::vector<Ref> history_;
    std::size_t cursor_ = 0;
    Owner* owner_;
};

// Records its action when the scope is left normally; an edit that throws
// records nothing. Takes over the creator's reference.
template <typename A>
class ScopedRecord {
  public:
    ScopedRecord(Queue<A>& queue, A* action)
        : queue_(queue),
          action_(MvLib::SharedRef<A>::adopt(action)),
          exceptions_(std::uncaught_exceptions()) {}
    // May throw, because recording runs the action's own code.
    ~ScopedRecord() noexcept(false) {
        // Compares counts rather than testing for zero, so a scope opened while another exception
        // unwinds still records.
        if (std::uncaught_exceptions() == exceptions_) queue_.record(action_.get());
    }
    ScopedRecord(const ScopedRecord&) = delete;
    ScopedRecord& operator=(const ScopedRecord&) = delete;
    A* get() const { return action_.get(); }
    A* operator->() const { return action_.get(); }

  private:
    Queue<A>& queue_;
    MvLib::SharedRef<A> action_;
    int exceptions_;
};

}  // namespace MvPlug::Undo
