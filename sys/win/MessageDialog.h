#pragma once
// The message box the window layer shows itself: a transient dialog with
// the text, a row of buttons and an optional tick, run in a modal loop
// while its owner takes no input.
#include "sys/win/Win.h"

namespace Sys::Win {

// owner may be null. Returns the button pressed (-1 when closed without one).
Answer runMessageDialog(Platform& platform, const Question& q, Window* owner);

// Lines of at most width pixels at the dialog's font; for tests.
std::vector<std::string> wrapText(const std::string& utf8, double width);

}  // namespace Sys::Win
