#pragma once
// Fonts through fontconfig and Pango. Family names that Windows programs
// use map to fonts Debian carries (Arial to Liberation Sans, Tahoma, Verdana
// and Lucida Sans to DejaVu Sans, Courier New to Liberation Mono, Symbol to
// a symbol font); fonts that a plug-in carries as resources join a private
// font set of the process. Sizes are pixels. Text is UTF-16.
//
// Every Pango call of this layer runs under one process-wide lock: editors
// of several plug-in instances may draw from different threads.
#include "sys/gfx/Types.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Sys::Gfx {

struct FontSpec {
    std::u16string family;
    double pixelSize = 12;
    int weight = 400;  // 100 to 900; 400 regular, 600 semi-bold, 700 bold
    bool italic = false;
};

class Font {
  public:
    // Throws Error when no font at all can be loaded; an unknown family
    // falls back to fontconfig's default face.
    explicit Font(const FontSpec& spec);

    const FontSpec& spec() const;
    // Pixels, from the font's own tables scaled to the pixel size.
    double ascent() const;
    double descent() const;     // positive, below the baseline
    double lineHeight() const;  // ascent + descent + line gap
    double capHeight() const;   // the height of "H" when the font gives none
    double unitScale() const;   // pixels per design unit
    // Advance width of one line, trailing white space included.
    double textWidth(std::u16string_view text) const;
    // The same with glyph positions left unrounded, as Context::drawTextBox
    // lays them out.
    double naturalWidth(std::u16string_view text) const;
    // Raw bytes of an OpenType table ('OS/2', 'head', 'hhea', ...); empty
    // when the font has none.
    std::vector<std::uint8_t> table(std::uint32_t tag) const;
    // Family name of the face fontconfig chose.
    std::string resolvedFamily() const;

    struct Impl;
    const Impl& impl() const { return *impl_; }
    const std::shared_ptr<const Impl>& shared() const { return impl_; }

  private:
    double width(std::u16string_view text, bool natural) const;
    std::shared_ptr<const Impl> impl_;
};

constexpr std::uint32_t tableTag(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint8_t(s[3]);
}

// Whether an installed or private face has the family (after the family
// aliases), rather than fontconfig's fallback face standing in for it.
bool familyInstalled(std::u16string_view family);

// Adds a TrueType or OpenType font given as bytes to the process's private
// font set and answers the families it holds; every Font made afterwards
// can use them. Throws Error naming the font when the bytes hold no font.
std::vector<std::string> addPrivateFont(std::span<const std::uint8_t> data, const std::string& name);

// A menu or button text with "&" before its mnemonic letter: the text to
// show ("&&" becomes "&") and the index of the letter to underline (-1 for
// none).
struct Mnemonic {
    std::u16string text;
    int index = -1;
};
Mnemonic splitMnemonic(std::u16string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD. When offsets is
// given it receives, for every UTF-16 unit and one past the end, the byte
// offset where that unit's character starts.
std::string toUtf8(std::u16string_view text, std::vector<int>* offsets = nullptr);

}  // namespace Sys::Gfx
