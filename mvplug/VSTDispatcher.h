#pragma once
// The host-facing shell of one plug-in instance: the VST 2.x effect record,
// the opcode switch behind its dispatcher, the audio and parameter
// callbacks, speaker arrangements and the state chunk. It holds one counted
// reference to its plug-in and forwards the plug-in's notifications to the host.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "mvplug/AudioPlugin.h"
#include "sys/vst2/Vst2.h"

namespace MvPlug {

class ChunkHolder;  // ChunkExchange.h

// Wide text into a host buffer of size bytes: its UTF-8 form, cut by bytes
// (a character may be cut in half), stopping at a zero byte and always
// terminated. A size of 0 writes nothing.
void copyToHostString(char* dst, std::size_t size, std::u16string_view text);

class VSTDispatcher final : public AudioPlugin::Dispatcher {
  public:
    VSTDispatcher(AudioPlugin* plugin, vst2::HostCallback hostCallback);
    ~VSTDispatcher();

    static VSTDispatcher* fromEffect(vst2::AEffect* effect);
    static AudioPlugin* pluginOf(vst2::AEffect* effect);

    // ---- Callbacks of the effect record -----------------------------------
    static intptr_t dispatcherEntry(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value,
                                    void* ptr, float opt);
    static void processReplacing(vst2::AEffect* e, float** inputs, float** outputs, int32_t frames);
    static void processAccumulating(vst2::AEffect* e, float** inputs, float** outputs, int32_t frames);
    static void setParameter(vst2::AEffect* e, int32_t index, float value);
    static float getParameter(vst2::AEffect* e, int32_t index);

    intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // Inside a handler: the plug-in's report, else the framework's.
    void reportException();
    static void reportExceptionOf(vst2::AEffect* e);

    // ---- Speaker arrangements ---------------------------------------------
    // Arrangement type to bus mode; 0 for types without one.
    static int32_t busModeOf(int32_t arrangementType);
    // Bus mode to arrangement type; std::invalid_argument "bad busmode" otherwise.
    static int32_t arrangementOf(int32_t busMode);
    // VST speaker type of channel k of an arrangement, 0..23 x 0..11.
    static int32_t speakerType(int32_t arrangementType, int channel);

    static MidiEvent toMidiEvent(const vst2::VstMidiEvent& e);

    // ---- Notifications to the host ----------------------------------------
    void beginEdit(int index) override;
    void endEdit(int index) override;
    void automate(int index, double normalized) override;
    void inputsChanged() override;
    void outputsChanged() override;
    bool sizeWindow(int width, int height) override;
    void programsChanged() override;
    void midiProgramNamesChanged(int slot) override;
    void midiKeyNamesChanged(int slot) override;

    vst2::AEffect effect;
    vst2::HostCallback hostCallback;
    vst2::ERect editorRect{};

    const vst2::VstSpeakerArrangement* inputArrangement() const { return arrangementBlock(input_); }
    const vst2::VstSpeakerArrangement* outputArrangement() const { return arrangementBlock(output_); }
    static std::size_t arrangementBytes(std::size_t pins);
    bool holdsChunk() const { return chunk_ != nullptr; }

  private:
    struct FreeDeleter {
        void operator()(void* p) const { std::free(p); }
    };
    using Block = std::unique_ptr<unsigned char, FreeDeleter>;
    static const vst2::VstSpeakerArrangement* arrangementBlock(const Block& b) {
        return reinterpret_cast<const vst2::VstSpeakerArrangement*>(b.get());
    }

    intptr_t host(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float opt = 0.0f);
    void setupEffect();
    void processBlock(float** inputs, float** outputs, int32_t frames, bool replacing);
    void prepareBlock();
    void getTimeInfo();
    intptr_t processEvents(const vst2::VstEvents* events);
    void passDeferredEvents();
    intptr_t parameterProperties(int index, vst2::VstParameterProperties* props);
    std::u16string publishedProgramName(int index);
    intptr_t midiProgramName(vst2::MidiProgramName* name);
    intptr_t currentMidiProgram(int channel, vst2::MidiProgramName* name);
    intptr_t hasMidiProgramsChanged(int channel);
    intptr_t midiKeyName(int channel, vst2::MidiKeyName* name);
    intptr_t pinProperties(bool input, int index, vst2::VstPinProperties* props);
    intptr_t setSpeakerArrangement(const vst2::VstSpeakerArrangement* in);
    intptr_t getSpeakerArrangement(vst2::VstSpeakerArrangement** in, vst2::VstSpeakerArrangement** out);
    void addUniformBuses(const char16_t* prefix, int channelsPerBus, int numChannels);
    void addBusAt(const char16_t* prefix, int first, int count, int number);
    void fillArrangement(Block& block, AudioPlugin::Pins& pins);
    intptr_t getChunk(int index, void** data);
    intptr_t setChunk(int index, intptr_t size, void* data);
    void releaseChunk();
    std::u16string hostChunkPath();

    Block input_;
    Block output_;
    std::unique_ptr<ChunkHolder> chunk_;
    // The host's buffers moved on to the current piece of a long block.
    std::vector<float*> pieceInputs_;
    std::vector<float*> pieceOutputs_;
    // Events that arrived while another thread held the engine mutex; the
    // audio thread alone touches them, and hands them on at its next lock.
    std::vector<MidiEvent> deferred_;
};

// A new plug-in from the factory wrapped in a new dispatcher; null (and a
// report) on any failure.
VSTDispatcher* createVSTEffect(vst2::HostCallback hostCallback);

// The exported entry: asks the host's VST version (0: no plug-in), then
// creates one instance and returns its effect record.
vst2::AEffect* vstPluginMain(vst2::HostCallback hostCallback);

}  // namespace MvPlug
