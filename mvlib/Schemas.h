#pragma once
// The schema set: the program's XML schemas, carried as resources and
// registered under every namespace a document of any supported generation
// may carry, compiled into one cache that all validating parsers share.
// The set is also the parsers' entity resolver, so a reference to a schema
// by location or namespace resolves to the documents loaded here and never
// to a file or network address.
#include "sys/xml/Xml.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace MvLib {
class InputData;
}

namespace MvLib::XML {

class Schemas {
  public:
    class Impl;

    // The namespace bases, each ending in "/". New documents carry the first;
    // the others are older bases that documents may still carry.
    static constexpr std::array<std::u16string_view, 3> namespaceBases = {
        u"http://schemas.zelvic.example/",
        u"http://www.zelvic.example/xml/",
        u"http://zelvic.example/schemas/",
    };
    // Generations 1 and up put "<g>.0/" between the base and the kind.
    static constexpr int generations = 3;

    // The schema kinds in registration order: the shared schema first, since
    // the others include it.
    struct Kind {
        int resourceId;  // "DATA" resource
        std::u16string_view name;
    };
    static constexpr std::array<Kind, 5> kinds = {{
        {203, u"shared"},
        {200, u"bank"},
        {202, u"performance"},
        {201, u"program"},
        {205, u"wavematrix"},
    }};

    // The text that registers kind's schema (at location) under a namespace.
    static std::u16string wrapperSchema(std::u16string_view ns, std::u16string_view location) {
        std::u16string s;
        s += u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";
        s += u"<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"\n";
        s += u" targetNamespace=\"";
        s += ns;
        s += u"\"\n";
        s += u" attributeFormDefault=\"qualified\"\n";
        s += u" elementFormDefault=\"qualified\"\n";
        s += u" >\n";
        s += u" <xs:include schemaLocation=\"";
        s += location;
        s += u"\"/>\n";
        s += u"</xs:schema>";
        return s;
    }
    // The namespace of a kind in a generation under a base.
    static std::u16string namespaceOf(std::u16string_view base, int generation, std::u16string_view kind) {
        std::u16string s(base);
        if (generation > 0) {
            s += char16_t(u'0' + generation);
            s += u".0/";
        }
        return s += kind;
    }
    // Where the kind's schema is kept for includes.
    static std::u16string location(std::u16string_view kind) { return std::u16string(kind) + u".xsd"; }
    // A text's fingerprint (64-bit FNV-1a), by which a grammar prepared by
    // the build is known to come from the schemas carried.
    static std::uint64_t fingerprint(const void* data, std::size_t size) {
        std::uint64_t h = 0xcbf29ce484222325u;
        for (std::size_t i = 0; i < size; ++i) h = (h ^ static_cast<const unsigned char*>(data)[i]) * 0x100000001b3u;
        return h;
    }

    // The process-wide set, or null before it is built.
    static std::shared_ptr<Impl> global();
    // Builds the program's set and makes it the process-wide one; a failure
    // leaves the previous state and propagates.
    static std::shared_ptr<Impl> buildProgramSet();
    // The process-wide set, built first when there is none yet. Safe to call
    // from several threads at once.
    static std::shared_ptr<Impl> programSet();
    // The set of one namespace of the program's set, built on its first use;
    // null when the namespace is none of those. A document whose root is in
    // that namespace gets the verdict the whole set would give it: the
    // schemas import nothing and admit no element of another namespace.
    // Safe to call from several threads at once.
    static std::shared_ptr<Impl> namespaceSet(std::u16string_view ns);
    // The namespace of a document's root element, read from its first tag
    // (UTF-16 or UTF-8); empty when it cannot be told from plain text there.
    static std::u16string rootNamespace(const void* data, std::size_t size);
    // add on the process-wide set (built first when needed). The set is
    // sealed once built, so this throws std::logic_error.
    static void add(std::u16string_view ns, std::u16string_view publicName, std::u16string_view location,
                    const InputData& data);
};

class Schemas::Impl final : public sysxml::EntityResolver {
  public:
    Impl();
    // A set whose schemas fill adds only when a document needs the XML
    // library; until then the grammar the build prepared from the same
    // schemas (in the quick scanner's flat form) reads the others.
    Impl(std::vector<std::int32_t> prepared, std::function<void(Impl&)> fill);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Compiles one schema text under the namespace. With a location, the text
    // is kept under it (first one wins) for includes and look-ups, and the
    // public name leads to the location. Throws std::runtime_error
    // "line:col reason" when the text is not a well-formed, valid schema.
    void add(std::u16string_view ns, std::u16string_view publicName, std::u16string_view location,
             const InputData& data);

    // Keeps a schema text under its location for includes, uncompiled
    // (first one wins).
    void provide(std::u16string_view location, const InputData& data);

    // A schema document by location (system id) or, failing that, by
    // namespace (public id); null when neither is known.
    const sysxml::Source* resolveEntity(std::u16string_view publicId, std::u16string_view systemId) override;

    // Seals the set; from here on it is only read and may serve parsers on
    // several threads.
    void lock();
    std::vector<std::u16string> namespaces() const;
    std::shared_ptr<const sysxml::SchemaCache> cache() const { return cache_; }

  private:
    void keep(std::u16string_view location, std::unique_ptr<const std::string> text);

    bool sealed() const { return !filling_ && cache_->isLocked(); }

    sysxml::SchemaCache* filling_ = nullptr;  // the cache being filled, while it is
    std::shared_ptr<sysxml::SchemaCache> cache_;
    std::map<std::u16string, std::unique_ptr<const sysxml::Source>> byLocation_;
    std::map<std::u16string, std::u16string> byNamespace_;
    std::vector<std::unique_ptr<const std::string>> texts_;  // bytes behind byLocation_
};

}  // namespace MvLib::XML
