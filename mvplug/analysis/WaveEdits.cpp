/*
 * Edits a wave in place: slicing it into loops, cropping or cutting the marked region, and
 * changing levels or channels. The slicing functions set aside the loops that are not automatic
 * slices, build a new list around them, let setSliceNames name and chain the slices, and only then
 * replace the wave's loops. Crop and cut also move the loops and reset the markers, since all of
 * these are frame indices into the buffer being replaced. An edit that goes through sets a flag
 * and calls dropPeaks last, once the samples have changed.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "mvplug/wave/Wave.h"

namespace MvPlug {

namespace {

bool byStart(const Loop& a, const Loop& b) {
    return a.start < b.start;
}

// The loops that slicing keeps (everything but automatic slices), by start.
LoopList keptLoops(const LoopList& loops) {
    LoopList kept;
    for (const Loop& l : loops)
        if (l.mode != Loop::Slice) kept.push_back(l);
    // Loops with equal starts stay in list order. placeSlice relies on this sorting when it walks
    // from the back to meet the latest start first.
    std::stable_sort(kept.begin(), kept.end(), byStart);
    return kept;
}

// Where a planned slice at the centre of lo..hi lands: the end of the last
// pinned slice overlapping the window when that end lies inside it, nowhere
// when a pinned slice overlaps otherwise, else the centre itself.
bool placeSlice(const LoopList& kept, std::uint32_t lo, std::uint32_t hi, std::uint32_t& at) {
    // With a window of 90..110, a pinned slice 80..100 moves the new slice to 100, while one at
    // 95..120 suppresses it because its end lies outside. The first overlap met decides; earlier
    // pinned slices are not looked at.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (it->mode != Loop::PinnedSlice || !(it->start < hi && it->end > lo)) continue;
        if (lo < it->end && it->end < hi) {
            at = it->end;
            return true;
        }
        return false;
    }
    return true;
}

Loop sliceAt(std::uint32_t x) {
    // The one-frame length is a placeholder; setSliceNames later stretches the slice to the start
    // of the next one.
    return Loop(x, x + 1, Loop::Slice);
}

void mergeKept(LoopList& list, const LoopList& kept) {
    // Kept loops are appended, so a new slice sorts ahead of a kept loop with the same start. With
    // nothing kept, the list is already in the order it was built.
    list.insert(list.end(), kept.begin(), kept.end());
    if (!kept.empty()) std::stable_sort(list.begin(), list.end(), byStart);
}

}  // namespace

void Wave::deleteSlices() {
    loops.erase(
        std::remove_if(loops.begin(), loops.end(), [](const Loop& l) { return l.mode == Loop::Slice; }),
        loops.end());
}

void Wave::sliceEvenly(std::uint32_t count) {
    const LoopList kept = keptLoops(loops);
    LoopList list;
    // A region of 0..1000 in 3 parts gives a step of 333.33, half 166 and positions 0, 333 and
    // 666. A count of 0 only removes the automatic slices, and an empty or inverted region gives a
    // step of 0.
    const double step = count ? double(end > start ? end - start : 0) / count : 0.0;
    const auto half = static_cast<std::uint32_t>(step * 0.5);
    std::uint32_t pos = start;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t lo = pos < half ? 0 : pos - half;
        std::uint32_t at = pos;
        if (placeSlice(kept, lo, pos + half, at)) list.push_back(sliceAt(at));
        pos = static_cast<std::uint32_t>(pos + step + 0.5);
    }
    mergeKept(list, kept);
    // A snap range of 0 leaves the slices exactly where they were placed.
    setSliceNames(list, 0);
    loops = std::move(list);
}

void Wave::sliceByOnsets(float multiplier, std::uint32_t frequencyLimit) {
    const LoopList kept = keptLoops(loops);
    const std::uint32_t window = sampleRate / 10;
    const std::vector<Onset> onsets = detectOnsets(window, frequencyLimit, multiplier);
    LoopList list;
    bool havePrevious = false;
    std::uint32_t previous = 0;
    for (const Onset& o : onsets) {
        const std::uint32_t p = o.position;
        const std::uint32_t lo = p < window ? 0 : p - window;
        // Skips an onset no more than a tenth of a second after the previous one considered. That
        // one counts even when a pinned slice kept it from becoming a slice.
        if (havePrevious && previous >= lo) continue;
        std::uint32_t at = p;
        if (placeSlice(kept, lo, p + window, at)) list.push_back(sliceAt(at));
        havePrevious = true;
        previous = p;
    }
    // A tempo that came from the file is left alone. This runs before the early return below, so
    // the tempo can change even when the loops do not.
    if (!(flags & TempoFromFile)) {
        const std::vector<float> candidates = induceTempo(onsets);
        if (!candidates.empty()) tempo = candidates.front();
    }
    mergeKept(list, kept);
    // With no new slice and no kept loop, the wave keeps its old automatic slices instead of
    // losing them all.
    if (list.empty()) return;
    // At 44100 Hz the window is 4410 frames and the snap range 441; at 8000 Hz the tenth would be
    // 80, so the floor of 128 applies.
    setSliceNames(list, std::max<std::uint32_t>(window / 10, 128));
    loops = std::move(list);
}

void Wave::setSliceNames(LoopList& list, std::uint32_t snapRange) const {
    LoopList pinned;
    for (const Loop& l : list)
        if (l.mode == Loop::PinnedSlice) pinned.push_back(l);
    const auto pinnedName = [&](const char(&name)[10]) {
        for (const Loop& p : pinned)
            if (std::strncmp(p.name, name, sizeof name) == 0) return true;
        return false;
    };
    unsigned n = 1;
    for (Loop& l : list) {
        if (l.mode != Loop::Slice) continue;
        // Numbers already used by a pinned slice are passed over: with Slc2 pinned, the automatic
        // slices become Slc1, Slc3, Slc4 and so on.
        do formatLoopName(l.name, "Slc%u", n++);
        while (pinnedName(l.name));
    }

    // Walking backward means the following slice has already been snapped when its start becomes
    // this one's end. The last slice runs to the wave's end marker.
    std::uint32_t next = end;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->mode == Loop::Slice) {
            if (snapRange > 0) {
                const std::uint32_t s = it->start;
                // a is the nearer of the two candidates after s, b the nearer before it. Each
                // search answers with its boundary when it finds nothing, so the distances are
                // checked against snapRange again below.
                const std::uint32_t a =
                    std::min(findQuietPoint(s, 1, snapRange), findZeroCrossing(s, 1, snapRange));
                const std::uint32_t b =
                    std::max(findQuietPoint(s, -1, snapRange), findZeroCrossing(s, -1, snapRange));
                // Answers lie on either side of s unless s was past the frames.
                const std::uint32_t ahead = a >= s ? a - s : 0, behind = s >= b ? s - b : 0;
                // The shorter move wins and a tie goes backward: with s = 1000, a = 1030 and b =
                // 990 the slice starts at 990.
                if (ahead < behind && ahead < snapRange)
                    it->start = a;
                else if (behind < snapRange)
                    it->start = b;
            }
            it->end = next;
        }
        // A pinned slice keeps its own end but still stops the slice before it; loops of other
        // modes have no part in the chain.
        if (it->mode == Loop::Slice || it->mode == Loop::PinnedSlice) next = it->start;
    }
}

void Wave::detectTempo(std::uint32_t frequencyLimit, float multiplier) {
    const std::vector<float> candidates = estimateTempo(frequencyLimit, multiplier);
    // The first candidate is taken whatever TempoFromFile says, and without candidates the old
    // tempo stays.
    if (!candidates.empty()) tempo = candidates.front();
}

void Wave::crop(bool dropWholeLoops) {
    const std::uint32_t frameCount = samples.frames;
    if (end > frameCount || start > end) return;  // markers outside the wave: nothing sound to keep
    const std::uint32_t n = end - start;
    if (n == frameCount) return;
    SampleBuffer kept(n, samples.channels);
    for (std::uint8_t c = 0; c < samples.channels; ++c) kept.copyToChannel(c, samples.sampleAt(c, start));
    // The trims add up over repeated crops, so they count frames removed since they were last set,
    // not just by this call.
    trimHead += start;
    trimTail += frameCount - end;
    samples = std::move(kept);
    for (Loop& l : loops) {
        // Loops are clamped to the region while start and end still hold the old markers, then
        // shifted. For a region of 100..500, a loop 50..300 becomes 0..200, and a loop 20..60
        // collapses to 0..0, which dropWholeLoops removes.
        l.start = l.start >= end ? end : std::max(l.start, start);
        l.end = l.end >= end ? end : std::max(l.start, l.end);
        l.start -= start;
        l.end -= start;
    }
    start = 0;
    end = n;
    if (dropWholeLoops)
        loops.erase(std::remove_if(loops.begin(), loops.end(),
                                   [n](const Loop& l) { return l.end == l.start || l.end - l.start == n; }),
                    loops.end());
    flags |= Cropped;
    dropPeaks();
}

void Wave::cutRegion() {
    const std::uint32_t frameCount = samples.frames;
    if (end > frameCount || start > end) return;
    const std::uint32_t len = end - start;
    SampleBuffer rest(frameCount - len, samples.channels);
    for (std::uint8_t c = 0; c < samples.channels; ++c) {
        // The frames before the region go to the front, and those from end onward follow directly
        // at index start.
        rest.copyToChannel(c, samples.sampleAt(c, 0), 0, start);
        rest.copyToChannel(c, samples.sampleAt(c, end), start, frameCount - end);
    }
    for (Loop& l : loops) {
        // Cutting 100..200 moves a loop 250..400 to 150..300, shortens 50..300 to 50..200 and ends
        // 50..150 at 100. A loop wholly before the region is untouched.
        if (l.start >= end) {
            l.start -= len;
            l.end -= len;
        } else if (l.start < start) {
            if (l.end >= end)
                l.end -= len;
            else if (l.end >= start)
                l.end = start;
        } else {
            l.start = start;
            l.end = l.end >= end ? l.end - len : frameCount - len;
        }
    }
    samples = std::move(rest);
    start = 0;
    end = frameCount - len;
    flags |= SamplesEdited;
    dropPeaks();
}

void Wave::reverse(std::uint32_t first, std::uint32_t last) {
    // last is exclusive and is held to the end marker and the buffer; the start marker is not
    // consulted. When nothing is left to reverse, the flag is still set.
    const std::uint32_t hi = std::min({last, end, samples.frames});
    if (first < hi) {
        for (std::uint8_t c = 0; c < samples.channels; ++c) {
            float* d = samples.sampleAt(c, 0);
            std::reverse(d + first, d + hi);
        }
    }
    flags |= SamplesEdited;
    dropPeaks();
}

float Wave::peakLevel(const float* s, std::uint32_t count) {
    // Reads the first sample before looking at count, so s must point at a readable sample even
    // when count is 0.
    float peak = std::fabs(s[0]);
    for (std::uint32_t i = 1; i < count; ++i) peak = std::max(peak, std::fabs(s[i]));
    return peak;
}

void Wave::normalize() {
    const SampleView v = sampleView();
    const std::uint32_t n = v.end - v.start;
    // The level comes from the first two channels, and one gain serves all channels so their
    // balance is kept. A peak of 0.25 gives a gain of 4; a silent region is not scaled, which
    // avoids dividing by zero.
    float peak = peakLevel(samples.sampleAt(0, v.start), n);
    if (samples.channels >= 2) peak = std::max(peak, peakLevel(samples.sampleAt(1, v.start), n));
    if (peak > 0.0f) {
        const double gain = 1.0 / peak;
        for (std::uint8_t c = 0; c < samples.channels; ++c) {
            float* d = samples.sampleAt(c, v.start);
            for (std::uint32_t i = 0; i < n; ++i) d[i] = static_cast<float>(d[i] * gain);
        }
    }
    // Normalized is claimed only when the region covers the whole wave; a partial one counts as an
    // ordinary edit.
    flags |= n == samples.frames ? Normalized : SamplesEdited;
    dropPeaks();
}

void Wave::removeDC() {
    const SampleView v = sampleView();
    // Feedback of a one-pole high-pass filter, close to 1 at usual rates. At 19000 Hz it is 0.99,
    // so a constant 0.5 comes out as 0.5, 0.495, 0.49005 and fades toward zero.
    const float r = 1.0f - 190.0f / static_cast<float>(sampleRate);
    for (std::uint8_t c = 0; c < samples.channels; ++c) {
        float* d = samples.sampleAt(c, 0);
        float xp = 0.0f, yp = 0.0f;
        for (std::uint32_t i = v.start; i < v.end; ++i) {
            // The input must be saved before d[i] is overwritten, because the next step needs the
            // unfiltered value.
            const float x = d[i];
            const float y = x - xp + r * yp;
            d[i] = y;
            xp = x;
            yp = y;
        }
    }
    flags |= SamplesEdited;
    dropPeaks();
}

void Wave::applyGain(float gain) {
    const SampleView v = sampleView();
    for (std::uint8_t c = 0; c < samples.channels; ++c) {
        float* d = samples.sampleAt(c, 0);
        for (std::uint32_t i = v.start; i < v.end; ++i) d[i] *= gain;
    }
    flags |= SamplesEdited;
    dropPeaks();
}

void Wave::toStereo() {
    if (samples.channels != 1) return;
    SampleBuffer two(samples.frames, 2);
    two.copyToChannel(0, samples.sampleAt(0, 0));
    two.copyToChannel(1, samples.sampleAt(0, 0));
    samples = std::move(two);
    flags |= SamplesEdited;
    dropPeaks();
}

void Wave::toMono() {
    if (samples.channels != 2) return;
    SampleBuffer one(samples.frames, 1);
    const float* l = samples.sampleAt(0, 0);
    // The pointers refer to the old buffer, so the mix must finish before samples is replaced.
    // Halving the sum keeps the result no louder than the louder channel.
    const float* r = samples.sampleAt(1, 0);
    float* d = one.sampleAt(0, 0);
    for (std::uint32_t i = 0; i < samples.frames; ++i) d[i] = (l[i] + r[i]) * 0.5f;
    samples = std::move(one);
    flags |= SamplesEdited;
    dropPeaks();
}

void Wave::swapChannels() {
    if (samples.channels != 2) return;
    std::swap_ranges(samples.sampleAt(0, 0), samples.channelEnd(0), samples.sampleAt(1, 0));
    flags |= SamplesEdited;
    dropPeaks();
}

// Checks the loop, then writes a crossfade of x frames into the samples. The throw comes before
// any write, so a rejected loop leaves the wave unchanged. x <= s keeps s - x from wrapping below
// zero.
void Wave::validateLoop(const Loop& loop, std::uint32_t x) {
    const std::uint32_t s = loop.start, e = loop.end;
    if (!(s < e && e <= samples.frames && x <= s))
        throw std::out_of_range("Bad loop bounds or crossfade size");
    // The loop's last x frames fade into the x frames before its start.
    const float step = 1.0f / static_cast<float>(x);
    for (std::uint8_t c = 0; c < samples.channels; ++c) {
        float* d = samples.sampleAt(c, 0);
        // For a loop 1000..5000 and x = 100, frames 4900..4999 drift toward 900..999. The jump
        // from the loop end to 1000 then continues what was just heard. With x = 0 the step is
        // never used.
        for (std::uint32_t i = 0; i < x; ++i) {
            const float t = static_cast<float>(i) * step;
            d[e - x + i] = (1.0f - t) * d[e - x + i] + t * d[s - x + i];
        }
    }
    // Past the loop end, fade from what follows the loop start back to the wave's own frames.
    const std::uint32_t regionEnd = std::min(end, samples.frames);
    // The second fade is at most half of x and two thirds of the frames left after the loop: with
    // x = 100 and 30 frames left, y is 20. The 64-bit product keeps the doubling from overflowing.
    const std::uint32_t y = e >= regionEnd ? 0 : std::min(x / 2, std::uint32_t(2ull * (regionEnd - e) / 3));
    const float stepY = 1.0f / static_cast<float>(y);
    for (std::uint8_t c = 0; c < samples.channels; ++c) {
        float* d = samples.sampleAt(c, 0);
        for (std::uint32_t i = 0; i < y; ++i) {
            // Starts at 0, so frame e becomes a copy of frame s and the wave's own frames gain
            // weight from there.
            const float t = static_cast<float>(i) * stepY;
            d[e + i] = t * d[e + i] + (1.0f - t) * d[s + i];
        }
    }
    flags |= SamplesEdited;
    dropPeaks();
}

}  // namespace MvPlug
