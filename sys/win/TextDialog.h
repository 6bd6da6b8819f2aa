#pragma once
// The text-entry dialog: the question's text above an edit line holding
// its initial text (all selected), and its buttons (OK and Cancel when it
// names none). Return answers the first button, Escape cancels.
#include "sys/win/Win.h"

namespace Sys::Win {

// owner may be null. choice -1 when cancelled; text is the line's.
Answer runTextDialog(Platform& platform, const Question& q, Window* owner);

}  // namespace Sys::Win
