#pragma once
// The gallery's pages of split, tabbed and folding panes.
#include "tools/uigallery/Pages.h"

namespace Gallery {

void splitPanes(Board& board);
void tabbedPanes(Board& board);
void foldingPanes(Board& board);
// Folds the page's second folding pane and runs the animator's step at
// once, as its first tick would.
void foldSecond(MvUi::Frame& frame, Board& board);

}  // namespace Gallery
