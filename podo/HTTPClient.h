#pragma once
// The maker's small HTTP/1.0 client: form fields, one request (a GET, a form
// post or a multipart post with files), the response in two fixed buffers.
// Each request makes its own connection and closes it before it returns; no
// redirect is followed. Failures never throw: lastError holds the code.
#include <cstdint>
#include <string>
#include <vector>

#include "sys/http/Http.h"

struct FormField {
    char name[256];
    char value[1024];  // for a file field, the path of the file
    int32_t kind;      // 1 a value, 2 a file
};

enum : int32_t { kPonHttpGet = 1, kPonHttpPostForm = 2, kPonHttpPostMultipart = 3 };

// Error codes, with the numbers of the system the client was first written for.
enum : uint32_t {
    kPonHttpTimeout = 12002,
    kPonHttpBadUrl = 12005,
    kPonHttpNameNotResolved = 12007,
    kPonHttpBadState = 12019,
    kPonHttpCannotConnect = 12029,
    kPonHttpFailed = 12030,
    kPonHttpRedirectNeedsConfirmation = 12168,
};

class ponHTTPClient {
  public:
    static constexpr uint32_t kBufferSize = 0x20000;

    ponHTTPClient();
    virtual ~ponHTTPClient();
    ponHTTPClient(const ponHTTPClient&) = delete;
    ponHTTPClient& operator=(const ponHTTPClient&) = delete;

    // user and password may be null. Only remembers the server: every
    // request connects anew.
    virtual bool connect(const char* host, const char* agent, uint16_t port, const char* user,
                         const char* password);
    virtual bool disconnect();
    virtual void clearFields();
    virtual void addField(const char* name, const char* value, bool file);
    virtual void addNumberField(const char* name, uint32_t number);
    virtual bool request(const char* url, int32_t method, const char* agent);
    virtual bool send(const char* path, int32_t method);
    virtual bool readAll(char* headerBuffer, uint32_t headerSize, char* bodyBuffer, uint32_t bodySize,
                         uint32_t* length);
    virtual const char* body() const;
    virtual const char* headers() const;
    virtual uint32_t lastError() const;
    // From /etc/mime.types by the path's extension, else
    // "application/octet-stream".
    virtual const char* mimeTypeOf(const char* path);
    // Each out buffer holds 1024 bytes.
    virtual void splitUrl(const char* url, char* scheme, char* host, uint16_t* port, char* path);
    virtual uint32_t readResponse(char* buffer, uint32_t size);
    virtual uint32_t buildQuery(char* buffer, uint32_t size);
    virtual bool get(const char* path);
    virtual bool postForm(const char* path);
    virtual bool postMultipart(const char* path);
    virtual uint32_t appendFormPart(char** buffer, const char* boundary);
    virtual void freeBuffer(char** buffer);
    virtual uint32_t estimateMultipartSize();

    // Cookies the server sets reach the later requests that share the jar;
    // null: none kept.
    void setCookieJar(Sys::Http::CookieJar* jar) { cookies_ = jar; }
    const std::vector<FormField>& fields() const { return fields_; }

  private:
    bool perform(const char* method, const char* path, std::vector<std::string> headers, std::string body);
    void store(uint32_t code) { lastErrorCode_ = code; }

    std::vector<FormField> fields_;
    std::vector<char> responseBody_;
    std::vector<char> responseHeaders_;
    // The connection's server and the response waiting to be read.
    bool connected_ = false;
    std::string scheme_ = "http";
    std::string host_;
    std::string agent_;
    std::string user_;
    std::string password_;
    uint16_t port_ = 0;
    bool requestOpen_ = false;
    Sys::Http::Response pending_;
    std::size_t readAt_ = 0;
    // File sizes noted by the last estimate, one per field.
    std::vector<uint64_t> estimatedSizes_;
    uint32_t lastErrorCode_ = 0;
    char mimeType_[1024] = {};
    Sys::Http::CookieJar* cookies_ = nullptr;
};
