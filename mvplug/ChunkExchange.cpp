// effGetChunk and effSetChunk: where the state's bytes come from and go to,
// and who owns the memory the host is given.
#include "mvplug/ChunkExchange.h"

#include <cstring>

#include "mvlib/Text.h"
#include "mvplug/VSTDispatcher.h"

namespace MvPlug {

namespace {
constexpr std::size_t kHostPathBytes = 2048;
}

void VSTDispatcher::releaseChunk() {
    chunk_.reset();
}

std::u16string VSTDispatcher::hostChunkPath() {
    char buffer[kHostPathBytes] = {};
    if (host(vst2::audioMasterGetChunkFile, 0, 0, buffer) == 0) return {};
    buffer[kHostPathBytes - 1] = 0;
    return MvLib::fromUtf8(buffer);
}

intptr_t VSTDispatcher::getChunk(int, void** data) {
    releaseChunk();
    if (!data) return 0;
    // Writing the state needs the file writer and the read-only mapping of
    // the base library; until a plug-in class saves a state, there is none.
    return 0;
}

intptr_t VSTDispatcher::setChunk(int, intptr_t size, void* data) {
    releaseChunk();
    if (!data || size <= 0) return 0;
    return 0;
}

}  // namespace MvPlug
