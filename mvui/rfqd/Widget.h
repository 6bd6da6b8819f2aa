#pragma once
// A drawn widget inside a dialog window: where one control shows itself and
// takes input. Its events go straight to the control object bound to it.
#include <string>

#include "mvui/rfqd/Control.h"

namespace rfqd {

class native_window {
  public:
    widget_kind kind = widget_kind::paragraph;
    uint32_t style = 0;
    std::u16string text;
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    bool enabled = true;
    bool checked = false;         // check boxes: the box's own state
    atom_base* object = nullptr;  // null once unbound
    abstractdialogwindow* dialog = nullptr;

    bool tab_stop() const { return (style & ws_tabstop) != 0; }
    bool contains(int32_t px, int32_t py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    // Delivers to the bound object; 0 when none is bound.
    intptr_t send(const widget_message& m) { return object ? object->handle_message(this, m) : 0; }
};

}  // namespace rfqd
