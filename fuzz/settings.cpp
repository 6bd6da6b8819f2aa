// The settings file as the plug-in finds it on disk (UTF-16LE with a mark,
// UTF-8, or bytes), read and then written back one value.
#include "FuzzSupport.h"
#include "mvlib/Settings.h"

#include <stdexcept>

namespace {

void expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "settings: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = MvFuzz::scratchPath(".ini");
    MvFuzz::writeScratch(path, data, size);
    MvLib::Settings s;
    s.open(MvFuzz::widen(path));

    std::u16string before;
    const bool had = s.getString(before, u"Paths", u"Last");
    (void)s.getInt(u"Engine", u"Voices", 32);
    std::u16string other;
    (void)s.getString(other, u"", u"x");

    try {
        s.setString(u"Engine", u"Voices", u"48");
    } catch (const std::runtime_error& e) {
        if (!MvFuzz::startsWith(e.what(), "Could not write settings value: {")) MvFuzz::badMessage(e.what());
        return 0;
    }
    expect(s.getInt(u"Engine", u"Voices", 0) == 48, "written value not read back");
    std::u16string after;
    expect(s.getString(after, u"Paths", u"Last") == had && after == (had ? before : u""),
           "another section's value changed");
    return 0;
}
