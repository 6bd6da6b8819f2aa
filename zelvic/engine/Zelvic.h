#pragma once
// The sampler's plug-in class: the host-facing plug-in and the sound set in
// one object, owning the engine's fixed storage (channel records, voices, bus
// pointers, host parameters, meters) from construction on.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mvplug/AudioPlugin.h"
#include "mvplug/MidiEvent.h"
#include "mvplug/dsp/Modulation.h"
#include "zelvic/engine/Channel.h"
#include "zelvic/engine/DisplayRecords.h"
#include "zelvic/engine/Settings.h"
#include "zelvic/engine/Voice.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/ModulationPresets.h"
#include "zelvic/model/PresetList.h"

namespace MvPlug {
class WaveFormatHandler;
}
namespace Sys::Os {
class WorkerGroup;
}

namespace ZV {

class Zelvic;
class SaveContext;
class FindMissing;

class SampleListener {
  public:
    virtual ~SampleListener() = default;
    virtual void processBlock(Zelvic& plugin, float** inputs, float** outputs, int frames) = 0;
};

class MidiListener {
  public:
    virtual ~MidiListener() = default;
    virtual void midiEvent(Zelvic& plugin, const MvPlug::MidiEvent& event, bool handled) = 0;
};

// The editor's side of the plug-in, as far as the engine knows it: made with
// the plug-in through the factory that the plug-in's entry file installs, and
// destroyed with it.
class EditorObject {
  public:
    virtual ~EditorObject() = default;
    // The current program or its name changed, maybe on the audio thread:
    // lock-free, the editor resyncs at its next idle tick.
    virtual void programTouched() {}
    // The editor's policies for a state-chunk load, which a host may start on
    // any thread; null keeps the headless ones (nothing asked, failures
    // reported).
    virtual std::unique_ptr<LoadFilter> chunkLoadFilter(bool program);
    virtual std::unique_ptr<FindMissing> chunkFindMissing();
    // The editor's view state, as the body of the state chunk's "uist".
    virtual void writeViewState(MvLib::IO::FileWriter& w) { (void)w; }
    // Parses a "uist" body, throwing on a malformed one; what it returns puts
    // the state in place once the chunk's sound set stands.
    virtual std::function<void()> readViewState(const std::uint8_t* begin, const std::uint8_t* end) {
        (void)begin, (void)end;
        return {};
    }
    // Whether the editor may be reading the sound set on a thread other than
    // the caller's. A set replaced then is kept aside, and the editor is
    // told (lock-free); it lets go of its items on its own thread and
    // releases the set there (Zelvic::releaseReplacedSets).
    virtual bool readsOnAnotherThread() const { return false; }
    virtual void replacedSetKept() {}
};
using EditorFactory = std::function<std::unique_ptr<EditorObject>(Zelvic&)>;

// Told before the whole sound set is replaced (new bank, loaded bank, state
// chunk), while the old one still stands.
class SoundSetListener {
  public:
    virtual ~SoundSetListener() = default;
    virtual void soundSetReplacing(Zelvic& plugin) = 0;
};

// Publishes the mean square of each completed window of 0.3 s; the editor
// reads the published value.
struct LevelMeter {
    float sum = 0;
    std::atomic<float> level{0};
    std::uint32_t frames = 0;

    void accumulate(double sampleRate, const float* samples, int count);
    void addSum(double sampleRate, int count, float sumOfSquares);
};

class Zelvic : public MvPlug::AudioPlugin, public Bank {
  public:
    static constexpr int VoiceCount = 128;
    static constexpr int ChannelCount = 17;
    static constexpr int HostParameterCount = 128;
    static constexpr int BusPointerCount = 30;
    static constexpr int EventReserve = 1024;
    // The names the install folder is recorded under.
    static constexpr const char16_t* ProductName = u"Zelvic Software Sampler";
    static constexpr const char16_t* VendorName = u"Morvik";

    Zelvic();
    ~Zelvic() override;

    // ---- Host side -------------------------------------------------------
    bool checkOutputBus(BusInfo& bus) override;
    bool checkInputBus(BusInfo& bus) override;
    void reconfigure() override;
    void outputsChanged() override;
    void setParameter(int index, double value) override;
    // Hands the bank's automation offsets to setParameter, which may run on
    // any thread; loads do it, and whoever changes the offsets directly.
    void publishAutomationOffsets();
    double getParameter(int index) override;
    void process(float** inputs, float** outputs, int frames) override;
    void processBlock(float** inputs, float** outputs, int frames) override;
    void midiEvent(const MvPlug::MidiEvent* events, unsigned count) override;
    void processEvents(const MvPlug::MidiEvent* events, unsigned count) { midiEvent(events, count); }
    bool midiKeyName(int slot, uint8_t key, std::u16string& name) override;
    int numPrograms() override;
    void setProgram(int program) override;
    int getProgram() override;
    void setProgramName(int program, const std::u16string& name) override;
    std::u16string programName(int program) override;
    void setMidiProgramName(int program, const std::u16string& name) override;
    std::u16string midiProgramName(int program) override;
    std::u16string midiSlotName(int slot) override;
    int currentMidiProgram(int slot) override;
    int numMidiSlots() override;
    int numMidiPrograms() override;
    uint8_t midiChannelOf(int slot) override;

    // ---- Sound set ---------------------------------------------------------
    void newBank();
    void mergeBank(const Bank& loaded);
    void setBank(const Bank& loaded, bool preferOutputs);
    // Waits until the waves a replacement let go of are freed: a worker
    // frees them after setBank has returned.
    void finishReleases();
    // The sets a replacement kept aside for the editor, let go of in steps.
    void releaseReplacedSets();
    bool hasContent() const;
    bool isDefaultPerformanceList() const;
    bool isDefaultProgramList() const;
    // Host threads: builds what the switch needs first, then swaps under the
    // engine mutex.
    void setCurrentPerformance(Performance* p);
    // Builds the performance's parameter table (host-index bindings and the
    // assignable list) and swaps it in; the current one's is published.
    void rebuildAssignableParameters(const Performance& p);
    // Makes ready, off the audio thread, what a MIDI program change needs:
    // the parameter table of every performance it can reach, so that the
    // switch in the block only swaps pointers, and the send effects of the
    // current performance (and of one a program change waits for). Units no
    // such performance holds any more are given up. Run it after the
    // performance list or a performance's effects changed.
    void preparePerformances();
    // Waits until what a program change asked the preparer for is ready.
    void finishPreparations();
    // Prepares a send-effect unit before it goes into a performance (engine
    // mutex free while it allocates, unless it is prepared already).
    void prepareSendEffect(FX::Effect& unit);
    // The host's idle call: makes ready what a program change switched to
    // before it was prepared.
    void editIdle() override;
    std::vector<std::u16string> assignableParameterNames();
    // The named slot and effect parameters that the user can bind to a host parameter.
    std::vector<ParameterRef> assignableParameters();
    void publishOutputBuses();
    // Replaces a slot's program after stopping the voices that still play the old one.
    void setSlotProgram(ProgramSlot& slot, Program* program);

    void markSlotProgram(const ProgramSlot& slot);
    void markSlotParams(const ProgramSlot& slot);

    // ---- Voice stopping (editor commands, before they release items) ------
    void stopAllVoices();
    void stopVoicesOfProgram(const Program* p);
    void stopVoicesOfGroup(const Group* g);
    void stopVoicesOfMatrix(const WaveMatrix* m);
    void stopVoicesOfWave(const MvPlug::Wave* w);
    void stopVoicesOfWaveRef(const MvLib::SharedRef<MvPlug::Wave>& w);
    void stopVoicesOfSplit(const Split& s);
    void stopVoicesOfSlot(const ProgramSlot* s);
    void stopVoicesOfItems(const Bank& bank);

    // ---- Listeners and events ---------------------------------------------
    void addSampleListener(SampleListener* l);
    void removeSampleListener(SampleListener* l);
    const std::vector<SampleListener*>& sampleListeners() const { return sampleListeners_; }
    void addMidiListener(MidiListener* l);
    void removeMidiListener(MidiListener* l);
    void insertEvent(const MvPlug::MidiEvent& e);
    void sendNoteOn(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity);
    void sendNoteOff(std::uint8_t channel, std::uint8_t key);

    // ---- Block loop, notes and voices (the audio thread, engine mutex held) ----
    void beginBlock(float** outputs, int frames);
    // The block's sums of squares into the output meters.
    void meterOutputs(int frames);
    // Renders the voices marked due, each from offset, which is where each stands.
    void renderVoices(int offset, int frames);
    void renderVoicesInLanes(int offset, int frames);
    // The frame of the piece the engine's events have reached.
    int pieceFrame() const { return inPiece_ ? pieceFrame_ : 0; }
    // Voices play on past events that do not concern them and are caught
    // up where one does: catchUp brings the voices pick chooses (those
    // behind to only) up to frame to of the piece, each from where it stands.
    template <typename Pick>
    void catchUp(int to, Pick pick);
    void catchUpAll(int to);
    // The channel of the voices an event may touch, or -1 for every voice.
    int eventReach(const MvPlug::MidiEvent& e) const;
    // The voices the events from first on at frame at may touch, brought up
    // to it before the first of them is dispatched.
    void catchUpForFrame(std::size_t first, int at, int frames, bool lastPiece);
    // Whether the voices the slots of channel c would start stand apart
    // from every other voice: polyphonic, no choke group, no polyphony
    // limit, no toggle and no modulator synced to a partner voice.
    bool slotsStandAlone(int c) const;
    // So that the first free voice is the lowest free at the current frame:
    // the voices behind before it that may have ended by now come up (every
    // voice where none is free, as the oldest is then taken).
    void catchUpBeforeFirstFree();
    // The engine moves to frame to of the piece: the transport and the
    // channels' changes, with the voices left where they stand.
    void advanceTo(int to);
    // After a call (the voices it rendered, dueOnly) or a segment (all): the
    // voices' display records, and the active range cut back past the voices that ended.
    void settleVoices(bool dueOnly);
    int outputChannelCount(int destination) const;
    int outputChannelCountAt(int descriptor) const { return outputs[std::size_t(descriptor)].channels; }
    // Two consecutive bus pointers (left, right), or null for no destination.
    float** destinationBuffers(int destination);
    float** sendBusBuffers(int k);
    float** outputBusBuffers(int descriptor);
    float** outputTarget(const OutputBus& d);
    bool noteOn(const MvPlug::MidiEvent& e, bool release);
    bool triggerSlot(ProgramSlot& slot, const MvPlug::MidiEvent& e, bool release);
    bool noteOff(const MvPlug::MidiEvent& e);
    void controlChange(const MvPlug::MidiEvent& e);
    void allSoundOff(std::uint8_t channel);
    void allNotesOff(std::uint8_t channel);
    void resetRoundRobinsOnChannel(std::uint8_t channel);
    void resetRoundRobins();
    // noteSerial: the serial before the note's first voice; its own voices
    // are no choke match.
    Voice* allocateVoice(Program& program, Group& group, ProgramSlot& slot, std::uint32_t noteSerial);
    Voice* findFreeVoice();
    Voice* noVoice() { return voices_.data() + VoiceCount; }
    std::uint32_t& voiceSerial() { return voiceSerial_; }
    float randomValue() const { return randomValue_; }
    std::int32_t& randomState() { return randomState_; }
    // A new value for a "Random" modulation source: -1 <= v < 1.
    float drawRandom();
    MvPlug::Modulation::Context modulationContext() const;
    const MvPlug::FX::AudioSetup& timing() const;
    std::array<std::array<float, Voice::SubBlock>, 17>& voiceScratch() { return voiceScratch_; }
    MvPlug::Modulation::StepParams& sequencerScratch() { return sequencerScratch_; }
    // The value a "Param" modulation source reads: the deviation around its offset.
    const float& parameterSource(int i) const { return blockDeviations_[std::size_t(i)]; }
    // Insert processors are made here, off the audio thread, for every insert
    // unit of the bank; voices take them from this pool at note-on.
    void prepareInsertProcessors();
    FX::Insert::Processor* takeInsertProcessor(const FX::Insert& unit);
    static constexpr int InsertProcessorsPerUnit = 32;

    // ---- Accessors ----------------------------------------------------------
    Channel& channel(int i) { return channels_[i]; }
    Voice* voicesBegin() { return voices_.data(); }
    Voice& testVoice() { return voices_[VoiceCount]; }
    Voice*& activeVoiceEnd() { return activeVoiceEnd_; }
    // What the editor's panes may read of the voices and channels; the
    // audio thread writes it.
    const DisplayRecords& displayRecords() const { return displayRecords_; }
    DisplayRecords& displayRecords() { return displayRecords_; }
    // The audio thread copies voices and channels into the records only
    // while something may read them: always for the engine alone (tests,
    // tools), and once an editor object exists while one of its windows is
    // open. Turning the copies on writes every record at once, so that no
    // pane reads one left from before.
    void keepDisplayRecords(bool keep);
    void editorOpened() override;
    void editorClosed() override;
    float*& busPointer(std::size_t i) { return busPointers_.at(i); }
    float* sendBus(int k, int side) { return busPointers_.at(16 + 2 * std::size_t(k) + std::size_t(side)); }
    const std::vector<MvPlug::MidiEvent>& eventQueue() const { return eventQueue_; }
    Settings& settings() { return settings_; }
    // Read from the data folder's presets once, at construction.
    ModulationPresetList& modulationPresets() { return modulationPresets_; }
    const std::string& instanceId() const { return instanceId_; }
    const std::u16string& installFolder() const { return installFolder_; }
    // The recorded install folder, else the plug-in's own.
    static std::u16string findInstallFolder();
    const std::u16string& dataFolder() const { return dataFolder_; }
    // Registers the REX reader unless this plug-in holds one. When the library
    // cannot be used the plug-in goes on without it, and the failure is
    // reported once per version of the plug-in.
    void registerRexHandler();
    bool hasRexHandler() const { return rexRegistration_ != nullptr; }

    // ---- State chunk (StateChunkWriter.cpp, StateChunkReader.cpp) ------------
    bool saveProgram(MvLib::IO::FileWriter& writer, const std::u16string& hostPath) override;
    bool loadProgram(MvLib::IO::ByteReader& reader, const std::u16string& hostPath) override;
    bool saveBank(MvLib::IO::FileWriter& writer, const std::u16string& hostPath) override;
    bool loadBank(MvLib::IO::ByteReader& reader, const std::u16string& hostPath) override;
    bool saveChunk(MvLib::IO::FileWriter& writer, const std::u16string& hostPath, bool program);
    // The engine mutex is held only while a snapshot of the sound set is
    // taken; the writing runs without it.
    struct SaveSnapshot;
    bool takeSnapshot(SaveSnapshot& s, bool program);
    // Waves whose last reference a release held, and their containers where
    // those were the last too: freed by the caller once the mutex is free,
    // since handing a wave's pages back can outlast a step.
    struct Leftovers {
        Leftovers() = default;  // no room: every wave goes under the mutex
        explicit Leftovers(const Bank& from);
        std::vector<MvLib::SharedRef<MvLib::RefCounted>> containers;
        std::vector<Bank::WaveRef> waves;  // declared last: freed before their containers
    };
    void releaseSnapshot(SaveSnapshot& s, ShortLock& lock, Leftovers& left);
    void releaseInSteps(Bank& bank, ShortLock& lock, Leftovers& left);
    // Frees them on a worker, after the one before, and trims the heap then.
    void releaseAside(Leftovers& left);
    // Whether the last replacement's frees went to a worker.
    bool releasedAside();
    bool loadChunk(MvLib::IO::ByteReader& reader, const std::u16string& hostPath, bool program);
    bool readChunk(MvLib::IO::ByteReader& reader, const std::u16string& hostPath, bool program);
    // hostPath's folder, "Zelvic", hostPath's file name; empty without a folder.
    static std::u16string projectSamplesFolder(const std::u16string& hostPath);
    static void deleteWaveFiles(const std::u16string& folder);
    void writeMatrixDocument(SaveContext& job, MvLib::IO::FileWriter& w, WaveMatrix& m);
    void writeProgramDocument(SaveContext& job, MvLib::IO::FileWriter& w, Program& p);
    void writePerformanceDocument(SaveContext& job, MvLib::IO::FileWriter& w, Performance& p);
    void writeBankDocument(SaveContext& job, MvLib::IO::FileWriter& w, Bank& b);

    // ---- Peak file placement (PeaksContext.h) -------------------------------
    class ZVPeaksContext;
    static std::shared_ptr<ZVPeaksContext> makePeaksContext(Zelvic& plugin);
    // The context the editor's wave views hand to the waves' peaks.
    const std::shared_ptr<ZVPeaksContext>& peaksContext() const { return peaksContext_; }
    LevelMeter& meter(int i) { return meters_[i]; }
    float parameterDeviation(int i) const { return hostParams_[i].deviation.load(std::memory_order_relaxed); }
    // The values of the current block, taken once at its start.
    const std::array<float, HostParameterCount>& blockParameters() const { return blockValues_; }
    const std::array<float, HostParameterCount>& blockDeviations() const { return blockDeviations_; }
    std::uint32_t parameterChangesInBlock() const { return blockChanges_; }
    int sendBusFrames() const { return sendBusFrames_; }

    std::atomic<std::int8_t> interpolationOverride{0};
    // Voices evaluate their modulator routes, the pitch and the filter's
    // coefficients every sample instead of at control rate: the reference
    // that the control-rate form is measured against.
    bool exactModulation = false;

    // ---- Editor link (EditorLink.cpp) ----------------------------------------
    static void setEditorFactory(EditorFactory factory);
    EditorObject* editorObject() const { return editorObject_.get(); }
    void touchEditor() {
        if (editorObject_) editorObject_->programTouched();
    }
    void addSoundSetListener(SoundSetListener* l);
    void removeSoundSetListener(SoundSetListener* l);
    // Stops every voice that plays a program, slot, group, wave or matrix that
    // the sound set no longer reaches (nor keep names), so that releasing the
    // last outside reference never frees what a voice reads.
    void stopVoicesOutsideBank(const std::vector<const void*>& keep);

  private:
    void makeEditorObject();
    void notifySoundSetReplacing();

    struct HostParam {
        std::atomic<float> value{0};
        std::atomic<float> deviation{0};
        // The bank's automation offset, for hosts that set parameters from
        // any thread while a restore changes the bank.
        std::atomic<float> offset{0};
    };

    template <typename Match>
    void stopVoicesWhere(Match m);
    void releaseSendEffects(Performance& p);
    void prepareSendEffects(Performance& p);
    // Prepares those of the units that are not, with the engine mutex free
    // unless the caller holds it, and marks them prepared under it.
    void prepareUnits(const std::vector<MvLib::SharedRef<FX::Effect>>& units);
    bool unitClaimed(const FX::Effect* unit) const;
    // The performances a program change can reach, and the current one.
    std::vector<Performance*> reachedPerformances() const;
    // Those whose send effects are kept prepared: the current one.
    std::vector<Performance*> soundingPerformances() const;
    void mergeLocked(const Bank& loaded);
    // A performance's host-index bindings and assignable list, built off the
    // audio thread; changed and freed only under both mutexes.
    struct ParameterTable {
        MvLib::SharedRef<Performance> performance;  // the key's address stays its own
        ParameterList bound;
        std::vector<ParameterRef> assignable;
    };
    std::unique_ptr<ParameterTable> buildParameterTable(Performance& p);
    // Under the engine mutex: puts the table in place of the performance's
    // own (published when it is the current one); returns the one replaced.
    std::unique_ptr<ParameterTable> placeTable(std::unique_ptr<ParameterTable> table);
    ParameterTable* tableOf(const Performance* p);
    bool effectPrepared(const FX::Effect* unit) const;
    bool effectsPrepared(const Performance& p) const;
    void markPrepared(FX::Effect& unit);
    // The swap alone: no allocation, no lock of its own (the engine mutex is held).
    void switchPerformance(Performance* p, ParameterTable* table);
    // A program change inside the block: the swap alone.
    void selectPerformanceInBlock(int i);
    // Any thread, the audio thread too: no allocation, no lock.
    void requestPreparation();
    void runPreparations();
    // The preparer's work: the current performance's table where it has
    // none and its units; then what no sounding performance holds goes.
    void preparerPass();
    void releaseUnsounding();
    void setSendBus(int k, float* base, int frames);
    void setScratchBus(float* base, int frames);
    void makeInstanceId();
    // Buffers and processors of the audio path, made off the audio thread.
    void prepareEngine();
    void processPiece(float** inputs, float** outputs, int frames, bool lastPiece);
    void dispatch(const MvPlug::MidiEvent& e, int& segmentEnd);
    // The program a MIDI program change names in mode "Program", or null.
    Program* programForChange(int channel, int number, int bank);
    void runSendEffects(int start, int end);
    void snapshotParameters();
    int slotIndex(const ProgramSlot& s) const;

    std::u16string installFolder_;
    std::u16string dataFolder_;
    Settings settings_;
    ModulationPresetList modulationPresets_;
    std::array<Channel, ChannelCount> channels_;
    std::array<Voice, VoiceCount + 1> voices_;
    Voice* activeVoiceEnd_;
    std::array<LevelMeter, 16> meters_;
    std::vector<MvPlug::MidiEvent> eventQueue_;
    std::array<HostParam, HostParameterCount> hostParams_;
    std::array<float, HostParameterCount> blockValues_{};
    std::array<float, HostParameterCount> blockDeviations_{};
    std::array<float*, BusPointerCount> busPointers_{};
    // Bit i: busPointers_[i] was handed out since the block began, so it may
    // have been written. The meters read no bus left as beginBlock cleared it.
    std::uint32_t handedOutBuses_ = 0;
    std::array<std::array<float, Voice::SubBlock>, 17> voiceScratch_{};
    // The voices waiting for a shared filter pass in renderVoices, each with its own rows:
    // up to eight channels in the lanes and the voices between them that filter alone
    // or not at all. Twice the lanes: where half the voices have no filter of their
    // own, eight slots cut most passes at four lanes or fewer.
    static constexpr int LaneSlots = 16;
    std::array<Voice::Scratch, LaneSlots> laneScratch_{};
    std::array<Voice::Tail, LaneSlots> laneTails_{};
    std::array<MvPlug::Filters::ExactRows, LaneSlots> laneExactRows_{};
    MvPlug::Modulation::StepParams sequencerScratch_;
    std::unique_ptr<float[]> discard_;  // stands in for output channels the host gives none
    std::vector<MvLib::SharedRef<FX::Insert::Processor>> insertPool_;
    DisplayRecords displayRecords_;
    std::atomic<bool> displayKept_{true};
    int openEditors_ = 0;
    // Frames between two copies of the channel records for the editor.
    static constexpr int ChannelRecordFrames = 256;
    int displayFrames_ = 0;
    std::array<std::uint32_t, ChannelCount> displayChanges_{};
    int pendingProgram_ = -1;
    bool firstRender_ = false;
    // Where the transport stood at each frame of the piece that a voice
    // may stand at (see catchUp).
    struct PositionMark {
        int frame;
        double samplePosition, ppqPosition;
    };
    std::vector<PositionMark> marks_;
    int pieceFrame_ = 0;
    bool inPiece_ = false;
    std::uint32_t voiceSerial_ = 0;
    std::atomic<std::uint32_t> parameterChanges_{0};
    std::uint32_t blockChanges_ = 0;
    std::int32_t randomState_;
    float randomValue_ = 0;
    std::vector<MidiListener*> midiListeners_;
    std::vector<SampleListener*> sampleListeners_;
    std::unique_ptr<float[]> sendBusStorage_;
    int sendBusFrames_ = 0;
    std::vector<std::unique_ptr<ParameterTable>> tables_;
    std::atomic<ParameterTable*> currentTable_{nullptr};
    // Every send-effect unit prepared for the current timing, by address.
    std::vector<MvLib::SharedRef<FX::Effect>> preparedUnits_;
    // Units another thread prepares or releases with the mutex free.
    std::vector<const FX::Effect*> claimedUnits_;
    // Counts the timings the units were prepared for.
    std::uint64_t timingSerial_ = 0;
    // A program change switched to a performance not ready yet.
    std::atomic<bool> preparePending_{false};
    // A kept thread that makes ready what the audio thread asked for.
    class Preparer;
    std::unique_ptr<Preparer> preparer_;
    std::string instanceId_;
    std::mutex saveMutex_;
    std::shared_ptr<ZVPeaksContext> peaksContext_;
    std::shared_ptr<MvPlug::WaveFormatHandler> rexRegistration_;
    std::vector<SoundSetListener*> soundSetListeners_;
    std::unique_ptr<EditorObject> editorObject_;
    std::mutex replacedMutex_;
    std::vector<std::unique_ptr<Bank>> replaced_;  // under replacedMutex_
    std::mutex releaseMutex_;
    std::unique_ptr<Sys::Os::WorkerGroup> releasing_;  // under releaseMutex_
};

}  // namespace ZV
