#pragma once
// The maker's plug-in base. Each entry point of the SDK checks its
// arguments, takes the instance lock where the host call changes or reads
// what audio uses, and calls a hook of its own; a concrete plug-in overrides
// the hooks, never the entry points. Bad parameter and program indexes never
// reach a hook.
#include <cstdint>

#include "podo/Str.h"
#include "podo/SyncCritical.h"
#include "sys/vstsdk/AudioEffectX.h"

// What is fixed per plug-in build.
struct podoVSTIdentity {
    const char* maker = "Quorvin";
    const char* product = "Tambrel";
    uint32_t version = 0x01040000;  // one byte per component, major on top
    int32_t uniqueID = vst2::fourCC('Q', 'V', 'F', '1');
    int32_t inputs = 2;
    int32_t outputs = 2;
};

using podoHostParameterCallback = void (*)(void* hostObject, int32_t index, float value);

class podoVST : public AudioEffectX {
  public:
    podoVST(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams,
            const podoVSTIdentity& identity = podoVSTIdentity());
    ~podoVST() override;

    // The entry points.
    void open() override;
    void close() override;
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t size) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    void process(float** inputs, float** outputs, int32_t frames) override;
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void setProgram(int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(int32_t index, char* label) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;
    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(void* data, int32_t size, bool isPreset) override;
    bool canParameterBeAutomated(int32_t index) override;
    bool beginEdit(int32_t index) override;
    bool endEdit(int32_t index) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    int32_t processEvents(vst2::VstEvents* events) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    // (major x 100 + minor) x 100 + patch of the packed version: 10400 for 1.4.0.0.
    int32_t getVendorVersion() override;
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;
    int32_t canDo(const char* text) override;
    bool copyProgram(int32_t destination) override;
    bool keysRequired() override;

    // The hooks, with their defaults.
    virtual void onOpen() {}
    virtual void onClose() {}
    virtual intptr_t onVendorSpecific(int32_t /*index*/, intptr_t /*value*/, void* /*ptr*/, float /*opt*/) {
        return 0;
    }
    virtual void onSuspend() {}
    virtual void onResume() {}
    virtual void onProcess(float** /*inputs*/, float** /*outputs*/, int32_t /*frames*/) {}
    virtual void onProcessReplacing(float** /*inputs*/, float** /*outputs*/, int32_t /*frames*/) {}
    virtual int32_t onGetChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
    virtual int32_t onSetChunk(void* /*data*/, int32_t /*size*/, bool /*isPreset*/) { return 0; }
    virtual void onSetProgram(int32_t /*program*/) {}
    virtual void onSetProgramName(char* /*name*/) {}
    virtual void onGetProgramName(char* /*name*/) {}
    virtual bool onGetProgramNameIndexed(int32_t /*category*/, int32_t /*index*/, char* /*text*/) {
        return false;
    }
    virtual bool onCopyProgram(int32_t /*destination*/) { return false; }
    virtual void onSetParameter(int32_t /*index*/, float /*value*/) {}
    virtual float onGetParameter(int32_t /*index*/) { return 0; }
    // Default: parameterToText of the value getParameter answers.
    virtual void onGetParameterDisplay(int32_t index, char* text);
    virtual void onGetParameterLabel(int32_t /*index*/, char* text) { text[0] = 0; }
    virtual void onGetParameterName(int32_t /*index*/, char* text) { text[0] = 0; }
    virtual void onSetSampleRate(float /*rate*/) {}
    virtual void onSetBlockSize(int32_t /*size*/) {}
    virtual void onBeginEdit(int32_t /*index*/) {}
    virtual void onEndEdit(int32_t /*index*/) {}
    // Each out may be null: the value, truncated toward zero, and >= 0.5.
    virtual void convertParameter(int32_t index, float value, float* asFloat, int32_t* asInt, bool* asBool);
    virtual bool formatParameter(int32_t index, float value, podoStr& text);
    virtual bool parseParameter(int32_t index, podoStr& text, float* value);
    virtual void parameterToValues(int32_t index, float value, float* asFloat, int32_t* asInt, bool* asBool);
    virtual bool parameterToText(int32_t index, float value, podoStr& text);
    virtual bool textToParameter(int32_t index, podoStr& text, float* value);
    virtual int32_t getParameterCount();
    virtual void notifyHostParameter(int32_t index, float value);
    virtual double getTempo();
    virtual double getPpqPosition();
    virtual bool isPlaying();
    virtual float getAudioTime();
    virtual void getTimeSignature(int32_t* numerator, int32_t* denominator);
    virtual bool isEditing();
    virtual void updateTimeInfo();

    podoSyncCritical* getLock() { return &lock; }
    bool isSuspended() const { return suspended; }
    vst2::VstEvents* getPendingEvents() const { return pendingEvents; }
    const char* getMakerName() const { return makerName; }
    const char* getProductName() const { return productName; }
    uint32_t getVersion() const { return version; }

    // Process-wide: live instances; the construction failure flag, set by a
    // constructor that got no host callback, tested and cleared by the
    // plug-in's factory.
    static int32_t instanceCount();
    static bool constructionFailed();
    static void clearConstructionFailed();

  protected:
    void* hostObject = nullptr;
    podoHostParameterCallback hostParameterCallback = nullptr;
    char makerName[64] = {};
    char productName[64] = {};
    uint32_t version = 0;
    podoSyncCritical lock{kPodoSpinCount};
    bool suspended = true;
    bool editing = false;
    vst2::VstEvents* pendingEvents = nullptr;
    float vstSampleRate = 44100;
    double tempo = 0;
    double ppqPosition = 0;
    bool playing = false;
    float audioTime = 0;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;

  private:
    template <typename Hook>
    void runBlock(float** outputs, int32_t frames, bool zeroWhenSuspended, Hook hook);
};

// An effect: no synth flag, the mono flag, the effect category.
class podoVSTEffect : public podoVST {
  public:
    podoVSTEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams,
                  const podoVSTIdentity& identity = podoVSTIdentity());
    int32_t getPlugCategory() override;
};

// An effect that also takes MIDI events.
class podoVSTEffectAutomated : public podoVSTEffect {
  public:
    using podoVSTEffect::podoVSTEffect;
    int32_t canDo(const char* text) override;
};
