// MIDI channel messages: routing to link groups, notes, controllers, RPN and
// NRPN data entry, program changes, and the controller assignments (learning
// and applying). Everything runs under the instance lock and allocates
// nothing, since render calls it on the audio thread.
#include <cmath>
#include <mutex>
#include <string>

#include "podo/File.h"
#include "podo/Presenter.h"
#include "podo/SyncCritical.h"
#include "velisa/engine/Velisa.h"
#include "velisa/files/VelisaAssign.h"
#include "velisa/files/VelisaPatches.h"

using namespace VelisaProgram;

namespace {

// Turns one channel message into notes, part controls, parameter changes or a pending program
// change, then offers it to the controller assignments as a code and a value from 0 to 1. The
// channel picks a part, the part's link group widens it to a range, and most branches act on that
// whole range. RPN and NRPN numbers are kept per part until a data entry message turns them into a
// parameter index. Assignments and program changes need a second lock, which is tried but not
// waited for on the audio thread. A learned assignment is written to disk by flushDeferredWork.
constexpr int kPartStride = 1789;
// Equals 17 + 16 * 1789: the per-part values start at local number 17, so this is the first index
// after the sixteenth part's stretch.
constexpr int kFunctionBase = 28641;

// Local numbers already include the global parameters in front, so part 0 needs no offset. Part 2,
// local 23 gives 2 * 1789 + 23 = 3601.
int partIndex(int part, int local) {
    return part * kPartStride + local;
}

float q(double x) {
    return static_cast<float>(x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x);
}

// The drum-note parameter each NRPN high byte sets: (high byte, k within the
// note's 17 values).
struct DrumNrpn {
    int high, k;
};
constexpr DrumNrpn kDrumNrpn[] = {{0x14, 4}, {0x15, 5}, {0x16, 9}, {0x17, 10}, {0x18, 2},
                                  {0x19, 3}, {0x1A, 7}, {0x1C, 8}, {0x1D, 16}, {0x1E, 15}};

}  // namespace

void Velisa::handleMidiEvent(const vst2::VstMidiEvent& event) {
    // The data bytes are plain chars, which may be signed; going through uint8_t makes a status
    // byte 0x93 the number 147 before it is split into channel 3 and type 0x90.
    const auto b = [&](int i) { return static_cast<int>(static_cast<uint8_t>(event.midiData[i])); };
    handleMidiMessage(b(0) & 0x0F, b(0) & 0xF0, b(1) & 0x7F, b(2) & 0x7F);
}

// A link flag ties a part to the one before it, so the flag of part 0 is not looked at. With the
// flag set on parts 3 and 4, asking for 2, 3 or 4 gives the range 2 to 4. The lock is taken again
// here although handleMidiMessage holds it, so lock_ has to be re-entrant.
void Velisa::getLinkRange(int part, int& first, int& last) const {
    podoSyncCriticalFunc guard(lock_);
    part = clampRange(part, 0, kParts - 1);
    first = part;
    while (first > 0 && target_->part[first].link) --first;
    last = part;
    while (last + 1 < kParts && target_->part[last + 1].link) ++last;
}

void Velisa::handleMidiMessage(int c, int t, int d1, int d2) {
    if (!voices_ || !target_) return;
    podoSyncCriticalFunc guard(lock_);
    c &= 15;
    d1 = clampRange(d1, 0, 127);
    d2 = clampRange(d2, 0, 127);
    // In priority mode the message's own channel is ignored and everything goes to the selected
    // part and its group.
    if (target_->global.priorityMode) c = selectedPart();
    int first, last;
    getLinkRange(c, first, last);
    display_->lightParts(first, last);
    const VelisaConfig& cfg = VelisaShared::config();
    float u = d2 / 127.0f;
    // The assignment code: 0 to 127 for controllers, 128 note-on, 129 note-off, 130 pitch bend,
    // 131 either kind of pressure. A branch that leaves or sets -1 can neither be learned nor move
    // an assigned parameter.
    int code = -1;
    switch (t) {
        case 0x90:
            if (d2 > 0) {
                noteOn(first, last, d1, d2, false, false, 0, -1);
                code = 128;
                break;
            }
            // A note-on with velocity 0 is a note-off in MIDI, and it reports code 129 like a real
            // one.
            [[fallthrough]];
        case 0x80:
            noteOff(first, last, d1, false);
            code = 129;
            break;
        case 0xA0:
            code = 131;
            break;
        case 0xD0:
            u = d1 / 127.0f;
            code = 131;
            break;
        case 0xE0: {
            // Fourteen bits, low byte first: the centre is 0 + 128 * 64 = 8192, which gives u =
            // 0.5.
            const int bend = d1 + 128 * d2;
            u = bend / 16384.0f;
            for (int p = first; p <= last; ++p) {
                voices_->part[p].controls.bend = bend;
                display_->postWheel(p, 0, u);
            }
            code = 130;
            break;
        }
        case 0xC0: {
            if (!cfg.receiveProgramChange) break;
            const VelisaChannelState& ch = channel_[c];
            int number = 0, program = d1;
            // Bank MSB 127 lets the LSB name the category. Otherwise a drum channel uses category
            // 1 with eight program numbers per kit, so programs 16 to 23 all ask for entry 2.
            if (ch.bankMsb == 127) {
                number = ch.bankLsb;
            } else if (ch.drum) {
                number = 1;
                program = d1 / 8;
            }
            // The number later indexes the library's category table, so it is checked before it is
            // stored.
            if (number < 0 || number >= kVelisaMaxCategories) break;
            // The editor may be changing the list: then the change waits for the next block.
            pendingCategory_[c] = number;
            pendingPatch_[c] = program;
            programChangePending_ = true;
            retryProgramChanges();
            break;
        }
        case 0xB0:
            code = d1;
            switch (d1) {
                case 0:
                    // Bank bytes are kept for this channel alone and have no effect until its next
                    // program change.
                    channel_[c].bankMsb = d2;
                    code = -1;
                    break;
                case 32:
                    channel_[c].bankLsb = d2;
                    code = -1;
                    break;
                case 1:
                    // The wheel is just shown here; what it does to the sound comes from the
                    // assignments of code 1 at the end.
                    for (int p = first; p <= last; ++p) display_->postWheel(p, 1, u);
                    break;
                case 11:
                    for (int p = first; p <= last; ++p) voices_->part[p].controls.expression = d2;
                    break;
                case 64:
                    // Treated as a switch, for the assignments too: 63 counts as 0 and 64 as 1.
                    for (int p = first; p <= last; ++p) voices_->part[p].controls.sustain = d2 >= 64 ? 1 : 0;
                    u = d2 >= 64 ? 1.0f : 0.0f;
                    break;
                case 66:
                    for (int p = first; p <= last; ++p) {
                        VelisaPartControls& k = voices_->part[p].controls;
                        if (k.sostenuto == d2) continue;
                        // Voices are marked when the pedal leaves 0 and unmarked when it returns
                        // to 0. Going 0, 100, 90, 0 marks at 100, just stores 90 and clears at the
                        // end. Notes begun in between start unmarked, so the pedal holds those
                        // that were sounding when it went down.
                        if ((k.sostenuto == 0 || d2 == 0) && target_->part[p].on) {
                            VelisaPartVoices& pv = voices_->part[p];
                            for (int i = 0; i < pv.count; ++i)
                                if (pv.voice[i].flags != 0) pv.voice[i].sostenuto = d2 != 0;
                        }
                        k.sostenuto = d2;
                    }
                    break;
                case 98:
                case 99:
                    for (int p = first; p <= last; ++p) {
                        VelisaChannelState& ch = channel_[p];
                        // Each message replaces one half of the number: after 0x7F7F, controller
                        // 99 with 1 gives 0x017F and controller 98 with 8 then gives 0x0108.
                        ch.nrpn = d1 == 99 ? (ch.nrpn & 0xFF) | (d2 << 8) : (ch.nrpn & 0xFF00) | d2;
                        // 0x7F7F is the null number. Clearing the RPN here, and the stored data
                        // MSB with it, keeps a later data entry from reaching the parameter
                        // selected before.
                        ch.rpn = 0x7F7F;
                        ch.dataMsb = 0;
                    }
                    break;
                case 100:
                case 101:
                    for (int p = first; p <= last; ++p) {
                        VelisaChannelState& ch = channel_[p];
                        ch.rpn = d1 == 101 ? (ch.rpn & 0xFF) | (d2 << 8) : (ch.rpn & 0xFF00) | d2;
                        ch.nrpn = 0x7F7F;
                        ch.dataMsb = 0;
                    }
                    break;
                case 6:
                    for (int p = first; p <= last; ++p) {
                        channel_[p].dataMsb = d2;
                        // The MSB takes effect at once with an LSB of 0, so a sender that never
                        // sends controller 38 still gets its change.
                        applyDataEntry(p, 0);
                    }
                    break;
                case 38:
                    // Applies the stored MSB again, now with the fine part; of the mapped numbers,
                    // RPN 5 is the one that uses it.
                    for (int p = first; p <= last; ++p) applyDataEntry(p, d2);
                    break;
                case 120:
                    // Controller 120 removes the voices on the spot, while 123 below lets them
                    // fade through their release.
                    for (int p = first; p <= last; ++p) allNotesOff(p);
                    code = -1;
                    break;
                case 121:
                    for (int p = first; p <= last; ++p) resetPartControllers(p);
                    code = -1;
                    break;
                case 123:
                    for (int p = first; p <= last; ++p) killPartVoices(p);
                    code = -1;
                    break;
                case 124:
                case 125:
                    // Parameter 5 lies in the global stretch, so the link range plays no part
                    // here.
                    if (cfg.receiveModeMessages) applyParameter(5, d1 == 124 ? 1.0f : 0.0f);
                    code = -1;
                    break;
                case 126:
                case 127:
                    // These two stop all sixteen parts, whatever channel they came in on.
                    for (int p = 0; p < kParts; ++p) allNotesOff(p);
                    code = -1;
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    if (code >= 0) applyAssignments(first, last, code, u);
}

// Maps the part's selected number and data value to one parameter from 0 to 1. local stays -1 for
// a number that is unknown or does not suit the part's mode, and then nothing is changed.
void Velisa::applyDataEntry(int p, int lsb) {
    const VelisaConfig& cfg = VelisaShared::config();
    const VelisaChannelState& ch = channel_[p];
    const bool melody = target_->part[p].mode == 0;
    const int m = ch.dataMsb;
    int local = -1;
    float value = 0.0f;
    // Setting one number clears the other, so at most one of them maps.
    if (cfg.receiveNrpn && ch.nrpn != 0x7F7F) {
        const int hi = ch.nrpn >> 8, lo = ch.nrpn & 0xFF;
        if (melody) {
            switch (ch.nrpn) {
                case 0x0108:
                    local = 706;
                    break;
                case 0x0109:
                    local = 719;
                    // A square-root scale that ends low: m = 127 gives sqrt(1 / 32), about 0.177,
                    // the same as RPN 5 with an MSB of 1.
                    value = static_cast<float>(std::sqrt(m / 4064.0));
                    break;
                case 0x010A:
                    local = 710;
                    break;
                case 0x0120:
                    local = 721;
                    break;
                case 0x0121:
                    local = 722;
                    break;
                case 0x0163:
                case 0x0164:
                case 0x0165:
                case 0x0166:
                    local = 732 + ch.nrpn - 0x0163;
                    break;
                default:
                    break;
            }
            if (local >= 0 && ch.nrpn != 0x0109) value = m / 127.0f;
        } else if (lo >= 24 && lo <= 88) {
            for (const DrumNrpn& d : kDrumNrpn)
                if (d.high == hi) {
                    // The low byte is the key, 24 to 88 for drum notes 0 to 64, with 17 values to
                    // a note. NRPN 0x1A26 means key 38 and k = 7: 698 + 17 * 14 + 7 = 943.
                    local = 698 + 17 * (lo - 24) + d.k;
                    value = hi == 0x18 ? q((m - 16) / 96.0) : m / 127.0f;
                }
        }
    } else if (cfg.receiveRpn && ch.rpn != 0x7F7F) {
        switch (ch.rpn) {
            case 0:
                if (melody) {
                    local = 704;
                    // 24 is full scale: m = 12 gives 0.5, and anything above 24 is held at 1.
                    value = q(m / 24.0);
                }
                break;
            case 2:
                local = 23;
                // Centred on 64: 16 gives 0, 64 gives 0.5 and 112 gives 1, with values outside
                // held at the ends.
                value = q((m - 16) / 96.0);
                break;
            case 5:
                if (melody) {
                    local = 719;
                    // m = 8 with LSB 0 gives sqrt(1024 / 4096) = 0.5; from m = 32 on the result is
                    // held at 1.
                    value = q(std::sqrt((m * 128 + lsb) / 4096.0));
                }
                break;
            default:
                break;
        }
    }
    if (local >= 0) applyParameter(partIndex(p, local), clampUnit(value));
}

// Gives the code to the entries waiting for one, marked by bit 0 of their state, and resets their
// range to 0 to 1. The caller must hold the assignment lock. useCount has to follow each change of
// code, because applyAssignments stops its scan by that count.
bool Velisa::learnAssignments(int code) {
    VelisaAssignments& a = velisaAssignments();
    bool learned = false;
    for (int t = 0; t < 6; ++t) {
        AssignCounters& c = assignCounters_[t];
        if (c.learnCount <= 0) continue;
        MidiAssignEntry* e = a.table(t);
        for (int i = 0; i < kVelisaAssignSizes[t]; ++i) {
            if (!(e[i].state & 1)) continue;
            // The old code no longer names this entry.
            if (e[i].code > 0 && e[i].code < kVelisaAssignCodes && c.useCount[e[i].code] > 0)
                --c.useCount[e[i].code];
            e[i].state = static_cast<uint8_t>(e[i].state & ~1);
            e[i].code = static_cast<int16_t>(code);
            e[i].min = 0.0f;
            e[i].max = 1.0f;
            e[i].reversed = 0;
            if (code > 0 && code < kVelisaAssignCodes) ++c.useCount[code];
            learned = true;
        }
        c.learnCount = 0;
    }
    return learned;
}

void Velisa::applyAssignments(int first, int last, int code, float u) {
    // The tables are every instance's, changed under their lock off the audio
    // thread; here the lock is only tried: a message that meets such an edit
    // changes nothing. The counters are this instance's.
    std::unique_lock<std::mutex> shared(velisaAssignLock(), std::try_to_lock);
    if (!shared.owns_lock()) return;
    if (learnAssignments(code)) {
        atmSavePending_.store(true);
        // Saving takes the same non-recursive lock again and touches the disk. So the lock is let
        // go around it, and on the audio thread just the flag is left for a later flush.
        if (!podoOnAudioThread()) {
            shared.unlock();
            flushDeferredWork();
            shared.lock();
        }
    }
    if (code <= 0 || code >= kVelisaAssignCodes) return;
    VelisaAssignments& a = velisaAssignments();
    auto each = [&](int t, auto&& apply) {
        // The scan ends once the counted entries are found, so an unused code costs nothing. A
        // count below the real number would leave later entries unmoved.
        int left = assignCounters_[t].useCount[code];
        const MidiAssignEntry* e = a.table(t);
        for (int i = 0; i < kVelisaAssignSizes[t] && left > 0; ++i) {
            if (e[i].code != code) continue;
            --left;
            const float w = e[i].reversed ? 1.0f - u : u;
            // With min 0.2, max 0.8 and u = 0.25 this gives 0.35, or 0.65 when reversed.
            apply(i, e[i].min + w * (e[i].max - e[i].min));
        }
    };
    each(kGlobalAssign, [&](int i, float v) { setParameterFromMidi(i, v); });
    each(kChannelAssign, [&](int i, float v) {
        for (int p = first; p <= last; ++p) setParameterFromMidi(partIndex(p, 17 + i), v);
    });
    each(kSequencerAssign, [&](int i, float v) {
        for (int p = first; p <= last; ++p) setParameterFromMidi(partIndex(p, 37 + i), v);
    });
    // One layer table serves the whole group, chosen by the first part's mode. If that table has
    // nothing for the code, the second part's mode decides instead.
    int layer = target_->part[first].mode == 0 ? kMelodyLayerAssign : kDrumLayerAssign;
    if (assignCounters_[layer].useCount[code] == 0 && first < last)
        layer = target_->part[first + 1].mode == 0 ? kMelodyLayerAssign : kDrumLayerAssign;
    each(layer, [&](int i, float v) {
        for (int p = first; p <= last; ++p) setParameterFromMidi(partIndex(p, 698 + i), v);
    });
    each(kFunctionAssign, [&](int i, float v) { setParameterFromMidi(kFunctionBase + i, v); });
}

void Velisa::flushDeferredWork() {
    // The thread test comes first, so a call on the audio thread leaves the flag set; the exchange
    // lets one of several callers do the save.
    if (podoOnAudioThread() || !atmSavePending_.exchange(false)) return;
    if (saveAutomationFile() != kPodoFileOk) showError("Velisa.atm", podoFileErrorText(kPodoFileNoAccess));
}

// A negative part means all parts. The wheel is centred by a real bend message, 0 + 128 * 64 =
// 8192, so the display and any assignment of code 130 follow too.
void Velisa::resetPartControllers(int part) {
    if (!voices_) return;
    for (int p = part < 0 ? 0 : part; p < (part < 0 ? kParts : part + 1) && p < kParts; ++p) {
        VelisaChannelState& ch = channel_[p];
        ch = VelisaChannelState();
        // Part 9 is MIDI channel 10, the customary drum channel.
        ch.drum = p == 9 ? 1 : 0;
        VelisaPartControls& k = voices_->part[p].controls;
        k = VelisaPartControls();
        handleMidiMessage(p, 0xE0, 0, 64);
    }
}

void Velisa::releaseAllControllers() {
    if (!voices_) return;
    podoSyncCriticalFunc guard(lock_);
    for (int p = 0; p < kParts; ++p) {
        killPartVoices(p);
        voices_->part[p].controls.sustain = 0;
        voices_->part[p].controls.sostenuto = 0;
    }
    voices_->notices.push(VelisaNoticeKind::ClearKeyboard, -1, 0);
}

// Runs the program changes left waiting by handleMidiMessage. There is one slot per channel, so a
// newer request replaces one that has not run yet. If the patch lock is busy the flag stays set
// and the next call tries again.
void Velisa::retryProgramChanges() {
    if (!programChangePending_) return;
    std::unique_lock<std::mutex> g(velisaPatchLock(), std::try_to_lock);
    if (!g.owns_lock()) return;
    programChangePending_ = false;
    const VelisaPatchLibrary& lib = velisaPatches();
    for (int c = 0; c < 16; ++c) {
        const int number = pendingCategory_[c], program = pendingPatch_[c];
        if (number < 0) continue;
        // Emptied before the checks, so a request for a category or patch that does not exist is
        // dropped instead of coming back.
        pendingCategory_[c] = -1;
        const int index = lib.categoryIndex[number];
        if (index < 0 || static_cast<std::size_t>(index) >= lib.categories.size()) continue;
        const PatchCategory& cat = lib.categories[static_cast<std::size_t>(index)];
        if (cat.number == number && static_cast<std::size_t>(program) < cat.patches.size())
            loadPatch(c, index, program);
    }
}
