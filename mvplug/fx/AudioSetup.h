#pragma once
// The plug-in's audio setup as the effects read it. Cores keep a pointer to
// the record and read it again at every call, so the owner must keep it alive
// and current for the block being processed.
#include <cstdint>

namespace MvPlug::FX {

struct AudioSetup {
    int32_t maxFrames = 1024;           // largest frame count of one processing call
    double sampleRate = 44100.0;        // Hz
    double samplePeriod = 1.0 / 44100;  // 1 / sampleRate
    double rateRatio = 1.0;             // 44100 / sampleRate
    double tempo = 120.0;               // beats per minute
    double samplePosition = 0.0;        // transport position of the block, in samples

    void setSampleRate(double rate) {
        sampleRate = rate;
        samplePeriod = 1.0 / rate;
        rateRatio = 44100.0 / rate;
    }
};

}  // namespace MvPlug::FX
