#include "mvplug/analysis/PitchAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace MvPlug::Pitch {

void differenceFunction(const float* x, std::uint32_t n, float* d) {
    if (n == 0) return;
    d[0] = 0.0f;
    for (std::uint32_t tau = 1; tau < n; ++tau) {
        const float* y = x + tau;
        float sum = 0.0f;
        for (std::uint32_t j = 0; j < n; ++j) {
            const float diff = x[j] - y[j];
            sum += diff * diff;
        }
        d[tau] = sum;
    }
}

void normalizedDifference(float* d, std::uint32_t n) {
    float running = 0.0f;
    for (std::uint32_t tau = 1; tau < n; ++tau) {
        running += d[tau];
        d[tau] = (static_cast<float>(tau) / running) * d[tau];
    }
}

float parabolicMinimum(const float* d, std::uint32_t n, std::uint32_t k) {
    if (k <= 1 || k >= n - 1) return static_cast<float>(k);
    const float y0 = d[k - 1], y1 = d[k], y2 = d[k + 1];
    const float curve = y0 - 2.0f * y1 + y2;
    // Walk along the parabola through lags k-1, k, k+1 until it stops falling.
    float best = 100000.0f;
    for (float t = 0.0f; t < 2.0f; t += 0.005f) {
        const float v = y0 + (t / 2.0f) * (t * curve - 3.0f * y0 + 4.0f * y1 - y2);
        if (v >= best) return static_cast<float>(k) + (t - 0.005f) - 0.5f;
        best = v;
    }
    return static_cast<float>(k);
}

namespace {

// Note of one channel over the window, on the scale where 57 is 440 Hz.
float channelNote(const SampleView& view, unsigned channel, std::uint64_t base, std::uint32_t n,
                  std::uint32_t period, std::vector<float>& x, std::vector<float>& d) {
    // Unwrap the reads x[(j + tau) mod period] once, so the inner loop is plain.
    for (std::uint32_t i = 0; i + 1 < 2 * n; ++i) x[i] = view.at(channel, base + i % period);
    differenceFunction(x.data(), n, d.data());
    normalizedDifference(d.data(), n);
    // Smallest value over lags 1..n-1; NaN (a silent window) never wins, so k stays 0.
    std::uint32_t k = 0;
    for (std::uint32_t tau = 2; tau < n; ++tau)
        if (d[tau] < d[k + 1]) k = tau - 1;
    const float r = parabolicMinimum(d.data(), n, k);
    const float f = static_cast<float>(view.sampleRate) / (0.5f * r);
    return 57.0f + 12.0f * std::log(f * 0.0022727272f) / std::log(2.0f);
}

}  // namespace

Estimate detectPitch(const SampleView& view, const FrameRange* firstLoop) {
    const std::uint32_t s = view.start;
    const std::uint32_t len = view.end > s ? view.end - s : 0;
    const std::uint32_t w = view.sampleRate / 20;
    std::uint64_t base = s;
    std::uint32_t n = 0, period = view.frames;
    if (len >= 2 * static_cast<std::uint64_t>(w)) {
        n = w;
        base = s + (len - 2 * w) / 2;
    } else if (len >= w) {
        n = w;
        base = s + (len - w) / 2;
        period = w;
    } else if (firstLoop) {
        base = firstLoop->start;
        n = period = firstLoop->end > firstLoop->start ? firstLoop->end - firstLoop->start : 0;
    } else {
        n = len;
    }
    if (n < 2 || period == 0) return {};

    const unsigned used = std::min(view.channels, 2u);
    float note = 0.0f;
    if (used > 0) {
        std::vector<float> x(2 * static_cast<std::size_t>(n) - 1), d(n);
        float notes[2] = {};
        for (unsigned c = 0; c < used; ++c) notes[c] = channelNote(view, c, base, n, period, x, d);
        note = used == 1 ? notes[0] : (notes[0] + notes[1]) * 0.5f;
    }
    // Infinite or undefined notes come from silent or degenerate windows.
    if (!std::isfinite(note) || std::fabs(note) > 1e6f) return {};
    const auto key = static_cast<std::int8_t>(static_cast<int>(std::trunc(note + 0.5f)));
    if (static_cast<std::uint8_t>(key) == 0) return {};
    Estimate e;
    e.rootKey = static_cast<std::uint8_t>(key);
    e.cents = static_cast<std::int32_t>(std::trunc((note - static_cast<float>(key)) * 100.0f));
    return e;
}

std::uint32_t findZeroCrossing(const SampleView& view, std::uint32_t frame, int step,
                               std::uint32_t stepLimit) {
    const bool backward = step == -1;
    const std::uint32_t boundary = backward ? 0 : view.frames;
    std::uint32_t p = std::min(frame, view.frames);
    const unsigned n = std::min(view.channels, 2u);
    const auto tol =
        static_cast<std::uint32_t>(static_cast<float>(16.0 * view.sampleRate) * (1.0f / 44100.0f));
    constexpr std::uint32_t None = std::numeric_limits<std::uint32_t>::max();

    struct Tracker {
        std::uint32_t last = None;
        float previous = 0.0f;
        float current = 0.0f;
    } track[2];
    for (unsigned c = 0; c < n; ++c) track[c].current = view.at(c, p);

    for (std::uint32_t used = 0; p != boundary && used < stepLimit; ++used) {
        p = backward ? p - 1 : p + 1;
        unsigned crossed = 0;
        for (unsigned c = 0; c < n; ++c) {
            Tracker& t = track[c];
            t.previous = t.current;
            t.current = view.at(c, p);
            if ((t.previous < 0.0f) != (t.current < 0.0f)) {
                t.last = p;
                ++crossed;
            }
        }
        if (crossed == n) return p;
        if (crossed > 0) {
            // Channels crossing close together count as one crossing.
            unsigned agree = crossed;
            for (unsigned c = 1; c < n; ++c) {
                const std::uint32_t a = track[c].last, b = track[c - 1].last;
                if (a != None && b != None && (a > b ? a - b : b - a) <= tol) ++agree;
            }
            if (agree >= n) return p;
        }
    }
    return boundary;
}

std::uint32_t findQuietPoint(const SampleView& view, std::uint32_t frame, int step, std::uint32_t stepLimit) {
    const bool backward = step == -1;
    const std::uint32_t boundary = backward ? 0 : view.frames;
    std::uint32_t p = std::min(frame, view.frames);
    for (std::uint32_t used = 0; p != boundary && used < stepLimit; ++used) {
        p = backward ? p - 1 : p + 1;
        float sum = 0.0f;
        for (unsigned c = 0; c < view.channels; ++c) sum += std::fabs(view.at(c, p));
        if (sum / static_cast<float>(view.channels) < 0.005f) return p;
    }
    return boundary;
}

}  // namespace MvPlug::Pitch
