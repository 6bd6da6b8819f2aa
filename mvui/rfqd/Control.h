#pragma once
// The dialog library's class tree: windows and the control objects a dialog
// is composed of. Control objects are values; a layout or a group keeps its
// own heap copy of each, and the copy gets a window only when the dialog
// creates it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Sys::Gfx {
class Context;
class Font;
}  // namespace Sys::Gfx

namespace rfqd {

// The widget a control or dialog shows itself through; opaque here, made by
// the dialog window (Widget.h).
class native_window;
using window_handle = native_window*;

// The dialog font, shared by the window and what measures with it.
using font_handle = std::shared_ptr<const Sys::Gfx::Font>;

// Style bits a control gives its widget.
constexpr uint32_t ws_tabstop = 0x00010000;
constexpr uint32_t bs_defpushbutton = 0x1;

// What a widget is, for the dialog's keys and clicks.
enum class widget_kind { paragraph, link, image, push_button, check_box };

// What a widget delivers to its control object.
struct widget_message {
    enum kind_value { paint, click, destroy } kind = paint;
    Sys::Gfx::Context* context = nullptr;  // paint: at the widget's origin, clipped to it
    bool focused = false;
    bool pressed = false;
};

// Ties a widget to the control object its events go to.
class atom_base {
  public:
    virtual ~atom_base() = default;
    virtual intptr_t handle_message(window_handle sender, const widget_message& message) = 0;
    // The widget is going away: forget it.
    virtual void detach() = 0;
};

struct size {
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const size&) const = default;
};

struct margin_set {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const margin_set&) const = default;
};

// Horizontal placement in a column; any other value places like left.
enum alignment_value : int32_t { align_fill = 0, align_left = 1, align_right = 2, align_centre = 3 };

class abstractdialogwindow;

class abstractwindow {
  public:
    virtual ~abstractwindow() = default;
    virtual window_handle hwnd() const = 0;
    virtual abstractdialogwindow* dialog() = 0;
    // Registers a child whose notifications or commands are sent back to it.
    virtual void reflect_notify(window_handle child) = 0;
    virtual void reflect_command(window_handle child) = 0;
};

class abstractdialogwindow : public abstractwindow {
  public:
    // Owner: the native id of the window it belongs to, or 0. The result.
    virtual int32_t run_modal(uintptr_t owner) = 0;
    virtual margin_set margins() const = 0;
    virtual font_handle font() const = 0;
    virtual void set_client_rect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void set_default_button(window_handle window) = 0;
    virtual void set_cancel_button(window_handle window) = 0;
    // Ends the modal loop with the result.
    virtual void end_dialog(int32_t result) = 0;
    // A drawn widget of this window for a control; it lives as long as the
    // window and delivers its events to object.
    virtual window_handle create_widget(atom_base& object, widget_kind kind, uint32_t style,
                                        const std::u16string& text) = 0;

    window_handle default_button() const { return default_button_; }
    window_handle cancel_button() const { return cancel_button_; }

  protected:
    window_handle default_button_ = nullptr;
    window_handle cancel_button_ = nullptr;
};

class abstractcontrol : public abstractwindow {
  public:
    virtual bool is_section_break() const = 0;
    virtual bool is_column_break() const = 0;
    virtual void create(abstractwindow& parent) = 0;
    virtual size measure() = 0;
    virtual margin_set margins() const = 0;
    virtual void set_bounds(abstractwindow& window, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual int32_t alignment() const = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_enabled() const = 0;
};

using control_ptr = std::shared_ptr<abstractcontrol>;

class controlbase : public abstractcontrol {
  public:
    window_handle hwnd() const override { return window_; }
    abstractdialogwindow* dialog() override { return parent_ ? parent_->dialog() : nullptr; }
    void reflect_notify(window_handle) override {}
    void reflect_command(window_handle) override {}
    bool is_section_break() const override { return false; }
    bool is_column_break() const override { return false; }
    void create(abstractwindow& parent) override { parent_ = &parent; }
    size measure() override { return {}; }
    margin_set margins() const override { return {2, 2, 2, 2}; }
    void set_bounds(abstractwindow&, int32_t, int32_t, int32_t, int32_t) override {}
    int32_t alignment() const override { return align_fill; }
    bool is_visible() const override { return true; }
    bool is_enabled() const override { return true; }

    abstractwindow* parent() const { return parent_; }

  protected:
    window_handle window_ = nullptr;
    abstractwindow* parent_ = nullptr;
};

// Empty room of a given height in a column.
class spacer : public controlbase {
  public:
    explicit spacer(int32_t height = 12) : height_(height) {}
    size measure() override { return {1, height_}; }
    margin_set margins() const override { return {}; }

  private:
    int32_t height_;
};

// Markers: a section break starts a band below, a column break the next
// column to the right. Neither is measured or placed.
class sectionbreak : public controlbase {
  public:
    bool is_section_break() const override { return true; }
};

class columnbreak : public controlbase {
  public:
    bool is_column_break() const override { return true; }
};

template <class Derived>
class aligned_control_base : public controlbase {
  public:
    int32_t alignment() const override { return alignment_; }
    Derived& set_alignment(int32_t value) {
        alignment_ = value;
        return static_cast<Derived&>(*this);
    }

  protected:
    int32_t alignment_ = align_fill;
};

// The one container: its children side by side in a row.
class group : public aligned_control_base<group> {
  public:
    // Appending copies the control.
    template <class Control>
    group& append(const Control& control) {
        children_.push_back(std::make_shared<Control>(control));
        return *this;
    }

    group& set_uniform_width(bool on) {
        uniform_width_ = on;
        return *this;
    }
    group& set_minimum_item_width(int32_t width) {
        minimum_item_width_ = width;
        return *this;
    }
    group& set_minimum_item_height(int32_t height) {
        minimum_item_height_ = height;
        return *this;
    }

    const std::vector<control_ptr>& children() const { return children_; }

    void create(abstractwindow& parent) override;
    size measure() override;
    void set_bounds(abstractwindow& window, int32_t x, int32_t y, int32_t width, int32_t height) override;

  private:
    std::vector<control_ptr> children_;
    bool uniform_width_ = false;
    int32_t minimum_item_width_ = 0;
    int32_t minimum_item_height_ = 0;
    // Found by the last measure, used by the next set_bounds.
    int32_t found_uniform_width_ = 0;
};

// Base of the concrete controls that are laid out in a column.
template <class Derived, class Group = group>
class control : public aligned_control_base<Derived> {};

}  // namespace rfqd
