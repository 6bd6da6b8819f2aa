// Writes the quick scanner's grammar of every program namespace, compiled
// from the schema files the program carries, as the set of that namespace
// compiles them (mvlib/Schemas.cpp): prepare-grammars <out.cpp> <schema folder>
#include "mvlib/Schemas.h"
#include "sys/xml/Xml.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using MvLib::XML::Schemas;

class Texts final : public sysxml::EntityResolver {
  public:
    std::map<std::u16string, sysxml::Source> byLocation;
    const sysxml::Source* resolveEntity(std::u16string_view, std::u16string_view systemId) override {
        auto it = byLocation.find(std::u16string(systemId));
        return it == byLocation.end() ? nullptr : &it->second;
    }
};

class Fail final : public sysxml::ErrorHandler {
  public:
    void warning(const sysxml::ParseError&) override {}
    void error(const sysxml::ParseError& e) override {
        throw std::runtime_error("schema error at " + std::to_string(e.line) + ":" + std::to_string(e.column));
    }
    void fatalError(const sysxml::ParseError& e) override { error(e); }
};

std::string narrow(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out += static_cast<char>(c);
    return out;
}

void ints(std::ostream& out, const std::vector<std::int32_t>& v) {
    for (std::size_t i = 0; i < v.size(); ++i) out << v[i] << (i % 24 == 23 ? ",\n" : ",");
    out << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: prepare-grammars <out.cpp> <schema folder>\n";
        return 2;
    }
    try {
        std::vector<std::string> texts;
        Texts resolver;
        std::ostringstream out;
        out << "// Written by prepare-grammars; do not edit.\n#include \"mvlib/PreparedGrammars.h\"\n\n"
               "namespace MvLib::XML::prepared {\n\nconst std::uint64_t fingerprints[5] = {\n";
        texts.reserve(Schemas::kinds.size());
        for (const auto& kind : Schemas::kinds) {
            const std::string path =
                std::string(argv[2]) + "/" + std::to_string(kind.resourceId) + "_" + narrow(kind.name) + ".xsd";
            std::ifstream in(path, std::ios::binary);
            if (!in) throw std::runtime_error("cannot read " + path);
            texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            const std::string& t = texts.back();
            out << "    0x" << std::hex << Schemas::fingerprint(t.data(), t.size()) << std::dec << "u,\n";
            const std::u16string location = Schemas::location(kind.name);
            resolver.byLocation[location] = sysxml::Source{t.data(), t.size(), location};
        }
        out << "};\n\nnamespace {\n\n";
        std::map<std::vector<std::int32_t>, int> bodies;
        std::ostringstream table;
        int entries = 0;
        for (std::size_t k = 0; k < Schemas::kinds.size(); ++k) {
            const auto& kind = Schemas::kinds[k];
            for (std::u16string_view base : Schemas::namespaceBases) {
                for (int g = 0; g < Schemas::generations; ++g) {
                    const std::u16string ns = Schemas::namespaceOf(base, g, kind.name);
                    const std::u16string location = Schemas::location(kind.name);
                    sysxml::SchemaCache cache;
                    Fail fail;
                    const std::u16string wrapper = Schemas::wrapperSchema(ns, location);
                    const sysxml::Source source =
                        g == 0 ? sysxml::Source{texts[k].data(), texts[k].size(), location}
                               : sysxml::Source{wrapper.data(), wrapper.size() * 2, ns};
                    if (!cache.add(ns, source, &resolver, &fail)) throw std::runtime_error("not compiled");
                    cache.lock();
                    const std::vector<std::int32_t> flat = cache.quickGrammar(false);
                    if (flat.empty()) throw std::runtime_error("no grammar for " + narrow(ns));
                    // The namespaces: a count, then each one's length and units.
                    std::size_t split = 1;
                    for (std::int32_t i = 0; i < flat[0]; ++i) split += 1 + std::size_t(flat[split]);
                    const std::vector<std::int32_t> uris(flat.begin(), flat.begin() + std::ptrdiff_t(split));
                    const std::vector<std::int32_t> body(flat.begin() + std::ptrdiff_t(split), flat.end());
                    auto [it, added] = bodies.emplace(body, int(bodies.size()));
                    if (added) {
                        out << "const std::int32_t body" << it->second << "[] = {\n";
                        ints(out, body);
                        out << "};\n";
                    }
                    out << "const std::int32_t uris" << entries << "[] = {\n";
                    ints(out, uris);
                    out << "};\n";
                    table << "    {u\"" << narrow(ns) << "\", uris" << entries << ", " << uris.size() << ", body"
                          << it->second << ", " << body.size() << "},\n";
                    ++entries;
                }
            }
        }
        out << "\n}  // namespace\n\nconst Entry entries[] = {\n"
            << table.str() << "};\nconst std::size_t entryCount = " << entries
            << ";\n\n}  // namespace MvLib::XML::prepared\n";
        const std::string tmp = std::string(argv[1]) + ".tmp";
        {
            std::ofstream file(tmp, std::ios::binary);
            file << out.str();
            if (!file) throw std::runtime_error("cannot write " + tmp);
        }
        if (std::rename(tmp.c_str(), argv[1]) != 0) throw std::runtime_error("cannot write " + std::string(argv[1]));
    } catch (const std::exception& e) {
        std::cerr << "prepare-grammars: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
