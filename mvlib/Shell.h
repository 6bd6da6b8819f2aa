#pragma once
// Opens a document or a URL with the desktop's opener.
#include <string_view>

namespace MvLib::OS {

// Starts the desktop's opener ("xdg-open") on the target, given as one
// argument and never through a shell, and returns without waiting for it.
// False, and nothing started, for an empty target, one that begins with "-"
// (an opener would read it as an option) or one that holds a NUL, and when
// the opener could not be started.
bool shellOpen(std::u16string_view target);
// Reaps the openers started so far that have ended; with wait, waits for
// all of them. Each shellOpen reaps the finished ones first.
void reapShellOpeners(bool wait);

}  // namespace MvLib::OS
