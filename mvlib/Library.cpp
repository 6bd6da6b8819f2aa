/*
 * Loads shared libraries and answers questions about the module this code is linked into, the
 * environment and the kernel. Text comes in as UTF-16 and is converted before the Sys::Os calls
 * that do the system work. The module's path, the system version and the ForceXP switch are worked
 * out on first use and kept in function-local statics, so later changes to that variable have no
 * effect.
 */
#include "mvlib/Library.h"

#include <sys/utsname.h>

#include <stdexcept>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "sys/os/File.h"
#include "sys/os/Module.h"
#include "sys/os/System.h"

namespace MvLib {

Library::Library(std::u16string_view path) {
    const auto n = FS::toNative(path);
    std::string error;
    // A drive path such as C:\x is not relative but has no native form, so it too ends with a null
    // handle.
    handle_ = n && !FS::isRelative(path) ? Sys::Os::loadLibrary(*n, error) : nullptr;
    // Throwing from the constructor means the destructor does not run, so it never gets a null
    // handle to free.
    if (!handle_) throw std::invalid_argument("Could not load library : " + toUtf8(path));
}

Library::~Library() {
    Sys::Os::freeLibrary(handle_);
}

void* Library::getProc(ModuleHandle module, const char* name) {
    void* p = Sys::Os::findSymbol(module, name);
    if (!p) throw std::invalid_argument(std::string("Could not find procedure : ") + (name ? name : ""));
    return p;
}

void freeLibrary(ModuleHandle module) {
    Sys::Os::freeLibrary(module);
}

namespace {

struct ModuleInfo {
    ModuleHandle handle = nullptr;
    std::string path;
};

// Made on first use, so the loggers and other globals that ask for it while
// the library's own globals are still being set up get the whole answer;
// the first call from two threads at once is serialised.
const ModuleInfo& moduleInfo() {
    // If the lambda throws, the static stays unset and the next call tries again.
    static const ModuleInfo info = [] {
        ModuleInfo m;
        // Being static, the anchor lies in this module's own image, so its address identifies the
        // module; a variable on the stack would not.
        static const char anchor = 0;
        void* base = nullptr;
        if (!Sys::Os::moduleOfAddress(&anchor, m.path, base) || !base)
            throw std::runtime_error("Could not resolve HMODULE");
        if (m.path.empty() || m.path[0] != '/') {
            // The main program is named as it was started; ask for its real file.
            std::string exe;
            if (Sys::Os::readLink("/proc/self/exe", exe))
                m.path = exe;
            else
                m.path = Sys::Os::absolutePath(m.path);
        }
        m.handle = base;
        return m;
    }();
    return info;
}

}  // namespace

ModuleHandle thisModule() {
    return moduleInfo().handle;
}

std::u16string thisModulePath() {
    return FS::fromNative(moduleInfo().path);
}

std::u16string thisModuleFolder() {
    // parentOf returns a view into the temporary path, so the text is copied before the statement
    // ends.
    return std::u16string(FS::parentOf(thisModulePath()));
}

void getEnv(std::u16string& out, std::u16string_view name) {
    if (auto v = Sys::Os::getEnv(toUtf8(name))) out = fromUtf8(*v);
}

std::u16string getEnvString(std::u16string_view name) {
    std::u16string v;
    getEnv(v, name);
    return v;
}

std::uint32_t fourCC(std::u16string_view text) {
    std::uint32_t v = 0;
    // Short text is padded with zero bytes: "AB" gives 0x41420000. Characters after the fourth are
    // ignored.
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | (i < text.size() ? (text[i] & 0xFFu) : 0u);
    return v;
}

std::uint32_t fourCC(std::string_view text) {
    std::uint32_t v = 0;
    // The cast keeps a byte above 0x7F from being sign-extended over the characters already
    // shifted in.
    for (std::size_t i = 0; i < 4; ++i)
        v = v << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return v;
}

namespace OS {

const SystemVersion& versionInfo() {
    static const SystemVersion v = [] {
        SystemVersion s;
        utsname u{};
        if (::uname(&u) == 0) {
            s.name = fromUtf8(std::string(u.sysname) + " " + u.release);
            unsigned parts[3] = {0, 0, 0};
            MvLib::scanText(std::string_view(u.release), "%u.%u.%u", &parts[0], &parts[1], &parts[2]);
            s.major = parts[0];
            s.minor = parts[1];
            s.build = parts[2];
        }
        return s;
    }();
    return v;
}

bool isTrueText(std::u16string_view text) {
    if (text == u"1") return true;
    // From here on there are exactly four characters, so the loop can index without a bounds
    // check.
    if (text.size() != 4) return false;
    const char16_t* t = u"true";
    for (std::size_t i = 0; i < 4; ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != t[i]) return false;
    }
    return true;
}

bool isVistaOrLater() {
    static const bool forceXP = isTrueText(getEnvString(u"ForceXP"));
    return !forceXP;
}

std::uint32_t processId() {
    return Sys::Os::processId();
}

std::size_t allocationGranularity() {
    return Sys::Os::allocationGranularity();
}

}  // namespace OS
}  // namespace MvLib
