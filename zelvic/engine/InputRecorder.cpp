/*
 * Records the plug-in's input into a list of equal blocks and later joins them into a wave. While
 * any switch is on, the object is registered as a sample listener, and processBlock() measures
 * levels, works out the gate and appends while it is open. The audio side does not allocate: it
 * takes the one spare block that prepareBlocks() left, so that method has to be called again and
 * again during a recording. Blocks, spare and fill count change under the plug-in's lock;
 * switches, gate and status are atomics.
 */
#include "zelvic/engine/InputRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "mvplug/wave/Wave.h"

namespace ZV {

namespace {
using Lock = MvPlug::AudioPlugin::Lock;
constexpr auto relaxed = std::memory_order_relaxed;
}  // namespace

Sampler::Sampler(Zelvic& plugin) : plugin_(&plugin) {}

Sampler::~Sampler() {
    // Otherwise the plug-in would keep a pointer to a destroyed listener.
    if (isArmed()) plugin_->removeSampleListener(this);
}

bool Sampler::anyFlag() const {
    return listen() || thresholdTrigger() || transportTrigger() || record() || controllerTrigger() ||
           keyTrigger();
}

bool Sampler::isArmed() const {
    return anyFlag();
}

std::uint32_t Sampler::hostRate() const {
    const double rate = plugin_->transport().sampleRate;
    // The limits come before the cast, because converting a double outside the integer's range is
    // undefined. NaN fails the first compare and gives 0 too.
    return rate >= 1.0 && rate < 4294967296.0 ? std::uint32_t(rate) : 0;
}

void Sampler::setFlag(std::atomic<bool>& flag, bool on) {
    // A block is made ready before the recorder can need one.
    if (on) prepareBlocks();
    Lock lock(*plugin_);
    if (flag.load(relaxed) == on) return;
    const bool wasArmed = anyFlag();
    // Thrown before the switch is stored, so a failure leaves everything as it was.
    if (hostRate() == 0) throw std::runtime_error("Invalid host sample rate: 0");
    flag.store(on, relaxed);
    const bool armed = anyFlag();
    // Only the first switch on and the last one off touch the listener list. Turning on listen and
    // then record registers once.
    if (!wasArmed && armed) {
        plugin_->addSampleListener(this);
    } else if (wasArmed && !armed) {
        plugin_->removeSampleListener(this);
        // Once unregistered, no further block would close the gate, and takeRecording() refuses
        // while it is open.
        gate_.store(false, relaxed);
        clearMetersLocked();
    }
}

void Sampler::setListen(bool on) {
    setFlag(listen_, on);
}
void Sampler::setThresholdTrigger(bool on) {
    setFlag(thresholdTrigger_, on);
}
void Sampler::setTransportTrigger(bool on) {
    setFlag(transportTrigger_, on);
}
void Sampler::setRecord(bool on) {
    setFlag(record_, on);
}
void Sampler::setControllerTrigger(bool on) {
    setFlag(controllerTrigger_, on);
}
void Sampler::setKeyTrigger(bool on) {
    setFlag(keyTrigger_, on);
}

// The caller holds the plug-in's lock.
void Sampler::clearMetersLocked() {
    for (LevelMeter& m : meters) {
        m.sum = 0;
        m.frames = 0;
        m.level.store(0, relaxed);
    }
}

void Sampler::clearMeters() {
    Lock lock(*plugin_);
    clearMetersLocked();
}

// Looks under the lock at what is needed, allocates without it, then locks again to put the new
// storage in place.
void Sampler::prepareBlocks() {
    bool needBlock;
    std::size_t needCapacity = 0;
    {
        Lock lock(*plugin_);
        needBlock = !spare_ && blocks_.size() < MaxBlocks;
        // Room grows from 0 to 8, then 16 and so on, ahead of need, so that append() can add a
        // block without reallocating.
        if (blocks_.size() == blocks_.capacity())
            needCapacity = std::max<std::size_t>(8, 2 * blocks_.capacity());
    }
    // Megabytes are not allocated, nor freed, under the mutex the audio thread waits for.
    Block fresh(needBlock ? new float[std::size_t(MaxChannels) * BlockFrames] : nullptr);
    std::vector<Block> grown;
    grown.reserve(needCapacity);
    // Declared after fresh and grown, so it is released before they are destroyed and leftover
    // memory is freed outside the lock.
    Lock lock(*plugin_);
    // Asked again, because the state may have changed while the lock was open.
    if (!spare_ && blocks_.size() < MaxBlocks) spare_ = std::move(fresh);
    if (blocks_.size() == blocks_.capacity() && grown.capacity() > blocks_.size()) {
        for (Block& b : blocks_) grown.push_back(std::move(b));
        blocks_.swap(grown);
    }
}

// A controller or key trigger replaces the answer so far instead of adding to it, and the key has
// the last word. With record on and the controller at 63 the gate is shut; at 64 it opens.
bool Sampler::gateFor(Zelvic& plugin) {
    bool open = record() || (transportTrigger() && plugin.transport().playing);
    const Settings& s = plugin.settings();
    const std::uint8_t channel = s.samplerMidiChannel;
    // Stored values outside their ranges leave their trigger without effect.
    if (controllerTrigger() && s.samplerMidiCC < 128 && channel <= Channel::Omni)
        open = plugin.channel(channel).controllerRaw(s.samplerMidiCC) >= 64;
    if (keyTrigger() && s.samplerMidiKey >= 0 && channel <= Channel::Omni)
        open = plugin.channel(channel).isKeyDown(std::uint8_t(s.samplerMidiKey));
    return open;
}

void Sampler::processBlock(Zelvic& plugin, float** inputs, float** /*outputs*/, int frameCount) {
    if (!inputs || !inputs[0] || !inputs[1] || frameCount < 0) return;
    const auto frames = std::uint32_t(frameCount);
    // A first estimate, used only to decide on metering; gateFor() gives the real answer below.
    bool open = record() || (transportTrigger() && plugin.transport().playing);
    const bool metering = listen() || thresholdTrigger();
    const std::uint32_t n = std::clamp<std::uint32_t>(channels.load(relaxed), 1, MaxChannels);
    if (metering || open)
        for (std::uint32_t c = 0; c < n; ++c)
            meters[c].accumulate(plugin.transport().sampleRate, inputs[c], frameCount);
    if (thresholdTrigger()) {
        const float limit = threshold.load(relaxed);
        for (std::uint32_t c = 0; c < n; ++c) {
            const LevelMeter& m = meters[c];
            // The root mean square of what the meter has gathered, or 0 before its first frame.
            const float level = m.frames ? std::sqrt(m.sum / float(m.frames)) : 0.0f;
            // A level equal to the limit fires too, so a limit of 0 fires even on silence.
            if (!(limit > level)) {
                // Fires once: the level trigger gives way to the record switch.
                record_.store(true, relaxed);
                thresholdTrigger_.store(false, relaxed);
                break;
            }
        }
    }
    // Asked after the level check, so the block that crosses the limit can itself be recorded from
    // its first frame.
    open = gateFor(plugin);
    gate_.store(open, relaxed);
    if (!open) {
        // The meters fall back to zero unless a switch still needs them.
        if (!metering) clearMetersLocked();
        return;
    }
    append(inputs, frames, n);
}

void Sampler::append(float** inputs, std::uint32_t frames, std::uint32_t channelCount) {
    // Splits the input at block borders: with room for 100 frames and 256 arriving, 100 go into
    // the old block and 156 into the next.
    for (std::uint32_t pos = 0; pos < frames;) {
        if (blocks_.empty() || blockFill_ == BlockFrames) {
            // No block ready (the editor did not prepare one in time): the
            // gate closes here and the recording keeps what it has.
            if (!spare_ || blocks_.size() == blocks_.capacity()) {
                ranOut_.store(true, relaxed);
                gate_.store(false, relaxed);
                return;
            }
            if (blocks_.empty()) {
                // The first block fixes the channel count for the whole recording, so a later
                // change of the setting cannot mix layouts.
                recordedChannels_ = channelCount;
                ranOut_.store(false, relaxed);
            }
            blocks_.push_back(std::move(spare_));
            blockFill_ = 0;
            holding_.store(true, std::memory_order_release);
        }
        const std::uint32_t k = std::min(frames - pos, BlockFrames - blockFill_);
        float* block = blocks_.back().get();
        // Channels lie one after another in a block, each BlockFrames long, whether filled or not.
        for (std::uint32_t c = 0; c < recordedChannels_; ++c)
            std::memcpy(block + std::size_t(c) * BlockFrames + blockFill_, inputs[c] + pos,
                        k * sizeof(float));
        blockFill_ += k;
        pos += k;
    }
}

// Gives null while the gate is open or when nothing was recorded; otherwise the caller takes over
// a new wave.
MvPlug::Wave* Sampler::takeRecording() {
    std::vector<Block> taken;
    std::uint32_t fill, channelCount;
    {
        Lock lock(*plugin_);
        if (gate() || blocks_.empty()) return nullptr;
        // The swap takes the list's room along with its blocks, so append() cannot start again
        // until prepareBlocks() has run.
        taken.swap(blocks_);
        holding_.store(false, std::memory_order_release);
        fill = blockFill_;
        channelCount = recordedChannels_;
        blockFill_ = 0;
        recordedChannels_ = 0;
    }
    // The next recording needs a block whatever becomes of this one.
    prepareBlocks();
    const std::uint32_t rate = hostRate();
    if (rate == 0) throw std::runtime_error("Invalid host sample rate: 0");
    // All blocks but the last are full: three blocks with a fill of 500 make 2 * BlockFrames + 500
    // frames.
    const auto frames = std::uint32_t((taken.size() - 1) * BlockFrames + fill);
    MvPlug::SampleBuffer buffer(frames, std::uint8_t(channelCount));
    for (std::uint32_t c = 0; c < channelCount; ++c)
        for (std::size_t b = 0; b < taken.size(); ++b) {
            // Stops at the fill in the last block, since the rest of it was never written.
            const std::uint32_t count = b + 1 < taken.size() ? BlockFrames : fill;
            buffer.copyToChannel(std::uint8_t(c), taken[b].get() + std::size_t(c) * BlockFrames,
                                 std::uint32_t(b * BlockFrames), count);
        }
    // The samples are in the buffer now, so the blocks are freed before the wave is made.
    taken.clear();
    // Any format other than the two PCM ones leaves the wave marked as 32-bit float.
    std::uint8_t bits = 32, kind = MvPlug::Wave::Float;
    const std::int32_t format = plugin_->settings().sampleFormat;
    if (format == Settings::Pcm16) bits = 16, kind = MvPlug::Wave::SignedInt;
    if (format == Settings::Pcm24) bits = 24, kind = MvPlug::Wave::SignedInt;
    auto* wave = new MvPlug::Wave(std::move(buffer), rate, bits, kind, MvPlug::Wave::TagWave, 255, 0, 0.0f,
                                  MvLib::SharedRef<MvLib::RefCounted>(), -1);
    return wave;
}

}  // namespace ZV
