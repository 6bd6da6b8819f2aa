// Standard MIDI files as the host tool reads them for a render.
#include "FuzzSupport.h"
#include "tools/vsthost/MidiFile.h"

#include <cmath>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    try {
        const vsthost::MidiFile f = vsthost::parseMidiFile(bytes);
        double last = 0;
        for (const vsthost::MidiFileEvent& e : f.events) {
            // The negated comparison also rejects NaN, and starting last at 0 rejects a negative
            // first time; events at equal times pass.
            if (e.size < 1 || e.size > 3 || !(e.seconds >= last) || !std::isfinite(e.seconds)) std::abort();
            last = e.seconds;
        }
        // The empty test must come first, since front() on an empty list is undefined.
        if (f.tempos.empty() || f.tempos.front().tick != 0) std::abort();
        (void)f.quartersAt(f.lengthSeconds);
        (void)f.tempoAt(f.lengthSeconds / 2);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
