/*
 * Opens files by mode and manages temporary files that are either renamed into place or removed.
 * File::open turns a failed call into an exception built from errno, so that value has to survive
 * until the message is made. A TempFile reserves a fresh name on disk, and toDelete_ records which
 * file it still has to remove: create sets it, keepAs and deleteNow clear it, and the destructor
 * acts on whatever is left.
 */
#include "mvlib/File.h"

#include <cerrno>
#include <stdexcept>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "sys/os/System.h"

namespace MvLib::FS {

FileHandle File::open(const FileInfo& file, int mode) {
    using namespace Sys::Os;
    if (mode < 0 || mode > 2) return FileHandle();
    // The reason is the system's, as the errno of the failed call gives it.
    const auto fail = [&]() -> FileHandle {
        // Read before anything else, because building the message could change errno.
        const int err = errno;
        throw std::runtime_error("Cannot open file: " + toUtf8(file.path) +
                                 (err ? ": " + Sys::Os::reasonText(err) : std::string()));
    };
    const auto n = toNative(file.path);
    // With errno cleared, a path that has no native form is reported without a reason.
    errno = 0;
    if (!n) return fail();
    if (mode == 0) {
        FileHandle h = Sys::Os::open(*n, Access::Read, Create::No);
        return h ? std::move(h) : fail();
    }
    const Access access = mode == 1 ? Access::Write : Access::ReadWrite;
    if (!isFile(file.path)) {
        const std::u16string_view parent = parentOf(file.path);
        if (parent.size() != file.path.size()) {
            try {
                createDirectories(parent);
            } catch (const std::runtime_error&) {
                // A file where a folder should be.
                if (errno == EEXIST || errno == 0) errno = ENOTDIR;
                return fail();
            }
        }
    }
    FileHandle h = Sys::Os::open(*n, access, Create::IfMissing);
    return h ? std::move(h) : fail();
}

File::CStream File::openCStream(int fd) {
    const int dup = fd >= 0 ? Sys::Os::duplicate(fd) : -1;
    if (dup < 0) throw std::runtime_error("Could not duplicate handle");
    std::FILE* f = ::fdopen(dup, "wb");
    if (!f) {
        // fdopen did not take the descriptor over, so this closes the duplicate as the exception
        // leaves.
        Sys::Os::Fd closer(dup);
        throw std::runtime_error("Could not open C file stream");
    }
    return CStream(f);
}

TempFile::TempFile(std::u16string_view name) {
    create(name);
}

TempFile::~TempFile() {
    try {
        deleteNow();
    } catch (...) {
    }
}

void TempFile::create(std::u16string_view name) {
    std::u16string path =
        isRelative(name) ? fromNative(Sys::Os::tempFolder()) + std::u16string(name) : std::u16string(name);
    sanitizePath(path);
    const auto fail = [&](const std::u16string& tried) {
        throw std::runtime_error("Could not create temp file: " + toUtf8(tried));
    };
    const std::size_t slash = path.rfind(u'/');
    if (slash != path.npos && slash > 0) {
        try {
            createDirectories(std::u16string_view(path).substr(0, slash));
        } catch (const std::runtime_error&) {
            fail(path);
        }
    }
    const std::size_t dot = path.rfind(u'.');
    std::u16string base = path, ext;
    // A dot counts only in the last path part: "/a.b/c" has no extension, while "/t/x.wav" is
    // split so that the number lands before ".wav".
    if (dot != path.npos && (slash == path.npos || dot > slash)) {
        base = path.substr(0, dot);
        ext = path.substr(dot);
    }
    std::int64_t n = Sys::Os::unixTime();
    for (;;) {
        const std::u16string tried = base + fromUtf8(std::to_string(n)) + ext;
        const auto native = toNative(tried);
        if (!native) fail(tried);
        Sys::Os::Fd fd = Sys::Os::open(*native, Sys::Os::Access::ReadWrite, Sys::Os::Create::OnlyNew);
        if (fd) {
            info_ = FileInfo(tried, 0, 0);
            info_.time = 0;
            info_.size = 0;
            toDelete_ = tried;
            return;
        }
        if (errno != EEXIST) fail(tried);
        const std::int64_t now = Sys::Os::unixTime();
        // n always grows, so no name is tried twice: from 100 the next is 101 within the same
        // second, or 105 if the clock says so.
        n = now > n ? now : n + 1;
    }
}

void TempFile::keepAs(std::u16string_view target) {
    const auto from = toNative(toDelete_);
    const auto to = toNative(target);
    // On failure toDelete_ keeps its value, so the temporary file is still removed later.
    if (toDelete_.empty() || !from || !to || !Sys::Os::rename(*from, *to))
        throw std::runtime_error("Could not create file: " + toUtf8(target));
    toDelete_.clear();
}

void TempFile::deleteNow() {
    if (toDelete_.empty()) return;
    if (const auto n = toNative(toDelete_)) Sys::Os::removeFile(*n);
    toDelete_.clear();
}

}  // namespace MvLib::FS
