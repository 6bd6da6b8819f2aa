#pragma once
// The quick scanner's grammars of the program's namespaces, written by the
// build (mvlib/grammar) from the schemas the program carries. A grammar's
// flat form is its namespaces followed by its body; the namespaces alone
// differ between most of them, so the bodies are shared.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace MvLib::XML::prepared {

struct Entry {
    std::u16string_view ns;
    const std::int32_t* uris;
    std::size_t urisSize;
    const std::int32_t* body;
    std::size_t bodySize;
};

// Of each kind's schema text, in the order of Schemas::kinds.
extern const std::uint64_t fingerprints[5];
extern const Entry entries[];
extern const std::size_t entryCount;

}  // namespace MvLib::XML::prepared
