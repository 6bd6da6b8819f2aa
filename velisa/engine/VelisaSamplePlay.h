#pragma once
// Sample playback, inline: the voice renderers call these for every sample
// of every oscillator.
#include <cmath>

#include "velisa/engine/Velisa.h"

inline double Velisa::advanceOsc(VelisaVoice& v, int osc, const SampleRecord& s, bool loop) {
    VelisaOsc& o = v.osc[osc];
    if (o.fraction >= 1.0) {
        const double whole = std::floor(o.fraction);
        o.fraction -= whole;
        o.position += static_cast<int32_t>(whole);
    }
    const int32_t end = s.length;
    if (o.position > end) {
        if (loop && s.loopStart > 0 && s.loopStart <= end) {
            // end + k continues at loop start + k - 1; an overshoot of more
            // than one loop is folded into the loop, never below its start.
            const int32_t span = end - s.loopStart + 1;
            o.position = s.loopStart + (o.position - end - 1) % span;
        } else {
            o.on = 0.0f;
            o.position = end;
            o.fraction = 0.0;
            if (v.osc[1 - osc].on == 0.0f) {
                v.velocity = 0.0f;
                v.amp.level = 0.0f;
                v.amp.increment = 0.0f;
                v.amp.position = 0.0;
                v.amp.stage = kEnvRelease;
                v.flags |= kVoiceKilled;
            }
        }
    }
    return o.fraction;
}

inline double Velisa::interpolate(const SampleRecord& s, int32_t position, double t, bool reversed) {
    // The data holds [0], the samples at 1..length and two guard values;
    // every read stays in 0..length + 2.
    const int32_t last = s.length + 2;
    const int16_t* d = s.data.get();
    auto at = [&](int32_t i) -> double {
        if (reversed) i = s.length + 1 - i;
        return d[i < 0 ? 0 : i > last ? last : i];
    };
    const double ym = at(position - 1), y0 = at(position), y1 = at(position + 1), y2 = at(position + 2);
    return y0 + 0.5 * t *
                    ((y1 - ym) +
                     t * ((2.0 * ym - 5.0 * y0 + 4.0 * y1 - y2) + t * (3.0 * y0 - 3.0 * y1 + y2 - ym)));
}
