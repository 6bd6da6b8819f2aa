/*
 * Computes the lookup tables that the effects share and keeps them in one object, which tables()
 * builds on first use; the accessors return pointers into it or copies from it. The drive curves
 * add the anti-denormal offsets, so those are filled first. The decibel text and the low-pass
 * designs use no table.
 */
#include "podo/fx/CIFXTables.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct Tables {
    float sine[259];
    float antiDenormal[1024];
    float overdrive[2][65536];
    float distortion[2][65536];
    CIFXDriveShape overdriveShape[2];
    CIFXDriveShape distortionShape[2];
};

void fillSineTable(float* t) {
    // Extended precision, then stored as floats.
    const long double step = 2.0L * 3.14159265358979323846264338327950288L / 256.0L;
    for (int i = 0; i < 256; ++i) t[i + 1] = static_cast<float>(std::sin(step * i));
    // Index i is stored at t[i + 1], so t[0] repeats index 255, and t[257] and t[258] repeat
    // indices 0 and 1.
    t[0] = t[256];
    t[257] = t[1];
    t[258] = t[2];
}

void buildDenormalTable(float* t) {
    uint32_t x = 1;
    for (int i = 0; i < 1024; ++i) {
        x = x * 1234567u + 890123u;
        // The exponent field is fixed at 60 while the sign and seven mantissa bits vary, so |f|
        // stays between 2^-67 and 2^-66, about 7e-17 to 1.4e-16 after scaling.
        const uint32_t bits = (x & 0x9e7f0000u) | 0x1e000000u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        t[i] = f * 10000.0f;
    }
}

// Linear up to the knee, nearly flat beyond it: p = 0.3 and b = 10000 give a knee near 16422 and a
// scale near 1.24.
CIFXDriveShape buildCurve(float* curve, const float* adt, double p, double b, double e) {
    const float knee = static_cast<float>(32767.0 * std::pow(10.0, -p));
    const float scale = static_cast<float>(32767.0 / (b + 32767.0 * std::pow(10.0, -p)));
    const double k = knee;
    for (int i = 0; i < 65536; ++i) {
        const double x = i - 32768;
        double y;
        // Splitting at the knee keeps the base of pow from going negative, which would give NaN
        // with these fractional exponents.
        if (x >= -k && x < k)
            y = x;
        else if (x >= k)
            y = k + std::pow(x - k, e);
        else
            y = -k - std::pow(-k - x, e);
        curve[i] = static_cast<float>(y * scale) + adt[i & 1023];
    }
    return {knee, scale};
}

// Both variants' curves: the knees differ slightly between them.
void buildDriveShaperTables(Tables& t) {
    const double overdriveP[2] = {0.301, 0.3};
    const double distortionP[2] = {0.40133333, 0.4};
    for (int v = 0; v < 2; ++v) {
        t.overdriveShape[v] = buildCurve(t.overdrive[v], t.antiDenormal, overdriveP[v], 10000.0, 0.07);
        t.distortionShape[v] = buildCurve(t.distortion[v], t.antiDenormal, distortionP[v], 8000.0, 0.05);
    }
}

const Tables& tables() {
    // Never deleted, so the pointers handed out stay valid until the process ends.
    static const Tables* t = [] {
        Tables* n = new Tables;
        buildDenormalTable(n->antiDenormal);
        fillSineTable(n->sine);
        buildDriveShaperTables(*n);
        return n;
    }();
    return *t;
}

int vi(CIFXVariant v) {
    return v == CIFXVariant::MultiEffect ? 0 : 1;
}

}  // namespace

void cifxSharedTablesReady() {
    (void)tables();
}

const float* sineTable() {
    return tables().sine + 1;
}
const float* antiDenormalTable() {
    return tables().antiDenormal;
}
const float* overdriveCurve(CIFXVariant v) {
    return tables().overdrive[vi(v)];
}
const float* distortionCurve(CIFXVariant v) {
    return tables().distortion[vi(v)];
}
CIFXDriveShape overdriveShape(CIFXVariant v) {
    return tables().overdriveShape[vi(v)];
}
CIFXDriveShape distortionShape(CIFXVariant v) {
    return tables().distortionShape[vi(v)];
}

void formatDecibels(float v, char* text) {
    if (v > 0.0f)
        std::snprintf(text, kCIFXDisplaySize, "%.2f dB", 20.0 * std::log10(static_cast<double>(v)));
    else
        std::snprintf(text, kCIFXDisplaySize, "-oo");
}

namespace {
// Steps 2 to 4 of the design for one section, given C and A.
CIFXLowPass section(double c, double a) {
    // The shared factor n gives the section a gain of 1 at 0 Hz, whatever c and a are.
    const double n = 1.0 / (1.0 + a + c * c);
    return {static_cast<float>(2.0 * (1.0 - c * c) * n), static_cast<float>((1.0 - a + c * c) * n),
            static_cast<float>(n)};
}

double designC(float sampleRate, double frequency) {
    const double sr = sampleRate;
    // The cap (20286 Hz at 44.1 kHz) keeps tan away from its pole at half the rate.
    const double f = frequency < 0.46 * sr ? frequency : 0.46 * sr;
    return 2.0 * sr / (2.0 * sr * std::tan(M_PI * f / sr) + 1.0);
}
}  // namespace

CIFXLowPass designLowPass(float sampleRate, double frequency, float resonance) {
    const double c = designC(sampleRate, frequency);
    return section(c, 1.4142 * c / (8.0 * resonance + 1.0));
}

CIFXLowPass4 designLowPass4(float sampleRate, double frequency, float resonance) {
    const double c = designC(sampleRate, frequency);
    const double d = c / (8.0 * resonance + 1.0);
    // The fourth-order Butterworth damping pair; resonance divides both alike, by 9 at 1.0.
    return {section(c, 0.765367 * d), section(c, 1.847759 * d)};
}
