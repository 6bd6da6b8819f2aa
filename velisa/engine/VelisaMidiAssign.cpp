// The plug-in's side of the MIDI assignments: the setters raise this
// instance's counters, the file functions keep the host's automation map in
// step with the tables, and the report lists every assignment.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "podo/Dialogs.h"
#include "podo/File.h"
#include "velisa/engine/Velisa.h"
#include "velisa/files/VelisaFileIo.h"

namespace {

// Changes the shared assignment tables and keeps this instance's use counts in step with them, so
// that the MIDI side can trust the counts when it scans. Setters add to one count after a
// successful store, while a reset or a file load copies the whole set. The file functions move the
// automation slots between the live map and the saved form, and the report walks the same tables.
// Work on the tables happens under the assignment lock, but file reading and writing stay outside
// it.
constexpr const char* kProduct = "Velisa";
// The internal index of entry 0 of each table; part tables name part 1.
constexpr int kTableBase[6] = {0, 17, 37, 698, 698, 28641};

// Passes on whether the entry was stored, and counts the code just in that case. A refused
// assignment must not raise the count, and codes outside the table are left out because they would
// index past useCount.
bool counted(AssignCounters& c, int code, bool stored) {
    if (stored && code > 0 && code < kVelisaAssignCodes) ++c.useCount[code];
    return stored;
}

// The caller holds the assignment lock, since the shared counters belong to the tables.
void copyCounters(AssignCounters* to) {
    for (int t = 0; t < 6; ++t) to[t] = velisaAssignments().counters[t];
}

}  // namespace

void Velisa::resetMidiAssignments(bool factory) {
    std::lock_guard<std::mutex> g(velisaAssignLock());
    velisaAssignments().resetMidiAssignments(factory);
    // Copied under the same lock as the reset, so no other change can slip in between tables and
    // counts.
    copyCounters(assignCounters_);
}

bool Velisa::assignGlobal(int code, int x, float min, float max, bool reversed) {
    std::lock_guard<std::mutex> g(velisaAssignLock());
    return counted(assignCounters_[kGlobalAssign], code,
                   velisaAssignments().assignGlobal(code, x, min, max, reversed));
}
bool Velisa::assignChannel(int code, int x, float min, float max, bool reversed) {
    std::lock_guard<std::mutex> g(velisaAssignLock());
    return counted(assignCounters_[kChannelAssign], code,
                   velisaAssignments().assignChannel(code, x, min, max, reversed));
}
bool Velisa::assignSequencer(int code, int x, float min, float max, bool reversed) {
    std::lock_guard<std::mutex> g(velisaAssignLock());
    return counted(assignCounters_[kSequencerAssign], code,
                   velisaAssignments().assignSequencer(code, x, min, max, reversed));
}
bool Velisa::assignLayer(int layer, int code, int x, float min, float max, bool reversed) {
    std::lock_guard<std::mutex> g(velisaAssignLock());
    // Layer 0 is melody and any other value is counted as drum; the layer itself is passed on
    // unchanged.
    return counted(assignCounters_[layer == 0 ? kMelodyLayerAssign : kDrumLayerAssign], code,
                   velisaAssignments().assignLayer(layer, code, x, min, max, reversed));
}
bool Velisa::assignFunction(int code, int x, float min, float max, bool reversed) {
    std::lock_guard<std::mutex> g(velisaAssignLock());
    return counted(assignCounters_[kFunctionAssign], code,
                   velisaAssignments().assignFunction(code, x, min, max, reversed));
}

int32_t Velisa::writeAutomationFile(const char* path) {
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::mutex> g(velisaAssignLock());
        VelisaAssignments& a = velisaAssignments();
        // The live slots are copied in first, so the file holds the map as it is now and not as it
        // was last loaded.
        for (int slot = 0; slot < kVelisaAutomationSlots; ++slot)
            a.automationMap[slot] = VelisaShared::automationSlot(slot);
        bytes = a.automationFileBytes();
    }
    // The bytes are complete by now, so the disk is written without the lock. applyAssignments
    // just tries that lock, and MIDI arriving during a slow write would otherwise move nothing.
    return VelisaIo::writeIfChanged(path ? path : "", bytes) ? kPodoFileOk : kPodoFileNoAccess;
}

int32_t Velisa::readAutomationFile(const char* path) {
    std::vector<uint8_t> bytes;
    if (!VelisaIo::readWhole(path ? path : "", bytes)) return kPodoFileNoAccess;
    std::lock_guard<std::mutex> g(velisaAssignLock());
    VelisaAssignments& a = velisaAssignments();
    const int32_t r = a.parseAutomationFile(bytes.data(), bytes.size());
    // A file that does not parse leaves this instance's counters and the live automation slots as
    // they were.
    if (r != kPodoFileOk) return r;
    copyCounters(assignCounters_);
    // In slot order, so that of two slots on one parameter the later one is found.
    VelisaShared::clearAutomation();
    for (int slot = 0; slot < kVelisaAutomationSlots; ++slot)
        VelisaShared::setAutomationSlot(slot, a.automationMap[slot]);
    return r;
}

// The file name is joined straight onto userPath_, which must therefore end in a separator;
// loading and the report path rely on the same.
int32_t Velisa::saveAutomationFile() {
    return writeAutomationFile((std::string(userPath_) + "Velisa.atm").c_str());
}

int32_t Velisa::loadAutomationFile() {
    return readAutomationFile((std::string(userPath_) + "Velisa.atm").c_str());
}

std::string Velisa::midiReportPath() const {
    return std::string(userPath_) + kProduct + "-MIDI.txt";
}

// Lists the assignments ordered by code, then by table and entry. The text is built in memory
// under the lock, then saved and opened.
int32_t Velisa::writeMidiReport() {
    std::string out;
    char line[160];
    std::snprintf(line, sizeof line, " Quorvin - %s - MIDI Contoller Assignments\n", kProduct);
    out += line;
    out += std::string(88, '=') + "\n\n";
    out += " CC#" + std::string(23, ' ') + "Parameter" + std::string(23, ' ') + "Min" + std::string(7, ' ') +
           "Max\n";
    out += std::string(88, '-') + "\n";
    std::unique_lock<std::mutex> g(velisaAssignLock());
    VelisaAssignments& a = velisaAssignments();
    bool any = false;
    // Starts at 1, since code 0 is never applied or counted as an assignment.
    for (int code = 1; code < kVelisaAssignCodes; ++code) {
        bool first = true;
        for (int t = 0; t < 6; ++t) {
            const MidiAssignEntry* e = a.table(t);
            for (int i = 0; i < kVelisaAssignSizes[t]; ++i) {
                if (e[i].code != code) continue;
                if (first) {
                    char name[40];
                    std::snprintf(name, sizeof name, "(%s)", midiCodeNames[code]);
                    // Controllers print their number, while codes from 128 on print a short name.
                    // Both forms fill 1 + 3 + 1 + 20 + 2 = 27 columns when the names fit.
                    if (code < 128)
                        std::snprintf(line, sizeof line, " %3d %-20s  ", code, name);
                    else
                        std::snprintf(line, sizeof line, " %s %-20s  ", midiCodeShortNames[code - 128], name);
                    out += line;
                } else {
                    // Further parameters of the same code leave the first columns blank, 27 spaces
                    // to line up with the row above.
                    out += std::string(27, ' ');
                }
                first = false;
                any = true;
                char name[kVelisaTextSize];
                formatParameterName(kTableBase[t] + i, name, true);
                // Cuts the name to 59 characters, so that name and both numbers fit in the 160
                // bytes of line.
                name[59] = 0;
                const float min = e[i].min, max = e[i].max;
                std::snprintf(line, sizeof line, "%-30s  %f  %f", name, static_cast<double>(min),
                              static_cast<double>(max));
                out += line;
                if (e[i].reversed) out += "  Reversed";
                out += "\n";
            }
        }
    }
    // Released before the disk and the viewer are involved, neither of which needs the tables.
    g.unlock();
    if (!any) out += " no MIDI control assigned#\n";
    out += std::string(88, '-') + "\n";
    const std::string path = midiReportPath();
    if (!VelisaIo::writeReplacing(path, std::vector<uint8_t>(out.begin(), out.end())))
        return kPodoFileNoAccess;
    openUrl(path.c_str());
    return kPodoFileOk;
}
