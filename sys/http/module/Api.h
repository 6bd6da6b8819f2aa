#pragma once
// The table through which the HTTP module serves sys/http. The module
// (libcurl and the thirty-odd libraries it brings: TLS, Kerberos, LDAP...)
// is loaded when the first request or cookie jar is made, so that a host
// scanning a plug-in loads none of it.
#include <string>

#include "sys/http/Http.h"

namespace Sys::Http::module {

struct Api {
    int size;  // sizeof(Api) of the module's build: both sides must agree
    void* (*jarNew)();
    void (*jarDelete)(void* jar);
    bool (*perform)(const Request& request, Response& response, std::string& error);
};

// The module's one exported symbol.
inline constexpr const char* kEntry = "mvhttp_api";
using Entry = const Api* (*)();

}  // namespace Sys::Http::module
