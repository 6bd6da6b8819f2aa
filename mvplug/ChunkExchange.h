#pragma once
// The state chunk handed to the host: a read-only mapping of a temporary file
// that has no name any more, valid until the next chunk call, mains-on or close.
#include <cstddef>

namespace MvPlug {

class ChunkHolder {
  public:
    virtual ~ChunkHolder() = default;
    virtual const void* data() const = 0;
    virtual std::size_t size() const = 0;
};

}  // namespace MvPlug
