/*
 * Checks the XML layer through its public classes by feeding documents to a Reader and comparing
 * the handler calls, verdicts, problems and positions that come back. The first tests state the
 * expected results outright: events, attributes, encodings, errors, schema verdicts, and that no
 * file or address named in a document is opened. The quick scanner's tests have no such lists.
 * They read each document with the scanner off and on, take the library's transcript as the truth
 * and use the change in Reader::quickParses to tell which of the two did the reading. That counter
 * is shared by all readers, so a difference means something only while no other thread is parsing.
 */
#include "sys/xml/Xml.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

// Each UTF-16 unit from 0x80 up becomes one '?', so a character outside the first plane gives two.
// Texts that differ only in such characters look alike afterwards; where they matter, compare the
// UTF-16 strings themselves, as the Encodings test does.
std::string narrow(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}
// Widens byte by byte without decoding, so it suits ASCII alone, such as the paths it is given
// here.
std::u16string wide(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

// Hands on the text's pointer and length. The callers here pass strings that outlive the Source,
// and a temporary would not do where the Source is kept, as in a MapResolver.
sysxml::Source utf8(const std::string& text, std::u16string name = u"doc") {
    return {text.data(), text.size(), std::move(name)};
}

// Records every event as one line of text.
class Recorder : public sysxml::ContentHandler, public sysxml::ErrorHandler {
  public:
    // Character data and ignorable whitespace leave no entry here, so the number of entries does
    // not depend on how a parser cuts up its text.
    std::vector<std::string> events;
    std::vector<sysxml::ParseError> problems;

    void startDocument() override { events.push_back("startDocument"); }
    void endDocument() override { events.push_back("endDocument"); }
    void startPrefixMapping(std::u16string_view p, std::u16string_view u) override {
        events.push_back("startPrefix " + narrow(p) + "=" + narrow(u));
    }
    void endPrefixMapping(std::u16string_view p) override { events.push_back("endPrefix " + narrow(p)); }
    void startElement(std::u16string_view u, std::u16string_view l, std::u16string_view q,
                      const sysxml::Attributes& a) override {
        std::string e = "start {" + narrow(u) + "}" + narrow(l) + " " + narrow(q);
        // One attribute reads [qualified name|namespace|local name=value], so p:k='1' with p bound
        // to urn:a gives [p:k|urn:a|k=1].
        for (int i = 0; i < a.getLength(); ++i)
            e += " [" + narrow(a.getQName(i)) + "|" + narrow(a.getURI(i)) + "|" + narrow(a.getLocalName(i)) +
                 "=" + narrow(a.getValue(i)) + "]";
        events.push_back(e);
    }
    void endElement(std::u16string_view u, std::u16string_view l, std::u16string_view q) override {
        events.push_back("end {" + narrow(u) + "}" + narrow(l) + " " + narrow(q));
    }
    // Joined over all calls: a text such as t&amp;u may arrive in several pieces, and the tests
    // care for the whole.
    void characters(std::u16string_view t) override { text += t; }
    void ignorableWhitespace(std::u16string_view) override {}
    void processingInstruction(std::u16string_view t, std::u16string_view d) override {
        events.push_back("pi " + narrow(t) + " " + narrow(d));
    }
    void skippedEntity(std::u16string_view n) override { events.push_back("skipped " + narrow(n)); }
    void warning(const sysxml::ParseError& e) override { problems.push_back(e); }
    void error(const sysxml::ParseError& e) override { problems.push_back(e); }
    void fatalError(const sysxml::ParseError& e) override { problems.push_back(e); }
    std::u16string text;
};

TEST(SysXmlPlatform, InitialisedWhileAnyHolderLives) {
    // The counts belong to the whole process, so this holds only if no earlier test has left a
    // cache or reader alive.
    ASSERT_EQ(sysxml::Platform::holders(), 0);
    int before = sysxml::Platform::initialisations();
    {
        auto cache = std::make_shared<sysxml::SchemaCache>();
        sysxml::Reader a(cache);
        {
            sysxml::Reader b(cache);
            // The cache and each of the two readers count as one holder, which makes three.
            EXPECT_EQ(sysxml::Platform::holders(), 3);
        }
        // This drops the test's own pointer alone. Reader a still shares the cache, so after b is
        // gone two holders remain: a and the cache.
        cache.reset();  // the reader still holds the cache: nothing terminates
        EXPECT_EQ(sysxml::Platform::holders(), 2);
        Recorder r;
        a.setContentHandler(&r);
        EXPECT_TRUE(a.parse("<a/>", 4, u"x"));
    }
    EXPECT_EQ(sysxml::Platform::holders(), 0);
    // The count of holders did not fall to zero anywhere inside the block, so the whole of it took
    // one initialisation.
    EXPECT_EQ(sysxml::Platform::initialisations(), before + 1);
}

TEST(SysXmlReader, EventsWithNamespacesAndPrefixes) {
    std::string doc =
        "<?xml version=\"1.0\"?>\n"
        "<p:root xmlns:p=\"urn:a\" xmlns=\"urn:b\" p:k=\"1\" k=\"2\"><?tgt some data?><child>t&amp;u</child>"
        "</p:root>";
    sysxml::Reader reader;
    // With this feature on, the namespace declarations also appear among the attributes, which is
    // why the root below has four of them and not two.
    reader.setFeature(sysxml::Reader::Feature::NamespacePrefixes, true);
    Recorder r;
    reader.setContentHandler(&r);
    reader.setErrorHandler(&r);
    ASSERT_TRUE(reader.parse(doc.data(), doc.size(), u"doc"));
    // The default namespace applies to elements and not to attributes: child is in urn:b, while
    // the plain k has no namespace. The prefixes end in the reverse of the order they started in,
    // and the default one shows as an empty name.
    std::vector<std::string> want = {
        "startDocument",
        "startPrefix p=urn:a",
        "startPrefix =urn:b",
        "start {urn:a}root p:root [xmlns:p|http://www.w3.org/2000/xmlns/|p=urn:a]"
        " [xmlns||xmlns=urn:b] [p:k|urn:a|k=1] [k||k=2]",
        "pi tgt some data",
        "start {urn:b}child child",
        "end {urn:b}child child",
        "end {urn:a}root p:root",
        "endPrefix ",
        "endPrefix p",
        "endDocument",
    };
    EXPECT_EQ(r.events, want);
    EXPECT_EQ(r.text, u"t&u");
    EXPECT_TRUE(r.problems.empty());
}

// Attribute look-ups inside startElement, including the failures.
TEST(SysXmlReader, AttributeLookups) {
    struct H : Recorder {
        void startElement(std::u16string_view, std::u16string_view, std::u16string_view,
                          const sysxml::Attributes& a) override {
            // The declaration xmlns:p counts as index 0 because NamespacePrefixes is on, so p:k
            // stands at 1 and k at 2.
            EXPECT_EQ(a.getLength(), 3);
            EXPECT_EQ(a.getIndex(u"p:k"), 1);
            EXPECT_EQ(a.getIndex(u"urn:a", u"k"), 1);
            EXPECT_EQ(a.getIndex(u"", u"k"), 2);
            EXPECT_EQ(a.getIndex(u"missing"), -1);
            EXPECT_EQ(a.getIndex(u"urn:b", u"k"), -1);
            EXPECT_EQ(a.getValue(u"p:k"), u"1");
            EXPECT_EQ(a.getValue(u"urn:a", u"k"), u"1");
            EXPECT_EQ(a.getValue(2), u"2");
            EXPECT_EQ(a.getType(2), u"CDATA");
            EXPECT_EQ(a.getType(u"p:k"), u"CDATA");
            EXPECT_EQ(a.getType(u"urn:a", u"k"), u"CDATA");
            // One below the range, the first index past the end of three, and one far outside:
            // each gives empty text and no error.
            for (int bad : {-1, 3, 1000}) {
                EXPECT_EQ(a.getURI(bad), u"");
                EXPECT_EQ(a.getLocalName(bad), u"");
                EXPECT_EQ(a.getQName(bad), u"");
                EXPECT_EQ(a.getType(bad), u"");
                EXPECT_EQ(a.getValue(bad), u"");
            }
            EXPECT_EQ(a.getValue(u"missing"), u"");
            EXPECT_EQ(a.getValue(u"urn:zz", u"k"), u"");
            EXPECT_EQ(a.getType(u"missing"), u"");
            EXPECT_EQ(a.getType(u"urn:zz", u"k"), u"");
            // Counted so that the test can tell that the checks above ran at all; a parse that
            // made no call would otherwise pass.
            ++calls;
        }
        int calls = 0;
    } h;
    std::string doc = "<r xmlns:p='urn:a' p:k='1' k='2'/>";
    sysxml::Reader reader;
    reader.setFeature(sysxml::Reader::Feature::NamespacePrefixes, true);
    reader.setContentHandler(&h);
    ASSERT_TRUE(reader.parse(doc.data(), doc.size(), u"doc"));
    EXPECT_EQ(h.calls, 1);
}

// The same document in every encoding a document may come in.
TEST(SysXmlReader, Encodings) {
    // One character that takes two bytes in UTF-8, one that takes three, and one that takes four
    // there and a surrogate pair in UTF-16, so each decoder meets its longer forms.
    std::u16string text = u"<r a='\u00e9\u4e2d'>\U0001d11e z</r>";
    // Low byte first: U+4E2D is written 2D 4E, where the big-endian lambda below writes 4E 2D.
    auto le = [](std::u16string_view s, bool bom) {
        std::string b;
        if (bom) b = "\xff\xfe";
        for (char16_t c : s) b += static_cast<char>(c & 0xff), b += static_cast<char>(c >> 8);
        return b;
    };
    auto be = [](std::u16string_view s) {
        std::string b = "\xfe\xff";
        for (char16_t c : s) b += static_cast<char>(c >> 8), b += static_cast<char>(c & 0xff);
        return b;
    };
    // The same characters as UTF-8 bytes: C3 A9 is U+00E9, E4 B8 AD is U+4E2D and F0 9D 84 9E is
    // U+1D11E.
    std::string u8 = "<r a='\xc3\xa9\xe4\xb8\xad'>\xf0\x9d\x84\x9e z</r>";
    // The last case has no byte order mark, so its first character arrives as 3C 00. The parser
    // has to see from this that it is UTF-16 before it can read the declaration that says so.
    std::map<std::string, std::string> cases = {
        {"utf-8", u8},
        {"utf-8 with mark", "\xef\xbb\xbf" + u8},
        {"utf-16le with mark", le(text, true)},
        {"utf-16be with mark", be(text)},
        {"utf-16 declared, no mark", le(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>" + text, false)},
    };
    for (auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        struct H : Recorder {
            void startElement(std::u16string_view, std::u16string_view, std::u16string_view,
                              const sysxml::Attributes& a) override {
                // Copied into a string of its own, because the check comes after the parse, when
                // the attributes are gone.
                value = a.getValue(u"a");
            }
            std::u16string value;
        } h;
        sysxml::Reader reader;
        reader.setContentHandler(&h);
        reader.setErrorHandler(&h);
        EXPECT_TRUE(reader.parse(bytes.data(), bytes.size(), u"doc"));
        EXPECT_EQ(h.value, u"\u00e9\u4e2d");
        EXPECT_EQ(h.text, u"\U0001d11e z");
    }
}

TEST(SysXmlReader, MalformedAndEmptyInputReportAFatalError) {
    // An element closed by the wrong name, an empty document, one that ends too early, a byte
    // order mark followed by half a UTF-16 unit, and a control character that XML 1.0 does not
    // allow.
    for (std::string doc : {"<a><b></a>"s, ""s, "<a>"s, "\xff\xfe<"s, "<a>\x01</a>"s}) {
        SCOPED_TRACE(doc);
        sysxml::Reader reader;
        Recorder r;
        reader.setErrorHandler(&r);
        // Bad input is no exception: parse returns false, and the reason reaches the error handler
        // with a message.
        EXPECT_FALSE(reader.parse(doc.data(), doc.size(), u"doc"));
        ASSERT_FALSE(r.problems.empty());
        EXPECT_FALSE(r.problems[0].message.empty());
    }
}

TEST(SysXmlReader, HandlerExceptionEndsTheParse) {
    struct H : Recorder {
        void startElement(std::u16string_view, std::u16string_view l, std::u16string_view,
                          const sysxml::Attributes&) override {
            // Throws before the count goes up, so of a, b, c and d only a is counted; c and d must
            // not be reported after the throw.
            if (l == u"b") throw std::runtime_error("stop here");
            ++elements;
        }
        int elements = 0;
    } h;
    std::string doc = "<a><b/><c/><d/></a>";
    sysxml::Reader reader;
    reader.setContentHandler(&h);
    try {
        reader.parse(doc.data(), doc.size(), u"doc");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "stop here");
    }
    EXPECT_EQ(h.elements, 1);
    // The reader is usable again after an aborted parse.
    Recorder r;
    // The old handler would throw at b again, so the second parse needs another one.
    reader.setContentHandler(&r);
    EXPECT_TRUE(reader.parse(doc.data(), doc.size(), u"doc"));
    // One startDocument, four starts, four ends and one endDocument make ten.
    EXPECT_EQ(r.events.size(), 10u);
}

TEST(SysXmlReader, PositionDuringCallbacks) {
    struct H : Recorder {
        void startElement(std::u16string_view, std::u16string_view l, std::u16string_view,
                          const sysxml::Attributes&) override {
            // The comma keeps both assignments under the one condition, so the position is taken
            // at b and not at the root.
            if (l == u"b") line = reader->line(), column = reader->column();
        }
        sysxml::Reader* reader = nullptr;
        unsigned long line = 0, column = 0;
    } h;
    std::string doc = "<a>\n\n  <b/>\n</a>";
    sysxml::Reader reader;
    h.reader = &reader;
    reader.setContentHandler(&h);
    ASSERT_TRUE(reader.parse(doc.data(), doc.size(), u"doc"));
    EXPECT_EQ(h.line, 3u);
    EXPECT_EQ(h.column, 7u);  // just after the tag
    // Once the parse is over there is no position, and the reader reports 0.
    EXPECT_EQ(reader.line(), 0u);
}

// --- schemas ---------------------------------------------------------------

const std::string sharedXsd =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' elementFormDefault='qualified'>"
    "<xs:simpleType name='level'><xs:restriction base='xs:int'>"
    "<xs:minInclusive value='0'/><xs:maxInclusive value='9'/></xs:restriction></xs:simpleType>"
    "</xs:schema>";
// The schema names no target namespace and takes the type level from shared.xsd. An item therefore
// holds one to three v, each from 0 to 9.
const std::string itemXsd =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' elementFormDefault='qualified'>"
    "<xs:include schemaLocation='shared.xsd'/>"
    "<xs:element name='item'><xs:complexType><xs:sequence>"
    "<xs:element name='v' type='level' maxOccurs='3'/></xs:sequence></xs:complexType></xs:element>"
    "</xs:schema>";

// Answers from its map alone and notes each location it was asked for. An unknown location gives
// null. The pointer it returns stays good while the entry is in the map, as std::map does not move
// its nodes.
class MapResolver : public sysxml::EntityResolver {
  public:
    std::map<std::u16string, sysxml::Source> byLocation;
    std::vector<std::string> asked;
    const sysxml::Source* resolveEntity(std::u16string_view, std::u16string_view systemId) override {
        asked.push_back(narrow(systemId));
        auto it = byLocation.find(std::u16string(systemId));
        return it == byLocation.end() ? nullptr : &it->second;
    }
};

struct Validation {
    bool ok;
    std::vector<sysxml::ParseError> problems;
};

// Reads one document with a reader of its own, so nothing carries over from call to call and
// several threads may call it on one cache. It sets no content handler: the verdict and the
// reported problems are the whole result.
Validation validate(std::shared_ptr<const sysxml::SchemaCache> cache, const std::string& doc) {
    sysxml::Reader reader(std::move(cache));
    reader.setFeature(sysxml::Reader::Feature::SchemaValidation, true);
    Recorder r;
    reader.setErrorHandler(&r);
    bool ok = reader.parse(doc.data(), doc.size(), u"doc");
    return {ok, r.problems};
}

TEST(SysXmlSchemaCache, SchemaWithoutNamespaceTakesTheOneItIsAddedUnder) {
    MapResolver res;
    res.byLocation[u"shared.xsd"] = utf8(sharedXsd, u"shared.xsd");
    auto cache = std::make_shared<sysxml::SchemaCache>();
    Recorder r;
    // The streamed message is evaluated only when the assertion fails, so at(0) does no harm on
    // success, when the list is empty.
    ASSERT_TRUE(cache->add(u"urn:one", utf8(itemXsd), &res, &r)) << narrow(r.problems.at(0).message);
    ASSERT_TRUE(cache->add(u"urn:two", utf8(itemXsd), &res, &r));
    // The include is resolved once for each add. The copy read for urn:one cannot serve urn:two,
    // since the included types take on the namespace of the schema that includes them.
    EXPECT_EQ(res.asked, (std::vector<std::string>{"shared.xsd", "shared.xsd"}));
    cache->lock();
    auto ns = cache->namespaces();
    // Sorted first, so that the test does not depend on the order in which the cache lists its
    // namespaces.
    std::sort(ns.begin(), ns.end());
    EXPECT_EQ(ns, (std::vector<std::u16string>{u"urn:one", u"urn:two"}));

    // The valid rows use 3 and both bounds, 9 and 0. Of the invalid ones, 10 is over the maximum
    // of 9, four v are one more than maxOccurs allows, and w is not declared.
    struct Case {
        std::string doc;
        bool valid;
    } cases[] = {
        {"<item xmlns='urn:one'><v>3</v></item>", true},
        {"<i:item xmlns:i='urn:two'><i:v>9</i:v><i:v>0</i:v></i:item>", true},
        {"<item xmlns='urn:one'><v>10</v></item>", false},  // type from the included schema
        {"<item xmlns='urn:one'><v>1</v><v>1</v><v>1</v><v>1</v></item>", false},
        {"<item xmlns='urn:one'><w>1</w></item>", false},
        {"<item xmlns='urn:three'><v>1</v></item>", false},         // namespace not in the cache
        {"<item><v>1</v></item>", false},                           // no namespace at all
        {"<item xmlns='urn:one'><v xmlns=''>1</v></item>", false},  // unqualified child
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.doc);
        auto v = validate(cache, c.doc);
        EXPECT_EQ(v.ok, c.valid);
        if (!c.valid) {
            ASSERT_FALSE(v.problems.empty());
            // Every document here is a single line, so the line can be checked exactly, while the
            // column just has to be set.
            EXPECT_EQ(v.problems[0].line, 1u);
            EXPECT_GT(v.problems[0].column, 0u);
        }
    }
}

TEST(SysXmlSchemaCache, FailuresAreReported) {
    MapResolver res;
    res.byLocation[u"shared.xsd"] = utf8(sharedXsd, u"shared.xsd");
    // The line is where the first problem must be reported: one line break before the unfinished
    // element gives 2, and two before the unknown type give 3. In the last case the schema names
    // urn:x but is added under urn:one.
    struct Case {
        std::string label, schema;
        unsigned long line;
    } cases[] = {
        {"not well formed", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>\n<xs:element>", 2},
        {"not a schema", "<schema/>", 1},
        {"bad type",
         "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>\n\n<xs:element name='a' type='nope'/>"
         "</xs:schema>",
         3},
        {"other namespace",
         "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:x'/>", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new cache for each case, so that one failed schema cannot affect the next.
        sysxml::SchemaCache cache;
        Recorder r;
        EXPECT_FALSE(cache.add(u"urn:one", utf8(c.schema), &res, &r));
        ASSERT_FALSE(r.problems.empty());
        EXPECT_EQ(r.problems[0].line, c.line);
        EXPECT_FALSE(r.problems[0].message.empty());
    }
    sysxml::SchemaCache cache;
    cache.lock();
    // Adding to a locked cache is a mistake in the program and not in the schema, so it throws
    // instead of returning false.
    EXPECT_THROW(cache.add(u"urn:one", utf8(sharedXsd), &res, nullptr), std::logic_error);
}

// --- nothing outside is ever read ------------------------------------------

// Counts connections to a local port while it lives; each one is closed at
// once, so a client that got through fails instead of waiting.
class Listener {
  public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // The address is zeroed, so bind gets port 0 and the system picks a free port. getsockname
        // then reads back which one it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("no socket");
        port_ = ntohs(a.sin_port);
        // Started last, when the socket listens and the port is known.
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                // Waits at most 20 ms at a time, so the thread soon sees stop_ even when nobody
                // connects.
                if (poll(&p, 1, 20) <= 0) continue;
                int c = accept(fd_, nullptr, nullptr);
                if (c < 0) continue;
                close(c);
                ++count_;
            }
        });
    }
    ~Listener() {
        // The order matters: the thread has to be gone before the socket is closed, or it could go
        // on polling a descriptor number that the system has since given to something else.
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    uint16_t port() const { return static_cast<uint16_t>(port_); }
    std::string url(const std::string& file) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + file;
    }
    int connections() const {
        // The thread accepts on its own time. The pause, longer than one round of its poll, lets a
        // connection that is already queued be counted before the number is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return count_;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> count_{0};
    std::thread thread_;
};

// Counts every open of the files in a folder while it lives.
class OpenWatch {
  public:
    explicit OpenWatch(const std::filesystem::path& folder) {
        // Non-blocking, so that events() ends when the queue is empty instead of waiting for the
        // next event.
        fd_ = inotify_init1(IN_NONBLOCK);
        if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS) < 0)
            throw std::runtime_error("no inotify");
    }
    ~OpenWatch() { close(fd_); }
    // Empties the queue and returns how many events were in it, so each call counts what has
    // happened since the one before. Reads count as well as opens, so one file read gives more
    // than one event.
    int events() {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t got; (got = read(fd_, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + got;
                 p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++n;
        return n;
    }

  private:
    int fd_ = -1;
};

TEST(SysXmlSecurity, NoFileOrUrlIsEverRead) {
    MvTest::TempDir dir;
    auto probe = dir / "probe.xml";
    MvTest::writeFile(probe, std::string("<!ENTITY e 'secret'>\n<!ELEMENT a ANY>\n"));
    MvTest::writeFile(dir / "probe.xsd",
                      std::string("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'/>"));
    std::string file = "file://" + probe.string();
    std::string xsd = "file://" + (dir / "probe.xsd").string();
    Listener net;
    OpenWatch watch(dir.path());
    // The two probes see what they must.
    int seen = 0;
    MvTest::readFile(probe);
    // Shows that the watch notices a real read and also empties its queue, so the count at the end
    // of the test starts from zero.
    ASSERT_GT(watch.events(), 0);
    {
        int c = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(net.port());
        ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        close(c);
        // The test's own connection shows that the listener counts. It stays in the total, which
        // is why seen goes to 1 and is compared with the total at the end.
        ASSERT_EQ(net.connections(), 1);
        ++seen;
    }

    MapResolver res;
    res.byLocation[u"shared.xsd"] = utf8(sharedXsd, u"shared.xsd");
    auto cache = std::make_shared<sysxml::SchemaCache>();
    ASSERT_TRUE(cache->add(u"urn:one", utf8(itemXsd), &res, nullptr));
    // A schema's include or import that the resolver does not answer is
    // never fetched.
    for (auto loc : {probe.string(), file, xsd, net.url("a.xsd")}) {
        std::string s =
            "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:include schemaLocation='" + loc +
            "'/><xs:import namespace='urn:q' schemaLocation='" + loc + "'/></xs:schema>";
        sysxml::SchemaCache c;
        // The result is not checked, because what matters here is that nothing is fetched, whether
        // or not the schema is accepted.
        c.add(u"urn:x", utf8(s, wide(dir.path().string() + "/")), &res, nullptr);
    }
    cache->lock();

    std::vector<std::string> docs;
    // Four locations in three forms each: an outer subset by system name, one by public name, and
    // an external entity that the content uses. The last location is relative, so it depends on
    // the document's name.
    for (auto loc : {probe.string(), file, net.url("a.dtd"), "probe.xml"s}) {
        docs.push_back("<!DOCTYPE a SYSTEM '" + loc + "'><a>&e;</a>");
        docs.push_back("<!DOCTYPE a PUBLIC 'x' '" + loc + "'><a/>");
        docs.push_back("<!DOCTYPE a [<!ENTITY x SYSTEM '" + loc + "'>]><a>&x;</a>");
    }
    // Three locations, each as a hint for a namespace the cache lacks, as a hint for no namespace,
    // and as a hint for urn:one, which the cache has.
    for (auto loc : {xsd, net.url("b.xsd"), "probe.xsd"s}) {
        docs.push_back(
            "<item xmlns='urn:q' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
            "xsi:schemaLocation='urn:q " +
            loc + "'/>");
        docs.push_back(
            "<item xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
            "xsi:noNamespaceSchemaLocation='" +
            loc + "'/>");
        docs.push_back(
            "<item xmlns='urn:one' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
            "xsi:schemaLocation='urn:one " +
            loc + "'><v>1</v></item>");
    }
    for (auto& d : docs) {
        SCOPED_TRACE(d);
        auto v = validate(cache, d);
        // Only the last form is valid: its namespace is in the cache, and
        // the location hint is ignored.
        EXPECT_EQ(v.ok, d.find("urn:one") != std::string::npos);
        // The name of the document is a path in the probe's folder, so a
        // relative reference would resolve there.
        sysxml::Reader plain;
        Recorder r;
        plain.setErrorHandler(&r);
        // For a document without a document type the result is left open: here it matters only
        // that the file and network counts stay as they were.
        bool ok = plain.parse(d.data(), d.size(), wide(dir.path().string() + "/doc.xml"));
        if (d.find("DOCTYPE") != std::string::npos) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(r.problems.empty() ? "" : narrow(r.problems[0].message),
                      "Document type declarations are not allowed");
        }
    }
    EXPECT_EQ(watch.events(), 0) << "a probe file was opened";
    EXPECT_EQ(net.connections(), seen) << "the network was used";
}

// --- threads ----------------------------------------------------------------

TEST(SysXmlThreads, ReadersShareOneLockedCache) {
    MapResolver res;
    res.byLocation[u"shared.xsd"] = utf8(sharedXsd, u"shared.xsd");
    auto cache = std::make_shared<sysxml::SchemaCache>();
    ASSERT_TRUE(cache->add(u"urn:one", utf8(itemXsd), &res, nullptr));
    // Locked before the threads start, so that from here on the cache is only read.
    cache->lock();
    std::string good = "<item xmlns='urn:one'><v>3</v><v>4</v></item>";
    std::string bad = "<item xmlns='urn:one'><v>3</v><v>x</v></item>";
    // Each thread counts in an int of its own, so the counters need no lock, and they are added up
    // after the joins. With 300 rounds of two documents on three threads, 1800 validations share
    // the cache.
    auto work = [&](int* failures) {
        for (int i = 0; i < 300; ++i) {
            if (!validate(cache, good).ok) ++*failures;
            if (validate(cache, bad).ok) ++*failures;
        }
    };
    int f1 = 0, f2 = 0, f3 = 0;
    std::thread a(work, &f1), b(work, &f2);
    work(&f3);
    a.join();
    b.join();
    EXPECT_EQ(f1 + f2 + f3, 0);
}

// --- transcripts ------------------------------------------------------------

// Every call with the reader's position, and the problems with theirs.
class Transcript : public sysxml::ContentHandler, public sysxml::ErrorHandler {
  public:
    // Keeps a reference, so the reader has to outlive the transcript. The tests declare the reader
    // first for that reason.
    explicit Transcript(const sysxml::Reader& r) : reader_(r) {}
    std::vector<std::string> lines;

    void startDocument() override { log("startDocument"); }
    void endDocument() override { log("endDocument"); }
    void startPrefixMapping(std::u16string_view p, std::u16string_view u) override {
        log("startPrefix " + narrow(p) + "=" + narrow(u));
    }
    void endPrefixMapping(std::u16string_view p) override { log("endPrefix " + narrow(p)); }
    void startElement(std::u16string_view u, std::u16string_view l, std::u16string_view q,
                      const sysxml::Attributes& a) override {
        std::string e = "start {" + narrow(u) + "}" + narrow(l) + " " + narrow(q);
        for (int i = 0; i < a.getLength(); ++i)
            e += " [" + narrow(a.getQName(i)) + "|" + narrow(a.getURI(i)) + "|" + narrow(a.getLocalName(i)) +
                 "|" + narrow(a.getType(i)) + "=" + narrow(a.getValue(i)) + "]";
        // All at once, as the per-index accessors give them.
        std::vector<sysxml::Attributes::Entry> all(std::size_t(a.getLength()));
        // The bulk copy must agree with the accessors. A difference is written into the line and
        // not asserted, so it shows up where the transcripts are compared, next to the tag it
        // belongs to.
        a.entries(all.data());
        for (int i = 0; i < a.getLength(); ++i) {
            const sysxml::Attributes::Entry& x = all[std::size_t(i)];
            if (x.uri() != a.getURI(i) || x.local() != a.getLocalName(i) || x.value() != a.getValue(i))
                e += " [entry " + std::to_string(i) + " differs]";
        }
        // Tags of one shape have one list of names.
        if (const std::uint64_t shape = a.shape()) {
            std::string names;
            for (int i = 0; i < a.getLength(); ++i)
                names += narrow(a.getURI(i)) + "|" + narrow(a.getLocalName(i)) + " ";
            if (shapes.emplace(shape, names).first->second != names) e += " [a shape of other names]";
        }
        // Tags of one text are one element with the same attributes.
        if (const std::uint64_t text = a.text()) {
            std::string written = narrow(u) + "|" + narrow(l);
            for (int i = 0; i < a.getLength(); ++i)
                written += " " + narrow(a.getQName(i)) + "=" + narrow(a.getValue(i));
            if (texts.emplace(text, written).first->second != written) e += " [a text of other attributes]";
        }
        // The look-ups by name, present and absent.
        e += " k=" + narrow(a.getValue(u"k")) + std::to_string(a.getIndex(u"k")) +
             " {urn:a}k=" + narrow(a.getValue(u"urn:a", u"k")) + narrow(a.getType(u"urn:a", u"k")) +
             std::to_string(a.getIndex(u"urn:a", u"k")) + " none=" + narrow(a.getValue(u"none")) +
             narrow(a.getType(u"none")) + narrow(a.getValue(9));
        // Logged before the throw below, so the transcript ends with the tag that stopped the
        // parse.
        log(e);
        // An empty stopAt matches no element, as a local name has at least one character; the
        // parse then runs to its end.
        if (stopAt == l) throw std::runtime_error("stopped at " + narrow(l));
    }
    void endElement(std::u16string_view u, std::u16string_view l, std::u16string_view q) override {
        log("end {" + narrow(u) + "}" + narrow(l) + " " + narrow(q));
    }
    void characters(std::u16string_view t) override { log("text " + narrow(t)); }
    // The length is enough, together with the position that log() adds.
    void ignorableWhitespace(std::u16string_view t) override { log("space " + std::to_string(t.size())); }
    void processingInstruction(std::u16string_view t, std::u16string_view d) override {
        log("pi " + narrow(t) + " " + narrow(d));
    }
    void skippedEntity(std::u16string_view n) override { log("skipped " + narrow(n)); }
    void warning(const sysxml::ParseError& e) override { problem("warning", e); }
    void error(const sysxml::ParseError& e) override { problem("error", e); }
    void fatalError(const sysxml::ParseError& e) override { problem("fatal", e); }

    std::u16string_view stopAt;
    std::map<std::uint64_t, std::string> shapes;  // the names of each shape seen
    std::map<std::uint64_t, std::string> texts;   // the attributes of each text seen

  private:
    // The position is asked for at the moment of the call, so a transcript also checks line() and
    // column() during callbacks. A line looks like "3:7 start {urn:q}wave q:wave".
    void log(const std::string& s) {
        lines.push_back(std::to_string(reader_.line()) + ":" + std::to_string(reader_.column()) + " " + s);
    }
    // Holds two positions, the reader's from log() and the error's own, so a difference in either
    // shows.
    void problem(const char* kind, const sysxml::ParseError& e) {
        log(std::string(kind) + " " + std::to_string(e.line) + ":" + std::to_string(e.column) + " " +
            narrow(e.message) + " in " + narrow(e.systemId));
    }
    const sysxml::Reader& reader_;
};

}  // namespace

// --- the quick scanner --------------------------------------------------------

// In the program's style: qualified attributes that are plain texts, an
// extended type, required and optional attributes, an empty type; and what
// the quick scanner leaves to the library: a typed attribute, a default.
const std::string quickXsd =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:q' "
    "xmlns:q='urn:q' elementFormDefault='qualified' attributeFormDefault='qualified'>"
    "<xs:simpleType name='text'><xs:restriction base='xs:string'/></xs:simpleType>"
    "<xs:complexType name='base'><xs:attribute name='id' type='q:text' use='required'/></xs:complexType>"
    "<xs:complexType name='wave'><xs:complexContent><xs:extension base='q:base'><xs:sequence>"
    "<xs:element name='loop' minOccurs='0' maxOccurs='2'><xs:complexType>"
    "<xs:attribute name='start' type='q:text' use='required'/><xs:attribute name='mode' type='xs:string'/>"
    "</xs:complexType></xs:element>"
    "<xs:element name='note' minOccurs='0'><xs:complexType><xs:attribute name='text' type='q:text'/>"
    "</xs:complexType></xs:element></xs:sequence>"
    "<xs:attribute name='root' type='q:text'/></xs:extension></xs:complexContent></xs:complexType>"
    "<xs:element name='program'><xs:complexType><xs:sequence>"
    "<xs:element name='wave' type='q:wave' maxOccurs='unbounded'/>"
    "<xs:element name='range' minOccurs='0'><xs:complexType>"
    "<xs:attribute name='low' type='xs:int'/></xs:complexType></xs:element>"
    "<xs:element name='tag' minOccurs='0'><xs:complexType>"
    "<xs:attribute name='kind' type='q:text' default='none'/></xs:complexType></xs:element>"
    "<xs:element name='pick' minOccurs='0'><xs:complexType><xs:choice minOccurs='0' maxOccurs='unbounded'>"
    "<xs:element name='up'><xs:complexType/></xs:element><xs:element name='down'><xs:complexType/></xs:element>"
    "</xs:choice></xs:complexType></xs:element>"
    "</xs:sequence><xs:attribute name='name' type='q:text'/></xs:complexType></xs:element>"
    "</xs:schema>";

// Little-endian with the mark FF FE in front unless mark is false. A document whose declaration
// names no encoding is also tried without it.
std::string utf16(std::u16string_view s, bool mark = true) {
    std::string out;
    if (mark) out += "\xFF\xFE";
    for (char16_t c : s) out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8);
    return out;
}

// The quick scanner reads what it can tell the library accepts, with the
// library's events, values and positions; everything else, valid or not,
// goes to the library, whose reports are the result.
TEST(SysXmlQuickScan, SameEventsAsTheLibraryAndStepsAsideForTheRest) {
    auto cache = std::make_shared<sysxml::SchemaCache>();
    MapResolver res;
    sysxml::Source src = utf8(quickXsd);
    ASSERT_TRUE(cache->add(u"urn:q", src, &res, nullptr));
    cache->lock();
    const std::u16string head = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";
    // The start tag runs over several lines, so the positions after it depend on the line ends
    // inside a tag. Its name attribute holds two references and reads as "P & Q " followed by
    // U+263A.
    const std::u16string open =
        u"<q:program\n\txmlns:q=\"urn:q\"\n\txmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
        u"\txsi:schemaLocation=\"urn:q program.xsd\"\n\tq:name=\"P &amp; Q &#x263A;\"\n\t>\n";
    struct Case {
        std::u16string text;
        // Says who reads the document and not whether it is valid: a wave followed by a tag
        // element is valid, yet it is false here because the type of tag has a default attribute.
        bool quick;  // read by the quick scanner
        bool mark = true;
    };
    const std::vector<Case> cases = {
        {head + open +
             u"\t<q:wave q:id=\"1\" q:root='C4'>\n\t\t<q:loop q:start=\"7\" q:mode=\"F\"/>\n"
             u"\t\t<q:loop q:start=\"8\"></q:loop>\n\t</q:wave>\n\t<q:wave q:id=\"\"/>\n</q:program>\n",
         true},
        {head + u"<program xmlns='urn:q' xmlns:a='urn:q' a:name='x'><wave a:id='1' /></program>", true},
        {u"<?xml version='1.0'?><q:program xmlns:q='urn:q'><q:wave q:id='1'/></q:program>", true, false},
        // Attributes out of the type's order, a prefix declared again on a child.
        {head + open + u"\t<q:wave q:root='C4' q:id=\"1\"/>\n</q:program>", true},
        {head + u"<q:program xmlns:q='urn:q'><q:wave xmlns:q='urn:q' q:id='1'/></q:program>", true},
        // One type's attributes in orders that change from tag to tag.
        {head + open +
             u"\t<q:wave q:id=\"1\" q:root='A'/>\n\t<q:wave q:root='B' q:id=\"2\"/>\n\t<q:wave q:id=\"3\"/>\n"
             u"\t<q:wave q:root='C' q:id=\"4\"/>\n\t<q:wave q:root='D'\n\t\tq:id=\"5\"/>\n"
             u"\t<q:wave q:id=\"6\" q:root='E'/>\n</q:program>",
         true},
        {head + u"<q:program xmlns:q='urn:q' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                u"xsi:schemaLocation='urn:other other.xsd urn:q q.xsd' "
                u"xsi:noNamespaceSchemaLocation='none.xsd'><q:wave q:id='1'/></q:program>",
         true},
        // Children in any order of one choice: runs of a name, and back and forth.
        {head + open + u"\t<q:wave q:id=\"1\"/>\n\t<q:pick><q:up/><q:up/><q:down/><q:up/><q:down/><q:down/></q:pick>\n</q:program>",
         true},
        {head + open + u"\t<q:wave q:id=\"1\"/>\n\t<q:pick><q:down/><q:up/><q:down/></q:pick>\n</q:program>", true},
        // A child's name against the one last read at its place: the same, another, one longer.
        {head + open +
             u"\t<q:wave q:id=\"1\"><q:loop q:start='1'/><q:loop q:start='2'/></q:wave>\n"
             u"\t<q:wave q:id=\"2\"><q:loop q:start='1'/><q:note/></q:wave>\n"
             u"\t<q:wave q:id=\"3\"><q:note q:text='n'/></q:wave>\n"
             u"\t<q:wave q:id=\"4\"><q:note/></q:wave>\n</q:program>",
         true},
        {head + open +
             u"\t<q:wave q:id=\"1\"><q:loop q:start='1'/></q:wave>\n"
             u"\t<q:wave q:id=\"2\"><q:loops q:start='1'/></q:wave>\n</q:program>",
         false},
        {head + open +
             u"\t<q:wave q:id=\"1\"><q:loop q:start='1'/></q:wave>\n"
             u"\t<q:wave q:id=\"2\"><q:loop:x q:start='1'/></q:wave>\n</q:program>",
         false},
        // The same name at the same place, in another namespace.
        {head + open +
             u"\t<q:wave q:id=\"1\"><q:note/></q:wave>\n\t<p:wave xmlns:p='urn:q' "
             u"xmlns:q='http://www.w3.org/2001/XMLSchema-instance' p:id='2'><q:note/></p:wave>\n"
             u"</q:program>",
         false},
        {head + open + u"\t<q:wave q:id=\"1\"/>\n\t<q:pick><q:down/><q:wave q:id=\"2\"/></q:pick>\n</q:program>",
         false},
        // Valid, but left to the library.
        {head + open + u"\t<q:wave q:id=\"1\"/>\n\t<q:range q:low=\"3\"/>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1\"/>\n\t<q:tag/>\n</q:program>", false},
        {u"<!-- first --><q:program xmlns:q='urn:q'><q:wave q:id='1'/></q:program>", false, false},
        {head + open + u"\t<q:wave q:id=\"1\"><q:loop q:start='1'><!-- c --></q:loop></q:wave>\n</q:program>", false},
        // Comments between elements, as the program writes them.
        {head + open + u"<!-- note --><q:wave q:id=\"1\"/></q:program>", true},
        {head + open + u"\t<!-- a\n- b -->\n\t<q:wave q:id=\"1\">\n\t\t<!--\u00e9-->\n\t\t<q:loop q:start='1'/><!---->"
                       u"</q:wave>\n\t<!-- end -->\n</q:program>",
         true},
        {head + open + u"\t<q:wave xsi:type=\"q:wave\" q:id=\"1\"/>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1\" xml:lang=\"en\"/>\n</q:program>", false},
        {head + u"<q:program xmlns:q='urn:q'><q:wave q:id='a\tb'/></q:program>", false},
        {head + u"<q:program xmlns:q='urn:q'>\r\n<q:wave q:id='1'/></q:program>", false},
        {head +
             u"<q:program xmlns:q='urn:q' q:name='\u00e9t\u00e9 \U0001F3B5'><q:wave q:id='1'/></q:program>",
         false},
        // NEL and LINE SEPARATOR: in values and comments the library's columns skip them.
        {head + u"<q:program xmlns:q='urn:q' q:name='a\u0085b'><q:wave q:id='\u2028'/></q:program>", false},
        {head + open + u"<!-- \u0085 --><q:wave q:id=\"1\"/></q:program>", false},
        {head + open + u"<!--\u2028--><q:wave q:id=\"1\"/></q:program>", false},
        // A line end after "<?xml": the library counts no line for it.
        {u"<?xml\nversion=\"1.0\" encoding=\"utf-16\"?>\n"
         u"<q:program xmlns:q='urn:q'><q:wave q:id='1'/></q:program>",
         false},
        // Invalid.
        {head + open + u"</q:program>", false},
        {head + open + u"\t<q:wave/>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1\" q:other=\"2\"/>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1\" id=\"2\"/>\n</q:program>", false},
        {head + open + u"\t<q:wave q:idx=\"1\"/>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id:x=\"1\"/>\n</q:program>", false},
        {head + u"<q:program xmlns:q='urn:q'><q:wave xmlns:q='urn:other' q:id='1'/></q:program>", false},
        {head + open +
             u"\t<q:wave q:id=\"1\"><q:loop q:start='1'/><q:loop q:start='2'/><q:loop q:start='3'/>"
             u"</q:wave>\n</q:program>",
         false},
        {head + open +
             u"\t<q:wave q:id=\"1\"><q:loop q:start='1'/><q:loop q:start='2'/></q:wave>\n"
             u"\t<q:wave q:id=\"2\"><q:loop q:start='1'/><q:loop q:start='2'/></q:wave>\n"
             u"\t<q:wave q:id=\"3\"><q:loop q:start='1'/><q:loop q:start='2'/><q:loop q:start='3'/></q:wave>\n"
             u"</q:program>",
         false},
        {head + open + u"\t<q:loop q:start=\"1\"/>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1\">text</q:wave>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1\"><q:loop q:start='1'> </q:loop></q:wave>\n</q:program>", false},
        {head + u"<q:program xmlns:q='urn:q' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                u"xsi:schemaLocation='urn:q'><q:wave q:id='1'/></q:program>",
         false},
        {head + u"<q:program xmlns:q='urn:other'><q:wave q:id='1'/></q:program>", false},
        {head + u"<q:wave xmlns:q='urn:q' q:id='1'/>", false},
        // Malformed.
        {head + open + u"\t<q:wave q:id=\"1\"/>\n</q:programme>", false},
        // End tags: spaces before '>', and names that are not quite the open one's.
        {head + open + u"\t<q:wave q:id=\"1\"></q:wave \n >\n</q:program\t>", true},
        {head + open + u"\t<q:wave q:id=\"1\"></q:wav>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1\"></q:wavf>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1\"></q:wave:x>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1\"></q:wave/>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1\"></wave>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1\"></q:wave", false},
        {head + open + u"<!-- a -- b --><q:wave q:id=\"1\"/></q:program>", false},
        {head + open + u"<!-- a ---><q:wave q:id=\"1\"/></q:program>", false},
        {head + open + u"<!-- a <q:wave q:id=\"1\"/></q:program>", false},
        {head + open + u"<!-- \u0001 --><q:wave q:id=\"1\"/></q:program>", false},
        {head + open + u"<!- a --><q:wave q:id=\"1\"/></q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1\" q:id=\"2\"/>\n</q:program>", false},
        {head + open + u"\t<q:wave q:root='B' q:id=\"2\"/>\n\t<q:wave q:root='C' q:id=\"3\" q:root='D'/>\n</q:program>",
         false},
        {head + open + u"\t<q:wave q:id=\"1\"q:root=\"2\"/>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1&bogus;\"/>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1 < 2\"/>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"&#0;\"/>\n</q:program>", false},
        {head + open + u"\t<q:wave q:id=\"1\"/>\n</q:program><q:program/>", false},
        {head + open + u"\t<q:wave q:id=\"1\"/>\n", false},
        {head + u"<p:program xmlns:q='urn:q'><q:wave q:id='1'/></p:program>", false},
        {u"<!DOCTYPE q:program><q:program xmlns:q='urn:q'><q:wave q:id='1'/></q:program>", false},
    };
    for (const bool prefixes : {true, false}) {
        for (const Case& c : cases) {
            const std::string doc = utf16(c.text, c.mark);
            SCOPED_TRACE(narrow(c.text));
            // With a name given, the handler throws at the first such element. A document without
            // that element is read to its end, just as with the empty name.
            for (const std::u16string_view stopAt : {u"", u"wave", u"loop"}) {
                // By scanner (on) and whitespace feature (spaces).
                std::vector<std::string> lines[2][2];
                bool ok[2][2];
                std::string thrown[2][2];
                std::size_t quick = 0;
                for (int spaces = 0; spaces < 2; ++spaces) {
                    for (int on = 0; on < 2; ++on) {
                        sysxml::Reader r(cache);
                        r.setFeature(sysxml::Reader::Feature::NamespacePrefixes, prefixes);
                        r.setFeature(sysxml::Reader::Feature::SchemaValidation, true);
                        r.setFeature(sysxml::Reader::Feature::QuickScan, on == 1);
                        if (!spaces) r.setFeature(sysxml::Reader::Feature::Whitespace, false);
                        Transcript t(r);
                        t.stopAt = stopAt;
                        r.setContentHandler(&t);
                        r.setErrorHandler(&t);
                        // The counter is shared and only grows, so one parse is measured by the
                        // difference.
                        const std::size_t before = sysxml::Reader::quickParses();
                        // Set beforehand, because a handler's exception leaves the assignment in
                        // the try block undone.
                        ok[spaces][on] = false;
                        try {
                            ok[spaces][on] = r.parse(doc.data(), doc.size(), u"doc");
                        } catch (const std::runtime_error& e) {
                            thrown[spaces][on] = e.what();
                        }
                        quick = sysxml::Reader::quickParses() - before;
                        // If the scanner made calls before it gave a document up, the library's
                        // calls would follow them and this list would hold some events twice. The
                        // comparison below rules that out as well.
                        lines[spaces][on] = t.lines;
                        if (on == 0) {
                            EXPECT_EQ(quick, 0u);
                        }
                    }
                    // The scanner-on read comes last in the inner loop, so quick holds its count
                    // here. A scan that a handler's exception ended is expected to count too, as
                    // c.quick is the same for every stopAt.
                    EXPECT_EQ(quick, c.quick ? 1u : 0u);
                }
                // Without whitespace: the same parse, less its whitespace calls.
                std::vector<std::string> unspaced;
                // Takes out the lines of ignorableWhitespace, such as "3:1 space 2". The other
                // lines keep their positions, so turning whitespace off must not shift where later
                // events are reported.
                for (const std::string& l : lines[1][0])
                    if (l.find(" space ") == std::string::npos) unspaced.push_back(l);
                // All four reads are held against one reference, the library's read with
                // whitespace on at [1][0]. The first index is the whitespace feature and the
                // second the scanner.
                for (int on = 0; on < 2; ++on) {
                    SCOPED_TRACE(on ? "quick scan" : "library");
                    EXPECT_EQ(ok[1][on], ok[1][0]);
                    EXPECT_EQ(thrown[1][on], thrown[1][0]);
                    EXPECT_EQ(lines[1][on], lines[1][0]);
                    EXPECT_EQ(ok[0][on], ok[1][0]);
                    EXPECT_EQ(thrown[0][on], thrown[1][0]);
                    EXPECT_EQ(lines[0][on], unspaced);
                }
            }
        }
    }
}

namespace {

// A document read with the quick scanner off, then on: both transcripts and
// verdicts, the second read's quick parses and the tag shapes it saw.
struct TwoReads {
    std::vector<std::string> lines[2];
    bool ok[2] = {};
    // Both are overwritten on each pass, so what remains is from the read with the scanner on.
    std::size_t quick = 0, shapes = 0;
};

// A new reader for each pass, so the second read starts with none of the first one's settings.
// Everything but the scanner is the same in both, so a difference between the transcripts is the
// scanner's doing.
TwoReads readBothWays(const std::shared_ptr<sysxml::SchemaCache>& cache, const std::string& doc, bool prefixes) {
    TwoReads two;
    for (int on = 0; on < 2; ++on) {
        sysxml::Reader r(cache);
        r.setFeature(sysxml::Reader::Feature::NamespacePrefixes, prefixes);
        r.setFeature(sysxml::Reader::Feature::SchemaValidation, true);
        r.setFeature(sysxml::Reader::Feature::QuickScan, on == 1);
        Transcript t(r);
        r.setContentHandler(&t);
        r.setErrorHandler(&t);
        const std::size_t before = sysxml::Reader::quickParses();
        two.ok[on] = r.parse(doc.data(), doc.size(), u"doc");
        two.quick = sysxml::Reader::quickParses() - before;
        two.lines[on] = t.lines;
        two.shapes = t.shapes.size();
    }
    return two;
}

// A series of documents through one reader, with the scanner off, then on:
// what each parse returned, the events of all, and how many the scanner read.
struct SeriesReads {
    std::vector<std::string> lines[2];
    std::vector<bool> ok[2];
    std::size_t quick[2] = {};
};

SeriesReads readSeriesBothWays(const std::shared_ptr<sysxml::SchemaCache>& cache,
                               const std::vector<std::string>& docs, bool prefixes) {
    SeriesReads two;
    for (int on = 0; on < 2; ++on) {
        // One reader serves the whole series, so whatever it keeps from one document is still
        // there for the next. That is what the callers of this function want to test.
        sysxml::Reader r(cache);
        r.setFeature(sysxml::Reader::Feature::NamespacePrefixes, prefixes);
        r.setFeature(sysxml::Reader::Feature::SchemaValidation, true);
        r.setFeature(sysxml::Reader::Feature::QuickScan, on == 1);
        const std::size_t before = sysxml::Reader::quickParses();
        for (const std::string& d : docs) {
            // A transcript for each document, so shape and text numbers are compared within one
            // document only. The handlers are set anew each time because the previous transcript
            // no longer exists.
            Transcript t(r);
            r.setContentHandler(&t);
            r.setErrorHandler(&t);
            two.ok[on].push_back(r.parse(d.data(), d.size(), u"doc"));
            two.lines[on].insert(two.lines[on].end(), t.lines.begin(), t.lines.end());
        }
        two.quick[on] = sysxml::Reader::quickParses() - before;
    }
    return two;
}

}  // namespace

// A tag written name for name as an earlier one of its type is matched
// against what that one's names were; every way the next one can differ
// (order, quotes, spaces and line ends around the names, prefixes, values
// with references or characters left to the library, names missing, added,
// repeated or longer) must read as the library reads it.
TEST(SysXmlQuickScan, TagsWrittenLikeAnEarlierOneReadAsTheLibraryReadsThem) {
    auto cache = std::make_shared<sysxml::SchemaCache>();
    MapResolver res;
    ASSERT_TRUE(cache->add(u"urn:q", utf8(quickXsd), &res, nullptr));
    cache->lock();
    // The prefixes q, p and pp all name urn:q, so a tag may change its prefix and stay the same
    // element, while o names another namespace and makes it a different one.
    const std::u16string open =
        u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<q:program xmlns:q=\"urn:q\" xmlns:p=\"urn:q\" "
        u"xmlns:pp=\"urn:q\" xmlns:o=\"urn:other\">\n";
    // The first tags of each type, which later ones are written like.
    const std::u16string first =
        u"\t<q:wave q:id=\"1\" q:root=\"C4\">\n\t\t<q:loop q:start=\"7\" q:mode=\"F\"/>\n\t</q:wave>\n"
        u"\t<q:wave\n\t\tq:id=\"2\"\n\t\tq:root = 'D4'\n\t\t/>\n";
    struct Case {
        std::u16string next;  // after the first tags
        bool quick;
    };
    // A row is judged after the tags in first, so it meets names the scanner has already seen. As
    // an example of references, the id "&amp;3&#x41;&#66;" must read as &3AB, and a bare > in a
    // value is plain text.
    const std::vector<Case> cases = {
        {u"\t<q:wave q:id=\"3\" q:root=\"E4\"/>\n\t<q:wave q:id=\"4\" q:root=\"F4\"></q:wave>\n", true},
        {u"\t<q:wave\n\t\tq:id=\"3\"\n\t\tq:root = 'E4'\n\t\t/><q:wave\n\t\tq:id=\"4\"\n\t\tq:root = "
         u"'F4'>\n\t</q:wave>\n",
         true},
        {u"\t<q:wave\n\t\tq:id=\"3\"\n\t\tq:root = 'E4'/>\n\t<q:wave\n\t\tq:id=\"3\"\n\t\t\tq:root = "
         u"'E4'/>\n",
         true},
        {u"\t<q:wave q:root=\"E4\" q:id=\"3\"/>\n\t<q:wave q:id=\"3\" q:root=\"E4\"/>\n", true},
        {u"\t<q:wave q:id='3' q:root=\"E4\"/>\n\t<q:wave q:id=\"3\"  q:root=\"E4\"/>\n", true},
        {u"\t<q:wave q:id=\"&amp;3&#x41;&#66;\" q:root=\"a > b &lt; c\"/>\n", true},
        {u"\t<q:wave q:id=\"3\" q:root=\"\"/>\n\t<q:wave q:id=\"\" q:root=\"x\"/>\n", true},
        {u"\t<q:wave q:id=\"3\" q:root=\"\u00e9\"/>\n", true},
        {u"\t<q:wave q:id=\"3\"/>\n\t<q:wave q:id=\"4\">\n\t\t<q:loop q:start=\"8\"/>\n\t</q:wave>\n", true},
        {u"\t<q:wave q:id=\"3\" q:root=\"E4\"><q:loop q:start=\"8\" q:mode=\"R\"/><q:loop q:start=\"9\"/>"
         u"</q:wave>\n",
         true},
        {u"\t<p:wave q:id=\"3\" q:root=\"E4\"/>\n\t<pp:wave q:id=\"4\" q:root=\"F4\"/>\n"
         u"\t<pp:wave pp:id=\"5\" pp:root=\"G4\"/>\n\t<q:wave pp:id=\"6\" pp:root=\"A4\"/>\n"
         u"\t<q:wave p:id=\"7\" q:root=\"B4\"/>\n",
         true},
        {u"\t<q:wave q:id=\"3\" q:root=\"E4\" xmlns:q=\"urn:q\"/>\n", true},
        {u"\t<q:wave q:id=\"3\"\n\tq:root=\"E4\"/>\n\t<q:wave q:id=\"3\" q:root=\"E4\"\n/>\n", true},
        // Left to the library, valid or not.
        {u"\t<q:wave q:id=\"3\" q:root=\"a\tb\"/>\n", false},
        {u"\t<q:wave q:id=\"3\" q:root=\"&bogus;\"/>\n", false},
        {u"\t<q:wave q:id=\"3\" q:root=\"E4\" q:root=\"F4\"/>\n", false},
        {u"\t<q:wave q:id=\"3\" q:root=\"E4\" q:id=\"4\"/>\n", false},
        {u"\t<q:wave q:root=\"E4\"/>\n", false},
        {u"\t<q:wave q:id=\"3\" q:rooted=\"E4\"/>\n", false},
        {u"\t<q:wave q:id=\"3\" q:root=\"E4\" q:other=\"1\"/>\n", false},
        {u"\t<q:wave q:id=\"3\" q:root=\"E4\" xmlns:q=\"urn:other\"/>\n", false},
        {u"\t<q:wave q:id=\"3\" q:root=\"E4\" o:root=\"F4\"/>\n", false},
        {u"\t<o:wave q:id=\"3\" q:root=\"E4\"/>\n", false},
        {u"\t<q:wave q:id=\"3\" q:root=\"E4\"q:x=\"1\"/>\n", false},
        {u"\t<q:wave q:id=\"3\" q:root=\"E4\"/>\n\t<q:wave q:id=\"3\" q:root=\"E4\r\"/>\n", false},
        {u"\t<q:wave q:id=\"3\" q:root=\"E4", false},
        {u"\t<q:wave q:id=\"3", false},
    };
    for (const bool prefixes : {true, false}) {
        for (const Case& c : cases) {
            // The tags to imitate come first in the same document, so the scanner has them to
            // match against by the time it reaches the row's own tags.
            const std::string doc = utf16(open + first + c.next + u"</q:program>\n");
            SCOPED_TRACE(narrow(c.next));
            const TwoReads two = readBothWays(cache, doc, prefixes);
            EXPECT_EQ(two.quick, c.quick ? 1u : 0u);
            // Makes sure that the scanner gave out shape numbers at all. Without this, the shape
            // check in Transcript could pass by having nothing to compare.
            EXPECT_TRUE(!c.quick || two.shapes > 0);
            EXPECT_EQ(two.ok[1], two.ok[0]);
            EXPECT_EQ(two.lines[1], two.lines[0]);
        }
    }
}

// Groups of two elements of one type, as a program's groups and envelopes are.
const std::string pairsXsd =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:q' "
    "xmlns:q='urn:q' elementFormDefault='qualified' attributeFormDefault='qualified'>"
    "<xs:simpleType name='text'><xs:restriction base='xs:string'/></xs:simpleType>"
    "<xs:complexType name='pair'><xs:sequence>"
    "<xs:element name='note' minOccurs='0'><xs:complexType/></xs:element>"
    "<xs:element name='item' minOccurs='0' maxOccurs='2'><xs:complexType>"
    "<xs:attribute name='v' type='q:text' use='required'/></xs:complexType></xs:element></xs:sequence>"
    "<xs:attribute name='x' type='q:text' use='required'/><xs:attribute name='y' type='q:text'/>"
    "</xs:complexType>"
    "<xs:element name='set'><xs:complexType><xs:sequence>"
    "<xs:element name='group' maxOccurs='unbounded'><xs:complexType>"
    "<xs:choice minOccurs='0' maxOccurs='unbounded'>"
    "<xs:element name='a' type='q:pair'/><xs:element name='b' type='q:pair'/></xs:choice>"
    "</xs:complexType></xs:element></xs:sequence>"
    "<xs:attribute name='name' type='q:text'/></xs:complexType></xs:element>"
    "</xs:schema>";

// A tag written to the unit as the last one of its element at its place
// among its siblings is read as that one was: each must still read as the
// library reads it where it stands (its line and column, what its siblings
// allow, the prefixes in scope).
TEST(SysXmlQuickScan, TagsRepeatedToTheUnitReadAsTheLibraryReadsThem) {
    auto cache = std::make_shared<sysxml::SchemaCache>();
    MapResolver res;
    ASSERT_TRUE(cache->add(u"urn:q", utf8(pairsXsd), &res, nullptr));
    cache->lock();
    const std::u16string head = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";
    const std::u16string open = head + u"<q:set xmlns:q=\"urn:q\" xmlns:p=\"urn:q\">\n";
    // Puts the children on one line of their own group, so equal children in consecutive groups
    // stand at equal columns on different lines.
    auto g = [](std::u16string_view children) {
        return u"\t<q:group>" + std::u16string(children) + u"</q:group>\n";
    };
    // Two elements of one type whose attributes are written alike, so they differ in the element's
    // name alone.
    const std::u16string a = u"<q:a q:x=\"1\" q:y=\"2\"/>", b = u"<q:b q:x=\"1\" q:y=\"2\"/>";
    // A tag over four lines with tabs before each part: when it is repeated, the position after it
    // has to move by lines as well as by columns.
    const std::u16string lines = u"\n\t\t<q:a\n\t\t\tq:x=\"1\"\n\t\t\tq:y=\"2\"\n\t\t\t/>\n\t";
    // The values read as "&1" and "<2A". A repeated tag has to give the resolved values again and
    // not the written text.
    const std::u16string refs = u"<q:a q:x=\"&amp;1\" q:y=\"&lt;2&#x41;\"/>";
    const std::u16string item = u"<q:item q:v=\"1\"/>", note = u"<q:note/>";
    struct Case {
        std::u16string body;
        bool quick;
    };
    // In the row with a third child, the first group holds a note and two items, which is the most
    // the type allows. The second starts with an item, so its last item repeats a tag that was
    // fine before but is now the third. The last row cuts off the closing quote and the end of its
    // tag.
    const std::vector<Case> cases = {
        {g(a + b) + g(a + b) + g(a + a) + g(a + b), true},
        // The other element of the type names its attributes otherwise in between.
        {g(a + u"<q:b q:y=\"2\" q:x=\"1\"/>") + g(a + u"<q:b q:y=\"2\" q:x=\"1\"/>"), true},
        {g(lines + b) + g(lines + b) + g(b + lines), true},
        {g(refs) + g(refs), true},
        {g(u"<q:a q:x=\"1\">" + item + item + u"</q:a>") + g(u"<q:a q:x=\"1\">" + item + item + u"</q:a>"),
         true},
        {g(u"<q:a q:x=\"1\"/>") + g(u"<q:a q:x=\"1\"></q:a>") + g(u"<q:a q:x=\"1\" />") +
             g(u"<q:a q:x=\"1\" />"),
         true},
        {g(u"<q:a q:x=\"1\"/>") + g(u"<p:a q:x=\"1\"/>") + g(u"<p:a q:x=\"1\"/>") + g(u"<p:a p:x=\"1\"/>") +
             g(u"<p:a p:x=\"1\"/>"),
         true},
        // A third child where the one before had its second.
        {g(u"<q:a q:x=\"1\">" + note + item + item + u"</q:a>") +
             g(u"<q:a q:x=\"1\">" + item + item + item + u"</q:a>"),
         false},
        // The same text under a prefix bound elsewhere.
        {g(u"<q:a q:x=\"1\">" + item + u"</q:a>") +
             g(u"<p:a xmlns:q=\"urn:other\" p:x=\"2\"><p:item q:v=\"1\"/></p:a>"),
         false},
        {g(a) + u"\t<q:group>" + a.substr(0, a.size() - 3), false},
    };
    for (const bool prefixes : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(narrow(c.body));
            const TwoReads two = readBothWays(cache, utf16(open + c.body + u"</q:set>\n"), prefixes);
            EXPECT_EQ(two.quick, c.quick ? 1u : 0u);
            EXPECT_EQ(two.ok[1], two.ok[0]);
            EXPECT_EQ(two.lines[1], two.lines[0]);
        }
    }
    // What one document kept is not the next one's: its places are gone.
    const std::vector<std::string> docs = {
        utf16(head + u"<q:set xmlns:q=\"urn:q\">" + g(a) + u"</q:set>"),
        utf16(head + u"<q:set xmlns:q=\"urn:q\" q:name=\"n\">" + g(a) + u"</q:set>"),
    };
    // The second document's root has 11 more characters, so the same group and its child stand 11
    // columns further right. A position kept from the first document would show here.
    const SeriesReads two = readSeriesBothWays(cache, docs, false);
    for (int on = 0; on < 2; ++on) {
        EXPECT_EQ(two.ok[on], std::vector<bool>(docs.size(), true)) << on;
        EXPECT_EQ(two.quick[on], on == 1 ? 2u : 0u);
    }
    EXPECT_EQ(two.lines[1], two.lines[0]);
}

namespace {

// Takes every run the scanner offers: the events it logged for a kept run
// stand for each run written as that one was.
class RunTaker : public Transcript {
  public:
    using Transcript::Transcript;
    std::size_t begun = 0, taken = 0;
    void beginRun(std::uint64_t n) override {
        ++begun;
        open_ = n;
        // Marks where the run's own lines begin, as the transcript already holds those of earlier
        // tags.
        from_ = lines.size();
    }
    void endRun(std::uint64_t n) override {
        EXPECT_EQ(n, open_);
        kept_[n].assign(lines.begin() + std::ptrdiff_t(from_), lines.end());
    }
    bool repeatRun(std::uint64_t n) override {
        const auto k = kept_.find(n);
        if (k == kept_.end()) {
            // The library's transcript has no such line, so a repeat of a run that was never begun
            // and ended makes the comparison fail with a clear text.
            lines.push_back("0:0 a run never kept");
            return false;
        }
        ++taken;
        // Copied from the kept list and not from lines itself, which may move its storage as it
        // grows. The copied lines carry the first run's positions, hence unplaced() in the
        // comparison.
        lines.insert(lines.end(), k->second.begin(), k->second.end());
        return true;
    }

  private:
    std::uint64_t open_ = 0;
    std::size_t from_ = 0;
    std::map<std::uint64_t, std::vector<std::string>> kept_;
};

// The lines without the places they were logged at.
std::vector<std::string> unplaced(std::vector<std::string> lines) {
    // Cuts up to and including the first space, so "3:7 start {urn:q}a q:a" becomes "start
    // {urn:q}a q:a". The position holds no space, so nothing of the event itself is lost.
    for (std::string& l : lines) l.erase(0, l.find(' ') + 1);
    return lines;
}

}  // namespace

// Runs of childless siblings written again to the unit, one after the
// other: sent one by one, each reads as the library reads it where it
// stands (line and column, what the parent's content model allows there,
// the prefixes in scope); taken whole, the kept run's events are the
// library's events of the repeat, but for their places.
TEST(SysXmlQuickScan, RunsWrittenAgainReadAsTheLibraryReadsThem) {
    auto cache = std::make_shared<sysxml::SchemaCache>();
    MapResolver res;
    ASSERT_TRUE(cache->add(u"urn:q", utf8(pairsXsd), &res, nullptr));
    cache->lock();
    const std::u16string open =
        u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<q:set xmlns:q=\"urn:q\" xmlns:p=\"urn:q\">\n";
    auto g = [](std::u16string_view children) {
        return u"\t<q:group>" + std::u16string(children) + u"</q:group>\n";
    };
    // Wraps children in one q:a, whose type allows one optional note and then up to two items.
    auto pair = [](std::u16string_view children) {
        return u"<q:a q:x=\"1\">" + std::u16string(children) + u"</q:a>";
    };
    const std::u16string a = u"<q:a q:x=\"1\" q:y=\"2\"/>", b = u"<q:b q:x=\"1\" q:y=\"2\"/>";
    const std::u16string pa = u"<p:a p:x=\"1\"/>", pb = u"<p:b p:x=\"1\"/>";
    const std::u16string item = u"<q:item q:v=\"1\"/>", note = u"<q:note/>";
    const std::u16string lines = u"\n\t\t" + a + u"\n\t\t" + b + u"\n\t\t" + a + u"\n\t";
    // A run whose first tag spans several lines, so that the repeat has to count the line ends
    // inside a tag.
    const std::u16string tall = u"\n\t\t<q:a\n\t\t\tq:x=\"1\"\n\t\t\tq:y=\"2\"\n\t\t\t/>" + b + u"\n\t";
    struct Case {
        std::u16string body;
        bool quick;
        bool runs;  // a run is written again
    };
    // In the row that ends with three items, each item is written as before and two in a row were
    // fine after a note, but together they are one more than the type allows. Where runs is false,
    // the library reads the document, and no run is offered.
    const std::vector<Case> cases = {
        {g(lines) + g(lines) + g(lines) + g(a + lines), true, true},
        {g(tall) + g(tall) + g(tall), true, true},
        // On one line: the repeats start at other columns.
        {u"\t<q:group>" + a + b + u"</q:group><q:group>" + a + b + u"</q:group><q:group>" + a + b +
             u"</q:group>\n",
         true, true},
        {g(a + b + a) + g(a + b + a) + g(a + b) + g(a + b + a) + g(b + a + b + a), true, true},
        {g(pair(item + item)) + g(pair(item + item)) + g(pair(item + item)), true, true},
        {g(pair(note + item)) + g(pair(note + item)) + g(pair(note + item)), true, true},
        // A comment between ends a run.
        {g(a + u"<!-- c -->" + b + a) + g(a + u"<!-- c -->" + b + a) + g(a + u"<!-- c -->" + b + a), true,
         true},
        // Two items kept after a note, written again after an item: a third one.
        {g(pair(note + item + item)) + g(pair(u"<q:note />" + item + item)) + g(pair(item + item + item)),
         false, false},
        // The same text with its prefix bound elsewhere.
        {g(pa + pb) + g(pa + pb) + u"\t<q:group xmlns:p=\"urn:other\">" + pa + pb + u"</q:group>\n", false,
         false},
        {g(a + b) + g(a + b) + u"\t<q:group>" + a + b.substr(0, b.size() - 3), false, false},
    };
    for (const bool prefixes : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(narrow(c.body));
            const std::string doc = utf16(open + c.body + u"</q:set>\n");
            const TwoReads two = readBothWays(cache, doc, prefixes);
            EXPECT_EQ(two.quick, c.quick ? 1u : 0u);
            EXPECT_EQ(two.ok[1], two.ok[0]);
            EXPECT_EQ(two.lines[1], two.lines[0]);
            // A third read, this time by a handler that takes whole runs. The transcripts compared
            // above leave the run calls alone and so get every tag one by one.
            sysxml::Reader r(cache);
            r.setFeature(sysxml::Reader::Feature::NamespacePrefixes, prefixes);
            r.setFeature(sysxml::Reader::Feature::SchemaValidation, true);
            RunTaker t(r);
            r.setContentHandler(&t);
            r.setErrorHandler(&t);
            EXPECT_EQ(r.parse(doc.data(), doc.size(), u"doc"), two.ok[0]);
            // A taken run repeats the first one's lines with their old positions, so positions are
            // left out here. They were compared in the reads above.
            EXPECT_EQ(unplaced(t.lines), unplaced(two.lines[0]));
            // Checks that runs were in fact offered where expected; without it, the row would pass
            // even if every tag had come singly.
            EXPECT_EQ(t.taken > 0, c.runs);
            EXPECT_EQ(t.begun > 0, c.runs);
        }
    }
}

namespace {

// One reader's documents one after the other: what the scanner learnt of
// one document's elements does not let a later one's wrong children pass.
TEST(SysXmlQuickScan, AReaderKeepsNoVerdictPastItsDocument) {
    auto cache = std::make_shared<sysxml::SchemaCache>();
    MapResolver res;
    ASSERT_TRUE(cache->add(u"urn:q", utf8(quickXsd), &res, nullptr));
    cache->lock();
    auto doc = [](std::u16string_view waves) {
        return utf16(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<q:program xmlns:q=\"urn:q\">" +
                     std::u16string(waves) + u"</q:program>");
    };
    const std::u16string loop = u"<q:loop q:start='1'/>", note = u"<q:note/>";
    // The order is the point: two loops are accepted just before three are refused, and a loop
    // before a note comes in the same document as a loop after one.
    const std::vector<std::string> docs = {
        doc(u""),
        doc(u"<q:wave q:id='1'>" + loop + loop + u"</q:wave>"),
        doc(u"<q:wave q:id='1'>" + loop + loop + loop + u"</q:wave>"),
        doc(u"<q:wave q:id='1'>" + loop + u"</q:wave>"),
        doc(u"<q:wave q:id='1'>" + loop + note + u"</q:wave><q:wave q:id='2'>" + note + loop + u"</q:wave>"),
        doc(u"<q:wave q:id='1'/>"),
    };
    for (const bool prefixes : {true, false}) {
        const SeriesReads two = readSeriesBothWays(cache, docs, prefixes);
        // An empty program lacks its wave, three loops are one too many, and a loop after a note
        // is out of sequence. That leaves three valid documents, the same three the scanner is
        // expected to read.
        EXPECT_EQ(two.ok[0], (std::vector<bool>{false, true, false, true, false, true}));
        EXPECT_EQ(two.ok[1], two.ok[0]);
        EXPECT_EQ(two.lines[1], two.lines[0]);
        EXPECT_EQ(two.quick[1], 3u);
    }
}

// The room a reader keeps goes on to the next reader made, which may read
// with another grammar, or with one made where the last one was: what the
// last reader learnt of its documents (tags kept, names, hints by type) must
// count for nothing there.
TEST(SysXmlQuickScan, AReaderMadeAfterAnotherReadsAsTheLibraryReads) {
    MapResolver res;
    // The same elements, but a loop has no mode.
    std::string otherXsd = quickXsd;
    const std::string mode = "<xs:attribute name='mode' type='xs:string'/>";
    // The search must find the text as it is written in quickXsd; if it did not, erase would throw
    // and the test would fail here rather than run with two equal schemas.
    otherXsd.erase(otherXsd.find(mode), mode.size());
    // Builds a locked cache from scratch on each call. In the fresh rounds below, a new cache may
    // well land at the address of the one just released, so an address does not tell two grammars
    // apart.
    auto made = [&](int which) {
        auto cache = std::make_shared<sysxml::SchemaCache>();
        EXPECT_TRUE(cache->add(u"urn:q", utf8(which ? otherXsd : quickXsd), &res, nullptr));
        cache->lock();
        return cache;
    };
    const std::shared_ptr<sysxml::SchemaCache> caches[2] = {made(0), made(1)};
    auto doc = [](std::u16string_view waves) {
        return utf16(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<q:program xmlns:q=\"urn:q\">" +
                     std::u16string(waves) + u"</q:program>");
    };
    // Each document but the third uses the mode attribute, so the grammar without it accepts the
    // third alone, while the full grammar accepts all five.
    const std::vector<std::string> docs = {
        doc(u"<q:wave q:id='1'><q:loop q:start='1' q:mode='a'/><q:loop q:start='1' q:mode='a'/></q:wave>"),
        doc(u"<q:wave q:id='1'><q:loop q:start='1' q:mode='a'/><q:loop q:start='1' q:mode='a'/></q:wave>"),
        doc(u"<q:wave q:id='1'><q:loop q:start='1'/><q:loop q:start='2'/></q:wave>"),
        doc(u"<q:wave q:id='2'><q:loop q:start='1' q:mode='a'/></q:wave><q:wave q:id='1'/>"),
        doc(u"<q:wave q:id='1'><q:loop q:start='1' q:mode='a'/><q:loop q:start='1' q:mode='a'/></q:wave>"),
    };
    // Each document through readers of its own, the grammars taking turns,
    // the caches kept or each made for its document: the scanner's reading
    // against the library's.
    for (const bool fresh : {false, true})
        for (const bool prefixes : {true, false})
            for (int first = 0; first < 2; ++first) {
                std::vector<std::string> quick, library;
                std::size_t read = 0;
                for (std::size_t i = 0; i < docs.size(); ++i) {
                    // The grammars alternate from document to document. With first 0, documents 0,
                    // 2 and 4 get the full grammar and are read, while 1 and 3 are refused. With
                    // first 1, documents 1 and 3 get the full grammar and 2 suits the smaller one,
                    // which again makes three.
                    const int which = int(i + std::size_t(first)) % 2;
                    const SeriesReads own =
                        readSeriesBothWays(fresh ? made(which) : caches[which], {docs[i]}, prefixes);
                    EXPECT_EQ(own.ok[1], own.ok[0]) << i;
                    quick.insert(quick.end(), own.lines[1].begin(), own.lines[1].end());
                    library.insert(library.end(), own.lines[0].begin(), own.lines[0].end());
                    read += own.quick[1];
                }
                EXPECT_EQ(quick, library);
                EXPECT_EQ(read, 3u);  // the documents the grammar in turn takes
            }
}

}  // namespace

namespace {

// Every length up to past the byte compare, a difference at every place.
TEST(SysXmlText, EqualTextTellsEveryDifference) {
    for (std::size_t n = 0; n <= 20; ++n) {
        std::u16string a, b;
        // Both strings are built the same way but are separate objects, so equality has to come
        // from their content.
        for (std::size_t i = 0; i < n; ++i) a += char16_t(u'a' + i), b += char16_t(u'a' + i);
        EXPECT_TRUE(sysxml::equalText(a, b)) << n;
        // One unit more at the end: equal beginnings must not be enough.
        EXPECT_FALSE(sysxml::equalText(a, b + u"x")) << n;
        for (std::size_t i = 0; i < n; ++i) {
            std::u16string c = b;
            // Adding 0x100 changes the high byte alone, so 'a' goes from 0x61 to 0x161. A compare
            // that looked at low bytes only would miss it.
            c[i] = u'\u0100' + c[i];
            EXPECT_FALSE(sysxml::equalText(a, c)) << n << " at " << i;
        }
    }
}

}  // namespace

namespace {

// Opened as binary so that the bytes reach the parser unchanged. A file that cannot be opened
// gives an empty string, which the test has to check for or let the cache refuse.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program's own content models, counted, chosen and in sequence: the
// quick scanner's automata and the library's models give each run of
// children the same verdict (the scanner reads only what the library
// accepts, and steps aside for the rest).
TEST(SysXmlQuickScan, ContentModelsAgreeWithTheLibrarysOnTheProgramsSchemas) {
    const std::string dir = std::string(MV_SOURCE_DIR) + "/resources/data/";
    const std::string shared = fileText(dir + "203_shared.xsd"), bank = fileText(dir + "200_bank.xsd"),
                      program = fileText(dir + "201_program.xsd");
    ASSERT_FALSE(shared.empty());
    MapResolver res;
    // The source points into shared, which lives to the end of the test. Both schemas below
    // resolve their include through this entry.
    res.byLocation[u"shared.xsd"] = {shared.data(), shared.size(), u"shared.xsd"};
    auto cache = std::make_shared<sysxml::SchemaCache>();
    ASSERT_TRUE(cache->add(u"urn:bank", {bank.data(), bank.size(), u"bank.xsd"}, &res, nullptr));
    ASSERT_TRUE(cache->add(u"urn:program", {program.data(), program.size(), u"program.xsd"}, &res, nullptr));
    cache->lock();
    struct Kind {
        std::u16string ns, root;
        // Children in their order, with the most the model allows (-1: any).
        std::vector<std::pair<std::u16string, int>> children;
    };
    // A child's text is put between "<zv:" and "/>", so it may carry attributes: "output
    // zv:name='o'" becomes a whole tag. The limits are copied from the schemas and have to follow
    // them if they change.
    const std::vector<Kind> kinds = {
        {u"urn:bank", u"bank",
         {{u"xctrl", 16}, {u"midi", 1}, {u"automation", 128}, {u"output zv:name='o'", 12}, {u"wave", -1},
          {u"wavematrix", -1}, {u"program", -1}, {u"performance", -1}}},
        {u"urn:program", u"program",
         {{u"wave zv:id='1' zv:path='a'", -1},
          {u"wavematrix zv:id='2' zv:path='b'", -1},
          {u"range zv:lowkey='0' zv:highkey='1' zv:lowvel='0' zv:highvel='1'", 1}}},
    };
    // A fixed start makes each execution produce the same documents, so a failure can be repeated.
    std::uint32_t seed = 12345;
    // Gives a number from 0 to n - 1, so n must not be 0. The product wraps at 32 bits, and the
    // shift drops the low bits, which repeat soonest in such a generator. The first call has n =
    // 17: the seed becomes 87628868, shifted it is 342300, and the remainder is 5.
    auto next = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (const Kind& k : kinds) {
        int read = 0, refused = 0;
        for (int round = 0; round < 150; ++round) {
            std::vector<std::u16string> run;
            for (const auto& [child, most] : k.children) {
                // A child without a limit is tried with up to four in a row: 3 stands for its
                // most, and the one more drawn below is still valid.
                const int m = most < 0 ? 3 : most;
                // Around the bounds: none, one, the most, one more.
                const int counts[] = {0, 1, m, m + 1, int(next(std::uint32_t(m + 1)))};
                // Picks one of the five counts. For a limit of 16 they are 0, 1, 16, 17 and a
                // random one from 0 to 16, so about one pick in five goes over the limit.
                for (int c = counts[next(5)]; c > 0; --c) run.push_back(child);
            }
            // Now and then two children out of order, or one lost.
            if (run.size() > 1 && next(4) == 0) std::swap(run[next(std::uint32_t(run.size()))], run.back());
            // Losing a child may or may not make the run invalid, just as a swap of two equal
            // children changes nothing. The test therefore does not predict the verdict and takes
            // it from the library.
            if (!run.empty() && next(6) == 0) run.erase(run.begin() + next(std::uint32_t(run.size())));
            std::u16string text = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<zv:" + k.root + u" xmlns:zv='" +
                                  k.ns + u"'>";
            for (const auto& c : run) text += u"<zv:" + c + u"/>";
            // Only the program's root gets a name attribute. The first "'>" in the text is the end
            // of the root's start tag, because the children end in "/>" and the XML declaration
            // uses double quotes.
            if (k.root == u"program") text = text.replace(text.find(u"'>"), 2, u"' zv:name='p'>");
            text += u"</zv:" + k.root + u">";
            const std::string doc = utf16(text);
            SCOPED_TRACE(narrow(text));
            const TwoReads two = readBothWays(cache, doc, true);
            EXPECT_EQ(two.ok[1], two.ok[0]);
            EXPECT_EQ(two.lines[1], two.lines[0]);
            // Every valid run is the scanner's; an invalid one never is.
            EXPECT_EQ(two.quick, two.ok[0] ? 1u : 0u);
            (two.ok[0] ? read : refused)++;
        }
        // Both verdicts came up often enough to mean something.
        EXPECT_GT(read, 30) << narrow(k.root);
        EXPECT_GT(refused, 30) << narrow(k.root);
    }
}

}  // namespace
