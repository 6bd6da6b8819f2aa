#include "sys/xml/XercesGlue.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLGrammarDescription.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/validators/schema/ComplexTypeInfo.hpp>
#include <xercesc/validators/schema/SchemaElementDecl.hpp>
#include <xercesc/validators/schema/SchemaGrammar.hpp>

#include <functional>
#include <new>
#include <stdexcept>

namespace sysxml {
namespace {

// The location under which the wrapper below includes the text being added.
// Not a valid relative reference of any real schema, so it cannot collide.
constexpr std::u16string_view selfLocation = u"urn:x-sysxml:schema-being-added";
constexpr std::u16string_view wrapperName = u"urn:x-sysxml:wrapper";

// Answers the wrapper's include with the text being added and passes every
// other identifier on.
class SelfResolver final : public EntityResolver {
  public:
    SelfResolver(const Source& self, EntityResolver* next) : self_(self), next_(next) {}
    const Source* resolveEntity(std::u16string_view publicId, std::u16string_view systemId) override {
        if (systemId == selfLocation) return &self_;
        return next_ ? next_->resolveEntity(publicId, systemId) : nullptr;
    }

  private:
    const Source& self_;
    EntityResolver* next_;
};

// The library builds each content model, and its text for messages, on
// first use, which would be a write shared by parsers on several threads:
// build them all while the cache still has one user.
void buildContentModels(xercesc::XMLGrammarPoolImpl& pool) {
    auto grammars = pool.getGrammarEnumerator();
    while (grammars.hasMoreElements()) {
        auto& g = grammars.nextElement();
        if (g.getGrammarType() != xercesc::Grammar::SchemaGrammarType) continue;
        auto& sg = static_cast<xercesc::SchemaGrammar&>(g);
        if (auto* types = sg.getComplexTypeRegistry()) {
            xercesc::RefHashTableOfEnumerator<xercesc::ComplexTypeInfo> e(types);
            while (e.hasMoreElements()) {
                auto& type = e.nextElement();
                type.getContentModel();
                type.getFormattedContentModel();  // made on the first error message
            }
        }
        auto elems = sg.getElemEnumerator();
        while (elems.hasMoreElements()) {
            auto& decl = elems.nextElement();
            if (auto* info = decl.getComplexTypeInfo()) {
                info->getContentModel();
                info->getFormattedContentModel();
            }
        }
    }
}

}  // namespace

SchemaCache::SchemaCache() : impl_(std::make_unique<Impl>()) {
    impl_->pool = std::make_unique<xercesc::XMLGrammarPoolImpl>(xercesc::XMLPlatformUtils::fgMemoryManager);
}

// With the whole layer in one place there is nothing to defer: the schemas
// are compiled at once.
SchemaCache::SchemaCache(std::vector<std::int32_t> prepared, std::function<void(SchemaCache&)> compile)
    : SchemaCache() {
    impl_->prepared = std::move(prepared);
    impl_->compiling = true;
    compile(*this);
    impl_->compiling = false;
    lock();
}

SchemaCache::~SchemaCache() = default;

bool SchemaCache::add(std::u16string_view ns, const Source& schema, EntityResolver* resolver,
                      ErrorHandler* handler) {
    if (impl_->locked || (!impl_->prepared.empty() && !impl_->compiling))
        throw std::logic_error("The schema cache is locked");
    // A text without a target namespace takes the namespace it is added
    // under only when included into a schema of that namespace.
    std::u16string wrapper;
    Source wrapped = schema;
    if (!ns.empty()) {
        wrapper = u"\uFEFF<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"";
        for (char16_t c : ns) {
            switch (c) {
                case u'&':
                    wrapper += u"&amp;";
                    break;
                case u'<':
                    wrapper += u"&lt;";
                    break;
                case u'"':
                    wrapper += u"&quot;";
                    break;
                default:
                    wrapper += c;
            }
        }
        wrapper += u"\"><xs:include schemaLocation=\"";
        wrapper += selfLocation;
        wrapper += u"\"/></xs:schema>";
        wrapped.data = wrapper.data();
        wrapped.size = wrapper.size() * sizeof(char16_t);
    }
    SelfResolver self(schema, resolver);
    ErrorAndEntityBridge bridge;
    bridge.errors = handler;
    bridge.entities = &self;
    try {
        std::unique_ptr<xercesc::SAX2XMLReader> loader(xercesc::XMLReaderFactory::createXMLReader(
            xercesc::XMLPlatformUtils::fgMemoryManager, impl_->pool.get()));
        secure(*loader);
        loader->setErrorHandler(&bridge);
        loader->setEntityResolver(&bridge);
        // The wrapper's own name must differ from the text's, or the library
        // takes the include for the wrapper including itself and skips it.
        std::u16string id = ns.empty() ? schema.name : std::u16string(wrapperName);
        xercesc::MemBufInputSource src(static_cast<const XMLByte*>(wrapped.data), wrapped.size, x(id), false);
        if (!loader->loadGrammar(src, xercesc::Grammar::SchemaGrammarType, true) && !bridge.failed) {
            bridge.failed = true;
            ParseError e;
            e.message = u"The schema could not be compiled";
            e.systemId = schema.name;
            if (handler) handler->fatalError(e);
        }
    } catch (const xercesc::OutOfMemoryException&) {
        throw std::bad_alloc();
    } catch (const xercesc::XMLException& ex) {
        bridge.failed = true;
        ParseError e;
        e.message = view(ex.getMessage());
        e.systemId = schema.name;
        if (handler) handler->fatalError(e);
    }
    return !bridge.failed;
}

void SchemaCache::lock() {
    if (impl_->locked) return;
    buildContentModels(*impl_->pool);
    impl_->quick = quick::build(*impl_->pool);
    impl_->pool->lockPool();
    impl_->locked = true;
}

bool SchemaCache::isLocked() const {
    return impl_->locked;
}

std::vector<std::int32_t> SchemaCache::quickGrammar(bool prepared) const {
    if (prepared) return impl_->prepared;
    return impl_->quick ? quick::flatten(*impl_->quick) : std::vector<std::int32_t>();
}

std::vector<std::u16string> SchemaCache::namespaces() const {
    std::vector<std::u16string> out;
    auto grammars = impl_->pool->getGrammarEnumerator();
    while (grammars.hasMoreElements())
        out.emplace_back(view(grammars.nextElement().getGrammarDescription()->getGrammarKey()));
    return out;
}

}  // namespace sysxml
