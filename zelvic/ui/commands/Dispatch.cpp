// Every control of the window reports to the editor: command buttons choose
// an entry of a command menu, the menus run their entry, and a few controls
// act at once. Also the window's three keyboard shortcuts.
#include <cmath>
#include <utility>

#include "mvlib/Logger.h"
#include "mvlib/Text.h"
#include "mvui/panes/TabbedPane.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/commands/CommandMenus.h"
#include "zelvic/ui/core/ValueEdits.h"
#include "zelvic/ui/dialogs/AutoMapDialog.h"

namespace ZV::Ui {

namespace {

// The command buttons and the entry each chooses, without and with Shift.
struct ButtonEntry {
    int32_t tag;
    int32_t menuTag;
    // Tags of menu entries, not positions: chooseMenuEntry() looks the entry up by this number,
    // and the menu's handler switches on the same number.
    int32_t plain, shifted;
};
// Button 1 chooses tag 1 of the bank menu, which ends in saveBankCommand(false), and with Shift
// tag 2, which ends in saveBankCommand(true). A row that repeats its number, such as button 6 with
// 5 and 5, does the same with and without Shift. Renumbering a case in a handler means changing
// the row here too.
constexpr ButtonEntry kButtons[] = {
    {0, kTagBankMenu, 0, 8},     {1, kTagBankMenu, 1, 2},     {2, kTagBankMenu, 5, 6},
    {3, kTagBankMenu, 10, 3},    {4, kTagMatrixMenu, 0, 4},   {5, kTagMatrixMenu, 1, 2},
    {6, kTagMatrixMenu, 5, 5},   {7, kTagMatrixMenu, 3, 3},   {8, kTagProgramMenu, 0, 4},
    {9, kTagProgramMenu, 1, 2},  {10, kTagProgramMenu, 8, 8}, {11, kTagProgramMenu, 6, 6},
    {12, kTagProgramMenu, 7, 7},
};

enum : int32_t {
    kTagSplitDuplicate = 22,
    kTagSplitDelete = 23,
    kTagSplitGotoWave = 24,
    kTagSplitGotoMatrix = 25,
};

// Gives -1 when no entry is current, so no entry that runs a command may carry the tag -1.
int32_t chosenTag(MvUi::OptionMenu& menu) {
    const MvUi::MenuItem* e = menu.getCurrentEntry();
    return e ? e->tag : -1;
}

const char16_t* chosenTitle(MvUi::OptionMenu& menu) {
    const MvUi::MenuItem* e = menu.getCurrentEntry();
    return e ? e->title.c_str() : u"";
}

}  // namespace

void PluginUi::commandNotBuiltYet(const char16_t* entry) {
    MvLib::logWarn() << "Menu command not available yet: " << std::u16string(entry);
}

void PluginUi::entryNotBuiltYet(MvUi::OptionMenu& menu) {
    commandNotBuiltYet(chosenTitle(menu));
}

void PluginUi::chooseMenuEntry(MvUi::OptionMenu& menu, int32_t tag) {
    menu.chooseEntry(commandEntry(menu, tag));
}

// The button table is tried first and ends the call on a match; only tags it does not list reach
// the switch. A menu arrives here as well, under its own tag, and is passed to the handler that
// reads its current entry.
void PluginUi::valueChanged(MvUi::Control* c) {
    if (!c) return;
    const int32_t tag = c->tag;
    // Push buttons act on a nonzero value and ignore zero, so letting go does not run a command
    // again. The MIDI select switch uses both values.
    const bool pressed = c->getValue() != 0.0;
    for (const ButtonEntry& b : kButtons) {
        if (b.tag != tag) continue;
        if (!pressed) return;
        // A buttonState function, when set, takes the place of the frame's state. With neither a
        // function nor a frame the state is 0, which counts as no Shift.
        const MvUi::ButtonState state = buttonState ? buttonState() : frame() ? frame()->getButtonState() : 0;
        // Whatever is neither the bank nor the program menu falls to the matrix menu, so a row for
        // a fourth menu needs a branch here.
        MvUi::OptionMenu* menu = b.menuTag == kTagBankMenu      ? bankMenu.get()
                                 : b.menuTag == kTagProgramMenu ? programMenu.get()
                                                                : matrixMenu.get();
        if (menu) chooseMenuEntry(*menu, (state & MvUi::kShift) ? b.shifted : b.plain);
        return;
    }
    auto* menu = dynamic_cast<MvUi::OptionMenu*>(c);
    switch (tag) {
        case kTagBankMenu:
            if (menu) onBankMenu(*menu);
            return;
        case kTagProgramMenu:
            if (menu) onProgramMenu(*menu);
            return;
        // The group menu and the split menu share a handler, so their entries share one numbering;
        // the same goes for the wave and position menus below.
        case kTagGroupMenu:
        case kTagSplitMenu:
            if (menu) onGroupMenu(*menu);
            return;
        case kTagWaveMenu:
        case kTagPositionMenu:
            if (menu) onWaveMenu(*menu);
            return;
        case kTagMatrixMenu:
            if (menu) onMatrixMenu(*menu);
            return;
        case kTagMainTab:
        case kTagSetupTab:
            // The page number is the tag's distance from kTagMainTab, so the main tab gives page
            // 0.
            selectMainPage(tag - kTagMainTab);
            return;
        case kTagSplitDuplicate:
            if (pressed) duplicateSplit();
            return;
        case kTagSplitDelete:
            if (pressed) deleteSplit();
            return;
        case kTagSplitGotoWave:
            if (pressed) editCurrentSplitSound();
            return;
        // Once the matrix is made the split refers to it, so the second call opens the matrix. A
        // split that already has a matrix skips the making and is just shown.
        case kTagSplitGotoMatrix:
            if (!pressed) return;
            makeMatrixForCurrentSplit();
            editCurrentSplitSound();
            return;
        case kTagDuplicateLoop:
            if (pressed) duplicateLoop();
            return;
        case kTagDeleteLoop:
            if (pressed) deleteLoops();
            return;
        case kTagMidiSelect:
            enableMidiSelect(pressed);
            return;
        case kTagPreviewVolume:
            setPreviewVolume(c->getValue());
            return;
        // Any tag without a case lands here, so a new control that is not a host parameter needs a
        // case above.
        default:
            // Knobs of host parameters carry the parameter in their upper half.
            automateParameter(tag);
            return;
    }
}

// The setting keeps whole percent, cut toward zero, while previewGroup takes the value without
// that cut: 0.505 stores 50 but still plays at 0.505.
void PluginUi::setPreviewVolume(double v) {
    sampler->settings().previewVolume = int32_t(std::trunc(v * 100.0));
    previewGroup.amp = float(v);
    previewGroup.touch();
}

namespace {

// The current split when the split selection names one.
Split* currentSplitOf(Editor& e) {
    // The pointer returned leads into the group's own split list, so it goes stale when a split is
    // added or removed; fetch it again after such a change.
    if (e.splits.empty() || e.groups.empty()) return nullptr;
    Group* g = e.groups.currentElement();
    if (!g || e.splits.current < 0 || std::size_t(e.splits.current) >= g->splits().size()) return nullptr;
    return &g->splits()[std::size_t(e.splits.current)];
}

}  // namespace

// A matrix takes precedence over a wave, and a split with neither leaves tab and selection as they
// are. Without the tabbed pane the selection still changes.
void PluginUi::editCurrentSplitSound() {
    Split* split = currentSplitOf(*this);
    if (!split) return;
    auto* tabs = dynamic_cast<MvUi::TabbedPane*>(findView(kEditorTabsKey));
    if (WaveMatrix& m = split->waveMatrix(); m.isNotNone()) {
        if (tabs) tabs->selectTab(2);
        matrices.selectItem(&m, true);
    } else if (MvPlug::Wave& w = split->wave(); isRealWave(&w)) {
        if (tabs) tabs->selectTab(1);
        waves.selectItem(&w, true);
    }
}

// Wraps the split's present wave in a matrix, in cell 0,0, and points the split at it. A split
// that already has one is left alone, so calling this twice does not stack matrices.
void PluginUi::makeMatrixForCurrentSplit() {
    Split* split = currentSplitOf(*this);
    if (!split || split->waveMatrix().isNotNone()) return;
    // Declared before the lock, so it is destroyed after it: the mutex is free again by the time
    // the scope closes.
    ChangeScope scope(*this, Edit::MatrixList, Edit::SplitContents);
    MvPlug::Wave& wave = split->wave();
    const auto& list = sampler->waveMatrices();
    const std::u16string base = isRealWave(&wave) ? wave.name : std::u16string(u"New WaveMatrix");
    auto matrix = MvLib::makeRef<WaveMatrix>(makeUniqueName(base, list.begin(), list.end()));
    // Filled while nothing else knows of the matrix, so this needs no lock.
    matrix->cell(0, 0).setWave(wave);
    Zelvic::Lock lock(*sampler);
    // Listing the matrix and handing it to the split share one lock, so another thread that takes
    // the mutex does not find one done without the other.
    sampler->addWaveMatrix(matrix.get());
    split->setWaveMatrix(*matrix);
}

// ---- Menu handlers -------------------------------------------------------------
// Entries whose commands exist run them; the rest say they are not built yet.

void PluginUi::onBankMenu(MvUi::OptionMenu& menu) {
    switch (chosenTag(menu)) {
        case 0:
            return loadBankCommand();
        case 1:
            return saveBankCommand(false);
        case 2:
            return saveBankCommand(true);
        case 3:
            // Only a bank with content or an undo to lose asks first.
            if (!sampler->isEmpty() || (canUndo() && !isEditing() && !isApplying()))
                if (!confirm(u"Clear bank?", u"Really clear bank? This cannot be undone.", nullptr)) return;
            sampler->newBank();
            if (frame() && sampler->settings().showNotifications)
                showMessage(u"Cleared bank", MvUi::kTooltipInfo, u"Modified content");
            // Nothing of the old set is left to undo: the panes are told of
            // the new lists and show the new set's performance.
            for (Edit list : {Edit::PerformanceList, Edit::ProgramList, Edit::WaveList, Edit::MatrixList})
                broadcast(int(list), nullptr);
            // Comes after the broadcasts, so the panes have been told of the new lists when the
            // selection moves.
            if (sampler->hasCurrentPerformance()) performances.selectItem(sampler->currentPerformance, true);
            return;
        case 4:
            return loadPerformanceCommand();
        case 5:
            return savePerformanceCommand(false);
        case 6:
            return savePerformanceCommand(true);
        case 7:
            return duplicatePerformance();
        case 8:
            return newPerformance();
        case 9: {
            ChangeScope scope(*this, Edit(0));
            newPerformance();
            newProgram();
            return;
        }
        case 10:
            return deleteCurrentPerformance();
        case 11:
            return reorderBank();
        case 12: {
            // deleteUnused() returns nothing, so the sizes before and after tell what went: 12
            // programs before and 9 after make p 3. If the user says no, all three differences are
            // 0 and no message appears.
            const std::size_t programs = sampler->programs().size(), waves = sampler->waves().size(),
                              matrices = sampler->waveMatrices().size();
            deleteUnused(2);
            const std::size_t p = programs - sampler->programs().size(), w = waves - sampler->waves().size(),
                              m = matrices - sampler->waveMatrices().size();
            if (p || w || m)
                showMessage(MvLib::format(u"Deleted %u programs, %u matrices and %u waves.", unsigned(p),
                                          unsigned(m), unsigned(w)),
                            0, u"Deleted unused items");
            return;
        }
        default:
            return;
    }
}

void PluginUi::onProgramMenu(MvUi::OptionMenu& menu) {
    switch (chosenTag(menu)) {
        case 0:
            return loadProgramCommand();
        case 1:
            return saveProgramCommand(false);
        case 2:
            return saveProgramCommand(true);
        case 3:
            return duplicateProgram();
        case 4:
            return newProgram();
        case 5:
            return deleteSelectedProgram();
        case 6:
            return duplicateSlot();
        case 7:
            return addSlot();
        case 8:
            return removeSlots();
        default:
            return;
    }
}

void PluginUi::onGroupMenu(MvUi::OptionMenu& menu) {
    switch (chosenTag(menu)) {
        case 0:
            return newGroup(u"New Group");
        case 1:
            return duplicateGroups();
        case 2:
            return deleteGroups();
        case 3:
            groups.selectAll();
            return;
        case 4:
            groups.clear();
            return;
        // Cuts at the key under the context menu, or at the current split's key when
        // contextPoint.key is 0xFF.
        case 5:
            return separateAtContextKey();
        case 6:
            return splitsToGroups();
        case 7:
            return combineGroups();
        case 8:
            autoMapDroppedWaves(*this);
            return;
        case 9:
            return sortGroups(false);
        case 10:
            return sortGroups(true);
        case 11:
            return loadWaveIntoSplit();
        case 12:
            return editSplitWave();
        case 13:
            return addSplit(std::int8_t(contextPoint.key));
        case 14:
            return deleteSplit();
        // Every loop in the sub-menu carries the same tag, so chooseSplitLoop() goes by position:
        // position 0, the entry for no loop, stores -1 and position 3 stores loop 2. The flag
        // picks the release loop over the sustain loop.
        case 15:
            return chooseSplitLoop(menu, false);
        case 16:
            return chooseSplitLoop(menu, true);
        case 17:
            return layersToMatrix();
        case 18:
            return mergeMatrices();
        case 19:
            return resetFadeRegions();
        // Having no current entry is not a missing command, so this leaves before the default
        // branch logs one.
        case -1:
            return;
        default:
            return entryNotBuiltYet(menu);
    }
}

void PluginUi::onWaveMenu(MvUi::OptionMenu& menu) {
    switch (chosenTag(menu)) {
        case 0:
            return loadWavesCommand();
        case 1:
            return saveWaveCommand(false);
        case 2:
            return saveWaveCommand(true);
        case 3:
            return duplicateWaves();
        case 4:
            return unloadWaves();
        case 5:
            return unloadUnusedWaves();
        case 6:
            return replaceWaves();
        case 7:
            return replaceMappings();
        case 8:
            return addLoop(unsigned(contextPosition));
        case 9:
            return deleteLoops();
        case 10:
            return assignLoop();
        case 11:
            return copyLoops(false);
        case 12:
            return copyLoops(true);
        case 13:
            return layoutSlicesCommand();
        case 14:
            return deleteSlices();
        case 15:
            return slicesToWaves();
        case 16:
            return detectPitchOfWaves();
        case 17:
            return detectTempoOfWaves();
        case 18:
            return normalizeWaves();
        case 19:
            return removeDC();
        case 20:
            return trimWaves();
        case 21:
            return cutRegion();
        case 22:
            return duplicateRange();
        case 23:
            return reverseWaves();
        case 24:
            return reverseRange();
        case 25:
            return toggleStereo();
        case 26:
            return swapStereoSides();
        case 27:
            return choosePosition(menu, false);
        case 28:
            return choosePosition(menu, true);
        case -1:
            return;
        default:
            return entryNotBuiltYet(menu);
    }
}

// The matrix buttons in kButtons reach tags 0 to 5 here; the later tags have no button in that
// table.
void PluginUi::onMatrixMenu(MvUi::OptionMenu& menu) {
    switch (chosenTag(menu)) {
        case 0:
            return loadMatricesCommand();
        case 1:
            return saveMatrixCommand(false);
        case 2:
            return saveMatrixCommand(true);
        case 3:
            return duplicateMatrices();
        case 4:
            return newMatrix();
        case 5:
            return deleteMatrices();
        case 6:
            return deleteUnusedMatrices();
        case 7:
            return deleteRows();
        case 8:
            return deleteColumns();
        case 9:
            return reverseRows();
        case 10:
            return reverseColumns();
        case 11:
            return swapRows();
        case 12:
            return swapColumns();
        case 13:
            return rotateRows();
        case 14:
            return rotateColumns();
        case 15:
            return distributeRows();
        case 16:
            return distributeColumns();
        case 17:
            return loadWaveIntoCell();
        case 18:
            return editCellWave();
        case -1:
            return;
        default:
            return entryNotBuiltYet(menu);
    }
}

// ---- Keyboard shortcuts ----------------------------------------------------------

namespace {

// The modifiers are compared for equality, so Control with Shift and Z is not undo.
constexpr uint8_t kControlOnly = 8;

MvUi::View* midiSelectButton(MvUi::Frame* frame) {
    return frame ? reinterpret_cast<MvUi::View*>(frame->getProperty(kMidiSelectKey)) : nullptr;
}

bool isPlainM(const MvUi::KeyCode& key) {
    return key.character == 'M' && key.virtualKey == 0 && key.modifiers == 0;
}

}  // namespace

// Returns 1 for a shortcut it has used up and -1 for a key it leaves to others; keys with a
// virtual key code pass straight through.
int PluginUi::onKeyDown(const MvUi::KeyCode& key, MvUi::Frame* f) {
    if (key.virtualKey != 0) return -1;
    if (key.character == 'Z' && key.modifiers == kControlOnly) {
        undo();
        return 1;
    }
    if (key.character == 'Y' && key.modifiers == kControlOnly) {
        redo();
        return 1;
    }
    if (isPlainM(key)) {
        MvUi::View* button = midiSelectButton(f);
        // Tested before midiKeyHeld_ is set, so a press that finds no button does not count as
        // held.
        if (!button) return -1;
        // A held key repeats its press: the button was pressed at the first.
        if (std::exchange(midiKeyHeld_, true)) return 1;
        // The button is worked as if Return had been pressed on it, and its answer becomes the
        // answer for M. onKeyUp() sends the matching release.
        return button->onKeyDown(MvUi::KeyCode{0, MvUi::kVKeyReturn, 0});
    }
    return -1;
}

int PluginUi::onKeyUp(const MvUi::KeyCode& key, MvUi::Frame* f) {
    if (!isPlainM(key)) return -1;
    // Cleared before the button is looked for, so the next press counts as a new one even if the
    // button is gone by now.
    midiKeyHeld_ = false;
    MvUi::View* button = midiSelectButton(f);
    return button ? button->onKeyUp(MvUi::KeyCode{0, MvUi::kVKeyReturn, 0}) : -1;
}

}  // namespace ZV::Ui
