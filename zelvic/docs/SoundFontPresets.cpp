// SoundFont presets to programs: preset zones over instrument zones, each
// instrument zone with a sample one group, generators to group parameters.
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "mvlib/Path.h"
#include "zelvic/docs/AutoMapper.h"
#include "zelvic/docs/SoundFont.h"
#include "zelvic/docs/ValueForms.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/Modulation.h"

namespace ZV {

namespace {

// Puts the value together from single bytes, so neither the pointer's alignment nor the host's
// byte order matters: the bytes 2C 01 give 300.
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// A signed logarithmic scale: 0 Hz gives 0 and 200 Hz gives 1, since ln(201) · 0.18856166 is 1.
// Adding 1 before the logarithm keeps 0 Hz finite.
float rateForm(double hz) {
    const double s = hz < 0 ? -1 : 1;
    return float(s * std::sqrt(std::log(std::fabs(hz) + 1) * 0.18856166));
}
// Clamps to 0 to 20000 Hz and takes the root, so 5000 Hz gives 0.5. The filter modulation cases in
// applyGenerator square the result to get back to Hz; the two must change together.
float cutoffForm(double hz) {
    return float(std::sqrt(std::min(std::max(hz, 0.0), 20000.0) / 20000.0));
}

// The switches in defaultAmount, isSummed, modulationSlotOf and GenValue::value use these same
// numbers as bare literals, so a change here has to be made there as well.
enum Gen : std::uint16_t {
    ModLfoToPitch = 5,
    VibLfoToPitch = 6,
    ModEnvToPitch = 7,
    FilterFc = 8,
    FilterQ = 9,
    ModLfoToFc = 10,
    ModEnvToFc = 11,
    ModLfoToVolume = 13,
    Pan = 17,
    DelayModLfo = 21,
    FreqModLfo = 22,
    DelayVibLfo = 23,
    FreqVibLfo = 24,
    AttackModEnv = 26,
    DecayModEnv = 28,
    SustainModEnv = 29,
    ReleaseModEnv = 30,
    AttackVolEnv = 34,
    HoldVolEnv = 35,
    DecayVolEnv = 36,
    SustainVolEnv = 37,
    ReleaseVolEnv = 38,
    Instrument = 41,
    KeyRangeGen = 43,
    VelRangeGen = 44,
    Attenuation = 48,
    CoarseTune = 51,
    FineTune = 52,
    SampleId = 53,
    SampleModes = 54,
    ScaleTuning = 56,
    ExclusiveClass = 57,
    RootKey = 58,
    Empty = 59
};

// The resonance ceiling: a Q of 20·log10(3) dB is the filter's full resonance.
const double kResonanceDb = 20 * std::log10(3.0);

// The indices [first, next) that record i of a table opens; the first must lie
// before the table's terminal record, the end may reach it.
std::pair<std::uint32_t, std::uint32_t> range(const SoundFont::Impl::RecordTable& owner, std::uint32_t i,
                                              std::size_t offset,
                                              const SoundFont::Impl::RecordTable& target) {
    // Record i is closed by the first index of record i + 1, so the terminal record itself can
    // never be opened.
    if (i + 1 >= owner.count)
        throw std::out_of_range(owner.recordName(i) + " has no record after it to end its range");
    const std::uint32_t first = le16(owner.at(i) + offset), next = le16(owner.at(i + 1) + offset);
    // With 10 records in the target, first may be at most 8 and next at most 9. Equal values are
    // an empty zone list, and the callers' loops then run no times.
    if (first + 1 >= target.count || next + 1 > target.count)
        throw std::out_of_range(owner.recordName(i) + " gives records " + std::to_string(first) + " to " +
                                std::to_string(next) + " of " + target.name() + ", which holds " +
                                std::to_string(target.count) + " with its terminal record");
    return {first, next};
}

// The standard's default modulators and the generator slots.
void initGroup(Group& g) {
    struct Slot {
        std::uint16_t source;
        std::uint8_t destination;
    };
    // Looked up by name once: per group the lookups cost more than the rest of it.
    static const std::array<Slot, 8> slots = [] {
        // The position of a pair here is its index in the group's modulation. modulationSlotOf
        // returns these positions and ModLfoToVolume writes to index 6 directly, so a reordering
        // would send amounts to the wrong route.
        const std::pair<const char16_t*, const char16_t*> names[8] = {
            {u"Pitchbend", u"Pitch"}, {u"Mod Wheel", u"LFO2 Amp"}, {u"ENV1", u"Filter Freq"},
            {u"ENV1", u"Pitch"},      {u"LFO1", u"Filter Freq"},   {u"LFO1", u"Pitch"},
            {u"LFO1", u"Volume"},     {u"LFO2", u"Pitch"}};
        std::array<Slot, 8> out{};
        for (std::size_t i = 0; i < 8; ++i)
            out[i] = {Modulation::indexOfSource(names[i].first), Modulation::indexOfDestination(names[i].second)};
        return out;
    }();
    // Slots 2 to 7 get only their route here; their amounts come from applyGenerator when the zone
    // has the matching generator.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        g.modulation[i].source = slots[i].source;
        g.modulation[i].destination = slots[i].destination;
    }
    // Pitch amounts are in cents, as applyGenerator stores them, so full pitch bend is two
    // semitones.
    g.modulation[0].amount = 200;
    g.modulation[1].amount = 1.0f;
    // With zero times and full levels, a zone without modulation envelope generators has an
    // envelope that stands at its top from the start. Generators overwrite these values, so
    // initGroup has to run before applyGenerator.
    g.env1.amp = 1.0f;
    g.env1.level1 = 1.0f;
    g.env1.level2 = 1.0f;
    g.env1.time1 = g.env1.time2 = g.env1.time3 = 0;
    g.lfo1.amp = 1.0f;
    g.lfo2.amp = 0;
    // The standard's default velocity modulator: 40 log10(velocity / 127) dB.
    g.velocityCurve = 3;
}

// A generator that the map has no entry for is dropped. One that comes twice in a zone, or that
// was copied in from the global zone, is replaced by the later amount, not added to.
void storeGenerator(SoundFont::Impl::GenMap& map, std::uint16_t gen, std::uint16_t amount) {
    SoundFont::Impl::GenValue* v = map.entry(gen);
    if (!v) return;
    *v = SoundFont::Impl::GenValue();
    v->amount = amount;
    v->generator = gen;
    // The cutoff is also kept as a frequency ratio: 13500 cents give 2^11.25, about 2435.5, which
    // value() multiplies by 8.176 to about 19913 Hz.
    if (gen == FilterFc) v->factor = float(std::exp2(std::int16_t(amount) / 1200.0));
}

// Clips the group to the preset zone's ranges; false when they do not meet.
bool intersect(Group& g, std::int8_t kl, std::int8_t kh, std::int8_t vl, std::int8_t vh) {
    // The ranges include both ends, so a group ending at key 60 still meets a preset zone that
    // starts at 60.
    if (kh < g.range.lowKey || kl > g.range.highKey || vh < g.range.lowVelocity || vl > g.range.highVelocity)
        return false;
    // The preset zone only narrows the group: keys 36 to 60 under a preset range of 48 to 72
    // become 48 to 60. The high key is also held at or above the key of the last split.
    if (kh < g.range.highKey) {
        const std::int8_t high = kh >= 127 ? std::int8_t(127) : std::max(kh, g.splits().back().key);
        const int width = g.range.highKey - g.fade.highKey;
        // The fade's width is taken before the high key changes, so that the fade moves with the
        // edge: a high key of 127 with its fade at 120, cut to 100, gets a fade at 93.
        g.range.highKey = high;
        g.setHighKeyFade(std::int8_t(high - width));
    }
    if (vh < g.range.highVelocity) {
        const std::int8_t high = vh >= 127 ? std::int8_t(127) : std::max(vh, g.range.lowVelocity);
        const int width = g.range.highVelocity - g.fade.highVelocity;
        g.range.highVelocity = high;
        g.setHighVelocityFade(std::int8_t(high - width));
    }
    if (kl > g.range.lowKey) g.setLowKey(kl);
    if (vl > g.range.lowVelocity) g.setLowVelocity(vl);
    return true;
}

}  // namespace

// The amount a generator has when an instrument zone leaves it out. GenValue::operator+= starts
// from it when only the preset sets the generator. For the times, -12000 timecents is 1000 ·
// 2^-10, just under 1 ms.
std::int16_t SoundFont::Impl::defaultAmount(std::uint16_t g) {
    switch (g) {
        case 8:
            return 13500;
        case 21:
        case 23:
        case 25:
        case 26:
        case 27:
        case 28:
        case 30:
        case 33:
        case 34:
        case 35:
        case 36:
        case 38:
            return -12000;
        case 56:
            return 100;
        default:
            return 0;
    }
}

// Tells which preset generators are added to the instrument's. Key and velocity ranges are not,
// since convertInstrument hands them to intersect. Instrument (41) counts as summed, but
// applyGenerator has no case for it, so its sum has no effect.
bool SoundFont::Impl::isSummed(std::uint16_t g) {
    switch (g) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 12:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 50:
        case 53:
        case 54:
        case 57:
        case 58:
            return false;
        default:
            return true;
    }
}

// Maps a generator to its position in the route table of initGroup: 5, LFO1 to Pitch, is the sixth
// pair there and so index 5. Any generator without a route throws.
int SoundFont::Impl::modulationSlotOf(std::uint16_t g) {
    switch (g) {
        case 5:
            return 5;
        case 6:
            return 7;
        case 7:
            return 3;
        case 10:
            return 4;
        case 11:
            return 2;
        case 13:
            return 6;
        default:
            throw std::runtime_error("bad arg");
    }
}

SoundFont::Impl::GenValue& SoundFont::Impl::GenValue::operator+=(const GenValue& o) {
    // A differing number means that this entry was not set by the instrument zone, so it first
    // takes the generator's default. A preset decay of +1200 then gives -10800 timecents, about
    // 1.95 ms, twice the default.
    if (generator != o.generator) {
        generator = o.generator;
        amount = static_cast<std::uint16_t>(defaultAmount(o.generator));
        factor = o.generator == FilterFc ? float(std::exp2(std::int16_t(amount) / 1200.0)) : 1.0f;
    }
    amount = static_cast<std::uint16_t>(amount + o.amount);
    // Cents add where ratios multiply. value() reads the cutoff from the factor alone, so a sum of
    // cents that wraps in the 16-bit amount does not disturb it. A preset of -1200 halves the
    // default cutoff to about 9956 Hz.
    factor *= o.factor;
    return *this;
}

// Turns the raw amount into a unit: Hz for the cutoff and LFO rates, milliseconds for times,
// decibels for 9, 13, 37 and 48, and a fraction for 29. Other generators throw, so applyGenerator
// reads their amount or bytes instead.
double SoundFont::Impl::GenValue::value() const {
    const double a = samount();
    switch (generator) {
        case 8:
            return factor * 8.176;
        case 22:
        case 24:
            return 8.176 * std::exp2(a / 1200);
        case 21:
        case 23:
        case 25:
        case 26:
        case 27:
        case 28:
        case 30:
        case 33:
        case 34:
        case 35:
        case 36:
        case 38:
            return 1000 * std::exp2(a / 1200);
        case 9:
        case 13:
        case 37:
        case 48:
            return a * 0.1;
        case 29:
            return a * 0.001;
        default:
            throw std::runtime_error("Should not reach");
    }
}

// Writes one generator of the merged zone into the group. Some cases build on others: the key
// range must come before SampleId, FilterFc before the two that modulate it, and SampleId before
// SampleModes and RootKey. The order in which the zone is visited has to keep to this.
void SoundFont::Impl::applyGenerator(std::uint16_t gen, const GenMap& zone, Group& g, LoadContext& c) {
    // The generator must be in the zone; the result of find is used without a test.
    const GenValue& v = *zone.find(gen);
    const std::int16_t a = v.samount();
    switch (gen) {
        case ModLfoToPitch:
        case VibLfoToPitch:
        case ModEnvToPitch:
            g.modulation[modulationSlotOf(gen)].amount = a;
            break;
        case FilterFc:
            g.filter.freq = cutoffForm(v.value());
            g.filter.type = 1;   // LowPass
            g.filter.slope = 1;  // 12dB
            break;
        case FilterQ:
            // A Q of 5 dB gives 5 / 9.54, about 0.52; negative values give 0 and anything above
            // the ceiling gives 1.
            g.filter.res = float(std::min(std::max(v.value(), 0.0), kResonanceDb) / kResonanceDb);
            break;
        case ModLfoToFc:
        case ModEnvToFc: {
            // The generator shifts the cutoff in cents, while the group wants a signed distance in
            // cutoff form. The stored cutoff is squared back to Hz, shifted, and the difference
            // converted. At 0.5 (5000 Hz), +1200 cents is +5000 Hz and gives 0.5; -1200 is -2500
            // Hz and gives about -0.354.
            const double n = g.filter.freq;
            const double f = (n < 0 ? -1 : 1) * n * n * 20000;
            const double d = f * std::exp2(a / 1200.0) - f;
            g.modulation[modulationSlotOf(gen)].amount = (d < 0 ? -1 : 1) * cutoffForm(std::fabs(d));
            break;
        }
        case ModLfoToVolume:
            // The amount is the change in gain, not the gain: +6 dB gives 1.995 - 1, about 0.995,
            // and -6 dB about -0.5. Larger boosts stop at 1.
            g.modulation[6].amount = float(std::clamp(std::pow(10.0, v.value() / 20) - 1, -1.0, 1.0));
            break;
        case Pan:
            g.pan = float(std::clamp<int>(a, -500, 500) * 0.002);
            break;
        case DelayModLfo:
            g.lfo1.fadeIn = Doc::importedTime(v.value());
            break;
        case DelayVibLfo:
            g.lfo2.fadeIn = Doc::importedTime(v.value());
            break;
        case FreqModLfo:
            g.lfo1.rate = rateForm(v.value());
            break;
        case FreqVibLfo:
            g.lfo2.rate = rateForm(v.value());
            break;
        case AttackModEnv:
            g.env1.time1 = Doc::importedTime(v.value());
            break;
        case DecayModEnv:
            g.env1.time2 = Doc::importedTime(v.value());
            break;
        case ReleaseModEnv:
            g.env1.time3 = Doc::importedTime(v.value());
            break;
        case SustainModEnv:
            // The generator counts the drop from full level in thousandths, so 250 leaves a level
            // of 0.75.
            g.env1.level2 = float(std::clamp(1 - v.value(), 0.0, 1.0));
            break;
        case AttackVolEnv:
            g.aeg.attack = Doc::importedTime(v.value());
            break;
        // The hold takes the first decay stage of the amplitude envelope, and the decay proper the
        // second.
        case HoldVolEnv:
            g.aeg.decay1 = Doc::importedTime(v.value());
            break;
        case DecayVolEnv:
            g.aeg.decay2 = Doc::importedTime(v.value());
            break;
        case ReleaseVolEnv:
            g.aeg.release = Doc::importedTime(v.value());
            break;
        case SustainVolEnv:
            // Sustain is given as attenuation: 200 is 20 dB down, a level of 0.1. A negative sum
            // cannot lift the level past 1.
            g.aeg.sustain = float(std::min(std::pow(10.0, -v.value() / 20), 1.0));
            break;
        case KeyRangeGen:
            // A range packs its low end in the low byte and its high end in the high byte: 0x3C24
            // is keys 36 to 60.
            g.setLowKey(std::int8_t(v.lo()));
            g.setHighKey(std::int8_t(v.hi()));
            break;
        case VelRangeGen:
            g.setLowVelocity(std::int8_t(v.lo()));
            g.setHighVelocity(std::int8_t(v.hi()));
            break;
        case Attenuation:
            g.amp = float(std::min(std::pow(10.0, -v.value() / 20), 1.0));
            break;
        case CoarseTune:
            // The low byte is read as signed, so 0xFFF4 gives -12 semitones.
            g.coarse = std::int8_t(v.lo());
            break;
        case FineTune:
            g.fine = std::int8_t(v.lo());
            break;
        case SampleId: {
            const std::uint16_t s = v.amount;
            // A sample number past the headers adds no split, and neither does a sample that
            // joinSamples gave no wave.
            if (s >= sampleHeaderCount()) break;
            MvPlug::Wave* w = c.waves[s].get();
            if (!w && sampleToWave[s] != 0xFFFF) {
                // Waves are made on first use and kept in the load context under the sample
                // number, so later zones and programs of the same load share them.
                w = makeWave(waves[sampleToWave[s]], c);
                c.waves[s] = w;
            }
            // The split starts at the group's low key, which is why the key range has to be set by
            // now.
            if (w) g.addSplit(Split(*w, g.range.lowKey, -1, -1));
            break;
        }
        case SampleModes: {
            g.playMode = PlayNormal;
            const GenValue* s = zone.find(SampleId);
            const std::uint16_t sample = s ? s->amount : 0xFFFF;
            const SampleHeader h = sampleHeader(sample);  // throws naming the record
            // The header is read before the splits are touched, so a zone with a sample number
            // past the table has thrown by now.
            Split& first = g.splits().front();
            // Type 2 is the right channel. In a stereo wave it uses the second loop when there is
            // one, and otherwise the first.
            const std::int32_t loop = h.type == 2 && first.wave().loops.size() > 1 ? 1 : 0;
            // Only the low two bits count: 1 loops through the release, 3 loops until the key is
            // released, and 0 and 2 play without a loop, which is -1.
            switch (v.amount & 3) {
                case 1:
                    first.sustainLoop = first.releaseLoop = loop;
                    break;
                case 3:
                    first.sustainLoop = loop;
                    first.releaseLoop = -1;
                    break;
                default:
                    first.sustainLoop = first.releaseLoop = -1;
                    break;
            }
            break;
        }
        case ScaleTuning:
            if (a == 0) g.tuning = TuningFixed;
            break;
        case RootKey:
            g.splits().front().setRoot(std::uint8_t(std::clamp<int>(a, 0, 127)));
            break;
        default:
            break;
    }
}

// A program's exclusive classes, in the order they first come, take the
// choke groups; past the groups there are, a class chokes nothing.
std::uint8_t SoundFont::Impl::chokeGroupOf(std::uint16_t exclusiveClass, LoadContext& c) {
    for (std::size_t i = 0; i < c.chokeClasses.size(); ++i) {
        // Group numbers start at 1, since 0 means that nothing is choked. Classes 7, 3, 7 get
        // groups 1, 2, 1.
        if (c.chokeClasses[i] == exclusiveClass) return std::uint8_t(i + 1);
        // A 0 marks a free entry. Entries fill from the front, so the first free one proves that
        // the class is new; the caller must not pass class 0.
        if (c.chokeClasses[i] == 0) {
            c.chokeClasses[i] = exclusiveClass;
            return std::uint8_t(i + 1);
        }
    }
    return 0;
}

// Turns one instrument, as used by one preset zone, into groups of the program. z already holds
// the preset's global generators. Each instrument zone is merged in three layers: the instrument's
// global zone, its own generators over that, then the preset's amounts added on top.
void SoundFont::Impl::convertInstrument(std::uint16_t instrument, const GenMap& z, Program& program,
                                        LoadContext& c) {
    const RecordTable& inst = tables[Inst];
    if (std::uint32_t(instrument) + 1 >= inst.count)
        throw std::out_of_range("a preset zone names instrument " + std::to_string(instrument) + ", past " +
                                inst.name() + " (of " + std::to_string(inst.count) + ")");
    const std::u16string instName = readName(inst.at(instrument));
    if (c.progress) c.progress->progress(std::u16string(MvLib::FS::stemOf(path)), instName);

    // A preset zone without a range covers everything, 0 to 127.
    auto presetRange = [&](std::uint16_t gen) {
        const GenValue* v = z.find(gen);
        return v ? std::pair<std::int8_t, std::int8_t>(std::int8_t(v->lo()), std::int8_t(v->hi()))
                 : std::pair<std::int8_t, std::int8_t>(0, 127);
    };
    const auto [kl, kh] = presetRange(KeyRangeGen);
    const auto [vl, vh] = presetRange(VelRangeGen);

    GenMap global;
    const auto [bag0, bagEnd] = range(inst, instrument, 20, tables[Ibag]);
    for (std::uint32_t b = bag0; b < bagEnd; ++b) {
        // Starting from a copy of the global zone lets the zone's own generators replace the
        // global ones.
        GenMap zone = global;
        const auto [gen0, genEnd] = range(tables[Ibag], b, 0, tables[Igen]);
        for (std::uint32_t k = gen0; k < genEnd; ++k) {
            const std::uint8_t* r = tables[Igen].at(k);
            storeGenerator(zone, le16(r), le16(r + 2));
        }
        // A zone without a sample makes no group; it becomes the defaults for the zones after it.
        if (!zone.contains(SampleId)) {
            global = zone;
            continue;
        }
        z.forEach([&](std::uint16_t gen, const GenValue& value) {
            // Since gen comes out of a map of the same type, entry has a place for it and needs no
            // null test as in storeGenerator.
            if (isSummed(gen)) *zone.entry(gen) += value;
        });

        const auto group = MvLib::makeRef<Group>(instName);
        Group& g = *group;
        initGroup(g);
        zone.forEach([&](std::uint16_t gen, const GenValue&) { applyGenerator(gen, zone, g, c); });
        // Runs before the range test, so a class takes its choke group even when its group is
        // dropped on the next step.
        if (const GenValue* x = zone.find(ExclusiveClass); x && x->amount)
            g.chokeGroup = chokeGroupOf(x->amount, c);
        if (!intersect(g, kl, kh, vl, vh)) continue;
        g.normalize();
        program.addGroup(group.get());
    }
    if (c.progress) c.progress->finished();
}

// Builds the program of one preset: each zone's instrument becomes groups, the groups are merged,
// and the program goes to the bank.
Program* SoundFont::Impl::makeProgram(const PresetEntry& e, LoadContext& c) {
    auto program = MvLib::makeRef<Program>(e.name);
    // Choke groups are numbered per program, so each one starts with an empty list.
    c.chokeClasses.fill(0);
    const RecordTable& phdr = tables[Phdr];
    const auto [bag0, bagEnd] = range(phdr, e.index, 24, tables[Pbag]);
    GenMap global;
    for (std::uint32_t b = bag0; b < bagEnd; ++b) {
        GenMap zone = global;
        const auto [gen0, genEnd] = range(tables[Pbag], b, 0, tables[Pgen]);
        for (std::uint32_t k = gen0; k < genEnd; ++k) {
            const std::uint8_t* r = tables[Pgen].at(k);
            const std::uint16_t gen = le16(r);
            // The same generators that isSummed refuses, apart from the key and velocity ranges,
            // which must get through because convertInstrument reads them from the zone.
            switch (gen) {
                case 0:
                case 1:
                case 2:
                case 3:
                case 4:
                case 12:
                case 45:
                case 46:
                case 47:
                case 50:
                case 53:
                case 54:
                case 57:
                case 58:
                    continue;
                default:
                    break;
            }
            storeGenerator(zone, gen, le16(r + 2));
            // The instrument is converted at once, with the generators gathered so far; any that
            // follow it in the zone do not reach it.
            if (gen == Instrument) convertInstrument(le16(r + 2), zone, *program, c);
        }
        if (!zone.contains(Instrument)) global = zone;
    }
    // Both merges work on the program's group list, so they wait until the last zone has added its
    // groups.
    AutoMapper::mergePanTwins(program->groups());
    AutoMapper::mergeAdjacentGroups(program->groups(), false);
    // What a MIDI program change names: the preset number under its bank.
    const std::uint8_t* h = phdr.at(e.index);
    // Bank 1, preset 5 gives 133. Bank 128, where SoundFont keeps percussion, is still let in;
    // numbers beyond these limits leave midiProgram as it was.
    if (const int preset = le16(h + 20), bank = le16(h + 22); preset < 128 && bank <= 128)
        program->midiProgram = bank * 128 + preset;
    c.bank->addProgram(program.get());
    return program.get();
}

}  // namespace ZV
