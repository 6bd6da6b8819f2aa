#pragma once
// Files an exception report on the maker's issue tracker through its web
// pages: looks for an issue with the crash's summary, then creates one with
// the log attached or attaches the log to the private issue it found. Off
// unless a caller gives a project id above 0 and an endpoint: the crash
// filter never calls it (a signal handler can make no requests).
#include <cstdint>
#include <memory>

#include "podo/CrashFilter.h"
#include "podo/Str.h"
#include "sys/http/Http.h"

struct IssueRecord {
    int32_t projectId = 0;
    podoStr summary;
    podoStr description;
    podoStr additionalInfo;
    int32_t reproducibility = 70;  // not tried
    int32_t severity = 70;         // crash
    int32_t viewState = 50;        // private
    podoStr filePath;
};

class windIssueReporter {
  public:
    virtual ~windIssueReporter() = default;
    // Host and folder of the tracker's pages, without a trailing "/";
    // "https://" in front asks for a secure connection.
    virtual void setEndpoint(podoStr& text);
    const podoStr& endpoint() const { return trackerEndpoint; }

  protected:
    podoStr trackerEndpoint;
};

class windIssueReporterMantis : public windIssueReporter {
  public:
    virtual bool submit(IssueRecord& issue);
    // Moves the log aside under a time-stamped name when moveLog is true and
    // deletes it only after the tracker took it.
    virtual bool reportException(int32_t projectId, uint32_t version, const ExceptionInfo& info,
                                 podoStr& logFilePath, bool moveLog);
    // Above 0 the private issue to extend, 0 none found, -1 found but not
    // private (nothing to send).
    virtual int32_t findIssue(IssueRecord& issue);
    virtual bool createIssue(IssueRecord& issue);
    virtual bool attachFile(int32_t id, IssueRecord& issue);

  private:
    bool post(const char* page, int32_t method, void (*fill)(class ponHTTPClient&, void*), void* data,
              std::string* body);
    // Cookies of one report, shared by its requests.
    std::unique_ptr<Sys::Http::CookieJar> cookies_;
};
