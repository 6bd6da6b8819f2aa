#pragma once
// A validating SAX2 reader and a schema cache over Xerces-C. Text crosses as
// UTF-16 views that are valid only during the call that passes them.
//
// Nothing here ever reads a file or the network: a document type declaration
// is refused, schemas named by location in a document are never fetched, and
// every reference that must be resolved (a schema's include or import) goes
// to the caller's EntityResolver or fails.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sysxml {

// Keeps the XML library initialised while any holder lives: the first holder
// initialises it, the last one to go terminates it. Readers and caches each
// hold one, so the library outlives every grammar and parser made with it.
class Platform {
  public:
    Platform();
    Platform(const Platform&) : Platform() {}
    Platform& operator=(const Platform&) { return *this; }
    ~Platform();

    // How many holders there are, and how often the library was initialised
    // in this process (for tests).
    static int holders();
    static int initialisations();
};

// Equality of two texts, for the names and values that cross here: most are
// a few units long, where a call costs more than the compare, so they
// compare four units at a time; longer ones compare as bytes.
[[gnu::always_inline]] inline bool equalText(std::u16string_view a, std::u16string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    if (n > 16) return std::memcmp(a.data(), b.data(), 2 * n) == 0;
    const char16_t* p = a.data();
    const char16_t* q = b.data();
    auto four = [&](std::size_t i) {
        std::uint64_t x, y;
        std::memcpy(&x, p + i, 8);
        std::memcpy(&y, q + i, 8);
        return x == y;
    };
    if (n < 4) {
        if (n < 2) return n == 0 || p[0] == q[0];
        std::uint32_t x, y;
        std::memcpy(&x, p, 4);
        std::memcpy(&y, q, 4);
        return x == y && (n == 2 || p[2] == q[2]);
    }
    // The last four overlap the ones before when n is not a multiple of four.
    for (std::size_t i = 0; i + 4 < n; i += 4)
        if (!four(i)) return false;
    return four(n - 4);
}

// A block of bytes with a name for messages; the bytes belong to the caller.
struct Source {
    const void* data = nullptr;
    std::size_t size = 0;
    std::u16string name;
};

class EntityResolver {
  public:
    // The source for an identifier, or null when it cannot be resolved (the
    // reference then fails; nothing falls back to the file system). The
    // source must stay valid and unchanged while the parse runs.
    virtual const Source* resolveEntity(std::u16string_view publicId, std::u16string_view systemId) = 0;

  protected:
    ~EntityResolver() = default;
};

// The attributes of one start tag. Failures (index out of range, name not
// present) give -1 or an empty view.
class Attributes {
  public:
    virtual int getLength() const = 0;
    virtual std::u16string_view getURI(int index) const = 0;
    virtual std::u16string_view getLocalName(int index) const = 0;
    virtual std::u16string_view getQName(int index) const = 0;
    virtual int getIndex(std::u16string_view qName) const = 0;
    virtual int getIndex(std::u16string_view uri, std::u16string_view localName) const = 0;
    virtual std::u16string_view getType(std::u16string_view qName) const = 0;
    virtual std::u16string_view getType(std::u16string_view uri, std::u16string_view localName) const = 0;
    virtual std::u16string_view getType(int index) const = 0;
    virtual std::u16string_view getValue(std::u16string_view qName) const = 0;
    virtual std::u16string_view getValue(std::u16string_view uri, std::u16string_view localName) const = 0;
    virtual std::u16string_view getValue(int index) const = 0;

    // One attribute's namespace, local name and value. Trivial, so that a
    // caller's table of them is not cleared for every tag.
    struct Entry {
        const char16_t* uriData;
        const char16_t* localData;
        const char16_t* valueData;
        std::size_t uriSize, localSize, valueSize;
        void set(std::u16string_view u, std::u16string_view l, std::u16string_view v) {
            uriData = u.data(), localData = l.data(), valueData = v.data();
            uriSize = u.size(), localSize = l.size(), valueSize = v.size();
        }
        std::u16string_view uri() const { return {uriData, uriSize}; }
        std::u16string_view local() const { return {localData, localSize}; }
        std::u16string_view value() const { return {valueData, valueSize}; }
    };
    // Every attribute at once, for readers that look up dozens of names a
    // tag; the views live as long as the attributes. Fills the first
    // getLength() entries.
    virtual void entries(Entry* out) const {
        for (int i = 0, n = getLength(); i < n; ++i) out[i].set(getURI(i), getLocalName(i), getValue(i));
    }
    // The values at count indices, in their order; empty for a negative one.
    virtual void values(const std::int8_t* index, std::size_t count, std::u16string_view* out) const {
        for (std::size_t k = 0; k < count; ++k) out[k] = index[k] < 0 ? std::u16string_view() : getValue(index[k]);
    }
    // Tags of one reader whose shapes are the same and not 0 have the same
    // attribute names (namespace and local name) in the same order, so that
    // a look-up by name gives the same index for both; 0 tells nothing.
    virtual std::uint64_t shape() const { return 0; }
    // Tags of one reader whose texts are the same and not 0 are one element
    // written alike to the unit after its name: the same attributes, values
    // and all; 0 tells nothing.
    virtual std::uint64_t text() const { return 0; }

  protected:
    ~Attributes() = default;
};

// Receives the events of a parse. An exception thrown here ends the parse
// and leaves Reader::parse unchanged.
class ContentHandler {
  public:
    virtual void startDocument() = 0;
    virtual void endDocument() = 0;
    virtual void startPrefixMapping(std::u16string_view prefix, std::u16string_view uri) = 0;
    virtual void endPrefixMapping(std::u16string_view prefix) = 0;
    virtual void startElement(std::u16string_view uri, std::u16string_view localName,
                              std::u16string_view qName, const Attributes& attributes) = 0;
    virtual void endElement(std::u16string_view uri, std::u16string_view localName,
                            std::u16string_view qName) = 0;
    virtual void characters(std::u16string_view text) = 0;
    virtual void ignorableWhitespace(std::u16string_view text) = 0;
    virtual void processingInstruction(std::u16string_view target, std::u16string_view data) = 0;
    virtual void skippedEntity(std::u16string_view name) = 0;

    // Runs: the quick scanner may find a run of sibling elements without
    // children, with the text between them, written again to the unit later
    // in the document. beginRun(n) comes before the first event of run n and
    // endRun(n) after its last; repeatRun(n) stands for a later run written
    // as run n was, under a parent in the same state. A handler that returns
    // true has taken it as run n's events; false has those events sent, as
    // they would be read there. The library makes no runs.
    virtual void beginRun(std::uint64_t) {}
    virtual void endRun(std::uint64_t) {}
    virtual bool repeatRun(std::uint64_t) { return false; }

  protected:
    ~ContentHandler() = default;
};

struct ParseError {
    unsigned long line = 0;  // 1-based; 0 when unknown
    unsigned long column = 0;
    std::u16string message;
    std::u16string systemId;  // name of the source the error is in
};

// Receives problems. Returning goes on where the library can (validity
// errors, warnings); a fatal error ends the parse anyway. Throwing ends the
// parse at once and the exception leaves Reader::parse / SchemaCache::add.
class ErrorHandler {
  public:
    virtual void warning(const ParseError& e) = 0;
    virtual void error(const ParseError& e) = 0;
    virtual void fatalError(const ParseError& e) = 0;

  protected:
    ~ErrorHandler() = default;
};

// Compiled schemas by target namespace. Filled on one thread, then locked;
// once locked it is read only and may serve readers on several threads.
class SchemaCache {
  public:
    SchemaCache();
    // A cache made ahead, locked from the start. prepared is the quick
    // scanner's grammar in its flat form, written by the build from the very
    // schemas that compile adds: the documents the scanner reads need
    // nothing more. compile is
    // called on the first document that needs the library, adds the schemas
    // and may lock; the resolvers it passes must outlive the cache. A throw
    // there leaves the parse with the exception, and the next one tries again.
    SchemaCache(std::vector<std::int32_t> prepared, std::function<void(SchemaCache&)> compile);
    ~SchemaCache();
    SchemaCache(const SchemaCache&) = delete;
    SchemaCache& operator=(const SchemaCache&) = delete;

    // Compiles one schema text and caches its grammar under the namespace. A
    // text without a target namespace takes the namespace given (as an
    // included schema would); one with another target namespace is an error.
    // Includes and imports resolve only through the resolver (null: none).
    // Problems go to the handler (null: ignored); returns true when the
    // grammar was compiled without error. Throws std::logic_error when locked.
    bool add(std::u16string_view targetNamespace, const Source& schema, EntityResolver* resolver,
             ErrorHandler* handler);

    void lock();
    bool isLocked() const;
    std::vector<std::u16string> namespaces() const;

    // The quick scanner's grammar in its flat form (for tests and the
    // build): the prepared one, or the one drawn from the compiled schemas
    // (compiling them first); empty when there is none.
    std::vector<std::int32_t> quickGrammar(bool prepared) const;

  private:
    friend class Reader;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One SAX2 parser. Used on one thread at a time; several readers may share
// one locked schema cache across threads.
class Reader {
  public:
    // QuickScan (on by default): a validated document that our own scanner
    // can tell the library would accept is read by it, with the same events
    // and positions; everything else, and every failure, is the library's.
    // Whitespace (on by default): ignorable whitespace is reported; off, the
    // handler's ignorableWhitespace is never called, and no reader keeps it.
    enum class Feature { Namespaces, NamespacePrefixes, SchemaValidation, QuickScan, Whitespace };

    // Namespaces on, prefixes and validation off until switched on. With a
    // cache, validation uses only its grammars: a document in a namespace the
    // cache lacks is invalid.
    explicit Reader(std::shared_ptr<const SchemaCache> schemas = {});
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void setFeature(Feature feature, bool on);
    void setContentHandler(ContentHandler* handler);
    void setErrorHandler(ErrorHandler* handler);
    void setEntityResolver(EntityResolver* resolver);

    // Parses one block (UTF-8, or UTF-16 with a byte-order mark or an XML
    // declaration). True when no error or fatal error was reported; handler
    // exceptions pass through.
    bool parse(const void* data, std::size_t size, std::u16string_view name);

    // Where the parse is, during a callback (1-based); 0 outside a parse.
    unsigned long line() const;
    unsigned long column() const;

    // How many documents the quick scanner read in this process (for tests).
    static std::size_t quickParses();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sysxml
