/*
 * Checks the set of schemas the parser validates against: the text of its wrappers, which
 * namespaces it holds, how documents are looked up, and that it is closed once built. Tests of the
 * finished state use the program's set, which is shared by the whole process and can't be added
 * to. Tests that add schemas make an Impl of their own and fill it in the order under test.
 * Further tests compare the verdicts with those of xmllint and check how a root's namespace is
 * read from the start of a document.
 */
#include "mvlib/Schemas.h"

#include "mvlib/tests/xml/XMLTestSupport.h"
#include "resources/ResourceTable.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace MvTest::Xml;
using MvLib::XML::Schemas;

std::string bytesOf(const sysxml::Source* s) {
    // A missing source gives "(none)" while a missing resource gives an empty string, so two
    // missing things never compare as equal.
    return s ? std::string(static_cast<const char*>(s->data), s->size) : std::string("(none)");
}
std::string resource(int id) {
    auto* e = MvRes::find("DATA", id);
    return e ? std::string(reinterpret_cast<const char*>(e->data), e->size) : std::string();
}

// The whole text is fixed, because the wrapper has two variable parts only: the target namespace
// and the location of the schema it includes. The included schema takes on the wrapper's
// namespace.
TEST(XMLSchemas, WrapperText) {
    EXPECT_EQ(Schemas::wrapperSchema(u"urn:n/1.0/bank", u"bank.xsd"),
              u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
              u"<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"\n"
              u" targetNamespace=\"urn:n/1.0/bank\"\n"
              u" attributeFormDefault=\"qualified\"\n"
              u" elementFormDefault=\"qualified\"\n"
              u" >\n"
              u" <xs:include schemaLocation=\"bank.xsd\"/>\n"
              u"</xs:schema>");
    for (auto base : Schemas::namespaceBases) {
        // Stops the test on an empty base, since back() on an empty text is undefined.
        ASSERT_FALSE(base.empty());
        EXPECT_EQ(base.back(), u'/');
        EXPECT_TRUE(base.starts_with(u"http://"));
    }
}

TEST(XMLSchemas, ProgramSetHoldsEveryNamespace) {
    auto set = Schemas::programSet();
    ASSERT_TRUE(set);
    // Compares the pointers, so global() has to hand out the very set that programSet() built and
    // not an equal one.
    EXPECT_EQ(Schemas::global(), set);
    EXPECT_EQ(Schemas::programSet(), set);  // built once
    // The expected names are made from each combination of kind, base and generation, apart from
    // the set's own list.
    std::set<std::u16string> want;
    for (auto& kind : Schemas::kinds)
        for (auto base : Schemas::namespaceBases)
            for (int g = 0; g < Schemas::generations; ++g) want.insert(ns(base, g, kind.name));
    auto got = set->namespaces();
    // The count is taken from the list before it becomes a std::set. A namespace listed twice
    // would vanish in the comparison below, but shows here.
    EXPECT_EQ(got.size(), 45u);
    EXPECT_EQ(std::set<std::u16string>(got.begin(), got.end()), want);
}

// A look-up takes a public id and a location, and the tests leave one of them empty to try the
// other alone. Results are compared by their bytes with the resource of the kind.
TEST(XMLSchemas, ResolvesByLocationAndByNamespace) {
    auto set = Schemas::programSet();
    for (auto& kind : Schemas::kinds) {
        std::u16string location = std::u16string(kind.name) + u".xsd";
        SCOPED_TRACE(MvLib::toUtf8(location));
        EXPECT_EQ(bytesOf(set->resolveEntity(u"", location)), resource(kind.resourceId));
        for (auto base : Schemas::namespaceBases) {
            EXPECT_EQ(bytesOf(set->resolveEntity(ns(base, 0, kind.name), u"")), resource(kind.resourceId));
            // The location wins over the public id.
            EXPECT_EQ(bytesOf(set->resolveEntity(ns(base, 0, kind.name), u"shared.xsd")), resource(203));
            // Later generations have no document of their own.
            EXPECT_EQ(set->resolveEntity(ns(base, 1, kind.name), u""), nullptr);
        }
    }
    EXPECT_EQ(set->resolveEntity(u"", u"unknown.xsd"), nullptr);
    EXPECT_EQ(set->resolveEntity(u"", u""), nullptr);
    // Both keys are given and neither is known; the answer is null and not some default document.
    EXPECT_EQ(set->resolveEntity(u"urn:unknown", u"unknown.xsd"), nullptr);
    EXPECT_EQ(set->resolveEntity(u"", u"BANK.XSD"), nullptr);  // keys are case-sensitive
}

// Uses the text of a real schema, so the refusal can't be blamed on its content. A closed set
// throws std::logic_error, unlike a bad schema, which gives std::runtime_error.
TEST(XMLSchemas, SealedAfterTheBuild) {
    auto set = Schemas::programSet();
    std::string s = resource(200);
    EXPECT_THROW(set->add(u"urn:late", u"urn:late", u"late.xsd", bytes(s, u"late")), std::logic_error);
    EXPECT_THROW(Schemas::add(u"urn:late", u"urn:late", u"", bytes(s, u"late")), std::logic_error);
    // A refused add must leave nothing behind in the list.
    EXPECT_EQ(set->namespaces().size(), 45u);
}

// Through the wrapper, a later generation gets the kind's schema and the
// shared schema it includes, in its own namespace.
TEST(XMLSchemas, WrapperBringsTheIncludesIntoItsNamespace) {
    // The order of the adds matters in this test. The shared schema goes in first, for bank.xsd to
    // include; the wrapper for 8.0 goes in while bank.xsd is still unknown, and the one for 7.0
    // after it is known.
    std::string shared = resource(203), bank = resource(200);
    std::u16string w = Schemas::wrapperSchema(u"urn:b/7.0/bank", u"bank.xsd");
    Schemas::Impl fresh;
    fresh.add(u"urn:b/shared", u"urn:b/shared", u"shared.xsd", bytes(shared, u"203"));
    // An include that cannot be resolved is skipped: the namespace exists but
    // declares nothing.
    std::u16string w8 = Schemas::wrapperSchema(u"urn:b/8.0/bank", u"bank.xsd");
    // Wraps bank.xsd before it has been added, so the include finds nothing. The add itself still
    // succeeds, and the effect shows only when a document in this namespace is checked at the end.
    fresh.add(u"urn:b/8.0/bank", u"urn:b/8.0/bank", u"", MvLib::StringInputData(u"w8", w8));
    // A wrapper under another namespace than its own is refused.
    EXPECT_THROW(fresh.add(u"urn:b/9.0/bank", u"urn:b/9.0/bank", u"", MvLib::StringInputData(u"w", w)),
                 std::runtime_error);
    fresh.add(u"urn:b/bank", u"urn:b/bank", u"bank.xsd", bytes(bank, u"200"));
    fresh.add(u"urn:b/7.0/bank", u"urn:b/7.0/bank", u"", MvLib::StringInputData(u"w", w));
    // Filling ends here; the reader made next works on the locked cache.
    fresh.lock();
    sysxml::Reader reader(fresh.cache());
    reader.setFeature(sysxml::Reader::Feature::SchemaValidation, true);
    // Counts warnings as well as errors, so a document passes only when the reader has nothing to
    // say about it.
    struct Count : sysxml::ErrorHandler {
        int n = 0;
        void warning(const sysxml::ParseError&) override { ++n; }
        void error(const sysxml::ParseError&) override { ++n; }
        void fatalError(const sysxml::ParseError&) override { ++n; }
    } errors;
    reader.setErrorHandler(&errors);
    auto valid = [&](const std::string& doc) {
        // The count is reset for each document, as the handler is shared by all of them. Without
        // this, one invalid document would make the later ones fail too.
        errors.n = 0;
        return reader.parse(doc.data(), doc.size(), u"doc") && errors.n == 0;
    };
    // note (shared) bounds lowkey; the header group (shared) gives compat.
    EXPECT_TRUE(valid(document("urn:b/7.0/bank", "bank", "<zv:range zv:lowkey='127'/>", " zv:compat='2'")));
    // One above the limit of 127 that the document before it just meets. The limit comes from the
    // shared schema, so it can hold here only if both includes were followed into the 7.0
    // namespace.
    EXPECT_FALSE(valid(document("urn:b/7.0/bank", "bank", "<zv:range zv:lowkey='128'/>")));
    EXPECT_TRUE(valid(document("urn:b/bank", "bank", "<zv:range zv:lowkey='0'/>")));
    // The namespace 6.0 was never added, while 8.0 below was added but is empty. Both must refuse
    // the document.
    EXPECT_FALSE(valid(document("urn:b/6.0/bank", "bank", "")));
    EXPECT_FALSE(valid(document("urn:b/8.0/bank", "bank", "")));
}

// Two different texts are added under one location. The first one is kept, and the second
// namespace is led to it as well, so asking for urn:two gives the shared schema and not the text
// passed with it.
TEST(XMLSchemas, FirstDocumentUnderALocationStays) {
    Schemas::Impl set;
    std::string shared = resource(203), program = resource(201);
    set.add(u"urn:one", u"urn:one", u"shared.xsd", bytes(shared, u"a"));
    set.add(u"urn:two", u"urn:two", u"shared.xsd", bytes(program, u"b"));
    EXPECT_EQ(bytesOf(set.resolveEntity(u"", u"shared.xsd")), shared);
    EXPECT_EQ(bytesOf(set.resolveEntity(u"urn:two", u"")), shared);
}

// The cases fail at different stages: text that is not XML, XML that is no schema, and a schema
// naming a type that does not exist. Each must give a line in the message, for example 2 where a
// line break comes before the root.
TEST(XMLSchemas, BadSchemaTextNamesLineAndPosition) {
    struct Case {
        const char* label;
        std::string text;
        int line;
    } cases[] = {
        {"not well formed",
         "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>\n\n <xs:element name='a'>", 3},
        {"not a schema", "\n<bank/>", 2},
        {"unknown type",
         "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>\n<xs:element name='a' type='zz'/>"
         "</xs:schema>",
         2},
        {"empty", "", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A set of its own for each case, so a leftover from one can't affect the next look-up.
        Schemas::Impl set;
        try {
            set.add(u"urn:x", u"urn:x", u"x.xsd", bytes(c.text, u"x"));
            // Reached only if the add did not throw. It records a failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            std::string what = e.what();
            ErrorText m;
            ASSERT_TRUE(splitError(what, "", " ", m)) << what;
            EXPECT_EQ(m.line, c.line) << what;
        }
        // A failed schema is not kept for look-ups.
        EXPECT_EQ(set.resolveEntity(u"", u"x.xsd"), nullptr);
    }
}

// The library is initialised once: the program's set holds it for the
// rest of the process, so parses neither start nor stop it.
TEST(XMLSchemas, LibraryStaysUpWhileTheSetLives) {
    std::string doc = document(currentNs("program"), "program", "");
    // This first parse makes sure the library is up before the count is read; if this test runs
    // alone, the set is built here.
    parseValidated(nullptr, doc);
    int inits = sysxml::Platform::initialisations();
    EXPECT_GE(sysxml::Platform::holders(), 1);
    for (int i = 0; i < 5; ++i) parseValidated(nullptr, doc);
    // Compared with the earlier reading and not with a fixed number, so the result does not depend
    // on tests that ran before.
    EXPECT_EQ(sysxml::Platform::initialisations(), inits);
}

// xmllint judges the same documents against the same schemas.
TEST(XMLSchemas, XmllintAgreesWithOurVerdicts) {
    // The schemas are written to files for xmllint, one per kind under the name the wrappers
    // include. Wrapper and kind schemas share a directory, because xmllint resolves the relative
    // location from the wrapper's place.
    MvTest::TempDir dir;
    for (auto& kind : Schemas::kinds) {
        std::string name = MvLib::toUtf8(kind.name);
        MvTest::writeFile(dir / (name + ".xsd"), resource(kind.resourceId));
    }
    std::string bank = currentNs("bank");
    // Other bases and generations are taken in too, so that the comparison is not limited to the
    // current namespace.
    std::string old = MvLib::toUtf8(ns(Schemas::namespaceBases[2], 0, u"bank"));
    std::string program = MvLib::toUtf8(ns(Schemas::namespaceBases[1], 1, u"program"));
    for (auto& n : {bank, old, program}) {
        std::u16string kind = n.find("program") != std::string::npos ? u"program.xsd" : u"bank.xsd";
        // A namespace has slashes and can't be a file name, so its hash is used. The same hash is
        // taken again in the loop below, which works because std::hash gives equal results for
        // equal text within one run.
        std::string file = std::to_string(std::hash<std::string>()(n)) + ".xsd";
        // The wrapper's declaration says utf-16, so its bytes have to be written that way.
        MvTest::writeFile(dir / file, utf16le(Schemas::wrapperSchema(MvLib::fromUtf8(n), kind)));
    }
    struct Case {
        std::string ns, root, body, attrs;
    } cases[] = {
        {bank, "bank", "", ""},
        {bank, "bank", "<zv:program zv:path='a'/><zv:program zv:path='b'/><zv:name>n</zv:name>",
         " zv:active='false'"},
        {bank, "bank", "<zv:range zv:lowkey='0' zv:highkey='127'/>", " zv:created-by='x' zv:compat='3'"},
        {bank, "bank", "<zv:range zv:lowkey='0' zv:highkey='128'/>", ""},
        {bank, "bank", "<zv:range zv:highkey='1'/>", ""},
        {bank, "bank", "<zv:name/><zv:range zv:lowkey='1'/>", ""},
        {bank, "bank", "<zv:program/>", ""},
        {bank, "bank", "<zv:name><zv:name/></zv:name>", ""},
        {bank, "bank", "", " zv:active='1'"},
        {bank, "bank", "", " active='true'"},
        {bank, "bank", "", " zv:compat='2.5'"},
        {bank, "bank", "text", ""},
        {bank, "program", "", ""},
        {old, "bank", "<zv:range zv:lowkey='64'/>", ""},
        {old, "bank", "<zv:range zv:lowkey='x'/>", ""},
        {program, "program", "<zv:range zv:key='1'/><zv:range zv:key='2'/>", ""},
        {program, "program", "<zv:range zv:key='1' zv:x='2'/>", ""},
        {program, "program", "<zv:slot zv:key='1'/>", ""},
    };
    int valid = 0, invalid = 0;
    for (auto& c : cases) {
        std::string doc = document(c.ns, c.root, c.body, c.attrs);
        SCOPED_TRACE(doc);
        // Our verdict is simply whether the parse throws; which error it was does not matter here.
        bool ours = true;
        try {
            parseValidated(nullptr, doc);
        } catch (const std::runtime_error&) {
            ours = false;
        }
        std::string file = std::to_string(std::hash<std::string>()(c.ns)) + ".xsd";
        MvTest::writeFile(dir / "doc.xml", doc);
        auto r = MvTest::run(
            {"xmllint", "--noout", "--nonet", "--schema", (dir / file).string(), (dir / "doc.xml").string()});
        // Another status means that xmllint could not do its work, for instance because a schema
        // did not load. That is no verdict, so the test stops and shows its output.
        ASSERT_TRUE(r.status == 0 || r.status == 3) << r.err;  // 3: not valid
        EXPECT_EQ(ours, r.status == 0) << r.err;
        (ours ? valid : invalid)++;
    }
    // Agreement alone would also hold if both sides gave the same answer to everything. These two
    // counts make sure that both verdicts really occur.
    EXPECT_GT(valid, 3);
    EXPECT_GT(invalid, 3);
}

}  // namespace

namespace {

// The root's namespace, read from its first tag as the parse would bind it;
// empty wherever plain reading cannot tell, so that the whole set decides.
// A namespace's set is made once and found again; a text that is none of
// the program's namespaces, however near one, has none, before or after.
TEST(XMLSchemas, NamespaceSetsOnlyForTheProgramsNamespaces) {
    // Takes a real namespace, with the last generation, and builds texts close to it: one unit
    // longer, one unit shorter, the bare base and nothing at all.
    const std::u16string ns =
        Schemas::namespaceOf(Schemas::namespaceBases[0], Schemas::generations - 1, Schemas::kinds[0].name);
    const std::u16string near[] = {ns + u"x", ns.substr(0, ns.size() - 1),
                                   std::u16string(Schemas::namespaceBases[0]), u""};
    // Asked before the real set exists and again afterwards, so neither a stored miss nor the new
    // set may change the answer for these texts.
    for (const auto& n : near) EXPECT_EQ(Schemas::namespaceSet(n), nullptr);
    const auto set = Schemas::namespaceSet(ns);
    // Stops here on null, since the next check would also be met by two null results.
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Schemas::namespaceSet(ns), set);
    for (const auto& n : near) EXPECT_EQ(Schemas::namespaceSet(n), nullptr);
}

// Each text is read as given, then as UTF-16 with a mark and without one. Empty is the answer
// whenever the declaration is missing, doubled, cut short or needs decoding; a reference or a
// non-ASCII letter in some other attribute's value does no harm.
TEST(XMLSchemas, RootNamespaceFromTheFirstTag) {
    struct Case {
        std::string text, want;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\r\n<zv:bank\n\txmlns:a=\"urn:a\"\n\txmlns:zv=\"urn:zv\" zv:x='1'>", "urn:zv"},
        {"<!-- c --><?pi x?> <bank xmlns='urn:d' xmlns:zv=\"urn:zv\"/>", "urn:d"},
        {"\xEF\xBB\xBF<zv:bank xmlns:zv='urn:zv'/>", "urn:zv"},
        {"<zv:bank xmlns='urn:d'/>", ""},                          // the prefix is not declared here
        {"<bank xmlns:zv='urn:zv'/>", ""},                         // no default namespace
        {"<zv:bank xmlns:zv='urn:a' xmlns:zv='urn:b'/>", ""},     // declared twice
        {"<zv:bank xmlns:zv='urn:&#97;'/>", ""},                   // a reference
        {"<zv:bank xmlns:zv='urn:\xC3\xA9'/>", ""},                // not ASCII
        {"<zv:bank zv:n='&amp;\xC3\xA9\"' xmlns:zv='urn:zv'/>", "urn:zv"},  // in another value
        {"<zv:bank xmlns:zv='urn:zv", ""},                         // cut short
        {"<zv:bank xmlns:zv='urn:a'zv:x='1'/>", ""},               // no space between attributes
        {"<a:b:c xmlns:a='urn:a'/>", ""},
        {"<!DOCTYPE x><zv:bank xmlns:zv='urn:zv'/>", ""},
        {"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<zv:program\n\txmlns:zv=\"http://schemas.zelvic.example/2.0/program\"\n\txmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n\txsi:schemaLocation=\"http://schemas.zelvic.example/2.0/program program.xsd\"\n\tzv:created-by=\"10000\"\n\tzv:name=\"Piano 1\"\n\t>\n\t<zv:wave zv:id=\"1\"/>", "http://schemas.zelvic.example/2.0/program"},
        {"text", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Texts are passed by pointer and size, so the cut-short case ends in the middle of a
        // value and must not be read beyond that.
        EXPECT_EQ(MvLib::toUtf8(Schemas::rootNamespace(c.text.data(), c.text.size())), c.want);
        const std::string wide = utf16le(MvLib::fromUtf8(c.text));
        // Leaves out the text that starts with a UTF-8 mark, since utf16le() puts a mark of its
        // own in front and there would be two.
        if (c.text.find('\xEF') == std::string::npos) {
            EXPECT_EQ(MvLib::toUtf8(Schemas::rootNamespace(wide.data(), wide.size())), c.want);
            // Skips the two bytes of the mark, so the encoding has to be told from the first
            // character. For the empty text the mark is all there is, and the size passed is 2 - 2
            // = 0.
            EXPECT_EQ(MvLib::toUtf8(Schemas::rootNamespace(wide.data() + 2, wide.size() - 2)),
                      c.text.starts_with("<") ? c.want : "");
        }
    }
}

}  // namespace
