#pragma once
// The message dialog's icons, our own 32 x 32 art (art/make_icons.py).
#include "mvui/rfqd/Controls.h"

namespace rfqd {

enum icon_id : int32_t { icon_question = 32514, icon_warning = 32515, icon_information = 32516 };

// The shared icon of that id; null for any other id.
icon_handle system_icon(int32_t id);

}  // namespace rfqd
