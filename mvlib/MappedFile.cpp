#include "mvlib/MappedFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "mvlib/File.h"
#include "mvlib/Library.h"

namespace MvLib::IO {

std::uint32_t mappingGranularity() {
    static const std::uint32_t g = static_cast<std::uint32_t>(OS::allocationGranularity());
    return g;
}

MappedFile::MappedFile(const FileRange& range) {
    FS::FileHandle h = FS::File::open(range.file, 0);
    map(h.get(), range.offset, range.count);
}

void MappedFile::map(int fd, std::uint64_t offset, std::uint32_t count) {
    std::uint64_t fileSize = 0;
    if (!Sys::Os::fileSize(fd, fileSize)) throw std::runtime_error("Could not create file mapping");
    if (fileSize >> 32) throw std::runtime_error("File too large");
    const std::uint64_t g = mappingGranularity();
    const std::uint64_t delta = offset % g;
    const std::uint64_t aligned = offset - delta;
    // A mapping cannot be empty, nor reach past the end of a file opened for reading.
    if (fileSize == 0 || (count != 0 && aligned + delta + count > fileSize))
        throw std::runtime_error("Could not create file mapping");
    if (count == 0 && offset >= fileSize)
        throw std::runtime_error(std::string("Could not map file: ") + std::strerror(EINVAL));
    const std::uint64_t length = count != 0 ? delta + count : fileSize - aligned;
    Sys::Os::Mapping m = Sys::Os::Mapping::copyOf(fd, aligned, static_cast<std::size_t>(length));
    if (!m) throw std::runtime_error(std::string("Could not map file: ") + std::strerror(errno));
    // The file may have shrunk since its size was asked: a whole-file view
    // ends where the file now ends; a range must be there in full.
    if (m.size() < length && (count != 0 || m.size() <= delta))
        throw std::runtime_error(std::string("Could not map file: ") + std::strerror(EIO));
    view_ = std::move(m);
    data_ = view_.data() + delta;
    size_ = static_cast<std::uint32_t>(view_.size() - delta);
}

}  // namespace MvLib::IO
