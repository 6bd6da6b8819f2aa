/*
 * Measures text and font heights by passing each request to a platform font, which the
 * process-wide back end makes on first use. The shared fonts at the end are plain descriptions, so
 * building them at start-up needs no back end.
 */
#include "mvui/draw/Font.h"

#include <algorithm>

namespace MvUi {

PlatformFont& Font::getPlatformFont() const {
    if (!platformFont)
        platformFont = MvLib::SharedRef<PlatformFont>::adopt(UiSupport::require("a font").createFont(*this));
    return *platformFont;
}

double Font::getStringWidth(std::u16string_view text, bool antialias) const {
    if (text.empty()) return 0;
    return getPlatformFont().getStringWidth(text, antialias);
}

double Font::getCapHeightOrAscent() const {
    const PlatformFont& f = getPlatformFont();
    const double c = f.getCapHeight();
    return c > 0 ? c : f.getAscent();
}

double Font::getAscent() const {
    return getPlatformFont().getAscent();
}

Point Font::getStringSize(std::u16string_view text, bool antialias) const {
    // Even an empty text has a height, so this call makes the platform font. Size 10 with cap
    // height 7 gives 14, the larger of 10 + 4 and 7.
    return Point(getStringWidth(text, antialias), std::max(size + 4, getCapHeightOrAscent()));
}

double Font::getStringWidth(int count) const {
    if (count <= 0) return 0;
    return getStringWidth(std::u16string(std::size_t(count), u'A'), true);
}

Point Font::getStringSize(int count, bool) const {
    return Point(getStringWidth(count), std::max(size + 4, getCapHeightOrAscent()));
}

// These references are never given back here, so each font outlives its users.
Font& kDefaultFont = *new Font(u"Lucida Sans", 12, 0);
Font& kFont18 = *new Font(u"Lucida Sans", 18, 0);
Font& kFont14 = *new Font(u"Lucida Sans", 14, 0);
Font& kFont12 = *new Font(u"Lucida Sans", 12, 0);
Font& kFont11 = *new Font(u"Lucida Sans", 11, 0);
Font& kFont10 = *new Font(u"Lucida Sans", 10, 0);
Font& kFont9 = *new Font(u"Lucida Sans", 9, 0);
Font& kSymbolFont = *new Font(u"Symbol", 12, 0);

}  // namespace MvUi
