#include "zelvic/engine/Zelvic.h"

#include <malloc.h>
#include <semaphore.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <thread>

#include "mvlib/Library.h"
#include "mvlib/Logger.h"
#include "mvlib/SHA1.h"
#include "mvlib/Settings.h"
#include "mvlib/Text.h"
#include "mvlib/Version.h"
#include "mvplug/ErrorReporter.h"
#include "mvplug/fx/AudioSetup.h"
#include "mvplug/params/ParamAdapters.h"
#include "mvplug/wave/Rex2.h"
#include "mvplug/wave/SampleBuffer.h"
#include "mvplug/wave/Wave.h"
#include "mvplug/wave/WaveFormatHandler.h"
#include "sys/os/Workers.h"
#include "zelvic/engine/InstanceIds.h"
#include "zelvic/engine/PeaksContext.h"
#include "zelvic/engine/SlotParameter.h"

namespace ZV {

// Woken by a post, which the audio thread may make (no allocation, no lock),
// it runs the preparations asked for with the engine mutex free.
class Zelvic::Preparer {
  public:
    explicit Preparer(Zelvic& z) {
        sem_init(&wake_, 0, 0);
        thread_ = std::thread([this, &z] {
            while (true) {
                while (sem_wait(&wake_) != 0) {
                }
                if (stop_.load(std::memory_order_acquire)) return;
                const std::lock_guard running(running_);
                z.runPreparations();
            }
        });
    }
    ~Preparer() {
        stop_.store(true, std::memory_order_release);
        sem_post(&wake_);
        thread_.join();
        sem_destroy(&wake_);
    }
    Preparer(const Preparer&) = delete;
    Preparer& operator=(const Preparer&) = delete;
    void post() { sem_post(&wake_); }
    // Returns once what was asked for is done, doing it here if the thread
    // has not begun it.
    void finish(Zelvic& z) {
        const std::lock_guard running(running_);
        z.runPreparations();
    }

  private:
    std::mutex running_;
    sem_t wake_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

namespace {

// Units' and slots' reference counts are plain integers, counted by host
// threads under the parameter mutex (the tables) or the engine mutex (the
// set): the preparer's are counted under both. The engine mutex is a short
// hold, never kept while the parameter mutex is waited for.
class CountingLock {
  public:
    explicit CountingLock(MvPlug::AudioPlugin& p) {
        while (true) {
            engine_.emplace(p, MvPlug::AudioPlugin::ShortLock::AtOnce{});
            params_.emplace(p, std::try_to_lock);
            if (params_->owns()) return;
            params_.reset();
            engine_.reset();
            // Held by a host's parameter call or a table being built.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~CountingLock() {
        params_.reset();
        engine_.reset();
    }
    CountingLock(const CountingLock&) = delete;
    CountingLock& operator=(const CountingLock&) = delete;

  private:
    std::optional<MvPlug::AudioPlugin::ShortLock> engine_;
    std::optional<MvPlug::AudioPlugin::ParameterLock> params_;
};

}  // namespace

// Where no install record names a folder, the plug-in's own folder is its
// install folder: a copy dropped into a host's folder finds its files.
std::u16string Zelvic::findInstallFolder() {
    std::u16string f = MvLib::Settings::installDir(VendorName, ProductName);
    return f.empty() ? MvLib::thisModuleFolder() : f;
}

Zelvic::Zelvic()
    : Bank(std::u16string()),
      installFolder_(findInstallFolder()),
      dataFolder_(MvLib::Settings::scanAppDataFolder(u"Zelvic", MvLib::thisModuleFolder(), u"settings.ini")),
      settings_(dataFolder_),
      modulationPresets_(dataFolder_, u"modulation", u".modulation"),
      activeVoiceEnd_(voices_.data()) {
    for (int i = 0; i < 16; ++i) channels_[i].bind(std::uint8_t(i), &channels_[16]);
    // The step tables of sequencers are copied here on the audio thread: room for the largest.
    sequencerScratch_.values.reserve(128);
    // The shared placeholders are made on first use; the audio path must not be first.
    (void)WaveMatrix::none();
    (void)MvPlug::Wave::none();
    (void)Program::none();
    (void)ProgramSlot::none();
    randomState_ = std::int32_t(std::time(nullptr));
    makeInstanceId();
    InstanceIds::add(instanceId_);
    eventQueue_.reserve(EventReserve);
    marks_.reserve(EventReserve + 2);
    outputs = settings_.outputs;
    publishOutputBuses();
    preparer_ = std::make_unique<Preparer>(*this);
    newBank();
    reconfigure();
    peaksContext_ = makePeaksContext(*this);
    registerRexHandler();
    makeEditorObject();
}

Zelvic::~Zelvic() {
    preparer_.reset();
    // The editor's undo steps may hold the last references to items.
    editorObject_.reset();
    releaseReplacedSets();
    finishReleases();
    // Voices point into the bank; nothing may play while it goes.
    stopAllVoices();
    InstanceIds::remove(instanceId_);
    // The tables go before the base's parameter calls would.
    currentTable_.store(nullptr);
    publishParameterList(nullptr);
}

void Zelvic::makeInstanceId() {
    // Time, a random number and a few bytes of this object's own storage:
    // distinct between instances made at the same moment.
    MvLib::SHA1 sha;
    std::uint8_t own[4];
    std::memcpy(own, static_cast<const void*>(&instanceId_), sizeof own);
    sha.processBytes(own, sizeof own);
    const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    std::uint8_t bytes[16];
    for (int i = 0; i < 8; ++i) bytes[i] = std::uint8_t(std::uint64_t(ms) >> (8 * i));
    std::random_device rd;
    std::mt19937 mt(rd());
    const std::uint32_t r = std::uint32_t(mt());
    const std::uint32_t top = 0x7fffffff;
    for (int i = 0; i < 4; ++i) {
        bytes[8 + i] = std::uint8_t(r >> (8 * i));
        bytes[12 + i] = std::uint8_t(top >> (8 * i));
    }
    sha.processBytes(bytes, sizeof bytes);
    instanceId_ = sha.hexDigest();
}

void Zelvic::registerRexHandler() {
    if (rexRegistration_) return;
    try {
        rexRegistration_ =
            MvPlug::WaveFormatHandler::registerHandler(std::make_shared<MvPlug::Rex2::RexHandler>());
    } catch (const std::exception& e) {
        // Most systems have no REX library: that is no error a host's scan
        // log should show, only a note for whoever looks for one.
        MvLib::logDebug() << e.what();
        settings_.rexDLLFailed = MvLib::theVersionInfo().combined();
    }
}

// ---- Buses ----------------------------------------------------------------------

bool Zelvic::checkOutputBus(BusInfo& bus) {
    bool accepted = true;
    if (bus.pins == 1 && bus.start < 8) {
        bus.pins = bus.type = 2;
        accepted = false;
    }
    if (bus.pins == 2 && (bus.start & 1) != 0) {
        --bus.start;
        accepted = false;
    }
    if (bus.pins > 2) {
        bus.pins = bus.type = 2;
        accepted = false;
    }
    return accepted;
}

bool Zelvic::checkInputBus(BusInfo& bus) {
    if (bus.pins == 2) return true;
    bus.pins = bus.type = 2;
    return false;
}

void Zelvic::publishOutputBuses() {
    std::vector<BusInfo> buses;
    for (const OutputBus& d : outputs) {
        if (d.channels == 2 && d.first >= 8 && (d.first & 1) != 0) continue;
        int first = d.first;
        if (d.channels != 1 && first >= 8) first &= ~1;
        buses.emplace_back(first, d.channels, d.channels, d.name);
    }
    setOutputBuses(buses);
}

void Zelvic::outputsChanged() {
    std::vector<BusInfo> buses = outputBuses();
    std::size_t d = 0;
    for (const BusInfo& b : buses) {
        if (d >= OutputBusTable::Count) break;
        if (b.start >= 8) {
            OutputBus& desc = outputs[d];
            if (desc.first >= 8) {
                desc.channels = b.pins == 2 ? 2 : 1;
                desc.makeName();
                if (desc.isStereo() && d + 1 < OutputBusTable::Count) {
                    ++d;
                    if (outputs[d].first >= 8) {
                        outputs[d].channels = 2;
                        outputs[d].makeName();
                    }
                }
            }
        }
        ++d;
    }
}

void Zelvic::reconfigure() {
    Lock lock(*this);
    stopAllVoices();
    // Every prepared unit gets the new timing, not only the current performance's;
    // one being prepared elsewhere with the old timing is not published.
    ++timingSerial_;
    for (auto& u : preparedUnits_) u->releaseResources();
    preparedUnits_.clear();
    preparePerformances();
    int n = std::max(transport().blockSize, 1);
    if (sendBusFrames_ != n || !sendBusStorage_) {
        std::unique_ptr<float[]> storage(new float[14 * std::size_t(n)]());
        sendBusStorage_ = std::move(storage);
        sendBusFrames_ = n;
    }
    for (int k = 0; k < 6; ++k) setSendBus(k, sendBusStorage_.get() + 2 * k * n, n);
    setScratchBus(sendBusStorage_.get() + 12 * n, n);
    prepareEngine();
}

void Zelvic::setSendBus(int k, float* base, int frames) {
    busPointers_.at(16 + 2 * std::size_t(k)) = base;
    busPointers_.at(17 + 2 * std::size_t(k)) = base + frames;
}

void Zelvic::setScratchBus(float* base, int frames) {
    busPointers_[28] = base;
    busPointers_[29] = base + frames;
}

void Zelvic::releaseSendEffects(Performance& p) {
    for (auto& e : p.effects)
        if (e) e->releaseResources();
}

void Zelvic::prepareSendEffects(Performance& p) {
    // Reference counts are plain: the references are taken and dropped under the mutex.
    std::vector<MvLib::SharedRef<FX::Effect>> units;
    units.reserve(p.effects.size());
    {
        const CountingLock lock(*this);
        for (auto& e : p.effects)
            if (e) units.push_back(e);
    }
    prepareUnits(units);
    const CountingLock lock(*this);
    units.clear();
}

// ---- Host parameters ----------------------------------------------------------

void Zelvic::setParameter(int index, double value) {
    if (index < 0 || index >= HostParameterCount) return;
    float v = float(value);
    const float offset = hostParams_[std::size_t(index)].offset.load(std::memory_order_relaxed);
    float d = offset <= 0.5f ? 1 - offset : offset;
    HostParam& p = hostParams_[std::size_t(index)];
    p.value.store(v, std::memory_order_relaxed);
    p.deviation.store((v - offset) / d, std::memory_order_relaxed);
    parameterChanges_.fetch_add(1, std::memory_order_relaxed);
}

void Zelvic::publishAutomationOffsets() {
    for (std::size_t i = 0; i < hostParams_.size() && i < automationOffsets.size(); ++i)
        hostParams_[i].offset.store(automationOffsets[i], std::memory_order_relaxed);
}

double Zelvic::getParameter(int index) {
    if (index < 0 || index >= HostParameterCount) return 0;
    return hostParams_[std::size_t(index)].value.load(std::memory_order_relaxed);
}

void Zelvic::snapshotParameters() {
    for (int i = 0; i < HostParameterCount; ++i) {
        blockValues_[i] = hostParams_[i].value.load(std::memory_order_relaxed);
        blockDeviations_[i] = hostParams_[i].deviation.load(std::memory_order_relaxed);
    }
    blockChanges_ = parameterChanges_.exchange(0, std::memory_order_relaxed);
}

// ---- Block ------------------------------------------------------------------------

void Zelvic::insertEvent(const MvPlug::MidiEvent& e) {
    Lock lock(*this);
    auto at = std::find_if(eventQueue_.begin(), eventQueue_.end(),
                           [&e](const MvPlug::MidiEvent& q) { return q.frameOffset > e.frameOffset; });
    eventQueue_.insert(at, e);
}

void Zelvic::sendNoteOn(std::uint8_t ch, std::uint8_t key, std::uint8_t velocity) {
    if (key >= 128 || velocity >= 128) return;
    insertEvent(MvPlug::MidiEvent::make(std::uint8_t(0x90 | (ch & 15)), key, velocity, 0));
}

void Zelvic::sendNoteOff(std::uint8_t ch, std::uint8_t key) {
    if (key >= 128) return;
    insertEvent(MvPlug::MidiEvent::make(std::uint8_t(0x80 | (ch & 15)), key, 0, 0));
}

// ---- Programs, MIDI programs and slots --------------------------------------------

int Zelvic::numPrograms() {
    return int(performances().size());
}

void Zelvic::setProgram(int i) {
    // Holds of microseconds, marked short: a plain lock here cost the audio
    // thread a block now and then. The reference is counted under them.
    PerformanceRef p;
    {
        ShortLock lock(*this, ShortLock::AtOnce{});
        if (i < 0 || std::size_t(i) >= performances().size()) return;
        p = performances()[std::size_t(i)];
    }
    // Its table and units made ready with the mutex free, so that a host's
    // program change costs the audio thread no block; the switch finds them
    // ready, unless another thread took the performance away meanwhile.
    rebuildAssignableParameters(*p);
    prepareSendEffects(*p);
    bool switched = false;
    {
        ShortLock lock(*this, ShortLock::AtOnce{});
        const bool listed = containsPerformance(p.get());
        if (listed && p.get() != currentPerformance) {
            switchPerformance(p.get(), tableOf(p.get()));
            switched = true;
        }
        p = nullptr;
        if (!listed) return;
    }
    // The one left is kept ready only where a program change can reach it.
    if (switched) preparePerformances();
    touchEditor();
}

int Zelvic::getProgram() {
    auto& ps = performances();
    for (std::size_t i = 0; i < ps.size(); ++i)
        if (ps[i].get() == currentPerformance) return int(i);
    return -1;
}

void Zelvic::setProgramName(int i, const std::u16string& text) {
    // The new name is made, and the old one let go of, with the mutex free.
    std::u16string name = text;
    {
        ShortLock lock(*this, ShortLock::AtOnce{});
        if (i < 0 || std::size_t(i) >= performances().size()) return;
        Performance& p = *performances()[std::size_t(i)];
        p.name.swap(name);
        p.syncPathToName();
    }
    touchEditor();
}

std::u16string Zelvic::programName(int i) {
    if (i < 0 || std::size_t(i) >= performances().size()) return AudioPlugin::programName(i);
    return performances()[std::size_t(i)]->name;
}

void Zelvic::setMidiProgramName(int i, const std::u16string& text) {
    if (i < 0 || std::size_t(i) >= programs().size()) return;
    Program& p = *programs()[std::size_t(i)];
    p.name = text;
    p.syncPathToName();
}

std::u16string Zelvic::midiProgramName(int i) {
    if (i < 0 || std::size_t(i) >= programs().size()) return AudioPlugin::midiProgramName(i);
    return programs()[std::size_t(i)]->name;
}

std::u16string Zelvic::midiSlotName(int i) {
    auto& slots = currentPerformance->slots();
    if (i < 0 || std::size_t(i) >= slots.size()) return AudioPlugin::midiSlotName(i);
    return slots[std::size_t(i)]->name;
}

int Zelvic::currentMidiProgram(int i) {
    auto& slots = currentPerformance->slots();
    if (i < 0 || std::size_t(i) >= slots.size()) return -1;
    const Program* prog = slots[std::size_t(i)]->program();
    auto& ps = programs();
    for (std::size_t k = 0; k < ps.size(); ++k)
        if (ps[k].get() == prog) return int(k);
    return -1;
}

int Zelvic::numMidiSlots() {
    return int(currentPerformance->slots().size());
}
int Zelvic::numMidiPrograms() {
    return int(programs().size());
}

uint8_t Zelvic::midiChannelOf(int i) {
    auto& slots = currentPerformance->slots();
    if (i < 0 || std::size_t(i) >= slots.size()) return ProgramSlot::AllChannels;
    return slots[std::size_t(i)]->channel;
}

bool Zelvic::midiKeyName(int i, uint8_t key, std::u16string& text) {
    if (!settings_.useMIDINoteNames) return false;
    auto& slots = currentPerformance->slots();
    if (i < 0 || std::size_t(i) >= slots.size()) return false;
    const Program* prog = slots[std::size_t(i)]->program();
    if (!prog) return false;
    for (const auto& g : prog->groups()) {
        if (!g->range.containsKey(key)) continue;
        const Split& s = g->splitAt(key);
        if (s.key <= key) {
            text = s.displayName();
            return true;
        }
    }
    return false;
}

int Zelvic::slotIndex(const ProgramSlot& s) const {
    auto& slots = currentPerformance->slots();
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].get() == &s) return int(i);
    return -1;
}

void Zelvic::markSlotProgram(const ProgramSlot& s) {
    Lock lock(*this);
    int i = slotIndex(s);
    if (i >= 0) midiProgramNamesChanged(i);
}

void Zelvic::markSlotParams(const ProgramSlot& s) {
    Lock lock(*this);
    int i = slotIndex(s);
    if (i >= 0) midiKeyNamesChanged(i);
}

// ---- Sound set ----------------------------------------------------------------------

namespace {

// A host's thread's change of the lists, made while the editor's thread is
// out of the editor. A thread that is in the editor (a load of its own) has
// nothing to wait for.
class EditorOutside {
  public:
    explicit EditorOutside(MvPlug::AudioPlugin& plugin) {
        using namespace std::chrono_literals;
        gate_.emplace(plugin.editorGate, 2s);
        if (!gate_->entered())
            MvLib::logWarn() << "The editor did not let go of the sound set within 2 s: it is replaced "
                                "while the editor may be reading it";
    }
    void leave() { gate_.reset(); }

  private:
    std::optional<MvPlug::EditorGate::Outside> gate_;
};

}  // namespace

void Zelvic::newBank() {
    notifySoundSetReplacing();
    {
        Lock lock(*this);
        stopAllVoices();
        setCurrentPerformance(&Performance::none());
        clear();
        programsChanged();
        externalControllers = settings_.externalControllers;
        automationOffsets = settings_.automationOffsets;
        publishAutomationOffsets();
    }
    preparePerformances();
    // The first items are made aside and swapped in by setBank, which tells
    // the editor with the mutex free as every replacement does.
    if (settings_.autoCreateSoundItems) {
        Bank copy(*this);
        auto program = MvLib::makeRef<Program>(u"New Program");
        auto slot = MvLib::makeRef<ProgramSlot>(std::uint8_t(0), program.get(), std::uint8_t(0));
        auto perf = MvLib::makeRef<Performance>(u"New Performance");
        perf->addSlot(slot.get());
        copy.addProgram(program.get());
        copy.addPerformance(perf.get());
        copy.currentPerformance = perf.get();
        setBank(copy, false);
    }
}

void Zelvic::setBank(const Bank& loaded, bool preferOutputs) {
    // What the old set gives up here, performances last, gives its pages back at the end.
    const MvPlug::SampleBuffer::ReleaseBatch pages;
    // The swap between two blocks: the old set sounds up to it.
    // The current performance's units are made ready before the swap.
    if (Performance* next = loaded.currentPerformance) prepareSendEffects(*next);
    // An editor reads the lists on its own thread without the mutex: a
    // host's thread swaps them while that thread is out of the editor.
    EditorOutside outside(*this);
    notifySoundSetReplacing();
    // The old set's lists, let go of after the swap: freeing a whole sound
    // set took longer than a block's gap.
    Bank old;
    {
        waitForBlockGap();
        Lock lock(*this);
        stopAllVoices();
        bool takeOutputs = settings_.loadOutputs >= 2 || (preferOutputs && settings_.loadOutputs >= 1);
        OutputBusTable before = outputs;
        Performance* next = loaded.currentPerformance;
        setCurrentPerformance(&Performance::none());
        old.waves().swap(waves());
        old.waveMatrices().swap(waveMatrices());
        old.programs().swap(programs());
        old.performances().swap(performances());
        assign(loaded, takeOutputs);
        currentPerformance = &Performance::none();
        setCurrentPerformance(next);
        publishAutomationOffsets();
        programsChanged();
        bool differ = false;
        for (std::size_t i = 0; i < OutputBusTable::Count; ++i) {
            const OutputBus &a = before[i], &b = outputs[i];
            if (a.first != b.first || a.channels != b.channels || a.enabled != b.enabled || a.name != b.name)
                differ = true;
        }
        if (takeOutputs && differ) publishOutputBuses();
        prepareInsertProcessors();
    }
    if (editorObject_ && editorObject_->readsOnAnotherThread()) {
        // The editor may be drawing the old set's items on its own thread
        // now: they go once it has let go of them there.
        auto kept = std::make_unique<Bank>();
        kept->waves().swap(old.waves());
        kept->waveMatrices().swap(old.waveMatrices());
        kept->programs().swap(old.programs());
        kept->performances().swap(old.performances());
        {
            const std::lock_guard g(replacedMutex_);
            replaced_.push_back(std::move(kept));
        }
        editorObject_->replacedSetKept();
        outside.leave();
    } else {
        outside.leave();
        Leftovers left(old);
        {
            ShortLock lock(*this);
            releaseInSteps(old, lock, left);
        }
        // Handing a whole set's pages back took a millisecond or more of the
        // caller's time, a host's setChunk among them.
        releaseAside(left);
    }
    // The other performances' units with the mutex free: a program change
    // to one not ready yet plays its sends dry.
    preparePerformances();
}

void Zelvic::releaseReplacedSets() {
    std::vector<std::unique_ptr<Bank>> sets;
    {
        const std::lock_guard g(replacedMutex_);
        sets.swap(replaced_);
    }
    for (auto& old : sets) {
        const MvPlug::SampleBuffer::ReleaseBatch pages;
        Leftovers left(*old);
        {
            ShortLock lock(*this);
            releaseInSteps(*old, lock, left);
        }
        releaseAside(left);
    }
}

Zelvic::Leftovers::Leftovers(const Bank& from) {
    waves.reserve(from.waves().size());
    containers.reserve(from.waves().size());
}

// The items' references are counted under the engine mutex: they go under
// it, in steps the audio thread can wait for, the performances first. A
// wave held nowhere else goes to left whole; nothing else can reach it, and
// with its container taken off, freeing it touches nothing the mutex guards.
void Zelvic::releaseInSteps(Bank& bank, ShortLock& lock, Leftovers& left) {
    bank.currentPerformance = &Performance::none();
    auto drain = [&lock](auto& list) {
        while (!list.empty()) {
            if (lock.due()) lock.yield();
            list.pop_back();
        }
    };
    drain(bank.performances());
    drain(bank.programs());
    drain(bank.waveMatrices());
    auto& waves = bank.waves();
    while (!waves.empty()) {
        if (lock.due()) lock.yield();
        Bank::WaveRef& w = waves.back();
        if (w->refCount() == 1 && left.waves.size() < left.waves.capacity()) {
            if (w->container && w->container->refCount() == 1 &&
                left.containers.size() < left.containers.capacity())
                left.containers.push_back(std::move(w->container));
            w->container = nullptr;
            left.waves.push_back(std::move(w));
        }
        waves.pop_back();
    }
}

void Zelvic::releaseAside(Leftovers& left) {
    auto held = std::make_shared<Leftovers>();
    held->waves.swap(left.waves);
    held->containers.swap(left.containers);
    std::lock_guard one(releaseMutex_);
    // One set's pages at a time.
    releasing_.reset();
    if (held->waves.empty() && held->containers.empty()) return;
    try {
        releasing_ = std::make_unique<Sys::Os::WorkerGroup>(1u, [held] {
            {
                const MvPlug::SampleBuffer::ReleaseBatch pages;
                held->waves.clear();
                held->containers.clear();
            }
            // What the old set and the loading left in the heap and in the
            // readers' arenas, which glibc gives back only when asked.
            malloc_trim(0);
        });
    } catch (...) {
        // No worker to be had: they go here, with held.
    }
}

bool Zelvic::releasedAside() {
    std::lock_guard one(releaseMutex_);
    return releasing_ != nullptr;
}

void Zelvic::finishReleases() {
    std::lock_guard one(releaseMutex_);
    releasing_.reset();
}

void Zelvic::mergeBank(const Bank& loaded) {
    {
        const EditorOutside outside(*this);
        mergeLocked(loaded);
    }
    preparePerformances();
}

void Zelvic::mergeLocked(const Bank& loaded) {
    waitForBlockGap();
    Lock lock(*this);
    if (!loaded.programs().empty() && isDefaultProgramList()) {
        Program* p = programs().front().get();
        stopVoicesOfProgram(p);
        removeProgram(p);
    }
    if (!loaded.performances().empty() && isDefaultPerformanceList()) {
        Performance* p = performances().front().get();
        if (p == currentPerformance) setCurrentPerformance(&Performance::none());
        removePerformance(p);
    }
    Performance* before = currentPerformance;
    merge(loaded);
    if (currentPerformance != before) {
        Performance* now = currentPerformance;
        currentPerformance = before;
        setCurrentPerformance(now);
    }
    programsChanged();
    prepareInsertProcessors();
}

bool Zelvic::hasContent() const {
    if (isEmpty()) return false;
    if (!waves().empty()) return true;
    if (!waveMatrices().empty() || !isDefaultProgramList()) return true;
    return !isDefaultPerformanceList();
}

bool Zelvic::isDefaultPerformanceList() const {
    if (performances().size() != 1) return false;
    const Performance& p = *performances().front();
    return p.path().empty() && p.modCount() == 0 && p.name == u"New Performance" && p.slots().size() == 1 &&
           p.slots().front()->modCount() == 0;
}

bool Zelvic::isDefaultProgramList() const {
    if (programs().size() != 1) return false;
    const Program& p = *programs().front();
    return p.path().empty() && p.modCount() == 0 && p == Program(u"New Program");
}

void Zelvic::setCurrentPerformance(Performance* p) {
    rebuildAssignableParameters(*p);
    if (p == currentPerformance) return;
    // Units are never prepared under the mutex: a caller that holds it gets
    // them prepared by the preparer (they play dry until then).
    const bool held = Lock::heldByThisThread();
    if (!held) prepareSendEffects(*p);
    {
        ShortLock lock(*this, ShortLock::AtOnce{});
        switchPerformance(p, tableOf(p));
    }
    // The old one's units are given up: by the caller once it let go of the
    // mutex (setBank and mergeBank do), else at the next idle call or wake.
    if (held)
        preparePending_.store(true, std::memory_order_release);
    else
        preparePerformances();
}

void Zelvic::switchPerformance(Performance* p, ParameterTable* table) {
    currentPerformance = p;
    currentTable_.store(table, std::memory_order_release);
    publishParameterList(table ? &table->bound : nullptr);
    publishProgram(getProgram());
    markHostNamesStale();
}

void Zelvic::selectPerformanceInBlock(int i) {
    if (i < 0 || std::size_t(i) >= performances().size()) return;
    Performance* p = performances()[std::size_t(i)].get();
    if (p == currentPerformance) return;
    // The notes after the change are meant for the new performance: it
    // sounds at once. What it lacks is made on the preparer within
    // milliseconds: its units play dry until then, and without a table (a
    // list changed without preparePerformances) the host's parameters bind
    // nothing of it until then. The old performance's units are given up.
    switchPerformance(p, tableOf(p));
    requestPreparation();
    touchEditor();
}

void Zelvic::requestPreparation() {
    preparePending_.store(true, std::memory_order_release);
    if (preparer_) preparer_->post();
}

void Zelvic::finishPreparations() {
    if (preparer_) preparer_->finish(*this);
}

void Zelvic::runPreparations() {
    while (preparePending_.exchange(false, std::memory_order_acq_rel)) {
        preparerPass();
        // Asked again at once: a unit another thread holds claimed. Its
        // preparation ends within milliseconds.
        if (preparePending_.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Zelvic::editIdle() {
    if (preparePending_.exchange(false, std::memory_order_relaxed)) preparePerformances();
    AudioPlugin::editIdle();
}

Zelvic::ParameterTable* Zelvic::tableOf(const Performance* p) {
    for (const auto& t : tables_)
        if (t->performance.get() == p) return t.get();
    return nullptr;
}

namespace {

bool unitBefore(const MvLib::SharedRef<FX::Effect>& a, const FX::Effect* b) {
    return a.get() < b;
}

}  // namespace

bool Zelvic::effectPrepared(const FX::Effect* unit) const {
    auto it = std::lower_bound(preparedUnits_.begin(), preparedUnits_.end(), unit, unitBefore);
    return it != preparedUnits_.end() && it->get() == unit;
}

bool Zelvic::effectsPrepared(const Performance& p) const {
    for (const auto& e : p.effects)
        if (e && !effectPrepared(e.get())) return false;
    return true;
}

void Zelvic::markPrepared(FX::Effect& unit) {
    auto it = std::lower_bound(preparedUnits_.begin(), preparedUnits_.end(), &unit, unitBefore);
    if (it == preparedUnits_.end() || it->get() != &unit)
        preparedUnits_.insert(it, MvLib::SharedRef<FX::Effect>(&unit));
}

void Zelvic::prepareSendEffect(FX::Effect& unit) {
    prepareUnits({MvLib::SharedRef<FX::Effect>(&unit)});
}

bool Zelvic::unitClaimed(const FX::Effect* unit) const {
    return std::find(claimedUnits_.begin(), claimedUnits_.end(), unit) != claimedUnits_.end();
}

void Zelvic::prepareUnits(const std::vector<MvLib::SharedRef<FX::Effect>>& units) {
    // A unit is prepared with the engine mutex free (unless the caller holds
    // it): no block runs it before it is marked, and the claim keeps other
    // threads from preparing or releasing it meanwhile.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<MvLib::SharedRef<FX::Effect>> mine;
        std::uint64_t serial;
        {
            const CountingLock lock(*this);
            serial = timingSerial_;
            for (const auto& u : units) {
                if (!u || effectPrepared(u.get())) continue;
                if (unitClaimed(u.get())) {
                    // Another thread's preparation or release: this one may
                    // find it given up, so the preparer looks again.
                    requestPreparation();
                    continue;
                }
                if (std::find(mine.begin(), mine.end(), u) != mine.end()) continue;
                claimedUnits_.push_back(u.get());
                mine.push_back(u);
            }
        }
        if (mine.empty()) return;
        for (const auto& u : mine) u->prepare(transport());
        const CountingLock lock(*this);
        const bool current = serial == timingSerial_;
        for (const auto& u : mine) {
            std::erase(claimedUnits_, u.get());
            // Prepared for a timing that changed meanwhile: prepared again.
            if (current) markPrepared(*u);
        }
        mine.clear();
        if (current) return;
    }
    requestPreparation();
}

std::vector<Performance*> Zelvic::reachedPerformances() const {
    // A MIDI program change reaches performances only in mode Performance,
    // and past the first 128 only with bank select; host and editor choices
    // of the others prepare them when they come.
    std::vector<Performance*> reach;
    reach.reserve(performances().size() + 1);
    if (programChangeMode == ProgChangeMode::Performance) {
        const std::size_t n =
            useBankSelect ? performances().size() : std::min<std::size_t>(performances().size(), 128);
        for (std::size_t i = 0; i < n; ++i) reach.push_back(performances()[i].get());
    }
    if (std::find(reach.begin(), reach.end(), currentPerformance) == reach.end())
        reach.push_back(currentPerformance);
    return reach;
}

std::vector<Performance*> Zelvic::soundingPerformances() const {
    // A bank of many performances full of delays held every unit prepared
    // (776 MiB for 128 x 6 at 44.1 kHz); a program change's switch plays
    // the new units dry for the milliseconds the preparer takes.
    return {currentPerformance};
}

void Zelvic::preparePerformances() {
    // What is reached, taken under the engine mutex; tables and units are
    // made with it free and only put in place under it, so that a bank of
    // many performances with delays costs the audio thread no block.
    std::vector<MvLib::SharedRef<Performance>> needTables;
    std::vector<MvLib::SharedRef<FX::Effect>> units;
    {
        const CountingLock lock(*this);
        for (Performance* p : reachedPerformances())
            if (!tableOf(p)) needTables.emplace_back(p);
        for (Performance* p : soundingPerformances())
            for (const auto& e : p->effects)
                if (e && !effectPrepared(e.get())) units.push_back(e);
    }
    for (const auto& p : needTables) {
        std::unique_ptr<ParameterTable> table;
        {
            // The displaced bindings are told under the parameter mutex.
            ParameterLock parameterLock(*this);
            table = buildParameterTable(*p);
        }
        // Both mutexes, the engine's never kept while the parameter mutex is
        // waited for: another thread's table build holds that one, and a
        // bank of many performances builds one after another.
        const CountingLock lock(*this);
        // Another thread may have placed one meanwhile: the first stays.
        if (!tableOf(p.get()))
            placeTable(std::move(table));
        else
            table.reset();
    }
    prepareUnits(units);

    {
        const CountingLock lock(*this);
        needTables.clear();
        units.clear();
    }
    releaseUnsounding();

    // The tables of performances no program change reaches any more go.
    std::vector<std::unique_ptr<ParameterTable>> gone;
    {
        const CountingLock lock(*this);
        std::vector<Performance*> reach = reachedPerformances();
        std::sort(reach.begin(), reach.end());
        auto keep = std::stable_partition(tables_.begin(), tables_.end(), [&](const auto& t) {
            return std::binary_search(reach.begin(), reach.end(), t->performance.get());
        });
        std::move(keep, tables_.end(), std::back_inserter(gone));
        tables_.erase(keep, tables_.end());
    }
    // Host calls read a table only under the parameter mutex: none holds these now.
    {
        ParameterLock parameterLock(*this);
        gone.clear();
    }
}

void Zelvic::releaseUnsounding() {
    // What no sounding performance holds any more is given up: dropped from
    // the prepared list under the mutex, released after it.
    std::vector<MvLib::SharedRef<FX::Effect>> release;
    {
        const CountingLock lock(*this);
        std::vector<const FX::Effect*> sounding;
        for (Performance* p : soundingPerformances())
            for (const auto& e : p->effects)
                if (e) sounding.push_back(e.get());
        std::sort(sounding.begin(), sounding.end());
        std::vector<MvLib::SharedRef<FX::Effect>> kept;
        kept.reserve(preparedUnits_.size());
        for (auto& u : preparedUnits_) {
            if (std::binary_search(sounding.begin(), sounding.end(), u.get()) || unitClaimed(u.get())) {
                kept.push_back(std::move(u));
            } else {
                claimedUnits_.push_back(u.get());
                release.push_back(std::move(u));
            }
        }
        preparedUnits_.swap(kept);
    }
    if (release.empty()) return;
    for (const auto& u : release) u->releaseResources();
    const CountingLock lock(*this);
    for (const auto& u : release) std::erase(claimedUnits_, u.get());
    release.clear();
}

void Zelvic::preparerPass() {
    // Only the current performance: the preparer reads nothing of the set
    // but under the mutex, since the editor may be changing it meanwhile.
    std::vector<MvLib::SharedRef<FX::Effect>> units;
    {
        const CountingLock lock(*this);
        Performance* p = currentPerformance;
        // Switched to without a table (a list changed without
        // preparePerformances): one performance's table, a short build.
        if (!tableOf(p)) std::unique_ptr<ParameterTable> old = placeTable(buildParameterTable(*p));
        for (const auto& e : p->effects)
            if (e && !effectPrepared(e.get())) units.push_back(e);
    }
    prepareUnits(units);
    {
        const CountingLock lock(*this);
        units.clear();
    }
    releaseUnsounding();
}

namespace {

// An effect parameter as a named parameter; holds the unit.
class EffectParameter : public MvPlug::WrapVParamAsParameter {
  public:
    EffectParameter(FX::Effect& unit, MvPlug::VParam* param, const std::u16string& name)
        : MvPlug::WrapVParamAsParameter(param, name), unit_(&unit) {}

  private:
    MvLib::SharedRef<FX::Effect> unit_;
};

}  // namespace

std::unique_ptr<Zelvic::ParameterTable> Zelvic::buildParameterTable(Performance& p) {
    auto table = std::make_unique<ParameterTable>();
    table->performance = MvLib::SharedRef<Performance>(&p);
    table->bound.resize(parameters().size());
    // A value automated in its document goes back to the host index it names;
    // of two values naming one index the later one keeps it.
    const auto add = [&](ParameterRef param, int* hostIndex) {
        if (hostIndex && *hostIndex >= 0 && *hostIndex < HostParameterCount &&
            std::size_t(*hostIndex) < table->bound.size()) {
            ParameterRef& at = table->bound[std::size_t(*hostIndex)];
            if (at && at != param) at->setIndex(-1);
            at = param;
        }
        table->assignable.push_back(std::move(param));
    };
    for (const auto& ref : p.slots()) {
        ProgramSlot& s = *ref;
        add(slotParameter<SlotLevelParam>(s, s.amp, SlotVolumeSuffix), &s.amp.automation);
        add(slotParameter<SlotPanParam>(s, s.pan, SlotPanSuffix), &s.pan.automation);
        add(slotParameter<SlotTransposeParam>(s, s.transpose, SlotTransposeSuffix), &s.transpose.automation);
        add(slotParameter<SlotDetuneParam>(s, s.detune, SlotDetuneSuffix), &s.detune.automation);
        for (std::size_t k = 0; k < s.sends.size(); ++k)
            add(slotParameter(s, s.sends[k].level, SlotSendSuffixes[k]), &s.sends[k].automation);
    }
    for (std::size_t k = 0; k < p.effects.size(); ++k) {
        FX::Effect* unit = p.effects[k].get();
        if (!unit) continue;
        for (int i = 0; i < unit->paramCount; ++i) {
            MvPlug::VParamBase& v = unit->param(i);
            // Most effect parameters have no long name: their key stands in.
            std::u16string name = MvLib::format(u"FX%d:", int(k + 1)) + (v.name() ? v.name() : v.id());
            auto* automation = dynamic_cast<MvPlug::AssignableAutomation*>(&v);
            add(ParameterRef::adopt(new EffectParameter(*unit, &v, name)),
                automation ? &automation->hostIndex : nullptr);
        }
    }
    return table;
}

void Zelvic::rebuildAssignableParameters(const Performance& performance) {
    Performance& p = const_cast<Performance&>(performance);
    std::unique_ptr<ParameterTable> table;
    {
        // The displaced bindings are told under the parameter mutex.
        ParameterLock parameterLock(*this);
        table = buildParameterTable(p);
    }
    const CountingLock lock(*this);
    // The table replaced, if any, goes here: host calls read tables only
    // under the parameter mutex.
    placeTable(std::move(table));
}

std::unique_ptr<Zelvic::ParameterTable> Zelvic::placeTable(std::unique_ptr<ParameterTable> table) {
    ParameterLock parameterLock(*this);
    ParameterTable* fresh = table.get();
    const Performance* p = fresh->performance.get();
    bool placed = false;
    for (auto& t : tables_)
        if (t->performance.get() == p) {
            std::swap(t, table);
            placed = true;
            break;
        }
    if (!placed) {
        tables_.push_back(std::move(table));
        table.reset();
    }
    if (p == currentPerformance) {
        currentTable_.store(fresh, std::memory_order_release);
        publishParameterList(&fresh->bound);
    }
    return table;
}

std::vector<std::u16string> Zelvic::assignableParameterNames() {
    ParameterLock lock(*this);
    std::vector<std::u16string> names;
    const ParameterTable* t = currentTable_.load(std::memory_order_acquire);
    if (!t) return names;
    names.reserve(t->assignable.size());
    for (const ParameterRef& a : t->assignable) names.push_back(a->name());
    return names;
}

std::vector<Zelvic::ParameterRef> Zelvic::assignableParameters() {
    ParameterLock lock(*this);
    const ParameterTable* t = currentTable_.load(std::memory_order_acquire);
    return t ? t->assignable : std::vector<ParameterRef>{};
}

void Zelvic::setSlotProgram(ProgramSlot& slot, Program* program) {
    Lock lock(*this);
    if (slot.program() == program) return;
    stopVoicesOfSlot(&slot);
    slot.setProgram(program);
    markHostNamesStale();
}

// ---- Voice stopping ---------------------------------------------------------------

template <typename Match>
void Zelvic::stopVoicesWhere(Match m) {
    ShortLock lock(*this, ShortLock::AtOnce{});
    for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v)
        if (v->isActive() && m(*v)) v->stop();
}

void Zelvic::stopAllVoices() {
    stopVoicesWhere([](const Voice&) { return true; });
    Lock lock(*this);
    // The panes must not go on showing voices that left the range.
    for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v)
        displayRecords_.writeVoice(int(v - voices_.data()), *v);
    activeVoiceEnd_ = voices_.data();
    voiceSerial_ = 0;
}

void Zelvic::stopVoicesOfProgram(const Program* p) {
    stopVoicesWhere([p](const Voice& v) { return v.program == p; });
}

void Zelvic::stopVoicesOfGroup(const Group* g) {
    stopVoicesWhere([g](const Voice& v) { return v.group == g; });
}

void Zelvic::stopVoicesOfMatrix(const WaveMatrix* m) {
    stopVoicesWhere([m](const Voice& v) { return v.matrix == m; });
}

void Zelvic::stopVoicesOfWave(const MvPlug::Wave* w) {
    stopVoicesWhere([w](const Voice& v) { return v.wave == w; });
}

void Zelvic::stopVoicesOfWaveRef(const MvLib::SharedRef<MvPlug::Wave>& w) {
    if (w.get() != &MvPlug::Wave::none()) stopVoicesOfWave(w.get());
}

void Zelvic::stopVoicesOfSplit(const Split& s) {
    if (&s.wave() != &MvPlug::Wave::none()) stopVoicesOfWave(&s.wave());
    if (s.kind() == Split::KindMatrix && s.waveMatrix().isNotNone()) stopVoicesOfMatrix(&s.waveMatrix());
}

void Zelvic::stopVoicesOfSlot(const ProgramSlot* s) {
    stopVoicesWhere([s](const Voice& v) { return v.slot == s; });
}

void Zelvic::stopVoicesOfItems(const Bank& bank) {
    for (const auto& p : bank.programs()) stopVoicesOfProgram(p.get());
    for (const auto& w : bank.waves()) stopVoicesOfWave(w.get());
    for (const auto& m : bank.waveMatrices()) stopVoicesOfMatrix(m.get());
}

// ---- Listeners ------------------------------------------------------------------------

void Zelvic::addSampleListener(SampleListener* l) {
    Lock lock(*this);
    if (std::find(sampleListeners_.begin(), sampleListeners_.end(), l) == sampleListeners_.end())
        sampleListeners_.push_back(l);
}

void Zelvic::removeSampleListener(SampleListener* l) {
    Lock lock(*this);
    auto it = std::find(sampleListeners_.begin(), sampleListeners_.end(), l);
    if (it != sampleListeners_.end()) sampleListeners_.erase(it);
}

void Zelvic::addMidiListener(MidiListener* l) {
    Lock lock(*this);
    midiListeners_.push_back(l);
}

void Zelvic::removeMidiListener(MidiListener* l) {
    Lock lock(*this);
    auto it = std::find(midiListeners_.begin(), midiListeners_.end(), l);
    if (it != midiListeners_.end()) midiListeners_.erase(it);
}

}  // namespace ZV
