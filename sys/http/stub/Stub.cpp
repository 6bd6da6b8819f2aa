// sys/http on the caller's side: each call goes through the table of the
// HTTP module, loaded by absolute path at the first request or cookie jar
// and kept loaded.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "sys/http/Http.h"
#include "sys/http/module/Api.h"
#include "sys/os/ModuleFile.h"

#ifdef MV_HTTP_DIRECT
// Fuzz builds link the module's body into the program.
extern "C" const Sys::Http::module::Api* mvhttp_api();
#endif

namespace Sys::Http {

namespace {

#ifndef MV_HTTP_DIRECT
// The module's file for the library or program this code is in
// (sys/os/ModuleFile.h says where it looks).
std::string modulePath() {
    return Sys::Os::moduleFile(reinterpret_cast<const void*>(&modulePath), MV_HTTP_MODULE_NAME,
                               MV_HTTP_MODULE_BUILT);
}

#endif

std::string s_failure;

// Null when the module cannot be loaded; s_failure then says why.
const module::Api* api() {
#ifdef MV_HTTP_DIRECT
    return mvhttp_api();
#else
    static std::once_flag once;
    static const module::Api* table = nullptr;
    std::call_once(once, [] {
        const std::string path = modulePath();
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* e = dlerror();
            s_failure = "Could not load the HTTP module " + path + ": " + (e ? e : "unknown error");
            return;
        }
        auto entry = reinterpret_cast<module::Entry>(dlsym(h, module::kEntry));
        const module::Api* t = entry ? entry() : nullptr;
        if (!t || t->size != int(sizeof(module::Api))) {
            s_failure = "Could not load the HTTP module " + path + ": it is of another build";
            return;
        }
        table = t;
    });
    return table;
#endif
}

}  // namespace

CookieJar::CookieJar() {
    if (const module::Api* a = api()) share_ = a->jarNew();
}

CookieJar::~CookieJar() {
    if (share_) api()->jarDelete(share_);
}

bool perform(const Request& request, Response& response, std::string& error) {
    const module::Api* a = api();
    if (!a) {
        response = Response{};
        response.errorCode = 2;  // libcurl's "failed to initialise"
        error = s_failure;
        return false;
    }
    return a->perform(request, response, error);
}

}  // namespace Sys::Http
