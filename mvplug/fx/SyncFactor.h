#pragma once
// Rate factors of the 24 tempo-sync divisions ("16/1" ... "1/128T"), in
// cycles per second per beat per minute: m / (240 n) for n/m, 1.5 times
// that for a triplet, each rounded once to single precision.
namespace MvPlug::FX {

inline float syncDivisionFactor(int index) {
    static constexpr double kStraight[12] = {1.0 / 3840, 1.0 / 1920, 1.0 / 960,  1.0 / 480,
                                             1.0 / 240,  2.0 / 240,  4.0 / 240,  8.0 / 240,
                                             16.0 / 240, 32.0 / 240, 64.0 / 240, 128.0 / 240};
    const double f = kStraight[index / 2];
    return static_cast<float>(index % 2 ? f * 1.5 : f);
}

}  // namespace MvPlug::FX
