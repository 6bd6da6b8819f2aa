// The synthesizer's host chunk in every size and byte order, as a bank and
// as a preset: afterwards the program is in this machine's order and every
// stored value lies in 0..1.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "velisa/engine/Velisa.h"

namespace {

intptr_t host(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// One instance for the whole run, never destroyed, so that it writes no
// configuration; its user folder is a scratch path that does not exist.
Velisa& instance() {
    static Velisa* v = [] {
        ::setenv("XDG_DATA_HOME", MvFuzz::scratchPath("-velisa").c_str(), 1);
        return new Velisa(host);
    }();
    return *v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Velisa& v = instance();
    // The first byte picks the form; the rest is the chunk.
    std::vector<std::uint8_t> chunk(data + 1, data + size);
    v.setChunk(chunk.data(), static_cast<int32_t>(chunk.size()), data[0] & 1);
    const std::uint8_t* d = v.programData();
    if (d[0] != 'L') {
        std::fprintf(stderr, "velisa_chunk: marker %d\n", d[0]);
        std::abort();
    }
    for (int i = 0; i < VelisaProgram::kStored; ++i) {
        const float x = VelisaProgram::param(d, i);
        if (!(x >= 0.0f && x <= 1.0f)) {
            std::fprintf(stderr, "velisa_chunk: value %d is %g\n", i, x);
            std::abort();
        }
    }
    return 0;
}
