#include "sys/os/Pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

namespace Sys::Os {

namespace {

// Of a page's entry in the page map, which tells its kind without privileges
// (only the frame numbers are hidden).
constexpr std::uint64_t Present = 1ull << 63, FileOrShared = 1ull << 61;

bool cached(std::uint64_t entry) {
    return (entry & (Present | FileOrShared)) == (Present | FileOrShared);
}

}  // namespace

PagesBehind::PagesBehind(const void* begin, std::size_t size)
    : page_(std::uintptr_t(::sysconf(_SC_PAGESIZE))) {
    const auto at = reinterpret_cast<std::uintptr_t>(begin);
    next_ = (at + page_ - 1) / page_ * page_;
    end_ = (at + size) / page_ * page_;
    if (end_ <= next_) return;
    pagemap_.reset(::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC));
    if (!pagemap_) return;
    // Read, so that the page is there to be told.
    (void)*reinterpret_cast<const volatile std::uint8_t*>(next_);
    std::uint64_t entry = 0;
    fromFile_ = ::pread(pagemap_.get(), &entry, sizeof entry, off_t(next_ / page_ * sizeof entry)) ==
                    ssize_t(sizeof entry) &&
                cached(entry);
}

void PagesBehind::upTo(const void* p) {
    if (!fromFile_) return;
    const std::uintptr_t to = std::min(reinterpret_cast<std::uintptr_t>(p) / page_ * page_, end_);
    std::uint64_t entries[512];
    std::uintptr_t run = 0;  // the start of pages to give back, 0 for none
    const auto giveBack = [&](std::uintptr_t stop) {
        // Unmapping a page whose bytes the page cache holds loses nothing.
        if (run) ::madvise(reinterpret_cast<void*>(run), stop - run, MADV_DONTNEED);
        run = 0;
    };
    while (next_ < to) {
        const std::size_t n = std::min<std::size_t>((to - next_) / page_, std::size(entries));
        const ssize_t got =
            ::pread(pagemap_.get(), entries, n * sizeof entries[0], off_t(next_ / page_ * sizeof entries[0]));
        if (got < ssize_t(sizeof entries[0])) break;
        for (std::size_t i = 0; i < std::size_t(got) / sizeof entries[0]; ++i, next_ += page_) {
            if (!cached(entries[i]))
                giveBack(next_);
            else if (!run)
                run = next_;
        }
    }
    giveBack(next_);
}

}  // namespace Sys::Os
