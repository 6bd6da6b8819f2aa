/*
 * Turns a skin text into a SkinSyntax along two separate paths, scanSkin through the SkinScan
 * functions and referenceScan through regular expressions. Both strip comments first, then collect
 * includes, and read rules from the end of the last include onwards, splitting them into selectors
 * and declarations. Each path also classifies its tokens with its own forms function. Keys,
 * colours and numbers go through shared helpers, so a difference between two results comes from
 * the reading and not from the formatting. describe prints either result.
 */
#include "mvui/testing/SkinReference.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <regex>

#include "mvui/skin/SkinScanner.h"

namespace MvUiTest {

namespace {

// Packs ids, classes and types into one byte each, with the active state above them.
// "a#b.c:active" counts one id, one class and two types, since active on the last compound adds a
// type, and gives 0x01010102. Active on an earlier compound and other states add nothing.
uint32_t keyOf(const std::vector<SkinSyntax::Compound>& compounds) {
    uint64_t types = 0, classes = 0, ids = 0, state = 0;
    for (std::size_t i = 0; i < compounds.size(); ++i) {
        const auto& c = compounds[i];
        if (!c.type.empty() && c.type != "*") ++types;
        if (!c.id.empty()) ++ids;
        if (!c.cls.empty()) ++classes;
        if (i + 1 == compounds.size() && c.state == "active") {
            state = 1;
            ++types;
        }
    }
    return uint32_t((((ids * 256 + classes) * 256 + types) & 0xFFFFFF) | state << 24);
}

std::string colourText(unsigned r, unsigned g, unsigned b, unsigned a) {
    return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," + std::to_string(a);
}

std::string numberText(double v) {
    char buf[64];
    // Seventeen significant digits tell any two different doubles apart, so equal text means equal
    // value; 0.1 prints as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// ---- The reference ------------------------------------------------------------

const std::regex& rx(const char* pattern) {
    // A handful of patterns, each compiled once.
    static std::list<std::pair<const char*, std::regex>> cache;  // stable addresses
    // The lookup compares addresses, not pattern text, so callers pass the named arrays below; a
    // pattern built in a temporary buffer would not be recognised reliably.
    for (auto& [p, r] : cache)
        if (p == pattern) return r;
    cache.emplace_back(pattern, std::regex(pattern, std::regex::ECMAScript));
    return cache.back().second;
}

// A "//" comment needs its line end to match, and a block comment its closing mark; without them
// the text stays as it is.
const char kComment[] = "//.*\r?\n|/\\*(?:.|[\n\r])*?\\*/";
// The name lands in group 1 for the url form and in group 2 for the quoted form. A semicolon
// directly after the name prevents a match.
const char kImport[] =
    "(?:^|[\r\n]*)\\s*@import\\s+(?:url\\(\"?([^\"\\)]+)\"?\\)|\"([^\"]+)\")(\\s+[\\w|\\s]*)?(?:$|[\r\n])";
// Both groups need at least one character, so a list followed by {} is not a rule.
const char kRule[] = "([^\\{]+)\\{([^\\}]+)\\}";
// The closing semicolon is required, so a last declaration without one is dropped. The name is
// greedy: "a:b: c;" has the name "a:b".
const char kDeclaration[] = "(\\S+)\\s*:([^;]*);";
// The alternatives are tried in order, which keeps "rgb(1, 2, 3)" as one token despite its blanks.
const char kToken[] = "([\\w]+\\([^)]+\\))|\"([^\"]+)\"|'([^']+)'|([^\\s\"]+)";
// All parts are optional, so this can match nothing, and loops over it must stop at length zero.
// The order of parts is fixed: ".a#b" reads as two compounds.
const char kCompound[] = "\\s*([\\w-]+|\\*)?(?:#([\\w-]+))?(?:\\.([\\w-]+))?(?::([\\w-]+))?(<)?\\s*";
const char kHex[] = "#([0-9A-Fa-f]{6})";
const char kRgb[] = "rgb\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\)";
const char kRgba[] = "rgba\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\)";
const char kInteger[] = "\\s*(\\d+)\\s*";
const char kLength[] = "([+-]?\\d*\\.?\\d+)(?:px)?";
const char kPair[] = "([+-]?\\d*\\.?\\d+)(?:px)?/([+-]?\\d*\\.?\\d+)(?:px)?";
const char kQuad[] =
    "([+-]?\\d*\\.?\\d+)(?:px)?/([+-]?\\d*\\.?\\d+)(?:px)?/([+-]?\\d*\\.?\\d+)(?:px)?/"
    "([+-]?\\d*\\.?\\d+)(?:px)?";
const char kImage[] = "url\\(\"?\\s*([^,)\"]+)\\s*,?([^)]+)?\"?\\)";

// Keeps the value modulo 256 at each digit, so long input cannot overflow; "300" gives 44.
unsigned low8(const std::string& digits) {
    unsigned v = 0;
    for (char c : digits) v = (v * 10 + unsigned(c - '0')) & 0xFF;
    return v;
}

// strtod on a capture; an overflow is no number.
bool refNumber(const std::string& s, double& out) {
    out = std::strtod(s.c_str(), nullptr);
    // This also turns "-0" into plain 0, so its text carries no sign.
    if (std::fabs(out) < 2.2250738585072014e-308) out = 0;  // as the scanner: no subnormals
    return std::isfinite(out);
}

}  // namespace

std::string referenceForms(std::string_view tokenView) {
    // The match results hold iterators into this string, so it has to outlive m.
    const std::string t(tokenView);
    std::string out;
    // A token may fit several forms, and all are listed: "12" gives "integer 12 | length 12". The
    // order and wording must agree with scannedForms, because SkinSyntax compares these strings.
    auto add = [&](const std::string& s) { out += (out.empty() ? "" : " | ") + s; };
    std::smatch m;
    if (std::regex_match(t, m, rx(kHex))) {
        const std::string h = m[1];
        const unsigned v = unsigned(std::strtoul(h.c_str(), nullptr, 16));
        add("colour " + colourText(v >> 16, (v >> 8) & 0xFF, v & 0xFF, 255));
    }
    if (std::regex_match(t, m, rx(kRgb)))
        add("colour " + colourText(low8(m[1]), low8(m[2]), low8(m[3]), 255));
    if (std::regex_match(t, m, rx(kRgba)))
        add("colour " + colourText(low8(m[1]), low8(m[2]), low8(m[3]), low8(m[4])));
    if (std::regex_match(t, m, rx(kInteger))) {
        const std::string d = m[1];
        long long v = 0;
        // Clamping at each digit keeps v small enough for the next multiplication; "99999999999"
        // ends as 2147483647.
        for (char c : d) v = std::min<long long>(v * 10 + (c - '0'), 0x7FFFFFFF);
        add("integer " + std::to_string(v));
    }
    double a, b, c, d;
    if (std::regex_match(t, m, rx(kLength)) && refNumber(m[1], a)) add("length " + numberText(a));
    if (std::regex_match(t, m, rx(kPair)) && refNumber(m[1], a) && refNumber(m[2], b))
        add("pair " + numberText(a) + "," + numberText(b));
    if (std::regex_match(t, m, rx(kQuad)) && refNumber(m[1], a) && refNumber(m[2], b) && refNumber(m[3], c) &&
        refNumber(m[4], d))
        add("quad " + numberText(a) + "," + numberText(b) + "," + numberText(c) + "," + numberText(d));
    // "url(a.png, 1 2)" gives "image [a.png] [ 1 2]"; the blank after the comma is kept.
    if (std::regex_match(t, m, rx(kImage)))
        add("image [" + m[1].str() + "]" + (m[2].matched && m[2].length() ? " [" + m[2].str() + "]" : ""));
    return out.empty() ? "word" : out;
}

std::string scannedForms(std::string_view t) {
    using namespace MvUi::SkinScan;
    std::string out;
    auto add = [&](const std::string& s) { out += (out.empty() ? "" : " | ") + s; };
    MvUi::Color col;
    if (hexColour(t, col)) add("colour " + colourText(col.red, col.green, col.blue, col.alpha));
    if (rgbColour(t, col)) add("colour " + colourText(col.red, col.green, col.blue, col.alpha));
    if (rgbaColour(t, col)) add("colour " + colourText(col.red, col.green, col.blue, col.alpha));
    int i;
    if (integer(t, i)) add("integer " + std::to_string(i));
    double a, b, q[4];
    if (length(t, a)) add("length " + numberText(a));
    if (pair(t, a, b)) add("pair " + numberText(a) + "," + numberText(b));
    if (quadruple(t, q))
        add("quad " + numberText(q[0]) + "," + numberText(q[1]) + "," + numberText(q[2]) + "," +
            numberText(q[3]));
    Image im;
    if (image(t, im))
        add("image [" + std::string(im.name) + "]" +
            (im.hasInsets ? " [" + std::string(im.insets) + "]" : ""));
    // Reached with nothing added when no form fits, so a word is the fallback and never appears
    // beside another form.
    return out.empty() ? "word" : out;
}

SkinSyntax referenceScan(std::string_view textView) {
    SkinSyntax s;
    const std::string text(textView);
    // Comments: one blank each; a "//" comment's line end stays.
    {
        std::string out;
        auto last = text.cbegin();
        for (std::sregex_iterator it(text.begin(), text.end(), rx(kComment)), end; it != end; ++it) {
            const auto& m = *it;
            out.append(last, m[0].first);
            out += ' ';
            const std::string whole = m.str();
            // The line end has to survive because kImport ends at one; otherwise the next line
            // would join an include that has a trailing comment.
            if (whole.rfind("//", 0) == 0)
                out += whole.size() >= 2 && whole[whole.size() - 2] == '\r' ? "\r\n" : "\n";
            last = m[0].second;
        }
        out.append(last, text.cend());
        s.cleaned = out;
    }
    const std::string& t = s.cleaned;
    // Offsets from here on count in the cleaned text, not in the input.
    std::size_t firstBrace = t.find('{');
    for (std::sregex_iterator it(t.begin(), t.end(), rx(kImport)), end; it != end; ++it) {
        const auto& m = *it;
        s.includes.push_back(m[1].length() ? m[1].str() : m[2].str());
        // Overwritten by each include, so the last one decides; text between includes is never
        // read as rules.
        s.rulesBegin = std::size_t(m.position(0) + m.length(0));
    }
    s.braceBeforeInclude =
        !s.includes.empty() && firstBrace != std::string::npos && firstBrace < s.rulesBegin;
    const std::string rules = t.substr(s.rulesBegin);
    for (std::sregex_iterator it(rules.begin(), rules.end(), rx(kRule)), end; it != end; ++it) {
        SkinSyntax::Rule rule;
        const std::string list = (*it)[1];
        const std::string block = (*it)[2];
        std::vector<std::string> pieces;
        std::size_t start = 0;
        // "a,,b" yields an empty middle piece, which becomes a selector without compounds and with
        // key 0, while a trailing comma adds no piece.
        for (std::size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1)
            pieces.push_back(list.substr(start, comma - start));
        if (start < list.size()) pieces.push_back(list.substr(start));
        for (const auto& piece : pieces) {
            SkinSyntax::Selector sel;
            sel.text = piece;
            std::string rest = piece;
            std::smatch m;
            // An unexpected character gives an empty match at the front and ends the loop, so "a >
            // b" yields only the compound a.
            while (!rest.empty() && std::regex_search(rest, m, rx(kCompound)) && m.length(0) > 0) {
                SkinSyntax::Compound c;
                const bool last = m.suffix().length() == 0;
                c.type = m[1];
                c.id = m[2];
                c.cls = m[3];
                c.state = m[4];
                // In "a<b" both compounds are strict; in "a b" only b is.
                c.strict = m[5].length() > 0 || last;
                sel.compounds.push_back(c);
                // Assigning rest invalidates the iterators in m, so the captures are copied out
                // before this.
                rest = m.suffix();
            }
            // Needed when the loop stopped early, as the last compound found did not then reach
            // the end of the piece.
            if (!sel.compounds.empty()) sel.compounds.back().strict = true;
            sel.key = keyOf(sel.compounds);
            rule.selectors.push_back(sel);
        }
        for (std::sregex_iterator d(block.begin(), block.end(), rx(kDeclaration)); d != end; ++d) {
            SkinSyntax::Declaration decl;
            decl.name = (*d)[1];
            decl.value = (*d)[2];
            const std::string& v = decl.value;
            for (std::sregex_iterator k(v.begin(), v.end(), rx(kToken)); k != end; ++k) {
                std::string tok = (*k)[0];
                // Taking the group instead of the whole match drops the quotes around a quoted
                // token.
                for (int g = 4; g >= 1; --g)
                    if ((*k)[g].length() > 0) {
                        tok = (*k)[g];
                        break;
                    }
                decl.tokens.push_back(tok);
                decl.forms.push_back(referenceForms(tok));
            }
            rule.declarations.push_back(decl);
        }
        s.rules.push_back(rule);
    }
    return s;
}

SkinSyntax scanSkin(std::string_view text) {
    using namespace MvUi::SkinScan;
    SkinSyntax s;
    s.cleaned = removeComments(text);
    // This view points into s.cleaned, which must stay unchanged while the scan runs.
    const std::string_view t = s.cleaned;
    const auto includes = findIncludes(t);
    for (const auto& inc : includes) s.includes.emplace_back(inc.name);
    if (!includes.empty()) s.rulesBegin = includes.back().end;
    const std::size_t firstBrace = t.find('{');
    s.braceBeforeInclude =
        !includes.empty() && firstBrace != std::string_view::npos && firstBrace < s.rulesBegin;
    std::size_t pos = s.rulesBegin;
    Rule r;
    while (nextRule(t, pos, r)) {
        SkinSyntax::Rule rule;
        for (const auto& [piece, at] : splitSelectors(r.selectors)) {
            SkinSyntax::Selector sel;
            sel.text = piece;
            std::string_view rest = piece;
            Compound c;
            while (!rest.empty()) {
                const std::size_t n = scanCompound(rest, c);
                // Without this stop rest would not shrink and the loop would not end.
                if (n == 0) break;
                const bool last = n == rest.size();
                sel.compounds.push_back({std::string(c.type), std::string(c.id), std::string(c.cls),
                                         std::string(c.state), c.less || last});
                rest.remove_prefix(n);
            }
            if (!sel.compounds.empty()) sel.compounds.back().strict = true;
            sel.key = keyOf(sel.compounds);
            rule.selectors.push_back(sel);
        }
        // The cursor restarts for each block, as tp does for each value.
        std::size_t dp = 0;
        Declaration d;
        while (nextDeclaration(r.block, dp, d)) {
            SkinSyntax::Declaration decl;
            decl.name = d.name;
            decl.value = d.value;
            std::size_t tp = 0;
            Token tok;
            while (nextToken(d.value, tp, tok)) {
                decl.tokens.emplace_back(tok.text);
                // Uses the scanner's own forms, so token classification is compared too.
                decl.forms.push_back(scannedForms(tok.text));
            }
            rule.declarations.push_back(decl);
        }
        s.rules.push_back(rule);
    }
    return s;
}

// Brackets make blanks visible, and separators are printed even for empty parts: a lone type a
// shows as "{a#.: strict}".
std::string describe(const SkinSyntax& s) {
    std::string o = "cleaned=[" + s.cleaned + "]\nincludes:";
    for (const auto& i : s.includes) o += " [" + i + "]";
    o += "\nrulesBegin=" + std::to_string(s.rulesBegin) +
         (s.braceBeforeInclude ? " brace-before-include" : "");
    for (const auto& r : s.rules) {
        o += "\nrule:";
        for (const auto& sel : r.selectors) {
            o += "\n  sel [" + sel.text + "] key=" + std::to_string(sel.key) + ":";
            for (const auto& c : sel.compounds)
                o += " {" + c.type + "#" + c.id + "." + c.cls + ":" + c.state + (c.strict ? " strict" : "") +
                     "}";
        }
        for (const auto& d : r.declarations) {
            o += "\n  decl [" + d.name + "]=[" + d.value + "]";
            // Relies on tokens and forms having equal length; both scans append to them in pairs.
            for (std::size_t i = 0; i < d.tokens.size(); ++i)
                o += " <" + d.tokens[i] + "|" + d.forms[i] + ">";
        }
    }
    return o + "\n";
}

}  // namespace MvUiTest
