/*
 * Blends dry input into finished output, and switches the processor's denormal handling for the
 * life of a scope object.
 */
#include "mvplug/fx/Effect.h"

#include <xmmintrin.h>

namespace MvPlug::FX {

void Effect::mix(const float* const* in, float* const* out, int offset, int frames, int channels) const {
    // Leaves the output bit for bit as it is.
    if (wet == 1.0f && dry == 0.0f) return;
    for (int c = 0; c < channels; ++c) {
        const float* x = in[c];
        float* y = out[c];
        for (int i = offset; i < offset + frames; ++i) y[i] = y[i] * wet + x[i] * dry;
    }
}

namespace {
constexpr unsigned kFtz = 0x8000;  // MXCSR flush to zero
constexpr unsigned kDaz = 0x0040;  // MXCSR denormals are zero
}  // namespace

FlushDenormals::FlushDenormals() : saved_(_mm_getcsr()) {
    _mm_setcsr(saved_ | kFtz | kDaz);
}
FlushDenormals::~FlushDenormals() {
    // Puts back the whole register, so nested scopes unwind correctly in reverse order.
    _mm_setcsr(saved_);
}

}  // namespace MvPlug::FX
