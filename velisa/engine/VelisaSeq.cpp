// The parts' step sequencer: five lanes of up to 64 steps on a grid locked
// to the beat position, each step transposed by the lane's base key or by
// one of the input notes. Runs once per render slice under the instance lock.
#include <cmath>

#include "velisa/engine/Velisa.h"
#include "velisa/engine/VelisaTables.h"

namespace {

constexpr int kParts = 16;
// Quarter-note beats per step, halving from 4 beats at rate 0 to 1/32 beat at rate 7.
constexpr double kStepBeats[8] = {4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125};

// The rate is clamped because it indexes the table. A triplet step lasts two thirds as long, so
// rate 4 goes from 0.25 to about 0.167 beats.
double stepBeats(const VelisaPartState& s) {
    const double b = kStepBeats[Velisa::clampRange(s.seqRate, 0, 7)];
    return s.triplet ? b * 2.0 / 3.0 : b;
}

// Modulo that stays in 0..n-1 for a negative v too: wrap(-3, 16) is 13, where plain % gives -3. An
// n of zero or less answers 0 instead of dividing.
int wrap(int v, int n) {
    return n > 0 ? ((v % n) + n) % n : 0;
}

// The fmod brings a far position below 2^30 before the cast, since converting a double outside the
// range of int is undefined.
int stepOf(double position, int length) {
    return wrap(static_cast<int>(std::fmod(std::floor(position), 1 << 30)), length);
}

int rnd(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}

}  // namespace

void Velisa::resetSequencer(int part) {
    if (part < 0 || part >= kParts) return;
    seq_[part] = VelisaSeqClock();
    display_->playStep[part].store(-1, std::memory_order_relaxed);
}

// A note just joined the input list: where the sequence starts.
void Velisa::collectSeqNote(int part) {
    const VelisaPartState& s = target_->part[part];
    VelisaSeqClock& k = seq_[part];
    k.sorted = false;
    const int length = clampRange(s.seqLength, 1, 64);
    const bool running = anyArpOrSequenceRunning();
    if (!running && !hostPlaying_) beatPosition_ = 0.0;
    const double q = beatPosition_ / stepBeats(s);
    k.current = stepOf(q, length);
    // startOffset is the grid step played as lane step 0. While something runs, sync 2 moves it to
    // the next grid step and other non-zero values keep the old offset. With length 16 and current
    // 5 the offset becomes 6, so grid step 6 plays lane step 0.
    if (s.seqSync == 0) {
        k.startOffset = 0;
    } else if (running) {
        if (s.seqSync == 2) k.startOffset = (k.current + 1) % length;
    } else {
        if (hostPlaying_) k.current = (k.current + 1) % length;
        k.startOffset = k.current;
    }
    if (!running && (!hostPlaying_ || q == std::floor(q))) {
        // The next clock call plays a step at once.
        k.current = -1;
        k.last = -1;
    }
}

void Velisa::tickSequencer(int part, int frames) {
    if (part < 0 || part >= kParts || !voices_) return;
    const VelisaPartState& s = target_->part[part];
    if (!s.seqOn) return;
    VelisaPartVoices& pv = voices_->part[part];
    VelisaSeqInput& in = pv.seq;
    VelisaSeqClock& k = seq_[part];
    const int count = clampRange(in.count, 0, kVelisaSeqInputs);

    // order holds indices into the input list, so a changed list needs sorted cleared. Keys 60,
    // 52, 64 give {1, 0, 2} for noteOrder 1 and {2, 0, 1} for 2; the strict comparisons leave
    // equal keys in input order.
    if (!k.sorted) {
        // Insertion: stable, and std::stable_sort may take a buffer from the heap.
        for (int i = 0; i < count; ++i) {
            int j = i;
            if (s.noteOrder == 1)
                for (; j > 0 && in.key[k.order[j - 1]] > in.key[i]; --j) k.order[j] = k.order[j - 1];
            else if (s.noteOrder == 2)
                for (; j > 0 && in.key[k.order[j - 1]] < in.key[i]; --j) k.order[j] = k.order[j - 1];
            k.order[j] = i;
        }
        k.sorted = true;
    }

    const int length = clampRange(s.seqLength, 1, 64);
    const double step = stepBeats(s);
    const float fs = engineRate_ > 0.0f ? engineRate_ : 44100.0f;
    const double q = beatPosition_ / step;
    // The fraction is taken at the end of the slice, so a step starts in the slice its boundary
    // falls in. At 120 BPM, 48000 Hz, 64 frames and 0.25-beat steps the slice adds about 0.0107: q
    // 7.995 becomes step 8, fraction 0.0057.
    double fraction = q - std::floor(q) + frames * tempo_ / 60.0 / fs / step;
    k.current = stepOf(q, length);
    if (fraction >= 1.0) {
        const double whole = std::floor(fraction);
        k.current = wrap(k.current + static_cast<int>(std::fmod(whole, 1 << 30)), length);
        fraction -= whole;
        // A crossed boundary makes the step new even if its number is unchanged, as with length 1,
        // where current stays 0.
        k.last = -1;
    }
    k.fraction = fraction;
    if (k.current == k.last) return;
    const int si = wrap(k.current - k.startOffset, length);
    // Odd lane steps wait for the swing: at 0.5, until a third of the step has passed. last is not
    // updated yet, so the following slices try again.
    if ((si & 1) && fraction < s.swing * 2.0 / 3.0) return;

    if (count == 0) {
        k.current = k.last = -1;
        for (VelisaSeqLaneState& l : k.lane) {
            if (l.stamp >= 0) releaseVoiceByAge(part, l.stamp);
            l.key = -1;
            l.stamp = -1;
            l.tie = false;
        }
        return;
    }
    // Marked before the latch test, so a step passed with no key held counts as done.
    k.last = k.current;
    if (!s.seqLatch && pv.heldCount == 0) return;
    k.shownStep = si;
    display_->playStep[part].store(si, std::memory_order_relaxed);
    display_->lightParts(part, part);
    if (!voices_->activity) voices_->notices.push(VelisaNoticeKind::Activity, -1, 1);
    voices_->activity = true;

    const int curve = clampRange(VelisaShared::config().velocityCurve, 0, 6);
    for (int li = 0; li < 5; ++li) {
        const VelisaLane& lane = s.lanes[li];
        VelisaSeqLaneState& l = k.lane[li];
        auto forget = [&] {
            if (l.stamp >= 0) releaseVoiceByAge(part, l.stamp);
            l.key = -1;
            l.stamp = -1;
        };
        if (!lane.on) {
            forget();
            continue;
        }
        if (l.tie) {
            if (l.stamp >= 0) releaseVoiceByAge(part, l.stamp);
            l.tie = false;
        }
        const int code = lane.note[si];
        const float volume = lane.volume[si] > 0.0f ? lane.volume[si] : 0.0f;
        if (code == 49 || code == 50) {
            const int i = l.stamp >= 0 ? findVoiceByAge(part, l.stamp) : -1;
            if (i >= 0) {
                VelisaVoice& v = pv.voice[i];
                // A hold step keeps the voice and gives it a new velocity target: stored velocity
                // 100 at volume 0.25 aims at 50 before the curve. The distances are measured
                // afresh because the renderer's glide steps are shares of them.
                const int vel = clampRange(rnd(l.velocity * std::sqrt(volume)), 0, 127);
                v.targetVelocity = VelisaTables::velocityCurve[curve][vel] / 127.0f;
                v.velocityDistance = std::fabs(v.targetVelocity - v.velocity);
                v.pitchDistance = std::fabs(v.targetPitch - v.pitch);
                if (v.velocityDistance + v.pitchDistance > 0.0) v.flags |= kVoiceGliding;
                if (code == 50) l.tie = true;
            }
            continue;
        }
        if (code > 48) {
            forget();
            continue;
        }
        int key, transpose = 0;
        double vel;
        if (lane.base >= 128) {
            const int n = lane.base - 128;
            // With too few input notes the lane is passed over and its voice is left as it is.
            if (n >= count) continue;
            const int e = k.order[n];
            key = in.key[e] + code;
            // seqVelAmount blends from a fixed 127 at 0 to the played velocity at 1: 87 at 0.5
            // gives 107.
            vel = (in.velocity[e] - 127) * static_cast<double>(s.seqVelAmount) + 127.0;
        } else {
            key = lane.base + code;
            vel = (in.lastVelocity - 127) * static_cast<double>(s.seqVelAmount) + 127.0;
            // A fixed base moves with the last key relative to the root: root 60 and key 64
            // transpose by 4.
            transpose = s.rootPitch > 127 ? 0 : in.lastKey - s.rootPitch;
        }
        if (vel <= 0.0 || key < 0 || key > 127) continue;
        if (s.voiceLimit == 0 && key == l.key) continue;
        if (s.mode == 1 && s.voiceLimit == 1 && l.stamp >= 0) releaseVoiceByAge(part, l.stamp);
        const int previous = l.stamp;
        const int played = clampRange(rnd(vel * std::sqrt(volume)), 0, 127);
        const int stamp = noteOn(part, part, key, played, false, true, transpose, 3);
        // With a larger limit the old voice is released after the new one has started, and not
        // when noteOn answered with the same stamp.
        if (s.voiceLimit > 1 && previous >= 0 && previous != stamp) releaseVoiceByAge(part, previous);
        l.key = key;
        // Stored without the step's volume, so successive hold steps scale from the note's own
        // velocity and do not compound.
        l.velocity = clampRange(rnd(vel), 0, 127);
        l.stamp = stamp;
    }
}
