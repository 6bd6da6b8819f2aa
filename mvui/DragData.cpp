/*
 * Holds the records of drags within the program in one process-wide table and finds them again by
 * number. A DropSource made from a record owns its table entry until it is destroyed. A
 * DragContainer carries just the token, so looking up a drag whose source is gone gives null. A
 * source without a token is reduced to its file paths.
 */
#include "mvui/DragData.h"

#include <cstring>
#include <map>

namespace MvUi {

namespace {
// Only the user-interface thread starts and takes drags.
struct Registry {
    std::map<uint64_t, InternalDrag> live;
    // Counting starts at 1 because 0 marks a source that has no record.
    uint64_t next = 1;
};
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

DropSource::DropSource(const InternalDrag& record) {
    auto& r = registry();
    token_ = r.next++;
    r.live.emplace(token_, record);
}

DropSource::~DropSource() {
    if (token_) registry().live.erase(token_);
}

void DropSource::addText(std::u16string_view text) {
    addData(text.data(), text.size() * sizeof(char16_t), kText);
}

void DropSource::addData(const void* data, std::size_t size, int type) {
    Entry e{std::vector<uint8_t>(size), type};
    if (size) std::memcpy(e.bytes.data(), data, size);
    entries.push_back(std::move(e));
}

DragContainer DragContainer::internal(uint64_t token) {
    DragContainer c;
    c.kind_ = kInternal;
    c.token_ = token;
    return c;
}

DragContainer DragContainer::of(const DropSource& source) {
    if (source.token()) return internal(source.token());
    DragContainer c;
    for (const auto& e : source.entries) {
        if (e.type != DropSource::kFilePath) continue;
        c.kind_ = kFiles;
        // Whole UTF-16 units are counted, so 7 bytes would give 3 units.
        std::u16string path(e.bytes.size() / 2, u'\0');
        std::memcpy(path.data(), e.bytes.data(), path.size() * 2);
        c.files.push_back(std::move(path));
    }
    return c;
}

const InternalDrag* DragContainer::record() const {
    if (kind_ != kInternal) return nullptr;
    auto& live = registry().live;
    auto it = live.find(token_);
    return it == live.end() ? nullptr : &it->second;
}

}  // namespace MvUi
