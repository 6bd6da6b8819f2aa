#pragma once
// The multi-effect's plug-in class: three effect slots in series, a bank of
// 128 programs that is also the host's chunk, MIDI assignments in a global
// and a program layer, and the program, bank, assignment and settings files.
//
// Audio thread: render, MIDI handling and type changes there never allocate,
// write files or log. What they would report or save waits in fixed storage
// until the next host call off the audio thread (or destruction).
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "podo/QrvnVST.h"
#include "podo/Str.h"
#include "podo/fx/CIFX.h"
#include "podo/fx/CIFXPool.h"

class Tambrix_Editor;

constexpr int kTambrixPrograms = 128;
constexpr int kTambrixParams = 31;
constexpr int kTambrixAssignEntries = 52;
constexpr int kTambrixCodes = 132;

#pragma pack(push, 1)
struct MidiAssignEntry {
    uint8_t state;
    int16_t code;
    float min;
    float max;
    uint8_t reversed;
};

struct TambrixProgram {
    char name[24];
    float values[kTambrixParams];
    MidiAssignEntry assignments[kTambrixAssignEntries];
};
#pragma pack(pop)
static_assert(sizeof(MidiAssignEntry) == 12);
static_assert(sizeof(TambrixProgram) == 772);

constexpr int32_t kTambrixProgramSize = 772;
constexpr int32_t kTambrixLegacyProgramSize = 980;
constexpr int32_t kTambrixBankSize = kTambrixPrograms * kTambrixProgramSize;              // 98816
constexpr int32_t kTambrixLegacyBankSize = kTambrixPrograms * kTambrixLegacyProgramSize;  // 125440

// The 40-byte headers of the settings and assignment files.
extern const char kTambrixConfigHeader[40];
extern const char kTambrixMidiHeader[40];
// Compares a read header with a constant up to and including its first 0x00.
bool tambrixHeaderMatches(const uint8_t* read, const char* header);

// Names of the assignment codes 0..131.
const char* midiCodeName(int code);

// Converts one older 980-byte record.
void tambrixConvertLegacyProgram(const uint8_t* legacy, TambrixProgram& out);

struct TambrixSlotClipboard {
    uint8_t filled = 0;
    float on = 0;
    float type = 0;
    float params[3] = {};
    MidiAssignEntry assignments[3] = {};
};

struct EffectSlot {
    uint8_t on = 0;
    int32_t type = 0;
    float params[3] = {};
    std::unique_ptr<CIFX> effect;
};

// What the editor shows, published by whichever thread changes it (the audio
// thread too: hosts automate there) and read in the editor's idle. Lock-free
// throughout; the editor never reads the slots, programs or layers it mirrors.
struct TambrixShown {
    std::atomic<float> value[kTambrixParams] = {};
    // A bit per parameter set since the editor last looked.
    std::atomic<uint64_t> changed{0};
    std::atomic<int32_t> type[3] = {};
    std::atomic<int32_t> program{0};
    // Counts changes of the program, its name or an assignment layer.
    std::atomic<uint32_t> programStamp{0}, assignStamp{0};
    std::atomic<int16_t> globalCode[kTambrixAssignEntries] = {}, programCode[kTambrixAssignEntries] = {};
    std::atomic<float> input{0}, output{0};

    // The current program's name, a sequence count around its words.
    void setName(const char* name);
    void name(char* out) const;  // 25 bytes

    static_assert(kTambrixParams <= 64);

  private:
    std::atomic<uint32_t> nameSeq_{0};
    std::atomic<uint64_t> name_[3] = {};
};

// Why a bank or program (records of recordSize bytes) is none the plug-in
// wrote, with the record at fault (or -1); nullptr when it is one.
const char* tambrixChunkProblem(const uint8_t* bytes, int32_t size, int32_t recordSize, bool bank,
                                int& record);

class Tambrix : public qrvnVSTEffectAutomated {
  public:
    explicit Tambrix(audioMasterCallback audioMaster);
    ~Tambrix() override;

    // Hooks.
    void onSuspend() override;
    void onResume() override;
    void onProcess(float** inputs, float** outputs, int32_t frames) override;
    void onProcessReplacing(float** inputs, float** outputs, int32_t frames) override;
    int32_t onGetChunk(void** data, bool isPreset) override;
    int32_t onSetChunk(void* data, int32_t size, bool isPreset) override;
    void onSetProgram(int32_t index) override;
    void onSetProgramName(char* text) override;
    void onGetProgramName(char* text) override;
    bool onGetProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    bool onCopyProgram(int32_t destination) override;
    void onSetParameter(int32_t index, float value) override;
    float onGetParameter(int32_t index) override;
    void onGetParameterName(int32_t index, char* text) override;
    void convertParameter(int32_t index, float value, float* asFloat, int32_t* asInt, bool* asBool) override;
    bool formatParameter(int32_t index, float value, podoStr& text) override;
    void onSetSampleRate(float rate) override;
    bool getOutputProperties(int32_t index, vst2::VstPinProperties* props) override;

    // Operations of its own.
    virtual void initProgram(int32_t index);
    virtual void storeGlobalsInProgram(int32_t index);
    virtual void updateEditorParameters();
    virtual void copySlotToClipboard(int32_t slot);
    virtual void pasteSlot(int32_t slot);
    virtual void swapSlot(int32_t slot);
    virtual bool initialize();
    virtual void resetControllers();
    virtual void panic();
    virtual void selectProgram(int32_t index);
    // The editor's copy (the host's entry of the same name is the base's).
    virtual void copyProgramTo(int32_t destination);
    virtual int32_t loadBank(podoStr& path);
    virtual int32_t saveBank(podoStr& path);
    virtual int32_t loadProgram(podoStr& path);
    virtual int32_t saveProgram(podoStr& path);
    virtual int32_t loadDefaultMidiAssign();
    virtual int32_t saveDefaultMidiAssign();
    virtual int32_t readMidiAssignFile(podoStr& path);
    virtual int32_t writeMidiAssignFile(podoStr& path);
    virtual int32_t writeMidiReport();
    virtual void resetMidiAssignments(bool factory);
    virtual int32_t readConfigFile();
    virtual int32_t writeConfigFile();
    virtual void handleMidiMessage(uint8_t status, uint8_t data1, uint8_t data2);

    // The editor's entry edits (either layer: global true for the global).
    void toggleLearn(bool global, int entry);
    void assignCode(bool global, int entry, int code);
    void forgetEntry(bool global, int entry);
    void setEntryMin(bool global, int entry);
    void setEntryMax(bool global, int entry);
    void reverseEntry(bool global, int entry);

    // Runs what the audio thread left: reports, log lines, the save after
    // learning and the pool's restock. Off the audio thread only.
    void flushDeferred();

    // For tests and the editor.
    const TambrixProgram& program(int index) const { return programs_[index]; }
    int32_t currentProgram() const { return curProgram; }
    const EffectSlot& slot(int s) const { return slots_[s]; }
    const MidiAssignEntry* liveAssignments() const { return liveProgramAssignments_; }
    const MidiAssignEntry* globalLayer() const { return global_; }
    int32_t armedGlobal() const { return armedGlobalCount_; }
    int32_t armedProgram() const { return armedProgramCount_; }
    float tempoOverrideValue() const { return tempoOverride_; }
    bool wetOnlyValue() const { return wetOnly_ != 0; }
    float inputLevel() const { return inputLevel_; }
    float outputLevel() const { return outputLevel_; }
    // Sub-block sizes of the last rendered block (at most 64 kept).
    const std::vector<int>& lastSubBlocks() const { return subBlocks_; }
    int subBlockCount() const { return subBlockCount_; }
    static uint8_t configSettingsValue();
    static void setConfigSettings(uint8_t v);
    static void clearSlotClipboard();
    Tambrix_Editor* tambrixEditor() const { return editor_; }

    // What the editor reads, from any thread.
    const TambrixShown& shown() const { return shown_; }
    TambrixShown& shown() { return shown_; }
    // The text of parameter i at value v, from the published type; any thread.
    void formatShown(int32_t i, float v, char* text) const;  // kCIFXDisplaySize bytes
    // A copy of one assignment entry, under the instance lock.
    MidiAssignEntry assignEntry(bool global, int entry);
    // The editor names its thread: changes made there show at once, those
    // of other threads at its next idle.
    void setEditorThread() { editorThread_.store(std::this_thread::get_id(), std::memory_order_relaxed); }
    bool onEditorThread() const {
        return editorThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

  private:
    struct Deferred {
        int kind;
        int a, b, c;
    };
    void defer(int kind, int a = 0, int b = 0, int c = 0);
    void report(const char* detail, const char* message);
    // report() of a state or bank refused, told on the error stream as well:
    // the host's user sees it there when the plug-in's own log is off.
    void refuse(const char* what, const char* detail, const char* message);
    void reportCode(const char* detail, int32_t code);

    void writeBackLive();
    void loadLiveFromProgram();
    void rebuildCounts(const MidiAssignEntry* layer, int32_t* useCount, int32_t* armed);
    void pullGlobals();
    void pushGlobals();
    void createSlotEffect(int s, int type);
    void applyValues(const float* values);
    void render(float* left, float* right, int32_t frames);
    void renderRun(float* left, float* right, int32_t from, int32_t to, double beatsPerSample, double tempo);
    void applyLayer(MidiAssignEntry* layer, int32_t* useCount, int code, float x);
    bool learnLayer(MidiAssignEntry* layer, int32_t* useCount, int32_t* armed, int code);
    void editedGlobal();
    int32_t readFileBytes(podoStr& path, std::vector<uint8_t>& out);
    int32_t writeFileBytes(podoStr& path, const std::vector<uint8_t>& bytes);
    int32_t readFxFile(podoStr& path, bool bank);
    podoStr appFile(const char* name);

    // Publishes the program's number and name; the editor follows.
    void programShown();
    // Publishes the codes of both layers when they changed.
    void publishCodes();
    void publishValue(int32_t i, float v);

    Tambrix_Editor* editor_ = nullptr;
    TambrixShown shown_;
    std::atomic<std::thread::id> editorThread_{};
    MidiAssignEntry liveProgramAssignments_[kTambrixAssignEntries] = {};
    int32_t armedGlobalCount_ = 0;
    int32_t armedProgramCount_ = 0;
    int32_t globalUseCount_[kTambrixCodes] = {};
    int32_t programUseCount_[kTambrixCodes] = {};
    EffectSlot slots_[3];
    float tempoOverride_ = 0;
    uint8_t wetOnly_ = 0;
    alignas(8) TambrixProgram programs_[kTambrixPrograms] = {};

    // This instance's copy of the process-wide global layer.
    MidiAssignEntry global_[kTambrixAssignEntries] = {};
    bool globalDirty_ = false;
    bool saveGlobalsPending_ = false;
    bool restockPending_ = false;
    // Instances the pool could not take back on the audio thread; freed off it.
    std::unique_ptr<CIFX> retired_[3];
    bool constructed_ = false;
    std::unique_ptr<CIFXPool> pool_;
    std::vector<uint8_t> chunkCopy_;
    float inputLevel_ = 0;
    float outputLevel_ = 0;
    std::vector<int> subBlocks_;
    int subBlockCount_ = 0;
    Deferred deferred_[16] = {};
    int deferredCount_ = 0;
    int deferredLost_ = 0;
};

// Held host values: the tempo finite and not below 0, the rest 0..1.
float tambrixHoldValue(int32_t index, float value);
