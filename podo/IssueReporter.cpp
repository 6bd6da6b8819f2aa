/*
 * Turns a caught exception into a summary and a description and posts them, with a log file, to a
 * tracker's web pages. reportException() prepares the log and the IssueRecord, and submit() lets
 * findIssue() choose between createIssue() and attachFile(); those three reach the network through
 * post(). Each post() makes its own client, so cookies_ is what ties the requests of one report
 * together; submit() makes it before the first request and drops it after the last.
 */
#include "podo/IssueReporter.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "podo/File.h"
#include "podo/HTTPClient.h"
#include "podo/Registry.h"
#include "podo/Time.h"
#include "sys/os/File.h"

namespace {

constexpr const char* kAgent = "ponHTTPClient";
constexpr const char* kIssueLink = "<a href=\"view.php?id=";
constexpr const char* kPrivateMark = "images/protected.gif";

struct Search {
    const char* text;
};

// The argument travels as void*, so post() must be given the type that the fill function casts to:
// Search here, IssueRecord for fillCreate, Attach for fillAttach.
void fillSearch(ponHTTPClient& c, void* data) {
    c.addNumberField("type", 1);
    c.addField("search", static_cast<Search*>(data)->text, false);
}

void fillNothing(ponHTTPClient&, void*) {}

void fillCreate(ponHTTPClient& c, void* data) {
    IssueRecord& i = *static_cast<IssueRecord*>(data);
    c.addNumberField("project_id", uint32_t(i.projectId));
    c.addField("summary", i.summary.c_str(), false);
    c.addField("description", i.description.c_str(), false);
    c.addField("additional_info", i.additionalInfo.c_str(), false);
    c.addNumberField("reproducibility", uint32_t(i.reproducibility));
    c.addNumberField("severity", uint32_t(i.severity));
    c.addNumberField("view_state", uint32_t(i.viewState));
    // Only the path is stored now; the client opens the file when it builds the body, so the file
    // must stay in place until post() returns.
    c.addField("file", i.filePath.c_str(), true);
}

struct Attach {
    int32_t id;
    IssueRecord* issue;
};

void fillAttach(ponHTTPClient& c, void* data) {
    Attach& a = *static_cast<Attach*>(data);
    c.addNumberField("bug_id", uint32_t(a.id));
    c.addNumberField("max_file_size", 5000000);
    c.addField("file", a.issue->filePath.c_str(), true);
}

// The leading digits as an issue id; 0 when there are none or too many.
int32_t leadingNumber(const char* s) {
    // 64 bits let the limit be checked after each digit without overflow: 2147483647 is accepted,
    // 2147483648 gives 0. Reading stops at the first other character, so 1234 followed by a quote
    // gives 1234.
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > 0x7FFFFFFF) return 0;
    }
    return int32_t(v);
}

}  // namespace

void windIssueReporter::setEndpoint(podoStr& text) {
    trackerEndpoint.assign(text);
}

bool windIssueReporterMantis::post(const char* page, int32_t method, void (*fill)(ponHTTPClient&, void*),
                                   void* data, std::string* body) {
    if (trackerEndpoint.length() == 0) return false;  // no tracker: nothing is ever sent
    ponHTTPClient client;
    client.setCookieJar(cookies_.get());
    fill(client, data);
    const std::string url = std::string(trackerEndpoint.c_str()) + page;
    if (!client.request(url.c_str(), method, kAgent)) return false;
    // Copied, because the client and its buffer are gone when this method returns.
    if (body) *body = client.body();
    return true;
}

// The first request leaves the search with the tracker and the second, which has no fields,
// fetches the list; the shared cookies link the two. A failed request or a page without an issue
// link gives 0, and submit() then creates an issue.
int32_t windIssueReporterMantis::findIssue(IssueRecord& issue) {
    int32_t id = 0;
    Search search{issue.summary.c_str()};
    if (post("/view_all_set.php", kPonHttpPostForm, fillSearch, &search, nullptr)) {
        std::string page;
        if (post("/view_all_bug_page.php", kPonHttpPostForm, fillNothing, nullptr, &page) && !page.empty()) {
            const std::size_t link = page.find(kIssueLink);
            if (link != std::string::npos) {
                if (page.find(kPrivateMark, link) != std::string::npos)
                    id = leadingNumber(page.c_str() + link + std::strlen(kIssueLink));
                else
                    id = -1;
            }
        }
    }
    // The tracker's list filter goes back to no search, whatever happened.
    Search reset{""};
    post("/view_all_set.php", kPonHttpPostForm, fillSearch, &reset, nullptr);
    return id;
}

bool windIssueReporterMantis::createIssue(IssueRecord& issue) {
    std::string body;
    return post("/bug_report.php", kPonHttpPostMultipart, fillCreate, &issue, &body) && !body.empty();
}

bool windIssueReporterMantis::attachFile(int32_t id, IssueRecord& issue) {
    Attach a{id, &issue};
    std::string body;
    return post("/bug_file_add.php", kPonHttpPostMultipart, fillAttach, &a, &body) && !body.empty();
}

bool windIssueReporterMantis::submit(IssueRecord& issue) {
    cookies_ = std::make_unique<Sys::Http::CookieJar>();
    // An id of -1 takes neither branch below: nothing is uploaded and the result is true, so
    // reportException() deletes a moved log in that case too.
    const int32_t id = findIssue(issue);
    bool ok = true;
    if (id == 0)
        ok = createIssue(issue);
    else if (id > 0)
        ok = attachFile(id, issue);
    cookies_.reset();
    return ok;
}

bool windIssueReporterMantis::reportException(int32_t projectId, uint32_t version, const ExceptionInfo& info,
                                              podoStr& logFilePath, bool moveLog) {
    if (projectId <= 0 || trackerEndpoint.length() == 0) return false;
    podoStr file;
    file.assign(logFilePath, 1024);
    if (moveLog) {
        podoTime now;
        now.clear();
        now.setNow();
        podoStr name;
        name.format("[%d]%04d-%02d-%02d_%02d.%02d.%02d.%03d", projectId, now.year, now.month, now.day,
                    now.hour, now.minute, now.second, now.millisecond);
        file.replacePathParts(nullptr, nullptr, &name, nullptr);
        // A log that cannot be moved is not sent: the next log lines would
        // run into the file being posted.
        if (!podoReplaceFile(logFilePath, file)) return false;
    }
    IssueRecord issue;
    issue.projectId = projectId;
    issue.filePath.assign(file);
    podoStr path(info.modulePath), name, extension;
    path.splitPath(nullptr, nullptr, &name, &extension);
    name.append(extension);
    // findIssue() searches for this text, so it holds only what is the same each time one version
    // fails in one place; the fault address goes into the description. Section 1, offset 0x2A10
    // and code 11 end it with "<0001:00002A10> 0000000B".
    issue.summary.format("[!] %s v%s <%04X:%08X> %08X", name.c_str(), formatVersion(version), info.section,
                         info.offset, info.code);
    issue.description.format("exception: %s (%08llX)", info.name ? info.name : "",
                             static_cast<unsigned long long>(info.faultAddress));
    const bool ok = submit(issue);
    // After a failed report the moved log stays under its new name; a log that was not moved is
    // never deleted here.
    if (ok && moveLog) Sys::Os::removeFile(podoOsPath(file.c_str()));
    return ok;
}
