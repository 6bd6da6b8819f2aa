// The sequencer's cursor and selection, and the key commands.
#include "velisa/editor/VelisaEditor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "podo/Dialogs.h"
#include "podo/Log.h"
#include "velisa/editor/VelisaEditorLocal.h"
#include "velisa/engine/Velisa.h"

using namespace VSTGUI;

// Each step has two parameters, its code and the one after it. The four sections of 16 steps take
// 128 of a lane's 130 indices: in part 0, lane 1, section 2, step 3 is 48 + 130 + 2 * 35 = 248.
int VelisaEditor::stepIndex(int lane, int step) const {
    const int section = int(std::lround(partValue(kSeqPart) * 3.0f));
    return partTag(part, 48 + 130 * lane + 2 * (16 * section + step));
}

namespace {
// Shift with the cursor on an edge of the selection moves that edge; on both,
// the one in the direction of travel.
void moveSelectionEdge(int& first, int& last, int cursor, int to, int delta) {
    // With the cursor on neither edge the selection stays as it is. From a single step 3, moving
    // right gives 3 to 4; moving left then takes the last edge back to 3, and left again moves the
    // first edge to 2.
    const bool onFirst = cursor == first, onLast = cursor == last;
    if (onFirst && onLast)
        (delta > 0 ? last : first) = to;
    else if (onLast)
        last = to;
    else if (onFirst)
        first = to;
}
}  // namespace

void VelisaEditor::moveCursorLane(int delta, bool extend) {
    // A negative lane means there is no cursor yet. It starts at lane 0, step 0 and the move is
    // applied from there, so a first Down lands on lane 1.
    if (curLane < 0) {
        curLane = curStep = 0;
        sel = {};
    }
    const int to = std::clamp(curLane + delta, 0, 4);
    if (extend) {
        // Must come before curLane changes, because the edges are compared with the old cursor
        // position.
        moveSelectionEdge(sel.firstLane, sel.lastLane, curLane, to, delta);
    } else {
        // Without Shift the selection shrinks to the cursor's cell, even when the clamp kept the
        // cursor in place.
        sel = {to, to, curStep, curStep};
    }
    curLane = to;
    refreshStepLights(-1, -1);
    refreshLaneColours(-1);
}

// Works like moveCursorLane along the other axis. The cursor stops at steps 0 and 15 and does not
// cross into the next section.
void VelisaEditor::moveCursorStep(int delta, bool extend) {
    if (curLane < 0) {
        curLane = curStep = 0;
        sel = {};
    }
    const int to = std::clamp(curStep + delta, 0, 15);
    if (extend) {
        moveSelectionEdge(sel.firstStep, sel.lastStep, curStep, to, delta);
    } else {
        sel = {curLane, curLane, to, to};
    }
    curStep = to;
    refreshStepLights(-1, -1);
    refreshLaneColours(-1);
}

void VelisaEditor::transposeSteps(int delta) {
    if (!plugin) return;
    for (int lane = sel.firstLane; lane <= sel.lastLane; ++lane)
        for (int step = sel.firstStep; step <= sel.lastStep; ++step) {
            const int index = stepIndex(lane, step);
            // The parameter holds (code + 48) / 100, so 0.48 is offset 0 and 0.60 is +12. Rounding
            // removes the float error before the comparison.
            const int code = int(std::lround(plugin->shownValue(index) * 100.0f)) - 48;
            // Ties and rests, codes 49 to 52, have no pitch and are passed over.
            if (code < -48 || code > 48) continue;
            // A note stops at +48: above it lie the tie and rest codes.
            const int to = std::clamp(code + delta, -48, 48);
            // Unchanged steps are not written. With +12, a step at +45 stops at +48 and is stored
            // as 0.96.
            if (to != code) plugin->applyParameter(index, float(to + 48) / 100.0f);
        }
}

void VelisaEditor::setStepCodes(int code) {
    if (!plugin) return;
    for (int lane = sel.firstLane; lane <= sel.lastLane; ++lane)
        for (int step = sel.firstStep; step <= sel.lastStep; ++step) {
            const int index = stepIndex(lane, step);
            // Has to be read before the new code overwrites it. A rest is code 52, stored as 100 /
            // 100.
            const bool wasRest = std::lround(plugin->shownValue(index) * 100.0f) == 100;
            plugin->applyParameter(index, float(code + 48) / 100.0f);
            // A rest sets the step's second parameter to 0, and a note replacing a rest sets it
            // back to 1. A note over a note, or codes 49 to 51, leave it alone.
            if (code == 52)
                plugin->applyParameter(index + 1, 0.0f);
            else if (code <= 48 && wasRest)
                plugin->applyParameter(index + 1, 1.0f);
        }
}

// Returns true when the key was used. Arrows and patternKey come first because they work without a
// cursor; what follows edits the selection and needs one.
bool VelisaEditor::sequencerKey(const vst2::VstKeyCode& key, uint8_t mod) {
    const bool shift = mod & MODIFIER_SHIFT, alt = mod & MODIFIER_ALTERNATE;
    switch (key.virt) {
        case VKEY_LEFT:
        case VKEY_RIGHT:
            moveCursorStep(key.virt == VKEY_LEFT ? -1 : 1, shift);
            return true;
        case VKEY_UP:
        case VKEY_DOWN:
            moveCursorLane(key.virt == VKEY_UP ? -1 : 1, shift);
            return true;
        default:
            break;
    }
    if (patternKey(key, mod)) return true;
    if (curLane < 0 || (mod & MODIFIER_CONTROL)) return false;
    if (key.virt == VKEY_PAGEUP || key.virt == VKEY_PAGEDOWN) {
        // Moves by one, or by 12 with Alt.
        transposeSteps((key.virt == VKEY_PAGEUP ? 1 : -1) * (alt ? 12 : 1));
        return true;
    }
    if (key.virt == VKEY_DELETE) {
        setStepCodes(52);
        return true;
    }
    if (key.virt != 0) return false;
    const char c = char(key.character);
    if (c >= '0' && c <= '9') {
        // Digits enter offsets 0 to 9, and Alt makes them negative: Alt and 7 gives -7.
        setStepCodes(alt ? -(c - '0') : c - '0');
        return true;
    }
    // Zero can stand for no match here because offset 0 is entered with the digit key above.
    const int code = c == '=' ? 49 : c == '\\' ? 50 : c == '-' ? 51 : c == '`' || c == 'o' ? 52 : 0;
    if (!code) return false;
    setStepCodes(code);
    return true;
}

// Loads the patch when the navigation key is released, so holding an arrow runs through the list
// without a load at every row. The key counts as used even when loadOnSelect is off.
bool VelisaEditor::onKeyUp(vst2::VstKeyCode& key) {
    if (!VelisaShared::config().keyboardControl || shown != kBrowser || key.modifier != 0) return false;
    const uint8_t v = key.virt;
    if (v != VKEY_LEFT && v != VKEY_RIGHT && v != VKEY_UP && v != VKEY_DOWN && v != VKEY_PAGEUP &&
        v != VKEY_PAGEDOWN)
        return false;
    if (VelisaShared::config().loadOnSelect) loadSelectedPatch();
    return true;
}

// Shortcuts that work on every page are tested first and the Sequencer's and Browser's own keys
// last, so those pages see just what is left over.
bool VelisaEditor::onKeyDown(vst2::VstKeyCode& key) {
    if (!VelisaShared::config().keyboardControl) return false;
    if (key.virt >= VKEY_NUMPAD0 && key.virt <= VKEY_NUMPAD9) return false;
    const char c = char(key.character);
    const uint8_t mod = key.modifier & (MODIFIER_SHIFT | MODIFIER_ALTERNATE | MODIFIER_CONTROL);
    // Mostly called before the action, so the key's log line precedes whatever the action logs. It
    // returns true so that it can also end the function.
    auto taken = [&] {
        podoLog(1, true, "onKeyDown: %d %d(%c)", key.virt, key.character, c);
        return true;
    };
    if (!opened) return false;
    if (mod == 0) {
        if (key.virt == VKEY_ESCAPE || (key.virt == 0 && c == 'z')) {
            taken();
            panic();
            return true;
        }
        if (key.virt == VKEY_HOME || key.virt == VKEY_END) {
            taken();
            const bool load = VelisaShared::config().stepLoads;
            stepPatch(key.virt == VKEY_HOME ? -1 : 1, load);
            return true;
        }
        if (key.virt == VKEY_F1) {
            taken();
            std::string manual = plugin ? plugin->appPath() : "";
            // The file name is appended directly, so appPath has to end with a separator.
            openUrl((manual + "Velisa.pdf").c_str());
            return true;
        }
        if (key.virt == 0) {
            int page = -1;
            switch (c) {
                case 'm':
                    page = 0;
                    break;
                case 'p':
                    page = 1;
                    break;
                case 's':
                    page = 2;
                    break;
                case 'e':
                    page = 3;
                    break;
                case 'u':
                    page = 4;
                    break;
                case 'a':
                    taken();
                    setGlobal(5, 1.0f - global(5));
                    return true;
                case 'v':
                    taken();
                    showSaveMenu();
                    return true;
                case 't':
                    taken();
                    // Anything from 0.5 up counts as on, and the result is exactly 0 or 1.
                    setGlobal(4, global(4) >= 0.5f ? 0.0f : 1.0f);
                    return true;
                case 'q':
                    taken();
                    if (plugin)
                        plugin->applyParameter(partTag(part, kSeqOn),
                                               partValue(kSeqOn) >= 0.5f ? 0.0f : 1.0f);
                    return true;
                case 'i': {
                    taken();
                    VelisaConfig& cfg = VelisaShared::config();
                    cfg.showCaptions = cfg.showCaptions ? 0 : 1;
                    saveConfig();
                    refreshAll(true);
                    if (shown == kSetup) showSetup();
                    return true;
                }
                case '0':
                case '9':
                    // Outside the Mixer the digit falls through with page still -1, so on the
                    // Sequencer page it reaches sequencerKey as a note offset.
                    if (shown != kMixer || !plugin) break;
                    taken();
                    for (int p = 0; p < 16; ++p) {
                        // Parts that are switched off keep their volume.
                        if (plugin->shownValue(partTag(p, kChanOn)) < 0.5f) continue;
                        // The factors are reciprocal, so one step down and one up cancel out: 0.8
                        // goes to 0.796 and back. A volume of 0 stays 0, and a part that reaches 1
                        // stops there while the others still rise.
                        float v =
                            plugin->shownValue(partTag(p, kChanVolume)) * (c == '0' ? 1.0050251f : 0.995f);
                        plugin->applyParameter(partTag(p, kChanVolume), v < 0 ? 0 : v > 1 ? 1 : v);
                    }
                    return true;
                default:
                    break;
            }
            if (page >= 0) {
                taken();
                // The page is stored as a quarter step, so page 3 is 0.75.
                setGlobal(6, 0.25f * float(page));
                showPage(page);
                return true;
            }
        }
    }
    // Both cases are accepted because Shift is part of the combination.
    if (mod == (MODIFIER_CONTROL | MODIFIER_SHIFT | MODIFIER_ALTERNATE) && key.virt == 0 &&
        (c == 'v' || c == 'V')) {
        taken();
        overwriteAll();
        return true;
    }
    if (mod == (MODIFIER_CONTROL | MODIFIER_SHIFT | MODIFIER_ALTERNATE) && key.virt == VKEY_TAB) {
        taken();
        // The menu is given the selected category and patch, so selectPatch runs first when there
        // is none.
        if (selCategory < 0) selectPatch(-1, false, true);
        showMoveMenu(selCategory, selPatch);
        return true;
    }
    if (mod == (MODIFIER_CONTROL | MODIFIER_SHIFT | MODIFIER_ALTERNATE) &&
        (key.virt == VKEY_INSERT || key.virt == VKEY_DELETE || (key.virt == 0 && (c == 'o' || c == 'O')))) {
        taken();
        if (selCategory < 0) selectPatch(-1, false, true);
        if (key.virt == VKEY_INSERT)
            copyPatchToLast();
        else if (key.virt == VKEY_DELETE)
            deleteSelectedPatch();
        else
            sortSelectedCategory();
        return true;
    }
    if (mod == MODIFIER_CONTROL && shown == kBrowser && key.virt == 0 && c == 'i') {
        taken();
        setInitialPreset();
        return true;
    }
    // Tested before the page handlers, so with Control the arrows change the part and do not move
    // the step cursor. Parts stop at 0 and 15.
    if (mod == MODIFIER_CONTROL && (key.virt == VKEY_UP || key.virt == VKEY_DOWN)) {
        taken();
        const int p = part + (key.virt == VKEY_UP ? -1 : 1);
        setCurrentPart(p < 0 ? 0 : p > 15 ? 15 : p);
        return true;
    }
    if (shown == kSequencer && sequencerKey(key, mod)) return taken();
    if (shown == kBrowser && browserKey(key, mod)) return taken();
    return false;
}
