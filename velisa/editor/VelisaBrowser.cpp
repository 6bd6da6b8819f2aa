// The patch browser's popup menus: a part's patch, saving into the user
// banks, moving the selected patch to another category and its colour.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "podo/Dialogs.h"
#include "podo/gui/Menu.h"
#include "velisa/editor/VelisaEditor.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/VelisaProgram.h"
#include "velisa/files/VelisaPatches.h"

using namespace VSTGUI;

namespace {

constexpr int32_t kSeqOn = 37, kCmdSave = 29033;
// Categories with this number or a higher one are the user's and may be overwritten. It is
// compared with a category's number, not with its place in the list.
constexpr int kFirstUserBank = 120;
// 16384 is 128 categories times 128 patches. Ids start at 1, so combis take 1 to 16384 and patches
// 16385 to 32768.
constexpr int32_t kPatchIds = 16384;  // combi ids up to here, patch ids after

// Column breaks every 32 items and separators every 8 within a column.
uint32_t itemFlags(podoPlainMenu& menu, int i) {
    // Appends the separator itself, so it has to be called just before the row is appended. Row 32
    // starts a column and gets no separator.
    if (i > 0 && i % 32 == 0) return kPodoMfMenuBarBreak;
    if (i % 8 == 0 && i > 0) menu.appendSeparator();
    return 0;
}

// Takes a list index, not a category number, and gives null outside the list, so callers can pass
// -1 or an unchecked menu result. The pointer leads into the list and must not be kept across a
// change to it.
const PatchCategory* category(int index) {
    const auto& cats = velisaPatches().categories;
    return index >= 0 && static_cast<std::size_t>(index) < cats.size()
               ? &cats[static_cast<std::size_t>(index)]
               : nullptr;
}

// The list index of a part's patch category, or -1.
int partCategory(Velisa* synth, int part) {
    if (!synth) return -1;
    // The part's record holds the category's number. With categories numbered 0, 1 and 120 in the
    // list, number 120 becomes index 2. The final comparison rejects a number whose index entry
    // belongs to another category.
    const int number = synth->publishedI16(VelisaProgram::partRecord(part) + 24);
    if (number < 0 || number >= kVelisaMaxCategories) return -1;
    const int index = velisaPatches().categoryIndex[number];
    const PatchCategory* c = category(index);
    return c && c->number == number ? index : -1;
}

// The index is passed on as published and may lie past the end of the category, so showPatchMenu
// checks it against the list before using it.
int partPatch(Velisa* synth, int part) {
    return synth ? synth->publishedI16(VelisaProgram::partRecord(part) + 26) : -1;
}

// True if at least one part has its switch on. A part's values start at tag 17, so the switch is
// values[20]; a part with fewer values counts as off.
bool seqOn(const PatchRecord& p) {
    for (const PatchPart& part : p.parts)
        if (part.values.size() > std::size_t(kSeqOn - 17) && part.values[std::size_t(kSeqOn - 17)] > 0.5f)
            return true;
    return false;
}

}  // namespace

// Id 1 empties the part, and the patches have 2 + 128 * category + patch. Category 3, patch 5 is
// 391, and 389 / 128 = 3 with remainder 5 leads back. This holds as long as no category has more
// than 128 patches.
void VelisaEditor::showPatchMenu(int p) {
    if (!opened || !frame || !plugin || p < 0 || p > 15) return;
    podoPlainMenu menu(frame->getWindow());
    const int currentCat = partCategory(plugin, p), currentPatch = partPatch(plugin, p);
    const PatchCategory* cur = category(currentCat);
    const bool hasPatch =
        cur && currentPatch >= 0 && static_cast<std::size_t>(currentPatch) < cur->patches.size();
    menu.append(0, 1, "<&empty>");
    if (!hasPatch) menu.check(1, true);
    menu.appendSeparator();
    const auto& cats = velisaPatches().categories;
    std::vector<std::unique_ptr<podoPlainMenu>> subs;
    char text[64];
    int previous = -1;
    for (std::size_t ci = 0; ci < cats.size(); ++ci) {
        const PatchCategory& c = cats[ci];
        auto sub = std::make_unique<podoPlainMenu>(frame->getWindow());
        for (std::size_t pi = 0; pi < c.patches.size(); ++pi) {
            const PatchRecord& r = c.patches[pi];
            std::snprintf(text, sizeof text, "%03d %d %.23s", int(pi), int(r.parts.size()), r.name);
            const uint32_t flags = itemFlags(*sub, int(pi));
            sub->append(flags, int32_t(2 + 128 * ci + pi), text);
        }
        // A gap in the category numbers shows as a separator, for instance between 4 and 120.
        if (previous >= 0 && c.number > previous + 1) menu.appendSeparator();
        previous = c.number;
        std::snprintf(text, sizeof text, "%03d %.23s", c.number, c.name);
        menu.append(kPodoMfPopup, 0, text, sub.get());
        if (hasPatch && int(ci) == currentCat) {
            menu.checkSubmenu(sub.get(), true);
            sub->check(int32_t(2 + 128 * ci + std::size_t(currentPatch)), true);
        }
        // The parent menu was given a plain pointer, so subs keeps the submenus alive until
        // tracking is over.
        subs.push_back(std::move(sub));
    }
    const int32_t id = trackMenu(menu, partNames[p]);
    if (id <= 0) return;
    // Has to be set back on every way out, so an early return must not be added between here and
    // the line that does it.
    updatesEnabled = false;
    if (id == 1) {
        plugin->clearPartPatch(p);
        plugin->reapplyParts(p);
    } else {
        plugin->loadPatch(p, (id - 2) / 128, (id - 2) % 128);
    }
    updatesEnabled = true;
    refreshStrips(p);
    clearStatus();
    redrawPending = true;
}

// Adds one submenu for each user bank. The offset is 0 for combis and 128 for patches, as 128 *
// 128 = kPatchIds. Skipped banks still count in ci, so an id holds the index in the whole list.
// The submenus go into keep, which must outlive the tracking of the menu.
void VelisaEditor::buildLibraryMenu(podoPlainMenu& parent, int offset, int cat, int patch,
                                    std::vector<std::unique_ptr<podoPlainMenu>>& keep) {
    const auto& cats = velisaPatches().categories;
    char text[64];
    for (std::size_t ci = 0; ci < cats.size(); ++ci) {
        const PatchCategory& c = cats[ci];
        if (c.number < kFirstUserBank) continue;
        auto sub = std::make_unique<podoPlainMenu>(frame ? frame->getWindow() : nullptr);
        for (std::size_t pi = 0; pi < c.patches.size(); ++pi) {
            std::snprintf(text, sizeof text, "%03d %.23s", int(pi), c.patches[pi].name);
            const uint32_t flags = itemFlags(*sub, int(pi));
            sub->append(flags, int32_t(offset * 128 + 1 + 128 * ci + pi), text);
        }
        std::snprintf(text, sizeof text, "%03d %.23s", c.number, c.name);
        parent.append(kPodoMfPopup, 0, text, sub.get());
        if (int(ci) == cat) {
            parent.checkSubmenu(sub.get(), true);
            sub->check(int32_t(offset * 128 + 1 + 128 * ci + std::size_t(patch)), true);
        }
        keep.push_back(std::move(sub));
    }
}

void VelisaEditor::showSaveMenu() {
    if (!opened || !frame || !plugin) return;
    // The part's own place, not the browser's selection: the browser keeps
    // its rows as it filled them.
    const int ownCategory = currentCategoryIndex(), ownPatch = currentPatchIndex();
    const PatchCategory* cur = category(ownCategory);
    podoPlainMenu menu(frame->getWindow());
    char text[160];
    if (!cur || cur->number < kFirstUserBank || ownPatch < 0) {
        menu.append(kPodoMfDisabled | kPodoMfGrayed, 0, "Save to &Combi");
        menu.append(kPodoMfDisabled | kPodoMfGrayed, 0, "Save to &Patch");
    } else {
        const VelisaShownFields f = plugin->display().fields();
        // The names are copied as 24 bytes that may have no terminator; the 25th byte stays zero
        // and ends the string.
        char programName[25] = {}, partName[25] = {};
        std::memcpy(programName, f.name, 24);
        std::memcpy(partName, f.partName[part], 24);
        std::snprintf(text, sizeof text, "Save to &Combi [%03d %.23s] %03d %.59s", cur->number, cur->name,
                      ownPatch, programName);
        menu.append(0, 128 * ownCategory + ownPatch + 1, text);
        std::snprintf(text, sizeof text, "Save to &Patch [%03d %.23s] %03d %.59s", cur->number, cur->name,
                      ownPatch, partName);
        menu.append(0, 128 * ownCategory + ownPatch + 1 + kPatchIds, text);
    }
    menu.appendSeparator();
    std::vector<std::unique_ptr<podoPlainMenu>> keep;
    podoPlainMenu combi(frame->getWindow()), single(frame->getWindow());
    buildLibraryMenu(combi, 0, ownCategory, ownPatch, keep);
    buildLibraryMenu(single, 128, ownCategory, ownPatch, keep);
    menu.append(kPodoMfPopup, 0, "Save as Combi...", &combi);
    menu.append(kPodoMfPopup, 0, "Save as Patch...", &single);
    auto button = absolute.find(kCmdSave);
    const int32_t id = trackMenu(menu, button != absolute.end() ? button->second : nullptr);
    if (id <= 0 || id > 2 * kPatchIds) return;
    const bool asCombi = id <= kPatchIds;
    // The second remainder removes the patch offset. Id 17163 gives 17162 / 128 = 134, which is
    // category 6, and patch 10; id 779 gives the same place for a combi.
    const int targetCat = ((id - 1) / 128) % 128, targetPatch = (id - 1) % 128;
    const PatchCategory* target = category(targetCat);
    // Only the user's banks are written.
    if (!target || target->number < kFirstUserBank) return;
    // Saving to the part's own place asks nothing, while another place is named with what it holds
    // now and has to be confirmed.
    if (targetCat != ownCategory || targetPatch != ownPatch) {
        const char* there = static_cast<std::size_t>(targetPatch) < target->patches.size()
                                ? target->patches[static_cast<std::size_t>(targetPatch)].name
                                : "";
        std::snprintf(text, sizeof text, "Save as %s to [%03d %.23s] %03d %.23s", asCombi ? "Combi" : "Patch",
                      target->number, target->name, targetPatch, there);
        if (!confirm(text)) return;
    }
    int first = -1;
    {
        // A program change on the audio thread reads the list.
        std::lock_guard<std::mutex> g(velisaPatchLock());
        first = plugin->storePatch(targetCat, targetPatch, asCombi);
    }
    // A negative result means nothing was stored, so neither the file nor the current part is
    // touched. The file is written after the lock is released.
    if (first >= 0) {
        velisaPatches().saveUserFile(targetCat, plugin->userPath(),
                                     [this](const char* t, const char* d) { showErrorBox(t, d); });
        setCurrentPart(first);
    }
    // The current part may just have changed, so the browser's selection is dropped and taken
    // again from that part. This happens after a failed store too.
    selCategory = selPatch = -1;
    selectCategory(currentCategoryIndex());
    selectPatch(-1, true, false);
}

void VelisaEditor::showMoveMenu(int cat, int patch) {
    if (!opened || !frame || !plugin || !category(cat)) return;
    const PatchCategory& source = *category(cat);
    if (patch < 0 || static_cast<std::size_t>(patch) >= source.patches.size()) return;
    podoPlainMenu menu(frame->getWindow());
    menu.append(kPodoMfDisabled | kPodoMfGrayed, 0, "MOVE TO");
    menu.appendSeparator();
    const auto& cats = velisaPatches().categories;
    char text[64];
    for (std::size_t ci = 0; ci < cats.size(); ++ci) {
        std::snprintf(text, sizeof text, "%03d %.23s", cats[ci].number, cats[ci].name);
        menu.append(0, int32_t(ci + 1), text);
    }
    const int32_t id = trackMenu(menu, patch < 128 ? patchNames[patch] : nullptr);
    const PatchCategory* target = category(id - 1);
    if (id <= 0 || !target) return;
    // A category holding 127 patches still takes one more, at index 127. That is the last index
    // the menu ids can carry, since they leave 128 places for each category.
    if (target->patches.size() > 127) {
        showErrorBox("TOO MANY PATCHES IN CATEGORY!!!", target->name);
        return;
    }
    // What is stored is the patch that was selected, whatever the part held.
    selCategory = cat;
    selPatch = patch;
    loadSelectedPatch();
    // Read before the store and the delete, because afterwards this index may hold another patch.
    const bool combi = source.patches[static_cast<std::size_t>(patch)].parts.size() > 1;
    {
        std::lock_guard<std::mutex> g(velisaPatchLock());
        // Index -1 appends to the target. The copy comes first, so a failed store leaves the
        // original in place, and because it goes to the end, cat and patch still point at the
        // original. One lock covers both steps, so a program change cannot see the list between
        // them.
        if (plugin->storePatch(id - 1, -1, combi) < 0) return;
        // The target may be the source itself: the copy went to its end.
        velisaPatches().deletePatch(cat, patch);
    }
    selCategory = selPatch = -1;
    selectCategory(cat);
    // After the delete, the same index holds the patch that followed the moved one.
    selectPatch(patch, true, false);
}

// Ids are the colour plus one, which leaves 0 for a menu closed without a choice: stored colour 3
// ticks Green with id 4. Id 6 is the reset and goes to the whole category.
void VelisaEditor::showColorMenu(int patch) {
    if (!opened || !frame || selCategory < 0 || !category(selCategory)) return;
    const PatchCategory& c = *category(selCategory);
    if (patch < 0 || static_cast<std::size_t>(patch) >= c.patches.size()) return;
    podoPlainMenu menu(frame->getWindow());
    menu.append(0, 5, "&Red\t5");
    menu.append(0, 4, "Gree&n\t4");
    menu.append(0, 3, "&Blue\t3");
    menu.append(0, 2, "Blac&k\t2");
    menu.append(0, 1, "&Gray\t1");
    menu.check(c.patches[static_cast<std::size_t>(patch)].colour + 1, true);
    menu.appendSeparator();
    menu.append(0, 6, "Reset");
    const int32_t id = trackMenu(menu, patch < 128 ? patchNames[patch] : nullptr);
    if (id >= 1 && id <= 5)
        setPatchColor(patch, id - 1, true);
    else if (id == 6)
        resetCategoryColours();
}

void VelisaEditor::resetCategoryColours() {
    if (!plugin || !category(selCategory) || !confirm("Reset Colors in This Category Only")) return;
    auto& cat = velisaPatches().categories[static_cast<std::size_t>(selCategory)];
    // The user's banks go by their number, as the save menu counts them.
    const bool user = cat.number >= kFirstUserBank;
    for (PatchRecord& p : cat.patches) {
        const bool combi = p.parts.size() > 1;
        // User banks turn black (1). Elsewhere a patch with its sequencer on becomes red (4) as a
        // combi and green (3) as a single, and one without becomes blue (2) or black (1).
        p.colour = int16_t(user ? 1 : seqOn(p) ? (combi ? 4 : 3) : (combi ? 2 : 1));
    }
    velisaPatches().savePatchColors(plugin->userPath(),
                                    [this](const char* t, const char* d) { showErrorBox(t, d); });
    // The index is saved first, since the selection is cleared before the same category is
    // selected again.
    const int keep = selCategory;
    selCategory = selPatch = -1;
    selectCategory(keep);
}
