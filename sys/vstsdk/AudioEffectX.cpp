/*
 * Adds the version 2 requests on top of the base dispatcher: a request it knows is unpacked from
 * the generic arguments into a typed virtual call, and the others go on to the base class. Null
 * pointers are turned away before a virtual that needs the memory is called. The lower half wraps
 * requests to the host through callHost, so without a host callback they answer 0, false or null.
 */
#include "sys/vstsdk/AudioEffectX.h"

#include <cstring>

#include "sys/vstsdk/AEffEditor.h"

AudioEffectX::AudioEffectX(audioMasterCallback master, int32_t programs, int32_t params)
    : AudioEffect(master, programs, params) {}

// Derived from the synth flag at the moment of the call, so isSynth() has to be set before the
// host asks. A plug-in of another category overrides this.
int32_t AudioEffectX::getPlugCategory() {
    return hasFlag(vst2::effFlagsIsSynth) ? vst2::kPlugCategSynth : vst2::kPlugCategUnknown;
}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    char text[1024];
    switch (opcode) {
        case vst2::effProcessEvents:
            return ptr ? processEvents(static_cast<vst2::VstEvents*>(ptr)) : 0;
        case vst2::effCanBeAutomated:
            return canParameterBeAutomated(index) ? 1 : 0;
        case vst2::effString2Parameter:
            return ptr && string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
        case vst2::effGetProgramNameIndexed: {
            if (!ptr) return 0;
            std::memset(text, 0, sizeof text);
            // The category travels in value and the program in index, the reverse of the order one
            // might expect from the argument list: index 2 with value 1 asks for category 1,
            // program 2.
            const bool ok = getProgramNameIndexed(static_cast<int32_t>(value), index, text);
            text[sizeof text - 1] = 0;
            // The copy is made even when ok is false. The buffer was cleared, so a plug-in that
            // wrote nothing gives the host an empty string and not stale bytes.
            vstsdk::copyHostText(static_cast<char*>(ptr), text, vstsdk::kProgramNameBytes);
            return ok ? 1 : 0;
        }
        case vst2::effCopyProgram:
            return copyProgram(index) ? 1 : 0;
        case vst2::effGetInputProperties:
            return ptr && getInputProperties(index, static_cast<vst2::VstPinProperties*>(ptr)) ? 1 : 0;
        case vst2::effGetOutputProperties:
            return ptr && getOutputProperties(index, static_cast<vst2::VstPinProperties*>(ptr)) ? 1 : 0;
        case vst2::effGetParameterProperties:
            return ptr && getParameterProperties(index, static_cast<vst2::VstParameterProperties*>(ptr)) ? 1
                                                                                                         : 0;
        case vst2::effGetPlugCategory:
            return getPlugCategory();
        case vst2::effGetEffectName:
        case vst2::effGetVendorString:
        case vst2::effGetProductString: {
            if (!ptr) return 0;
            std::memset(text, 0, sizeof text);
            const bool ok = opcode == vst2::effGetEffectName     ? getEffectName(text)
                            : opcode == vst2::effGetVendorString ? getVendorString(text)
                                                                 : getProductString(text);
            text[sizeof text - 1] = 0;
            // The effect name has half the room of the other two texts: 32 bytes against 64, so 31
            // characters of one byte each against 63.
            vstsdk::copyHostText(
                static_cast<char*>(ptr), text,
                opcode == vst2::effGetEffectName ? vstsdk::kEffectNameBytes : vstsdk::kLongTextBytes);
            return ok ? 1 : 0;
        }
        case vst2::effGetVendorVersion:
            return getVendorVersion();
        case vst2::effVendorSpecific:
            return vendorSpecific(index, value, ptr, opt);
        case vst2::effCanDo:
            return ptr ? canDo(static_cast<const char*>(ptr)) : 0;
        case vst2::effGetTailSize:
            return getTailSize();
        // The published meaning: 0 asks for keys, 1 declines them.
        case vst2::effKeysRequired:
            return keysRequired() ? 0 : 1;
        case vst2::effGetVstVersion:
            return getVstVersion();
        case vst2::effEditKeyDown:
        case vst2::effEditKeyUp: {
            if (!editor) return 0;
            // The key is spread over three arguments: the character in index, the virtual key in
            // value and the modifiers in the float opt.
            vst2::VstKeyCode key{index, static_cast<uint8_t>(value), static_cast<uint8_t>(opt)};
            // A text field being edited comes first. If it takes the key, 1 is returned at once
            // and onKeyDown or onKeyUp is not called, so typing does not set off key commands.
            if (editor->keyToTextField(key, opcode == vst2::effEditKeyDown)) return 1;
            return (opcode == vst2::effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
        }
        case vst2::effSetEditKnobMode:
            return editor && editor->setKnobMode(static_cast<int32_t>(value)) ? 1 : 0;
        case vst2::effSetBypass:
            return setBypass(value != 0) ? 1 : 0;
        case vst2::effSetSpeakerArrangement:
            // Two pointers are needed but there is only one pointer argument, so the input
            // arrangement comes as an integer in value and the output arrangement in ptr. Both
            // must be non-zero.
            return value && ptr &&
                           setSpeakerArrangement(reinterpret_cast<vst2::VstSpeakerArrangement*>(value),
                                                 static_cast<vst2::VstSpeakerArrangement*>(ptr))
                       ? 1
                       : 0;
        case vst2::effStartProcess:
            return startProcess();
        case vst2::effStopProcess:
            return stopProcess();
        default:
            // The qualified name matters: a plain dispatcher() call is virtual and would come
            // straight back here without end. effClose also takes this way, and only calls
            // close(); the deletion is left to the record's entry function.
            return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

bool AudioEffectX::wantEvents(int32_t filter) {
    return callHost(vst2::audioMasterWantMidi, 0, filter) != 0;
}

// The host answers with an address in integer form, and 0 becomes a null pointer, so test the
// result before use. The memory is the host's: do not free it.
vst2::VstTimeInfo* AudioEffectX::getTimeInfo(int32_t filter) {
    return reinterpret_cast<vst2::VstTimeInfo*>(callHost(vst2::audioMasterGetTime, 0, filter));
}

bool AudioEffectX::sendVstEventsToHost(vst2::VstEvents* events) {
    return callHost(vst2::audioMasterProcessEvents, 0, 0, events) != 0;
}

bool AudioEffectX::ioChanged() {
    return callHost(vst2::audioMasterIOChanged) != 0;
}

bool AudioEffectX::updateDisplay() {
    return callHost(vst2::audioMasterUpdateDisplay) != 0;
}

// The width goes in index and the height in value.
bool AudioEffectX::sizeWindow(int32_t width, int32_t height) {
    return callHost(vst2::audioMasterSizeWindow, width, height) != 0;
}

namespace {
// Finishes both host text requests. The constant 256 must match the callers' scratch arrays, whose
// last byte is forced to zero in case the host filled them. An answer of 0 leaves text empty,
// whatever the host wrote.
bool hostText(AudioEffectX&, intptr_t answer, char* text, char* scratch) {
    scratch[sizeof(char[256]) - 1] = 0;
    vstsdk::copyHostText(text, answer ? scratch : "", vst2::kVstMaxVendorStrLen + 1);
    return answer != 0;
}
}  // namespace

bool AudioEffectX::getHostVendorString(char* text) {
    if (!text) return false;
    // Hosts are known to write more than the limit: give them room.
    char scratch[256] = {};
    // callHost is an argument, so the host has filled scratch before hostText's body starts to
    // read it.
    return hostText(*this, callHost(vst2::audioMasterGetVendorString, 0, 0, scratch), text, scratch);
}

bool AudioEffectX::getHostProductString(char* text) {
    if (!text) return false;
    char scratch[256] = {};
    return hostText(*this, callHost(vst2::audioMasterGetProductString, 0, 0, scratch), text, scratch);
}

int32_t AudioEffectX::getHostVendorVersion() {
    return static_cast<int32_t>(callHost(vst2::audioMasterGetVendorVersion));
}

int32_t AudioEffectX::canHostDo(const char* text) {
    // The host's pointer argument is not const, hence the cast. A null text answers 0, the same as
    // "unknown".
    return text ? static_cast<int32_t>(callHost(vst2::audioMasterCanDo, 0, 0, const_cast<char*>(text))) : 0;
}
