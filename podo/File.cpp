#include "podo/File.h"

#include <cerrno>
#include <cstring>

#include "sys/os/File.h"
#include "sys/os/FileAttributes.h"

namespace {

constexpr std::size_t kMaxPath = 260;

bool isSep(char c) {
    return c == '/' || c == '\\';
}

bool hasDrive(const char* p) {
    return p && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':';
}

}  // namespace

std::string podoOsPath(const char* path) {
    if (!path || hasDrive(path)) return {};
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

const char* podoFileErrorText(int32_t code) {
    switch (code) {
        case kPodoFileOk:
            return "";
        case kPodoFileUnknown:
            return "unknown error.";
        case kPodoFileNoMemory:
            return "memory can't be allocated.";
        case kPodoFileNoAccess:
            return "file can't be accessed.";
        case kPodoFileBadFormat:
            return "file format doesn't matched.";
        case kPodoFileBadVersion:
            return "file version doesn't matched.";
        case kPodoFileBadData:
            return "file has invalid data.";
        case kPodoFileUnsupported:
            return "file has unsupported features.";
        default:
            return "file can't be accessed.";
    }
}

podoFile::podoFile(podoStr& path, uint32_t mode) {
    result_ = podoFileOpen(path, mode, false);
}

podoFile::podoFile(podoStr* path, uint32_t mode, bool stream) : stream_(stream), mode_(mode) {
    if (path) result_ = podoFileOpen(*path, mode, stream);
}

podoFile::~podoFile() {
    if (isOpen()) close(false);
}

int32_t podoFile::podoFileOpen(podoStr& path, uint32_t mode, bool stream) {
    if (isOpen()) return result_ = kPodoFileNoAccess;
    result_ = 0;
    const std::string os = podoOsPath(path.c_str());
    const bool rd = mode & kPodoFileRead, wr = mode & kPodoFileWrite, create = wr && (mode & kPodoFileCreate);
    if (create) {
        podoStr drive, folder;
        path.splitPath(&drive, &folder, nullptr, nullptr);
        podoStr dir;
        dir.makePath(&drive, &folder, nullptr, nullptr);
        dir.removeTrailingSeparator();
        podoMakeDirectory(dir);
    }
    mode_ = mode;
    stream_ = stream;
    const Sys::Os::Access access = rd && wr ? Sys::Os::Access::ReadWrite
                                   : wr     ? Sys::Os::Access::Write
                                            : Sys::Os::Access::Read;
    // Appending ("a") makes a missing file; reading never does.
    const bool appending = stream && wr && !create && !rd;
    Sys::Os::Fd fd =
        Sys::Os::open(os, access, create || appending ? Sys::Os::Create::IfMissing : Sys::Os::Create::No);
    bool ok = static_cast<bool>(fd);
    if (ok && create) ok = Sys::Os::truncate(fd.get(), 0);
    if (ok && create && (mode & kPodoFileReadOnly)) Sys::Os::makeReadOnly(os);
    if (ok && stream) {
        const char* cmode = create ? "wb" : rd && wr ? "r+b" : wr ? "ab" : "rb";
        file_ = fdopen(fd.get(), cmode);
        if (file_)
            fd.release();
        else
            ok = false;
    } else if (ok) {
        fd_ = fd.release();
    }
    if (!ok) {
        if (stream) return result_ = kPodoFileNoMemory;
        return result_ = rd ? kPodoFileUnknown : kPodoFileNoMemory;
    }
    path_.set(path.c_str());
    position_ = 0;
    if (appending) {
        std::fseek(file_, 0, SEEK_END);
        position_ = static_cast<uint64_t>(ftello(file_));
    } else if (!stream) {
        Sys::Os::seek(fd_, 0);
    }
    return result_;
}

bool podoFile::isOpen() const {
    return file_ != nullptr || fd_ >= 0;
}

void* podoFile::handle() {
    if (file_) return file_;
    return fd_ >= 0 ? &fd_ : nullptr;
}

podoStr& podoFile::path() {
    return path_;
}

uint32_t podoFile::mode() const {
    return mode_;
}

bool podoFile::ready(bool needRead, bool needWrite, int32_t wrongMode) {
    if (!isOpen()) {
        result_ = kPodoFileNoMemory;
        return false;
    }
    if ((needRead && !(mode_ & kPodoFileRead)) || (needWrite && !(mode_ & kPodoFileWrite))) {
        result_ = wrongMode;
        return false;
    }
    return true;
}

int32_t podoFile::close(bool hardFlush) {
    if (!isOpen()) return result_ = kPodoFileNoMemory;
    if (mode_ & kPodoFileWrite) flush(hardFlush);
    buffer_.reset();
    bufferCapacity_ = bufferUsed_ = 0;
    if (file_) std::fclose(file_);
    if (fd_ >= 0) Sys::Os::Fd closer(fd_);
    file_ = nullptr;
    fd_ = -1;
    path_.setEmpty();
    return result_;
}

uint64_t podoFile::size() {
    if (!isOpen()) {
        result_ = kPodoFileNoMemory;
        return 0;
    }
    uint64_t n = 0;
    if (!Sys::Os::fileSize(file_ ? fileno(file_) : fd_, n)) return 0;
    return n;
}

uint64_t podoFile::seek(int64_t offset, int32_t origin) {
    if (!ready(false, false, 0)) return 0;
    if (origin == 0 && offset >= 0 && static_cast<uint64_t>(offset) == position_) return position_;
    flushBuffer();
    if (file_) {
        const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
        if (fseeko(file_, static_cast<off_t>(offset), whence) == 0)
            position_ = static_cast<uint64_t>(ftello(file_));
        return position_;
    }
    int64_t base = 0;
    if (origin == 1) base = static_cast<int64_t>(position_);
    if (origin == 2) base = static_cast<int64_t>(size());
    const int64_t target = base + offset;
    if (target >= 0 && Sys::Os::seek(fd_, static_cast<uint64_t>(target)))
        position_ = static_cast<uint64_t>(target);
    return position_;
}

uint64_t podoFile::rewind() {
    return seek(0, 0);
}

uint64_t podoFile::position() {
    if (!ready(false, false, 0)) return 0;
    if (file_) {
        const off_t at = ftello(file_);
        if (at >= 0) position_ = static_cast<uint64_t>(at);
    }
    return position_;
}

uint32_t podoFile::read(void* buffer, uint32_t size, uint32_t count) {
    if (!ready(true, false, kPodoFileBadFormat)) return 0;
    const uint64_t n = static_cast<uint64_t>(size) * count;
    if (!buffer || n == 0) return 0;
    if (n > UINT32_MAX) {
        result_ = kPodoFileUnknown;
        return 0;
    }
    if (file_) {
        const std::size_t items = std::fread(buffer, size, count, file_);
        position_ += static_cast<uint64_t>(items) * size;
        return static_cast<uint32_t>(items);
    }
    flushBuffer();
    const int64_t got = Sys::Os::readAt(fd_, buffer, static_cast<std::size_t>(n), position_);
    if (got < 0) {
        result_ = errno;
        return 0;
    }
    position_ += static_cast<uint64_t>(got);
    Sys::Os::seek(fd_, position_);
    return static_cast<uint32_t>(got);
}

uint32_t podoFile::writeDirect(const void* data, uint32_t size, uint32_t count) {
    if (!ready(false, true, kPodoFileBadFormat)) return 0;
    const uint64_t n = static_cast<uint64_t>(size) * count;
    if (!data || n == 0) return 0;
    if (n > UINT32_MAX) {
        result_ = kPodoFileUnknown;
        return 0;
    }
    if (file_) {
        const std::size_t items = std::fwrite(data, size, count, file_);
        position_ += static_cast<uint64_t>(items) * size;
        return static_cast<uint32_t>(items);
    }
    if (!Sys::Os::seek(fd_, position_) || !Sys::Os::writeAll(fd_, data, static_cast<std::size_t>(n))) {
        result_ = errno ? errno : kPodoFileUnknown;
        return 0;
    }
    position_ += n;
    return static_cast<uint32_t>(n);
}

uint32_t podoFile::write(const void* data, uint32_t size, uint32_t count) {
    if (!ready(false, true, kPodoFileBadFormat)) return 0;
    if (!buffer_) return writeDirect(data, size, count);
    const uint64_t n = static_cast<uint64_t>(size) * count;
    if (!data || n == 0) return 0;
    if (n > UINT32_MAX) {
        result_ = kPodoFileUnknown;
        return 0;
    }
    if (bufferUsed_ + n > bufferCapacity_) flushBuffer();
    if (n > bufferCapacity_) return writeDirect(data, 1, static_cast<uint32_t>(n));
    std::memcpy(buffer_.get() + bufferUsed_, data, static_cast<std::size_t>(n));
    bufferUsed_ += static_cast<uint32_t>(n);
    position_ += n;
    return static_cast<uint32_t>(n);
}

int32_t podoFile::flushBuffer() {
    if (bufferUsed_ > 0 && buffer_) {
        const uint32_t n = bufferUsed_;
        bufferUsed_ = 0;
        position_ -= n;
        writeDirect(buffer_.get(), 1, n);
    }
    return result_;
}

uint32_t podoFile::print(const char* format, ...) {
    if (!ready(false, true, kPodoFileBadFormat)) return 0;
    char text[1024];
    va_list args;
    va_start(args, format);
    podoVFormatC(text, sizeof text, format, args);
    va_end(args);
    return write(text, 1, static_cast<uint32_t>(std::strlen(text)));
}

uint32_t podoFile::printWide(const char16_t* format, ...) {
    if (!ready(false, true, kPodoFileBadFormat)) return 0;
    char16_t text[1024];
    va_list args;
    va_start(args, format);
    const std::size_t n = podoVFormatWide(text, 1024, format, args);
    va_end(args);
    unsigned char bytes[2048];
    for (std::size_t i = 0; i < n; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    return write(bytes, 1, static_cast<uint32_t>(2 * n));
}

bool podoFile::isEnd() {
    if (!isOpen()) {
        result_ = kPodoFileNoMemory;
        return true;
    }
    if (file_) return std::feof(file_) != 0;
    return position_ >= size();
}

int32_t podoFile::flush(bool hard) {
    if (!isOpen()) return result_ = kPodoFileNoMemory;
    if (!(mode_ & kPodoFileWrite)) return result_ = kPodoFileBadFormat;
    flushBuffer();
    if (file_) {
        const int r = std::fflush(file_);
        // The stream commits on flush.
        if (r == 0 && hard) Sys::Os::syncToDisk(fileno(file_));
        return r;
    }
    if (hard && !Sys::Os::syncToDisk(fd_)) result_ = errno;
    return result_;
}

bool podoFile::setBuffer(uint32_t size) {
    flushBuffer();
    buffer_.reset();
    bufferCapacity_ = size;
    bufferUsed_ = 0;
    if (size == 0) return true;
    buffer_.reset(new (std::nothrow) unsigned char[size]);
    if (!buffer_) bufferCapacity_ = 0;
    return buffer_ != nullptr;
}

int32_t podoFile::result() const {
    return result_;
}

int32_t podoFile::setResult(int32_t code) {
    return result_ = code;
}

void podoFile::clearResult() {
    result_ = 0;
}

bool podoMakeDirectory(podoStr& path) {
    std::string p = path.c_str();
    if (p.empty()) return false;
    p.resize(podoUtf8Cut(p.c_str(), kMaxPath));
    std::size_t found = std::string::npos;
    for (std::size_t i = p.size(); i-- > 1;) {
        if (isSep(p[i]) && !isSep(p[i - 1]) && p[i - 1] != ':') {
            found = i;
            break;
        }
    }
    if (found != std::string::npos) {
        podoStr above(p.substr(0, found).c_str());
        podoMakeDirectory(above);
    }
    const std::string os = podoOsPath(p.c_str());
    return !os.empty() && Sys::Os::makeFolder(os);
}

bool podoReplaceFile(podoStr& source, podoStr& destination) {
    if (source.equals(destination)) return true;
    const std::string from = podoOsPath(source.c_str()), to = podoOsPath(destination.c_str());
    return !from.empty() && !to.empty() && Sys::Os::rename(from, to);
}

// ---- The synthesizer's file functions ---------------------------------------

namespace {

bool endsWithNoCase(const std::string& s, const std::string& end) {
    if (end.size() > s.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(s[s.size() - end.size() + i]) != lower(end[i])) return false;
    }
    return true;
}

// The position of the last separator after the first character, or -1.
int lastSeparator(const char* path) {
    if (!path) return -1;
    for (int i = static_cast<int>(std::strlen(path)) - 1; i >= 1; --i)
        if (isSep(path[i])) return i;
    return -1;
}

bool copyOut(const char* from, std::size_t n, char* out, int size) {
    if (!out || size <= 0) return false;
    n = podoUtf8Cut(from, std::min<std::size_t>(n, static_cast<std::size_t>(size - 1)));
    std::memcpy(out, from, n);
    out[n] = 0;
    return true;
}

}  // namespace

folderScan::folderScan(const char* folder, const char* extension)
    : folder_(podoOsPath(folder)), extension_(extension ? extension : "") {
    // The pattern folder + "*" + extension, held to the path limit.
    if (folder_.size() + 1 + extension_.size() > kMaxPath) folder_.clear();
}

folderScan::~folderScan() {
    delete static_cast<Sys::Os::Listing*>(listing_);
}

bool folderScan::next(char* name) {
    if (!name) return false;
    if (!started_) {
        started_ = true;
        if (!folder_.empty()) listing_ = new Sys::Os::Listing(folder_);
    }
    auto* listing = static_cast<Sys::Os::Listing*>(listing_);
    if (!listing || !listing->isOpen()) return false;
    Sys::Os::Listing::Entry e;
    while (listing->next(e)) {
        if (e.isFolder || e.name == "." || e.name == ".." || !endsWithNoCase(e.name, extension_)) continue;
        if (e.name.size() >= kMaxPath) continue;
        std::memcpy(name, e.name.c_str(), e.name.size() + 1);
        return true;
    }
    return false;
}

bool getFolderPart(const char* path, char* out, int size) {
    const int at = lastSeparator(path);
    return at >= 0 && copyOut(path, static_cast<std::size_t>(at + 1), out, size);
}

bool getFileNamePart(const char* path, char* out, int size) {
    const int at = lastSeparator(path);
    return at >= 0 && copyOut(path + at + 1, std::strlen(path + at + 1), out, size);
}

bool getBaseName(const char* path, char* out, int size) {
    const int at = lastSeparator(path);
    if (at < 0) return false;
    const char* name = path + at + 1;
    const char* dot = std::strchr(name, '.');
    return copyOut(name, dot ? static_cast<std::size_t>(dot - name) : std::strlen(name), out, size);
}
