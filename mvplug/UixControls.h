#pragma once
// The table of an editor pane's numbered controls: each control registers
// under its tag while the pane builds its view tree, and the pane later
// reaches it by tag. The view tree owns the controls; the table only points.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "mvplug/params/Param.h"

namespace MvPlug::Uix {

template <typename Owner, typename ControlT>
class Controls {
  public:
    Controls(Owner* owner, std::size_t count) : owner_(owner), controls_(count, nullptr) {}

    // A tag at or past the table's end is ignored; a second control under
    // one tag replaces the first. The tag is the low half of the tag word
    // (the high half may carry a host slot). Returns its argument, as a
    // builder step.
    template <typename C>
    C* add(C* control) {
        if (control) {
            const auto t = std::uint32_t(control->tag) & 0xFFFFu;
            if (t < controls_.size()) controls_[t] = control;
        }
        return control;
    }
    // Registers the control and binds it to the parameter: its range and
    // default, and the parameter's long name as its tooltip.
    template <typename C>
    C* add(C* control, const VParam& param) {
        add(control);
        if (control) {
            bindRange(*control, param);
            control->setTooltip(param.name());
        }
        return control;
    }
    // The same for a text control, which also shows and reads the
    // parameter's own text form.
    template <typename T>
    T* addText(T* control, const VParam& param) {
        add(control);
        if (control) {
            bindRangeAndText(*control, param);
            control->setTooltip(param.name());
        }
        return control;
    }

    // The range first: the control clamps the value it is given.
    template <typename C>
    static void bindRange(C& control, const VParam& param) {
        setRangeOnly(control, param.minimum(), param.maximum(), param.defaultValue());
    }
    template <typename T>
    static void bindRangeAndText(T& control, const VParam& param) {
        T::setDecimalFormat(control);
        bindRange(control, param);
        control.valueFormatter = param.textFunction();
        control.valueParser = param.parseFunction();
    }
    template <typename C>
    static void setRange(C& control, double minimum, double maximum, double defaultValue) {
        setRangeOnly(control, minimum, maximum, defaultValue);
    }
    template <typename T>
    static void setRangeAndText(T& control, double minimum, double maximum, double defaultValue) {
        T::setDecimalFormat(control);
        setRangeOnly(control, minimum, maximum, defaultValue);
    }

    // The tag word keeps the tag in its low half and, for a parameter the
    // host can automate, its host slot + 1 in the high half, so that a
    // right-click can find the slot. An unassigned parameter clears it.
    void setParamValue(int tag, const VParam& param) {
        ControlT* c = control(tag);
        if (!c) return;
        c->setValue(param.value());
        if (const auto* a = dynamic_cast<const AssignableAutomation*>(&param)) {
            const auto slot = std::uint32_t(a->hostIndex + 1) & 0xFFFFu;
            c->tag = std::int32_t(slot << 16 | std::uint32_t(tag));
        }
    }

    // Forgets the controls of tags first to end - 1 (a pane about to drop them).
    void forget(int first, int end) {
        for (int t = first < 0 ? 0 : first; t < end && std::size_t(t) < controls_.size(); ++t)
            controls_[std::size_t(t)] = nullptr;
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
    template <typename C>
    static void setRangeOnly(C& control, double minimum, double maximum, double defaultValue) {
        control.min = minimum;
        control.max = maximum;
        control.defaultValue = defaultValue;
        control.setValue(defaultValue);
    }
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
