#include "zelvic/engine/PlaybackKernels.h"

namespace ZV::Playback {

double sincReference(const float* s, std::int64_t n, double t, double increment, int N, int lo, int hi) {
    constexpr double pi = double(3.14159265358979323846f);
    if (t < 1e-25) t = 1e-25;
    double inc = std::fabs(increment);
    if (inc < 1e-25) inc = 1e-25;
    const double c = inc > 1.0 ? 1.0 / inc : 1.0;
    double sum = 0;
    for (int k = lo; k <= hi; ++k) {
        const double x = double(k) - t;
        sum += std::sin(pi * c * x) / (pi * x) * (0.5 + 0.5 * std::cos(pi * x / N)) * double(s[n + k]);
    }
    return sum;
}

void sendVarying(float* const* d, int dc, float* const* s, int sc, int offset, int n, float level,
                 const float* row) {
    if (!d || dc <= 0) return;
    float* d0 = d[0] + offset;
    if (dc == 1) {
        if (sc == 1)
            for (int i = 0; i < n; ++i) d0[i] += clamp01(level + row[i]) * s[0][i];
        else
            for (int i = 0; i < n; ++i) d0[i] += clamp01(level + row[i]) * (s[0][i] + s[1][i]) * 0.5f;
        return;
    }
    float* d1 = d[1] + offset;
    const float* s1 = sc == 1 ? s[0] : s[1];
    for (int i = 0; i < n; ++i) {
        const float g = clamp01(level + row[i]);
        d0[i] += g * s[0][i];
        d1[i] += g * s1[i];
    }
}

void mixConstant(float* const* d, int dc, float* const* s, int sc, int offset, int n, float g) {
    if (!d || dc <= 0) return;
    float* d0 = d[0] + offset;
    if (dc == 1) {
        if (sc == 1)
            for (int i = 0; i < n; ++i) d0[i] += g * s[0][i];
        else
            for (int i = 0; i < n; ++i) d0[i] += g * (s[0][i] + s[1][i]) * 0.5f;
        return;
    }
    float* d1 = d[1] + offset;
    const float* s1 = sc == 1 ? s[0] : s[1];
    for (int i = 0; i < n; ++i) {
        d0[i] += g * s[0][i];
        d1[i] += g * s1[i];
    }
}

void panVarying(float* const* b, int sc, int dc, int n, float pan, const float* row) {
    float* l = b[0];
    float* r = b[1];
    if (sc == 1 && dc == 1) return;
    for (int i = 0; i < n; ++i) {
        const float p = clampBipolar(pan + row[i]);
        const float gl = clamp01(1 - p), gr = clamp01(1 + p);
        if (sc == 1) {
            const float x = l[i];
            l[i] = gl * x;
            r[i] = gr * x;
        } else if (dc == 1) {
            l[i] = (gl * l[i] + gr * r[i]) * 0.5f;
        } else {
            l[i] *= gl;
            r[i] *= gr;
        }
    }
}

void panConstant(float* const* b, int sc, int dc, int n, float pan) {
    float* l = b[0];
    float* r = b[1];
    if (sc == 1 && dc == 1) return;
    const float p = clampBipolar(pan);
    const float gl = clamp01(1 - p), gr = clamp01(1 + p);
    for (int i = 0; i < n; ++i) {
        if (sc == 1) {
            const float x = l[i];
            l[i] = gl * x;
            r[i] = gr * x;
        } else if (dc == 1) {
            l[i] = (gr * r[i] + gl * l[i]) * 0.5f;
        } else {
            l[i] *= gl;
            r[i] *= gr;
        }
    }
}

void panMixConstant(float* const* d, int dc, float* const* b, int sc, int offset, int n, float pan, float v,
                    float g) {
    if (!d || dc <= 0) return;
    const float* l = b[0];
    const float* r = b[1];
    float* d0 = d[0] + offset;
    const float p = clampBipolar(pan);
    const float gl = clamp01(1 - p), gr = clamp01(1 + p);
    if (dc == 1) {
        if (sc == 1)
            for (int i = 0; i < n; ++i) d0[i] += g * (l[i] * v);
        else
            for (int i = 0; i < n; ++i) d0[i] += g * (((gr * r[i] + gl * l[i]) * 0.5f) * v);
        return;
    }
    float* d1 = d[1] + offset;
    if (sc == 1) {
        for (int i = 0; i < n; ++i) {
            const float x = l[i];
            d0[i] += g * ((gl * x) * v);
            d1[i] += g * ((gr * x) * v);
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        d0[i] += g * ((l[i] * gl) * v);
        d1[i] += g * ((r[i] * gr) * v);
    }
}

}  // namespace ZV::Playback
