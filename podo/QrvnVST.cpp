/*
 * Sets up what a plug-in instance needs around it: names and version, the install and application
 * folders, the log file and the crash handler. The constructor's order matters, as later steps
 * read what earlier ones stored: the names key the registry lookup, and the application folder
 * holds the log whose path goes to the crash handler. A count shared by the instances, guarded by
 * a mutex, decides when the log is closed. Registry calls pass through with the maker and product
 * names filled in.
 */
#include "podo/QrvnVST.h"

#include <mutex>
#include <string>

#include "podo/File.h"
#include "podo/Log.h"
#include "podo/Registry.h"
#include "sys/os/File.h"
#include "sys/os/Module.h"
#include "sys/os/System.h"

namespace {

constexpr const char* kMaker = "Quorvin";
constexpr const char* kProduct = "Tambrel";
constexpr uint32_t kVersion = 0x01040000;

// Live mix-ins: the log keeps its file while one lives.
std::mutex g_instancesLock;
int g_instances = 0;

// Asks which loaded module contains this very function, so the answer is the binary this code is
// linked into, not the host program. The slash is kept: "/fx/a.so" gives "/fx/".
void ownFolder(podoStr& out) {
    std::string path;
    void* base = nullptr;
    if (Sys::Os::moduleOfAddress(reinterpret_cast<const void*>(&ownFolder), path, base)) {
        const std::size_t slash = path.find_last_of('/');
        out.assign(slash == std::string::npos ? "./" : path.substr(0, slash + 1).c_str(), 0);
    } else {
        out.assign("./", 0);
    }
}

bool exists(const char* path) {
    Sys::Os::FileStat st;
    return Sys::Os::stat(podoOsPath(path), st);
}

}  // namespace

qrvnVST::qrvnVST() : productVersion(kVersion), flag('L') {
    trackerProjectId = 0;
    moduleName.assign(kProduct, 0);
    productName.assign(kProduct, 0);
    makerName.assign(kMaker, 0);
    // No tracker is configured in this build.
    podoStr none;
    setEndpoint(none);

    podoStr pathName("Path"), value;
    // Reads the machine's part. registryRead uses makerName and productName, so both must be set
    // by now.
    if (!registryRead(false, pathName, value)) {
        podoLog(2, true, "VST:%s:%s:Install path information not found.", kMaker, kProduct);
        ownFolder(value);
    }
    installPath.assign(value);
    // readPathOf joins file names straight onto this path, so it has to end in a separator.
    installPath.addTrailingSeparator(0);
    applicationPath.assign((Sys::Os::userDataFolder() + "/" + kMaker + "/" + kProduct + "/").c_str(), 0);
    podoMakeDirectory(applicationPath);
    podoLog(1, false, "VST:%s:%s:Path(Appl): %s", kMaker, kProduct, installPath.c_str());

    logFilePath.assign(applicationPath);
    logFilePath.append(productName);
    logFilePath.append(".log");
    {
        // The count and the log file change under one lock; otherwise the last mix-in to go could
        // close the log just after a new one had set it.
        std::lock_guard<std::mutex> lock(g_instancesLock);
        ++g_instances;
        podoLogSetFile(logFilePath.c_str());
    }
    const std::string logPath = podoOsPath(logFilePath.c_str());
    windExceptionHandler::acquire(
        podoCrashIdentity{kProduct, formatVersion(productVersion), logPath.c_str()});
}

qrvnVST::~qrvnVST() {
    windExceptionHandler::release();
    std::lock_guard<std::mutex> lock(g_instancesLock);
    if (--g_instances == 0) podoLogClose();
}

bool qrvnVST::registryRead(bool userPart, podoStr& name, podoStr& out) {
    return podoRegistryRead(&makerName, &productName, userPart, name, out);
}

bool qrvnVST::registryWrite(bool userPart, podoStr& name, podoStr& value) {
    return podoRegistryWrite(&makerName, &productName, userPart, name, value);
}

bool qrvnVST::registryReadUser(podoStr& name, podoStr& out) {
    return registryRead(true, name, out);
}

bool qrvnVST::registryWriteUser(podoStr& name, podoStr& value) {
    return registryWrite(true, name, value);
}

podoStr* qrvnVST::getInstallPath() {
    return &installPath;
}

podoStr* qrvnVST::getApplicationPath() {
    return &applicationPath;
}

char qrvnVST::getFlag() {
    return flag;
}

podoStr qrvnVST::readPathOf(const char* fileName) {
    podoStr path(applicationPath);
    path.append(fileName);
    if (exists(path.c_str())) return path;
    podoStr installed(installPath);
    installed.append(fileName);
    return installed;
}

qrvnVSTEffectAutomated::qrvnVSTEffectAutomated(audioMasterCallback audioMaster, int32_t numPrograms,
                                               int32_t numParams, const podoVSTIdentity& identity)
    : podoVSTEffectAutomated(audioMaster, numPrograms, numParams, identity), qrvnVST() {}
