#pragma once
// The option menu's popup: a grabbing window of rows ("-" a separator line)
// at a point of the frame, in columns of itemsPerColumn rows (all in one
// when it is 0 or less). Returns the row chosen, -1 when closed without one.
#include <string>
#include <vector>

#include "sys/vstgui/VstGui.h"

namespace VSTGUI {

int runMenuPopup(CFrame* frame, CPoint at, const std::vector<std::string>& items, int current,
                 int itemsPerColumn);

}  // namespace VSTGUI
