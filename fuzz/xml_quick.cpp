// The validated reader with its quick scanner and without it: the same
// document must give the same verdict, events, values and positions.
#include "FuzzSupport.h"
#include "mvlib/Schemas.h"
#include "sys/xml/Xml.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

namespace {

// Records each callback as text in the log, together with where the reader stood, so that two
// parses can be compared as plain strings. It also checks by itself that the reader's text numbers
// are consistent, and aborts if they are not.
class Transcript final : public sysxml::ContentHandler, public sysxml::ErrorHandler {
  public:
    explicit Transcript(const sysxml::Reader& r) : r_(r) {}
    std::u16string log;

    void startDocument() override { event(u"doc"); }
    void endDocument() override { event(u"/doc"); }
    void startPrefixMapping(std::u16string_view prefix, std::u16string_view uri) override {
        event(u"map", prefix, uri);
    }
    void endPrefixMapping(std::u16string_view prefix) override { event(u"/map", prefix); }
    void startElement(std::u16string_view uri, std::u16string_view local, std::u16string_view qname,
                      const sysxml::Attributes& a) override {
        event(u"el", uri, local, qname);
        for (int i = 0; i < a.getLength(); ++i)
            event(u"at", a.getURI(i), a.getLocalName(i), a.getQName(i), a.getType(i), a.getValue(i));
        // Tags of one text number are one element with the same attributes.
        if (const std::uint64_t text = a.text()) {
            // The element's own prefix is left out of the comparison, while attributes count by
            // qualified name, value and order.
            std::u16string written = std::u16string(uri) + u'|' + std::u16string(local);
            for (int i = 0; i < a.getLength(); ++i)
                written += u'|' + std::u16string(a.getQName(i)) + u'=' + std::u16string(a.getValue(i));
            // emplace keeps the first spelling seen under a number, so each later tag with that
            // number is compared with the first one.
            const auto [at, fresh] = texts_.emplace(text, written);
            if (!fresh && at->second != written) {
                std::fprintf(stderr, "one text number for tags written otherwise\n");
                std::abort();
            }
        }
        // The values by index, last first, with one before the list and one past it.
        const int n = a.getLength();
        // The lists need n + 2 of their 128 slots, so 126 attributes still fit, and 126 is also
        // within an int8. With more, only the value lines are left out.
        if (n >= 127) return;
        std::int8_t index[128];
        std::u16string_view values[128];
        // For three attributes the request is 2, 1, 0, -1, 3: the last two name no attribute.
        for (int k = 0; k < n; ++k) index[k] = std::int8_t(n - 1 - k);
        index[n] = -1;
        index[n + 1] = std::int8_t(n);
        a.values(index, std::size_t(n) + 2, values);
        for (int k = 0; k < n + 2; ++k) event(u"value", values[k]);
    }
    void endElement(std::u16string_view uri, std::u16string_view local, std::u16string_view qname) override {
        event(u"/el", uri, local, qname);
    }
    void characters(std::u16string_view text) override { event(u"text", text); }
    void ignorableWhitespace(std::u16string_view text) override { event(u"space", text); }
    void processingInstruction(std::u16string_view target, std::u16string_view data) override {
        event(u"pi", target, data);
    }
    void skippedEntity(std::u16string_view name) override { event(u"skip", name); }
    void warning(const sysxml::ParseError& e) override { error(u"warning", e); }
    void error(const sysxml::ParseError& e) override { error(u"error", e); }
    void fatalError(const sysxml::ParseError& e) override { error(u"fatal", e); }

  private:
    template <typename... Texts>
    void event(std::u16string_view kind, Texts... texts) {
        // Yields lines such as "el@3:14|uri|local|qname"; an empty text still leaves its bar, so
        // the number of fields stays visible.
        log += kind;
        log += u'@';
        number(r_.line());
        log += u':';
        number(r_.column());
        ((log += u'|', log += texts), ...);
        log += u'\n';
    }
    // The position comes from the error itself here, not from the reader.
    void error(std::u16string_view kind, const sysxml::ParseError& e) {
        log += kind;
        number(e.line);
        log += u':';
        number(e.column);
        log += e.message;
        log += e.systemId;
        log += u'\n';
    }
    void number(unsigned long n) {
        const std::string s = std::to_string(n);
        log.append(s.begin(), s.end());
    }
    const sysxml::Reader& r_;
    // Lives as long as one transcript, so numbers are compared only within one parse.
    std::map<std::uint64_t, std::u16string> texts_;
};

std::u16string read(const std::uint8_t* data, std::size_t size, bool quick) {
    // Static, so the schemas are obtained once and serve both runs of every input; it also keeps
    // the resolver set below alive.
    static const auto set = MvLib::XML::Schemas::programSet();
    sysxml::Reader r(set->cache());
    r.setFeature(sysxml::Reader::Feature::Namespaces, true);
    r.setFeature(sysxml::Reader::Feature::NamespacePrefixes, true);
    r.setFeature(sysxml::Reader::Feature::SchemaValidation, true);
    r.setFeature(sysxml::Reader::Feature::QuickScan, quick);
    r.setEntityResolver(set.get());
    // Declared after the reader, whose line and column it asks for by reference during the parse.
    Transcript t(r);
    r.setContentHandler(&t);
    r.setErrorHandler(&t);
    try {
        // The verdict, or an exception's message, ends the log, so it is compared along with the
        // events before it.
        t.log += r.parse(data, size, u"fuzz.xml") ? u"ok\n" : u"failed\n";
    } catch (const std::exception& e) {
        const std::string what = e.what();
        t.log += u"threw ";
        t.log.append(what.begin(), what.end());
    }
    return t.log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string quick = read(data, size, true), library = read(data, size, false);
    if (quick != library) {
        std::fprintf(stderr, "the quick scanner and the library disagree\n");
        std::abort();
    }
    return 0;
}
