/*
 * Holds the error texts and path checks the subcommands share. The path checks throw
 * std::runtime_error, which a command catches and prints through errorText with status 1, while
 * usageError prints at once and gives 2.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "mvlib/Text.h"
#include "sys/os/File.h"
#include "tools/vsthost/Render.h"
#include "tools/zvtool/Commands.h"

namespace ZvTool {

std::string errorText(const std::exception& e) {
    std::string s = e.what();
    try {
        // Does nothing when no error is nested; otherwise the inner one is caught below and
        // appended by recursion, giving "outer: middle: inner".
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        s += ": " + errorText(inner);
    } catch (...) {
    }
    return s;
}

std::u16string inputPath(const std::string& path) {
    std::error_code ec;
    const auto abs = std::filesystem::absolute(std::filesystem::path(path), ec);
    return MvLib::fromUtf8(ec ? path : abs.string());
}

std::u16string inputFile(const std::string& path) {
    const std::u16string abs = inputPath(path);
    const std::string native = MvLib::toUtf8(abs);
    // Always throws, so the checks below need no return after it.
    const auto fail = [&](int err) {
        throw std::runtime_error("Cannot open file: " + native + ": " + Sys::Os::reasonText(err));
    };
    struct ::stat st {};
    if (::stat(native.c_str(), &st) != 0) fail(errno);
    // A directory can pass the read test below, so it is refused by its type.
    if (S_ISDIR(st.st_mode)) fail(EISDIR);
    vsthost::refuseUnlessFile(native);
    if (::access(native.c_str(), R_OK) != 0) fail(errno);
    return abs;
}

int usageError(const std::string& what) {
    std::fprintf(stderr, "zvtool: %s\nTry 'zvtool --help'.\n", what.c_str());
    return 2;
}

void checkOutputFolder(const std::string& path) {
    if (path == "-") return;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return;
    // For "/out.wav" the slash is at 0 and substr would give an empty name, so the root is named
    // outright.
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct ::stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error("Folder does not exist: " + folder);
}

}  // namespace ZvTool
