/*
 * Holds the state and rules of the file dialog, with no drawing: the folder shown, its sorted
 * entries, the filter, the name line and the focus. goTo() settles on a folder that exists and
 * list() reads it, which rebuilds entries_, so selected_ must be reset or found again afterwards.
 * Input arrives through key(), select(), activate() and accept(), and a path picked by row or by
 * name ends in choose(), which sets chosen_ and returns the Outcome. Paths are UTF-8 strings with
 * / between the parts; the name line is UTF-16 and is converted on the way in and out.
 */
#include "sys/win/FileChooser.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "sys/win/Text.h"

namespace Sys::Win {

namespace fs = std::filesystem;

namespace {

char lowerAscii(char c) {
    // Independent of the locale, and the bytes of non-ASCII UTF-8 characters pass unchanged.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// A glob of * and ? against a name, ASCII letters without regard to case.
bool glob(const char* p, const char* s) {
    for (; *p; ++p, ++s) {
        if (*p == '*') {
            while (p[1] == '*') ++p;
            if (!p[1]) return true;
            // Tries the rest of the pattern at each place in the name. "b*k?" on "Bank2" tries
            // "k?" at "ank2" and "nk2", then matches at "k2".
            for (; *s; ++s)
                if (glob(p + 1, s)) return true;
            // The rest isn't empty and doesn't begin with a star, so it can't match the end of the
            // name.
            return false;
        }
        if (!*s || (*p != '?' && lowerAscii(*p) != lowerAscii(*s))) return false;
    }
    return !*s;
}

bool isFolder(const std::string& p) {
    // With an error code nothing is thrown; a path that can't be examined counts as no folder.
    std::error_code ec;
    return !p.empty() && fs::is_directory(fs::path(p), ec);
}

bool exists(const std::string& p) {
    std::error_code ec;
    // Looks at a link itself and not at its target, so a name taken by a broken link counts as
    // taken.
    return !p.empty() && fs::exists(fs::symlink_status(fs::path(p), ec));
}

std::string home() {
    const char* h = std::getenv("HOME");
    // HOME is used only if it is an absolute path to a folder; otherwise the root stands in.
    return h && *h == '/' && isFolder(h) ? std::string(h) : std::string("/");
}

std::string normal(const std::string& p) {
    // Works on the text alone, without the disk: "/a/b/../c/" becomes "/a/c". Equal folders then
    // compare equal as strings, and parentOf() and nameOf() can rely on there being no slash at
    // the end.
    std::string s = fs::path(p).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s.empty() ? "/" : s;
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string parentOf(const std::string& p) {
    const std::size_t slash = p.find_last_of('/');
    // "/a/b" gives "/a", while "/a" and a bare name give "/", so climbing ends at the root.
    return slash == std::string::npos || slash == 0 ? "/" : p.substr(0, slash);
}

std::string nameOf(const std::string& p) {
    const std::size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string nearestFolder(std::string p) {
    // Climbs past missing folders: with only "/home" present, "/home/old/deep" gives "/home". The
    // count bounds the climb, and the check after it falls back to the root.
    for (int i = 0; i < 256 && p != "/" && !isFolder(p); ++i) p = parentOf(p);
    return isFolder(p) ? p : "/";
}

bool hasExtension(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    // A dot at the start or the end makes no extension: ".notes" and "notes." have none,
    // "notes.txt" has one.
    return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Letters without regard to case, runs of digits by their value: "bank2"
// before "bank10".
int compareNames(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            // Leading zeros are skipped, but the last digit stays, so "000" is still a number.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // Without leading zeros the longer run is the larger number, and equal lengths compare
            // digit by digit. "bank2" against "bank10" is one digit against two, so it comes
            // first. No run is converted, so none can overflow.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const char x = lowerAscii(a[i]), y = lowerAscii(b[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    // Names equal so far, such as "A1" and "a01", are put in a fixed order by their bytes; 0 is
    // left for identical names.
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

bool FileFilter::matches(const std::string& fileName) const {
    // "*.*" means every file here, including names without a dot, which glob() would refuse.
    for (const std::string& p : patterns)
        if (p == "*.*" || p == "*" || glob(p.c_str(), fileName.c_str())) return true;
    return patterns.empty();
}

std::string FileFilter::extension() const {
    // Only a single plain pattern names an extension: "*.txt" gives "txt", while "*.tar.gz",
    // "*.t?t" and "*.*" give none.
    if (patterns.size() != 1) return {};
    const std::string& p = patterns[0];
    if (p.size() < 3 || p.compare(0, 2, "*.") != 0) return {};
    const std::string e = p.substr(2);
    return e.find_first_of("*?.") == std::string::npos ? e : std::string();
}

std::vector<FileFilter> filtersOf(const std::vector<std::u16string>& choices) {
    std::vector<FileFilter> out;
    for (const std::u16string& c : choices) {
        // A choice reads "Text|*.txt; *.md": the name, a bar, then patterns between semicolons.
        // Without a bar the whole is the name, and the empty pattern list matches every file.
        const std::size_t bar = c.find(u'|');
        FileFilter f;
        f.name = c.substr(0, bar);
        const std::string list = bar == std::u16string::npos ? std::string() : utf16ToUtf8(c.substr(bar + 1));
        std::size_t at = 0;
        while (at <= list.size()) {
            std::size_t semi = list.find(';', at);
            if (semi == std::string::npos) semi = list.size();
            std::string p = list.substr(at, semi - at);
            // For a pattern of spaces alone find_first_not_of gives npos, which erases it all, and
            // it is dropped below.
            p.erase(0, p.find_first_not_of(' '));
            while (!p.empty() && p.back() == ' ') p.pop_back();
            if (!p.empty()) f.patterns.push_back(p);
            at = semi + 1;
        }
        if (f.name.empty()) f.name = utf8ToUtf16(list);
        out.push_back(std::move(f));
    }
    if (out.empty()) out.push_back(FileFilter{u"All Files", {"*"}});
    return out;
}

FileChooser::FileChooser(Mode mode, std::vector<FileFilter> filters, const std::string& initial,
                         const std::vector<std::string>& places)
    : mode_(mode), filters_(std::move(filters)) {
    // filters_[0] and filters_[filter_] are read without a check elsewhere, so the list must never
    // be empty.
    if (filters_.empty()) filters_.push_back(FileFilter{u"All Files", {"*"}});
    auto addPlace = [&](std::u16string label, const std::string& path) {
        if (!isFolder(path)) return;
        // Compared in normal form, so a folder given twice, or one that is also the home folder,
        // gets one row under its first label.
        const std::string p = normal(path);
        for (const Place& q : places_)
            if (q.path == p) return;
        places_.push_back(Place{std::move(label), p});
    };
    addPlace(u"Home", home());
    for (const std::string& p : places) {
        if (p.empty() || p[0] != '/') continue;
        const std::string n = normal(p);
        // The root is left out here, so it comes last and under its own label.
        if (n != "/") addPlace(utf8ToUtf16(nameOf(n)), n);
    }
    addPlace(u"File System", "/");

    std::string start = home(), name;
    // An absolute folder is opened. An absolute file path is split: "/home/a.txt" opens "/home"
    // with the name "a.txt", or the nearest folder above if that is gone. Anything else is only a
    // name, in the home folder.
    if (!initial.empty()) {
        const std::string given = initial[0] == '/' ? normal(initial) : initial;
        if (given[0] == '/' && isFolder(given)) {
            start = given;
        } else if (given[0] == '/') {
            start = nearestFolder(parentOf(given));
            name = nameOf(given);
        } else {
            name = given;
        }
    }
    goTo(start);
    if (mode_ == Mode::Folder) {
        focus_ = Focus::List;
    } else {
        name_.setText(utf8ToUtf16(name));
        proposed_ = name_.text();
        // Saving, the name is there to be typed over; opening, its row is
        // selected.
        if (mode_ == Mode::Save) {
            focus_ = Focus::Name;
            name_.selectAll();
        } else {
            for (std::size_t i = 0; i < entries_.size(); ++i)
                if (!entries_[i].folder && entries_[i].name == name) {
                    selected_ = int(i);
                    keepVisible();
                }
        }
    }
}

void FileChooser::setVisibleRows(int n) {
    rows_ = std::max(1, n);
    // With 20 entries and 8 rows the top row is at most 12, so growing the list leaves no blank
    // rows below the last entry.
    top_ = std::clamp(top_, 0, std::max(0, int(entries_.size()) - rows_));
    keepVisible();
}

void FileChooser::goTo(const std::string& f) {
    // The folder may have vanished since its row was read; the nearest one above is then shown.
    folder_ = nearestFolder(normal(f));
    selected_ = -1;
    top_ = 0;
    list();
    // Here the name line holds the folder itself, so accepting it untouched chooses the folder on
    // show.
    if (mode_ == Mode::Folder) name_.setText(utf8ToUtf16(folder_));
}

void FileChooser::goUp() {
    if (folder_ == "/") return;
    // Taken before goTo() changes folder_. Going up from "/home/music" shows "/home" with "music"
    // selected.
    const std::string came = nameOf(folder_);
    goTo(parentOf(folder_));
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].folder && !entries_[i].parent && entries_[i].name == came) {
            selected_ = int(i);
            keepVisible();
        }
}

void FileChooser::refresh() {
    // Kept by name, since row numbers shift when the filter or the folder's contents change. If
    // the name is no longer listed, nothing is selected.
    const std::string keep = selected_ >= 0 ? entries_[std::size_t(selected_)].name : std::string();
    list();
    selected_ = -1;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == keep) selected_ = int(i);
    top_ = std::clamp(top_, 0, std::max(0, int(entries_.size()) - rows_));
    keepVisible();
}

void FileChooser::list() {
    entries_.clear();
    error_.clear();
    // Put in before the sorted entries, so it stays the first row whatever the other names are.
    if (folder_ != "/") entries_.push_back(Entry{"..", true, true, 0});
    std::vector<Entry> found;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder_), ec), end;
    if (ec) error_ = "Cannot read the folder: " + ec.message();
    // The limit counts each item read, hidden and filtered ones too, so it bounds the time spent
    // in a huge folder.
    for (int n = 0; !ec && it != end && n < 100000; it.increment(ec), ++n) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;  // hidden
        std::error_code e2;
        const bool folder = it->is_directory(e2);
        if (!folder && mode_ == Mode::Folder) continue;
        // Folders pass whatever the filter says, or one couldn't walk through them.
        if (!folder && !filters_[std::size_t(filter_)].matches(name)) continue;
        Entry entry{name, folder, false, 0};
        if (!folder) {
            const std::uintmax_t s = it->file_size(e2);
            // On failure file_size returns the largest value of its type, which would show as an
            // enormous file.
            entry.size = e2 ? 0 : s;
        }
        found.push_back(std::move(entry));
    }
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder) return a.folder;
        return compareNames(a.name, b.name) < 0;
    });
    entries_.insert(entries_.end(), found.begin(), found.end());
}

void FileChooser::setFilter(int i) {
    // An index out of range is ignored, so key() can step past either end without checking.
    if (i < 0 || i >= int(filters_.size()) || i == filter_) return;
    filter_ = i;
    refresh();
}

void FileChooser::keepVisible() {
    if (selected_ < 0) return;
    if (selected_ < top_) top_ = selected_;
    // Moves no further than needed: with 8 rows from 0, selecting row 10 makes 3 the top and 10
    // the last one shown.
    if (selected_ >= top_ + rows_) top_ = selected_ - rows_ + 1;
}

void FileChooser::selectedToName() {
    if (selected_ < 0) return;
    const Entry& e = entries_[std::size_t(selected_)];
    if (mode_ == Mode::Folder) {
        // The row of the parent gives the parent's real path, not one ending in "..".
        name_.setText(utf8ToUtf16(e.parent ? parentOf(folder_) : e.folder ? join(folder_, e.name) : folder_));
    } else if (!e.folder) {
        // A folder's row leaves the name alone, so when saving one can walk through folders
        // without losing it.
        name_.setText(utf8ToUtf16(e.name));
        proposed_ = name_.text();
    }
}

void FileChooser::moveSelection(int to) {
    if (entries_.empty()) return;
    // Clamped here, so callers may pass -1 or a row past the end: Up on the first row stays there.
    selected_ = std::clamp(to, 0, int(entries_.size()) - 1);
    selectedToName();
    keepVisible();
}

void FileChooser::select(int row) {
    // Unlike moveSelection() this refuses a row out of range, so a click below the last entry
    // doesn't select it.
    if (row < 0 || row >= int(entries_.size())) return;
    focus_ = Focus::List;
    moveSelection(row);
}

void FileChooser::scroll(int rows) {
    // The selection stays where it is and may leave the view; the next move brings it back.
    top_ = std::clamp(top_ + rows, 0, std::max(0, int(entries_.size()) - rows_));
}

FileChooser::Outcome FileChooser::activate(int row) {
    if (row < 0 || row >= int(entries_.size())) return Outcome::None;
    // A copy, because goUp() and goTo() rebuild entries_ and a reference into it would dangle.
    const Entry e = entries_[std::size_t(row)];
    if (e.parent) {
        goUp();
        return Outcome::None;
    }
    if (e.folder) {
        goTo(join(folder_, e.name));
        return Outcome::None;
    }
    select(row);
    return choose(join(folder_, e.name));
}

std::string FileChooser::resolve(const std::u16string& typed) const {
    std::string t = utf16ToUtf8(typed);
    // Only "~" alone or before a slash means the home folder; "~a" is an ordinary name.
    if (t == "~" || t.rfind("~/", 0) == 0) t = home() + t.substr(1);
    // In "/home/music", "../b.txt" becomes "/home/b.txt".
    return normal(t[0] == '/' ? t : join(folder_, t));
}

FileChooser::Outcome FileChooser::choose(const std::string& given) {
    std::string p = given;
    if (mode_ == Mode::Folder) {
        // Set before the outcome is known, so chosen_ also holds the path when the result is
        // Missing or Replace.
        chosen_ = p;
        return isFolder(p) ? Outcome::Accept : Outcome::Missing;
    }
    if (isFolder(p)) {
        goTo(p);
        return Outcome::None;
    }
    if (mode_ == Mode::Open) {
        chosen_ = p;
        return exists(p) ? Outcome::Accept : Outcome::Missing;
    }
    // Saving: a name without an extension takes the filter's, or the first
    // filter's when this one names none ("*.*").
    if (!hasExtension(nameOf(p))) {
        std::string ext = filters_[std::size_t(filter_)].extension();
        if (ext.empty()) ext = filters_[0].extension();
        if (!ext.empty()) p += "." + ext;
    }
    chosen_ = p;
    if (!isFolder(parentOf(p))) return Outcome::Missing;
    return exists(p) ? Outcome::Replace : Outcome::Accept;
}

FileChooser::Outcome FileChooser::accept() {
    const std::u16string typed = name_.text();
    if (mode_ == Mode::Folder) return choose(typed.empty() ? folder_ : resolve(typed));
    if (typed.empty()) {
        // With no name typed the selected row decides, and that may open a folder instead of
        // ending the dialog.
        if (selected_ >= 0) return activate(selected_);
        return Outcome::None;
    }
    const std::string p = resolve(typed);
    // choose() would open the folder too, but would leave the folder's name on the name line.
    if (isFolder(p)) {
        goTo(p);
        // A typed folder opens; saving, the proposed name comes back.
        name_.setText(mode_ == Mode::Save && proposed_ != typed ? proposed_ : u"");
        if (mode_ == Mode::Save) proposed_ = name_.text();
        return Outcome::None;
    }
    return choose(p);
}

FileChooser::Outcome FileChooser::key(const KeyEvent& e, const Clipboard& clipboard) {
    const bool ctrl = e.modifiers & kControl, alt = e.modifiers & kAlt;
    const int n = int(entries_.size());
    switch (e.key) {
        case Key::Escape:
            return Outcome::Cancel;
        case Key::Tab: {
            // Tab runs from list to name to filter and round again, Shift+Tab the other way. The
            // filter is passed over where there is nothing to choose.
            const bool filterStop = mode_ != Mode::Folder && filters_.size() > 1;
            const bool back = e.modifiers & kShift;
            if (focus_ == Focus::List)
                focus_ = back ? (filterStop ? Focus::Filter : Focus::Name) : Focus::Name;
            else if (focus_ == Focus::Name)
                focus_ = back ? Focus::List : (filterStop ? Focus::Filter : Focus::List);
            else
                focus_ = back ? Focus::Name : Focus::List;
            if (focus_ == Focus::Name) name_.selectAll();
            return Outcome::None;
        }
        case Key::Return:
        case Key::Enter:
            // On the list the row counts, not the name line: Return on a folder enters it, even in
            // Folder mode.
            if (focus_ == Focus::List && selected_ >= 0) return activate(selected_);
            return accept();
        default:
            break;
    }
    if (focus_ == Focus::Filter) {
        if (e.key == Key::Up || e.key == Key::Left) setFilter(filter_ - 1);
        if (e.key == Key::Down || e.key == Key::Right) setFilter(filter_ + 1);
        if (e.key == Key::Home) setFilter(0);
        if (e.key == Key::End) setFilter(int(filters_.size()) - 1);
        // With the focus on the filter the remaining keys are swallowed, so nothing is typed
        // unseen into the name line.
        return Outcome::None;
    }
    // Must come before the list's keys, which would take Alt+Up as a plain Up.
    if (alt && e.key == Key::Up) {
        goUp();
        return Outcome::None;
    }
    // The list's keys work from the name line too; the list takes the focus.
    const int page = std::max(1, rows_ - 1);
    // -2 stands for no list key. -1 won't do, as Up on the first row gives it.
    int to = -2;
    switch (e.key) {
        case Key::Up:
            to = selected_ < 0 ? 0 : selected_ - 1;
            break;
        case Key::Down:
            to = selected_ < 0 ? 0 : selected_ + 1;
            break;
        case Key::PageUp:
            to = std::max(0, selected_ - page);
            break;
        case Key::PageDown:
            // With nothing selected, counts from the first row: a page of 9 goes to row 9, or to
            // the last row if there are fewer.
            to = selected_ < 0 ? std::min(page, n - 1) : selected_ + page;
            break;
        case Key::Home:
        case Key::End:
            // On the name line Home and End fall through to the editor, where they move the caret.
            if (focus_ == Focus::List) to = e.key == Key::Home ? 0 : n - 1;
            break;
        default:
            break;
    }
    if (to != -2) {
        focus_ = Focus::List;
        moveSelection(to);
        return Outcome::None;
    }
    if (focus_ == Focus::List) {
        if (e.key == Key::Backspace && !ctrl && !alt) {
            goUp();
            return Outcome::None;
        }
        // Typing starts a name or a path on the name line.
        if (!e.text.empty() && !ctrl && !alt && e.text[0] >= 0x20) {
            focus_ = Focus::Name;
            // Paste and select all also work from the list: the focus moves and the editor gets
            // the key, with the name not selected beforehand.
            name_.selectAll();
        } else if (ctrl && e.key == Key::Character && (e.character == 'v' || e.character == 'a')) {
            focus_ = Focus::Name;
        } else {
            return Outcome::None;
        }
    }
    name_.key(e, clipboard);
    return Outcome::None;
}

}  // namespace Sys::Win
