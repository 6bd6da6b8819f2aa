// A wave embedded in the plug-in state as a RIFF/WAVE image: the reader
// gets the bytes without the loader's check of the magic.
#include "FuzzSupport.h"
#include "mvlib/ByteReader.h"
#include "mvplug/wave/Wave.h"

#include <exception>
#include <new>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MvLib::IO::ByteReader r(data, size);
    try {
        MvPlug::Wave w(u"embedded", 1, 1, r);
        if (!(w.start <= w.end && w.end <= w.frames())) std::abort();
        for (const MvPlug::Loop& l : w.loops)
            if (!(l.start <= l.end && l.end <= w.frames())) std::abort();
    } catch (const std::exception&) {
        // The state reader wraps whatever the image reader throws.
    }
    return 0;
}
