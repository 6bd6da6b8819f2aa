/*
 * Keeps the program bank of a three-slot VST effect in step with the host, the editor, the files
 * on disk and the state other instances share. Assignments of the current program are edited in a
 * separate live layer, which is written back before a program is copied, saved or left. Bank loads
 * and slot pastes change the stored programs first and then select again through setProgram. Two
 * locks are used: getLock() for the instance and sharedLock() for the process-wide data; where
 * both are held, the instance lock is taken first. What the audio thread may not do is queued, and
 * flushDeferred does it later on another thread.
 */
#include "tambrel/Tambrix.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "podo/Dialogs.h"
#include "podo/File.h"
#include "podo/Log.h"
#include "podo/Presenter.h"
#include "podo/fx/CIFXTables.h"
#include "podo/fx/CIFXTypes.h"
#include "sys/vstsdk/AEffEditor.h"
#include "sys/vstsdk/Entry.h"
#include "tambrel/TambrixShared.h"
#include "tambrel/editor/TambrixEditor.h"

namespace tambrix {

// One mutex guards the assignments, settings and clipboard below, which every instance in the
// process shares. Being a function-local static, it is built on first use, whatever the order of
// static initialisation.
std::mutex& sharedLock() {
    static std::mutex m;
    return m;
}
MidiAssignEntry g_globalAssignments[kTambrixAssignEntries] = {};
uint8_t g_configSettings = 0;
TambrixSlotClipboard g_slotClipboard;

}  // namespace tambrix

using namespace tambrix;

namespace {

constexpr const char* kTitle = "Quorvin Tambrel";

// dst needs room for 24 bytes: at most 23 are copied, then a terminator. Bytes after the
// terminator keep their old content, so callers that write into a program record clear the name
// field first.
void copyName(char* dst, const char* src) {
    std::size_t n = strnlen(src, 23);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace

// Brings a value into the range its index allows. Index 15 has no upper limit, the others are held
// to 0..1: 1.5 stays 1.5 at index 15 but becomes 1 at index 3. The chunk check also uses this as a
// range test, by comparing the result with the input.
float tambrixHoldValue(int32_t index, float v) {
    if (index == 15) return std::isfinite(v) && v >= 0 ? v : 0.0f;
    if (!(v >= 0.0f)) return 0.0f;  // NaN too
    return v > 1.0f ? 1.0f : v;
}

// Unpacks the older record: the name at byte 0, values from byte 24, then 16-byte assignment
// entries from byte 148, so entry 2 starts at byte 180. Fields are copied with memcpy because the
// source bytes may lie at any alignment.
void tambrixConvertLegacyProgram(const uint8_t* legacy, TambrixProgram& out) {
    std::memcpy(out.name, legacy, 24);
    std::memcpy(out.values, legacy + 24, sizeof out.values);
    for (int i = 0; i < kTambrixAssignEntries; ++i) {
        const uint8_t* e = legacy + 148 + 16 * i;
        MidiAssignEntry& m = out.assignments[i];
        // The old entry's state is not carried over, so no converted assignment arrives armed.
        m.state = 0;
        int16_t code;
        float mn, mx;
        std::memcpy(&code, e + 2, 2);
        std::memcpy(&mn, e + 4, 4);
        std::memcpy(&mx, e + 8, 4);
        m.code = code;
        m.min = mn;
        m.max = mx;
        m.reversed = e[12];
    }
}

uint8_t Tambrix::configSettingsValue() {
    std::lock_guard<std::mutex> g(sharedLock());
    return g_configSettings;
}

void Tambrix::setConfigSettings(uint8_t v) {
    std::lock_guard<std::mutex> g(sharedLock());
    g_configSettings = v;
}

void Tambrix::clearSlotClipboard() {
    std::lock_guard<std::mutex> g(sharedLock());
    g_slotClipboard = TambrixSlotClipboard();
}

// Failure is signalled through flags, not a return value: the constructor leaves early with
// constructed_ unset, and createEffectInstance tests the flags and deletes the object.
Tambrix::Tambrix(audioMasterCallback master)
    : qrvnVSTEffectAutomated(master, kTambrixPrograms, kTambrixParams) {
    if (podoVST::constructionFailed()) return;
    tambrixDisplayEffectsReady();
    // Sized for the older bank layout, whose assignment entries take 16 bytes against 12 now, so a
    // current bank or a single program fits without growing the buffer in onGetChunk.
    chunkCopy_.resize(kTambrixLegacyBankSize);
    subBlocks_.reserve(64);
    if (!initialize()) {
        tambrixMarkConstructionFailed();
        return;
    }
    // The editor lives as long as the plug-in; it loads nothing of the
    // window and drawing layers before it opens.
    editor_ = new Tambrix_Editor(this);
    // Set only after initialize has succeeded. The destructor reads it, so that a half-built
    // instance does not overwrite the saved files.
    constructed_ = true;
    // onSetProgram takes the same lock again, so it has to be re-entrant.
    podoSyncCriticalFunc guard(getLock());
    onSetProgram(0);
}

Tambrix::~Tambrix() {
    // The editor goes first: it still calls the plug-in while it closes.
    delete editor;
    // Both pointers are cleared before the teardown goes on, because other methods test editor_
    // before they use it.
    editor = nullptr;
    editor_ = nullptr;
    if (!constructed_) return;
    // Must come before the files are written, so that waiting reports are shown and changed global
    // assignments reach the shared copy first.
    flushDeferred();
    if (int32_t r = writeConfigFile()) reportCode("Tambrel.con", r);
    if (int32_t r = saveDefaultMidiAssign()) reportCode("Tambrel.ma", r);
    for (auto& s : slots_) s.effect.reset();
}

namespace {

// insert yields true only when the path was not yet in the set, so the first call for a path
// returns true and later ones false. It has its own mutex because the set is shared by all
// instances.
bool firstTellingOfMissing(const char* path) {
    static std::mutex lock;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> g(lock);
    return told.insert(path).second;
}

}  // namespace

// No file problem stops construction: a file that can't be read is reported where needed, defaults
// take its place, and the result is still true.
bool Tambrix::initialize() {
    cifxSharedTablesReady();
    for (auto& s : slots_) {
        s.on = 0;
        s.type = 0;
        s.params[0] = s.params[1] = s.params[2] = 0;
        s.effect.reset();
    }
    tempoOverride_ = 0;
    wetOnly_ = 0;
    pool_ = std::make_unique<CIFXPool>(CIFXVariant::MultiEffect, sampleRate, 3, 1);
    {
        std::lock_guard<std::mutex> g(sharedLock());
        g_slotClipboard = TambrixSlotClipboard();
        g_configSettings = 0;
    }
    int32_t r = readConfigFile();
    // A file that is simply not there is normal on a first run and stays silent; other errors are
    // shown.
    if (r != 0 && r != kPodoFileNoAccess) reportCode("Tambrel.con", r);

    resetMidiAssignments(false);
    r = loadDefaultMidiAssign();
    if (r != 0) {
        resetMidiAssignments(true);
        if (r != kPodoFileNoAccess) reportCode("Tambrel.ma", r);
    }

    podoStr bank;
    bank.assign(installPath);
    bank.append("Tambrel.fxb");
    r = loadBank(bank);
    if (r != 0) {
        // A bank missing beside the plug-in is told once a process for each
        // place: a host's scan makes and closes many instances.
        if (r != kPodoFileNoAccess)
            refuse("bank", bank.c_str(), podoFileErrorText(r));
        else if (firstTellingOfMissing(bank.c_str()))
            reportCode(bank.c_str(), r);
        // Builds one empty program and copies it over the rest. The record is zeroed first because
        // it later goes into chunks byte for byte. The name matters too: chunkProblem refuses a
        // bank in which no program has one.
        TambrixProgram& p = programs_[0];
        std::memset(&p, 0, sizeof p);
        copyName(p.name, "<empty>");
        initProgram(0);
        for (int i = 1; i < kTambrixPrograms; ++i) programs_[i] = p;
    }
    return true;
}

// A dialog can't be opened from the audio thread, so there the message is dropped. Code on that
// thread that needs to be heard queues an entry with defer instead.
void Tambrix::report(const char* detail, const char* message) {
    if (podoOnAudioThread()) return;
    podoStr d(detail), m(message), t(kTitle);
    showFileError(&d, &m, &t);
}

void Tambrix::refuse(const char* what, const char* detail, const char* message) {
    if (!podoOnAudioThread()) {
        std::fprintf(stderr, "[tambrel] <ERROR> The %s was refused: %s: %s\n", what, detail, message);
        std::fflush(stderr);
    }
    report(detail, message);
}

void Tambrix::reportCode(const char* detail, int32_t code) {
    report(detail, podoFileErrorText(code));
}

// Uses a fixed array and allocates nothing, so the audio thread can call it. When the array is
// full the new entry is lost and only counted; flushDeferred logs how many were dropped.
void Tambrix::defer(int kind, int a, int b, int c) {
    if (deferredCount_ < static_cast<int>(std::size(deferred_)))
        deferred_[deferredCount_++] = Deferred{kind, a, b, c};
    else
        ++deferredLost_;
}

// Does the work the audio thread left behind: messages, display updates, shared assignments,
// saving and refilling the effect pool. It is called from many host entry points and returns at
// once on the audio thread, leaving the queue for a later call.
void Tambrix::flushDeferred() {
    if (podoOnAudioThread()) return;
    if (!deferredCount_ && !deferredLost_ && !globalDirty_ && !saveGlobalsPending_ && !restockPending_)
        return;
    podoSyncCriticalFunc guard(getLock());
    for (int i = 0; i < deferredCount_; ++i) {
        const Deferred& d = deferred_[i];
        switch (d.kind) {
            case kDeferFutureFrame:
                podoLog(2, true, "Tambrel::future delta frame: %d/%d", d.a, d.b);
                break;
            case kDeferEarlyFrame:
                podoLog(2, true, "Tambrel::future delta frame: %d/%d/%d", d.a, d.b, d.c);
                break;
            case kDeferCreateFailed:
                report("effector", "initialize - kind");
                break;
            case kDeferUpdateDisplay:
                updateDisplay();
                break;
            case kDeferNoReadyEffect:
                // Slots are numbered from 0 inside and from 1 in messages, so slot 0 is logged as
                // 1.
                podoLog(2, true, "Tambrel::slot %d: no prepared effect of type %d", d.a + 1, d.b);
                break;
            default:
                break;
        }
    }
    if (deferredLost_) podoLog(2, true, "Tambrel::%d further audio-thread messages dropped", deferredLost_);
    deferredCount_ = 0;
    deferredLost_ = 0;
    // The shared copy is brought up to date before the assignments are saved below.
    if (globalDirty_) pushGlobals();
    if (saveGlobalsPending_) {
        // Cleared before the attempt, so a failing save is not repeated on each flush.
        saveGlobalsPending_ = false;
        saveDefaultMidiAssign();
    }
    if (restockPending_) {
        restockPending_ = false;
        // Retired effects are let go here, away from the audio thread, and before the pool makes
        // new ones.
        for (auto& r : retired_) r.reset();
        if (pool_ && !pool_->restock()) report("effector", "initialize - kind");
    }
}

// Each instance works on its own copy, global_, and exchanges the whole table with the shared one
// under the lock. With several instances, the last push wins for all entries.
void Tambrix::pullGlobals() {
    std::lock_guard<std::mutex> g(sharedLock());
    std::memcpy(global_, g_globalAssignments, sizeof global_);
}

void Tambrix::pushGlobals() {
    std::lock_guard<std::mutex> g(sharedLock());
    std::memcpy(g_globalAssignments, global_, sizeof global_);
    globalDirty_ = false;
}

void Tambrix::onSuspend() {
    panic();
    flushDeferred();
    if (editor_) editor_->suspendEditor();
}

void Tambrix::onResume() {
    flushDeferred();
    if (editor_) editor_->resumeEditor();
}

// A negative index means the current program. The values are laid out by kind: 0..2 switch the
// slots on, 3..5 hold their types, 6..14 hold three parameters for each slot, 15 the tempo
// override and 16 wet-only. Parameter 2 of slot 1 is thus 6 + 3 + 2 = 11. The name is left as it
// is.
void Tambrix::initProgram(int32_t index) {
    if (index < 0) index = curProgram;
    if (index < 0 || index >= kTambrixPrograms) return;
    TambrixProgram& p = programs_[index];
    for (int s = 0; s < 3; ++s) {
        p.values[s] = 0;
        p.values[3 + s] = 0;
        for (int k = 0; k < 3; ++k) p.values[6 + 3 * s + k] = 0.5f;
    }
    p.values[15] = 0;
    p.values[16] = 0;
    std::memset(p.assignments, 0, sizeof p.assignments);
}

// Tempo override and wet-only belong to the instance rather than to a program. Writing them into a
// program before it is applied keeps them unchanged across a program change.
void Tambrix::storeGlobalsInProgram(int32_t index) {
    if (index < 0 || index >= kTambrixPrograms) return;
    programs_[index].values[15] = tempoOverride_;
    programs_[index].values[16] = wetOnly_ ? 1.0f : 0.0f;
}

void Tambrix::updateEditorParameters() {
    podoSyncCriticalFunc guard(getLock());
    for (int i = 0; i < kTambrixParams; ++i) publishValue(i, onGetParameter(i));
    programShown();
    if (editor_ && onEditorThread()) editor_->applyPublished();
}

// Stores the number and name first and raises the stamp last with release order, so a reader that
// sees the new stamp with acquire order also sees the data. The editor is called directly only on
// its own thread.
void Tambrix::programShown() {
    if (curProgram >= 0 && curProgram < kTambrixPrograms) {
        shown_.program.store(curProgram, std::memory_order_relaxed);
        shown_.setName(programs_[curProgram].name);
    }
    publishCodes();
    shown_.programStamp.fetch_add(1, std::memory_order_release);
    if (editor_ && !podoOnAudioThread() && onEditorThread()) editor_->programChanged();
}

// Compares before storing, so the stamp moves only when a code really changed and a reader of the
// stamp is not woken for nothing.
void Tambrix::publishCodes() {
    podoSyncCriticalFunc guard(getLock());
    bool changed = false;
    for (int i = 0; i < kTambrixAssignEntries; ++i) {
        if (shown_.globalCode[i].load(std::memory_order_relaxed) != global_[i].code) {
            shown_.globalCode[i].store(global_[i].code, std::memory_order_relaxed);
            changed = true;
        }
        if (shown_.programCode[i].load(std::memory_order_relaxed) != liveProgramAssignments_[i].code) {
            shown_.programCode[i].store(liveProgramAssignments_[i].code, std::memory_order_relaxed);
            changed = true;
        }
    }
    if (changed) shown_.assignStamp.fetch_add(1, std::memory_order_release);
}

// Returns a copy made under the lock, so the caller can use it without holding anything. An entry
// out of range gives a zeroed one.
MidiAssignEntry Tambrix::assignEntry(bool global, int entry) {
    if (entry < 0 || entry >= kTambrixAssignEntries) return {};
    podoSyncCriticalFunc guard(getLock());
    return (global ? global_ : liveProgramAssignments_)[entry];
}

// Does nothing while curProgram is out of range. onSetChunk, pasteSlot and swapSlot rely on this:
// they set such a number so that the old live layer can't overwrite what they have just stored.
void Tambrix::writeBackLive() {
    if (curProgram >= 0 && curProgram < kTambrixPrograms)
        std::memcpy(programs_[curProgram].assignments, liveProgramAssignments_,
                    sizeof liveProgramAssignments_);
}

// Counts how many entries use each code and how many are armed. Codes 7, 7 and 0 give useCount[7]
// = 2, as code 0 is not counted. Codes outside the table are skipped because they would index past
// it.
void Tambrix::rebuildCounts(const MidiAssignEntry* layer, int32_t* useCount, int32_t* armed) {
    std::memset(useCount, 0, sizeof(int32_t) * kTambrixCodes);
    *armed = 0;
    for (int i = 0; i < kTambrixAssignEntries; ++i) {
        const int c = layer[i].code;
        if (c > 0 && c < kTambrixCodes) ++useCount[c];
        if (layer[i].state) ++*armed;
    }
}

// curProgram must be valid here. Codes from a loaded chunk can hold any number, so they are held
// to 0..131 (-5 becomes 0, 200 becomes 131) before the counts are built from them.
void Tambrix::loadLiveFromProgram() {
    std::memcpy(liveProgramAssignments_, programs_[curProgram].assignments, sizeof liveProgramAssignments_);
    for (auto& e : liveProgramAssignments_) {
        if (e.code < 0) e.code = 0;
        if (e.code > 131) e.code = 131;
    }
    rebuildCounts(liveProgramAssignments_, programUseCount_, &armedProgramCount_);
}

void Tambrix::applyValues(const float* values) {
    float copy[kTambrixParams];
    // The caller passes the stored program's own array, which setParameter may change during the
    // loop; the copy keeps the remaining values as they were.
    std::memcpy(copy, values, sizeof copy);
    for (int i = 0; i < kTambrixParams; ++i) setParameter(i, copy[i]);
}

// The order matters: save the live layer into the old program, switch, apply the values, then load
// the new live layer and publish. Loading the live layer before writing it back would lose learned
// assignments.
void Tambrix::onSetProgram(int32_t n) {
    podoSyncCriticalFunc guard(getLock());
    flushDeferred();
    if (n < 0 || n >= kTambrixPrograms) return;
    if (curProgram >= 0 && curProgram < kTambrixPrograms) {
        // Re-selecting the current program keeps what was learned into it.
        writeBackLive();
        // Skipped when the same program is selected again or when curProgram was out of range, so
        // after a chunk load the tempo and wet-only values of the chunk take effect.
        if (n != curProgram) storeGlobalsInProgram(n);
    }
    curProgram = n;
    applyValues(programs_[n].values);
    loadLiveFromProgram();
    programShown();
}

// updateDisplay calls into the host, so on the audio thread it is queued instead.
void Tambrix::selectProgram(int32_t index) {
    if (index < 0 || index >= kTambrixPrograms) return;
    setProgram(index);
    if (podoOnAudioThread())
        defer(kDeferUpdateDisplay);
    else
        updateDisplay();
}

void Tambrix::copyProgramTo(int32_t destination) {
    if (destination < 0 || destination >= kTambrixPrograms) return;
    {
        // The lock covers only the copy and is released before selectProgram, which may call the
        // host.
        podoSyncCriticalFunc guard(getLock());
        writeBackLive();
        programs_[destination] = programs_[curProgram];
    }
    selectProgram(destination);
}

// Writes the live layer back first, so that assignments learned since the last program change are
// part of what the host saves. The pointer handed out refers to chunkCopy_ and its content lasts
// until the next call.
int32_t Tambrix::onGetChunk(void** data, bool isPreset) {
    flushDeferred();
    writeBackLive();
    if (!data) return 0;
    // The host keeps a copy made here: later audio-thread changes never move
    // bytes under it.
    if (isPreset) {
        std::memcpy(chunkCopy_.data(), &programs_[curProgram], kTambrixProgramSize);
        *data = chunkCopy_.data();
        return kTambrixProgramSize;
    }
    // Every program gets the instance's tempo and wet-only values, so a restored session has them
    // whichever program is selected.
    for (int i = 0; i < kTambrixPrograms; ++i) storeGlobalsInProgram(i);
    std::memcpy(chunkCopy_.data(), programs_, kTambrixBankSize);
    *data = chunkCopy_.data();
    return kTambrixBankSize;
}

namespace {

// The record has no magic: what marks a chunk that is not a bank of ours is
// a value no program can hold, or a bank that is nothing but zero bytes.
const char* chunkProblem(const uint8_t* bytes, int32_t size, int32_t recordSize, bool bank, int& record) {
    // record tells the caller where the problem lies: a program index counted from 0, or -1 when
    // it concerns the chunk as a whole. size must be a multiple of recordSize, since each record
    // is read in full.
    bool anyByte = false;
    for (int32_t i = 0; i < size && !anyByte; ++i) anyByte = bytes[i] != 0;
    record = -1;
    if (bank && !anyByte) return "the bank holds only zero bytes";
    const bool legacy = recordSize == kTambrixLegacyProgramSize;
    // The range floats start at byte 4 of an older entry but at byte 3 of a current one, which is
    // packed. Entry 2 has its minimum at 148 + 32 + 4 = 184 in the old layout and at 148 + 24 + 3
    // = 175 in the current one, hence the memcpy in finiteAt.
    const int entryBytes = legacy ? 16 : 12, minAt = legacy ? 4 : 3;
    auto finiteAt = [&](const uint8_t* r, int offset) {
        float f;
        std::memcpy(&f, r + offset, 4);
        return std::isfinite(f);
    };
    // The writer holds every value in its range and gives each program its
    // name as text ("<empty>" when unused): a bank without a single name,
    // or with a value or a name the writer never makes, is not one of ours.
    bool anyName = false;
    for (int32_t n = 0; n * recordSize < size; ++n) {
        const uint8_t* r = bytes + n * recordSize;
        record = n;
        const std::size_t length = strnlen(reinterpret_cast<const char*>(r), 24);
        for (std::size_t i = 0; i < length; ++i)
            if (r[i] < 0x20) return "its name holds a control character";
        anyName = anyName || length > 0;
        for (int i = 0; i < kTambrixParams; ++i) {
            if (!finiteAt(r, 24 + 4 * i)) return "a value is not a number";
            float v;
            std::memcpy(&v, r + 24 + 4 * i, 4);
            // A value is in range exactly when holding it changes nothing: 1.5 at index 3 is held
            // to 1 and refused, while at index 15 it passes.
            if (tambrixHoldValue(i, v) != v) return "a value lies outside its range";
        }
        for (int e = 0; e < kTambrixAssignEntries; ++e) {
            const int at = 148 + e * entryBytes + minAt;
            if (!finiteAt(r, at) || !finiteAt(r, at + 4)) return "an assignment range is not a number";
        }
    }
    // Reset so that the message below speaks of the bank and not of the last program checked.
    record = -1;
    if (bank && !anyName) return "no program of the bank has a name";
    return nullptr;
}

}  // namespace

const char* tambrixChunkProblem(const uint8_t* bytes, int32_t size, int32_t recordSize, bool bank,
                                int& record) {
    return chunkProblem(bytes, size, recordSize, bank, record);
}

// Chooses the layout from the size alone, checks the content, and only then overwrites programs.
// It returns 1 when the chunk was taken and 0 when it was refused.
int32_t Tambrix::onSetChunk(void* data, int32_t size, bool isPreset) {
    flushDeferred();
    const int32_t keep = curProgram;
    const auto* bytes = static_cast<const uint8_t*>(data);
    char message[96];
    std::snprintf(message, sizeof message, "%d bytes", size);
    const int32_t record = !bytes                              ? 0
                           : size == kTambrixBankSize          ? kTambrixProgramSize
                           : size == kTambrixLegacyBankSize    ? kTambrixLegacyProgramSize
                           : size == kTambrixProgramSize       ? kTambrixProgramSize
                           : size == kTambrixLegacyProgramSize ? kTambrixLegacyProgramSize
                                                               : 0;
    int at = -1;
    // The content check runs only if the size suits the kind asked for. A bank-sized chunk sent as
    // a preset skips it and ends in the size refusal further down.
    const bool bankSize = size == kTambrixBankSize || size == kTambrixLegacyBankSize;
    if (const char* why =
            record && bankSize == !isPreset ? chunkProblem(bytes, size, record, !isPreset, at) : nullptr) {
        // Refused whole: the programs in place stay.
        if (at >= 0)
            std::snprintf(message, sizeof message, "%d bytes: program %d: %s", size, at + 1, why);
        else
            std::snprintf(message, sizeof message, "%d bytes: %s", size, why);
        refuse("state", isPreset ? "Unknown Chunk Data (Preset)" : "Unknown Chunk Data (Bank)", message);
        return 0;
    }
    if (!isPreset) {
        if (bytes && size == kTambrixBankSize) {
            std::memcpy(programs_, bytes, kTambrixBankSize);
        } else if (bytes && size == kTambrixLegacyBankSize) {
            for (int i = 0; i < kTambrixPrograms; ++i)
                tambrixConvertLegacyProgram(bytes + i * kTambrixLegacyProgramSize, programs_[i]);
        } else {
            refuse("state", "Unknown Chunk Size (Bank)", message);
            return 0;
        }
        // An out-of-range number makes onSetProgram skip both write-backs, so the live layer and
        // settings from before the load don't overwrite the loaded bank.
        curProgram = -1;
    } else {
        if (curProgram < 0 || curProgram >= kTambrixPrograms) return 0;
        if (bytes && size == kTambrixProgramSize) {
            std::memcpy(&programs_[curProgram], bytes, kTambrixProgramSize);
        } else if (bytes && size == kTambrixLegacyProgramSize) {
            tambrixConvertLegacyProgram(bytes, programs_[curProgram]);
        } else {
            refuse("state", "Unknown Chunk Size (Preset)", message);
            return 0;
        }
        // Serves the same purpose as -1 in the bank case: the loaded assignments survive the
        // selection below.
        curProgram = 128;
    }
    setProgram(keep >= 0 && keep < kTambrixPrograms ? keep : 0);
    return 1;
}

void Tambrix::onSetProgramName(char* text) {
    if (curProgram < 0 || curProgram >= kTambrixPrograms || !text) return;
    char* name = programs_[curProgram].name;
    // Clears the whole field, so that no rest of a longer old name remains behind the terminator
    // in saved chunks.
    std::memset(name, 0, 24);
    copyName(name, text);
    programShown();
}

// text needs room for 24 bytes. The editor is asked only off the audio thread, and its text counts
// only if it was typed for the program that is current now.
void Tambrix::onGetProgramName(char* text) {
    if (!text) return;
    if (curProgram < 0 || curProgram >= kTambrixPrograms) {
        text[0] = 0;
        return;
    }
    // A name typed into the editor's field is the program's from now on.
    char typed[256] = {};
    int32_t typedFor = -1;
    if (editor_ && !podoOnAudioThread() && editor_->getProgramNameText(typed, &typedFor) &&
        typedFor == curProgram) {
        char* name = programs_[curProgram].name;
        std::memset(name, 0, 24);
        copyName(name, typed);
        programShown();
    }
    copyName(text, programs_[curProgram].name);
}

bool Tambrix::onGetProgramNameIndexed(int32_t, int32_t index, char* text) {
    if (!text || index < 0 || index >= kTambrixPrograms) return false;
    copyName(text, programs_[index].name);
    return true;
}

// Unlike copyProgramTo, this leaves the selection where it is. The live layer is written back
// first so the copy includes recent assignments.
bool Tambrix::onCopyProgram(int32_t destination) {
    if (destination < 0 || destination >= kTambrixPrograms) return false;
    writeBackLive();
    programs_[destination] = programs_[curProgram];
    return true;
}

float Tambrix::onGetParameter(int32_t index) {
    if (index < 0 || index >= kTambrixParams || curProgram < 0 || curProgram >= kTambrixPrograms) return 0;
    return programs_[curProgram].values[index];
}

// Takes the switch, the type and the three parameters of a slot, with assignments for the
// parameters only. Reading from the stored program is right because writeBackLive has just updated
// it.
void Tambrix::copySlotToClipboard(int32_t s) {
    if (s < 0 || s > 2) return;
    podoSyncCriticalFunc guard(getLock());
    writeBackLive();
    const TambrixProgram& p = programs_[curProgram];
    std::lock_guard<std::mutex> g(sharedLock());
    g_slotClipboard.on = p.values[s];
    g_slotClipboard.type = p.values[3 + s];
    for (int k = 0; k < 3; ++k) {
        g_slotClipboard.params[k] = p.values[6 + 3 * s + k];
        g_slotClipboard.assignments[k] = p.assignments[6 + 3 * s + k];
    }
    g_slotClipboard.filled = 1;
}

void Tambrix::pasteSlot(int32_t s) {
    if (s < 0 || s > 2) return;
    podoSyncCriticalFunc guard(getLock());
    TambrixSlotClipboard clip;
    {
        std::lock_guard<std::mutex> g(sharedLock());
        // Copied out so that sharedLock is not held during setProgram.
        clip = g_slotClipboard;
    }
    if (!clip.filled) {
        report("Clipboard(fx)", "no copied data");
        return;
    }
    // Brings the stored assignments up to date before three of them are replaced; otherwise the
    // reload below would undo recent changes to the others.
    writeBackLive();
    TambrixProgram& p = programs_[curProgram];
    p.values[s] = clip.on;
    p.values[3 + s] = clip.type;
    for (int k = 0; k < 3; ++k) {
        p.values[6 + 3 * s + k] = clip.params[k];
        p.assignments[6 + 3 * s + k] = clip.assignments[k];
    }
    const int32_t keep = curProgram;
    curProgram = 128;  // the stored assignments now hold the pasted ones
    setProgram(keep);
    updateDisplay();
}

// Works like pasteSlot but keeps the slot's former content and makes it the new clipboard, so a
// second swap brings it back.
void Tambrix::swapSlot(int32_t s) {
    if (s < 0 || s > 2) return;
    podoSyncCriticalFunc guard(getLock());
    TambrixSlotClipboard clip;
    {
        std::lock_guard<std::mutex> g(sharedLock());
        clip = g_slotClipboard;
    }
    if (!clip.filled) {
        report("Clipboard(fx)", "no copied data");
        return;
    }
    writeBackLive();
    TambrixProgram& p = programs_[curProgram];
    TambrixSlotClipboard old;
    old.filled = 1;
    old.on = p.values[s];
    old.type = p.values[3 + s];
    for (int k = 0; k < 3; ++k) {
        old.params[k] = p.values[6 + 3 * s + k];
        old.assignments[k] = p.assignments[6 + 3 * s + k];
        p.values[6 + 3 * s + k] = clip.params[k];
        p.assignments[6 + 3 * s + k] = clip.assignments[k];
    }
    p.values[s] = clip.on;
    p.values[3 + s] = clip.type;
    const int32_t keep = curProgram;
    // Out of range for the same reason as in pasteSlot: the old live layer must not be written
    // over the swapped assignments.
    curProgram = 128;
    setProgram(keep);
    {
        std::lock_guard<std::mutex> g(sharedLock());
        g_slotClipboard = old;
    }
    updateDisplay();
}

void Tambrix::resetControllers() {
    panic();
}

// Clears the sound state of the loaded effects and sets the level meters to zero. Programs, values
// and assignments stay as they are.
void Tambrix::panic() {
    podoSyncCriticalFunc guard(getLock());
    for (auto& s : slots_)
        if (s.effect) s.effect->reset();
    inputLevel_ = 0;
    outputLevel_ = 0;
    shown_.input.store(0, std::memory_order_relaxed);
    shown_.output.store(0, std::memory_order_relaxed);
}

// Answers for the two pins of one stereo pair, 0 and 1; other indexes return false.
bool Tambrix::getOutputProperties(int32_t index, vst2::VstPinProperties* props) {
    if (!props || index < 0 || index > 1) return false;
    std::memset(props, 0, sizeof *props);
    std::snprintf(props->label, sizeof props->label, "Tambrel");
    props->flags = vst2::kVstPinIsActive | vst2::kVstPinIsStereo;
    return true;
}

// The flags are cleared first because one left over from an earlier failed attempt would reject
// this instance. Exceptions are caught so that none reaches the host.
AudioEffect* createEffectInstance(audioMasterCallback master) {
    podoVST::clearConstructionFailed();
    tambrixClearConstructionFailed();
    Tambrix* t = nullptr;
    try {
        t = new Tambrix(master);
    } catch (...) {
        return nullptr;
    }
    if (podoVST::constructionFailed() || tambrixConstructionFailed()) {
        // The object exists but was only partly set up; its destructor sees constructed_ unset and
        // writes no files.
        delete t;
        return nullptr;
    }
    return t;
}
