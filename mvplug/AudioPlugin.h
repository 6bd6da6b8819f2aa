#pragma once
// The host-independent plug-in base: audio configuration, transport, pins
// grouped into buses, the host parameter list, the program and MIDI-name
// change flags and the editor reference. The host glue drives it through
// its operations; the sampler's class overrides the virtual operations.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mvlib/RefCounted.h"
#include "mvlib/Version.h"
#include "mvplug/EditorGate.h"
#include "mvplug/LockTrace.h"
#include "mvplug/MidiEvent.h"

namespace MvLib::IO {
class FileWriter;
class ByteReader;
}  // namespace MvLib::IO

namespace MvPlug {

class PluginEditor;

class AudioPlugin : public MvLib::_RefCounted<int, int> {
  public:
    class Parameter;       // HostParameters.h
    class ParameterGroup;  // HostParameters.h
    using ParameterRef = MvLib::SharedRef<Parameter>;
    using GroupRef = MvLib::SharedRef<ParameterGroup>;

    // A group of consecutive pins. type: 1 mono, 2 stereo; its low byte is the
    // pin count, 0x100 marks the music variants of the 7- and 8-channel layouts.
    struct BusInfo {
        std::u16string name;
        int32_t start = -1;
        int32_t pins = 0;
        int32_t type = 0;

        BusInfo() = default;
        // A type other than 0 gives the pin count by its low byte; type 0 becomes
        // the pin count. More than 8 pins: "Illegal pin count " and the number.
        BusInfo(int32_t start, int32_t pins, int32_t type, std::u16string name);
    };

    struct Pin {
        std::u16string name;
        bool active = false;
        std::shared_ptr<BusInfo> bus;  // shared by all pins of one bus
    };
    using Pins = std::vector<Pin>;

    struct TransportInfo {
        int32_t blockSize = 0;
        double sampleRate = 44100.0;
        double samplePeriod = 1.0 / 44100.0;
        double rateRatio = 1.0;  // 44100 / sample rate
        double tempo = 120.0;    // beats per minute
        double samplePosition = 0.0;
        double ppqPosition = 0.0;  // quarter notes
        double barStartPosition = 0.0;
        double cycleStart = 0.0;
        double cycleEnd = 0.0;
        int32_t timeSigNumerator = 4;
        int32_t timeSigDenominator = 4;
        bool playing = false;
        bool cycleActive = false;
        bool recording = false;
        // Each holds blockSize floats; replaced when the block size changes.
        std::vector<std::unique_ptr<float[]>> scratchBuffers;
    };

    // Notifications from the plug-in to the host. Whoever creates a concrete
    // dispatcher destroys it through its own type.
    class Dispatcher {
      public:
        // Takes a reference to the plug-in and becomes its dispatcher (null: none).
        explicit Dispatcher(AudioPlugin* plugin);
        Dispatcher(const Dispatcher&) = delete;
        Dispatcher& operator=(const Dispatcher&) = delete;

        virtual void beginEdit(int index) = 0;
        virtual void endEdit(int index) = 0;
        virtual void automate(int index, double normalized) = 0;
        virtual void parameterSlotChanged(int index);
        virtual void inputsChanged() = 0;
        virtual void outputsChanged() = 0;
        virtual bool sizeWindow(int width, int height) = 0;
        virtual void programsChanged() = 0;
        virtual void midiProgramNamesChanged(int slot) = 0;
        virtual void midiKeyNamesChanged(int slot) = 0;

        MvLib::SharedRef<AudioPlugin> plugin;

      protected:
        ~Dispatcher() = default;
    };

    // The engine mutex: recursive and priority-inheriting. Letting go of it
    // with a thread blocked in Lock hands it to that thread, so a render loop
    // that takes it again at once cannot keep a waiter out, and a host thread
    // that holds it while a real-time thread blocks runs at that priority.
    class EngineMutex {
      public:
        EngineMutex();
        ~EngineMutex();
        EngineMutex(const EngineMutex&) = delete;
        EngineMutex& operator=(const EngineMutex&) = delete;
        void lock();
        void unlock();
        bool try_lock();
        // Waits at most ns; priority-inheriting like lock().
        bool lockWithin(int64_t ns);

      private:
        pthread_mutex_t mutex_;
    };

    class ShortLock;
    // Host and editor threads' form: waits. A waiter counts itself, so that
    // the audio thread's event path (TryLock) leaves the mutex to it.
    class Lock {
      public:
        explicit Lock(AudioPlugin& p, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE())
            : lock_(p.mainMutex_, std::defer_lock) {
            if (heldHere_ == 0) LockTrace::waiting(&p.mainMutex_, file, line);
            const Waiting waiting(p.lockWaiters_);
            lock_.lock();
            if (heldHere_++ == 0) LockTrace::taken(&p.mainMutex_, file, line);
        }
        ~Lock() {
            if (--heldHere_ == 0) LockTrace::released(lock_.mutex());
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        // Whether the calling thread holds an engine mutex through a Lock:
        // the editor's checks that it tells its views with the mutex free.
        static bool heldByThisThread() { return heldHere_ > 0; }

      private:
        friend class ShortLock;
        static inline thread_local int heldHere_ = 0;
        struct Waiting {
            explicit Waiting(std::atomic<int>& n) : count(n) { count.fetch_add(1, std::memory_order_acq_rel); }
            ~Waiting() { count.fetch_sub(1, std::memory_order_acq_rel); }
            Waiting(const Waiting&) = delete;
            Waiting& operator=(const Waiting&) = delete;
            std::atomic<int>& count;
        };
        std::unique_lock<EngineMutex> lock_;
    };
    class AudioLock;
    // Takes the mutex only when it is free and nobody waits for it.
    class TryLock {
      public:
        explicit TryLock(AudioPlugin& p, const char* file = __builtin_FILE(),
                         unsigned line = __builtin_LINE())
            : lock_(p.mainMutex_, std::defer_lock) {
            if (p.lockWaiters_.load(std::memory_order_acquire) == 0 && lock_.try_lock() && outermost_++ == 0)
                LockTrace::taken(&p.mainMutex_, file, line);
        }
        ~TryLock() {
            if (lock_.owns_lock() && --outermost_ == 0) LockTrace::released(lock_.mutex());
        }
        TryLock(const TryLock&) = delete;
        TryLock& operator=(const TryLock&) = delete;
        bool owns() const { return lock_.owns_lock(); }

      private:
        friend class AudioLock;
        static inline thread_local int outermost_ = 0;
        std::unique_lock<EngineMutex> lock_;
    };
    // The audio thread's form for a block: one try, and unlike TryLock it
    // does not step aside for a waiter (letting go hands the mutex on). It
    // waits only for a ShortLock's step, and that for kAudioWaitNs at most;
    // when the mutex stays held the caller outputs silence.
    class AudioLock {
      public:
        explicit AudioLock(AudioPlugin& p);
        ~AudioLock();
        AudioLock(const AudioLock&) = delete;
        AudioLock& operator=(const AudioLock&) = delete;
        bool owns() const { return lock_.owns_lock(); }
        // The blocks that found the mutex held.
        static std::uint64_t refusals(const AudioPlugin& p) {
            return p.audioRefusals_.load(std::memory_order_relaxed);
        }

      private:
        std::unique_lock<EngineMutex> lock_;
    };
    // A host thread's short job under the mutex, done in steps (a save's
    // snapshot). Each step starts in the gap after a block and is marked, so
    // that the audio thread, finding the mutex held by such a step, waits for
    // it (briefly, at the holder's priority raised to its own) rather than
    // giving up the block. due() says when a step has run its course;
    // yield() lets the mutex go, to the audio thread if it waits, and takes
    // it again: at once early in a gap, else in the next one.
    class ShortLock {
      public:
        explicit ShortLock(AudioPlugin& p, const char* file = __builtin_FILE(),
                           unsigned line = __builtin_LINE());
        // The first step only if the mutex is free in the next gap: owns() says.
        ShortLock(AudioPlugin& p, std::try_to_lock_t, const char* file = __builtin_FILE(),
                  unsigned line = __builtin_LINE());
        // A single hold of microseconds, taken without waiting for a gap:
        // the audio thread finding it waits rather than giving up the block.
        struct AtOnce {};
        ShortLock(AudioPlugin& p, AtOnce, const char* file = __builtin_FILE(),
                  unsigned line = __builtin_LINE());
        ~ShortLock();
        bool owns() const { return held_; }
        ShortLock(const ShortLock&) = delete;
        ShortLock& operator=(const ShortLock&) = delete;
        bool due() const;
        void yield();
        // Longest step, and the longest the audio thread waits for one.
        static constexpr int64_t kStepNs = 50'000;
        static constexpr int64_t kAudioWaitNs = 300'000;

      private:
        void take(bool inNextGap);
        void taken();
        void release();
        bool lateInGap() const;
        AudioPlugin& p_;
        // The caller's place, for the lock trace.
        const char* file_;
        unsigned line_;
        int64_t takenNs_ = 0;
        bool held_ = false;
        bool marked_ = false;
    };
    class ParameterLock {
      public:
        explicit ParameterLock(AudioPlugin& p) : lock_(p.parameterMutex_) {}
        ParameterLock(AudioPlugin& p, std::try_to_lock_t) : lock_(p.parameterMutex_, std::try_to_lock) {}
        bool owns() const { return lock_.owns_lock(); }

      private:
        std::unique_lock<std::recursive_mutex> lock_;
    };

    AudioPlugin();
    ~AudioPlugin() override;
    AudioPlugin(const AudioPlugin&) = delete;
    AudioPlugin& operator=(const AudioPlugin&) = delete;

    // ---- Virtual operations ------------------------------------------------
    virtual bool checkOutputBus(BusInfo& bus);  // false when it changed the bus
    virtual bool checkInputBus(BusInfo& bus);
    virtual void reconfigure();  // rate, block size or bypass changed, or resumed
    virtual void suspend();
    virtual void resume();
    virtual void reservedHook(int);
    virtual void open();
    virtual void close();
    virtual void editorOpened();
    virtual void editorClosed();
    virtual void editorResized();
    virtual void editIdle();
    virtual void inputsChanged();
    virtual void outputsChanged();
    virtual void reportException();  // inside a handler: reports the exception being handled
    virtual void setParameter(int index, double value);
    virtual double getParameter(int index);  // a slot without an object
    virtual std::u16string parameterName(int index);
    virtual std::u16string parameterShortName(int index);
    // Adds the block's output into the outputs.
    virtual void process(float** inputs, float** outputs, int frames);
    // Replaces the outputs: the base clears them, then runs process.
    virtual void processBlock(float** inputs, float** outputs, int frames);
    virtual void midiEvent(const MidiEvent* events, unsigned count);
    // The state calls come without the engine mutex: each takes it for what it
    // must read or change, so that the audio thread waits no longer than that.
    virtual bool saveProgram(MvLib::IO::FileWriter& writer, const std::u16string& hostPath);
    virtual bool loadProgram(MvLib::IO::ByteReader& reader, const std::u16string& hostPath);
    virtual bool saveBank(MvLib::IO::FileWriter& writer, const std::u16string& hostPath);
    virtual bool loadBank(MvLib::IO::ByteReader& reader, const std::u16string& hostPath);
    virtual bool midiKeyName(int slot, uint8_t key, std::u16string& name);
    virtual int numPrograms();
    // Comes without the engine mutex too.
    virtual void setProgram(int program);
    virtual int getProgram();
    virtual void setCurrentProgramName(const std::u16string& name);
    virtual std::u16string currentProgramName();
    virtual void setProgramName(int program, const std::u16string& name);
    virtual std::u16string programName(int program);
    virtual void setMidiProgramName(int program, const std::u16string& name);
    virtual std::u16string midiProgramName(int program);
    virtual std::u16string midiSlotName(int slot);
    virtual int currentMidiProgram(int slot);
    virtual int numMidiSlots();
    virtual int numMidiPrograms();
    virtual uint8_t midiChannelOf(int slot);  // 16: all channels

    // ---- Audio configuration (each under the main lock) -------------------
    void setSampleRate(double rate);  // calls reconfigure even when unchanged
    void setBlockSize(int frames);    // nothing when unchanged
    void setBypass(bool bypass);
    void advanceTransport(int frames);
    const TransportInfo& transport() const { return transport_; }
    TransportInfo& transport() { return transport_; }
    bool bypassed() const { return bypassed_; }
    bool offline() const { return offline_; }
    void setOffline(bool offline) { offline_ = offline; }

    // ---- Pins and buses ---------------------------------------------------
    Pins& inputPins() { return inputPins_; }
    Pins& outputPins() { return outputPins_; }
    const Pins& inputPins() const { return inputPins_; }
    const Pins& outputPins() const { return outputPins_; }
    // Active pins take the next host buffer (null: the placeholder), inactive
    // pins the placeholder without consuming one; no array: all placeholders.
    void setInputPinBuffers(int count, float* const* buffers) { setPinBuffers(inputPins_, count, buffers); }
    void setOutputPinBuffers(int count, float* const* buffers) { setPinBuffers(outputPins_, count, buffers); }
    void setPinBuffers(Pins& pins, int count, float* const* buffers);
    const std::vector<float*>& pinBuffers() const { return pinBuffers_; }
    void clearOutputs(int frames);
    void runProcess(int frames);
    void runProcessBlock(int frames);
    bool isInputPinActive(int pin) const { return inputPins_[pin].active; }
    bool isOutputPinActive(int pin) const { return outputPins_[pin].active; }
    void setPinsActive(Pins& pins, int first, int end, bool active);
    std::u16string pinName(Pins& pins, int pin);
    void setPinName(Pins& pins, int pin, const std::u16string& name);
    void addBus(const BusInfo& bus, Pins& pins);
    void setInputBus(const BusInfo& bus);
    void setOutputBus(const BusInfo& bus);
    void setInputBuses(const std::vector<BusInfo>& buses);
    void setOutputBuses(const std::vector<BusInfo>& buses);
    std::vector<BusInfo> inputBuses();
    std::vector<BusInfo> outputBuses();
    const float* silenceBuffer() const { return silence_.get(); }
    const float* discardBuffer() const { return discard_.get(); }

    // ---- Host parameters (HostParameters.cpp) -------------------------------
    ParameterRef parameter(int index);
    ParameterRef setParameterAt(int index, const ParameterRef& p);
    void addParameter(const ParameterRef& p);
    void removeAllParameters();
    void setNormalizedParameter(int index, double value);
    double normalizedParameter(int index);
    void notifyParameter(int index);
    ParameterRef attachParameter(int& hostIndex, const ParameterRef& p, int newIndex);
    void detachParameter(int& hostIndex);
    const std::vector<ParameterRef>& parameters();
    const std::vector<GroupRef>& groups() const { return groups_; }
    // Makes the list that the calls above read and change another one of the
    // same length (null: the base's own), lock-free, so that the audio thread
    // may switch between lists built beforehand. The caller keeps the list
    // alive while it is published and frees it only under ParameterLock.
    using ParameterList = std::vector<ParameterRef>;
    void publishParameterList(ParameterList* list) {
        liveParameters_.store(list ? list : &parameters_, std::memory_order_release);
    }

    // ---- Program and MIDI names -------------------------------------------
    // The change flags are lock-free: hosts poll them from their own threads.
    // Slots past kFlaggedSlots are not flagged.
    static constexpr int kFlaggedSlots = 1024;
    void programsChanged();
    bool testAndClearProgramsChanged();
    void midiProgramNamesChanged(int slot);
    void midiKeyNamesChanged(int slot);
    bool testAndClearMidiProgramNames(int slot) { return testAndClearSlot(midiProgramBits_, slot); }
    bool testAndClearMidiKeyNames(int slot) { return testAndClearSlot(midiKeyBits_, slot); }
    void clearMidiProgramNames(int slot) { testAndClearSlot(midiProgramBits_, slot); }
    void clearMidiKeyNames(int slot) { testAndClearSlot(midiKeyBits_, slot); }
    // The same flags by the MIDI channel (0..16) of the slots marked.
    bool testAndClearMidiProgramNamesOfChannel(int channel);
    int midiSlotOfChannel(uint8_t channel);

    // Blocks as the audio thread ends them. A host-thread job that must take
    // the engine mutex for a moment (a save's snapshot, a restore's swap)
    // takes it right after a block, in the gap before the next one, so the
    // audio thread's try-lock finds it free.
    void blockEnded();  // the audio thread, once it let go of the mutex
    // Returns when the audio thread ends its next block (waiting two block
    // periods at most), at once when no block ran lately.
    void waitForBlockGap();

    // What hosts poll (program and MIDI program names), as last published:
    // read without the engine mutex, so a poll never silences a block.
    struct HostNames {
        std::vector<std::u16string> programs, midiPrograms;
        // The MIDI slots of the current program: their channel, the MIDI
        // program each plays, and its key names (empty: none given).
        struct Slot {
            uint8_t channel = 16;
            int midiProgram = -1;
            std::vector<std::u16string> keys;  // 128, or none
            std::vector<bool> named;
        };
        std::vector<Slot> slots;
        // The first slot of a channel (0..16), or null.
        const Slot* slotOfChannel(int channel) const;
    };
    // Names marked stale (the audio thread changed what they tell) are
    // rebuilt here in the gap after a block, when the mutex is free at
    // once; else the poll gets the names as they were.
    std::shared_ptr<const HostNames> hostNames();
    // Rebuilds the names from the virtual operations under the engine mutex;
    // off the audio thread (there it only marks them for the next publish).
    void publishHostNames();
    // What they tell changed (any thread, no allocation): the next poll
    // rebuilds them.
    void markHostNamesStale() {
        namesGeneration_.fetch_add(1, std::memory_order_acq_rel);
        namesStale_.store(true);
    }
    // The current program as hosts read it, kept by whoever changes it
    // under the engine mutex (any thread; no allocation).
    int publishedProgram() const { return publishedProgram_.load(std::memory_order_relaxed); }
    void publishProgram(int program) { publishedProgram_.store(program, std::memory_order_relaxed); }

    // ---- Editor and host link ---------------------------------------------
    void setEditor(PluginEditor* editor);
    PluginEditor* editor() const { return editor_.get(); }
    // The editor's thread is inside it at the editor's host calls; a host's
    // thread that replaces what the editor reads goes through it.
    EditorGate editorGate;
    Dispatcher* dispatcher() const { return dispatcher_; }

    // ---- Fields the host glue reads ---------------------------------------
    int32_t category = 1;  // 1: instrument
    int32_t initialDelay = 0;
    bool receivesMidi = true;
    bool programChunks = true;
    bool midiProgramNames = true;
    int32_t programCount = 64;       // what the default numPrograms answers
    const MvLib::VersionInfo* info;  // the plug-in file's version information

  protected:
    EngineMutex& mainMutex() { return mainMutex_; }

  private:
    friend class ParameterGroup;
    // Under the engine mutex; with steps, the mutex may go between slots.
    std::shared_ptr<HostNames> buildHostNames(ShortLock* steps = nullptr);
    void setHostNames(std::shared_ptr<const HostNames> names);
    void addDefaultBuses(Pins& pins, int a, int b);
    void notifyBusesChanged(Pins& pins);
    int pinBufferOffset(const Pins& pins) const;

    EngineMutex mainMutex_;
    std::atomic<int> lockWaiters_{0};  // threads blocked in Lock
    std::atomic<int> shortHolds_{0};   // a ShortLock's step holds the mutex
    std::atomic<bool> audioWaiting_{false};
    std::atomic<std::uint64_t> audioRefusals_{0};
    std::recursive_mutex parameterMutex_;
    bool bypassed_ = false;
    bool offline_ = false;
    TransportInfo transport_;
    std::vector<ParameterRef> parameters_;
    std::atomic<ParameterList*> liveParameters_{&parameters_};
    ParameterList& liveParameters() { return *liveParameters_.load(std::memory_order_acquire); }
    bool emptyWithoutLock(int index);
    Dispatcher* dispatcher_;
    std::vector<GroupRef> groups_;
    Pins inputPins_;
    Pins outputPins_;
    std::vector<float*> pinBuffers_;
    using SlotBits = std::atomic<uint64_t>[kFlaggedSlots / 64];
    void markSlot(SlotBits& bits, int slot, bool keyNames);
    static bool testAndClearSlot(SlotBits& bits, int slot);
    std::atomic<bool> programsChanged_{false};
    SlotBits midiProgramBits_{}, midiKeyBits_{};
    // Bits 0..16: a slot of that channel was marked (programs, keys).
    std::atomic<uint32_t> channelProgramBits_{0}, channelKeyBits_{0};
    std::mutex namesMutex_;
    std::shared_ptr<const HostNames> names_;
    std::atomic<bool> namesStale_{true};
    // Counts changes of what the names tell: a build in steps that saw one
    // is not published.
    std::atomic<uint64_t> namesGeneration_{0};
    std::atomic<uint64_t> blocksEnded_{0};
    std::atomic<int64_t> lastBlockEndNs_{0};
    std::atomic<int64_t> blockPeriodNs_{0};
    std::atomic<int> publishedProgram_{0};
    std::unique_ptr<float[]> silence_;
    std::unique_ptr<float[]> discard_;
    MvLib::SharedRef<PluginEditor> editor_;
};

}  // namespace MvPlug

#include "mvplug/HostParameters.h"
