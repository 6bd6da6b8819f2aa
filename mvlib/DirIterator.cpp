#include "mvlib/DirIterator.h"

#include "mvlib/Path.h"
#include "sys/os/File.h"

namespace MvLib::FS {

DirIterator::DirIterator(std::u16string_view folder) {
    const auto n = toNative(folder);
    if (!n) return;
    handle_ = std::make_shared<Sys::Os::Listing>(*n);
    if (!handle_->isOpen()) {
        handle_.reset();
        return;
    }
    next();
}

void DirIterator::next() {
    Sys::Os::Listing::Entry e;
    // "." and ".." may come anywhere in this file system's order; a listing
    // never leads out of its folder.
    bool more;
    do more = handle_ && handle_->next(e);
    while (more && (e.name == "." || e.name == ".."));
    if (!more) {
        handle_.reset();
        entry_ = Entry();
        return;
    }
    entry_.kind = e.isFolder ? 1 : 0;
    entry_.name = fromNative(e.name);
    entry_.time = e.mtimeNs ? fileTimeFromUnixNs(e.mtimeNs) : 0;
    entry_.size = e.isFolder ? 0 : e.size;
}

}  // namespace MvLib::FS
