/*
 * Notifier passes one event by reference through a ListenerList, which calls its stored functions
 * in turn. The list sits behind a shared_ptr, and each Subscription pairs a weak_ptr with an
 * iterator, so removal needs no search. Nothing here locks, so callers must serialize access to a
 * list.
 */
#pragma once
// Listener lists whose subscriptions are move-only handles: dropping the
// handle removes the listener, and a handle that outlives its list is inert.
#include <functional>
#include <list>
#include <memory>
#include <utility>

namespace ZV::Ui {

template <typename... Args>
class ListenerList {
  public:
    using Function = std::function<void(Args...)>;
    using List = std::list<Function>;

    class Subscription {
      public:
        Subscription() = default;
        Subscription(std::weak_ptr<List> list, typename List::iterator it)
            : list_(std::move(list)), it_(it) {}
        Subscription(Subscription&& o) noexcept : list_(std::move(o.list_)), it_(o.it_) { o.list_.reset(); }
        Subscription& operator=(Subscription&& o) noexcept {
            if (this != &o) {
                // The listener held so far is removed before the new one is taken over.
                reset();
                list_ = std::move(o.list_);
                it_ = o.it_;
                o.list_.reset();
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { reset(); }

        void reset() {
            // List iterators survive changes to other entries, so it_ stays valid until this
            // erase; emptying list_ afterwards prevents a second one.
            if (auto l = list_.lock()) l->erase(it_);
            list_.reset();
        }
        bool active() const { return !list_.expired(); }

      private:
        std::weak_ptr<List> list_;
        typename List::iterator it_{};
    };

    [[nodiscard]] Subscription listen(Function f) {
        list_->push_back(std::move(f));
        return Subscription(list_, std::prev(list_->end()));
    }
    // In subscription order. An empty function raises std::bad_function_call.
    // A listener may drop its own subscription while it runs.
    void call(Args... args) const {
        // Keeps the entries alive if a listener destroys this object.
        auto keep = list_;
        for (auto it = keep->begin(); it != keep->end();) {
            // Taken before the call, which may erase it. With listeners A and B, one added by A
            // still runs in this pass, one added by B does not.
            auto next = std::next(it);
            (*it)(args...);
            it = next;
        }
    }
    std::size_t size() const { return list_->size(); }

  private:
    std::shared_ptr<List> list_ = std::make_shared<List>();
};

template <typename E>
class Notifier {
  public:
    using Listeners = ListenerList<E&>;
    using Subscription = typename Listeners::Subscription;

    [[nodiscard]] Subscription listen(typename Listeners::Function f) {
        return listeners_.listen(std::move(f));
    }
    // Changes a listener makes to the event are seen by later ones.
    void notify(E& event) const { listeners_.call(event); }
    std::size_t listenerCount() const { return listeners_.size(); }

  private:
    Listeners listeners_;
};

}  // namespace ZV::Ui
