// The idle pass: the meters, the tempo light, the notices of the engine,
// the voice count and the lights of the keyboard and drum pads.
#include "velisa/editor/VelisaEditor.h"

#include <cmath>

#include "podo/gui/Presenter.h"
#include "velisa/editor/VelisaEditorLocal.h"
#include "velisa/editor/VelisaSliders.h"
#include "velisa/engine/Velisa.h"

using namespace VSTGUI;

namespace {

// Meter values of a peak and of a part level.
float outputMeterValue(float peak) {
    // Zero and below leave early, since the logarithm has no finite value there.
    if (peak <= 0) return 0;
    // The scale spans 72 dB: a peak of 1.0 is 0 dB and fills the meter, 0.1 is -20 dB and gives
    // 52/72, about 0.72, and -72 dB or less gives 0.
    const float v = (20.0f * std::log10(peak) + 72.0f) / 72.0f;
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
// The same 72 dB span as the output meters, but the level is halved first and the offset is 66: a
// level of 2 gives 66/72, about 0.92, and one near 4 fills the meter.
float partMeterValue(float level) {
    if (level <= 0) return 0;
    const float v = (20.0f * std::log10(level * 0.5f) + 66.0f) / 72.0f;
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
// The tempo light over the beat position in quarter notes.
float tempoLightValue(double beat) {
    // n counts eighth notes. The light is full for the first eighth of every four beats, 0.67 for
    // the first half of the other beats and dark in each second half: beat 4.2 gives n = 8 and
    // 1.0, beat 1.3 gives 2 and 0.67, beat 1.5 gives 3 and 0.
    const long n = long(std::floor(2.0 * beat));
    return n % 8 == 0 ? 1.0f : n % 2 == 0 ? 0.67f : 0.0f;
}

}  // namespace

// ---- idle ----

void VelisaEditor::idle() {
    if (!frame) return;
    double elapsed = 0.0;
    if (plugin) {
        VelisaDisplayFeed& feed = plugin->display();
        const double now = feed.seconds.load(std::memory_order_relaxed);
        // Time comes from the engine's counter, so while that stands still elapsed is 0 and the
        // lights keep their state.
        elapsed = now - lastSeconds;
        lastSeconds = now;
        // The time since the last idle runs down the lights lit before it,
        // not those lit now.
        decayLights(float(elapsed));
        feed.drain([this](int index, float value) { showParameter(index, value); });
        feed.drainWheels([this](int p, int wheel, float value) { showWheel(p, wheel, value); });
        // The status display follows single changes while the Mixer or the EditPanel is shown.
        if (feed.touchedStamp() != seenTouch) {
            // The stamp is noted even when no status is shown, so a change made on another page
            // does not appear late after a page switch.
            seenTouch = feed.touchedStamp();
            if (updatesEnabled && (shown == kMixer || shown == kEditMelody || shown == kEditDrum))
                showStatus(feed.touchedIndex());
        }
        if (feed.generation() != shownGeneration) showNames();
        for (int p = 0; p < 16; ++p) {
            const int step = feed.playStep[p].load(std::memory_order_relaxed);
            if (step != playStep[p]) showPlayStep(p, step);
        }
        drainNotices();
        // Bit p stands for part p. Each round handles the lowest set bit and then clears it:
        // 0b10010 lights part 1, then part 4. The loop ends at 0, for which __builtin_ctz is
        // undefined.
        for (uint32_t lit = feed.takeLitParts(); lit; lit &= lit - 1) {
            const int p = __builtin_ctz(lit);
            partTimer[p] = 0.05f;
            if (activityLights[p]) activityLights[p]->setValue(1);
        }
        updateMeters();
        updateTempoLight();
    }
    updateGlissando();
    // The flag falls before the messages are shown, so an idle entered meanwhile does not show
    // them a second time.
    if (showKept) {
        // What the engine could not show while the window was closed.
        showKept = false;
        podoShowPendingMessages();
    }
    // The flag falls after the refresh, so a redraw requested during refreshAll counts as done by
    // it.
    if (redrawPending) {
        refreshAll(true);
        frame->setDirty();
        redrawPending = false;
    }
    AEffGUIEditor::idle();
}

// Needs a plugin; idle calls it inside its own check. The controls may be null, so each is tested.
void VelisaEditor::updateMeters() {
    VelisaDisplayFeed& feed = plugin->display();
    for (int i = 0; i < 4; ++i)
        if (outputMeters[i])
            outputMeters[i]->setValue(outputMeterValue(feed.output[i].load(std::memory_order_relaxed)));
    // The clip lights are only switched on here; a flag that falls again leaves its light lit.
    if (feed.clipMain.load(std::memory_order_relaxed) && clipLights[0]) clipLights[0]->setValue(1);
    if (feed.clipSub.load(std::memory_order_relaxed) && clipLights[1]) clipLights[1]->setValue(1);
    for (int p = 0; p < 16; ++p)
        if (partMeters[p])
            partMeters[p]->setValue(partMeterValue(feed.partLevel[p].load(std::memory_order_relaxed)));
    if (shown == kEditMelody && partValue(kChanMode) < 0.5f)
        for (int i = 0; i < 2; ++i) {
            // Maps the LFO's -1 to 1 onto the bar's 0 to 1, so -0.5 gives 0.25. The last value is
            // kept to redraw a bar only when it moves.
            float v = (feed.lfo[part][i].load(std::memory_order_relaxed) + 1.0f) * 0.5f;
            v = v < 0 ? 0 : v > 1 ? 1 : v;
            if (lfoBars[i] && v != lfoShown[i]) {
                lfoShown[i] = v;
                lfoBars[i]->setValue(v);
                lfoBars[i]->setDirty();
            }
        }
}

// While the engine is not running the light is put out, except during a gesture, when its value is
// left alone.
void VelisaEditor::updateTempoLight() {
    if (!tempoLight) return;
    VelisaDisplayFeed& feed = plugin->display();
    if (feed.running.load(std::memory_order_relaxed)) {
        tempoLight->setValue(tempoLightValue(feed.beat.load(std::memory_order_relaxed)));
    } else if (!gesture) {
        tempoLight->setValue(0);
    }
}

void VelisaEditor::drainNotices() {
    VelisaNotice n;
    while (plugin->takeNotice(n)) {
        // The mask keeps p within the 16-part arrays, but it also turns -1 into 15, so a case that
        // gives negative parts a meaning must test n.part itself.
        const int p = n.part & 15;
        switch (n.kind) {
            case VelisaNoticeKind::Activity:
                // Part -1 is the engine's arpeggio-or-sequence flag, no
                // part's; the parts that got MIDI come from the feed.
                if (n.part < 0) break;
                partTimer[p] = 0.05f;
                if (activityLights[p]) activityLights[p]->setValue(1);
                break;
            case VelisaNoticeKind::PadOn:
                if (n.value >= 0 && n.value < 65) {
                    // Strokes are counted, so after two ons and one off the pad still shows as
                    // held. The timer adds the short full flash at the start, which decayLights
                    // ends.
                    ++drumHeld[p][n.value];
                    drumTimer[p][n.value] = 0.05f;
                    if (p == part) refreshDrumPads(n.value);
                }
                break;
            case VelisaNoticeKind::PadOff:
                // An off without a matching on leaves the count at 0, so it cannot cancel a later
                // stroke.
                if (n.value >= 0 && n.value < 65 && drumHeld[p][n.value] > 0) --drumHeld[p][n.value];
                if (p == part && n.value >= 0 && n.value < 65) refreshDrumPads(n.value);
                break;
            case VelisaNoticeKind::ClearPart:
                for (int k = 0; k < 65; ++k) {
                    drumHeld[p][k] = 0;
                    drumTimer[p][k] = 0;
                    if (p == part && drumLights[k]) drumLights[k]->setValue(0);
                }
                break;
            case VelisaNoticeKind::VoiceCount:
                showVoiceCount(n.value);
                break;
            case VelisaNoticeKind::KeyOn:
            case VelisaNoticeKind::KeyOff:
                showKey(p, n.value, n.kind == VelisaNoticeKind::KeyOn);
                break;
            case VelisaNoticeKind::ClearKeyboard:
                // The states of all parts are cleared, not just the visible part's, so a later
                // part switch does not bring old keys back.
                for (auto& states : keyStates)
                    for (bool& k : states) k = false;
                refreshKeyboard();
                break;
            default:
                break;
        }
    }
}

// Up to two labels share this tag: the first shows the current count, the second the highest so
// far. The casts need every control under the tag to be a vgcLabel.
void VelisaEditor::showVoiceCount(int n) {
    auto voices = absolute.equal_range(kCmdVoices);
    if (voices.first == voices.second) return;
    static_cast<vgcLabel*>(voices.first->second)->setNumber(n);
    if (n > peakVoices) {
        peakVoices = n;
        auto peak = std::next(voices.first);
        if (peak != voices.second) static_cast<vgcLabel*>(peak->second)->setNumber(n);
    }
}

// Notes 21 to 108 are the 88 keys. The state is stored for each part before the test for the
// current one, so refreshKeyboard can draw another part's held keys later.
void VelisaEditor::showKey(int p, int note, bool on) {
    if (p < 0 || p > 15 || note < 21 || note > 108) return;
    keyStates[p][note - 21] = on;
    if (p != part) return;
    // One key can have several controls, as a white key is split in two, so the whole range is
    // set.
    auto keys = absolute.equal_range(kCmdKey + note - 21);
    for (auto it = keys.first; it != keys.second; ++it) it->second->setValue(on ? 1.0f : 0.0f);
    // The 65 pads start at note 24: note 36 lights pad 12.
    if (note >= 24 && note < 24 + 65 && drumPads[note - 24]) drumPads[note - 24]->setValue(on ? 1.0f : 0.0f);
}

void VelisaEditor::refreshKeyboard() {
    for (int k = 0; k < 88; ++k) {
        auto keys = absolute.equal_range(kCmdKey + k);
        for (auto it = keys.first; it != keys.second; ++it)
            it->second->setValue(keyStates[part][k] ? 1.0f : 0.0f);
    }
}

// A negative note refreshes all 65 pads, otherwise just the given one.
void VelisaEditor::refreshDrumPads(int note) {
    const int first = note < 0 ? 0 : note, last = note < 0 ? 64 : note;
    if (first > 64) return;
    // Running timer, held, the selected key's mute group, off.
    const float selectedGroup = plugin ? plugin->shownValue(partTag(part, 698 + 17 * drumKey + 13)) : 0.0f;
    for (int k = first; k <= last; ++k) {
        if (!drumLights[k]) continue;
        float v = 0.0f;
        if (drumTimer[part][k] > 0) {
            v = 1.0f;
        } else if (drumHeld[part][k] > 0) {
            v = 0.67f;
        } else if (plugin) {
            // The parameter times 2 is the group number: 0.5 is group 1, 1.0 is group 2. Group 0
            // means none, so pads without a group do not light each other.
            const long group = std::lround(plugin->shownValue(partTag(part, 698 + 17 * k + 13)) * 2);
            if (group != 0 && group == std::lround(selectedGroup * 2)) v = 0.33f;
        }
        drumLights[k]->setValue(v);
    }
}

void VelisaEditor::decayLights(float elapsed) {
    if (elapsed < 0) elapsed = 0.05f;  // the engine's counter wrapped
    if (elapsed == 0) return;
    // Returns true only in the pass where a timer runs out, so the caller puts the light out once.
    // From 0.05 a pass of 0.02 leaves 0.03, and the next of 0.04 ends it.
    auto decay = [elapsed](float& t) {
        if (t == 0) return false;
        t -= elapsed;
        if (t <= 0 || t > 0.05f) {
            t = 0;
            return true;
        }
        return false;
    };
    for (int p = 0; p < 16; ++p)
        if (decay(partTimer[p]) && activityLights[p]) activityLights[p]->setValue(0);
    // Drum timers run down for the current part while its drum page is shown; the others keep
    // their time.
    if (shown == kEditDrum)
        for (int k = 0; k < 65; ++k)
            if (decay(drumTimer[part][k])) refreshDrumPads(k);
}

void VelisaEditor::playKey(int key, float height) {
    if (!plugin || key < 0 || key > 87) return;
    // Height 0 to 1 becomes velocity 31 to 127; 0.5 gives 79.
    const int velocity = int(96.0f * height + 0.5f) + 31;
    plugin->noteOn(part, part, key + 21, velocity, false, false);
}

// Called from idle, this follows the mouse while a key is held. Off the keyboard, or still on the
// same key, the held note goes on sounding.
void VelisaEditor::updateGlissando() {
    if (heldKey < 0 || !frame) return;
    CPoint where;
    frame->getCurrentLocation(where);
    auto* key = dynamic_cast<vgcKeyButton*>(frame->getViewAt(where, true));
    if (!key) return;
    const int k = key->getTag() - kCmdKey;
    if (k == heldKey || k < 0 || k > 87) return;
    const CPoint local = key->fromFrame(where);
    const float position = key->positionValue(local);
    const bool lower = key->getViewSize().top >= 123;
    const bool white = lower || keyHasLowerPart(k);
    // A white key's two controls share one height range: the upper covers 0 to 0.66, the lower the
    // rest up to 1. The middle of the lower part gives about 0.83, which playKey turns into
    // velocity 111.
    const float height = !white  ? position
                         : lower ? 0.3382353f * position + 0.6617647f
                                 : 0.6617647f * position;
    // The new note starts before the old one ends, so the two overlap.
    const int previous = heldKey;
    heldKey = k;
    playKey(k, height);
    plugin->noteOff(part, part, previous + 21, false);
}
