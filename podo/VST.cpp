/*
 * Puts a guarded layer between the host's calls and a plug-in's own hooks. Most calls that touch
 * audio state take the instance lock, check their arguments and pass on to an on... hook. Audio
 * runs through runBlock, which refreshes tempo and position, runs the process hook, drops the
 * event list and advances the clock. Instances start suspended, so sound needs a resume first. The
 * instance count and the construction failure flag are shared by the whole process.
 */
#include "podo/VST.h"

#include <cmath>
#include <cstring>

#include "podo/Log.h"
#include "podo/Presenter.h"
#include "sys/vstsdk/AEffEditor.h"

namespace {

int32_t g_instances = 0;
bool g_constructionFailed = false;

constexpr double kDefaultTempo = 120;

// room counts the terminator, so it must be at least 1: a room of 64 leaves 63 bytes for text. A
// null source gives an empty string, and a null destination is left alone.
void copyText(char* dst, const char* src, std::size_t room) {
    if (!dst) return;
    const std::size_t n = podoUtf8Cut(src ? src : "", room - 1);
    std::memcpy(dst, src ? src : "", n);
    dst[n] = 0;
}

}  // namespace

int32_t podoVST::instanceCount() {
    return g_instances;
}

bool podoVST::constructionFailed() {
    return g_constructionFailed;
}

void podoVST::clearConstructionFailed() {
    g_constructionFailed = false;
}

podoVST::podoVST(audioMasterCallback master, int32_t programs, int32_t params, const podoVSTIdentity& id)
    : AudioEffectX(master, programs, params) {
    copyText(makerName, id.maker, sizeof makerName);
    copyText(productName, id.product, sizeof productName);
    version = id.version;
    // Counted before the check of master, because the destructor takes one off for an instance
    // that failed as well.
    ++g_instances;
    AudioEffect::sampleRate = 44100;
    // Returning here still leaves a constructed object behind. The caller learns of the failure
    // only through constructionFailed(), and the flag stays set until it is cleared.
    if (!master) {
        podoLog(3, true, "VST:%s:%s:ctor failed", makerName, productName);
        g_constructionFailed = true;
        return;
    }
    canProcessReplacing(true);
    programsAreChunks(true);
    curProgram = 0;
    setUniqueID(id.uniqueID);
    setNumInputs(id.inputs);
    setNumOutputs(id.outputs);
    // Hosts show the record's version: the same number the vendor version gives.
    setVersion(getVendorVersion());
    // Only an instance that is alone logs the version and host, so the lines come again once all
    // instances are gone and a new one is made.
    if (g_instances == 1) {
        podoLog(1, false, "VST:%s:%s:version %d.%d.%d.%d", makerName, productName, (version >> 24) & 0xFF,
                (version >> 16) & 0xFF, (version >> 8) & 0xFF, version & 0xFF);
        char vendor[vst2::kVstMaxVendorStrLen + 1] = {}, product[vst2::kVstMaxProductStrLen + 1] = {};
        if (!getHostVendorString(vendor)) vendor[0] = 0;
        if (!getHostProductString(product)) product[0] = 0;
        if (vendor[0] || product[0])
            podoLog(1, false, "VST:%s:%s:host: %s %s (%d)", makerName, productName, vendor, product,
                    getHostVendorVersion());
    }
}

// The lowest byte takes no part: 0x01040203 gives (1 x 100 + 4) x 100 + 2 = 10402. The constructor
// calls this, so version must be set before that call.
int32_t podoVST::getVendorVersion() {
    const int32_t major = (version >> 24) & 0xFF, minor = (version >> 16) & 0xFF, patch = (version >> 8) & 0xFF;
    return (major * 100 + minor) * 100 + patch;
}

// The derived part is already gone here, so onSuspend and onClose reach only the empty defaults. A
// concrete plug-in has to release its own resources in its own destructor.
podoVST::~podoVST() {
    podoVST::suspend();
    delete editor;
    // The editor is owned by this object. Clearing the pointer keeps whatever runs later, base
    // destructors included, from using or deleting it again.
    editor = nullptr;
    podoVST::close();
    if (--g_instances < 0) {
        podoLog(3, true, "VST:%s:%s:dtor not matched", makerName, productName);
        g_instances = 0;
    }
}

void podoVST::open() {
    podoSyncCriticalFunc guard(&lock);
    onOpen();
}

void podoVST::close() {
    podoSyncCriticalFunc guard(&lock);
    onClose();
}

// Repeated calls do nothing, so onSuspend runs once for each completed resume. The flag is set
// before the hook here and cleared after the hook in resume, so isSuspended() is true inside both
// hooks.
void podoVST::suspend() {
    podoSyncCriticalFunc guard(&lock);
    if (suspended) return;
    suspended = true;
    onSuspend();
}

void podoVST::resume() {
    podoSyncCriticalFunc guard(&lock);
    if (!suspended) return;
    // The canDo call is virtual: a derived class that answers 1 for this text gets MIDI events
    // without being a synth.
    if (hasFlag(vst2::effFlagsIsSynth) || canDo("receiveVstMidiEvent") == 1) wantEvents(1);
    onResume();
    suspended = false;
}

void podoVST::setSampleRate(float rate) {
    podoSyncCriticalFunc guard(&lock);
    AudioEffect::sampleRate = rate;
    vstSampleRate = rate;
    // The hook comes last so that it finds the new rate already stored in both fields.
    onSetSampleRate(rate);
}

void podoVST::setBlockSize(int32_t size) {
    podoSyncCriticalFunc guard(&lock);
    blockSize = size;
    onSetBlockSize(size);
}

template <typename Hook>
void podoVST::runBlock(float** outputs, int32_t frames, bool zeroWhenSuspended, Hook hook) {
    // An empty block ends here, before pendingEvents is dropped, so the waiting events stay for
    // the next block that has frames.
    if (frames <= 0) return;
    if (suspended) {
        // Stale buffers would replay what they held: a replacing host gets silence.
        if (zeroWhenSuspended && outputs)
            for (int32_t c = 0; c < cEffect.numOutputs; ++c)
                if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
        return;
    }
    podoAudioThreadScope audio;
    podoSyncCriticalFunc guard(&lock);
    // The order matters: the hook must see this block's tempo and position, and the events must
    // still be there while it runs. Clearing them afterwards keeps a later block from playing the
    // same list twice.
    updateTimeInfo();
    hook();
    pendingEvents = nullptr;
    // Counts seconds of processed audio: 512 frames at 44100 Hz add about 0.0116. Suspended blocks
    // add nothing, and a rate of 0 skips the division.
    if (vstSampleRate > 0) audioTime += static_cast<float>(frames) / vstSampleRate;
}

void podoVST::processReplacing(float** inputs, float** outputs, int32_t frames) {
    runBlock(outputs, frames, true, [&] { onProcessReplacing(inputs, outputs, frames); });
}

// The accumulating call adds to what the buffers already hold, so a suspended instance leaves them
// untouched; zeroing would wipe out the signal of others.
void podoVST::process(float** inputs, float** outputs, int32_t frames) {
    runBlock(outputs, frames, false, [&] { onProcess(inputs, outputs, frames); });
}

void podoVST::setParameter(int32_t index, float value) {
    podoSyncCriticalFunc guard(&lock);
    if (index < 0 || index >= numParams) return;
    onSetParameter(index, value);
}

float podoVST::getParameter(int32_t index) {
    podoSyncCriticalFunc guard(&lock);
    if (index < 0 || index >= numParams) return 0;
    return onGetParameter(index);
}

void podoVST::setProgram(int32_t program) {
    podoSyncCriticalFunc guard(&lock);
    if (program < 0 || program >= numPrograms) return;
    onSetProgram(program);
}

void podoVST::setProgramName(char* name) {
    podoSyncCriticalFunc guard(&lock);
    onSetProgramName(name);
}

void podoVST::getProgramName(char* name) {
    podoSyncCriticalFunc guard(&lock);
    onGetProgramName(name);
}

// This getter and the next two empty the text before the index check, so a rejected index yields
// an empty string. The buffer must not be null. They take no lock themselves.
void podoVST::getParameterLabel(int32_t index, char* label) {
    label[0] = 0;
    if (index < 0 || index >= numParams) return;
    onGetParameterLabel(index, label);
}

void podoVST::getParameterDisplay(int32_t index, char* text) {
    text[0] = 0;
    if (index < 0 || index >= numParams) return;
    onGetParameterDisplay(index, text);
}

void podoVST::getParameterName(int32_t index, char* text) {
    text[0] = 0;
    if (index < 0 || index >= numParams) return;
    onGetParameterName(index, text);
}

int32_t podoVST::getChunk(void** data, bool isPreset) {
    podoSyncCriticalFunc guard(&lock);
    return onGetChunk(data, isPreset);
}

int32_t podoVST::setChunk(void* data, int32_t size, bool isPreset) {
    podoSyncCriticalFunc guard(&lock);
    return onSetChunk(data, size, isPreset);
}

bool podoVST::canParameterBeAutomated(int32_t index) {
    return index >= 0 && index < numParams;
}

// editing is set before onBeginEdit and cleared after onEndEdit, so isEditing() is true inside
// both hooks. The test of audioMaster keeps an instance without a host callback from calling the
// host.
bool podoVST::beginEdit(int32_t index) {
    editing = true;
    onBeginEdit(index);
    return audioMaster && AudioEffectX::beginEdit(index);
}

bool podoVST::endEdit(int32_t index) {
    onEndEdit(index);
    editing = false;
    return audioMaster && AudioEffectX::endEdit(index);
}

bool podoVST::getProgramNameIndexed(int32_t category, int32_t index, char* text) {
    podoSyncCriticalFunc guard(&lock);
    return onGetProgramNameIndexed(category, index, text);
}

int32_t podoVST::processEvents(vst2::VstEvents* events) {
    podoSyncCriticalFunc guard(&lock);
    // Only the pointer is kept, so the list must stay alive until the next block has run.
    pendingEvents = suspended ? nullptr : events;
    return 1;
}

bool podoVST::getEffectName(char* name) {
    copyText(name, productName, vstsdk::kEffectNameBytes);
    return true;
}

bool podoVST::getVendorString(char* text) {
    copyText(text, makerName, vstsdk::kLongTextBytes);
    return true;
}

bool podoVST::getProductString(char* text) {
    copyText(text, productName, vstsdk::kLongTextBytes);
    return true;
}

// Handles the known requests first, then calls onVendorSpecific in every case. A nonzero hook
// result wins: own 1 with hook 0 returns 1, own 1 with hook 5 returns 5.
intptr_t podoVST::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) {
    intptr_t own = 0;
    if (index == vst2::fourCC('s', 't', 'C', 'A') && value == vst2::fourCC('W', 'h', 'e', 'e')) {
        own = editor && editor->onWheel(opt) ? 1 : 0;
    } else if (index == vst2::fourCC('h', 'o', 's', 't')) {
        podoSyncCriticalFunc guard(&lock);
        // opt carries the parameter index as a float. A value that is not finite becomes -1, which
        // goodParam then rejects.
        const int32_t param = std::isfinite(opt) ? static_cast<int32_t>(opt) : -1;
        const bool goodParam = param >= 0 && param < numParams;
        if (value == vst2::fourCC('p', 'H', 's', 't')) {
            // A null ptr changes nothing and only asks for the stored object.
            if (ptr) hostObject = ptr;
            own = reinterpret_cast<intptr_t>(hostObject);
        } else if (value == vst2::fourCC('p', 'S', 'P', 'r')) {
            // A null ptr removes the callback; notifyHostParameter tests for that.
            hostParameterCallback = reinterpret_cast<podoHostParameterCallback>(ptr);
        } else if (value == vst2::fourCC('c', 'V', '2', 'S') && ptr && goodParam) {
            // ptr serves both ways: it brings a float in and takes the text out over the same
            // bytes, so the value must be copied out first. memcpy makes no demand on the buffer's
            // alignment.
            float v;
            std::memcpy(&v, ptr, sizeof v);
            podoStr text;
            if (parameterToText(param, v, text)) {
                // The host's room is not told: 63 characters and the terminator.
                copyText(static_cast<char*>(ptr), text.c_str(), vstsdk::kLongTextBytes);
                own = 1;
            }
        } else if (value == vst2::fourCC('c', 'S', '2', 'V') && ptr && goodParam) {
            // The reverse direction: text comes in and a float replaces its first four bytes. At
            // most 1024 bytes are read, and the text is copied before it is overwritten.
            const char* s = static_cast<const char*>(ptr);
            podoStr text;
            text.assign(s, static_cast<uint32_t>(strnlen(s, 1024)));
            float v = 0;
            if (textToParameter(param, text, &v)) {
                std::memcpy(ptr, &v, sizeof v);
                own = 1;
            }
        }
    }
    // The lock taken for the host requests is already released here, so a hook that needs it must
    // take it itself.
    const intptr_t hook = onVendorSpecific(index, value, ptr, opt);
    return hook == 0 && own != 0 ? own : hook;
}

// 1 means yes and -1 means no. MIDI events are refused here, so resume does not ask for them
// unless a subclass accepts them or the synth flag is set.
int32_t podoVST::canDo(const char* text) {
    if (text && (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstTimeInfo") == 0))
        return 1;
    return -1;
}

bool podoVST::copyProgram(int32_t destination) {
    podoSyncCriticalFunc guard(&lock);
    if (destination < 0 || destination >= numPrograms) return false;
    return onCopyProgram(destination);
}

bool podoVST::keysRequired() {
    return !suspended && editor && editor->isOpen();
}

void podoVST::onGetParameterDisplay(int32_t index, char* text) {
    podoStr s;
    if (parameterToText(index, getParameter(index), s))
        copyText(text, s.c_str(), vstsdk::kLongTextBytes);
    else
        text[0] = 0;
}

void podoVST::convertParameter(int32_t, float value, float* asFloat, int32_t* asInt, bool* asBool) {
    if (asFloat) *asFloat = value;
    // Floats just below 2 to the 31st are 128 apart, and this bound keeps the cast in range. -2.7
    // gives -2; NaN and values beyond the bound give 0.
    if (asInt)
        *asInt = std::isfinite(value) && std::fabs(value) < 2147483520.0f ? static_cast<int32_t>(value) : 0;
    if (asBool) *asBool = value >= 0.5f;
}

bool podoVST::formatParameter(int32_t, float value, podoStr& text) {
    text.format("%f", static_cast<double>(value));
    return true;
}

// Text that does not start with a number still counts as parsed and gives 0. Only a null value
// pointer makes this fail.
bool podoVST::parseParameter(int32_t, podoStr& text, float* value) {
    if (!value) return false;
    *value = 0;
    const char* s = text.c_str();
    char* end = nullptr;
    const double v = podoStrToDouble(s, &end);
    if (end != s) *value = static_cast<float>(v);
    return true;
}

void podoVST::parameterToValues(int32_t index, float value, float* asFloat, int32_t* asInt, bool* asBool) {
    convertParameter(index, value, asFloat, asInt, asBool);
}

// The default display and the host's text request both come through here, so overriding
// formatParameter changes both alike.
bool podoVST::parameterToText(int32_t index, float value, podoStr& text) {
    return formatParameter(index, value, text);
}

bool podoVST::textToParameter(int32_t index, podoStr& text, float* value) {
    return parseParameter(index, text, value);
}

int32_t podoVST::getParameterCount() {
    return numParams;
}

void podoVST::notifyHostParameter(int32_t index, float value) {
    if (hostParameterCallback) hostParameterCallback(hostObject, index, value);
}

// Waits for a running block to end, since runBlock holds the same lock. A process hook that calls
// these getters enters the lock a second time on its own thread.
double podoVST::getTempo() {
    podoSyncCriticalFunc guard(&lock);
    return tempo;
}

double podoVST::getPpqPosition() {
    podoSyncCriticalFunc guard(&lock);
    return ppqPosition;
}

bool podoVST::isPlaying() {
    podoSyncCriticalFunc guard(&lock);
    return playing;
}

float podoVST::getAudioTime() {
    podoSyncCriticalFunc guard(&lock);
    return audioTime;
}

void podoVST::getTimeSignature(int32_t* numerator, int32_t* denominator) {
    podoSyncCriticalFunc guard(&lock);
    if (numerator) *numerator = timeSigNumerator;
    if (denominator) *denominator = timeSigDenominator;
}

bool podoVST::isEditing() {
    return editing;
}

void podoVST::updateTimeInfo() {
    const vst2::VstTimeInfo* t =
        getTimeInfo(vst2::kVstTempoValid | vst2::kVstPpqPosValid | vst2::kVstTimeSigValid);
    // Without host time the tempo and signature fall back to 120 and 4/4, while ppqPosition keeps
    // its last value.
    if (!t) {
        tempo = kDefaultTempo;
        playing = false;
        timeSigNumerator = 4;
        timeSigDenominator = 4;
        return;
    }
    // A tempo that is no number or not above 0 would stall or reverse time.
    tempo = (t->flags & vst2::kVstTempoValid) && std::isfinite(t->tempo) && t->tempo > 0 ? t->tempo
                                                                                         : kDefaultTempo;
    // Must come before the position, which is taken only while playing. A stopped host leaves the
    // last position in place, and a negative one, such as -1.5 in a pre-roll, becomes 0.
    playing = (t->flags & vst2::kVstTransportPlaying) != 0;
    if ((t->flags & vst2::kVstPpqPosValid) && playing)
        ppqPosition = std::isfinite(t->ppqPos) && t->ppqPos > 0 ? t->ppqPos : 0;
    // Numerator and denominator are taken together or not at all, so a host's half-valid signature
    // never mixes with the default.
    if ((t->flags & vst2::kVstTimeSigValid) && t->timeSigNumerator > 0 && t->timeSigDenominator > 0) {
        timeSigNumerator = t->timeSigNumerator;
        timeSigDenominator = t->timeSigDenominator;
    } else {
        timeSigNumerator = 4;
        timeSigDenominator = 4;
    }
}

podoVSTEffect::podoVSTEffect(audioMasterCallback master, int32_t programs, int32_t params,
                             const podoVSTIdentity& id)
    : podoVST(master, programs, params, id) {
    isSynth(false);
    canMono(true);
}

int32_t podoVSTEffect::getPlugCategory() {
    return vst2::kPlugCategEffect;
}

int32_t podoVSTEffectAutomated::canDo(const char* text) {
    // This answer is what makes resume call wantEvents; other questions go on to the base.
    if (text && std::strcmp(text, "receiveVstMidiEvent") == 0) return 1;
    return podoVSTEffect::canDo(text);
}
