#pragma once
// The VST 2.x extensions: events, pins, names, capabilities, time
// information, the editor's requests and the host requests of version 2.
#include "sys/vstsdk/AudioEffect.h"

class AudioEffectX : public AudioEffect {
  public:
    AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

    // The host's event list for the next block; 1 when taken.
    virtual int32_t processEvents(vst2::VstEvents* /*events*/) { return 0; }
    virtual bool canParameterBeAutomated(int32_t /*index*/) { return true; }
    virtual bool string2parameter(int32_t /*index*/, char* /*text*/) { return false; }
    virtual bool getProgramNameIndexed(int32_t /*category*/, int32_t /*index*/, char* /*text*/) {
        return false;
    }
    virtual bool copyProgram(int32_t /*destination*/) { return false; }
    virtual bool getInputProperties(int32_t /*index*/, vst2::VstPinProperties* /*props*/) { return false; }
    virtual bool getOutputProperties(int32_t /*index*/, vst2::VstPinProperties* /*props*/) { return false; }
    virtual bool getParameterProperties(int32_t /*index*/, vst2::VstParameterProperties* /*p*/) {
        return false;
    }
    virtual int32_t getPlugCategory();
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual int32_t getVendorVersion() { return 0; }
    virtual intptr_t vendorSpecific(int32_t /*index*/, intptr_t /*value*/, void* /*ptr*/, float /*opt*/) {
        return 0;
    }
    // 1 yes, -1 no, 0 unknown.
    virtual int32_t canDo(const char* /*text*/) { return 0; }
    virtual int32_t getVstVersion() { return vst2::kVstVersion; }
    virtual bool keysRequired() { return false; }
    virtual int32_t getTailSize() { return 0; }
    virtual bool setBypass(bool /*on*/) { return false; }
    virtual bool setSpeakerArrangement(vst2::VstSpeakerArrangement* /*in*/,
                                       vst2::VstSpeakerArrangement* /*out*/) {
        return false;
    }
    virtual int32_t startProcess() { return 0; }
    virtual int32_t stopProcess() { return 0; }

    // Requests to the host.
    bool wantEvents(int32_t filter = 1);
    // The host's time information (the flags ask for fields), or none.
    vst2::VstTimeInfo* getTimeInfo(int32_t filter);
    bool sendVstEventsToHost(vst2::VstEvents* events);
    bool ioChanged();
    bool updateDisplay();
    bool sizeWindow(int32_t width, int32_t height);
    bool getHostVendorString(char* text);   // 65 bytes
    bool getHostProductString(char* text);  // 65 bytes
    int32_t getHostVendorVersion();
    int32_t canHostDo(const char* text);
};
