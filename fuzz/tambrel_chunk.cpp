// The multi-effect's host chunk over arbitrary bytes: the last byte picks
// the program or the bank form; the sizes that are read are mostly made by
// a short input padded out.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/TambrelFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Tambrix& t = MvFuzz::tambrel();
    if (size == 0) return 0;
    const bool preset = data[size - 1] & 1;
    static const int32_t sizes[] = {772, 980, 98816, 125440};
    std::vector<std::uint8_t> bytes(data, data + size - 1);
    if (size >= 2 && (data[size - 1] & 2))
        bytes.resize(static_cast<std::size_t>(sizes[(data[size - 1] >> 2) & 3]));
    t.setChunk(bytes.data(), static_cast<int32_t>(bytes.size()), preset);
    float l[64] = {}, r[64] = {};
    float* io[2] = {l, r};
    t.resume();
    t.processReplacing(io, io, 64);
    return 0;
}
