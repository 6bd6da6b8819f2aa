// A plug-in that keeps a copy of each state chunk it is given and then
// writes over the host's bytes, as a plug-in may during effSetChunk.
#include <cstring>
#include <vector>

#include "sys/vst2/Vst2.h"

namespace {

std::vector<unsigned char> kept;

intptr_t dispatch(vst2::AEffect*, int32_t opcode, int32_t, intptr_t value, void* ptr, float) {
    if (opcode == vst2::effSetChunk) {
        auto* bytes = static_cast<unsigned char*>(ptr);
        kept.assign(bytes, bytes + value);
        std::memset(bytes, 0xEE, std::size_t(value));
        return 1;
    }
    if (opcode == vst2::effGetChunk) {
        *static_cast<void**>(ptr) = kept.data();
        return intptr_t(kept.size());
    }
    return 0;
}

void process(vst2::AEffect*, float**, float**, int32_t) {}
void setParameter(vst2::AEffect*, int32_t, float) {}
float getParameter(vst2::AEffect*, int32_t) {
    return 0;
}

vst2::AEffect effect = [] {
    vst2::AEffect e{};
    e.magic = vst2::kEffectMagic;
    e.dispatcher = dispatch;
    e.process = process;
    e.processReplacing = process;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numPrograms = 1;
    e.numOutputs = 2;
    e.flags = vst2::effFlagsProgramChunks | vst2::effFlagsCanReplacing;
    e.uniqueID = vst2::fourCC('C', 'h', 'k', 'T');
    e.version = 1;
    return e;
}();

}  // namespace

extern "C" __attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(vst2::HostCallback) {
    return &effect;
}
