#pragma once
// A pane's control table: control pointers indexed by tag. The pane owns
// the controls (through its view tree) and the table; the table only finds
// them. Written over the control type, so the framework needs no toolkit.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace MvPlug::Uix {

template <typename Control>
class ControlTable {
  public:
    explicit ControlTable(std::size_t size) : controls_(size, nullptr) {}

    // Enters the control at its tag (the low 16 bits of its tag word); a tag
    // at or beyond the table's size is not entered.
    void add(Control* control) {
        if (!control) return;
        const std::size_t tag = std::size_t(std::uint32_t(control->tag) & 0xFFFF);
        if (tag < controls_.size()) controls_[tag] = control;
    }

    // Null for a tag that holds none or lies beyond the table.
    Control* at(int tag) const {
        return tag >= 0 && std::size_t(tag) < controls_.size() ? controls_[std::size_t(tag)] : nullptr;
    }
    std::size_t size() const { return controls_.size(); }

    // The value goes to the control as a double; a tag without a control
    // changes nothing.
    void setValue(int tag, double v) const {
        if (Control* c = at(tag)) c->setValue(v);
    }
    void setValue(int tag, float v) const { setValue(tag, double(v)); }
    void setValue(int tag, int v) const { setValue(tag, double(v)); }
    void setValue(int tag, unsigned v) const { setValue(tag, double(v)); }
    void setValue(int tag, signed char v) const { setValue(tag, double(v)); }
    void setValue(int tag, unsigned char v) const { setValue(tag, double(v)); }
    void setValue(int tag, bool v) const { setValue(tag, v ? 1.0 : 0.0); }
    // Leaves a control alone while the user edits it.
    void setValueUnlessEditing(int tag, double v) const {
        if (Control* c = at(tag); c && !c->isEditing()) c->setValue(v);
    }

  private:
    std::vector<Control*> controls_;
};

// The table of an editor pane, with its owner and the binding to
// parameters, is Controls in mvplug/UixControls.h.

}  // namespace MvPlug::Uix
