// The AIFF and AIFC reader: big-endian chunks, the 80-bit sample rate and DWVW.
#include "mvplug/wave/AiffFormat.h"
#include "mvlib/ByteReader.h"
#include "mvplug/wave/Wave.h"
#include "mvplug/wave/WaveBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace MvPlug {

using namespace WaveBytes;

namespace {

// Turns an AIFF or AIFC byte stream into the samples, loops and tuning of a Wave. readAiff first
// walks all chunks and notes only where the ones it needs lie, as pointers into the reader's data,
// so the order of the chunks in the file does not matter. It then checks the format fields, builds
// loops from the instrument and marker chunks, and decodes the samples. A malformed chunk ends the
// walk quietly, and its reason is reported only if the format or sound chunk was not found. DWVW
// data goes through one DwvwDecoder per channel, all drawing on the same byte stream.
constexpr std::uint32_t tag(const char (&s)[5]) {
    return fourCC(s);
}

// What ends the chunk scan, in words that name the chunk and its place.
struct ScanStop : std::out_of_range {
    using std::out_of_range::out_of_range;
};

// One big-endian chunk: the position after it is the end of its body plus a pad byte.
struct IffChunk {
    const std::uint8_t* header;
    const std::uint8_t* body;
    const std::uint8_t* bodyEnd;
    std::uint32_t id;
    std::uint32_t size;
    std::string where;  // "the "COMM" chunk at byte 12", counted from the file's start

    IffChunk(MvLib::IO::ByteReader& r, const std::uint8_t* file) {
        if (r.end() - r.position() < 8) MvLib::IO::throwOutOfBounds();
        header = r.position();
        id = be32(header);
        size = be32(header + 4);
        body = header + 8;
        where = "the " + chunkIdText(header) + " chunk at byte " + std::to_string(header - file);
        // Compares sizes before bodyEnd is formed, so a huge declared size never yields a pointer
        // past the data.
        if (size > std::size_t(r.end() - body))
            throw ScanStop(where + " claims " + std::to_string(size) + " bytes, but " +
                           std::to_string(r.end() - body) + " remain");
        bodyEnd = body + size;
        // A body of 5 bytes moves the reader by 6. The minimum accepts a last chunk whose pad byte
        // is absent.
        r.seek(std::min<std::int64_t>(bodyEnd - r.begin() + (size & 1), r.size()));
    }
};

// Refers to a chunk inside the input without owning it; a null p means the chunk was not found.
struct Body {
    const std::uint8_t* p = nullptr;
    std::uint32_t size = 0;
    std::string where;
    explicit operator bool() const { return p != nullptr; }
};

void need(const IffChunk& c, std::uint64_t minimum) {
    if (c.size < minimum)
        throw ScanStop(c.where + " holds " + std::to_string(c.size) + " bytes, fewer than its " +
                       std::to_string(minimum));
}

// A compression type for a message: its four characters, or its value.
std::string compressionText(std::uint32_t type) {
    const std::uint8_t b[4] = {std::uint8_t(type >> 24), std::uint8_t(type >> 16), std::uint8_t(type >> 8),
                               std::uint8_t(type)};
    return chunkIdText(b);
}

Loop::Mode aiffLoopMode(unsigned playMode) {
    return playMode == 1 ? Loop::Forward : playMode == 2 ? Loop::Bidirectional : Loop::None;
}

}  // namespace

double Extended80::toDouble(const std::uint8_t* b) {
    const bool negative = b[0] & 0x80;
    // The exponent is biased by 16383 and the mantissa has its integer bit written out, so hi
    // scales by e - 16383 - 31 and lo by e - 16383 - 63. For 44100, e is 16398 and hi is
    // 0xAC440000, which times 2 to the power -16 gives 44100.
    const int e = (b[0] & 0x7F) << 8 | b[1];
    const std::uint32_t hi = be32(b + 2), lo = be32(b + 6);
    double v;
    if (e == 0 && hi == 0 && lo == 0)
        v = 0;
    else if (e == 0x7FFF)
        v = HUGE_VAL;
    else
        v = std::ldexp(double(hi), e - 16414) + std::ldexp(double(lo), e - 16446);
    return negative ? -v : v;
}

DwvwDecoder::DwvwDecoder(MvLib::IO::ByteReader& bytes, unsigned wordSize)
    : bits_(bytes), n_(int(wordSize)), maxChange_(int(wordSize) / 2) {}

std::uint32_t DwvwDecoder::readBits(int count) {
    // The bit reader takes at most 25 bits at a time.
    if (count <= 16) return bits_.read(unsigned(count));
    // A count of 29 is read as 13 high bits, then 16 low ones.
    std::uint32_t high = bits_.read(unsigned(count - 16));
    return high << 16 | bits_.read(16);
}

// Each sample is stored as a change of bit width, then a difference of that width from the
// previous sample. Both width_ and value_ carry over, so samples must be read in order and none
// skipped.
float DwvwDecoder::next() {
    // Counts zero bits up to a one. At maxChange_ the count stops without reading a closing one:
    // with 16-bit words, eight zeros already mean 8.
    int k = 0;
    while (k < maxChange_ && bits_.read(1) == 0) ++k;
    if (k > 0) {
        width_ = bits_.read(1) ? width_ - k : width_ + k;
        // Widths wrap within 0 to n_ - 1. With 16-bit words, 2 - 5 becomes 13, and 13 + 5 becomes
        // 2.
        width_ = (width_ + n_) % n_;
    }
    if (width_ > 0) {
        // The top bit of the difference is implied by the width, so width 3 reads two bits and
        // gives 4 to 7. Width 0 reads nothing and repeats the last value.
        std::int64_t delta = std::int64_t(1) << (width_ - 1);
        if (width_ > 1) delta |= readBits(width_ - 1);
        if (bits_.read(1)) delta = -delta;
        // The sign and magnitude reach only -32767 in 16-bit words; one more bit there tells it
        // from -32768.
        if (delta == 1 - (std::int64_t(1) << (n_ - 1)) && bits_.read(1)) delta -= 1;
        value_ += delta;
    }
    // Brings the sum back into the signed word range, so 32767 + 1 becomes -32768. One correction
    // is enough, as a difference is never larger than half.
    const std::int64_t half = std::int64_t(1) << (n_ - 1);
    if (value_ >= half)
        value_ -= 2 * half;
    else if (value_ < -half)
        value_ += 2 * half;
    return float(std::ldexp(double(value_), 1 - n_));
}

// Returns the first marker with this id, pointing at its id field, or null if there is none. A
// list that is cut short throws, and readAiff calls this outside its scan, so that error reaches
// its caller.
const std::uint8_t* Wave::findAiffMarker(const std::uint8_t* mark, std::uint32_t markSize, unsigned id) {
    const unsigned count = be16(mark);
    const std::uint8_t* p = mark + 2;
    const std::uint8_t* end = mark + markSize;
    for (unsigned i = 0; i < count; ++i) {
        if (end - p < 8) MvLib::IO::throwOutOfBounds();
        if (be16(p) == id) return p;
        // Names of 4 and 5 characters both take 6 bytes with their count byte, so either marker is
        // 12 bytes long.
        p += 6 + ((p[6] + 2) & ~1u);  // id, position, then the name with its count byte padded to even
    }
    return nullptr;
}

void Wave::readAiff(MvLib::IO::ByteReader& r) {
    const std::uint8_t* const begin = r.position();
    const std::uint8_t* const limit = r.end();
    if (limit - begin < 12) MvLib::IO::throwOutOfBounds();
    const bool aifc = std::memcmp(begin + 8, "AIFC", 4) == 0;

    Body comm, ssnd, mark, inst, fver;
    std::uint32_t compression = tag("NONE");
    // Why the scan ended before the file did: a missing chunk may be behind it.
    std::string scanStop;
    // Positions in this reader count from byte 12 of the file, which is why IffChunk also gets
    // begin for its messages.
    MvLib::IO::ByteReader scan(begin + 12, std::size_t(limit - begin - 12));
    std::string where;
    try {
        while (scan.end() - scan.position() >= 8) {
            IffChunk c(scan, begin);
            where = c.where;
            const Body b{c.body, c.size, c.where};
            switch (c.id) {
                case tag("COMM"):
                    // The longer AIFC minimum covers the compression type at byte 18 and the
                    // name's length at byte 22, both read below.
                    need(c, aifc ? 24 : 18);
                    if (aifc) {
                        // The compression name may run past a declared size that is too small.
                        const std::uint8_t* nameEnd = c.body + 23 + c.body[22];
                        if (nameEnd > limit)
                            throw ScanStop("the compression name in " + c.where +
                                           " runs past the end of the file");
                        compression = be32(c.body + 18);
                        // Overrides the position IffChunk chose. With a declared size of 24 and a
                        // name of 14 characters, the name ends at 37 and the next chunk is sought
                        // at 38.
                        if (nameEnd > c.bodyEnd)
                            scan.seek(std::min<std::int64_t>(
                                nameEnd - scan.begin() + ((nameEnd - c.body) & 1), scan.size()));
                    }
                    // Set only once the checks have passed; a later chunk with the same id
                    // replaces an earlier one.
                    comm = b;
                    break;
                case tag("SSND"):
                    need(c, 8), ssnd = b;
                    break;
                case tag("MARK"):
                    // The first check makes the marker count readable; the second asks for 8 bytes
                    // per marker, the least one can take, so 3 markers need 26.
                    need(c, 2), need(c, 2 + 8ull * be16(c.body)), mark = b;
                    break;
                case tag("INST"):
                    need(c, 20), inst = b;
                    break;
                case tag("FVER"):
                    need(c, 4), fver = b;
                    break;
                default:
                    break;
            }
        }
        if (scan.position() < scan.end())
            scanStop = std::to_string(scan.end() - scan.position()) + " bytes at byte " +
                       std::to_string(scan.position() - begin) + " are too few for a chunk header";
    } catch (const std::bad_alloc&) {
        throw;  // not a malformed chunk: the cause must reach the caller
    } catch (const ScanStop& e) {
        // A malformed chunk ends the scan; what came before it stands.
        scanStop = e.what();
    } catch (...) {
        scanStop = where + " cannot be read";
    }

    // A missing FVER chunk is accepted; only a present one with another version is refused.
    if (aifc && fver && be32(fver.p) != 0xA2805140u)
        throw std::runtime_error("Invalid AIFC format version " + std::to_string(be32(fver.p)) + " in " +
                                 fver.where);
    if (!comm || !ssnd) {
        std::string why = !comm && !ssnd ? "no \"COMM\" or \"SSND\" chunk"
                          : !comm        ? "no \"COMM\" chunk"
                                         : "no \"SSND\" chunk";
        if (!scanStop.empty()) why += "; the chunk scan stopped: " + scanStop;
        throw std::runtime_error("No sound data: " + why);
    }
    if (!aifc) compression = tag("NONE");

    // Zero stands for a size not yet known: NONE gets it from the sample size below, while DWVW
    // keeps zero to mark samples of varying length.
    unsigned bytesPerSample;
    switch (compression) {
        case tag("NONE"):
            bytesPerSample = 0;
            break;  // from the sample size
        case tag("fl32"):
        case tag("FL32"):
            bytesPerSample = 4;
            break;
        case tag("fl64"):
        case tag("FL64"):
            bytesPerSample = 8;
            break;
        case tag("alaw"):
        case tag("ALAW"):
        case tag("ulaw"):
        case tag("ULAW"):
            bytesPerSample = 1;
            break;
        case tag("DWVW"):
            bytesPerSample = 0;
            break;
        default:
            throw std::runtime_error("Unsupported compression " + compressionText(compression) + " in " +
                                     comm.where);
    }

    // Read as signed, so 0x8000 and above turn negative and are refused. The limit of 255 lets the
    // count fit the 8-bit argument of SampleBuffer.
    const int channels = std::int16_t(be16(comm.p));
    std::uint32_t frames = be32(comm.p + 2);
    const int bits = std::int16_t(be16(comm.p + 6));
    if (channels <= 0 || channels > 255)
        throw std::runtime_error("Invalid channel count in " + comm.where + ": " + std::to_string(channels) +
                                 ", where a wave has 1 to 255");
    const int maxBits = compression == tag("NONE") ? 32 : compression == tag("DWVW") ? 31 : 0x7FFF;
    if (bits <= 0 || bits > maxBits)
        throw std::runtime_error(
            "Invalid sample size in " + comm.where + ": " + std::to_string(bits) + " bits, where " +
            (maxBits == 0x7FFF ? "it must be above 0" : "1 to " + std::to_string(maxBits) + " are possible"));
    if (compression == tag("NONE")) bytesPerSample = unsigned(bits + 7) / 8;

    const double rate = Extended80::toDouble(comm.p + 8);
    checkRate(rate, comm.where);

    if (inst) {
        rootKey = inst.p[0];
        fineTune = std::int8_t(inst.p[1]);
        if (mark) {
            // The sustain loop is at byte 8 and the release loop at byte 14, each a play mode and
            // two marker ids. Both are added, even when the mode is none.
            for (unsigned at : {8u, 14u}) {
                const std::uint8_t* startMarker = findAiffMarker(mark.p, mark.size, be16(inst.p + at + 2));
                const std::uint8_t* endMarker = findAiffMarker(mark.p, mark.size, be16(inst.p + at + 4));
                // A start marker that is not found gives 0 and a missing end marker gives 1.
                Loop l(startMarker ? be32(startMarker + 2) : 0, endMarker ? be32(endMarker + 2) + 1 : 1,
                       aiffLoopMode(be16(inst.p + at)));
                formatLoopName(l.name, "%u", unsigned(loops.size() + 1));
                loops.push_back(l);
            }
        }
    }

    // The samples may not reach past the SSND chunk, whatever COMM declares.
    if (be32(ssnd.p) > ssnd.size - 8)
        throw std::runtime_error("Invalid sample data offset in " + ssnd.where + ": " +
                                 std::to_string(be32(ssnd.p)) + " bytes, where the chunk holds " +
                                 std::to_string(ssnd.size - 8) + " after its offset and block size");
    const std::uint8_t* samplesStart = ssnd.p + 8 + std::uint64_t(be32(ssnd.p));
    // Cannot go negative, as the offset was checked above. For stereo 16-bit data, 1000 bytes
    // limit the frames to 250, however many COMM declares.
    const std::size_t available = std::size_t(ssnd.p + ssnd.size - samplesStart);
    if (bytesPerSample)
        frames =
            std::uint32_t(std::min<std::uint64_t>(frames, available / (bytesPerSample * unsigned(channels))));
    else  // DWVW takes at least one bit per sample
        frames = std::uint32_t(std::min<std::uint64_t>(frames, available * 8 / unsigned(channels)));

    SampleBuffer buffer(frames, std::uint8_t(channels));
    switch (compression) {
        case tag("NONE"):
            // A 12-bit sample fills 2 bytes, so this passes 4 unused low bits and a scale of 2 to
            // the power -11.
            buffer.fromIntBE(samplesStart, bytesPerSample, 8 * bytesPerSample - unsigned(bits),
                             std::ldexp(1.0f, 1 - bits));
            break;
        case tag("fl32"):
        case tag("FL32"):
            buffer.fromFloat32BE(samplesStart);
            break;
        case tag("fl64"):
        case tag("FL64"):
            buffer.fromFloat64BE(samplesStart);
            break;
        case tag("alaw"):
        case tag("ALAW"):
            buffer.fromALaw(samplesStart);
            break;
        case tag("ulaw"):
        case tag("ULAW"):
            buffer.fromULaw(samplesStart);
            break;
        case tag("DWVW"): {
            MvLib::IO::ByteReader stream(samplesStart, available);
            // Channels follow one another whole instead of being interleaved, and a new decoder
            // starts each with width and value at zero.
            for (int c = 0; c < channels; ++c) {
                DwvwDecoder d(stream, unsigned(bits));
                float* out = buffer.sampleAt(std::uint8_t(c), 0);
                for (std::uint32_t i = 0; i < frames; ++i) out[i] = d.next();
                // The next channel starts at an even distance from samplesStart, so one that ends
                // after 5 bytes skips a sixth.
                if ((stream.position() - samplesStart) & 1 && !stream.atEnd()) stream.skip(1);
            }
            break;
        }
    }
    // Replaced only after decoding has finished, so an exception before this leaves the old
    // samples in place.
    samples = std::move(buffer);
    // Drops any fraction: a rate of 22254.5 is kept as 22254.
    sampleRate = std::uint32_t(rate);
    formatTag = TagAiff;
    start = 0;
    end = frames;
    setDepthFromBits(unsigned(bits));
    // Marker positions were taken from the file unchecked, so the loops are clamped last, once the
    // samples and the end are set.
    for (Loop& l : loops) l = clampLoop(l);
}

}  // namespace MvPlug
