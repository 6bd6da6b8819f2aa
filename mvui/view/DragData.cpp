/*
 * Builds the data of an outgoing drag and finds an item record again from a container. A
 * DropSource registers its payload when constructed and drops it when destroyed; containerOf
 * copies the entries and the token bytes into a list container, and internalDrag resolves those
 * bytes to the record.
 */
#include "mvui/view/DragData.h"

#include <cstring>
#include <memory>

namespace MvUi {

namespace {
// Copies the record but not what its pointers lead to: the type name and the editor must outlive
// the drag.
struct InternalPayload : DragPayload {
    explicit InternalPayload(const InternalDrag& r) : record(r) {}
    InternalDrag record;
};
}  // namespace

DropSource::DropSource(const InternalDrag& record)
    : token_(registerDrag(std::make_shared<InternalPayload>(record))) {}

DropSource::DropSource(std::shared_ptr<DragPayload> payload) : token_(registerDrag(std::move(payload))) {}

DropSource::~DropSource() {
    if (token_) dropDrag(token_);
}

void DropSource::addText(std::u16string_view text) {
    addData(text.data(), text.size() * sizeof(char16_t), kText);
}

void DropSource::addData(const void* data, std::size_t size, int type) {
    Entry e{std::vector<uint8_t>(size), type};
    if (size) std::memcpy(e.bytes.data(), data, size);
    entries.push_back(std::move(e));
}

MvLib::SharedRef<DragContainer> containerOf(const DropSource& source, Frame* frame) {
    auto c = MvLib::makeRef<ListDragContainer>(frame);
    if (source.token()) {
        c->types |= kDragPrivate;
        c->data = dragTokenBytes(source.token());
    }
    for (const auto& e : source.entries) {
        // Counts whole characters, so 5 bytes give 2 and the odd byte is dropped.
        std::u16string s(e.bytes.size() / 2, u'\0');
        if (!s.empty()) std::memcpy(s.data(), e.bytes.data(), s.size() * 2);
        if (e.type == DropSource::kFilePath) {
            c->types |= kDragFiles;
            c->files.push_back(std::move(s));
        } else if (e.type == DropSource::kText) {
            c->types |= kDragText;
            // Text entries are joined without a separator, while each path stays an element of its
            // own.
            c->text += s;
        }
    }
    return c;
}

const InternalDrag* internalDrag(DragContainer* data) {
    if (!data || !data->hasType(kDragPrivate)) return nullptr;
    const std::shared_ptr<DragPayload> p = findDrag(data->getData());
    // The registry keeps the payload until its source ends the drag.
    const auto* own = dynamic_cast<const InternalPayload*>(p.get());
    // A live payload of another kind fails the cast and gives null, too.
    return own ? &own->record : nullptr;
}

}  // namespace MvUi
