#pragma once
// The file and folder dialog of our own behind FileSelector::run: the
// folder shown and its listing by type, the name box, the selection with
// audition, the custom controls of the two forms and the search. The
// window layer's question (answered by its script when headless) says what
// the user did; the runner plays it through the same steps as clicks would.
#include <cstdint>
#include <string>
#include <vector>

#include "mvui/dialogs/FileSelectorHook.h"
#include "mvui/view/Geometry.h"
#include "sys/win/Win.h"

namespace MvUi {

inline constexpr int kSearchButton = 9929;

// Installs the runner that FileSelector::run uses, unless one is there.
void installFileDialogs();

// "*.ext" for each extension, joined with ";".
std::u16string patternList(const FileSelector::Filter& f);
struct FileTypeEntry {
    std::u16string name;
    std::u16string patterns;
};
// The type list: with two filters or more "All Supported Types" first.
std::vector<FileTypeEntry> fileTypeEntries(const FileSelector& s);
// The same as the classic dialog's one string: name (patterns), NUL,
// patterns, NUL for each entry, and a final NUL.
std::u16string classicFilterString(const FileSelector& s);

// The path itself when it is a folder, else the nearest folder above it
// that exists; empty when none does.
std::u16string nearestExistingFolder(const std::u16string& path);

struct DialogControl {
    enum Kind { CheckBox, PushButton, Separator, Progress };
    int id = 0;
    Kind kind = CheckBox;
    std::u16string label;
    bool checked = false;
    Rect units;  // classic form: position and size in dialog units
};
// What the system form shows for the selector's controls and mode.
std::vector<DialogControl> systemFormControls(const FileSelector& s);
// The classic form's template for a controls mask (9950 to 9953), 0 for none.
int classicTemplateFor(uint32_t controls);
std::vector<DialogControl> classicTemplateControls(int templateId);
// Dialog units to pixels for a dialog font whose average character is
// charWidth wide and charHeight high.
Rect dialogUnitsToPixels(const Rect& units, double charWidth, double charHeight);

// The Play button's label of the system form at play position p.
std::u16string playLabel(double p);

// DOS wildcards, case-insensitive: "*" any run, "?" any one character.
bool wildcardMatch(std::u16string_view pattern, std::u16string_view name);
// Files under folder whose names contain text, or match it when it holds
// "*" or "?". No link to a folder is followed, and the walk stops at a
// depth and a number of entries looked at, so it ends on any tree.
struct SearchLimits {
    int maxDepth = 12;
    std::size_t maxEntries = 50000;
};
std::vector<std::u16string> searchFiles(const std::u16string& folder, const std::u16string& text,
                                        const SearchLimits& limits = {});

// Names typed into the name box: several as "a" "b", else the one text.
std::vector<std::u16string> namesInBox(const std::u16string& text);

class FileDialogRunner : public FileSelector::Impl {
  public:
    FileDialogRunner(FileSelector& selector, FileSelectCallbacks* callbacks, bool classic);
    ~FileDialogRunner() override;

    // Runs the dialog: the question, then the user's steps. True when accepted.
    bool run(Frame* owner);

    // The steps a user takes.
    void goTo(const std::u16string& folder);
    void select(const std::u16string& path);
    long OnButtonClicked(void* dialog, int id) override;
    void selectionChanged(const char16_t* path) override;
    int notify(Notified* sender, const char* message) override;
    void search();
    // OK: the paths chosen by the selection or the name box; false when the
    // user refuses to replace a file in the save form.
    bool accept(const std::vector<std::u16string>& chosen);
    void stop();
    void play(const std::u16string& path);
    // The dialog window of ours, modal over owner; true when accepted.
    bool runOnScreen(Sys::Win::Window* owner, std::vector<DialogControl> controls);

    bool classic;
    std::u16string folder;                // shown: a real folder or the search results
    std::u16string lastFolder;            // the last real folder
    std::vector<std::u16string> listing;  // what the folder shows, full paths
    std::u16string selection;             // full path, or empty
    std::u16string nameBox;
    int typeIndex = 0;
    int searchState = 0;  // 0 idle, 1 pending, 2 going to the results, 3 shown
    std::u16string playButtonLabel;
    int progress = 0;  // classic form, 0 to 100
    uint32_t timerPeriod = 0;
    SearchLimits searchLimits;

  private:
    void folderChanged();
    void list();
    Sys::Win::Platform::TimerId timer_ = 0;
    uintptr_t owner_ = 0;
};

}  // namespace MvUi
