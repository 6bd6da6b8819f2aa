// The popup menus of the wave buttons and the sequencer's note displays, and
// wave stepping through the loaded wavetable banks.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "podo/gui/Menu.h"
#include "velisa/editor/VelisaEditor.h"
#include "velisa/engine/Velisa.h"
#include "velisa/files/VelisaLibrary.h"

using namespace VSTGUI;

namespace {

// A wave parameter holds code / 16384, where code is bank number * 128 + wave + 1 with waves
// counted from 0; code 0 is the empty slot.
constexpr int32_t kPartStride = 1789, kChanMode = 17, kWaveScale = 16384;

// Turns a stored fraction back into its whole number. Rounding matters, since a float product can
// fall just below the number and truncation would give one less.
int nearest(float v, int scale) {
    return int(std::lround(double(v) * scale));
}

// Needs n of 0 or more, as n % 12 is the table index. Note 0 is C-2 and 60 is C3.
void noteText(int n, char* text, std::size_t size) {
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    std::snprintf(text, size, "%s%d", kNames[n % 12], n / 12 - 2);
}

// Notes 0 to 127, one column per octave from B down to C (id note + 1).
void appendNoteColumns(podoPlainMenu& menu) {
    char text[16];
    for (int octave = 0; octave < 11; ++octave)
        for (int i = 0; i < 12; ++i) {
            const int note = 12 * octave + 11 - i;
            // Eleven octaves make 132 notes, so the last column begins at 127, a G, and not at a
            // B. That is why note 127 also starts a new column.
            if (note > 127) continue;
            noteText(note, text, sizeof text);
            menu.append(i == 0 || note == 127 ? uint32_t(kPodoMfMenuBarBreak) : 0u, note + 1, text);
        }
}

// The banks a part may use: a drum part only those of kind 1.
std::vector<const WavetableBank*> offeredBanks(bool drum) {
    // The pointers refer to the library's own list and hold only while that list does not change.
    std::vector<const WavetableBank*> banks;
    for (const WavetableBank& b : velisaLibrary().wavetableBanks)
        if (!drum || b.kind == 1) banks.push_back(&b);
    return banks;
}

}  // namespace

// A drum slot is a key with 17 parameters of its own, a melody slot one of neighbouring indices:
// drum slot 2 of part 1 is 1789 + 698 + 34 = 2521.
int32_t VelisaEditor::waveParameter(int slot) const {
    const bool drum = partValue(kChanMode) >= 0.5f;
    return kPartStride * part + (drum ? 698 + 17 * slot : 712 + slot);
}

// For a melody part the drum key is passed as -1 and the slot goes in the last argument; a drum
// part does the reverse.
VelisaWaveRef VelisaEditor::slotWave(int slot) const {
    const bool drum = partValue(kChanMode) >= 0.5f;
    return plugin ? plugin->shownWaveRef(part, drum ? slot : -1, drum ? 0 : slot) : VelisaWaveRef{};
}

void VelisaEditor::showWaveMenu(int slot, CControl* at) {
    if (!plugin || !frame) return;
    const bool drum = partValue(kChanMode) >= 0.5f;
    const VelisaWaveRef current = slotWave(slot);
    podoPlainMenu menu(frame->getWindow());
    // The submenus are ours and must outlive the tracking.
    std::vector<std::unique_ptr<podoPlainMenu>> subs;
    // Starts at -2 so that no separator precedes the first bank; later a gap in the bank numbers
    // draws one.
    int previous = -2;
    for (const WavetableBank* b : offeredBanks(drum)) {
        auto sub = std::make_unique<podoPlainMenu>(frame->getWindow());
        for (int32_t w = 0; w < b->count; ++w) {
            uint32_t flags = 0;
            if (w > 0 && w % 32 == 0)
                flags = kPodoMfMenuBarBreak;
            else if (w > 0 && w % 8 == 0)
                sub->appendSeparator();
            char name[32];
            std::snprintf(name, sizeof name, "%.23s", b->waves[std::size_t(w)].name);
            // Ids are the wave code plus 1, because 0 or less from trackMenu means no choice. Wave
            // 4 of bank 1 has id 134 and is stored as 133 / 16384.
            sub->append(flags, b->number * 128 + w + 2, name);
        }
        if (previous >= -1 && b->number != previous + 1) menu.appendSeparator();
        previous = b->number;
        char title[32];
        std::snprintf(title, sizeof title, "%.23s", b->name);
        menu.append(kPodoMfPopup, 0, title, sub.get());
        // current.wave counts from 1 and 0 means none, so the matching id adds 1 where the loop
        // above adds 2.
        if (current.wave > 0 && current.bank == b->number) {
            menu.checkSubmenu(sub.get(), true);
            sub->check(b->number * 128 + current.wave + 1, true);
        }
        subs.push_back(std::move(sub));
    }
    menu.appendSeparator();
    menu.append(0, 1, "<&empty>");
    // The empty entry is also checked when the reference names a wave that is not loaded.
    if (current.wave <= 0 || !velisaLibrary().wave(current)) menu.check(1, true);
    const int32_t id = trackMenu(menu, at);
    if (id <= 0) return;
    setGlobalDirect(waveParameter(slot), float(id - 1) / float(kWaveScale));
}

void VelisaEditor::stepWave(int slot, int direction) {
    if (!plugin) return;
    std::vector<const WavetableBank*> banks;
    // Banks without waves are dropped, so count - 1 is a valid wave in every bank left.
    for (const WavetableBank* b : offeredBanks(partValue(kChanMode) >= 0.5f))
        if (b->count > 0) banks.push_back(b);
    if (banks.empty()) return;
    const VelisaWaveRef ref = slotWave(slot);
    // Where the reference stands: a bank of the list and a wave in it, -1
    // before its first and count past its last.
    int at = -1, wave = ref.wave - 1;
    // Relies on the banks being in ascending number. If the referenced bank is absent, the next
    // higher one is taken with wave -1: a step up gives its first wave, a step down the last wave
    // of the bank before.
    for (std::size_t i = 0; i < banks.size() && at < 0; ++i)
        if (banks[i]->number >= ref.bank) {
            at = int(i);
            if (banks[i]->number != ref.bank) wave = -1;
        }
    // The reference lies beyond the last bank, so either direction ends on that bank's last wave.
    if (at < 0) {
        at = int(banks.size()) - 1;
        wave = banks.back()->count;
    }
    if (wave >= banks[std::size_t(at)]->count) wave = banks[std::size_t(at)]->count;
    wave += direction < 0 ? -1 : 1;
    // Steps cross from bank to bank but do not wrap: the first wave of the first bank and the last
    // of the last bank stay put.
    if (wave < 0) {
        if (at > 0)
            wave = banks[std::size_t(--at)]->count - 1;
        else
            wave = 0;
    } else if (wave >= banks[std::size_t(at)]->count) {
        if (at + 1 < int(banks.size())) {
            ++at;
            wave = 0;
        } else {
            wave = banks[std::size_t(at)]->count - 1;
        }
    }
    // With banks 0 and 2 and the last wave of bank 0 selected, a step up gives bank 2, wave 0, so
    // code 257.
    const int code = banks[std::size_t(at)]->number * 128 + wave + 1;
    setGlobalDirect(waveParameter(slot), float(code) / float(kWaveScale));
}

void VelisaEditor::showRootPitchMenu(CControl* at, int index) {
    if (!plugin || !frame) return;
    podoPlainMenu menu(frame->getWindow());
    // Value 128, stored as 1.0, is off. Notes are stored as n / 128, so 60 becomes 0.46875.
    menu.append(0, 129, "OFF");
    appendNoteColumns(menu);
    menu.check(nearest(plugin->shownValue(index), 128) + 1, true);
    const int32_t id = trackMenu(menu, at);
    if (id > 0) setParam(index, float(id - 1) / 128.0f);
}

void VelisaEditor::showLaneBaseMenu(CControl* at, int index) {
    if (!plugin || !frame) return;
    podoPlainMenu menu(frame->getWindow());
    char text[16];
    // The five inputs follow the 128 notes as values 128 to 132, so IN 5 is stored as 1.0.
    for (int i = 1; i <= 5; ++i) {
        std::snprintf(text, sizeof text, "IN &%d", i);
        menu.append(0, 128 + i, text);
    }
    appendNoteColumns(menu);
    menu.check(nearest(plugin->shownValue(index), 132) + 1, true);
    const int32_t id = trackMenu(menu, at);
    if (id > 0) setParam(index, float(id - 1) / 132.0f);
}

// Returns the chosen code, -48 to 52, or -49 when nothing was chosen. Ids are code + 49, which
// keeps the lowest at 1.
int VelisaEditor::showStepNoteMenu(CControl* at, int index) {
    if (!plugin || !frame) return -49;
    podoPlainMenu menu(frame->getWindow());
    char text[16];
    // Four columns from -37 down, then the offset 0, the step codes and the
    // rest, then four columns up to +48.
    for (int column = 0; column < 4; ++column)
        for (int i = 0; i < 12; ++i) {
            // The columns start at -37, -25, -13 and -1 and each runs down 12, so the first ends
            // at -48.
            const int s = -37 + 12 * column - i;
            std::snprintf(text, sizeof text, "%+d", s);
            menu.append(i == 0 && column > 0 ? uint32_t(kPodoMfMenuBarBreak) : 0u, s + 49, text);
        }
    menu.append(kPodoMfMenuBarBreak, 49, "&00");
    menu.appendSeparator();
    menu.append(0, 98, "&===");
    menu.append(0, 99, "==&|");
    menu.append(0, 100, "|&__");
    menu.appendSeparator();
    menu.append(0, 101, "&OFF");
    for (int s = 1; s <= 48; ++s) {
        std::snprintf(text, sizeof text, "%+02d", s);
        menu.append(s % 12 == 1 ? uint32_t(kPodoMfMenuBarBreak) : 0u, s + 49, text);
    }
    menu.check(nearest(plugin->shownValue(index), 100) + 1, true);
    const int32_t id = trackMenu(menu, at);
    if (id <= 0) return -49;
    setParam(index, float(id - 1) / 100.0f);
    return id - 49;
}

void VelisaEditor::stepNoteChosen(CControl* at, int index) {
    if (!plugin) return;
    // Read before the menu opens, because the menu writes the new code into the same parameter.
    const int old = nearest(plugin->shownValue(index), 100) - 48;
    const int code = showStepNoteMenu(at, index);
    if (code < -48) return;
    // The rest is silent; a step leaving it is heard again.
    if (code == 52)
        setParam(index + 1, 0.0f);
    else if (old == 52)
        setParam(index + 1, 1.0f);
}
