// Wave files of every format the loader recognises, through the path a
// document or the browser gives it.
#include "FuzzSupport.h"
#include "mvplug/wave/Wave.h"

#include <exception>
#include <stdexcept>

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "loaded wave breaks: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = MvFuzz::scratchPath(".wav");
    MvFuzz::writeScratch(path, data, size);
    try {
        MvPlug::Wave w(MvFuzz::widen(path));
        check(w.channels() >= 1, "no channel");
        check(w.start <= w.end && w.end <= w.frames(), "play range outside the samples");
        for (const MvPlug::Loop& l : w.loops) check(l.start <= l.end && l.end <= w.frames(), "loop outside the samples");
    } catch (const std::runtime_error& e) {
        if (!MvFuzz::startsWith(e.what(), "Could not load ")) MvFuzz::badMessage(e.what());
    }
    return 0;
}
