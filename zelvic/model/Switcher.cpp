#include "zelvic/model/Switcher.h"

#include <cmath>

namespace ZV {

const char16_t* const roundRobinSourceNames[4] = {u"Default", u"Group", u"Program", u"MIDI"};

bool Switcher::operator==(const Switcher& o) const {
    return source == o.source && rangeLo == o.rangeLo && rangeHi == o.rangeHi && randLo == o.randLo &&
           randHi == o.randHi && bpmLo == o.bpmLo && bpmHi == o.bpmHi && seqLength == o.seqLength &&
           seqPos == o.seqPos && keyLo == o.keyLo && keyHi == o.keyHi && keyUp == o.keyUp &&
           keyDown == o.keyDown && keyLast == o.keyLast && keyPrev == o.keyPrev && enabled == o.enabled &&
           roundRobinSource == o.roundRobinSource;
}

bool Switcher::passesNoteTests(const NoteContext& n) const {
    if (randLo < randHi && (n.random < randLo || !(n.random < randHi))) return false;
    if (seqLength > 0 && seqPos > 0) {
        std::uint32_t c = std::uint32_t(n.counter) - 1u;
        if (c % std::uint32_t(seqLength) != std::uint32_t(seqPos - 1)) return false;
    }
    if (bpmLo < bpmHi && (n.tempo < bpmLo || !(n.tempo < bpmHi))) return false;
    if (keySwitchActive()) {
        auto held = [&](std::int8_t k) { return n.keyVelocity && k >= 0 && n.keyVelocity[k] != 0; };
        if (inKeyRange(keyDown) && !held(keyDown)) return false;
        if (inKeyRange(keyUp) && held(keyUp)) return false;
        if (inKeyRange(keyLast) && n.lastKeyInRange != keyLast) return false;
    }
    if (keyPrev != NoKey && keyPrev != n.newestKey) return false;
    return true;
}

bool Switcher::passesSourceTest(std::int32_t v) const {
    return source == 0 || (rangeLo <= v && v <= rangeHi);
}

std::int32_t Switcher::sourceScale(float v, bool bipolar) {
    double x = bipolar ? (double(v) + 1) * 127 * 0.5 : double(v) * 127;
    return std::int32_t(std::round(x));
}

}  // namespace ZV
