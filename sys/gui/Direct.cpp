// The layers linked into the program: nothing to load.
#include "sys/gui/Gui.h"

namespace Sys::Gui {

void require() {}

bool loaded() {
    return true;
}

void whenLoaded(void (*fn)()) {
    fn();
}

}  // namespace Sys::Gui
