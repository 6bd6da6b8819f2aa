/*
 * Turns style names into small numbers and back, with one table per kind of name; the static
 * StyleNames calls only pick the table and forward to it.
 */
#include "mvui/skin/StyleNames.h"

#include <stdexcept>

namespace MvUi {

uint16_t NameTable::intern(std::string_view name) {
    if (name.empty()) return 0;
    const std::string key(name);
    if (auto it = index_.find(key); it != index_.end()) {
        // Numbers start at one, so number 1 sits in entries_[0].
        ++entries_[it->second - 1].count;
        return it->second;
    }
    if (entries_.size() >= kMaxNames) throw std::runtime_error("Too many style names");
    entries_.push_back(Entry{1, key});
    // Read after the push: the first name gets 1, and with at most 65535 entries the cast loses
    // nothing.
    const auto number = uint16_t(entries_.size());
    index_.emplace(key, number);
    return number;
}

const char* NameTable::name(uint16_t number) const {
    if (number == 0 || number > entries_.size()) return nullptr;
    const Entry& e = entries_[number - 1];
    return e.count < 1 ? nullptr : e.name.c_str();
}

int NameTable::count(uint16_t number) const {
    if (number == 0 || number > entries_.size()) return 0;
    return entries_[number - 1].count;
}

NameTable& StyleNames::table(Table t) {
    // Built at the first call, so static initialisers elsewhere can intern names too.
    static NameTable tables[3];
    return tables[t];
}

uint16_t StyleNames::intern(Table t, const std::string& name) {
    return table(t).intern(name);
}

uint16_t StyleNames::intern(Table t, const char* name) {
    if (!name || !*name) return 0;
    return table(t).intern(name);
}

const char* StyleNames::name(Table t, uint16_t number) {
    return table(t).name(number);
}

}  // namespace MvUi
