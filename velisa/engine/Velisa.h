#pragma once
// The synthesizer's plug-in class: identity, host operations, life, the one
// program and its chunk, the internal parameters and the automation slots.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "podo/SyncCritical.h"
#include "podo/fx/CIFX.h"
#include "sys/vstsdk/AudioEffectX.h"
#include "velisa/engine/VelisaDisplay.h"
#include "velisa/engine/VelisaProgram.h"
#include "velisa/engine/VelisaPublish.h"
#include "velisa/engine/VelisaState.h"
#include "velisa/engine/VelisaVoices.h"
#include "velisa/files/VelisaAssign.h"
#include "velisa/files/VelisaConfig.h"
#include "velisa/files/VelisaLibrary.h"

class CIFXPool;
class SystemChorus;
class SystemReverb;

enum VelisaGroup : int {
    kVelisaNoGroup = 0,
    kVelisaGlobal = 1,
    kVelisaChannel = 2,
    kVelisaSequencer = 3,
    kVelisaLanes = 4,
    kVelisaLayer = 6,
};

struct VelisaParamClass {
    int group = kVelisaNoGroup;
    int part = -1;
    int local = -1;  // part parameters: 17..1805; globals: the index
};

// Text sizes: names are cut at 59 characters by their callers.
constexpr int kVelisaTextSize = 64;
constexpr int kVelisaAutomationSlots = 128;

// What every instance in the process shares.
namespace VelisaShared {
// The automation map: per slot an internal index + 1, or 0.
int32_t automationSlot(int slot);
void setAutomationSlot(int slot, int32_t indexPlusOne);
void clearAutomation();
// The slot + 1 that holds an internal index, or 0.
int reverseSlot(int index);
VelisaConfig& config();
const uint8_t* defaultProgram();
int instanceCount();
// Times the shared state was built in this process, and whether it lives.
int buildCount();
bool live();
}  // namespace VelisaShared

// One MIDI channel's controller state besides what the voices read.
struct VelisaChannelState {
    uint8_t drum = 0;
    int bankMsb = 0, bankLsb = 0;
    int nrpn = 0x7F7F, rpn = 0x7F7F;
    int dataMsb = 0;
};

// Per part: the step sequencer's input order, clock and lanes.
struct VelisaSeqLaneState {
    int key = -1;
    int velocity = 0;
    int stamp = -1;
    bool tie = false;
};
struct VelisaSeqClock {
    bool sorted = false;
    int order[kVelisaSeqInputs] = {};
    double fraction = 0.0;
    int current = -1, last = -1, startOffset = 0;
    int shownStep = -1;
    VelisaSeqLaneState lane[5];
};

class Velisa : public AudioEffectX {
  public:
    explicit Velisa(audioMasterCallback audioMaster);
    ~Velisa() override;

    // The library's factory: null when construction failed.
    static AudioEffect* create(audioMasterCallback audioMaster);
    bool constructed() const { return constructed_; }

    // ---- host operations ----
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    int32_t processEvents(vst2::VstEvents* events) override;
    void setParameter(int32_t slot, float value) override;
    float getParameter(int32_t slot) override;
    void getParameterName(int32_t slot, char* text) override;
    void getParameterDisplay(int32_t slot, char* text) override;
    void getParameterLabel(int32_t slot, char* text) override;
    bool canParameterBeAutomated(int32_t slot) override;
    void setProgram(int32_t program) override;
    void setProgramName(char*) override {}
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(void* data, int32_t size, bool isPreset) override;
    bool getInputProperties(int32_t, vst2::VstPinProperties*) override { return false; }
    bool getOutputProperties(int32_t index, vst2::VstPinProperties* props) override;
    int32_t getPlugCategory() override { return 2; }
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override { return 1003; }
    int32_t canDo(const char* text) override;
    int32_t getVstVersion() override { return 2400; }
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;

    // ---- program ----
    void storeGlobals(int program, bool withSends);
    void setProgramName(const char* name, int category, int number);
    void setPartName(int part, const char* name);
    const char* getPartName(int part) const;
    void clearPartPatch(int part);
    void resetProgramData();
    // The default program with the instance's globals; the patch loads of
    // each part come with the patch library.
    void loadGMDefault();
    // The live program: for the thread that holds the lock (and tests).
    const uint8_t* programData() const { return program_; }
    // Bytes of the program as the last block left it, from any thread
    // without waiting on the audio path (the editor reads through this).
    void copyPublishedProgram(int offset, int bytes, void* out);
    int16_t publishedI16(int offset) {
        uint8_t b[2] = {0, 0};
        copyPublishedProgram(offset, 2, b);
        return VelisaProgram::getI16(b, 0);
    }
    int currentProgram() const { return curProgram; }

    // Copies a patch of the process-wide list into parts from firstPart on; 0.
    int loadPatch(int firstPart, int category, int patch);
    // Stores the current part (or, combi, the run of used parts) as patch
    // (-1 or past the end: a new one); the first part stored, or -1.
    int storePatch(int category, int patch, bool combi);

    // ---- internal parameters ----
    static VelisaParamClass classifyParameter(int index);
    // The name of part 1's local parameter in a mode, without a note prefix;
    // empty for lanes and indexes outside the part.
    static const char* partParameterName(int mode, int local);
    void applyParameter(int index, float value);
    float getParameterValue(int index) const;
    void formatParameterName(int index, char* text, bool prefix) const;
    void formatParameterValue(int index, char* text);
    void getParameterUnit(int index, char* text) const;
    void parseParameterText(int index, const char* text);
    void setParameterFromMidi(int index, float value);
    // Fills a whole program with the defaults of a new one.
    static void applyDefaultSettings(uint8_t* program);
    static void setPartDefaults(uint8_t* program, int part);
    // Re-application: each applies the stored values again (the editor's
    // show forms come with the editor).
    void reapplyGlobals();
    void reapplySends();
    void reapplyChannels(int part);
    void reapplySequencer(int part);
    // The selected part may ask for its selected drum note and the kit only.
    void reapplyLayer(int part, bool selectedNoteOnly = false);
    void reapplyDrumNotes(int firstNote, int lastNote);
    // part -1: all parts.
    void reapplyParts(int part);
    void reapplyProgram();
    // The program's own tempo; one that is not finite and positive counts as 120.
    double programTempo() const;
    int selectedPart() const;

    // ---- engine hooks the voice layer takes over ----
    virtual void allNotesOff(int part);
    virtual void killPartVoices(int part);
    // drumNote -1: the melody oscillator osc; else that drum note's wave.
    virtual bool selectWavetable(int part, int drumNote, int osc, int code);
    // The zone of the key in the referenced wave, or null.
    static const KeyZone* findKeyZone(VelisaWaveRef ref, int key);
    VelisaWaveRef waveRef(int part, int drumNote, int osc) const {
        return drumNote >= 0 ? drumRef_[part][drumNote] : oscRef_[part][osc];
    }
    void resetPartControllers(int part);

    // ---- notes and voices ----
    // Returns the start stamp used. velocity -1 keeps the current velocity;
    // velocityCurve -1 takes the configuration's.
    int noteOn(int firstPart, int lastPart, int key, int velocity, bool fromArp, bool fromSeq,
               int extraTranspose = 0, int velocityCurve = -1);
    void noteOff(int firstPart, int lastPart, int key, bool fromSeq);
    void allNotesOff(int part, bool keepEffects);
    void removeVoice(int part, int index);
    int countVoices(bool recount);
    void updateVoiceActivity();
    int findVoiceByAge(int part, int stamp) const;
    void releaseVoiceByAge(int part, int stamp);
    void pushHeldKey(int part, int key);
    void popHeldKey(int part, int key);
    void buildArpeggio(int part, int frames);
    // One slice (at most 64 frames) of a part into the bus; null send buses
    // receive nothing.
    void renderMelodyVoices(int part, int frames, float* busLeft, float* busRight, float* chorusLeft,
                            float* chorusRight, float* reverbLeft, float* reverbRight);
    void renderDrumVoices(int part, int frames, float* busLeft, float* busRight, float* chorusLeft,
                          float* chorusRight, float* reverbLeft, float* reverbRight);
    // After a part's slice: volume, pan and sends of the current image one
    // step toward their targets, the expression one step toward controller 11.
    void stepPartMixer(int part);
    // The host's time as render reads it.
    void setTransport(double tempo, double beatPosition, bool playing);
    double beatPosition() const { return beatPosition_; }
    VelisaVoiceEngine& voices() { return *voices_; }
    const VelisaVoiceEngine& voices() const { return *voices_; }
    // The editor's side of the notices: one per call, under the lock.
    bool takeNotice(VelisaNotice& out);
    // What the editor reads in its idle, from any thread.
    VelisaDisplayFeed& display() { return *display_; }
    // The editor's reads, from what the engine published: the last value
    // applied to an internal parameter, the wave a slot plays.
    float shownValue(int index) const { return display_->value(index); }
    VelisaWaveRef shownWaveRef(int part, int drumNote, int osc) const {
        const uint32_t w = display_->wave(part, drumNote >= 0 ? 2 + drumNote : osc);
        return VelisaWaveRef{int16_t(w >> 16), int16_t(w & 0xFFFF)};
    }
    // The category and patch the program's name came from; -1 when none.
    int programCategory() const { return programCategory_.load(std::memory_order_relaxed); }
    int programPatch() const { return programPatch_.load(std::memory_order_relaxed); }
    // Copies of the program's own fields, under the lock.
    void copyProgramName(char* text) const;  // kVelisaTextSize bytes
    bool followsHostTempo() const;
    int selectedDrumNote(int part) const;
    // The program's own tempo and whether the host's tempo is followed.
    void setProgramTempo(double tempo);
    void setFollowHostTempo(bool on);
    // The next block sets the peaks to 1 and clears the clip flags.
    void requestClipReset() { clipReset_.store(true, std::memory_order_relaxed); }
    // The part and drum key the editor works on, kept in the program.
    void selectPart(int part);
    void selectDrumNote(int part, int note);
    int programPage() const;

    // ---- voice building blocks ----
    static float clampFloat(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
    static double clampDouble(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }
    static int clampRange(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
    static float clampUnit(float v) { return clampFloat(v, 0.0f, 1.0f); }
    static double clampUnitDouble(double v) { return clampDouble(v, 0.0, 1.0); }
    static float smoothedStep(float value, float target);
    static void smoothToward(float& value, float target) { value = smoothedStep(value, target); }
    // Folds the fraction into the position, wraps at a loop or stops the
    // oscillator (ending the voice when the other one is off); the fraction.
    static double advanceOsc(VelisaVoice& v, int osc, const SampleRecord& s, bool loop);
    static double advanceOsc1(VelisaVoice& v, const SampleRecord& s) { return advanceOsc(v, 0, s, true); }
    static double advanceOsc2(VelisaVoice& v, const SampleRecord& s) { return advanceOsc(v, 1, s, true); }
    static double advanceDrumOsc(VelisaVoice& v, const SampleRecord& s) { return advanceOsc(v, 0, s, false); }
    // Four-point cubic at position + t, in 16-bit units; reads stay inside
    // the sample's guard values.
    static double interpolate(const SampleRecord& s, int32_t position, double t, bool reversed = false);
    static VelisaFilterCoefficients computeFilterCoefficients(float cutoff, float resonance, float sampleRate,
                                                              int slope);
    static double envelopeCurve(double x);
    static double attackRate(float a, float sampleRate, int frames);
    static double decayRate(float d, float sampleRate, int frames);
    static double releaseRate(float r, float sampleRate, int frames);
    static void advanceAmpEnvelope(const float adsr[4], VelisaEnvelope& env, double attack, double decay,
                                   double release, int frames);
    static void advanceDrumEnvelope(float attackTime, bool hold, VelisaEnvelope& env, double attack,
                                    double release, int frames);
    // One value of the part LFO from -1 to 1; the RND waves draw from this
    // instance's generator.
    float runLfo(int part);
    // ---- MIDI assignments ----
    // The tables and the automation map are process-wide; the counters are
    // this instance's, rebuilt only by its own reset or file read.
    void resetMidiAssignments(bool factory);
    // x: the internal index (part tables: the local index of part 1); false
    // when the table has no entry for it.
    bool assignGlobal(int code, int x, float min, float max, bool reversed);
    bool assignChannel(int code, int x, float min, float max, bool reversed);
    bool assignSequencer(int code, int x, float min, float max, bool reversed);
    bool assignLayer(int layer, int code, int x, float min, float max, bool reversed);
    bool assignFunction(int code, int x, float min, float max, bool reversed);
    // 0 or a file result code; the save and load use the user folder's Velisa.atm.
    int32_t writeAutomationFile(const char* path);
    int32_t readAutomationFile(const char* path);
    int32_t saveAutomationFile();
    int32_t loadAutomationFile();
    // Writes Velisa-MIDI.txt into the user folder and opens it; 0 or 3.
    int32_t writeMidiReport();
    // Where writeMidiReport writes.
    std::string midiReportPath() const;
    const AssignCounters& assignCounters(int table) const { return assignCounters_[table]; }
    // The assignment menu arms learning here (learnCount).
    AssignCounters& assignCounters(int table) { return assignCounters_[table]; }

    // ---- state seen by tests and the later layers ----
    const VelisaEngineImage& target() const { return *target_; }
    const VelisaEngineImage& current() const { return *current_; }
    // The slot's effect; null while the slot passes its signal.
    const CIFX* insertEffect(int part, int slot) const {
        return pendingType_[part][slot].load() >= 0 ? nullptr : insert_[part][slot].get();
    }
    bool bulkApplying() const { return bulkApply_; }
    bool singlePairOutput() const { return singlePair_; }
    bool resumed() const { return resumed_; }
    double tempo() const { return tempo_; }
    float engineSampleRate() const { return engineRate_; }
    const char* appPath() const { return appPath_; }
    // No sample bank, no wavetable bank or no patch category was found at
    // start-up: parts have no sound and no names.
    static bool libraryMissing();
    const char* userPath() const { return userPath_; }
    // What the library load found missing and where it looked ("Library not
    // found. - No *.smp ... in FOLDER or FOLDER"); empty when all is there.
    static const char* libraryProblem();
    // The user's configuration (Velisa.con); userPath holds the data.
    const char* configPath() const { return configPath_; }
    intptr_t hostContext() const { return hostContext_; }
    void* hostParameterCallback() const { return hostParamCallback_; }
    void* hostTimeInfo() const { return hostTimeInfo_; }
    // Fills slots whose effect could not be taken on the audio thread and
    // tops up the effect pool; off the audio thread.
    void restockEffects();
    // Voices sounding in the process (the voice layer keeps it).
    static std::atomic<int> voiceCount;

  private:
    bool initialize(int count);
    void showError(const char* text, const char* detail);
    void readInstallPath();
    void moveSettingsFile(const char* name);
    void reportMissingLibrary();
    void applyStored(int index, float v, VelisaParamClass c);
    void applyChannel(int part, int local, float v, bool bulk);
    void applySequencer(int part, int local, float v, bool bulk);
    void applyLane(int part, int local, float v);
    void applyMelody(int part, int local, float v, bool bulk);
    void applyDrum(int part, int local, float v, bool bulk);
    void createInsertEffect(int part, int slot, float v);
    void normalizeMelodyRanges(int part);
    void normalizeDrumRange(int part);
    void partHeld(int part);
    void formatValueText(int index, char* text);

    // ---- the program between threads ----
    // Publishes the program's own fields and tells the editor to reread them.
    void touchNames();
    // A change of program_ under the lock; the next block publishes it.
    void touchProgram() { ++programEdits_; }
    void publishProgram();
    // Publishes now when no block will soon: not resumed, or none for a while.
    void refreshPublished();
    bool audioActive() const;
    // A restore built aside is taken by the audio thread between blocks, or
    // applied here when no block runs; the caller holds hostSide_.
    void handOver(bool preset);
    void takeRestore();
    void applyRestore();
    int32_t refuseChunk(const char* box, const char* why, int value);
    enum : int { kRestoreIdle = 0, kRestoreReady = 1, kRestoreTaking = 2 };
    VelisaProgramBuffers published_;
    int programEdits_ = 0, publishedEdits_ = -1;
    std::unique_ptr<uint8_t[]> restore_ = std::make_unique<uint8_t[]>(VelisaProgram::kSize);
    std::unique_ptr<uint8_t[]> hostChunk_ = std::make_unique<uint8_t[]>(VelisaProgram::kSize);
    std::atomic<int> restoreState_{kRestoreIdle};
    bool restorePreset_ = false;
    std::mutex hostSide_;
    std::atomic<int64_t> lastBlockNanos_{0};

    podoSyncCritical* lock_ = nullptr;
    std::unique_ptr<VelisaDisplayFeed> display_ = std::make_unique<VelisaDisplayFeed>();
    std::atomic<int> programCategory_{-1}, programPatch_{-1};
    std::atomic<bool> clipReset_{false};
    bool constructed_ = false;
    bool bulkApply_ = false;
    bool resumed_ = false;
    bool singlePair_ = false;
    float engineRate_ = 44100.0f;
    double tempo_ = 120.0;
    double beatPosition_ = 0.0;
    bool hostPlaying_ = false;
    double seconds_ = 0.0;
    vst2::VstEvents* events_ = nullptr;
    intptr_t hostContext_ = 0;
    void* hostParamCallback_ = nullptr;
    void* hostTimeInfo_ = nullptr;
    char appPath_[261] = {};
    char userPath_[261] = {};
    char configPath_[261] = {};
    uint8_t program_[VelisaProgram::kSize] = {};
    uint8_t chunkCopy_[VelisaProgram::kSize] = {};
    std::unique_ptr<VelisaEngineImage> target_, current_;
    std::unique_ptr<CIFXPool> pool_;
    std::unique_ptr<CIFX> insert_[16][2];
    std::atomic<int> pendingType_[16][2];
    std::unique_ptr<CIFX> retired_[16][2];
    VelisaWaveRef oscRef_[16][2] = {};
    VelisaWaveRef drumRef_[16][65] = {};
    std::unique_ptr<SystemChorus> chorus_;
    std::unique_ptr<SystemReverb> reverb_;

    // ---- voices ----
    void melodyNoteOn(int part, int key, int velocity, bool fromArp, bool fromSeq, int curve, int stamp);
    void drumNoteOn(int part, int key, int velocity, bool triggered, bool fromSeq, int extraTranspose,
                    int curve, int stamp);
    void setUpMelodyVoice(int part, VelisaVoice& v, int key, int stamp);
    void startMelodyPitch(int part, VelisaVoice& v, int key, int velocity, int curve, bool fromTrigger);
    void restartLfo(int part);
    void addGlobalVoice(int part, int stamp);
    void dropGlobalVoice(int part, int stamp);
    void killVoice(VelisaVoice& v);
    void collectArpNote(int part, int key, int velocity);
    void releaseArpNote(int part, int key);
    void releasePartGates(int part);
    bool anyArpOrSequenceRunning() const;
    void runInsert(int part, int slot, float* left, float* right, int frames);
    std::unique_ptr<VelisaVoiceEngine> voices_;
    AssignCounters assignCounters_[6];

  public:
    // ---- MIDI messages ----
    void handleMidiEvent(const vst2::VstMidiEvent& event);
    void handleMidiMessage(int channel, int type, int data1, int data2);
    void getLinkRange(int part, int& first, int& last) const;
    void releaseAllControllers();
    const VelisaChannelState& channelState(int channel) const { return channel_[channel & 15]; }
    // Work that waits for a call off the audio thread: the automation file
    // after a learning.
    void flushDeferredWork();
    bool automationSavePending() const { return atmSavePending_.load(); }

    // ---- render ----
    void render(float** outputs, int frames);
    // Main left, main right, sub left, sub right.
    float outputMeter(int i) const { return outputMeter_[i & 3]; }
    bool clipMain() const { return clipMain_; }
    bool clipSub() const { return clipSub_; }
    double seconds() const { return seconds_; }
    // Slice lengths of the last render call, for tests; at most 64 kept.
    int sliceCount() const { return sliceCount_; }
    int sliceLength(int i) const { return i >= 0 && i < 64 ? sliceLog_[i] : 0; }

    // ---- step sequencer ----
    void tickSequencer(int part, int frames);
    const VelisaSeqClock& sequencer(int part) const { return seq_[part & 15]; }

  private:
    void applyDataEntry(int part, int lsb);
    void applyAssignments(int first, int last, int code, float u);
    // Entries armed for learning take code; true when one did. Under the
    // tables' lock.
    bool learnAssignments(int code);
    void renderStretch(float** outputs, int offset, int frames);
    void renderSlice(float** outputs, int offset, int m);
    void collectSeqNote(int part);
    void resetSequencer(int part);
    // A program change that met the library being changed waits for the
    // next block: category number and patch per part, -1 when none.
    void retryProgramChanges();
    int pendingCategory_[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int pendingPatch_[16] = {};
    bool programChangePending_ = false;
    VelisaChannelState channel_[16];
    std::atomic<bool> atmSavePending_{false};
    float outputMeter_[4] = {};
    bool clipMain_ = false, clipSub_ = false;
    float masterVolume_ = 0.0f;
    int sliceCount_ = 0;
    int sliceLog_[64] = {};
    VelisaSeqClock seq_[16];
    alignas(16) float mainBus_[2][kVelisaSlice] = {}, subBus_[2][kVelisaSlice] = {};
    alignas(16) float chorusBus_[2][kVelisaSlice] = {}, reverbBus_[2][kVelisaSlice] = {};
};

#include "velisa/engine/VelisaSamplePlay.h"
