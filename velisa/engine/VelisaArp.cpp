// The melody parts' arpeggiator: played notes are collected, expanded over
// octaves, ordered by the pattern and played one per step on a grid locked
// to the beat position.
#include <cmath>
#include <cstring>

#include "velisa/engine/Velisa.h"

namespace {

constexpr int kParts = 16;

// Quarter notes per step of each "Arp.Rate".
constexpr double kStepBeats[18] = {6.0,       3.0,       1.5,       0.75,      0.375,     0.1875,
                                   4.0,       2.0,       1.0,       0.5,       0.25,      0.125,
                                   8.0 / 3.0, 4.0 / 3.0, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0, 1.0 / 12.0};

// An out-of-range rate reads the nearest end of the table: 20 is taken as 17, a twelfth of a beat.
double stepBeats(int rate) {
    return kStepBeats[Velisa::clampRange(rate, 0, 17)];
}

// Tells how a cycle turns round: 0 is a single pass, 1 goes there and back playing each end once,
// 2 goes there and back playing both ends twice.
int patternKind(int pattern) {
    return pattern == 2 || pattern == 4 ? 1 : pattern == 3 || pattern == 5 ? 2 : 0;
}

// Steps in one cycle, which must match the order table filled by buildArpeggio. Three keys over
// two octaves give n = 6, so 6, 10 or 12 steps for kinds 0, 1 and 2. A single note stays at 1,
// since kind 1 would otherwise give 0; an empty list gives 0.
int arpLength(int count, int octaves, int pattern) {
    const int n = count * Velisa::clampRange(octaves, 1, kVelisaArpOctaves);
    const int kind = patternKind(pattern);
    if (n >= 2 && kind == 1) return 2 * n - 2;
    if (n >= 2 && kind == 2) return 2 * n;
    return n;
}

// The remainder of a negative number is negative in C++, hence the second one: -1 over 4 becomes
// 3. A length of 0 gives 0 instead of dividing by it.
int wrap(int v, int n) {
    return n > 0 ? ((v % n) + n) % n : 0;
}

}  // namespace

// Without the activity flag, a part counts only once its arpeggio stands on a step. One just reset
// to -1 by collectArpNote is not yet running.
bool Velisa::anyArpOrSequenceRunning() const {
    if (voices_->activity) return true;
    for (int p = 0; p < kParts; ++p) {
        const VelisaPartState& s = target_->part[p];
        const VelisaPartVoices& pv = voices_->part[p];
        if (s.on && s.mode == 0 && s.melody.arpOn && pv.arp.count > 0 && pv.arp.current >= 0 &&
            (s.melody.arpLatch || pv.heldCount > 0))
            return true;
    }
    return false;
}

void Velisa::collectArpNote(int part, int key, int velocity) {
    VelisaPartVoices& pv = voices_->part[part];
    VelisaArpState& a = pv.arp;
    const VelisaMelodyLayer& m = target_->part[part].melody;
    // Must run before pushHeldKey below. No held key at this point means a new chord begins, so
    // notes left over from a latch are dropped.
    if (pv.heldCount == 0) a.count = 0;
    // A full list gives up its oldest note to make room for the new one.
    if (a.count == kVelisaArpInputs) {
        std::memmove(a.key, a.key + 1, sizeof(int) * (kVelisaArpInputs - 1));
        std::memmove(a.velocity, a.velocity + 1, sizeof(int) * (kVelisaArpInputs - 1));
        --a.count;
    }
    a.key[a.count] = key;
    a.velocity[a.count] = velocity < 0 ? 0 : velocity;
    ++a.count;
    a.built = false;
    // Needed before the next rebuild because the step is wrapped by it below. It is at least 1
    // here, so the remainders that follow never divide by zero.
    a.length = arpLength(a.count, m.arpOctaves, m.arpPattern);
    const bool running = anyArpOrSequenceRunning();
    // With nothing running and the host stopped, the grid restarts at zero so that the first key
    // falls on step 0.
    if (!running && !hostPlaying_) beatPosition_ = 0.0;
    const double step = stepBeats(m.arpRate);
    const double q = beatPosition_ / step;
    // The fmod keeps a very large step number within int before the cast.
    a.current = wrap(static_cast<int>(std::fmod(std::floor(q), 1 << 30)), a.length);
    if (!m.arpKeySync) {
        a.startOffset = 0;
    } else if (running) {
        // The new note is first heard on the next step, so the pattern is shifted to start there.
        // With length 4 and current step 2 the offset is 3, and step 3 then reads entry 0.
        a.startOffset = (a.current + 1) % a.length;
    } else {
        if (hostPlaying_) a.current = (a.current + 1) % a.length;
        a.startOffset = a.current;
    }
    if (!running && (!hostPlaying_ || q == std::floor(q))) {
        // The next clock call plays a step at once.
        a.current = -1;
        // No wrapped step equals -1, so buildArpeggio cannot mistake the coming step for one
        // already played.
        a.last = -1;
    }
    pushHeldKey(part, key);
    updateVoiceActivity();
}

// Removes the first entry with this key and closes the gap, which keeps the input order of the
// rest. The shorter list is expanded again at the next buildArpeggio.
void Velisa::releaseArpNote(int part, int key) {
    VelisaArpState& a = voices_->part[part].arp;
    const VelisaMelodyLayer& m = target_->part[part].melody;
    for (int i = 0; i < a.count; ++i)
        if (a.key[i] == key) {
            std::memmove(a.key + i, a.key + i + 1, sizeof(int) * static_cast<std::size_t>(a.count - i - 1));
            std::memmove(a.velocity + i, a.velocity + i + 1,
                         sizeof(int) * static_cast<std::size_t>(a.count - i - 1));
            --a.count;
            break;
        }
    a.length = arpLength(a.count, m.arpOctaves, m.arpPattern);
    a.built = false;
    // The same grid step lands elsewhere in a shorter cycle: step 7 is entry 3 of four but entry 1
    // of three.
    if (a.length > 0)
        a.current = wrap(
            static_cast<int>(std::fmod(std::floor(beatPosition_ / stepBeats(m.arpRate)), 1 << 30)), a.length);
    // The clock plays nothing for an empty list and so releases nothing:
    // the note still holding its gate ends with the last key.
    if (a.count == 0) releasePartGates(part);
    updateVoiceActivity();
}

// Clears only the gate bit; the voices stay in the part's list, and killed ones are left alone.
void Velisa::releasePartGates(int part) {
    VelisaPartVoices& pv = voices_->part[part];
    for (int i = 0; i < pv.count; ++i)
        if (!pv.voice[i].killed()) pv.voice[i].flags &= static_cast<uint8_t>(~kVoiceGate);
}

// Clocks one part for a slice of the given number of samples. It rebuilds a stale note order,
// finds the step standing at the slice's end, ends the gate when due and starts at most one note.
void Velisa::buildArpeggio(int part, int frames) {
    if (part < 0 || part >= kParts) return;
    VelisaPartState& s = target_->part[part];
    VelisaMelodyLayer& m = s.melody;
    if (s.seqOn || !m.arpOn) return;
    VelisaPartVoices& pv = voices_->part[part];
    VelisaArpState& a = pv.arp;
    if (!a.built || m.arpRebuild) {
        const int octaves = clampRange(m.arpOctaves, 1, kVelisaArpOctaves);
        const int n = a.count * octaves;
        for (int k = 0; k < octaves; ++k)
            for (int i = 0; i < a.count; ++i) {
                // Each octave is a full copy of the input: keys 60 and 64 over two octaves become
                // 60, 64, 72, 76.
                a.expandedKey[k * a.count + i] = a.key[i] + 12 * k;
                a.expandedVelocity[k * a.count + i] = a.velocity[i];
            }
        // The order holds indices into the expanded arrays, so key and velocity stay paired while
        // sorting. Patterns 6 and 7 keep this input order.
        for (int i = 0; i < n; ++i) a.order[i] = i;
        const int pattern = clampRange(m.arpPattern, 0, 7);
        const bool up = pattern == 0 || pattern == 2 || pattern == 3;
        const bool down = pattern == 1 || pattern == 4 || pattern == 5;
        if (up || down)
            for (int i = 1; i < n; ++i) {  // stable: equal keys keep their input order
                const int x = a.order[i];
                int j = i - 1;
                while (j >= 0 && (up ? a.expandedKey[a.order[j]] > a.expandedKey[x]
                                     : a.expandedKey[a.order[j]] < a.expandedKey[x])) {
                    a.order[j + 1] = a.order[j];
                    --j;
                }
                a.order[j + 1] = x;
            }
        const int kind = patternKind(pattern);
        // The way back leaves out both ends: four notes play as 0 1 2 3 2 1.
        if (n >= 2 && kind == 1)
            for (int i = n; i <= 2 * n - 3; ++i) a.order[i] = a.order[2 * n - 2 - i];
        // The way back repeats both ends: three notes play as 0 1 2 2 1 0.
        if (n >= 2 && kind == 2)
            for (int i = n; i <= 2 * n - 1; ++i) a.order[i] = a.order[2 * n - 1 - i];
        a.length = arpLength(a.count, m.arpOctaves, m.arpPattern);
        a.built = true;
        m.arpRebuild = false;
    }
    const double step = stepBeats(m.arpRate);
    const float fs = engineRate_ > 0.0f ? engineRate_ : 44100.0f;
    const double q = beatPosition_ / step;
    const double d = std::floor(q);
    // Position at the slice's end, in steps from the start of the current one. At 120 BPM and
    // 44100 Hz, 441 frames are 0.02 beats, or 0.08 of a quarter-beat step; starting from 0.95 that
    // gives 1.03, which crosses into the next step.
    double fraction = q - d + frames * tempo_ / 60.0 / fs / step;
    if (a.length < 1) {
        a.current = a.last = -1;
        a.fraction = fraction;
        return;
    }
    a.current = wrap(static_cast<int>(std::fmod(d, 1 << 30)), a.length);
    if (fraction >= 1.0) {
        // Forces a note at every crossing. In a cycle of length 1 the index stays 0, and the
        // comparison below would otherwise silence each repeat.
        a.last = -1;
        const double whole = std::floor(fraction);
        // If a short step passes more than once within a slice, only the last one reached is
        // played.
        a.current = wrap(a.current + static_cast<int>(std::fmod(whole, 1 << 30)), a.length);
        fraction -= whole;
    }
    a.fraction = fraction;
    // The gate is judged within the step that stands at the slice's end, so
    // that a gate time of 1.0 never releases a note before the next one.
    if (m.arpGate < 1.0f && m.arpGate <= fraction && pv.count > 0)
        pv.voice[pv.count - 1].flags &= static_cast<uint8_t>(~kVoiceGate);
    if (a.current == a.last) return;
    a.last = a.current;
    // The notice goes out only when activity turns on, so the flag must be tested before it is
    // set.
    if (!voices_->activity) voices_->notices.push(VelisaNoticeKind::Activity, -1, 1);
    voices_->activity = true;
    if (!m.arpLatch && pv.heldCount == 0) return;
    display_->lightParts(part, part);
    int h = clampRange(m.arpPattern, 0, 7) == 7 ? voices_->random.next() % a.length : a.current;
    // Turns the grid step into a position counted from the key-synced start: step 1 with offset 3
    // in a cycle of 4 gives -2, wrapped to 2.
    if (m.arpKeySync) h = wrap(h - a.startOffset, a.length);
    const int e = a.order[h];
    // A polyphonic part would keep every step's note gated when the gate
    // time never passes: a step ends the one before it at the latest.
    if (target_->part[part].voiceLimit >= 2) releasePartGates(part);
    noteOn(part, part, a.expandedKey[e], a.expandedVelocity[e], true, false, 0, -1);
}
