/*
 * Keeps the MIDI state of one channel record and repeats changes up its chain of parents, so a
 * parent shows the latest value sent through any record below it. Each step of such a walk also
 * raises a change flag, and updateWheelAndPressure() later reads this record's flags to decide how
 * far the derived floats must be refreshed. Raw bytes are the source; the scaled values and the
 * level are worked out from them. The chain has to be bound before events arrive, since a walk
 * follows whatever parent is set at that moment.
 */
#include "zelvic/engine/Channel.h"

namespace ZV {

namespace {
constexpr float kInv127 = 1.0f / 127.0f;
}

Channel::Channel(std::uint8_t index, Channel* owner) : MvPlug::Channel(index, owner) {}

Channel::Channel(const Channel& other) : MvPlug::Channel(other.index, other.parent), MvLib::ModCounted() {}

void Channel::bind(std::uint8_t i, Channel* owner) {
    index = i;
    parent = owner;
}

// The whole chain is counted, so a parent's count also moves when only a child changed.
void Channel::touch() {
    for (Channel* c = this; c; c = c->parentRecord()) ++c->modCount_;
}

int Channel::nextHeldKey(std::uint8_t after) const {
    const std::uint8_t k = previousHeldKey(after);
    return k == kNone ? -1 : k;
}

int Channel::findRecentHeldKey(const KeyRange& range, std::uint8_t after) const {
    // The given key itself is skipped. With 60, 64 and 67 pressed in that order, after = 67 starts
    // at 64, while kNone starts at 67.
    std::uint8_t k = after == kNone ? newestKey : (after < 128 ? keys[after].previous : kNone);
    // Each key is on the list once; the bound only guards a damaged list.
    for (int guard = 0; k < 128 && guard < 128; ++guard) {
        if (range.lowKey <= std::int8_t(k) && std::int8_t(k) <= range.highKey && matches(keys[k], range))
            return k;
        k = keys[k].previous;
    }
    return -1;
}

void Channel::keyDown(std::uint8_t key, std::int8_t velocity, std::int8_t detune) {
    if (key > 127) return;
    // The counter is one byte and wraps from 255 to 0. A velocity of 0 or less is passed on
    // without being counted.
    if (velocity > 0) ++keyNoteCounters[key];
    noteOn(key, velocity, detune);
}

void Channel::setPitchBend(float value) {
    for (MvPlug::Channel* c = this; c; c = c->parent) {
        c->pitchBend = value;
        c->changes |= PitchBendChanged;
    }
}

void Channel::setChannelPressure(std::uint8_t value) {
    for (MvPlug::Channel* c = this; c; c = c->parent) {
        c->channelPressure = value;
        c->changes |= PressureChanged;
    }
}

void Channel::setKeyPressure(std::uint8_t key, std::uint8_t value) {
    if (key > 127) return;
    for (MvPlug::Channel* c = this; c; c = c->parent) {
        c->keys[key].pressure = value;
        c->changes |= KeyPressureChanged;
    }
}

void Channel::setControllerRaw(std::uint8_t number, std::uint8_t value) {
    number &= 127;
    for (MvPlug::Channel* c = this; c; c = c->parent) {
        c->controllers[number] = value;
        c->changes |= ControllerChanged;
    }
}

void Channel::setController(std::uint8_t number, std::uint8_t value) {
    number &= 127;
    setControllerRaw(number, value);
    controllerValues[number] = float(value) * kInv127;
    if (Channel* p = parentRecord()) p->controllerValues[number] = float(value) * kInv127;
    // Volume and expression are held apart from controllers[], so resetControllers() can zero that
    // array and still keep the volume.
    if (number == 7 || number == 11)
        for (Channel* c = this; c; c = c->parentRecord()) {
            (number == 7 ? c->volume : c->expression) = std::uint8_t(value & 127);
            c->updateLevel();
        }
}

// Volume 100 with full expression gives (100 / 127)^2, about 0.62.
void Channel::updateLevel() {
    const float v = float(volume) * kInv127, e = float(expression) * kInv127;
    level = v * v * e * e;
}

void Channel::setExternalController(int k, float value) {
    if (k < 0 || k >= 16) return;
    for (Channel* c = this; c; c = c->parentRecord()) {
        c->externalControllerValues[std::size_t(k)] = value;
        c->changes |= ExternalControllerChanged;
    }
}

void Channel::updateWheelAndPressure() {
    // Taken before the loop, which adds a flag of its own. With neither flag set, only this record
    // is refreshed and the walk ends.
    const std::uint32_t trigger = changes & (PressureChanged | ControllerChanged);
    for (Channel* c = this; c; c = trigger ? c->parentRecord() : nullptr) {
        c->channelPressureValue = float(c->channelPressure) * kInv127;
        const float wheel = float(c->controllers[1]) * kInv127;
        // An exact compare is enough: the same byte always scales to the same float.
        if (wheel != c->modWheelValue) c->changes |= ModWheelChanged;
        c->modWheelValue = wheel;
    }
}

void Channel::resetControllers() {
    controllers.fill(0);
    controllerValues.fill(0);
    externalControllerValues.fill(0);
    modWheelValue = 0;
    channelPressureValue = 0;
    // As a General MIDI player: expression back to full, the volume kept.
    expression = 127;
    updateLevel();
}

void Channel::clearKeys() {
    // The parents hold this record's keys too: they let go of them, or an
    // omni slot would go on seeing them held.
    if (parent)
        for (int k = 0; k < 128; ++k)
            if (keys[std::size_t(k)].velocity != 0) parentRecord()->noteOff(std::uint8_t(k));
    // This has to follow the loop above, which finds the keys to let go by their velocities here.
    resetKeys();
    keyNoteCounters.fill(0);
}

void Channel::resetAll() {
    reset();
    resetControllers();
    volume = 127;
    // resetControllers() worked out the level from the old volume, so it is done again with 127.
    updateLevel();
    keyNoteCounters.fill(0);
    modCount_ = 0;
}

}  // namespace ZV
