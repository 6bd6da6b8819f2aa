// The peak file loader. The wave it is checked against is made from the
// file's own header, so that inputs get past the matching checks and reach
// the level table and the block.
#include "FuzzSupport.h"
#include "mvplug/wave/Peaks.h"
#include "mvplug/wave/Wave.h"

#include <memory>

namespace {

// Little-endian whatever the host; the caller must have checked that four bytes are there.
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

class Context : public MvPlug::PeaksContext {
  public:
    // Only a call with writing at zero gets the scratch file; any other gets an empty path.
    std::u16string peakFilePath(const MvPlug::Wave&, int writing) override {
        return writing ? std::u16string() : MvFuzz::widen(MvFuzz::scratchPath(".reapeaks"));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto context = std::make_shared<Context>();
    MvFuzz::writeScratch(MvFuzz::scratchPath(".reapeaks"), data, size);

    std::uint8_t channels = 1;
    std::uint32_t rate = 44100, frames = 6000, fileSize = 1000;
    std::int32_t time = 0;
    // The extra 8 bytes cover the count read at HeaderSize + 4, the furthest byte used here.
    if (size >= MvPlug::Peaks::HeaderSize + 8) {
        // Keeps channels at 1 or 2: a byte of 5 gives 2, while 3 leaves remainder 0 and becomes 1.
        channels = std::uint8_t(data[4] % 3 ? data[4] % 3 : 1);
        rate = get32(data + 6);
        if (rate > 400000) rate = 44100;
        time = std::int32_t(get32(data + 10));
        fileSize = get32(data + 14);
        const std::uint32_t perPeak = rate / 400, count = get32(data + MvPlug::Peaks::HeaderSize + 4);
        // A rate of 44100 gives perPeak 110, so a count of 11 makes 1100 frames. The 64-bit
        // product cannot wrap before the cap of 65536. A rate below 400 or a zero count keeps the
        // default 6000.
        if (perPeak && count) frames = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(count - 1) * perPeak, 1u << 16));
    }
    MvPlug::SampleBuffer b(frames, channels);
    // A ramp from -1.00 to 0.99 every 200 frames; without the int cast the unsigned subtraction
    // would wrap.
    for (std::uint8_t c = 0; c < channels; ++c)
        for (std::uint32_t i = 0; i < frames; ++i) *b.sampleAt(c, i) = float(int(i % 200) - 100) / 100;
    MvPlug::Wave w(std::move(b), rate, 16, MvPlug::Wave::SignedInt, MvPlug::Wave::TagWave, 255, 0, 0, {}, -1);
    w.fileInfo.path = u"/nonexistent/fuzz.wav";
    w.fileInfo.size = fileSize;
    // A negative time wraps in unsigned arithmetic and so subtracts: -1 gives the base less
    // 10000000.
    w.fileInfo.time = 116444736000000000ull + std::uint64_t(std::int64_t(time) * 10000000);

    MvPlug::Peaks p(w, context.get());
    if (!p.hasBlock()) return 0;
    const std::uint8_t* const blockEnd = p.block() + p.blockSize();
    for (std::uint32_t n : {0u, 1u, 110u, 4410u, 44100u, 0xFFFFFFFFu}) {
        p.selectLevel(n);
        const std::uint8_t* e = p.entries();
        const std::uint64_t bytes = 4ull * p.block()[4] * p.peakCount();
        // The test against blockEnd precedes the subtraction, so the cast never sees a negative
        // distance.
        if (e < p.block() + MvPlug::Peaks::HeaderSize || e > blockEnd || std::uint64_t(blockEnd - e) < bytes)
            std::abort();
        unsigned sum = 0;
        for (std::uint64_t i = 0; i < bytes; ++i) sum += e[i];
        (void)sum;
    }
    return 0;
}
