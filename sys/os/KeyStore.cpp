#include "sys/os/KeyStore.h"

#include <fstream>
#include <vector>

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
        if (equalNoCase(trim(t.substr(0, eq)), name.empty() ? std::string("@") : name))
            return trim(t.substr(eq + 1));
    }
    return std::nullopt;
}

std::optional<std::string> readKey(const std::string& keyPath, const std::string& name) {
    if (auto v = readKeyUnder(userConfigFolder(), keyPath, name)) return v;
    return readKeyUnder(machineConfigFolder(), keyPath, name);
}

}  // namespace Sys::Os
