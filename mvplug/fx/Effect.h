#pragma once
// Base of every effect algorithm wrapper: a small value object holding the
// algorithm's settings, owning its DSP core (when it needs memory) from
// prepare to release.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "mvplug/fx/AudioSetup.h"

namespace MvPlug::FX {

class Effect {
  public:
    float wet = 1.0f;
    float dry = 0.0f;

    // Builds a fresh core for the setup, then drops the old one.
    virtual void prepare(const AudioSetup& setup) = 0;
    virtual void release() = 0;
    // Processing with per-frame modulation rows: value k of a row belongs to
    // frame offset + k. A null row counts as all zeros.
    virtual void process(const float* const* in, float* const* out, int offset, int frames, int channels,
                         const float* row1, const float* row2) = 0;
    // Processing as with both rows all zeros.
    virtual void processImpl(const float* const* in, float* const* out, int offset, int frames,
                             int channels) = 0;

    // output = output * wet + input * dry; nothing at all for wet 1, dry 0.
    void mix(const float* const* in, float* const* out, int offset, int frames, int channels) const;

  protected:
    Effect() = default;
    Effect(const Effect&) = default;
    Effect& operator=(const Effect&) = default;
    // Wrappers are held by value by their owners, never deleted through the base.
    ~Effect() = default;
};

// Modulation sources: the plain and the modulated processing share one
// template over these two.
struct NoMod {
    float operator[](int) const { return 0.0f; }
};
struct RowMod {
    const float* row;
    float operator[](int k) const { return row[k]; }
};

// Calls fn(a, b) with the sources that the two rows call for.
template <class Fn>
void withRows(const float* row1, const float* row2, Fn&& fn) {
    if (row1 && row2)
        fn(RowMod{row1}, RowMod{row2});
    else if (row1)
        fn(RowMod{row1}, NoMod{});
    else if (row2)
        fn(NoMod{}, RowMod{row2});
    else
        fn(NoMod{}, NoMod{});
}

// min(max(x, lo), hi); exact for any x, unlike the summed-absolute form.
inline float clampf(float x, float lo, float hi) {
    return std::min(std::max(x, lo), hi);
}

// Owning pointer to a DSP core. A copied wrapper has no core until it is
// prepared: cores are never shared or copied.
template <class T>
class CorePtr {
  public:
    CorePtr() = default;
    CorePtr(const CorePtr&) {}
    CorePtr& operator=(const CorePtr&) {
        p_.reset();
        return *this;
    }
    CorePtr(CorePtr&&) = default;
    CorePtr& operator=(CorePtr&&) = default;
    // The new core is built before the old one goes.
    void replace(std::unique_ptr<T> c) { p_ = std::move(c); }
    void reset() { p_.reset(); }
    T* get() const { return p_.get(); }
    T* operator->() const { return p_.get(); }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return bool(p_); }

  private:
    std::unique_ptr<T> p_;
};

// Sets flush-to-zero and denormals-are-zero for the scope: feedback paths
// (reverb tails, echoes) would otherwise crawl through denormal numbers.
class FlushDenormals {
  public:
    FlushDenormals();
    ~FlushDenormals();
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

  private:
    unsigned saved_;
};

}  // namespace MvPlug::FX

namespace MvPlug::FX {

// Truncation toward zero to int32 that saturates instead of overflowing;
// NaN gives 0.
inline int32_t truncSat(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// A frequency value v means sign(v) * v^2 * 20000 Hz.
inline float freqValueToHz(float v) {
    return v * std::abs(v) * 20000.0f;
}

}  // namespace MvPlug::FX
