// The right-click menu that assigns a parameter to a MIDI controller and
// places it in a host automation slot, and the commands that reset, clear
// and report the assignments.
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "podo/Dialogs.h"
#include "podo/File.h"
#include "podo/gui/Menu.h"
#include "velisa/editor/VelisaEditor.h"
#include "velisa/engine/Velisa.h"
#include "velisa/files/VelisaAssign.h"

using namespace VSTGUI;

namespace {

// Tags 0 to 16 are global, then each of the sixteen parts has 1789 of its own: 17 + 16 * 1789 =
// 28641, where the three function tags begin. These numbers have to change together.
constexpr int32_t kPartStride = 1789, kFirstFunction = 28641, kLastFunction = 28643;
constexpr int32_t kChanMode = 17;

// Menu ids are told apart by range, so the ranges must not meet: controller ids start at 2000 and
// have to end below 3000, where the slot ids start. Titles and popups carry id 0, which
// runAssignCommand ignores.
enum : int32_t {
    kLearn = 11,
    kForget = 12,
    kSetMin = 13,
    kSetMax = 14,
    kReverse = 15,
    kLearnFree = 21,
    kForgetSlot = 22,
    kControllerBase = 2000,
    kSlotBase = 3000,
};

// Refuses the MIDI bank selects 0 and 32, the RPN and NRPN numbers 98 to 101 and the channel mode
// messages 120 to 127. Code 0 also means "no controller" in an entry.
bool disabledCode(int c) {
    return c == 0 || c == 32 || (c >= 98 && c <= 101) || (c >= 120 && c <= 127);
}

// The columns of the two long submenus: 32 rows each, a separator every 8.
uint32_t columnFlags(podoPlainMenu& menu, int i) {
    // Row 32 gets the break flag and no separator. For row 8 the separator is appended right here,
    // so the flags must be asked for directly before the row itself is appended.
    if (i > 0 && i % 32 == 0) return kPodoMfMenuBarBreak;
    if (i % 8 == 0 && i % 32 != 0) menu.appendSeparator();
    return 0;
}

}  // namespace

// Finds the entry behind a tag and the table it is in. Null means that the tag takes no
// assignment, and table may have been written even then. The result points into the shared tables,
// so its fields belong under velisaAssignLock.
MidiAssignEntry* VelisaEditor::menuEntry(int32_t index, int& table) const {
    VelisaAssignments& a = velisaAssignments();
    if (index >= 0 && index < 17) {
        table = kGlobalAssign;
        return index == 3 ? nullptr : &a.globalAssign[index];
    }
    if (index >= kFirstFunction && index <= kLastFunction) {
        table = kFunctionAssign;
        return &a.functionAssign[index - kFirstFunction];
    }
    if (index < 17 || index >= kFirstFunction) return nullptr;
    // Tag 1826 gives p = 1809 / 1789 = 1 and local = 20 + 17 = 37, the first sequencer entry. The
    // entry's index comes from local alone, so the parts share their assignments.
    const int p = (index - 17) / kPartStride, local = (index - 17) % kPartStride + 17;
    if (local <= 36) {
        table = kChannelAssign;
        switch (local) {
            case 17:
            case 19:
            case 22:
            case 24:
            case 29:
            case 30:
                return nullptr;
            default:
                return &a.channelAssign[local - 17];
        }
    }
    // Locals 48 to 697 are five lanes of 130 values. The first lane's switch is 48 + 128 = 176,
    // entry 139 of the table.
    if (local <= 697) {
        table = kSequencerAssign;
        if ((local >= 38 && local <= 40) || (local >= 42 && local <= 44)) return nullptr;
        // Of a lane only its switch: steps and base have no assignment.
        if (local >= 48 && (local - 48) % 130 != 128) return nullptr;
        return &a.sequencerAssign[local - 37];
    }
    // From 698 on the same local numbers have two layouts, and the part's current mode picks one.
    // Without a plugin the melody layout is taken.
    const bool drum = plugin && plugin->shownValue(kChanMode + kPartStride * p) >= 0.5f;
    if (drum) {
        table = kDrumLayerAssign;
        if (local == 1803 || local == 1804) return nullptr;
        if (local < 1803) {
            const int j = (local - 698) % 17;
            if (j == 0 || j == 13 || j == 14) return nullptr;
        }
        return &a.drumLayerAssign[local - 698];
    }
    table = kMelodyLayerAssign;
    if ((local >= 698 && local <= 701) || local == 704 || local == 705 || local == 712 || local == 713)
        return nullptr;
    return &a.melodyLayerAssign[local - 698];
}

// The caller owns the menu returned. A row's id is base plus its code, so with base 2000 code 74
// comes back as 2074.
podoPlainMenu* VelisaEditor::buildControllerMenu(int32_t base, int code) {
    auto* menu = new podoPlainMenu(frame ? frame->getWindow() : nullptr);
    char text[64];
    for (int c = 0; c < kVelisaAssignCodes; ++c) {
        const uint32_t flags = columnFlags(*menu, c);
        if (c < 128)
            std::snprintf(text, sizeof text, "%03d %s", c, midiCodeNames[c]);
        else
            std::snprintf(text, sizeof text, "%s", midiCodeNames[c]);
        menu->append(flags | (disabledCode(c) ? uint32_t(kPodoMfDisabled | kPodoMfGrayed) : 0u), base + c,
                     text);
    }
    if (code != 0) menu->check(base + code, true);
    return menu;
}

// slotPlusOne is 0 for no slot and otherwise one above the slot: 5 ticks slot 4. The caller owns
// the menu.
podoPlainMenu* VelisaEditor::buildAutomationSlotMenu(int32_t base, int slotPlusOne) {
    auto* menu = new podoPlainMenu(frame ? frame->getWindow() : nullptr);
    char text[256];
    for (int s = 0; s < kVelisaAutomationSlots; ++s) {
        const uint32_t flags = columnFlags(*menu, s);
        text[0] = 0;
        if (plugin) plugin->getParameterName(s, text);
        menu->append(flags, base + s, text);
    }
    if (slotPlusOne != 0) menu->check(base + slotPlusOne - 1, true);
    return menu;
}

void VelisaEditor::showMidiAssignMenu(int32_t tag, int x, int y) {
    if (!opened || !frame || !frame->getWindow()) return;
    int table = 0;
    MidiAssignEntry* entry = menuEntry(tag, table);
    if (!entry) return;
    MidiAssignEntry e;
    {
        std::lock_guard<std::mutex> g(velisaAssignLock());
        // The menu works from a copy, because the lock must not be held while the menu is open and
        // the user takes his time.
        e = *entry;
    }
    const bool learning = e.state & 1;
    // A code outside the range is shown as unassigned, which keeps the index into midiCodeNames
    // within bounds.
    const int code = e.code >= 0 && e.code < kVelisaAssignCodes ? e.code : 0;
    podoPlainMenu menu(frame->getWindow());
    const uint32_t title = kPodoMfDisabled | kPodoMfGrayed;
    menu.append(title | (code ? uint32_t(kPodoMfChecked) : 0u), 0, "MIDI");
    menu.appendSeparator();
    std::unique_ptr<podoPlainMenu> controllers(buildControllerMenu(kControllerBase, code));
    menu.append(kPodoMfPopup, 0, "&Assign", controllers.get());
    char text[96];
    if (code) {
        char number[8] = "";
        if (code < 128) std::snprintf(number, sizeof number, "%03d:", code);
        std::snprintf(text, sizeof text, "%s%s%s)", learning ? "&Cancel (" : "&Learn (", number,
                      midiCodeNames[code]);
        menu.append(0, kLearn, text);
        menu.append(0, kForget, "&Forget");
        menu.appendSeparator();
        std::snprintf(text, sizeof text, "Set &Min  (%f)", double(e.min));
        menu.append(0, kSetMin, text);
        std::snprintf(text, sizeof text, "Set Ma&x (%f)", double(e.max));
        menu.append(0, kSetMax, text);
        menu.appendSeparator();
        menu.append(e.reversed ? uint32_t(kPodoMfChecked) : 0u, kReverse, "&Reverse");
    } else {
        menu.append(0, kLearnFree, learning ? "&Cancel" : "&Learn");
    }
    std::unique_ptr<podoPlainMenu> slots;
    if (tag < kFirstFunction) {
        const int slot = VelisaShared::reverseSlot(tag);
        menu.append(kPodoMfMenuBarBreak | title | (slot ? uint32_t(kPodoMfChecked) : 0u), 0, "Automation");
        menu.appendSeparator();
        slots.reset(buildAutomationSlotMenu(kSlotBase, slot));
        menu.append(kPodoMfPopup, 0, "A&ssign", slots.get());
        if (slot) {
            std::snprintf(text, sizeof text, "F&orget (%03d)", slot - 1);
            menu.append(0, kForgetSlot, text);
        }
    }
    refreshAll(true);
    const int32_t id = menu.track(x, y);
    runAssignCommand(tag, table, id);
    refreshAll(true);
}

void VelisaEditor::runAssignCommand(int32_t tag, int table, int32_t id) {
    if (!plugin || id <= 0) return;
    int t = table;
    MidiAssignEntry* entry = menuEntry(tag, t);
    if (!entry) return;
    AssignCounters& counters = plugin->assignCounters(table);
    // Function tags have no shown value, so Set Min and Set Max take 0 for them.
    const float v = tag < kFirstFunction ? plugin->shownValue(tag) : 0.0f;
    bool save = true;
    {
        // The audio thread learns into the same tables.
        std::lock_guard<std::mutex> g(velisaAssignLock());
        MidiAssignEntry& e = *entry;
        // Runs with the lock held. The learning bit and learnCount have to change together, and
        // the count stops at 0.
        auto unlearn = [&] {
            e.state &= uint8_t(~1u);
            if (counters.learnCount > 0) --counters.learnCount;
        };
        if (id == kLearn || id == kLearnFree) {
            if (e.state & 1) {
                unlearn();
            } else {
                e.state |= 1;
                ++counters.learnCount;
            }
            // Starting or cancelling a learn changes no assignment, so the file is not written.
            save = false;
        } else if (id == kForget) {
            if (e.code > 0 && e.code < kVelisaAssignCodes && counters.useCount[e.code] > 0)
                --counters.useCount[e.code];
            e.code = 0;
        } else if (id == kSetMin) {
            // Keeps min at or below max by moving the other end: with 0.2 to 0.5 and a value of
            // 0.8 the range becomes 0.5 to 0.8.
            if (v > e.max) {
                e.min = e.max;
                e.max = v;
            } else {
                e.min = v;
            }
        } else if (id == kSetMax) {
            if (v < e.min) {
                e.max = e.min;
                e.min = v;
            } else {
                e.max = v;
            }
        } else if (id == kReverse) {
            e.reversed = e.reversed ? 0 : 1;
        } else if (id >= kControllerBase && id < kControllerBase + kVelisaAssignCodes) {
            // The row is greyed in the menu, but the id is checked again before anything changes;
            // this return also skips the save.
            if (disabledCode(id - kControllerBase)) return;
            if (e.state & 1) unlearn();
            e.code = int16_t(id - kControllerBase);
            e.min = 0.0f;
            e.max = 1.0f;
            e.reversed = 0;
            ++counters.useCount[e.code];
        } else if (id == kForgetSlot || (id >= kSlotBase && id < kSlotBase + kVelisaAutomationSlots)) {
            if (tag >= kFirstFunction) return;
            // Slot and tag are both kept one higher, with 0 for none. If tag 100 sits in slot 4,
            // old is 5; choosing slot 7 empties slot 4 and then stores 101 in slot 7.
            const int old = VelisaShared::reverseSlot(tag);
            if (id == kForgetSlot) {
                if (!old) return;
                VelisaShared::setAutomationSlot(old - 1, 0);
            } else {
                const int s = id - kSlotBase;
                // One slot per parameter: the old one empties, and the slot's
                // former parameter loses it.
                if (old && old - 1 != s) VelisaShared::setAutomationSlot(old - 1, 0);
                VelisaShared::setAutomationSlot(s, tag + 1);
            }
        } else {
            return;
        }
    }
    // Written after the locked block has ended, so the lock taken above is not held during the
    // disk write.
    if (save) plugin->saveAutomationFile();
}

void VelisaEditor::reportMidiAssign() {
    if (!plugin) return;
    const int32_t r = plugin->writeMidiReport();
    if (r != 0) {
        showErrorBox("MIDI Assign Report", podoFileErrorText(r));
        return;
    }
    // The desktop may open it or not: the box says where it is.
    showInfo("MIDI Assign Report written to", plugin->midiReportPath().c_str());
}

void VelisaEditor::factoryResetMidiAssign() {
    if (!plugin || !confirm("Reset MIDI Assignments to Factory Default Setting")) return;
    // True restores the factory assignments, where clearMidiAssign passes false to empty them.
    // Both save at once, which is why both ask first.
    plugin->resetMidiAssignments(true);
    plugin->saveAutomationFile();
    refreshAll(true);
}

void VelisaEditor::clearMidiAssign() {
    if (!plugin || !confirm("Clear All MIDI Assignments")) return;
    plugin->resetMidiAssignments(false);
    plugin->saveAutomationFile();
    refreshAll(true);
}

void VelisaEditor::toggleAssignCaptions() {
    VelisaConfig& c = VelisaShared::config();
    c.showCaptions = c.showCaptions ? 0 : 1;
    saveConfig();
    refreshAll(true);
}
