#pragma once
// Private to sys/xml: a scanner of our own for the plain documents the
// program writes (UTF-16, attributes only, names in ASCII), checked against
// a grammar drawn from the compiled schemas. It reads a document only when
// it can tell that the library would find it valid and report the same
// events; for anything else it steps aside and the library parses, so every
// error text and position stays the library's.
//
// Nothing here needs the library: the grammar has a flat form of plain
// numbers, which the build writes ahead for the program's schemas, so that
// the documents the scanner reads need neither the library nor a compiled
// schema.
#include "sys/xml/Xml.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sysxml::quick {

struct Grammar {
    struct Attr {
        int uri = 0;  // in uris
        std::u16string local;
        bool required = false;
        bool operator==(const Attr&) const = default;
    };
    // A qualified name, as the content models see a child.
    struct Name {
        int uri = 0;
        std::u16string local;
        bool operator==(const Name&) const = default;
    };
    struct Type {
        bool ok = false;
        bool empty = false;  // no children and no text; else element-only
        std::vector<Attr> attrs;
        std::vector<int> children;  // elements declared in its scope
        // The content model as an automaton: state 0 first, next[state *
        // alphabet.size() + k] after a child named alphabet[k], -1 refused.
        std::vector<int> alphabet;  // in names
        std::vector<int> next;
        std::vector<std::uint8_t> accept;  // by state
        bool operator==(const Type&) const = default;
    };
    struct Elem {
        int name = 0;   // in names
        int type = -1;  // -1: not one we read
        bool operator==(const Elem&) const = default;
    };
    std::vector<Elem> elems;
    std::vector<Type> types;
    std::vector<int> globals;
    std::vector<Name> names;
    // The namespaces of the declarations: none first, then the instance's.
    std::vector<std::u16string> uris;
    bool operator==(const Grammar&) const = default;
};

struct GrammarDeleter {
    void operator()(Grammar* g) const;
};
using GrammarPtr = std::unique_ptr<Grammar, GrammarDeleter>;

// The flat form: the namespaces first (a count, then each one's length and
// units), then the rest. Null from a form that is not one.
std::vector<std::int32_t> flatten(const Grammar& g);
GrammarPtr unflatten(const std::int32_t* data, std::size_t size);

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
    bool spaces = true;     // ignorable whitespace reported
    ContentHandler* content = nullptr;
    Position* at = nullptr;  // where the events are, while they are sent
    Scratch* scratch = nullptr;
};

// True when the document was read here and its events sent; false, before
// any event, when the library must read it. Handler exceptions pass through.
bool parse(const Parse& p, const void* data, std::size_t size);

// How many documents were read here in this process, on this side of the
// module boundary (for tests).
std::size_t parses();

}  // namespace sysxml::quick
