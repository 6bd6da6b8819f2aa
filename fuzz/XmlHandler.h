#pragma once
// A content handler for the XML targets: it reads every attribute through
// each look-up the document readers use, checks that they agree, and ends
// the parse from inside on an element named "stop", as a document reader
// does when it meets a value it refuses.
#include "mvlib/XML.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace MvFuzz {

class XmlHandler : public MvLib::XML::DefaultHandler {
  public:
    void startElement(const std::u16string& uri, const std::u16string& localName, const std::u16string& qName,
                      const MvLib::XML::Attributes& a) override {
        (void)uri;
        (void)qName;
        const int n = a.getLength();
        for (int i = -1; i <= n; ++i) {
            const std::u16string q = a.getQName(i);
            const std::u16string v = a.getValue(i);
            const std::u16string local = a.getLocalName(i);
            const std::u16string ns = a.getURI(i);
            (void)a.getType(i);
            if (i < 0 || i == n) {
                expect(q.empty() && v.empty(), "attribute outside the list has text");
                continue;
            }
            expect(a.getIndex(q) == i, "index by qualified name");
            expect(a.getValue(q) == v, "value by qualified name");
            expect(a.getIndex(ns, local) == i, "index by namespace and local name");
            expect(a.getValue(ns, local) == v, "value by namespace and local name");
            (void)a.getType(q);
            (void)a.getType(ns, local);
        }
        expect(a.getIndex(u"\u0001") == -1, "index of a name no attribute has");
        if (localName == u"stop") throw std::runtime_error("refused");
        ++depth_;
    }
    void endElement(const std::u16string&, const std::u16string&, const std::u16string&) override { --depth_; }
    void characters(const std::u16string& text) override { chars_ += text.size(); }

  private:
    static void expect(bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "attributes disagree: %s\n", what);
            std::abort();
        }
    }
    int depth_ = 0;
    std::size_t chars_ = 0;
};

}  // namespace MvFuzz
