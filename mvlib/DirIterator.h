#pragma once
// Folder listings. Copies of an iterator share the listing; every ended
// iterator is equal to every other (that is the end test).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mvlib/FileInfo.h"

namespace Sys::Os {
class Listing;
}

namespace MvLib::FS {

class DirIterator {
  public:
    struct Entry {
        std::uint8_t kind = 2;  // 0 file, 1 folder, 2 no entry (end)
        std::u16string name;
        std::uint64_t time = 0;
        std::uint64_t size = 0;
    };

    DirIterator() = default;  // ended
    explicit DirIterator(std::u16string_view folder);
    explicit DirIterator(const FileInfo& folder) : DirIterator(folder.path) {}

    // The next entry, or the end.
    void next();
    DirIterator& operator++() {
        next();
        return *this;
    }
    DirIterator operator++(int) {
        DirIterator was = *this;
        next();
        return was;
    }
    const Entry& entry() const { return entry_; }
    std::u16string current() const { return entry_.name; }
    bool isFile() const { return entry_.kind == 0; }
    bool ended() const { return !handle_; }

    bool operator==(const DirIterator& o) const { return handle_ == o.handle_; }

  private:
    Entry entry_;
    std::shared_ptr<Sys::Os::Listing> handle_;
};

}  // namespace MvLib::FS
