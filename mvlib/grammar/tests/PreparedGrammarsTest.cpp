// The grammars the build prepares, against the library, with the schemas the
// program carries.
#include "mvlib/FileInfo.h"
#include "mvlib/InputData.h"
#include "mvlib/Schemas.h"
#include "mvlib/XML.h"
#include "sys/xml/Xml.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using MvLib::XML::Schemas;

bool xmlModuleMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("mvxml.mod") != std::string::npos) return true;
    return false;
}

std::u16string current(std::u16string_view kind) {
    return Schemas::namespaceOf(Schemas::namespaceBases[0], Schemas::generations - 1, kind);
}

// A bank in the program's style, with so many of its counted children.
const std::u16string head = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";

std::u16string bank(int xctrls, int automations, bool midiFirst = false) {
    std::u16string s = head + u"<zv:bank xmlns:zv=\"" + current(u"bank") +
                       u"\" zv:interpolation=\"2\">\n";
    if (midiFirst) s += u"\t<zv:midi zv:use-bank-select=\"true\"/>\n";
    for (int i = 0; i < xctrls; ++i) s += u"\t<zv:xctrl zv:ctrl=\"1\" zv:offset=\"0\"/>\n";
    if (!midiFirst) s += u"\t<zv:midi zv:use-bank-select=\"true\"/>\n";
    for (int i = 0; i < automations; ++i) s += u"\t<zv:automation zv:param=\"vol\"/>\n";
    s += u"\t<zv:wave zv:path=\"a.wav\"/>\n\t<zv:wave zv:path=\"b.wav\"/>\n</zv:bank>\n";
    return s;
}

// The failure text of a validated parse, "" when it reads.
std::string failure(const std::u16string& doc) {
    MvLib::StringInputData data(u"doc", doc);
    try {
        MvLib::XML::SAXParser::parseValidated(nullptr, MvLib::FS::FileInfo{}, &data);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Each namespace's prepared grammar is the one drawn from its compiled
// schemas: the element types, their attributes and plain types, the scopes
// and the content models, number for number.
TEST(PreparedGrammars, EveryNamespaceMatchesTheCompiledSchemas) {
    int namespaces = 0;
    for (const auto& kind : Schemas::kinds)
        for (std::u16string_view base : Schemas::namespaceBases)
            for (int g = 0; g < Schemas::generations; ++g) {
                const std::u16string ns = Schemas::namespaceOf(base, g, kind.name);
                SCOPED_TRACE(std::string(ns.begin(), ns.end()));
                auto set = Schemas::namespaceSet(ns);
                ASSERT_NE(set, nullptr);
                const std::vector<std::int32_t> prepared = set->cache()->quickGrammar(true);
                ASSERT_FALSE(prepared.empty());
                EXPECT_TRUE(prepared == set->cache()->quickGrammar(false));
                ++namespaces;
            }
    EXPECT_EQ(namespaces, 45);
}

// The documents the scanner reads need no XML library; the others get the
// library's verdict and text, as the whole set gives them.
TEST(PreparedGrammars, ReadsWithoutTheLibraryAndLeavesTheRestToIt) {
    if (xmlModuleMapped()) GTEST_SKIP() << "the XML module was loaded before the test";
    struct Case {
        const char* label;
        std::u16string doc;
        bool valid;
    };
    const std::vector<Case> readHere = {
        {"no counted children", bank(0, 0), true},
        {"counts at their most", bank(16, 128), true},
        {"some of each", bank(3, 7), true},
        {"a comment", head + u"<zv:bank xmlns:zv=\"" + current(u"bank") + u"\">\n<!-- c -->\n</zv:bank>", true},
    };
    const std::vector<Case> leftToTheLibrary = {
        {"one xctrl too many", bank(17, 0), false},
        {"one automation too many", bank(0, 129), false},
        {"out of order", bank(2, 0, true), false},
        {"unknown attribute", head + u"<zv:bank xmlns:zv=\"" + current(u"bank") + u"\" zv:colour=\"red\"/>", false},
        {"a line end to normalise", head + u"<zv:bank xmlns:zv=\"" + current(u"bank") + u"\">\r\n</zv:bank>", true},
    };
    for (const Case& c : readHere) {
        SCOPED_TRACE(c.label);
        const std::size_t before = sysxml::Reader::quickParses();
        EXPECT_EQ(failure(c.doc), "");
        EXPECT_EQ(sysxml::Reader::quickParses(), before + 1);
    }
    EXPECT_FALSE(xmlModuleMapped());
    std::vector<std::string> texts;
    for (const Case& c : leftToTheLibrary) {
        SCOPED_TRACE(c.label);
        const std::size_t before = sysxml::Reader::quickParses();
        texts.push_back(failure(c.doc));
        EXPECT_EQ(texts.back().empty(), c.valid) << texts.back();
        EXPECT_EQ(sysxml::Reader::quickParses(), before);
    }
    EXPECT_TRUE(xmlModuleMapped());
    // The whole set compiles every schema at once, with no grammar prepared.
    Schemas::buildProgramSet();
    for (std::size_t i = 0; i < leftToTheLibrary.size(); ++i) {
        SCOPED_TRACE(leftToTheLibrary[i].label);
        EXPECT_EQ(failure(leftToTheLibrary[i].doc), texts[i]);
    }
    for (const Case& c : readHere) EXPECT_EQ(failure(c.doc), "");
}

}  // namespace
