/*
 * Loads a VST 2 library, creates one effect from it and carries calls both ways between host and
 * plug-in. Calls to the plug-in go through the function pointers of its effect record, mostly the
 * dispatcher. Calls back arrive at the free function hostEntry, which finds the owning Plugin in a
 * mutex-guarded map, or through a thread-local pointer while the entry point is still running, and
 * passes them to hostCallback. The answers come from the Plugin's public fields, so a caller
 * changes what the plug-in sees by setting them.
 */
#include "tools/vsthost/Host.h"

#include <dlfcn.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "tools/vsthost/Json.h"

namespace vsthost {
namespace {

// The plug-in being created on this thread: its first host calls arrive
// before the host knows its effect record.
thread_local Plugin* t_creating = nullptr;

// Guards the map from effect record to Plugin. It is not recursive, so it must not be held while
// calling into a plug-in, which may call hostEntry on the same thread.
std::mutex g_instancesMutex;
std::map<vst2::AEffect*, Plugin*>& instances() {
    static std::map<vst2::AEffect*, Plugin*> m;
    return m;
}

// The plain function handed to the plug-in as its host callback. The lock covers the lookup alone
// and is released before hostCallback runs, so a handler may lead to further host calls.
intptr_t hostEntry(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    Plugin* p = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instancesMutex);
        auto it = instances().find(e);
        if (it != instances().end()) p = it->second;
    }
    // An unregistered or null record falls back to the Plugin under construction. The pointer is
    // per thread, so a call from another thread during creation gets the fixed answer below
    // instead.
    if (!p) p = t_creating;
    if (!p) {
        // A call we cannot place: answer the version, nothing else.
        return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
    }
    return p->hostCallback(opcode, index, value, ptr, opt);
}

std::string textCall(Plugin& p, int32_t op, int32_t index = 0) {
    // Generous buffer: many plug-ins write past the official limits.
    char buf[512];
    // Zeroing first makes a plug-in that ignores the opcode yield an empty string; the zero
    // written to the last byte after the call bounds the text at 511 characters.
    std::memset(buf, 0, sizeof buf);
    p.dispatch(op, index, 0, buf, 0.0f);
    buf[sizeof buf - 1] = 0;
    return buf;
}

}  // namespace

Library::Library(const std::string& path) {
    std::error_code ec;
    // dlopen searches the system's library directories for a name without a slash; an absolute
    // path makes it open the file meant. If the path cannot be made absolute, it is tried as
    // given.
    auto abs = std::filesystem::absolute(path, ec);
    path_ = ec ? path : abs.string();
    // RTLD_NOW reports unresolved symbols here rather than in the middle of a run, and RTLD_LOCAL
    // keeps one plug-in's symbols from satisfying those of another loaded later.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* err = dlerror();
        throw LoadError("cannot load " + path + ": " + (err ? err : "unknown error"));
    }
    void* sym = dlsym(handle_, "VSTPluginMain");
    if (!sym) sym = dlsym(handle_, "main");
    if (!sym) {
        dlclose(handle_);
        handle_ = nullptr;
        throw LoadError(path + " has no VSTPluginMain entry point");
    }
    entry_ = reinterpret_cast<vst2::EntryProc>(sym);
}

Library::~Library() {
    // Some plug-ins leave threads or atexit handlers behind: unloading them
    // would crash the process, so the library stays mapped.
}

// The rate, block size and host version are set before the entry point runs, because the plug-in
// may ask for them from inside it. The effect goes into the map after its magic is checked; a
// throw before that leaves nothing registered.
Plugin::Plugin(std::shared_ptr<Library> lib, double rate, int block, intptr_t version)
    : sampleRate(rate), blockSize(block), hostVersion(version), lib_(std::move(lib)) {
    transport.sampleRate = rate;
    t_creating = this;
    vst2::AEffect* e = nullptr;
    try {
        e = lib_->entry()(&hostEntry);
    } catch (...) {
        // Cleared on both ways out, or later unplaced calls on this thread would reach a Plugin
        // that no longer exists.
        t_creating = nullptr;
        throw LoadError(lib_->path() + ": the entry point threw an exception");
    }
    t_creating = nullptr;
    if (!e) throw LoadError(lib_->path() + ": the entry point returned no plug-in");
    if (e->magic != vst2::kEffectMagic) throw LoadError(lib_->path() + ": not a VST 2.x plug-in (bad magic)");
    effect_ = e;
    std::lock_guard<std::mutex> lock(g_instancesMutex);
    instances()[e] = this;
}

Plugin::~Plugin() {
    if (!effect_) return;
    if (running_) suspend();
    // Closing comes before the erase so that host calls made during effClose still find this
    // Plugin, and before the lock so that those calls do not deadlock. Afterwards effect_ serves
    // merely as the map key.
    dispatch(vst2::effClose);
    std::lock_guard<std::mutex> lock(g_instancesMutex);
    instances().erase(effect_);
}

intptr_t Plugin::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// Runs its three calls once; later calls return at once, which lets resume() call it each time.
// The rate travels in the float argument, the block size in the integer one. Changing sampleRate
// or blockSize after this does not send them again.
void Plugin::open() {
    if (opened_) return;
    dispatch(vst2::effOpen);
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(vst2::effSetBlockSize, 0, blockSize);
    opened_ = true;
}

void Plugin::resume() {
    open();
    dispatch(vst2::effMainsChanged, 0, 1);
    dispatch(vst2::effStartProcess);
    running_ = true;
}

// Mirrors resume() in reverse: processing stops before the mains go off. Clearing running_ keeps
// the destructor from suspending a second time.
void Plugin::suspend() {
    dispatch(vst2::effStopProcess);
    dispatch(vst2::effMainsChanged, 0, 0);
    running_ = false;
}

std::string Plugin::effectName() {
    return textCall(*this, vst2::effGetEffectName);
}
std::string Plugin::vendor() {
    return textCall(*this, vst2::effGetVendorString);
}
std::string Plugin::product() {
    return textCall(*this, vst2::effGetProductString);
}
std::string Plugin::paramName(int i) {
    return textCall(*this, vst2::effGetParamName, i);
}
std::string Plugin::paramLabel(int i) {
    return textCall(*this, vst2::effGetParamLabel, i);
}
std::string Plugin::paramDisplay(int i) {
    return textCall(*this, vst2::effGetParamDisplay, i);
}
float Plugin::getParameter(int i) {
    return effect_->getParameter(effect_, i);
}
void Plugin::setParameter(int i, float v) {
    effect_->setParameter(effect_, i, v);
}
intptr_t Plugin::canDo(const char* what) {
    return dispatch(vst2::effCanDo, 0, 0, const_cast<char*>(what), 0.0f);
}

// The plug-in stores the address of its own memory in data and returns the byte count. The bytes
// are copied because that memory stays the plug-in's; a count of zero or less, or a null address,
// gives an empty vector.
std::vector<uint8_t> Plugin::getChunk(bool program) {
    void* data = nullptr;
    intptr_t n = dispatch(vst2::effGetChunk, program ? 1 : 0, 0, &data, 0.0f);
    if (n <= 0 || !data) return {};
    auto* b = static_cast<const uint8_t*>(data);
    return {b, b + n};
}

bool Plugin::setChunk(std::vector<uint8_t> data, bool program) {
    // The plug-in may keep the pointer only for the call, and may write to it:
    // its own copy, which a caller's temporary becomes without copying.
    return dispatch(vst2::effSetChunk, program ? 1 : 0, static_cast<intptr_t>(data.size()), data.data(),
                    0.0f) != 0;
}

bool Plugin::setChunk(void* data, std::size_t size, bool program) {
    return dispatch(vst2::effSetChunk, program ? 1 : 0, static_cast<intptr_t>(size), data, 0.0f) != 0;
}

// Builds the event list in two member vectors, so the records and the pointers to them outlive the
// dispatch and stay valid until the next sendMidi. An empty list is still sent, with a count of 0.
intptr_t Plugin::sendMidi(const std::vector<Midi>& events) {
    size_t n = events.size();
    // Sized in full before any address is taken: growing the vector later would move the records
    // and leave the pointers in the event list dangling.
    midiStore_.assign(n, vst2::VstMidiEvent{});
    // Raw bytes for the struct plus n pointers, enough for the trailing events array whatever
    // length the struct itself declares.
    eventStore_.assign(sizeof(vst2::VstEvents) + n * sizeof(vst2::VstEvent*), 0);
    auto* ev = reinterpret_cast<vst2::VstEvents*>(eventStore_.data());
    ev->numEvents = static_cast<int32_t>(n);
    for (size_t i = 0; i < n; ++i) {
        auto& m = midiStore_[i];
        m.type = vst2::kVstMidiType;
        m.byteSize = sizeof(vst2::VstMidiEvent);
        m.deltaFrames = events[i].frame;
        m.flags = vst2::kVstMidiEventIsRealtime;
        for (int k = 0; k < 3; ++k) m.midiData[k] = static_cast<char>(events[i].bytes[k]);
        ev->events[i] = reinterpret_cast<vst2::VstEvent*>(&m);
    }
    return dispatch(vst2::effProcessEvents, 0, 0, ev, 0.0f);
}

void Plugin::processReplacing(float** in, float** out, int32_t frames) {
    effect_->processReplacing(effect_, in, out, frames);
}

intptr_t Plugin::hostCallback(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // Counted before the switch, so opcodes the host does not handle show up in hostCalls too.
    ++hostCalls[opcode];
    switch (opcode) {
        case vst2::audioMasterAutomate:
            automated[index] = opt;
            return 0;
        case vst2::audioMasterVersion:
            return hostVersion;
        case vst2::audioMasterCurrentId:
            // effect_ is still null while the entry point runs, so a plug-in asking then gets 0.
            return effect_ ? effect_->uniqueID : 0;
        case vst2::audioMasterIdle:
            return 0;
        case vst2::audioMasterGetTime: {
            if (!answerTime) return 0;
            std::memset(&time_, 0, sizeof time_);
            time_.samplePos = transport.samplePos;
            time_.sampleRate = transport.sampleRate;
            time_.nanoSeconds = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                        std::chrono::steady_clock::now().time_since_epoch())
                                                        .count());
            time_.ppqPos = transport.ppqPos;
            time_.tempo = transport.tempo;
            // Bar length in quarter notes: 4/4 gives 4, 6/8 gives 3. At ppqPos 7.5 in 4/4, 7.5 / 4
            // = 1.875 is cut to 1 whole bar, so the bar starts at 4.
            double barLen = transport.timeSigNumerator * 4.0 / transport.timeSigDenominator;
            time_.barStartPos = barLen > 0 ? static_cast<long long>(transport.ppqPos / barLen) * barLen : 0;
            time_.timeSigNumerator = transport.timeSigNumerator;
            time_.timeSigDenominator = transport.timeSigDenominator;
            time_.flags = vst2::kVstNanosValid | vst2::kVstPpqPosValid | vst2::kVstTempoValid |
                          vst2::kVstBarsValid | vst2::kVstTimeSigValid |
                          (transport.playing ? vst2::kVstTransportPlaying : 0);
            // The plug-in receives a pointer into this Plugin, and the next time query overwrites
            // what it points to.
            return reinterpret_cast<intptr_t>(&time_);
        }
        case vst2::audioMasterProcessEvents:
            return 0;
        case vst2::audioMasterIOChanged:
            return 1;
        case vst2::audioMasterSizeWindow:
            // Width arrives in index and height in value. With no handler set, the request is
            // answered as granted.
            return sizeWindow ? (sizeWindow(index, static_cast<int>(value)) ? 1 : 0) : 1;
        case vst2::audioMasterGetSampleRate:
            return static_cast<intptr_t>(sampleRate);
        case vst2::audioMasterGetBlockSize:
            return blockSize;
        case vst2::audioMasterGetInputLatency:
        case vst2::audioMasterGetOutputLatency:
            return 0;
        case vst2::audioMasterGetCurrentProcessLevel:
            return processLevel;
        case vst2::audioMasterGetAutomationState:
            return 1;  // off
        case vst2::audioMasterGetVendorString:
            vst2::copyString(static_cast<char*>(ptr), "mvsuite", vst2::kVstMaxVendorStrLen + 1);
            return 1;
        case vst2::audioMasterGetProductString:
            vst2::copyString(static_cast<char*>(ptr), "vsthost", vst2::kVstMaxProductStrLen + 1);
            return 1;
        case vst2::audioMasterGetVendorVersion:
            return 1000;
        case vst2::audioMasterCanDo: {
            const char* s = static_cast<const char*>(ptr);
            if (!s) return 0;
            static const char* yes[] = {"sendVstEvents",    "sendVstMidiEvent",    "sendVstTimeInfo",
                                        "receiveVstEvents", "receiveVstMidiEvent", "sizeWindow",
                                        "supplyIdle",       "startStopProcess"};
            // Strings are compared exactly; an unlisted capability gets 0.
            for (auto* y : yes)
                if (std::strcmp(s, y) == 0) return 1;
            return 0;
        }
        case vst2::audioMasterGetLanguage:
            return 1;  // English
        case vst2::audioMasterUpdateDisplay:
            return 1;
        case vst2::audioMasterBeginEdit:
        case vst2::audioMasterEndEdit:
            return 1;
        default:
            (void)value;
            return 0;
    }
}

std::unique_ptr<Plugin> loadPlugin(const std::string& path, double rate, int block, intptr_t hostVersion) {
    return std::make_unique<Plugin>(std::make_shared<Library>(path), rate, block, hostVersion);
}

// Spells the id from its top byte down: 0x56737450 becomes "VstP". Bytes that are not printable go
// in as they are.
std::string fourCCText(int32_t id) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xff);
    return s;
}

// Questions the plug-in in the state the caller left it, without calling open() itself. The
// record's fields are read directly, the rest asked through the dispatcher, and those calls may in
// turn raise host calls that add to hostCalls.
std::string infoJson(Plugin& p) {
    vst2::AEffect* e = p.effect();
    Json j;
    j.beginObject();
    j.key("magic").value(fourCCText(e->magic));
    j.key("flags").value(static_cast<long long>(e->flags));
    j.key("numInputs").value(e->numInputs);
    j.key("numOutputs").value(e->numOutputs);
    j.key("numParams").value(e->numParams);
    j.key("numPrograms").value(e->numPrograms);
    j.key("uniqueID").value(fourCCText(e->uniqueID));
    j.key("version").value(e->version);
    j.key("vendorVersion").value(static_cast<long long>(p.dispatch(vst2::effGetVendorVersion)));
    j.key("vstVersion").value(static_cast<long long>(p.dispatch(vst2::effGetVstVersion)));
    j.key("category").value(static_cast<long long>(p.dispatch(vst2::effGetPlugCategory)));
    j.key("name").value(p.effectName());
    j.key("vendor").value(p.vendor());
    j.key("product").value(p.product());
    // The current program and the MIDI program names the plug-in offers.
    j.key("program").value(static_cast<long long>(p.dispatch(vst2::effGetProgram)));
    {
        char name[vst2::kVstMaxProgNameLen + 1] = {};
        p.dispatch(vst2::effGetProgramName, 0, 0, name);
        j.key("programName").value(std::string(name));
    }
    j.key("midiPrograms").beginArray();
    for (int32_t i = 0; i < 128; ++i) {
        vst2::MidiProgramName m{};
        // The wanted program number goes in through the struct, not the dispatch arguments. The
        // first 0 returned ends the list, so a plug-in without MIDI programs gives an empty array.
        m.thisProgramIndex = i;
        if (p.dispatch(vst2::effGetMidiProgramName, 0, 0, &m) == 0) break;
        m.name[sizeof m.name - 1] = 0;
        j.value(std::string(m.name));
    }
    j.endArray();
    j.key("canDo").beginObject();
    for (auto* c : vst2::kCommonCanDos) j.key(c).value(static_cast<long long>(p.canDo(c)));
    j.endObject();
    j.key("params").beginArray();
    // Each parameter costs four calls into the plug-in; the display text and the value are fetched
    // separately, both for the current setting.
    for (int i = 0; i < e->numParams; ++i) {
        j.beginObject();
        j.key("name").value(p.paramName(i));
        j.key("label").value(p.paramLabel(i));
        j.key("display").value(p.paramDisplay(i));
        j.key("value").value(static_cast<double>(p.getParameter(i)));
        j.endObject();
    }
    j.endArray();
    j.endObject();
    return j.str();
}

}  // namespace vsthost
