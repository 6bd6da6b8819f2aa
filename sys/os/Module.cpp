#include "sys/os/Module.h"

#include <dlfcn.h>

namespace Sys::Os {

void* loadLibrary(const std::string& absolutePath, std::string& error) {
    if (absolutePath.empty() || absolutePath[0] != '/') {
        error = "not an absolute path";
        return nullptr;
    }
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
    base = info.dli_fbase;
    return true;
}

}  // namespace Sys::Os
