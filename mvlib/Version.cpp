/*
 * Keeps the recorded version values in the shape of a version resource and unpacks them into a
 * VersionInfo. The constructor reads the packed numbers directly and fetches the texts through
 * queryString, whose keys depend on the block's first translation pair. The process-wide record is
 * built from the built-in block on first use. formatBuildTime turns seconds into the date text
 * used when the block holds no build time.
 */
#include "mvlib/Version.h"

#include <stdexcept>

#include "mvlib/Library.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvlib/VersionBlock.h"

namespace MvLib {

const VersionBlock& VersionBlock::builtIn() {
    static const VersionBlock b = [] {
        VersionBlock v;
        // Minor and patch share the low 16 bits as minor * 100 + patch, so patch must stay below
        // 100 to come back unchanged: 1.2.3 is stored as 1 << 16 | 203, and the constructor splits
        // 203 into 2 and 3.
        v.fileVersionMS =
            (std::uint32_t(MV_VERSION_MAJOR) << 16) | (MV_VERSION_MINOR * 100 + MV_VERSION_PATCH);
        v.fileVersionLS = std::uint32_t(MV_VERSION_BUILD) << 16;
        v.translations = {{0x0409, 0x04b0}};
        const std::u16string prefix = u"\\StringFileInfo\\040904b0\\";
        v.strings = {
            {prefix + u"ProductName", MV_PRODUCT_NAME},
            {prefix + u"CompanyName", MV_COMPANY_NAME},
            {prefix + u"FileDescription", MV_FILE_DESCRIPTION},
            {prefix + u"ProductTag", MV_PRODUCT_TAG},
            {prefix + u"VendorTag", MV_VENDOR_TAG},
            {prefix + u"VersionRemark", MV_VERSION_REMARK},
            {prefix + u"BuildTime", MV_BUILD_TIME},
        };
        return v;
    }();
    return b;
}

VersionInfo::VersionInfo() : VersionInfo(VersionBlock::builtIn()) {}

VersionInfo::VersionInfo(const VersionBlock& block) : buildTime(MV_BUILD_TIME), block_(&block) {
    if (!block.hasFixedInfo || block.translations.empty())
        throw std::runtime_error("Could not query version info");
    // Must be set before the first text() call, because queryString builds its key from it.
    translation_ = block.translations.front();
    auto text = [&](std::u16string_view name) {
        const char16_t* v = queryString(name);
        return std::u16string(v ? v : u"");
    };
    companyName = text(u"CompanyName");
    productName = text(u"ProductName");
    fileDescription = text(u"FileDescription");
    const std::u16string remark = text(u"VersionRemark");
    productTag = fourCC(text(u"ProductTag"));
    vendorTag = fourCC(text(u"VendorTag"));
    const std::uint32_t ms = block.fileVersionMS, ls = block.fileVersionLS;
    major = static_cast<std::int32_t>(ms >> 16);
    minor = static_cast<std::int32_t>((ms & 0xFFFF) / 100);
    patch = static_cast<std::int32_t>((ms & 0xFFFF) % 100);
    versionText = format(u"%d.%d.%d%s %d.%d", major, minor, patch, remark, ls >> 16, ls & 0xFFFF);
    build = static_cast<std::int32_t>(ls >> 16);
    // An absent BuildTime differs from an empty one: only a null result leads to the file's time,
    // and if stat fails too, buildTime keeps its initial value.
    if (const char16_t* bt = queryString(u"BuildTime")) {
        buildTime = bt;
    } else {
        // No recorded time: the time the plug-in file was made.
        std::uint64_t t = 0, s = 0;
        if (FS::stat(thisModulePath(), t, s))
            buildTime = formatBuildTime(FS::unixNsFromFileTime(t) / 1000000000);
    }
    block_ = nullptr;  // the strings were copied; the block need not outlive us
}

const char16_t* VersionInfo::queryString(std::u16string_view name) const {
    const VersionBlock& b = block_ ? *block_ : VersionBlock::builtIn();
    // The hex digits are lower case and padded to four, so 0x0409 and 0x04b0 give "040904b0". The
    // comparison below is exact, so keys in a block must be spelled the same way.
    const std::u16string key =
        format(u"\\StringFileInfo\\%04x%04x\\%s", translation_.first, translation_.second, name);
    for (const auto& [k, v] : b.strings)
        if (k == key) return v.c_str();
    return nullptr;
}

std::u16string formatBuildTime(std::int64_t unixSeconds) {
    // Civil date from days since 1970 (proleptic Gregorian), in 64-bit arithmetic.
    std::int64_t days = unixSeconds / 86400, secs = unixSeconds % 86400;
    // Division truncates towards zero, so times before 1970 need a borrow: -1 becomes day -1,
    // second 86399, which is 1969-12-31 23:59:59.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Counts days from 0000-03-01, so that a leap day falls at the end of its counted year. Day 0
    // becomes 719468: era 4, yoe 369, doy 306, mp 10, hence 1 January, and the year gains one to
    // reach 1970.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return format(u"%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d, secs / 3600, secs / 60 % 60,
                  secs % 60);
}

const VersionInfo& theVersionInfo() {
    // Built on the first call, which is what makes it usable from other static initialisers before
    // versionInfo itself is bound.
    static const VersionInfo v;
    return v;
}

const VersionInfo& versionInfo = theVersionInfo();

}  // namespace MvLib
