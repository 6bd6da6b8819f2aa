// Akai program import: the RIFF chunks of the program, keygroups and zones,
// and the tables that translate them.
#include "zelvic/docs/Akp.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "mvlib/ByteReader.h"
#include "mvlib/MappedFile.h"
#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/docs/AutoMapper.h"
#include "zelvic/docs/ValueForms.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/fx/Insert.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/Modulation.h"

namespace ZV {

namespace {

using MvLib::IO::chunkId;

// Turns a RIFF file of type APRG into one Program. loadAKP walks the top-level chunks in file
// order and collects tuning, LFOs and modulations in a template group; each kgrp chunk starts from
// a copy of it, and keygroup copies that again for each named zone. Order therefore matters: a
// chunk affects only the keygroups or zones that come after it. Chunk bodies are read in place
// through Body, so the file must stay mapped until the walk is over. Modulations go through
// addAkpModulation, which skips those without effect.
const char16_t* const kInputDestinations[17] = {
    u"AEG Amp",  u"AEG Amp",     u"Pan",         u"Pan",         u"LFO1 Rate", u"--",
    u"LFO1 Amp", u"LFO2 Rate",   u"--",          u"LFO2 Amp",    u"Pitch",     u"Pitch",
    u"Volume",   u"Filter Freq", u"Filter Freq", u"Filter Freq", u"--"};
// Indexed by the source codes in the mods chunk, while the table above is indexed by input number.
// A "--" in either makes addAkpModulation return without taking a slot.
const char16_t* const kSources[16] = {
    u"--",   u"Mod Wheel", u"Pitchbend", u"Aftertouch", u"External Controller 1",
    u"Vel",  u"Key",       u"LFO1",      u"LFO2",       u"AEG",
    u"ENV1", u"ENV2",      u"Mod Wheel", u"Pitchbend",  u"External Controller 1",
    u"--"};

// The sign is multiplied into the LFO's amplitude, so -1 turns the wave upside down; pos is the
// phase it starts from.
struct LfoWave {
    std::uint8_t type;  // Triangle, Sinus, Sawtooth, Square
    float sign, pos;
};
// Indexed by byte 1 of an lfo chunk. Code 4 is a square starting at phase 0.5 with its amplitude
// negated, so an amplitude byte of 50 becomes -0.5.
const LfoWave kLfoWaves[9] = {{1, 1, 0}, {0, 1, 0},    {3, 1, 0},     {3, 1, 0.5f}, {3, -1, 0.5f},
                              {2, 1, 0}, {2, 1, 0.5f}, {2, -1, 0.5f}, {1, 1, 0}};

// A chunk body; a field past its end is "Address out of bounds".
struct Body {
    // Points into the mapped file and owns nothing, so it must not outlive the mapping.
    const std::uint8_t* p;
    std::uint32_t size;
    std::uint8_t b(std::uint32_t n) const {
        if (n >= size) MvLib::IO::throwOutOfBounds();
        return p[n];
    }
    // Amounts and offsets are stored as signed bytes.
    std::int8_t s(std::uint32_t n) const { return std::int8_t(b(n)); }
};

// Checks the fixed part of a chunk at once, so a short one throws before any of its fields has
// changed a group. Longer bodies are accepted.
Body bodyOf(const MvLib::IO::RiffChunk& c, std::uint32_t minimum) {
    if (c.size() < minimum) MvLib::IO::throwOutOfBounds();
    return {c.bodyStart(), c.size()};
}

// 0 gives 0.01 ms, 100 gives 5000 ms, exponentially between.
float timeOfByte(std::uint8_t b) {
    // Interpolates between the logarithms of the two ends: byte 50 gives 10^0.849, about 7.07 ms,
    // not the middle of the range.
    const float t =
        std::pow(10.0f, float(b) * 0.01f * (std::log10(5000.0f) - std::log10(0.01f)) + std::log10(0.01f));
    return Doc::importedTime(t);
}

// Pairs an input number with the source the file assigns to it and the destination fixed by the
// table. Until a mods chunk has been read, each source is "--" and add does nothing.
struct Inputs {
    const std::uint8_t* mods = nullptr;  // body of the last "mods" chunk
    std::uint32_t modsSize = 0;
    const char16_t* source(int i) const {
        if (!mods) return u"--";
        // Sources lie two bytes apart from offset 5. The last input, 16, is at offset 37, which is
        // why the mods chunk must have at least 38 bytes.
        const std::uint32_t at = 5 + 2 * std::uint32_t(i);
        if (at >= modsSize) MvLib::IO::throwOutOfBounds();
        const std::uint8_t code = mods[at];
        return code < 16 ? kSources[code] : u"--";
    }
    void add(Group& g, float amount, int input, float scale) const {
        addAkpModulation(g, amount, source(input), kInputDestinations[input], scale);
    }
};

// Translates a filter code into type and slope. Codes 22 to 25 put a phaser into the insert
// instead, and codes above 25 change nothing; both return early and leave filter.type as it was,
// which the caller tests afterwards. The res and freq arguments are used by the phaser alone.
void filterFromCode(Group& g, std::uint8_t code, float res, float freq) {
    std::uint8_t type = 0xFF, slope = 1;
    switch (code) {
        case 0:
        case 2:
            type = 1;
            break;
        case 1:
            type = 1, slope = 0;
            break;
        case 3:
        case 5:
            type = 3;
            break;
        case 4:
            type = 3, slope = 0;
            break;
        case 6:
        case 7:
        case 8:
            type = 2;
            break;
        case 9:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
            type = 4;
            break;
        case 10:
            type = 5;
            break;
        case 11:
            type = 6;
            break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            type = 7;
            break;
        case 22:
        case 23:
        case 24:
        case 25: {
            FX::Insert* phaser = FX::Insert::create(int(FX::InsertType::Phaser));
            phaser->param(0).setValue(freq);
            phaser->param(1).setValue(res);
            g.setInsert(phaser);
            // Gives back the reference that came from create; the phaser must not be used after
            // this.
            phaser->release();
            return;
        }
        default:
            return;
    }
    g.filter.type = type;
    g.filter.slope = slope;
}

// Fills k from one keygroup's chunks and adds a group to the program for each zone with a name. A
// zone copies k as it stands, so location, envelope and filter chunks must come before the zones
// they are to shape.
void keygroup(Group& k, Program& program, MvLib::IO::ByteReader body, const Inputs& in, ZVLoad& job) {
    int envelopes = 0;
    while (!body.atEnd()) {
        MvLib::IO::RiffChunk c(body);
        if (c.id() == chunkId("kloc")) {
            const Body b = bodyOf(c, 16);
            k.setLowKey(std::int8_t(b.b(4)));
            k.setHighKey(std::int8_t(b.b(5)));
            // Added to the template's tuning, not put in its place. The byte is unsigned, but
            // narrowing the sum to eight bits makes it act as signed: 2 + 254 is 256, which wraps
            // to 0, the same as adding -2.
            k.coarse = std::int8_t(k.coarse + b.b(6));
            k.fine = std::int8_t(k.fine + b.b(7));
            k.chokeGroup = std::min<std::uint8_t>(b.b(14), 8);
            // Scale 1 stores these two amounts as they are; the 0 on the third maps it onto the
            // destination's range.
            in.add(k, b.s(10), 11, 1);
            in.add(k, b.s(11), 12, 1);
            in.add(k, b.s(12), 13, 0);
        } else if (c.id() == chunkId("env ")) {
            const Body b = bodyOf(c, 18);
            // Envelope chunks are told apart only by their order: the first is the amplitude
            // envelope, the next two are env1 and env2, and further ones are ignored.
            const int n = envelopes++;
            if (n == 0) {
                k.aeg.attack = timeOfByte(b.b(1));
                k.aeg.decay1 = timeOfByte(b.b(2));
                k.aeg.level1 = b.b(6) * 0.01f;
                k.aeg.decay2 = timeOfByte(b.b(3));
                k.aeg.sustain = b.b(7) * 0.01f;
                k.aeg.release = timeOfByte(b.b(4));
                addAkpModulation(k, b.s(10), u"Vel", u"AEG Attack", 0);
                addAkpModulation(k, b.s(12), u"Key", u"AEG Time", 0);
                addAkpModulation(k, b.s(14), u"Vel", u"AEG Time", 0);
                addAkpModulation(k, b.s(15), u"Aftertouch", u"AEG Time", 0);
            } else if (n <= 2) {
                EnvelopeParams& e = n == 1 ? k.env1 : k.env2;
                e.time1 = timeOfByte(b.b(1));
                e.time2 = timeOfByte(b.b(2));
                e.time3 = timeOfByte(b.b(4));
                // One byte sets the four levels alike.
                e.level0 = e.level1 = e.level2 = e.level3 = b.b(5) * 0.01f;
                if (n == 1) addAkpModulation(k, b.s(9), u"ENV1", u"Filter Freq", 0);
            }
        } else if (c.id() == chunkId("filt")) {
            const Body b = bodyOf(c, 10);
            k.filter.freq = b.b(2) * 0.01f;
            k.filter.res = b.b(3) * 0.01f;
            filterFromCode(k, b.b(1), b.b(3) * 0.01f, b.b(2) * 0.01f);
            // Without a filter type, as can be the case after a phaser code, the filter
            // modulations are left out.
            if (k.filter.type != 0) {
                const std::int8_t amount = b.s(4);
                if (ModulationSlot* m = addAkpModulation(k, amount, u"Key", u"Filter Freq", 0)) {
                    const auto& r = Modulation::amountRange(m->destination);
                    // Replaces the amount just stored with one that also depends on the cutoff. An
                    // amount of 50 with freq 0.2 gives 50 * 0.2 * 0.01 + 0.5, or 0.6 of the way
                    // through the range, where the usual mapping would give 0.75.
                    m->amount = r.min + (r.max - r.min) * (amount * k.filter.freq * 0.01f + 0.5f);
                }
                in.add(k, b.s(5), 14, 0);
                in.add(k, b.s(6), 15, 0);
                in.add(k, b.s(7), 16, 0);
            }
        } else if (c.id() == chunkId("zone")) {
            const Body b = bodyOf(c, 46);
            const std::uint8_t length = b.b(1);
            // A zone without a sample name is unused and makes no group.
            if (length == 0) continue;
            // The name starts at byte 2, so in a body of 46 bytes it can have at most 44.
            if (2u + length > b.size) MvLib::IO::throwOutOfBounds();
            const std::u16string name =
                MvLib::fromUtf8(std::string_view(reinterpret_cast<const char*>(b.p + 2), length));
            auto z = MvLib::makeRef<Group>(k);
            MvPlug::Wave* wave = nullptr;
            try {
                // A wave that cannot be loaded costs only its own zone's settings; the import goes
                // on, and the group is still named and added below.
                wave = loadWaveFile(job, name + u".wav");
            } catch (const std::exception&) {
                wave = nullptr;  // the zone keeps a group without a wave
            }
            if (wave) {
                // The split is made with the group's low key, so the kloc chunk must have been
                // read by now.
                z->addSplit(Split(*wave, z->range.lowKey));
                z->setLowVelocity(std::int8_t(b.b(34)));
                z->setHighVelocity(std::int8_t(b.b(35)));
                // The third layer of tuning, on top of the template's and the keygroup's.
                z->fine = std::int8_t(z->fine + b.b(36));
                z->coarse = std::int8_t(z->coarse + b.b(37));
                z->filter.freq = std::clamp(z->filter.freq + b.s(38) * 0.01f, 0.0f, 1.0f);
                // Signed, with -50 to 50 becoming -1 to 1.
                z->pan = b.s(39) * 0.02f;
                Split& s = z->splits().front();
                // The wave's loops are kept unless cleared with -1 here: mode 0 clears both, 2
                // only the sustain loop, 3 only the release loop. Mode 1 leaves them and changes
                // the play mode.
                switch (b.b(40)) {
                    case 0:
                        s.sustainLoop = s.releaseLoop = -1;
                        break;
                    case 1:
                        z->playMode = PlayOneshot;
                        break;
                    case 2:
                        s.sustainLoop = -1;
                        break;
                    case 3:
                        s.releaseLoop = -1;
                        break;
                    default:
                        break;
                }
                // 1 to 4 become outputs 0 to 3. The ranges 9 to 16 and 17 to 24 both land on 4 to
                // 11, so 9 and 17 give the same output. Other values keep the inherited one.
                const std::uint8_t out = b.b(41);
                if (out >= 1 && out <= 4)
                    z->output = std::uint8_t(out - 1);
                else if (out >= 9 && out <= 16)
                    z->output = std::uint8_t(4 + out - 9);
                else if (out >= 17 && out <= 24)
                    z->output = std::uint8_t(4 + out - 17);
                z->amp = std::clamp(z->amp + b.s(42) * 0.01f, 0.0f, 1.0f);
                if (b.b(43) == 0) z->tuning = TuningFixed;
                // A 16-bit number, low byte first: bytes 0x10 and 0x27 make 10000, which gives
                // 1.0001.
                z->velocity = float((b.b(44) + 256 * b.b(45)) * 0.00010001);
            }
            z->name = name;
            // The program receives a fresh copy of z, and the temporary reference ends with this
            // statement.
            program.addGroup(MvLib::makeRef<Group>(*z).get());
        }
    }
}

}  // namespace

ModulationSlot* addAkpModulation(Group& g, float amount, std::u16string_view source,
                                 std::u16string_view destination, float scale) {
    // Tested before a slot is allocated, so a modulation without effect never uses one up.
    if (amount == 0 || source == u"--" || destination == u"--") return nullptr;
    ModulationSlot& slot = g.allocModulationSlot(Modulation::indexOfSource(source));
    slot.destination = Modulation::indexOfDestination(destination);
    if (scale != 0) {
        // Used as it stands, without regard to the range: a pitch bend of 2 with scale 100 is
        // stored as 200.
        slot.amount = amount * scale;
    } else {
        const auto& r = Modulation::amountRange(slot.destination);
        // -100 gives the minimum, 0 would give the middle and 100 the maximum; 50 lies at 0.75 of
        // the range.
        slot.amount = r.min + (r.max - r.min) * (amount * 0.005f + 0.5f);
    }
    // Lets the caller correct the amount, as the filter's key tracking does.
    return &slot;
}

Program* loadAKP(ZVLoad& job, const MvLib::FS::FileInfo& file) {
    // Must live until the walk ends: the out, lfo and mods bodies remembered below are pointers
    // into it.
    MvLib::IO::MappedFile map(MvLib::IO::FileRange{file, 0, 0});
    MvLib::IO::ByteReader r(map.data(), map.size());
    if (r.u32le() != chunkId("RIFF")) throw std::invalid_argument("Not a valid RIFF file");
    r.skip(4);
    if (r.u32le() != chunkId("APRG")) throw std::invalid_argument("Not a valid Akai program file");

    auto program = MvLib::makeRef<Program>(file.stem());
    // The template: keygroups are copied from it, so what it has gathered by then is what they
    // inherit.
    Group t(u"New Group");
    Inputs in;
    const std::uint8_t* out = nullptr;
    std::uint32_t outSize = 0;
    // Kept because the sources for the LFO and output inputs are known only when the mods chunk
    // arrives.
    const std::uint8_t* lfos[2] = {nullptr, nullptr};
    std::uint32_t lfoSizes[2] = {0, 0};
    int lfoCount = 0;
    while (!r.atEnd()) {
        MvLib::IO::RiffChunk c(r);
        if (c.id() == chunkId("out ")) {
            const Body b = bodyOf(c, 8);
            out = b.p, outSize = b.size;
        } else if (c.id() == chunkId("tune")) {
            const Body b = bodyOf(c, 22);
            t.coarse = b.s(1);
            t.fine = b.s(2);
            // The bend has two range bytes but becomes a single modulation, so the larger one is
            // used.
            addAkpModulation(t, std::max(b.b(15), b.b(16)), u"Pitchbend", u"Pitch (raw)", 100);
            addAkpModulation(t, b.s(18), u"Aftertouch", u"Pitch (raw)", 100);
        } else if (c.id() == chunkId("lfo ")) {
            const Body b = bodyOf(c, 12);
            const int n = lfoCount++;
            if (n < 2) lfos[n] = b.p, lfoSizes[n] = b.size;
            LfoParams& l = n == 0 ? t.lfo1 : t.lfo2;
            // Codes beyond the table keep the wave and its phase.
            const std::uint8_t code = b.b(1);
            const float sign = code < 9 ? kLfoWaves[code].sign : 1.0f;
            if (code < 9) {
                l.type = kLfoWaves[code].type;
                l.pos = kLfoWaves[code].pos;
            }
            l.amp = b.b(4) * sign * 0.01f;
            l.rate = b.b(2) * 0.01f;
            l.fadeIn = b.b(3) * 0.01f;
            if (b.b(6) == 0) l.sync = std::uint8_t(LfoSync::None);
            // Tested after byte 6 and so takes precedence: with byte 6 zero and byte 5 set, the
            // LFO syncs to the voice.
            if (b.b(5) != 0) l.sync = std::uint8_t(LfoSync::Voice);
            if (n == 0) {
                addAkpModulation(t, b.s(7), u"Mod Wheel", u"LFO1 Amp", 0);
                addAkpModulation(t, b.s(8), u"Aftertouch", u"LFO1 Amp", 0);
            }
        } else if (c.id() == chunkId("mods")) {
            const Body b = bodyOf(c, 38);
            in.mods = b.p, in.modsSize = b.size;
            // Inputs of chunks not seen before this one are left out.
            for (int k = 0; k < 2; ++k)
                if (lfos[k]) {
                    const Body l{lfos[k], lfoSizes[k]};
                    // Bytes 9 to 11 of the first LFO feed inputs 5 to 7, those of the second 8 to
                    // 10.
                    for (int j = 0; j < 3; ++j) in.add(t, l.s(9 + j), 5 + 3 * k + j, 0);
                }
            if (out) {
                const Body o{out, outSize};
                for (int j = 0; j < 5; ++j) in.add(t, o.s(2 + j), j, 0);
            }
        } else if (c.id() == chunkId("kgrp")) {
            Group k(t);
            keygroup(k, *program, c.body(), in, job);
        }
    }
    // Runs once the program is complete, since it sorts the groups by velocity and key range and
    // joins neighbours across keygroups.
    AutoMapper::mergeAdjacentGroups(program->groups(), false);
    // Comes last, so an exception from any chunk leaves the bank without a half-read program.
    job.bank.addProgram(program.get());
    // The local reference ends here; the returned pointer relies on the bank's hold on the
    // program.
    return program.get();
}

}  // namespace ZV
