// The state chunk reader over arbitrary bytes: a bank chunk into a plug-in.
#include <cstddef>
#include <cstdint>

#include "mvlib/ByteReader.h"
#include "mvplug/ErrorReporter.h"
#include "zelvic/engine/Zelvic.h"

namespace {
void quiet(const char16_t*, const char16_t*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ZV::Zelvic* plugin = [] {
        MvPlug::setExceptionHandler(&quiet);
        return new ZV::Zelvic;
    }();
    MvLib::IO::ByteReader reader(data, size);
    plugin->loadChunk(reader, u"", size & 1);
    return 0;
}
