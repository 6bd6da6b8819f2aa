#pragma once
// The user's settings as the plug-in object uses them. Fields the audio
// thread reads are atomics that the block loop snapshots once per block.
#include <array>
#include <atomic>
#include <cstdint>

#include "zelvic/model/Bank.h"
#include "zelvic/model/OutputBus.h"

namespace ZV {

struct Settings {
    std::array<float, Bank::AutomationCount> automationOffsets{};
    std::array<ExternalController, Bank::ExternalControllerCount> externalControllers{};
    OutputBusTable outputs;
    bool autoCreateSoundItems = true;
    bool useMIDINoteNames = true;
    std::atomic<std::int8_t> renderInterpolation{0};
    std::atomic<std::int8_t> interpolation{0};
    std::atomic<std::uint8_t> velocityCurve{0};
    // 0 never, 1 from host projects only, 2 from projects and files.
    int loadOutputs = 1;
    // The version that last reported that the REX library could not be used.
    std::int32_t rexDLLFailed = 0;
};

}  // namespace ZV
