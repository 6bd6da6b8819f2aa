#pragma once
// Resources compiled into the binary (see cmake/MvResources.cmake). Every
// table registers itself at start-up; look-ups search all tables.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace MvRes {

struct Entry {
    const char* type;  // upper case, e.g. "SCHEMA"
    const char* name;  // file name, e.g. "bank.xsd"
    int id;            // numeric id, or -1
    const unsigned char* data;
    std::size_t size;
};

struct Registration {
    explicit Registration(const Entry* entries);
    const Entry* entries;
    const Registration* next;
};

// Null when there is no such resource. Type and name compare exactly.
const Entry* find(std::string_view type, std::string_view name);
const Entry* find(std::string_view type, int id);
// The exact name first, else the first whose name differs only in the case
// of ASCII letters.
const Entry* findAnyCase(std::string_view type, std::string_view name);

inline std::span<const unsigned char> bytes(const Entry& e) { return {e.data, e.size}; }

}  // namespace MvRes
