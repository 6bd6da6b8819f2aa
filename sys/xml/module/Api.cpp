// The module's side of the table: sys/xml's own classes, served by address.
#include "sys/xml/module/Api.h"

#include <mutex>
#include <vector>

namespace sysxml::module {
namespace {

// The caller's holders have no storage of their own: the module keeps one
// of its holders for each.
std::mutex heldGuard;
// The list is made on the first call. It has no lock of its own, so callers hold heldGuard for as
// long as they use it.
std::vector<Platform*>& held() {
    static std::vector<Platform*> v;
    return v;
}

// The initialisers go by position and must keep the order of Api's fields: holders and
// initialisations, for one, have the same signature, so swapping them would still compile.
const Api api = {
    sizeof(Api),
    [] {
        // Made before the lock is taken, so that initialising the library does not run under
        // heldGuard.
        auto* p = new Platform;
        std::lock_guard lock(heldGuard);
        held().push_back(p);
    },
    [] {
        Platform* p = nullptr;
        {
            std::lock_guard lock(heldGuard);
            // A release with nothing held does nothing.
            if (held().empty()) return;
            // Holders are interchangeable, so the newest goes: two acquires and one release leave
            // one, and the library stays up.
            p = held().back();
            held().pop_back();
        }
        // Deleted after the lock is dropped, as the last holder to go terminates the library.
        delete p;
    },
    [] { return Platform::holders(); },
    [] { return Platform::initialisations(); },
    []() -> void* { return new SchemaCache; },
    [](void* c) { delete static_cast<SchemaCache*>(c); },
    [](void* c, std::u16string_view ns, const Source& s, EntityResolver* r, ErrorHandler* h) {
        return static_cast<SchemaCache*>(c)->add(ns, s, r, h);
    },
    [](void* c) { static_cast<SchemaCache*>(c)->lock(); },
    [](const void* c) { return static_cast<const SchemaCache*>(c)->isLocked(); },
    [](const void* c) { return static_cast<const SchemaCache*>(c)->namespaces(); },
    [](const void* c) { return static_cast<const SchemaCache*>(c)->quickGrammar(false); },
    [](const std::shared_ptr<void>& c) -> void* {
        // Shares ownership with c while pointing at the typed cache, so no second count could
        // delete it.
        std::shared_ptr<const SchemaCache> cache(c, static_cast<const SchemaCache*>(c.get()));
        return new Reader(c ? cache : nullptr);
    },
    [](void* r) { delete static_cast<Reader*>(r); },
    [](void* r, Reader::Feature f, bool on) { static_cast<Reader*>(r)->setFeature(f, on); },
    [](void* r, ContentHandler* h) { static_cast<Reader*>(r)->setContentHandler(h); },
    [](void* r, ErrorHandler* h) { static_cast<Reader*>(r)->setErrorHandler(h); },
    [](void* r, EntityResolver* e) { static_cast<Reader*>(r)->setEntityResolver(e); },
    [](void* r, const void* data, std::size_t size, std::u16string_view name) {
        return static_cast<Reader*>(r)->parse(data, size, name);
    },
    [](const void* r) { return static_cast<const Reader*>(r)->line(); },
    [](const void* r) { return static_cast<const Reader*>(r)->column(); },
    [] { return Reader::quickParses(); },
};

}  // namespace
}  // namespace sysxml::module

// C linkage keeps the name unmangled, as kEntry spells it for the look-up.
extern "C" __attribute__((visibility("default"))) const sysxml::module::Api* mvxml_api() {
    return &sysxml::module::api;
}
