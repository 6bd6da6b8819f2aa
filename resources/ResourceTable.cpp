/*
 * Keeps the resource tables in a linked list and searches it by type and by name or number. A
 * Registration puts itself at the front, so tables registered later are searched earlier. A table
 * ends at the entry whose type is null.
 */
#include "resources/ResourceTable.h"

#include <atomic>

namespace MvRes {
namespace {
// Filled only by static initialisers, before any look-up can run.
const Registration* head = nullptr;
}  // namespace

Registration::Registration(const Entry* e) : entries(e), next(head) {
    head = this;
}

const Entry* find(std::string_view type, std::string_view name) {
    for (auto* r = head; r; r = r->next)
        for (auto* e = r->entries; e->type; ++e)
            if (type == e->type && name == e->name) return e;
    return nullptr;
}

const Entry* findAnyCase(std::string_view type, std::string_view name) {
    if (const Entry* e = find(type, name)) return e;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (auto* r = head; r; r = r->next)
        for (auto* e = r->entries; e->type; ++e) {
            const std::string_view n = e->name;
            // Equal lengths let the loop below index both names by one counter.
            if (type != e->type || n.size() != name.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < n.size() && same; ++i) same = lower(n[i]) == lower(name[i]);
            if (same) return e;
        }
    return nullptr;
}

const Entry* find(std::string_view type, int id) {
    // Entries without a number carry -1, which must not match as an id.
    if (id < 0) return nullptr;
    for (auto* r = head; r; r = r->next)
        for (auto* e = r->entries; e->type; ++e)
            if (e->id == id && type == e->type) return e;
    return nullptr;
}

}  // namespace MvRes
