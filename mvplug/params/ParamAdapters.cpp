#include "mvplug/params/ParamAdapters.h"

namespace MvPlug {

void WrapVParamAsParameter::setNormalized(double n) {
    const double lo = param_->minimum();
    param_->setValue(lo + (param_->maximum() - lo) * n);
}

double WrapVParamAsParameter::normalized() {
    const double lo = param_->minimum();
    return (param_->value() - lo) / (param_->maximum() - lo);
}

double WrapVParamAsParameter::textToValue(const std::u16string& text) {
    double v = 0;
    return param_->parseFunction()(text, v) ? v : 0.0;
}

std::u16string WrapVParamAsParameter::displayText() {
    std::u16string s;
    param_->textFunction()(param_->value(), s);
    return s;
}

bool WrapVParamAsParameter::fromText(const std::u16string& text) {
    double v = 0;
    if (!param_->parseFunction()(text, v)) return false;
    param_->setValue(static_cast<float>(v));  // through single precision, as every typed parameter
    return true;
}

void WrapVParamAsParameter::setIndex(int index) {
    if (index == -2) return;
    if (auto* a = dynamic_cast<AssignableAutomation*>(param_)) a->hostIndex = index;
}

std::u16string makeShortName(const std::u16string& name) {
    std::u16string s;
    for (char16_t c : name) {
        const bool space = c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
        if (c < 128 && !space) s += c;
    }
    return s;
}

}  // namespace MvPlug
