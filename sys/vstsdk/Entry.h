#pragma once
// The library's entry. A plug-in defines createEffectInstance; the entry
// (VSTPluginMain, also exported as main and MAIN) refuses a host that gives
// no version and hands over the effect record of the new instance.
#include "sys/vstsdk/AudioEffect.h"

// Answers a new plug-in object, or null when it could not be made.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
