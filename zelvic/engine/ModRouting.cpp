// Binding a group's modulation slots to a voice and refreshing its
// modulators from the group.
#include <cmath>

#include "mvplug/wave/Wave.h"
#include "zelvic/engine/Voice.h"
#include "zelvic/engine/Zelvic.h"

namespace ZV {

namespace {

constexpr float kInv127 = 1.0f / 127.0f;

// A range of one key or one velocity has no width; the note is then at its
// top (bipolar 1, unipolar 1) rather than a division by zero.
inline float rangeFraction(int v, int lo, int hi) {
    if (hi == lo) return v >= lo ? 1.0f : 0.0f;
    // Range 40 to 80 and v = 50 give 10 / 40 = 0.25; values outside the range are held to 0 or 1.
    return clamp01(float(v - lo) / float(hi - lo));
}

// The class decides where a slot's row goes: buildRoutingTable places the modulator rows, then the
// controller rows, and freezeRows appends the note-fixed ones behind them. A NotUsable slot takes
// no row.
enum RowClass { NotUsable, ModulatorRow, ControllerRow, NoteFixedRow };

inline bool isModulator(int s) {
    return s >= 1 && s <= 8;
}
inline bool isNoteSource(int s) {
    return s >= 9 && s <= 14;
}

// The order of the tests matters, as the first match wins. Source 4 to destination 31 is
// note-fixed although 4 is a modulator, while source 12 with via 4 fails the note test and becomes
// a modulator row.
RowClass classify(const ModulationSlot& m) {
    if (!m.enabled || m.source == 0 || m.destination == 0) return NotUsable;
    // A slot with amount 0 still counts when a via scales a nonzero amountVia: its whole depth
    // then comes from the via.
    if (!(m.amount != 0 || (m.via != 0 && m.amountVia != 0))) return NotUsable;
    if (m.frozen || m.destination >= 31 || (isNoteSource(m.source) && (m.via == 0 || isNoteSource(m.via))))
        return NoteFixedRow;
    if (isModulator(m.source) || isModulator(m.via)) return ModulatorRow;
    // At least one side must be 15 or above; source 12 with via 16 qualifies. Negative numbers
    // that get this far are refused.
    if (m.source >= 9 && (m.via == 0 || m.via >= 9) && (m.source >= 15 || m.via >= 15)) return ControllerRow;
    return NotUsable;
}

// Turns an amount into phase units per sample, a full turn being 2^32, with the sign kept. An
// amount of 1 gives exp(5.303305) - 1, about 200 Hz, which at 48000 is about 17.9 million units; 0
// gives exactly 0.
float rateAmount(float a, double sampleRate) {
    const double hz = (a < 0 ? -1.0 : 1.0) * (std::exp(5.303305 * double(a) * double(a)) - 1.0);
    return float(hz / sampleRate * 4294967296.0);
}

}  // namespace

// The number ranges must stay in step with sourceValue's. For 21 to 36 and 165 to 292 the answer
// depends on the plug-in's offsets, so it can change with them.
bool Voice::isBipolarSource(const Zelvic& plugin, int s) {
    if (s < 9 || s >= 293) return true;
    if (s <= 11) return true;
    if (s <= 14) return false;
    if (s == 15) return true;
    if (s <= 18) return false;
    if (s <= 20) return true;
    if (s <= 36) return plugin.externalControllers[std::size_t(s - 21)].offset != 0;
    if (s <= 164) return false;
    return plugin.automationOffsets[std::size_t(s - 165)] != 0;
}

// The pointer leads either to a live field, so that later reads follow its changes, or to store,
// which is filled here once and must live as long as the pointer is used.
const float* Voice::sourceValue(Zelvic& plugin, float& store, int s, int k, int vel, bool linear) {
    // Velocity is squared unless linear is set: 64 gives 0.504, squared 0.254. Only sources 12 to
    // 14 pass through this.
    auto velocityOf = [&](float x) { return linear ? x : x * x; };
    switch (s) {
        case 1:
            return &aeg.output;
        case 2:
            return &env1.output;
        case 3:
            return &env2.output;
        case 4:
            return &lfo1.output;
        case 5:
            return &lfo2.output;
        case 6:
            return &seq1.output;
        case 7:
            return &seq2.output;
        case 8:
            return &seq3.output;
        case 9:
            store = 2 * clamp01(float(k) * kInv127) - 1;
            return &store;
        case 10:
            // Maps the group's key range onto -1 to 1: for keys 48 to 72, key 54 gives 2 x 0.25 -
            // 1 = -0.5.
            store = 2 * rangeFraction(k, group->range.lowKey, group->range.highKey) - 1;
            return &store;
        case 11:
            store = program ? 2 * rangeFraction(k, program->range.lowKey, program->range.highKey) - 1 : 0.0f;
            return &store;
        case 12:
            store = velocityOf(clamp01(float(vel) * kInv127));
            return &store;
        case 13:
            store = velocityOf(rangeFraction(vel, group->range.lowVelocity, group->range.highVelocity));
            return &store;
        case 14:
            store =
                program
                    ? velocityOf(rangeFraction(vel, program->range.lowVelocity, program->range.highVelocity))
                    : 0.0f;
            return &store;
        case 15:
            return &channel->pitchBend;
        case 16:
            return &channel->modWheelValue;
        case 17:
            return &channel->channelPressureValue;
        case 18:
            return &aftertouch;
        case 19:
            // Drawn once as the row is bound and then kept in store, so the row sees one number
            // until it is bound again. A source and a via of 19 draw separately.
            store = plugin.drawRandom();
            return &store;
        case 20:
            return &tempoRatio;
        default:
            break;
    }
    if (s >= 21 && s <= 36) return &channel->externalControllerValues[std::size_t(s - 21)];
    if (s >= 37 && s <= 164) return &channel->controllerValues[std::size_t(s - 37)];
    if (s >= 165 && s <= 292) return &plugin.parameterSource(s - 165);
    // Reached for 0 and for numbers outside the ranges above. routeModulation refuses a null
    // source and reads a null via as zero.
    return nullptr;
}

// Fills row from the slot and tells whether it can have any effect. On false the row is already
// partly written, so callers leave their row count alone and the next slot overwrites it.
bool Voice::routeModulation(Zelvic& plugin, RoutingRow& row, const ModulationSlot& m, int k, int vel) {
    static const float zero = 0.0f;
    const double rate = plugin.transport().sampleRate;
    float* dest = nullptr;
    auto convert = [&](float a) -> float {
        switch (m.destination) {
            case 6:
            case 8:
            case 10:
            case 12:
            case 14:
                return rateAmount(a, rate);
            case 16:
                // Squared with the sign kept, for finer control near zero: 0.5 gives 0.25 x 20000
                // / 22050, about 0.227.
                return (a < 0 ? -1.0f : 1.0f) * a * a * 20000.0f / 22050.0f;
            case 19: {
                const int t = group->tuning >= 0 && group->tuning < int(keyTrackingCents.size())
                                  ? group->tuning
                                  : TuningNormal;
                // A table entry of 100 comes to a / 1200, the scale of destination 20; an entry of
                // 50 moves the pitch half as far.
                return a * float(keyTrackingCents[std::size_t(t)]) / 120000.0f;
            }
            case 20:
                return a / 1200.0f;
            case 23:
            case 24:
            case 31:
            case 32:
            case 33:
                // Zero stays zero whatever timeToSamples makes of it, so that an unused amount
                // cannot pass the test at the end.
                return a == 0 ? 0.0f : timeToSamples(a);
            case 26:
                // Without an insert both amounts become 0 and the row is refused.
                return group->insert() ? group->insert()->scaleValue(0, a) : 0.0f;
            case 27:
                return group->insert() ? group->insert()->scaleValue(1, a) : 0.0f;
            default:
                return a;
        }
    };
    switch (m.destination) {
        case 1:
            dest = &aeg.attackSum();
            break;
        case 2:
            dest = &aeg.timeSum();
            break;
        case 3:
            dest = &aeg.ampSum();
            break;
        case 4:
            dest = &env1.ampSum;
            break;
        case 5:
            dest = &env2.ampSum;
            break;
        case 6:
            dest = &lfo1.rateSum;
            break;
        case 7:
            dest = &lfo1.ampSum;
            break;
        case 8:
            dest = &lfo2.rateSum;
            break;
        case 9:
            dest = &lfo2.ampSum;
            break;
        case 10:
            dest = &seq1.rateSum;
            break;
        case 11:
            dest = &seq1.ampSum;
            break;
        case 12:
            dest = &seq2.rateSum;
            break;
        case 13:
            dest = &seq2.ampSum;
            break;
        case 14:
            dest = &seq3.rateSum;
            break;
        case 15:
            dest = &seq3.ampSum;
            break;
        case 16:
            dest = &filter.pendingCutoff;
            break;
        case 17:
            dest = &filter.pendingResonance;
            break;
        case 18:
            dest = &filter.pendingDrive;
            break;
        case 19:
            dest = &sums[SumPitch];
            break;
        case 20:
            dest = &sums[SumPitchRaw];
            break;
        case 21:
            dest = &sums[SumVolume];
            break;
        case 22:
            dest = &sums[SumPan];
            break;
        case 23:
            dest = &sums[SumLoopStart];
            break;
        case 24:
            dest = &sums[SumLoopEnd];
            break;
        case 25:
            dest = &sums[SumLoopDirection];
            break;
        case 26:
            dest = &sums[SumInsert1];
            break;
        case 27:
            dest = &sums[SumInsert2];
            break;
        case 28:
            dest = &sums[SumSend1];
            break;
        case 29:
            dest = &sums[SumSend2];
            break;
        case 30:
            dest = &sums[SumSend3];
            break;
        case 31:
            dest = &sums[SumWaveStart];
            break;
        case 32:
            dest = &sums[SumDelay];
            break;
        case 33:
            dest = &sums[SumGlide];
            break;
        default:
            break;
    }
    // Still null for a number the switch does not know, which the return value turns into a
    // refusal.
    row.destination = dest;
    row.amount = convert(m.amount);
    row.amountVia = convert(m.amountVia);
    row.source = sourceValue(plugin, row.sourceStore, m.source, k, vel, false);
    const float* via = m.via ? sourceValue(plugin, row.viaStore, m.via, k, vel, false) : nullptr;
    // A row's via is never null, so it can be read without a test.
    row.via = via ? via : &zero;
    row.held = 0;
    return row.source && row.destination && (row.amount != 0 || (via && row.amountVia != 0));
}

// Lays out the rows in two passes over the slots. modulatorRows and controllerRows are end
// positions, not separate counts: three modulator rows and two controller rows give 3 and 5.
// freezeRows continues from there, so it has to run afterwards.
void Voice::buildRoutingTable(Zelvic& plugin, int tkey, int vel) {
    int n = 0;
    parameterRows = 0;
    liveModulators = 0;
    const auto& slots = group->modulation;
    for (RowClass pass : {ModulatorRow, ControllerRow}) {
        for (const ModulationSlot& m : slots) {
            // Slots beyond RowCount are dropped, and the pass order gives modulator rows the first
            // claim on the space.
            if (n >= RowCount || classify(m) != pass) continue;
            if (routeModulation(plugin, rows[std::size_t(n)], m, tkey, vel)) {
                if (pass == ModulatorRow) {
                    // Source s sets bit s - 1: source 2, the first segment envelope, gives 0x02,
                    // and source 4, the first LFO, gives 0x08.
                    if (isModulator(m.source)) liveModulators |= std::uint8_t(1u << (m.source - 1));
                    if (isModulator(m.via)) liveModulators |= std::uint8_t(1u << (m.via - 1));
                }
                if (pass == ControllerRow) {
                    rows[std::size_t(n)].held = rows[std::size_t(n)].value();
                    // A row that reads plug-in parameters through both source and via counts once.
                    if ((m.source >= 165 && m.source <= 292) || (m.via >= 165 && m.via <= 292))
                        ++parameterRows;
                }
                ++n;
            }
        }
        if (pass == ModulatorRow) modulatorRows = std::int8_t(n);
    }
    controllerRows = std::int8_t(n);
    rowCount = std::int8_t(n);
    // Reads the row bounds and liveModulators, so it must follow their final values.
    bindShape();
}

// Returns the destination's bit, 0x8000 for an entry of sums outside the fifteen, or 0 for
// anything else, such as a modulator's own sum.
unsigned Voice::gatheredSum(const float* d) const {
    // Indexed by position in sums. A sum added without an entry here would read as 0 and pass for
    // bit 0, the filter cutoff.
    static constexpr std::int8_t bitOf[SumCount] = {13, 14, 6, 7, -1, -1, -1, 3, 4, 5, 8, 9, 10, 11, 12};
    if (d >= sums.data() && d < sums.data() + SumCount) {
        const int k = bitOf[d - sums.data()];
        return k < 0 ? 0x8000u : 1u << k;
    }
    if (d == &filter.pendingCutoff) return 1u;
    if (d == &filter.pendingResonance) return 2u;
    if (d == &filter.pendingDrive) return 4u;
    return 0;
}

// What the control-rate rows would otherwise work out every call from the
// rows' destinations. heldRoutes: the rows a stretch routes again once the
// controller rows hold (the modulator rows, and the controller rows that
// share a destination with one or drive a modulator); heldMovable: the
// gathered sums those reach (bit k of the fifteen); heldRetake: the
// oscillators (bits 3 to 7 of liveModulators) whose amplitude a controller
// row drives; ampDriven: a controller row drives the amplitude envelope;
// longStretches: the modulator rows take envelopes alone, which bound a
// stretch by their level's span, to gathered sums other than the pitch (whose
// lines' bias the phase integrates, so that its stretches stay short).
void Voice::bindShape() {
    auto gathered = [this](const float* d) { return gatheredSum(d); };
    unsigned routes = 0, movable = 0, retake = 0;
    // 0xF9 covers every modulator but bits 1 and 2, the two segment envelopes; any other live one
    // rules out long stretches.
    bool amp = false, bounded = (liveModulators & 0xF9u) == 0;
    for (int r = 0; r < modulatorRows; ++r) {
        routes |= 1u << r;
        const unsigned k = gathered(rows[std::size_t(r)].destination);
        movable |= k;
        // The upper limit shuts out bits 13 and 14 as well as the 0x8000 mark.
        bounded = bounded && k != 0 && k < 1u << 13;
    }
    // The order has to match bits 3 to 7 of liveModulators, as 8u << k below relies on it.
    const float* const amps[5] = {&lfo1.ampSum, &lfo2.ampSum, &seq1.ampSum, &seq2.ampSum, &seq3.ampSum};
    for (int r = modulatorRows; r < controllerRows; ++r) {
        const float* const d = rows[std::size_t(r)].destination;
        bool shared = gathered(d) == 0;
        // Clearing a destination shared with a modulator row also wipes the controller's part, so
        // that controller row has to be routed again too.
        for (int q = 0; q < modulatorRows && !shared; ++q) shared = rows[std::size_t(q)].destination == d;
        if (shared) routes |= 1u << r;
        for (int k = 0; k < 5; ++k)
            if (d == amps[k]) retake |= 8u << k;
    }
    // Starts at 0, so modulator rows that drive the amplitude envelope count as well.
    for (int r = 0; r < controllerRows; ++r) {
        const float* const d = rows[std::size_t(r)].destination;
        amp = amp || d == &aeg.attackSum() || d == &aeg.timeSum() || d == &aeg.ampSum();
    }
    heldRoutes = std::uint16_t(routes);
    // The mask removes the 0x8000 mark, which names no single sum.
    heldMovable = std::uint16_t(movable & 0x7FFFu);
    heldRetake = std::uint8_t(retake);
    ampDriven = amp;
    longStretches = bounded;
    listHeldRoutes();
}

// Splits heldRoutes into two lists. With modulatorRows 3 and bits 0b10110, the destinations of
// rows 1, 2 and 4 go into heldZeroes and row 4 alone into heldAgain. The pointers lead into the
// row table, so rebuilding the rows calls for new lists.
void Voice::listHeldRoutes() {
    heldZeroCount = heldAgainCount = 0;
    // Each turn clears the lowest set bit; the loop test keeps __builtin_ctz from a zero argument,
    // for which its result is undefined.
    for (unsigned bits = heldRoutes; bits; bits &= bits - 1) {
        const int r = __builtin_ctz(bits);
        heldZeroes[heldZeroCount++] = rows[std::size_t(r)].destination;
        if (r >= modulatorRows) heldAgain[heldAgainCount++] = &rows[std::size_t(r)];
    }
}

// Appends the note-fixed rows, takes their values once and folds them into the voice's base
// values, so that they need no further routing. It needs the controllerRows that buildRoutingTable
// sets.
void Voice::freezeRows(Zelvic& plugin, int tkey) {
    int n = controllerRows;
    for (const ModulationSlot& m : group->modulation) {
        if (n >= RowCount || classify(m) != NoteFixedRow) continue;
        RoutingRow& r = rows[std::size_t(n)];
        if (routeModulation(plugin, r, m, tkey, std::uint8_t(velocity))) {
            r.held = r.value();
            ++n;
        }
    }
    rowCount = std::int8_t(n);
    // Reset ahead of the early return, so a voice without note-fixed rows also starts from 0.
    pitch = 0;
    if (rowCount <= controllerRows) return;
    // Clears the destinations of all rows, not just the fixed ones: a modulator's or controller's
    // passing value left in a sum would be folded in for good.
    for (int i = 0; i < rowCount; ++i) *rows[std::size_t(i)].destination = 0;
    // Added, not assigned, since rows may share a destination: held values of 0.25 and 0.5 make
    // 0.75.
    for (int i = controllerRows; i < rowCount; ++i)
        *rows[std::size_t(i)].destination += rows[std::size_t(i)].held;
    freezeModulators();
    // freezeModulators folds only the sums kept in the modulators and the filter; those in the
    // sums array are taken over here.
    pitch += sums[SumPitch] + sums[SumPitchRaw];
    volumeOffset += sums[SumVolume];
    panOffset += sums[SumPan];
    insertOffsets[0] = sums[SumInsert1];
    insertOffsets[1] = sums[SumInsert2];
    sendOffsets[0] += sums[SumSend1];
    sendOffsets[1] += sums[SumSend2];
    sendOffsets[2] += sums[SumSend3];
}

void Voice::freezeModulators() {
    // An idle clock advances by increment and rateSum, both of which freeze changes, so catching
    // up has to come first.
    catchUpIdle();
    aeg.freeze();
    env1.freeze();
    env2.freeze();
    lfo1.freeze();
    lfo2.freeze();
    seq1.freeze();
    seq2.freeze();
    seq3.freeze();
    filter.commit();
}

// Reloads the voice's settings from its group. The setups overwrite the bases that hold the
// note-fixed amounts, so for a sounding voice these are folded in again below.
void Voice::updateModulators(Zelvic& plugin, bool atStart) {
    catchUpIdle();
    const Group& g = *group;
    const MvPlug::Modulation::Context ctx = plugin.modulationContext();
    aeg.setup(ctx, g.aeg);
    env1.setup(ctx, g.env1);
    env2.setup(ctx, g.env2);
    lfo1.setup(ctx, g.lfo1);
    lfo2.setup(ctx, g.lfo2);
    // The three sequencers take turns with one scratch record, each setup filling it anew.
    seq1.setup(ctx, g.seq1, plugin.sequencerScratch());
    seq2.setup(ctx, g.seq2, plugin.sequencerScratch());
    seq3.setup(ctx, g.seq3, plugin.sequencerScratch());
    MvPlug::Filters::FilterSettings fs;
    fs.freq = g.filter.freq;
    fs.res = g.filter.res;
    fs.drive = g.filter.drive;
    fs.type = std::int8_t(g.filter.type);
    fs.slope = std::int8_t(g.filter.slope);
    filter.setup(fs);
    groupChange = g.changeCount();
    // Must follow the setups: SegmentEnvelope::setup clears oneShot.
    if (g.playMode == PlayOneshot || g.playMode == PlayRelease) {
        aeg.makeOneShot();
        env1.makeOneShot();
        env2.makeOneShot();
    }
    // Updates only while the voice's insert belongs to the unit the group has now; after an
    // exchange the voice's insert is left as it is.
    if (insert && g.insert() && insert->unit == g.insert()) insert->update(*g.insert());
    // Zero means no choice at that level, and the first nonzero one wins: override 0, group 0 and
    // program 2 give 2, whatever the slot says.
    std::uint8_t mode = std::uint8_t(plugin.interpolationOverride.load(std::memory_order_relaxed));
    if (!mode) mode = std::uint8_t(g.interpolation);
    if (!mode && program) mode = std::uint8_t(program->interpolation);
    if (!mode && slot) mode = std::uint8_t(slot->interpolation);
    if (!mode) mode = std::uint8_t(plugin.interpolation);
    if (!mode) mode = plugin.settings().interpolation;
    interpolation = mode;
    // Skipped at the start, where freezeRows does the same fold as it binds the rows.
    if (!atStart && rowCount > controllerRows) {
        for (int i = 0; i < rowCount; ++i) *rows[std::size_t(i)].destination = 0;
        for (int i = controllerRows; i < rowCount; ++i)
            *rows[std::size_t(i)].destination += rows[std::size_t(i)].held;
        // Only the modulators and the filter were reset. The pitch, volume, pan and send offsets
        // from freezeRows still stand, and adding them again would double them.
        freezeModulators();
    }
    chooseIdleClocks();
}

}  // namespace ZV
