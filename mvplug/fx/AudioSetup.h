#pragma once
// The plug-in's audio setup as the effects read it: block size, sample rate
// and period, 44100 / rate, tempo and transport position. Cores keep a
// pointer to the record and read it again at every call, so the owner must
// keep it alive and current for the block being processed.
#include "mvplug/AudioPlugin.h"

namespace MvPlug::FX {

using AudioSetup = AudioPlugin::TransportInfo;

}  // namespace MvPlug::FX
