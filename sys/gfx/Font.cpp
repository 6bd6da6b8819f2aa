/*
 * Loads fonts by family, size, weight and slant, measures text with them and adds fonts held in
 * memory, through fontconfig, Pango and HarfBuzz. One library object, made on first use, holds the
 * font map, two measuring contexts and the list of private font files, and its recursive mutex
 * guards the work on them. A Font loads from that map once and keeps its metrics in pixels, while
 * widths are laid out afresh at each call. Adding a private font builds a whole new fontconfig
 * configuration and hands it to the same map. The string helpers at the end touch none of this
 * shared state.
 */
#include "sys/gfx/FontLibrary.h"

#include <hb-ot.h>
#include <hb.h>
#include <pango/pangofc-fontmap.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace Sys::Gfx {
namespace {

// Windows family names to Debian's fonts. A strong binding puts the
// replacement ahead of whatever the system's own rules prefer.
const char* const kAliases = R"(<?xml version="1.0"?>
<fontconfig>
  <match target="pattern"><test name="family"><string>Arial</string></test>
    <edit name="family" mode="assign" binding="strong"><string>Liberation Sans</string></edit></match>
  <match target="pattern"><test name="family"><string>Courier New</string></test>
    <edit name="family" mode="assign" binding="strong"><string>Liberation Mono</string></edit></match>
  <match target="pattern"><test name="family"><string>Tahoma</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans</string></edit></match>
  <match target="pattern"><test name="family"><string>Verdana</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans</string></edit></match>
  <match target="pattern"><test name="family"><string>Lucida Sans</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans</string></edit></match>
  <match target="pattern"><test name="family"><string>Lucida Sans Unicode</string></test>
    <edit name="family" mode="assign" binding="strong"><string>DejaVu Sans</string></edit></match>
  <match target="pattern"><test name="family"><string>Symbol</string></test>
    <edit name="family" mode="assign" binding="strong"><string>Standard Symbols PS</string></edit></match>
</fontconfig>
)";

}  // namespace

// Returns a configuration the caller must destroy, or null on failure. It takes no lock and must
// not call get(): get() runs it while the library object is still being made, and addPrivateFont()
// runs it with the lock held.
FcConfig* FontLibrary::makeConfig() const {
    FcConfig* config = FcInitLoadConfig();
    if (!config) return nullptr;
    bool ok = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliases), FcTrue) &&
              FcConfigBuildFonts(config);
    // Private fonts live only in this list, so each new configuration has to add them all again.
    // One file that is refused fails the whole configuration.
    for (const std::string& f : privateFiles)
        ok = ok && FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(f.c_str()));
    if (!ok) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

// The object is made once, even when threads race to the first call, and is never deleted, so a
// Font destroyed during program exit still finds the lock and the map.
FontLibrary& FontLibrary::get() {
    static FontLibrary* lib = [] {
        auto* l = new FontLibrary;
        FcConfig* config = l->makeConfig();
        if (!config) throw Error("Cannot set up fontconfig");
        l->map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (!l->map) throw Error("Cannot make a Pango font map");
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(l->map), config);  // takes its own reference
        FcConfigDestroy(config);
        l->measure = pango_font_map_create_context(l->map);
        pango_cairo_context_set_font_options(l->measure, options(true));
        l->natural = pango_font_map_create_context(l->map);
        pango_cairo_context_set_font_options(l->natural, options(true));
        // The only difference between the two contexts: this one keeps fractional glyph positions,
        // the other leaves Pango's default rounding in place.
        pango_context_set_round_glyph_positions(l->natural, FALSE);
        return l;
    }();
    return *lib;
}

// The two option sets are shared for the life of the process, so callers must not change or
// destroy what they get. Hinting of metrics and outlines is off in both, so switching antialiasing
// does not change advances.
cairo_font_options_t* FontLibrary::options(bool antialias) {
    static cairo_font_options_t* const opts[2] = {
        [] {
            cairo_font_options_t* o = cairo_font_options_create();
            cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
            return o;
        }(),
        [] {
            cairo_font_options_t* o = cairo_font_options_create();
            cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
            return o;
        }()};
    return opts[antialias ? 1 : 0];
}

Font::Impl::~Impl() {
    // Needs a recursive mutex: when the Font constructor throws, its half-filled Impl is destroyed
    // before its lock guard, so the same thread locks a second time here.
    std::lock_guard<std::recursive_mutex> g(FontLibrary::get().lock);
    if (font) g_object_unref(font);
    if (desc) pango_font_description_free(desc);
}

Font::Font(const FontSpec& spec) {
    FontLibrary& lib = FontLibrary::get();
    std::lock_guard<std::recursive_mutex> g(lib.lock);
    auto impl = std::make_shared<Impl>();
    impl->spec = spec;
    // Written as a negated range so that a NaN size is refused too, since every comparison with
    // NaN is false.
    if (!(spec.pixelSize > 0 && spec.pixelSize < 10000))
        throw Error("Cannot load font " + toUtf8(spec.family) + ": size " + std::to_string(spec.pixelSize) +
                    " is out of range");
    impl->desc = pango_font_description_new();
    pango_font_description_set_family(impl->desc, toUtf8(spec.family).c_str());
    // An absolute size is in device units and does not depend on the resolution: 12 pixels become
    // 12 * 1024 = 12288 Pango units.
    pango_font_description_set_absolute_size(impl->desc, spec.pixelSize * PANGO_SCALE);
    pango_font_description_set_weight(impl->desc,
                                      static_cast<PangoWeight>(std::clamp(spec.weight, 100, 1000)));
    pango_font_description_set_style(impl->desc, spec.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    impl->font = pango_font_map_load_font(lib.map, lib.measure, impl->desc);
    if (!impl->font)
        throw Error("Cannot load font " + toUtf8(spec.family) + ": fontconfig has no font at all");

    // The face is borrowed from the Pango font and must not be destroyed here; only the HarfBuzz
    // font made from it below is ours.
    hb_face_t* face = hb_font_get_face(pango_font_get_hb_font(impl->font));
    const unsigned upem = hb_face_get_upem(face);
    hb_font_t* design = hb_font_create(face);  // scale = design units
    // A metric the font does not give counts as 0.
    auto metric = [design](hb_ot_metrics_tag_t tag) {
        hb_position_t v = 0;
        return hb_ot_metrics_get_position(design, tag, &v) ? double(v) : 0.0;
    };
    // Pixels per design unit. At 16 pixels with 2048 units per em it is 0.0078125, so an ascender
    // of 1854 units gives an ascent of about 14.5 pixels.
    impl->unitScale = spec.pixelSize / (upem ? upem : 1000);
    const double asc = metric(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
    // Fonts store the descender as a negative height below the baseline; the sign is turned so
    // that descent is positive and adds up in the line height.
    const double desc = -metric(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
    const double gap = metric(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP);
    impl->ascent = asc * impl->unitScale;
    impl->descent = desc * impl->unitScale;
    impl->lineHeight = (asc + desc + gap) * impl->unitScale;
    // Fonts whose OS/2 table is older than version 2 (DejaVu's) give no cap
    // height: HarfBuzz then measures the glyph of "H".
    hb_position_t cap = 0;
    hb_ot_metrics_get_position_with_fallback(design, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap);
    impl->capHeight = std::max(0, cap) * impl->unitScale;
    hb_font_destroy(design);
    impl_ = std::move(impl);
}

const FontSpec& Font::spec() const {
    return impl_->spec;
}
double Font::ascent() const {
    return impl_->ascent;
}
double Font::descent() const {
    return impl_->descent;
}
double Font::lineHeight() const {
    return impl_->lineHeight;
}
double Font::capHeight() const {
    return impl_->capHeight;
}
double Font::unitScale() const {
    return impl_->unitScale;
}

double Font::textWidth(std::u16string_view text) const {
    return width(text, false);
}

double Font::naturalWidth(std::u16string_view text) const {
    return width(text, true);
}

// Lays the text out as one line and takes the logical rectangle, which is made of advances and not
// of ink, so spaces count. Pango's units are divided out at the end: 10240 gives 10 pixels.
double Font::width(std::u16string_view text, bool natural) const {
    if (text.empty()) return 0;
    const std::string utf8 = toUtf8(text);
    FontLibrary& lib = FontLibrary::get();
    std::lock_guard<std::recursive_mutex> g(lib.lock);
    PangoLayout* layout = pango_layout_new(natural ? lib.natural : lib.measure);
    pango_layout_set_single_paragraph_mode(layout, TRUE);  // a line break is a glyph, as when drawn
    pango_layout_set_font_description(layout, impl_->desc);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return double(logical.width) / PANGO_SCALE;
}

// Copies the table's bytes out, because the blob's data may not outlive the blob. A table the font
// lacks gives an empty vector.
std::vector<std::uint8_t> Font::table(std::uint32_t tag) const {
    std::lock_guard<std::recursive_mutex> g(FontLibrary::get().lock);
    hb_face_t* face = hb_font_get_face(pango_font_get_hb_font(impl_->font));
    hb_blob_t* blob = hb_face_reference_table(face, tag);
    unsigned n = 0;
    const char* p = hb_blob_get_data(blob, &n);
    std::vector<std::uint8_t> out(p, p + n);
    hb_blob_destroy(blob);
    return out;
}

// Names the font that was really loaded, which can differ from the family in the spec when an
// alias or a fallback took its place.
std::string Font::resolvedFamily() const {
    std::lock_guard<std::recursive_mutex> g(FontLibrary::get().lock);
    PangoFontDescription* d = pango_font_describe(impl_->font);
    std::string out = pango_font_description_get_family(d) ? pango_font_description_get_family(d) : "";
    pango_font_description_free(d);
    return out;
}

// Tells whether a request for the family would get that family or its alias. fontconfig offers the
// closest font even for an unknown name, so a match alone proves nothing and the names have to be
// compared. For "Arial" the name compared is "Liberation Sans".
bool familyInstalled(std::u16string_view family) {
    if (family.empty()) return false;
    FontLibrary& lib = FontLibrary::get();
    std::lock_guard<std::recursive_mutex> g(lib.lock);
    FcConfig* config = pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(lib.map));
    FcPattern* p = FcPatternCreate();
    const std::string name = toUtf8(family);
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcConfigSubstitute(config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    // The first family after the aliases is the one asked for.
    FcChar8* wanted = nullptr;
    bool found = false;
    FcResult result = FcResultNoMatch;
    if (FcPatternGetString(p, FC_FAMILY, 0, &wanted) == FcResultMatch) {
        if (FcPattern* m = FcFontMatch(config, p, &result)) {
            FcChar8* got = nullptr;
            // A font may carry several family names, for instance in different languages; any of
            // them will do. The wanted name points into the pattern p, which must therefore live
            // until this loop is done.
            for (int i = 0; !found && FcPatternGetString(m, FC_FAMILY, i, &got) == FcResultMatch; ++i)
                found = FcStrCmpIgnoreCase(got, wanted) == 0;
            FcPatternDestroy(m);
        }
    }
    FcPatternDestroy(p);
    return found;
}

// Returns the distinct family names found in the data, or throws with the list of private files as
// it was. On success the descriptor stays open on purpose: the path names it, and every later
// configuration opens that path again.
std::vector<std::string> addPrivateFont(std::span<const std::uint8_t> data, const std::string& name) {
    FontLibrary& lib = FontLibrary::get();
    std::lock_guard<std::recursive_mutex> g(lib.lock);
    // fontconfig, FreeType and HarfBuzz open fonts by path: a memory file
    // gives the bytes one without touching the disk.
    const int fd = memfd_create("mv-font", MFD_CLOEXEC);
    if (fd < 0) throw Error("Could not load font " + name + ": " + std::strerror(errno));
    // A write may take fewer bytes than asked, so it goes on from where the last one stopped.
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw Error("Could not load font " + name + ": cannot hold its bytes");
        }
        done += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::vector<std::string> families;
    int faces = 0;
    // The number of faces is known only after the first query fills it in, hence the pass for i ==
    // 0 whatever the count. A collection of three faces runs 0, 1, 2.
    for (int i = 0; i == 0 || i < faces; ++i) {
        FcPattern* p = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), i, nullptr, &faces);
        if (!p) break;
        FcChar8* family = nullptr;
        if (FcPatternGetString(p, FC_FAMILY, 0, &family) == FcResultMatch) {
            std::string f = reinterpret_cast<const char*>(family);
            if (std::find(families.begin(), families.end(), f) == families.end()) families.push_back(f);
        }
        FcPatternDestroy(p);
    }
    if (families.empty()) {
        ::close(fd);
        throw Error("Could not load font " + name + ": not a font file");
    }
    // Goes in before the configuration is built, since makeConfig() reads this list, and comes out
    // again on failure, or every later configuration would fail on the same file.
    lib.privateFiles.push_back(path);
    FcConfig* config = lib.makeConfig();
    if (!config) {
        lib.privateFiles.pop_back();
        ::close(fd);
        throw Error("Could not load font " + name + ": fontconfig refused it");
    }
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(lib.map), config);
    FcConfigDestroy(config);
    return families;
}

// The first marked character gives the index, counted in UTF-16 units of the text without markers;
// later markers are dropped without effect. "Save && E&xit" becomes "Save & Exit" with index 8. A
// lone "&" at the very end stays as text.
Mnemonic splitMnemonic(std::u16string_view text) {
    Mnemonic m;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&' && m.index < 0) m.index = static_cast<int>(m.text.size());
        }
        m.text += text[i];
    }
    return m;
}

// The offsets, when asked for, map each UTF-16 unit to the byte where its character starts, with
// one more entry for the total length: "aé" gives 0, 1, 3. Both halves of a surrogate pair get the
// same offset.
std::string toUtf8(std::u16string_view text, std::vector<int>* offsets) {
    std::string out;
    out.reserve(text.size());
    if (offsets) offsets->assign(text.size() + 1, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (offsets) (*offsets)[i] = static_cast<int>(out.size());
        char32_t c = text[i];
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size() && text[i + 1] >= 0xdc00 &&
            text[i + 1] < 0xe000) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xd800) << 10) + (text[i + 1] - 0xdc00);
            ++i;
            if (offsets) (*offsets)[i] = (*offsets)[i - 1];
        } else if (c >= 0xd800 && c < 0xe000) {
            // A surrogate without its partner has no valid UTF-8 form, so the replacement
            // character stands in and the output stays valid.
            c = 0xfffd;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Lead byte with the high bits, then six bits per following byte: é, 0xE9, becomes C3
            // A9.
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    if (offsets) offsets->back() = static_cast<int>(out.size());
    return out;
}

}  // namespace Sys::Gfx
