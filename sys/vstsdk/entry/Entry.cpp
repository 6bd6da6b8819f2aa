#include "sys/vstsdk/Entry.h"

#include <new>

#define VSTSDK_EXPORT extern "C" __attribute__((visibility("default")))

VSTSDK_EXPORT vst2::AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    if (!audioMaster || audioMaster(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    try {
        AudioEffect* effect = createEffectInstance(audioMaster);
        return effect ? effect->getAeffect() : nullptr;
    } catch (...) {
        // Nothing may unwind into the host.
        return nullptr;
    }
}

// C++ allows no other function named main: the entry gets that symbol
// through an assembler label, and MAIN as a plain alias.
VSTSDK_EXPORT vst2::AEffect* vstsdkMainAlias(audioMasterCallback) __asm__("main")
    __attribute__((alias("VSTPluginMain")));
VSTSDK_EXPORT vst2::AEffect* MAIN(audioMasterCallback) __attribute__((alias("VSTPluginMain")));
