/*
 * Handles UTF-16 paths as text and carries out file operations on them. The text functions accept
 * both slashes and mostly return views into their argument, which must outlive the result.
 * Operations on the file system first go through toNative, which yields a cleaned UTF-8 path or
 * nothing, and nothing counts as failure. Queries report failure by their return value, while
 * createDirectories, remove and copyFile throw std::runtime_error. PathList keeps folders in
 * search order, and findInFolders and prefixLength take the first match.
 */
#include "mvlib/Path.h"

#include <cerrno>
#include <ctime>
#include <stdexcept>

#include "mvlib/Text.h"
#include "sys/os/File.h"
#include "sys/os/System.h"

namespace MvLib::FS {

// Replaces characters one for one, so the length and all positions stay the same: a\b?.txt becomes
// a/b_.txt. Colons are left alone.
void sanitizePath(char16_t* begin, char16_t* end) {
    for (char16_t* p = begin; p != end; ++p) {
        switch (*p) {
            case u'\\':
                *p = u'/';
                break;
            case u'|':
            case u'?':
            case u'*':
            case u'"':
            case u'<':
            case u'>':
            case u'\0':
                *p = u'_';
                break;
            default:
                break;
        }
    }
}

void sanitizePath(std::u16string& path) {
    sanitizePath(path.data(), path.data() + path.size());
}

std::u16string sanitizedPath(std::u16string_view path) {
    std::u16string p(path);
    sanitizePath(p);
    return p;
}

void appendPath(std::u16string& path, std::u16string_view part, std::size_t position, std::size_t count) {
    // Without this test substr would throw for a position past the end; a count that is too large
    // is simply cut.
    if (position >= part.size()) return;
    part = part.substr(position, count);
    if (part.empty()) return;
    // A slash is added only when neither side has one: "a" and "b" give "a/b", but "a/" and "/b"
    // give "a//b". An empty path gets none, so a relative part stays relative.
    if (!path.empty() && !isSeparator(path.back()) && !isSeparator(part.front())) path.push_back(u'/');
    path.append(part);
}

std::u16string joinPath(std::u16string_view path, std::u16string_view part) {
    std::u16string p(path);
    appendPath(p, part);
    return p;
}

namespace {
bool isLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool hasDrive(std::u16string_view p) {
    return p.size() >= 2 && isLetter(p[0]) && p[1] == u':';
}

std::string utf8(std::u16string_view s) {
    return toUtf8(s);
}
}  // namespace

// Just the letter and colon are looked at, so "C:x" is not relative either. An empty path counts
// as relative.
bool isRelative(std::u16string_view path) {
    if (path.empty()) return true;
    return !isSeparator(path[0]) && !hasDrive(path);
}

bool isDriveRoot(std::u16string_view path) {
    if (path == u"/") return true;
    if (!hasDrive(path)) return false;
    if (path.size() == 2) return true;
    return path.size() == 3 && (path[2] == u'/' || path[2] == u'|');
}

// Refuses the characters that sanitizePath rewrites, and the forward slash as well, since this is
// about a single name. Keep the two sets in step.
bool isValidNameChar(char16_t c) {
    switch (c) {
        case u'\0':
        case u'/':
        case u'\\':
        case u'|':
        case u'?':
        case u'*':
        case u'"':
        case u'<':
        case u'>':
            return false;
        default:
            return true;
    }
}

namespace {
std::size_t lastSeparator(std::u16string_view p) {
    return p.find_last_of(u"/\\");
}
}  // namespace

// A path that ends in a separator gives an empty name.
std::u16string_view fileNameOf(std::u16string_view path) {
    const std::size_t s = lastSeparator(path);
    return s == path.npos ? path : path.substr(s + 1);
}

std::u16string_view stemOf(std::u16string_view path) {
    const std::size_t s = lastSeparator(path);
    const std::size_t start = s == path.npos ? 0 : s + 1;
    const std::size_t dot = path.rfind(u'.');
    // A dot before the name belongs to a folder: "/a.b/c" has start 5 and dot 2, so the stem is
    // "c". Otherwise only the last extension goes, and "x.tar.gz" gives "x.tar".
    if (dot == path.npos || dot < start) return path.substr(start);
    return path.substr(start, dot - start);
}

std::u16string_view extensionOf(std::u16string_view path) {
    const std::size_t dot = path.rfind(u'.');
    // Without a dot the whole path comes back, not an empty view.
    return dot == path.npos ? path : path.substr(dot + 1);
}

std::u16string_view parentOf(std::u16string_view path) {
    const std::size_t s = lastSeparator(path);
    if (s == path.npos) return path;
    // Keeps the root itself: the parent of "/a" is "/", not an empty path. A path with no
    // separator is returned as it is.
    if (s == 0) return path.substr(0, 1);
    return path.substr(0, s);
}

std::optional<std::string> toNative(std::u16string_view path) {
    if (path.empty() || hasDrive(path)) return std::nullopt;
    // Cleaning also replaces embedded NULs, which would end the path early in a system call that
    // takes a C string.
    std::u16string p = sanitizedPath(path);
    std::string out;
    toUtf8(out, p);
    // An unpaired surrogate cuts the text: such a path would name another file.
    if (fromUtf8(out) != p) return std::nullopt;
    return out;
}

std::u16string fromNative(const std::string& native) {
    return fromUtf8(native);
}

// An empty path zeroes both results; any other failure leaves them as they were.
bool stat(std::u16string_view path, std::uint64_t& time, std::uint64_t& size) {
    if (path.empty()) {
        time = 0;
        size = 0;
        return false;
    }
    const auto n = toNative(path);
    Sys::Os::FileStat st;
    if (!n || !Sys::Os::stat(*n, st)) return false;
    time = fileTimeFromUnixNs(st.mtimeNs);
    size = st.size;
    return true;
}

bool isFile(std::u16string_view path) {
    const auto n = toNative(path);
    Sys::Os::FileStat st;
    return n && Sys::Os::stat(*n, st) && !st.isFolder;
}

bool isFolder(std::u16string_view path) {
    const auto n = toNative(path);
    Sys::Os::FileStat st;
    return n && Sys::Os::stat(*n, st) && st.isFolder;
}

// Walks the path from the top and makes what is missing: "/a/b" gives an empty piece, which is
// skipped, then "/a", then "/a/b". Folders already made stay when a later one fails.
void createDirectories(std::u16string_view path) {
    const auto fail = [&] { throw std::runtime_error("Could not create directory : " + utf8(path)); };
    const auto n = toNative(path);
    if (!n) fail();
    std::string cur;
    std::size_t i = 0;
    const std::string& s = *n;
    while (i < s.size()) {
        std::size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        cur = s.substr(0, j);
        i = j + 1;
        if (cur.empty()) continue;  // the root
        Sys::Os::FileStat st;
        if (Sys::Os::stat(cur, st)) {
            if (!st.isFolder) fail();
            continue;
        }
        // Another process may create the folder between the check and this call, so EEXIST is
        // accepted if a folder is there now. errno is read before isFolder makes further system
        // calls that could change it.
        if (!Sys::Os::makeFolder(cur) && !(errno == EEXIST && isFolder(fromNative(cur)))) fail();
    }
}

namespace {
// Escapes a path for a trash information file (RFC 2396 style).
std::string escapeUri(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string o;
    // The bytes must be unsigned, or c >> 4 could be a negative index for non-ASCII text. A space
    // becomes %20, and the UTF-8 bytes C3 A9 become %C3%A9.
    for (unsigned char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            o.push_back(static_cast<char>(c));
        } else {
            o.push_back('%');
            o.push_back(hex[c >> 4]);
            o.push_back(hex[c & 15]);
        }
    }
    return o;
}
}  // namespace

// Moves the entry into the user's trash instead of erasing it. The information file is claimed and
// written first and the entry is moved last, so until that move the original is still in its
// place.
void remove(std::u16string_view path) {
    const auto fail = [&] { throw std::runtime_error("Could not remove file : " + utf8(path)); };
    const auto n = toNative(path);
    Sys::Os::FileStat st;
    bool link = false;
    // lstat looks at the link itself, so a link whose target is gone can still be removed.
    if (!n || !Sys::Os::lstat(*n, st, link)) fail();
    const std::string full = Sys::Os::absolutePath(*n);
    const std::string trash = Sys::Os::userDataFolder() + "/Trash";
    try {
        createDirectories(fromNative(trash + "/files"));
        createDirectories(fromNative(trash + "/info"));
    } catch (const std::runtime_error&) {
        fail();
    }
    std::string name = full.substr(full.rfind('/') + 1);
    // The root, or a path that still ends in a slash, leaves no name to file it under.
    if (name.empty()) fail();
    // Claim a unique information file first; its exclusive creation names the slot.
    std::string slot = name;
    Sys::Os::Fd info;
    // Tries "a.txt", then "a.txt.1", "a.txt.2" and so on. Only EEXIST moves on to the next name;
    // any other error, such as a full disk, would recur and ends the attempt.
    for (int i = 1; i < 100000; ++i) {
        info = Sys::Os::open(trash + "/info/" + slot + ".trashinfo", Sys::Os::Access::Write,
                             Sys::Os::Create::OnlyNew);
        if (info) break;
        if (errno != EEXIST) fail();
        slot = name + "." + std::to_string(i);
    }
    if (!info) fail();
    char date[32];
    const std::time_t now = static_cast<std::time_t>(Sys::Os::unixTime());
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    const std::string text = "[Trash Info]\nPath=" + escapeUri(full) + "\nDeletionDate=" + date + "\n";
    const bool written = Sys::Os::writeAll(info.get(), text.data(), text.size());
    info.reset();
    // When writing failed, the move is not tried. Either failure takes the information file away
    // again, so the trash does not list an entry it does not hold.
    if (!written || !Sys::Os::rename(full, trash + "/files/" + slot)) {
        Sys::Os::removeFile(trash + "/info/" + slot + ".trashinfo");
        fail();
    }
}

void copyFile(std::u16string_view source, std::u16string_view target) {
    const auto s = toNative(source);
    const auto t = toNative(target);
    if (!s || !t || !Sys::Os::copyFile(*s, *t))
        throw std::runtime_error("Could not create file: " + utf8(target));
}

// Follows a chain of links and returns the absolute path where it ends; a path that is no link, or
// does not exist, gives its own absolute path. False means that the path has no native form, and
// result is then untouched.
bool resolveShortcut(std::u16string_view path, std::u16string& result) {
    auto n = toNative(path);
    if (!n) return false;
    std::string current = Sys::Os::absolutePath(*n);
    // The limit ends a circle of links; the path reached by then is returned as the result.
    for (int step = 0; step < 40; ++step) {
        Sys::Os::FileStat st;
        bool link = false;
        std::string target;
        if (!Sys::Os::lstat(current, st, link) || !link || !Sys::Os::readLink(current, target) ||
            target.empty())
            break;
        // A relative target counts from the link's own folder: "/a/l" pointing to "b" gives
        // "/a/b".
        if (target[0] != '/') target = current.substr(0, current.rfind('/') + 1) + target;
        current = Sys::Os::absolutePath(target);
    }
    result = fromNative(current);
    return true;
}

std::u16string resolveShortcut(std::u16string_view path) {
    // Preset with the input, which is therefore returned when resolving fails.
    std::u16string r(path);
    resolveShortcut(path, r);
    return r;
}

// Kind 2 looks for a folder, any other value for a file. Returns the index of the folder that
// matched, or -1 with out unchanged.
int findInFolders(const PathList& folders, std::u16string_view name, std::u16string& out, int kind) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::u16string candidate = joinPath(folders[i], name);
        if (kind == 2 ? isFolder(candidate) : isFile(candidate)) {
            out = candidate;
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool PathList::add(const std::u16string& path) {
    // The comparison is exact, so "/a" and "/a/" are two entries.
    if (contains(path)) return false;
    paths_.push_back(path);
    return true;
}

bool PathList::addAll(const PathList& other) {
    bool any = false;
    // add must stand first: with any on the left, the short circuit would skip every path after
    // the first one added.
    for (const auto& p : other.paths_) any = add(p) || any;
    return any;
}

bool PathList::contains(std::u16string_view path) const {
    for (const auto& p : paths_)
        if (p == path) return true;
    return false;
}

PathList PathList::operator+(const PathList& other) const {
    PathList r = *this;
    r.addAll(other);
    return r;
}

PathList PathList::operator+(const std::u16string& path) const {
    PathList r = *this;
    r.add(path);
    return r;
}

// Fills the list directly rather than through add, so duplicates and empty pieces are kept: "a;;b"
// gives "a", "" and "b". A final semicolon adds no empty piece.
PathList PathList::split(std::u16string_view text) {
    PathList r;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find(u';', i);
        if (j == text.npos) j = text.size();
        r.paths_.emplace_back(text.substr(i, j - i));
        i = j + 1;
    }
    return r;
}

// Returns where the rest of path begins after the first matching base and its separators, or 0
// when none matches. With base "/a", path "/a/b" and length 4, the base ends at 2, the slash is
// skipped and the result is 3.
std::size_t PathList::prefixLength(std::u16string_view path, std::size_t length) const {
    for (const auto& base : paths_) {
        const std::size_t n = base.size();
        if (n > length || n > path.size()) continue;
        // A base shorter than length must end at a separator, so "/a" does not match "/ab" with
        // length 3.
        if (n != length && (n >= path.size() || !isSeparator(path[n]))) continue;
        if (path.compare(0, n, base) != 0) continue;
        std::size_t pos = n;
        while (pos < path.size() && isSeparator(path[pos])) ++pos;
        // Separators with nothing after them are refused, as in "/a/" for base "/a"; a path equal
        // to the base is accepted.
        if (pos == path.size() && pos != n) throw std::invalid_argument("Bad path : " + utf8(path));
        return pos;
    }
    return 0;
}

std::vector<DriveEntry> logicalDrives() {
    // There are no drive letters here, so the root stands as the single entry.
    return {DriveEntry{u"/", {}, 0, 0}};
}

}  // namespace MvLib::FS
