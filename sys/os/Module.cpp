/*
 * Wraps dlopen, dlsym, dlclose and dladdr: a handle from loadLibrary serves findSymbol until
 * freeLibrary gets it, and both accept null.
 */
#include "sys/os/Module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace Sys::Os {

void* loadLibrary(const std::string& absolutePath, std::string& error) {
    if (absolutePath.empty() || absolutePath[0] != '/') {
        error = "not an absolute path";
        return nullptr;
    }
    // RTLD_NOW binds functions here, so a missing one fails this load instead of a later call;
    // RTLD_LOCAL keeps the symbols from libraries loaded later.
    void* h = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = ::dlerror();
        error = e ? e : "dlopen failed";
    }
    return h;
}

void freeLibrary(void* handle) {
    if (handle) ::dlclose(handle);
}

void* findSymbol(void* handle, const char* name) {
    if (!handle || !name) return nullptr;
    return ::dlsym(handle, name);
}

bool moduleOfAddress(const void* address, std::string& path, void*& base) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || !info.dli_fname) return false;
    path = info.dli_fname;
    // A module loaded by a relative name reports that name; its folder must
    // not move with the working folder.
    if (!path.empty() && path[0] != '/') {
        std::error_code ec;
        const auto full = std::filesystem::absolute(path, ec);
        // When the working folder cannot be told, path keeps the relative name and the call still
        // succeeds.
        if (!ec) path = full.lexically_normal().string();
    }
    base = info.dli_fbase;
    return true;
}

}  // namespace Sys::Os
