/*
 * Checks ponHTTPClient in two stages: first the pieces that need no network, such as URL
 * splitting, form encoding and multipart building, then whole requests against a local TestServer.
 * The server keeps a text record of what reached it, and the tests compare that record with the
 * fields added before the request. In the record a percent sign is written as %25 and line ends as
 * %0D and %0A, so encoded bodies look encoded twice. Fields stay in a client until clearFields(),
 * and cookies pass between clients only through a shared jar set before the request.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <fstream>
#include <string>

#include "podo/HTTPClient.h"
#include "podo/tests/TestServer.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// In a multipart body a part starts with two hyphens and the boundary. The boundary handed to the
// client already begins with two, so four stand here; the last line has two more at its end.
const std::string kPartLine = "----MULTI-PARTS-FORM-DATA-BOUNDARY";

TEST(PonHTTPClient, SplitsUrls) {
    // Without a scheme the URL is taken as http and port 80, and a port in the URL wins over the
    // scheme's own. The path keeps its leading slash and is empty, not "/", when the URL has none.
    struct Case {
        const char* url;
        const char* scheme;
        const char* host;
        uint16_t port;
        const char* path;
    } cases[] = {
        {"tracker.example.org/bugs/view.php", "http", "tracker.example.org", 80, "/bugs/view.php"},
        {"https://tracker.example.org/bugs/x", "https", "tracker.example.org", 443, "/bugs/x"},
        {"http://tracker.example.org:8080/bugs", "http", "tracker.example.org", 8080, "/bugs"},
        {"tracker.example.org:8080/a", "http", "tracker.example.org", 8080, "/a"},
        {"https://host:444/", "https", "host", 444, "/"},
        {"host.only", "http", "host.only", 80, ""},
        {"HTTPS://host/p", "HTTPS", "host", 80, "/p"},  // only "https" exactly chooses 443
        {"", "http", "", 80, ""},
    };
    for (const Case& c : cases) {
        ponHTTPClient client;
        char scheme[1024], host[1024], path[1024];
        // Starts at a port that no case expects, so a call that leaves it unset fails.
        uint16_t port = 1;
        client.splitUrl(c.url, scheme, host, &port, path);
        EXPECT_STREQ(scheme, c.scheme) << c.url;
        EXPECT_STREQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_STREQ(path, c.path) << c.url;
    }
}

TEST(PonHTTPClient, BuildsFormBodies) {
    ponHTTPClient client;
    client.addField("a", "1", false);
    client.addField("b", "x y", false);
    char body[1024];
    // The result is the length without the ending zero: "a=1&b=x+y" has 9 characters.
    EXPECT_EQ(client.buildQuery(body, sizeof body), 9u);
    EXPECT_STREQ(body, "a=1&b=x+y");
    client.clearFields();
    // Letters, digits and *-_. stay as they are, a space becomes a plus, and other bytes are
    // escaped one by one, so the two bytes of the UTF-8 letter give two escapes. The tilde is
    // escaped too, as form encoding asks, unlike in ordinary URL escaping.
    client.addField("s p", "*-_.~&=\xc3\xa9", false);
    // The largest 32-bit value; formatted as a signed number it would come out as -1.
    client.addNumberField("n", 4294967295u);
    client.addField("f", "/tmp/x.log", true);  // a file field is written like a value
    client.buildQuery(body, sizeof body);
    EXPECT_STREQ(body, "s+p=*-_.%7E%26%3D%C3%A9&n=4294967295&f=%2Ftmp%2Fx.log");
    // Cut at size - 1, never inside an escape.
    client.clearFields();
    client.addField("a", "x&y", false);
    // The full text a=x%26y has 7 characters. Size 6 leaves room for 5, which would end in "%2",
    // so the whole escape is dropped and 3 remain; size 8 holds all 7 and the zero.
    EXPECT_EQ(client.buildQuery(body, 6), 3u);
    EXPECT_STREQ(body, "a=x");
    EXPECT_EQ(client.buildQuery(body, 8), 7u);
    EXPECT_STREQ(body, "a=x%26y");
}

TEST(PonHTTPClient, CutsLongFieldTexts) {
    ponHTTPClient client;
    // Both texts are longer than a field can hold: the name is cut to 255 characters and the value
    // to 1023, without any error.
    client.addField(std::string(300, 'n').c_str(), std::string(2000, 'v').c_str(), false);
    ASSERT_EQ(client.fields().size(), 1u);
    EXPECT_EQ(std::strlen(client.fields()[0].name), 255u);
    EXPECT_EQ(std::strlen(client.fields()[0].value), 1023u);
    EXPECT_EQ(client.fields()[0].kind, 1);
}

TEST(PonHTTPClient, MediaTypesFromTheSystemsList) {
    // The extension is matched without regard to case and after either kind of slash. An unknown
    // or missing one falls back to application/octet-stream.
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {{"/tmp/report.txt", "text/plain"},
                 {"C:\\Logs\\REPORT.TXT", "text/plain"},
                 {"/tmp/a.png", "image/png"},
                 {"/tmp/a.qzxw", "application/octet-stream"},
                 {"/tmp/noextension", "application/octet-stream"},
                 {".txt", "application/octet-stream"},  // a leading dot starts no extension
                 {"", "application/octet-stream"}};
    ponHTTPClient client;
    for (const Case& c : cases) EXPECT_STREQ(client.mimeTypeOf(c.path), c.type) << c.path;
}

TEST(PonHTTPClient, MultipartBodyOfOneValue) {
    ponHTTPClient client;
    client.addField("a", "1", false);
    char* body = nullptr;
    // The client allocates the body and the caller gives it back with freeBuffer, which also sets
    // the pointer to null. The length is returned because file data may contain zero bytes.
    const uint32_t n = client.appendFormPart(&body, "--MULTI-PARTS-FORM-DATA-BOUNDARY");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(
        std::string(body, n),
        kPartLine + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" + kPartLine + "--\r\n");
    client.freeBuffer(&body);
    EXPECT_EQ(body, nullptr);
    // An unknown kind adds nothing; a missing file gives a part without bytes.
    ponHTTPClient other;
    other.addField("f", "/nonexistent/dir/x.txt", true);
    // The estimate for one file field is 6144 bytes plus the size of the file; a missing file
    // counts as 0.
    EXPECT_EQ(other.estimateMultipartSize(), 6144u);
    other.appendFormPart(&body, "--MULTI-PARTS-FORM-DATA-BOUNDARY");
    // Read without its length this time, so the comparison also needs a zero right behind the last
    // byte. Only the file's name is sent, not its folder.
    EXPECT_EQ(std::string(body), kPartLine +
                                     "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.txt\"\r\n"
                                     "Content-Type: text/plain\r\n\r\n\r\n" +
                                     kPartLine + "--\r\n");
    other.freeBuffer(&body);
}

// Appends to the file after its size was taken, as a log that grows while
// the body is built.
class GrowingFileClient : public ponHTTPClient {
  public:
    std::string path;
    uint32_t estimate = 0;
    uint32_t estimateMultipartSize() override {
        estimate = ponHTTPClient::estimateMultipartSize();
        // The estimate is taken before the file grows, so the extra bytes are not in it. The
        // temporary stream closes at the end of the statement, which puts them on disk before the
        // client opens the file.
        std::ofstream(path, std::ios::app) << std::string(20000, 'G');
        return estimate;
    }
};

TEST(PonHTTPClient, MultipartReadsNoMoreThanEstimated) {
    MvTest::TempDir dir;
    GrowingFileClient client;
    client.path = (dir / "Tambrel.log").string();
    std::ofstream(client.path) << "first line\n";
    client.addField("file", client.path.c_str(), true);
    char* body = nullptr;
    const uint32_t n = client.appendFormPart(&body, "--MULTI-PARTS-FORM-DATA-BOUNDARY");
    // "first line\n" is 11 bytes, so the estimate is 6155. Reading to the new end of the file
    // would bring in 20011 bytes, far more than that.
    EXPECT_EQ(client.estimate, 11u + 6144u);
    EXPECT_LE(n, client.estimate);
    const std::string text(body, n);
    EXPECT_THAT(text, HasSubstr("\r\n\r\nfirst line\n\r\n" + kPartLine + "--\r\n"));
    EXPECT_THAT(text, Not(HasSubstr("G")));
    client.freeBuffer(&body);
}

class PonHTTPServerTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no request is tried without a
    // listening server.
    void SetUp() override { ASSERT_GT(server.port(), 0); }
    PodoTest::TestServer server;
};

TEST_F(PonHTTPServerTest, GetReadsBodyAndHeaders) {
    ponHTTPClient client;
    ASSERT_TRUE(client.request(server.url("/echo").c_str(), kPonHttpGet, "ponHTTPClient"));
    EXPECT_STREQ(client.body(), "hello");
    EXPECT_THAT(client.headers(), StartsWith("HTTP/1.0 200"));
    EXPECT_THAT(client.headers(), HasSubstr("Content-Length: 5\r\n"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0],
              "REQUEST GET /echo HTTP/1.0\nHEADER User-Agent: ponHTTPClient\nHEADER Accept: */*\n");
}

TEST_F(PonHTTPServerTest, FormPostArrivesAsTheFormEncodingAsks) {
    ponHTTPClient client;
    client.addField("a", "1", false);
    client.addField("b", "x y", false);
    client.addField("c", "*", false);
    client.addField("d", "\xc3\xa9&=%", false);
    ASSERT_TRUE(
        client.request(("http://" + server.base() + "/echo").c_str(), kPonHttpPostForm, "ponHTTPClient"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The body on the wire is d=%C3%A9%26%3D%25; the record turns each percent sign into %25.
    // Decoded once, it gives back the bytes that were added, with the last percent sign again
    // recorded as %25.
    EXPECT_EQ(requests[0],
              "REQUEST POST /echo HTTP/1.0\nHEADER User-Agent: ponHTTPClient\nHEADER Accept: */*\n"
              "HEADER Content-Type: application/x-www-form-urlencoded\n"
              "BODY a=1&b=x+y&c=*&d=%25C3%25A9%2526%253D%2525\n"
              "FIELD a=1\nFIELD b=x y\nFIELD c=*\nFIELD d=\xc3\xa9&=%25\n");
    // Fields stay for the next request of the same client.
    ASSERT_TRUE(client.request(server.url("/echo").c_str(), kPonHttpPostForm, "ponHTTPClient"));
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1], requests[0]);
}

TEST_F(PonHTTPServerTest, MultipartPostCarriesValuesAndTheFile) {
    MvTest::TempDir dir;
    const std::string log = (dir / "Tambrel.txt").string();
    // Mixes both line ends, so that a conversion on the way would show in the recorded data.
    std::ofstream(log, std::ios::binary) << "line one\r\nline two\n";
    ponHTTPClient client;
    client.addNumberField("bug_id", 12);
    client.addField("summary", "[!] tambrel.so v1.4 <000E:00001234> C0000005", false);
    client.addField("file", log.c_str(), true);
    ASSERT_TRUE(
        client.request(server.url("/bug_file_add.php").c_str(), kPonHttpPostMultipart, "ponHTTPClient"));
    EXPECT_STREQ(client.body(), "<html>done</html>");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Multipart values travel as they are: the brackets, spaces and colon of the summary arrive
    // without form encoding.
    EXPECT_EQ(
        requests[0],
        "REQUEST POST /bug_file_add.php HTTP/1.0\nHEADER User-Agent: ponHTTPClient\nHEADER Accept: */*\n"
        "HEADER Content-Type: multipart/form-data; boundary=--MULTI-PARTS-FORM-DATA-BOUNDARY\n"
        "BOUNDARY --MULTI-PARTS-FORM-DATA-BOUNDARY\nCLOSED True\nFIELD bug_id=12\n"
        "FIELD summary=[!] tambrel.so v1.4 <000E:00001234> C0000005\n"
        "FILE file filename=Tambrel.txt type=text/plain data=line one%0D%0Aline two%0A\n");
}

TEST_F(PonHTTPServerTest, RedirectsAreNotFollowed) {
    ponHTTPClient client;
    // A 302 counts as a completed request and returns true; a caller who cares about the status
    // has to read it from headers().
    ASSERT_TRUE(client.request(server.url("/redirect").c_str(), kPonHttpGet, "ponHTTPClient"));
    EXPECT_STREQ(client.body(), "moved");
    EXPECT_THAT(client.headers(), StartsWith("HTTP/1.0 302"));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(PonHTTPServerTest, LargeBodiesAreCutToTheBuffer) {
    ponHTTPClient client;
    ASSERT_TRUE(client.request(server.url("/big").c_str(), kPonHttpGet, "ponHTTPClient"));
    // 204800 bytes sent; the buffer keeps its size less one and a zero.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(client.body());
    // The buffer has 0x20000 bytes, so the last data byte is at 0x1FFFE and the zero at 0x1FFFF.
    // The byte at i is i % 256, here 254. The request still returns true, so a full buffer is the
    // only hint that the body was cut.
    EXPECT_EQ(b[0x1FFFE], 0x1FFFE % 256);
    EXPECT_EQ(b[0x1FFFF], 0);
    // Needs the unsigned view above: where char is signed, this byte would read as -1.
    EXPECT_EQ(b[255], 255);
}

TEST_F(PonHTTPServerTest, FailuresAnswerFalse) {
    // This file in the server's folder makes it take the request for /echo and answer nothing.
    std::ofstream(server.folder() / "empty_echo");
    ponHTTPClient client;
    EXPECT_FALSE(client.request(server.url("/echo").c_str(), kPonHttpGet, "ponHTTPClient"));
    // An unknown method number is refused before any connection is made, and so is the ftp scheme
    // below.
    EXPECT_FALSE(client.request(server.url("/other").c_str(), 4, "ponHTTPClient"));
    EXPECT_FALSE(client.request(("ftp://" + server.base() + "/x").c_str(), kPonHttpGet, "ponHTTPClient"));
    EXPECT_EQ(client.lastError(), kPonHttpBadUrl);
    EXPECT_EQ(server.requests().size(), 1u);  // only the first reached the server
    // Without a request nothing can be read.
    char h[16], b[16];
    // Starts at 9 to show that a failed readAll sets the count to 0 instead of leaving it alone.
    uint32_t n = 9;
    EXPECT_FALSE(client.readAll(h, sizeof h, b, sizeof b, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(client.readResponse(b, sizeof b), 0u);
    EXPECT_EQ(client.lastError(), kPonHttpBadState);
}

TEST_F(PonHTTPServerTest, RefusedConnection) {
    // A port that was free a moment ago.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 from the zeroed address lets the system choose a free port in bind; getsockname then
    // tells which one it took.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    ponHTTPClient client;
    EXPECT_FALSE(client.request(("127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/echo").c_str(),
                                kPonHttpGet, "ponHTTPClient"));
    EXPECT_EQ(client.lastError(), kPonHttpCannotConnect);
}

TEST_F(PonHTTPServerTest, AnHttpsEndpointNeverSendsPlainText) {
    // The plain server cannot answer the secure handshake: the request
    // fails and no form reaches it.
    ponHTTPClient client;
    client.addField("search", "secret", false);
    EXPECT_FALSE(
        client.request(("https://" + server.base() + "/echo").c_str(), kPonHttpPostForm, "ponHTTPClient"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PonHTTPServerTest, CookiesTravelOnlyWithinAJar) {
    {
        // Declared before the clients, so it is destroyed after them; they hold only a pointer to
        // it.
        Sys::Http::CookieJar jar;
        ponHTTPClient first, second;
        first.setCookieJar(&jar);
        second.setCookieJar(&jar);
        ASSERT_TRUE(first.request(server.url("/setcookie").c_str(), kPonHttpGet, "ponHTTPClient"));
        ASSERT_TRUE(second.request(server.url("/echo").c_str(), kPonHttpGet, "ponHTTPClient"));
    }
    ponHTTPClient alone;
    ASSERT_TRUE(alone.request(server.url("/echo").c_str(), kPonHttpGet, "ponHTTPClient"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_THAT(requests[0], Not(HasSubstr("Cookie")));
    // The second client never visited /setcookie; the cookie reaches it through the jar alone.
    EXPECT_THAT(requests[1], HasSubstr("HEADER Cookie: session=abc123\n"));
    EXPECT_THAT(requests[2], Not(HasSubstr("Cookie")));
}

}  // namespace
