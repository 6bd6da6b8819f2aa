/*
 * Makes an icon from its name and releases its attachment before its picture.
 */
#include "zelvic/docs/Icon.h"

namespace ZV {

Icon::Icon(const std::u16string& text) {
    name = text;
    namedOnly = fileInfo.path.empty();
}

Icon::~Icon() {
    attached.reset();
    heldPicture.reset();
}

}  // namespace ZV
