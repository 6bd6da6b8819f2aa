#pragma once
// The open, save and folder dialogs: places at the left, the folder's list
// (its parent first, then folders and the files the filter lets through),
// the name line, the filter, and OK and Cancel; saving over a file asks
// first. The chooser (FileChooser.h) does the work, this draws it.
#include "sys/win/Win.h"

namespace Sys::Win {

// q.kind is OpenFile, SaveFile or Folder; q.choices the filters
// ("name|*.a;*.b"), q.initial the path to start from, q.places folders to
// offer. owner may be null. paths holds the one path chosen, none when
// cancelled.
Answer runFileDialog(Platform& platform, const Question& q, Window* owner);

}  // namespace Sys::Win
