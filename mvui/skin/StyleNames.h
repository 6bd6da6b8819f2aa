#pragma once
// Process-wide name tables for the element types, classes and ids that
// skins select by. A name's number is its position plus one, 16 bits wide;
// 0 stands for no name. Tables only grow, so numbers stay valid.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace MvUi {

class NameTable {
  public:
    static constexpr std::size_t kMaxNames = 65535;

    // Raises the count of a known name. Throws std::runtime_error "Too many
    // style names" when a new name would need a 17th bit: wrapping would
    // hand out another name's number.
    uint16_t intern(std::string_view name);
    // The word, or null for 0, for a number beyond the table and for an
    // entry whose count is below 1.
    const char* name(uint16_t number) const;
    int count(uint16_t number) const;
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        int count;
        std::string name;
    };
    std::vector<Entry> entries_;
    // Finds an entry without the linear search; entries never move in it.
    std::unordered_map<std::string, uint16_t> index_;
};

class StyleNames {
  public:
    enum Table { kTypes = 0, kClasses = 1, kIds = 2 };

    static uint16_t intern(Table table, const std::string& name);
    // A null or empty name gives 0 without touching the table.
    static uint16_t intern(Table table, const char* name);
    static const char* name(Table table, uint16_t number);
    static NameTable& table(Table table);
};

}  // namespace MvUi
