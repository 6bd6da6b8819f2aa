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

  private:
    struct Node {
        Function function;
        bool removed = false;
    };
    // A broadcast may run while listeners come and go: nodes removed during
    // it are only marked, and swept when the outermost broadcast ends.
    struct State {
        std::list<Node> nodes;
        int calling = 0;
        std::size_t removed = 0;

        void sweep() {
            if (calling != 0 || removed == 0) return;
            nodes.remove_if([](const Node& n) { return n.removed; });
            removed = 0;
        }
    };
    using Iterator = typename std::list<Node>::iterator;

  public:
    ListenerList() = default;
    // A copy calls the same functions; its subscriptions are nobody's.
    ListenerList(const ListenerList& o) {
        for (const Node& n : o.state_->nodes)
            if (!n.removed) state_->nodes.push_back(Node{n.function});
    }
    ListenerList& operator=(const ListenerList&) = delete;

    class Subscription {
      public:
        Subscription() = default;
        Subscription(Subscription&& o) noexcept : state_(std::move(o.state_)), it_(o.it_) {
            o.state_.reset();
        }
        Subscription& operator=(Subscription&& o) noexcept {
            if (this != &o) {
                reset();
                state_ = std::move(o.state_);
                it_ = o.it_;
                o.state_.reset();
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { reset(); }

        void reset() {
            if (auto s = state_.lock()) {
                if (s->calling != 0) {
                    // The function may be the one running: it stays until the sweep.
                    if (!it_->removed) {
                        it_->removed = true;
                        ++s->removed;
                    }
                } else {
                    s->nodes.erase(it_);
                }
            }
            state_.reset();
        }
        bool active() const { return !state_.expired(); }

      private:
        friend class ListenerList;
        Subscription(const std::shared_ptr<State>& s, Iterator it) : state_(s), it_(it) {}

        std::weak_ptr<State> state_;
        Iterator it_{};
    };

    [[nodiscard]] Subscription listen(Function f) {
        state_->nodes.push_back(Node{std::move(f)});
        return Subscription(state_, std::prev(state_->nodes.end()));
    }
    // In subscription order. An empty function raises std::bad_function_call.
    // Listeners removed while this runs are not called; listeners added while
    // it runs wait for the next broadcast.
    void call(Args... args) const {
        auto keep = state_;
        if (keep->nodes.empty()) return;
        const auto last = std::prev(keep->nodes.end());
        struct Depth {
            State& s;
            explicit Depth(State& st) : s(st) { ++s.calling; }
            ~Depth() {
                --s.calling;
                s.sweep();
            }
        } depth(*keep);
        for (auto it = keep->nodes.begin();; ++it) {
            if (!it->removed) it->function(args...);
            if (it == last) break;
        }
    }
    std::size_t size() const { return state_->nodes.size() - state_->removed; }

  private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

template <typename E>
class Notifier {
  public:
    using Listeners = ListenerList<E&>;
    using Subscription = typename Listeners::Subscription;

    [[nodiscard]] Subscription listen(typename Listeners::Function f) {
        return listeners_.listen(std::move(f));
    }
    void notify(E& event) const { listeners_.call(event); }
    std::size_t listenerCount() const { return listeners_.size(); }

  private:
    Listeners listeners_;
};

}  // namespace ZV::Ui
