/*
 * Collects small writes in a 2048-byte buffer and sends larger blocks straight to the descriptor;
 * position_ counts bytes handed over, fill_ those waiting. Chunk writers put down an id and a zero
 * size, then patch the size when they are destroyed. Nested chunks must therefore end inner first,
 * and all of them before their writer or stream goes away. Failures surface as WriteError, even
 * from destructors.
 */
#include "mvlib/FileWriter.h"

#include <unistd.h>

#include <cerrno>

#include "mvlib/ByteReader.h"
#include "mvlib/Text.h"

namespace MvLib::IO {

FileWriter::FileWriter(const FS::FileInfo& file) : handle_(FS::File::open(file, 1)), path_(file.path) {}

FileWriter::FileWriter(const FS::FileInfo& file, std::u16string shownAs)
    : handle_(FS::File::open(file, 1)), path_(std::move(shownAs)) {}

FileWriter::FileWriter(FS::FileHandle handle) : handle_(std::move(handle)) {}

FileWriter::~FileWriter() noexcept(false) {
    try {
        flush();
    } catch (...) {
        // Compared with the count at construction, not with 0, so a writer made while another
        // exception unwinds can still report its own failure.
        if (std::uncaught_exceptions() > uncaught_) return;
        throw;
    }
}

void FileWriter::write(const void* data, std::size_t count) {
    // With 2000 bytes waiting, 100 more exceed the 48 left, so the buffer goes out first and the
    // 100 start a new one.
    if (count > kBufferSize - fill_) {
        flush();
        if (count > kBufferSize) {
            writeRaw(data, count);
            return;
        }
    }
    std::memcpy(buffer_ + fill_, data, count);
    fill_ += static_cast<std::uint32_t>(count);
}

void FileWriter::writeRaw(const void* data, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        const ssize_t n = ::write(handle_.get(), p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk rather than
            // retried forever.
            const int err = n < 0 ? errno : ENOSPC;
            throw WriteError("Could not write to file" + (path_.empty() ? std::string() : ": " + toUtf8(path_)) +
                             ": " + Sys::Os::reasonText(err));
        }
        p += n;
        count -= static_cast<std::size_t>(n);
        position_ += static_cast<std::uint64_t>(n);
    }
}

void FileWriter::flush() {
    const std::uint32_t n = fill_;
    // Reset before the write: if writeRaw throws, the destructor does not send the same bytes
    // again.
    fill_ = 0;
    writeRaw(buffer_, n);
}

void FileWriter::seek(std::uint64_t offset) {
    flush();
    if (!Sys::Os::seek(handle_.get(), offset)) throw WriteError("Could not seek");
    position_ = offset;
}

void FileWriter::patch32(std::uint64_t offset, std::uint32_t value) {
    const std::uint8_t b[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                               std::uint8_t(value >> 24)};
    // Bytes still in the buffer are patched in memory; otherwise the writer seeks there and back
    // to the old end, which costs flushes.
    if (offset > position_ && offset + 4 <= position_ + fill_) {
        std::memcpy(buffer_ + (offset - position_), b, 4);
        return;
    }
    const std::uint64_t end = tell();
    seek(offset);
    write(b, 4);
    seek(end);
}

void FileWriter::writeDirect(const void* data, std::size_t count) {
    flush();
    if (count > kBufferSize)
        writeRaw(data, count);
    else
        write(data, count);
}

ChunkWriter::ChunkWriter(FileWriter& writer, std::uint32_t id) : writer_(writer), id_(id) {
    writer_.writeU32(id);
    sizeOffset_ = writer_.tell();
    writer_.writeU32(0);
}

ChunkWriter::ChunkWriter(FileWriter& writer, const char (&id)[5]) : ChunkWriter(writer, chunkId(id)) {}

ChunkWriter::~ChunkWriter() noexcept(false) {
    try {
        const std::uint64_t end = writer_.tell();
        // With the size field at offset 4 and 5 data bytes, end is 13 and the size is 13 - 4 - 4 =
        // 5; the pad byte that follows is not counted.
        writer_.patch32(sizeOffset_, static_cast<std::uint32_t>(end - sizeOffset_ - 4));
        if (end & 1) writer_.writeU8(0);
    } catch (...) {
        if (std::uncaught_exceptions() > uncaught_) return;
        throw;
    }
}

namespace {
bool putU32(std::FILE* f, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return std::fwrite(b, 1, 4, f) == 4;
}
}  // namespace

StdioChunkWriter::StdioChunkWriter(std::FILE* stream, std::uint32_t id) : stream_(stream), id_(id) {
    if (!putU32(stream_, id)) throw WriteError("Could not write to file");
    sizeOffset_ = std::ftell(stream_);
    if (sizeOffset_ < 0 || !putU32(stream_, 0)) throw WriteError("Could not write to file");
}

StdioChunkWriter::StdioChunkWriter(std::FILE* stream, const char (&id)[5]) : StdioChunkWriter(stream, chunkId(id)) {}

StdioChunkWriter::~StdioChunkWriter() noexcept(false) {
    bool ok = std::fflush(stream_) == 0;
    const long end = ok ? std::ftell(stream_) : -1;
    // Each step runs only if the one before worked. The return to end must precede the pad byte,
    // which would otherwise land just after the size field.
    ok = end >= 0 && std::fseek(stream_, sizeOffset_, SEEK_SET) == 0 &&
         putU32(stream_, static_cast<std::uint32_t>(end - sizeOffset_ - 4)) && std::fseek(stream_, end, SEEK_SET) == 0 &&
         ((end & 1) == 0 || std::fputc(0, stream_) != EOF);
    if (!ok && std::uncaught_exceptions() <= uncaught_) throw WriteError("Could not write to file");
}

}  // namespace MvLib::IO
