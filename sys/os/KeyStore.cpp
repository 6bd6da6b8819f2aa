/*
 * Keeps named values in small text files, one file per key path, under a user root and a machine
 * root. keyFile turns a key path into a file name, and both reading and writing go through it, so
 * a path it rejects can be neither read nor written. Reads scan the file line by line on each
 * call, with no cache. Writes rebuild the whole text, put it in a temporary file and rename that
 * over the old one.
 */
#include "sys/os/KeyStore.h"

#include <fstream>
#include <vector>

#include "sys/os/File.h"
#include "sys/os/FileAttributes.h"
#include "sys/os/System.h"

namespace Sys::Os {

namespace {
bool equalNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}
}  // namespace

std::string keyFile(const std::string& root, const std::string& keyPath) {
    std::vector<std::string> parts;
    std::string cur;
    // The added slash closes the last segment. Empty segments are refused, so a leading, doubled
    // or trailing separator makes the whole path invalid.
    for (char c : keyPath + "/") {
        if (c == '/' || c == '\\') {
            if (cur.empty() || cur == "." || cur == "..") return {};
            parts.push_back(cur);
            cur.clear();
        } else if (c == '\0') {
            return {};
        } else {
            cur.push_back(c);
        }
    }
    // Dropped only as the first segment and in any ASCII case; "Software" alone leaves no parts
    // and gives an empty result.
    if (!parts.empty() && equalNoCase(parts.front(), "Software")) parts.erase(parts.begin());
    if (parts.empty() || root.empty()) return {};
    std::string path = root;
    for (const std::string& p : parts) path += "/" + p;
    return path + ".keys";
}

std::optional<std::string> readKeyUnder(const std::string& root, const std::string& keyPath,
                                        const std::string& name) {
    const std::string file = keyFile(root, keyPath);
    if (file.empty()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        const auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        // The first matching line wins. Only the first "=" splits, so "a = b=c" gives the name "a"
        // and the value "b=c".
        if (equalNoCase(trim(t.substr(0, eq)), name.empty() ? std::string("@") : name))
            return trim(t.substr(eq + 1));
    }
    return std::nullopt;
}

std::optional<std::string> readKey(const std::string& keyPath, const std::string& name) {
    // An empty value still counts as found, so "name=" in the user's file hides the machine's
    // value.
    if (auto v = readKeyUnder(userConfigFolder(), keyPath, name)) return v;
    return readKeyUnder(machineConfigFolder(), keyPath, name);
}

namespace {
bool keepsInALine(const std::string& s) {
    // The explicit length 3 keeps the NUL in the search set. Blanks at the ends are refused
    // because readKeyUnder trims them away.
    return s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos && trim(s) == s;
}
}  // namespace

bool writeKeyUnder(const std::string& root, const std::string& keyPath, const std::string& name,
                   const std::string& value) {
    const std::string file = keyFile(root, keyPath);
    const std::string key = name.empty() ? std::string("@") : name;
    // A name with "=" would be split too early on reading, and one starting with "#" would be
    // skipped as a comment. key is never empty here, so key[0] exists.
    if (file.empty() || !keepsInALine(key) || !keepsInALine(value) || key.find('=') != std::string::npos ||
        key[0] == '#')
        return false;
    std::vector<std::string> lines;
    bool replaced = false;
    {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (in && std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::string t = trim(line);
            const auto eq = t.find('=');
            // Changes the first match only, the same line that readKeyUnder returns; later
            // duplicates stay as they are.
            if (!replaced && !t.empty() && t[0] != '#' && eq != std::string::npos &&
                equalNoCase(trim(t.substr(0, eq)), key)) {
                line = key + "=" + value;
                replaced = true;
            }
            lines.push_back(line);
        }
    }
    if (!replaced) lines.push_back(key + "=" + value);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";

    // The folders above the file, root included.
    for (std::size_t at = 1; (at = file.find('/', at)) != std::string::npos; ++at) {
        // For "/r/V/P.keys" this takes "/r" and then "/r/V", parents before children, since
        // makeFolder makes one level.
        const std::string folder = file.substr(0, at);
        FileStat st;
        if (!Sys::Os::stat(folder, st) && !makeFolder(folder)) return false;
    }
    const std::string temp = file + ".new-" + std::to_string(processId());
    bool ok = false;
    {
        Fd fd = open(temp, Access::Write, Create::IfMissing);
        // IfMissing keeps the contents of a leftover temporary, hence the truncate. The sync comes
        // before the rename, so the new name does not reach the disk ahead of its data.
        ok = fd && Sys::Os::truncate(fd.get(), 0) && writeAll(fd.get(), text.data(), text.size()) &&
             syncToDisk(fd.get());
    }
    ok = ok && rename(temp, file);
    if (!ok) removeFile(temp);
    return ok;
}

bool writeKey(const std::string& keyPath, const std::string& name, const std::string& value) {
    return writeKeyUnder(userConfigFolder(), keyPath, name, value);
}

}  // namespace Sys::Os
