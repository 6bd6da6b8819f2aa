/*
 * Answers style queries from optional fields, mostly through the shared helper get. The getters
 * ignore their int argument, so one value serves for every number passed. The callbacks run at
 * once and receive this same object.
 */
#pragma once
// Test support: a style whose attributes a test sets by hand; an unset
// attribute is missing, as in a skin without it. Child styles are the
// style itself.
#include <optional>

#include "mvui/skin/Style.h"
#include "mvui/view/View.h"

namespace MvUiTest {

using namespace MvUi;

struct TestStyle : Style {
    std::optional<Color> frameColorValue, fontColorValue;
    std::optional<double> frameWidthValue, spacingValue;
    std::optional<LineStyle> lineStyleValue;
    // Unset and null differ here: unset makes getBackground return false, while a stored null
    // returns true with a null brush. The style never deletes the pointer.
    std::optional<Brush*> backgroundValue;
    std::optional<Font*> fontValue;
    std::optional<Point> marginsValue, offsetValue;
    std::optional<int> alignmentValue, textStyleValue, weightValue;

    template <typename T>
    static bool get(const std::optional<T>& v, T& out) {
        // Leaves out untouched, so the caller's earlier value stands.
        if (!v) return false;
        out = *v;
        return true;
    }
    bool getFrameColor(Color& out, int) const override { return get(frameColorValue, out); }
    bool getFrameWidth(double& out, int) const override { return get(frameWidthValue, out); }
    bool getLineStyle(LineStyle& out, int) const override { return get(lineStyleValue, out); }
    bool getBackground(Brush*& out, int) const override { return get(backgroundValue, out); }
    bool getFontColor(Color& out, int) const override { return get(fontColorValue, out); }
    bool getFont(Font*& out, int) const override { return get(fontValue, out); }
    bool getMargins(Point& out, int) const override { return get(marginsValue, out); }
    bool getOffset(Point& out, int) const override { return get(offsetValue, out); }
    bool getAlignment(int& out, int) const override { return get(alignmentValue, out); }
    bool getSpacing(double& out, int) const override { return get(spacingValue, out); }
    bool getTextStyle(int& value, int) const override {
        if (!textStyleValue) return false;
        // Replaces only the bits in 0x12001 and keeps the caller's others, so value must be
        // initialised beforehand. With value 0x2006 and a field of 0x10001 the result is 0x10007.
        value = (value & ~0x12001) | (*textStyleValue & 0x12001);
        return true;
    }
    bool getWeight(int& out, int) const override { return get(weightValue, out); }
    void applyTo(View* view) const override { view->applyStyle(*this); }
    void withViewStyle(const std::function<void(const Style&)>& fn, View*) const override { fn(*this); }
    // The three names are ignored, so a test cannot give parts different attributes.
    void withPartStyle(const std::function<void(const Style&)>& fn, const char*, const char*,
                       const char*) const override {
        fn(*this);
    }
};

}  // namespace MvUiTest
