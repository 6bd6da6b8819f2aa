/*
 * Runs a synthesizer as a VST 2 instrument: its life from creation to release, the tables and
 * libraries its instances share, and the program record with its saves and restores. The first
 * instance to find the shared state missing builds it under one lock, and the last one out frees
 * it. Edits go into the record under the instance's own lock, and applyParameter carries the
 * record's values to the engine. Hosts read a published copy of the record; a restored one is
 * built aside and handed to the next audio block, or applied on the caller's thread if no block
 * comes.
 */
#include "velisa/engine/Velisa.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>

#include "podo/Dialogs.h"
#include "podo/File.h"
#include "podo/Log.h"
#include "podo/Presenter.h"
#include "podo/Registry.h"
#include "podo/Str.h"
#include "podo/fx/CIFXPool.h"
#include "podo/fx/CIFXTables.h"
#include "sys/os/File.h"
#include "sys/os/Module.h"
#include "sys/os/System.h"
#include "sys/vstsdk/AEffGUIEditor.h"
#include "velisa/engine/VelisaTables.h"
#include "velisa/files/VelisaAssign.h"
#include "velisa/files/VelisaFileIo.h"
#include "velisa/files/VelisaPatches.h"
#include "velisa/fx/SystemEffect.h"

using namespace VelisaProgram;

namespace {

constexpr const char* kProduct = "Velisa";
constexpr const char* kMaker = "Quorvin";
constexpr const char* kTitle = "Quorvin Velisa";

// What an instance starts from: initialize() copies this program into the instance's own record,
// and clearPartPatch() and resetProgramData() take their values from it later.
struct Shared {
    uint8_t defaultProgram[kSize];
};

// Hosts may create instances on two threads: the shared state is built and
// freed under this lock.
std::mutex& sharedLock() {
    static std::mutex m;
    return m;
}
// Null until an instance has built the shared state to the end, and null again once the last
// instance is gone. The two counters below change under sharedLock().
std::unique_ptr<Shared> g_shared;
int g_instances = 0;
int g_builds = 0;
// A constructor has no return value: it raises this flag when it gives up, and create() reads it
// right after.
bool g_constructionFailed = false;
VelisaConfig g_config;
// Read on the audio thread while the editor or a file read changes them:
// relaxed atomic entries.
std::atomic<int32_t> g_automation[kVelisaAutomationSlots];
// The way back from a parameter to its slot, held as slot + 1 with 0 for none, so a slot number
// plus one has to fit in a byte.
std::atomic<uint8_t> g_reverse[kStored + 4];

// Packs four letters with the first in the highest byte, so "anof" becomes 0x616E6F66. The array
// of five counts the terminator, which makes the compiler refuse a literal of another length, and
// the step through uint8_t keeps a negative char from spreading its sign.
constexpr int32_t cc(const char (&s)[5]) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
                                static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 |
                                static_cast<uint32_t>(static_cast<uint8_t>(s[3])));
}

// Cuts the text to n - 1 characters and ends it itself, because strncpy writes no terminator when
// the source fills the space. A null source gives an empty text; n has to be at least 1.
void copyText(char* dst, const char* src, int n) {
    std::strncpy(dst, src ? src : "", static_cast<std::size_t>(n - 1));
    dst[n - 1] = 0;
}

// What the last library load found missing, with the folders it looked in; empty: nothing.
char g_libraryProblem[700] = {};

}  // namespace

// One count for the whole process, so a value above 0 may come from the voices of another
// instance.
std::atomic<int> Velisa::voiceCount{0};

namespace VelisaShared {
// A slot holds a parameter index plus one, and 0 means unassigned; a slot out of range answers
// like an unassigned one.
int32_t automationSlot(int slot) {
    return slot >= 0 && slot < kVelisaAutomationSlots ? g_automation[slot].load(std::memory_order_relaxed)
                                                      : 0;
}
// Gives a slot another parameter and keeps g_reverse in step. The old reverse entry is wiped only
// while it still names this slot: if slot 0 and then slot 1 take parameter 5, its entry says 2,
// and clearing slot 0 must leave that alone. An index outside the table is stored as 0.
void setAutomationSlot(int slot, int32_t indexPlusOne) {
    if (slot < 0 || slot >= kVelisaAutomationSlots) return;
    const int32_t old = g_automation[slot].load(std::memory_order_relaxed);
    if (old > 0 && old <= kStored + 4 && g_reverse[old - 1].load(std::memory_order_relaxed) == slot + 1)
        g_reverse[old - 1].store(0, std::memory_order_relaxed);
    if (indexPlusOne < 0 || indexPlusOne > kStored + 4) indexPlusOne = 0;
    g_automation[slot].store(indexPlusOne, std::memory_order_relaxed);
    if (indexPlusOne > 0)
        g_reverse[indexPlusOne - 1].store(static_cast<uint8_t>(slot + 1), std::memory_order_relaxed);
}
// Both directions are wiped together, since an entry left in one would name a pairing the other no
// longer has.
void clearAutomation() {
    for (auto& a : g_automation) a.store(0, std::memory_order_relaxed);
    for (auto& r : g_reverse) r.store(0, std::memory_order_relaxed);
}
// Answers slot + 1, so a caller tests for 0 first and then takes one off.
int reverseSlot(int index) {
    return index >= 0 && index < kStored + 4 ? g_reverse[index].load(std::memory_order_relaxed) : 0;
}
VelisaConfig& config() {
    return g_config;
}
// Null before the shared state is built; afterwards the pointer lasts as long as some instance
// keeps that state alive.
const uint8_t* defaultProgram() {
    return g_shared ? g_shared->defaultProgram : nullptr;
}
int instanceCount() {
    std::lock_guard<std::mutex> g(sharedLock());
    return g_instances;
}
int buildCount() {
    std::lock_guard<std::mutex> g(sharedLock());
    return g_builds;
}
bool live() {
    std::lock_guard<std::mutex> g(sharedLock());
    return g_shared != nullptr;
}
}  // namespace VelisaShared

// The constructor may stop half way without throwing, so a failed object is deleted here, and its
// destructor takes the instance count back. The caller then gets null, as it does when memory runs
// out.
AudioEffect* Velisa::create(audioMasterCallback audioMaster) {
    g_constructionFailed = false;
    Velisa* v = new (std::nothrow) Velisa(audioMaster);
    if (v && (g_constructionFailed || !v->constructed_)) {
        delete v;
        return nullptr;
    }
    return v;
}

// Counts the instance, makes its lock, describes the plug-in to the host, then finds the folders,
// builds the engine and loads the first patch. Each early return raises g_constructionFailed and
// comes before constructed_ is set, which keeps the destructor from writing the settings files.
Velisa::Velisa(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, 1, kVelisaAutomationSlots) {
    // -1 means that no effect type is waiting; restockEffects() passes such entries over, while 0
    // would count as a request.
    for (auto& part : pendingType_)
        for (auto& t : part) t.store(-1);
    openLogFile(kProduct, false, nullptr);
    int count;
    {
        // Counted before the first early return, because the destructor takes one off whether or
        // not construction succeeded.
        std::lock_guard<std::mutex> g(sharedLock());
        count = ++g_instances;
    }
    logMessage(6, "instance #%d", count);
    logMessage(6, "{Velisa");

    lock_ = new (std::nothrow) podoSyncCritical();
    if (!lock_) {
        showError("creator", "critical section");
        g_constructionFailed = true;
        return;
    }
    if (!audioMaster) {
        showError("creator", "audioMaster");
        g_constructionFailed = true;
        return;
    }
    curProgram = 0;
    setNumInputs(0);
    // Two stereo pairs: getOutputProperties() names outputs 0 and 1 main, 2 and 3 sub.
    setNumOutputs(4);
    canProcessReplacing();
    programsAreChunks();
    isSynth();
    setUniqueID(vst2::fourCC('Q', 'V', 'C', 'R'));
    // Hosts show the record's version: the same number the vendor version gives.
    setVersion(getVendorVersion());

    readInstallPath();
    // The paths and host details are logged when the count rises from 0 to 1, so further instances
    // do not repeat them.
    if (count == 1) {
        logMessage(3, "Version %s (%s)", "1.0.3", VELISA_SOURCE_DATE);
        logMessage(3, "App.Path: %s", appPath_);
        logMessage(3, "Usr.Path: %s", userPath_);
        char vendor[65] = {}, product[65] = {};
        getHostVendorString(vendor);
        getHostProductString(product);
        if (vendor[0] || product[0])
            logMessage(3, "Host: %s %s (%d)", vendor, product, static_cast<int>(getHostVendorVersion()));
        logMessage(6, "Bank size: %d / Prgm size: %d", kSize, kSize);
        logMessage(6, "nbParams: %d(%d) / nbChanParams: %d", kStored, kStored + 3, kPartParams);
    }
    if (!initialize(count)) {
        g_constructionFailed = true;
        return;
    }
    // The editor object comes with the editor's own layer.
    for (int p = 0; p < kParts; ++p) resetPartControllers(p);
    // curProgram is already 0, so nothing is stored back from the engine; the call sends the
    // default program, which initialize() copied in, to the engine.
    setProgram(0);
    {
        // The preset is one number, category * 1000 + patch: "50012" means category 50, patch 12.
        // The machine's entry is read first and the user's second, so the user's wins. A missing,
        // empty or out of range entry keeps what stood before, at first 50 and 0.
        int number = 50, patch = 0;
        for (bool user : {false, true}) {
            char text[64] = {};
            if (!readRegistryString(user, "Initial Preset", kProduct, kMaker, text, sizeof text - 1) ||
                !text[0])
                continue;
            const long n = std::strtol(text, nullptr, 10);
            // Past this test n / 1000 lies below kVelisaMaxCategories, which the categoryIndex
            // lookup further down depends on.
            if (n < 0 || n >= 1000L * kVelisaMaxCategories) continue;
            number = static_cast<int>(n / 1000);
            patch = static_cast<int>(n % 1000);
            logMessage(3, "%s.Initial Preset: %03d/%03d", user ? "User" : "Com", number, patch);
        }
        std::unique_lock<std::mutex> g(sharedLock());
        // categoryIndex turns a category number into a place in the list. A negative place becomes
        // huge as size_t and fails the bounds test, and the number is compared again so that an
        // entry pointing at another category loads nothing.
        const int index = velisaPatches().categoryIndex[number];
        if (static_cast<std::size_t>(index) < velisaPatches().categories.size() &&
            velisaPatches().categories[static_cast<std::size_t>(index)].number == number)
            loadPatch(0, index, patch);
    }
    {
        // Gives readers of the published copy the program with its first patch, before an audio
        // block has run.
        podoSyncCriticalFunc guard(lock_);
        publishProgram();
    }
    constructed_ = true;
    g_constructionFailed = false;
    logMessage(6, "}Velisa");
}

// Saves first, then frees. Settings, patch colours and automation are written while the libraries
// are still loaded, and by an instance that was built to the end; the shared state goes with the
// last instance.
Velisa::~Velisa() {
    resumed_ = false;
    if (constructed_) {
        const int32_t r = writeVelisaConfig(configPath_, g_config);
        if (r != kPodoFileOk) showError("Velisa.con", podoFileErrorText(r));
        const VelisaErrorSink error = [this](const char* text, const char* detail) {
            showError(text, detail);
        };
        // This lock ends with the enclosing block. sharedLock() is a plain std::mutex, and holding
        // it into the next block would lock it twice on one thread.
        std::lock_guard<std::mutex> g(sharedLock());
        velisaPatches().savePatchColors(userPath_, error);
        if (saveAutomationFile() != kPodoFileOk)
            showError("Velisa.atm", podoFileErrorText(kPodoFileNoAccess));
    }
    {
        std::lock_guard<std::mutex> g(sharedLock());
        // The count falls for failed instances too. At 0 the default program and the libraries are
        // released, so the next instance finds g_shared null and loads them afresh.
        if (--g_instances <= 0) {
            g_instances = 0;
            g_shared.reset();
            velisaLibrary().freeSampleLibrary();
            velisaLibrary().freeWavetableLibrary();
            velisaPatches().freePatchLibrary();
        }
    }
    // The effects go before the pool that the insert effects were made through, and the lock goes
    // last.
    chorus_.reset();
    reverb_.reset();
    for (auto& part : insert_)
        for (auto& fx : part) fx.reset();
    pool_.reset();
    delete lock_;
    lock_ = nullptr;
    closeLogFile();
}

// Fills three folder names that end in a slash: the library's, from the registry or else from
// where this module was loaded; the user's data folder; and the user's settings folder.
void Velisa::readInstallPath() {
    char path[261] = {};
    if (!readRegistryString(false, "Path", kProduct, kMaker, path, 260) || !path[0]) {
        // The machine's part is read-only here: the plug-in's own folder
        // stands in, and nothing is written back.
        logMessage(5, "Install path information not found.");
        std::string so;
        void* base = nullptr;
        // Made anew rather than assigned over: GCC 12 at -O3 reports the
        // assignment's copy as overlapping.
        std::string folder(".");
        // The address of one of the module's own functions leads to the file it was loaded from.
        // If that fails, or the path has no slash, the folder stays ".".
        if (Sys::Os::moduleOfAddress(reinterpret_cast<const void*>(&VelisaShared::config), so, base)) {
            const auto slash = so.find_last_of('/');
            if (slash != std::string::npos) folder = so.substr(0, slash);
        }
        copyText(path, folder.c_str(), 259);
    }
    // Trailing slashes of either kind are stripped and one is put back, so "/opt/x//" gives
    // "/opt/x/" and file names can be appended directly.
    std::size_t n = std::strlen(path);
    while (n > 1 && (path[n - 1] == '/' || path[n - 1] == '\\')) path[--n] = 0;
    std::snprintf(appPath_, sizeof appPath_, "%s/", path);
    const std::string user = Sys::Os::userDataFolder() + "/" + kMaker + "/" + kProduct + "/";
    copyText(userPath_, user.c_str(), sizeof userPath_);
    const std::string config = Sys::Os::userConfigFolder() + "/" + kMaker + "/" + kProduct + "/";
    copyText(configPath_, config.c_str(), sizeof configPath_);
}

// Called from initialize() after the loaders, with sharedLock() held. The text is emptied first,
// so an old complaint does not outlive a load that found the library.
void Velisa::reportMissingLibrary() {
    // A plug-in copied without its library plays nothing: say where it looked.
    g_libraryProblem[0] = 0;
    std::string missing;
    // Joins the missing kinds with commas: no samples and no patches give "*.smp, *.pth".
    auto add = [&](bool none, const char* kind) {
        if (none) missing += std::string(missing.empty() ? "" : ", ") + kind;
    };
    add(velisaLibrary().sampleBanks.empty(), "*.smp");
    add(velisaLibrary().wavetableBanks.empty(), "*.wvt");
    add(velisaPatches().patchCategoryCount == 0, "*.pth");
    if (missing.empty()) return;
    // Logged, and kept for the editor's status line: a message box here
    // would stand in the way of every editor opened before it is answered.
    std::snprintf(g_libraryProblem, sizeof g_libraryProblem, "Library not found. - No %s in %s or %s",
                  missing.c_str(), appPath_, userPath_);
    logMessage(5, "%s", g_libraryProblem);
    // The debugger output is silent on this system: the line also goes to the
    // log file in the user folder, once a process for the places named, as a
    // host's scan makes and closes many instances.
    static std::mutex toldLock;
    static std::set<std::string> told;
    {
        std::lock_guard<std::mutex> g(toldLock);
        // insert() answers false in second for a text already told. The text holds the kinds and
        // the folders, so a different gap still gets its line.
        if (!told.insert(g_libraryProblem).second) return;
    }
    podoStr folder(userPath_);
    podoMakeDirectory(folder);
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // The time stamp, the tag and the line end take 31 characters, which fits in the 48 added
    // here.
    char line[sizeof g_libraryProblem + 48];
    const int n =
        std::snprintf(line, sizeof line, "[%04d/%02d/%02d %02d:%02d:%02d] <ERROR> %s\n", t.tm_year + 1900,
                      t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, g_libraryProblem);
    Sys::Os::Fd fd = Sys::Os::open(std::string(userPath_) + kProduct + ".log", Sys::Os::Access::Write,
                                   Sys::Os::Create::IfMissing);
    std::uint64_t size = 0;
    // The file is opened without emptying it, so the position is moved to its end first. snprintf
    // returns the length it wanted, which can exceed the buffer, hence the min.
    if (fd && n > 0 && Sys::Os::fileSize(fd.get(), size) && Sys::Os::seek(fd.get(), size))
        Sys::Os::writeAll(fd.get(), line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
}

// Empty once no shared state exists, so the complaint about a library already released is not
// shown.
const char* Velisa::libraryProblem() {
    std::lock_guard<std::mutex> g(sharedLock());
    return g_shared ? g_libraryProblem : "";
}

void Velisa::moveSettingsFile(const char* name) {
    // Settings were kept with the data before: a file found only there is
    // moved, so that what a user set is read from the new place.
    const std::string from = std::string(userPath_) + name, to = std::string(configPath_) + name;
    Sys::Os::FileStat st;
    // A file already in the new place wins, and the old one is left where it is.
    if (Sys::Os::stat(to, st) || !Sys::Os::stat(from, st)) return;
    std::vector<uint8_t> bytes;
    // The new file is written before the old one is removed, so a failure leaves the settings
    // where they were.
    if (!VelisaIo::readWhole(from, bytes) || !VelisaIo::writeReplacing(to, bytes)) {
        logMessage(5, "%s could not be moved to %s", from.c_str(), configPath_);
        return;
    }
    std::remove(from.c_str());
    logMessage(3, "%s moved to %s", from.c_str(), configPath_);
}

// Prepares the instance in stages: engine images and voices, then the shared tables and libraries,
// then its copy of the default program, and last the effects. A false answer makes the constructor
// give up.
bool Velisa::initialize(int /*count*/) {
    program_[kMarker] = kThisMarker;
    engineRate_ = 44100.0f;
    tempo_ = 120.0;
    beatPosition_ = 0.0;
    hostPlaying_ = false;
    seconds_ = 0.0;
    target_.reset(new (std::nothrow) VelisaEngineImage());
    current_.reset(new (std::nothrow) VelisaEngineImage());
    if (!target_ || !current_) return false;
    for (int p = 0; p < kParts; ++p) {
        target_->part[p].melody.oscKeyFollow[0] = target_->part[p].melody.oscKeyFollow[1] = true;
        current_->part[p].melody.oscKeyFollow[0] = current_->part[p].melody.oscKeyFollow[1] = true;
    }
    bulkApply_ = false;
    voices_.reset(new (std::nothrow) VelisaVoiceEngine());
    if (!voices_) return false;
    for (int p = 0; p < kParts; ++p) allNotesOff(p);
    events_ = nullptr;
    resumed_ = false;

    // The process's tables, once, before this instance can render.
    VelisaTables::ready();
    {
        // Built by whichever instance finds it missing, so that a second
        // instance made on another thread never sees half of it.
        std::lock_guard<std::mutex> g(sharedLock());
        if (!g_shared) {
            // Built in a local pointer and moved to g_shared near the end, so a return on the way
            // leaves g_shared null and the next instance starts the build again.
            std::unique_ptr<Shared> s(new (std::nothrow) Shared());
            if (!s) return false;
            // Defaults first, then an old file is moved to the settings folder, then the read.
            // kPodoFileNoAccess leaves the defaults standing and start-up goes on; another error
            // stops construction.
            resetVelisaConfig(g_config);
            moveSettingsFile("Velisa.con");
            const int32_t r = readVelisaConfig(configPath_, g_config);
            if (r != kPodoFileOk && r != kPodoFileNoAccess) {
                showError("Velisa.con", podoFileErrorText(r));
                return false;
            }
            VelisaTables::applyScale(g_config, g_config.tuningScale);
            applyDefaultSettings(s->defaultProgram);
            cifxSharedTablesReady();
            // Samples first; start-up goes on whatever the loaders answer.
            const VelisaErrorSink error = [this](const char* text, const char* detail) {
                showError(text, detail);
            };
            velisaLibrary().loadSampleLibrary(userPath_, appPath_, error);
            velisaLibrary().loadWavetableLibrary(userPath_, appPath_, error);
            {
                VelisaAssignments& a = velisaAssignments();
                VelisaShared::clearAutomation();
                std::memset(a.automationMap, 0, sizeof a.automationMap);
                std::memset(a.automationSlotOf, 0, sizeof a.automationSlotOf);
                // The defaults go in before the file is read, and once more when it answers
                // kPodoFileNoAccess, so start-up goes on with them. Other errors end construction.
                resetMidiAssignments(true);
                const int32_t r = loadAutomationFile();
                if (r == kPodoFileNoAccess) {
                    resetMidiAssignments(true);
                } else if (r != kPodoFileOk) {
                    showError("Velisa.atm", podoFileErrorText(r));
                    return false;
                }
            }
            VelisaPatchLibrary& patches = velisaPatches();
            // The user banks are read once the library itself has loaded. If either load fails,
            // the default banks and the colours are skipped, but the instance still goes on.
            if (patches.loadPatchLibrary(appPath_, error) &&
                patches.loadUserBanks(userPath_, appPath_, error)) {
                // Categories past patchCategoryCount are the user's. With 12 categories, 10 of
                // them the library's, there are 2, fewer than 4, so default banks are made from
                // part 0 of the default program and its eight sends, parameters 9 to 16.
                if (static_cast<int>(patches.categories.size()) - patches.patchCategoryCount < 4) {
                    float part[kPartParams], sends[8];
                    for (int k = 0; k < kPartParams; ++k) part[k] = param(s->defaultProgram, kGlobals + k);
                    for (int k = 0; k < 8; ++k) sends[k] = param(s->defaultProgram, 9 + k);
                    patches.createDefaultUserBanks(part, sends, error);
                }
                patches.loadPatchColors(userPath_, error);
            }
            reportMissingLibrary();
            g_shared = std::move(s);
            ++g_builds;
        }
        // An instance that found the shared state ready comes straight here and starts from the
        // same bytes as the one that built it.
        std::memcpy(program_, g_shared->defaultProgram, kSize);
    }
    for (int p = 0; p < kParts; ++p) resetPartControllers(p);

    try {
        // Two insert effects per part. An exception from the pool is turned into a false answer,
        // so it is handled like the other failures.
        pool_ = std::make_unique<CIFXPool>(CIFXVariant::Synthesizer, engineRate_, 2 * kParts);
    } catch (...) {
        return false;
    }
    chorus_ = createSystemEffect<SystemChorus>(engineRate_);
    reverb_ = createSystemEffect<SystemReverb>(engineRate_);
    if (!chorus_ || !reverb_) return false;
    chorus_->reset();
    reverb_->reset();
    return true;
}

void Velisa::showError(const char* text, const char* detail) {
    // Raised inside render: no file I/O there; the message itself is kept
    // for the next call that may show it.
    if (!podoOnAudioThread()) logMessage(5, "%s - %s", text, detail);
    showMessage(nullptr, kTitle, text, detail, kPodoMbOk | kPodoMbIconError);
}

// Changes the wave of a drum note, or of oscillator 0 or 1 when drumNote is negative. The new wave
// is looked up first, then sounding notes are stopped, then the reference is replaced, so notes do
// not play on through the change. The reference is replaced even when the code names no wave; the
// return value tells which it was.
bool Velisa::selectWavetable(int part, int drumNote, int osc, int code) {
    if (part < 0 || part >= kParts) return false;
    if (drumNote >= 65 || (drumNote < 0 && (osc < 0 || osc > 1))) return false;
    VelisaWaveRef& ref = drumNote >= 0 ? drumRef_[part][drumNote] : oscRef_[part][osc];
    const bool held = ref.wave != 0;
    VelisaWaveRef next;
    const bool found = velisaLibrary().waveForCode(code, next);
    // Stopping the part matters only when a wave was sounding.
    if (held && voiceCount.load(std::memory_order_relaxed) > 0) allNotesOff(part);
    ref = next;
    // Display places 0 and 1 are the oscillators and the drum notes follow, so note 5 is place 7.
    // Bank and wave share one word: bank 2 and wave 5 go out as 0x00020005.
    display_->postWave(part, drumNote >= 0 ? 2 + drumNote : osc,
                       uint32_t(uint16_t(next.bank)) << 16 | uint16_t(next.wave));
    return found;
}

void Velisa::touchNames() {
    {
        // Copied out under the lock so that the display gets one consistent set. reapplyProgram()
        // calls this with lock_ already held, so the lock has to let the same thread in again.
        VelisaShownFields f;
        podoSyncCriticalFunc guard(lock_);
        std::memcpy(f.name, program_ + kName, sizeof f.name);
        for (int p = 0; p < kParts; ++p)
            std::memcpy(f.partName[p], program_ + partRecord(p), sizeof f.partName[p]);
        f.tempo = getF32(program_, kTempo);
        f.follow = program_[kFollowTempo];
        f.selectedPart = getI32(program_, kSelectedPart);
        for (int p = 0; p < kParts; ++p) f.drumNote[p] = getI32(program_, kDrumNoteSel + 4 * p);
        display_->setFields(f);
    }
    display_->touch();
}

const KeyZone* Velisa::findKeyZone(VelisaWaveRef ref, int key) {
    return velisaLibrary().findKeyZone(ref, key);
}

// ---- host operations ----

void Velisa::suspend() {
    // Cleared first: audioActive() then answers false, and handOver() applies a state at once
    // instead of waiting for a block.
    resumed_ = false;
    flushDeferredWork();
    for (int p = 0; p < kParts; ++p) resetPartControllers(p);
}

void Velisa::resume() {
    wantEvents();
    for (int p = 0; p < kParts; ++p) resetPartControllers(p);
    for (int p = 0; p < kParts; ++p) allNotesOff(p);
    restockEffects();
    // Set last, after the controllers, notes and effects have been dealt with.
    resumed_ = true;
}

void Velisa::setSampleRate(float rate) {
    for (int p = 0; p < kParts; ++p) allNotesOff(p);
    // NaN, infinity, 0 and negative rates are refused and the old rate stays; the notes have been
    // stopped either way.
    if (!std::isfinite(rate) || rate <= 0.0f) return;
    podoSyncCriticalFunc guard(lock_);
    AudioEffectX::setSampleRate(rate);
    engineRate_ = rate;
    // The pool is told as well as the effects in place, so that those it gives out later run at
    // the same rate.
    if (pool_) pool_->setSampleRate(rate);
    for (auto& part : insert_)
        for (auto& fx : part)
            if (fx) fx->prepareForRate(rate);
    if (chorus_) chorus_->prepareForRate(rate);
    if (reverb_) reverb_->prepareForRate(rate);
}

void Velisa::restockEffects() {
    // Frees the retired effects, fills the pool, puts waiting types in place, then fills the pool
    // again for what was taken. The filling runs outside lock_, so that other threads needing the
    // lock are not held up by it.
    if (!pool_) return;
    {
        podoSyncCriticalFunc guard(lock_);
        for (auto& part : retired_)
            for (auto& fx : part) fx.reset();
    }
    bool stocked = pool_->restock();
    {
        podoSyncCriticalFunc guard(lock_);
        for (int p = 0; p < kParts; ++p)
            for (int s = 0; s < 2; ++s) {
                const int type = pendingType_[p][s].load();
                if (type < 0) continue;
                // A type the pool cannot provide stays pending and is tried again at the next
                // call.
                if (pool_->recreate(insert_[p][s], type)) {
                    pendingType_[p][s].store(-1);
                    if (target_->part[p].ifxOn[s]) insert_[p][s]->reset();
                }
            }
    }
    // restock() stands on the left so that it runs even when the first round failed.
    stocked = pool_->restock() && stocked;
    if (!stocked) showError("Initialize Error", "IFX");
}

// ---- names and identity ----

bool Velisa::getEffectName(char* name) {
    vstsdk::copyHostText(name, kProduct, vstsdk::kEffectNameBytes);
    return true;
}
bool Velisa::getVendorString(char* text) {
    vstsdk::copyHostText(text, kMaker, vstsdk::kLongTextBytes);
    return true;
}
bool Velisa::getProductString(char* text) {
    vstsdk::copyHostText(text, kProduct, vstsdk::kLongTextBytes);
    return true;
}

bool Velisa::getOutputProperties(int32_t index, vst2::VstPinProperties* props) {
    if (index < 0 || index > 3 || !props) return false;
    char label[64];
    std::snprintf(label, sizeof label, "%s %s", kProduct, index < 2 ? "main" : "sub");
    vstsdk::copyHostText(props->label, label, vst2::kVstMaxLabelLen);
    props->flags = vst2::kVstPinIsActive | vst2::kVstPinIsStereo;
    return true;
}

// By the VST 2 convention 1 means yes and -1 means no; a null text, or one not in the list, gets
// the no.
int32_t Velisa::canDo(const char* text) {
    if (!text) return -1;
    for (const char* yes : {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo"})
        if (std::strcmp(text, yes) == 0) return 1;
    return -1;
}

void Velisa::getProgramName(char* name) {
    // The editor's program-name field is read back here once the editor exists.
    // Hosts poll this: it reads what the last block published.
    char n[kNameBytes];
    copyPublishedProgram(kName, kNameBytes, n);
    // A name that fills the whole field would have no terminator, so the last byte is set before
    // the text is handed on.
    n[kNameBytes - 1] = 0;
    vstsdk::copyHostText(name, n, vstsdk::kProgramNameBytes);
}

bool Velisa::getProgramNameIndexed(int32_t, int32_t index, char* text) {
    if (index != 0) return false;
    getProgramName(text);
    return true;
}

// ---- program ----

void Velisa::setProgram(int32_t program) {
    // There is one program, number 0. A negative number stands for the current one, and a higher
    // one is logged and refused.
    if (program < 0) program = curProgram < 0 ? 0 : curProgram;
    if (program > 0) {
        logMessage(5, "setProgram() - program out of range. : %d", program);
        return;
    }
    // With curProgram at -1 the engine's globals are not stored, so the record's own take effect;
    // applyRestore() and loadGMDefault() rely on that. The 1 set for a restored preset differs
    // from 0, so the engine's globals are written into the record first.
    if (program != curProgram && curProgram >= 0) storeGlobals(program, true);
    curProgram = program;
    {
        podoSyncCriticalFunc guard(lock_);
        // The record's runtime part holds no address in this build.
        for (int p = 0; p < kParts; ++p) std::memset(program_ + partRecord(p) + 28, 0, 4);
        touchProgram();
    }
    reapplyProgram();
}

void Velisa::reapplyProgram() {
    // Whole between two blocks, like a patch's load; the bulk flag is read
    // under the lock by every thread's applyParameter.
    podoSyncCriticalFunc guard(lock_);
    // The old flag is put back rather than cleared, so a call made inside another bulk apply does
    // not end that one early.
    const bool previous = bulkApply_;
    bulkApply_ = true;
    for (int i = 0; i < kStored; ++i) applyParameter(i, param(program_, i));
    bulkApply_ = previous;
    touchNames();
}

namespace {
int partBase(int part) {
    // kGlobals cancels out: local numbers count from the first parameter of the program, globals
    // included. Local 17 of part 2 is parameter 2 * kPartParams + 17, and part 0 needs no shift.
    return kGlobals + kPartParams * part - kGlobals;
}  // index of local 0
}  // namespace

void Velisa::reapplyGlobals() {
    for (int i = 0; i < kGlobals; ++i) applyParameter(i, param(program_, i));
}

void Velisa::reapplySends() {
    // Parameters 9 to 12 carry the chorus values and 13 to 16 the reverb ones, as storeGlobals()
    // writes them.
    for (int i = 9; i <= 16; ++i) applyParameter(i, param(program_, i));
}

void Velisa::reapplyChannels(int part) {
    if (part < 0 || part >= kParts) return;
    // Locals 17 to 36 belong here; the sequencer's 37 to 697 and the layer's from 698 on follow
    // without a gap.
    for (int l = 17; l <= 36; ++l) applyParameter(partBase(part) + l, param(program_, partBase(part) + l));
}

void Velisa::reapplySequencer(int part) {
    if (part < 0 || part >= kParts) return;
    for (int l = 37; l <= 697; ++l) applyParameter(partBase(part) + l, param(program_, partBase(part) + l));
}

void Velisa::reapplyLayer(int part, bool selectedNoteOnly) {
    if (part < 0 || part >= kParts) return;
    const int b = partBase(part);
    auto apply = [&](int first, int last) {
        for (int l = first; l <= last; ++l) applyParameter(b + l, param(program_, b + l));
    };
    // The mode decides what the numbers from 698 on mean. A melody part uses 698 to 743. A drum
    // part uses 17 values for each of 65 notes, 698 to 1802, and three more, 1803 to 1805.
    if (target_->part[part].mode == 0) {
        apply(698, 743);
    } else if (selectedNoteOnly && part == selectedPart()) {
        // A stored note out of range falls back to 0. For note 10 the values are 868 to 884, and
        // the three behind the notes are applied with them.
        int n = getI32(program_, kDrumNoteSel + 4 * part);
        if (n < 0 || n >= kDrumNotes) n = 0;
        apply(698 + 17 * n, 698 + 17 * n + 16);
        apply(1803, 1805);
    } else {
        apply(698, 1805);
    }
    // Runs after the values have been applied, so that the ranges it works on are the new ones.
    podoSyncCriticalFunc guard(lock_);
    if (target_->part[part].mode == 0)
        normalizeMelodyRanges(part);
    else
        normalizeDrumRange(part);
}

void Velisa::reapplyDrumNotes(int firstNote, int lastNote) {
    const int part = selectedPart();
    // The limits are clipped to notes that exist, so -3 to 2 applies 0 to 2, and a first note
    // above the last applies nothing. The part is the selected one, whatever its mode.
    if (firstNote < 0) firstNote = 0;
    if (lastNote >= kDrumNotes) lastNote = kDrumNotes - 1;
    const int b = partBase(part);
    for (int n = firstNote; n <= lastNote; ++n)
        for (int k = 0; k < 17; ++k)
            applyParameter(b + 698 + 17 * n + k, param(program_, b + 698 + 17 * n + k));
}

void Velisa::reapplyParts(int part) {
    // A negative part stands for all of them; a part past the end makes the loop run zero times.
    for (int p = part < 0 ? 0 : part; p < (part < 0 ? kParts : part + 1) && p < kParts; ++p) {
        reapplyChannels(p);
        reapplySequencer(p);
        reapplyLayer(p);
    }
}

double Velisa::programTempo() const {
    // A stored tempo that is not finite or not above 0 reads as 120, so callers can divide by the
    // answer.
    const float t = getF32(program_, kTempo);
    return std::isfinite(t) && t > 0.0f ? t : 120.0;
}

int Velisa::selectedPart() const {
    const int32_t p = getI32(program_, kSelectedPart);
    return p >= 0 && p < kParts ? p : 0;
}

void Velisa::storeGlobals(int /*program*/, bool withSends) {
    // One program: a negative index and 0 both name it.
    podoSyncCriticalFunc guard(lock_);
    touchProgram();
    // The engine's globals go back into the record, scaled where the engine keeps them in other
    // units. Transpose runs from -48 to 48, so 12 is stored as 60 / 96 = 0.625, and a voice limit
    // of 64 becomes 63 / 1023. Without withSends, parameters 7 to 16 keep what the record holds.
    const VelisaGlobalState& g = target_->global;
    setParam(program_, 0, g.volume);
    setParam(program_, 1, g.tune);
    setParam(program_, 2, static_cast<float>((g.transpose + 48) / 96.0));
    setParam(program_, 3, static_cast<float>((g.voiceLimit - 1) / 1023.0));
    setParam(program_, 4, g.ifxOn ? 1.0f : 0.0f);
    setParam(program_, 5, g.priorityMode ? 1.0f : 0.0f);
    setParam(program_, 6, g.page / 4.0f);
    if (withSends) {
        setParam(program_, 7, g.chorusOn ? 1.0f : 0.0f);
        setParam(program_, 8, g.reverbOn ? 1.0f : 0.0f);
        for (int i = 0; i < 4; ++i) {
            setParam(program_, 9 + i, g.chorus[i]);
            setParam(program_, 13 + i, g.reverb[i]);
        }
    }
    // Posted from the record rather than from the engine, so the display is also right for values
    // that were left alone.
    for (int i = 0; i < kGlobals; ++i) display_->post(i, param(program_, i));
}

void Velisa::setProgramName(const char* name, int category, int number) {
    {
        podoSyncCriticalFunc guard(lock_);
        // The field is cleared first and at most 23 characters go in, so nothing of a longer old
        // name is saved with the program.
        std::memset(program_ + kName, 0, kNameBytes);
        std::strncpy(reinterpret_cast<char*>(program_ + kName), name ? name : "", 23);
        touchProgram();
    }
    programCategory_.store(category, std::memory_order_relaxed);
    programPatch_.store(number, std::memory_order_relaxed);
    touchNames();
}

void Velisa::setPartName(int part, const char* name) {
    if (part < 0 || part >= kParts) return;
    {
        podoSyncCriticalFunc guard(lock_);
        // The first 24 bytes of a part's record are its name; the patch's category and number
        // behind them stay as they are.
        std::memset(program_ + partRecord(part), 0, 24);
        std::strncpy(reinterpret_cast<char*>(program_ + partRecord(part)), name ? name : "", 23);
        touchProgram();
    }
    touchNames();
}

void Velisa::copyProgramName(char* text) const {
    podoSyncCriticalFunc guard(lock_);
    // The field is copied at full length, so text needs room for kNameBytes, however short the
    // name is.
    std::memcpy(text, program_ + kName, kNameBytes);
    text[kNameBytes - 1] = 0;
}

bool Velisa::followsHostTempo() const {
    podoSyncCriticalFunc guard(lock_);
    return program_[kFollowTempo] != 0;
}

int Velisa::selectedDrumNote(int part) const {
    podoSyncCriticalFunc guard(lock_);
    // The mask keeps the part within 0 to 15, so 16 reads part 0; a stored note out of range reads
    // as 0.
    const int32_t n = getI32(program_, kDrumNoteSel + 4 * (part & 15));
    return n >= 0 && n < kDrumNotes ? n : 0;
}

void Velisa::setProgramTempo(double tempo) {
    // Refused here because badTempo() turns away a saved program whose tempo is not above 0 when
    // it comes back.
    if (!std::isfinite(tempo) || tempo <= 0.0) return;
    {
        podoSyncCriticalFunc guard(lock_);
        putF32(program_, kTempo, static_cast<float>(tempo));
        touchProgram();
    }
    touchNames();
}

void Velisa::setFollowHostTempo(bool on) {
    {
        podoSyncCriticalFunc guard(lock_);
        program_[kFollowTempo] = on ? 1 : 0;
        touchProgram();
    }
    touchNames();
}

void Velisa::selectPart(int part) {
    if (part < 0 || part >= kParts) return;
    {
        podoSyncCriticalFunc guard(lock_);
        putI32(program_, kSelectedPart, part);
        touchProgram();
    }
    touchNames();
}

void Velisa::selectDrumNote(int part, int note) {
    if (part < 0 || part >= kParts || note < 0 || note >= kDrumNotes) return;
    {
        podoSyncCriticalFunc guard(lock_);
        putI32(program_, kDrumNoteSel + 4 * part, note);
        touchProgram();
    }
    touchNames();
}

int Velisa::programPage() const {
    // Undoes the page / 4 of storeGlobals(): 0.5 gives int(2.5) = 2. The added half rounds to the
    // nearest page, and the result is held within 0 to 4.
    const int page = int(getParameterValue(6) * 4.0f + 0.5f);
    return page < 0 ? 0 : page > 4 ? 4 : page;
}

const char* Velisa::getPartName(int part) const {
    if (part < 0 || part >= kParts) return "";
    // Points into the live record, so the text changes with a later setPartName(); a caller that
    // wants to keep it needs a copy.
    return reinterpret_cast<const char*>(program_ + partRecord(part));
}

void Velisa::clearPartPatch(int part) {
    // Works on the record and the display. No value is applied to the engine here, so a caller who
    // wants the change heard has to reapply the part.
    if (part < 0 || part >= kParts || !g_shared) return;
    podoSyncCriticalFunc guard(lock_);
    std::memset(program_ + partRecord(part), 0, 24);
    // No patch now, so the patch menu checks "<&empty>", not what the numbers named.
    putI16(program_, partRecord(part) + 24, -1);
    putI16(program_, partRecord(part) + 26, -1);
    // Parameters take four bytes each from kParams on, so the part's block starts at kParams plus
    // four times its first index and can be copied in one go.
    const int first = kParams + 4 * (kGlobals + kPartParams * part);
    std::memcpy(program_ + first, g_shared->defaultProgram + first, 4 * kPartParams);
    touchProgram();
    for (int i = 0; i < kPartParams; ++i) {
        const int index = kGlobals + kPartParams * part + i;
        display_->post(index, param(program_, index));
    }
    touchNames();
}

void Velisa::resetProgramData() {
    if (!g_shared) return;
    podoSyncCriticalFunc guard(lock_);
    std::memcpy(program_, g_shared->defaultProgram, kSize);
    touchProgram();
    for (int i = 0; i < kStored; ++i) display_->post(i, param(program_, i));
}

void Velisa::loadGMDefault() {
    for (int p = 0; p < kParts; ++p) resetPartControllers(p);
    resetProgramData();
    // Writes the engine's first seven globals over the fresh default, so volume, tune and the
    // others survive the reset while the sends take their defaults. curProgram = -1 then keeps
    // setProgram() from storing the globals a second time, which would bring the old sends back.
    storeGlobals(-1, false);
    curProgram = -1;
    setProgram(0);
    // Melody parts get patch 0 of the first patch category, part 10 patch 0
    // of the second (the kits); without such categories the parts stay reset.
    const VelisaPatchLibrary& lib = velisaPatches();
    for (int p = 0; p < kParts; ++p) {
        const int category = p == 9 ? 1 : 0;
        if (category < lib.patchCategoryCount) loadPatch(p, category, 0);
    }
    setProgramName("GM Default", -1, -1);
}

// ---- chunk ----

bool Velisa::audioActive() const {
    // Tells whether blocks are coming: the plug-in is resumed and the last block began or ended
    // less than 250 ms ago by the steady clock.
    if (!resumed_) return false;
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // Longer than the block of any host: past it, no block is coming soon.
    return now - lastBlockNanos_.load(std::memory_order_relaxed) < 250'000'000;
}

void Velisa::publishProgram() {
    program_[kMarker] = kThisMarker;
    published_.publish(program_);
    // Remembers which edit count the copy stands for, so that a comparison can show whether the
    // record has moved on since.
    publishedEdits_ = programEdits_;
}

void Velisa::refreshPublished() {
    // While blocks run, publishing is left to them; without them the reader brings the copy up to
    // date itself.
    if (audioActive()) return;
    podoSyncCriticalFunc guard(lock_);
    publishProgram();
}

void Velisa::copyPublishedProgram(int offset, int bytes, void* out) {
    // Written as kSize - bytes so that a large offset cannot overflow a sum. A refused range
    // leaves the caller's buffer as it was.
    if (!out || offset < 0 || bytes <= 0 || offset > kSize - bytes) return;
    refreshPublished();
    published_.read([&](const uint8_t* p) { std::memcpy(out, p + offset, static_cast<std::size_t>(bytes)); });
}

namespace {

// One older layout into the current one; bytes not named keep their values.
void convertOld(const uint8_t* s, int size, uint8_t* d) {
    std::memcpy(d, s, kParams);  // marker, version, name
    // Three old layouts are told apart by size. In 115188 the parameters are one unbroken run. The
    // other two have eight bytes after the first six parameters (29 + 24 = 53, then 61) that are
    // skipped, and parameter 6 keeps the value already in d.
    if (size == 115188) {
        std::memcpy(d + kParams, s + 29, 4 * kStored);
        std::memcpy(d + kPartRecords, s + 114593, kParts * kPartRecordBytes);
    } else {
        std::memcpy(d + kParams, s + 29, 4 * 6);
        std::memcpy(d + kParams + 4 * 7, s + 61, 4 * (kStored - 7));
    }
    // The larger layouts have their records 4 bytes later, and the 512 bytes of records carry that
    // shift on to the tempo: 114593 + 512 = 115105, or 114597 + 512 = 115109.
    const int rec = size == 115188 ? 114593 : 114597;
    for (int p = 0; p < kParts; ++p)
        std::memcpy(d + partRecord(p), s + rec + kPartRecordBytes * p, 28);  // name, category, number
    const int tempo = size == 115188 ? 115105 : 115109;
    std::memcpy(d + kTempo, s + tempo, 4);
    if (size == 115195) {
        // This layout gives the flag four bytes, and one of them being nonzero is enough; the
        // other two are read from a single byte.
        d[kFollowTempo] = (s[115113] | s[115114] | s[115115] | s[115116]) ? 1 : 0;
    } else {
        d[kFollowTempo] = s[size == 115188 ? 115109 : 115113];
    }
    const int sel = size == 115188 ? 115110 : size == 115192 ? 115114 : 115121;
    std::memcpy(d + kSelectedPart, s + sel, 4);
    // Sixteen drum note numbers of four bytes, one for each part.
    std::memcpy(d + kDrumNoteSel, s + sel + 4, 64);
    std::memcpy(d + kTailValue, s + sel + 68, 2);
}

}  // namespace

// The buffer belongs to the instance and holds this state until the next call. hostSide_ keeps a
// save and a restore by the host from running at the same time.
int32_t Velisa::getChunk(void** data, bool /*isPreset*/) {
    if (!data) return 0;
    // The host gets a buffer of its own, copied from what the last block
    // published: the audio thread may go on changing the program meanwhile.
    std::lock_guard<std::mutex> host(hostSide_);
    copyPublishedProgram(0, kSize, hostChunk_.get());
    hostChunk_[kMarker] = kThisMarker;
    *data = hostChunk_.get();
    return kSize;
}

// Reports a refused state and answers 0, so setChunk() can return the call itself. why is a format
// that takes one int; when it is null, just the box is shown.
int32_t Velisa::refuseChunk(const char* box, const char* why, int value) {
    if (why) {
        logMessage(5, why, value);
        // The synthesizer's own log is off: the error stream tells the host's user.
        if (!podoOnAudioThread()) {
            char line[256];
            podoFormatC(line, sizeof line, why, value);
            // The box's words once: "Invalid Chunk Size: 100 bytes" already holds them.
            if (std::strncmp(line, box, std::strlen(box)) == 0)
                std::fprintf(stderr, "[velisa] <ERROR> The state was refused: %s\n", line);
            else
                std::fprintf(stderr, "[velisa] <ERROR> The state was refused: %s: %s\n", box, line);
        }
    }
    showMessage(nullptr, kTitle, box, "Total recall cannot be proceed.", kPodoMbOk | kPodoMbIconError);
    return 0;
}

namespace {

// The marks of a program written by this format: a byte-order marker of
// one of the two orders and a version it has had.
const char* badMarks(const uint8_t* src, int& value) {
    if (src[kMarker] != 'L' && src[kMarker] != 'B') {
        value = src[kMarker];
        return "Invalid Chunk Marker: %d";
    }
    value = readVersion(src);
    if (value != 1 && value != 2) return "Invalid Chunk Version: %d";
    return nullptr;
}

// Every program the synthesizer writes holds a tempo above 0 (120 at first;
// the editor and the patches set only such tempos): a chunk without one is
// not whole, such as a right header over zero bytes.
const char* badTempo(const uint8_t* src, int32_t size, bool preset, int& value) {
    // These are the places convertOld() reads the tempo from. A state too short to reach it, or a
    // preset of another size, passes here, as the bytes may not hold a tempo.
    const int at = size == 115188 ? 115105 : (size == 115192 || size == 115195) ? 115109 : kTempo;
    if (size < at + 4 || (preset && size != kSize)) return nullptr;
    uint8_t b[4];
    std::memcpy(b, src + at, 4);
    // The check runs on the raw bytes, ahead of toMachineOrder(), so a state marked 'B' has its
    // four bytes turned round here.
    if (src[kMarker] == 'B') std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    float tempo;
    std::memcpy(&tempo, b, 4);
    if (std::isfinite(tempo) && tempo > 0.0f) return nullptr;
    // Converting NaN or infinity to int is undefined, so the message shows 0 for them.
    value = std::isfinite(tempo) ? static_cast<int>(tempo) : 0;
    return "Invalid Chunk Tempo: %d bpm, where a saved program holds one above 0";
}

}  // namespace

// Takes a saved state from the host. Size, marks and tempo are checked before anything changes,
// then the new record is built in restore_ and handed over. The answer is 1 for a state taken and
// 0 for one refused.
int32_t Velisa::setChunk(void* data, int32_t size, bool isPreset) {
    if (!data || size < 0) return 0;
    const auto* src = static_cast<const uint8_t*>(data);
    if (size < 5) {
        // Too short to hold a version.
        return refuseChunk("Invalid Chunk Size", "Invalid Chunk Size: %d bytes", size);
    }
    const int32_t version = readVersion(src);
    if (!isPreset) {
        logMessage(3, "ChunkSize: %d (%+d) / Version: %d", size, size - kSize, version);
        // An old size counts as a known layout when the version is 1. Sizes are checked for whole
        // states, not for presets.
        const bool old = version == 1 && (size == 115188 || size == 115192 || size == 115195);
        if (!old && size != kSize)
            return refuseChunk("Invalid Chunk Size", "Invalid Chunk Size: %d bytes", size);
    }
    int value = 0;
    // A chunk without the marks is not a program: the current one stays.
    if (const char* why = badMarks(src, value)) return refuseChunk("Invalid Chunk Data", why, value);
    if (const char* why = badTempo(src, size, isPreset, value))
        return refuseChunk("Invalid Chunk Data", why, value);

    std::lock_guard<std::mutex> host(hostSide_);
    // Built aside from the current program, since the older layouts and a
    // short preset leave some bytes as they were.
    uint8_t* next = restore_.get();
    copyPublishedProgram(0, kSize, next);
    if (isPreset) {
        // A short preset covers the front of the copy and leaves the rest as it was; a long one is
        // cut at kSize.
        std::memcpy(next, src, static_cast<std::size_t>(size < kSize ? size : kSize));
    } else if (size != kSize) {
        convertOld(src, size, next);
    } else {
        std::memcpy(next, src, kSize);
    }
    // Comes after the conversion, which moves raw bytes, so the byte order is changed at the
    // places of the current layout.
    toMachineOrder(next);
    handOver(isPreset);
    return 1;
}

// Passes restore_ to whichever thread gets to it first. The state goes from idle to ready, to
// taking and back to idle. Both callers hold hostSide_ throughout, so restore_ is not overwritten
// before idle is reached again.
void Velisa::handOver(bool preset) {
    restorePreset_ = preset;
    // The release store comes after restorePreset_ and the bytes are written, so a thread that
    // takes the ready state sees them too.
    restoreState_.store(kRestoreReady, std::memory_order_release);
    auto claim = [this] {
        int ready = kRestoreReady;
        // The exchange succeeds for one thread, so either the audio block or this thread applies
        // the state, not both.
        return restoreState_.compare_exchange_strong(ready, kRestoreTaking, std::memory_order_acq_rel);
    };
    if (!podoOnAudioThread()) {
        // The next block takes it; a host that stopped calling gets it applied here.
        for (int i = 0;
             i < 250 && restoreState_.load(std::memory_order_acquire) == kRestoreReady && audioActive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Still ready after up to 250 waits of about a millisecond, or with no blocks running: the
    // state is applied here, under the lock.
    if (claim()) {
        podoSyncCriticalFunc guard(lock_);
        applyRestore();
        restoreState_.store(kRestoreIdle, std::memory_order_release);
    }
    // If a block won the claim, this waits until it is done, so that the caller may reuse restore_
    // and the host finds the new state in force on return.
    while (restoreState_.load(std::memory_order_acquire) != kRestoreIdle)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Insert effects that the audio thread could not take come now.
    if (!podoOnAudioThread()) restockEffects();
}

void Velisa::takeRestore() {
    int ready = kRestoreReady;
    // A plain look comes first, so a block with nothing waiting pays for one relaxed load. The
    // exchange then acquires what handOver() released.
    if (restoreState_.load(std::memory_order_relaxed) != kRestoreReady ||
        !restoreState_.compare_exchange_strong(ready, kRestoreTaking, std::memory_order_acq_rel))
        return;
    applyRestore();
    restoreState_.store(kRestoreIdle, std::memory_order_release);
}

void Velisa::applyRestore() {
    // Kept before curProgram is set to a value that steers setProgram() below.
    const int32_t previous = curProgram < 0 ? 0 : curProgram;
    std::memcpy(program_, restore_.get(), kSize);
    touchProgram();
    if (restorePreset_) {
        // A preset keeps the globals and sends now in the engine: they are written over the ones
        // it brought, and curProgram = 1 makes setProgram() see a change of program. For a whole
        // state, -1 lets the globals it brought take effect.
        storeGlobals(-1, true);
        curProgram = 1;
    } else {
        curProgram = -1;
    }
    setProgram(previous);
    // Published at once, so that a save right after the restore gives back the new state.
    publishProgram();
}

// Extra calls told apart by four-letter codes in index; a code that is not known, or has nothing
// to say, gets 0.
intptr_t Velisa::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) {
    const int32_t v = static_cast<int32_t>(value);
    if (index == cc("anof")) {
        for (int p = 0; p < kParts; ++p) killPartVoices(p);
    } else if (index == cc("asof") || index == cc("idle")) {
        flushDeferredWork();
        for (int p = 0; p < kParts; ++p) allNotesOff(p);
    } else if (index == cc("chnk")) {
        if (!ptr) return 0;
        // With opt at 0, ptr receives the address of the instance's own copy, which the next such
        // call overwrites. Otherwise ptr is the caller's buffer and needs room for kSize bytes.
        if (opt == 0.0f) {
            // A copy, so that the caller never reads the data while it changes.
            copyPublishedProgram(0, kSize, chunkCopy_);
            *static_cast<void**>(ptr) = chunkCopy_;
        } else {
            copyPublishedProgram(0, kSize, ptr);
        }
        return kSize;
    } else if (index == cc("prog")) {
        if (ptr) {
            std::lock_guard<std::mutex> host(hostSide_);
            // ptr has to point at kSize bytes in the current layout; unlike setChunk(), this call
            // converts no older sizes.
            std::memcpy(restore_.get(), ptr, kSize);
            toMachineOrder(restore_.get());
            handOver(false);
        }
    } else if (index == cc("draw")) {
        // Drawing belongs to the editor's thread: from the audio thread only marked.
        if (auto* ed = dynamic_cast<AEffGUIEditor*>(editor)) ed->redraw(v != 0 && !podoOnAudioThread());
    } else if (index == cc("stCA")) {
        // dynamic_cast gives null for a missing editor or one of another kind, and the call then
        // ends with 0.
        if (auto* ed = dynamic_cast<AEffGUIEditor*>(editor)) return ed->vendorWheel(index, value, opt);
    } else if (index == cc("host")) {
        if (v == cc("pHst")) {
            // A null ptr is a question: the stored context stays and is returned.
            if (ptr) hostContext_ = reinterpret_cast<intptr_t>(ptr);
            return hostContext_;
        }
        if (v == cc("bMtO")) singlePair_ = opt == 0.0f;
        if (v == cc("pSPr")) hostParamCallback_ = ptr;
        if (v == cc("pTim")) hostTimeInfo_ = ptr;
    }
    return 0;
}
