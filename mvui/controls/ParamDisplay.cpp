/*
 * Measures, formats and draws the text of value displays and labels, with helpers that option
 * menus share. A style sets the font, colours, insets and flags; the same insets then enter both
 * the preferred size and the rectangle the text is drawn in. Drawing paints the background first
 * and sends text through drawText, which handles clipping, greying and vertical text in one place.
 */
#include "mvui/controls/ParamDisplay.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwctype>

#include "mvlib/Text.h"
#include "mvui/skin/Style.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"
#include "mvui/view/ViewContainer.h"

namespace MvUi {

namespace {

// Each byte becomes one UTF-16 unit, which is right only for ASCII, such as the formatted numbers
// passed here.
std::u16string widen(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

// Takes the larger size on each axis: text of 40 by 16 on a background of 60 by 10 gives 60 by 16.
Point atLeast(Point p, const Brush* background) {
    if (background) {
        const Point b = background->getPreferredSize();
        p.x = std::max(p.x, b.x);
        p.y = std::max(p.y, b.y);
    }
    return p;
}

}  // namespace

ParamDisplay::ParamDisplay(ControlListener* l, int tag, uint32_t style)
    : Control(l, tag, style), font(&kDefaultFont) {
    typeId = StyleNames::intern(StyleNames::kTypes, "text");
}

ParamDisplay::ParamDisplay(uint32_t style) : ParamDisplay(nullptr, -1, style) {}

ParamDisplay::ParamDisplay(const ParamDisplay& o)
    : Control(o),
      font(o.font),
      fontColor(o.fontColor),
      placeholder(o.placeholder),
      textAlignment(o.textAlignment),
      antialiasText(o.antialiasText) {}

ParamDisplay::~ParamDisplay() = default;

int ParamDisplay::getExpandFlags() {
    return styleFlags & kVerticalText ? 2 : 1;
}

Point ParamDisplay::measureText(std::u16string_view text, int count) const {
    if (styleFlags & kNoText) return Point(0, 0);
    const Font& f = font ? *font : kDefaultFont;
    const double height = f.size + 4.0;
    double width;
    // A character count wins over the text. With neither, room for 8 characters is kept so that an
    // empty display does not collapse.
    if (count != 0)
        width = f.getStringWidth(count);
    else if (!text.empty())
        width = f.getStringWidth(text, antialiasText);
    else
        width = f.getStringWidth(8);
    // Insets count on both sides, and rounding up keeps a fractional width from cutting the text.
    // Font size 12 with a vertical inset of 1 gives a height of 18.
    return Point(std::ceil(2 * textInsets.x + width + 6.0), std::ceil(2 * textInsets.y + height));
}

Point ParamDisplay::preferredSizeFor(std::u16string_view text, int count) const {
    Point p = measureText(text, count);
    // The swap comes before the background is considered, because only the text was measured lying
    // flat.
    if (styleFlags & kVerticalText) std::swap(p.x, p.y);
    return atLeast(p, background.get());
}

// Grey at half the strongest channel, with hue and alpha dropped: white and pure red both give
// level 127, and black stays black.
Color ParamDisplay::greyed(const Color& c) {
    constexpr double k = 1.0 / 255;
    const double v = std::max({c.red, c.green, c.blue}) * k;
    const double h = v * 0.5;
    if (h <= 0) return Color(0, 0, 0, 255);
    const auto level = uint8_t(255 * std::min(h, 1.0));
    return Color(level, level, level, 255);
}

void ParamDisplay::drawText(DrawContext& context, std::u16string_view text, const Rect& r, int alignment) {
    if ((styleFlags & kNoText) || text.empty()) return;
    // Must stay a named local: the clip object has to live until the text is drawn.
    ConcatClip clip(context, r);
    context.setFont(font ? font.get() : &kDefaultFont);
    context.setFontColor(isEnabled() ? fontColor : greyed(fontColor));
    if (styleFlags & kVerticalText)
        context.drawStringFormatted(text, r, TextAlign(alignment), antialiasText);
    else
        context.drawString(text, r, TextAlign(alignment), antialiasText);
}

std::u16string ParamDisplay::formatDecimal(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    // to_chars ignores the locale, so the decimal sign is a point everywhere. A number too long
    // for the buffer, such as 1e70, leaves the string empty, and the padding below turns it into
    // two spaces.
    std::string s(buf, res.ec == std::errc() ? res.ptr : buf);
    if (s.size() < 2) s.insert(0, 2 - s.size(), ' ');
    return widen(s);
}

std::u16string ParamDisplay::formatValue() const {
    std::u16string text;
    // A formatter that returns false declines the value; whatever it wrote is discarded for the
    // two-decimal form.
    if (valueFormatter && valueFormatter(value, text)) return text;
    return formatDecimal(value);
}

void ParamDisplay::drawValue(DrawContext& context) {
    // A disabled display hides its value behind dashes, and the formatter is not called.
    const std::u16string text = isEnabled() ? formatValue() : u"--";
    const Rect r(viewRect.left + textInsets.x, viewRect.top + textInsets.y, viewRect.right - textInsets.x,
                 viewRect.bottom - textInsets.y);
    drawText(context, text, r, textAlignment);
}

void ParamDisplay::drawBackground(DrawContext& context, const Rect& r, int frame) {
    context.setDrawMode(DrawMode(0));
    if (background) background->draw(context, r, frame, Point(0, 0), 1.0f);
}

void ParamDisplay::draw(DrawContext& context) {
    drawBackground(context, viewRect, 0);
    drawValue(context);
}

void ParamDisplay::applyStyle(const Style& style) {
    Control::applyStyle(style);
    Font* f = nullptr;
    // What the style leaves out falls back to a default instead of keeping the earlier setting, so
    // nothing lingers from the style applied before.
    font = style.getFont(f, 0) && f ? f : &kDefaultFont;
    Color c;
    fontColor = style.getFontColor(c, 0) ? c : Color(0, 0, 0, 255);
    Point m;
    textInsets = style.getMargins(m, 0) ? m : Point(0, 0);
    textAlignment = style.textAlignment(1);
    // Starts from the present flags, and they stay untouched when the style has no text style.
    int bits = int(styleFlags);
    if (style.getTextStyle(bits, 0)) styleFlags = uint32_t(bits);
}

void ParamDisplay::notifyLooseFocus() {
    if (!parent) {
        if (frame) frame->notify(this, kMsgLooseFocus);
        return;
    }
    // Asks the ancestors from the nearest outwards and stops at the first that answers 1. Without
    // a parent only the frame, if there is one, is told.
    for (View* v = parent; v; v = v->parent)
        if (v->notify(this, kMsgLooseFocus) == 1) return;
}

// Works unit by unit, so the length stays the same and characters stored as surrogate pairs keep
// their case. If the locale cannot be made, only A to Z are lowered.
std::u16string ParamDisplay::lowerCase(std::u16string_view text) {
    // A fixed locale: the host's must not change what a label shows.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    std::u16string out(text);
    for (char16_t& ch : out) {
        if (ch >= 0xD800 && ch <= 0xDFFF) continue;  // surrogates stay
        if (utf8)
            ch = char16_t(towlower_l(wint_t(ch), utf8));
        else if (ch >= 'A' && ch <= 'Z')
            ch = char16_t(ch - 'A' + 'a');
    }
    return out;
}

TextLabel::TextLabel(ControlListener* l, int tag, std::u16string t, int width, uint32_t style)
    : ParamDisplay(l, tag, style), widthInChars(width) {
    text = style & kLowerCase ? lowerCase(t) : std::move(t);
    // Replaces the type name that the ParamDisplay constructor has just set.
    typeId = StyleNames::intern(StyleNames::kTypes, "label");
}

TextLabel::TextLabel(std::u16string t, int width, uint32_t style)
    : TextLabel(nullptr, -1, std::move(t), width, style) {}

TextLabel::~TextLabel() = default;

MvLib::SharedRef<TextLabel> TextLabel::create(std::u16string t, int width, uint32_t style) {
    return MvLib::makeRef<TextLabel>(std::move(t), width, style);
}

Point& TextLabel::getPreferredSize(Point& out) {
    out = preferredSizeFor(text, widthInChars);
    return out;
}

void TextLabel::draw(DrawContext& context) {
    drawBackground(context, viewRect, 0);
    const Rect r(viewRect.left + textInsets.x, viewRect.top + textInsets.y, viewRect.right - textInsets.x,
                 viewRect.bottom - textInsets.y);
    drawText(context, text, r, textAlignment);
}

void TextLabel::applyStyle(const Style& style) {
    ParamDisplay::applyStyle(style);
    // Runs after the base call, which may have just changed the flag. The stored text itself is
    // lowered, so clearing the flag later does not bring the capitals back.
    if (styleFlags & kLowerCase) text = lowerCase(text);
}

void TextLabel::setText(const std::u16string& t) {
    // Setting the text already stored does not mark the label dirty.
    if (t == text) return;
    text = styleFlags & kLowerCase ? lowerCase(t) : t;
    setDirty(true);
}

std::u16string PrefixNumbered::numberTitle(std::u16string_view title, int index) const {
    // With digits below 1 numbering is off and the title is returned as it is.
    if (digits < 1 || index < 0) return std::u16string(title);
    char buf[48];
    // The cap keeps number, space and terminator within the buffer. With digits 2 and first 1,
    // index 0 turns "Saw" into "01 Saw"; a number with more digits than the width is not cut.
    const int width = std::min(digits, 32);
    std::snprintf(buf, sizeof buf, "%0*d ", width, first + index);
    return widen(buf) + std::u16string(title);
}

}  // namespace MvUi
