#pragma once
// The plug-in file's version information, made once at start-up from the
// version values recorded when the library was built.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace MvLib {

// What a version resource holds: the fixed file version, the translation
// table and the string values under "\StringFileInfo\<lang><codepage>\<name>".
struct VersionBlock {
    bool hasFixedInfo = true;
    std::uint32_t fileVersionMS = 0;
    std::uint32_t fileVersionLS = 0;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;  // (language, code page)
    std::vector<std::pair<std::u16string, std::u16string>> strings;     // full key, value

    // The block of this library.
    static const VersionBlock& builtIn();
};

struct VersionInfo {
    // From the library's own block. Throws std::runtime_error "Could not query version info".
    VersionInfo();
    explicit VersionInfo(const VersionBlock& block);

    // The value's address, or null when the block has none by that name.
    const char16_t* queryString(std::u16string_view name) const;
    // (major·100 + minor)·100 + patch.
    std::int32_t combined() const { return (major * 100 + minor) * 100 + patch; }

    std::u16string productName;
    std::u16string companyName;
    std::u16string fileDescription;
    std::u16string versionText;
    std::u16string buildTime;
    std::uint32_t productTag = 0;
    std::uint32_t vendorTag = 0;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;
    std::int32_t build = 9;

  private:
    const VersionBlock* block_ = nullptr;
    std::pair<std::uint16_t, std::uint16_t> translation_{};
};

// "yyyy-mm-dd hh:mm:ss" of a time stamp in seconds since 1970 (UTC).
std::u16string formatBuildTime(std::int64_t unixSeconds);

// The process-wide record. During static initialisation elsewhere, use
// theVersionInfo(), which is ready whatever the order.
const VersionInfo& theVersionInfo();
extern const VersionInfo& versionInfo;

}  // namespace MvLib
