#pragma once
// HTTP requests over libcurl: one request per call, no redirect followed,
// only http and https, connect and read timeouts, the response cut at the
// caller's limits. Cookies travel between requests only through a jar the
// caller hands to each of them.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Sys::Http {

// Cookies that the servers of one exchange set, for its later requests.
class CookieJar {
  public:
    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;
    void* handle() const { return share_; }

  private:
    void* share_ = nullptr;
};

struct Request {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;             // http:// or https://
    std::string userAgent;
    std::vector<std::string> headers;  // "Name: value", no line end
    std::string body;                  // sent with POST
    // Credentials for the server's basic authentication; empty: none.
    std::string user;
    std::string password;
    long connectTimeoutSeconds = 10;
    // The transfer fails when fewer than one byte arrives in this many seconds.
    long readTimeoutSeconds = 30;
    std::size_t maxBody = 0x20000;
    std::size_t maxHeaders = 0x20000;
    CookieJar* cookies = nullptr;
};

struct Response {
    long status = 0;
    std::string headers;  // raw header lines with CR LF, cut at maxHeaders
    std::string body;     // cut at maxBody; the rest is not read
    bool bodyCut = false;
    int errorCode = 0;  // libcurl's code when no response arrived
};

// False when no response arrived: error holds the reason.
bool perform(const Request& request, Response& response, std::string& error);

}  // namespace Sys::Http
