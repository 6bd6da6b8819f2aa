/*
 * Maps X keysyms in two steps: one function gives the Unicode character a keysym stands for, the
 * other names the key it belongs to. The second tries function keys, keypad digits and named keys
 * first, and falls back on the character lookup for what is left. A caller thus gets a named key,
 * or Key::Character with the character filled in, or Key::None. Neither function keeps state.
 */
#include <X11/keysym.h>

#include "sys/win/Win.h"

namespace Sys::Win {

uint32_t keysymToUnicode(uint32_t ks) {
    // The printable Latin-1 keysyms have the same numbers as their characters, so 0x41 is returned
    // as it is for A.
    if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF)) return ks;
    // Unicode keysyms carry 01 in the top byte and the code point in the other three: 0x010020AC
    // gives 0x20AC.
    if ((ks & 0xFF000000) == 0x01000000) return ks & 0x00FFFFFF;
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return '0' + (ks - XK_KP_0);
    switch (ks) {
        case XK_KP_Space:
            return ' ';
        case XK_KP_Multiply:
            return '*';
        case XK_KP_Add:
            return '+';
        case XK_KP_Separator:
            return ',';
        case XK_KP_Subtract:
            return '-';
        case XK_KP_Decimal:
            return '.';
        case XK_KP_Divide:
            return '/';
        case XK_KP_Equal:
            return '=';
        case XK_EuroSign:
            return 0x20AC;
        default:
            // 0 means no character, and keyOfKeysym turns it into Key::None.
            return 0;
    }
}

Key keyOfKeysym(uint32_t ks, uint32_t& character) {
    // Cleared first, so character is non-zero only when Key::Character is returned; Space, for
    // one, leaves it 0.
    character = 0;
    // X numbers F1 to F12 in a row, so an offset is enough, provided Key lists them in the same
    // order. The keypad digits below rely on the same.
    if (ks >= XK_F1 && ks <= XK_F12) return Key(uint8_t(Key::F1) + (ks - XK_F1));
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return Key(uint8_t(Key::Numpad0) + (ks - XK_KP_0));
    switch (ks) {
        case XK_BackSpace:
            return Key::Backspace;
        case XK_Tab:
        // X commonly sends this keysym for Shift+Tab; the shift itself has to be read from the
        // modifiers.
        case XK_ISO_Left_Tab:
        case XK_KP_Tab:
            return Key::Tab;
        case XK_Clear:
        case XK_KP_Begin:
            return Key::Clear;
        case XK_Return:
            return Key::Return;
        case XK_KP_Enter:
            return Key::Enter;
        case XK_Pause:
            return Key::Pause;
        case XK_Escape:
            return Key::Escape;
        case XK_space:
        case XK_KP_Space:
            return Key::Space;
        case XK_End:
        case XK_KP_End:
            return Key::End;
        case XK_Home:
        case XK_KP_Home:
            return Key::Home;
        case XK_Left:
        case XK_KP_Left:
            return Key::Left;
        case XK_Up:
        case XK_KP_Up:
            return Key::Up;
        case XK_Right:
        case XK_KP_Right:
            return Key::Right;
        case XK_Down:
        case XK_KP_Down:
            return Key::Down;
        case XK_Page_Up:
        case XK_KP_Page_Up:
            return Key::PageUp;
        case XK_Page_Down:
        case XK_KP_Page_Down:
            return Key::PageDown;
        case XK_Select:
            return Key::Select;
        case XK_Print:
            return Key::PrintScreen;
        case XK_Execute:
            return Key::Execute;
        case XK_Insert:
        case XK_KP_Insert:
            return Key::Insert;
        case XK_Delete:
        case XK_KP_Delete:
            return Key::Delete;
        case XK_Help:
            return Key::Help;
        case XK_KP_Multiply:
            return Key::Multiply;
        case XK_KP_Add:
            return Key::Add;
        case XK_KP_Separator:
            return Key::Separator;
        case XK_KP_Subtract:
            return Key::Subtract;
        case XK_KP_Decimal:
            return Key::Decimal;
        case XK_KP_Divide:
            return Key::Divide;
        case XK_KP_Equal:
            return Key::Equals;
        case XK_Num_Lock:
            return Key::NumLock;
        case XK_Scroll_Lock:
            return Key::ScrollLock;
        case XK_Shift_L:
        case XK_Shift_R:
            return Key::Shift;
        case XK_Control_L:
        case XK_Control_R:
            return Key::Control;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
            return Key::Alt;
        default:
            break;
    }
    // Keypad digits and operators were taken above, so a 5 that gets here comes from the main keys
    // and becomes Key::Character.
    const uint32_t c = keysymToUnicode(ks);
    if (c == 0) return Key::None;
    // Letters as their lower-case form: the key, not the shifted character.
    character = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    return Key::Character;
}

}  // namespace Sys::Win
