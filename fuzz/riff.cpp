// The chunk and bit readers under every reader of RIFF-shaped data: a walk
// of nested RIFF/LIST chunks that touches every body byte, then bit fields
// of widths taken from the data.
#include "FuzzSupport.h"
#include "mvlib/ByteReader.h"

#include <stdexcept>

namespace {

using MvLib::IO::ByteReader;
using MvLib::IO::RiffChunk;

unsigned sink;

void walk(ByteReader r, int depth) {
    while (r.remaining() >= 8) {
        RiffChunk c(r);
        if (c.bodyStart() < r.begin() || c.bodyEnd() > r.end() || c.bodyEnd() - c.bodyStart() != c.size())
            std::abort();
        ByteReader body = c.body();
        for (std::uint32_t i = 0; i < c.size(); ++i) sink += body.u8();
        if (!body.atEnd()) std::abort();
        if (depth < 8 && (c.is("RIFF") || c.is("LIST")) && c.size() >= 4) {
            ByteReader inner = c.body();
            inner.skip(4);
            walk(ByteReader(inner.position(), inner.end()), depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        walk(ByteReader(data, size), 0);
    } catch (const std::out_of_range&) {
    }
    ByteReader r(data, size);
    MvLib::IO::BitReader bits(r);
    try {
        while (!r.atEnd()) {
            const int n = 1 + bits.read(5) % 25;
            const std::uint32_t v = bits.read(n);
            if (n < 32 && v >> n) std::abort();
            sink += v;
        }
    } catch (const std::out_of_range&) {
    }
    return 0;
}
