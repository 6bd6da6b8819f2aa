// sys/xml's classes on the plug-in's side: each call goes through the table
// of the XML module, which is loaded at the first call and stays loaded. A
// cache made ahead and its readers call nothing there until a document
// needs the library: the quick scanner reads the others on this side.
#include <dlfcn.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "sys/os/ModuleFile.h"
#include "sys/xml/Quick.h"
#include "sys/xml/Xml.h"
#include "sys/xml/module/Api.h"

namespace sysxml {

namespace {

// The module's file for the library or program this code is in
// (sys/os/ModuleFile.h says where it looks).
std::string modulePath() {
    // The address of modulePath itself tells moduleFile which binary holds this code: for a
    // plug-in that is its own library, not the program that loaded it.
    return Sys::Os::moduleFile(reinterpret_cast<const void*>(&modulePath), MV_XML_MODULE_NAME,
                               MV_XML_MODULE_BUILT);
}

std::once_flag loadOnce;
// A second copy of the table's pointer, set once loading has succeeded. Reader::quickParses reads
// it to add the module's count without loading the module, which a call of api() would do.
std::atomic<const module::Api*> loaded{nullptr};

// The first call loads the module and later calls reuse the outcome. A failure is kept as text and
// thrown outside call_once: a throw inside would leave loadOnce unset and make each call try
// dlopen again, whereas now each later call throws the same message.
const module::Api& api() {
    static const module::Api* table = nullptr;
    static std::string failure;
    std::call_once(loadOnce, [] {
        const std::string path = modulePath();
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* e = dlerror();
            failure = "Could not load the XML module " + path + ": " + (e ? e : "unknown error");
            return;
        }
        auto entry = reinterpret_cast<module::Entry>(dlsym(h, module::kEntry));
        const module::Api* t = entry ? entry() : nullptr;
        // Comparing the table's size with this side's struct catches a module whose table is
        // longer or shorter before a function pointer is read from the wrong place.
        if (!t || t->size != int(sizeof(module::Api))) {
            failure = "Could not load the XML module " + path + ": it is of another build";
            return;
        }
        table = t;
        loaded.store(t, std::memory_order_release);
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

// Works in one of two ways. A plain cache has its module cache from construction and ahead stays
// false; one made ahead starts with the prepared grammar alone, and made() compiles the module's
// cache when something asks for it.
struct SchemaCache::Impl {
    std::shared_ptr<void> cache;  // the module's: at once, or for one made ahead when needed
    quick::GrammarPtr prepared;
    std::vector<std::int32_t> preparedFlat;
    std::function<void(SchemaCache&)> compile;
    std::once_flag compiled;
    bool ahead = false;
    bool compiling = false;

    // The deleter takes its own copy of the cacheDelete pointer, so dropping the last reference
    // needs no call of api(), which can throw.
    static std::shared_ptr<void> make() {
        const module::Api& a = api();
        return std::shared_ptr<void>(a.cacheNew(), [del = a.cacheDelete](void* c) { del(c); });
    }

    // The module's cache, compiled and locked.
    const std::shared_ptr<void>& made(SchemaCache& self) {
        // Threads that need the cache at the same time wait here for one compile. If compile
        // throws, call_once leaves compiled unset and Done has dropped the half-filled cache, so
        // the next caller starts afresh.
        if (ahead)
            std::call_once(compiled, [&] {
                std::shared_ptr<void> c = make();
                // Set before compile runs, because compile fills the cache through add(), which
                // works on impl_->cache.
                cache = c;
                struct Done {
                    Impl& d;
                    bool ok = false;
                    ~Done() {
                        d.compiling = false;
                        if (!ok) d.cache.reset();
                    }
                } done{*this};
                // Opens add() to the compile callback; Done closes it again both on success and on
                // a throw.
                compiling = true;
                compile(self);
                api().cacheLock(c.get());
                done.ok = true;
            });
        return cache;
    }
};

SchemaCache::SchemaCache() : impl_(std::make_unique<Impl>()) {
    impl_->cache = Impl::make();
}

SchemaCache::SchemaCache(std::vector<std::int32_t> prepared, std::function<void(SchemaCache&)> compile)
    : impl_(std::make_unique<Impl>()) {
    // The numbers are read here, before the next line moves the vector away.
    impl_->prepared = quick::unflatten(prepared.data(), prepared.size());
    impl_->preparedFlat = std::move(prepared);
    impl_->compile = std::move(compile);
    impl_->ahead = true;
}

SchemaCache::~SchemaCache() = default;

bool SchemaCache::add(std::u16string_view targetNamespace, const Source& schema, EntityResolver* resolver,
                      ErrorHandler* handler) {
    if (impl_->ahead && !impl_->compiling) throw std::logic_error("The schema cache is locked");
    return api().cacheAdd(impl_->cache.get(), targetNamespace, schema, resolver, handler);
}

void SchemaCache::lock() {
    if (impl_->ahead) return;  // locked once compiled
    api().cacheLock(impl_->cache.get());
}

bool SchemaCache::isLocked() const {
    if (impl_->ahead) return true;
    return api().cacheIsLocked(impl_->cache.get());
}

std::vector<std::u16string> SchemaCache::namespaces() const {
    // For a cache made ahead, this const call may load the module and run the compile callback,
    // hence the cast.
    return api().cacheNamespaces(impl_->made(const_cast<SchemaCache&>(*this)).get());
}

std::vector<std::int32_t> SchemaCache::quickGrammar(bool prepared) const {
    if (prepared) {
        if (!impl_->prepared) return {};
        return impl_->preparedFlat;
    }
    return api().cacheQuickGrammar(impl_->made(const_cast<SchemaCache&>(*this)).get());
}

// The settings are kept on this side because the module's reader may not exist yet. module() hands
// them over when it makes one, and a later change goes to both.
struct Reader::Impl {
    std::shared_ptr<const SchemaCache> schemas;  // keeps the module's cache alive
    void* reader = nullptr;                      // the module's, made when a document needs it
    ContentHandler* content = nullptr;
    ErrorHandler* errors = nullptr;
    EntityResolver* entities = nullptr;
    bool namespaces = true;
    bool prefixes = false;
    bool validating = false;
    bool quickScan = true;
    bool spaces = true;
    // Where the quick scanner is, while it sends events.
    quick::Position quickAt;
    bool quickRunning = false;
    quick::ScratchPtr quickRoom;

    const quick::Grammar* prepared() const { return schemas ? schemas->impl_->prepared.get() : nullptr; }

    void* module() {
        if (reader) return reader;
        const module::Api& a = api();
        const std::shared_ptr<void> none;
        void* r = a.readerNew(schemas ? schemas->impl_->made(const_cast<SchemaCache&>(*schemas)) : none);
        a.readerSetFeature(r, Feature::Namespaces, namespaces);
        a.readerSetFeature(r, Feature::NamespacePrefixes, prefixes);
        a.readerSetFeature(r, Feature::SchemaValidation, validating);
        // With a prepared grammar this side has read what the scanner can.
        a.readerSetFeature(r, Feature::QuickScan, quickScan && !prepared());
        a.readerSetFeature(r, Feature::Whitespace, spaces);
        a.readerSetContentHandler(r, content);
        a.readerSetErrorHandler(r, errors);
        a.readerSetEntityResolver(r, entities);
        reader = r;
        return r;
    }

    void handlers(ContentHandler* c, ErrorHandler* e) {
        content = c;
        errors = e;
        if (reader) {
            api().readerSetContentHandler(reader, c);
            api().readerSetErrorHandler(reader, e);
        }
    }

    // Tries the quick scanner first when a prepared grammar, validation, namespaces and a content
    // handler are all there. If the scanner returns false, the library parses the same bytes from
    // their start, and the module's reader is made at that point if there is none.
    bool run(const void* data, std::size_t size, std::u16string_view name) {
        if (quickScan && validating && namespaces && content && prepared()) {
            quick::Parse q;
            q.grammar = prepared();
            q.prefixes = prefixes;
            q.spaces = spaces;
            q.content = content;
            q.at = &quickAt;
            if (!quickRoom) quickRoom = quick::makeScratch();
            q.scratch = quickRoom.get();
            // Clears quickRunning however the scan ends, also when a handler throws; otherwise
            // line() and column() would go on reporting the scanner's last place.
            struct Running {
                Impl& d;
                ~Running() { d.quickRunning = false; }
            } running{*this};
            quickRunning = true;
            if (quick::parse(q, data, size)) return true;
        }
        return api().readerParse(module(), data, size, name);
    }
};

Reader::Reader(std::shared_ptr<const SchemaCache> schemas) : impl_(std::make_unique<Impl>()) {
    impl_->schemas = std::move(schemas);
    // A plain reader is the module's from the start, as the errors of loading it are.
    if (!impl_->prepared()) impl_->module();
}

Reader::~Reader() {
    if (impl_->reader) api().readerDelete(impl_->reader);
}

void Reader::setFeature(Feature feature, bool on) {
    Impl& d = *impl_;
    switch (feature) {
        case Feature::Namespaces:
            d.namespaces = on;
            break;
        case Feature::NamespacePrefixes:
            d.prefixes = on;
            break;
        case Feature::SchemaValidation:
            d.validating = on;
            break;
        case Feature::QuickScan:
            d.quickScan = on;
            // The stored wish stays as given, but the module's reader is told false: with a
            // prepared grammar the scan on this side has already had its try.
            if (d.prepared()) on = false;
            break;
        case Feature::Whitespace:
            d.spaces = on;
            break;
    }
    if (d.reader) api().readerSetFeature(d.reader, feature, on);
}

void Reader::setContentHandler(ContentHandler* handler) {
    impl_->handlers(handler, impl_->errors);
}

void Reader::setErrorHandler(ErrorHandler* handler) {
    impl_->handlers(impl_->content, handler);
}

void Reader::setEntityResolver(EntityResolver* resolver) {
    impl_->entities = resolver;
    if (impl_->reader) api().readerSetEntityResolver(impl_->reader, resolver);
}

bool Reader::parse(const void* data, std::size_t size, std::u16string_view name) {
    Impl& d = *impl_;
    return d.run(data, size, name);
}

std::size_t Reader::quickParses() {
    const module::Api* a = loaded.load(std::memory_order_acquire);
    // Adds the scans made on this side to the module's own, which count as zero while the module
    // is not loaded.
    return quick::parses() + (a ? a->quickParses() : 0);
}

unsigned long Reader::line() const {
    const Impl& d = *impl_;
    // During a quick scan the position is the scanner's, since the module's reader may be absent
    // or idle then.
    if (d.quickRunning) return d.quickAt.line;
    return d.reader ? api().readerLine(d.reader) : 0;
}

unsigned long Reader::column() const {
    const Impl& d = *impl_;
    if (d.quickRunning) return d.quickAt.column;
    return d.reader ? api().readerColumn(d.reader) : 0;
}

}  // namespace sysxml
