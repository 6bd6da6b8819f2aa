/*
 * Runs a file or folder dialog for a FileSelector and leaves the accepted paths in its results.
 * The free functions turn filters, control bits, typed text and search text into plain data; the
 * runner holds the folder, listing, name box, search state and playback. run fills that state
 * through goTo, then either opens the dialog window or puts one question to the platform and
 * replays the answer through the same steps. An empty folder stands for search results, and a
 * playHandle of -1 for no playback. Playback is stopped before the callbacks hear finished.
 */
#include "mvui/platform/FileDialog.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "mvlib/Library.h"
#include "mvlib/Text.h"
#include "mvui/platform/NativeControls.h"

namespace MvUi {

namespace fs = std::filesystem;

namespace {

fs::path toPath(const std::u16string& p) {
    return fs::path(MvLib::toUtf8(p));
}

std::u16string fromPath(const fs::path& p) {
    return MvLib::fromUtf8(p.string());
}

// The error_code form turns a failed query, such as a folder that may not be read, into false
// instead of an exception. An empty path is no folder.
bool isFolder(const std::u16string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(toPath(p), ec);
}

bool exists(const std::u16string& p) {
    std::error_code ec;
    return !p.empty() && fs::exists(toPath(p), ec);
}

// The slash is added only where it is missing: "/" and "a" give "/a", "/x" and "a" give "/x/a". An
// empty folder leaves the name as it is.
std::u16string join(const std::u16string& folder, const std::u16string& name) {
    if (folder.empty() || folder.back() == u'/') return folder + name;
    return folder + u"/" + name;
}

bool isAbsolute(const std::u16string& p) {
    return !p.empty() && p[0] == u'/';
}

std::u16string nameOf(const std::u16string& p) {
    const std::size_t slash = p.find_last_of(u'/');
    return slash == std::u16string::npos ? p : p.substr(slash + 1);
}

// Folds ASCII letters only, so searches and wildcards still tell accented capitals from their
// small letters.
char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// The extensions are NUL-ended strings in a row, closed by an empty one: "wav", NUL, "aif", NUL,
// NUL gives two entries. Without the second NUL at the end the outer loop would read on past the
// list.
std::vector<std::u16string> extensionsOf(const FileSelector::Filter& f) {
    std::vector<std::u16string> v;
    if (!f.extensions) return v;
    for (const char16_t* p = f.extensions; *p;) {
        std::u16string e;
        while (*p) e.push_back(*p++);
        ++p;
        v.push_back(std::move(e));
    }
    return v;
}

// The platform's question for a file dialog of this mode.
Sys::Win::Question::Kind questionKind(int mode) {
    using K = Sys::Win::Question::Kind;
    return mode == FileSelector::kSave     ? K::SaveFile
           : mode == FileSelector::kFolder ? K::Folder
                                           : K::OpenFile;
}

}  // namespace

std::u16string patternList(const FileSelector::Filter& f) {
    std::u16string out;
    for (const std::u16string& e : extensionsOf(f)) {
        if (!out.empty()) out += u';';
        out += u"*." + e;
    }
    return out;
}

std::vector<FileTypeEntry> fileTypeEntries(const FileSelector& s) {
    std::vector<FileTypeEntry> v;
    // The extra first entry moves every filter up by one: with two filters, type index 2 means the
    // second filter. list() takes that one off again, so both must use the same test for two or
    // more filters.
    if (s.filters.size() >= 2) {
        FileTypeEntry all{u"All Supported Types", {}};
        for (const FileSelector::Filter* f : s.filters) {
            const std::u16string p = patternList(*f);
            // A filter without extensions would leave an empty pattern between two semicolons.
            if (p.empty()) continue;
            if (!all.patterns.empty()) all.patterns += u';';
            all.patterns += p;
        }
        v.push_back(std::move(all));
    }
    for (const FileSelector::Filter* f : s.filters) v.push_back({f->name ? f->name : u"", patternList(*f)});
    return v;
}

std::u16string classicFilterString(const FileSelector& s) {
    std::u16string out;
    if (s.filters.empty()) return out;
    for (const FileTypeEntry& e : fileTypeEntries(s)) {
        out += e.name + u" (" + e.patterns + u")";
        // The NULs are pushed as characters because appending a literal would stop at its first
        // NUL. An entry "Wave" with "*.wav" becomes "Wave (*.wav)", NUL, "*.wav", NUL, and the
        // last NUL after the loop ends the list.
        out.push_back(0);
        out += e.patterns;
        out.push_back(0);
    }
    out.push_back(0);
    return out;
}

// Climbs one level at a time: for "/a/b/c.wav" with only "/a" present it tries "/a/b", then "/a".
// A relative name without a slash climbs to the empty string, which ends the loop. A path that is
// a folder comes back unchanged, and callers compare the result with their argument to ask whether
// it is one.
std::u16string nearestExistingFolder(const std::u16string& path) {
    std::u16string p = path;
    while (!p.empty() && !isFolder(p)) {
        while (p.size() > 1 && p.back() == u'/') p.pop_back();
        const std::size_t slash = p.find_last_of(u'/');
        const std::u16string up = slash == std::u16string::npos ? u""
                                  : slash == 0                  ? u"/"
                                                                : p.substr(0, slash);
        // Only the root is its own parent, so this ends the climb when even "/" cannot be opened
        // as a folder.
        if (up == p) return {};
        p = up;
    }
    return p;
}

std::vector<DialogControl> systemFormControls(const FileSelector& s) {
    using C = DialogControl;
    std::vector<DialogControl> v;
    // Bits of the mask: 1 for play and auto play, 2 for preview, 4 for copy content, 8 for search.
    // Open mode looks at 1, 2 and 8, save mode at 4 alone, and folder mode gets no controls.
    // Search also needs a start name.
    const uint32_t c = s.customControls;
    if (s.mode == FileSelector::kOpen) {
        if ((c & 8) && !s.startName.empty()) {
            v.push_back({kSearchButton, C::PushButton, u"Search ...", false, {}});
            v.push_back({0, C::Separator, {}, false, {}});
        }
        if (c & 2) {
            v.push_back({kPreviewBox, C::CheckBox, u"Preview", s.preview != 0, {}});
            v.push_back({0, C::Separator, {}, false, {}});
        }
        if (c & 1) {
            v.push_back({kAutoPlayBox, C::CheckBox, u"Auto Play", s.autoPlay != 0, {}});
            v.push_back({kPlayButton, C::PushButton, u"Play", false, {}});
        }
    } else if (s.mode == FileSelector::kSave && (c & 4)) {
        v.push_back({kCopyContentBox, C::CheckBox, u"Copy Content", s.copyContent != 0, {}});
    }
    return v;
}

// The order of the tests decides for mixed masks: 3 must be tried before its single bits, and 4
// counts only when neither 1 nor 2 is set, so 6 gives 9951. A mask of 8 alone has no template.
int classicTemplateFor(uint32_t controls) {
    if ((controls & 3) == 3) return 9950;
    if (controls & 2) return 9951;
    if (controls & 1) return 9952;
    if (controls & 4) return 9953;
    return 0;
}

std::vector<DialogControl> classicTemplateControls(int id) {
    using C = DialogControl;
    const DialogControl play{kPlayButton, C::PushButton, u"|>", false, Rect(20, 25, 45, 38)};
    const DialogControl bar{kPlayProgress, C::Progress, {}, false, Rect(48, 29, 98, 35)};
    const DialogControl autoPlay{kAutoPlayBox, C::CheckBox, u"Auto play", false, Rect(20, 40, 100, 55)};
    switch (id) {
        case 9950:
            return {
                play, bar, autoPlay, {kPreviewBox, C::CheckBox, u"Preview", false, Rect(20, 55, 100, 70)}};
        case 9951:
            return {{kPreviewBox, C::CheckBox, u"Preview", false, Rect(20, 25, 100, 40)}};
        case 9952:
            return {play, bar, autoPlay};
        case 9953:
            return {{kCopyContentBox, C::CheckBox, u"Copy content", false, Rect(20, 25, 100, 40)}};
        default:
            return {};
    }
}

// A horizontal unit is a quarter of the character width, a vertical one an eighth of its height.
// Edges are rounded one by one, to the nearest pixel: for a 6 by 13 font, (20, 25, 45, 38) becomes
// (30, 41, 68, 62).
Rect dialogUnitsToPixels(const Rect& u, double charWidth, double charHeight) {
    const auto x = [&](double v) { return std::floor(v * charWidth / 4 + 0.5); };
    const auto y = [&](double v) { return std::floor(v * charHeight / 8 + 0.5); };
    return Rect(x(u.left), y(u.top), x(u.right), y(u.bottom));
}

std::u16string playLabel(double p) {
    std::u16string label(8, u'-');
    // Position 0.5 gives floor(3.5) = 3, so the label reads "--->----". The clamp keeps the index
    // within the eight characters when the position runs past 1.
    const double at = std::floor(7 * p);
    label[std::size_t(std::clamp(at, 0.0, 7.0))] = u'>';
    return label;
}

bool wildcardMatch(std::u16string_view pattern, std::u16string_view name) {
    // Iterative, with one backtrack point: no recursion on outside input.
    std::size_t p = 0, n = 0, star = std::u16string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            // The star first stands for nothing; star and mark remember where to resume if that
            // fails. A later star replaces the earlier one, as giving the earlier one more
            // characters could not help any more.
            star = p++;
            mark = n;
        } else if (star != std::u16string_view::npos) {
            // Lets the last star swallow one more character and tries again behind it. For "*ab"
            // on "aab", the b fails at the second a, so the match restarts there and succeeds.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // The whole name must be covered, so "*.wav" does not match "a.wav.bak"; only stars may be
    // left over in the pattern.
    return p == pattern.size();
}

std::vector<std::u16string> searchFiles(const std::u16string& folder, const std::u16string& text,
                                        const SearchLimits& limits) {
    std::vector<std::u16string> hits;
    if (folder.empty() || text.empty()) return hits;
    const bool wild = text.find_first_of(u"*?") != std::u16string::npos;
    std::u16string needle;
    for (char16_t c : text) needle.push_back(lower(c));
    const auto matches = [&](const std::u16string& name) {
        if (wild) return wildcardMatch(text, name);
        std::u16string l;
        for (char16_t c : name) l.push_back(lower(c));
        return l.find(needle) != std::u16string::npos;
    };
    // Folders still to visit, with their depth; the start folder has depth 0. With a maxDepth of
    // 12, folders down to depth 11 are listed.
    std::vector<std::pair<fs::path, int>> pending{{toPath(folder), 0}};
    std::size_t seen = 0;
    while (!pending.empty() && seen < limits.maxEntries) {
        auto [dir, depth] = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            // Leaves this folder, and since seen is now above the limit the outer loop ends too.
            // Hits found so far are still returned.
            if (++seen > limits.maxEntries) break;
            const fs::directory_entry& e = *it;
            // A separate error code for the entry: a failed query here, as for a dangling link,
            // must not end the walk of the folder, which stops on ec.
            std::error_code sec;
            const bool link = e.is_symlink(sec);
            const bool folderEntry = e.is_directory(sec);  // through a link too
            if (folderEntry) {
                if (!link && depth + 1 < limits.maxDepth) pending.push_back({e.path(), depth + 1});
                continue;
            }
            const std::u16string name = fromPath(e.path().filename());
            if (matches(name)) hits.push_back(fromPath(e.path()));
        }
    }
    // The walk takes the folder pushed last first, so its order means nothing to a user; sorting
    // gives a fixed one.
    std::sort(hits.begin(), hits.end());
    return hits;
}

std::vector<std::u16string> namesInBox(const std::u16string& text) {
    std::vector<std::u16string> names;
    if (text.find(u'"') == std::u16string::npos) {
        if (!text.empty()) names.push_back(text);
        return names;
    }
    // Takes what lies between pairs of quotes: "a" "b c" gives a and b c. Text outside the quotes,
    // an empty pair and a last quote without a partner give no name, so no returned name is empty.
    std::size_t i = 0;
    while ((i = text.find(u'"', i)) != std::u16string::npos) {
        const std::size_t end = text.find(u'"', i + 1);
        if (end == std::u16string::npos) break;
        if (end > i + 1) names.push_back(text.substr(i + 1, end - i - 1));
        i = end + 1;
    }
    return names;
}

// ---------------------------------------------------------------- runner

FileDialogRunner::FileDialogRunner(FileSelector& s, FileSelectCallbacks* c, bool classicForm)
    : FileSelector::Impl(&s, c), classic(classicForm) {
    playButtonLabel = classic ? u"|>" : u"Play";
}

FileDialogRunner::~FileDialogRunner() {
    // The timer's callback holds this runner's address, so the timer must not outlive it.
    if (timer_) Sys::Win::Platform::get().stopTimer(timer_);
}

void FileDialogRunner::list() {
    listing.clear();
    if (folder.empty()) return;
    const FileSelector::Filter* only = nullptr;
    const bool all = selector->filters.size() >= 2 && typeIndex == 0;
    if (!all && !selector->filters.empty()) {
        // Undoes the shift made by the "All Supported Types" entry. With one filter there is no
        // such entry and index 0 is that filter. An index out of range leaves only null, and then
        // just folders are listed.
        const int at = typeIndex - (selector->filters.size() >= 2 ? 1 : 0);
        if (at >= 0 && at < int(selector->filters.size())) only = selector->filters[std::size_t(at)];
    }
    std::vector<std::u16string> folders, files;
    std::error_code ec;
    fs::directory_iterator it(toPath(folder), fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code sec;
        const std::u16string path = fromPath(it->path());
        if (it->is_directory(sec)) {
            folders.push_back(path);
            continue;
        }
        if (selector->mode == FileSelector::kFolder) continue;
        bool shown = selector->filters.empty();
        if (only) shown = only->matches(path.c_str());
        if (all)
            for (const FileSelector::Filter* f : selector->filters) shown = shown || f->matches(path.c_str());
        if (shown) files.push_back(path);
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    // Folders come before files, and each group is sorted by code units, so "Z" stands before "a".
    listing = std::move(folders);
    listing.insert(listing.end(), files.begin(), files.end());
}

void FileDialogRunner::goTo(const std::u16string& f) {
    // The last folder is always a real one, never the search results.
    if (searchState != 2 && isFolder(f)) lastFolder = f;
    // f may be an entry of listing itself, as when a row is opened by a double click, so it is
    // copied before list() clears the listing.
    folder = f;
    list();
    folderChanged();
}

// Moves the search state on after each change of what is shown: 1 starts the pending search, 2
// means the results have just arrived and become 3, and any other change, such as leaving the
// results, returns to 0.
void FileDialogRunner::folderChanged() {
    if (searchState == 1)
        search();
    else if (searchState == 2)
        searchState = 3;
    else
        searchState = 0;
}

void FileDialogRunner::search() {
    if (classic) return;  // the classic form has no search
    if (searchState == 3) {
        searchState = 1;
        goTo(lastFolder);  // back to the folder searched; searched again there
        // goTo has already run the new search through folderChanged, taking the state from 1
        // through 2 to 3, so nothing is left to do here.
        return;
    }
    std::u16string text = nameBox;
    if (text.empty()) nameBox = text = selector->startName;
    std::vector<std::u16string> hits = searchFiles(lastFolder, text, searchLimits);
    searchState = 2;
    folder.clear();
    listing = std::move(hits);
    folderChanged();
}

void FileDialogRunner::select(const std::u16string& path) {
    selection = path;
    nameBox = nameOf(path);
    if (callbacks) selectionChanged(path.empty() ? nullptr : path.c_str());
}

void FileDialogRunner::selectionChanged(const char16_t* path) {
    stop();
    // A null path still ends the playback above, but reports nothing.
    if (!path || !callbacks) return;
    callbacks->selectionChanged(selector, path);
    if (selector->autoPlay) play(path);
}

// Overwrites playHandle without ending an earlier playback, so callers stop first:
// selectionChanged does so, and the Play button comes here only when the handle is -1.
void FileDialogRunner::play(const std::u16string& path) {
    if (!callbacks || path.empty()) return;
    const intptr_t h = callbacks->startPlaying(selector, path.c_str());
    // The callbacks declined to play; label, timer and handle stay as they were.
    if (h == -1) return;
    playHandle = h;
    playButtonLabel = classic ? u"||" : u"--------";
    timerPeriod = classic ? 100 : 500;
    auto& platform = Sys::Win::Platform::get();
    if (timer_) platform.stopTimer(timer_);
    timer_ = platform.startTimer(timerPeriod, [this] { notify(nullptr, kMsgTimerFired); });
}

void FileDialogRunner::stop() {
    if (playHandle == -1) return;
    const intptr_t h = playHandle;
    // Cleared before stopPlaying is called, so a stop() made from inside that callback returns at
    // once and the handle is given back only once.
    playHandle = -1;
    if (timer_) Sys::Win::Platform::get().stopTimer(timer_);
    timer_ = 0;
    playButtonLabel = classic ? u"|>" : u"Play";
    progress = 0;
    if (callbacks) callbacks->stopPlaying(selector, h);
}

int FileDialogRunner::notify(Notified*, const char* message) {
    if (message != kMsgTimerFired || playHandle == -1 || !callbacks) return 0;
    const double p = callbacks->playbackPosition(selector, playHandle);
    // Written as a negation so that NaN ends the playback just as a negative position does.
    if (!(p >= 0)) {
        stop();
        return 1;
    }
    if (classic)
        progress = int(std::min(p, 1.0) * 100);
    else
        playButtonLabel = playLabel(p);
    return 1;
}

long FileDialogRunner::OnButtonClicked(void*, int id) {
    if (id == kPlayButton) {
        if (playHandle == -1)
            play(selection);
        else
            stop();
    } else if (id == kSearchButton) {
        search();
    }
    return 0;
}

bool FileDialogRunner::accept(const std::vector<std::u16string>& chosen) {
    if (chosen.empty()) return false;
    std::vector<std::u16string> paths = chosen;
    // Only an open dialog that allows several files keeps more than the first path.
    if (!selector->multiple || selector->mode != FileSelector::kOpen) paths.resize(1);
    auto& platform = Sys::Win::Platform::get();
    if (selector->mode == FileSelector::kSave) {
        std::u16string& p = paths[0];
        // The default extension goes to a name typed without one.
        if (selector->defaultFilter && !FileSelector::extensionOf(nameOf(p).c_str())) {
            const std::vector<std::u16string> ext = extensionsOf(*selector->defaultFilter);
            // Added before the check below, so that the question about replacing concerns the
            // final name: "song" with the default "wav" is looked up as "song.wav".
            if (!ext.empty()) p += u"." + ext[0];
        }
        if (exists(p)) {
            Sys::Win::Question q;
            q.kind = Sys::Win::Question::Kind::Message;
            q.owner = owner_;
            q.title = u"Confirm Save As";
            q.text = nameOf(p) + u" already exists.\nDo you want to replace it?";
            q.choices = {u"Yes", u"No"};
            // Anything but the first choice, Yes, refuses, and nothing has been added to the
            // results yet.
            if (platform.ask(q).choice != 0) return false;
        }
    } else if (selector->mode == FileSelector::kOpen) {
        for (const std::u16string& p : paths)
            if (!exists(p)) {
                Sys::Win::Question q;
                q.kind = Sys::Win::Question::Kind::Message;
                q.owner = owner_;
                q.title = selector->title.empty() ? u"Open" : selector->title;
                q.text = p + u"\nFile not found.\nCheck the file name and try again.";
                q.choices = {u"OK"};
                platform.ask(q);
                return false;
            }
    }
    selector->results.insert(selector->results.end(), paths.begin(), paths.end());
    return true;
}

bool FileDialogRunner::run(Frame* owner) {
    Sys::Win::Window* w = frameWindowOf(owner);
    owner_ = w ? w->nativeId() : 0;
    std::u16string start = nearestExistingFolder(selector->startFolder);
    if (start.empty()) {
        const char* home = std::getenv("HOME");
        start = home && *home ? MvLib::fromUtf8(home) : u"/";
    }
    typeIndex = 0;  // the first type entry, which every caller's default is
    nameBox = selector->startName;
    // Must come before the question is built, which reads the folder and start name set here.
    goTo(start);

    std::vector<DialogControl> controls;
    if (classic)
        controls = selector->mode == FileSelector::kFolder
                       ? std::vector<DialogControl>{}
                       : classicTemplateControls(classicTemplateFor(selector->customControls));
    else
        controls = systemFormControls(*selector);
    // Control ids in the order of q.checkBoxes, so that answer i can be traced back to its
    // control.
    std::vector<int> boxes;
    Sys::Win::Question q;
    q.kind = questionKind(selector->mode);
    q.owner = owner_;
    q.title = selector->title;
    q.text = folder;
    q.initial = selector->mode == FileSelector::kFolder || nameBox.empty() ? folder : join(folder, nameBox);
    for (DialogControl& c : controls)
        if (c.kind == DialogControl::CheckBox) {
            boxes.push_back(c.id);
            q.checkBoxes.push_back(c.label);
        }
    const bool folderMode = selector->mode == FileSelector::kFolder;
    if (folderMode) selector->results.clear();

    auto& platform = Sys::Win::Platform::get();
    if (!platform.answersFromScript() && platform.hasDisplay()) {
        // On screen: the dialog window of ours, until the user ends it.
        const bool ok = runOnScreen(w, controls);
        stop();
        if (callbacks && !(classic && folderMode)) callbacks->finished(selector, ok);
        return ok;
    }
    const Sys::Win::Answer a = platform.ask(q);
    // The check boxes first, so that auto play holds for the selections.
    for (std::size_t i = 0; i < boxes.size() && i < a.checks.size(); ++i) {
        const bool now = boxes[i] == kAutoPlayBox  ? selector->autoPlay
                         : boxes[i] == kPreviewBox ? selector->preview
                                                   : selector->copyContent;
        // Only a box whose state differs from the selector's is toggled.
        if (a.checks[i] != now) OnCheckButtonToggled(nullptr, boxes[i], a.checks[i]);
    }
    std::vector<std::u16string> chosen;
    for (const std::string& raw : a.paths) {
        const std::u16string given = MvLib::fromUtf8(raw);
        const std::u16string p =
            isAbsolute(given) ? given : join(folder.empty() ? lastFolder : folder, given);
        if (selector->mode == FileSelector::kFolder) {
            // Each path is taken relative to the folder entered just before, so "a" and then "b"
            // from "/x" lead to "/x/a/b".
            if (isFolder(p)) goTo(p);
            continue;
        }
        select(p);
        chosen.push_back(p);
    }
    if (folderMode) {
        // The browser's edit box names a folder inside the one shown, or anywhere.
        std::u16string f = folder;
        if (!a.text.empty()) f = isAbsolute(a.text) ? a.text : join(folder, a.text);
        // If the text names no folder, chosen stays empty and the dialog counts as refused.
        if (isFolder(f)) chosen = {f};
    } else if (!a.text.empty()) {
        nameBox = a.text;
    }
    // Typed names count only when no path was picked. Without typed text this is the start name.
    if (!folderMode && chosen.empty()) {
        for (const std::u16string& n : namesInBox(nameBox))
            chosen.push_back(isAbsolute(n) ? n : join(folder.empty() ? lastFolder : folder, n));
    }
    // A negative choice means cancelled; accept() is then not reached, so it asks nothing.
    bool ok = a.choice >= 0 && !chosen.empty();
    if (ok && folderMode)
        selector->results.push_back(chosen[0]);
    else if (ok)
        ok = accept(chosen);
    stop();
    // The classic folder browser tells the callbacks nothing.
    if (callbacks && !(classic && folderMode)) callbacks->finished(selector, ok);
    return ok;
}

void installFileDialogs() {
    // A runner already there (a test's scripted one) stays.
    FileSelector::Runner runner = FileSelector::setRunner(nullptr);
    // setRunner hands back the runner it replaces, so the one there was taken out to look at it
    // and is put back below.
    if (!runner)
        runner = [](FileSelector& s, Frame* owner, FileSelectCallbacks* callbacks) {
            // "ForceXP" chooses the classic form.
            FileDialogRunner r(s, callbacks, !MvLib::OS::isVistaOrLater());
            return r.run(owner);
        };
    FileSelector::setRunner(std::move(runner));
}

}  // namespace MvUi
