#pragma once
// Where one of our modules (the window, XML and HTTP layers, loaded at their
// first call) is for the plug-in or program whose code holds an address:
//   1. beside that file: a plug-in's folder as installed, or as copied;
//   2. for a program, in <its folder>/../lib/mvsuite/, where the tools'
//      install puts them;
//   3. for a file inside a build tree (a folder above it holds
//      CMakeCache.txt), where that tree builds the module.
// No folder of the build is compiled in: an installed plug-in never reaches
// into the tree it came from, and two trees of one commit build the same
// files. Header only, so that each loader (linked into plug-ins and
// programs alike) asks about its own file and needs no library of ours.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace Sys::Os {

namespace detail {

inline bool readable(const std::string& path) {
    return ::access(path.c_str(), R_OK) == 0;
}

}  // namespace detail

// name: the module's file name; builtAt: its path relative to the build
// tree's top. When none is found the path beside is returned, for the
// error that its load gives.
inline std::string moduleFile(const void* anchor, const char* name, const char* builtAt) {
    Dl_info info{};
    link_map* map = nullptr;
    std::string own;
    bool program = false;
    if (dladdr1(anchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) && map) {
        // The main program's entry has no name; dladdr would give its argv[0].
        program = !map->l_name || !map->l_name[0];
        if (program) {
            char exe[PATH_MAX];
            const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
            if (n > 0) own.assign(exe, std::size_t(n));
        } else if (info.dli_fname) {
            own = info.dli_fname;
        }
    }
    std::size_t slash = own.rfind('/');
    if (slash == std::string::npos) return name;
    std::string folder = own.substr(0, slash);
    if (folder.empty() || folder[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) folder = std::string(cwd) + "/" + folder;
    }
    const std::string beside = folder + "/" + name;
    if (detail::readable(beside)) return beside;
    if (program) {
        const std::string installed = folder + "/../lib/mvsuite/" + name;
        if (detail::readable(installed)) return installed;
    }
    // The nearest build tree above, if any; only its own module.
    for (std::string up = folder; !up.empty(); up.resize(slash)) {
        if (detail::readable(up + "/CMakeCache.txt")) {
            const std::string built = up + "/" + builtAt;
            if (detail::readable(built)) return built;
            break;
        }
        slash = up.rfind('/');
        if (slash == std::string::npos) break;
    }
    return beside;
}

}  // namespace Sys::Os
