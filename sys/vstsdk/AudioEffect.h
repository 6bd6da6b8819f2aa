#pragma once
// The plug-in side of the VST 2.x interface as a C++ base class: one object
// per effect record, one dispatcher that turns each host request into a
// virtual call, setters for the record, and the host requests a plug-in
// makes. Every text handed to the host is cut at the host's limit here, so
// a plug-in's own text code can never write past the host's memory.
#include <cstdint>

#include "sys/vst2/Vst2.h"

using audioMasterCallback = vst2::HostCallback;

class AEffEditor;

class AudioEffect {
  public:
    AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // Every host request passes through here (the record's dispatcher).
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32_t size) { blockSize = size; }

    virtual void process(float** /*inputs*/, float** /*outputs*/, int32_t /*frames*/) {}
    virtual void processReplacing(float** /*inputs*/, float** /*outputs*/, int32_t /*frames*/) {}
    virtual void processDoubleReplacing(double** /*inputs*/, double** /*outputs*/, int32_t /*frames*/) {}

    virtual void setParameter(int32_t /*index*/, float /*value*/) {}
    virtual float getParameter(int32_t /*index*/) { return 0; }
    // Sets the parameter and tells the host (automation).
    virtual void setParameterAutomated(int32_t index, float value);

    virtual void setProgram(int32_t program) { curProgram = program; }
    virtual int32_t getProgram() { return curProgram; }
    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) { name[0] = 0; }

    virtual void getParameterLabel(int32_t /*index*/, char* label) { label[0] = 0; }
    virtual void getParameterDisplay(int32_t /*index*/, char* text) { text[0] = 0; }
    virtual void getParameterName(int32_t /*index*/, char* text) { text[0] = 0; }

    // The state as one block of bytes that stays valid until the next call.
    virtual int32_t getChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
    virtual int32_t setChunk(void* /*data*/, int32_t /*size*/, bool /*isPreset*/) { return 0; }

    // Around a gesture on a parameter: tells the host. False without a host.
    virtual bool beginEdit(int32_t index);
    virtual bool endEdit(int32_t index);

    // The editor object; its presence sets the record's editor flag.
    virtual void setEditor(AEffEditor* e);
    virtual AEffEditor* getEditor() { return editor; }

    vst2::AEffect* getAeffect() { return &cEffect; }
    static AudioEffect* fromEffect(vst2::AEffect* e);

    // The record.
    void setUniqueID(int32_t id) { cEffect.uniqueID = id; }
    void setNumInputs(int32_t n) { cEffect.numInputs = n; }
    void setNumOutputs(int32_t n) { cEffect.numOutputs = n; }
    void setInitialDelay(int32_t frames) { cEffect.initialDelay = frames; }
    void setVersion(int32_t v) { cEffect.version = v; }
    void canProcessReplacing(bool on = true) { setFlag(vst2::effFlagsCanReplacing, on); }
    void canDoubleReplacing(bool on = true) { setFlag(vst2::effFlagsCanDoubleReplacing, on); }
    void programsAreChunks(bool on = true) { setFlag(vst2::effFlagsProgramChunks, on); }
    void isSynth(bool on = true) { setFlag(vst2::effFlagsIsSynth, on); }
    // The mono flag.
    void canMono(bool on = true) { setFlag(vst2::effFlagsCanMono, on); }
    void noTail(bool on = true) { setFlag(vst2::effFlagsNoSoundInStop, on); }
    bool hasFlag(int32_t flag) const { return (cEffect.flags & flag) != 0; }

    // Requests to the host; each answers 0 without a host callback.
    int32_t getMasterVersion();
    int32_t getCurrentUniqueId();
    void masterIdle();
    // audioMasterPinConnected answers 0 for a connected pin.
    bool isInputConnected(int32_t input);
    bool isOutputConnected(int32_t output);
    audioMasterCallback getAudioMaster() const { return audioMaster; }
    float getSampleRate() const { return sampleRate; }
    int32_t getBlockSize() const { return blockSize; }
    int32_t getNumPrograms() const { return numPrograms; }
    int32_t getNumParams() const { return numParams; }

  protected:
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    void setFlag(int32_t flag, bool on);

    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100;
    int32_t blockSize = 1024;
    int32_t numPrograms;
    int32_t numParams;
    int32_t curProgram = 0;
    vst2::AEffect cEffect;
};

namespace vstsdk {
// Bytes a host provides for each text, terminating zero included.
constexpr int kProgramNameBytes = 24;
constexpr int kEffectNameBytes = 32;
constexpr int kLongTextBytes = 64;  // vendor, product, parameter texts

// Copies text into a host area of n bytes, cut on a UTF-8 character
// boundary and always terminated.
void copyHostText(char* dst, const char* src, int n);
}  // namespace vstsdk
