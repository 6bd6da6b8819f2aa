#pragma once
// Press times of the controls: the window layer's monotonic clock in
// 100-ns units, which the headless layer's manual clock drives in tests.
#include <cstdint>

namespace MvUi {

// Never 0, which marks no press.
int64_t uiClockNow();

}  // namespace MvUi
