/*
 * Joins a plain C effect record to a C++ plug-in object. The constructor fills the record with
 * free functions and the object's own address; a host call arrives with the record, is traced back
 * to the object and becomes a virtual call. Requests the other way go through one helper that
 * hands the same record to the host's callback. The record is a member of the object, so its
 * address holds only until the close request deletes the object. Text passes through a local
 * buffer in both directions and is cut to the host's size.
 */
#include "sys/vstsdk/AudioEffect.h"

#include <cstring>

#include "sys/vstsdk/AEffEditor.h"

namespace vstsdk {

// Copies at most n - 1 bytes and adds a zero, so a null src gives an empty string; a null dst or
// an n below 1 writes nothing. No more than n bytes of src are looked at, however long it is.
void copyHostText(char* dst, const char* src, int n) {
    if (!dst || n <= 0) return;
    int len = 0;
    if (src)
        while (len < n - 1 && src[len]) ++len;
    // A cut inside a multi-byte character drops the whole character.
    if (src && src[len] && len > 0) {
        // src[len] is the first byte left out. If it is a continuation byte (10xxxxxx), its
        // character began earlier, so step back to the lead byte. With n = 24 and two-byte
        // letters, len stops at 23; byte 23 is a continuation and byte 22 a lead, so 22 bytes
        // stay: 11 whole letters.
        int start = len;
        while (start > 0 && (static_cast<unsigned char>(src[start]) & 0xC0) == 0x80) --start;
        len = start;
    }
    if (len > 0) std::memmove(dst, src, static_cast<std::size_t>(len));
    dst[len] = 0;
}

}  // namespace vstsdk

namespace {

intptr_t dispatchEntry(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                       float opt) {
    AudioEffect* self = AudioEffect::fromEffect(e);
    if (!self) return 0;
    if (opcode == vst2::effClose) {
        // The host's last word to this instance: it frees the object.
        self->dispatcher(opcode, index, value, ptr, opt);
        // The dispatcher has run close() while the object was still whole; its answer is dropped
        // and 1 returned. The record goes with the object, so e is dangling from here on.
        delete self;
        return 1;
    }
    return self->dispatcher(opcode, index, value, ptr, opt);
}

// With a null record or a wrong magic nothing is called and the output buffers stay as they were.
void processEntry(vst2::AEffect* e, float** in, float** out, int32_t frames) {
    if (AudioEffect* self = AudioEffect::fromEffect(e)) self->process(in, out, frames);
}

void processReplacingEntry(vst2::AEffect* e, float** in, float** out, int32_t frames) {
    if (AudioEffect* self = AudioEffect::fromEffect(e)) self->processReplacing(in, out, frames);
}

void processDoubleEntry(vst2::AEffect* e, double** in, double** out, int32_t frames) {
    if (AudioEffect* self = AudioEffect::fromEffect(e)) self->processDoubleReplacing(in, out, frames);
}

void setParameterEntry(vst2::AEffect* e, int32_t index, float value) {
    if (AudioEffect* self = AudioEffect::fromEffect(e)) self->setParameter(index, value);
}

float getParameterEntry(vst2::AEffect* e, int32_t index) {
    AudioEffect* self = AudioEffect::fromEffect(e);
    return self ? self->getParameter(index) : 0.0f;
}

// Room for whatever a plug-in's text code writes; the host gets a cut copy.
constexpr int kScratch = 1024;

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback master, int32_t programs, int32_t params)
    : audioMaster(master), numPrograms(programs), numParams(params) {
    // Clearing the whole record first means the flags start at 0, and setFlag can then turn single
    // bits on and off.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = vst2::kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = processEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.processReplacing = processReplacingEntry;
    cEffect.processDoubleReplacing = processDoubleEntry;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.version = 1;
}

AudioEffect::~AudioEffect() {
    // The effect owns its editor. The derived plug-in's part is already destroyed at this point,
    // so the editor's destructor can rely only on what the base class holds.
    delete editor;
    editor = nullptr;
}

// The magic is compared before object is read as a pointer. The entry functions test the answer
// for null before they use it.
AudioEffect* AudioEffect::fromEffect(vst2::AEffect* e) {
    return e && e->magic == vst2::kEffectMagic ? static_cast<AudioEffect*>(e->object) : nullptr;
}

void AudioEffect::setFlag(int32_t flag, bool on) {
    if (on)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

// Only swaps the pointer and the flag: an editor set earlier is not deleted here. Null clears the
// flag again.
void AudioEffect::setEditor(AEffEditor* e) {
    editor = e;
    setFlag(vst2::effFlagsHasEditor, e != nullptr);
}

// Without a callback the answer is 0, which the wrappers below turn into 0 or false.
intptr_t AudioEffect::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setParameterAutomated(int32_t index, float value) {
    // The value is set before the host hears of it, so a host that reads the parameter back during
    // the callback meets the plug-in after the change.
    setParameter(index, value);
    callHost(vst2::audioMasterAutomate, index, 0, nullptr, value);
}

bool AudioEffect::beginEdit(int32_t index) {
    return callHost(vst2::audioMasterBeginEdit, index) != 0;
}

bool AudioEffect::endEdit(int32_t index) {
    return callHost(vst2::audioMasterEndEdit, index) != 0;
}

int32_t AudioEffect::getMasterVersion() {
    return static_cast<int32_t>(callHost(vst2::audioMasterVersion));
}

int32_t AudioEffect::getCurrentUniqueId() {
    return static_cast<int32_t>(callHost(vst2::audioMasterCurrentId));
}

void AudioEffect::masterIdle() {
    callHost(vst2::audioMasterIdle);
}

bool AudioEffect::isInputConnected(int32_t input) {
    // The callback is tested here as well, because the 0 that callHost gives without a host would
    // otherwise read as "connected".
    return audioMaster && callHost(vst2::audioMasterPinConnected, input, 1) == 0;
}

bool AudioEffect::isOutputConnected(int32_t output) {
    return audioMaster && callHost(vst2::audioMasterPinConnected, output, 0) == 0;
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    char text[kScratch];
    switch (opcode) {
        case vst2::effOpen:
            open();
            return 0;
        case vst2::effClose:
            close();
            return 0;
        case vst2::effSetProgram:
            setProgram(static_cast<int32_t>(value));
            return 0;
        case vst2::effGetProgram:
            return getProgram();
        case vst2::effSetProgramName:
            if (!ptr) return 0;
            // The plug-in gets a private, writable copy of at most 23 bytes and a zero, not the
            // host's own memory.
            vstsdk::copyHostText(text, static_cast<const char*>(ptr), vstsdk::kProgramNameBytes);
            setProgramName(text);
            return 0;
        case vst2::effGetProgramName:
            if (!ptr) return 0;
            // Cleared beforehand and closed with a zero afterwards, so the text ends inside the
            // buffer even if the plug-in writes nothing or leaves out the terminator. The plug-in
            // may fill up to 1024 bytes; the host sees 23 of them at most.
            std::memset(text, 0, sizeof text);
            getProgramName(text);
            text[sizeof text - 1] = 0;
            vstsdk::copyHostText(static_cast<char*>(ptr), text, vstsdk::kProgramNameBytes);
            return 0;
        case vst2::effGetParamLabel:
        case vst2::effGetParamDisplay:
        case vst2::effGetParamName:
            if (!ptr) return 0;
            std::memset(text, 0, sizeof text);
            if (opcode == vst2::effGetParamLabel)
                getParameterLabel(index, text);
            else if (opcode == vst2::effGetParamDisplay)
                getParameterDisplay(index, text);
            else
                getParameterName(index, text);
            text[sizeof text - 1] = 0;
            vstsdk::copyHostText(static_cast<char*>(ptr), text, vstsdk::kLongTextBytes);
            return 0;
        case vst2::effSetSampleRate:
            setSampleRate(opt);
            return 0;
        case vst2::effSetBlockSize:
            setBlockSize(static_cast<int32_t>(value));
            return 0;
        case vst2::effMainsChanged:
            if (value)
                resume();
            else
                suspend();
            return 0;
        case vst2::effEditGetRect:
            if (!editor || !ptr) return 0;
            return editor->getRect(static_cast<vst2::ERect**>(ptr)) ? 1 : 0;
        case vst2::effEditOpen:
            // canOpen is asked first, and a false answer means open is not tried.
            return editor && editor->canOpen() && editor->open(ptr) ? 1 : 0;
        case vst2::effEditClose:
            if (editor) editor->close();
            return 0;
        case vst2::effEditIdle:
            if (editor) editor->idle();
            return 0;
        case vst2::effIdentify:
            return vst2::fourCC('N', 'v', 'E', 'f');
        case vst2::effGetChunk:
            if (!ptr) return 0;
            return getChunk(static_cast<void**>(ptr), index != 0);
        case vst2::effSetChunk:
            // The size must fit the 32-bit argument of setChunk. Without the upper bound,
            // 4294967303 would be narrowed to 7.
            if (!ptr || value <= 0 || value > INT32_MAX) return 0;
            return setChunk(ptr, static_cast<int32_t>(value), index != 0);
        default:
            return 0;
    }
}
