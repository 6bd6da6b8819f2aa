/*
 * Turns a drag payload into a token and back through the registry of live drags, and serves files,
 * text and private bytes from plain lists. registerDrag gives the token, dragTokenBytes makes the
 * bytes that travel, and findDrag resolves them until dropDrag removes the entry.
 */
#include "mvui/view/DragContainer.h"

#include <stdexcept>

#include "sys/win/Win.h"

namespace MvUi {

void DragContainer::invalidType(uint32_t mask) {
    throw std::invalid_argument("Invalid type: " + std::to_string(mask));
}

uint64_t registerDrag(std::shared_ptr<DragPayload> payload) {
    // The stored pointer shares ownership but is exactly the DragPayload address, which is what
    // lets findDrag cast it back from void.
    return Sys::Win::DragRegistry::add(std::shared_ptr<void>(payload, payload.get()));
}

void dropDrag(uint64_t token) {
    Sys::Win::DragRegistry::remove(token);
}

std::vector<uint8_t> dragTokenBytes(uint64_t token) {
    const std::string t = Sys::Win::tokenText(token);
    return std::vector<uint8_t>(t.begin(), t.end());
}

std::shared_ptr<DragPayload> findDrag(const std::vector<uint8_t>& bytes) {
    // Short texts only: a token is a process id and a counter.
    if (bytes.empty() || bytes.size() > 48) return nullptr;
    const uint64_t token = Sys::Win::tokenFromText(std::string(bytes.begin(), bytes.end()));
    if (!token) return nullptr;
    std::shared_ptr<void> p = Sys::Win::DragRegistry::find(token);
    // Every entry was made by registerDrag from a DragPayload.
    return std::shared_ptr<DragPayload>(p, static_cast<DragPayload*>(p.get()));
}

bool ListDragContainer::hasType(uint32_t mask) {
    // With types 3, masks 1 and 2 are true, but mask 3 is false because it names no single type.
    return (mask == kDragFiles || mask == kDragText || mask == kDragPrivate) && (types & mask) != 0;
}

std::vector<std::u16string> ListDragContainer::getFiles() {
    if (!hasType(kDragFiles)) invalidType(kDragFiles);
    return files;
}

std::vector<uint8_t> ListDragContainer::getData() {
    if (!hasType(kDragPrivate)) invalidType(kDragPrivate);
    return data;
}

std::u16string ListDragContainer::getText() {
    if (!hasType(kDragText)) invalidType(kDragText);
    return text;
}

}  // namespace MvUi
