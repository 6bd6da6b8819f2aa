/*
 * Scales the window layer's clock: a reading of 5 gives 50001.
 */
#include "mvui/view/UiClock.h"

#include "sys/win/Win.h"

namespace MvUi {

int64_t uiClockNow() {
    return int64_t(Sys::Win::Platform::get().now()) * 10000 + 1;
}

}  // namespace MvUi
