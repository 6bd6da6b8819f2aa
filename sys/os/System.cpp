/*
 * Answers questions about the process's surroundings: environment, folders, clocks and its own
 * memory. The folder functions read variables through getEnv and take a path only when it starts
 * with "/", falling back otherwise, so an empty variable acts like an unset one. Nothing is
 * cached: a changed variable shows at the next call.
 */
#include "sys/os/System.h"

#include <pwd.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace Sys::Os {

std::optional<std::string> getEnv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string homeFolder() {
    if (auto h = getEnv("HOME"); h && !h->empty() && (*h)[0] == '/') return *h;
    // The strings of pw lie in buf, so pw_dir is copied into the returned string before buf goes.
    std::vector<char> buf(16384);
    passwd pw;
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

namespace {
// XDG variables count only when absolute; a relative value is ignored.
std::string xdg(const char* var, const char* fallback) {
    if (auto v = getEnv(var); v && !v->empty() && (*v)[0] == '/') return *v;
    std::string h = homeFolder();
    // The fallbacks begin with "/": "/home/u/" plus "/.config" gives "/home/u/.config", and a home
    // of "/" gives "/.config".
    if (h.size() > 1 && h.back() == '/') h.pop_back();
    return (h == "/" ? "" : h) + fallback;
}
}  // namespace

std::string userDataFolder() {
    return xdg("XDG_DATA_HOME", "/.local/share");
}

std::string userConfigFolder() {
    return xdg("XDG_CONFIG_HOME", "/.config");
}

std::string machineConfigFolder() {
    // The first folder of $XDG_CONFIG_DIRS; a relative one is ignored.
    if (auto v = getEnv("XDG_CONFIG_DIRS")) {
        // Without a colon find gives npos, and substr then takes the whole value.
        const std::string first = v->substr(0, v->find(':'));
        if (!first.empty() && first[0] == '/') return first;
    }
    return "/etc/xdg";
}

std::string tempFolder() {
    std::string t = "/tmp";
    if (auto v = getEnv("TMPDIR"); v && !v->empty() && (*v)[0] == '/') t = *v;
    if (t.back() != '/') t.push_back('/');
    return t;
}

std::uint32_t processId() {
    return static_cast<std::uint32_t>(::getpid());
}

std::int64_t unixTime() {
    return unixTimeNs() / 1000000000;
}

std::int64_t unixTimeNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t steadyNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The kernel does the copying, so a bad address comes back as an error or a short count instead of
// a fault signal. 2500 bytes go as 1024, 1024 and 452; a size of 0 is true without a call.
bool isReadable(const void* address, std::size_t size) {
    unsigned char buffer[1024];
    auto at = reinterpret_cast<std::uintptr_t>(address);
    while (size > 0) {
        const std::size_t n = std::min(size, sizeof buffer);
        iovec local{buffer, n};
        iovec remote{reinterpret_cast<void*>(at), n};
        // The kernel copies what it can and stops at the first byte it cannot read.
        const ssize_t got = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
        if (got < 0) return errno != EFAULT;  // a kernel that refuses the call tells nothing
        if (std::size_t(got) < n) return false;
        at += n;
        size -= n;
    }
    return true;
}

}  // namespace Sys::Os
