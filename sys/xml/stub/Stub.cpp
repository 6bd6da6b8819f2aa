// sys/xml's classes on the plug-in's side: each call goes through the table
// of the XML module, which is loaded at the first call and stays loaded.
#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "sys/xml/Xml.h"
#include "sys/xml/module/Api.h"
#include "sys/xml/stub/Ahead.h"

namespace sysxml {

namespace {

// The module's file beside the library or program this code is in, else the
// one of the build tree.
std::string modulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) && info.dli_fname) {
        std::string own = info.dli_fname;
        const std::size_t slash = own.rfind('/');
        if (slash != std::string::npos) {
            const std::string beside = own.substr(0, slash + 1) + MV_XML_MODULE_NAME;
            if (::access(beside.c_str(), R_OK) == 0) return beside;
        }
    }
    return MV_XML_MODULE_BUILT;
}

const module::Api& api() {
    static std::once_flag once;
    static const module::Api* table = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        const std::string path = modulePath();
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* e = dlerror();
            failure = "Could not load the XML module " + path + ": " + (e ? e : "unknown error");
            return;
        }
        auto entry = reinterpret_cast<module::Entry>(dlsym(h, module::kEntry));
        const module::Api* t = entry ? entry() : nullptr;
        if (!t || t->size != int(sizeof(module::Api))) {
            failure = "Could not load the XML module " + path + ": it is of another build";
            return;
        }
        table = t;
    });
    if (!table) throw std::runtime_error(failure);
    return *table;
}

}  // namespace

Platform::Platform() {
    api().platformAcquire();
}

Platform::~Platform() {
    api().platformRelease();
}

int Platform::holders() {
    return api().holders();
}

int Platform::initialisations() {
    return api().initialisations();
}

struct SchemaCache::Impl {
    std::shared_ptr<void> cache;
};

SchemaCache::SchemaCache() : impl_(std::make_unique<Impl>()) {
    const module::Api& a = api();
    impl_->cache = std::shared_ptr<void>(a.cacheNew(), [del = a.cacheDelete](void* c) { del(c); });
}

SchemaCache::~SchemaCache() = default;

bool SchemaCache::add(std::u16string_view targetNamespace, const Source& schema, EntityResolver* resolver,
                      ErrorHandler* handler) {
    return api().cacheAdd(impl_->cache.get(), targetNamespace, schema, resolver, handler);
}

void SchemaCache::lock() {
    api().cacheLock(impl_->cache.get());
}

bool SchemaCache::isLocked() const {
    return api().cacheIsLocked(impl_->cache.get());
}

std::vector<std::u16string> SchemaCache::namespaces() const {
    return api().cacheNamespaces(impl_->cache.get());
}

struct Reader::Impl {
    std::shared_ptr<const SchemaCache> schemas;  // keeps the module's cache alive
    void* reader = nullptr;
    ContentHandler* content = nullptr;
    ErrorHandler* errors = nullptr;
    const ahead::Position* replaying = nullptr;  // where a replay is, while it runs
};

Reader::Reader(std::shared_ptr<const SchemaCache> schemas) : impl_(std::make_unique<Impl>()) {
    impl_->schemas = std::move(schemas);
    const std::shared_ptr<void> none;
    impl_->reader = api().readerNew(impl_->schemas ? impl_->schemas->impl_->cache : none);
}

Reader::~Reader() {
    api().readerDelete(impl_->reader);
}

void Reader::setFeature(Feature feature, bool on) {
    api().readerSetFeature(impl_->reader, feature, on);
}

void Reader::setContentHandler(ContentHandler* handler) {
    impl_->content = handler;
    api().readerSetContentHandler(impl_->reader, handler);
}

void Reader::setErrorHandler(ErrorHandler* handler) {
    impl_->errors = handler;
    api().readerSetErrorHandler(impl_->reader, handler);
}

void Reader::setEntityResolver(EntityResolver* resolver) {
    api().readerSetEntityResolver(impl_->reader, resolver);
}

bool Reader::parse(const void* data, std::size_t size, std::u16string_view name) {
    Impl& d = *impl_;
    if (const ahead::KeptPtr kept = ahead::take(data, size, name)) {
        ahead::Position at;
        struct Clear {
            Impl& d;
            ~Clear() { d.replaying = nullptr; }
        } clear{d};
        d.replaying = &at;
        return ahead::replay(*kept, d.content, d.errors, at);
    }
    const module::Api& a = api();
    if (ahead::Kept* kept = ahead::recordingFor(data, size, name)) {
        ahead::Recorder recorder(
            *kept,
            [](const void* r) {
                return ahead::Position{api().readerLine(r), api().readerColumn(r)};
            },
            d.reader, size);
        struct Restore {
            Impl& d;
            ~Restore() {
                api().readerSetContentHandler(d.reader, d.content);
                api().readerSetErrorHandler(d.reader, d.errors);
            }
        } restore{d};
        a.readerSetContentHandler(d.reader, &recorder);
        a.readerSetErrorHandler(d.reader, &recorder);
        const bool ok = a.readerParse(d.reader, data, size, name);
        recorder.finish(ok);
        return ok;
    }
    return a.readerParse(d.reader, data, size, name);
}

std::size_t Reader::quickParses() {
    return api().quickParses();
}

unsigned long Reader::line() const {
    return impl_->replaying ? impl_->replaying->line : api().readerLine(impl_->reader);
}

unsigned long Reader::column() const {
    return impl_->replaying ? impl_->replaying->column : api().readerColumn(impl_->reader);
}

}  // namespace sysxml
