#pragma once
// The concrete controls: paragraphs and the link paragraph, push buttons and
// the check box, the icon. Each becomes a drawn widget of the dialog window
// at create and paints itself when the window asks.
#include <exception>
#include <string>
#include <unordered_set>

#include "mvui/rfqd/Widget.h"

namespace Sys::Gfx {
class Surface;
}

namespace rfqd {

// An icon picture (premultiplied ARGB), shared with whoever loaded it.
using icon_handle = std::shared_ptr<const Sys::Gfx::Surface>;

// What the library raises: a code and the text that goes with it.
class windowsexception : public std::exception {
  public:
    explicit windowsexception(uint32_t code, std::string text = {}) : code_(code), text_(std::move(text)) {}
    uint32_t code() const { return code_; }
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    uint32_t code_;
    std::string text_;
};

// The size of a text at the dialog's font: lines break only at line breaks,
// "&" hides itself. An empty text is one line high and 0 wide. (0, 0)
// before the control has a dialog.
size measure_text(abstractwindow& control, const std::u16string& text);

template <class Derived>
class subclassed_control : public control<Derived>, public atom_base {
  public:
    void create(abstractwindow& parent) override {
        if (this->window_) return;
        this->parent_ = &parent;
        this->window_ = create_window(parent);
    }
    void set_bounds(abstractwindow&, int32_t x, int32_t y, int32_t width, int32_t height) override {
        if (!this->window_) return;
        native_window& w = *this->window_;
        w.x = x;
        w.y = y;
        w.width = width;
        w.height = height;
        w.visible = this->is_visible();
        w.enabled = this->is_enabled();
    }
    void reflect_notify(window_handle child) override { notify_.insert(child); }
    void reflect_command(window_handle child) override { command_.insert(child); }

    intptr_t handle_message(window_handle sender, const widget_message& m) override {
        if (m.kind == widget_message::destroy) {
            detach();
            return 0;
        }
        if (m.kind == widget_message::click && sender != this->window_ && command_.count(sender))
            sender->send(m);
        return 0;
    }
    void detach() override { this->window_ = nullptr; }
    virtual window_handle create_window(abstractwindow& parent) {
        abstractdialogwindow* d = parent.dialog();
        if (!d) throw windowsexception(1400, "The control has no dialog window");
        return d->create_widget(*this, kind(), style_, text_);
    }

    const std::u16string& text() const { return text_; }
    uint32_t style() const { return style_; }

  protected:
    subclassed_control(uint32_t style, uint32_t ex_style, std::u16string text)
        : style_(style), ex_style_(ex_style), text_(std::move(text)) {}
    virtual widget_kind kind() const = 0;

    uint32_t style_;
    uint32_t ex_style_;
    std::u16string text_;
    std::unordered_set<window_handle> notify_;
    std::unordered_set<window_handle> command_;
};

class basic_paragraph : public subclassed_control<basic_paragraph> {
  public:
    explicit basic_paragraph(std::u16string text) : subclassed_control(0x44000000, 0, std::move(text)) {}
    void create(abstractwindow& parent) override;
    intptr_t handle_message(window_handle sender, const widget_message& m) override;
    size measure() override { return measure_text(*this, text_); }
    margin_set margins() const override { return {4, 2, 4, 2}; }
    // 0xFFFFFFFF: the usual window-text colour; else 0x00BBGGRR.
    void set_text_colour(uint32_t colour) { colour_ = colour; }

  protected:
    widget_kind kind() const override { return widget_kind::paragraph; }

  private:
    uint32_t colour_ = 0xFFFFFFFF;
};

// A one-line text with one link in a-tags; a click opens its target.
class basic_syslink : public subclassed_control<basic_syslink> {
  public:
    explicit basic_syslink(std::u16string text) : subclassed_control(0x40000008, 0, std::move(text)) {}
    void create(abstractwindow& parent) override;
    intptr_t handle_message(window_handle sender, const widget_message& m) override;
    // Measured with its markup, as the text is given.
    size measure() override { return measure_text(*this, text_); }
    margin_set margins() const override { return {4, 2, 2, 4}; }
    // The href of the link, empty when it has none.
    std::u16string url() const;

  protected:
    widget_kind kind() const override { return widget_kind::link; }
};

// A paragraph, or a link paragraph when the whole one-line text holds an
// opening a-tag (a blank after the a) and then a closing one.
bool is_link_text(const std::u16string& text);
control_ptr make_paragraph(const std::u16string& text);

template <class Derived>
class button_base : public subclassed_control<Derived> {
  public:
    void create(abstractwindow& parent) override {
        if (this->window_) return;
        subclassed_control<Derived>::create(parent);
        parent.reflect_command(this->window_);
        this->window_->checked = check_state_ != 0;
    }
    intptr_t handle_message(window_handle sender, const widget_message& m) override {
        if (m.kind == widget_message::click && sender == this->window_) {
            on_click();
            return 0;
        }
        return subclassed_control<Derived>::handle_message(sender, m);
    }
    virtual void on_click() = 0;

  protected:
    using subclassed_control<Derived>::subclassed_control;
    int32_t check_state_ = 0;
};

class basic_button : public button_base<basic_button> {
  public:
    static constexpr uint32_t default_flag = 1, cancel_flag = 2, no_result = 0xFFFFFFFF;
    basic_button(std::u16string label, uint32_t style, uint32_t result, uint32_t flags)
        : button_base(0x40000000 | style, 0, std::move(label)), result_(result), flags_(flags) {}
    void create(abstractwindow& parent) override;
    intptr_t handle_message(window_handle sender, const widget_message& m) override;
    void on_click() override;
    size measure() override;
    margin_set margins() const override { return {2, 0, 2, 0}; }
    uint32_t result() const { return result_; }

  protected:
    widget_kind kind() const override { return widget_kind::push_button; }

  private:
    uint32_t result_;
    uint32_t flags_;
};

class basic_check_box : public button_base<basic_check_box> {
  public:
    basic_check_box(std::u16string label, bool* bound)
        : button_base(0x40010003, 0, std::move(label)), bound_(bound) {
        check_state_ = bound_ && *bound_ ? 1 : 0;
    }
    void create(abstractwindow& parent) override;
    intptr_t handle_message(window_handle sender, const widget_message& m) override;
    void on_click() override;
    size measure() override;
    margin_set margins() const override { return {2, 2, 2, 2}; }

  protected:
    widget_kind kind() const override { return widget_kind::check_box; }

  private:
    bool* bound_;
};

class image : public subclassed_control<image> {
  public:
    explicit image(icon_handle icon = {})
        : subclassed_control(0x40000203, 0x20, {}), icon_(std::move(icon)) {}
    intptr_t handle_message(window_handle sender, const widget_message& m) override;
    size measure() override;
    margin_set margins() const override { return {2, 2, 2, 2}; }

  protected:
    widget_kind kind() const override { return widget_kind::image; }

  private:
    icon_handle icon_;
};

}  // namespace rfqd
