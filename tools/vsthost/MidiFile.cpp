/*
 * Turns the bytes of a standard MIDI file into channel events placed in seconds, and builds
 * format-0 files from events. The parser collects the events and tempo changes of the tracks by
 * tick, sorts them together, builds the tempo map from the changes and then gives each event its
 * time from that map. The lookups at the top read the map; secondsAt already serves while it
 * grows, as a new entry needs its own time.
 */
#include "tools/vsthost/MidiFile.h"

#include <algorithm>
#include <stdexcept>

#include "tools/vsthost/Render.h"

namespace vsthost {
namespace {

// A cursor over b from pos up to end, end excluded. Every read checks the bound and pos never
// passes end, so the subtraction in skip cannot wrap. It only refers to the bytes, which must
// outlive it.
struct Reader {
    const std::vector<uint8_t>& b;
    size_t pos;
    size_t end;
    uint8_t u8() {
        if (pos >= end) throw std::runtime_error("truncated MIDI file");
        return b[pos++];
    }
    uint32_t be(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | u8();
        return v;
    }
    // Seven bits a byte, the high bit meaning that more follow: 0x83 0x60 gives 3 * 128 + 96 =
    // 480. Four bytes are the most, so a result stays below 2^28.
    uint32_t vlq() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t c = u8();
            v = (v << 7) | (c & 0x7f);
            if (!(c & 0x80)) return v;
        }
        throw std::runtime_error("bad variable-length number in MIDI file");
    }
    void skip(size_t n) {
        if (n > end - pos) throw std::runtime_error("truncated MIDI file");
        pos += n;
    }
};

// Program change (0xc0) and channel pressure (0xd0) carry a single data byte.
int dataBytes(uint8_t status) {
    switch (status & 0xf0) {
        case 0xc0:
        case 0xd0:
            return 1;
        default:
            return 2;
    }
}

}  // namespace

// Counts on from the last tempo change at or before the tick. The map must begin at tick 0, or it
// - 1 would lie before its start. At 480 ticks a quarter and 500000 us, tick 720 is 720 * 500000 /
// 1e6 / 480 = 0.75 s.
double MidiFile::secondsAt(uint64_t tick) const {
    auto it = std::upper_bound(tempos.begin(), tempos.end(), tick,
                               [](uint64_t t, const TempoChange& c) { return t < c.tick; });
    const TempoChange& c = *(it - 1);
    return c.seconds + double(tick - c.tick) * c.usPerQuarter / 1e6 / division;
}

// The way back from secondsAt: 0.75 s at 500000 us a quarter is 1.5 quarters. A time before the
// first entry is reckoned from that entry.
double MidiFile::quartersAt(double seconds) const {
    auto it = std::upper_bound(tempos.begin(), tempos.end(), seconds,
                               [](double s, const TempoChange& c) { return s < c.seconds; });
    const TempoChange& c = *(it == tempos.begin() ? it : it - 1);
    return double(c.tick) / division + (seconds - c.seconds) * 1e6 / c.usPerQuarter;
}

double MidiFile::tempoAt(double seconds) const {
    auto it = std::upper_bound(tempos.begin(), tempos.end(), seconds,
                               [](double s, const TempoChange& c) { return s < c.seconds; });
    const TempoChange& c = *(it == tempos.begin() ? it : it - 1);
    return 60e6 / c.usPerQuarter;
}

MidiFile parseMidiFile(const std::vector<uint8_t>& bytes) {
    Reader r{bytes, 0, bytes.size()};
    if (bytes.size() < 14 || r.be(4) != 0x4d546864) throw std::runtime_error("not a standard MIDI file");
    uint32_t hlen = r.be(4);
    if (hlen < 6) throw std::runtime_error("bad MIDI header");
    MidiFile mf;
    mf.format = static_cast<int>(r.be(2));
    int ntracks = static_cast<int>(r.be(2));
    int div = static_cast<int>(r.be(2));
    r.skip(hlen - 6);
    if (mf.format > 2) throw std::runtime_error("unknown MIDI file format");
    if (div & 0x8000) throw std::runtime_error("SMPTE time division is not supported");
    if (div == 0) throw std::runtime_error("bad MIDI time division");
    mf.division = div;

    struct Raw {
        uint64_t tick;
        int order;
        MidiFileEvent ev;
        bool tempo;
        uint32_t us;
    };
    std::vector<Raw> raw;
    int order = 0;
    uint64_t lastTick = 0;
    // Data that ends before the promised number of tracks is accepted with the tracks it has.
    for (int t = 0; t < ntracks && r.pos < r.end; ++t) {
        uint32_t id = r.be(4);
        uint32_t len = r.be(4);
        if (len > r.end - r.pos) throw std::runtime_error("truncated MIDI track");
        if (id != 0x4d54726b) {  // unknown chunk: skip
            r.skip(len);
            // Takes back the loop's step, so that a foreign chunk does not use up one of the
            // tracks.
            --t;
            continue;
        }
        // The track gets its own bounds and r moves past it at once, so an early end-of-track mark
        // cannot upset where the next chunk starts.
        Reader tr{bytes, r.pos, r.pos + len};
        r.pos += len;
        uint64_t tick = 0;
        uint8_t running = 0;
        while (tr.pos < tr.end) {
            tick += tr.vlq();
            uint8_t s = tr.u8();
            if (s == 0xff) {
                uint8_t type = tr.u8();
                uint32_t n = tr.vlq();
                size_t at = tr.pos;
                tr.skip(n);
                if (type == 0x51 && n == 3) {
                    uint32_t us =
                        (uint32_t(bytes[at]) << 16) | (uint32_t(bytes[at + 1]) << 8) | bytes[at + 2];
                    // A tempo of zero is dropped, as quartersAt and tempoAt divide by it.
                    if (us) raw.push_back({tick, order++, {}, true, us});
                } else if (type == 0x58 && n >= 2 && tick == 0) {
                    mf.timeSigNumerator = bytes[at];
                    // The file holds the denominator as a power of two: 6 and 3 mean 6/8. The cap
                    // keeps the shift at 64 or below.
                    mf.timeSigDenominator = 1 << std::min<int>(bytes[at + 1], 6);
                } else if (type == 0x2f) {
                    // The end mark counts toward the length, so a rest after the last note is
                    // kept.
                    lastTick = std::max(lastTick, tick);
                    break;
                }
                continue;
            }
            if (s == 0xf0 || s == 0xf7) {  // system exclusive: not passed on
                tr.skip(tr.vlq());
                running = 0;
                continue;
            }
            MidiFileEvent ev;
            if (s & 0x80) {
                running = s;
                ev.bytes[0] = s;
                ev.bytes[1] = tr.u8();
            } else {
                // Running status: a data byte here repeats the last status. After 90 3c 64, a
                // delta time and 3e 64 make another 0x90 message.
                if (!running) throw std::runtime_error("MIDI data byte without status");
                ev.bytes[0] = running;
                ev.bytes[1] = s;
            }
            int n = dataBytes(ev.bytes[0]);
            if (n == 2) ev.bytes[2] = tr.u8();
            ev.bytes[1] &= 0x7f;
            ev.bytes[2] &= 0x7f;
            ev.size = static_cast<uint8_t>(1 + n);
            ev.tick = tick;
            raw.push_back({tick, order++, ev, false, 0});
            lastTick = std::max(lastTick, tick);
        }
    }
    // Stable, so events on one tick keep track order and their order within a track.
    std::stable_sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) { return a.tick < b.tick; });
    // Holds until the file sets a tempo, 120 beats per minute, and gives secondsAt the entry at
    // tick 0 it relies on.
    mf.tempos.push_back({0, 0.0, 500000});
    for (auto& x : raw)
        if (x.tempo) {
            // Timed by the map as it stands before this change joins it. A second change on the
            // same tick replaces the first, so ticks in the map strictly increase.
            double sec = mf.secondsAt(x.tick);
            if (x.tick == mf.tempos.back().tick)
                mf.tempos.back().usPerQuarter = x.us;
            else
                mf.tempos.push_back({x.tick, sec, x.us});
        }
    for (auto& x : raw)
        if (!x.tempo) {
            x.ev.seconds = mf.secondsAt(x.tick);
            mf.events.push_back(x.ev);
        }
    mf.lengthSeconds = mf.secondsAt(lastTick);
    return mf;
}

MidiFile readMidiFile(const std::string& path) {
    // Far more than any song; a larger file is no MIDI file.
    const std::vector<uint8_t> bytes = readBytes(path, (std::uint64_t(1) << 28) - 1);
    try {
        return parseMidiFile(bytes);
    } catch (const std::exception& e) {
        throw std::runtime_error("Could not load MIDI file " + path + ": " + e.what());
    }
}

// Events must come sorted by tick, as each is stored as its unsigned distance from the one before.
std::vector<uint8_t> writeMidiFile(int division, uint32_t us,
                                   const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& events) {
    std::vector<uint8_t> trk;
    // Groups are gathered lowest first and emptied backwards: 200 becomes 0x81 0x48.
    auto vlq = [&](uint32_t v) {
        uint8_t buf[5];
        int n = 0;
        buf[n++] = v & 0x7f;
        while (v >>= 7) buf[n++] = 0x80 | (v & 0x7f);
        while (n) trk.push_back(buf[--n]);
    };
    vlq(0);
    trk.insert(trk.end(), {0xff, 0x51, 3, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
    uint32_t last = 0;
    for (auto& [tick, b] : events) {
        vlq(tick - last);
        last = tick;
        trk.insert(trk.end(), b.begin(), b.end());
    }
    vlq(0);
    trk.insert(trk.end(), {0xff, 0x2f, 0});
    const uint32_t n = static_cast<uint32_t>(trk.size());
    // Sized at once and filled in place: GCC 12 at -O3 takes inserts into a
    // vector made from a list for writes past its end.
    static constexpr char kHead[] = "MThd\0\0\0\6\0\0\0\1";
    // 22 is the 14-byte header chunk plus the track's tag and length, four bytes each.
    std::vector<uint8_t> out(22 + trk.size());
    std::copy(kHead, kHead + 12, out.begin());
    out[12] = uint8_t(division >> 8);
    out[13] = uint8_t(division);
    std::copy_n("MTrk", 4, out.begin() + 14);
    for (int k = 0; k < 4; ++k) out[std::size_t(18 + k)] = uint8_t(n >> (24 - 8 * k));
    std::copy(trk.begin(), trk.end(), out.begin() + 22);
    return out;
}

}  // namespace vsthost
