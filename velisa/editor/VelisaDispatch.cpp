// Control changes and their dispatch by tag class, the value and tuning
// menus and the message boxes.
#include "velisa/editor/VelisaEditor.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "podo/Dialogs.h"
#include "podo/gui/Menu.h"
#include "velisa/editor/VelisaEditorLocal.h"
#include "velisa/editor/VelisaSliders.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/VelisaTables.h"

using namespace VSTGUI;

namespace {

constexpr const char* kTitle = "Quorvin Velisa";

}  // namespace

// ---- commands ----

void VelisaEditor::panic() {
    if (!plugin) return;
    plugin->releaseAllControllers();
    resumed();
}

// Splits a tag into the kind that picks the branch in dispatch, the base (the tag as it would be
// for part 0), and the effective index that is really written. Parameter tags 17 and up repeat
// every kPartStride, so 17 + 2 * kPartStride + 3 folds to base 20 of part 2.
VelisaEditor::TagClass VelisaEditor::classifyTag(int32_t tag) const {
    TagClass k;
    k.effective = tag;
    k.base = tag;
    k.part = part;
    if (tag >= 0 && tag < kCmdPanic) {
        const VelisaParamClass c = Velisa::classifyParameter(tag);
        const int32_t local = tag < 17 ? tag : 17 + (tag - 17) % kPartStride;
        k.kind = c.group;
        k.base = local;
        if (tag < 17) {
            k.kind = 1;
            return k;
        }
        const int cur = kPartStride * part;
        if (local <= 36) {
            k.kind = 2;
            // From 27 up the controls carry the tags of part 0 and the current part is added here;
            // a tag that already held a part offset would be shifted twice. Tags 17 to 26 name
            // their part themselves, so their effective index stays the tag.
            if (local >= 27)
                k.effective = tag + cur;
            else
                k.part = (tag - 17) / kPartStride;
        } else if (local <= 47) {
            k.kind = 3;
            k.effective = tag + cur;
        } else if (local <= 697) {
            k.kind = 4;
            k.effective = tag + cur;
            // Five lanes of 130 parameters fill 48 to 697. Local 180 is 132 past the start, so
            // lane 1 and offset 2.
            k.lane = (local - 48) / 130;
            const int offset = (local - 48) % 130;
            if (offset < 128) {
                const int section = plugin ? int(std::lround(partValue(kSeqPart) * 3.0f)) : 0;
                // A step owns two parameters, so a section of 16 steps moves the index by 32.
                // Offset 5 in section 2 is step 2 + 32 = 34, and the index moves by 64 to offset
                // 69, whose half is again 34. The controls must use offsets below 32, or section 3
                // would run past 127 into the lane's own settings.
                k.step = offset / 2 + 16 * section;
                k.effective += 32 * section;
            }
        } else {
            k.kind = 6;
            k.effective = tag + cur;
            // In drum mode 698 to 1802 holds 65 keys of 17 parameters each; the controls carry the
            // tags of key 0 and the selected key is added. From 1803 up the parameters belong to
            // the whole part, so no key is added.
            if (partValue(kChanMode) >= 0.5f && local <= 1802) {
                k.key = drumKey;
                k.effective += 17 * drumKey;
            }
        }
        return k;
    }
    if (tag >= kCmdPanic && tag <= 28644) {
        k.kind = 11;
    } else if (tag >= kCmdCategoryRow && tag < kCmdPartName) {
        k.kind = 12;
        // The base is the first tag of the row, so the tag minus the base gives the row index in
        // dispatch.
        k.base = tag < kCmdPatchRow ? kCmdCategoryRow : kCmdPatchRow;
    } else if (tag >= kCmdPartName && tag < kCmdLoadPattern) {
        k.kind = 13;
        k.base = tag < kCmdActivity ? kCmdPartName : kCmdActivity;
        // One modulo serves both rows of sixteen, which holds only while the second starts a
        // multiple of 16 above the first.
        k.part = (tag - kCmdPartName) % 16;
    } else if (tag >= kCmdLoadPattern && tag <= 28852) {
        k.kind = 15;
    } else if (tag >= kCmdWavePrevious && tag <= 28860) {
        k.kind = 16;
    } else if (tag >= kCmdDrumWavePrevious && tag <= 28868) {
        k.kind = 17;
    } else {
        // Kind 0 leaves the tag to the chain of comparisons at the end of dispatch.
        k.kind = 0;
    }
    return k;
}

// Writes one parameter: an index outside the parameter tags is dropped and the value is held to
// 0..1, so callers may pass a result slightly out of range.
void VelisaEditor::setParam(int index, float v) {
    if (plugin && index >= 0 && index < kCmdPanic)
        plugin->setParameterFromMidi(index, v < 0 ? 0 : v > 1 ? 1 : v);
}

void VelisaEditor::showInfo(const char* text, const char* detail) {
    // On the audio thread neither the frame nor the window is touched, and the box gets no owner.
    const bool ui = !podoOnAudioThread();
    if (ui && frame) frame->setDirty();
    showMessage(ui ? window.get() : nullptr, kTitle, text, detail, kPodoMbOk | kPodoMbIconInformation);
}

void VelisaEditor::showErrorBox(const char* text, const char* detail) {
    const bool ui = !podoOnAudioThread();
    if (ui && frame) frame->setDirty();
    showMessage(ui ? window.get() : nullptr, kTitle, text, detail, kPodoMbOk | kPodoMbIconError);
}

// True only for OK; closing or cancelling counts as a refusal. Unlike the two boxes above it
// always uses the window, so it must be called on the interface thread.
bool VelisaEditor::confirm(const char* text) {
    refreshAll(true);
    if (frame) frame->setDirty();
    return showMessage(window.get(), kTitle, "Are you sure?", text, kPodoMbOkCancel | kPodoMbIconWarning) ==
           kPodoIdOk;
}

namespace {
// A number in the C locale's form, whatever the host set.
bool readNumber(const char* text, double& out) {
    while (*text == ' ') ++text;
    // A blank text leaves text equal to end, and from_chars then reports an error, so an empty
    // field is refused.
    const char* end = text + std::strlen(text);
    while (end > text && end[-1] == ' ') --end;
    // from_chars does not accept a leading plus sign.
    if (*text == '+') ++text;
    const auto r = std::from_chars(text, end, out);
    // Everything up to end must be consumed, so "12,5" is refused at the comma; isfinite turns
    // away "inf" and "nan", which from_chars accepts.
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}
// A control that is not a text field gives an empty text, which readNumber refuses.
std::string fieldText(CControl* c) {
    char text[256] = {};
    if (auto* f = dynamic_cast<CTextEdit*>(c)) f->getText(text);
    return text;
}
}  // namespace

// Sorts a change into three cases: a negative value is a right click, 2 from a hot spot asks for
// typed entry, and the rest goes to dispatch. The class is worked out once at the start, so the
// host is told about the parameter addressed then, even if dispatch changes the part, key or
// section.
void VelisaEditor::valueChanged(CDrawContext*, CControl* control) {
    const int32_t tag = control->getTag();
    float v = control->getValue();
    const TagClass k = classifyTag(tag);
    // Undoes the right-click report: 0.25 arrives as -1.25 and 0 as -1. This relies on no control
    // having a negative value of its own.
    if (v < 0) {
        // A right click: the value stays; the assignment and patch menus open here.
        v = -1.0f - v;
        control->setValue(v);
        const int32_t assigned = k.effective >= 0 ? k.effective : tag;
        if (assigned >= 0 && assigned <= 28643 && frame) {
            CPoint at;
            CDrawContext(frame, nullptr).getMouseLocation(at);
            showMidiAssignMenu(assigned, int(at.h), int(at.v));
        }
        if (k.kind == 12 && k.base == kCmdPatchRow) {
            selectPatch(tag - kCmdPatchRow, false, false);
            showColorMenu(tag - kCmdPatchRow);
            redrawPending = true;
        } else if (k.kind == 13 && k.base == kCmdPartName) {
            showPatchMenu(k.part);
        }
    } else if (v == 2.0f && dynamic_cast<vgcHotSpot*>(control)) {
        // Bases 31 to 36 do not open the typed entry. A hot spot's 2 never reaches dispatch on any
        // page, so it cannot be stored as a value.
        const bool insertKnob = k.kind == 2 && k.base >= 31 && k.base <= 36;
        if ((shown == kMixer || shown == kEditMelody || shown == kEditDrum) && !insertKnob && plugin) {
            showParameter(k.effective, plugin->shownValue(k.effective));
            showStatus(k.effective);
            refreshAll(true);
            if (statusValue) {
                // Typing goes on in the status field; its text comes back through dispatch as
                // kCmdStatusValue and is parsed for lastTouched.
                statusValue->setMouseEnabled(true);
                statusValue->takeFocus();
            }
        }
    } else {
        dispatch(k, control, v);
    }
    // The host hears of a control that moved a parameter in an automation slot.
    if (plugin && plugin->hostParameterCallback() && k.effective >= 0 && k.effective < kCmdPanic) {
        const int slot = VelisaShared::reverseSlot(k.effective);
        // Slots count from 1 here while the host counts from 0; zero or less means the parameter
        // has no slot.
        if (slot > 0) {
            using Callback = void (*)(intptr_t, int32_t, float);
            // The cast fixes the signature, so whatever is stored as the callback must be a
            // function of exactly this type.
            reinterpret_cast<Callback>(plugin->hostParameterCallback())(plugin->hostContext(), slot - 1,
                                                                        control->getValue());
        }
    }
    // The control is used again after dispatch, so no branch there may destroy it, not even one
    // that switches the page.
    control->setDirty();
}

void VelisaEditor::dispatch(const TagClass& k, CControl* control, float v) {
    const int32_t tag = control->getTag();
    if (auto* menu = dynamic_cast<COptionMenu*>(control)) {
        // A list reports its entry; the parameter holds it as a fraction.
        const int n = menu->getNbEntries();
        // Entry 2 of 5 gives 0.5; a list with one entry or none gives 0, which also avoids
        // dividing by zero.
        v = n > 1 ? float(menu->getCurrent()) / float(n - 1) : 0.0f;
    }
    // Exactly 1 stands for a button going down and also for a finished text entry, so the text
    // branches read their field only then.
    const bool pressed = v == 1.0f;
    switch (k.kind) {
        case 1:
            if (tag == 1) {
                if (!pressed) return;
                double f = 0;
                // An unreadable or non-positive entry writes nothing; showing the stored value
                // replaces what was typed.
                if (!readNumber(fieldText(control).c_str(), f) || f <= 0) {
                    showParameter(1, global(1));
                    return;
                }
                f = f < 415.3 ? 415.3 : f > 466.2 ? 466.2 : f;
                // The range is one semitone each way around 440 Hz: 440 gives 0.5, and a semitone,
                // a twelfth of an octave, moves it by 0.5. The limits 415.3 and 466.2 land just
                // outside 0..1, hence the second clamp.
                const double u = 0.5 + 6.0 * std::log2(f / 440.0);
                setGlobal(1, float(u < 0 ? 0 : u > 1 ? 1 : u));
                showParameter(1, global(1));
            } else if (tag == 2) {
                showValueMenu(MenuKind::Semitones, control, 2);
            } else if (tag == 3) {
                showValueMenu(MenuKind::VoiceLimit, control, 3);
            } else {
                setParam(tag, v);
            }
            return;
        case 2:
            if (k.base == kChanMode) {
                setParam(partTag(k.part, kSeqOn), v >= 0.5f ? 1.0f : 0.0f);
            } else if (k.base == 29 || k.base == 30) {
                // The choice runs from 0 to 33 and is stored as n / 33. Choice 0 means none, so
                // the on flag two parameters below (27 or 28) is switched off with it and on for
                // the others.
                const int n = dynamic_cast<COptionMenu*>(control)
                                  ? static_cast<COptionMenu*>(control)->getCurrent()
                                  : int(std::lround(v * 33));
                setParam(partTag(part, k.base - 2), n != 0 ? 1.0f : 0.0f);
                setParam(k.effective, float(n) / 33.0f);
                redrawPending = true;
            } else if (k.base == kChanVoiceLimit) {
                showValueMenu(MenuKind::PartVoices, control, k.effective);
            } else if (k.base == kChanTranspose) {
                showValueMenu(MenuKind::Semitones, control, k.effective);
            } else {
                setParam(k.effective, v);
            }
            return;
        case 3:
            if (k.base == 46)
                showRootPitchMenu(control, k.effective);
            else
                setParam(k.effective, v);
            return;
        case 4: {
            const int offset = (k.base - 48) % 130;
            // Within a lane, even offsets below 128 are step notes and the odd one after each is
            // its volume; 128 and 129 belong to the lane as a whole.
            if (offset < 128 && offset % 2 == 1) {
                // A rest's volume brings its note back to the offset 0.
                const int note = k.effective - 1;
                // A note is kept in hundredths with 48 added: 1.00 gives 52, the mark of a rest,
                // and 0.48 gives offset 0.
                if (plugin && std::lround(plugin->shownValue(note) * 100.0f) - 48 == 52)
                    setParam(note, 0.48f);
                setParam(k.effective, v);
            } else if (offset < 128) {
                stepNoteChosen(control, k.effective);
            } else if (offset == 129) {
                showLaneBaseMenu(control, k.effective);
            } else {
                setParam(k.effective, v);
            }
            return;
        }
        case 6: {
            const bool drum = partValue(kChanMode) >= 0.5f;
            const int32_t b = k.base;
            // The same base means different things by mode: 698 is the wave of a drum key but a
            // note in a melodic part. The tests below skip the mode where this line has already
            // settled it; 700 gets through only for drums, 712 to 715 only for melodic parts.
            const bool menu = drum ? (b == 698 || b == 700 || b == 1803 || b == 1804)
                                   : (b == 698 || b == 699 || (b >= 712 && b <= 715));
            if (!menu) {
                setParam(k.effective, v);
            } else if (b == 700 || b == 714 || b == 715) {
                showValueMenu(MenuKind::Semitones, control, k.effective);
            } else if (b == 712 || b == 713) {
                showWaveMenu(b - 712, control);
            } else if (b == 698 && drum) {
                // The first argument is the drum key here, while the melodic branch above passes 0
                // or 1.
                showWaveMenu(drumKey, control);
            } else {
                showValueMenu(MenuKind::Notes, control, k.effective);
            }
            return;
        }
        case 11:
            if (tag == kCmdPanic || tag == 28644) showParameter(tag, v);
            // Acts on the press only, so the button's return to 0 does not step a second time.
            if (pressed && (tag == kCmdPrevious || tag == kCmdNext))
                stepPatch(tag == kCmdPrevious ? -1 : 1, true);
            return;
        case 12:
            if (k.base == kCmdCategoryRow) {
                // The patch selected before the category change is kept and selected again
                // afterwards.
                const int old = selPatch;
                selectCategory(tag - kCmdCategoryRow);
                selectPatch(old, false, false);
            } else {
                selectPatch(tag - kCmdPatchRow, pressed, false);
            }
            return;
        case 13:
            if (k.base == kCmdPartName) {
                // The name field reports twice over: a value other than 1 selects the part, and 1
                // stores the typed name.
                if (!pressed)
                    setCurrentPart(k.part);
                else if (plugin)
                    plugin->setPartName(k.part, fieldText(control).c_str());
            } else if (plugin) {
                plugin->killPartVoices(k.part);
            }
            return;
        case 15:
            // Sections 0 to 3 are stored as thirds, which classifyTag multiplies by 3 again to
            // find the steps that the controls address.
            if (pressed && tag >= kCmdSection && tag < kCmdSection + 4)
                setGlobalDirect(partTag(part, kSeqPart), float(tag - kCmdSection) / 3.0f);
            else if (pressed)
                fileMenuAt(tag);
            return;
        case 16:
            // Four tags in a row: back for 0 and 1, then forward for 0 and 1. The third, at
            // distance 2, gives index 0 and step 1. The semitone tags below follow the same order.
            if (pressed && tag < kCmdSemitoneDown)
                stepWave((tag - kCmdWavePrevious) % 2, tag - kCmdWavePrevious < 2 ? -1 : 1);
            if (pressed && tag >= kCmdSemitoneDown) {
                const int osc = (tag - kCmdSemitoneDown) % 2, step = tag - kCmdSemitoneDown < 2 ? -1 : 1;
                stepSemitone(partTag(part, 714 + osc), step);
            }
            return;
        case 17: {
            // First of the selected key's 17 parameters. Those at 13 and 14 each have three states
            // shared by two buttons: 0.5 for the first, 1 for the second and 0 when the button
            // goes off, so turning one on replaces the other.
            const int32_t base = partTag(part, 698 + 17 * drumKey);
            if (pressed && (tag == kCmdDrumWavePrevious || tag == kCmdDrumWavePrevious + 1))
                stepWave(drumKey, tag == kCmdDrumWavePrevious ? -1 : 1);
            else if (pressed && (tag == kCmdDrumSemitoneDown || tag == kCmdDrumSemitoneDown + 1))
                stepSemitone(base + 2, tag == kCmdDrumSemitoneDown ? -1 : 1);
            else if (tag == kCmdMuteGroup || tag == kCmdMuteGroup + 1)
                setParam(base + 13, v >= 0.5f ? (tag == kCmdMuteGroup ? 0.5f : 1.0f) : 0.0f);
            else if (tag == kCmdToInsert || tag == kCmdToInsert + 1)
                setParam(base + 14, v >= 0.5f ? (tag == kCmdToInsert ? 0.5f : 1.0f) : 0.0f);
            return;
        }
        default:
            break;
    }
    if (k.kind != 0) return;
    if (tag >= kCmdPage && tag < kCmdPage + 5) {
        // Applied directly: the host's automation does not record a page switch.
        const int page = tag - kCmdPage;
        setGlobalDirect(6, 0.25f * float(page));
        showPage(page);
        return;
    }
    if (!plugin) return;
    if (tag >= kCmdDrumKey && tag < kCmdDrumKey + 65) {
        const int key = tag - kCmdDrumKey;
        // The pad stays lit as the selected key; v was passed in beforehand and still holds the
        // strike.
        control->setValue(1);
        showDrumKey(key);
        // With Shift held the key is selected without sounding.
        if (frame && (frame->getCurrentButtons() & kShift)) return;
        const int transpose = int(std::lround(partValue(kChanTranspose) * 96.0f)) - 48;
        // The part's transpose is taken off the note: key 12 at +5 sends 31.
        const int note = 24 + key - transpose;
        // The strike maps to velocities from 15 to 127, so the softest hit can still be heard as a
        // note.
        if (v > 0)
            plugin->noteOn(part, part, note, 15 + int(std::lround(v * 112.0f)), false, false);
        else
            plugin->noteOff(part, part, note, false);
    } else if (tag == kCmdPitchBend) {
        const int bend = int(std::lround(v * 16383.0f));
        wheels[part][0] = v;
        // MIDI sends the 14-bit bend as two 7-bit halves, low half first. The middle, 0.5, rounds
        // to 8192 and goes out as 0 and 64, the standard centre.
        plugin->handleMidiMessage(part, 0xE0, bend & 0x7F, bend >> 7);
    } else if (tag == kCmdModWheel) {
        wheels[part][1] = v;
        plugin->handleMidiMessage(part, 0xB0, 1, int(std::lround(v * 127.0f)));
    } else if (tag >= kCmdKey && tag < kCmdKey + 88) {
        const int key = tag - kCmdKey;
        // One screen key sounds at a time: the previous one is ended before another starts. Key 0
        // is MIDI note 21, so the 88 keys reach 108.
        if (heldKey >= 0) plugin->noteOff(part, part, heldKey + 21, false);
        heldKey = -1;
        if (v > 0) {
            auto* button = static_cast<vgcKeyButton*>(control);
            const bool lower = button->getViewSize().top >= 123;
            const bool white = lower || keyHasLowerPart(key);
            heldKey = key;
            // A white key made of two buttons shares one velocity range: the upper covers 0 to
            // 0.66 and the lower goes on from there to 1. Halfway down the lower button gives
            // about 0.83; black keys use v as it is.
            playKey(key, !white ? v : lower ? 0.3382353f * v + 0.6617647f : 0.6617647f * v);
        }
    } else if (tag == kCmdSave) {
        if (pressed) showSaveMenu();
    } else if (tag == kCmdMeters) {
        plugin->requestClipReset();
        for (CControl* c : clipLights)
            if (c) c->setValue(0);
    } else if (tag == kCmdProgramName) {
        if (pressed) plugin->setProgramName(fieldText(control).c_str(), -1, -1);
    } else if (tag == kCmdTempo) {
        if (!pressed) return;
        double t = 0;
        if (readNumber(fieldText(control).c_str(), t) && t > 0) plugin->setProgramTempo(t);
        // The display's tempo is shown rather than the typed one, so a refused entry is replaced;
        // 120 stands in when that tempo is not finite and positive.
        const float shownTempo = plugin->display().fields().tempo;
        showTempo(std::isfinite(shownTempo) && shownTempo > 0.0f ? shownTempo : 120.0);
    } else if (tag == kCmdFollowTempo) {
        plugin->setFollowHostTempo(v >= 0.5f);
        showTempoFollow(v >= 0.5f);
    } else if (tag == kCmdVoices) {
        peakVoices = 0;
        auto voices = absolute.equal_range(kCmdVoices);
        int i = 0;
        // Two labels share this tag: the first shows the current count and the second the peak,
        // now reset to 0. They are told apart by the order in which they were registered.
        for (auto it = voices.first; it != voices.second; ++it, ++i)
            static_cast<vgcLabel*>(it->second)->setNumber(i == 1 ? 0 : plugin->countVoices(true));
    } else if (tag == kCmdGmDefault) {
        if (pressed && confirm("Reset all channels to GM default setting?")) plugin->loadGMDefault();
    } else if (tag == kCmdStatusValue) {
        if (pressed && lastTouched >= 0 && lastTouched < kCmdPanic)
            plugin->parseParameterText(lastTouched, fieldText(control).c_str());
    } else if (tag == kCmdDefaultConfig) {
        if (confirm("Load Default Configurations")) loadDefaultConfiguration();
    } else if (tag >= kCmdVelocityCurve && tag < kCmdVelocityCurve + 7) {
        VelisaShared::config().velocityCurve = tag - kCmdVelocityCurve;
        showSetup();
    } else if ((tag >= kCmdSwitches + 1 && tag <= kCmdKeyboardControl) ||
               (tag >= kCmdMidiReception && tag < kCmdMidiReception + 8)) {
        VelisaConfig& c = VelisaShared::config();
        // The order must match the tags: entries 0 to 5 follow kCmdSwitches + 1 onwards and 6 to
        // 13 follow kCmdMidiReception. The tag kCmdMidiReception + 3 thus gives index 9,
        // receiveSustain. A new switch needs its place in both.
        uint8_t* fields[] = {
            &c.drumFollowTune,    &c.keepTempo,          &c.mixSubIntoMain,       &c.stepLoads,
            &c.loadOnSelect,      &c.keyboardControl,    &c.receiveProgramChange, &c.switchB,
            &c.receiveExpression, &c.receiveSustain,     &c.receiveSostenuto,     &c.receiveNrpn,
            &c.receiveRpn,        &c.receiveModeMessages};
        const int i = tag <= kCmdKeyboardControl ? tag - kCmdSwitches - 1 : 6 + tag - kCmdMidiReception;
        *fields[i] = v >= 0.5f ? 1 : 0;
        showSetup();
    } else if (tag == kCmdChoices || tag == kCmdChoices + 1) {
        VelisaShared::config().choiceA = tag - kCmdChoices;
        showSetup();
    } else if (tag == kCmdChoices + 2 || tag == kCmdChoices + 3) {
        VelisaShared::config().showCaptions = tag - kCmdChoices - 2;
        showSetup();
        refreshAll(true);
    } else if (tag >= kCmdResetAssign && tag < kCmdResetAssign + 3) {
        if (!pressed) return;
        if (tag == kCmdResetAssign)
            factoryResetMidiAssign();
        else if (tag == kCmdResetAssign + 1)
            clearMidiAssign();
        else
            reportMidiAssign();
        showSetup();
    } else if (tag == kCmdScale) {
        showTuningMenu(control);
    } else if (tag >= kCmdUserScale && tag < kCmdUserScale + 12) {
        if (!pressed) return;
        double cents = 0;
        // Only whole cents from -99 to 99 are taken; for other entries showSetup runs without a
        // change.
        if (readNumber(fieldText(control).c_str(), cents) && cents == std::floor(cents) && cents >= -99 &&
            cents <= 99) {
            const int note = tag - kCmdUserScale;
            // Each note is independent of the others, so a relaxed store is enough.
            VelisaTables::currentTuning[note].store(int32_t(cents), std::memory_order_relaxed);
            VelisaConfig& c = VelisaShared::config();
            // Scales 8 to 15 are the user's and keep the edit in the configuration. With a
            // built-in scale active only the current tuning changes, and choosing a scale again
            // replaces it.
            if (c.tuningScale > 7 && c.tuningScale < 16)
                c.userScales[c.tuningScale - 8][note] = int32_t(cents);
        }
        showSetup();
    }
}

// Opens the menu at the control's lower left corner, or at the origin without a control. Without a
// window it returns 0, which the callers take as no choice.
int32_t VelisaEditor::trackMenu(podoPlainMenu& menu, CControl* at) {
    if (!frame || !frame->getWindow()) return 0;
    const CRect r = at ? at->frameRect() : CRect();
    refreshAll(true);
    return menu.track(int32_t(r.left), int32_t(r.bottom));
}

// Item ids are the value's whole number plus an offset, so that 0 stays free for "no choice". Each
// kind must keep its ids, offset and scale in step, because the last line turns the id back with
// (id - offset) / scale. The index is the full parameter number, part included.
void VelisaEditor::showValueMenu(MenuKind kind, CControl* at, int index) {
    if (!plugin || !frame) return;
    podoPlainMenu menu(frame->getWindow());
    const float v = plugin->shownValue(index);
    char text[32];
    int32_t checked = 0;
    float scale = 1.0f;
    int32_t offset = 0;
    switch (kind) {
        case MenuKind::VoiceLimit:
            for (int n : {16, 32, 48, 64, 96, 128, 160, 256, 512, 768, 1024}) {
                std::snprintf(text, sizeof text, "%d", n);
                // The parameter holds n - 1 of 1023: 16 voices have id 17, and 17 - 2 gives 15 /
                // 1023.
                menu.append(0, n + 1, text);
            }
            checked = int32_t(std::lround(v * 1023.0f)) + 2;
            scale = 1023.0f;
            offset = 2;
            break;
        case MenuKind::PartVoices:
            // The part whose row was clicked, which need not be the current one.
            if (plugin->shownValue(partTag((index - 17) / kPartStride, kChanMode)) >= 0.5f) {
                // Drum parts get a plain "1" in place of the two mono modes. It shares id 2 with
                // "Mono Retrigger", so both store 1 / 64; "Mono Legato" stores 0.
                menu.append(0, 2, "1");
            } else {
                menu.append(0, 1, "Mono Legato");
                menu.append(0, 2, "Mono Retrigger");
                menu.appendSeparator();
            }
            for (int n : {2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64}) {
                std::snprintf(text, sizeof text, "%d", n);
                menu.append(0, n + 1, text);
            }
            checked = int32_t(std::lround(v * 64.0f)) + 1;
            scale = 64.0f;
            offset = 1;
            break;
        case MenuKind::Semitones:
            // Four columns from -37 down, "0" alone, then four columns up to 48.
            for (int column = 0; column < 4; ++column)
                for (int i = 0; i < 12; ++i) {
                    // The first column runs from -37 to -48 and the fourth from -1 to -12. An
                    // entry of -12 has id 37 and stores 36 / 96 = 0.375.
                    const int s = -37 + 12 * column - i;
                    std::snprintf(text, sizeof text, "%+d", s);
                    menu.append(i == 0 && column > 0 ? uint32_t(kPodoMfMenuBarBreak) : 0u, s + 49, text);
                }
            menu.append(kPodoMfMenuBarBreak, 49, "0");
            for (int s = 1; s <= 48; ++s) {
                std::snprintf(text, sizeof text, "%+d", s);
                menu.append(s % 12 == 1 ? uint32_t(kPodoMfMenuBarBreak) : 0u, s + 49, text);
            }
            checked = int32_t(std::lround(v * 96.0f)) + 1;
            scale = 96.0f;
            offset = 1;
            break;
        case MenuKind::Notes:
            // One column per octave, B at the top; 128 to 131 hold blank places.
            for (int octave = 0; octave < 11; ++octave)
                for (int i = 0; i < 12; ++i) {
                    const int note = 12 * octave + 11 - i;
                    const uint32_t flags = i == 0 && octave > 0 ? uint32_t(kPodoMfMenuBarBreak) : 0u;
                    if (note > 127) {
                        // The blanks keep the last column's notes level with the same notes in the
                        // other columns. The first blank also carries the column break, so it
                        // cannot be left out.
                        menu.append(flags | kPodoMfDisabled, 0, " ");
                        continue;
                    }
                    noteName(note, text, sizeof text);
                    menu.append(flags, note + 1, text);
                }
            checked = int32_t(std::lround(v * 127.0f)) + 1;
            scale = 127.0f;
            offset = 1;
            break;
    }
    menu.check(checked, true);
    const int32_t id = trackMenu(menu, at);
    // A menu closed without a choice changes nothing.
    if (id <= 0) return;
    setParam(index, float(id - offset) / scale);
}

void VelisaEditor::showTuningMenu(CControl* at) {
    if (!frame) return;
    podoPlainMenu menu(frame->getWindow());
    for (int i = 0; i < 8; ++i) menu.append(0, i + 1, VelisaTables::scaleName(i));
    menu.appendSeparator();
    char text[32];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(text, sizeof text, "User Tuning Scale %d", i + 1);
        menu.append(0, i + 9, text);
    }
    menu.check(VelisaShared::config().tuningScale + 1, true);
    const int32_t id = trackMenu(menu, at);
    if (id <= 0) return;
    // Ids 1 to 8 are the built-in scales and 9 to 16 the user's, so id - 1 is the scale number
    // that the cents fields compare with 7 and 16.
    VelisaTables::applyScale(VelisaShared::config(), id - 1);
    showSetup();
}

// Skips the range check and clamp of setParam, so the caller must pass a valid index and a value
// within 0..1.
void VelisaEditor::setGlobalDirect(int index, float v) {
    if (plugin) plugin->applyParameter(index, v);
}

void VelisaEditor::stepSemitone(int index, int step) {
    if (!plugin) return;
    // Starts from the engine's value, not the control's: 0.5 is 0 semitones, and a step up stores
    // 49 / 96. At -48 or 48 a further step writes the same value again.
    int n = int(std::lround(plugin->shownValue(index) * 96.0f)) - 48 + step;
    n = n < -48 ? -48 : n > 48 ? 48 : n;
    setParam(index, float(n + 48) / 96.0f);
}
