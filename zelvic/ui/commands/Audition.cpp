// The editor's audition: one voice outside every program, rendered by the
// audio thread after the engine's own voices.
#include <chrono>
#include <thread>

#include "zelvic/ui/core/Editor.h"

namespace ZV::Ui {

namespace {
using Lock = MvPlug::AudioPlugin::Lock;
constexpr auto releaseWait = std::chrono::seconds(2);
}  // namespace

void Editor::PlayVoice::processBlock(Zelvic& plugin, float**, float**, int frames) {
    if (!isActive()) return;
    render(plugin, 0, frames);
    plugin.displayRecords().writeVoice(DisplayRecords::AuditionRecord, *this);
    // A flag, not a condition variable: the audio thread takes no lock but the engine's.
    if (!isActive()) ended.store(true, std::memory_order_release);
}

void Editor::playWave(MvPlug::Wave* wave, unsigned start, int loop) {
    bool waiting = false;
    {
        Lock lock(*sampler);
        if (playVoice.isActive()) {
            playVoice.ended.store(false, std::memory_order_relaxed);
            playVoice.release(*sampler);
            waiting = playVoice.isActive();
        }
    }
    if (waiting) {
        // The mutex stays free meanwhile, so the audio thread renders the release.
        const auto deadline = std::chrono::steady_clock::now() + releaseWait;
        while (!playVoice.ended.load(std::memory_order_acquire) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The placeholder has nothing to play: it only stops.
    if (!wave || wave == &MvPlug::Wave::none()) return;

    // Registered before the lock: the list may grow, and a listener whose
    // voice is silent renders nothing.
    sampler->addSampleListener(&playVoice);
    Lock lock(*sampler);
    // One that did not end in time is cut off rather than copied to a pool voice.
    if (playVoice.isActive()) playVoice.stop();
    Split& split = auditionSplit();
    split.setWave(*wave);
    split.sustainLoop = loop;
    // The split adds the wave's fine tuning: the group takes it away again.
    previewGroup.fine = std::int8_t(wave->fineTune == -128 ? 127 : -wave->fineTune);
    previewGroup.output = std::uint8_t(firstFlaggedOutput(sampler->outputs));
    previewGroup.interpolation = 1;
    const std::uint8_t key = wave->rootKey > 127 ? 60 : wave->rootKey;
    playVoice.start(*sampler, previewChannel, previewSlot, previewGroup, key, 127, 0, std::uint32_t(-1),
                    false);
    if (start != 0) playVoice.position = double(start);
    playVoice.ended.store(!playVoice.isActive(), std::memory_order_relaxed);
}

void Editor::stopAudition() {
    Lock lock(*sampler);
    if (playVoice.isActive()) playVoice.stop();
    playVoice.ended.store(true, std::memory_order_relaxed);
}

void Editor::releaseAuditionWave() {
    MvLib::SharedRef<MvPlug::Wave> last;
    {
        Lock lock(*sampler);
        Split& split = auditionSplit();
        if (playVoice.isActive() || &split.wave() == &MvPlug::Wave::none()) return;
        sampler->removeSampleListener(&playVoice);
        last.reset(&split.wave());
        split.setWave(MvPlug::Wave::none());
    }
    // When the bank let go of the wave meanwhile, it is freed here, outside the lock.
}

}  // namespace ZV::Ui
