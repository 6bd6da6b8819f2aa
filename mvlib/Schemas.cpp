#include "mvlib/Schemas.h"

#include "mvlib/InputData.h"
#include "mvlib/Text.h"

#include <mutex>
#include <stdexcept>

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

std::u16string kindLocation(std::u16string_view kind) {
    return std::u16string(kind) + u".xsd";
}

}  // namespace

std::u16string Schemas::wrapperSchema(std::u16string_view ns, std::u16string_view location) {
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

Schemas::Impl::Impl() : cache_(std::make_shared<sysxml::SchemaCache>()) {}
Schemas::Impl::~Impl() = default;

void Schemas::Impl::add(std::u16string_view ns, std::u16string_view publicName, std::u16string_view location,
                        const InputData& data) {
    if (cache_->isLocked()) throw std::logic_error("The schema set is sealed");
    auto text = std::make_unique<const std::string>(reinterpret_cast<const char*>(data.data()), data.size());
    sysxml::Source source{text->data(), text->size(), data.name()};
    SchemaErrors errors;
    cache_->add(ns, source, this, &errors);
    if (location.empty()) return;
    std::u16string loc(location);
    if (byLocation_.count(loc) == 0) {
        source.name = loc;
        byLocation_.emplace(loc, std::make_unique<const sysxml::Source>(source));
        texts_.push_back(std::move(text));
    }
    byNamespace_.emplace(std::u16string(publicName), loc);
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
std::shared_ptr<Schemas::Impl> build() {
    auto set = std::make_shared<Schemas::Impl>();
    for (const auto& kind : Schemas::kinds) {
        ResourceInputData schema(kind.resourceId);
        std::u16string location = kindLocation(kind.name);
        for (std::u16string_view base : Schemas::namespaceBases) {
            for (int g = 0; g < Schemas::generations; ++g) {
                if (g == 0) {
                    std::u16string ns = std::u16string(base) + std::u16string(kind.name);
                    set->add(ns, ns, location, schema);
                } else {
                    std::u16string ns = format(u"%s%d.0/%s", base, g, kind.name);
                    std::u16string text = Schemas::wrapperSchema(ns, location);
                    set->add(ns, ns, u"", StringInputData(ns, text));
                }
            }
        }
    }
    set->lock();
    return set;
}
}  // namespace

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
