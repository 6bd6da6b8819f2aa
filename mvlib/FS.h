#pragma once
// Files and paths: file facts, opening, temporary files, listings, path text.
#include "mvlib/DirIterator.h"
#include "mvlib/File.h"
#include "mvlib/FileInfo.h"
#include "mvlib/Path.h"
