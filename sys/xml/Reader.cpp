/*
 * Parses a document either with the quick scanner or with the Xerces SAX2 reader, and sends the
 * same kind of events to the caller's handlers. The scanner is asked first when the settings allow
 * it, and the library takes over when it declines. One Impl object is registered with the library
 * for all its callbacks and turns them into calls on the caller's handlers. Features are kept in
 * Impl as well as in the library, because the scanner can't see the library's. A failure on the
 * library's way sets one flag, from which the result of a parse is made.
 */
#include "sys/xml/XercesGlue.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/ContentHandler.hpp>
#include <xercesc/sax2/LexicalHandler.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <new>

namespace sysxml {
namespace {

// Ends a parse from inside a callback once the problem has been reported.
struct Stop {};

// A view of the library's attributes for one startElement call. It holds a reference and copies
// nothing, so a handler that needs a value later must copy it.
class AttributesView final : public Attributes {
  public:
    // The element's namespace text: the library hands out one pooled text a
    // namespace, so an attribute's that is the same text needs no length.
    AttributesView(const xercesc::Attributes& a, std::u16string_view elementUri) : a_(a), uri_(elementUri) {}

    int getLength() const override { return static_cast<int>(a_.getLength()); }
    std::u16string_view getURI(int i) const override {
        if (!ok(i)) return u"";
        const XMLCh* u = a_.getURI(i);
        // Equal pointers mean the same text, so the length already known is used. Unequal pointers
        // prove nothing about the texts; the view is then simply made anew.
        return u && reinterpret_cast<const char16_t*>(u) == uri_.data() ? uri_ : view(u);
    }
    std::u16string_view getLocalName(int i) const override { return ok(i) ? view(a_.getLocalName(i)) : u""; }
    std::u16string_view getQName(int i) const override { return ok(i) ? view(a_.getQName(i)) : u""; }
    // The library reads names up to a zero unit, which a string view needn't have, so the lookups
    // by name pass a terminated text.
    int getIndex(std::u16string_view qName) const override { return a_.getIndex(x(terminated(qName))); }
    int getIndex(std::u16string_view uri, std::u16string_view localName) const override {
        return a_.getIndex(x(terminated(uri)), x(terminated(localName)));
    }
    std::u16string_view getType(std::u16string_view qName) const override {
        return view(a_.getType(x(terminated(qName))));
    }
    std::u16string_view getType(std::u16string_view uri, std::u16string_view localName) const override {
        return view(a_.getType(x(terminated(uri)), x(terminated(localName))));
    }
    std::u16string_view getType(int i) const override { return ok(i) ? view(a_.getType(i)) : u""; }
    std::u16string_view getValue(std::u16string_view qName) const override {
        return view(a_.getValue(x(terminated(qName))));
    }
    std::u16string_view getValue(std::u16string_view uri, std::u16string_view localName) const override {
        return view(a_.getValue(x(terminated(uri)), x(terminated(localName))));
    }
    std::u16string_view getValue(int i) const override { return ok(i) ? view(a_.getValue(i)) : u""; }

  private:
    // The accessors by index give empty text for a negative index or one past the end, instead of
    // handing it to the library.
    bool ok(int i) const { return i >= 0 && static_cast<XMLSize_t>(i) < a_.getLength(); }
    const xercesc::Attributes& a_;
    std::u16string_view uri_;
};

}  // namespace

struct Reader::Impl final : xercesc::ContentHandler, xercesc::LexicalHandler, ErrorAndEntityBridge {
    Platform platform;  // first member: the library goes last
    // Shared ownership keeps the grammar pool alive as long as the reader below, which uses it
    // through a plain pointer. The order matters: members are destroyed from the last to the
    // first, so the reader goes before the pool.
    std::shared_ptr<const SchemaCache> schemas;
    std::unique_ptr<xercesc::SAX2XMLReader> reader;
    sysxml::ContentHandler* content = nullptr;
    // Belongs to the library and is set only during its parse; null otherwise.
    const xercesc::Locator* locator = nullptr;
    // The first three flags repeat what the library's reader was told, so their initial values
    // must match the features set in the constructor.
    bool namespaces = true;
    bool prefixes = false;
    bool validating = false;
    bool quickScan = true;
    bool spaces = true;
    // Where the quick scanner is, while it sends events.
    quick::Position quickAt;
    // Tells line() and column() which of the two sources of positions counts at the moment.
    bool quickRunning = false;
    // Made at the first parse that tries the scanner, then kept for the later ones.
    quick::ScratchPtr quickRoom;

    // xercesc::ContentHandler
    void setDocumentLocator(const xercesc::Locator* const l) override { locator = l; }
    // Here as in the other callbacks, events are dropped when there is no content handler; the
    // parse still runs and reports errors.
    void startDocument() override {
        if (content) content->startDocument();
    }
    void endDocument() override {
        if (content) content->endDocument();
    }
    void startPrefixMapping(const XMLCh* const prefix, const XMLCh* const uri) override {
        if (content) content->startPrefixMapping(view(prefix), view(uri));
    }
    void endPrefixMapping(const XMLCh* const prefix) override {
        if (content) content->endPrefixMapping(view(prefix));
    }
    void startElement(const XMLCh* const uri, const XMLCh* const localName, const XMLCh* const qName,
                      const xercesc::Attributes& attrs) override {
        if (!content) return;
        // The same view goes to the attributes, as they compare its pointer with that of their own
        // namespace.
        const std::u16string_view u = view(uri);
        AttributesView a(attrs, u);
        content->startElement(u, view(localName), view(qName), a);
    }
    void endElement(const XMLCh* const uri, const XMLCh* const localName, const XMLCh* const qName) override {
        if (content) content->endElement(view(uri), view(localName), view(qName));
    }
    void characters(const XMLCh* const chars, const XMLSize_t length) override {
        if (content) content->characters(view(chars, length));
    }
    void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override {
        // The setting is applied here for the library's events; the scanner gets it as
        // Parse::spaces and applies it itself.
        if (content && spaces) content->ignorableWhitespace(view(chars, length));
    }
    void processingInstruction(const XMLCh* const target, const XMLCh* const data) override {
        if (content) content->processingInstruction(view(target), view(data));
    }
    void skippedEntity(const XMLCh* const name) override {
        if (content) content->skippedEntity(view(name));
    }

    // xercesc::LexicalHandler. A document type declaration could name an
    // outside file and define entities; none of our documents has one.
    void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
        ParseError e;
        e.line = line();
        e.column = column();
        e.message = u"Document type declarations are not allowed";
        // Set even without an error handler, so that parse() returns false in any case.
        failed = true;
        if (errors) errors->fatalError(e);
        // Leaves the library's parse at once, before it reads the declaration further.
        // Reader::parse catches it and does nothing more, so the report and the flag must come
        // first.
        throw Stop{};
    }
    void endDTD() override {}
    void comment(const XMLCh* const, const XMLSize_t) override {}
    void startCDATA() override {}
    void endCDATA() override {}
    void startEntity(const XMLCh* const) override {}
    void endEntity(const XMLCh* const) override {}

    unsigned long line() const {
        // While the scanner runs there is no locator, so its own position is asked for first.
        // Outside a parse both are missing and the answer is 0.
        if (quickRunning) return quickAt.line;
        return locator ? static_cast<unsigned long>(locator->getLineNumber()) : 0;
    }
    unsigned long column() const {
        if (quickRunning) return quickAt.column;
        return locator ? static_cast<unsigned long>(locator->getColumnNumber()) : 0;
    }

    // A failure of the library itself (not of the document) reported as a
    // fatal error without a position.
    void libraryFailure(const XMLCh* message) {
        ParseError e;
        e.message = view(message);
        failed = true;
        if (errors) errors->fatalError(e);
    }
};

Reader::Reader(std::shared_ptr<const SchemaCache> schemas) : impl_(std::make_unique<Impl>()) {
    impl_->schemas = std::move(schemas);
    // Without schemas the pool is null, and the reader is made without any compiled grammars.
    xercesc::XMLGrammarPool* pool = impl_->schemas ? impl_->schemas->impl_->pool.get() : nullptr;
    try {
        impl_->reader.reset(
            xercesc::XMLReaderFactory::createXMLReader(xercesc::XMLPlatformUtils::fgMemoryManager, pool));
        secure(*impl_->reader);
        using U = xercesc::XMLUni;
        impl_->reader->setFeature(U::fgSAX2CoreNameSpaces, true);
        impl_->reader->setFeature(U::fgSAX2CoreNameSpacePrefixes, false);
        impl_->reader->setFeature(U::fgSAX2CoreValidation, false);
        impl_->reader->setFeature(U::fgXercesSchema, false);
        // The library keeps these plain pointers. Impl is held by a unique_ptr and so stays at one
        // address for as long as its reader lives.
        impl_->reader->setContentHandler(impl_.get());
        impl_->reader->setLexicalHandler(impl_.get());
        impl_->reader->setErrorHandler(impl_.get());
        impl_->reader->setEntityResolver(impl_.get());
    } catch (const xercesc::OutOfMemoryException&) {
        // The library's exception for lack of memory isn't one of its XMLExceptions, nor a
        // standard one; callers get the standard one here and in parse().
        throw std::bad_alloc();
    }
}

Reader::~Reader() = default;

// The library is told first and the copy in Impl is changed after it, so if the library refuses by
// an exception, the copy still agrees with it. QuickScan and Whitespace concern Impl alone.
void Reader::setFeature(Feature feature, bool on) {
    using U = xercesc::XMLUni;
    auto& r = *impl_->reader;
    switch (feature) {
        case Feature::Namespaces:
            r.setFeature(U::fgSAX2CoreNameSpaces, on);
            impl_->namespaces = on;
            break;
        case Feature::NamespacePrefixes:
            r.setFeature(U::fgSAX2CoreNameSpacePrefixes, on);
            impl_->prefixes = on;
            break;
        case Feature::QuickScan:
            impl_->quickScan = on;
            break;
        case Feature::Whitespace:
            impl_->spaces = on;
            break;
        case Feature::SchemaValidation:
            // Always, not "when a grammar is found": a document whose
            // namespace has no schema must fail.
            r.setFeature(U::fgXercesSchema, on);
            r.setFeature(U::fgSAX2CoreValidation, on);
            r.setFeature(U::fgXercesDynamic, false);
            r.setFeature(U::fgXercesSchemaFullChecking, false);
            impl_->validating = on;
            break;
    }
}

void Reader::setContentHandler(ContentHandler* handler) {
    // Kept as a plain pointer and not owned, like the other two handlers: it must outlive the
    // parses that use it. Null is allowed and also turns the quick scanner off.
    impl_->content = handler;
}
void Reader::setErrorHandler(ErrorHandler* handler) {
    impl_->errors = handler;
}
void Reader::setEntityResolver(EntityResolver* resolver) {
    impl_->entities = resolver;
}

bool Reader::parse(const void* data, std::size_t size, std::u16string_view name) {
    auto& d = *impl_;
    // Cleared for each document, or one bad document would fail all that follow.
    d.failed = false;
    // The scanner always checks against the schemas' grammar and resolves namespaces, so it may
    // stand in only where the library would do both.
    if (d.quickScan && d.validating && d.namespaces && d.schemas && d.content) {
        quick::Parse q;
        q.grammar = d.schemas->impl_->quick.get();
        q.prefixes = d.prefixes;
        q.spaces = d.spaces;
        q.content = d.content;
        q.at = &d.quickAt;
        if (!d.quickRoom) d.quickRoom = quick::makeScratch();
        q.scratch = d.quickRoom.get();
        struct Running {
            Impl& d;
            // A destructor does this because a handler's exception may pass through the scanner;
            // the flag also has to be down before the library starts, or positions would still
            // come from quickAt.
            ~Running() { d.quickRunning = false; }
        } running{d};
        d.quickRunning = true;
        // True ends the parse here. False isn't an error: the document goes to the library from
        // its first byte, and failed is still false.
        if (quick::parse(q, data, size)) return true;
    }
    // Gives the name a terminating zero, and has to live until the parse is over.
    std::u16string id(name);
    struct ClearLocator {
        Impl& d;
        // Runs on every way out, exceptions included, so line() and column() don't ask a locator
        // after its parse has ended.
        ~ClearLocator() { d.locator = nullptr; }
    } clear{d};
    try {
        // The last argument says that the source doesn't take ownership of the bytes, so it won't
        // free the caller's block.
        xercesc::MemBufInputSource src(static_cast<const XMLByte*>(data), size, x(id), false);
        // Read where the block lies: the caller's bytes outlive the parse,
        // and a state's documents are tens of megabytes.
        src.setCopyBufToStream(false);
        d.reader->parse(src);
    } catch (const Stop&) {
    } catch (const xercesc::OutOfMemoryException&) {
        throw std::bad_alloc();
    } catch (const xercesc::XMLException& e) {
        d.libraryFailure(e.getMessage());
    } catch (const xercesc::SAXException& e) {
        // A separate handler is needed because SAXException doesn't derive from XMLException.
        // Exceptions of other types, such as a handler's own, go on to the caller.
        d.libraryFailure(e.getMessage());
    }
    // Errors don't have to end the library's parse by an exception, so a normal return from it
    // isn't success by itself; the flag decides.
    return !d.failed;
}

std::size_t Reader::quickParses() {
    // A count for the process and not for this reader.
    return quick::parses();
}

unsigned long Reader::line() const {
    return impl_->line();
}
unsigned long Reader::column() const {
    return impl_->column();
}

}  // namespace sysxml
