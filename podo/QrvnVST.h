#pragma once
// The maker's crash-reporting mix-in: fixes the product's identity, finds
// the install folder and the folder of the plug-in's own files, points the
// log at its file there and holds the crash filter while it lives. It is
// also the plug-in's door to the registry.
#include <cstdint>

#include "podo/CrashFilter.h"
#include "podo/IssueReporter.h"
#include "podo/Str.h"
#include "podo/VST.h"

class qrvnVST : private windIssueReporterMantis {
  public:
    qrvnVST();
    ~qrvnVST() override;
    qrvnVST(const qrvnVST&) = delete;
    qrvnVST& operator=(const qrvnVST&) = delete;

    virtual bool registryRead(bool userPart, podoStr& name, podoStr& out);
    virtual bool registryWrite(bool userPart, podoStr& name, podoStr& value);
    virtual bool registryReadUser(podoStr& name, podoStr& out);
    virtual bool registryWriteUser(podoStr& name, podoStr& value);
    virtual podoStr* getInstallPath();
    virtual podoStr* getApplicationPath();
    virtual char getFlag();

    // Where a file kept beside the plug-in is read: the user's folder
    // first, then the install folder. Files are written to the user's.
    podoStr readPathOf(const char* fileName);

    int32_t getTrackerProjectId() const { return trackerProjectId; }
    const podoStr& getTrackerEndpoint() const { return endpoint(); }
    podoStr& getLogFilePath() { return logFilePath; }

  protected:
    int32_t trackerProjectId = 0;  // no setting: the upload stays off
    podoStr moduleName;
    uint32_t productVersion;
    podoStr productName;
    podoStr installPath;
    podoStr applicationPath;
    podoStr logFilePath;
    char flag = 0;

  private:
    podoStr makerName;
};

// The multi-effect's framework class: the plug-in base first, the mix-in
// after it.
class qrvnVSTEffectAutomated : public podoVSTEffectAutomated, public qrvnVST {
  public:
    qrvnVSTEffectAutomated(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams,
                           const podoVSTIdentity& identity = podoVSTIdentity());
};
