// The HTTP module's body: requests over libcurl, served to sys/http's
// callers through the table of Api.h.
#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "sys/http/Http.h"
#include "sys/http/module/Api.h"

namespace Sys::Http::module {

namespace {

// Both jarNew and perform call this, since either may be the module's first use; call_once makes a
// second thread wait until libcurl is ready.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// text is the response's own string, so what arrived before a failure stays in the response.
struct Sink {
    std::string* text;
    std::size_t limit;
    bool cut = false;
};

// With a limit of 10 and 8 bytes held, room is 2: a chunk of 5 adds 2 bytes, sets cut and ends the
// transfer. A body of exactly the limit is not cut.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    Sink& s = *static_cast<Sink*>(user);
    const std::size_t n = size * count;
    const std::size_t room = s.limit > s.text->size() ? s.limit - s.text->size() : 0;
    if (n > room) {
        s.text->append(data, room);
        s.cut = true;
        return 0;  // stops the transfer: what is beyond is not read
    }
    s.text->append(data, n);
    return n;
}

// Must return the full n even when it keeps less, because libcurl takes any other count as a write
// error.
std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* user) {
    Sink& s = *static_cast<Sink*>(user);
    const std::size_t n = size * count;
    const std::size_t room = s.limit > s.text->size() ? s.limit - s.text->size() : 0;
    s.text->append(data, n < room ? n : room);
    return n;  // long headers are cut, never a reason to fail
}

// No lock callbacks are set, so requests that use the same jar must run one after another. A null
// result leaves the jar without a handle, and perform then runs without it.
void* jarNew() {
    globalInit();
    CURLSH* share = curl_share_init();
    if (share) curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    return share;
}

void jarDelete(void* share) {
    if (share) curl_share_cleanup(static_cast<CURLSH*>(share));
}

// True means that a response arrived, whatever its status: a 404 or a redirect also returns true,
// and the caller must look at response.status.
bool perform(const Request& request, Response& response, std::string& error) {
    globalInit();
    response = Response{};
    error.clear();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        error = "out of memory";
        response.errorCode = int(CURLE_OUT_OF_MEMORY);
        return false;
    }
    CURL* c = curl.get();
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(c, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM in the host's process
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // This watches the pace, not the total time: a long transfer that keeps moving is not stopped.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request.readTimeoutSeconds);
    if (!request.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());
    if (!request.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, request.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
    }
    if (request.cookies && request.cookies->handle()) {
        curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
        curl_easy_setopt(c, CURLOPT_SHARE, request.cookies->handle());
    }
    curl_slist* headers = nullptr;
    for (const std::string& h : request.headers) headers = curl_slist_append(headers, h.c_str());
    // A name with nothing after the colon removes that header, so a large POST does not wait for a
    // 100 Continue.
    headers = curl_slist_append(headers, "Expect:");
    // libcurl keeps the pointer to the list, not a copy, so the list has to live until the
    // transfer is over.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // The explicit size lets the body hold zero bytes. POSTFIELDS is not copied either:
        // request.body must stay unchanged during the call.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    } else if (request.method != "GET") {
        error = "unsupported method";
        response.errorCode = int(CURLE_UNSUPPORTED_PROTOCOL);
        return false;
    }
    Sink body{&response.body, request.maxBody};
    Sink head{&response.headers, request.maxHeaders};
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &head);
    const CURLcode rc = curl_easy_perform(c);
    response.bodyCut = body.cut;
    // Read even after a failure: a transfer that breaks off midway can return false with a status
    // set.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    // Stopping in collect makes libcurl report a write error; with cut set that is the expected
    // end of a long body, not a failure.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && body.cut)) {
        error = message[0] ? message : curl_easy_strerror(rc);
        response.errorCode = int(rc);
        return false;
    }
    return true;
}

// The values follow the order of Api's fields; the caller's side compares the size before it uses
// the pointers.
const Api api = {sizeof(Api), jarNew, jarDelete, perform};

}  // namespace

}  // namespace Sys::Http::module

// The unmangled, visible name is what dlsym looks up, so it has to match kEntry.
extern "C" __attribute__((visibility("default"))) const Sys::Http::module::Api* mvhttp_api() {
    return &Sys::Http::module::api;
}
