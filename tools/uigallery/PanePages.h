#pragma once
// The gallery's pages of split, tabbed and folding panes.
#include "tools/uigallery/Pages.h"

namespace Gallery {

void splits(Board& board);
void tabs(Board& board);
void folds(Board& board);
// Folds the page's second folding pane and runs the animator's step at
// once, as its first tick would.
void foldOne(MvUi::Frame& frame, Board& board);

}  // namespace Gallery
