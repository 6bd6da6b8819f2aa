/*
 * Lets a Wave analyse itself: sampleView describes the buffer and the marked region, and the other
 * members hand that view to the Pitch and Onsets functions, except induceTempo, which needs only
 * the sample rate and the onsets.
 */
#include <algorithm>

#include "mvplug/wave/Wave.h"

namespace MvPlug {

SampleView Wave::sampleView() const {
    SampleView v;
    v.first = samples.sampleAt(0, 0);
    v.stride = std::size_t(samples.frames) + SampleBuffer::GuardFrames;
    v.frames = samples.frames;
    v.channels = samples.channels;
    v.sampleRate = sampleRate;
    // Cutting end first and start to that result keeps start <= end <= frames whatever the markers
    // hold: markers 1200 and 1500 over 1000 frames give an empty region at 1000.
    v.end = std::min(end, samples.frames);
    v.start = std::min(start, v.end);
    return v;
}

std::uint8_t Wave::detectPitch(std::int32_t& cents) const {
    FrameRange loop;
    // Only the first loop counts, whatever its mode; the copy outlives the call that takes its
    // address.
    if (!loops.empty()) loop = {loops.front().start, loops.front().end};
    const Pitch::Estimate e = Pitch::detectPitch(sampleView(), loops.empty() ? nullptr : &loop);
    cents = e.cents;
    return e.rootKey;
}

std::uint32_t Wave::findZeroCrossing(std::uint32_t frame, int step, std::uint32_t stepLimit) const {
    return Pitch::findZeroCrossing(sampleView(), frame, step, stepLimit);
}

std::uint32_t Wave::findQuietPoint(std::uint32_t frame, int step, std::uint32_t stepLimit) const {
    return Pitch::findQuietPoint(sampleView(), frame, step, stepLimit);
}

std::vector<Wave::Onset> Wave::detectOnsets(std::uint32_t minDistance, std::uint32_t frequencyLimit,
                                            float multiplier) const {
    return Onsets::detectOnsets(sampleView(), minDistance, frequencyLimit, multiplier);
}

std::vector<float> Wave::induceTempo(const std::vector<Onset>& onsets) const {
    return Onsets::induceTempo(sampleRate, onsets);
}

std::vector<float> Wave::estimateTempo(std::uint32_t frequencyLimit, float multiplier) const {
    return Onsets::estimateTempo(sampleView(), frequencyLimit, multiplier);
}

}  // namespace MvPlug
