#include "mvui/skin/Style.h"

namespace MvUi {

namespace {
int textAlignmentOf(int flags) {
    return (flags & 0x1) ? 0 : (flags & 0x4) ? 2 : 1;
}
}  // namespace

Color Style::frameColor(Color def, int state) const {
    getFrameColor(def, state);
    return def;
}
double Style::frameWidth(double def) const {
    getFrameWidth(def, 0);
    return def;
}
LineStyle Style::lineStyle(const LineStyle& def) const {
    LineStyle out = def;
    getLineStyle(out, 0);
    return out;
}
Brush* Style::background(Brush* def, int state) const {
    getBackground(def, state);
    return def;
}
Color Style::fontColor(Color def, int state) const {
    getFontColor(def, state);
    return def;
}
Font* Style::font(Font* def, int state) const {
    getFont(def, state);
    return def;
}
Point Style::margins(const Point& def) const {
    Point out = def;
    getMargins(out, 0);
    return out;
}
Point Style::offset(const Point& def) const {
    Point out = def;
    getOffset(out, 0);
    return out;
}
int Style::alignment() const {
    int out = 9;
    getAlignment(out, 0);
    return out;
}
int Style::textAlignment(const int& def) const {
    int flags = 0;
    return getAlignment(flags, 0) ? textAlignmentOf(flags) : def;
}
bool Style::textAlignment(int& out) const {
    int flags = 0;
    if (!getAlignment(flags, 0)) return false;
    out = textAlignmentOf(flags);
    return true;
}
double Style::spacing(double def) const {
    getSpacing(def, 0);
    return def;
}
int Style::textStyle(int value, int state) const {
    getTextStyle(value, state);
    return value;
}
int Style::weight(int def, int state) const {
    getWeight(def, state);
    return def;
}

}  // namespace MvUi
