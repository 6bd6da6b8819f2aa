/*
 * Turns a list of controls into one modal dialog window and returns the number it ended with.
 * layout_engine::run gives the order: construct, apply_layout, which creates the widgets, computes
 * the layout and opens the window, then run_modal. Mouse and key events are matched to a widget
 * and reach click(), which sends a message to the control bound to it. A control ends the dialog
 * through end_dialog, which only sets finished_; the loop sees that flag, and the window is
 * destroyed after the loop returns.
 */
#include "mvui/rfqd/Window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "mvui/rfqd/Controls.h"
#include "sys/gfx/Context.h"
#include "sys/gfx/Font.h"

namespace rfqd {

using Dialog = window<layout_engine>;

namespace {
// Null while no modal loop runs. Nested loops save and restore it in run_modal.
Dialog* s_active = nullptr;
}

Dialog* Dialog::active() {
    return s_active;
}

// Opens no window and creates no widgets yet. The font is made here because controls need it to
// measure themselves.
Dialog::window(const std::u16string& title, uintptr_t owner, uint32_t window_flags, bool resizable,
               const std::vector<control_ptr>& controls)
    : controls_(controls), title_(title), owner_(owner), window_flags_(window_flags), resizable_(resizable) {
    self_.dialog = this;
    Sys::Gfx::FontSpec spec;
    spec.family = dialog_metrics::font_family;
    spec.pixelSize = dialog_metrics::font_size;
    font_ = std::make_shared<const Sys::Gfx::Font>(spec);
}

// Covers an exception leaving the modal loop, which skips the destroy_window() call in run_modal.
Dialog::~window() {
    destroy_window();
}

// Can run twice, since an unbound widget gets no second destroy message. The widgets themselves
// stay allocated until the dialog goes, but click() and onDraw skip them once their object is
// null.
void Dialog::destroy_window() {
    for (const auto& w : widgets_) {
        if (atom_base* o = w->object) {
            w->object = nullptr;
            o->handle_message(w.get(), {widget_message::destroy});
        }
    }
    pressed_ = focus_ = nullptr;
    window_.reset();
}

// The dialog owns the widget. Each one is held by its own pointer, so the returned handle stays
// valid when the vector grows.
window_handle Dialog::create_widget(atom_base& object, widget_kind kind, uint32_t style,
                                    const std::u16string& text) {
    auto w = std::make_unique<native_window>();
    w->kind = kind;
    w->style = style;
    w->text = text;
    w->object = &object;
    w->dialog = this;
    widgets_.push_back(std::move(w));
    return widgets_.back().get();
}

// A title 100 wide gives 100 + 36 + 13 = 149; with a minimize or maximize box, either or both, it
// gives 100 + 108 + 13 = 221.
int32_t Dialog::title_width() const {
    int32_t buttons = 1;  // the caption always has its menu
    if (window_flags_ & (layout_engine::minimize_box | layout_engine::maximize_box)) buttons += 2;
    Sys::Gfx::FontSpec spec;
    spec.family = dialog_metrics::font_family;
    spec.pixelSize = dialog_metrics::font_size;
    const Sys::Gfx::Font caption(spec);
    // The window manager draws the frame: nothing is added for it.
    return int32_t(std::ceil(caption.textWidth(title_))) + buttons * dialog_metrics::caption_button + 13;
}

void Dialog::create_controls() {
    if (controls_created_) return;
    controls_created_ = true;
    for (const control_ptr& c : controls_) c->create(*this);
}

void Dialog::apply_layout(int32_t outer_width) {
    // Must come before compute, because a control cannot measure itself until it is created.
    // Repeated layouts do not create the controls again.
    create_controls();
    const size s = layout_engine::compute(*this, controls_, margins(), outer_width);
    set_client_rect(rect_.x, rect_.y, s.cx, s.cy);
}

// The first call opens the window, later ones resize and move it. The cancel button must be known
// by the first call, as closable is set only there.
void Dialog::set_client_rect(int32_t x, int32_t y, int32_t width, int32_t height) {
    rect_ = {x, y, std::max(1, width), std::max(1, height)};
    if (window_) {
        window_->resize(rect_.width, rect_.height);
        window_->move({x, y});
        window_->invalidateAll();
        return;
    }
    Sys::Win::Platform& p = Sys::Win::Platform::get();
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::Dialog;
    spec.owner = p.windowOf(owner_);
    spec.rect = rect_;
    spec.title = Sys::Gfx::toUtf8(title_);
    spec.fixedSize = !resizable_;
    // Without a cancel button only a button may end the dialog.
    spec.closable = cancel_button_ != nullptr;
    try {
        window_ = p.open(spec, *this);
    } catch (const Sys::Win::OpenError& e) {
        throw windowsexception(1, e.what());
    }
}

void Dialog::end_dialog(int32_t result) {
    result_ = result;
    finished_ = true;
}

int32_t Dialog::run_modal(uintptr_t owner) {
    if (!window_) return 0;
    Sys::Win::Platform& p = Sys::Win::Platform::get();
    Sys::Win::Rect ref = p.screen();
    if (Sys::Win::Window* o = p.windowOf(owner)) {
        const Sys::Win::Point at = o->toScreen({0, 0});
        ref = {at.x, at.y, o->width(), o->height()};
    }
    // An owner at (100, 50) of 400 x 300 and a dialog of 200 x 100 give x = 100 + 200 - 100 = 200
    // and y = 50 + 150 - 50 = 150.
    rect_.x = ref.x + ref.width / 2 - rect_.width / 2;
    rect_.y = ref.y + ref.height / 2 - rect_.height / 2;
    window_->move({rect_.x, rect_.y});
    window_->show(true);
    window_->takeFocus();
    // The default button takes the focus first; without one, the earliest created tab stop that is
    // visible and enabled does.
    native_window* first = default_button_;
    for (const auto& w : widgets_)
        if (!first && w->tab_stop() && w->visible && w->enabled) first = w.get();
    set_focus(first);

    result_ = 0;
    finished_ = false;
    Sys::Win::Window* o = p.windowOf(owner);
    // Remembered so that an owner already disabled, for example by an outer dialog, stays disabled
    // afterwards.
    const bool wasEnabled = o && o->inputEnabled();
    if (o) o->setInputEnabled(false);
    struct Enable {
        Sys::Win::Platform& p;
        uintptr_t id;
        bool on;
        ~Enable() {
            // Looked up again: the owner may have gone meanwhile.
            if (Sys::Win::Window* w = p.windowOf(id); w && on) w->setInputEnabled(true);
        }
    } enable{p, owner, wasEnabled};
    // Restores the outer dialog on an exception as well as on a normal return.
    struct Active {
        Dialog* previous;
        ~Active() { s_active = previous; }
    } active{std::exchange(s_active, this)};
    const bool quit = p.runModal([this] { return finished_ || !window_ || !window_->alive(); });
    if (quit) {
        // The quit request stays for the loop around ours.
        finished_ = true;
        p.postQuit();
    }
    // Runs before the two guards above, so the owner gets its input back only after this window is
    // gone.
    destroy_window();
    return result_;
}

// Takes client coordinates. Texts and images are never hit, and where widgets overlap the earliest
// created wins.
native_window* Dialog::hit(int32_t x, int32_t y) const {
    for (const auto& w : widgets_)
        if (w->visible && w->enabled && w->contains(x, y) &&
            (w->kind == widget_kind::push_button || w->kind == widget_kind::check_box ||
             w->kind == widget_kind::link))
            return w.get();
    return nullptr;
}

void Dialog::set_focus(native_window* w) {
    if (focus_ == w) return;
    focus_ = w;
    if (window_) window_->invalidateAll();
}

void Dialog::move_focus(bool backwards) {
    std::vector<native_window*> stops;
    for (const auto& w : widgets_)
        if (w->tab_stop() && w->visible && w->enabled) stops.push_back(w.get());
    if (stops.empty()) return;
    auto it = std::find(stops.begin(), stops.end(), focus_);
    // With no current stop, the start index is chosen so that the step below lands on the first
    // stop going forwards, or the last going backwards.
    std::size_t i = it == stops.end() ? (backwards ? 0 : stops.size() - 1) : std::size_t(it - stops.begin());
    // Wraps at both ends: with 4 stops, 3 goes to 0 forwards and 0 goes to (0 + 3) % 4 = 3
    // backwards. Adding the size first keeps the unsigned index from going below zero.
    i = backwards ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size();
    set_focus(stops[i]);
}

void Dialog::click(native_window& w) {
    if (!w.visible || !w.enabled || !w.object) return;
    // Flipped before the message goes out, so the control's handler finds the new state.
    if (w.kind == widget_kind::check_box) w.checked = !w.checked;
    if (window_) window_->invalidateAll();
    w.send({widget_message::click});
}

void Dialog::onDraw(cairo_surface_t* backBuffer, const cairo_region_t*) {
    Sys::Gfx::Context cx(backBuffer);
    cx.setFillColor({240, 240, 240, 255});
    cx.drawRect({0, 0, double(cx.width()), double(cx.height())}, Sys::Gfx::DrawStyle::Fill);
    for (const auto& w : widgets_) {
        if (!w->visible || w->width <= 0 || w->height <= 0 || !w->object) continue;
        cx.save();
        // Set before the clip, whose rectangle is given from the widget's own corner.
        cx.setOffset({double(w->x), double(w->y)});
        cx.setClip({0, 0, double(w->width), double(w->height)});
        widget_message m;
        m.kind = widget_message::paint;
        m.context = &cx;
        m.focused = focus_ == w.get();
        m.pressed = pressed_ == w.get();
        w->send(m);
        cx.restore();
    }
    cx.flush();
}

void Dialog::onMouseDown(const Sys::Win::MouseEvent& e) {
    if (e.button != Sys::Win::Button::Left) return;
    // A press that hits nothing clears pressed_ but leaves the focus where it was.
    pressed_ = hit(e.pos.x, e.pos.y);
    if (pressed_ && pressed_->tab_stop()) set_focus(pressed_);
    if (window_) window_->invalidateAll();
}

void Dialog::onMouseUp(const Sys::Win::MouseEvent& e) {
    if (e.button != Sys::Win::Button::Left || !pressed_) return;
    // Cleared before the click, so the handler runs with no widget pressed. Releasing outside the
    // widget cancels the click.
    native_window* p = std::exchange(pressed_, nullptr);
    if (window_) window_->invalidateAll();
    if (p->contains(e.pos.x, e.pos.y)) click(*p);
}

bool Dialog::onKeyDown(const Sys::Win::KeyEvent& e) {
    using Sys::Win::Key;
    switch (e.key) {
        case Key::Tab:
            move_focus((e.modifiers & Sys::Win::kShift) != 0);
            return true;
        case Key::Return:
        case Key::Enter: {
            // A focused push button wins over the default one; with the focus on a check box or
            // link, Return presses the default button.
            native_window* target =
                focus_ && focus_->kind == widget_kind::push_button ? focus_ : default_button_;
            if (target) click(*target);
            return true;
        }
        case Key::Escape:
            if (cancel_button_) click(*cancel_button_);
            return true;
        case Key::Space:
            if (focus_ && (focus_->kind == widget_kind::push_button ||
                           focus_->kind == widget_kind::check_box || focus_->kind == widget_kind::link))
                click(*focus_);
            return true;
        case Key::Character: {
            // Control combinations are not mnemonics; a plain letter or one with Alt is.
            if (e.modifiers & Sys::Win::kControl) return false;
            uint32_t c = e.character;
            // Folds ASCII letters only, so 'R' matches 'r'; other characters must match exactly.
            if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
            for (const auto& w : widgets_) {
                if (w->kind != widget_kind::push_button && w->kind != widget_kind::check_box) continue;
                const Sys::Gfx::Mnemonic m = Sys::Gfx::splitMnemonic(w->text);
                if (m.index < 0) continue;
                uint32_t k = m.text[std::size_t(m.index)];
                if (k >= 'A' && k <= 'Z') k += 'a' - 'A';
                // A hidden or disabled match is passed over, so a later widget with the same
                // letter can still answer.
                if (k == c && w->visible && w->enabled) {
                    if (w->tab_stop()) set_focus(w.get());
                    click(*w);
                    return true;
                }
            }
            return false;
        }
        default:
            return false;
    }
}

// Unlike Escape, this sends no click to the cancel button, so result_ keeps the 0 set by
// run_modal.
void Dialog::onCloseRequest() {
    // The close box exists only with a cancel button; it ends with 0.
    if (cancel_button_) finished_ = true;
}

int32_t layout_engine::run(uintptr_t owner) {
    Dialog w(title, owner, window_flags, resizable, controls);
    // The title's width is the least outer width asked for; wider content makes the dialog wider.
    w.apply_layout(w.title_width());
    return w.run_modal(owner);
}

}  // namespace rfqd
