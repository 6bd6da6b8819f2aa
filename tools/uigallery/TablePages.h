#pragma once
// The gallery's pages of tables, lists and combo boxes.
#include "tools/uigallery/Pages.h"

namespace Gallery {

void tables(Board& board);
void lists(Board& board);
void combos(Board& board);

}  // namespace Gallery
