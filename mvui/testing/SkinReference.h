#pragma once
// What a skin text says, read twice: by the toolkit's hand-written scanner
// and by a reference that runs the language's patterns as std::regex. The
// reference recurses over its input, so it serves small texts only (tests
// and the fuzzer keep them under 2 KB).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace MvUiTest {

struct SkinSyntax {
    struct Compound {
        std::string type, id, cls, state;
        bool strict = false;
        bool operator==(const Compound&) const = default;
    };
    struct Selector {
        std::string text;
        std::vector<Compound> compounds;  // as written, subject last
        uint32_t key = 0;
        bool operator==(const Selector&) const = default;
    };
    struct Declaration {
        std::string name, value;
        std::vector<std::string> tokens;
        std::vector<std::string> forms;  // what each token reads as
        bool operator==(const Declaration&) const = default;
    };
    struct Rule {
        std::vector<Selector> selectors;
        std::vector<Declaration> declarations;
        bool operator==(const Rule&) const = default;
    };

    std::string cleaned;  // comments removed
    std::vector<std::string> includes;
    std::size_t rulesBegin = 0;
    bool braceBeforeInclude = false;
    std::vector<Rule> rules;
    bool operator==(const SkinSyntax&) const = default;
};

SkinSyntax scanSkin(std::string_view text);
SkinSyntax referenceScan(std::string_view text);

// The value forms one token fits, as text ("hex 1,2,3,255 | word").
std::string scannedForms(std::string_view token);
std::string referenceForms(std::string_view token);

// Readable dump for failure messages.
std::string describe(const SkinSyntax& s);

}  // namespace MvUiTest
