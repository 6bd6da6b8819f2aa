#pragma once
// Documents and handlers shared by the XML reader's tests. The schemas are
// the tests' own, under tests/xml/data/, carried as "DATA" resources.
#include "mvlib/FileInfo.h"
#include "mvlib/InputData.h"
#include "mvlib/Schemas.h"
#include "mvlib/Text.h"
#include "mvlib/XML.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace MvTest::Xml {

inline std::u16string ns(std::u16string_view base, int generation, std::u16string_view kind) {
    std::u16string s(base);
    if (generation > 0) s += MvLib::format(u"%d.0/", generation);
    return s + std::u16string(kind);
}

// The namespace new documents carry.
inline std::string currentNs(std::string_view kind) {
    return MvLib::toUtf8(ns(MvLib::XML::Schemas::namespaceBases[0], 2, MvLib::fromUtf8(kind)));
}

// A document of a kind whose body is given; elements and attributes carry
// the zv prefix, as the program writes them.
inline std::string document(const std::string& ns, const std::string& root, const std::string& body,
                            const std::string& rootAttrs = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<zv:" + root + " xmlns:zv=\"" + ns + "\"" +
           rootAttrs + ">" + body + "</zv:" + root + ">";
}

inline std::string utf16le(std::u16string_view text, bool bom = true) {
    std::string b = bom ? "\xff\xfe" : "";
    for (char16_t c : text) b += static_cast<char>(c & 0xff), b += static_cast<char>(c >> 8);
    return b;
}

// Records the events of a parse as lines of UTF-8 text.
class Recorder : public MvLib::XML::DefaultHandler {
  public:
    std::vector<std::string> events;
    std::vector<std::u16string> pieces;  // the characters calls, one each

    void startDocument() override { events.push_back("startDocument"); }
    void endDocument() override { events.push_back("endDocument"); }
    void startPrefixMapping(const std::u16string& p, const std::u16string& u) override {
        events.push_back("startPrefix " + MvLib::toUtf8(p) + "=" + MvLib::toUtf8(u));
    }
    void endPrefixMapping(const std::u16string& p) override {
        events.push_back("endPrefix " + MvLib::toUtf8(p));
    }
    void startElement(const std::u16string& u, const std::u16string& l, const std::u16string& q,
                      const MvLib::XML::Attributes& a) override {
        std::string e = "start {" + MvLib::toUtf8(u) + "}" + MvLib::toUtf8(l) + " " + MvLib::toUtf8(q);
        for (int i = 0; i < a.getLength(); ++i)
            e += " " + MvLib::toUtf8(a.getQName(i)) + "=" + MvLib::toUtf8(a.getValue(i));
        events.push_back(e);
    }
    void endElement(const std::u16string& u, const std::u16string& l, const std::u16string&) override {
        events.push_back("end {" + MvLib::toUtf8(u) + "}" + MvLib::toUtf8(l));
    }
    void characters(const std::u16string& t) override { pieces.push_back(t); }
    void processingInstruction(const std::u16string& t, const std::u16string& d) override {
        events.push_back("pi " + MvLib::toUtf8(t) + " " + MvLib::toUtf8(d));
    }
};

// Asks a list of names at once of every tag of one local name, with one memo
// across tags and documents, in the tag's namespace, another and none (or in
// the tag's alone, as readers ask): each answer must be what the name asked
// alone gives, and what the list by index holds.
class ListAsker : public MvLib::XML::DefaultHandler {
  public:
    ListAsker(std::u16string local, std::vector<std::u16string_view> names, bool ownNamespaceOnly = false)
        : local_(std::move(local)), names_(std::move(names)), ownOnly_(ownNamespaceOnly) {}
    int seen = 0;

    void startElement(const std::u16string& uri, const std::u16string& local, const std::u16string&,
                      const MvLib::XML::Attributes& a) override {
        if (local != local_) return;
        ++seen;
        const std::u16string others[] = {uri + u"x", std::u16string()};
        for (std::size_t u = 0; u < (ownOnly_ ? 1 : 3); ++u) {
            const std::u16string& asked = u == 0 ? uri : others[u - 1];
            std::vector<std::u16string_view> got(names_.size());
            a.valuesOf(asked, names_.data(), names_.size(), memo_, got.data());
            for (std::size_t k = 0; k < names_.size(); ++k) {
                SCOPED_TRACE(MvLib::toUtf8(asked + u"}" + std::u16string(names_[k])));
                std::u16string listed;
                for (int i = 0; i < a.getLength(); ++i)
                    if (a.getURI(i) == asked && a.getLocalName(i) == names_[k]) listed = a.getValue(i);
                EXPECT_EQ(got[k], listed);
                EXPECT_EQ(got[k], a.valueOf(asked, names_[k]));
                EXPECT_EQ(got[k], a.getValue(asked, std::u16string(names_[k])));
            }
        }
    }

  private:
    const std::u16string local_;
    const std::vector<std::u16string_view> names_;
    const bool ownOnly_;
    MvLib::XML::AskedNames memo_;
};

// Splits "<prefix><line>:<column><separator><message>"; false when the text
// has another form or an empty message.
struct ErrorText {
    int line = -1, column = -1;
    std::string message;
    std::string document;  // the name after " in ", when the text gives one
};
inline bool splitError(const std::string& text, std::string_view prefix, std::string_view separator,
                       ErrorText& out) {
    if (!text.starts_with(prefix)) return false;
    std::size_t i = prefix.size();
    auto number = [&](int& n) {
        std::size_t start = i;
        n = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') n = n * 10 + (text[i++] - '0');
        return i > start;
    };
    if (!number(out.line) || i >= text.size() || text[i++] != ':' || !number(out.column)) return false;
    if (text.compare(i, 4, " in ") == 0) {
        const std::size_t end = text.find(separator, i + 4);
        if (end == std::string::npos) return false;
        out.document = text.substr(i + 4, end - i - 4);
        i = end;
    }
    if (text.compare(i, separator.size(), separator) != 0) return false;
    out.message = text.substr(i + separator.size());
    return !out.message.empty();
}
// "Could not read XML data " + line ":" column [" in " document] "; " + message.
inline bool parseError(const std::string& text, ErrorText& out) {
    return splitError(text, "Could not read XML data ", "; ", out);
}

// Bytes as input data; the text must outlive the object.
inline MvLib::InputData bytes(const std::string& text, std::u16string_view name = u"test document") {
    return MvLib::InputData(name, text.data(), static_cast<std::uint32_t>(text.size()));
}

inline void parseValidated(MvLib::XML::ContentHandler* h, const std::string& doc) {
    auto data = bytes(doc);
    MvLib::XML::SAXParser::parseValidated(h, MvLib::FS::FileInfo(), &data);
}

}  // namespace MvTest::Xml
