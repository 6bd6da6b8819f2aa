/*
 * Keeps a plug-in's pins, buses and buffers, its transport figures, the engine mutex and a
 * snapshot of its names for the host. Pin tables decide which buffers setPinBuffers puts into
 * pinBuffers_, inputs first and outputs after, and runProcess and runProcessBlock hand that array
 * to the virtual process calls. The mutex is recursive, so a method holding it can call another
 * that takes it. AudioLock waits only briefly and may come back without the mutex, while ShortLock
 * lets other threads work in steps placed between audio blocks, timed by blockEnded. Name changes
 * raise flags and a generation count, from which hostNames and publishHostNames tell whether a
 * built snapshot is still current.
 */
#include "mvplug/AudioPlugin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "mvlib/Text.h"
#include "mvplug/ErrorReporter.h"
#include "mvplug/PluginEditor.h"

namespace MvPlug {

namespace {

constexpr int kDefaultInputs = 2;
constexpr int kDefaultOutputs = 16;
constexpr int kDefaultParameters = 128;
constexpr int kDefaultBlockSize = 1024;
constexpr int kMaxBusPins = 8;

// "index : 130" and the like: the checked quantity, then the number.
[[noreturn]] void rangeError(const char* what, long long value) {
    throw std::invalid_argument(std::string(what) + " : " + std::to_string(value));
}

// Accepts 0 to size - 1, so an empty table refuses every value. The number reported is the one
// passed in.
void checkRange(const char* what, long long value, std::size_t size) {
    if (value < 0 || static_cast<unsigned long long>(value) >= size) rangeError(what, value);
}

// Until a real dispatcher attaches, notifications go nowhere.
class PlaceholderDispatcher final : public AudioPlugin::Dispatcher {
  public:
    // The null plug-in keeps the base constructor from attaching this object, which no single
    // plug-in owns.
    PlaceholderDispatcher() : Dispatcher(nullptr) {}
    void beginEdit(int) override {}
    void endEdit(int) override {}
    void automate(int, double) override {}
    void inputsChanged() override {}
    void outputsChanged() override {}
    bool sizeWindow(int, int) override { return false; }
    void programsChanged() override {}
    void midiProgramNamesChanged(int) override {}
    void midiKeyNamesChanged(int) override {}
};

// One stateless instance, built on first use, serves all plug-ins.
PlaceholderDispatcher& placeholderDispatcher() {
    static PlaceholderDispatcher d;
    return d;
}

}  // namespace

// ---- BusInfo ---------------------------------------------------------------

AudioPlugin::BusInfo::BusInfo(int32_t start, int32_t pins, int32_t type, std::u16string name)
    : name(std::move(name)), start(start), pins(pins), type(type) {
    // A nonzero type overrides the pins argument with its low byte: type 0x102 gives 2 pins
    // whatever was passed. With type 0 the pin count becomes the type, so 2 pins give type 2.
    if (type != 0)
        this->pins = type & 0xff;
    else
        this->type = pins;
    // Tested after the count is settled, so a count taken from the type is held to the limit too:
    // 8 passes, 9 throws.
    if (this->pins > kMaxBusPins)
        throw std::invalid_argument("Illegal pin count " + std::to_string(this->pins));
}

// ---- Dispatcher ------------------------------------------------------------

AudioPlugin::Dispatcher::Dispatcher(AudioPlugin* p) : plugin(p) {
    // Constructing a dispatcher for a plug-in is what attaches it; the last one constructed
    // receives the notifications.
    if (p) p->dispatcher_ = this;
}

void AudioPlugin::Dispatcher::parameterSlotChanged(int) {}

// ---- Construction ----------------------------------------------------------

AudioPlugin::AudioPlugin()
    : info(&MvLib::theVersionInfo()),
      parameters_(kDefaultParameters),
      dispatcher_(&placeholderDispatcher()),
      inputPins_(kDefaultInputs),
      outputPins_(kDefaultOutputs),
      pinBuffers_(kDefaultInputs + kDefaultOutputs, nullptr) {
    // Virtual calls made during construction reach the base versions, so a derived class's bus
    // checks and reconfigure do not run for these defaults.
    addDefaultBuses(inputPins_, 0, kDefaultInputs);
    addDefaultBuses(outputPins_, 0, kDefaultOutputs);
    // Must come before the setPinBuffers calls, which use silence_ and discard_ as the
    // placeholders for unconnected pins.
    setBlockSize(kDefaultBlockSize);
    setPinBuffers(inputPins_, int(inputPins_.size()), nullptr);
    setPinBuffers(outputPins_, int(outputPins_.size()), nullptr);
}

AudioPlugin::~AudioPlugin() = default;

// ---- Virtual operations: the base's behaviour -------------------------------

bool AudioPlugin::checkOutputBus(BusInfo&) {
    // True means the bus was left as it was. An override that alters it returns false, and addBus
    // then checks its range again.
    return true;
}
bool AudioPlugin::checkInputBus(BusInfo&) {
    return true;
}
void AudioPlugin::reconfigure() {}
void AudioPlugin::suspend() {}
void AudioPlugin::resume() {}
void AudioPlugin::reservedHook(int) {}
void AudioPlugin::open() {}
void AudioPlugin::close() {}
void AudioPlugin::editorOpened() {}
void AudioPlugin::editorClosed() {}
void AudioPlugin::editorResized() {}
void AudioPlugin::editIdle() {}
void AudioPlugin::inputsChanged() {}
void AudioPlugin::outputsChanged() {}
void AudioPlugin::reportException() {
    reportCurrentException();
}

// The base stores no value and only tells an open editor that the parameter moved.
void AudioPlugin::setParameter(int index, double) {
    if (editor_) editor_->parameterChanged(index);
}

double AudioPlugin::getParameter(int) {
    return 0.0;
}
std::u16string AudioPlugin::parameterName(int index) {
    return MvLib::format(u"Param%03d", index);
}
std::u16string AudioPlugin::parameterShortName(int index) {
    return parameterName(index);
}
void AudioPlugin::process(float**, float**, int) {}

void AudioPlugin::processBlock(float** inputs, float** outputs, int frames) {
    // Zeroed first, so a process that adds into its outputs starts from silence. The clearing goes
    // through pinBuffers_, not through the outputs argument.
    clearOutputs(frames);
    process(inputs, outputs, frames);
}

void AudioPlugin::midiEvent(const MidiEvent*, unsigned) {}
bool AudioPlugin::saveProgram(MvLib::IO::FileWriter&, const std::u16string&) {
    return false;
}
bool AudioPlugin::loadProgram(MvLib::IO::ByteReader&, const std::u16string&) {
    return false;
}
bool AudioPlugin::saveBank(MvLib::IO::FileWriter&, const std::u16string&) {
    return false;
}
bool AudioPlugin::loadBank(MvLib::IO::ByteReader&, const std::u16string&) {
    return false;
}
bool AudioPlugin::midiKeyName(int, uint8_t, std::u16string&) {
    return false;
}
int AudioPlugin::numPrograms() {
    return programCount;
}
void AudioPlugin::setProgram(int) {}
int AudioPlugin::getProgram() {
    return 0;
}
void AudioPlugin::setCurrentProgramName(const std::u16string& name) {
    setProgramName(getProgram(), name);
}
std::u16string AudioPlugin::currentProgramName() {
    return programName(getProgram());
}
void AudioPlugin::setProgramName(int, const std::u16string&) {}
std::u16string AudioPlugin::programName(int) {
    return {};
}
void AudioPlugin::setMidiProgramName(int, const std::u16string&) {}
std::u16string AudioPlugin::midiProgramName(int) {
    return {};
}
std::u16string AudioPlugin::midiSlotName(int) {
    return {};
}
int AudioPlugin::currentMidiProgram(int) {
    return 0;
}
int AudioPlugin::numMidiSlots() {
    return 1;
}
int AudioPlugin::numMidiPrograms() {
    return 0;
}
uint8_t AudioPlugin::midiChannelOf(int) {
    // One past the MIDI channels 0 to 15. The channel flags keep a seventeenth bit for it.
    return 16;
}

// ---- Audio configuration ---------------------------------------------------

void AudioPlugin::setSampleRate(double rate) {
    Lock lock(*this);
    transport_.sampleRate = rate;
    transport_.samplePeriod = 1.0 / rate;
    // The ratio is 1.0 at 44100 Hz and 0.5 at 88200 Hz. All three figures are set before
    // reconfigure, so an override sees them agree.
    transport_.rateRatio = 44100.0 * transport_.samplePeriod;
    reconfigure();
}

// Replaces the silence, discard and scratch buffers with ones of the new length and redirects the
// pins that used the old placeholders. Buffer contents are not carried over, and an unchanged size
// returns without calling reconfigure.
void AudioPlugin::setBlockSize(int frames) {
    Lock lock(*this);
    if (frames == transport_.blockSize) return;
    // A negative size is refused as new[] refuses it, whatever the compiler
    // makes of the conversion (clang asks the allocator for SIZE_MAX bytes).
    if (frames < 0) throw std::bad_array_new_length();
    // Everything is allocated before anything changes, so a failure leaves the old buffers.
    // Zero-filled: a plug-in that reads an inactive input reads silence.
    auto silence = std::make_unique<float[]>(std::size_t(frames));
    auto discard = std::make_unique<float[]>(std::size_t(frames));
    std::vector<std::unique_ptr<float[]>> scratch;
    scratch.reserve(transport_.scratchBuffers.size());
    for (std::size_t i = 0; i < transport_.scratchBuffers.size(); ++i)
        scratch.push_back(std::make_unique<float[]>(std::size_t(frames)));
    // Only pins on an old placeholder move; the host's own buffers stay. The test for a non-null b
    // matters on the first call, when silence_ and the pins may both be null and would otherwise
    // compare equal.
    for (float*& b : pinBuffers_) {
        if (b == silence_.get() && b)
            b = silence.get();
        else if (b == discard_.get() && b)
            b = discard.get();
    }
    // The assignments free the old buffers, so they must follow the loop that took the pins off
    // them.
    silence_ = std::move(silence);
    discard_ = std::move(discard);
    transport_.blockSize = frames;
    transport_.scratchBuffers = std::move(scratch);
    reconfigure();
}

void AudioPlugin::setBypass(bool bypass) {
    Lock lock(*this);
    if (bypass == bypassed_) return;
    bypassed_ = bypass;
    reconfigure();
}

void AudioPlugin::advanceTransport(int frames) {
    transport_.samplePosition += frames;
    // Seconds times beats per second: at 48000 Hz and tempo 120, 24000 frames last 0.5 s and add
    // 1.0 to ppqPosition.
    transport_.ppqPosition += transport_.samplePeriod * frames * transport_.tempo / 60.0;
}

// ---- Pins and buses --------------------------------------------------------

int AudioPlugin::pinBufferOffset(const Pins& pins) const {
    // Tells the tables apart by address, so callers must pass the member itself; a copy of
    // outputPins_ would get the input offset 0.
    return &pins == &outputPins_ ? int(inputPins_.size()) : 0;
}

// Fills the part of pinBuffers_ that belongs to one table. The count is in pins, not buffers, and
// pins beyond it keep their earlier pointers.
void AudioPlugin::setPinBuffers(Pins& pins, int count, float* const* buffers) {
    const bool input = &pins == &inputPins_;
    float* placeholder = input ? silence_.get() : discard_.get();
    const int offset = pinBufferOffset(pins);
    const int n = std::clamp(count, 0, std::min(int(pins.size()), int(pinBuffers_.size()) - offset));
    int next = 0;
    for (int i = 0; i < n; ++i) {
        float* b = placeholder;
        if (buffers && pins[i].active) {
            // The list holds buffers for active pins only. With pins active, inactive, active and
            // buffers A, B, the pins get A, placeholder, B. A null entry is still used up, and its
            // pin falls back to the placeholder.
            b = buffers[next++];
            if (!b) b = placeholder;
        }
        pinBuffers_[offset + i] = b;
    }
}

void AudioPlugin::clearOutputs(int frames) {
    const std::size_t first = inputPins_.size();
    for (std::size_t i = first; i < pinBuffers_.size(); ++i) {
        float* b = pinBuffers_[i];
        // The discard buffer is skipped, as its contents serve no output. Host buffers must hold
        // at least this many frames.
        if (b && b != discard_.get()) std::fill(b, b + frames, 0.0f);
    }
}

void AudioPlugin::runProcess(int frames) {
    const std::size_t outs = inputPins_.size();
    // With no output pins there is no element for the output pointers to start at, so the call
    // throws rather than running process.
    if (outs >= pinBuffers_.size()) throw std::out_of_range("invalid vector<T> subscript");
    process(pinBuffers_.data(), pinBuffers_.data() + outs, frames);
}

void AudioPlugin::runProcessBlock(int frames) {
    const std::size_t outs = inputPins_.size();
    if (outs >= pinBuffers_.size()) throw std::out_of_range("invalid vector<T> subscript");
    processBlock(pinBuffers_.data(), pinBuffers_.data() + outs, frames);
}

void AudioPlugin::setPinsActive(Pins& pins, int first, int end, bool active) {
    Lock lock(*this);
    // Both ends of the half-open range are checked before a flag changes, so a bad range changes
    // nothing: 2 to 18 on 16 pins fails at 17. Buffers are not reassigned here; the flags count at
    // the next setPinBuffers.
    if (first < end) checkRange("index", first, pins.size());
    if (end > 0) checkRange("index", end - 1, pins.size());
    for (int i = first; i < end; ++i) pins[i].active = active;
}

std::u16string AudioPlugin::pinName(Pins& pins, int pin) {
    Lock lock(*this);
    checkRange("index", pin, pins.size());
    return pins[pin].name;
}

void AudioPlugin::setPinName(Pins& pins, int pin, const std::u16string& name) {
    Lock lock(*this);
    checkRange("index", pin, pins.size());
    pins[pin].name = name;
}

// Covers pins a up to but not including b with stereo pairs, and a mono bus for an odd last pin: 0
// to 5 gives "S 1+2", "S 3+4" and "M 5". Names count pins from one.
void AudioPlugin::addDefaultBuses(Pins& pins, int a, int b) {
    for (int pin = a; pin < b;) {
        if (b - pin >= 2) {
            addBus(BusInfo(pin, 2, 2, MvLib::format(u"S %d+%d", pin + 1, pin + 2)), pins);
            pin += 2;
        } else {
            addBus(BusInfo(pin, 1, 1, MvLib::format(u"M %d", pin + 1)), pins);
            pin += 1;
        }
    }
}

// Puts a bus over a run of pins and splits up any old bus it cuts into. It calls addDefaultBuses
// for the leftovers, which calls back here, so the lock has to be recursive.
void AudioPlugin::addBus(const BusInfo& bus, Pins& pins) {
    Lock lock(*this);
    auto checkFits = [&](const BusInfo& b) {
        checkRange("start", b.start, pins.size());
        // Tests the last pin, with the sum widened to long long so that a large start cannot
        // overflow int.
        checkRange("pins", static_cast<long long>(b.start) + b.pins - 1, pins.size());
    };
    checkFits(bus);
    // The check hooks take a mutable reference, so they get a copy and the caller's bus stays as
    // given.
    BusInfo copy = bus;
    if (copy.start < 0) throw std::invalid_argument("Invalid bus");
    const bool unchanged = &pins == &inputPins_ ? checkInputBus(copy) : checkOutputBus(copy);
    if (!unchanged) {
        if (copy.start < 0) throw std::invalid_argument("Invalid bus");
        checkFits(copy);
    }
    const int first = copy.start;
    const int end = first + copy.pins;

    // The contiguous pins on either side that still belong to an overlapped
    // bus are regrouped after the new bus is in place, so that no old bus
    // survives in part and the regrouping never reaches the new bus's pins.
    const std::shared_ptr<BusInfo> frontOwner = pins[first].bus;
    const std::shared_ptr<BusInfo> backOwner = pins[end - 1].bus;
    // With stereo pairs on pins 0 to 3 and a new bus on pins 1 and 2, frontStart falls to 0 and
    // backEnd rises to 4. Pins 0 and 3 then become "M 1" and "M 4".
    int frontStart = first;
    while (frontOwner && frontStart > 0 && pins[frontStart - 1].bus == frontOwner) --frontStart;
    int backEnd = end;
    while (backOwner && backEnd < int(pins.size()) && pins[backEnd].bus == backOwner) ++backEnd;

    // All pins of a bus share one object. Bus membership is told by comparing these pointers, here
    // and in busesOf, so separate copies for each pin would look like separate buses.
    auto shared = std::make_shared<BusInfo>(copy);
    for (int i = first; i < end; ++i) pins[i].bus = shared;

    if (frontStart < first) addDefaultBuses(pins, frontStart, first);
    if (end < backEnd) addDefaultBuses(pins, end, backEnd);
}

void AudioPlugin::notifyBusesChanged(Pins& pins) {
    if (&pins == &inputPins_) {
        dispatcher_->inputsChanged();
        inputsChanged();
    } else {
        dispatcher_->outputsChanged();
        outputsChanged();
    }
}

void AudioPlugin::setInputBus(const BusInfo& bus) {
    Lock lock(*this);
    addBus(bus, inputPins_);
    notifyBusesChanged(inputPins_);
}

void AudioPlugin::setOutputBus(const BusInfo& bus) {
    Lock lock(*this);
    addBus(bus, outputPins_);
    notifyBusesChanged(outputPins_);
}

// The listeners hear once, after the whole list. If a bus is refused, the exception leaves the
// earlier ones in place and nobody is notified.
void AudioPlugin::setInputBuses(const std::vector<BusInfo>& buses) {
    Lock lock(*this);
    for (const BusInfo& b : buses) addBus(b, inputPins_);
    notifyBusesChanged(inputPins_);
}

void AudioPlugin::setOutputBuses(const std::vector<BusInfo>& buses) {
    {
        Lock lock(*this);
        for (const BusInfo& b : buses) addBus(b, outputPins_);
        // The plug-in's own hook runs first here and under the lock, the reverse of the order in
        // notifyBusesChanged.
        outputsChanged();
    }
    // A host may wait on its audio thread while it takes the change in: it
    // hears of it with the mutex released (unless the caller holds it).
    dispatcher_->outputsChanged();
}

namespace {
std::vector<AudioPlugin::BusInfo> busesOf(const AudioPlugin::Pins& pins) {
    std::vector<AudioPlugin::BusInfo> out;
    const AudioPlugin::BusInfo* previous = nullptr;
    for (const auto& pin : pins) {
        // Lists each run of pins sharing a bus object once, so 16 pins in pairs give 8 entries.
        // Pins without a bus are skipped, and neighbouring buses with equal contents stay separate
        // because pointers are compared.
        if (pin.bus.get() != previous && pin.bus) out.push_back(*pin.bus);
        previous = pin.bus.get();
    }
    return out;
}
}  // namespace

std::vector<AudioPlugin::BusInfo> AudioPlugin::inputBuses() {
    Lock lock(*this);
    return busesOf(inputPins_);
}

std::vector<AudioPlugin::BusInfo> AudioPlugin::outputBuses() {
    Lock lock(*this);
    return busesOf(outputPins_);
}

// ---- Program and MIDI names ------------------------------------------------

void AudioPlugin::programsChanged() {
    programsChanged_.store(true);
    // Comes before the dispatcher call, so that a host asking for names in reply can find the new
    // ones.
    publishHostNames();
    dispatcher_->programsChanged();
}

bool AudioPlugin::testAndClearProgramsChanged() {
    // Reads and clears in one atomic step; a change signalled between a separate read and write
    // would be lost.
    return programsChanged_.exchange(false);
}

// Records a changed slot by its number and by its channel, so the host can ask in either way. A
// slot outside the flag range still trims the old flags but marks nothing.
void AudioPlugin::markSlot(SlotBits& bits, int slot, bool keyNames) {
    Lock lock(*this);
    // Flags of slots past the count go before the next mark.
    const int slots = std::clamp(numMidiSlots(), 0, kFlaggedSlots);
    // With 70 slots, word 0 is kept whole, word 1 keeps its low 6 bits and later words are zeroed.
    // The branch for fewer than 64 remaining also keeps the shift below 64, where it would be
    // undefined.
    for (int w = 0; w < kFlaggedSlots / 64; ++w) {
        const int first = 64 * w;
        if (first >= slots)
            bits[w].store(0);
        else if (slots - first < 64)
            bits[w].fetch_and((uint64_t(1) << (slots - first)) - 1);
    }
    if (slot < 0 || slot >= kFlaggedSlots) return;
    bits[slot >> 6].fetch_or(uint64_t(1) << (slot & 63));
    // Channel numbers above 16 share bit 16.
    const int channel = std::min<int>(midiChannelOf(slot), 16);
    (keyNames ? channelKeyBits_ : channelProgramBits_).fetch_or(uint32_t(1) << channel);
}

void AudioPlugin::midiProgramNamesChanged(int slot) {
    markSlot(midiProgramBits_, slot, false);
    publishHostNames();
    // The dispatcher gets -1 rather than the slot; which slot changed has to be read from the
    // flags.
    dispatcher_->midiProgramNamesChanged(-1);
}

void AudioPlugin::midiKeyNamesChanged(int slot) {
    markSlot(midiKeyBits_, slot, true);
    // Key names are not rebuilt here, unlike program names above: a build asks for 128 keys per
    // slot, so it is left to a later hostNames call.
    markHostNamesStale();
    dispatcher_->midiKeyNamesChanged(-1);
}

bool AudioPlugin::testAndClearSlot(SlotBits& bits, int slot) {
    if (slot < 0 || slot >= kFlaggedSlots) return false;
    const uint64_t bit = uint64_t(1) << (slot & 63);
    // fetch_and returns the word as it was before clearing, so of several callers only one sees
    // the bit set.
    return (bits[slot >> 6].fetch_and(~bit) & bit) != 0;
}

bool AudioPlugin::testAndClearMidiProgramNamesOfChannel(int channel) {
    if (channel < 0 || channel > 16) return false;
    const uint32_t bit = uint32_t(1) << channel;
    // Program names first, then key names, one answer a call.
    if (channelProgramBits_.fetch_and(~bit) & bit) return true;
    // When both kinds changed, the first call reports the program names, the second the key names,
    // and the third returns false.
    return (channelKeyBits_.fetch_and(~bit) & bit) != 0;
}

namespace {
int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

AudioPlugin::EngineMutex::EngineMutex() {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    // Methods take the lock and call others that take it again, as setOutputBus does with addBus;
    // a plain mutex would deadlock there.
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    // Without priority inheritance (a system that lacks it) the mutex still works.
    if (pthread_mutexattr_setprotocol(&a, PTHREAD_PRIO_INHERIT) != 0 ||
        pthread_mutex_init(&mutex_, &a) != 0) {
        // Priority inheritance lifts a low-priority holder while the audio thread waits. Refusal
        // may come from the attribute or from the init call, so both lead to this second attempt.
        pthread_mutexattr_setprotocol(&a, PTHREAD_PRIO_NONE);
        if (pthread_mutex_init(&mutex_, &a) != 0)
            throw std::runtime_error("Could not create the engine mutex");
    }
    pthread_mutexattr_destroy(&a);
}

AudioPlugin::EngineMutex::~EngineMutex() {
    pthread_mutex_destroy(&mutex_);
}

void AudioPlugin::EngineMutex::lock() {
    // Throwing on failure keeps the caller from going on without the mutex.
    if (const int e = pthread_mutex_lock(&mutex_); e != 0)
        throw std::system_error(e, std::generic_category(), "engine mutex");
}

void AudioPlugin::EngineMutex::unlock() {
    pthread_mutex_unlock(&mutex_);
}

bool AudioPlugin::EngineMutex::try_lock() {
    return pthread_mutex_trylock(&mutex_) == 0;
}

bool AudioPlugin::EngineMutex::lockWithin(int64_t ns) {
    // The real-time clock, which every build's thread checker follows; over a
    // wait this short a step of that clock does not matter.
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    // The nanosecond field must stay below one second, so the excess is carried: 999'900'000 +
    // 300'000 becomes one more second and 200'000 ns.
    const int64_t end = int64_t(until.tv_nsec) + ns;
    until.tv_sec += time_t(end / 1'000'000'000);
    until.tv_nsec = long(end % 1'000'000'000);
    return pthread_mutex_timedlock(&mutex_, &until) == 0;
}

// Tries at once, then spins briefly for a short hold to show itself, then waits a bounded time. It
// may end without the mutex, so the holder of this object must ask whether it owns the lock.
AudioPlugin::AudioLock::AudioLock(AudioPlugin& p) : lock_(p.mainMutex_, std::defer_lock) {
    if (!lock_.try_lock()) {
        // A short step gives the mutex back within microseconds; anything
        // else (a restore) keeps it, and the block is given up.
        const int64_t period = p.blockPeriodNs_.load(std::memory_order_relaxed);
        // At most a quarter of the block period: with blocks 2'666'667 ns apart the wait is capped
        // at 666'666 ns, or at kAudioWaitNs if that is less.
        const int64_t wait =
            period > 0 ? std::min(ShortLock::kAudioWaitNs, period / 4) : ShortLock::kAudioWaitNs;
        bool got = false;
        // A short hold marks itself a moment after it took the mutex: one
        // held but not marked yet is looked at again for a few microseconds.
        bool marked = p.shortHolds_.load(std::memory_order_acquire) > 0;
        for (int i = 0; !marked && !got && i < 64; ++i) {
            __builtin_ia32_pause();
            got = p.mainMutex_.try_lock();
            marked = p.shortHolds_.load(std::memory_order_acquire) > 0;
        }
        if (!got && marked) {
            // Raised before the wait so that ShortLock::yield sees it and leaves the mutex alone
            // until a block has ended.
            p.audioWaiting_.store(true, std::memory_order_release);
            const int64_t waitStart = steadyNs();
            got = p.mainMutex_.lockWithin(wait);
            LockTrace::audioWaited(steadyNs() - waitStart);
            p.audioWaiting_.store(false, std::memory_order_release);
        }
        if (got) {
            // The mutex was locked directly, so lock_ adopts it and will unlock it; locking again
            // would raise the recursive count with no matching unlock.
            lock_ = std::unique_lock<EngineMutex>(p.mainMutex_, std::adopt_lock);
        } else {
            p.audioRefusals_.fetch_add(1, std::memory_order_relaxed);
            LockTrace::refused(&p.mainMutex_, p.lockWaiters_.load(std::memory_order_relaxed));
            return;
        }
    }
    if (TryLock::outermost_++ == 0) LockTrace::taken(&p.mainMutex_, __FILE__, __LINE__);
}

AudioPlugin::AudioLock::~AudioLock() {
    // The ownership test comes first, so a refused lock leaves the nesting count untouched, just
    // as the constructor did.
    if (lock_.owns_lock() && --TryLock::outermost_ == 0) LockTrace::released(lock_.mutex());
}

void AudioPlugin::blockEnded() {
    const int64_t now = steadyNs();
    const int64_t last = lastBlockEndNs_.exchange(now, std::memory_order_relaxed);
    blockPeriodNs_.store(now - last, std::memory_order_relaxed);
    // Raised last, with release order: a thread that sees the new count in waitForBlockGap also
    // sees the new end time and period.
    blocksEnded_.fetch_add(1, std::memory_order_release);
}

void AudioPlugin::waitForBlockGap() {
    // The audio thread would be waiting for the end of its own block, which cannot come while it
    // waits.
    if (AudioThreadScope::active()) return;
    const int64_t start = steadyNs();
    // Past this, no host is calling process: the mutex is free anyway.
    constexpr int64_t kIdle = 200'000'000;
    if (start - lastBlockEndNs_.load(std::memory_order_relaxed) > kIdle) return;
    // Two blocks at most: a host that processes on this very thread, or
    // stopped, loses no more than that.
    const int64_t longest = std::clamp<int64_t>(2 * blockPeriodNs_.load(std::memory_order_relaxed), 1'000'000,
                                                100'000'000);
    const uint64_t seen = blocksEnded_.load(std::memory_order_acquire);
    while (blocksEnded_.load(std::memory_order_acquire) == seen && steadyNs() - start < longest)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

AudioPlugin::ShortLock::ShortLock(AudioPlugin& p, const char* file, unsigned line)
    : p_(p), file_(file), line_(line) {
    take(true);
}

AudioPlugin::ShortLock::ShortLock(AudioPlugin& p, AtOnce, const char* file, unsigned line)
    : p_(p), file_(file), line_(line) {
    take(false);
}

AudioPlugin::ShortLock::ShortLock(AudioPlugin& p, std::try_to_lock_t, const char* file, unsigned line)
    : p_(p), file_(file), line_(line) {
    p_.waitForBlockGap();
    // Gives way when another thread is already queued for the mutex. The object then holds
    // nothing, which the caller learns from owns().
    if (p_.lockWaiters_.load(std::memory_order_acquire) != 0 || !p_.mainMutex_.try_lock()) return;
    // Decided before taken() raises Lock::heldHere_, so that this hold does not count as an outer
    // one.
    marked_ = !Lock::heldByThisThread() && !AudioThreadScope::active();
    taken();
}

AudioPlugin::ShortLock::~ShortLock() {
    release();
}

bool AudioPlugin::ShortLock::lateInGap() const {
    const int64_t period = p_.blockPeriodNs_.load(std::memory_order_relaxed);
    // Late means half a period or more since the last block ended: with 10 ms blocks, from 5 ms
    // on. Without a measured period no time counts as late.
    return period > 0 && steadyNs() - p_.lastBlockEndNs_.load(std::memory_order_relaxed) >= period / 2;
}

void AudioPlugin::ShortLock::take(bool inNextGap) {
    // Steps go on while the next block is not due; a step that starts late
    // in a gap could still be running when it begins, so a wake-up that came
    // late waits for the gap after.
    // Nested in a Lock this thread holds, the step is no short one: waiting
    // for a gap would only hold the mutex longer.
    if (Lock::heldByThisThread()) inNextGap = false;
    // Two gaps at most are waited for; after that the mutex is taken whatever the timing, so the
    // work cannot be put off forever.
    for (int tries = 0; inNextGap && tries < 2; ++tries) {
        p_.waitForBlockGap();
        if (!lateInGap()) break;
    }
    // Only an outermost hold off the audio thread is marked as short. A nested one leaves the
    // mutex held after its release, and the mark would have the audio thread wait for a hold that
    // does not end soon.
    marked_ = !Lock::heldByThisThread() && !AudioThreadScope::active();
    if (marked_) LockTrace::waiting(&p_.mainMutex_, file_, line_);
    {
        // Scoped to the lock call alone, because the try_to_lock constructor refuses while
        // lockWaiters_ is nonzero.
        const Lock::Waiting waiting(p_.lockWaiters_);
        p_.mainMutex_.lock();
    }
    taken();
}

void AudioPlugin::ShortLock::taken() {
    held_ = true;
    if (Lock::heldHere_++ == 0) LockTrace::taken(&p_.mainMutex_, file_, line_);
    if (marked_) p_.shortHolds_.fetch_add(1, std::memory_order_release);
    takenNs_ = steadyNs();
}

void AudioPlugin::ShortLock::release() {
    // Lets the destructor run after a yield whose retake threw, or after a failed try, without
    // unlocking a mutex it does not hold.
    if (!held_) return;
    // Unmarked before the mutex goes, so that the audio thread never waits
    // on whoever takes it next.
    if (marked_) p_.shortHolds_.fetch_sub(1, std::memory_order_release);
    if (--Lock::heldHere_ == 0) LockTrace::released(&p_.mainMutex_);
    p_.mainMutex_.unlock();
    held_ = false;
}

bool AudioPlugin::ShortLock::due() const {
    return steadyNs() - takenNs_ >= kStepNs;
}

// Lets go of the mutex between steps and takes it again. Other threads may change the plug-in in
// between, so callers must not rely on what they read before; the name builders compare
// namesGeneration_ for this.
void AudioPlugin::ShortLock::yield() {
    release();
    // The audio thread waiting gets the mutex now; the next step follows its block.
    take(p_.audioWaiting_.load(std::memory_order_acquire) || lateInGap());
}

const AudioPlugin::HostNames::Slot* AudioPlugin::HostNames::slotOfChannel(int channel) const {
    // The first slot on a channel wins. The pointer lives only as long as this snapshot.
    for (const Slot& s : slots)
        if (s.channel == channel) return &s;
    return nullptr;
}

// Returns the current snapshot, rebuilding it first if it is stale. The audio thread never
// rebuilds, and when the mutex cannot be had the old names are returned and the stale flag stays
// for the next call.
std::shared_ptr<const AudioPlugin::HostNames> AudioPlugin::hostNames() {
    if (namesStale_.load() && !AudioThreadScope::active()) {
        if (Lock::heldByThisThread()) {
            Lock lock(*this);
            setHostNames(buildHostNames());
        } else {
            // Key names of every slot took longer than a block's gap.
            ShortLock lock(*this, std::try_to_lock);
            if (lock.owns()) {
                const uint64_t generation = namesGeneration_.load(std::memory_order_acquire);
                auto names = buildHostNames(&lock);
                // The build may have yielded, so its parts can date from before and after a
                // change. Such a result is dropped and the flag set again, since buildHostNames
                // cleared it.
                if (namesGeneration_.load(std::memory_order_acquire) == generation)
                    setHostNames(std::move(names));
                else
                    namesStale_.store(true);
            }
        }
    }
    std::lock_guard<std::mutex> g(namesMutex_);
    // The copied pointer keeps this snapshot alive for the caller even if another replaces it at
    // once.
    return names_;
}

void AudioPlugin::publishHostNames() {
    if (AudioThreadScope::active()) {
        markHostNamesStale();
        return;
    }
    // Raised before building, so that a build under way on another thread finds its result
    // outdated and drops it.
    namesGeneration_.fetch_add(1, std::memory_order_acq_rel);
    std::shared_ptr<const HostNames> names;
    if (Lock::heldByThisThread()) {
        Lock lock(*this);
        names = buildHostNames();
    } else {
        // In steps: the key names of every slot took longer than a block's
        // gap. After a change meanwhile the next poll builds them again.
        ShortLock lock(*this);
        // Read once the mutex is held: changes announced during the wait are then part of this
        // build and do not cause it to be thrown away.
        const uint64_t generation = namesGeneration_.load(std::memory_order_acquire);
        names = buildHostNames(&lock);
        if (namesGeneration_.load(std::memory_order_acquire) != generation) {
            namesStale_.store(true);
            return;
        }
    }
    setHostNames(std::move(names));
}

std::shared_ptr<AudioPlugin::HostNames> AudioPlugin::buildHostNames(ShortLock* steps) {
    auto names = std::make_shared<HostNames>();
    // Cleared before anything is read; cleared at the end, it would wipe out a change marked
    // during the build.
    namesStale_.store(false);
    publishProgram(getProgram());
    // A negative count would turn into a huge size_t in reserve, so it is taken as zero.
    const int n = std::max(0, numPrograms());
    names->programs.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) names->programs.push_back(programName(i));
    const int m = std::max(0, numMidiPrograms());
    names->midiPrograms.reserve(std::size_t(m));
    for (int i = 0; i < m; ++i) names->midiPrograms.push_back(midiProgramName(i));
    {
        const int slots = std::clamp(numMidiSlots(), 0, kFlaggedSlots);
        names->slots.resize(std::size_t(slots));
        std::u16string text;
        for (int i = 0; i < slots; ++i) {
            // Yields only between slots, before a slot's channel, program and keys are read, so
            // each slot is filled within one step. Without a ShortLock the build runs straight
            // through.
            if (steps && steps->due()) steps->yield();
            HostNames::Slot& s = names->slots[std::size_t(i)];
            s.channel = midiChannelOf(i);
            s.midiProgram = currentMidiProgram(i);
            for (int key = 0; key < 128; ++key) {
                text.clear();
                if (!midiKeyName(i, uint8_t(key), text)) continue;
                // Both tables are sized at the first named key, so a slot without key names has
                // them empty and readers must check before indexing. The named flag tells an empty
                // name from no name.
                if (s.keys.empty()) s.keys.resize(128), s.named.resize(128);
                s.keys[std::size_t(key)] = text;
                s.named[std::size_t(key)] = true;
            }
        }
    }
    return names;
}

void AudioPlugin::setHostNames(std::shared_ptr<const HostNames> names) {
    // The old names go outside the guard.
    std::lock_guard<std::mutex> g(namesMutex_);
    std::swap(names_, names);
}

// Asks the plug-in's live hooks, unlike HostNames::slotOfChannel, which searches a snapshot. The
// first match wins, and -1 means no slot plays on the channel.
int AudioPlugin::midiSlotOfChannel(uint8_t channel) {
    const int slots = numMidiSlots();
    for (int i = 0; i < slots; ++i)
        if (midiChannelOf(i) == channel) return i;
    return -1;
}

// ---- Editor ----------------------------------------------------------------

void AudioPlugin::setEditor(PluginEditor* editor) {
    // Takes ownership: the previous editor is destroyed, and passing null only removes it.
    editor_.reset(editor);
}

}  // namespace MvPlug
