// The WAV reader and writer, with the sampler's own smpl/cue/list dialect.
#include "mvlib/ByteReader.h"
#include "mvlib/FileWriter.h"
#include "mvplug/wave/Wave.h"
#include "mvplug/wave/WaveBytes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string>

namespace MvPlug {

using namespace WaveBytes;

namespace {

constexpr std::uint32_t idFmt = riffId("fmt "), idData = riffId("data"), idFact = riffId("fact"),
                        idSmpl = riffId("smpl"), idInst = riffId("inst"), idCue = riffId("cue "),
                        idList = riffId("list"), idAcid = riffId("acid"), idAdtl = riffId("adtl"),
                        idLabl = riffId("labl");

constexpr std::uint16_t TagPcm = 1, TagFloat = 3, TagALaw = 6, TagULaw = 7, TagExtensible = 0xFFFE;

// Points into the file image without copying, so it is valid only while the reader's bytes are. A
// null p means the chunk was not found; a chunk of size 0 still counts as found.
struct Body {
    const std::uint8_t* p = nullptr;
    std::uint32_t size = 0;
    std::size_t at = 0;  // the chunk header's place in the file
    explicit operator bool() const { return p != nullptr; }
};

std::string chunkAt(const std::uint8_t* header, std::size_t at) {
    return "the " + chunkIdText(header) + " chunk at byte " + std::to_string(at);
}

// What ends the chunk scan, in words that name the chunk and its place.
struct ScanStop : std::out_of_range {
    using std::out_of_range::out_of_range;
};

// A chunk shorter than its minimum ends the scan like a chunk running past the end.
void need(const MvLib::IO::RiffChunk& c, std::uint64_t minimum, const std::string& where) {
    if (c.size() < minimum)
        throw ScanStop(where + " holds " + std::to_string(c.size()) + " bytes, fewer than its " +
                       std::to_string(minimum));
}

// Types 32 to 37 stand for mode values 0 to 5, and only in a chunk with the sampler's own tags. In
// other files they give None like any unknown type; the loop itself is kept.
Loop::Mode modeFromSmplType(std::uint32_t type, bool ours) {
    switch (type) {
        case 0:
            return Loop::Forward;
        case 1:
            return Loop::Bidirectional;
        case 2:
            return Loop::Backward;
        default:
            if (ours && type >= 32 && type <= 37) return Loop::Mode(type - 32);
            return Loop::None;
    }
}

// Inverse of modeFromSmplType: modes beyond the three standard types are stored as 32 plus their
// value, which reads back only because writeWav also writes the tags.
std::uint32_t smplTypeFromMode(Loop::Mode m) {
    switch (m) {
        case Loop::Forward:
            return 0;
        case Loop::Bidirectional:
            return 1;
        case Loop::Backward:
            return 2;
        default:
            return 32 + std::uint32_t(m);
    }
}

// Signed fraction of a semitone as the smpl chunk carries it.
std::int32_t fineFromFraction(std::int32_t f) {
    // The 64-bit product avoids overflow, and the division truncates toward zero. 1073741824, a
    // quarter of the 32-bit range, gives 25; the int32 extremes give -50 and 49, so the result
    // fits an int8.
    return std::int32_t(std::int64_t(f) * 100 / 4294967295LL);
}

// The smallest fraction whose truncated reading gives c cents (c in -50..49).
std::int32_t fractionFromFine(int c) {
    // Adding 99 rounds the division up. For 25 cents it gives 1073741824, which reads back as 25,
    // where 1073741823 would read back as 24. -50 gives exactly the lowest int32, but +50 would
    // not fit, hence the range.
    std::int64_t mag = (std::int64_t(c < 0 ? -c : c) * 4294967295LL + 99) / 100;
    return std::int32_t(c < 0 ? -mag : mag);
}

}  // namespace

// Reads 8 bytes unconditionally, so the caller must have checked the body's size first, as readWav
// does with its minimum of 36.
bool Wave::checkSmplTags(const std::uint8_t* smplBody) {
    return std::memcmp(smplBody, "MRV ", 4) == 0 && std::memcmp(smplBody + 4, "ZLVX", 4) == 0;
}

// Works in two passes: the scan only notes where the chunks lie, then the format is checked and
// the samples, loops, markers and tempo are taken from the noted bodies. This lets chunks come in
// any order. Root key and fine tune are the exception: they are set during the scan, so between an
// inst and an accepted smpl chunk the later one wins.
void Wave::readWav(MvLib::IO::ByteReader& r, bool fromFile) {
    const std::uint8_t* const begin = r.position();
    const std::uint8_t* const limit = r.end();
    if (limit - begin < 1) MvLib::IO::throwOutOfBounds();

    Body fmt, data, fact, cue, acid, smpl;
    bool smplOurs = false, hadInst = false;
    std::map<std::uint32_t, std::string> labels;
    // Why the scan ended before the file did: a missing chunk may be behind it.
    std::string scanStop;

    if (limit - begin >= 12) {
        MvLib::IO::ByteReader scan(begin + 12, std::size_t(limit - begin - 12));
        std::string where;
        try {
            while (scan.end() - scan.position() >= 8) {
                const std::uint8_t* header = scan.position();
                where = chunkAt(header, std::size_t(header - begin));
                // Compared before the RiffChunk is built, so that the message can give both
                // numbers. The loop condition guarantees the 8 header bytes, so left can't go
                // below 0.
                const std::uint64_t claimed = le32(header + 4), left = std::uint64_t(scan.end() - header - 8);
                if (claimed > left)
                    throw ScanStop(where + " claims " + std::to_string(claimed) + " bytes, but " +
                                   std::to_string(left) + " remain");
                // Nothing else in the loop moves scan onward; the RiffChunk does it, which is also
                // why the label loop below can simply continue.
                MvLib::IO::RiffChunk c(scan);
                const Body b{c.bodyStart(), c.size(), std::size_t(header - begin)};
                switch (c.id()) {
                    case idFmt:
                        need(c, 16, where), fmt = b;
                        break;
                    case idData:
                        data = b;
                        break;
                    case idFact:
                        need(c, 4, where), fact = b;
                        break;
                    case idSmpl: {
                        need(c, 36, where);
                        // A count of zero or less needs just the 36 fixed bytes, and the loop pass
                        // later does nothing with it. Two loops need 36 + 48 = 84 bytes; the
                        // multiplication is 64-bit so that a huge count can't wrap to a small
                        // minimum.
                        std::int32_t n = std::int32_t(le32(b.p + 28));
                        if (n > 0) need(c, 36 + 24ull * std::uint32_t(n), where);
                        bool ours = checkSmplTags(b.p);
                        // The first smpl chunk stands unless a later one has the sampler's tags,
                        // which then replaces its position, root key and tuning together.
                        if (!smpl || ours) {
                            smpl = b;
                            smplOurs = ours;
                            // The low byte of the 32-bit unity note. A root key of 255 is written
                            // as -1, whose low byte is 255 again.
                            rootKey = b.p[12];
                            fineTune = std::int8_t(fineFromFraction(std::int32_t(le32(b.p + 16))));
                        }
                        break;
                    }
                    case idInst:
                        need(c, 7, where);
                        hadInst = true;
                        rootKey = b.p[0];
                        fineTune = std::int8_t(b.p[1]);
                        break;
                    case idCue:
                        need(c, 4, where), cue = b;
                        break;
                    case idList: {
                        need(c, 4, where);
                        if (c.size() > 4 && le32(b.p) == idAdtl) {
                            MvLib::IO::ByteReader sub(b.p + 4, b.size - 4);
                            while (sub.end() - sub.position() >= 8) {
                                MvLib::IO::RiffChunk s(sub);
                                if (s.id() != idLabl) continue;
                                need(s, 8, "a label in " + where);
                                const char* text = reinterpret_cast<const char*>(s.bodyStart() + 4);
                                // emplace keeps the first label of an id and ignores repeats.
                                // strnlen stops at the chunk's end when the text has no
                                // terminating zero, and the minimum of 8 above keeps size - 4 from
                                // wrapping.
                                labels.emplace(le32(s.bodyStart()),
                                               std::string(text, strnlen(text, s.size() - 4)));
                            }
                        }
                        break;
                    }
                    case idAcid:
                        need(c, 24, where), acid = b;
                        break;
                    default:
                        break;
                }
            }
            // One to seven leftover bytes are no error in themselves; the note is used only if a
            // required chunk turns out to be missing.
            if (scan.position() < scan.end())
                scanStop = std::to_string(scan.end() - scan.position()) + " bytes at byte " +
                           std::to_string(scan.position() - begin) + " are too few for a chunk header";
        } catch (const std::bad_alloc&) {
            throw;  // not a malformed chunk: the cause must reach the caller
        } catch (const ScanStop& e) {
            // A malformed chunk ends the scan; what came before it stands.
            scanStop = e.what();
        } catch (...) {
            // Top-level sizes were checked before their RiffChunk was built, so what arrives here
            // comes from a chunk nested in the one that where names.
            scanStop = "a sub-chunk of " + where + " runs past its end";
        }
    } else {
        scanStop = "the file ends within its 12-byte RIFF header";
    }
    // Only these two chunks are required. When both were found, a scan that stopped early is
    // accepted silently and scanStop is dropped.
    if (!fmt || !data) {
        std::string why = !fmt && !data ? "no \"fmt \" or \"data\" chunk"
                          : !fmt        ? "no \"fmt \" chunk"
                                        : "no \"data\" chunk";
        if (!scanStop.empty()) why += "; the chunk scan stopped: " + scanStop;
        throw std::runtime_error("Invalid wav: " + why);
    }

    const std::string inFmt = " in the format chunk at byte " + std::to_string(fmt.at);
    auto invalid = [&](const std::string& why) {
        return std::runtime_error("Invalid format chunk at byte " + std::to_string(fmt.at) + ": " + why);
    };
    unsigned tag = le16(fmt.p);
    const unsigned channels = le16(fmt.p + 2);
    const unsigned bits = le16(fmt.p + 14);
    // Rounded up to whole bytes: 12 bits take 2 bytes, 20 bits take 3.
    const unsigned bytes = (bits + 7) / 8;
    unsigned significant = bits;
    // The upper limit matches the uint8_t channel count the sample buffer takes. Rejecting 0
    // channels here and 0 bytes below also keeps the frame division from dividing by zero.
    if (channels == 0 || channels > 255)
        throw invalid(std::to_string(channels) + " channels, where a wave has 1 to 255");
    if (bytes == 0) throw invalid("0 bits per sample");

    std::uint32_t frames;
    // The tag is still the raw one here, so an extensible file with a fact chunk takes its count
    // from there even if its samples are PCM. With 800 data bytes of stereo 32-bit floats, a claim
    // of 120 frames is cut to 100 below.
    if (tag != TagPcm && fact)
        frames = le32(fact.p);
    else
        frames = data.size / (bytes * channels);
    // Never decode past the data chunk, whatever the fact chunk claims.
    frames = std::min<std::uint32_t>(frames, data.size / (bytes * channels));

    const char* tagName = "format tag ";
    if (tag > TagExtensible)
        throw std::runtime_error(std::string("Unsupported ") + tagName + std::to_string(tag) + inFmt);
    if (tag == TagExtensible) {
        if (limit - fmt.p < 40)
            throw invalid("the extensible format's 40 bytes run past the end of the file");
        if (le16(fmt.p + 16) == 0) throw invalid("an extensible format with an extension size of 0");
        // Valid bits of 0 leave the container's width in force. Otherwise 24 valid bits in a
        // 32-bit container make significant 24 while bytes stays 4.
        if (unsigned valid = le16(fmt.p + 18)) significant = valid;
        // The sub-format GUID begins with the plain format tag, so the switch below treats both
        // header forms alike.
        tag = le16(fmt.p + 24);
        tagName = "sub-format tag ";
    }
    switch (tag) {
        case TagPcm:
            if (bytes > 4) throw invalid(std::to_string(bits) + " bits per PCM sample, where 32 is the most");
            // More valid bits than the container holds would make the unsigned shift passed to
            // fromIntLE wrap around.
            if (significant > 8 * bytes)
                throw invalid(std::to_string(significant) + " valid bits in a " + std::to_string(8 * bytes) +
                              "-bit container");
            break;
        case TagFloat:
            if (bytes != 4 && bytes != 8)
                throw invalid(std::to_string(bits) + " bits per float sample, where 32 or 64 are possible");
            break;
        case TagALaw:
        case TagULaw:
            break;
        default:
            throw std::runtime_error(std::string("Unsupported ") + tagName + std::to_string(tag) + inFmt);
    }
    // An image handed to the constructor is read with fromFile false, so its rate is taken over
    // without this check.
    if (fromFile) checkRate(le32(fmt.p + 4), "the format chunk at byte " + std::to_string(fmt.at));

    // Decoded into a local buffer and moved in at the end, so the wave keeps its old samples if
    // the allocation throws.
    SampleBuffer buffer(frames, std::uint8_t(channels));
    const std::uint8_t* src = data.p;
    switch (tag) {
        case TagPcm:
            if (bytes == 1)
                buffer.fromU8(src);
            else if (bytes == 2)
                buffer.fromS16LE(src);
            else
                buffer.fromIntLE(src, bytes, 8 * bytes - significant, std::ldexp(1.0f, 1 - int(significant)));
            break;
        case TagFloat:
            if (bytes == 4)
                buffer.fromFloat32LE(src);
            else
                buffer.fromFloat64LE(src);
            break;
        case TagALaw:
            buffer.fromALaw(src);
            break;
        case TagULaw:
            buffer.fromULaw(src);
            break;
    }
    samples = std::move(buffer);
    sampleRate = le32(fmt.p + 4);
    // Takes the valid bits, not the container's, so 24 bits in a 4-byte container are saved as
    // 24-bit integers again.
    setDepthFromBits(significant);
    formatTag = TagWave;
    // The region defaults to the whole wave; the cue markers further down may narrow it, and they
    // need these values in place first.
    start = 0;
    end = frames;

    if (smpl) {
        std::int32_t n = std::int32_t(le32(smpl.p + 28));
        for (std::int32_t i = 0; i < n; ++i) {
            const std::uint8_t* rec = smpl.p + 36 + 24 * std::size_t(i);
            // The file's loop end is inclusive and the wave's exclusive: a stored 999 becomes
            // 1000. writeWav subtracts the 1 again.
            Loop l(le32(rec + 8), le32(rec + 12) + 1, modeFromSmplType(le32(rec + 4), smplOurs));
            // The running number is the fallback name, overwritten when a label with the record's
            // id exists.
            formatLoopName(l.name, "%u", unsigned(loops.size() + 1));
            auto label = labels.find(le32(rec));
            if (label != labels.end()) copyShortName(l.name, label->second.c_str());
            loops.push_back(clampLoop(l));
        }
    }
    if (cue) {
        std::uint32_t n = le32(cue.p);
        // The count comes from the file, so each point must also fit the chunk; the 64-bit sum
        // can't wrap. A chunk cut short yields the points that are complete.
        for (std::uint32_t i = 0; i < n && 4 + 24 * (std::uint64_t(i) + 1) <= cue.size; ++i) {
            const std::uint8_t* point = cue.p + 4 + 24 * std::size_t(i);
            auto label = labels.find(le32(point));
            if (label == labels.end()) continue;
            if (label->second == "zv:start")
                start = le32(point + 20);
            else if (label->second == "zv:end")
                end = le32(point + 20);
        }
        // Markers from a file must still lie within the wave.
        end = std::min(end, frames);
        // Must follow the clamping of end, since start is held to the clamped value. With 1000
        // frames, markers 1200 and 5000 both become 1000, an empty region.
        start = std::min(start, end);
    }
    if (acid) {
        tempo = std::bit_cast<float>(le32(acid.p + 20));
        flags |= TempoFromFile;
        // The key here counts only if the chunk flags it as set (value 2) and neither an inst nor
        // a smpl chunk has given one.
        if ((le32(acid.p) & 2) && !hadInst && !smpl) rootKey = acid.p[4];
    }
}

// Each ChunkWriter has its own scope, so one chunk is closed before the next begins, while riff
// lives to the end and encloses them all. Offsets and ids must stay in step with readWav.
void Wave::writeWav(MvLib::IO::FileWriter& w) const {
    // A kind of 0 is what the NoLoad constructor leaves: such a wave has no sample format to write
    // yet.
    if (sampleKind == 0 || sampleKind > 3) throw std::runtime_error("Bad format");
    const unsigned channels = samples.channels;
    const std::uint32_t frames = samples.frames;
    const unsigned depth = sampleKind == Float ? 32 : bitDepth;
    ByteSink out(w);

    MvLib::IO::ChunkWriter riff(w, riffId("RIFF"));
    out.tag("WAVE");
    {
        MvLib::IO::ChunkWriter c(w, idFmt);
        // In practice the 24-bit integers: 16-bit, 8-bit and float samples use a plain tag.
        const bool extensible = sampleKind == SignedInt && bitDepth != 16;
        out.u16(sampleKind == Float ? TagFloat : extensible ? TagExtensible : TagPcm);
        out.u16(channels);
        out.u32(sampleRate);
        out.u32(std::uint32_t(std::uint64_t(bitDepth) * channels * sampleRate / 8));
        out.u16((bitDepth * channels) / 8);
        out.u16(bitDepth);
        if (sampleKind == Float) out.u16(0);
        if (extensible) {
            static const std::uint8_t pcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            // 22 bytes follow: valid bits (2), channel mask (4) and GUID (16). readWav rejects an
            // extension size of 0, and reads the PCM tag from the GUID's first two bytes.
            out.u16(22);
            out.u16(bitDepth);
            out.u32(0);
            out.bytes(pcmGuid, 16);
        }
    }
    {
        MvLib::IO::ChunkWriter c(w, idData);
        const unsigned width = depth / 8;
        const double full = std::ldexp(1.0, int(depth) - 1);
        std::uint8_t v[8];
        for (std::uint32_t i = 0; i < frames; ++i) {
            for (unsigned ch = 0; ch < channels; ++ch) {
                const float x = *samples.sampleAt(std::uint8_t(ch), i);
                if (sampleKind == Float) {
                    putLe32(v, std::bit_cast<std::uint32_t>(x));
                } else if (sampleKind == UnsignedInt) {
                    // Unsigned samples centre on 128: 0.0 gives 128, 1.0 gives 255, -1.0 gives 1,
                    // and only values beyond -1.0 can reach 0.
                    v[0] = std::uint8_t(clampRound(double(x) * 127, -128, 127) + 128);
                } else {
                    // Scaled by full - 1 so that 1.0 fits: at 24 bits it gives 8388607. Louder
                    // samples are clamped rather than wrapped.
                    std::int32_t s =
                        clampRound(double(x) * (full - 1), std::int32_t(-full), std::int32_t(full - 1));
                    for (unsigned k = 0; k < width; ++k) v[k] = std::uint8_t(std::uint32_t(s) >> (8 * k));
                }
                out.bytes(v, sampleKind == UnsignedInt ? 1 : width);
            }
        }
    }
    {
        // Written ahead of smpl, so on reading the smpl values, normalised to -50..49 cents,
        // replace these.
        MvLib::IO::ChunkWriter c(w, idInst);
        const std::uint8_t inst[7] = {rootKey, std::uint8_t(fineTune), 0, 0, 0, 0, 0};
        out.bytes(inst, 7);
    }
    {
        // The unity note and a fraction in -50..49 cents that together give the pitch.
        std::int32_t unity = std::int8_t(rootKey);
        int cents = std::clamp(int(fineTune), -50, 49);
        if (rootKey != 255) {
            int pitch = rootKey * 100 + fineTune;
            // Key 60 with fine tune 70 is pitch 6070, giving -30 cents and unity 61. The second
            // modulo keeps the remainder positive for pitches below 0.
            cents = ((pitch + 50) % 100 + 100) % 100 - 50;
            unity = (pitch - cents) / 100;
            if (unity < 0 || unity > 127) {
                // At the keyboard's edge the cents take up what they can: key 127 with +60 would
                // be unity 128 at -40, and becomes 127 at +49.
                unity = std::clamp(unity, 0, 127);
                cents = std::clamp(pitch - unity * 100, -50, 49);
            }
        }
        MvLib::IO::ChunkWriter c(w, idSmpl);
        out.tag("MRV ");
        out.tag("ZLVX");
        // Sample period in nanoseconds, 22675 at 44100 Hz; the test avoids dividing by a rate of
        // 0.
        out.u32(sampleRate ? 1000000000u / sampleRate : 0);
        out.u32(std::uint32_t(unity));
        out.u32(std::uint32_t(fractionFromFine(cents)));
        out.u32(0);
        out.u32(0);
        out.u32(std::uint32_t(loops.size()));
        out.u32(0);
        for (std::size_t i = 0; i < loops.size(); ++i) {
            const Loop& l = loops[i];
            // Ids 0 and 1 belong to the start and end markers, so loop labels begin at 2, here and
            // in the label list.
            out.u32(std::uint32_t(2 + i));
            out.u32(smplTypeFromMode(l.mode));
            out.u32(l.start);
            // Back to an inclusive end, never below the start: a loop of 0 to 0 stores 0 instead
            // of wrapping below zero.
            out.u32(std::uint32_t(std::max<std::int64_t>(l.start, std::int64_t(l.end) - 1)));
            out.u32(0);
            out.u32(0);
        }
    }
    // Without loops and with the whole wave as region, readWav's defaults already give the same
    // result. Loops need the list for their names.
    if (start != 0 || end != frames || !loops.empty()) {
        {
            MvLib::IO::ChunkWriter c(w, idCue);
            out.u32(2);
            for (std::uint32_t id = 0; id < 2; ++id) {
                out.u32(id);
                out.u32(0);
                out.u32(0);
                out.u32(0);
                out.u32(0);
                out.u32(id == 0 ? start : end);
            }
        }
        MvLib::IO::ChunkWriter list(w, idList);
        out.tag("adtl");
        auto label = [&](std::uint32_t id, const char* text, std::size_t size) {
            MvLib::IO::ChunkWriter c(w, idLabl);
            out.u32(id);
            out.bytes(reinterpret_cast<const std::uint8_t*>(text), size);
        };
        // The sizes include the terminating zero: 8 + 1 and 6 + 1.
        label(0, "zv:start", 9);
        label(1, "zv:end", 7);
        for (std::size_t i = 0; i < loops.size(); ++i) {
            char field[10] = {};
            copyShortName(field, loops[i].name);
            label(std::uint32_t(2 + i), field, 10);
        }
    }
    if (tempo != 0) {
        MvLib::IO::ChunkWriter c(w, idAcid);
        out.u32(6);
        // Sign extension turns key 255 into 0xFFFF, whose low byte readWav takes as 255 again.
        out.u16(std::uint16_t(std::int16_t(std::int8_t(rootKey))));
        out.u16(0x8000);
        out.u32(0);
        // Region length in beats: 88200 frames at 44100 Hz and 120 bpm are 2 seconds, so 4 beats.
        // The range test comes before the cast because converting an out-of-range double is
        // undefined; NaN fails it and gives 0.
        double beats = sampleRate ? double(end - start) / sampleRate * tempo / 60 : 0;
        out.u32(beats > 0 && beats < 4294967296.0 ? std::uint32_t(beats) : 0);
        out.u16(4);
        out.u16(4);
        out.u32(std::bit_cast<std::uint32_t>(tempo));
    }
}

}  // namespace MvPlug
