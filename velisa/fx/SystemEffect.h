#pragma once
// The synthesizer's two send effects, a chorus and a reverb, fed by the parts'
// send buses. Each replaces its bus with the wet signal alone under four
// normalized parameters.
//
// Threads: the constructor, create and prepareForRate may allocate and belong
// off the audio thread; the setters, reset and process never allocate, lock
// or throw. Calls to one instance must not overlap.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "podo/fx/CIFX.h"
#include "podo/fx/CIFXReverbs.h"

class SystemEffect {
  public:
    SystemEffect();
    virtual ~SystemEffect() = default;
    SystemEffect(const SystemEffect&) = delete;
    SystemEffect& operator=(const SystemEffect&) = delete;

    void markReset() { resetMark_ = 1; }
    // Clears the state once until the next process call.
    void reset();
    // A rate that is not finite and positive is ignored; rates are held to
    // 8 kHz..384 kHz; a rate the buffers were not made for is ignored here
    // (prepareForRate makes them).
    void setSampleRate(float rate);
    // Display text of the stored target of parameter 0..3 (kCIFXDisplaySize
    // bytes).
    void getParameterDisplay(int index, char* text) const;
    float getParameter(int index) const { return index >= 0 && index < 4 ? target_[index] : 0.0f; }
    // Values are held to 0..1 (NaN gives 0) before they are stored.
    void setParameters(float p0, float p1, float p2, float p3);
    // Replaces both channels with the wet signal, denormals flushed for the
    // call; then clears the reset mark.
    void process(float* left, float* right, int frames);

    // Off the audio thread: buffers and coefficients for the owner's rate.
    // False, with the effect left unusable, when memory ran out.
    bool prepareForRate(float rate) noexcept;

    float sampleRate() const { return sampleRate_; }
    float current(int i) const { return current_[i]; }
    float target(int i) const { return target_[i]; }
    bool resetMarked() const { return resetMark_ != 0; }
    bool ready() const { return prepared_; }

  protected:
    virtual void allocateBuffers() { markReset(); }
    virtual void prepare() { allocateBuffers(); }
    virtual void updateTiming() {}
    virtual void updateCoefficients() { updateTiming(); }
    virtual void clearState() {}
    virtual void processBlock(float* left, float* right, int frames) = 0;
    virtual void storeParameters(const float* p);
    virtual void formatParameter(int index, float value, char* text) const;

    void rampParameter(int i) {
        float& c = current_[i];
        const float t = target_[i];
        if (t > c)
            c = c + 0.0003f < t ? c + 0.0003f : t;
        else if (t < c)
            c = c - 0.0003f > t ? c - 0.0003f : t;
    }

    float sampleRate_ = -1.0f;
    float current_[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float target_[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    uint8_t resetMark_ = 0;

  private:
    float preparedRate_ = -1.0f;
    bool prepared_ = false;
};

// Makes a send effect prepared for the rate; null when memory ran out.
template <class T>
std::unique_ptr<T> createSystemEffect(float sampleRate) noexcept {
    std::unique_ptr<T> fx(new (std::nothrow) T());
    if (!fx || !fx->prepareForRate(sampleRate)) return nullptr;
    return fx;
}

// Rate 0.1..20 Hz; Spread sets the right LFO 0 to half a cycle ahead.
class SystemChorus : public SystemEffect {
  public:
    int lineLength() const { return len_; }
    int readBase() const { return r_; }
    std::size_t bufferBytes() const { return (lineL_.size() + lineR_.size()) * sizeof(float); }

  protected:
    void allocateBuffers() override;
    void clearState() override;
    void updateCoefficients() override;
    void storeParameters(const float* p) override;
    void processBlock(float* left, float* right, int frames) override;
    void formatParameter(int index, float value, char* text) const override;

  private:
    std::vector<float> lineL_, lineR_;
    int len_ = 0, w_ = 0, r_ = 0;
    CIFXLfo lfoL_, lfoR_;
};

// The synthesizer's network with a pre-delay of up to 150 ms.
class SystemReverb : public SystemEffect {
  public:
    int preDelayCapacity() const { return P_; }
    const CIFXFdnNetwork& network() const { return net_; }
    std::size_t bufferBytes() const {
        return net_.bufferBytes() + (preL_.size() + preR_.size()) * sizeof(float);
    }

  protected:
    void allocateBuffers() override;
    void clearState() override;
    void updateCoefficients() override;
    void storeParameters(const float* p) override;
    void processBlock(float* left, float* right, int frames) override;
    void formatParameter(int index, float value, char* text) const override;

  private:
    CIFXFdnNetwork net_;
    std::vector<float> preL_, preR_;
    int P_ = 0, preIndex_ = 0;
    bool preFirstPass_ = true;
};
