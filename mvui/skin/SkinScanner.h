#pragma once
// The skin language read by hand: comments, includes, rules, selector
// compounds, declarations, tokens and value forms. Every step is one linear
// pass (no backtracking over outside text), so a huge comment or a text
// without "{" costs time in proportion to its length and no stack.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mvui/view/Geometry.h"

namespace MvUi::SkinScan {

// Where each piece of a text with comments removed came from.
class OffsetMap {
  public:
    // The offset in the original text of pos in the cleaned one.
    std::size_t original(std::size_t pos) const;
    // From pos on (cleaned), cleaned offsets map to original + (offset - pos).
    void add(std::size_t cleaned, std::size_t original);

  private:
    std::vector<std::pair<std::size_t, std::size_t>> marks_;
};

// 1-based line and column of an offset; a line ends at each line feed.
struct Place {
    std::size_t line = 1, column = 1;
};
Place placeOf(std::string_view text, std::size_t offset);

// Each comment becomes one blank. A "//" comment runs to a line feed and
// keeps the line end ("\n" or "\r\n"); without one it is not a comment. A
// "/*" comment ends at the first "*/".
std::string removeComments(std::string_view text, OffsetMap* map = nullptr);

struct Include {
    std::string_view name;  // the url form's name when given, else the quoted one
    std::size_t begin = 0, end = 0, nameAt = 0;
};
// Every include directive, each searched from the end of the one before.
std::vector<Include> findIncludes(std::string_view text);

struct Rule {
    std::string_view selectors, block;
    std::size_t selectorsAt = 0, blockAt = 0;
};
// The next "selectors { block }" at or after pos; pos moves past it.
bool nextRule(std::string_view text, std::size_t& pos, Rule& out);

// The selector list split at every ","; the piece after the last comma only
// when it is not empty. Offsets are those of the pieces in list.
std::vector<std::pair<std::string_view, std::size_t>> splitSelectors(std::string_view list);

struct Compound {
    std::string_view type, id, cls, state;
    bool less = false;  // written with "<" after it
};
// The compound at the start of rest and the length it takes; 0 ends the
// selector (nothing that can begin a compound).
std::size_t scanCompound(std::string_view rest, Compound& out);

struct Declaration {
    std::string_view name, value;
    std::size_t nameAt = 0, valueAt = 0;
};
bool nextDeclaration(std::string_view block, std::size_t& pos, Declaration& out);

struct Token {
    std::string_view text;
    std::size_t at = 0;
};
bool nextToken(std::string_view value, std::size_t& pos, Token& out);

// ---- Value forms: each tests a whole token. -----------------------------------

// "#rrggbb", alpha 255.
bool hexColour(std::string_view token, Color& out);
// "rgb(r, g, b)" and "rgba(r, g, b, a)"; each component keeps its low 8 bits.
bool rgbColour(std::string_view token, Color& out);
bool rgbaColour(std::string_view token, Color& out);
inline bool colour(std::string_view token, Color& out) {
    return hexColour(token, out) || rgbColour(token, out) || rgbaColour(token, out);
}
// Digits with blanks around; saturates at the largest int.
bool integer(std::string_view token, int& out);
// "[+-]digits[.digits]" or "[+-].digits", with an optional "px". A number too
// large for a double is no length.
bool length(std::string_view token, double& out);
bool pair(std::string_view token, double& x, double& y);
bool quadruple(std::string_view token, double (&out)[4]);
struct Image {
    std::string_view name;  // up to the first ",", ")" or double quote
    std::string_view insets;
    bool hasInsets = false;
};
bool image(std::string_view token, Image& out);
// "%lf,%lf,%lf,%lf": how many finite numbers were read before the first misfit.
int readInsets(std::string_view text, double (&out)[4]);

inline bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool isWord(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace MvUi::SkinScan
