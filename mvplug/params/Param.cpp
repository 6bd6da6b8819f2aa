/*
 * Holds the shared parts of the parameter views: the enumerator error, comparison and setting from
 * text.
 */
#include "mvplug/params/Param.h"

namespace MvPlug {

void throwIllegalValue() {
    throw std::invalid_argument("Illegal value");
}

bool VParam::equals(const VParam& other) const {
    return value() == other.value() && id() == other.id() && minimum() == other.minimum() &&
           maximum() == other.maximum() && defaultValue() == other.defaultValue();
}

// An enumerator's parser throws on an unknown name instead of returning false; either way the
// value stays unchanged.
bool VParamBase::fromText(const std::u16string& text) {
    double parsed = 0;
    const bool ok = parseFunction()(text, parsed);
    if (ok) setValue(static_cast<float>(parsed));
    return ok;
}

}  // namespace MvPlug
