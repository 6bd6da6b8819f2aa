#pragma once
// Private to the plug-in side of sys/xml: what a reader's parse asks of the
// batches of documents parsed ahead.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "sys/xml/Xml.h"

namespace sysxml::ahead {

struct Position {
    unsigned long line = 0;
    unsigned long column = 0;
};

// One parse's calls and reports, kept for a replay.
struct Kept;
struct KeptDeleter {
    void operator()(Kept* k) const;
};
using KeptPtr = std::unique_ptr<Kept, KeptDeleter>;

// On the thread of a batch: the kept parse of this block, or null when the
// block is to be parsed (no batch, not in the list, or not parsed ahead).
KeptPtr take(const void* data, std::size_t size, std::u16string_view name);

// Makes the calls of a kept parse, setting the position before each; returns
// what the parse returned. Handler exceptions pass through.
bool replay(const Kept& kept, ContentHandler* content, ErrorHandler* errors, Position& at,
            bool spaces = true);

// Takes a worker's parse: the reader sets it as both handlers, and it asks
// the reader where the parse is at each call.
class Recorder final : public ContentHandler, public ErrorHandler {
  public:
    using Where = Position (*)(const void* reader);
    // bytes: the block's size, from which the lists are sized at once.
    Recorder(Kept& kept, Where where, const void* reader, std::size_t bytes);

    void startDocument() override;
    void endDocument() override;
    void startPrefixMapping(std::u16string_view prefix, std::u16string_view uri) override;
    void endPrefixMapping(std::u16string_view prefix) override;
    void startElement(std::u16string_view uri, std::u16string_view localName, std::u16string_view qName,
                      const Attributes& attributes) override;
    void endElement(std::u16string_view uri, std::u16string_view localName,
                    std::u16string_view qName) override;
    void characters(std::u16string_view text) override;
    void ignorableWhitespace(std::u16string_view text) override;
    void processingInstruction(std::u16string_view target, std::u16string_view data) override;
    void skippedEntity(std::u16string_view name) override;
    void warning(const ParseError& e) override;
    void error(const ParseError& e) override;
    void fatalError(const ParseError& e) override;

    // The parse is over: what it returned.
    void finish(bool result);

  private:
    Kept& kept_;
    Where where_;
    const void* reader_;
    // Spans of the last element's namespace and the last attribute's type.
    std::size_t lastUri_ = ~std::size_t(0);
    std::size_t lastType_ = ~std::size_t(0);
};

// On a worker, the kept parse this parse is to fill, or null.
Kept* recordingFor(const void* data, std::size_t size, std::u16string_view name);

}  // namespace sysxml::ahead
