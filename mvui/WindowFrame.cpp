/*
 * Joins an editor to a child window of the window layer and turns that layer's key events into the
 * toolkit's key records. Opening makes a new window inside the host's parent, and closing releases
 * it. Sizes are rounded up to whole pixels on the way to the window. Failures to open or resize
 * come out as std::runtime_error, so callers need not know the layer's own error type.
 */
#include "mvui/WindowFrame.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace MvUi {

namespace {
using Sys::Win::Key;

uint8_t virtualKeyOf(Key k) {
    switch (k) {
        case Key::Backspace:
            return 1;
        case Key::Tab:
            return 2;
        case Key::Clear:
            return 3;
        case Key::Return:
        case Key::Enter:
            return 4;
        case Key::Pause:
            return 5;
        case Key::Escape:
            return 6;
        case Key::Space:
            return 7;
        case Key::End:
            return 9;
        case Key::Home:
            return 10;
        case Key::Left:
            return 11;
        case Key::Up:
            return 12;
        case Key::Right:
            return 13;
        case Key::Down:
            return 14;
        case Key::PageUp:
            return 15;
        case Key::PageDown:
            return 16;
        case Key::Select:
            return 17;
        case Key::Print:
            return 18;
        case Key::PrintScreen:
            return 20;
        case Key::Insert:
            return 21;
        case Key::Delete:
            return 22;
        case Key::Help:
            return 23;
        case Key::Multiply:
            return 34;
        case Key::Add:
            return 35;
        case Key::Separator:
            return 36;
        case Key::Subtract:
            return 37;
        case Key::Decimal:
            return 38;
        case Key::Divide:
            return 39;
        case Key::NumLock:
            return 52;
        case Key::ScrollLock:
            return 53;
        case Key::Shift:
            return 54;
        case Key::Control:
            return 55;
        case Key::Alt:
            return 56;
        default:
            break;
    }
    // These ranges rely on the keys being numbered in sequence: Numpad3 gives 27 and F5 gives 44.
    if (k >= Key::Numpad0 && k <= Key::Numpad9) return uint8_t(24 + (uint8_t(k) - uint8_t(Key::Numpad0)));
    if (k >= Key::F1 && k <= Key::F12) return uint8_t(40 + (uint8_t(k) - uint8_t(Key::F1)));
    return 0;
}
}  // namespace

KeyCode keyCodeOf(const Sys::Win::KeyEvent& e) {
    KeyCode k;
    k.modifiers =
        uint8_t(((e.modifiers & Sys::Win::kShift) ? 1 : 0) | ((e.modifiers & Sys::Win::kAlt) ? 2 : 0) |
                ((e.modifiers & Sys::Win::kControl) ? 8 : 0));
    k.virtualKey = virtualKeyOf(e.key);
    // A key with a code of its own leaves the character at 0, so a record is matched by one or the
    // other.
    if (k.virtualKey) return k;
    if (e.key == Key::Character) {
        if (e.character == '9') {
            k.virtualKey = 57;
            return k;
        }
        const uint32_t c = e.character;
        // ASCII letters are stored as capitals whatever the Shift state, which stays in the
        // modifiers; "a" and "A" thus differ by that bit alone. Other characters pass unchanged.
        k.character = c < 128 && c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    }
    return k;
}

WindowFrame::~WindowFrame() = default;

void WindowFrame::open(void* parent, const Rect& rect) {
    // The old window goes before the new one is made, and if opening throws, none is left.
    window_.reset();
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::Child;
    spec.parent = reinterpret_cast<uintptr_t>(parent);
    spec.rect =
        Sys::Win::Rect{0, 0, int(std::ceil(rect.right - rect.left)), int(std::ceil(rect.bottom - rect.top))};
    spec.hostResize = hostResize;
    try {
        window_ = Sys::Win::Platform::get().open(spec, events_);
    } catch (const Sys::Win::OpenError& e) {
        throw std::runtime_error(std::string("Could not open window: ") + e.what());
    }
}

void WindowFrame::close() {
    // Needs the window, so it has to come before the release.
    if (window_) window_->setCursor(Sys::Win::Cursor::Arrow);
    window_.reset();
}

void* WindowFrame::nativeWindow() const {
    return window_ ? reinterpret_cast<void*>(window_->nativeId()) : nullptr;
}

void WindowFrame::setViewSize(const Rect& rect) {
    // Remembered in full precision before the window is asked, so it holds the requested size even
    // with no window or after a refusal.
    preferred_ = Size{rect.right - rect.left, rect.bottom - rect.top};
    if (window_ && !window_->resize(int(std::ceil(preferred_.width)), int(std::ceil(preferred_.height))))
        throw std::runtime_error("The host refused the window size");
}

// Only reports the loss; window_ stays set until close, a new open or destruction releases it.
void WindowFrame::lost() {
    std::fprintf(stderr, "The editor's window was destroyed before the editor was closed\n");
}

}  // namespace MvUi
