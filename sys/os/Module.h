#pragma once
// Run-time libraries and the module that holds a given address.
#include <string>

namespace Sys::Os {

// dlopen of an absolute path only (no search, so nothing is picked up from
// an unexpected folder); null on failure with the reason in error.
void* loadLibrary(const std::string& absolutePath, std::string& error);
void freeLibrary(void* handle);
void* findSymbol(void* handle, const char* name);
// The file of the loaded object that contains address; false when unknown.
bool moduleOfAddress(const void* address, std::string& path, void*& base);

}  // namespace Sys::Os
