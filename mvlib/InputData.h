#pragma once
// Named read-only blocks of bytes that readers take as a whole: text in
// memory, a file, or a resource compiled into the plug-in.
#include <cstdint>
#include <string>
#include <string_view>

#include "mvlib/File.h"
#include "mvlib/FileInfo.h"
#include "mvlib/MappedFile.h"
#include "mvlib/RefCounted.h"

namespace MvLib {

// The base never owns the bytes; it frees only its name.
class InputData : public _RefCounted<int, int> {
  public:
    InputData(std::u16string_view name, const void* data, std::uint32_t size)
        : name_(name), data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
    explicit InputData(std::u16string_view name) : name_(name) {}
    // Wide text of count units: 2 bytes each.
    InputData(std::u16string_view name, const char16_t* text, std::uint32_t count)
        : InputData(name, static_cast<const void*>(text), count * 2) {}

    const std::u16string& name() const { return name_; }
    const std::uint8_t* data() const { return data_; }
    std::uint32_t size() const { return size_; }

  protected:
    void setBlock(const void* data, std::uint32_t size) {
        data_ = static_cast<const std::uint8_t*>(data);
        size_ = size;
    }

  private:
    std::u16string name_;
    const std::uint8_t* data_ = nullptr;
    std::uint32_t size_ = 0;
};

// Wide text that the caller keeps alive and unchanged; 2 bytes per unit.
class StringInputData : public InputData {
  public:
    StringInputData(std::u16string_view name, const char16_t* text, std::uint32_t count)
        : InputData(name, text, count) {}
    StringInputData(std::u16string_view name, const char16_t* text)
        : StringInputData(name, text,
                          text ? static_cast<std::uint32_t>(std::char_traits<char16_t>::length(text)) : 0) {}
    StringInputData(std::u16string_view name, const std::u16string& text)
        : StringInputData(name, text.data(), static_cast<std::uint32_t>(text.size())) {}
    // The data only points at the text: a temporary would be gone before the read.
    StringInputData(std::u16string_view name, std::u16string&& text) = delete;
};

// A whole file. Named after the path with links resolved. Throws what
// FS::File::open and IO::MappedFile::map throw.
class MemMappedInputData : public InputData {
  public:
    explicit MemMappedInputData(const FS::FileInfo& file);
    const IO::MappedFile& mapping() const { return file_; }

  private:
    IO::MappedFile file_;
};

// A numeric resource id or a resource name.
class ResourceName {
  public:
    ResourceName(int id) : id_(id) {}
    ResourceName(const char16_t* name) : id_(-1), name_(name ? name : u"") {}
    ResourceName(std::u16string name) : id_(-1), name_(std::move(name)) {}
    bool isId() const { return id_ >= 0; }
    int id() const { return id_; }
    const std::u16string& name() const { return name_; }
    // Decimal digits of an id, or the name.
    std::u16string text() const;

  private:
    int id_;
    std::u16string name_;
};

// A "DATA" resource compiled into the plug-in; the bytes live as long as the
// program. Throws std::runtime_error "No such resource: " + the identifier.
class ResourceInputData : public InputData {
  public:
    explicit ResourceInputData(const ResourceName& id);
};

// Read, seek and stat over a block, with the result codes of a stream
// interface: 0 done, 1 done in part or refused.
class RawDataIStream {
  public:
    static constexpr std::int32_t kOk = 0;
    static constexpr std::int32_t kFalse = 1;
    static constexpr std::int32_t kInvalidFunction = static_cast<std::int32_t>(0x80030001u);
    enum Origin { FromStart = 0, FromCurrent = 1, FromEnd = 2 };
    struct Stat {
        std::uint64_t size = 0;
    };

    // Keeps the source alive for the stream's life.
    explicit RawDataIStream(InputData* source);
    // The caller keeps the source or bytes alive.
    explicit RawDataIStream(const InputData& source);
    RawDataIStream(const void* data, std::uint64_t size);
    ~RawDataIStream();
    RawDataIStream(const RawDataIStream&) = delete;
    RawDataIStream& operator=(const RawDataIStream&) = delete;

    std::int32_t read(void* buffer, std::uint32_t count, std::uint32_t* done);
    std::int32_t seek(std::int64_t move, int origin, std::uint64_t* newPosition);
    std::int32_t revert() {
        position_ = 0;
        return kOk;
    }
    std::int32_t stat(Stat* out) const;
    std::int64_t position() const { return position_; }

  private:
    std::uint64_t size_;
    std::int64_t position_ = 0;
    const std::uint8_t* data_;
    InputData* owner_ = nullptr;
};

}  // namespace MvLib
