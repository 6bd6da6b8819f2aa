/*
 * Fills in named byte blocks from a mapped file or a compiled-in resource and reads blocks through
 * a stream with a position. A block is a pointer and a 32-bit size, so whatever holds the bytes
 * must outlive its readers. The stream copies that pointer and size when it is made and does not
 * notice a later change of block.
 */
#include "mvlib/InputData.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "resources/ResourceTable.h"

namespace MvLib {

MemMappedInputData::MemMappedInputData(const FS::FileInfo& file) : InputData(FS::resolveShortcut(file.path)) {
    // The base is built before file_, so the block can be set only here, once the mapping exists.
    file_ = IO::MappedFile(IO::FileRange{file, 0, 0});
    setBlock(file_.data(), file_.size());
}

std::u16string ResourceName::text() const {
    return isId() ? format(u"%d", id_) : name_;
}

ResourceInputData::ResourceInputData(const ResourceName& id) : InputData(id.text()) {
    const MvRes::Entry* e =
        id.isId() ? MvRes::find("DATA", id.id()) : MvRes::findAnyCase("DATA", toUtf8(id.name()));
    // Block sizes are 32-bit; a larger entry is refused rather than cut short.
    if (!e || e->size > 0xFFFFFFFFu) throw std::runtime_error("No such resource: " + toUtf8(id.text()));
    setBlock(e->data, static_cast<std::uint32_t>(e->size));
}

// Only this constructor takes a reference, which the destructor gives back. A null source makes an
// empty stream.
RawDataIStream::RawDataIStream(InputData* source)
    : size_(source ? source->size() : 0), data_(source ? source->data() : nullptr), owner_(source) {
    if (owner_) owner_->addRef();
}

RawDataIStream::RawDataIStream(const InputData& source) : size_(source.size()), data_(source.data()) {}

RawDataIStream::RawDataIStream(const void* data, std::uint64_t size)
    : size_(size), data_(static_cast<const std::uint8_t*>(data)) {}

RawDataIStream::~RawDataIStream() {
    if (owner_) owner_->release();
}

std::int32_t RawDataIStream::read(void* buffer, std::uint32_t count, std::uint32_t* done) {
    const std::uint64_t left =
        static_cast<std::uint64_t>(position_) < size_ ? size_ - static_cast<std::uint64_t>(position_) : 0;
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, left));
    // Skipped for 0 bytes, so an empty stream may have null data. With 10 bytes and position 8, a
    // read of 4 copies 2 and returns kFalse.
    if (n) std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    if (done) *done = n;
    return n < count ? kFalse : kOk;
}

std::int32_t RawDataIStream::seek(std::int64_t move, int origin, std::uint64_t* newPosition) {
    std::int32_t result = kFalse;
    switch (origin) {
        case FromStart:
            // The target must lie inside the data: of 10 bytes, 9 is accepted and 10 refused. A
            // refused move leaves the position alone, and newPosition still reports it.
            if (move >= 0 && static_cast<std::uint64_t>(move) < size_) {
                position_ = move;
                result = kOk;
            }
            break;
        case FromCurrent: {
            const std::int64_t target = position_ + move;
            if (target >= 0 && static_cast<std::uint64_t>(target) < size_) {
                position_ = target;
                result = kOk;
            }
            break;
        }
        case FromEnd:
            position_ = static_cast<std::int64_t>(size_);
            break;
        default:
            result = kInvalidFunction;
            break;
    }
    if (newPosition) *newPosition = static_cast<std::uint64_t>(position_);
    return result;
}

std::int32_t RawDataIStream::stat(Stat* out) const {
    if (out) {
        *out = Stat();
        out->size = size_;
    }
    return kOk;
}

}  // namespace MvLib
