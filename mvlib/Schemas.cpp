#include "mvlib/Schemas.h"

#include "mvlib/InputData.h"
#include "mvlib/PreparedGrammars.h"
#include "mvlib/Text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <tuple>

namespace MvLib::XML {
namespace {

// Guards the process-wide handle and its first build.
std::mutex globalGuard;
std::shared_ptr<Schemas::Impl> globalSet;

// Turns the first problem of a schema into the set's error text.
class SchemaErrors final : public sysxml::ErrorHandler {
  public:
    // Warnings do not stop a schema: an include that cannot be resolved is
    // skipped, as a missing include would be.
    void warning(const sysxml::ParseError&) override {}
    void error(const sysxml::ParseError& e) override {
        throw std::runtime_error(format8("%d:%d %S", e.line, e.column, e.message));
    }
    void fatalError(const sysxml::ParseError& e) override { error(e); }
};

}  // namespace

Schemas::Impl::Impl() : cache_(std::make_shared<sysxml::SchemaCache>()) {}

// The cache is the set's own: the parsers that read with it hold the set.
Schemas::Impl::Impl(std::vector<std::int32_t> prepared, std::function<void(Impl&)> fill) {
    // Made in the body: where the layer is whole, the cache fills at once,
    // before it is ours, and the filling reaches the members.
    cache_ = std::make_shared<sysxml::SchemaCache>(
        std::move(prepared), [this, fill = std::move(fill)](sysxml::SchemaCache& c) {
            filling_ = &c;
            struct Done {
                sysxml::SchemaCache*& f;
                ~Done() { f = nullptr; }
            } done{filling_};
            fill(*this);
        });
}
Schemas::Impl::~Impl() = default;

void Schemas::Impl::add(std::u16string_view ns, std::u16string_view publicName, std::u16string_view location,
                        const InputData& data) {
    if (sealed()) throw std::logic_error("The schema set is sealed");
    auto text = std::make_unique<const std::string>(reinterpret_cast<const char*>(data.data()), data.size());
    sysxml::Source source{text->data(), text->size(), data.name()};
    SchemaErrors errors;
    (filling_ ? filling_ : cache_.get())->add(ns, source, this, &errors);
    if (location.empty()) return;
    keep(location, std::move(text));
    byNamespace_.emplace(std::u16string(publicName), std::u16string(location));
}

void Schemas::Impl::provide(std::u16string_view location, const InputData& data) {
    if (sealed()) throw std::logic_error("The schema set is sealed");
    keep(location, std::make_unique<const std::string>(reinterpret_cast<const char*>(data.data()), data.size()));
}

void Schemas::Impl::keep(std::u16string_view location, std::unique_ptr<const std::string> text) {
    std::u16string loc(location);
    if (byLocation_.count(loc) != 0) return;
    byLocation_.emplace(loc, std::make_unique<const sysxml::Source>(sysxml::Source{text->data(), text->size(), loc}));
    texts_.push_back(std::move(text));
}

const sysxml::Source* Schemas::Impl::resolveEntity(std::u16string_view publicId,
                                                   std::u16string_view systemId) {
    if (!systemId.empty()) {
        auto it = byLocation_.find(std::u16string(systemId));
        if (it != byLocation_.end()) return it->second.get();
    }
    if (!publicId.empty()) {
        auto it = byNamespace_.find(std::u16string(publicId));
        if (it != byNamespace_.end()) return resolveEntity({}, it->second);
    }
    return nullptr;
}

void Schemas::Impl::lock() {
    cache_->lock();
}

std::vector<std::u16string> Schemas::Impl::namespaces() const {
    return cache_->namespaces();
}

std::shared_ptr<Schemas::Impl> Schemas::global() {
    std::lock_guard lock(globalGuard);
    return globalSet;
}

namespace {

using Kinds = decltype(Schemas::kinds);

// Compiles the kind's schema under one namespace of a generation.
void addNamespace(Schemas::Impl& set, const std::u16string& ns, int generation, const InputData& schema,
                  const std::u16string& location) {
    if (generation == 0) {
        set.add(ns, ns, location, schema);
    } else {
        std::u16string text = Schemas::wrapperSchema(ns, location);
        set.add(ns, ns, u"", StringInputData(ns, text));
    }
}

// Every namespace, or only the one given.
void fill(Schemas::Impl& set, std::u16string_view only) {
    if (!only.empty()) {
        // What the kinds include, by location, as the whole set has it.
        for (const auto& kind : Schemas::kinds)
            set.provide(Schemas::location(kind.name), ResourceInputData(kind.resourceId));
    }
    for (const auto& kind : Schemas::kinds) {
        ResourceInputData schema(kind.resourceId);
        std::u16string location = Schemas::location(kind.name);
        for (std::u16string_view base : Schemas::namespaceBases) {
            for (int g = 0; g < Schemas::generations; ++g) {
                std::u16string ns = Schemas::namespaceOf(base, g, kind.name);
                if (only.empty() || ns == only) addNamespace(set, ns, g, schema, location);
            }
        }
    }
}

// The grammar the build prepared for one namespace, when the schemas carried
// are the ones it was prepared from; else empty.
std::vector<std::int32_t> preparedGrammar(std::u16string_view ns) {
    static const bool same = [] {
        static_assert(std::tuple_size_v<Kinds> == std::size(prepared::fingerprints));
        for (std::size_t i = 0; i < Schemas::kinds.size(); ++i) {
            ResourceInputData schema(Schemas::kinds[i].resourceId);
            if (Schemas::fingerprint(schema.data(), schema.size()) != prepared::fingerprints[i]) return false;
        }
        return true;
    }();
    if (!same) return {};
    for (std::size_t i = 0; i < prepared::entryCount; ++i) {
        const prepared::Entry& e = prepared::entries[i];
        if (e.ns != ns) continue;
        std::vector<std::int32_t> g(e.uris, e.uris + e.urisSize);
        g.insert(g.end(), e.body, e.body + e.bodySize);
        return g;
    }
    return {};
}

std::shared_ptr<Schemas::Impl> build(std::u16string_view only = {}) {
    if (!only.empty()) {
        if (std::vector<std::int32_t> g = preparedGrammar(only); !g.empty())
            return std::make_shared<Schemas::Impl>(
                std::move(g), [ns = std::u16string(only)](Schemas::Impl& set) { fill(set, ns); });
    }
    auto set = std::make_shared<Schemas::Impl>();
    fill(*set, only);
    set->lock();
    return set;
}

bool isProgramNamespace(std::u16string_view ns) {
    for (const auto& kind : Schemas::kinds)
        for (std::u16string_view base : Schemas::namespaceBases)
            for (int g = 0; g < Schemas::generations; ++g)
                if (Schemas::namespaceOf(base, g, kind.name) == ns) return true;
    return false;
}

// One namespace's set: built once, by the first thread that asks.
struct NamespaceEntry {
    std::once_flag built;
    std::shared_ptr<Schemas::Impl> set;
};
std::mutex namespaceGuard;
std::map<std::u16string, std::unique_ptr<NamespaceEntry>, std::less<>> namespaceSets;

}  // namespace

std::shared_ptr<Schemas::Impl> Schemas::namespaceSet(std::u16string_view ns) {
    NamespaceEntry* entry = nullptr;
    {
        // Only a program namespace has an entry: one found needs no check,
        // which spells out every namespace of the program (each document asks).
        std::lock_guard lock(namespaceGuard);
        auto it = namespaceSets.find(ns);
        if (it != namespaceSets.end()) entry = it->second.get();
    }
    if (!entry) {
        if (!isProgramNamespace(ns)) return nullptr;
        std::lock_guard lock(namespaceGuard);
        auto it = namespaceSets.find(ns);
        if (it == namespaceSets.end())
            it = namespaceSets.emplace(std::u16string(ns), std::make_unique<NamespaceEntry>()).first;
        entry = it->second.get();
    }
    // A failed build leaves the flag unset: the next call tries again.
    std::call_once(entry->built, [&] { entry->set = build(ns); });
    return entry->set;
}

namespace {

// The units of a document's first lines, as ASCII.
class Units {
  public:
    Units(const void* data, std::size_t size) : p_(static_cast<const std::uint8_t*>(data)), n_(size) {
        if (n_ >= 2 && p_[0] == 0xFF && p_[1] == 0xFE) {
            wide_ = true;
            at_ = 2;
        } else if (n_ >= 2 && p_[0] == '<' && p_[1] == 0) {
            wide_ = true;
        } else if (n_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) {
            at_ = 3;
        }
        // Our documents declare their namespaces in the root's tag, early.
        n_ = std::min<std::size_t>(n_, at_ + (wide_ ? 2 : 1) * 16384);
    }
    // -1 at the end, kOther for a unit that is not ASCII.
    static constexpr int kOther = 0x80;
    int peek(std::size_t ahead = 0) const {
        const std::size_t i = at_ + ahead * (wide_ ? 2 : 1);
        if (wide_) {
            if (i + 1 >= n_) return -1;
            if (p_[i + 1] != 0 || p_[i] >= 0x80) return kOther;
        } else if (i >= n_) {
            return -1;
        } else if (p_[i] >= 0x80) {
            return kOther;
        }
        return p_[i];
    }
    void skip(std::size_t count = 1) { at_ += count * (wide_ ? 2 : 1); }
    bool startsWith(std::string_view s) const {
        for (std::size_t i = 0; i < s.size(); ++i)
            if (peek(i) != static_cast<unsigned char>(s[i])) return false;
        return true;
    }
    // Past the next s; false when it is not there.
    bool skipPast(std::string_view s) {
        while (peek() >= 0) {
            if (startsWith(s)) {
                skip(s.size());
                return true;
            }
            skip();
        }
        return false;
    }
    void skipSpace() {
        for (int c = peek(); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = peek()) skip();
    }

  private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t at_ = 0;
    bool wide_ = false;
};

bool nameUnit(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':';
}

std::u16string name(Units& u) {
    std::u16string s;
    for (int c = u.peek(); nameUnit(c); c = u.peek()) {
        s.push_back(char16_t(c));
        u.skip();
    }
    return s;
}

}  // namespace

std::u16string Schemas::rootNamespace(const void* data, std::size_t size) {
    Units u(data, size);
    if (u.startsWith("<?xml") && !u.skipPast("?>")) return {};
    for (;;) {
        u.skipSpace();
        if (u.startsWith("<!--")) {
            if (!u.skipPast("-->")) return {};
        } else if (u.startsWith("<?")) {
            if (!u.skipPast("?>")) return {};
        } else {
            break;
        }
    }
    if (u.peek() != '<') return {};
    u.skip();
    const std::u16string root = name(u);
    const std::size_t colon = root.find(u':');
    if (root.empty() || colon == 0 || (colon != root.npos && root.find(u':', colon + 1) != root.npos)) return {};
    const std::u16string wanted = colon == root.npos ? u"xmlns" : u"xmlns:" + root.substr(0, colon);
    std::u16string found;
    bool seen = false;
    for (;;) {
        const int before = u.peek();
        u.skipSpace();
        const int c = u.peek();
        if (c == '>' || c == '/') break;
        // Attributes are set apart by space.
        if (before != ' ' && before != '\t' && before != '\r' && before != '\n') return {};
        const std::u16string attr = name(u);
        if (attr.empty()) return {};
        u.skipSpace();
        if (u.peek() != '=') return {};
        u.skip();
        u.skipSpace();
        const int quote = u.peek();
        if (quote != '"' && quote != '\'') return {};
        u.skip();
        const bool binding = attr == wanted;
        std::u16string value;
        for (int v = u.peek(); v != quote; v = u.peek()) {
            if (v < 0) return {};
            // A reference or a unit that is not ASCII in the namespace: left
            // to the parser. Other values only need their end found.
            if (binding && (v == '&' || v == '<' || v == Units::kOther)) return {};
            if (binding) value.push_back(char16_t(v));
            u.skip();
        }
        u.skip();
        if (binding) {
            if (seen) return {};
            seen = true;
            found = std::move(value);
        }
    }
    return found;
}

std::shared_ptr<Schemas::Impl> Schemas::buildProgramSet() {
    auto set = build();
    std::lock_guard lock(globalGuard);
    globalSet = set;
    return set;
}

std::shared_ptr<Schemas::Impl> Schemas::programSet() {
    // One build at a time, so two first parses on two threads share one set.
    std::lock_guard lock(globalGuard);
    if (!globalSet) globalSet = build();
    return globalSet;
}

void Schemas::add(std::u16string_view ns, std::u16string_view publicName, std::u16string_view location,
                  const InputData& data) {
    programSet()->add(ns, publicName, location, data);
}

}  // namespace MvLib::XML
