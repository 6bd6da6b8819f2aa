#include "mvplug/dsp/FFT.h"

#include <cmath>

namespace MvPlug {

namespace {

constexpr unsigned kGroups = FFT::Size / 4;  // 128 radix-4 groups, also the table length

std::uint32_t reverse9(std::uint32_t v) {
    std::uint32_t r = 0;
    for (int b = 0; b < 9; ++b) {
        r = (r << 1) | (v & 1u);
        v >>= 1;
    }
    return r;
}

// One radix-2 pass over half-complex blocks of m coefficients (m >= 8).
void pass(float* d, const float* s, unsigned m, const float* cosTable) {
    const unsigned q = m / 2;
    const unsigned step = 256 / m;  // table index of cos(π/m)
    for (unsigned c = 0; c < FFT::Size; c += 2 * m) {
        const float* s1 = s + c;
        const float* s2 = s1 + m;
        const float* s1i = s1 + q;
        const float* s2i = s2 + q;
        float* dr = d + c;
        float* di = dr + m;
        dr[0] = s1[0] + s2[0];
        di[0] = s1[0] - s2[0];
        dr[q] = s1[q];
        di[q] = s2[q];
        for (unsigned i = 1; i < q; ++i) {
            const float co = cosTable[i * step];
            const float si = cosTable[(q - i) * step];
            const float v = s2[i] * co - s2i[i] * si;
            dr[i] = s1[i] + v;
            dr[m - i] = s1[i] - v;
            const float w = s2[i] * si + s2i[i] * co;
            di[i] = w + s1i[i];
            di[m - i] = w - s1i[i];
        }
    }
}

}  // namespace

FFT::FFT() : work_(new float[Size]), bitrev_(new std::uint32_t[kGroups]), cos_(new float[kGroups]) {
    for (unsigned c = 0; c < kGroups; ++c) {
        bitrev_[c] = reverse9(4 * c);
        cos_[c] = static_cast<float>(std::cos(c * M_PI / 256.0));
    }
}

void FFT::transform(float* output, const float* x) {
    float* work = work_.get();
    // Passes 1 and 2 fused: radix-4 over bit-reversed groups of inputs 128 apart.
    for (unsigned g = 0; g < kGroups; ++g) {
        const unsigned i = 4 * g;
        const std::uint32_t r = bitrev_[g];
        const float a = x[r], b = x[r + 128], c = x[r + 256], e = x[r + 384];
        work[i] = (a + c) + (b + e);
        work[i + 1] = a - c;
        work[i + 2] = (a + c) - (b + e);
        work[i + 3] = b - e;
    }
    // Pass 3: blocks of 8 with the twiddle √2/2.
    const float h = 0.70710677f;
    const float* s = work;
    float* d = output;
    for (unsigned c = 0; c < Size; c += 8) {
        d[c] = s[c] + s[c + 4];
        d[c + 4] = s[c] - s[c + 4];
        d[c + 2] = s[c + 2];
        d[c + 6] = s[c + 6];
        float v = (s[c + 5] - s[c + 7]) * h;
        d[c + 1] = s[c + 1] + v;
        d[c + 3] = s[c + 1] - v;
        v = (s[c + 5] + s[c + 7]) * h;
        d[c + 5] = v + s[c + 3];
        d[c + 7] = v - s[c + 3];
    }
    // Passes 4 to 9 alternate between the output and the work buffer, so the
    // last one (m = 256) ends in the output.
    const float* cosTable = cos_.get();
    pass(work, output, 8, cosTable);
    pass(output, work, 16, cosTable);
    pass(work, output, 32, cosTable);
    pass(output, work, 64, cosTable);
    pass(work, output, 128, cosTable);
    pass(output, work, 256, cosTable);
}

}  // namespace MvPlug
