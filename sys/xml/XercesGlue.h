#pragma once
// Private to sys/xml: the pieces both the reader and the schema cache use.
#include "sys/xml/Quick.h"
#include "sys/xml/Xml.h"

#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/XMLString.hpp>

#include <memory>
#include <string_view>

namespace sysxml {

static_assert(sizeof(XMLCh) == sizeof(char16_t), "XMLCh must be a 16-bit unit");

inline std::u16string_view view(const XMLCh* s) {
    return s ? std::u16string_view(reinterpret_cast<const char16_t*>(s)) : std::u16string_view();
}
inline std::u16string_view view(const XMLCh* s, XMLSize_t n) {
    return s ? std::u16string_view(reinterpret_cast<const char16_t*>(s), n) : std::u16string_view();
}
// The library wants terminated text; a view need not be.
inline std::u16string terminated(std::u16string_view s) {
    return std::u16string(s);
}
inline const XMLCh* x(const std::u16string& s) {
    return reinterpret_cast<const XMLCh*>(s.c_str());
}

namespace quick {
// The scanner's grammar, from the pool while it still has one user, before
// it is locked; null when the pool has none to give.
GrammarPtr build(xercesc::XMLGrammarPoolImpl& pool);
}  // namespace quick

ParseError toParseError(const xercesc::SAXParseException& e);

struct SchemaCache::Impl {
    Platform platform;  // first member: the library goes last
    std::unique_ptr<xercesc::XMLGrammarPoolImpl> pool;
    quick::GrammarPtr quick;  // made when locked; null when it could not be
    std::vector<std::int32_t> prepared;  // the flat grammar a cache made ahead was given
    bool compiling = false;
    bool locked = false;
};

// Forwards the library's error and entity callbacks. Resolution never falls
// back to the file system: an unresolved entity is an empty stream that
// makes the reference fail.
class ErrorAndEntityBridge : public xercesc::ErrorHandler, public xercesc::EntityResolver {
  public:
    sysxml::ErrorHandler* errors = nullptr;
    sysxml::EntityResolver* entities = nullptr;
    bool failed = false;  // an error or fatal error was reported

    void warning(const xercesc::SAXParseException& e) override;
    void error(const xercesc::SAXParseException& e) override;
    void fatalError(const xercesc::SAXParseException& e) override;
    void resetErrors() override {}
    xercesc::InputSource* resolveEntity(const XMLCh* const publicId, const XMLCh* const systemId) override;
};

// The features every parser and schema loader of ours runs with.
void secure(xercesc::SAX2XMLReader& reader);

}  // namespace sysxml
