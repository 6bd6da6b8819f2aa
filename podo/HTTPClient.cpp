/*
 * Builds form bodies from a list of fields, sends one HTTP request through Sys::Http and hands the
 * response out from fixed buffers. request() drives the whole path: it splits the URL, remembers
 * the server with connect(), lets send() pick the kind of request, copies the result with
 * readAll() and disconnects. The three senders meet in perform(), which fills pending_;
 * readResponse() then takes bytes from it at readAt_. Called singly, the methods need the same
 * order, because perform() refuses without connect() and reading refuses without an open request.
 * Fields stay in the list from one request to the next until clearFields().
 */
#include "podo/HTTPClient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "podo/File.h"
#include "sys/os/File.h"

namespace {

constexpr const char* kBoundary = "--MULTI-PARTS-FORM-DATA-BOUNDARY";
constexpr const char* kOctetStream = "application/octet-stream";

// Null text gives an empty string. size must be at least 1, since size - 1 would wrap at 0.
void copyCut(char* out, std::size_t size, const char* text) {
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) n = size - 1;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Extension (lower case, no dot) to media type, read once.
const std::unordered_map<std::string, std::string>& mediaTypes() {
    // Filled once under call_once and only read afterwards, so lookups from several threads need
    // no lock. If mime.types cannot be read the map stays empty and mimeTypeOf() keeps its
    // default.
    static std::unordered_map<std::string, std::string> types;
    static std::once_flag once;
    std::call_once(once, [] {
        std::ifstream in("/etc/mime.types");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            std::string type, ext;
            if (!(words >> type)) continue;
            while (words >> ext) {
                std::transform(ext.begin(), ext.end(), ext.begin(), lowerAscii);
                types.emplace(ext, type);  // the first line naming an extension wins
            }
        }
    });
    return types;
}

bool isPlain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '*';
}

// Translates libcurl's result numbers: 6 is a host that did not resolve, 7 a failed connection, 28
// a timeout.
uint32_t errorOfCurl(int code) {
    switch (code) {
        case 1:  // unsupported protocol
        case 3:  // malformed URL
            return kPonHttpBadUrl;
        case 6:
            return kPonHttpNameNotResolved;
        case 7:
            return kPonHttpCannotConnect;
        case 28:
            return kPonHttpTimeout;
        default:
            return kPonHttpFailed;
    }
}

const char* fileNameOf(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// A bounded writer into the multipart block: nothing goes past its end.
struct Block {
    // used never exceeds capacity, so capacity - used cannot wrap; bytes that do not fit are
    // dropped.
    char* data;
    std::size_t capacity;
    std::size_t used = 0;
    void put(const void* bytes, std::size_t n) {
        n = std::min(n, capacity - used);
        std::memcpy(data + used, bytes, n);
        used += n;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
};

}  // namespace

ponHTTPClient::ponHTTPClient() : responseBody_(kBufferSize, 0), responseHeaders_(kBufferSize, 0) {}

ponHTTPClient::~ponHTTPClient() {
    disconnect();
    clearFields();
}

// disconnect() has to come first: it clears the user and the password, so after the assignments it
// would wipe the new ones.
bool ponHTTPClient::connect(const char* host, const char* agent, uint16_t port, const char* user,
                            const char* password) {
    disconnect();
    if (!host || !host[0]) {
        store(kPonHttpBadUrl);
        return false;
    }
    host_ = host;
    agent_ = agent ? agent : "";
    port_ = port;
    user_ = user ? user : "";
    password_ = password ? password : "";
    connected_ = true;
    return true;
}

// Drops the pending response but leaves responseBody_ and responseHeaders_ alone, so body() and
// headers() can still be read after request() has disconnected.
bool ponHTTPClient::disconnect() {
    requestOpen_ = false;
    pending_ = Sys::Http::Response{};
    readAt_ = 0;
    connected_ = false;
    // The password lives no longer than its connection.
    std::fill(password_.begin(), password_.end(), '\0');
    password_.clear();
    user_.clear();
    return true;
}

void ponHTTPClient::clearFields() {
    fields_.clear();
    estimatedSizes_.clear();
}

// Copies both texts, cut to 255 and 1023 bytes. For a file only the path is kept; its content is
// read when the multipart body is built.
void ponHTTPClient::addField(const char* name, const char* value, bool file) {
    FormField f{};
    copyCut(f.name, sizeof f.name, name);
    copyCut(f.value, sizeof f.value, value);
    f.kind = file ? 2 : 1;
    fields_.push_back(f);
}

void ponHTTPClient::addNumberField(const char* name, uint32_t number) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", number);
    addField(name, text, false);
}

bool ponHTTPClient::request(const char* url, int32_t method, const char* agent) {
    char scheme[1024] = {}, host[1024] = {}, path[1024] = {};
    uint16_t port = 0;
    splitUrl(url ? url : "", scheme, host, &port, path);
    if (std::strcmp(scheme, "http") != 0 && std::strcmp(scheme, "https") != 0) {
        store(kPonHttpBadUrl);
        return false;
    }
    if (!connect(host, agent, port, nullptr, nullptr)) return false;
    // Set for this request only and put back to "http" below, so a later connect() and send()
    // without a URL use plain http.
    scheme_ = scheme;
    bool ok = send(path, method);
    if (ok) {
        uint32_t length = 0;
        // The copy must come before disconnect(), which throws pending_ away. readAll() answers
        // false for an empty body, so such a response counts as a failure unless the redirect code
        // is stored.
        if (!readAll(responseHeaders_.data(), kBufferSize, responseBody_.data(), kBufferSize, &length) &&
            lastErrorCode_ != kPonHttpRedirectNeedsConfirmation)
            ok = false;
    }
    disconnect();
    scheme_ = "http";
    return ok;
}

bool ponHTTPClient::send(const char* path, int32_t method) {
    switch (method) {
        case kPonHttpGet:
            return get(path);
        case kPonHttpPostForm:
            return postForm(path);
        case kPonHttpPostMultipart:
            return postMultipart(path);
        default:
            return false;
    }
}

// Runs the request to its end and keeps the response in pending_. requestOpen_ is cleared first,
// so that after a failure an earlier response cannot be read as the new one.
bool ponHTTPClient::perform(const char* method, const char* path, std::vector<std::string> headers,
                            std::string body) {
    requestOpen_ = false;
    if (!connected_) {
        store(kPonHttpBadState);
        return false;
    }
    Sys::Http::Request r;
    r.method = method;
    // A path that does not start at the root would run into the host name.
    const std::string p = path && path[0] == '/' ? path : std::string("/") + (path ? path : "");
    r.url = scheme_ + "://" + host_ + ":" + std::to_string(port_) + p;
    r.userAgent = agent_;
    r.user = user_;
    r.password = password_;
    r.headers = std::move(headers);
    r.body = std::move(body);
    // One byte less than the response buffers: the largest body, 131071 bytes, still fits with its
    // terminator.
    r.maxBody = kBufferSize - 1;
    r.maxHeaders = kBufferSize - 1;
    r.cookies = cookies_;
    std::string error;
    const bool ok = Sys::Http::perform(r, pending_, error);
    std::fill(r.password.begin(), r.password.end(), '\0');
    if (!ok) {
        store(errorOfCurl(pending_.errorCode));
        return false;
    }
    requestOpen_ = true;
    readAt_ = 0;
    return true;
}

bool ponHTTPClient::get(const char* path) {
    return perform("GET", path, {"Accept: */*"}, {});
}

bool ponHTTPClient::postForm(const char* path) {
    // The whole form shares this buffer, so the body has at most 1023 bytes; buildQuery() stops at
    // the first piece that does not fit.
    char body[1024];
    const uint32_t n = buildQuery(body, sizeof body);
    return perform("POST", path, {"Accept: */*", "Content-Type: application/x-www-form-urlencoded"},
                   std::string(body, n));
}

bool ponHTTPClient::postMultipart(const char* path) {
    char* body = nullptr;
    const uint32_t n = appendFormPart(&body, kBoundary);
    // Built with an explicit length because file content may hold zero bytes. A failed allocation
    // leaves body null and gives an empty text.
    std::string text(body ? body : "", body ? n : 0);
    freeBuffer(&body);
    return perform("POST", path,
                   {"Accept: */*", std::string("Content-Type: multipart/form-data; boundary=") + kBoundary},
                   std::move(text));
}

// Returns the length without the terminator. The fields type = "1" and search = "a b" give
// "type=1&search=a+b", 17 bytes.
uint32_t ponHTTPClient::buildQuery(char* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    std::memset(buffer, 0, size);
    uint32_t at = 0;
    // Appends whole characters only: an escape that does not fit is left out.
    auto put = [&](const char* text, bool encode) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
            char piece[4] = {char(*p)};
            uint32_t n = 1;
            if (encode && *p == ' ')
                piece[0] = '+';
            else if (encode && !isPlain(*p)) {
                std::snprintf(piece, sizeof piece, "%%%02X", *p);
                n = 3;
            }
            // The last byte is kept for the terminator. With size 10 and at 7, a three-byte escape
            // would reach 10 and is refused, while a plain byte still fits.
            if (at + n > size - 1) return false;
            std::memcpy(buffer + at, piece, n);
            at += n;
        }
        return true;
    };
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if ((i > 0 && !put("&", false)) || !put(fields_[i].name, true) || !put("=", false) ||
            !put(fields_[i].value, true))
            break;
    }
    buffer[at] = 0;
    return at;
}

// Gives room for the whole block: 8192 bytes for a value part, whose name and value hold at most
// 255 and 1023 bytes, and 6144 for a file part's headers beside its content. A path that is not a
// regular file counts with size 0.
uint32_t ponHTTPClient::estimateMultipartSize() {
    estimatedSizes_.assign(fields_.size(), 0);
    uint64_t total = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].kind == 1) {
            total += 8192;
        } else if (fields_[i].kind == 2) {
            Sys::Os::FileStat st;
            if (Sys::Os::stat(podoOsPath(fields_[i].value), st) && st.isRegular) estimatedSizes_[i] = st.size;
            total += estimatedSizes_[i] + 6144;
        }
    }
    // Held at the 32-bit limit, since a wrapped total would give a small block for a large form.
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(total);
}

uint32_t ponHTTPClient::appendFormPart(char** buffer, const char* boundary) {
    if (!buffer) return 0;
    // Has to run before the loop, because it also refills estimatedSizes_, which limits how much
    // of each file is copied. Without fields the capacity is 0 and even the closing delimiter is
    // dropped.
    const uint32_t capacity = estimateMultipartSize();
    *buffer = new (std::nothrow) char[std::size_t(capacity) + 1]();
    if (!*buffer) return 0;
    Block b{*buffer, capacity};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const FormField& f = fields_[i];
        if (f.kind != 1 && f.kind != 2) continue;
        b.put("--");
        b.put(boundary);
        b.put("\r\nContent-Disposition: form-data; name=\"");
        b.put(f.name);
        if (f.kind == 1) {
            b.put("\"\r\n\r\n");
            b.put(f.value);
        } else {
            // The file's name alone: the local path would tell the user's name.
            b.put("\"; filename=\"");
            b.put(fileNameOf(f.value));
            b.put("\"\r\nContent-Type: ");
            b.put(mimeTypeOf(f.value));
            b.put("\r\n\r\n");
            Sys::Os::Fd fd = Sys::Os::open(podoOsPath(f.value), Sys::Os::Access::Read, Sys::Os::Create::No);
            // At most the size that was estimated: a file that grows
            // meanwhile (a log) cannot overrun the block.
            const uint64_t size = i < estimatedSizes_.size() ? estimatedSizes_[i] : 0;
            uint64_t at = 0;
            char piece[1024];
            while (fd && at < size) {
                const int64_t got =
                    Sys::Os::readAt(fd.get(), piece, std::min<uint64_t>(sizeof piece, size - at), at);
                // The end of the file or a read error ends the part early, for instance when the
                // file shrank after the estimate; nothing is padded, as the returned length counts
                // only bytes written.
                if (got <= 0) break;
                b.put(piece, std::size_t(got));
                at += uint64_t(got);
            }
        }
        b.put("\r\n");
    }
    b.put("--");
    b.put(boundary);
    b.put("--\r\n");
    return uint32_t(b.used);
}

void ponHTTPClient::freeBuffer(char** buffer) {
    if (!buffer) return;
    delete[] * buffer;
    *buffer = nullptr;
}

const char* ponHTTPClient::mimeTypeOf(const char* path) {
    const char* p = path ? path : "";
    const char* dot = nullptr;
    // The search starts at the second character, so ".profile" has no extension, and the last dot
    // wins, so "x.tar.gz" gives "gz".
    for (const char* q = p[0] ? p + 1 : p; *q; ++q)
        if (*q == '.') dot = q;
    copyCut(mimeType_, sizeof mimeType_, kOctetStream);
    if (!dot) return mimeType_;
    std::string ext(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), lowerAscii);
    const auto& types = mediaTypes();
    const auto it = types.find(ext);
    if (it != types.end()) copyCut(mimeType_, sizeof mimeType_, it->second.c_str());
    return mimeType_;
}

void ponHTTPClient::splitUrl(const char* url, char* scheme, char* host, uint16_t* port, char* path) {
    const std::string u = url ? url : "";
    std::string s = "http";
    std::size_t hostAt = 0;
    const std::size_t colon = u.find(':');
    // Only a colon followed by "/" ends a scheme; in "host:8080/x" it introduces a port and the
    // scheme stays http. min() keeps hostAt inside a text that stops right after the first slash.
    if (colon != std::string::npos && colon + 1 < u.size() && u[colon + 1] == '/') {
        s = u.substr(0, colon);
        hostAt = std::min(colon + 3, u.size());
    }
    const std::size_t slash = u.find('/', hostAt);
    const std::string hostPart =
        u.substr(hostAt, slash == std::string::npos ? std::string::npos : slash - hostAt);
    std::string h = hostPart;
    unsigned long p = s == "https" ? 443 : 80;
    const std::size_t portAt = hostPart.find(':');
    if (portAt != std::string::npos) {
        h = hostPart.substr(0, portAt);
        p = std::strtoul(hostPart.c_str() + portAt + 1, nullptr, 10);
        // A port such as 70000 becomes 0 here; the 16-bit cast below would otherwise turn it into
        // 4464.
        if (p > 65535) p = 0;
    }
    copyCut(scheme, 1024, s.c_str());
    copyCut(host, 1024, h.c_str());
    if (port) *port = uint16_t(p);
    copyCut(path, 1024, slash == std::string::npos ? "" : u.c_str() + slash);
}

uint32_t ponHTTPClient::readResponse(char* buffer, uint32_t size) {
    if (!requestOpen_ || !buffer) {
        store(kPonHttpBadState);
        return 0;
    }
    std::memset(buffer, 0, size);
    const std::size_t n = std::min<std::size_t>(size, pending_.body.size() - readAt_);
    std::memcpy(buffer, pending_.body.data() + readAt_, n);
    readAt_ += n;
    return uint32_t(n);
}

bool ponHTTPClient::readAll(char* headerBuffer, uint32_t headerSize, char* bodyBuffer, uint32_t bodySize,
                            uint32_t* length) {
    if (length) *length = 0;
    if (!requestOpen_ || !headerBuffer || !bodyBuffer || headerSize == 0 || bodySize == 0) {
        store(kPonHttpBadState);
        return false;
    }
    std::memset(bodyBuffer, 0, bodySize);
    uint32_t n = 0;
    char piece[1024];
    for (;;) {
        // With bodySize 2000 and a body of 5000 bytes the rounds take 1024 and 975 bytes, then
        // want is 0: one byte stays free for the terminator and the rest is not copied.
        const uint32_t want = std::min<uint32_t>(sizeof piece, bodySize - 1 - n);
        if (want == 0) break;
        const uint32_t got = readResponse(piece, want);
        if (got == 0) break;
        std::memcpy(bodyBuffer + n, piece, got);
        n += got;
    }
    bodyBuffer[n] = 0;
    if (length) *length = n;
    std::memset(headerBuffer, 0, headerSize);
    const std::size_t h = std::min<std::size_t>(headerSize - 1, pending_.headers.size());
    std::memcpy(headerBuffer, pending_.headers.data(), h);
    return n > 0;
}

// Points into this object and is refilled by a later request, so a caller that needs the text
// longer must copy it.
const char* ponHTTPClient::body() const {
    return responseBody_.data();
}

const char* ponHTTPClient::headers() const {
    return responseHeaders_.data();
}

uint32_t ponHTTPClient::lastError() const {
    return lastErrorCode_;
}
