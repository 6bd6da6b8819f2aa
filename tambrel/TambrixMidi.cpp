// MIDI assignment, learning, the assignment file and its report.
#include <cstdio>
#include <cstring>
#include <string>

#include "podo/Dialogs.h"
#include "podo/File.h"
#include "podo/Presenter.h"
#include "tambrel/Tambrix.h"
#include "tambrel/TambrixShared.h"

using namespace tambrix;

namespace {

struct NamedCode {
    int code;
    const char* name;
};
// Codes 0 to 127 are controller numbers; 128 to 131 are the codes handleMidiMessage() gives to
// velocities, pitch bend and aftertouch. A name may have 15 characters at most, since CodeNames
// keeps 16 bytes with the terminator.
constexpr NamedCode kNamed[] = {
    {0, "Bank Select"},
    {1, "Modulation"},
    {2, "Breath"},
    {4, "Foot"},
    {5, "Portamento Time"},
    {6, "Data Entry"},
    {7, "Volume"},
    {8, "Balance"},
    {10, "Pan"},
    {11, "Expression"},
    {12, "Gen.Purp.1"},
    {13, "Gen.Purp.2"},
    {14, "Gen.Purp.3"},
    {15, "Gen.Purp.4"},
    {32, "Bank Select LSB"},
    {33, "Modulation LSB"},
    {34, "Breath LSB"},
    {36, "Foot LSB"},
    {37, "Porta.Time LSB"},
    {38, "Data Entry LSB"},
    {39, "Volume LSB"},
    {40, "Balance LSB"},
    {42, "Pan LSB"},
    {43, "Expression LSB"},
    {64, "Sustain"},
    {65, "Portamento"},
    {66, "Sostenuto"},
    {67, "Soft"},
    {68, "Legato"},
    {69, "Hold 2"},
    {70, "Sound Var."},
    {71, "Resonance"},
    {72, "Release Time"},
    {73, "Attack Time"},
    {74, "Cutoff"},
    {75, "Decay Time"},
    {76, "Vibrato Rate"},
    {77, "Vibrato Depth"},
    {78, "Vibrato Delay"},
    {80, "Gen.Purp.5"},
    {81, "Gen.Purp.6"},
    {82, "Gen.Purp.7"},
    {83, "Gen.Purp.8"},
    {84, "Porta.Control"},
    {91, "Reverb Depth"},
    {92, "ExtFx2 Depth"},
    {93, "Chorus Depth"},
    {94, "ExtFx4 Depth"},
    {95, "ExtFx5 Depth"},
    {96, "Data Increase"},
    {97, "Data Decrease"},
    {98, "NRPN LSB"},
    {99, "NRPN MSB"},
    {100, "RPN LSB"},
    {101, "RPN MSB"},
    {120, "All Sound Off"},
    {121, "Reset"},
    {122, "Local"},
    {123, "All Notes Off"},
    {124, "Omni On"},
    {125, "Omni Off"},
    {126, "Mono On"},
    {127, "Poly On"},
    {128, "On Velocity"},
    {129, "Off Velocity"},
    {130, "Pitchbend"},
    {131, "Aftertouch"},
};

// Each code first gets a numbered name, then the table replaces those it knows: code 3 stays "ctrl
// 3" and code 7 becomes "Volume".
struct CodeNames {
    char names[kTambrixCodes][16] = {};
    CodeNames() {
        for (int c = 0; c < kTambrixCodes; ++c) std::snprintf(names[c], sizeof names[c], "ctrl %d", c);
        for (const auto& n : kNamed) std::snprintf(names[n.code], sizeof names[n.code], "%s", n.name);
    }
};
const CodeNames g_codeNames;

constexpr float kInv127 = 0.007874015718698502f;
// The largest 14-bit value, 127 * 128 + 127 = 16383, becomes about 1.
constexpr float kInv16383 = 6.103888154029846e-05f;

uint32_t swap32(uint32_t v) {
    return __builtin_bswap32(v);
}

// Codes index the use counts, so a number from a file is kept in range: -5 becomes 0 and 200
// becomes 131.
int16_t clampCode(int v) {
    return static_cast<int16_t>(v < 0 ? 0 : v > 131 ? 131 : v);
}

}  // namespace

const char* midiCodeName(int code) {
    return code >= 0 && code < kTambrixCodes ? g_codeNames.names[code] : "";
}

void Tambrix::resetMidiAssignments(bool factory) {
    podoSyncCriticalFunc guard(getLock());
    std::memset(global_, 0, sizeof global_);
    armedGlobalCount_ = armedProgramCount_ = 0;
    std::memset(globalUseCount_, 0, sizeof globalUseCount_);
    std::memset(programUseCount_, 0, sizeof programUseCount_);
    if (!factory) {
        std::memset(liveProgramAssignments_, 0, sizeof liveProgramAssignments_);
    } else {
        // Controller 16 + k drives entry kParamOf[k]: 16 goes to entry 3, 17 to entry 0, 18 to
        // entry 6. Each code is used once, hence the counts of 1. Entries from 15 on get no
        // controller.
        static constexpr int kParamOf[15] = {3, 0, 6, 7, 8, 4, 1, 9, 10, 11, 5, 2, 12, 13, 14};
        for (int k = 0; k < 15; ++k) {
            MidiAssignEntry& e = global_[kParamOf[k]];
            e = MidiAssignEntry{0, static_cast<int16_t>(16 + k), 0.0f, 1.0f, 0};
            globalUseCount_[16 + k] = 1;
        }
    }
    pushGlobals();
    publishCodes();
}

// Gives the incoming code to all armed entries at once, with the full range 0 to 1. *armed must
// match the number of entries whose state is set, or the scan ends too soon. With entries 4 and 9
// armed, controller 20 goes to both and useCount[20] rises by 2.
bool Tambrix::learnLayer(MidiAssignEntry* layer, int32_t* useCount, int32_t* armed, int code) {
    bool learned = false;
    for (int i = 0; i<kTambrixAssignEntries&& * armed> 0; ++i) {
        if (!layer[i].state) continue;
        layer[i] = MidiAssignEntry{0, static_cast<int16_t>(code), 0.0f, 1.0f, 0};
        ++useCount[code];
        --*armed;
        learned = true;
    }
    return learned;
}

// useCount[code] lets the scan stop at the last match. A count that is too high only costs a
// longer scan, as the end of the table stops it too; one that is too low leaves entries without
// their change.
void Tambrix::applyLayer(MidiAssignEntry* layer, int32_t* useCount, int code, float x) {
    int k = useCount[code];
    for (int i = 0; i < kTambrixAssignEntries && k > 0; ++i) {
        const MidiAssignEntry& e = layer[i];
        if (e.code != code) continue;
        const float y = e.reversed ? 1.0f - x : x;
        // With min 0.2, max 0.8 and x 0.25 the parameter gets 0.35; reversed, y is 0.75 and it
        // gets 0.65.
        const float v = e.min + y * (e.max - e.min);
        // Entries past the parameters change nothing and tell the host nothing.
        if (i < kTambrixParams) setParameterAutomated(i, v);
        --k;
    }
}

// Reduces a message to a code and a value x, which is 0 to 1 for valid MIDI data. Armed entries
// learn the code before x is applied through both layers, so the message that teaches an entry
// also moves its parameter.
void Tambrix::handleMidiMessage(uint8_t status, uint8_t data1, uint8_t data2) {
    // As signed numbers, data bytes of 128 or more turn negative, and such controller and program
    // numbers are refused below.
    const int8_t d1 = static_cast<int8_t>(data1), d2 = static_cast<int8_t>(data2);
    int code;
    float x;
    switch (status & 0xF0) {
        case 0x80:
            code = 129;
            x = d2 * kInv127;
            break;
        case 0x90:
            // A note-on with velocity 0 is MIDI's other way to send a note-off.
            code = d2 > 0 ? 128 : 129;
            x = d2 * kInv127;
            break;
        case 0xA0:
            code = 131;
            x = d2 * kInv127;
            break;
        case 0xB0:
            // Controllers 120 and 121 return before the learning step, so an armed entry does not
            // pick them up.
            if (d1 == 120) {
                panic();
                return;
            }
            if (d1 == 121) {
                resetControllers();
                return;
            }
            code = d1;
            x = d2 * kInv127;
            break;
        case 0xC0:
            if (d1 >= 0) selectProgram(d1);
            return;
        case 0xD0:
            code = 131;
            x = d1 * kInv127;
            break;
        case 0xE0:
            code = 130;
            // The second byte holds the upper seven bits: the centre, 0 and 64, gives 8192 /
            // 16383, just over 0.5.
            x = (d2 * 128 + d1) * kInv16383;
            break;
        default:
            return;
    }
    if (code < 0 || code >= kTambrixCodes) return;
    bool learnedGlobal = false;
    if (armedGlobalCount_ != 0)
        learnedGlobal = learnLayer(global_, globalUseCount_, &armedGlobalCount_, code);
    if (armedProgramCount_ != 0)
        learnLayer(liveProgramAssignments_, programUseCount_, &armedProgramCount_, code);
    if (learnedGlobal) {
        // While globalDirty_ is set, render() does not copy the shared table over global_, which
        // would undo what was just learned.
        if (podoOnAudioThread()) {
            // Shared table and file wait for the next call off this thread.
            globalDirty_ = true;
            saveGlobalsPending_ = true;
        } else {
            pushGlobals();
            saveDefaultMidiAssign();
        }
    }
    applyLayer(global_, globalUseCount_, code, x);
    applyLayer(liveProgramAssignments_, programUseCount_, code, x);
}

// The callers hold the instance lock and writeMidiAssignFile() takes it again, so that lock has to
// let the same thread in twice.
void Tambrix::editedGlobal() {
    pushGlobals();
    saveDefaultMidiAssign();
}

// The armed count has to move with the state, because handleMidiMessage() learns only while it is
// not 0. Arming a global entry reaches the shared table but does not by itself write the file.
void Tambrix::toggleLearn(bool global, int i) {
    if (i < 0 || i >= kTambrixAssignEntries) return;
    podoSyncCriticalFunc guard(getLock());
    MidiAssignEntry* layer = global ? global_ : liveProgramAssignments_;
    int32_t& armed = global ? armedGlobalCount_ : armedProgramCount_;
    if (layer[i].state) {
        layer[i].state = 0;
        if (armed > 0) --armed;
    } else {
        layer[i].state = 1;
        ++armed;
    }
    if (global) pushGlobals();
    publishCodes();
}

// Replaces the whole entry: the range is 0 to 1 again and a reversal is gone. An armed entry is
// disarmed by this, so the armed count falls with it.
void Tambrix::assignCode(bool global, int i, int code) {
    if (i < 0 || i >= kTambrixAssignEntries || code < 0 || code >= kTambrixCodes) return;
    podoSyncCriticalFunc guard(getLock());
    MidiAssignEntry* layer = global ? global_ : liveProgramAssignments_;
    int32_t& armed = global ? armedGlobalCount_ : armedProgramCount_;
    int32_t* use = global ? globalUseCount_ : programUseCount_;
    if (layer[i].state && armed > 0) --armed;
    layer[i] = MidiAssignEntry{0, static_cast<int16_t>(code), 0.0f, 1.0f, 0};
    ++use[code];
    if (global) editedGlobal();
    publishCodes();
}

// Only the code is cleared; the range and the direction stay in the entry.
void Tambrix::forgetEntry(bool global, int i) {
    if (i < 0 || i >= kTambrixAssignEntries) return;
    podoSyncCriticalFunc guard(getLock());
    MidiAssignEntry* layer = global ? global_ : liveProgramAssignments_;
    int32_t* use = global ? globalUseCount_ : programUseCount_;
    const int c = layer[i].code;
    if (c >= 0 && c < kTambrixCodes && use[c] > 0) --use[c];
    layer[i].code = 0;
    if (global) editedGlobal();
    publishCodes();
}

// Takes the parameter's present value as the lower end. If it lies above the upper end, the two
// change places: with max 0.5 and a value of 0.8 the range becomes 0.5 to 0.8.
void Tambrix::setEntryMin(bool global, int i) {
    if (i < 0 || i >= kTambrixAssignEntries) return;
    podoSyncCriticalFunc guard(getLock());
    MidiAssignEntry& e = (global ? global_ : liveProgramAssignments_)[i];
    const float v = i < kTambrixParams ? onGetParameter(i) : 0.0f, other = e.max;
    // The record is packed: plain values, no references into it.
    e.min = v > other ? other : v;
    e.max = v > other ? v : other;
    if (global) editedGlobal();
    publishCodes();
}

// The mirror of setEntryMin(): with min 0.5 and a value of 0.2 the range becomes 0.2 to 0.5.
void Tambrix::setEntryMax(bool global, int i) {
    if (i < 0 || i >= kTambrixAssignEntries) return;
    podoSyncCriticalFunc guard(getLock());
    MidiAssignEntry& e = (global ? global_ : liveProgramAssignments_)[i];
    const float v = i < kTambrixParams ? onGetParameter(i) : 0.0f, other = e.min;
    e.max = v < other ? other : v;
    e.min = v < other ? v : other;
    if (global) editedGlobal();
    publishCodes();
}

void Tambrix::reverseEntry(bool global, int i) {
    if (i < 0 || i >= kTambrixAssignEntries) return;
    podoSyncCriticalFunc guard(getLock());
    MidiAssignEntry& e = (global ? global_ : liveProgramAssignments_)[i];
    e.reversed = e.reversed ? 0 : 1;
    if (global) editedGlobal();
    publishCodes();
}

// The two parts are joined as they are, so applicationPath has to end with a separator.
podoStr Tambrix::appFile(const char* name) {
    podoStr p;
    p.assign(applicationPath);
    p.append(name);
    return p;
}

int32_t Tambrix::loadDefaultMidiAssign() {
    podoStr p = appFile("Tambrel.ma");
    return readMidiAssignFile(p);
}

int32_t Tambrix::saveDefaultMidiAssign() {
    podoStr p = appFile("Tambrel.ma");
    return writeMidiAssignFile(p);
}

int32_t Tambrix::writeMidiAssignFile(podoStr& path) {
    podoSyncCriticalFunc guard(getLock());
    // 48 header bytes and 52 records of 12 bytes make 672. The records are copied as they lie in
    // memory, in this machine's byte order.
    std::vector<uint8_t> b(672);
    std::memcpy(b.data(), kTambrixMidiHeader, 40);
    const uint32_t version = 1050, count = 52;
    std::memcpy(&b[40], &version, 4);
    std::memcpy(&b[44], &count, 4);
    std::memcpy(&b[48], global_, sizeof global_);
    return writeFileBytes(path, b);
}

// The records are parsed into a local table first, so a file that is refused leaves the
// assignments as they were.
int32_t Tambrix::readMidiAssignFile(podoStr& path) {
    std::vector<uint8_t> b;
    if (int32_t r = readFileBytes(path, b)) return r;
    if (b.size() < 40 || !tambrixHeaderMatches(b.data(), kTambrixMidiHeader)) return kPodoFileBadFormat;
    if (b.size() < 48) return kPodoFileBadData;
    uint32_t version, count;
    std::memcpy(&version, &b[40], 4);
    std::memcpy(&count, &b[44], 4);
    bool swapped = false;
    if (version != 1050 && version != 1 && (swap32(version) == 1050 || swap32(version) == 1)) {
        swapped = true;
        version = swap32(version);
        count = swap32(count);
    }
    if (version != 1050 && version != 1) return kPodoFileBadVersion;
    if (count > 52) return kPodoFileBadData;
    // Version 1050 packs state, code, min, max and reversed into 1 + 2 + 4 + 4 + 1 = 12 bytes.
    // Version 1 takes 16, with the code at offset 2, and its entries are read as not armed.
    const std::size_t recordSize = version == 1050 ? 12 : 16;
    if (b.size() < 48 + recordSize * count) return kPodoFileBadData;
    // A file with fewer records leaves the remaining entries zero.
    MidiAssignEntry read[kTambrixAssignEntries] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = &b[48 + recordSize * i];
        MidiAssignEntry& e = read[i];
        int16_t code;
        uint32_t mn, mx;
        if (version == 1050) {
            e.state = r[0];
            std::memcpy(&code, r + 1, 2);
            std::memcpy(&mn, r + 3, 4);
            std::memcpy(&mx, r + 7, 4);
            e.reversed = r[11];
        } else {
            e.state = 0;
            std::memcpy(&code, r + 2, 2);
            std::memcpy(&mn, r + 4, 4);
            std::memcpy(&mx, r + 8, 4);
            e.reversed = r[12];
        }
        // The range is swapped as integers, before its bits are copied into floats.
        if (swapped) {
            code = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(code)));
            mn = swap32(mn);
            mx = swap32(mx);
        }
        e.code = clampCode(code);
        std::memcpy(&e.min, &mn, 4);
        std::memcpy(&e.max, &mx, 4);
    }
    podoSyncCriticalFunc guard(getLock());
    std::memcpy(global_, read, sizeof global_);
    int32_t armed = 0;
    // The use counts have to follow the new table, since applyLayer() relies on them.
    rebuildCounts(global_, globalUseCount_, &armed);
    // Entries read armed are armed: learning fills them.
    armedGlobalCount_ = armed;
    pushGlobals();
    publishCodes();
    return 0;
}

int32_t Tambrix::writeMidiReport() {
    podoSyncCriticalFunc guard(getLock());
    std::string t;
    char line[256];
    std::snprintf(line, sizeof line, " Quorvin - %s - MIDI Assignments\n", "Tambrel");
    t += line;
    t += "========================================\n\n";
    t += " CC#                  Assign-Layer  Parameter                     Min       Max\n";
    const std::string rule = std::string(82, '-') + "\n";
    t += rule;
    bool any = false;
    // Code 0 is what forgetEntry() leaves behind, so the list starts at 1.
    for (int c = 1; c < kTambrixCodes; ++c) {
        bool first = true;
        for (int i = 0; i < kTambrixAssignEntries; ++i) {
            for (int layer = 0; layer < 2; ++layer) {
                const MidiAssignEntry& e = layer == 0 ? global_[i] : liveProgramAssignments_[i];
                if (e.code != c) continue;
                if (first) {
                    char name[32];
                    std::snprintf(name, sizeof name, "(%s)", midiCodeName(c));
                    std::snprintf(line, sizeof line, " %3ld %-15s  ", static_cast<long>(c), name);
                    t += line;
                    first = false;
                } else {
                    // The 22 spaces match the width of the code and name columns, 1 + 3 + 1 + 15 +
                    // 2.
                    t += std::string(22, ' ');
                }
                t += layer == 0 ? "WYSIWYC       " : "Performance   ";
                char param[64] = {};
                if (i < kTambrixParams) getParameterName(i, param);
                std::snprintf(line, sizeof line, "%-25s  %f  %f", param, static_cast<double>(e.min),
                              static_cast<double>(e.max));
                t += line;
                if (e.reversed) t += "  (reversed)";
                t += "\n";
                any = true;
            }
        }
    }
    if (!any) t += " no MIDI control assigned#\n";
    t += rule;
    podoStr path = appFile("Tambrel-MIDI.txt");
    if (int32_t r = writeFileBytes(path, std::vector<uint8_t>(t.begin(), t.end()))) return r;
    podoShellOpen(path);
    return 0;
}
