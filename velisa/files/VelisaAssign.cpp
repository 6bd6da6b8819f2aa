/*
 * Keeps six tables that tie MIDI codes to parameters, plus a map of 128 automation slots, and
 * turns them into the bytes of a file and back. The assign methods shift a parameter index to a
 * table position and leave the storing and counting to one shared helper. Writing emits the tables
 * in order 0 to 5 and then the map; parsing walks the same order into a copy, rebuilds the
 * counters and the reverse map from it, and only then replaces the object. None of the methods
 * takes velisaAssignLock, so a caller working on the shared object must hold it already.
 */
#include "velisa/files/VelisaAssign.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "velisa/files/VelisaFileIo.h"

using namespace VelisaIo;

// The text fills 38 bytes and the array pads the last two with zeros. The parser therefore stops
// comparing at byte 38, and byte 39 of a file may hold anything. The writer still emits all 40
// bytes, which puts the version at offset 40.
const char kVelisaAutomationHeader[40] = "Quorvin -Velisa    -Automation       \x1a";

// The position in this list is the code itself, so entries must not be moved or left out: code 74
// reads "Cutoff" and code 128 "On Velocity". Position 0 has a name although code 0 in an entry
// means no assignment.
const char* const midiCodeNames[kVelisaAssignCodes] = {"Bank Select",
                                                       "Modulation",
                                                       "Breath",
                                                       "ctrl 3",
                                                       "Foot",
                                                       "Portamento Time",
                                                       "Data Entry",
                                                       "Volume",
                                                       "Balance",
                                                       "ctrl 9",
                                                       "Pan",
                                                       "Expression",
                                                       "Gen.Purp.1",
                                                       "Gen.Purp.2",
                                                       "Gen.Purp.3",
                                                       "Gen.Purp.4",
                                                       "ctrl 16",
                                                       "ctrl 17",
                                                       "ctrl 18",
                                                       "ctrl 19",
                                                       "ctrl 20",
                                                       "ctrl 21",
                                                       "ctrl 22",
                                                       "ctrl 23",
                                                       "ctrl 24",
                                                       "ctrl 25",
                                                       "ctrl 26",
                                                       "ctrl 27",
                                                       "ctrl 28",
                                                       "ctrl 29",
                                                       "ctrl 30",
                                                       "ctrl 31",
                                                       "Bank Select LSB",
                                                       "Modulation LSB",
                                                       "Breath LSB",
                                                       "ctrl 35",
                                                       "Foot LSB",
                                                       "Porta.Time LSB",
                                                       "Data Entry LSB",
                                                       "Volume LSB",
                                                       "Balance LSB",
                                                       "Pan LSB",
                                                       "Expression LSB",
                                                       "ctrl 43",
                                                       "ctrl 44",
                                                       "ctrl 45",
                                                       "ctrl 46",
                                                       "ctrl 47",
                                                       "ctrl 48",
                                                       "ctrl 49",
                                                       "ctrl 50",
                                                       "ctrl 51",
                                                       "ctrl 52",
                                                       "ctrl 53",
                                                       "ctrl 54",
                                                       "ctrl 55",
                                                       "ctrl 56",
                                                       "ctrl 57",
                                                       "ctrl 58",
                                                       "ctrl 59",
                                                       "ctrl 60",
                                                       "ctrl 61",
                                                       "ctrl 62",
                                                       "ctrl 63",
                                                       "Sustain",
                                                       "Portamento",
                                                       "Sostenuto",
                                                       "Soft",
                                                       "Legato",
                                                       "Hold 2",
                                                       "Sound var",
                                                       "Resonance",
                                                       "Release time",
                                                       "Attack time",
                                                       "Cutoff",
                                                       "Decay Time",
                                                       "Vibrato Rate",
                                                       "Vibrato Depth",
                                                       "Vibrato Delay",
                                                       "ctrl 79",
                                                       "Gen.Purp.5",
                                                       "Gen.Purp.6",
                                                       "Gen.Purp.7",
                                                       "Gen.Purp.8",
                                                       "Porta.Control",
                                                       "ctrl 85",
                                                       "ctrl 86",
                                                       "ctrl 87",
                                                       "ctrl 88",
                                                       "ctrl 89",
                                                       "ctrl 90",
                                                       "ExtFx1 Depth",
                                                       "ExtFx2 Depth",
                                                       "ExtFx3 Depth",
                                                       "ExtFx4 Depth",
                                                       "ExtFx5 Depth",
                                                       "Data Increase",
                                                       "Data Decrease",
                                                       "NRPN LSB",
                                                       "NRPN MSB",
                                                       "RPN LSB",
                                                       "RPN MSB",
                                                       "ctrl 102",
                                                       "ctrl 103",
                                                       "ctrl 104",
                                                       "ctrl 105",
                                                       "ctrl 106",
                                                       "ctrl 107",
                                                       "ctrl 108",
                                                       "ctrl 109",
                                                       "ctrl 110",
                                                       "ctrl 111",
                                                       "ctrl 112",
                                                       "ctrl 113",
                                                       "ctrl 114",
                                                       "ctrl 115",
                                                       "ctrl 116",
                                                       "ctrl 117",
                                                       "ctrl 118",
                                                       "ctrl 119",
                                                       "All Sound Off",
                                                       "Reset",
                                                       "Local",
                                                       "All Notes Off",
                                                       "Omni ON",
                                                       "Omni OFF",
                                                       "Mono ON",
                                                       "Poly ON",
                                                       "On Velocity",
                                                       "Off Velocity",
                                                       "Pitchbend",
                                                       "Aftertouch"};
// Indexed by code minus 128, so code 130 gives "PTB".
const char* const midiCodeShortNames[4] = {"ONV", "OFV", "PTB", "AFT"};

namespace {

// One default assignment. local is the parameter index that the assign methods take, not a
// position in the table: 721 for the melody layer ends up at position 721 - 698 = 23.
struct Factory {
    int code, local, table;
};
// Only channel and melody layer rows work here, because resetMidiAssignments sends whatever is not
// kChannelAssign to the melody layer.
constexpr Factory kFactory[] = {
    {1, 709, kMelodyLayerAssign},  {5, 702, kMelodyLayerAssign},  {7, 20, kChannelAssign},
    {10, 21, kChannelAssign},      {65, 703, kMelodyLayerAssign}, {71, 722, kMelodyLayerAssign},
    {72, 735, kMelodyLayerAssign}, {73, 732, kMelodyLayerAssign}, {74, 721, kMelodyLayerAssign},
    {75, 733, kMelodyLayerAssign}, {76, 706, kMelodyLayerAssign}, {77, 719, kMelodyLayerAssign},
    {78, 710, kMelodyLayerAssign}, {91, 26, kChannelAssign},      {93, 25, kChannelAssign},
};

// Reads byte by byte, so p needs no alignment and the host's byte order does not matter. The bytes
// E8 03 00 00 give 1000. The casts to unsigned come before the shifts because a top byte of 128 or
// more, shifted by 24, would not fit a signed int.
int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Appends the entry exactly as it lies in memory. The packed 12-byte layout is thus the file
// format, and reordering or resizing the fields of MidiAssignEntry would make existing files
// unreadable.
void putEntry(std::vector<uint8_t>& out, const MidiAssignEntry& e) {
    const auto* b = reinterpret_cast<const uint8_t*>(&e);
    out.insert(out.end(), b, b + sizeof e);
}

}  // namespace

// Maps a table number to the member array; the order has to agree with kVelisaAssignSizes, since
// callers pair the two by the same number. Other numbers give null, which the loops over 0 to 5
// never meet and so do not test for. The pointer refers into this object and lives no longer than
// it.
MidiAssignEntry* VelisaAssignments::table(int t) {
    switch (t) {
        case kGlobalAssign:
            return globalAssign;
        case kChannelAssign:
            return channelAssign;
        case kSequencerAssign:
            return sequencerAssign;
        case kMelodyLayerAssign:
            return melodyLayerAssign;
        case kDrumLayerAssign:
            return drumLayerAssign;
        case kFunctionAssign:
            return functionAssign;
        default:
            return nullptr;
    }
}

// Leaves automationMap and automationSlotOf as they are; only the MIDI side starts over.
void VelisaAssignments::resetMidiAssignments(bool factory) {
    for (int t = 0; t < 6; ++t) {
        std::memset(static_cast<void*>(table(t)), 0,
                    sizeof(MidiAssignEntry) * static_cast<std::size_t>(kVelisaAssignSizes[t]));
        // Counters go together with their table: with all codes at 0, no code may still show a
        // use.
        counters[t] = AssignCounters();
    }
    if (!factory) return;
    // Has to run after the clearing above, because the assign methods raise the use counts from
    // zero. Each default covers the full range 0 to 1, not reversed.
    for (const Factory& f : kFactory) {
        if (f.table == kChannelAssign)
            assignChannel(f.code, f.local, 0.0f, 1.0f, false);
        else
            assignLayer(0, f.code, f.local, 0.0f, 1.0f, false);
    }
}

namespace {

// Fills position i of table t and counts the code in c, which must be the counters of that same
// table. Code 0 is stored but not counted, and min and max are taken as given, without a check of
// their order. Returns false, with nothing changed, when i lies outside the table.
bool put(MidiAssignEntry* t, int size, AssignCounters& c, int i, int code, float min, float max,
         bool reversed) {
    // The callers subtract their table's first index without checking it, so an index that is too
    // small arrives here as a negative number.
    if (i < 0 || i >= size) return false;
    MidiAssignEntry& e = t[i];
    // A directly assigned entry is no longer waiting to learn.
    e.state = 0;
    e.code = static_cast<int16_t>(code);
    e.min = min;
    e.max = max;
    e.reversed = reversed ? 1 : 0;
    // Codes index the counters: only 0..131 are counted.
    if (code > 0 && code < kVelisaAssignCodes) ++c.useCount[code];
    return true;
}

}  // namespace

// Global indices start at 0, so x is the table position already.
bool VelisaAssignments::assignGlobal(int code, int x, float min, float max, bool reversed) {
    return put(globalAssign, 17, counters[kGlobalAssign], x, code, min, max, reversed);
}
// Part locals 17 to 36 become positions 0 to 19. Local 37 would be position 20 and is refused; it
// belongs to the sequencer table.
bool VelisaAssignments::assignChannel(int code, int x, float min, float max, bool reversed) {
    return put(channelAssign, 20, counters[kChannelAssign], x - 17, code, min, max, reversed);
}
// Locals 37 to 697 become positions 0 to 660, directly after the channel range.
bool VelisaAssignments::assignSequencer(int code, int x, float min, float max, bool reversed) {
    return put(sequencerAssign, 661, counters[kSequencerAssign], x - 37, code, min, max, reversed);
}
// Layer 0 is the melody layer and any other value the drum layer. Both cover the same locals, 698
// to 1805, so the index alone cannot tell which table is meant.
bool VelisaAssignments::assignLayer(int layer, int code, int x, float min, float max, bool reversed) {
    const int t = layer == 0 ? kMelodyLayerAssign : kDrumLayerAssign;
    return put(table(t), 1108, counters[t], x - 698, code, min, max, reversed);
}
// Function indices follow the last parameter: 17 globals and 16 parts of 1789 locals make 28641,
// which is position 0 here.
bool VelisaAssignments::assignFunction(int code, int x, float min, float max, bool reversed) {
    return put(functionAssign, 3, counters[kFunctionAssign], x - 28641, code, min, max, reversed);
}

// The layout is header, version, six tables each led by its entry count, then the map led by its
// own. That makes 44 + 6 * 4 + 2917 * 12 + 4 + 128 * 4 = 35588 bytes, the value of kVelisaAtmSize.
// The counters and automationSlotOf are left out because parsing derives them again.
std::vector<uint8_t> VelisaAssignments::automationFileBytes() const {
    std::vector<uint8_t> out(kVelisaAutomationHeader, kVelisaAutomationHeader + 40);
    out.reserve(kVelisaAtmSize);
    put32(out, 1000);
    // table() is not const, so the cast is needed to call it from here; the entries are only read.
    auto* self = const_cast<VelisaAssignments*>(this);
    for (int t = 0; t < 6; ++t) {
        put32(out, kVelisaAssignSizes[t]);
        for (int i = 0; i < kVelisaAssignSizes[t]; ++i) putEntry(out, self->table(t)[i]);
    }
    put32(out, 128);
    for (int32_t v : automationMap) put32(out, v);
    return out;
}

// Returns 0 on success and 3 when writeIfChanged reports failure. A null path is passed on as an
// empty string.
int32_t VelisaAssignments::writeAutomationFile(const char* path) const {
    return writeIfChanged(path ? path : "", automationFileBytes()) ? 0 : 3;
}

// Returns 0, 2 when there is no memory for the copy, 4 for a wrong header or 5 for a wrong
// version. On any result but 0 the object is unchanged. A file that ends early after its version
// is still accepted.
int32_t VelisaAssignments::parseAutomationFile(const uint8_t* data, std::size_t size) {
    // The header compares as text: up to and including its first zero byte.
    if (size < 40) return 4;
    for (int i = 0; i < 40; ++i) {
        if (data[i] != static_cast<uint8_t>(kVelisaAutomationHeader[i])) return 4;
        if (data[i] == 0) break;
    }
    // The size test comes first so that le32 does not read past the end of a file that stops after
    // its header.
    if (size < 44 || le32(data + 40) != 1000) return 5;
    // The copy starts with the present contents, so entries that a short file does not reach keep
    // their current values. It lives on the heap because the object takes about 150 KB, too much
    // to put on a stack lightly.
    std::unique_ptr<VelisaAssignments> scratch(new (std::nothrow) VelisaAssignments(*this));
    if (!scratch) return 2;
    std::size_t pos = 44;
    // Reads the next count and steps over it, or returns false and leaves both n and pos alone.
    // pos never passes size, as every step is checked first; otherwise the unsigned size - pos
    // would wrap to a huge number.
    auto count = [&](int32_t& n) {
        if (size - pos < 4) return false;
        n = le32(data + pos);
        pos += 4;
        return true;
    };
    // With a count of 25 for the channel table, entries 0 to 19 are stored and 20 to 24 only
    // advance pos, so the next table's count is still read from the right place.
    for (int t = 0; t < 6; ++t) {
        int32_t n = 0;
        if (!count(n)) break;
        if (n < 0) n = 0;
        MidiAssignEntry* e = scratch->table(t);
        for (int32_t i = 0; i < n && size - pos >= 12; ++i, pos += 12)
            // A count above the table's size skips the surplus.
            if (i < kVelisaAssignSizes[t]) std::memcpy(static_cast<void*>(&e[i]), data + pos, 12);
    }
    int32_t n = 0;
    if (count(n))
        for (int32_t i = 0; i < n && size - pos >= 4; ++i, pos += 4)
            if (i < 128) scratch->automationMap[i] = le32(data + pos);
    // The file's entries were copied raw, so the counters no longer fit them and are counted
    // afresh. Clearing every state byte together with learnCount means that no entry waits to
    // learn after a load.
    for (int t = 0; t < 6; ++t) {
        AssignCounters& c = scratch->counters[t];
        c = AssignCounters();
        MidiAssignEntry* e = scratch->table(t);
        for (int i = 0; i < kVelisaAssignSizes[t]; ++i) {
            e[i].state = 0;
            if (e[i].code > 0 && e[i].code < kVelisaAssignCodes) ++c.useCount[e[i].code];
        }
    }
    // automationSlotOf is the reverse of automationMap and must be emptied first, or entries
    // dropped by the new map would still point to their old slots.
    std::memset(scratch->automationSlotOf, 0, sizeof scratch->automationSlotOf);
    // Both directions store numbers from 1 up, with 0 for none: automationMap[4] = 700 sets
    // automationSlotOf[699] to 5. If two slots name the same entry, both keep it in the map, but
    // the reverse points to the higher slot.
    for (int s = 0; s < 128; ++s) {
        int32_t& v = scratch->automationMap[s];
        // Keeps the index below inside the array: 30000 becomes 28641 and so the last element,
        // 28640. Negative values become 0, an unused slot.
        if (v > kVelisaAutomationEntries) v = kVelisaAutomationEntries;
        if (v < 0) v = 0;
        if (v > 0) scratch->automationSlotOf[v - 1] = s + 1;
    }
    *this = *scratch;
    return 0;
}

// Returns 3 when the file cannot be read, otherwise the result of the parsing. An empty file fails
// the size test there and gives 4.
int32_t VelisaAssignments::readAutomationFile(const char* path) {
    std::vector<uint8_t> bytes;
    if (!readWhole(path ? path : "", bytes)) return 3;
    return parseAutomationFile(bytes.data(), bytes.size());
}

// Created on the first call with empty tables; the factory entries appear only once
// resetMidiAssignments(true) is called.
VelisaAssignments& velisaAssignments() {
    static VelisaAssignments a;
    return a;
}

// A std::mutex must not be locked twice by one thread, so code that holds it must not call
// anything that locks it again.
std::mutex& velisaAssignLock() {
    static std::mutex m;
    return m;
}
