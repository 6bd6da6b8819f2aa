#pragma once
// The dialog window: one top-level dialog window of the window layer
// (transient for its owner, fixed size unless resizable) whose controls are
// drawn widgets. It sizes itself to the layout, centres itself over its
// owner or the screen and runs a modal loop until a button ends it. Keys
// work as in a dialog: Tab and Shift+Tab over the tab stops, Return the
// default button, Escape the cancel button, Space the focused one, a
// mnemonic with or without Alt.
#include <memory>
#include <vector>

#include "mvui/rfqd/LayoutEngine.h"
#include "mvui/rfqd/Widget.h"
#include "sys/win/Win.h"

namespace rfqd {

// The fixed metrics of ours that stand for the system's.
struct dialog_metrics {
    static constexpr const char16_t* font_family = u"DejaVu Sans";
    static constexpr double font_size = 12;
    static constexpr int32_t caption_button = 36;
};

template <class Layout>
class window;

template <>
class window<layout_engine> : public abstractdialogwindow, public Sys::Win::WindowListener {
  public:
    window(const std::u16string& title, uintptr_t owner, uint32_t window_flags, bool resizable,
           const std::vector<control_ptr>& controls);
    // Unbinds every widget first: nothing the window still reports reaches
    // this object or its controls.
    ~window() override;

    window_handle hwnd() const override { return const_cast<native_window*>(&self_); }
    abstractdialogwindow* dialog() override { return this; }
    void reflect_notify(window_handle child) override { notify_.push_back(child); }
    void reflect_command(window_handle child) override { command_.push_back(child); }

    int32_t run_modal(uintptr_t owner) override;
    margin_set margins() const override { return {8, 8, 8, 8}; }
    font_handle font() const override { return font_; }
    void set_client_rect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void set_default_button(window_handle w) override { default_button_ = w; }
    void set_cancel_button(window_handle w) override { cancel_button_ = w; }
    void end_dialog(int32_t result) override;
    window_handle create_widget(atom_base& object, widget_kind kind, uint32_t style,
                                const std::u16string& text) override;

    // The outer width that shows the whole title.
    int32_t title_width() const;
    void apply_layout(int32_t outer_width);
    void create_controls();

    // The innermost dialog whose modal loop runs, or null; for tests.
    static window* active();

    Sys::Win::Window* native() const { return window_.get(); }
    const std::vector<std::unique_ptr<native_window>>& widgets() const { return widgets_; }
    native_window* focused() const { return focus_; }
    bool finished() const { return finished_; }
    // What a click on the widget does (as the mouse, Space, Return,
    // Escape or a mnemonic give it).
    void click(native_window& w);

  private:
    void onDraw(cairo_surface_t* backBuffer, const cairo_region_t* dirty) override;
    void onMouseDown(const Sys::Win::MouseEvent&) override;
    void onMouseUp(const Sys::Win::MouseEvent&) override;
    bool onKeyDown(const Sys::Win::KeyEvent&) override;
    void onCloseRequest() override;
    void onLost() override { finished_ = true; }

    native_window* hit(int32_t x, int32_t y) const;
    void move_focus(bool backwards);
    void set_focus(native_window* w);
    void destroy_window();

    int32_t result_ = 0;
    bool finished_ = false;
    font_handle font_;
    std::vector<control_ptr> controls_;
    std::vector<window_handle> notify_, command_;
    bool controls_created_ = false;
    std::u16string title_;
    uintptr_t owner_ = 0;
    uint32_t window_flags_;
    bool resizable_;
    native_window self_;
    std::vector<std::unique_ptr<native_window>> widgets_;
    native_window* focus_ = nullptr;
    native_window* pressed_ = nullptr;
    Sys::Win::Rect rect_{0, 0, 300, 100};
    // Last, so that it goes first.
    std::unique_ptr<Sys::Win::Window> window_;
};

}  // namespace rfqd
