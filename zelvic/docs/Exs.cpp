// EXS import: 84-byte chunk headers in either byte order, zones, groups,
// samples and the parameter list.
#include "zelvic/docs/Exs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

#include "mvlib/ByteReader.h"
#include "mvlib/MappedFile.h"
#include "mvlib/Text.h"
#include "mvplug/dsp/Modulation.h"
#include "mvplug/params/TempoSync.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/docs/AutoMapper.h"
#include "zelvic/docs/ValueForms.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/Modulation.h"

namespace ZV {

namespace {

constexpr std::uint32_t kMagic = 0x534F4254, kMagicFlagged = 0x534F424A;
constexpr std::size_t kHeader = 84;

// A view into the mapped file that owns nothing, so it must not outlive the mapping. Offsets count
// from the start of the header, which puts the first data byte at 84.
struct Chunk {
    const std::uint8_t* p;
    std::uint64_t length;  // header included
    bool little;
    std::uint8_t type;
    std::uint32_t id;

    // Bounded reads: a field past the chunk is "Address out of bounds".
    const std::uint8_t* at(std::uint64_t off, std::uint64_t n) const {
        // Checks against the chunk's own length, not the file's. loadEXS makes sure that a chunk
        // whose fields it reads lies within the file.
        if (off + n > length) MvLib::IO::throwOutOfBounds();
        return p + off;
    }
    std::uint8_t u8(std::uint64_t off) const { return *at(off, 1); }
    std::int8_t s8(std::uint64_t off) const { return std::int8_t(u8(off)); }
    // Put together byte by byte, so neither the host's byte order nor the alignment matters: 00 00
    // 00 64 in a big-endian chunk and 64 00 00 00 in a little-endian one both give 100.
    std::uint32_t u32(std::uint64_t off) const {
        const std::uint8_t* b = at(off, 4);
        return little ? std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                            std::uint32_t(b[3]) << 24
                      : std::uint32_t(b[3]) | std::uint32_t(b[2]) << 8 | std::uint32_t(b[1]) << 16 |
                            std::uint32_t(b[0]) << 24;
    }
    std::int32_t s32(std::uint64_t off) const { return std::int32_t(u32(off)); }
    std::int16_t s16(std::uint64_t off) const {
        const std::uint8_t* b = at(off, 2);
        // The bytes are joined as an int, and the cast brings back the sign: 0xFFFE becomes -2.
        return std::int16_t(little ? b[0] | b[1] << 8 : b[1] | b[0] << 8);
    }
    float f32(std::uint64_t off) const {
        const std::uint32_t bits = u32(off);
        float f;
        // Copies the bits as they are; reading the integer through a float pointer would break the
        // aliasing rules.
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Zero-terminated UTF-8 of at most max bytes (a name without its zero ends at the field).
    std::u16string text(std::uint64_t off, std::uint64_t max) const {
        // Cuts the field to what is left of the chunk. An offset exactly at the end gives an empty
        // text, one beyond it still throws in at.
        const std::uint64_t n = std::min<std::uint64_t>(max, length > off ? length - off : 0);
        const std::uint8_t* b = at(off, n);
        std::uint64_t k = 0;
        while (k < n && b[k]) ++k;
        return MvLib::fromUtf8(std::string_view(reinterpret_cast<const char*>(b), k));
    }
};

// The header at pos; checks the header fits, byte 1 and the magic.
Chunk header(const std::uint8_t* data, std::uint64_t size, std::uint64_t pos) {
    if (pos + kHeader > size) MvLib::IO::throwOutOfBounds();
    const std::uint8_t* p = data + pos;
    // The length starts as the bare header so that the reads below are bounded by it; the real
    // length is set once the size is known. Byte 0 gives the byte order and the low half of byte 3
    // the type.
    Chunk c{p, kHeader, p[0] == 1, std::uint8_t(p[3] & 0x0F), 0};
    // The high half of byte 3 decides which magic is due: the flagged one for 8, the plain one for
    // anything else.
    if (p[1] != 1 || c.u32(16) != ((p[3] >> 4) == 8 ? kMagicFlagged : kMagic))
        throw std::runtime_error("Invalid chunk");
    // The high half of byte 3 is taken out of the size, where it lands in bits 12 to 15. With 0x80
    // there, a size field of 0x8064 counts as 0x64, that is 100 data bytes and a length of 184.
    const std::uint32_t dataSize = c.u32(4) & ~(std::uint32_t(p[3] & 0xF0) << 8);
    c.id = c.u32(8);
    // Added in 64 bits, so a huge size cannot wrap. The length is at least 84, which keeps the
    // chunk loop moving forward.
    c.length = kHeader + std::uint64_t(dataSize);
    return c;
}

struct Division {
    std::uint8_t n, d;
    bool t;
};
// The position in the table is the value in the file, so the order must stay: value 12 is 1/4.
constexpr Division kDivisions[34] = {
    {1, 128, true}, {1, 64, false}, {1, 64, true},  {1, 32, false}, {1, 32, true},  {3, 64, false},
    {1, 16, false}, {1, 12, false}, {3, 32, false}, {1, 8, false},  {1, 6, false},  {3, 16, false},
    {1, 4, false},  {1, 3, false},  {3, 8, false},  {1, 2, false},  {2, 3, false},  {3, 4, false},
    {1, 1, false},  {4, 3, false},  {3, 2, false},  {2, 1, false},  {3, 1, false},  {4, 1, false},
    {5, 1, false},  {6, 1, false},  {8, 1, false},  {10, 1, false}, {12, 1, false}, {16, 1, false},
    {20, 1, false}, {24, 1, false}, {28, 1, false}, {32, 1, false}};

// A negative value leaves the rate as it was, 0 to 33 pick a tempo division, and higher ones
// follow a curve.
void exsRate(int v, float& rate) {
    if (v < 0) return;
    if (v <= 33) {
        rate = MvPlug::SyncDivision::indexOf(kDivisions[v].n, kDivisions[v].d, kDivisions[v].t);
        return;
    }
    // x runs from 0 at 34 to 1 at 127. At 34 f is 0 and so is the rate; at 127 f is 35 and the
    // rate is the root of ln 36 * 0.18856166, about 0.822.
    const double x = (v - 34) / 93.0;
    const double f = (std::pow(35.0, x * x) - 1) * 35 / 34;
    rate = float((f < 0 ? -1 : 1) * std::sqrt(std::log(1 + std::fabs(f)) * 0.18856166));
}

// Borrows StepParams for its shapes. The current steps are copied in first so that the filler
// finds the table at its present length, and the result is copied back.
void fillSteps(SequencerParams& seq, int shape) {
    MvPlug::Modulation::StepParams steps;
    steps.values.assign(seq.values.begin(), seq.values.end());
    steps.fillStandardShape(shape);
    seq.values.assign(steps.values.begin(), steps.values.end());
}

// Gives a name and not an index, because routedAmount picks its scale by name. A code without a
// case gives "--", which makes the caller drop the route.
const char16_t* destinationOf(int code) {
    switch (code) {
        case 5:
            return u"Glide";
        case 6:
            return u"Pitch (raw)";
        case 7:
            return u"Filter Drive";
        case 8:
            return u"Filter Freq";
        case 9:
            return u"Filter Res";
        case 11:
            return u"Pan";
        case 12:
            return u"Volume";
        case 16:
            return u"SEQ1 Rate";
        case 17:
            return u"LFO1 Rate";
        case 18:
            return u"LFO2 Rate";
        case 24:
            return u"AEG Attack";
        default:
            return u"--";
    }
}

std::uint16_t sourceOf(int code) {
    const char16_t* name = nullptr;
    switch (code) {
        case -14:
            name = u"ENV1";
            break;
        case -13:
            name = u"ENV2";
            break;
        case -12:
            name = u"SEQ1";
            break;
        case -11:
            name = u"LFO1";
            break;
        case -10:
            name = u"LFO2";
            break;
        case -8:
            name = u"Vel/R";
            break;
        case -7:
            name = u"Aftertouch";
            break;
        case -5:
            name = u"Pitchbend";
            break;
        case -4:
            name = u"Key";
            break;
        case -3:
            name = u"Vel";
            break;
        case -1:
            return Modulation::SrcNone;
        default: {
            // The low byte is taken as an offset from the first controller source. Negative codes
            // without a case end here as well: -2 gives 254. An offset beyond the source table
            // means no source.
            const unsigned id = Modulation::SrcMidiCC + unsigned(code & 255);
            return id < Modulation::SourceCount ? std::uint16_t(id) : std::uint16_t(Modulation::SrcNone);
        }
    }
    return Modulation::indexOfSource(name);
}

float routedAmount(const std::u16string& dest, double a) {
    // The cube keeps the sign and makes small amounts finer: 0.5 gives 150, -0.5 gives -150 and 1
    // gives 1200.
    if (dest == u"Pitch" || dest == u"Pitch (raw)") return float(a * a * a * 1200);
    // The fourth power loses the sign, so it is put back afterwards. An amount of -0.5 passes
    // 312.5 to importedTime and negates the result.
    if (dest == u"Glide") return float((a < 0 ? -1 : 1) * Doc::importedTime(a * a * a * a * 5000));
    double lo = -1, hi = 1;
    if (dest == u"AEG Attack" || dest == u"AEG Time")
        lo = -2, hi = 2;
    else if (dest == u"Insert Par 1" || dest == u"Insert Par 2")
        lo = -32768, hi = 32767;
    return float(lo + (hi - lo) * a);
}

// Writes the parameter list into the template from which the groups are copied. Entries take
// effect in list order, and ids without a case are passed over.
void applyParameters(Group& t, const Chunk& c) {
    if (c.u32(84) != 100) throw std::runtime_error("Unexpected parameter count");
    int ids[100];
    int values[100];
    for (int i = 0; i < 100; ++i) {
        ids[i] = c.u8(88 + i);
        // The ids fill bytes 88 to 187 and the values follow in two bytes each: entry 3 has its id
        // at 91 and its value at 194. The list ends at 388, and a shorter chunk throws here or
        // above.
        values[i] = c.s16(188 + 2 * std::uint64_t(i));
    }
    // Shared by id 4 and the routes below: whichever comes first in the list gets the lower slot,
    // and entries beyond the table are dropped.
    std::size_t slot = 0;
    // Set by id 44 and read by id 243, so 243 takes effect only after a non-zero 44 earlier in the
    // list.
    bool filterOn = false;
    // The fourth power gives short times the finer steps: 127 stands for 10000, 64 for about 645.
    auto time4 = [](int v) { return Doc::importedTime(std::pow(v / 127.0, 4) * 10000); };
    for (int i = 0; i < 100; ++i) {
        const int v = values[i];
        switch (ids[i]) {
            case 4:
                if (slot < t.modulation.size()) {
                    ModulationSlot& m = t.modulation[slot++];
                    m.source = Modulation::indexOfSource(u"Pitchbend");
                    m.destination = Modulation::indexOfDestination(u"Pitch (raw)");
                    // The sign is dropped: 2 and -2 both give 200.
                    m.amount = float(std::abs(v) * 100);
                }
                break;
            case 7:
                // Decibels to a factor: 0 gives 1, -6 gives about 0.5, -20 gives 0.1.
                t.amp = float(std::pow(10.0, v / 20.0));
                break;
            case 10:
                t.polyMode = v;
                break;
            case 14:
                // The low byte read as signed: 244 and -12 both give -12.
                t.coarse = std::int8_t(v & 0xFF);
                break;
            case 15:
                t.fine = std::int8_t(v & 0xFF);
                break;
            case 20:
                t.glide = Doc::importedTime(std::pow(v / 127.0, 3) * 5000);
                break;
            case 29:
                t.filter.res = float(v * 0.001);
                // Stored in thousandths: 500 is 0.5.
                break;
            case 30:
                t.filter.freq = float(v * 0.001);
                break;
            case 44:
                filterOn = v != 0;
                t.filter.type = filterOn ? 1 : 0;
                break;
            case 61:
                exsRate(v, t.seq1.rate);
                break;
            case 62:
                switch (v) {
                    case 0:
                        fillSteps(t.seq1, 0);
                        break;
                    case 1:
                        fillSteps(t.seq1, 2);
                        break;
                    case 2:
                        // Uses the same step shape as case 1 and differs from it in pos alone;
                        // cases 3 and 4 form such a pair too.
                        t.seq1.pos = 0.5f;
                        fillSteps(t.seq1, 2);
                        break;
                    case 3:
                        fillSteps(t.seq1, 3);
                        break;
                    case 4:
                        t.seq1.pos = 0.5f;
                        fillSteps(t.seq1, 3);
                        break;
                    default:
                        // A shape number without a case of its own gets a new random value for
                        // each step.
                        for (auto& s : t.seq1.values) s = std::int8_t(127 * MvPlug::Modulation::random());
                        break;
                }
                break;
            case 63:
                exsRate(v, t.lfo1.rate);
                break;
            case 75:
                t.filter.drive = float(v * 0.001);
                break;
            case 77:
                t.env1.time1 = time4(v);
                // No id read here carries a level for the first stage, so it is fixed at 1 along
                // with its time.
                t.env1.level1 = 1;
                break;
            case 78:
                t.env1.time2 = time4(v);
                break;
            case 79:
                t.env1.level2 = float(v / 127.0);
                break;
            case 80:
                t.env1.time3 = time4(v);
                break;
            case 81:
                t.aeg.sustain = float(v / 127.0);
                break;
            case 83:
                t.aeg.attack = time4(v);
                break;
            case 84:
                t.aeg.decay2 = time4(v);
                break;
            case 85:
                t.aeg.release = time4(v);
                break;
            case 167:
                exsRate(v, t.lfo2.rate);
                break;
            case 173:
            case 179:
            case 185:
            case 191:
            case 197:
            case 203:
            case 209:
            case 215:
            case 221:
            case 227: {
                // A route is five entries in a row, read by position and not by id: destination,
                // source, via, amount and via amount. The last start that fits is 95, whose via
                // amount is entry 99.
                if (i + 4 >= 100) break;  // its values would lie past the list
                const std::u16string dest = destinationOf(values[i]);
                const std::uint16_t src = sourceOf(values[i + 1]), via = sourceOf(values[i + 2]);
                const float a = routedAmount(dest, values[i + 3] * 0.001);
                // Scaled like the main amount, since both act on the same destination.
                const float b = routedAmount(dest, values[i + 4] * 0.001);
                // Without a via the main amount must be non-zero; with one, either amount is
                // enough. A route that is not kept uses up no slot.
                const bool kept = src != Modulation::SrcNone && dest != u"--" &&
                                  (via == Modulation::SrcNone ? a != 0 : (a != 0 || b != 0));
                if (kept && slot < t.modulation.size()) {
                    ModulationSlot& m = t.modulation[slot++];
                    m.source = src;
                    m.via = via;
                    m.destination = Modulation::indexOfDestination(dest);
                    m.amount = a;
                    m.amountVia = b;
                    m.frozen = false;
                    m.enabled = true;
                }
                break;
            }
            case 243:
                if (!filterOn) break;
                // Values 4 and 5 also replace the type that id 44 chose. 5 leaves the slope as it
                // stands.
                switch (v) {
                    case 0:
                    case 1:
                    case 2:
                        t.filter.slope = 1;
                        break;
                    case 3:
                        t.filter.slope = 2;
                        break;
                    case 4:
                        t.filter.type = 3;
                        t.filter.slope = 1;
                        break;
                    case 5:
                        t.filter.type = 2;
                        break;
                    default:
                        t.filter.slope = 2;
                        break;
                }
                break;
            default:
                break;
        }
    }
}

}  // namespace

// Works in passes, because chunks refer to each other by id and may stand in any order. The chunks
// are sorted by type first; then come the waves, the template, the groups made from it and the
// zones, which need both waves and groups.
Program* loadEXS(ZVLoad& job, const MvLib::FS::FileInfo& file) {
    MvLib::IO::MappedFile map(MvLib::IO::FileRange{file, 0, 0});
    const std::uint8_t* data = map.data();
    const std::uint64_t size = map.size();
    if (size < 140) MvLib::IO::throwOutOfBounds();

    std::vector<Chunk> zones, groups, samples;
    const Chunk* params = nullptr;
    Chunk paramChunk{};
    // The first chunk must have a valid header but is stepped over without a look at its type.
    const Chunk first = header(data, size, 0);
    for (std::uint64_t pos = first.length; pos < size;) {
        const Chunk c = header(data, size, pos);
        // For zones, groups and samples this reaches the end of the furthest field read without a
        // length test: 176 + 4 = 180, 152 + 4 = 156 and 164 + 256 = 420. Other types get 0 and are
        // skipped unread.
        const std::uint64_t minimum = c.type == 1   ? 180
                                      : c.type == 2 ? 156
                                      : c.type == 3 ? 420
                                      : c.type == 4 ? 192
                                                    : 0;
        // An unknown chunk may run past the end of the file; it merely ends the loop.
        if (minimum && (c.length < minimum || pos + c.length > size)) MvLib::IO::throwOutOfBounds();
        switch (c.type) {
            case 1:
                zones.push_back(c);
                break;
            case 2:
                groups.push_back(c);
                break;
            case 3:
                samples.push_back(c);
                break;
            case 4:
                // Copied because c ends with this turn of the loop. If there are several parameter
                // chunks, the last one counts.
                paramChunk = c;
                params = &paramChunk;
                break;
            default:
                break;
        }
        pos += c.length;
    }

    auto program = MvLib::makeRef<Program>(file.stem());
    std::map<std::uint32_t, MvPlug::Wave*> waves;
    for (const Chunk& s : samples) {
        std::u16string folder = s.text(164, 256);
        // Folders are stored with colons between their parts.
        std::replace(folder.begin(), folder.end(), u':', u'/');
        // A folder without a leading slash starts with a volume name: Disk:Kits with the sample
        // a.wav becomes /Volumes/Disk/Kits/a.wav.
        std::u16string path = (folder.empty() || folder[0] != u'/') ? u"/Volumes/" : u"";
        path += folder;
        path += u'/';
        path += s.text(20, 64);
        MvPlug::Wave* w = loadWaveFile(job, path);
        // One sample that cannot be loaded ends the import, even if no zone uses it.
        if (!w) throw std::runtime_error("Could not load wave");
        // With a repeated id the first sample stays and the later one is not reachable by zones.
        waves.emplace(s.id, w);
    }

    Group templ(u"New Group");
    templ.lfo1.sync = std::uint8_t(LfoSync::Key);
    templ.lfo2.sync = std::uint8_t(LfoSync::Key);
    {
        MvPlug::Modulation::StepParams steps;
        steps.values.assign(templ.seq1.values.begin(), templ.seq1.values.end());
        steps.resizeTable(2);
        const float* shape = MvPlug::Modulation::LFO::shapeTable(0);
        // Takes every sixteenth point of the shape, scaled to 127. The second test stops after 16
        // steps, so the highest index read is 240.
        for (std::size_t i = 0; i < steps.values.size() && 16 * i < 256; ++i)
            steps.values[i] = static_cast<signed char>(127 * shape[16 * i]);
        templ.seq1.values.assign(steps.values.begin(), steps.values.end());
    }
    templ.seq1.smooth = true;
    // Comes after the default steps, so that id 62 can replace them and finds the table already
    // resized. Without a parameter chunk the defaults stand.
    if (params) applyParameters(templ, *params);
    templ.normalize();

    std::map<std::uint32_t, MvLib::SharedRef<Group>> groupTable;
    for (const Chunk& c : groups) {
        // A copy, so the changes below touch neither the template nor the other groups.
        auto g = MvLib::makeRef<Group>(templ);
        g->name = c.text(20, 64);
        // The group's fields are offsets to the template, in hundredths: a frequency of 0.6 with
        // -20 gives 0.4. The clamp keeps the sum within 0 to 1.
        g->filter.freq = std::clamp(float(g->filter.freq + c.s8(125) * 0.01), 0.0f, 1.0f);
        g->filter.res = std::clamp(float(g->filter.res + c.s8(127) * 0.01), 0.0f, 1.0f);
        // The offset counts in milliseconds, so the stored time is turned back into them, added to
        // and converted again.
        g->aeg.attack = Doc::importedTime(Doc::msOfImportedTime(g->aeg.attack) + c.s32(140));
        g->aeg.decay2 = Doc::importedTime(Doc::msOfImportedTime(g->aeg.decay2) + c.s32(144));
        g->aeg.release = Doc::importedTime(Doc::msOfImportedTime(g->aeg.release) + c.s32(152));
        g->aeg.sustain = std::clamp(float(g->aeg.sustain + c.s32(148) * 0.01), 0.0f, 1.0f);
        g->pan = float(c.s8(85) * 0.01);
        g->setLowVelocity(std::int8_t(c.u8(89)));
        g->setHighVelocity(std::int8_t(c.u8(90)));
        // These fields lie past the 156 bytes a group must have, so a shorter group keeps the
        // template's play mode and keys.
        if (c.length >= 184) {
            if (c.u8(157)) g->playMode = PlayRelease;
            g->setLowKey(std::int8_t(c.u8(172)));
            g->setHighKey(std::int8_t(c.u8(173)));
        }
        g->normalize();
        groupTable.emplace(c.id, g);
    }

    for (const Chunk& z : zones) {
        const auto w = waves.find(z.u32(176));
        // A zone whose sample is not in the file is left out without an error.
        if (w == waves.end()) continue;
        const auto base = groupTable.find(z.u32(172));
        // Copied, because several zones may share a group and each changes its own keys, level and
        // split. A zone with an unknown group id starts from the template.
        auto g = MvLib::makeRef<Group>(base == groupTable.end() ? templ : *base->second);
        g->name = z.text(20, 64);
        g->setLowKey(std::int8_t(z.u8(90)));
        g->setHighKey(std::int8_t(z.u8(91)));
        const std::uint8_t flags = z.u8(84);
        // Without this bit the zone keeps the velocity range of its group.
        if (flags & 8) {
            g->setLowVelocity(std::int8_t(z.u8(93)));
            g->setHighVelocity(std::int8_t(z.u8(94)));
        }
        g->coarse = z.s8(164);
        MvPlug::Wave& wave = *w->second;
        // Takes the group's low key, so the key range has to be set before.
        Split split(wave, g->range.lowKey);
        split.setRoot(z.u8(85));
        split.setFine(z.s8(86));
        if (z.u8(117)) {
            const std::uint32_t ls = z.u32(104), le = z.u32(108);
            std::size_t k = 0;
            // Looks for a loop with the same ends, so that zones sharing a wave also share its
            // loop. If there is none, k equals the old count, which is the index of the loop then
            // appended: with two loops present, the new one is 2.
            while (k < wave.loops.size() && !(wave.loops[k].mode != MvPlug::Loop::None &&
                                              wave.loops[k].start == ls && wave.loops[k].end == le))
                ++k;
            if (k == wave.loops.size()) wave.loops.emplace_back(ls, le, MvPlug::Loop::Forward);
            split.sustainLoop = split.releaseLoop = std::int32_t(k);
        }
        g->addSplit(split);
        if (z.length >= 216) {
            // The zone's gain is in decibels, so the level is turned into them and added to: 0.5
            // is about -6, and a gain of 6 brings it back to about 1. Levels below 0.0001 count as
            // -90, which keeps zero away from the logarithm.
            const double d = g->amp < 0.0001f ? -90.0 : 20 * std::log10(double(g->amp));
            g->amp = float(std::pow(10.0, (d + z.f32(208)) / 20));
        }
        // Comes last, so it overrides the release mode that the zone may have taken over from its
        // group.
        if (flags & 1) g->playMode = PlayOneshot;
        if (flags & 2) g->tuning = TuningFixed;
        g->normalize();
        program->addGroup(g.get());
    }
    // Merged before the copy is made, so the program handed to the job has the merged groups.
    program->mergeGroups(false);
    auto copy = MvLib::makeRef<Program>(*program);
    job.addProgram(copy);
    // A plain pointer: the local reference ends here, and the program lives on through the job's
    // hold on it.
    return copy.get();
}

}  // namespace ZV
