#pragma once
// The state chunk handed to the host: a read-only view of a temporary file
// that lost its name as soon as it was made, valid until the next chunk
// call, mains-on or close.
#include <cstddef>

#include "mvlib/MappedFile.h"

namespace MvPlug {

class ChunkHolder {
  public:
    explicit ChunkHolder(int fd) : view_(fd) {}
    const void* data() const { return view_.data(); }
    std::size_t size() const { return view_.size(); }

  private:
    MvLib::IO::MappedFile view_;
};

}  // namespace MvPlug
