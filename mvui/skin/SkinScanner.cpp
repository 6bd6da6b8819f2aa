/*
 * Cuts a skin text into includes, rules, selectors, declarations and tokens, and reads typed
 * values from single tokens. removeComments comes first, and its OffsetMap leads positions in the
 * cleaned text back to the original, where placeOf turns them into line and column. The later
 * steps each work on a piece cut by an earlier one and return views with offsets relative to that
 * piece, so the text must stay alive and unchanged and the caller adds the offsets up. Text that
 * fits no form is passed over, and the value readers answer false for it.
 */
#include "mvui/skin/SkinScanner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace MvUi::SkinScan {

namespace {
constexpr std::size_t npos = std::string_view::npos;

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}
bool isWordOrDash(char c) {
    return isWord(c) || c == '-';
}

// Returns the end of the run that starts at pos; a result equal to pos means that nothing fitted.
std::size_t spanOf(std::string_view s, std::size_t pos, bool (*in)(char)) {
    while (pos < s.size() && in(s[pos])) ++pos;
    return pos;
}
}  // namespace

// ---- Places -------------------------------------------------------------------

void OffsetMap::add(std::size_t cleaned, std::size_t original) {
    // Marks must arrive with cleaned positions that never decrease, because original searches them
    // by halving.
    marks_.emplace_back(cleaned, original);
}

std::size_t OffsetMap::original(std::size_t pos) const {
    auto it = std::upper_bound(marks_.begin(), marks_.end(), pos,
                               [](std::size_t p, const auto& m) { return p < m.first; });
    if (it == marks_.begin()) return pos;
    --it;
    return it->second + (pos - it->first);
}

Place placeOf(std::string_view text, std::size_t offset) {
    Place p;
    offset = std::min(offset, text.size());
    // Only LF starts a new line, and columns count bytes, so a character of several UTF-8 bytes
    // moves the column by as many.
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

// ---- Comments -----------------------------------------------------------------

std::string removeComments(std::string_view text, OffsetMap* map) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;      // text before this is in out
    std::size_t lineEnd = npos;  // first CR or LF at or after lineFrom
    std::size_t lineFrom = npos;
    bool blockCanClose = true;  // false once a "/*" found no "*/" after it
    const std::size_t n = text.size();
    std::size_t p = 0;
    while (p + 1 < n) {
        const std::size_t slash = text.find('/', p);
        if (slash == npos || slash + 1 >= n) break;
        p = slash;
        std::size_t end = npos;  // the comment is [p, end); a line end after it stays
        if (text[p + 1] == '/') {
            // The line end found last is reused while p is still on the same line. Without this, a
            // long line with many "//" that do not form a comment would be scanned again for each
            // of them.
            if (lineFrom == npos || p + 2 < lineFrom || p + 2 > lineEnd) {
                lineFrom = p + 2;
                lineEnd = lineFrom;
                while (lineEnd < n && !isLineEnd(text[lineEnd])) ++lineEnd;
            }
            // A "//" comment needs LF or CR LF behind it. Before a lone CR, or on a last line
            // without a line end, the slashes stay in the text.
            if (lineEnd < n && text[lineEnd] == '\n') {
                end = lineEnd;
            } else if (lineEnd + 1 < n && text[lineEnd] == '\r' && text[lineEnd + 1] == '\n') {
                end = lineEnd;
            }
        } else if (text[p + 1] == '*' && blockCanClose) {
            const std::size_t close = text.find("*/", p + 2);
            if (close == npos) {
                blockCanClose = false;
            } else {
                end = close + 2;
            }
        }
        if (end == npos) {
            ++p;
            continue;
        }
        out.append(text.substr(copied, p - copied));
        if (map) map->add(out.size(), p);
        out.push_back(' ');
        if (map) map->add(out.size(), end);
        copied = end;
        p = end;
    }
    out.append(text.substr(copied));
    return out;
}

// ---- Includes -----------------------------------------------------------------

namespace {
// The directive whose "@import" stands at at, or false.
bool includeAt(std::string_view t, std::size_t at, Include& out) {
    std::size_t p = at + 7;  // "@import"
    const std::size_t afterWord = p;
    p = spanOf(t, p, isSpace);
    if (p == afterWord || p >= t.size()) return false;
    std::size_t q;  // after the name
    if (t.compare(p, 4, "url(") == 0) {
        std::size_t s = p + 4;
        if (s < t.size() && t[s] == '"') ++s;
        std::size_t e = s;
        while (e < t.size() && t[e] != '"' && t[e] != ')') ++e;
        if (e == s) return false;
        q = e;
        // The opening and the closing quote are each optional on their own; the ")" is required.
        if (q < t.size() && t[q] == '"') ++q;
        if (q >= t.size() || t[q] != ')') return false;
        ++q;
        out.name = t.substr(s, e - s);
        out.nameAt = s;
    } else if (t[p] == '"') {
        const std::size_t close = t.find('"', p + 1);
        if (close == npos || close == p + 1) return false;
        out.name = t.substr(p + 1, close - p - 1);
        out.nameAt = p + 1;
        q = close + 1;
    } else {
        return false;
    }
    // Flags: the longest run of blanks, words and "|" that ends at a line end
    // or the end of the text; without one, the name itself must end there.
    auto endsHere = [&](std::size_t e) { return e == t.size() || isLineEnd(t[e]); };
    std::size_t e = npos;
    if (q < t.size() && isSpace(t[q])) {
        std::size_t r = q;
        while (r < t.size() && (isWord(t[r]) || isSpace(t[r]) || t[r] == '|')) ++r;
        // Going backwards from the end of the run finds the longest match first. The loop stops
        // short of q, so a name with nothing behind it is left to the test below.
        for (std::size_t c = r; c > q; --c)
            if (endsHere(c)) {
                e = c;
                break;
            }
    }
    if (e == npos) {
        // Other text behind the name, such as a ";", means that this is not an include.
        if (!endsHere(q)) return false;
        e = q;
    }
    // Takes one line-end character along; after CR LF the LF is left for the text that follows.
    out.end = e < t.size() ? e + 1 : e;
    return true;
}
}  // namespace

std::vector<Include> findIncludes(std::string_view t) {
    std::vector<Include> found;
    std::size_t from = 0;
    while (from < t.size()) {
        std::size_t at = t.find("@import", from);
        bool ok = false;
        Include inc;
        while (at != npos) {
            if (includeAt(t, at, inc)) {
                ok = true;
                break;
            }
            at = t.find("@import", at + 1);
        }
        if (!ok) break;
        // The match begins with the blanks before "@import".
        std::size_t b = at;
        while (b > from && isSpace(t[b - 1])) --b;
        // The blanks are taken back only as far as the previous include's end, so two includes
        // never overlap.
        inc.begin = b;
        found.push_back(inc);
        from = inc.end;
    }
    return found;
}

// ---- Rules --------------------------------------------------------------------

bool nextRule(std::string_view t, std::size_t& pos, Rule& out) {
    while (pos < t.size()) {
        const std::size_t open = t.find('{', pos);
        if (open == npos) break;
        if (open == pos) {  // the selectors need one character
            pos = open + 1;
            continue;
        }
        // The first "}" ends the block, so blocks do not nest and a "{" inside one is part of its
        // text.
        const std::size_t close = t.find('}', open + 1);
        if (close == npos) break;  // no later "{" can close either
        if (close == open + 1) {   // an empty block is no rule
            pos = open + 1;
            continue;
        }
        out.selectors = t.substr(pos, open - pos);
        out.selectorsAt = pos;
        out.block = t.substr(open + 1, close - open - 1);
        out.blockAt = open + 1;
        pos = close + 1;
        return true;
    }
    // Moves to the end so that a further call also returns false at once.
    pos = t.size();
    return false;
}

std::vector<std::pair<std::string_view, std::size_t>> splitSelectors(std::string_view list) {
    std::vector<std::pair<std::string_view, std::size_t>> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        if (comma == npos) {
            if (start < list.size()) pieces.emplace_back(list.substr(start), start);
            return pieces;
        }
        // Empty pieces between commas are kept, but nothing is added for an empty end: "a,,b"
        // gives "a" at 0, "" at 2 and "b" at 3, while "a," gives only "a".
        pieces.emplace_back(list.substr(start, comma - start), start);
        start = comma + 1;
    }
}

// Reads one compound from the front of s and returns how far it got, surrounding blanks included.
// 0 means that s starts with something no compound can begin with, and callers must stop there or
// they would loop for ever.
std::size_t scanCompound(std::string_view s, Compound& out) {
    out = Compound();
    std::size_t p = spanOf(s, 0, isSpace);
    std::size_t e = spanOf(s, p, isWordOrDash);
    if (e > p) {
        out.type = s.substr(p, e - p);
        p = e;
    } else if (p < s.size() && s[p] == '*') {
        out.type = s.substr(p, 1);
        ++p;
    }
    auto marked = [&](char mark, std::string_view& word) {
        if (p + 1 < s.size() && s[p] == mark) {
            const std::size_t we = spanOf(s, p + 1, isWordOrDash);
            if (we > p + 1) {
                word = s.substr(p + 1, we - p - 1);
                p = we;
            }
        }
    };
    // The order is fixed as id, class, state. In ".x#y" the class is read after the id was passed
    // over, so the call returns 2 and "#y" is left to be read as a compound of its own. A mark
    // with no word behind it is not consumed.
    marked('#', out.id);
    marked('.', out.cls);
    marked(':', out.state);
    // "<" belongs to this compound only when no blank stands between them, as in "a< b".
    if (p < s.size() && s[p] == '<') {
        out.less = true;
        ++p;
    }
    return spanOf(s, p, isSpace);
}

// ---- Declarations and tokens -----------------------------------------------------

bool nextDeclaration(std::string_view b, std::size_t& pos, Declaration& out) {
    while (pos < b.size()) {
        const std::size_t p = pos;
        if (isSpace(b[p])) {
            ++pos;
            continue;
        }
        const std::size_t e = spanOf(b, p, [](char c) { return !isSpace(c); });
        // The name is the longest part of the run before a ":" that a ";"
        // follows: first a ":" after the blanks behind the run, then each
        // ":" inside it from the right.
        const std::size_t w = spanOf(b, e, isSpace);
        std::size_t semi = b.find(';', e);
        if (w < b.size() && b[w] == ':' && semi != npos) {
            out.name = b.substr(p, e - p);
            out.nameAt = p;
            // Only blanks and the ":" lie between e and here, so the ";" already found is still
            // ahead and this search cannot fail.
            semi = b.find(';', w + 1);
            out.value = b.substr(w + 1, semi - w - 1);
            out.valueAt = w + 1;
            pos = semi + 1;
            return true;
        }
        // Goes from the right, noting each ";" on the way, so a ":" counts only if a ";" follows
        // it. In "font:bold;" the ";" at 9 is seen first, then the ":" at 4 gives the name "font"
        // and the value "bold". "a:b:c;" gives the name "a:b". A declaration with no ";" behind it
        // is not returned.
        for (std::size_t k = e; k-- > p + 1;) {
            if (b[k] == ';') semi = k;
            if (b[k] == ':' && semi != npos) {
                semi = b.find(';', k + 1);
                out.name = b.substr(p, k - p);
                out.nameAt = p;
                out.value = b.substr(k + 1, semi - k - 1);
                out.valueAt = k + 1;
                pos = semi + 1;
                return true;
            }
        }
        // Every start inside this run fails alike.
        pos = e;
    }
    return false;
}

bool nextToken(std::string_view v, std::size_t& pos, Token& out) {
    while (pos < v.size()) {
        const std::size_t p = pos;
        const char c = v[p];
        if (isSpace(c)) {
            ++pos;
            continue;
        }
        if (isWord(c)) {  // a function form: word "(" ... ")"
            const std::size_t w = spanOf(v, p, isWord);
            // Blanks are allowed up to the first ")", which keeps "rgb(1, 2, 3)" one token. Empty
            // brackets do not count as this form, and "x()" is read as a plain run below.
            if (w + 1 < v.size() && v[w] == '(' && v[w + 1] != ')') {
                const std::size_t close = v.find(')', w + 1);
                if (close != npos) {
                    out.text = v.substr(p, close + 1 - p);
                    out.at = p;
                    pos = close + 1;
                    return true;
                }
            }
        }
        if (c == '"' || c == '\'') {
            const std::size_t close = v.find(c, p + 1);
            if (close != npos && close > p + 1) {
                out.text = v.substr(p + 1, close - p - 1);
                out.at = p + 1;
                pos = close + 1;
                return true;
            }
            // An unclosed or empty double quote has to be stepped over here: the plain run below
            // stops at this character, so it would return an empty token and leave pos where it
            // was.
            if (c == '"') {
                ++pos;
                continue;
            }
        }
        const std::size_t e = spanOf(v, p, [](char ch) { return !isSpace(ch) && ch != '"'; });
        out.text = v.substr(p, e - p);
        out.at = p;
        pos = e;
        return true;
    }
    return false;
}

// ---- Value forms --------------------------------------------------------------

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits at p, as their value modulo 256.
bool component(std::string_view s, std::size_t& p, uint8_t& out) {
    const std::size_t start = p;
    // Masking after each digit gives the same remainder as masking the whole number and cannot
    // overflow: "300" passes through 3 and 30 and ends as 300 & 0xFF = 44.
    unsigned v = 0;
    while (p < s.size() && isDigit(s[p])) v = (v * 10 + unsigned(s[p++] - '0')) & 0xFF;
    out = uint8_t(v);
    return p > start;
}

bool components(std::string_view s, std::string_view head, int count, uint8_t* out) {
    if (s.substr(0, head.size()) != head) return false;
    std::size_t p = head.size();
    for (int i = 0; i < count; ++i) {
        p = spanOf(s, p, isSpace);
        if (!component(s, p, out[i])) return false;
        p = spanOf(s, p, isSpace);
        const char want = i + 1 < count ? ',' : ')';
        if (p >= s.size() || s[p] != want) return false;
        ++p;
    }
    return p == s.size();
}

// One number of a length at p, with its optional "px"; false when the
// form does not fit or the number does not fit a double.
bool number(std::string_view s, std::size_t& p, double& out) {
    const std::size_t start = p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    const std::size_t intBegin = p;
    p = spanOf(s, p, isDigit);
    const std::size_t intEnd = p;
    // A point counts only with a digit behind it, so ".5" is read whole, while "5." stops before
    // the point and the caller then refuses the rest.
    if (p + 1 < s.size() && s[p] == '.' && isDigit(s[p + 1])) {
        p = spanOf(s, p + 1, isDigit);
    } else if (intEnd == intBegin) {
        return false;
    }
    std::size_t from = start;
    if (s[from] == '+') ++from;  // from_chars takes no "+"
    double v = 0;
    const auto r = std::from_chars(s.data() + from, s.data() + p, v, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small is 0; too large is no length.
        for (std::size_t i = intBegin; i < intEnd; ++i)
            if (s[i] != '0') return false;
        v = 0;
    } else if (r.ec != std::errc() || r.ptr != s.data() + p || !std::isfinite(v)) {
        return false;
    }
    // A negative zero also becomes plain 0 here.
    out = std::fabs(v) < std::numeric_limits<double>::min() ? 0.0 : v;  // no subnormals
    // compare accepts p at the very end of s, so no length test is needed first.
    if (s.compare(p, 2, "px") == 0) p += 2;
    return true;
}

bool numbers(std::string_view s, int count, double* out) {
    std::size_t p = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (p >= s.size() || s[p] != '/') return false;
            ++p;
        }
        if (!number(s, p, out[i])) return false;
    }
    // Leftover text fails the whole form, yet out may already be written: "12em" stores 12 and
    // returns false. Callers must not use out after false.
    return p == s.size();
}
}  // namespace

bool hexColour(std::string_view s, Color& out) {
    if (s.size() != 7 || s[0] != '#') return false;
    int d[6];
    for (int i = 0; i < 6; ++i)
        if ((d[i] = hexDigit(s[std::size_t(i) + 1])) < 0) return false;
    out = Color(uint8_t(d[0] * 16 + d[1]), uint8_t(d[2] * 16 + d[3]), uint8_t(d[4] * 16 + d[5]), 255);
    return true;
}

bool rgbColour(std::string_view s, Color& out) {
    uint8_t c[3];
    if (!components(s, "rgb(", 3, c)) return false;
    out = Color(c[0], c[1], c[2], 255);
    return true;
}

bool rgbaColour(std::string_view s, Color& out) {
    uint8_t c[4];
    // Alpha is a whole number like the other three, so "rgba(0,0,0,0.5)" is refused at the point.
    if (!components(s, "rgba(", 4, c)) return false;
    out = Color(c[0], c[1], c[2], c[3]);
    return true;
}

bool integer(std::string_view s, int& out) {
    std::size_t p = spanOf(s, 0, isSpace);
    const std::size_t start = p;
    long long v = 0;
    while (p < s.size() && isDigit(s[p])) {
        // Capping at each digit keeps v within int, so the next step cannot overflow; longer
        // numbers end as the largest int.
        v = std::min<long long>(v * 10 + (s[p] - '0'), std::numeric_limits<int>::max());
        ++p;
    }
    if (p == start || spanOf(s, p, isSpace) != s.size()) return false;
    out = int(v);
    return true;
}

bool length(std::string_view s, double& out) {
    return numbers(s, 1, &out);
}

bool pair(std::string_view s, double& x, double& y) {
    // Read into a local array, so that x and y keep their values when the form does not fit.
    double v[2];
    if (!numbers(s, 2, v)) return false;
    x = v[0];
    y = v[1];
    return true;
}

bool quadruple(std::string_view s, double (&out)[4]) {
    double v[4];
    if (!numbers(s, 4, v)) return false;
    std::copy(v, v + 4, out);
    return true;
}

bool image(std::string_view s, Image& out) {
    if (s.size() < 5 || s.substr(0, 4) != "url(" || s.back() != ')') return false;
    const std::string_view m = s.substr(4, s.size() - 5);
    if (m.find(')') != npos) return false;
    auto nameChar = [](char c) { return c != ',' && c != '"'; };
    std::size_t p = !m.empty() && m[0] == '"' ? 1 : 0;
    const std::size_t blanksFrom = p;
    p = spanOf(m, p, isSpace);
    std::size_t nameBegin = p;
    if (p >= m.size() || !nameChar(m[p])) {
        // The name may take the last blank back; a quote cannot be given back
        // without the name starting at it.
        if (p == blanksFrom) return false;
        nameBegin = p - 1;
    }
    std::size_t e = nameBegin;
    while (e < m.size() && nameChar(m[e])) ++e;
    out.name = m.substr(nameBegin, e - nameBegin);
    if (e < m.size() && m[e] == ',') ++e;
    // Says only that text remains after the name; readInsets decides whether it holds four
    // numbers. "url(a.png,1,2,3,4)" leaves "1,2,3,4", while a quoted name alone leaves its closing
    // quote, which reads as no insets.
    out.hasInsets = e < m.size();
    out.insets = out.hasInsets ? m.substr(e) : std::string_view();
    return true;
}

// Returns how many numbers were read; entries from that index on are untouched. Text after the
// fourth number is ignored.
int readInsets(std::string_view s, double (&out)[4]) {
    std::size_t p = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p >= s.size() || s[p] != ',') return i;
            ++p;
        }
        p = spanOf(s, p, isSpace);
        std::size_t from = p;
        // from_chars takes no "+". It is skipped only when no "-" follows, or "+-3" would be read
        // as -3.
        if (from < s.size() && s[from] == '+' && from + 1 < s.size() && s[from + 1] != '-') ++from;
        double v = 0;
        const auto r = std::from_chars(s.data() + from, s.data() + s.size(), v);
        // from_chars also reads "inf" and "nan", which the finite test turns away.
        if (r.ec != std::errc() || !std::isfinite(v)) return i;
        out[i] = v;
        p = std::size_t(r.ptr - s.data());
    }
    return 4;
}

}  // namespace MvUi::SkinScan
