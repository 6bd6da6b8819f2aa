/*
 * Turns Xerces callbacks into this module's own terms and locks a reader down before it parses.
 * Parse errors reach the optional errors handler as ParseError values, while entity requests are
 * answered from the optional entities resolver or with null. That null relies on secure having
 * switched off default resolution: without it Xerces would go on to open the system id itself.
 */
#include "sys/xml/XercesGlue.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace sysxml {

ParseError toParseError(const xercesc::SAXParseException& e) {
    ParseError p;
    p.line = static_cast<unsigned long>(e.getLineNumber());
    p.column = static_cast<unsigned long>(e.getColumnNumber());
    p.message = view(e.getMessage());
    p.systemId = view(e.getSystemId());
    return p;
}

void ErrorAndEntityBridge::warning(const xercesc::SAXParseException& e) {
    if (errors) errors->warning(toParseError(e));
}

void ErrorAndEntityBridge::error(const xercesc::SAXParseException& e) {
    // Set before the handler runs, so the failure is recorded even with no handler or one that
    // throws; a warning leaves it alone.
    failed = true;
    if (errors) errors->error(toParseError(e));
}

void ErrorAndEntityBridge::fatalError(const xercesc::SAXParseException& e) {
    failed = true;
    if (errors) errors->fatalError(toParseError(e));
}

xercesc::InputSource* ErrorAndEntityBridge::resolveEntity(const XMLCh* const publicId,
                                                          const XMLCh* const systemId) {
    const Source* s = entities ? entities->resolveEntity(view(publicId), view(systemId)) : nullptr;
    if (!s) return nullptr;
    std::u16string name = s->name;
    // Xerces owns and deletes the returned source, but false leaves the bytes with the Source, so
    // they must outlive the parse.
    return new xercesc::MemBufInputSource(static_cast<const XMLByte*>(s->data), s->size, x(name), false);
}

void secure(xercesc::SAX2XMLReader& r) {
    using U = xercesc::XMLUni;
    // Never fetch what a document names: no external DTD, no schema by its
    // location hint, and no default resolution behind our resolver.
    r.setFeature(U::fgXercesLoadExternalDTD, false);
    r.setFeature(U::fgXercesLoadSchema, false);
    r.setFeature(U::fgXercesDisableDefaultEntityResolution, true);
    r.setFeature(U::fgXercesSkipDTDValidation, true);
    // Grammars come from the cache only; a parse never adds to it.
    r.setFeature(U::fgXercesUseCachedGrammarInParse, true);
    r.setFeature(U::fgXercesCacheGrammarFromParse, false);
    // Lets several schema documents for one namespace all be loaded, where otherwise later imports
    // of it are ignored.
    r.setFeature(U::fgXercesHandleMultipleImports, true);
    r.setExitOnFirstFatalError(true);
}

}  // namespace sysxml
