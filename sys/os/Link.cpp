/*
 * Checks a link and hands it to xdg-open as an argument vector; a refused link yields no vector,
 * so openLink returns false without starting a process.
 */
#include "sys/os/Link.h"

#include "sys/os/Spawn.h"

namespace Sys::Os {

namespace {
// Only s is folded to lower case, so prefix must be given in lower case.
bool startsWithNoCase(const std::string& s, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= s.size()) return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}
}  // namespace

std::optional<std::vector<std::string>> linkCommand(const std::string& url) {
    const bool web = startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
    const std::size_t scheme = startsWithNoCase(url, "https://") ? 8 : 7;
    if (!web || url.size() <= scheme) return std::nullopt;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    return std::vector<std::string>{"xdg-open", url};
}

bool openLink(const std::string& url) {
    const auto argv = linkCommand(url);
    return argv && runAndWait(*argv) == 0;
}

}  // namespace Sys::Os
