/*
 * Keeps a table of 128 keys threaded by a doubly linked list in press order, and repeats each
 * press and release on the records up the parent chain. A release clears the velocity and leaves
 * the links, so a walk back from newestKey has to skip keys no longer held. Range queries ignore
 * the list and scan the table by key number.
 */
#include "mvplug/dsp/HeldNotes.h"

namespace MvPlug {

namespace {

// Key bound to a table position; one past the last key is the table's end.
int position(int key) {
    // Takes an int so that highKey 127 plus one arrives as 128, the end of the table, and does not
    // wrap.
    return key < 0 ? 0 : (key > 128 ? 128 : key);
}

}  // namespace

Channel::Channel(std::uint8_t index, Channel* parent) : parent(parent), index(index) {
    reset();
}

Channel::Channel(const Channel& other) : Channel(other.index, other.parent) {}

void Channel::reset() {
    resetKeys();
    clearControllers();
    pitchBend = 0;
    // The links were just cleared, so the tail must go with them. The parent and the index stay.
    newestKey = lastReleasedKey = kNone;
    channelPressure = 0;
    changes = 0;
}

void Channel::noteOn(std::uint8_t key, std::int8_t velocity, std::int8_t detune) {
    if (key > 127) return;
    for (Channel* c = this; c; c = c->parent) {
        KeyState& k = c->keys[key];
        k.velocity = velocity;
        const std::uint64_t bit = std::uint64_t(1) << (key & 63);
        // Key 60 is bit 60 of word 0, key 64 is bit 0 of word 1. Velocity 0 clears the bit.
        c->heldMask[key >> 6] = velocity != 0 ? c->heldMask[key >> 6] | bit : c->heldMask[key >> 6] & ~bit;
        k.pressure = 0;
        k.detune = c == this ? detune : 0;
        // Unlinks the key, then appends it. Pressing 60, 64, 60 leaves 64 before 60. A key already
        // at the tail is skipped, since appending it would link it to itself.
        if (key != c->newestKey) {
            if (k.previous != kNone) c->keys[k.previous].next = k.next;
            if (k.next != kNone) c->keys[k.next].previous = k.previous;
            if (c->newestKey != kNone) c->keys[c->newestKey].next = key;
            k.previous = c->newestKey;
            k.next = kNone;
            c->newestKey = key;
        }
    }
}

void Channel::noteOff(std::uint8_t key) {
    if (key > 127) return;
    for (Channel* c = this; c; c = c->parent) {
        c->lastReleasedKey = key;
        c->keys[key].velocity = 0;
        c->heldMask[key >> 6] &= ~(std::uint64_t(1) << (key & 63));
        c->keys[key].pressure = 0;
    }
}

const Channel::KeyState* Channel::scanKeysUp(const KeyState* first, const KeyState* last,
                                             const KeyRange& range) {
    if (first == last) return first;
    for (const KeyState* k = first; k != last; ++k)
        if (matches(*k, range)) return k;
    return last;
}

const Channel::KeyState* Channel::scanKeysDown(const KeyState* first, const KeyState* last,
                                               const KeyRange& range) {
    if (first == last) return first;
    for (const KeyState* k = first; k != last;) {
        --k;
        // One past the match, so that a match on the lowest record still differs from last.
        // findHeldKeyDown takes the one off again.
        if (matches(*k, range)) return k + 1;
    }
    return last;
}

// The upper bound is the key after highKey, up to the table's end, so that
// key 127 is searched like every other key.
std::uint8_t Channel::findHeldKey(const KeyRange& range) const {
    const int lo = position(range.lowKey), hi = position(range.highKey + 1);
    if (lo >= hi) return kNone;
    const KeyState* last = keys.data() + hi;
    const KeyState* r = scanKeysUp(keys.data() + lo, last, range);
    return r == last ? kNone : static_cast<std::uint8_t>(r - keys.data());
}

std::uint8_t Channel::findHeldKeyDown(const KeyRange& range) const {
    const int hi = position(range.highKey + 1), lo = position(range.lowKey);
    if (lo >= hi) return kNone;
    const KeyState* last = keys.data() + lo;
    const KeyState* r = scanKeysDown(keys.data() + hi, last, range);
    return r == last ? kNone : static_cast<std::uint8_t>(r - 1 - keys.data());
}

std::uint8_t Channel::previousHeldKey(std::uint8_t key) const {
    // A key that was never pressed has no previous link and gives kNone.
    std::uint8_t k = key == kNone ? newestKey : (key < 128 ? keys[key].previous : kNone);
    // The list holds each key at most once; the bound only guards a damaged list.
    for (int guard = 0; k != kNone && k < 128 && guard < 128; ++guard) {
        if (keys[k].velocity != 0) return k;
        k = keys[k].previous;
    }
    return kNone;
}

bool Channel::anyKeyHeld() const {
    return previousHeldKey(kNone) != kNone;
}

}  // namespace MvPlug
