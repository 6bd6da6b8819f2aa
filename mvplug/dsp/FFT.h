#pragma once
// Forward real FFT of fixed length 512, single precision, unscaled.
//
// Output layout: [0] Re X[0], [1..255] Re X[k], [256] Re X[256],
// [257..511] -Im X[k - 256] (that is, sum of x[n]·sin(2πkn/512)).
#include <cstdint>
#include <memory>

namespace MvPlug {

class FFT {
  public:
    static constexpr unsigned Size = 512;

    FFT();
    FFT(const FFT&) = delete;
    FFT& operator=(const FFT&) = delete;

    // output and input are distinct arrays of Size floats; input is not
    // modified. Not reentrant for one object (it writes the work buffer).
    void transform(float* output, const float* input);

    const std::uint32_t* bitReversal() const { return bitrev_.get(); }
    const float* cosines() const { return cos_.get(); }

  private:
    std::unique_ptr<float[]> work_;
    std::unique_ptr<std::uint32_t[]> bitrev_;
    std::unique_ptr<float[]> cos_;
};

}  // namespace MvPlug
