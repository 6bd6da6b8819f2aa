#pragma once
// What the editor shows of the engine, written by whichever thread changes
// it and read in the editor's idle: the latest value of every internal
// parameter with a dirty set, a count of name and program changes, and the
// meters and clocks render leaves once per block. Lock-free throughout, so
// the audio thread may write it.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "velisa/engine/VelisaProgram.h"

// The program's own fields the editor shows beside the values, as stored.
struct VelisaShownFields {
    char name[24] = {};
    char partName[16][24] = {};
    float tempo = 120.0f;
    int32_t follow = 0;
    int32_t selectedPart = 0;
    int32_t drumNote[16] = {};
};

class VelisaDisplayFeed {
  public:
    static constexpr int kCount = VelisaProgram::kStored;
    static constexpr int kWords = (kCount + 63) / 64;

    void post(int index, float value) {
        if (index < 0 || index >= kCount) return;
        values_[index].store(value, std::memory_order_relaxed);
        dirty_[index >> 6].fetch_or(uint64_t(1) << (index & 63), std::memory_order_release);
    }
    // The last value posted for the index.
    float value(int index) const {
        return index >= 0 && index < kCount ? values_[index].load(std::memory_order_relaxed) : 0.0f;
    }
    // Calls f(index, value) once for every index posted since the last drain.
    template <class F>
    void drain(F&& f) {
        for (int w = 0; w < kWords; ++w) {
            if (dirty_[w].load(std::memory_order_relaxed) == 0) continue;
            uint64_t bits = dirty_[w].exchange(0, std::memory_order_acquire);
            while (bits) {
                const int b = __builtin_ctzll(bits);
                bits &= bits - 1;
                const int index = 64 * w + b;
                f(index, values_[index].load(std::memory_order_relaxed));
            }
        }
    }
    bool anyDirty() const {
        for (const auto& w : dirty_)
            if (w.load(std::memory_order_relaxed)) return true;
        return false;
    }
    // The last parameter changed on its own, outside a whole program's load.
    void touchParameter(int index) {
        touchedIndex_.store(index, std::memory_order_relaxed);
        touchedStamp_.fetch_add(1, std::memory_order_release);
    }
    uint64_t touchedStamp() const { return touchedStamp_.load(std::memory_order_acquire); }
    int touchedIndex() const { return touchedIndex_.load(std::memory_order_relaxed); }

    // Names, tempo, page, part and drum-key selection: the editor rereads
    // them when the count moved.
    void touch() { generation_.fetch_add(1, std::memory_order_release); }
    uint32_t generation() const { return generation_.load(std::memory_order_acquire); }

    // The wheels as MIDI left them, per part pitch bend (0) and modulation (1).
    void postWheel(int part, int wheel, float value) {
        if (part < 0 || part > 15 || wheel < 0 || wheel > 1) return;
        wheels_[part][wheel].store(value, std::memory_order_relaxed);
        wheelDirty_.fetch_or(uint32_t(1) << (2 * part + wheel), std::memory_order_release);
    }
    // Calls f(part, wheel, value) for every wheel posted since the last drain.
    template <class F>
    void drainWheels(F&& f) {
        if (wheelDirty_.load(std::memory_order_relaxed) == 0) return;
        uint32_t bits = wheelDirty_.exchange(0, std::memory_order_acquire);
        while (bits) {
            const int b = __builtin_ctz(bits);
            bits &= bits - 1;
            f(b / 2, b % 2, wheels_[b / 2][b % 2].load(std::memory_order_relaxed));
        }
    }

    // Parts that got a message or played a step since the editor last looked.
    void lightParts(int first, int last) {
        if (first < 0) first = 0;
        if (last > 15) last = 15;
        if (first > last) return;
        const uint32_t bits = ((uint32_t(2) << last) - 1) & ~((uint32_t(1) << first) - 1);
        activeParts_.fetch_or(bits, std::memory_order_relaxed);
    }
    // The parts lit since the last call, one bit each.
    uint32_t takeLitParts() {
        if (activeParts_.load(std::memory_order_relaxed) == 0) return 0;
        return activeParts_.exchange(0, std::memory_order_relaxed);
    }

    // The fields, written whole by the holder of the instance lock and read
    // whole: a count that is odd while the words change and the same before
    // and after a read that saw one program's fields.
    void setFields(const VelisaShownFields& f) {
        uint64_t w[kFieldWords] = {};
        std::memcpy(w, &f, sizeof f);
        const uint32_t s = fieldSeq_.load();
        fieldSeq_.store(s + 1);
        for (int i = 0; i < kFieldWords; ++i) fieldWords_[i].store(w[i]);
        fieldSeq_.store(s + 2);
    }
    VelisaShownFields fields() const {
        uint64_t w[kFieldWords];
        uint32_t before, after;
        do {
            before = fieldSeq_.load();
            for (int i = 0; i < kFieldWords; ++i) w[i] = fieldWords_[i].load();
            after = fieldSeq_.load();
        } while (before != after || (before & 1));
        VelisaShownFields f;
        std::memcpy(&f, w, sizeof f);
        return f;
    }

    // The wave each oscillator (slots 0, 1) and drum note (2 + note) plays,
    // bank and wave in one word.
    void postWave(int part, int slot, uint32_t ref) {
        if (part >= 0 && part < 16 && slot >= 0 && slot < 67)
            waves_[part][slot].store(ref, std::memory_order_relaxed);
    }
    uint32_t wave(int part, int slot) const {
        return part >= 0 && part < 16 && slot >= 0 && slot < 67
                   ? waves_[part][slot].load(std::memory_order_relaxed)
                   : 0u;
    }

    // Render's record, relaxed: each value stands alone.
    std::atomic<float> output[4] = {};
    std::atomic<bool> clipMain{false}, clipSub{false};
    std::atomic<float> partLevel[16] = {};
    std::atomic<float> lfo[16][2] = {};
    std::atomic<double> seconds{0.0}, beat{0.0};
    std::atomic<bool> running{false};
    // The step each part's sequencer plays now, -1 for none.
    std::atomic<int> playStep[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

  private:
    static constexpr int kFieldWords = int((sizeof(VelisaShownFields) + 7) / 8);
    std::atomic<uint32_t> fieldSeq_{0};
    std::atomic<uint64_t> fieldWords_[kFieldWords] = {};
    std::atomic<uint32_t> waves_[16][67] = {};
    std::atomic<float> values_[kCount] = {};
    std::atomic<uint64_t> dirty_[kWords] = {};
    std::atomic<uint32_t> generation_{0};
    std::atomic<uint64_t> touchedStamp_{0};
    std::atomic<int> touchedIndex_{-1};
    std::atomic<float> wheels_[16][2] = {};
    std::atomic<uint32_t> wheelDirty_{0};
    std::atomic<uint32_t> activeParts_{0};
};
