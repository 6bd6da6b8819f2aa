#include "mvplug/analysis/OnsetAnalysis.h"

#include <algorithm>
#include <cmath>

#include "mvplug/dsp/FFT.h"

namespace MvPlug::Onsets {

namespace {

constexpr unsigned kFrame = FFT::Size;  // 512 samples per frame
constexpr unsigned kHop = 64;
constexpr unsigned kBins = kFrame / 2;
constexpr unsigned kLeadFrames = kFrame / kHop;  // frames starting before the region
constexpr unsigned kThresholdReach = 16;         // frames each side of the moving average

unsigned binCount(std::uint32_t frequencyLimit, std::uint32_t sampleRate) {
    const std::uint64_t half = sampleRate / 2;
    if (frequencyLimit == 0 || half == 0) return kBins;
    const std::uint64_t q = (std::uint64_t(frequencyLimit) * kBins) / half;
    return q >= kBins ? kBins : std::max<unsigned>(static_cast<unsigned>(q), 1);
}

std::vector<float> spectralFlux(const SampleView& view, unsigned bins) {
    const std::int64_t s = view.start, e = view.end;
    const std::size_t frames = static_cast<std::size_t>((e - s + kFrame + kHop - 1) / kHop);
    std::vector<float> flux(frames);

    FFT fft;
    std::vector<float> window(kFrame), frame(kFrame), spectrum(kFrame), previous(kBins, 0.0f);
    for (unsigned j = 0; j < kFrame; ++j) {
        const float phi = static_cast<float>(2.0 * M_PI * j) * (1.0f / 511.0f);
        window[j] = 0.54f - 0.46f * std::cos(phi);
    }
    const float share = 1.0f / static_cast<float>(view.channels);

    for (std::size_t k = 0; k < frames; ++k) {
        const std::int64_t p = s - kFrame + std::int64_t(kHop) * std::int64_t(k);
        std::fill(frame.begin(), frame.end(), 0.0f);
        if (p >= s) {
            // A frame reaching past the end keeps zeros there; the window is not shortened.
            const std::int64_t stop = std::min<std::int64_t>(p + kFrame, e);
            for (std::int64_t j = 0; p + j < stop; ++j) {
                float mono = 0.0f;
                for (unsigned c = 0; c < view.channels; ++c) mono += view.at(c, std::uint64_t(p + j)) * share;
                frame[j] = window[j] * mono;
            }
        }
        fft.transform(spectrum.data(), frame.data());
        float sum = 0.0f;
        for (unsigned b = 0; b < bins; ++b) {
            // Bin 0 folds the DC and Nyquist terms together.
            const float mag =
                std::sqrt(spectrum[b] * spectrum[b] + spectrum[kBins + b] * spectrum[kBins + b]);
            sum += std::max(0.0f, mag - previous[b]);
            previous[b] = mag;
        }
        flux[k] = sum;
    }
    return flux;
}

// Rounds a positive ratio to the nearest integer, halves upward.
long nearest(double ratio) {
    return static_cast<long>(std::floor(ratio + 0.5));
}

}  // namespace

std::vector<Onset> detectOnsets(const SampleView& view, std::uint32_t minDistance,
                                std::uint32_t frequencyLimit, float multiplier) {
    if (multiplier <= 0.0f) multiplier = 3.0f;
    std::vector<Onset> onsets;
    if (view.end <= view.start || view.channels == 0) return onsets;

    const std::vector<float> flux = spectralFlux(view, binCount(frequencyLimit, view.sampleRate));
    const std::size_t count = flux.size();

    std::vector<float> residual(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t lo = i < kThresholdReach ? 0 : i - kThresholdReach;
        const std::size_t hi = std::min(i + kThresholdReach, count - 1);
        float sum = 0.0f;
        for (std::size_t j = lo; j <= hi; ++j) sum += flux[j];
        // Divided by one less than the values summed.
        const float threshold = sum / static_cast<float>(hi - lo) * multiplier;
        residual[i] = threshold <= flux[i] ? flux[i] - threshold : 0.0f;
    }
    // A value survives only when it is greater than its (unchanged) successor.
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (residual[i + 1] >= residual[i]) residual[i] = 0.0f;

    std::int64_t lastPosition = 0;
    for (std::size_t i = 0; i < count;) {
        if (residual[i] == 0.0f) {
            ++i;
            continue;
        }
        const float strength = residual[i];
        std::int64_t position = std::int64_t(view.start) +
                                std::int64_t(kHop) * std::max<std::int64_t>(0, std::int64_t(i) - kLeadFrames);
        for (++i; i < count && residual[i] != 0.0f; ++i)
            position += static_cast<std::int64_t>(64.0f * residual[i] / strength);
        if (onsets.empty() || position - lastPosition > std::int64_t(minDistance)) {
            onsets.push_back({static_cast<std::uint32_t>(position), strength});
            lastPosition = position;
        } else if (strength > onsets.back().strength) {
            onsets.back() = {static_cast<std::uint32_t>(position), strength};
            lastPosition = position;
        }
    }
    return onsets;
}

std::vector<float> induceTempo(std::uint32_t sampleRate, const std::vector<Onset>& onsets) {
    constexpr double kShortest = 0.07, kLongest = 2.5, kTolerance = 0.025;
    std::vector<IntervalCluster> clusters;
    std::vector<float> candidates;
    if (sampleRate == 0) return candidates;

    for (std::size_t i = 0; i < onsets.size(); ++i) {
        for (std::size_t j = i + 1; j < onsets.size(); ++j) {
            const double t = (double(onsets[j].position) - double(onsets[i].position)) / sampleRate;
            if (t < kShortest) continue;
            if (t > kLongest) break;
            IntervalCluster* best = nullptr;
            double bestDistance = kTolerance;
            for (IntervalCluster& c : clusters) {
                const double distance = std::fabs(c.interval - t);
                if (distance < bestDistance) {
                    best = &c;
                    bestDistance = distance;
                }
            }
            if (best) {
                best->interval = (best->interval * best->count + t) / (best->count + 1);
                ++best->count;
            } else {
                clusters.push_back({t, 1, 0});
            }
        }
    }

    for (std::size_t a = 0; a < clusters.size(); ++a) {
        for (std::size_t b = a + 1; b < clusters.size();) {
            IntervalCluster& ca = clusters[a];
            const IntervalCluster& cb = clusters[b];
            if (std::fabs(cb.interval - ca.interval) < kTolerance) {
                ca.interval = (ca.interval * ca.count + cb.interval * cb.count) / (ca.count + cb.count);
                ca.count += cb.count;
                ca.score += cb.score;
                clusters.erase(clusters.begin() + std::ptrdiff_t(b));
            } else {
                ++b;
            }
        }
    }

    std::stable_sort(
        clusters.begin(), clusters.end(),
        [](const IntervalCluster& x, const IntervalCluster& y) { return x.interval > y.interval; });

    // Clusters whose intervals relate by a small integer support each other.
    for (std::size_t a = 0; a < clusters.size(); ++a) {
        for (std::size_t b = a + 1; b < clusters.size(); ++b) {
            const long n = nearest(clusters[a].interval / clusters[b].interval);
            if (n < 2 || n > 8 || std::fabs(clusters[a].interval - n * clusters[b].interval) >= kTolerance)
                continue;
            const int w = n <= 4 ? 6 - int(n) : 1;
            clusters[a].score += w * clusters[b].count;
            clusters[b].score += w * clusters[a].count;
        }
    }

    std::stable_sort(clusters.begin(), clusters.end(),
                     [](const IntervalCluster& x, const IntervalCluster& y) { return x.score > y.score; });

    for (std::size_t c = 0; c < clusters.size(); ++c) {
        const IntervalCluster& cc = clusters[c];
        if (cc.score <= 0) continue;
        double sum = cc.interval * cc.score, weight = cc.score;
        for (std::size_t d = 0; d < clusters.size(); ++d) {
            if (d == c) continue;
            const IntervalCluster& cd = clusters[d];
            if (cc.interval > cd.interval) {
                const long n = nearest(cc.interval / cd.interval);
                if (n >= 2 && n <= 8 && std::fabs(cc.interval - n * cd.interval) < kTolerance) {
                    sum += n * cd.interval * cd.score;
                    weight += cd.score;
                }
            } else {
                const long n = nearest(cd.interval / cc.interval);
                if (n >= 2 && n <= 8 && std::fabs(n * cc.interval - cd.interval) < n * kTolerance) {
                    sum += (cd.interval / n) * cd.score;
                    weight += cd.score;
                }
            }
        }
        double beat = sum / weight;
        while (beat < 0.25) beat *= 2;
        while (beat > 1.0) beat /= 2;
        candidates.push_back(static_cast<float>(60.0 / beat));
    }
    return candidates;
}

std::vector<float> estimateTempo(const SampleView& view, std::uint32_t frequencyLimit, float multiplier) {
    return induceTempo(view.sampleRate, detectOnsets(view, view.sampleRate / 10, frequencyLimit, multiplier));
}

}  // namespace MvPlug::Onsets
