/*
 * Feeds small documents to the SAX parser and checks what a handler is told and what a caller
 * learns when a parse fails. The tests build a text, run it through parseValidated or a parser of
 * their own, and then compare recorded events, text pieces or the exception message. Checks made
 * inside a callback are backed by a counter read after the parse, because a callback that never
 * ran would otherwise pass unnoticed. Error texts are split into their parts, so that line, column
 * and message can be compared without fixing the whole wording.
 */
#include "mvlib/XML.h"

#include "mvlib/tests/xml/XMLTestSupport.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace MvTest::Xml;
using MvLib::XML::SAXParser;

// The text of the exception a parse throws, or "" when it does not throw.
std::string failure(MvLib::XML::ContentHandler* h, const std::string& doc) {
    // Only std::runtime_error becomes text here. An exception of another type passes through to
    // the test framework and fails the test, so callers also check that the parser throws the
    // promised type.
    try {
        parseValidated(h, doc);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // The empty string stands for success, so an exception with an empty message would look like a
    // parse that went well.
    return "";
}

// The recorded list is compared as a whole, so a missing, extra or misplaced event fails. The
// prefix mapping has to open before the root's start and close after its end.
TEST(XMLParser, EventsOfAValidDocumentInOrder) {
    std::string ns = currentNs("bank");
    std::string doc = document(ns, "bank",
                               "\n <zv:program zv:path='a.zvprog'/><?note kept?>\n"
                               " <zv:range zv:lowkey='1' zv:highkey='2'/><zv:name>Grand &amp; Co</zv:name>",
                               " zv:created-by='test' zv:active='true'");
    Recorder r;
    parseValidated(&r, doc);
    // Neither the line breaks nor the text of zv:name shows up in this list: text is kept in the
    // recorder's pieces, which other tests look at. The instruction sits between the end of
    // program and the start of range, as in the document.
    std::vector<std::string> want = {
        "startDocument",
        "startPrefix zv=" + ns,
        "start {" + ns + "}bank zv:bank xmlns:zv=" + ns + " zv:created-by=test zv:active=true",
        "start {" + ns + "}program zv:program zv:path=a.zvprog",
        "end {" + ns + "}program",
        "pi note kept",
        "start {" + ns + "}range zv:range zv:lowkey=1 zv:highkey=2",
        "end {" + ns + "}range",
        "start {" + ns + "}name zv:name",
        "end {" + ns + "}name",
        "end {" + ns + "}bank",
        "endPrefix zv",
        "endDocument",
    };
    EXPECT_EQ(r.events, want);
}

// The checks run inside startElement, while the attribute list of the range tag is at hand. The
// tag gives lowkey index 0 and highkey index 1, and both the index and the name look-ups are
// measured against that order.
TEST(XMLParser, AttributeAccessors) {
    struct H : MvLib::XML::DefaultHandler {
        void startElement(const std::u16string& uri, const std::u16string& local, const std::u16string&,
                          const MvLib::XML::Attributes& a) override {
            // The root element comes through this callback too and has other attributes, so it is
            // left out before the count goes up.
            if (local != u"range") return;
            ++seen;
            EXPECT_EQ(a.getLength(), 2);
            EXPECT_EQ(a.getValue(uri, u"lowkey"), u"5");
            EXPECT_EQ(a.getValue(u"zv:highkey"), u"7");
            EXPECT_EQ(a.getIndex(uri, u"highkey"), 1);
            EXPECT_EQ(a.getIndex(u"zv:lowkey"), 0);
            EXPECT_EQ(a.getURI(0), uri);
            EXPECT_EQ(a.getLocalName(1), u"highkey");
            EXPECT_EQ(a.getQName(1), u"zv:highkey");
            // The type's text is not fixed, only that there is one and that asking by index, by
            // namespace and name, or by qualified name gives the same.
            EXPECT_FALSE(a.getType(0).empty());
            EXPECT_EQ(a.getType(uri, u"lowkey"), a.getType(0));
            EXPECT_EQ(a.getType(u"zv:lowkey"), a.getType(0));
            EXPECT_EQ(a.valueOf(uri, u"lowkey"), u"5");
            EXPECT_EQ(a.valueOf(uri, u"highkey"), u"7");
            // Failures: -1 and empty text.
            EXPECT_EQ(a.getIndex(u"zv:absent"), -1);
            EXPECT_EQ(a.getIndex(uri, u"absent"), -1);
            EXPECT_EQ(a.getIndex(u"", u"lowkey"), -1);  // attributes are namespace-qualified
            EXPECT_EQ(a.getValue(uri, u"absent"), u"");
            EXPECT_EQ(a.getValue(u"lowkey"), u"");
            EXPECT_EQ(a.valueOf(uri, u"lowkez"), u"");  // the same length, the last unit differs
            EXPECT_EQ(a.valueOf(u"", u"lowkey"), u"");
            // One unit too many in the namespace must miss, so a comparison of just the common
            // start would be caught here.
            EXPECT_EQ(a.valueOf(uri + u"x", u"lowkey"), u"");
            EXPECT_EQ(a.valueOf(uri, u""), u"");
            EXPECT_EQ(a.getType(u"zv:absent"), u"");
            EXPECT_EQ(a.getType(uri, u"absent"), u"");
            // With two attributes the valid indexes are 0 and 1. So -1 is just below the range, 2
            // just past it and 99 far out, and each must give empty text rather than read outside
            // the list.
            for (int bad : {-1, 2, 99}) {
                EXPECT_EQ(a.getURI(bad), u"");
                EXPECT_EQ(a.getLocalName(bad), u"");
                EXPECT_EQ(a.getQName(bad), u"");
                EXPECT_EQ(a.getType(bad), u"");
                EXPECT_EQ(a.getValue(bad), u"");
            }
        }
        int seen = 0;
    } h;
    parseValidated(&h, document(currentNs("bank"), "bank", "<zv:range zv:lowkey='5' zv:highkey='7'/>"));
    // Shows that the callback reached the range element exactly once. Without this, the checks
    // above could be skipped and the test would still pass.
    EXPECT_EQ(h.seen, 1);
}

// Look-ups by name answer as a search of the list does, whatever the order
// of the questions: tags of many names (more than the slots of the table,
// and more than the table holds), names in two namespaces and in none, and
// names asked for that are not there.
TEST(XMLParser, LookUpsByNameAgreeWithTheList) {
    // Uses the plain search in listed() as the reference and compares the three look-ups by name
    // with it. The number of the element, kept in seen, picks the order of the questions.
    struct H : MvLib::XML::DefaultHandler {
        void startElement(const std::u16string&, const std::u16string&, const std::u16string&,
                          const MvLib::XML::Attributes& a) override {
            const int n = a.getLength();
            auto listed = [&](const std::u16string& uri, const std::u16string& local) {
                // A linear walk by index, which touches none of the look-ups by name under test.
                // It returns the first match, or -1 as getIndex does.
                for (int i = 0; i < n; ++i)
                    if (a.getLocalName(i) == local && a.getURI(i) == uri) return i;
                return -1;
            };
            // Three namespaces with 140 numbers and two name shapes give 840 questions, and the
            // four below make 844. Many have no answer: a1 is written only with prefix p, so
            // asking for it in urn:b or in no namespace must miss.
            std::vector<std::pair<std::u16string, std::u16string>> asks;
            for (const std::u16string uri : {u"urn:a", u"urn:b", u""})
                for (int i = 0; i < 140; ++i) {
                    asks.emplace_back(uri, u"a" + MvLib::fromUtf8(std::to_string(i)));
                    asks.emplace_back(uri, u"x" + MvLib::fromUtf8(std::to_string(i)) + u"-y");
                }
            // The name k is on each t tag three times, as 1 in urn:a, 2 in urn:b and 3 in no
            // namespace, so a look-up that ignores the namespace gives a wrong value.
            asks.emplace_back(u"urn:a", u"k");
            asks.emplace_back(u"urn:b", u"k");
            asks.emplace_back(u"", u"k");
            asks.emplace_back(u"urn:a", u"");
            // Forwards, backwards and by strides, each order on a tag of its own.
            const std::size_t m = asks.size();
            // Element 0 gets stride 1, which is plain forward order. Element 2 gets 1 + 2 * 37 =
            // 75, so its questions start at 0, 75, 150 and wrap round after 825 to 56.
            const std::size_t stride = 1 + std::size_t(seen) * 37;
            for (std::size_t k = 0; k < m; ++k) {
                // Elements 1 and 4 are asked backwards, since both leave 1 when divided by 3. The
                // first question there is number 843 and the last is number 0.
                const std::size_t j = seen % 3 == 1 ? m - 1 - k : (k * stride) % m;
                const auto& [uri, local] = asks[j];
                const int want = listed(uri, local);
                SCOPED_TRACE(MvLib::toUtf8(uri + u"}" + local));
                EXPECT_EQ(a.getIndex(uri, local), want);
                // A miss must give empty text. A hit must equal the value read by index, which has
                // its reference already replaced: v5&amp;amp; in the tag reads as v5 and an
                // ampersand.
                EXPECT_EQ(a.valueOf(uri, local), want < 0 ? u"" : a.getValue(want));
                EXPECT_EQ(a.getValue(uri, local), want < 0 ? u"" : a.getValue(want));
            }
            ++seen;
        }
        int seen = 0;
    } h;
    // Builds one tag with count numbered names. Numbers divisible by 3 go to prefix q and the rest
    // to p, and each fourth number adds an x name as well. So tag(12) has 3 + 12 + 3 = 18
    // attributes and tag(120) has 3 + 120 + 30 = 153.
    auto tag = [](int count) {
        std::string t = "<t xmlns:p='urn:a' xmlns:q='urn:b' p:k='1' q:k='2' k='3'";
        for (int i = 0; i < count; ++i) {
            const std::string v = std::to_string(i);
            t += (i % 3 ? " p:a" : " q:a") + v + "='v" + v + "&amp;'";
            if (i % 4 == 0) t += " p:x" + v + "-y='w" + v + "'";
        }
        return t + "/>";
    };
    // Sizes go up and then drop to the three k attributes alone, so names remembered from the tag
    // with 153 attributes must not be found on the last one. The root r has no attributes, and
    // each question about it must miss.
    const std::string doc = "<r>" + tag(12) + tag(60) + tag(70) + tag(120) + tag(0) + "</r>";
    MvLib::XML::SAXParser p;
    // Look-ups by URI need the prefixes p and q resolved. Validation stays off, because these
    // made-up elements belong to no schema.
    p.setFeature(SAXParser::Namespaces);
    p.setContentHandler(&h);
    p.parse(MvLib::InputData(u"doc", doc.data(), static_cast<std::uint32_t>(doc.size())));
    // The root r and the five t tags inside it make six.
    EXPECT_EQ(h.seen, 6);
}

// A list of names asked at once gives what each name asked alone gives, in
// documents read one after another with one memo: the same tag with its
// names in another order, one left out, references, another namespace asked.
TEST(XMLParser, ListsOfNamesAnswerAsEachNameAlone) {
    // The list mixes names that are there with one that is absent, one that differs in its last
    // letter and an empty one. Its order is not the order of the attributes in the tags, so
    // answers can't be matched up by position.
    ListAsker h(u"range", {u"highkey", u"absent", u"lowkey", u"lowkez", u""});
    const std::string ns = currentNs("bank");
    const char* const tags[] = {
        "<zv:range zv:lowkey='1' zv:highkey='2'/>",   "<zv:range zv:highkey='4' zv:lowkey='3'/>",
        "<zv:range zv:lowkey='5'/>",                  "<zv:range zv:lowkey='&#54;' zv:highkey='7'/>",
        "<zv:range  zv:lowkey=\"8\"\n zv:highkey='9'/>", "<zv:range zv:lowkey='1' zv:highkey='2'/>",
    };
    // Each tag is read twice, once in each encoding, and holds one range. The handler's count
    // therefore goes 2, 4 and so on up to 12 over the six tags.
    int want = 0;
    for (const char* tag : tags) {
        SCOPED_TRACE(tag);
        std::string doc = document(ns, "bank", tag);
        parseValidated(&h, doc);
        // The declaration has to name the encoding the bytes are really in, so it is changed
        // before the text is turned into UTF-16. This relies on document() writing "utf-8" into
        // the declaration; without it, replace() would throw std::out_of_range.
        doc.replace(doc.find("utf-8"), 5, "utf-16");
        parseValidated(&h, utf16le(MvLib::fromUtf8(doc)));
        EXPECT_EQ(h.seen, want += 2);
    }
}

// Text around entity references comes in pieces; each reaches the handler
// as its own call and together they are the text.
TEST(XMLParser, TextMayArriveInSeveralPieces) {
    // Three references split the text, two of them named and one numeric outside ASCII. The pieces
    // are joined in order of arrival before the comparison.
    Recorder r;
    parseValidated(&r, document(currentNs("bank"), "bank", "<zv:name>a&lt;b&#x4e2d;c&amp;d</zv:name>"));
    std::u16string joined;
    for (auto& p : r.pieces) joined += p;
    EXPECT_EQ(joined, u"a<b\u4e2dc&d");
    // How the text is cut is left open; the check only asks for more than one piece.
    EXPECT_GT(r.pieces.size(), 1u);
}

// The same text is read in five forms: UTF-16 recognised by mark, by declaration or by both, and
// UTF-8 with and without a mark. The character U+1D11E takes two units in UTF-16 and four bytes in
// UTF-8, so a decoder that handles single units only would spoil it.
TEST(XMLParser, Utf16AndUtf8Documents) {
    std::u16string text = u"<zv:bank xmlns:zv=\"" + MvLib::fromUtf8(currentNs("bank")) +
                          u"\"><zv:name>\u00e9t\u00e9 \U0001d11e</zv:name></zv:bank>";
    std::u16string decl = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";
    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"utf-16le, mark and declaration", utf16le(decl + text)},    {"utf-16le, mark only", utf16le(text)},
        {"utf-16le, declaration only", utf16le(decl + text, false)}, {"utf-8", MvLib::toUtf8(text)},
        {"utf-8 with mark", "\xef\xbb\xbf" + MvLib::toUtf8(text)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        Recorder r;
        parseValidated(&r, c.bytes);
        // There are no references in this text, so it has to come as one piece. The assertion also
        // guards the index in the next check.
        ASSERT_EQ(r.pieces.size(), 1u);
        EXPECT_EQ(r.pieces[0], u"\u00e9t\u00e9 \U0001d11e");
    }
}

TEST(XMLParser, EveryFailureNamesLineColumnAndMessage) {
    std::string ns = currentNs("bank");
    struct Case {
        const char* label;
        std::string doc;
        int line;
    } cases[] = {
        {"element not in the schema", document(ns, "bank", "\n\n  <zv:nope/>"), 4},
        {"element out of order", document(ns, "bank", "\n<zv:name/>\n<zv:program zv:path='x'/>"), 4},
        {"value out of range", document(ns, "bank", "\n<zv:range zv:lowkey='128'/>"), 3},
        {"required attribute missing", document(ns, "bank", "\n<zv:range/>"), 3},
        {"unqualified attribute", document(ns, "bank", "\n<zv:range lowkey='1'/>"), 3},
        {"unknown attribute", document(ns, "bank", "", " zv:color='red'"), 2},
        {"bad enumeration", document(ns, "bank", "", "\n zv:active='yes'"), 3},
        {"not well formed", document(ns, "bank", "\n<zv:name>"), 3},
        {"namespace not registered", document(ns + "x", "bank", ""), 2},
        {"generation not registered",
         document(std::string(ns).replace(ns.find("2.0/"), 4, "3.0/"), "bank", ""), 2},
        {"no namespace", "<bank/>", 1},
        {"kind under another kind's namespace", document(currentNs("program"), "bank", ""), 2},
        {"document type declaration", "<!DOCTYPE bank SYSTEM 'bank.dtd'>\n<bank/>", 1},
        {"empty", "", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each document is read with and without a handler, since validation must not depend on
        // someone listening to the events.
        for (bool withHandler : {true, false}) {
            Recorder r;
            std::string what = failure(withHandler ? &r : nullptr, c.doc);
            ErrorText m;
            // The assertion comes first because line and column mean something only when the
            // message could be split.
            ASSERT_TRUE(parseError(what, m)) << what;
            EXPECT_EQ(m.line, c.line) << what;
            EXPECT_GT(m.column, 0) << what;
        }
    }
}

// The first child breaks the upper bound of lowkey, 127, with 200. The two elements after it must
// not be reported, although one of them is a fault of its own.
TEST(XMLParser, ParseStopsAtTheFirstProblem) {
    Recorder r;
    std::string doc = document(currentNs("bank"), "bank", "<zv:range zv:lowkey='200'/><zv:name/><zv:nope/>");
    EXPECT_NE(failure(&r, doc), "");
    // Events carry names as {namespace}name, so this finds both the start and the end of a name
    // element.
    for (auto& e : r.events) EXPECT_EQ(e.find("}name"), std::string::npos) << e;
}

TEST(XMLParser, HandlerExceptionStopsTheParseAndKeepsItsMessage) {
    struct H : MvLib::XML::DefaultHandler {
        void startElement(const std::u16string&, const std::u16string& local, const std::u16string&,
                          const MvLib::XML::Attributes&) override {
            ++starts;
            // This type derives from std::logic_error, which failure() does not catch. The test
            // passes only if the parser turns it into a std::runtime_error that keeps the message.
            if (local == u"range") throw std::invalid_argument("Bad range : 5");
        }
        void endDocument() override { ended = true; }
        int starts = 0;
        bool ended = false;
    } h;
    std::string doc = document(currentNs("bank"), "bank", "\n<zv:range zv:lowkey='5'/>\n<zv:name/>");
    std::string what = failure(&h, doc);
    ErrorText m;
    ASSERT_TRUE(parseError(what, m)) << what;
    EXPECT_EQ(m.line, 3);
    EXPECT_EQ(m.message, "Bad range : 5");
    // The root and range were started; the name element after them was not.
    EXPECT_EQ(h.starts, 2);
    EXPECT_FALSE(h.ended);
}

// Covers the callbacks other than startElement, one per round. The document has an instruction and
// some text so that each of those callbacks is really reached.
TEST(XMLParser, ExceptionInAnyCallbackIsCaught) {
    for (const char* where : {"startDocument", "startPrefix", "characters", "pi", "end", "endDocument"}) {
        SCOPED_TRACE(where);
        struct H : Recorder {
            std::string at;
            void check(const std::string& e) {
                // Throws when the callback's label begins with the chosen one. With "endDocument"
                // chosen, the shorter label "end" does not match, so the parse runs on to its last
                // callback.
                if (e.rfind(at, 0) == 0) throw std::runtime_error("thrown in " + at);
            }
            void startDocument() override { check("startDocument"); }
            void endDocument() override { check("endDocument"); }
            void startPrefixMapping(const std::u16string&, const std::u16string&) override {
                check("startPrefix");
            }
            void characters(const std::u16string&) override { check("characters"); }
            void processingInstruction(const std::u16string&, const std::u16string&) override { check("pi"); }
            void endElement(const std::u16string&, const std::u16string&, const std::u16string&) override {
                check("end");
            }
        } h;
        // Must be set before the parse: an empty label is the start of every string and would make
        // the first callback throw.
        h.at = where;
        std::string what = failure(&h, document(currentNs("bank"), "bank", "<?pi x?><zv:name>t</zv:name>"));
        ErrorText m;
        ASSERT_TRUE(parseError(what, m)) << what;
        EXPECT_EQ(m.message, "thrown in " + std::string(where));
    }
}

// The public parser: features are switched on one by one, the parser can
// be used for several parses, and without validation any document reads.
TEST(XMLParser, ParserWithChosenFeatures) {
    // Validation is switched on further down and needs schemas to check against, so the program's
    // set is built before the parser is made.
    MvLib::XML::Schemas::programSet();
    SAXParser p;
    Recorder r;
    p.setContentHandler(&r);
    std::string doc = "<a xmlns:q='urn:q' q:x='1'><b/></a>";
    p.parse(bytes(doc));
    // Index 2 is the root's start, after startDocument and the prefix mapping for q.
    EXPECT_EQ(r.events.at(2), "start {}a a q:x=1");  // no prefixes: xmlns is not an attribute
    p.setFeature(SAXParser::NamespacePrefixes);
    p.setFeature(static_cast<SAXParser::Feature>(7));  // unknown: nothing happens
    // Without clearing, index 2 would still point at the first parse and the check would see the
    // old event.
    r.events.clear();
    p.parse(bytes(doc));
    EXPECT_EQ(r.events.at(2), "start {}a a xmlns:q=urn:q q:x=1");
    p.setFeature(SAXParser::SchemaValidation);
    // The same document that was read twice above now fails, because no schema declares its root.
    // The parser must remain usable afterwards, as the next parse shows.
    EXPECT_THROW(p.parse(bytes(doc)), std::runtime_error);
    std::string bank = document(currentNs("bank"), "bank", "");
    p.parse(bytes(bank));
    // Taking the handler away must be possible between parses; the document is then still read and
    // validated.
    p.setContentHandler(nullptr);
    p.parse(bytes(bank));
}

// A handler that takes no whitespace gets no call for it; the next handler
// of the same parser that takes it gets every call again.
TEST(XMLParser, WhitespaceOnlyForHandlersThatTakeIt) {
    // Records each whitespace call with its length and lets the test choose the answer of
    // takesWhitespace().
    struct Spaces : Recorder {
        explicit Spaces(bool takes) : takes_(takes) {}
        void ignorableWhitespace(const std::u16string& t) override {
            events.push_back("space " + std::to_string(t.size()));
        }
        bool takesWhitespace() const override { return takes_; }
        bool takes_;
    };
    const std::string ns = currentNs("bank");
    const std::string doc =
        document(ns, "bank", "\n <zv:program zv:path='a.zvprog'/>\n\t<zv:program zv:path='b'/>\n", "");
    const SAXParser::ReuseScope scope;  // one parser for the three
    std::vector<std::string> others[3];
    std::size_t run = 0;
    // Going from true to false and back shows that the answer is taken from the handler of each
    // parse and is not kept from an earlier one.
    for (const bool takes : {true, false, true}) {
        Spaces h(takes);
        parseValidated(&h, doc);
        std::vector<std::string> spaces;
        // Splits the record in two, so that the remaining events can be compared between runs that
        // do and don't get whitespace.
        for (const std::string& e : h.events) (e.rfind("space ", 0) == 0 ? spaces : others[run]).push_back(e);
        // The three runs in the document are a line break with a space, a line break with a tab,
        // and a single line break: 2, 2 and 1 units.
        const std::vector<std::string> want =
            takes ? std::vector<std::string>{"space 2", "space 2", "space 1"} : std::vector<std::string>{};
        EXPECT_EQ(spaces, want) << takes;
        // The rest of the parse is the same either way.
        EXPECT_FALSE(others[run].empty());
        // The first run compares with itself here, so the check above that it is not empty is what
        // gives the later comparisons their meaning.
        EXPECT_EQ(others[run], others[0]) << takes;
        ++run;
    }
}

// Every namespace of every kind validates a document of that kind, and the
// kinds do not leak into each other.
TEST(XMLParser, EveryRegisteredNamespaceValidatesItsKind) {
    // Indexed by the position in Schemas::kinds, so a new kind or a new order there needs the same
    // change here. The loop starts at 1 and leaves the first slot unused.
    const char* children[] = {"", "program", "slot", "range", "cell"};
    for (std::size_t k = 1; k < MvLib::XML::Schemas::kinds.size(); ++k) {
        auto kind = MvLib::XML::Schemas::kinds[k].name;
        std::string name = MvLib::toUtf8(kind);
        std::string child =
            k == 1 ? "<zv:program zv:path='p'/>" : "<zv:" + std::string(children[k]) + " zv:key='9'/>";
        for (auto base : MvLib::XML::Schemas::namespaceBases)
            for (int g = 0; g < MvLib::XML::Schemas::generations; ++g) {
                std::string n = MvLib::toUtf8(ns(base, g, kind));
                SCOPED_TRACE(n);
                // The two documents differ only in the value of compat. The refusal of "one"
                // therefore comes from the schema's type for it, and proves that the namespace is
                // really validated.
                EXPECT_EQ(failure(nullptr, document(n, name, child, " zv:compat='1'")), "");
                EXPECT_NE(failure(nullptr, document(n, name, child, " zv:compat='one'")), "");
                EXPECT_NE(failure(nullptr, document(n, "shared", "")), "");
            }
    }
}

// Four threads each do 200 rounds of one good and one bad parse, 1600 parses in all, so that state
// shared between parses would show as a wrong verdict.
TEST(XMLParser, ParsesOnSeveralThreadsAtOnce) {
    std::string good = document(currentNs("bank"), "bank", "<zv:range zv:lowkey='1'/><zv:name>x</zv:name>");
    // A bad value, and a content-model error whose message text is shared.
    std::string bad[] = {document(currentNs("bank"), "bank", "<zv:range zv:lowkey='-1'/>"),
                         document(currentNs("bank"), "bank", "<zv:name/><zv:program zv:path='p'/>")};
    auto work = [&](int* wrong) {
        for (int i = 0; i < 200; ++i) {
            Recorder r;
            // Two document events, two prefix events and a start and end for bank, range and name
            // make 10. The count is checked before the same recorder is used for the bad document.
            if (failure(&r, good) != "" || r.events.size() != 10) ++*wrong;
            if (failure(&r, bad[i % 2]) == "") ++*wrong;
        }
    };
    int w[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes to a counter of its own, so the counters need no lock. They are read only
    // after the joins, which also keep the documents alive for as long as the threads use them.
    for (int& x : w) threads.emplace_back(work, &x);
    for (auto& t : threads) t.join();
    EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 0);
}

// Without input data the file at the path of the facts is read; with it,
// the file is never looked at.
TEST(XMLParser, ParsesFilesByTheirFacts) {
    MvTest::TempDir dir;
    auto path = MvLib::fromUtf8((dir / "doc.zvbank").string());
    std::u16string text = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<zv:bank xmlns:zv=\"" +
                          MvLib::fromUtf8(currentNs("bank")) + u"\"><zv:name>\u00e9</zv:name></zv:bank>";
    MvTest::writeFile(dir / "doc.zvbank", utf16le(text));
    MvTest::writeFile(dir / "bad.zvbank", document(currentNs("bank"), "bank", "<zv:nope/>"));
    MvTest::writeFile(dir / "empty.zvbank", std::string());

    Recorder r;
    SAXParser::parseValidated(&r, MvLib::FS::FileInfo(path), nullptr);
    ASSERT_EQ(r.pieces.size(), 1u);
    EXPECT_EQ(r.pieces[0], u"\u00e9");

    // This is a valid document of another kind, given together with a path that does not exist.
    // The parse succeeds only if the data is used and the file is not opened.
    std::string other = document(currentNs("program"), "program", "");
    auto data = bytes(other);
    SAXParser::parseValidated(nullptr, MvLib::FS::FileInfo(path + u"-missing"), &data);

    // Catches std::exception, wider than failure() does, since the checks below are about the text
    // and not about the type.
    auto error = [](std::u16string_view p) {
        try {
            SAXParser::parseValidated(nullptr, MvLib::FS::FileInfo(p), nullptr);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    ErrorText m;
    EXPECT_TRUE(parseError(error(MvLib::fromUtf8((dir / "bad.zvbank").string())), m));
    EXPECT_EQ(m.document, (dir / "bad.zvbank").string());
    EXPECT_EQ(error(path + u"-missing"), "Cannot open file: " + MvLib::toUtf8(path) + "-missing: No such file");
    EXPECT_EQ(error(MvLib::fromUtf8((dir / "empty.zvbank").string())),
              "Could not map file: " + (dir / "empty.zvbank").string() + ": Empty file");

    SAXParser p;
    // The recorder still holds the piece from the first parse; without a fresh one the count at
    // the end would be 2.
    r = Recorder();
    p.setContentHandler(&r);
    p.parseFile(path);
    EXPECT_EQ(r.pieces.size(), 1u);
}

}  // namespace
