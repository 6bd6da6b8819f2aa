#pragma once
// The effect type table: numbers 0..33 with nine separator entries, the
// names of both variants, and creation by type.
#include <cstdint>
#include <memory>

#include "podo/fx/CIFX.h"

constexpr int kCIFXTypeCount = 34;

// Separators select the type that follows them; numbers outside 0..33 give 0.
int mapEffectType(int type);
bool isEffectTypeSeparator(int type);

// Type names of a variant (the synthesizer's are upper case).
const char* effectTypeName(CIFXVariant v, int type);
// The multi-effect's long parameter names ("" for the off type and the
// separators).
const char* effectParamName(int type, int param);
// Short parameter names of a variant.
const char* effectParamShortName(CIFXVariant v, int type, int param);

extern const char* const effectTypeNames[2][kCIFXTypeCount];
extern const char* const effectParamNames[kCIFXTypeCount][3];
extern const char* const effectParamShortNames[2][kCIFXTypeCount][3];

// Creates the effect of a type number (mapped as above), prepared for the
// owner's rate. Returns null when memory ran out: nothing is thrown, and the
// owner reports the failure. Off the audio thread.
std::unique_ptr<CIFX> createCIFX(int type, CIFXVariant variant, float sampleRate, uint32_t seed = 1) noexcept;

// Creation of any CIFX class T (T(variant, seed)), prepared for the rate,
// recorded as type; null when memory ran out.
class CIFXFactoryAccess {
  public:
    template <class T>
    static std::unique_ptr<CIFX> make(int type, CIFXVariant variant, float sampleRate,
                                      uint32_t seed) noexcept {
        std::unique_ptr<CIFX> fx;
        try {
            fx.reset(new T(variant, seed));
        } catch (...) {
            return nullptr;
        }
        fx->type_ = type;
        if (!fx->prepareForRate(sampleRate)) return nullptr;
        return fx;
    }
};

// True for the types whose algorithms are not built; every type has its
// class now, so none is.
bool cifxTypeIsPlaceholder(int type);
