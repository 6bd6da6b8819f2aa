#include "mvplug/import/ImportSupport.h"

#include <cmath>

#include "mvplug/params/FreqParam.h"

namespace MvPlug::Filters {

void FreqParam::setHz(float hz) {
    // Branch-free limit to 0..20000, as the importers' values were always stored.
    const float c = 0.5f * ((std::fabs(hz) + 20000.0f) - std::fabs(hz - 20000.0f));
    value = std::sqrt(c * 4.9999999e-05f);
}

float FreqParam::hz() const {
    const float s = std::signbit(value) ? -1.0f : 1.0f;
    return s * (value * value) * 20000.0f;
}

}  // namespace MvPlug::Filters
