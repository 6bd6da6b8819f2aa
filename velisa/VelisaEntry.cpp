// The library's entry makes the synthesizer and its editor, which the
// plug-in owns from then on.
#include "sys/vstsdk/Entry.h"
#include "velisa/editor/VelisaEditor.h"
#include "velisa/engine/Velisa.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    AudioEffect* effect = Velisa::create(audioMaster);
    if (effect) new VelisaEditor(static_cast<Velisa*>(effect));
    return effect;
}
