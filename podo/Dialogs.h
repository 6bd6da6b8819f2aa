#pragma once
// Message boxes, file errors, file dialogs and opening documents and links,
// for both plug-ins. Boxes and dialogs go through the presenter.
#include <cstdint>

#include "podo/Presenter.h"
#include "podo/Str.h"

// "%s\n\n%s" of the texts given (either may be null); answers the button.
int32_t showMessageBox(podoStr* first, podoStr* second, podoStr* title, podoWnd* owner, uint32_t type);
// Logs "%s - %s" and shows it with the error icon under the caller's title.
void showFileError(podoStr* file, podoStr* error, podoStr* title);
// The standard open ("Import") or save ("Export") dialog for one kind of
// file; path is the initial name, then the chosen path (saving adds the
// extension when it has none). True when a file was chosen.
bool podoFileDialog(podoStr& kind, podoStr* prefix, podoStr& extension, bool save, podoStr& path,
                    podoStr& folder, podoWnd* owner);
// Opens a document or an "http://" link with the desktop's opener.
bool podoShellOpen(podoStr& target);

// The synthesizer's forms over plain texts.
int32_t showMessage(podoWnd* owner, const char* title, const char* first, const char* second, uint32_t type);
// Verbs "Save" and "Load"; the name buffer (size bytes) holds the initial
// name and receives the chosen path.
bool showFileDialog(bool save, char* fileName, int size, const char* folder, const char* extension,
                    const char* kind, const char* prefix, podoWnd* owner);
bool openUrl(const char* target);
