#pragma once
// Buffered writing of binary files, and RIFF-style chunks around what is
// written: 4-byte id, 32-bit little-endian size patched at the end, one pad
// byte to an even file offset.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "mvlib/File.h"
#include "mvlib/FileInfo.h"

namespace MvLib::IO {

// A failure of the writer: "Could not write to file", then the file when
// the writer knows it, and the system's reason ("No space left on device").
class WriteError : public std::exception {
  public:
    explicit WriteError(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    std::string text_;
};

class FileWriter {
  public:
    static constexpr std::uint32_t kBufferSize = 2048;

    // Opens for writing (mode 1: created with its folders, never truncated).
    explicit FileWriter(const FS::FileInfo& file);
    // The same, with failures naming shownAs: the target of a temporary
    // written in its place.
    FileWriter(const FS::FileInfo& file, std::u16string shownAs);
    explicit FileWriter(FS::FileHandle handle);
    // Flushes, then closes (also when the flush fails). A failed flush
    // throws unless another exception is already on its way.
    ~FileWriter() noexcept(false);
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Throw WriteError "Could not write to file: PATH: reason".
    void write(const void* data, std::size_t count);
    void writeRaw(const void* data, std::size_t count);
    void flush();
    // WriteError "Could not seek".
    void seek(std::uint64_t offset);
    void patch32(std::uint64_t offset, std::uint32_t value);
    void writeDirect(const void* data, std::size_t count);

    void writeU8(std::uint8_t v) { write(&v, 1); }
    void writeU16(std::uint16_t v) {
        const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
        write(b, 2);
    }
    void writeU32(std::uint32_t v) {
        const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                   std::uint8_t(v >> 24)};
        write(b, 4);
    }
    void writeU64(std::uint64_t v) {
        writeU32(static_cast<std::uint32_t>(v));
        writeU32(static_cast<std::uint32_t>(v >> 32));
    }
    void writeF32(float v) {
        std::uint32_t b;
        std::memcpy(&b, &v, 4);
        writeU32(b);
    }
    // The four characters as they stand ("RIFF" gives R, I, F, F).
    void writeId(const char (&id)[5]) { write(id, 4); }

    // The logical write position: bytes handed to the file plus those buffered.
    std::uint64_t tell() const { return position_ + fill_; }
    std::uint32_t buffered() const { return fill_; }
    int handle() const { return handle_.get(); }

  private:
    std::uint8_t buffer_[kBufferSize];
    FS::FileHandle handle_;
    std::u16string path_;  // empty when made from a handle
    int uncaught_ = std::uncaught_exceptions();
    std::uint32_t fill_ = 0;
    std::uint64_t position_ = 0;
};

using BufferedWriter = FileWriter;

class ChunkWriter {
  public:
    ChunkWriter(FileWriter& writer, std::uint32_t id);
    ChunkWriter(FileWriter& writer, const char (&id)[5]);
    // Patches the size and pads; the writer's failure throws from here unless
    // another exception is already on its way (a second one would end the
    // program).
    ~ChunkWriter() noexcept(false);
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;
    std::uint32_t id() const { return id_; }

  private:
    FileWriter& writer_;
    std::uint64_t sizeOffset_;
    std::uint32_t id_;
    int uncaught_ = std::uncaught_exceptions();
};

// The same chunk layout written straight to a C stream: the size is patched
// by seeking back once the chunk ends, so the stream must be seekable.
class StdioChunkWriter {
  public:
    StdioChunkWriter(std::FILE* stream, std::uint32_t id);
    StdioChunkWriter(std::FILE* stream, const char (&id)[5]);
    // Throws WriteError "Could not write to file" unless another exception is
    // already on its way.
    ~StdioChunkWriter() noexcept(false);
    StdioChunkWriter(const StdioChunkWriter&) = delete;
    StdioChunkWriter& operator=(const StdioChunkWriter&) = delete;
    std::uint32_t id() const { return id_; }

  private:
    std::FILE* stream_;
    long sizeOffset_ = 0;
    std::uint32_t id_;
    int uncaught_ = std::uncaught_exceptions();
};

}  // namespace MvLib::IO
