#include "sys/os/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "sys/os/File.h"

namespace Sys::Os {

namespace {

// The end of a chain of links, as an absolute path; the path itself when
// something in the chain is missing (the last link then names the file to make).
std::string followLinks(std::string path) {
    for (int step = 0; step < 40; ++step) {
        struct ::stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string to;
        if (!readLink(path, to)) return path;
        if (to.empty() || to[0] != '/') {
            const std::size_t slash = path.rfind('/');
            to = path.substr(0, slash + 1) + to;
        }
        path = absolutePath(to);
    }
    return path;
}

}  // namespace

FileReplacement::FileReplacement(const std::string& given,
                                 const std::function<void(const std::string&)>& naming) {
    target_ = followLinks(absolutePath(given));
    struct ::stat st;
    if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        path_ = target_;
        return;
    }
    // Told now, in the system's words: a rename over a folder would fail only
    // after the whole output was written beside it.
    if (::stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw std::runtime_error("Could not create file: " + target_ + ": " + reasonText(EISDIR));
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == 0 ? "/" : target_.substr(0, slash);
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error("Folder does not exist: " + folder);
    // A hidden name beside the target, unique by the process and a counter.
    for (unsigned n = 0;; ++n) {
        path_ = folder + (folder == "/" ? "" : "/") + "." + target_.substr(slash + 1) + "." +
                std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
        if (naming) naming(path_);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        if (errno != EEXIST || n > 1000) {
            // The output is what the user named, not the hidden file beside it.
            const int err = errno;
            path_ = target_;  // nothing to remove
            committed_ = true;
            throw std::runtime_error("Could not create file: " + target_ + ": " + reasonText(err));
        }
    }
}

FileReplacement::~FileReplacement() {
    if (!committed_ && !direct()) ::unlink(path_.c_str());
}

void FileReplacement::commit() {
    if (direct()) {
        committed_ = true;
        return;
    }
    struct ::stat st;
    if (::stat(target_.c_str(), &st) == 0) ::chmod(path_.c_str(), st.st_mode & 07777);
    if (::rename(path_.c_str(), target_.c_str()) != 0)
        throw std::runtime_error("Could not create file: " + target_ + ": " + reasonText(errno));
    committed_ = true;
}

}  // namespace Sys::Os
