// The printing engine. Numbers are made as narrow text with to_chars (no
// locale: "." and no grouping), then widened unit by unit; the field is
// padded in front of the whole text, sign included, unless left-adjusted.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "mvlib/Text.h"

namespace MvLib {

// Converts whatever the argument holds, so a conversion letter that does not match its argument
// still gives a defined value. Strings and pointers give their address.
std::int64_t FormatArg::asSigned() const {
    switch (kind_) {
        case Kind::Signed:
            return i_;
        case Kind::Unsigned:
            return static_cast<std::int64_t>(u_);
        case Kind::Float:
            if (std::isnan(f_)) return 0;
            // The bound is 2^63, one more than the largest int64. Casting a double outside the
            // range is undefined, so such values are clamped and NaN becomes 0.
            if (f_ >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
            if (f_ <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
            return static_cast<std::int64_t>(f_);
        default:
            return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(pointer()));
    }
}

std::uint64_t FormatArg::asUnsigned() const {
    // Going through asSigned keeps negative floats defined: -1.0 becomes -1 and then 64 set bits.
    // The price is that floats above the signed range stop at 2^63 - 1.
    if (kind_ == Kind::Float) return static_cast<std::uint64_t>(asSigned());
    if (kind_ == Kind::Unsigned) return u_;
    return static_cast<std::uint64_t>(asSigned());
}

double FormatArg::asFloat() const {
    switch (kind_) {
        case Kind::Float:
            return f_;
        case Kind::Signed:
            return static_cast<double>(i_);
        case Kind::Unsigned:
            return static_cast<double>(u_);
        default:
            return 0.0;
    }
}

std::size_t FormatArg::stringLength() const {
    if (!isString() || !s_.p) return 0;
    // A stated length is taken as it is, so such text may hold zero units or lack a terminator.
    // With npos the text must end in a zero unit of its own width.
    if (s_.n != npos) return s_.n;
    std::size_t n = 0;
    switch (kind_) {
        case Kind::Str8:
            n = std::strlen(static_cast<const char*>(s_.p));
            break;
        case Kind::Str16:
            n = std::char_traits<char16_t>::length(static_cast<const char16_t*>(s_.p));
            break;
        default:
            n = std::char_traits<char32_t>::length(static_cast<const char32_t*>(s_.p));
            break;
    }
    return n;
}

namespace {

// What one conversion asks for besides its letter; a fresh one is made for each "%", so nothing
// carries over to the next.
struct Spec {
    bool showPos = false;
    bool left = false;
    bool upper = false;
    char16_t fill = u' ';
    std::size_t width = 0;
    int precision = -1;  // -1: none given
};

// Hands out arguments strictly from left to right. A "*" width, a "*" precision and the value draw
// on the same cursor, in that order.
class ArgCursor {
  public:
    explicit ArgCursor(FormatArgs args) : args_(args) {}
    // Null when the caller passed fewer arguments than the format asks for.
    const FormatArg* next() { return pos_ < args_.size() ? &args_[pos_++] : nullptr; }

  private:
    FormatArgs args_;
    std::size_t pos_ = 0;
};

template <typename CharT>
void pad(std::basic_string<CharT>& out, std::size_t n, CharT fill) {
    out.append(n, fill);
}

// Writes narrow ASCII text as the engine's units, padded to the field.
template <typename CharT>
void putField(std::basic_string<CharT>& out, std::string_view text, const Spec& s) {
    // Compared before subtracting, since both are unsigned and a text longer than the field would
    // wrap to a huge count. "%05d" of -42 has 3 characters, so 2 zeros go in front and give
    // "00-42".
    const std::size_t padding = s.width > text.size() ? s.width - text.size() : 0;
    const CharT fill = static_cast<CharT>(s.fill);
    if (!s.left) pad(out, padding, fill);
    for (char c : text) out.push_back(static_cast<CharT>(static_cast<unsigned char>(c)));
    if (s.left) pad(out, padding, fill);
}

// Writes units of any width (converted one by one), padded to the field.
template <typename CharT, typename SrcT>
void putUnits(std::basic_string<CharT>& out, const SrcT* p, std::size_t n, const Spec& s, bool useField) {
    const std::size_t padding = useField && s.width > n ? s.width - n : 0;
    const CharT fill = static_cast<CharT>(s.fill);
    if (!s.left) pad(out, padding, fill);
    // A plain cast per unit with no decoding: a surrogate pair stays two units, and narrow output
    // keeps only the low byte of a wide unit.
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<CharT>(p[i]));
    if (s.left) pad(out, padding, fill);
}

// Picks the unit type from the argument's kind. The caller passes n, possibly already cut by a
// precision, and it must not exceed the string's length.
template <typename CharT>
void putString(std::basic_string<CharT>& out, const FormatArg& a, std::size_t n, const Spec& s,
               bool useField) {
    switch (a.kind()) {
        case FormatArg::Kind::Str8:
            // Read as unsigned char so that bytes from 0x80 up are not sign-extended: 0xE9 becomes
            // unit 0x00E9, not 0xFFE9.
            putUnits(out, static_cast<const unsigned char*>(a.stringData()), n, s, useField);
            break;
        case FormatArg::Kind::Str16:
            putUnits(out, static_cast<const char16_t*>(a.stringData()), n, s, useField);
            break;
        default:
            putUnits(out, static_cast<const char32_t*>(a.stringData()), n, s, useField);
            break;
    }
}

// Takes the sign apart from the magnitude, so the lowest int64 needs no special case. A minus wins
// over a requested plus.
std::string integerText(std::uint64_t magnitude, bool negative, bool showPos, int base, bool upper) {
    // Room for a sign and 64 digits, enough even for base 2, so the to_chars result needs no error
    // check.
    char buf[72];
    char* p = buf;
    if (negative)
        *p++ = '-';
    else if (showPos)
        *p++ = '+';
    auto r = std::to_chars(p, buf + sizeof buf, magnitude, base);
    std::string t(buf, r.ptr);
    // to_chars writes hex digits in lower case only.
    if (upper)
        for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
}

std::string floatText(double v, char conv, int precision, bool showPos, bool upper) {
    if (precision < 0) precision = 6;
    // Beyond this the digits are meaningless and only cost memory.
    precision = std::min(precision, 400);
    std::string t;
    // to_chars writes a minus by itself but never a plus. signbit also catches -0.0, which prints
    // as "-0.000000" and must not get a plus in front.
    if (!std::signbit(v) && showPos) t.push_back('+');
    const std::size_t start = t.size();
    // The largest double has 309 digits before the point, so 420 plus the precision holds sign,
    // point and fraction. The text is cut to its real length afterwards.
    t.resize(start + 420 + static_cast<std::size_t>(precision));
    auto fmt = conv == 'f' ? std::chars_format::fixed : std::chars_format::scientific;
    auto r = std::to_chars(t.data() + start, t.data() + t.size(), v, fmt, precision);
    t.resize(static_cast<std::size_t>(r.ptr - t.data()));
    if (upper)
        for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
}

template <typename CharT>
bool isDigit(CharT c) {
    return c >= CharT('0') && c <= CharT('9');
}

template <typename CharT>
std::size_t readNumber(const CharT*& p, const CharT* end) {
    std::size_t v = 0;
    while (p != end && isDigit(*p)) {
        // Clamped at each digit so that the result fits an int, as the cast for the precision
        // needs. No digits give 0, so "%.f" means precision 0.
        v = std::min<std::size_t>(v * 10 + static_cast<std::size_t>(*p - CharT('0')), INT_MAX);
        ++p;
    }
    return v;
}

template <typename CharT>
int starArgument(ArgCursor& args) {
    const FormatArg* a = args.next();
    if (!a) return 0;
    // Only the low 32 bits count, read as signed: 4294967291 becomes -5. A missing argument acts
    // as 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a->asUnsigned()));
}

}  // namespace

namespace IO {

// Walks the format once, copying plain runs whole and parsing each "%" as flags, width, precision,
// length and letter. It appends to out and leaves what was there. A conversion whose value
// argument is missing writes nothing, and the walk goes on.
template <typename CharT>
void printTo(std::basic_string<CharT>& out, const CharT* p, const CharT* end, FormatArgs list) {
    ArgCursor args(list);
    while (p != end) {
        if (*p != CharT('%')) {
            const CharT* q = std::find(p, end, CharT('%'));
            out.append(p, q);
            p = q;
            continue;
        }
        ++p;
        if (p == end) break;  // a lone "%" at the end writes nothing
        if (*p == CharT('%')) {
            out.push_back(CharT('%'));
            ++p;
            continue;
        }
        Spec s;
        // Flags may come in any order and repeat. A space acts like a plus, so "% d" of 5 gives
        // "+5"; "#" and "'" are accepted without effect.
        for (; p != end; ++p) {
            const CharT c = *p;
            if (c == CharT(' ') || c == CharT('+'))
                s.showPos = true;
            else if (c == CharT('-'))
                s.left = true;
            else if (c == CharT('0'))
                s.fill = u'0';
            else if (c == CharT('#') || c == CharT('\''))
                continue;
            else
                break;
        }
        if (p != end && *p == CharT('*')) {
            ++p;
            // Held in 64 bits so that negating the lowest int cannot overflow. A negative width
            // means left-adjusted: -5 gives a field of 5 with the padding behind.
            const std::int64_t w = starArgument<CharT>(args);
            if (w < 0) s.left = true;
            s.width = static_cast<std::size_t>(w < 0 ? -w : w);
        } else {
            s.width = readNumber(p, end);
        }
        if (p != end && *p == CharT('.')) {
            ++p;
            if (p != end && *p == CharT('*')) {
                ++p;
                const int v = starArgument<CharT>(args);
                // A negative "*" precision counts as none given, so floats fall back to 6 digits
                // and strings are not cut.
                if (v >= 0) s.precision = v;
            } else {
                s.precision = static_cast<int>(readNumber(p, end));
            }
        }
        int length = 0;  // 0 none, 1 h, 2 l, 3 ll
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
        // A format that ends inside a conversion writes nothing for it.
        if (p == end) break;
        const CharT conv = *p++;
        if (conv == CharT('A') || conv == CharT('E') || conv == CharT('F') || conv == CharT('X'))
            s.upper = true;

        switch (conv) {
            case CharT('d'):
            case CharT('i'): {
                const FormatArg* a = args.next();
                if (!a) break;
                std::int64_t v = a->asSigned();
                // Only "ll" keeps 64 bits; "l" and no length both mean 32. So 4294967297 prints as
                // 1 with "%d" or "%ld" and in full with "%lld", while "%hd" of 65535 gives -1.
                if (length == 1)
                    v = static_cast<std::int16_t>(v);
                else if (length < 3)
                    v = static_cast<std::int32_t>(v);
                const bool neg = v < 0;
                // Negated as unsigned, because the lowest int64 has no positive counterpart; its
                // magnitude comes out as 2^63.
                const std::uint64_t mag =
                    neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
                putField(out, integerText(mag, neg, s.showPos, 10, false), s);
                break;
            }
            case CharT('u'):
            case CharT('o'):
            case CharT('x'):
            case CharT('X'): {
                const FormatArg* a = args.next();
                if (!a) break;
                std::uint64_t v = a->asUnsigned();
                // The cut also fixes how negatives look: -1 gives "ffff" with "%hx", "ffffffff"
                // with "%x" and sixteen f's with "%llx".
                if (length == 1)
                    v = static_cast<std::uint16_t>(v);
                else if (length < 3)
                    v = static_cast<std::uint32_t>(v);
                const int base = conv == CharT('u') ? 10 : conv == CharT('o') ? 8 : 16;
                putField(out, integerText(v, false, false, base, s.upper), s);
                break;
            }
            case CharT('f'):
            case CharT('e'):
            case CharT('E'): {
                const FormatArg* a = args.next();
                if (!a) break;
                putField(
                    out,
                    floatText(a->asFloat(), conv == CharT('f') ? 'f' : 'e', s.precision, s.showPos, s.upper),
                    s);
                break;
            }
            case CharT('c'): {
                const FormatArg* a = args.next();
                if (!a) break;
                const CharT ch = static_cast<CharT>(a->asUnsigned());
                putUnits(out, &ch, 1, s, true);
                break;
            }
            case CharT('s'):
            case CharT('S'): {
                const FormatArg* a = args.next();
                if (!a) break;
                // Without string data, a null string or a null pointer() prints "null" in the
                // field; otherwise the argument is used up and nothing is written.
                if (!a->stringData()) {
                    if (a->isString() || a->pointer() == nullptr) putField(out, "null", s);
                    break;
                }
                // The whole string is measured before a precision cuts it, so even "%.3s" needs a
                // terminator or a stated length.
                std::size_t n = a->stringLength();
                // The two letters differ in the field. "%5.2s" of "abc" gives "ab", because a
                // precision switches the width off, while "%5.2S" gives three spaces and "ab". A
                // precision of 0 writes nothing at all with "s" but cuts nothing with "S".
                if (conv == CharT('s')) {
                    if (s.precision == 0) break;
                    if (s.precision > 0) {
                        putString(out, *a, std::min<std::size_t>(n, static_cast<std::size_t>(s.precision)), s,
                                  false);
                        break;
                    }
                    putString(out, *a, n, s, true);
                } else {
                    if (s.precision > 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(s.precision));
                    putString(out, *a, n, s, true);
                }
                break;
            }
            case CharT('p'): {
                const FormatArg* a = args.next();
                if (!a) break;
                const auto v = reinterpret_cast<std::uintptr_t>(a->pointer());
                if (v == 0) {
                    putField(out, "0", s);
                } else {
                    // The prefix joins the digits before padding, so it counts towards the width.
                    std::string t = "0x" + integerText(v, false, false, 16, false);
                    putField(out, t, s);
                }
                break;
            }
            default:
                // An unknown letter is written as it stands and takes no value argument, so the
                // next conversion gets that argument.
                out.push_back(conv);
                break;
        }
    }
}

// The template body is in this source file, so other sources can link only to these three; another
// unit type needs its own line here.
template void printTo<char>(std::string&, const char*, const char*, FormatArgs);
template void printTo<char16_t>(std::u16string&, const char16_t*, const char16_t*, FormatArgs);
template void printTo<char32_t>(std::u32string&, const char32_t*, const char32_t*, FormatArgs);

}  // namespace IO

std::u16string vformat(std::u16string_view fmt, FormatArgs args) {
    std::u16string out;
    IO::printTo(out, fmt.data(), fmt.data() + fmt.size(), args);
    return out;
}

// Returns the units added, not the new length. Neither fmt nor a string argument may point into
// out, since growing it can move its storage.
std::size_t vappendFormat(std::u16string& out, std::u16string_view fmt, FormatArgs args) {
    const std::size_t before = out.size();
    IO::printTo(out, fmt.data(), fmt.data() + fmt.size(), args);
    return out.size() - before;
}

std::string vformat8(std::string_view fmt, FormatArgs args) {
    std::string out;
    IO::printTo(out, fmt.data(), fmt.data() + fmt.size(), args);
    return out;
}

// Formats in full first, then copies what fits. With size 4, "hello" leaves "hel" and a terminator
// and returns 3, so a result of size - 1 may mean the text was cut. A null buffer or size 0
// returns the full length instead, which serves to measure.
std::size_t vformatTo(char* buffer, std::size_t size, std::string_view fmt, FormatArgs args) {
    const std::string text = vformat8(fmt, args);
    if (size == 0 || !buffer) return text.size();
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

}  // namespace MvLib
