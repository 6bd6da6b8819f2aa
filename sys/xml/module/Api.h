#pragma once
// The table through which the XML layer's module serves sys/xml's classes.
// The module (Xerces-C and everything it pulls in: network, Kerberos, ICU...)
// is loaded when the first reader, schema cache or platform holder is made,
// so that a host scanning the plug-in loads none of it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sys/xml/Xml.h"

namespace sysxml::module {

struct Api {
    int size;  // sizeof(Api) of the module's build: both sides must agree
    void (*platformAcquire)();
    void (*platformRelease)();
    int (*holders)();
    int (*initialisations)();
    void* (*cacheNew)();
    void (*cacheDelete)(void* cache);
    bool (*cacheAdd)(void* cache, std::u16string_view targetNamespace, const Source& schema,
                     EntityResolver* resolver, ErrorHandler* handler);
    void (*cacheLock)(void* cache);
    bool (*cacheIsLocked)(const void* cache);
    std::vector<std::u16string> (*cacheNamespaces)(const void* cache);
    std::vector<std::int32_t> (*cacheQuickGrammar)(const void* cache);
    // cache: the module's cache, kept alive by the shared pointer; may be empty.
    void* (*readerNew)(const std::shared_ptr<void>& cache);
    void (*readerDelete)(void* reader);
    void (*readerSetFeature)(void* reader, Reader::Feature feature, bool on);
    void (*readerSetContentHandler)(void* reader, ContentHandler* handler);
    void (*readerSetErrorHandler)(void* reader, ErrorHandler* handler);
    void (*readerSetEntityResolver)(void* reader, EntityResolver* resolver);
    bool (*readerParse)(void* reader, const void* data, std::size_t size, std::u16string_view name);
    unsigned long (*readerLine)(const void* reader);
    unsigned long (*readerColumn)(const void* reader);
    std::size_t (*quickParses)();
};

// The module's one exported symbol.
inline constexpr const char* kEntry = "mvxml_api";
using Entry = const Api* (*)();

}  // namespace sysxml::module
