/*
 * Wraps the POSIX calls for descriptors, paths, folder listings and memory mappings, with small
 * owning types that release what they hold. Callers take an Fd from open and pass its raw number
 * to readAt, writeAll and the other descriptor calls, which leave it open. Reads and writes cut
 * short by a signal are tried again, and partial transfers are continued, so callers need no loops
 * of their own. copyFile and Mapping::copyOf are built on these same pieces.
 */
#include "sys/os/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace Sys::Os {

namespace {
void fill(const struct ::stat& st, FileStat& out) {
    out.isFolder = S_ISDIR(st.st_mode);
    out.isRegular = S_ISREG(st.st_mode);
    out.size = out.isFolder ? 0 : static_cast<std::uint64_t>(st.st_size);
    // Seconds and the nanosecond remainder become one number: 2 s and 5 ns give 2000000005. The
    // cast comes first so that the product is computed in 64 bits.
    out.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
}
}  // namespace

bool stat(const std::string& path, FileStat& out) {
    struct ::stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    fill(st, out);
    return true;
}

bool lstat(const std::string& path, FileStat& out, bool& isLink) {
    struct ::stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
    // For a link, fill then leaves isFolder and isRegular false, and size is the length of the
    // target text.
    isLink = S_ISLNK(st.st_mode);
    fill(st, out);
    return true;
}

Fd& Fd::operator=(Fd&& o) noexcept {
    // release empties o before reset closes the descriptor held here, so the number has one owner
    // at a time.
    if (this != &o) reset(o.release());
    return *this;
}

void Fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

std::string reasonText(int err) {
    switch (err) {
    case ENOENT: return "No such file";
    case EACCES:
    case EPERM: return "Permission denied";
    case EISDIR: return "Is a directory";
    case ENOSPC: return "No space left on device";
    default: return std::strerror(err);
    }
}

Fd open(const std::string& path, Access access, Create create) {
    if (path.empty()) {
        errno = ENOENT;
        return Fd();
    }
    // Non-blocking so that a FIFO without a writer cannot hang the open.
    int flags = O_CLOEXEC | O_NONBLOCK;
    flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    if (create == Create::IfMissing) flags |= O_CREAT;
    // O_EXCL makes an existing name fail with EEXIST, in one step with the creation.
    if (create == Create::OnlyNew) flags |= O_CREAT | O_EXCL;
    int fd;
    do fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fd();
    // Owned from here on, so the early returns below close the descriptor.
    Fd owned(fd);
    struct ::stat st;
    if (::fstat(fd, &st) != 0) return Fd();
    // The system lets a folder be opened for reading, so the kind is checked on the open
    // descriptor and reported as EISDIR.
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return Fd();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return owned;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take only part of the data; the rest goes out in the next round.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Uses pread, so the descriptor's own position does not move. A result below size means the file
// ended there; an error gives -1 even when some bytes had already arrived.
std::int64_t readAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    char* p = static_cast<char*>(data);
    while (done < size) {
        const ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool fileSize(int fd, std::uint64_t& size) {
    struct ::stat st;
    if (::fstat(fd, &st) != 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool truncate(int fd, std::uint64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool seek(int fd, std::uint64_t offset) {
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

int duplicate(int fd) {
    // Picks the lowest free number. The duplicate shares the file position with the original, so a
    // seek on one moves both.
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool makeFolder(const std::string& path) {
    return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

bool rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool removeFolder(const std::string& path) {
    return ::rmdir(path.c_str()) == 0;
}

bool copyFile(const std::string& source, const std::string& target) {
    Fd in = open(source, Access::Read, Create::No);
    if (!in) return false;
    Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out) return false;
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        if (!writeAll(out.get(), buf.data(), static_cast<std::size_t>(n))) return false;
    }
    // close can still report a failed write, so its result decides success. release gives up
    // ownership first, or the destructor would close the same number again.
    return ::close(out.release()) == 0;
}

std::string currentFolder() {
    std::vector<char> buf(PATH_MAX);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        // ERANGE only means that the buffer is too small; for other errors, such as a deleted
        // current folder, the root stands in.
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// Splits at each slash and keeps a stack of parts: "/a/./b//../c" pushes a and b, drops b at "..",
// then pushes c, giving "/a/c". The text alone decides, so nothing needs to exist.
std::string absolutePath(const std::string& path) {
    std::string full = !path.empty() && path[0] == '/' ? path : currentFolder() + "/" + path;
    std::vector<std::string> parts;
    std::size_t i = 0;
    // i may equal the size, which yields one last empty part; j + 1 then ends the loop.
    while (i <= full.size()) {
        std::size_t j = full.find('/', i);
        if (j == std::string::npos) j = full.size();
        const std::string part = full.substr(i, j - i);
        if (part == "..") {
            // A ".." at the root has nothing to drop and is ignored, so "/../a" becomes "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

bool readLink(const std::string& path, std::string& target) {
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return false;
        // readlink cuts silently and adds no terminator. A completely filled buffer may therefore
        // hold a cut target, and only a shorter result is accepted.
        if (static_cast<std::size_t>(n) < buf.size()) {
            target.assign(buf.data(), static_cast<std::size_t>(n));
            return true;
        }
        // Buffers double from 256 bytes; the last one tried is 2 MiB.
        if (buf.size() > (1u << 20)) return false;
        buf.resize(buf.size() * 2);
    }
}

Listing::Listing(const std::string& folder) : folder_(folder) {
    if (!folder.empty()) dir_ = ::opendir(folder.c_str());
}

Listing::~Listing() {
    if (dir_) ::closedir(static_cast<DIR*>(dir_));
}

// The folder is closed as soon as the entries run out, so isOpen turns false and further calls
// return false at once.
bool Listing::next(Entry& out) {
    if (!dir_) return false;
    errno = 0;
    const dirent* d = ::readdir(static_cast<DIR*>(dir_));
    if (!d) {
        ::closedir(static_cast<DIR*>(dir_));
        dir_ = nullptr;
        return false;
    }
    out.name = d->d_name;
    out.isFolder = false;
    out.size = 0;
    out.mtimeNs = 0;
    FileStat st;
    // Follows links, so a link to a folder counts as a folder.
    if (stat(folder_ + "/" + out.name, st)) {
        out.isFolder = st.isFolder;
        out.size = st.size;
        out.mtimeNs = st.mtimeNs;
    } else {
        // Reached for a dangling link or an entry that vanished meanwhile; size and time stay 0.
        out.isFolder = d->d_type == DT_DIR;
    }
    return true;
}

Mapping::Mapping(Mapping&& o) noexcept : base_(o.base_), size_(o.size_), mapped_(o.mapped_) {
    o.base_ = nullptr;
    o.size_ = o.mapped_ = 0;
}

Mapping& Mapping::operator=(Mapping&& o) noexcept {
    if (this != &o) {
        // The old mapping goes first, with its full mapped length, before its address is
        // overwritten.
        if (base_) ::munmap(base_, mapped_);
        base_ = o.base_;
        size_ = o.size_;
        mapped_ = o.mapped_;
        o.base_ = nullptr;
        o.size_ = o.mapped_ = 0;
    }
    return *this;
}

Mapping::~Mapping() {
    if (base_) ::munmap(base_, mapped_);
}

Mapping Mapping::map(int fd, std::uint64_t offset, std::size_t length) {
    Mapping m;
    if (length == 0) return m;
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (p == MAP_FAILED) return m;
    m.base_ = p;
    m.size_ = m.mapped_ = length;
    return m;
}

// Reads into anonymous memory and then takes the write permission away. The mapping is empty when
// length is 0, when memory runs out, or when nothing could be read.
Mapping Mapping::copyOf(int fd, std::uint64_t offset, std::size_t length) {
    Mapping m;
    if (length == 0) return m;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return m;
    const std::int64_t n = readAt(fd, p, length, offset);
    if (n <= 0) {
        // Reading nothing sets no errno, so EIO is supplied; a real error is saved because munmap
        // may change errno.
        const int e = n == 0 ? EIO : errno;
        ::munmap(p, length);
        errno = e;
        return m;
    }
    ::mprotect(p, length, PROT_READ);
    m.base_ = p;
    // size_ counts the bytes read, while mapped_ keeps the length that munmap needs. With 8192
    // asked and 5000 read, size() is 5000 and the rest of the memory is zeros.
    m.size_ = static_cast<std::size_t>(n);
    m.mapped_ = length;
    return m;
}

std::size_t allocationGranularity() {
    const long v = ::sysconf(_SC_PAGESIZE);
    return v > 0 ? static_cast<std::size_t>(v) : 4096;
}

}  // namespace Sys::Os
