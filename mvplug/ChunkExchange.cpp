// effGetChunk and effSetChunk: where the state's bytes come from and go to,
// and who owns the memory the host is given.
#include "mvplug/ChunkExchange.h"

#include <optional>

#include "mvlib/ByteReader.h"
#include "mvlib/File.h"
#include "mvlib/FileWriter.h"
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

intptr_t VSTDispatcher::getChunk(int index, void** data) {
    releaseChunk();
    if (!data) return 0;
    std::optional<MvLib::IO::FileWriter> writer;
    {
        // The file loses its name at once: it lives only as long as a handle
        // or the view holds it, even when the process ends abnormally.
        MvLib::FS::TempFile temp(u"chunk");
        // Read and write: the view reads the state back through the same handle.
        writer.emplace(MvLib::FS::File::open(temp.info(), 2));
    }
    const std::u16string hostPath = hostChunkPath();
    intptr_t answer = 0;
    // The plug-in takes the engine mutex itself for as long as it needs: a
    // save that held it throughout would silence the audio thread.
    const bool saved =
        index == 0 ? plugin->saveBank(*writer, hostPath) : plugin->saveProgram(*writer, hostPath);
    writer->flush();
    if (saved) {
        chunk_ = std::make_unique<ChunkHolder>(writer->handle());
        *data = const_cast<void*>(chunk_->data());
        answer = intptr_t(chunk_->size());
    }
    writer.reset();
    return answer;
}

intptr_t VSTDispatcher::setChunk(int index, intptr_t size, void* data) {
    releaseChunk();
    if (!data || size <= 0) return 0;
    MvLib::IO::ByteReader reader(data, std::size_t(size));
    const std::u16string hostPath = hostChunkPath();
    // The plug-in reads the state aside and takes the engine mutex itself
    // only to swap it in: the old sound keeps playing while it reads.
    const bool loaded =
        index == 0 ? plugin->loadBank(reader, hostPath) : plugin->loadProgram(reader, hostPath);
    return loaded ? 1 : 0;
}

}  // namespace MvPlug
