#include "mvplug/params/NumberText.h"

#include "mvlib/Text.h"

namespace ZV {

void formatNumber(float value, std::u16string& out) {
    out = MvLib::format(u"%.2f", value);
}

void formatNumber(int value, std::u16string& out) {
    out = MvLib::format(u"%d", value);
}

bool parseNumber(std::u16string_view text, float& out) {
    float v;
    if (MvLib::scanText(text, u"%f", &v) != 1) return false;
    out = v;
    return true;
}

bool parseNumber(std::u16string_view text, int& out) {
    int v;
    if (MvLib::scanText(text, u"%d", &v) != 1) return false;
    out = v;
    return true;
}

}  // namespace ZV
