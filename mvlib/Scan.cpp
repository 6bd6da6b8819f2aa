// The scanning engine. It follows the rules of formatted stream extraction
// (leading white space skipped, eof set when a read reaches the end, fail set
// when nothing could be read) over a plain view of the input.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "mvlib/Text.h"

namespace MvLib {
namespace {

// A fixed set of six characters, so the result does not depend on the locale.
template <typename CharT>
bool isSpace(CharT c) {
    return c == CharT(' ') || c == CharT('\t') || c == CharT('\n') || c == CharT('\v') || c == CharT('\f') ||
           c == CharT('\r');
}

// Gives the digit's value, or -1 when the character is no digit of this base. For example "f" is
// 15 in base 16 but -1 in base 10, and "8" is -1 in base 8. Callers use the -1 to find where a
// number ends.
template <typename CharT>
int digitValue(CharT c, int base) {
    int v;
    if (c >= CharT('0') && c <= CharT('9'))
        v = static_cast<int>(c - CharT('0'));
    else if (c >= CharT('a') && c <= CharT('z'))
        v = static_cast<int>(c - CharT('a')) + 10;
    else if (c >= CharT('A') && c <= CharT('Z'))
        v = static_cast<int>(c - CharT('A')) + 10;
    else
        return -1;
    return v < base ? v : -1;
}

// A cursor over the input with the two stream flags. Reads past the end are kept out by the
// callers: peek() does no check, so atEnd() has to come first. atEnd() is also what sets eof,
// which means that merely looking for one more character at the end of the input is enough to set
// it.
template <typename CharT>
class Input {
  public:
    explicit Input(std::basic_string_view<CharT> s) : s_(s) {}
    bool good() const { return !eof && !fail; }
    bool atEnd() {
        if (pos_ >= s_.size()) {
            eof = true;
            return true;
        }
        return false;
    }
    CharT peek() const { return s_[pos_]; }
    void advance() { ++pos_; }
    void skipSpace() {
        while (!atEnd() && isSpace(peek())) advance();
    }
    std::size_t position() const { return pos_; }
    // Moves the cursor alone; eof and fail keep their values, so a caller that backs away from the
    // end has to clear eof itself.
    void rewind(std::size_t pos) { pos_ = pos; }

    bool eof = false;
    bool fail = false;

  private:
    std::basic_string_view<CharT> s_;
    std::size_t pos_ = 0;
};

// Sign and magnitude stay apart until the destination's type is known, so one reader serves signed
// and unsigned targets, and the full range of both 64-bit types can be held.
struct Number {
    bool negative = false;
    std::uint64_t magnitude = 0;
    bool overflow = false;
};

// Reads an optional sign and digits of the base; false when no digit came.
template <typename CharT>
bool readInteger(Input<CharT>& in, int base, Number& n) {
    in.skipSpace();
    if (in.atEnd()) {
        in.fail = true;
        return false;
    }
    // The sign is consumed even if no digit follows; a lone "-" then fails with the cursor after
    // it.
    if (in.peek() == CharT('+') || in.peek() == CharT('-')) {
        n.negative = in.peek() == CharT('-');
        in.advance();
    }
    bool any = false;
    // The leading "0" counts as a digit before the optional "x" is looked for. So "0x1F" gives 31,
    // and "0x" with nothing after it is accepted as 0 with the "x" consumed.
    if (base == 16 && !in.atEnd() && in.peek() == CharT('0')) {
        any = true;
        in.advance();
        if (!in.atEnd() && (in.peek() == CharT('x') || in.peek() == CharT('X'))) in.advance();
    }
    while (!in.atEnd()) {
        const int d = digitValue(in.peek(), base);
        if (d < 0) break;
        any = true;
        // Tests whether magnitude * base + d would pass the 64-bit maximum without computing it.
        // In base 10, 18446744073709551615 still passes, while a final 6 instead of 5 sets
        // overflow. Digits are consumed after an overflow too, so the cursor ends behind the whole
        // number; the magnitude is then meaningless.
        if (n.magnitude > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / base)
            n.overflow = true;
        else
            n.magnitude = n.magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        in.advance();
    }
    if (!any) in.fail = true;
    return any;
}

// The characters of a number: a short one stays on the stack (documents
// read tens of thousands), a long one spills into a string.
class NumberChars {
  public:
    void push_back(char c) {
        if (size_ < sizeof inline_) {
            inline_[size_++] = c;
            return;
        }
        // The 65th character moves the first 64 into the string. An empty spill_ is the sign that
        // the characters are still in inline_.
        if (spill_.empty()) spill_.assign(inline_, size_);
        spill_.push_back(c);
        ++size_;
    }
    void resize(std::size_t n) {
        size_ = n;
        if (!spill_.empty()) spill_.resize(n);
    }
    std::size_t size() const { return size_; }
    // The characters have no closing NUL, so they must be used together with size().
    const char* data() const { return spill_.empty() ? inline_ : spill_.data(); }

  private:
    char inline_[64];
    std::size_t size_ = 0;
    std::string spill_;
};

// The characters of a floating-point number, as extraction collects them.
template <typename CharT>
bool readFloat(Input<CharT>& in, double& out) {
    in.skipSpace();
    if (in.atEnd()) {
        in.fail = true;
        return false;
    }
    NumberChars t;
    auto take = [&] {
        // Narrowing loses nothing, because take() is called just for signs, digits, "." and "e" or
        // "E".
        t.push_back(static_cast<char>(in.peek()));
        in.advance();
    };
    if (in.peek() == CharT('+') || in.peek() == CharT('-')) take();
    // One digit on either side of the point is enough: "5." and ".5" are numbers, "." is not.
    bool digits = false;
    while (!in.atEnd() && in.peek() >= CharT('0') && in.peek() <= CharT('9')) {
        take();
        digits = true;
    }
    if (!in.atEnd() && in.peek() == CharT('.')) {
        take();
        while (!in.atEnd() && in.peek() >= CharT('0') && in.peek() <= CharT('9')) {
            take();
            digits = true;
        }
    }
    if (digits && !in.atEnd() && (in.peek() == CharT('e') || in.peek() == CharT('E'))) {
        // An "e" without exponent digits is not part of the number.
        const std::size_t mark = in.position();
        const std::size_t keep = t.size();
        take();
        if (!in.atEnd() && (in.peek() == CharT('+') || in.peek() == CharT('-'))) take();
        bool exp = false;
        while (!in.atEnd() && in.peek() >= CharT('0') && in.peek() <= CharT('9')) {
            take();
            exp = true;
        }
        // Backs out of the exponent attempt. For "12e+" the cursor returns to the "e" and the
        // collected text to "12". Looking for exponent digits may have set eof, which must be
        // cleared because the "e" is unread again; otherwise scanFrom would stop before the rest
        // of its format.
        if (!exp) {
            in.rewind(mark);
            in.eof = false;
            t.resize(keep);
        }
    }
    if (!digits) {
        in.fail = true;
        return false;
    }
    const char* b = t.data();
    // from_chars accepts a leading "-" but not a "+".
    if (*b == '+') ++b;
    auto r = std::from_chars(b, t.data() + t.size(), out);
    // A value beyond the range of double, such as "1e999", fails here and leaves out unchanged.
    if (r.ec != std::errc()) {
        in.fail = true;
        return false;
    }
    return true;
}

// Copies the bytes of v to an untyped address, so T must be exactly the type the destination's
// kind stands for; each caller casts to it first.
template <typename T>
void put(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Stores an integer into the destination's type; false when it does not fit
// (extraction fails on overflow) or the destination is not an integer.
bool storeInteger(const ScanArg& a, const Number& n, bool isSigned) {
    using K = ScanArg::Kind;
    if (n.overflow) return false;
    auto fitsSigned = [&](std::int64_t lo, std::int64_t hi, std::int64_t& v) {
        if (n.negative) {
            // The negative side reaches one further than the positive: for 8 bits, 128 is allowed
            // with a "-" and 127 without. Adding the 1 in unsigned arithmetic keeps the 64-bit
            // case from overflowing, and the subtraction below wraps to the right negative value.
            if (n.magnitude > static_cast<std::uint64_t>(hi) + 1) return false;
            v = static_cast<std::int64_t>(0 - n.magnitude);
            return v >= lo;
        }
        if (n.magnitude > static_cast<std::uint64_t>(hi)) return false;
        v = static_cast<std::int64_t>(n.magnitude);
        return true;
    };
    auto fitsUnsigned = [&](std::uint64_t hi, std::uint64_t& v) {
        // The limit is checked on the magnitude before negation, and hi then serves as a bit mask,
        // which works because it is all ones. For 8 bits, "-1" gives 255 and "-256" is refused.
        if (n.magnitude > hi) return false;
        // A "-" negates modulo the destination's range, as extraction does.
        v = n.negative ? (0 - n.magnitude) & hi : n.magnitude;
        return true;
    };
    std::int64_t sv = 0;
    std::uint64_t uv = 0;
    (void)isSigned;
    // The destination's kind, not the directive letter, selects range and width, so "%d" into a U8
    // accepts 0 to 255.
    switch (a.kind()) {
        case K::I8:
            if (!fitsSigned(INT8_MIN, INT8_MAX, sv)) return false;
            put(a.target(), static_cast<std::int8_t>(sv));
            return true;
        case K::I16:
            if (!fitsSigned(INT16_MIN, INT16_MAX, sv)) return false;
            put(a.target(), static_cast<std::int16_t>(sv));
            return true;
        case K::I32:
            if (!fitsSigned(INT32_MIN, INT32_MAX, sv)) return false;
            put(a.target(), static_cast<std::int32_t>(sv));
            return true;
        case K::I64:
            if (!fitsSigned(INT64_MIN, INT64_MAX, sv)) return false;
            put(a.target(), sv);
            return true;
        case K::U8:
            if (!fitsUnsigned(UINT8_MAX, uv)) return false;
            put(a.target(), static_cast<std::uint8_t>(uv));
            return true;
        case K::U16:
            if (!fitsUnsigned(UINT16_MAX, uv)) return false;
            put(a.target(), static_cast<std::uint16_t>(uv));
            return true;
        case K::U32:
            if (!fitsUnsigned(UINT32_MAX, uv)) return false;
            put(a.target(), static_cast<std::uint32_t>(uv));
            return true;
        case K::U64:
            if (!fitsUnsigned(UINT64_MAX, uv)) return false;
            put(a.target(), uv);
            return true;
        default:
            return false;
    }
}

// Copies text into a fixed buffer, cutting it to fit. With capacity 4, "hello" is stored as "hel"
// and a NUL, and the call still succeeds; the caller has already consumed the whole word from the
// input. The buffer's character width must match the input's, as nothing is converted.
template <typename CharT>
bool storeText(const ScanArg& a, const std::basic_string<CharT>& text) {
    using K = ScanArg::Kind;
    const K want = sizeof(CharT) == 1 ? K::Buf8 : sizeof(CharT) == 2 ? K::Buf16 : K::Buf32;
    if (a.kind() != want) return false;
    // There is no room even for the NUL, so nothing is written, yet this counts as a store.
    if (a.capacity() == 0) return true;
    const std::size_t n = std::min(a.capacity() - 1, text.size());
    CharT* d = static_cast<CharT*>(a.target());
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), d);
    d[n] = CharT(0);
    return true;
}

}  // namespace

namespace IO {

// Walks the format once, matching white space and literals and handing directives to the readers
// above. The result is the number of destinations stored. It is 0, not -1, when the input is
// empty, and destinations filled before a mismatch keep their values.
template <typename CharT>
int scanFrom(std::basic_string_view<CharT> input, const CharT* p, const CharT* end, ScanArgs list) {
    Input<CharT> in(input);
    std::size_t argPos = 0;
    int count = 0;
    // A destination that does not fit its directive ends the scan.
    auto nextArg = [&]() -> const ScanArg* { return argPos < list.size() ? &list[argPos++] : nullptr; };

    // A reader that touches the end of the input sets eof and so ends the loop, even if format is
    // left. With input "12" and format "%d%n" the number is stored, the count is 1 and the "%n" is
    // not reached.
    while (p != end && in.good()) {
        const CharT c = *p;
        // White space in the format matches any run of it in the input, including none.
        if (isSpace(c)) {
            ++p;
            in.skipSpace();
            continue;
        }
        // A literal, or "%%" for one "%" character, has to match exactly and skips no white space
        // first. A single "%" at the very end of the format falls through to the directive code,
        // which then stops.
        if (c != CharT('%') || (p + 1 != end && p[1] == CharT('%'))) {
            if (c == CharT('%')) ++p;
            ++p;
            if (in.atEnd() || in.peek() != c) break;
            in.advance();
            continue;
        }
        ++p;
        if (p == end) break;
        // A suppressed directive reads its input as usual but takes no destination and does not
        // raise the count.
        bool suppress = false;
        if (*p == CharT('*')) {
            suppress = true;
            ++p;
        }
        std::size_t width = 0;
        while (p != end && *p >= CharT('0') && *p <= CharT('9')) {
            // The cap bounds the value however many digits the format has. Of the directives
            // below, "s" is the one that applies the width.
            width = std::min<std::size_t>(width * 10 + static_cast<std::size_t>(*p - CharT('0')), 1u << 30);
            ++p;
        }
        int length = 0;
        if (p != end && *p == CharT('h')) {
            length = 1;
            ++p;
        } else if (p != end && *p == CharT('l')) {
            length = 2;
            ++p;
            if (p != end && *p == CharT('l')) {
                length = 3;
                ++p;
            }
        }
        (void)length;  // the destination's own type decides the width stored
        if (p == end) break;
        const CharT conv = *p++;
        // A break inside the switch leaves just the switch. stored raises the count afterwards,
        // stop ends the scan because of the format itself, and in.fail ends it through the loop
        // condition.
        bool stored = false;
        bool stop = false;
        switch (conv) {
            case CharT('d'):
            case CharT('i'):
            case CharT('u'):
            case CharT('o'):
            case CharT('x'):
            case CharT('p'): {
                // "i" reads decimal here and does not detect a prefix: "0x10" gives 0 and leaves
                // "x10" unread, whereas "x" reads it as 16.
                const int base = conv == CharT('o') ? 8 : conv == CharT('x') ? 16 : 10;
                Number n;
                if (!readInteger(in, base, n)) break;
                if (suppress) break;
                // The input is already consumed at this point. Running out of destinations is a
                // failure, as is a value that does not fit.
                const ScanArg* a = nextArg();
                if (!a || !storeInteger(*a, n, conv == CharT('d') || conv == CharT('i')))
                    in.fail = true;
                else
                    stored = true;
                break;
            }
            case CharT('e'):
            case CharT('E'):
            case CharT('a'):
            case CharT('f'): {
                double v = 0;
                if (!readFloat(in, v)) break;
                if (suppress) break;
                const ScanArg* a = nextArg();
                if (a && a->kind() == ScanArg::Kind::F32) {
                    // Checked before narrowing, because converting a double outside the range of
                    // float is undefined. "1e39" fails here.
                    if (std::abs(v) > std::numeric_limits<float>::max()) {
                        in.fail = true;
                        break;
                    }
                    put(a->target(), static_cast<float>(v));
                    stored = true;
                } else if (a && a->kind() == ScanArg::Kind::F64) {
                    put(a->target(), v);
                    stored = true;
                } else {
                    in.fail = true;
                }
                break;
            }
            case CharT('c'): {
                // Leading white space is skipped for a single character too, unlike in C's scanf;
                // " x" gives "x".
                in.skipSpace();
                if (in.atEnd()) {
                    in.fail = true;
                    break;
                }
                const CharT ch = in.peek();
                in.advance();
                if (suppress) break;
                const ScanArg* a = nextArg();
                using K = ScanArg::Kind;
                if (a && a->kind() == K::Ch8)
                    put(a->target(), static_cast<char>(ch));
                else if (a && a->kind() == K::Ch16)
                    put(a->target(), static_cast<char16_t>(ch));
                else if (a && a->kind() == K::Ch32)
                    put(a->target(), static_cast<char32_t>(ch));
                else {
                    in.fail = true;
                    break;
                }
                stored = true;
                break;
            }
            case CharT('s'): {
                in.skipSpace();
                std::basic_string<CharT> word;
                // A width of 0 means no limit. With width 3, "abcdef" stores "abc" and the next
                // directive starts at "d".
                while (!in.atEnd() && !isSpace(in.peek()) && (width == 0 || word.size() < width)) {
                    word.push_back(in.peek());
                    in.advance();
                }
                if (word.empty()) {
                    in.fail = true;
                    break;
                }
                if (suppress) break;
                const ScanArg* a = nextArg();
                if (!a || !storeText(*a, word))
                    in.fail = true;
                else
                    stored = true;
                break;
            }
            case CharT('['): {
                bool negate = false;
                if (p != end && *p == CharT('^')) {
                    negate = true;
                    ++p;
                }
                // The set ends at the first "]", so that character cannot be a member. The others
                // are taken literally, with no ranges: "[a-z]" matches "a", "-" and "z".
                const CharT* close = std::find(p, end, CharT(']'));
                if (close == end) {
                    stop = true;
                    break;
                }
                const std::basic_string_view<CharT> set(p, static_cast<std::size_t>(close - p));
                p = close + 1;
                std::basic_string<CharT> run;
                // No white space is skipped, and an empty run is stored and counted as an empty
                // string. The format "%[^,],%[^,]" on ",x" therefore fills "" and "x" and returns
                // 2.
                while (!in.atEnd() && ((set.find(in.peek()) != set.npos) != negate)) {
                    run.push_back(in.peek());
                    in.advance();
                }
                if (suppress) break;
                const ScanArg* a = nextArg();
                if (!a || !storeText(*a, run))
                    in.fail = true;
                else
                    stored = true;
                break;
            }
            case CharT('n'): {
                // The number of input characters consumed so far.
                if (suppress) break;
                const ScanArg* a = nextArg();
                Number n;
                // The position counts from the start of the input in its own character units.
                // Unlike in C's scanf, this store raises the returned count.
                n.magnitude = in.position();
                if (!a || !storeInteger(*a, n, true))
                    in.fail = true;
                else
                    stored = true;
                break;
            }
            default:
                stop = true;
                break;
        }
        if (stop) break;
        // eof is no obstacle: a value that runs up to the end of the input still counts.
        if (stored && !in.fail) ++count;
    }
    return count;
}

// The template is defined in this source file, so other files can link just against the character
// types listed here. A further type needs its own line.
template int scanFrom<char>(std::string_view, const char*, const char*, ScanArgs);
template int scanFrom<char16_t>(std::u16string_view, const char16_t*, const char16_t*, ScanArgs);
template int scanFrom<char32_t>(std::u32string_view, const char32_t*, const char32_t*, ScanArgs);

}  // namespace IO

// Reads one number starting at pos, after any white space. pos and out change only on success; on
// false the caller can try something else from the same place.
bool scanDecimal(std::u16string_view text, std::size_t& pos, double& out) {
    // The extent readFloat would collect, found on the text itself; a
    // number too long for the buffer goes the long way.
    const std::size_t n = text.size();
    std::size_t p = pos;
    while (p < n && isSpace(text[p])) ++p;
    const std::size_t start = p;
    auto digit = [&](std::size_t i) { return i < n && text[i] >= u'0' && text[i] <= u'9'; };
    if (p < n && (text[p] == u'+' || text[p] == u'-')) ++p;
    bool digits = false;
    for (; digit(p); ++p) digits = true;
    if (p < n && text[p] == u'.')
        for (++p; digit(p); ++p) digits = true;
    if (!digits) return false;
    bool exponent = false;
    if (p < n && (text[p] == u'e' || text[p] == u'E')) {
        std::size_t e = p + 1;
        if (e < n && (text[e] == u'+' || text[e] == u'-')) ++e;
        // An "e" belongs to the number only if a digit follows, with or without a sign between;
        // otherwise p stays before it, as after the rewind in readFloat.
        if (digit(e)) {
            for (; digit(e); ++e) {
            }
            p = e;
            exponent = true;
        }
    }
    // Up to 15 digits and no exponent, the documents' usual numbers: the
    // digits as a whole number, exact in a double, divided by an exact power
    // of ten is one correctly rounded operation, as from_chars is.
    if (p - start <= 17 && !exponent) {
        static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        std::size_t i = start;
        const bool negative = text[i] == u'-';
        if (text[i] == u'+' || text[i] == u'-') ++i;
        std::uint64_t whole = 0;
        int count = 0, fraction = -1;
        // For "-12.50" this ends with whole 1250, count 4 and fraction 2, giving 1250 / 100 = 12.5
        // and then -12.5. At most 17 digits come here, so whole cannot overflow.
        for (; i < p; ++i) {
            if (text[i] == u'.') {
                fraction = 0;
                continue;
            }
            whole = whole * 10 + std::uint64_t(text[i] - u'0');
            ++count;
            if (fraction >= 0) ++fraction;
        }
        if (count <= 15) {
            // fraction is -1 without a point and at most count otherwise, so the index stays
            // within the table. Applying the sign after the division keeps "-0" a negative zero.
            const double v = double(whole) / kTens[fraction > 0 ? fraction : 0];
            out = negative ? -v : v;
            pos = p;
            return true;
        }
    }
    char chars[64];
    if (p - start > sizeof chars) {
        Input<char16_t> in(text);
        // Goes back to pos rather than start, since readFloat skips the white space itself.
        in.rewind(pos);
        if (!readFloat(in, out)) return false;
        pos = in.position();
        return true;
    }
    std::size_t k = 0;
    // Drops a leading "+", which from_chars would refuse. The length test above guarantees that
    // the rest fits into chars.
    for (std::size_t i = text[start] == u'+' ? start + 1 : start; i < p; ++i) chars[k++] = char(text[i]);
    if (std::from_chars(chars, chars + k, out).ec != std::errc()) return false;
    pos = p;
    return true;
}

// Parses as double and then narrows. The local p keeps pos unmoved when the value is a valid
// double but too large for a float.
bool scanDecimal(std::u16string_view text, std::size_t& pos, float& out) {
    double v;
    std::size_t p = pos;
    if (!scanDecimal(text, p, v) || std::abs(v) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(v);
    pos = p;
    return true;
}

// Reads a decimal integer from pos on: " 42abc" from 0 gives 42 and moves pos to 3. Parsing goes
// into a local v, so out and pos stay as they were on failure, for instance on "2147483648", which
// is one too large.
bool scanWhole(std::u16string_view text, std::size_t& pos, std::int32_t& out) {
    Input<char16_t> in(text);
    in.rewind(pos);
    Number n;
    if (!readInteger(in, 10, n)) return false;
    std::int32_t v;
    if (!storeInteger(ScanArg(&v), n, true)) return false;
    out = v;
    pos = in.position();
    return true;
}

// Returns the next word as a view into text, so it is valid no longer than the text's storage. pos
// moves past the whole word even when keep shortens the result: "  hello x" with keep 3 gives
// "hel" and pos 7. When just white space is left, the view is empty and pos is at the end.
std::u16string_view scanWord(std::u16string_view text, std::size_t& pos, std::size_t keep) {
    std::size_t p = pos;
    while (p < text.size() && isSpace(text[p])) ++p;
    std::size_t end = p;
    while (end < text.size() && !isSpace(text[end])) ++end;
    pos = end;
    // The clamping covers a pos beyond the end of the text, where substr would throw; the result
    // is then empty.
    return text.substr(std::min(p, text.size()), std::min(end - std::min(p, end), keep));
}

// Input and format share one character type, and text destinations must be 16-bit buffers here,
// since storeText refuses any other width.
int vscanText(std::u16string_view input, std::u16string_view fmt, ScanArgs args) {
    return IO::scanFrom(input, fmt.data(), fmt.data() + fmt.size(), args);
}

// The same for char input, whose text destinations must be 8-bit buffers.
int vscanText(std::string_view input, std::string_view fmt, ScanArgs args) {
    return IO::scanFrom(input, fmt.data(), fmt.data() + fmt.size(), args);
}

}  // namespace MvLib
