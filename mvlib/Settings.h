#pragma once
// The settings store: one INI file kept in UTF-16LE with a byte order mark,
// sections and keys compared without regard to case, each write going to
// the file at once. Also the look-up of the install and data folders.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mvlib/FileInfo.h"

namespace MvLib {

class Settings {
  public:
    // Values longer than this arrive cut.
    static constexpr std::size_t kMaxValue = 259;

    // Makes sure the file and its folder exist. Throws std::runtime_error
    // "Could not create settings file " + path + " - path exists", "Could not
    // create settings directory " + name + " - a file by this name exists", or
    // "Could not create directory : " + folder.
    void open(std::u16string_view path);

    // False, out unchanged, when the key is missing or its value is empty.
    bool getString(std::u16string& out, std::u16string_view section, std::u16string_view key) const;
    // The decimal number at the start of the value (0 when there is none);
    // def when the key is missing.
    int getInt(std::u16string_view section, std::u16string_view key, int def) const;
    // Throws std::runtime_error "Could not write settings value: {" + key + ", " + value + "}".
    void setString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    struct Value {
        std::u16string section, key, value;
    };
    // Several values in one write, and no write at all when the file holds
    // them already; true when the file was written. Throws as setString.
    bool setStrings(const std::vector<Value>& values);
    static std::u16string indexedKey(std::u16string_view name, int n);
    // Writes an empty value to every key of the section whose whole name
    // matches the regular expression. Throws as setString; std::regex_error
    // for a pattern that is not an expression.
    void clearMatchingKeys(std::u16string_view section, std::u16string_view pattern);

    const FS::FileInfo& file() const { return file_; }

    // The user's application-data folder, ending in "/". Throws
    // std::runtime_error "Could not resolve Local Appdata".
    static std::u16string localAppData();
    static std::u16string appDataPath(std::u16string_view relative);
    // The recorded install folder, the user's over the machine's; empty when
    // neither records one that fits the record.
    static std::u16string installDir(std::u16string_view vendor, std::u16string_view product);
    // The data folder: an entry named after the product beside the plug-in
    // (a folder or a link to one) holding fileName, else folder when it holds
    // fileName, else the product's folder in the user's data folder.
    static std::u16string scanAppDataFolder(std::u16string_view name, std::u16string_view folder,
                                            std::u16string_view fileName);

    // While one lives, look-ups take the file as the first of them found it:
    // a reading of many values asks the file system once, not once a value.
    // The object's own writes are seen at once.
    class OneLook {
      public:
        explicit OneLook(const Settings& s);
        ~OneLook();
        OneLook(const OneLook&) = delete;
        OneLook& operator=(const OneLook&) = delete;

      private:
        const Settings& s_;
    };

  private:
    // The file's text as last read or written, kept while the file is the
    // same (device, inode, size, times of the last write and change): a
    // plug-in reads some two hundred values as it starts.
    struct Cache {
        bool valid = false;
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t mtimeNs = 0, ctimeNs = 0;
        std::u16string text;
        // The values a look-up finds, by section and key folded to lower
        // case, made at the first look-up of the text.
        bool indexed = false;
        std::unordered_map<std::u16string, std::u16string> values;
        // The looks held open, and whether the file was checked in them
        // (with what result).
        int looks = 0;
        bool looked = false, lookedOk = false;
    };
    std::u16string text() const;
    // Whether the cache holds the file as it is now, read again if not; the
    // caller holds the lock.
    bool refresh() const;
    bool check() const;  // refresh's look at the file
    std::optional<std::u16string> lookUp(std::u16string_view section, std::u16string_view key) const;
    void forget() const;

    FS::FileInfo file_;
    mutable std::mutex cacheLock_;
    mutable Cache cache_;
};

}  // namespace MvLib
