// Declarations into typed attributes, image values, and the per-skin caches
// of colour brushes and fonts.
#include <algorithm>
#include <limits>

#include "mvlib/Text.h"
#include "mvui/skin/Skin.h"
#include "mvui/skin/SkinScanner.h"

namespace MvUi {

namespace {
using Attribute = Skin::Attribute;
using SkinScan::colour;

// The argument's own type picks the AttributeImpl: kFontSize holds a double, kFontStyle an int,
// kInherit a Klass. Code that casts an attribute to read its value must name exactly that type.
template <typename T>
void append(Skin::AttributeList& list, uint8_t id, T value) {
    list.push_back(std::make_unique<Skin::AttributeImpl<T>>(id, std::move(value)));
}

// For brushes borrowed from the context's cache: the added reference is the one the attribute's
// destructor releases. A brush from imageBrush already carries its own reference and must not come
// through here.
void appendBrush(Skin::AttributeList& list, Brush* brush) {
    brush->addRef();
    list.push_back(std::make_unique<Skin::AttributeImpl<Brush*>>(Attribute::kBackground, brush));
}

[[noreturn]] void badIdentifier(std::string_view token) {
    throw std::runtime_error("Invalid style identifier: " + std::string(token));
}

// The frame count after "?": blanks, a sign and digits, as an int.
int frameCount(std::string_view text, std::string_view token) {
    std::size_t p = 0;
    while (p < text.size() && SkinScan::isSpace(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    const std::size_t digits = p;
    long long v = 0;
    while (p < text.size() && SkinScan::isDigit(text[p])) {
        // The limit is tested after each digit, so v never grows far enough to overflow a long
        // long. Reading stops at the first other character: "12x" counts as 12.
        v = v * 10 + (text[p++] - '0');
        if (v > std::numeric_limits<int>::max())
            throw std::out_of_range("Invalid style identifier: " + std::string(token));
    }
    if (p == digits) throw std::invalid_argument("Invalid style identifier: " + std::string(token));
    // A strip of fewer than no frames means nothing.
    if (negative && v != 0) badIdentifier(token);
    // Zero, also written "-0", is accepted, and imageBrush takes it as no strip.
    return int(v);
}

// An image value: the bitmap of the name (one per skin), under a nine-part
// image when insets are given, under a strip when a frame count is. The
// result carries one reference for the caller.
Brush* imageBrush(Skin::Context& context, std::string_view token, const SkinScan::Image& im) {
    double insets[4] = {0, 0, 0, 0};
    // readInsets may have filled some entries before it stopped, so anything short of four numbers
    // resets them all.
    if (im.hasInsets && SkinScan::readInsets(im.insets, insets) < 4) std::fill(insets, insets + 4, 0.0);
    std::string name(im.name);
    if (name.empty()) badIdentifier(token);
    int frames = 0;
    if (const auto q = name.find('?'); q != std::string::npos) {
        // Must run before the resize below, because it reads the part after "?" out of name
        // itself. "a.png?4" gives 4 frames and leaves the name "a.png".
        frames = frameCount(std::string_view(name).substr(q + 1), token);
        name.resize(q);
        if (name.empty()) badIdentifier(token);
    }
    // The key is the name without its frame count and insets, so "a.png" and "a.png?4" share one
    // bitmap. An image that fails to load is not entered, and the next use tries again.
    auto found = context.bitmaps.find(name);
    if (found == context.bitmaps.end()) {
        auto input = MvLib::SharedRef<MvLib::InputData>::adopt(context.open(MvLib::fromUtf8(name)));
        if (!input) throw std::runtime_error("Could not resolve " + name);
        auto bitmap = MvLib::SharedRef<Bitmap>::adopt(new Bitmap(*input));
        found = context.bitmaps.emplace(name, bitmap).first;
    }
    MvLib::SharedRef<Bitmap> brush = found->second;
    if (std::any_of(insets, insets + 4, [](double v) { return v != 0; }))
        brush = MvLib::SharedRef<Bitmap>::adopt(
            new NinePartTiledBitmap(*brush, insets[0], insets[1], insets[2], insets[3]));
    if (frames != 0) brush = MvLib::SharedRef<Bitmap>::adopt(new MultiBitmap(brush.get(), frames));
    Brush* out = brush.get();
    // The local handle drops its reference on return; this one keeps the brush alive for the
    // caller.
    out->addRef();
    return out;
}

void parseFont(Skin::AttributeList& list, const std::string_view* t, const std::string_view* end) {
    std::string family;
    int style = 0;
    for (; t != end; ++t) {
        Color c;
        double size;
        // Colours and sizes are appended as they come, while family and style are gathered and
        // appended after the loop. A word that fits no other case becomes the family, and the last
        // such word wins, so a name with blanks must be quoted to arrive as one token. 12px bold
        // "My Sans" yields size 12, family "My Sans" and style kBold.
        if (colour(*t, c)) {
            append(list, Attribute::kFontColor, c);
        } else if (SkinScan::length(*t, size)) {
            append(list, Attribute::kFontSize, size);
        } else if (*t == "inherit") {
            // the font is inherited anyway
        } else if (*t == "bold") {
            style |= Font::kBold;
        } else if (*t == "italic") {
            style |= Font::kItalic;
        } else if (*t == "strikethrough") {
            style |= Font::kStrikethrough;
        } else {
            family = *t;
        }
    }
    if (!family.empty()) append(list, Attribute::kFontFamily, family);
    // Without a style word no attribute is added, which differs from adding a style of 0.
    if (style != 0) append(list, Attribute::kFontStyle, style);
}

void parseFrame(Skin::AttributeList& list, const std::string_view* t, const std::string_view* end) {
    LineStyle line = kLineSolid;
    // Tells whether a word touched the line style, so that a plain colour or width adds no
    // kFrameLineStyle. Cap and dash words combine; of two dash words the later one holds.
    bool lineWords = false;
    for (; t != end; ++t) {
        Color c;
        double width;
        if (colour(*t, c)) {
            append(list, Attribute::kFrameColor, c);
        } else if (SkinScan::length(*t, width)) {
            append(list, Attribute::kFrameWidth, width);
        } else if (*t == "transparent" || *t == "none") {
            append(list, Attribute::kFrameColor, kTransparentColor);
        } else if (*t == "inherit") {
            append(list, Attribute::kInherit, Attribute::kFrameGroup);
        } else if (*t == "rounded") {
            line.lineCap = LineStyle::kLineCapRound;
            lineWords = true;
        } else if (*t == "square") {
            line.lineCap = LineStyle::kLineCapSquare;
            lineWords = true;
        } else if (*t == "dashed") {
            line.dashes = {1, 1};
            lineWords = true;
        } else if (*t == "dashed-long") {
            line.dashes = {3, 3};
            lineWords = true;
        }
    }
    if (lineWords) append(list, Attribute::kFrameLineStyle, line);
}

struct AlignmentWord {
    std::string_view word;
    int set, clear;
};
// Each clear mask removes the other two bits of the same axis, so the later word wins there and
// the axes stay independent. "left right" ends as 0x4 and "left top" as 0x9. Words with a zero
// mask simply add their bit.
constexpr AlignmentWord kAlignmentWords[] = {
    {"left", 0x1, 0x6},     {"center", 0x2, 0x5},   {"right", 0x4, 0x3}, {"top", 0x8, 0x30},
    {"middle", 0x10, 0x28}, {"bottom", 0x20, 0x18}, {"pack", 0x40, 0},   {"fixed", 0x80, 0},
    {"minimal", 0x100, 0},  {"column", 0x200, 0},   {"row", 0x400, 0},
};

void parsePosition(Skin::AttributeList& list, const std::string_view* t, const std::string_view* end) {
    int flags = 0;
    for (; t != end; ++t) {
        double v, q[4], x, y;
        // Each form must use up the whole token, so the number of parts decides: "4" is the
        // spacing, "4/6" the margins, and "1/2/4/6" the offset (1, 2) followed by the margins (4,
        // 6).
        if (SkinScan::length(*t, v)) {
            append(list, Attribute::kSpacing, v);
        } else if (SkinScan::quadruple(*t, q)) {
            append(list, Attribute::kOffset, Point(q[0], q[1]));
            append(list, Attribute::kMargins, Point(q[2], q[3]));
        } else if (SkinScan::pair(*t, x, y)) {
            append(list, Attribute::kMargins, Point(x, y));
        } else if (*t == "inherit") {
            append(list, Attribute::kInherit, Attribute::kPositionGroup);
        } else {
            for (const auto& w : kAlignmentWords)
                if (*t == w.word) flags = (flags & ~w.clear) | w.set;
        }
    }
    if (flags != 0) append(list, Attribute::kAlignment, flags);
}

}  // namespace

// kInherit has no group of its own and ends in the throw. The group it stands for is the value
// stored in the attribute.
Skin::Attribute::Klass Skin::Attribute::group(int id) {
    if (id >= kFontFamily && id <= kFontStyle) return kFontGroup;
    if (id >= kFrameColor && id <= kFrameLineStyle) return kFrameGroup;
    if (id == kBackground) return kBackgroundGroup;
    if (id >= kAlignment && id <= kWeight) return kPositionGroup;
    if (id == kTextStyle) return kStyleGroup;
    throw std::invalid_argument("type");
}

void Skin::parseDeclaration(Context& context, AttributeList& list, std::string_view name,
                            const std::string_view* first, const std::string_view* last,
                            std::size_t* failed) {
    if (name == "font") {
        parseFont(list, first, last);
    } else if (name == "background") {
        for (const std::string_view* t = first; t != last; ++t) {
            Color c;
            SkinScan::Image im;
            if (SkinScan::image(*t, im)) {
                // Recorded before the call, since imageBrush may throw and the caller needs the
                // token's index for the error place.
                if (failed) *failed = std::size_t(t - first);
                Brush* brush = imageBrush(context, *t, im);
                list.push_back(std::make_unique<AttributeImpl<Brush*>>(Attribute::kBackground, brush));
            } else if (colour(*t, c)) {
                appendBrush(list, context.colorBrush(c));
            } else if (*t == "inherit") {
                append(list, Attribute::kInherit, Attribute::kBackgroundGroup);
            } else if (*t == "transparent" || *t == "none") {
                // Adds a real background attribute with a transparent brush, where an unknown word
                // adds nothing.
                appendBrush(list, context.colorBrush(kTransparentColor));
            }
        }
    } else if (name == "frame") {
        parseFrame(list, first, last);
    } else if (name == "position") {
        parsePosition(list, first, last);
    } else if (name == "style") {
        int flags = 0;
        for (const std::string_view* t = first; t != last; ++t) {
            if (*t == "lowercase") flags |= 0x10000;
            if (*t == "doubleclick") flags |= 0x2000;
            // 0x2001 contains the bit of "doubleclick", so "shift" alone sets both bits.
            if (*t == "shift") flags |= 0x2001;
        }
        if (flags != 0) append(list, Attribute::kTextStyle, flags);
    } else if (name == "weight") {
        for (const std::string_view* t = first; t != last; ++t) {
            int v;
            // integer takes no sign, so "-1" is passed over without an error.
            if (SkinScan::integer(*t, v)) append(list, Attribute::kWeight, v);
        }
    }
}

ColorBrush* Skin::Context::colorBrush(const Color& c) {
    // One byte per channel makes the key unique for each colour: red 255, green 128, blue 0, alpha
    // 255 gives 0xFF8000FF. The pointer returned is borrowed from the map, and a holder that
    // outlives the context needs its own reference.
    const uint32_t key = uint32_t(c.red) << 24 | uint32_t(c.green) << 16 | uint32_t(c.blue) << 8 | c.alpha;
    auto& slot = colorBrushes[key];
    if (!slot) slot = MvLib::SharedRef<ColorBrush>::adopt(new ColorBrush(c));
    return slot.get();
}

Font* Skin::Context::font(const std::string& family, int style, double size) {
    std::u16string wide = MvLib::fromUtf8(family);
    if (wide.empty()) wide = kDefaultFont.family;
    // The defaults are filled in before the search, so asking for the default font by name or by
    // leaving the values empty finds the same Font. Sizes are compared exactly. The result is
    // borrowed from fonts.
    if (size == 0) size = kDefaultFont.size;
    for (const auto& f : fonts)
        if (f->family == wide && f->size == size && f->style == style) return f.get();
    fonts.push_back(MvLib::SharedRef<Font>::adopt(new Font(wide.c_str(), size, style)));
    return fonts.back().get();
}

}  // namespace MvUi
