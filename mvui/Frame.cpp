#include "mvui/Frame.h"

namespace MvUi {
const char kKnobModeProperty[] = "MvUi::KnobBase::knob-mode";
}
