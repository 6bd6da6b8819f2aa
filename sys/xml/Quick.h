#pragma once
// Private to sys/xml: a scanner of our own for the plain documents the
// program writes (UTF-16, attributes only, names in ASCII), checked against
// the compiled grammars of a cache. It reads a document only when it can
// tell that the library would find it valid and report the same events;
// for anything else it steps aside and the library parses, so every error
// text and position stays the library's.
#include "sys/xml/Xml.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/framework/XMLGrammarPoolImpl.hpp>

namespace sysxml::quick {

struct Grammar;

struct GrammarDeleter {
    void operator()(Grammar* g) const;
};
using GrammarPtr = std::unique_ptr<Grammar, GrammarDeleter>;

// Built while the pool still has one user, before it is locked.
GrammarPtr build(xercesc::XMLGrammarPoolImpl& pool);

// Room a reader keeps for its parses.
struct Scratch;
struct ScratchDeleter {
    void operator()(Scratch* s) const;
};
using ScratchPtr = std::unique_ptr<Scratch, ScratchDeleter>;
ScratchPtr makeScratch();

struct Position {
    unsigned long line = 0;
    unsigned long column = 0;
};

// What the reader passes for one parse.
struct Parse {
    const Grammar* grammar = nullptr;
    bool prefixes = false;  // namespace declarations reported as attributes
    ContentHandler* content = nullptr;
    Position* at = nullptr;  // where the events are, while they are sent
    Scratch* scratch = nullptr;
};

// True when the document was read here and its events sent; false, before
// any event, when the library must read it. Handler exceptions pass through.
bool parse(const Parse& p, const void* data, std::size_t size);

// How many documents were read here in this process (for tests).
std::size_t parses();

}  // namespace sysxml::quick
