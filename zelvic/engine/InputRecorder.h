#pragma once
// The audio-input recorder: a sample listener that meters the host's input
// and, while its gate is open, appends the input to large fixed blocks,
// which the editor later takes out as one new wave.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "zelvic/engine/Zelvic.h"

namespace MvPlug {
class Wave;
}

namespace ZV {

class Sampler : public SampleListener {
  public:
    static constexpr std::uint32_t BlockFrames = 524288;  // 2 MB per channel
    static constexpr std::uint32_t MaxChannels = 2;
    // A wave holds at most 2^32 - 1 frames.
    static constexpr std::size_t MaxBlocks = 8191;

    explicit Sampler(Zelvic& plugin);
    ~Sampler() override;
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // Each changes its flag under the plug-in's mutex and registers or
    // removes the recorder as the first flag comes or the last one goes.
    // std::runtime_error "Invalid host sample rate: 0" leaves the flag as it was.
    void setListen(bool on);
    void setThresholdTrigger(bool on);
    void setTransportTrigger(bool on);
    void setRecord(bool on);
    void setControllerTrigger(bool on);
    void setKeyTrigger(bool on);

    bool listen() const { return listen_.load(std::memory_order_relaxed); }
    bool thresholdTrigger() const { return thresholdTrigger_.load(std::memory_order_relaxed); }
    bool transportTrigger() const { return transportTrigger_.load(std::memory_order_relaxed); }
    bool record() const { return record_.load(std::memory_order_relaxed); }
    bool controllerTrigger() const { return controllerTrigger_.load(std::memory_order_relaxed); }
    bool keyTrigger() const { return keyTrigger_.load(std::memory_order_relaxed); }
    bool isArmed() const;
    bool gate() const { return gate_.load(std::memory_order_relaxed); }

    void clearMeters();

    // The audio thread never allocates: it takes the spare block made here.
    // Arming and taking a recording call this; the editor calls it from its
    // timer while recording, so that a new block is ready before one fills.
    void prepareBlocks();
    // True when the current or last recording lost input because no block
    // was ready; cleared when the next recording starts.
    bool ranOutOfBlocks() const { return ranOut_.load(std::memory_order_relaxed); }
    // True from the first recorded block until takeRecording moves them out;
    // safe to read on any thread.
    bool hasRecording() const { return holding_.load(std::memory_order_acquire); }

    // Audio thread, plug-in mutex held. Writes nothing to the outputs.
    void processBlock(Zelvic& plugin, float** inputs, float** outputs, int frames) override;

    // The finished recording as a new wave owned by the caller, or null while
    // the gate is open or nothing was recorded. std::runtime_error "Invalid
    // host sample rate: 0" loses the recording.
    MvPlug::Wave* takeRecording();

    // Set by the editor; read once per block. 1 records the first input only.
    std::atomic<std::uint32_t> channels{2};
    // RMS of the input (linear) at which the level trigger fires.
    std::atomic<float> threshold{1.0f};
    std::array<LevelMeter, 2> meters;

  private:
    using Block = std::unique_ptr<float[]>;

    void setFlag(std::atomic<bool>& flag, bool on);
    bool anyFlag() const;
    void clearMetersLocked();
    std::uint32_t hostRate() const;
    // Opens the gate per the armed triggers for this block.
    bool gateFor(Zelvic& plugin);
    void append(float** inputs, std::uint32_t frames, std::uint32_t channelCount);

    Zelvic* plugin_;
    std::vector<Block> blocks_;
    Block spare_;
    std::uint32_t blockFill_ = 0;
    std::uint32_t recordedChannels_ = 0;
    std::atomic<bool> gate_{false};
    std::atomic<bool> ranOut_{false};
    std::atomic<bool> holding_{false};
    std::atomic<bool> listen_{false};
    std::atomic<bool> thresholdTrigger_{false};
    std::atomic<bool> transportTrigger_{false};
    std::atomic<bool> record_{false};
    std::atomic<bool> controllerTrigger_{false};
    std::atomic<bool> keyTrigger_{false};
};

}  // namespace ZV
