#include "mvlib/Settings.h"

#include <optional>
#include <regex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mvlib/DirIterator.h"
#include "mvlib/File.h"
#include "mvlib/FileWriter.h"
#include "mvlib/Library.h"
#include "mvlib/MappedFile.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvlib/TextFileStream.h"
#include "sys/os/File.h"
#include "sys/os/FileReplacement.h"
#include "sys/os/KeyStore.h"
#include "sys/os/System.h"

namespace MvLib {

namespace {

char16_t lower(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c - u'A' + u'a');
    return c;
}

bool equalNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::u16string_view trim(std::u16string_view s) {
    const auto ws = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

// The file's text: UTF-16LE after its mark (an odd last byte is dropped),
// UTF-8 after its mark, else UTF-8 when it is valid, else one unit per byte.
std::u16string readText(const FS::FileInfo& file) {
    std::string bytes;
    try {
        FS::FileHandle h = FS::File::open(file, 0);
        std::uint64_t size = 0;
        if (!Sys::Os::fileSize(h.get(), size) || size == 0) return {};
        if (size > (64u << 20)) return {};  // no settings file is that large
        bytes.resize(static_cast<std::size_t>(size));
        const std::int64_t n = Sys::Os::readAt(h.get(), bytes.data(), bytes.size(), 0);
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    } catch (const std::runtime_error&) {
        return {};
    }
    std::u16string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
        return text;
    }
    std::string_view b = bytes;
    if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
    text = fromUtf8(b);
    if (toUtf8(text) == b) return text;
    text.clear();
    for (unsigned char c : b) text.push_back(c);
    return text;
}

struct Line {
    std::u16string_view text;  // without its line end
    std::u16string_view end;   // "\r\n", "\n" or ""
};

std::vector<Line> splitLines(std::u16string_view t) {
    std::vector<Line> lines;
    std::size_t i = 0;
    while (i < t.size()) {
        std::size_t j = t.find(u'\n', i);
        if (j == t.npos) {
            lines.push_back({t.substr(i), {}});
            break;
        }
        std::size_t textEnd = j > i && t[j - 1] == u'\r' ? j - 1 : j;
        lines.push_back({t.substr(i, textEnd - i), t.substr(textEnd, j + 1 - textEnd)});
        i = j + 1;
    }
    return lines;
}

// Calls f with each line, without its line end, until f answers true; a
// look-up stops at its key instead of cutting the whole text into lines.
template <typename F>
void eachLine(std::u16string_view t, F f) {
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t j = t.find(u'\n', i);
        if (j == t.npos) {
            f(t.substr(i));
            return;
        }
        const std::size_t textEnd = j > i && t[j - 1] == u'\r' ? j - 1 : j;
        if (f(t.substr(i, textEnd - i))) return;
        i = j + 1;
    }
}

std::optional<std::u16string_view> sectionOf(std::u16string_view line) {
    const auto t = trim(line);
    if (t.size() < 2 || t.front() != u'[') return std::nullopt;
    const auto close = t.find(u']');
    if (close == t.npos) return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// Key and value of a key line; nothing for blank lines and comments.
std::optional<std::pair<std::u16string_view, std::u16string_view>> keyOf(std::u16string_view line) {
    const auto t = trim(line);
    if (t.empty() || t.front() == u';' || t.front() == u'[') return std::nullopt;
    const auto eq = t.find(u'=');
    if (eq == t.npos) return std::nullopt;
    return std::make_pair(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
}

std::optional<std::u16string> lookUp(const std::u16string& text, std::u16string_view section,
                                     std::u16string_view key) {
    bool in = false;
    std::optional<std::u16string> found;
    eachLine(text, [&](std::u16string_view line) {
        if (auto s = sectionOf(line)) {
            if (in) return true;  // the first section of that name holds the key
            in = equalNoCase(*s, section);
            return false;
        }
        if (!in) return false;
        if (auto kv = keyOf(line); kv && equalNoCase(kv->first, key)) {
            std::u16string_view v = kv->second;
            // A value in matching quotes is read without them.
            if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            found.emplace(v);
            return true;
        }
        return false;
    });
    return found;
}

// A section and key as the index holds them: lower case, a line end (which
// neither holds) between them.
std::u16string folded(std::u16string_view section, std::u16string_view key) {
    std::u16string k;
    k.reserve(section.size() + 1 + key.size());
    for (char16_t c : section) k.push_back(lower(c));
    k.push_back(u'\n');
    for (char16_t c : key) k.push_back(lower(c));
    return k;
}

// What lookUp finds for every section and key of the text, at once: the
// first section of a name holds its keys, and its first line of a key the
// value.
std::unordered_map<std::u16string, std::u16string> indexOf(const std::u16string& text) {
    std::unordered_map<std::u16string, std::u16string> values;
    std::unordered_set<std::u16string> sections;
    std::u16string_view section;
    bool in = false;
    eachLine(text, [&](std::u16string_view line) {
        if (auto s = sectionOf(line)) {
            section = *s;
            in = sections.insert(folded(section, {})).second;
            return false;
        }
        if (!in) return false;
        if (auto kv = keyOf(line)) {
            std::u16string_view v = kv->second;
            if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            values.emplace(folded(section, kv->first), std::u16string(v));
        }
        return false;
    });
    return values;
}

// The key names of the first section of that name, in file order.
std::vector<std::u16string> keysOf(const std::u16string& text, std::u16string_view section) {
    std::vector<std::u16string> keys;
    bool in = false;
    eachLine(text, [&](std::u16string_view line) {
        if (auto s = sectionOf(line)) {
            if (in) return true;
            in = equalNoCase(*s, section);
            return false;
        }
        if (in)
            if (auto kv = keyOf(line)) keys.emplace_back(kv->first);
        return false;
    });
    return keys;
}

// A UTF-32 copy for std::wregex (wchar_t is 32-bit here); a lone surrogate
// stays as it is.
std::wstring wideCopy(std::u16string_view s) {
    std::wstring w;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        w.push_back(static_cast<wchar_t>(c));
    }
    return w;
}

void writeText(const FS::FileInfo& file, const std::u16string& text) {
    // A new file beside the old one, moved over it: the settings are never
    // half written.
    const auto native = FS::toNative(file.path);
    if (!native) throw std::runtime_error("Could not create file: " + toUtf8(file.path));
    Sys::Os::FileReplacement out(*native);
    {
        IO::FileWriter w(FS::FileInfo(FS::fromNative(out.path())));
        w.writeU16(0xFEFF);
        for (char16_t c : text) w.writeU16(c);
        w.flush();
    }
    out.commit();
}

}  // namespace

void Settings::open(std::u16string_view path) {
    forget();
    file_ = FS::FileInfo(path);
    const std::u16string& p = file_.path;
    if (FS::isFolder(p))
        throw std::runtime_error("Could not create settings file " + toUtf8(p) + " - path exists");
    const std::u16string_view folder = FS::parentOf(p);
    if (folder.size() != p.size()) {
        if (FS::isFile(folder))
            throw std::runtime_error("Could not create settings directory " + toUtf8(FS::stemOf(folder)) +
                                     " - a file by this name exists");
        if (!FS::isFolder(folder)) FS::createDirectories(folder);
    }
    if (!FS::isFile(p)) {
        IO::ucofstream s(p);
        s.close();
    }
}

bool Settings::refresh() const {
    if (cache_.looks > 0 && cache_.looked) return cache_.lookedOk;
    const bool ok = check();
    if (cache_.looks > 0) {
        cache_.looked = true;
        cache_.lookedOk = ok;
    }
    return ok;
}

bool Settings::check() const {
    const auto native = FS::toNative(file_.path);
    Sys::Os::FileStat st;
    if (!native || !Sys::Os::stat(*native, st) || !st.isRegular) {
        cache_.valid = false;
        return false;
    }
    if (!cache_.valid || cache_.device != st.device || cache_.inode != st.inode || cache_.size != st.size ||
        cache_.mtimeNs != st.mtimeNs || cache_.ctimeNs != st.ctimeNs) {
        // Stat first: a file changing during the read is read again next time.
        cache_.text = readText(file_);
        cache_.valid = true;
        cache_.indexed = false;
        cache_.device = st.device;
        cache_.inode = st.inode;
        cache_.size = st.size;
        cache_.mtimeNs = st.mtimeNs;
        cache_.ctimeNs = st.ctimeNs;
    }
    return true;
}

std::u16string Settings::text() const {
    std::lock_guard<std::mutex> lock(cacheLock_);
    if (!refresh()) return readText(file_);
    return cache_.text;
}

std::optional<std::u16string> Settings::lookUp(std::u16string_view section, std::u16string_view key) const {
    std::lock_guard<std::mutex> lock(cacheLock_);
    if (!refresh()) return MvLib::lookUp(readText(file_), section, key);
    if (!cache_.indexed) {
        cache_.values = indexOf(cache_.text);
        cache_.indexed = true;
    }
    const auto it = cache_.values.find(folded(section, key));
    if (it == cache_.values.end()) return std::nullopt;
    return it->second;
}

void Settings::forget() const {
    std::lock_guard<std::mutex> lock(cacheLock_);
    cache_.valid = false;
    cache_.looked = false;
}

Settings::OneLook::OneLook(const Settings& s) : s_(s) {
    std::lock_guard<std::mutex> lock(s_.cacheLock_);
    ++s_.cache_.looks;
}

Settings::OneLook::~OneLook() {
    std::lock_guard<std::mutex> lock(s_.cacheLock_);
    if (--s_.cache_.looks == 0) s_.cache_.looked = false;
}

bool Settings::getString(std::u16string& out, std::u16string_view section, std::u16string_view key) const {
    auto v = lookUp(section, key);
    if (!v || v->empty()) return false;
    out = v->substr(0, kMaxValue);
    return true;
}

int Settings::getInt(std::u16string_view section, std::u16string_view key, int def) const {
    auto v = lookUp(section, key);
    if (!v) return def;
    long long n = 0;
    std::size_t i = 0;
    const bool neg = !v->empty() && (*v)[0] == u'-';
    if (neg || (!v->empty() && (*v)[0] == u'+')) ++i;
    for (; i < v->size() && (*v)[i] >= u'0' && (*v)[i] <= u'9'; ++i)
        n = std::min<long long>(n * 10 + ((*v)[i] - u'0'), 1LL << 32);
    return static_cast<int>(static_cast<std::uint32_t>(neg ? -n : n));
}

namespace {

using Lines = std::vector<std::pair<std::u16string, std::u16string>>;

// Sets one key in the file's lines, adding its section or key when missing.
void setLine(Lines& lines, std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    const std::u16string keyLine = std::u16string(key) + u"=" + std::u16string(value);
    std::size_t sec = lines.size();
    for (std::size_t i = 0; i < lines.size() && sec == lines.size(); ++i)
        if (auto s = sectionOf(lines[i].first); s && equalNoCase(*s, section)) sec = i;
    if (sec == lines.size()) {
        if (!lines.empty() && lines.back().second.empty()) lines.back().second = u"\r\n";
        lines.emplace_back(u"[" + std::u16string(section) + u"]", u"\r\n");
        lines.emplace_back(keyLine, u"\r\n");
        return;
    }
    std::size_t last = sec;  // the section's last line that is not blank
    for (std::size_t i = sec + 1; i < lines.size() && !sectionOf(lines[i].first); ++i) {
        if (auto kv = keyOf(lines[i].first); kv && equalNoCase(kv->first, key)) {
            // The key keeps the spelling it has in the file.
            lines[i].first = std::u16string(kv->first) + u"=" + std::u16string(value);
            return;
        }
        if (!trim(lines[i].first).empty()) last = i;
    }
    if (lines[last].second.empty()) lines[last].second = u"\r\n";
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), {keyLine, u"\r\n"});
}

// Where the first section of each name starts and where its first line
// of each key is, for the keys of many values at once: a plug-in saves
// some two hundred, and setLine would read the file's lines for each.
class KeyLines {
  public:
    explicit KeyLines(const Lines& lines) {
        std::unordered_set<std::u16string> sections;
        std::u16string_view section;
        bool in = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (auto s = sectionOf(lines[i].first)) {
                section = *s;
                in = sections.insert(folded(section, {})).second;
                continue;
            }
            if (!in) continue;
            if (auto kv = keyOf(lines[i].first)) at_.emplace(folded(section, kv->first), i);
        }
    }
    // The key's line in the first section of that name, as setLine finds it.
    std::optional<std::size_t> find(std::u16string_view section, std::u16string_view key) const {
        const auto it = at_.find(folded(section, key));
        if (it == at_.end()) return std::nullopt;
        return it->second;
    }

  private:
    std::unordered_map<std::u16string, std::size_t> at_;
};

}  // namespace

void Settings::setString(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    setStrings({{std::u16string(section), std::u16string(key), std::u16string(value)}});
}

bool Settings::setStrings(const std::vector<Value>& values) {
    for (const Value& v : values) {
        // Line breaks in a key or value would make new lines of the file.
        bool bad = false;
        for (std::u16string_view s :
             {std::u16string_view(v.section), std::u16string_view(v.key), std::u16string_view(v.value)})
            bad = bad || s.find_first_of(u"\r\n") != s.npos;
        if (bad || v.key.empty() || trim(v.key).size() != v.key.size() || v.key.find(u'=') != v.key.npos)
            throw std::runtime_error("Could not write settings value: {" + toUtf8(v.key) + ", " +
                                     toUtf8(v.value) + "}");
    }
    const auto fail = [&] {
        const Value& v = values.empty() ? Value{} : values.front();
        throw std::runtime_error("Could not write settings value: {" + toUtf8(v.key) + ", " +
                                 toUtf8(v.value) + "}");
    };
    // A file that may not be written is not replaced either.
    const auto native = FS::toNative(file_.path);
    if (!native || !FS::isFile(file_.path)) fail();

    {
        // A write starts from the file as it is now, a look held open or not:
        // else it would put back what another writer changed since.
        std::lock_guard<std::mutex> lock(cacheLock_);
        cache_.looked = false;
    }
    const std::u16string text = this->text();
    Lines lines;
    for (const Line& l : splitLines(text)) lines.emplace_back(l.text, l.end);
    // A key found keeps its line (and the spelling it has in the file); a
    // new one moves the lines after it, and they are found anew.
    std::optional<KeyLines> index(std::in_place, lines);
    for (const Value& v : values) {
        if (const auto at = index->find(v.section, v.key)) {
            std::u16string& line = lines[*at].first;
            line = std::u16string(keyOf(line)->first) + u"=" + v.value;
            continue;
        }
        setLine(lines, v.section, v.key, v.value);
        index.emplace(lines);
    }
    std::u16string out;
    for (const auto& [t, e] : lines) out.append(t).append(e);
    // Unchanged values leave the file alone: a host scanning plug-ins makes
    // and closes instances, and each would rewrite it.
    if (out == text) return false;
    if (!Sys::Os::open(*native, Sys::Os::Access::Write, Sys::Os::Create::No)) fail();
    forget();
    try {
        writeText(file_, out);
    } catch (const std::exception&) {
        fail();
    }
    file_.refresh();
    return true;
}

std::u16string Settings::indexedKey(std::u16string_view name, int n) {
    return format(u"%s%d", name, n);
}

std::u16string Settings::localAppData() {
    const std::string f = Sys::Os::userDataFolder();
    if (f.empty() || f[0] != '/') throw std::runtime_error("Could not resolve Local Appdata");
    std::u16string p = FS::fromNative(f);
    if (p.back() != u'/') p.push_back(u'/');
    return p;
}

std::u16string Settings::appDataPath(std::u16string_view relative) {
    return FS::joinPath(localAppData(), relative);
}

std::u16string Settings::installDir(std::u16string_view vendor, std::u16string_view product) {
    const std::string key = "Software\\" + toUtf8(vendor) + "\\" + toUtf8(product) + "\\InstallDir";
    // The machine's record first, then the user's over it; a value that does
    // not fit the record counts as not found.
    std::u16string result;
    for (const std::string& root : {Sys::Os::machineConfigFolder(), Sys::Os::userConfigFolder()}) {
        if (auto v = Sys::Os::readKeyUnder(root, key, "")) {
            std::u16string w = fromUtf8(*v);
            if (w.size() < 260) result = std::move(w);
        }
    }
    return result;
}

void Settings::clearMatchingKeys(std::u16string_view section, std::u16string_view pattern) {
    // The expression runs over UTF-32 copies: the library's char16_t regex
    // does not work.
    const std::wregex re(wideCopy(pattern));
    for (const std::u16string& key : keysOf(text(), section))
        if (std::regex_match(wideCopy(key), re)) setString(section, key, u"");
}

std::u16string Settings::scanAppDataFolder(std::u16string_view name, std::u16string_view folder,
                                           std::u16string_view fileName) {
    std::u16string result = FS::joinPath(localAppData(), name);
    if (FS::isFile(FS::joinPath(folder, fileName))) result = std::u16string(folder);
    for (FS::DirIterator it(folder); !it.ended(); ++it) {
        if (FS::stemOf(it.current()) != name) continue;
        const std::u16string target = FS::resolveShortcut(FS::joinPath(folder, it.current()));
        if (FS::isFolder(target) && FS::isFile(FS::joinPath(target, fileName))) {
            result = target;
            break;
        }
    }
    return result;
}

}  // namespace MvLib
