#pragma once
// Memory a host handed over, given back a stretch at a time as it is read.
#include <cstddef>
#include <cstdint>

#include "sys/os/File.h"

namespace Sys::Os {

// The whole pages of the range that a file or shared memory holds, unchanged,
// leave this process as the reading passes them: they stay in the page cache
// and come back, the same, when read again. Heap pages, and pages a private
// mapping has written, stay: only this process has their bytes.
class PagesBehind {
  public:
    PagesBehind(const void* begin, std::size_t size);
    PagesBehind(const PagesBehind&) = delete;
    PagesBehind& operator=(const PagesBehind&) = delete;

    // Whether the range lies in a file's pages, as a state a host mapped from
    // its file does: told by its first whole page. Nothing goes otherwise.
    bool fromFile() const { return fromFile_; }
    // Gives back the whole pages before p that have not gone yet.
    void upTo(const void* p);

  private:
    Fd pagemap_;
    std::uintptr_t page_;
    std::uintptr_t next_;  // the first page not given back
    std::uintptr_t end_;   // past the last whole page
    bool fromFile_ = false;
};

}  // namespace Sys::Os
