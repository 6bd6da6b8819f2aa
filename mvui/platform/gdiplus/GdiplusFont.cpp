/*
 * Reads the design metrics of a typeface from its tables, makes sized fonts from them and lends
 * those to the toolkit's platform fonts. The cache's live list holds the lasting owners, while a
 * platform font keeps only a weak reference and a copy of the toolkit font to make the native one
 * again from. The cache is reached through the current GDISupport, so constructing a platform font
 * without one throws. Fonts from resources are registered once per resource name and stay known
 * until the cache is cleared.
 */
#include "mvui/platform/gdiplus/GdiplusFont.h"

#include <cmath>
#include <stdexcept>

#include "mvlib/Text.h"
#include "mvui/platform/gdiplus/GDISupport.h"
#include "sys/gfx/Image.h"

namespace MvUi {

namespace Gdiplus {

namespace {

// Big-endian fields of a font table; 0 past its end.
int u16(const std::vector<std::uint8_t>& t, std::size_t at) {
    return at + 2 <= t.size() ? t[at] << 8 | t[at + 1] : 0;
}
int s16(const std::vector<std::uint8_t>& t, std::size_t at) {
    // The cast restores the sign: bytes FF 38 read as 65336 and become -200.
    return static_cast<std::int16_t>(u16(t, at));
}

}  // namespace

FontFamily familyOf(const Sys::Gfx::Font& font) {
    FontFamily f;
    f.name = MvLib::fromUtf8(font.resolvedFamily());
    const auto head = font.table(Sys::Gfx::tableTag("head"));
    const auto hhea = font.table(Sys::Gfx::tableTag("hhea"));
    const auto os2 = font.table(Sys::Gfx::tableTag("OS/2"));
    // The fallback also covers a stored 0, which would otherwise become a divisor when the metrics
    // are scaled.
    f.emHeight = u16(head, 18) > 0 ? u16(head, 18) : 2048;
    // The descender is stored as negative below the baseline and is negated here, so all heights
    // add up as positive numbers. With 1900, -500 and 67 the hhea line is 2467; a cell of 1950 +
    // 450 = 2400 is smaller, so the spacing becomes 2467.
    const int ascender = s16(hhea, 4), descender = -s16(hhea, 6), gap = s16(hhea, 8);
    // The cell is the Windows ascent and descent; the line spacing is the
    // larger of the cell and the hhea line.
    f.cellAscent = os2.size() >= 78 ? u16(os2, 74) : ascender;
    // The field at 76 takes two bytes, so a table under 78 bytes lacks it and the hhea value
    // stands in.
    f.cellDescent = os2.size() >= 78 ? u16(os2, 76) : descender;
    f.lineSpacing = std::max(f.cellAscent + f.cellDescent, ascender + descender + gap);
    return f;
}

FontFamily familyFromName(std::u16string_view name) {
    if (!Sys::Gfx::familyInstalled(name)) {
        FontFamily missing;
        missing.name = std::u16string(name);
        missing.keep(Status::FontFamilyNotFound, "CreateFontFamilyFromName");
        return missing;
    }
    // Only the name and tables are read from this face, and the metrics are in design units, so
    // the size of 100 does not show in the result.
    FontFamily f = familyOf(Sys::Gfx::Font(Sys::Gfx::FontSpec{std::u16string(name), 100, 400, false}));
    f.name = std::u16string(name);
    return f;
}

FontFamily genericSansSerif() {
    return familyOf(Sys::Gfx::Font(Sys::Gfx::FontSpec{u"sans-serif", 100, 400, false}));
}

std::unique_ptr<GpFont> makeFont(const FontFamily& family, float size, int style, Status* status) {
    *status = Status::Ok;
    // Written as a negation so that NaN is refused too. A family that failed earlier passes its
    // own status on, ahead of any complaint about the size.
    if (family.lastStatus != Status::Ok || !(size > 0) || !std::isfinite(size)) {
        *status = family.lastStatus != Status::Ok ? family.lastStatus : Status::InvalidParameter;
        return nullptr;
    }
    auto font = std::make_unique<GpFont>();
    font->family = family;
    font->size = size;
    font->style = style;
    try {
        // Only bold and italic choose the face; underline and strikeout travel in the style field
        // alone.
        font->font = std::make_unique<Sys::Gfx::Font>(Sys::Gfx::FontSpec{
            family.name, size, style & kFontStyleBold ? 700 : 400, (style & kFontStyleItalic) != 0});
    } catch (const std::exception&) {
        *status = Status::GenericError;
        return nullptr;
    }
    return font;
}

}  // namespace Gdiplus

// ---- GdiplusFontCache --------------------------------------------------------------

std::unique_ptr<GdiplusFontCache::Collection> GdiplusFontCache::loadFontResource(
    const MvLib::ResourceName& name) {
    MvLib::ResourceInputData data(name);  // "No such resource: " when missing
    auto c = std::make_unique<Collection>();
    try {
        c->families =
            Sys::Gfx::addPrivateFont(Sys::Gfx::Bytes(data.data(), data.size()), MvLib::toUtf8(name.text()));
    } catch (const std::exception&) {
        throw std::runtime_error("Could not load font resource " + MvLib::toUtf8(name.text()));
    }
    ++loads_;
    return c;
}

// Returns null when no font can be made, for instance with a size of 0, but throws when a font
// resource cannot be loaded or has no families.
std::shared_ptr<Gdiplus::GpFont> GdiplusFontCache::createFont(const Font& font) {
    using namespace Gdiplus;
    int style = 0;
    if (font.style & Font::kBold) style |= kFontStyleBold;
    if (font.style & Font::kItalic) style |= kFontStyleItalic;
    if (font.style & Font::kUnderline) style |= kFontStyleUnderline;
    if (font.style & Font::kStrikethrough) style |= kFontStyleStrikeout;
    Status status = Status::Ok;
    std::unique_ptr<GpFont> made;
    if (!font.resource || !*font.resource) {
        made = makeFont(familyFromName(font.family), float(font.size), style, &status);
        // As the font constructor by family name does.
        if (!made) made = makeFont(genericSansSerif(), float(font.size), style, &status);
    } else {
        const MvLib::ResourceName name{std::u16string(font.resource)};
        auto it = collections_.find(name.name());
        // The load runs before the entry is inserted, so a load that throws leaves nothing behind
        // and the next request tries again.
        if (it == collections_.end()) it = collections_.emplace(name.name(), loadFontResource(name)).first;
        if (it->second->families.empty())
            throw std::runtime_error("Could not load font resource " + MvLib::toUtf8(name.text()));
        const Sys::Gfx::Font face(
            Sys::Gfx::FontSpec{MvLib::fromUtf8(it->second->families.front()), 100, 400, false});
        FontFamily family = familyOf(face);
        // The name must be the registered one, because makeFont looks the face up again by it.
        family.name = MvLib::fromUtf8(it->second->families.front());
        made = makeFont(family, float(font.size), style, &status);
    }
    if (!made) return nullptr;
    std::shared_ptr<GpFont> shared(std::move(made));
    // This entry keeps the font alive once the caller's pointer is gone.
    live_.push_back(shared);
    return shared;
}

void GdiplusFontCache::forget(const Gdiplus::GpFont* font) {
    std::erase_if(live_, [font](const std::shared_ptr<Gdiplus::GpFont>& f) { return f.get() == font; });
}

void GdiplusFontCache::clear() {
    // Platform fonts that outlive this find their weak reference expired and make their font again
    // on next use.
    live_.clear();
    collections_.clear();
}

// ---- GdiPlusFont -------------------------------------------------------------------

namespace {
GdiplusFontCache& cacheOf(const char* what) {
    GDISupport* s = GDISupport::instance();
    if (!s) throw std::runtime_error(what);
    return s->fontCache();
}
}  // namespace

GdiPlusFont::GdiPlusFont(const Font& font) : toolkit_(font) {
    // The copy serves only as a recipe for making the font again, so it drops its link to a
    // platform font.
    toolkit_.platformFont = nullptr;
    const std::shared_ptr<Gdiplus::GpFont> f = cacheOf("Could not get font info").createFont(toolkit_);
    font_ = f;
    if (!f) throw std::runtime_error("Could not get font info");
    const Gdiplus::FontFamily& family = f->family;
    const double size = f->size, em = family.emHeight;
    // Size per design unit: 12 over an em of 2048 gives 0.005859375, and a cell ascent of 1950
    // then comes to about 11.43.
    unitScale_ = size / em;
    // In single precision, as the metrics come.
    const float k = float(size) * (1.0f / float(em));
    ascent_ = float(family.cellAscent) * k;
    descent_ = float(family.cellDescent) * k;
    lineHeight_ = float(family.lineSpacing) * k;
    capHeight_ = -1;
}

GdiPlusFont::~GdiPlusFont() {
    // Either the support object or the native font may already be gone; there is then nothing to
    // take off the live list.
    if (GDISupport* s = GDISupport::instance())
        if (auto f = font_.lock()) s->fontCache().forget(f.get());
}

// The pointer is borrowed: it is good until the cache forgets the font or is cleared, so fetch it
// anew for each use. It is null when there is no support object or the font cannot be made.
Gdiplus::GpFont* GdiPlusFont::getGdiplusFont() const {
    std::shared_ptr<Gdiplus::GpFont> f = font_.lock();
    if (!f) {
        GDISupport* s = GDISupport::instance();
        if (!s) return nullptr;
        f = s->fontCache().createFont(toolkit_);
        font_ = f;
    }
    // The cache's live list keeps it.
    return f.get();
}

double GdiPlusFont::calculateWidth(std::u16string_view text, bool) const {
    const Gdiplus::GpFont* f = getGdiplusFont();
    if (!f || !f->font) return 0;
    return f->font->naturalWidth(text);
}

Sys::Gfx::Font GdiPlusFont::createHFont() const {
    const Gdiplus::GpFont* f = getGdiplusFont();
    if (!f) throw std::runtime_error("Could not get font info");
    // The size is rounded up to a whole number, 11.2 becoming 12.
    return Sys::Gfx::Font(Sys::Gfx::FontSpec{f->family.name, std::ceil(double(f->size)), 400, false});
}

}  // namespace MvUi
