#include "mvlib/MappedFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "mvlib/File.h"
#include "mvlib/Library.h"
#include "mvlib/Text.h"

namespace MvLib::IO {

std::uint32_t mappingGranularity() {
    static const std::uint32_t g = static_cast<std::uint32_t>(OS::allocationGranularity());
    return g;
}

MappedFile::MappedFile(const FileRange& range) {
    FS::FileHandle h = FS::File::open(range.file, 0);
    try {
        map(h.get(), range.offset, range.count);
    } catch (const std::runtime_error& e) {
        // The same reason, with the file it is about.
        const std::string what = e.what(), head = "Could not map file";
        const std::string why = what.rfind(head + ": ", 0) == 0 ? what.substr(head.size() + 2) : what;
        throw std::runtime_error(head + ": " + MvLib::toUtf8(range.file.path) + ": " + why);
    }
}

void MappedFile::map(int fd, std::uint64_t offset, std::uint32_t count) {
    const auto fail = [](const std::string& why) { throw std::runtime_error("Could not map file: " + why); };
    struct ::stat raw;
    if (::fstat(fd, &raw) != 0) fail(Sys::Os::reasonText(errno));
    // A FIFO or a device has no size to map: its bytes are not there to view.
    if (!S_ISREG(raw.st_mode)) fail(S_ISDIR(raw.st_mode) ? "Is a directory" : "Not a regular file");
    std::uint64_t fileSize = 0;
    if (!Sys::Os::fileSize(fd, fileSize)) fail(Sys::Os::reasonText(errno));
    if (fileSize >> 32) throw std::runtime_error("File too large");
    const std::uint64_t g = mappingGranularity();
    const std::uint64_t delta = offset % g;
    const std::uint64_t aligned = offset - delta;
    // A mapping cannot be empty, nor reach past the end of a file opened for reading.
    if (fileSize == 0) fail("Empty file");
    if (count != 0 && aligned + delta + count > fileSize) fail("Range past the end of the file");
    if (count == 0 && offset >= fileSize) fail(std::strerror(EINVAL));
    const std::uint64_t length = count != 0 ? delta + count : fileSize - aligned;
    Sys::Os::Mapping m = Sys::Os::Mapping::copyOf(fd, aligned, static_cast<std::size_t>(length));
    if (!m) fail(std::strerror(errno));
    // The file may have shrunk since its size was asked: a whole-file view
    // ends where the file now ends; a range must be there in full.
    if (m.size() < length && (count != 0 || m.size() <= delta)) fail(std::strerror(EIO));
    view_ = std::move(m);
    data_ = view_.data() + delta;
    size_ = static_cast<std::uint32_t>(view_.size() - delta);
}

}  // namespace MvLib::IO
