#pragma once
// What the open, save and folder dialogs do, apart from drawing: the folder
// listed (folders first, then the files the filter lets through), the
// selection and scrolling of the list, the name line, the places, and what
// Return, a double click or the OK button makes of them. The dialog window
// asks the questions the chooser reports (replace a file, a file that is
// not there) and draws its state.
#include <cstdint>
#include <string>
#include <vector>

#include "sys/win/LineEdit.h"
#include "sys/win/Win.h"

namespace Sys::Win {

struct FileFilter {
    std::u16string name;                // shown: "Tambrel Bank (*.fxb)"
    std::vector<std::string> patterns;  // "*.fxb", "*.*"; matched without regard to case
    bool matches(const std::string& fileName) const;
    // The one extension the filter names ("fxb"), or empty ("*.*", several).
    std::string extension() const;
};

// A question's filters: "name|*.a;*.b" each; none gives "All Files".
std::vector<FileFilter> filtersOf(const std::vector<std::u16string>& choices);

class FileChooser {
  public:
    enum class Mode { Open, Save, Folder };
    enum class Focus { List, Name, Filter };
    enum class Outcome {
        None,     // nothing to do but redraw
        Accept,   // chosen() is the answer
        Replace,  // chosen() exists: ask whether to replace it, then confirmReplace
        Missing,  // chosen() is not there (opening a file, choosing a folder)
        Cancel,
    };
    struct Entry {
        std::string name;  // UTF-8; ".." for the parent
        bool folder = false;
        bool parent = false;
        std::uintmax_t size = 0;
    };
    struct Place {
        std::u16string label;
        std::string path;
    };

    // initial: a file's path (its folder listed, its name on the name line),
    // a folder, or a name alone (listed in home). places: folders offered
    // beside home and the root.
    FileChooser(Mode mode, std::vector<FileFilter> filters, const std::string& initial,
                const std::vector<std::string>& places = {});

    Mode mode() const { return mode_; }
    const std::string& folder() const { return folder_; }
    const std::string& listError() const { return error_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<Place>& places() const { return places_; }
    const std::vector<FileFilter>& filters() const { return filters_; }
    int filter() const { return filter_; }
    int selected() const { return selected_; }  // -1: none
    int top() const { return top_; }            // first row shown
    int visibleRows() const { return rows_; }
    Focus focus() const { return focus_; }
    LineEdit& name() { return name_; }
    const LineEdit& name() const { return name_; }
    // The path an Accept, Replace or Missing outcome names.
    const std::string& chosen() const { return chosen_; }

    void setVisibleRows(int n);
    void setFocus(Focus f) { focus_ = f; }
    // Lists a folder (the nearest that exists); the selection goes to its top.
    void goTo(const std::string& folder);
    void goUp();
    void refresh();
    void setFilter(int i);
    // A click on a row: selects it (a file's name goes to the name line).
    void select(int row);
    // A double click or Return on a row: a folder opens, a file is chosen.
    Outcome activate(int row);
    // Wheel and scroll bar: rows, the selection stays.
    void scroll(int rows);
    // The OK button: what the name line names (a folder opens), else the
    // selected row.
    Outcome accept();
    // The answer to a Replace outcome.
    Outcome confirmReplace(bool yes) { return yes ? Outcome::Accept : Outcome::None; }
    Outcome key(const KeyEvent& e, const Clipboard& clipboard);

  private:
    void list();
    void keepVisible();
    void moveSelection(int to);
    void selectedToName();
    std::string resolve(const std::u16string& typed) const;
    Outcome choose(const std::string& path);

    Mode mode_;
    std::vector<FileFilter> filters_;
    std::vector<Place> places_;
    int filter_ = 0;
    std::string folder_;
    std::string error_;
    std::vector<Entry> entries_;
    int selected_ = -1, top_ = 0, rows_ = 10;
    Focus focus_ = Focus::List;
    LineEdit name_;
    std::u16string proposed_;  // saving: the name to keep after a typed folder opens
    std::string chosen_;
};

}  // namespace Sys::Win
