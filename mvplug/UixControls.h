#pragma once
// The table of an editor pane's numbered controls: each control registers
// under its tag while the pane builds its view tree, and the pane later
// reaches it by tag. The view tree owns the controls; the table only points.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace MvPlug::Uix {

template <typename Owner, typename ControlT>
class Controls {
  public:
    Controls(Owner* owner, std::size_t count) : owner_(owner), controls_(count, nullptr) {}

    // A tag at or past the table's end is ignored; a second control under
    // one tag replaces the first. Returns its argument, as a builder step.
    template <typename C>
    C* add(C* control) {
        if (control) {
            const auto t = std::uint32_t(control->tag);
            if (t < controls_.size()) controls_[t] = control;
        }
        return control;
    }
    // Null when no control registered under the tag.
    ControlT* control(int tag) const {
        return std::uint32_t(tag) < controls_.size() ? controls_[std::uint32_t(tag)] : nullptr;
    }
    std::size_t controlCount() const { return controls_.size(); }
    Owner* owner() const { return owner_; }
    bool enabledState() const { return enabled_; }

    // Acts only when the state differs from the one last applied to all.
    void setEnabled(bool on) {
        if (on == enabled_) return;
        for (ControlT* c : controls_) {
            if (!c) continue;
            c->setEnabled(on);
            c->setDirty(true);
        }
        enabled_ = on;
    }
    // Tags first to end - 1; only controls whose state changed are redrawn.
    void setEnabledRange(int first, int end, bool on) {
        for (int t = first < 0 ? 0 : first; t < end; ++t) setEnabledTag(t, on);
    }
    void setEnabledTag(int tag, bool on) {
        ControlT* c = control(tag);
        if (!c || c->isEnabled() == on) return;
        c->setEnabled(on);
        c->setDirty(true);
    }

    template <typename V>
    void setValue(int tag, V value) {
        static_assert(std::is_arithmetic_v<V>);
        if (ControlT* c = control(tag)) c->setValue(toDouble(value));
    }
    void setValueUnlessEditing(int tag, double value) {
        ControlT* c = control(tag);
        if (c && !c->isEditing()) c->setValue(value);
    }
    // The control tells its listener only when the value differs.
    void setValueAndNotify(int tag, int value) {
        if (ControlT* c = control(tag)) c->setValueAndNotify(double(value));
    }

  private:
    template <typename V>
    static double toDouble(V v) {
        if constexpr (std::is_same_v<V, bool>)
            return v ? 1.0 : 0.0;
        else
            return double(v);
    }

    Owner* owner_;
    std::vector<ControlT*> controls_;
    bool enabled_ = true;
};

}  // namespace MvPlug::Uix
