// The patch browser's rows: their colours, the category and patch
// selection and stepping, and the library commands.
#include "velisa/editor/VelisaEditor.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "podo/Registry.h"
#include "velisa/editor/VelisaEditorLocal.h"
#include "velisa/editor/VelisaSliders.h"
#include "velisa/engine/Velisa.h"
#include "velisa/files/VelisaPatches.h"

using namespace VSTGUI;

namespace {
// Indexed by mark(), whose result stays in 0 to 4, so all five entries must remain. The category
// table below differs from this one in entry 3 alone.
const CColor kPatchColours[5] = {
    {119, 136, 170, 255}, {10, 22, 71, 255}, {0, 51, 238, 255}, {5, 119, 5, 255}, {238, 17, 0, 255}};
const CColor kCategoryColours[5] = {
    {119, 136, 170, 255}, {10, 22, 71, 255}, {0, 51, 238, 255}, {0, 119, 0, 255}, {238, 17, 0, 255}};
const CColor kSelectedNumber{153, 153, 187, 255};
CColor rowColour(int row) {
    return row % 2 ? CColor{220, 220, 230, 255} : CColor{210, 210, 230, 255};
}
// Folds every class outside 0 to 4 to 1, so a value from the library can index the colour tables
// directly: 7 gives 1, 4 stays 4.
int mark(int m) {
    return m < 0 || m > 4 ? 1 : m;
}
// Paints both labels of a row. The cast gives null for a missing control as well as for one of
// another type, so either half of a row may be absent.
void colourRow(CControl* number, CControl* name, CColor font, CColor back, CColor numberFont,
               CColor numberBack) {
    if (auto* l = dynamic_cast<vgcLabel*>(name)) {
        // An opaque label paints its back colour, and the row highlight is made of that colour.
        l->setTransparency(false);
        l->setFontColor(font);
        l->setBackColor(back);
        l->setDirty();
    }
    if (auto* l = dynamic_cast<vgcLabel*>(number)) {
        l->setTransparency(false);
        l->setFontColor(numberFont);
        l->setBackColor(numberBack);
        l->setDirty();
    }
}
}  // namespace

// Turns the category number the part publishes into an index into the library's list, or -1.
// Number and index are different things: the number is a key that categoryIndex maps to a
// position.
int VelisaEditor::currentCategoryIndex() const {
    if (!plugin) return -1;
    const int number = plugin->publishedI16(VelisaProgram::partRecord(part) + 24);
    const VelisaPatchLibrary& lib = velisaPatches();
    if (number < 0 || number >= kVelisaMaxCategories) return -1;
    const int index = lib.categoryIndex[number];
    // The mapped entry must lie inside the list and carry the same number, so an entry that no
    // longer fits the list gives -1 instead of a wrong category.
    return index >= 0 && static_cast<std::size_t>(index) < lib.categories.size() &&
                   lib.categories[static_cast<std::size_t>(index)].number == number
               ? index
               : -1;
}

// The value comes back unchecked against the category's size; selectPatch() clamps it before use.
int VelisaEditor::currentPatchIndex() const {
    return plugin ? plugin->publishedI16(VelisaProgram::partRecord(part) + 26) : -1;
}

// A selected row swaps its colours: the class colour becomes the background and the row's own
// shade becomes the text. Rows outside the 32 labels or past the library's end are ignored, so
// callers may pass -1 for no selection.
void VelisaEditor::colourCategoryRow(int row, bool selected) {
    const auto& cats = velisaPatches().categories;
    if (row < 0 || row >= 32 || static_cast<std::size_t>(row) >= cats.size()) return;
    const CColor c = kCategoryColours[mark(cats[static_cast<std::size_t>(row)].colourClass)];
    if (selected)
        colourRow(categoryNumbers[row], categoryNames[row], rowColour(row), c, kSelectedNumber, c);
    else
        colourRow(categoryNumbers[row], categoryNames[row], c, rowColour(row), kRowNumber, rowColour(row));
}

void VelisaEditor::colourPatchRow(int row, bool selected) {
    if (row < 0 || row >= 128 || selCategory < 0) return;
    const auto& patches = velisaPatches().categories[static_cast<std::size_t>(selCategory)].patches;
    if (static_cast<std::size_t>(row) >= patches.size()) {
        // Text and background get the same shade, which makes the number of an unused row vanish
        // into its stripe.
        colourRow(patchNumbers[row], patchNames[row], rowColour(row), rowColour(row), rowColour(row),
                  rowColour(row));
        return;
    }
    const CColor c = kPatchColours[mark(patches[static_cast<std::size_t>(row)].colour)];
    if (selected)
        colourRow(patchNumbers[row], patchNames[row], rowColour(row), c, kSelectedNumber, c);
    else
        colourRow(patchNumbers[row], patchNames[row], c, rowColour(row), kRowNumber, rowColour(row));
}

// A negative index means the category the part is using now. Choosing another category refills the
// 128 patch rows and drops the patch selection; choosing the one already selected merely repaints
// its row, so a caller whose library has changed must reset selCategory first, as refreshLibrary()
// does.
void VelisaEditor::selectCategory(int index) {
    const auto& cats = velisaPatches().categories;
    if (index < 0) {
        for (int r = 0; r < 32; ++r) colourCategoryRow(r, false);
        index = currentCategoryIndex();
    }
    if (index < 0 || static_cast<std::size_t>(index) >= cats.size()) return;
    if (index != selCategory) {
        colourCategoryRow(selCategory, false);
        selCategory = index;
        // The old row number has no meaning in the new category. Callers that want to keep it must
        // save it beforehand, as the page keys do.
        selPatch = -1;
        const auto& patches = cats[static_cast<std::size_t>(index)].patches;
        for (int r = 0; r < 128; ++r) {
            const bool used = static_cast<std::size_t>(r) < patches.size();
            if (auto* l = dynamic_cast<vgcLabel*>(patchNames[r]))
                l->setText(used ? patches[static_cast<std::size_t>(r)].name : "");
            for (CControl* c : {patchNumbers[r], patchNames[r]})
                if (c) c->setMouseEnabled(used);
            colourPatchRow(r, false);
        }
    }
    colourCategoryRow(selCategory, true);
}

// A negative index means the part's current patch, and any index is clamped to the category: 40 in
// a category of 10 patches selects row 9. A patch is loaded if either the loadOnSelect setting or
// load asks for it, but noLoad overrules both.
void VelisaEditor::selectPatch(int index, bool load, bool noLoad) {
    // With no category selected yet, the part's own is tried first; if that gives none there is no
    // list to select from.
    if (selCategory < 0) selectCategory(-1);
    if (selCategory < 0) return;
    const int count = int(velisaPatches().categories[static_cast<std::size_t>(selCategory)].patches.size());
    if (count <= 0) return;
    if (index < 0) index = currentPatchIndex();
    index = std::clamp(index, 0, count - 1);
    // The old row must be repainted while selPatch still names it. When it is -1, colourPatchRow()
    // returns without painting.
    colourPatchRow(selPatch, false);
    selPatch = index;
    colourPatchRow(selPatch, true);
    if ((VelisaShared::config().loadOnSelect || load) && !noLoad) loadSelectedPatch();
    refreshStrips(-1);
    if (shown == kBrowser && frame) frame->setDirty();
}

void VelisaEditor::loadSelectedPatch() {
    if (!plugin || selCategory < 0 || selPatch < 0) return;
    // Updates stay off for the length of the load and come back before the status is cleared and a
    // redraw is requested.
    updatesEnabled = false;
    plugin->loadPatch(part, selCategory, selPatch);
    updatesEnabled = true;
    clearStatus();
    redrawPending = true;
}

// Moves the selection by delta and crosses into the neighbouring category at the ends. Unlike
// selectPatch() with default settings, load alone decides here whether the patch is loaded,
// because its opposite is passed as noLoad.
void VelisaEditor::stepPatch(int delta, bool load) {
    if (selCategory < 0) selectPatch(-1, false, true);
    if (selCategory < 0) return;
    const auto& cats = velisaPatches().categories;
    auto count = [&](int c) { return int(cats[static_cast<std::size_t>(c)].patches.size()); };
    int category = selCategory, index = selPatch + delta;
    if (index < 0) {
        // The category changes only when the step starts on the first row. With delta -10, row 4
        // goes to row 0, and the next step goes to the last row of the category before.
        if (selPatch == 0 && category > 0) {
            --category;
            index = count(category) - 1;
        } else {
            index = 0;
        }
    } else if (index >= count(category)) {
        // The same rule at the lower end: a large step first stops on the last row, and a further
        // one enters the next category at row 0.
        if (selPatch == count(category) - 1 && static_cast<std::size_t>(category) + 1 < cats.size()) {
            ++category;
            index = 0;
        } else {
            index = count(category) - 1;
        }
    }
    // This has to come before selectPatch(), which clamps the index against the category selected
    // at that moment.
    if (category != selCategory) selectCategory(category);
    selectPatch(index, load, !load);
}

void VelisaEditor::setPatchColor(int patch, int m, bool save) {
    if (selCategory < 0 || patch < 0) return;
    auto& patches = velisaPatches().categories[static_cast<std::size_t>(selCategory)].patches;
    if (static_cast<std::size_t>(patch) >= patches.size()) return;
    // Stored as a class that mark() has already brought into 0 to 4.
    patches[static_cast<std::size_t>(patch)].colour = static_cast<int16_t>(mark(m));
    colourPatchRow(patch, patch == selPatch);
    selPatch = -1;
    selectPatch(-1, false, false);
    if (save && plugin)
        velisaPatches().savePatchColors(
            plugin->userPath(), [this](const char* text, const char* detail) { showErrorBox(text, detail); });
}

// Rebuilds the browser after the library has changed. Clearing selCategory first forces
// selectCategory() to refill the rows even when the part's category is the same one, and noLoad
// keeps the refresh from loading a patch.
void VelisaEditor::refreshLibrary() {
    selCategory = selPatch = -1;
    selectCategory(-1);
    selectPatch(-1, false, true);
}

void VelisaEditor::copyPatchToLast() {
    if (selCategory < 0 || selPatch < 0 || !plugin || !confirm("COPY THIS PATCH TO LAST!!!")) return;
    // The browser has 128 patch rows, so a category that already holds 128 takes no more.
    if (velisaPatches().categories[static_cast<std::size_t>(selCategory)].patches.size() >= 128) return;
    // What is stored is what was selected, not whatever the part held.
    loadSelectedPatch();
    {
        // A program change on the audio thread reads the list.
        std::lock_guard<std::mutex> g(velisaPatchLock());
        plugin->storePatch(selCategory, -1, false);
    }
    // Runs after the guard's scope has ended, so the list is not locked while the rows are
    // rebuilt.
    refreshLibrary();
}

void VelisaEditor::deleteSelectedPatch() {
    if (selCategory < 0 || selPatch < 0 || !confirm("DELETE THIS PATCH!!!")) return;
    // The last patch of a category cannot be deleted, so this command does not leave a category
    // empty.
    if (velisaPatches().categories[static_cast<std::size_t>(selCategory)].patches.size() <= 1) return;
    {
        std::lock_guard<std::mutex> g(velisaPatchLock());
        velisaPatches().deletePatch(selCategory, selPatch);
    }
    refreshLibrary();
}

void VelisaEditor::sortSelectedCategory() {
    if (selCategory < 0 || !confirm("SORT PATCHES IN THIS CATEGORY!!!")) return;
    {
        std::lock_guard<std::mutex> g(velisaPatchLock());
        velisaPatches().sortCategory(selCategory);
    }
    refreshLibrary();
}

// Returns true when the key was used. Any modifier makes it false at once, which leaves such
// combinations to the caller.
bool VelisaEditor::browserKey(const vst2::VstKeyCode& key, uint8_t mod) {
    if (mod != 0) return false;
    const bool step = VelisaShared::config().loadOnSelect;
    switch (key.virt) {
        case VKEY_RETURN:
        case VKEY_ENTER:
            if (selCategory < 0) selectPatch(-1, false, true);
            loadSelectedPatch();
            return true;
        case VKEY_LEFT:
        case VKEY_RIGHT:
        case VKEY_UP:
        case VKEY_DOWN: {
            if (selCategory < 0) selectPatch(-1, false, true);
            if (selCategory < 0) return true;
            const int d = key.virt == VKEY_LEFT    ? -32
                          : key.virt == VKEY_RIGHT ? 32
                          : key.virt == VKEY_UP    ? -1
                                                   : 1;
            // Within the category: the ends hold.
            selectPatch(std::max(0, selPatch + d), step, !step);
            return true;
        }
        case VKEY_PAGEUP:
        case VKEY_PAGEDOWN: {
            if (selCategory < 0) selectPatch(-1, false, true);
            const int to = selCategory + (key.virt == VKEY_PAGEUP ? -1 : 1);
            if (to >= 0 && static_cast<std::size_t>(to) < velisaPatches().categories.size()) {
                // selectCategory() resets selPatch, so the row is kept here and selected again in
                // the new category, clamped if that one is shorter.
                const int old = selPatch;
                selectCategory(to);
                selectPatch(old, false, false);
            }
            return true;
        }
        default:
            break;
    }
    if (key.virt != 0) return false;
    const char c = char(key.character);
    // Keys 1 to 5 stand for colour classes 0 to 4, and the change is saved at once.
    if (c >= '1' && c <= '5') {
        setPatchColor(selPatch, c - '1', true);
        return true;
    }
    if (c == 'f') {
        VelisaConfig& cfg = VelisaShared::config();
        cfg.loadOnSelect = cfg.loadOnSelect ? 0 : 1;
        // The switch on the panel, if there is one, follows the setting changed by key.
        if (loadOnSelect) loadOnSelect->setValue(cfg.loadOnSelect ? 1.0f : 0.0f);
        return true;
    }
    return false;
}

void VelisaEditor::setInitialPreset() {
    if (selCategory < 0 || selPatch < 0 || !confirm("Set as Initial Preset")) return;
    char value[16];
    // Three digits of the category's number, not its index, then three of the zero-based row:
    // number 12 and row 5 give 012005.
    std::snprintf(value, sizeof value, "%03d%03d",
                  velisaPatches().categories[static_cast<std::size_t>(selCategory)].number, selPatch);
    // Only the user's part of the key store is ours to write.
    if (!writeRegistryString(true, "Initial Preset", "Velisa", "Quorvin", value))
        showErrorBox("failed to set as initial preset", value);
}

void VelisaEditor::overwriteAll() {
    if (!plugin || !confirm("OVERWRITE ALL PATCHES & ALL WAVETABLES & ALL SAMPLES!!!")) return;
    auto error = [this](const char* text, const char* detail) { showErrorBox(text, detail); };
    // Into the user folder: the install folder may not be ours to write.
    const char* folder = plugin->userPath();
    std::error_code made;
    // With the error_code overload, a folder that cannot be created does not throw here.
    std::filesystem::create_directories(folder, made);
    // The saves form a chain: each runs only if the one before it returned true.
    if (velisaPatches().savePatchFile(folder, error) && velisaLibrary().saveWavetableFile(folder, error))
        velisaLibrary().saveSampleFile(folder, error);
}
