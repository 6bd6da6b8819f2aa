#pragma once
// A font description (family, size in pixels, style) that makes its
// platform font on first use and keeps it for its whole life.
#include <string>
#include <string_view>

#include "mvui/draw/UiSupport.h"

namespace MvUi {

class Font : public BaseObject {
  public:
    enum Style : int32_t { kBold = 2, kItalic = 4, kUnderline = 8, kStrikethrough = 16 };
    // A font carried by the plug-in as a resource, named by its resource.
    struct Resource {
        const char16_t* name;
    };

    Font(const char16_t* family, double size, int32_t style)
        : family(family ? family : u""), size(size), style(style) {}
    Font(std::u16string family, double size) : family(std::move(family)), size(size) {}
    Font(Resource r, double size, int32_t style)
        : size(size), style(style), resource(r.name ? r.name : u"") {}
    // Shares the platform font.
    Font(const Font& o)
        : BaseObject(),
          platformFont(o.platformFont),
          family(o.family),
          size(o.size),
          style(o.style),
          resource(o.resource) {}

    // Made by the process-wide back end on the first call; std::runtime_error
    // when there is none.
    PlatformFont& getPlatformFont() const;
    double getStringWidth(std::u16string_view text, bool antialias) const;
    Point getStringSize(std::u16string_view text, bool antialias) const;
    // The same for a text of count letters "A", measured antialiased.
    double getStringWidth(int count) const;
    Point getStringSize(int count, bool antialias) const;
    double getAscent() const;
    double getCapHeightOrAscent() const;
    // Family, size and style; a size that is not a number equals nothing.
    bool operator==(const Font& o) const { return family == o.family && size == o.size && style == o.style; }

    mutable MvLib::SharedRef<PlatformFont> platformFont;
    std::u16string family;
    double size = 12;
    int32_t style = 0;
    const char16_t* resource = u"";  // empty: a system font chosen by family
};

// Made at start-up and kept until the library goes; their platform fonts
// are made when first used.
extern Font& kDefaultFont;  // "Lucida Sans" 12, the draw context's first font
extern Font& kFont18;
extern Font& kFont14;
extern Font& kFont12;
extern Font& kFont11;
extern Font& kFont10;
extern Font& kFont9;
extern Font& kSymbolFont;

}  // namespace MvUi
