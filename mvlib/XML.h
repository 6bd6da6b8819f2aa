#pragma once
// The validating SAX reader every document reader calls: each element, its
// attributes and its text reach the caller's ContentHandler in document
// order while the document is checked against the program's schema set.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace MvLib {
class InputData;
namespace FS {
class FileInfo;
}
}  // namespace MvLib

namespace MvLib::XML {

// What a reader learnt of one list of names it asks of a kind of tag: where
// each name stands in the tags of the shape it saw last. One per list.
struct AskedNames {
    static constexpr std::size_t kMost = 32;
    const std::u16string_view* names = nullptr;
    std::uint64_t parse = 0;
    std::uint64_t shape = 0;
    std::array<std::int8_t, kMost> index{};
};

// The attributes of one start tag; valid only during startElement. A failed
// look-up (index out of range, name not present) gives -1 or empty text.
class Attributes {
  public:
    virtual int getLength() const = 0;
    virtual std::u16string getURI(int index) const = 0;
    virtual std::u16string getLocalName(int index) const = 0;
    virtual std::u16string getQName(int index) const = 0;
    virtual int getIndex(const std::u16string& qName) const = 0;
    virtual int getIndex(const std::u16string& uri, const std::u16string& localName) const = 0;
    virtual std::u16string getType(const std::u16string& qName) const = 0;
    virtual std::u16string getType(const std::u16string& uri, const std::u16string& localName) const = 0;
    virtual std::u16string getType(int index) const = 0;
    virtual std::u16string getValue(const std::u16string& qName) const = 0;
    virtual std::u16string getValue(const std::u16string& uri, const std::u16string& localName) const = 0;
    virtual std::u16string getValue(int index) const = 0;
    // The value as the parser holds it, valid as long as the attributes are:
    // readers that ask for dozens of names an element keep no copies.
    virtual std::u16string_view valueOf(std::u16string_view uri, std::u16string_view localName) const = 0;
    // valueOf of each of count names (at most AskedNames::kMost) into out:
    // a tag of the shape the memo saw last is answered without a question.
    virtual void valuesOf(std::u16string_view uri, const std::u16string_view* names, std::size_t count,
                          AskedNames& memo, std::u16string_view* out) const {
        (void)memo;
        for (std::size_t k = 0; k < count; ++k) out[k] = valueOf(uri, names[k]);
    }
    // Tags whose texts are the same and not 0 are one element written alike
    // to the unit: a reader may take what it read of the last one; 0 tells
    // nothing.
    virtual std::uint64_t text() const { return 0; }

  protected:
    ~Attributes() = default;
};

// Receives the events of a parse. One run of text may come in several
// characters calls; a handler that needs the whole text joins them. An
// exception of the standard family thrown here ends the parse, and its
// message becomes part of the parse's error.
class ContentHandler {
  public:
    virtual void startDocument() = 0;
    virtual void endDocument() = 0;
    virtual void startPrefixMapping(const std::u16string& prefix, const std::u16string& uri) = 0;
    virtual void endPrefixMapping(const std::u16string& prefix) = 0;
    virtual void startElement(const std::u16string& uri, const std::u16string& localName,
                              const std::u16string& qName, const Attributes& attributes) = 0;
    virtual void endElement(const std::u16string& uri, const std::u16string& localName,
                            const std::u16string& qName) = 0;
    virtual void characters(const std::u16string& text) = 0;
    virtual void ignorableWhitespace(const std::u16string& text) = 0;
    virtual void processingInstruction(const std::u16string& target, const std::u16string& data) = 0;
    virtual void skippedEntity(const std::u16string& name) = 0;

    // The parser calls these, with its own text, valid during the call. They
    // pass copies to the calls above; a handler that keeps no name overrides
    // them and is spared three copies a tag.
    virtual void startElementView(std::u16string_view uri, std::u16string_view localName,
                                  std::u16string_view qName, const Attributes& attributes) {
        startElement(std::u16string(uri), std::u16string(localName), std::u16string(qName), attributes);
    }
    virtual void endElementView(std::u16string_view uri, std::u16string_view localName,
                                std::u16string_view qName) {
        endElement(std::u16string(uri), std::u16string(localName), std::u16string(qName));
    }
    virtual void ignorableWhitespaceView(std::u16string_view text) {
        ignorableWhitespace(std::u16string(text));
    }
    // False for a handler that does nothing with ignorable whitespace: the
    // parser then keeps none of it and makes neither call.
    virtual bool takesWhitespace() const { return true; }
    // A run of childless sibling elements that the parser may meet again
    // written to the unit alike: beginRun(n) before its first element,
    // endRun(n) after its last. repeatRun(n) stands for a later run written
    // as run n was, in the same document and under a parent in the same
    // state: true when the handler took it as it took run n; false, and the
    // run's elements come one by one.
    virtual void beginRun(std::uint64_t) {}
    virtual void endRun(std::uint64_t) {}
    virtual bool repeatRun(std::uint64_t) { return false; }

  protected:
    ~ContentHandler() = default;
};

// Does nothing for every event; document handlers override what they need.
class DefaultHandler : public ContentHandler {
  public:
    DefaultHandler() = default;
    void startDocument() override {}
    void endDocument() override {}
    void startPrefixMapping(const std::u16string&, const std::u16string&) override {}
    void endPrefixMapping(const std::u16string&) override {}
    void startElement(const std::u16string&, const std::u16string&, const std::u16string&,
                      const Attributes&) override {}
    void endElement(const std::u16string&, const std::u16string&, const std::u16string&) override {}
    void characters(const std::u16string&) override {}
    void ignorableWhitespace(const std::u16string&) override {}
    void processingInstruction(const std::u16string&, const std::u16string&) override {}
    void skippedEntity(const std::u16string&) override {}
};

class SAXParser {
  public:
    enum Feature { Namespaces = 0, NamespacePrefixes = 1, SchemaValidation = 2 };

    // Shares the process-wide schema set as it is now (none before the
    // first validated parse has built it).
    SAXParser();
    ~SAXParser();
    SAXParser(const SAXParser&) = delete;
    SAXParser& operator=(const SAXParser&) = delete;

    void setContentHandler(ContentHandler* handler);
    // Switches a feature on; features are never switched off.
    void setFeature(Feature feature);

    // Parses a block (UTF-8, or UTF-16 with a byte-order mark or a
    // declaration). Every failure of the document throws std::runtime_error
    // "Could not read XML data " + "line:col; message".
    void parse(const InputData& data);
    // Maps the file and parses it; a missing or empty file throws the
    // opening or mapping error.
    void parseFile(std::u16string_view path);

    // The entry the program uses: namespaces, prefixes and validation on,
    // against the program's schema set (built on the first call). Parses the
    // block when data is not null, else the file at the path of the facts. A
    // null handler still reads and validates the whole document.
    static void parseValidated(ContentHandler* handler, const FS::FileInfo& file, const InputData* data);

    // While one lives on a thread, the validated parses of that thread reuse
    // their parsers instead of building one per document (a state holds
    // hundreds); a document inside another takes a second one.
    class ReuseScope {
      public:
        struct Pool;
        // The scope's own parsers, which go with it.
        ReuseScope();
        ~ReuseScope();
        ReuseScope(const ReuseScope&) = delete;
        ReuseScope& operator=(const ReuseScope&) = delete;

      private:
        std::unique_ptr<Pool> pool_;
        Pool* previous_;
    };

    // How many parsers the process holds (for tests).
    static std::size_t liveParsers();

    class Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace MvLib::XML
