// The library's entry makes the synthesizer.
#include "sys/vstsdk/Entry.h"
#include "velisa/engine/Velisa.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return Velisa::create(audioMaster);
}
