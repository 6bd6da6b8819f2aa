#pragma once
// printf- and scanf-style text with the program's own directive rules, and
// the UTF-8 conversions of wide (UTF-16) text.
//
// Arguments are typed: each one is wrapped in a FormatArg (printing) or a
// ScanArg (scanning) that records what it is, so a directive that asks for
// something else gets a converted value or nothing, never a wild read.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace MvLib {

// One printing argument.
class FormatArg {
  public:
    enum class Kind : std::uint8_t { Signed, Unsigned, Float, Str8, Str16, Str32, Pointer };

    template <typename T>
    requires std::integral<T> FormatArg(T v) {
        if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::Signed;
            i_ = static_cast<std::int64_t>(v);
        } else {
            kind_ = Kind::Unsigned;
            u_ = static_cast<std::uint64_t>(v);
        }
    }
    template <typename T>
    requires std::is_enum_v<T> FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    FormatArg(double v) : kind_(Kind::Float), f_(v) {}
    FormatArg(float v) : kind_(Kind::Float), f_(v) {}
    FormatArg(long double v) : kind_(Kind::Float), f_(static_cast<double>(v)) {}

    FormatArg(const char* s) : kind_(Kind::Str8), s_{s, npos} {}
    FormatArg(const char16_t* s) : kind_(Kind::Str16), s_{s, npos} {}
    FormatArg(const char32_t* s) : kind_(Kind::Str32), s_{s, npos} {}
    FormatArg(std::string_view s) : kind_(Kind::Str8), s_{s.data(), s.size()} {}
    FormatArg(std::u16string_view s) : kind_(Kind::Str16), s_{s.data(), s.size()} {}
    FormatArg(std::u32string_view s) : kind_(Kind::Str32), s_{s.data(), s.size()} {}
    FormatArg(const std::string& s) : FormatArg(std::string_view(s)) {}
    FormatArg(const std::u16string& s) : FormatArg(std::u16string_view(s)) {}
    FormatArg(const std::u32string& s) : FormatArg(std::u32string_view(s)) {}
    FormatArg(std::nullptr_t) : kind_(Kind::Pointer), p_(nullptr) {}
    template <typename T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, char16_t> &&
             !std::is_same_v<std::remove_cv_t<T>, char32_t>) FormatArg(T* p)
        : kind_(Kind::Pointer), p_(static_cast<const void*>(p)) {}

    Kind kind() const { return kind_; }
    std::int64_t asSigned() const;
    std::uint64_t asUnsigned() const;
    double asFloat() const;
    bool isString() const { return kind_ == Kind::Str8 || kind_ == Kind::Str16 || kind_ == Kind::Str32; }
    // String data (null for a null address) and its length in units.
    const void* stringData() const { return isString() ? s_.p : nullptr; }
    std::size_t stringLength() const;
    const void* pointer() const { return kind_ == Kind::Pointer ? p_ : (isString() ? s_.p : nullptr); }

  private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    struct Str {
        const void* p;
        std::size_t n;  // npos: NUL-terminated
    };
    Kind kind_;
    union {
        std::int64_t i_;
        std::uint64_t u_;
        double f_;
        Str s_;
        const void* p_;
    };
};

using FormatArgs = std::span<const FormatArg>;

// A destination buffer of a fixed capacity in characters (s and [).
template <typename CharT>
struct ScanBuffer {
    CharT* data;
    std::size_t capacity;
};
template <typename CharT>
ScanBuffer<CharT> scanBuffer(CharT* data, std::size_t capacity) {
    return {data, capacity};
}

// One scanning destination: a pointer to an arithmetic value or a character,
// a character array (its size is the capacity) or a ScanBuffer.
class ScanArg {
  public:
    enum class Kind : std::uint8_t {
        I8,
        I16,
        I32,
        I64,
        U8,
        U16,
        U32,
        U64,
        F32,
        F64,
        Ch8,
        Ch16,
        Ch32,
        Buf8,
        Buf16,
        Buf32
    };

    template <typename T>
    ScanArg(T&& d) {
        using D = std::remove_cvref_t<T>;
        if constexpr (std::is_array_v<D>) {
            using E = std::remove_extent_t<D>;
            static_assert(isChar<E>(), "only character arrays can receive text");
            p_ = &d[0];
            cap_ = std::extent_v<D>;
            kind_ = bufKind<E>();
        } else if constexpr (std::is_same_v<D, ScanBuffer<char>> || std::is_same_v<D, ScanBuffer<char16_t>> ||
                             std::is_same_v<D, ScanBuffer<char32_t>>) {
            p_ = d.data;
            cap_ = d.capacity;
            kind_ = bufKind<std::remove_pointer_t<decltype(d.data)>>();
        } else {
            static_assert(std::is_pointer_v<D>, "scan destinations are pointers");
            using E = std::remove_pointer_t<D>;
            static_assert(!std::is_const_v<E>, "scan destinations must be writable");
            p_ = d;
            kind_ = valueKind<E>();
        }
    }

    Kind kind() const { return kind_; }
    void* target() const { return p_; }
    std::size_t capacity() const { return cap_; }

  private:
    template <typename E>
    static constexpr bool isChar() {
        return std::is_same_v<E, char> || std::is_same_v<E, char16_t> || std::is_same_v<E, char32_t>;
    }
    template <typename E>
    static constexpr Kind bufKind() {
        if constexpr (std::is_same_v<E, char>)
            return Kind::Buf8;
        else if constexpr (std::is_same_v<E, char16_t>)
            return Kind::Buf16;
        else
            return Kind::Buf32;
    }
    template <typename E>
    static constexpr Kind valueKind() {
        if constexpr (std::is_same_v<E, char>)
            return Kind::Ch8;
        else if constexpr (std::is_same_v<E, char16_t>)
            return Kind::Ch16;
        else if constexpr (std::is_same_v<E, char32_t>)
            return Kind::Ch32;
        else if constexpr (std::is_same_v<E, float>)
            return Kind::F32;
        else if constexpr (std::is_same_v<E, double>)
            return Kind::F64;
        else {
            static_assert(std::is_integral_v<E> && !std::is_same_v<E, bool>, "unsupported scan destination");
            if constexpr (std::is_signed_v<E>) {
                return sizeof(E) == 1   ? Kind::I8
                       : sizeof(E) == 2 ? Kind::I16
                       : sizeof(E) == 4 ? Kind::I32
                                        : Kind::I64;
            } else {
                return sizeof(E) == 1   ? Kind::U8
                       : sizeof(E) == 2 ? Kind::U16
                       : sizeof(E) == 4 ? Kind::U32
                                        : Kind::U64;
            }
        }
    }

    Kind kind_;
    void* p_ = nullptr;
    std::size_t cap_ = 0;
};

using ScanArgs = std::span<const ScanArg>;

namespace IO {
// The engines, one design over the character type (char, char16_t, char32_t).
// printTo appends the formatted text of [formatBegin, formatEnd) to out.
template <typename CharT>
void printTo(std::basic_string<CharT>& out, const CharT* formatBegin, const CharT* formatEnd,
             FormatArgs args);
// Reads from input as far as the format matches; returns the number of
// stored conversions.
template <typename CharT>
int scanFrom(std::basic_string_view<CharT> input, const CharT* formatBegin, const CharT* formatEnd,
             ScanArgs args);
}  // namespace IO

// Wide formatting. The v forms take an already collected argument list.
std::u16string vformat(std::u16string_view format, FormatArgs args);
std::size_t vappendFormat(std::u16string& out, std::u16string_view format, FormatArgs args);

template <typename... A>
std::u16string format(std::u16string_view fmt, const A&... args) {
    const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
    return vformat(fmt, FormatArgs(list, sizeof...(A)));
}
// Appends to out; returns the number of units appended.
template <typename... A>
std::size_t appendFormat(std::u16string& out, std::u16string_view fmt, const A&... args) {
    const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
    return vappendFormat(out, fmt, FormatArgs(list, sizeof...(A)));
}

// Narrow formatting into a buffer: stores at most size - 1 characters and a
// NUL and returns the count stored; with size 0 stores nothing and returns
// the full length.
std::size_t vformatTo(char* buffer, std::size_t size, std::string_view format, FormatArgs args);

template <typename... A>
std::size_t formatTo(char* buffer, std::size_t size, std::string_view fmt, const A&... args) {
    const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
    return vformatTo(buffer, size, fmt, FormatArgs(list, sizeof...(A)));
}
template <std::size_t N, typename F, typename... A>
requires(!std::is_arithmetic_v<F>)  // formatTo(buf, 0, ...) is the sized form
    std::size_t formatTo(char (&buffer)[N], const F& fmt, const A&... args) {
    return formatTo(static_cast<char*>(buffer), N, std::string_view(fmt), args...);
}

// Narrow formatting into a new string (the 8-bit engine without a buffer).
std::string vformat8(std::string_view format, FormatArgs args);
template <typename... A>
std::string format8(std::string_view fmt, const A&... args) {
    const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
    return vformat8(fmt, FormatArgs(list, sizeof...(A)));
}

// Scanning; returns the number of stored conversions.
int vscanText(std::u16string_view input, std::u16string_view format, ScanArgs args);
int vscanText(std::string_view input, std::string_view format, ScanArgs args);

// One conversion of the scan without its format: what "%f" (into a double
// or a float) or "%d" (into 32 bits) reads from pos on, with the same
// answers. True and pos moved past the number when one was read.
bool scanDecimal(std::u16string_view text, std::size_t& pos, double& out);
bool scanDecimal(std::u16string_view text, std::size_t& pos, float& out);
bool scanWhole(std::u16string_view text, std::size_t& pos, std::int32_t& out);
// What "%s" into a buffer of keep + 1 units stores from pos on: blanks
// skipped, then at most keep units of the word up to the next blank (empty
// when none is left). Moves pos past the whole word.
std::u16string_view scanWord(std::u16string_view text, std::size_t& pos, std::size_t keep);

template <typename... A>
int scanText(std::u16string_view input, std::u16string_view fmt, A&&... args) {
    if constexpr (sizeof...(A) == 0) {
        return vscanText(input, fmt, ScanArgs());
    } else {
        const ScanArg list[] = {ScanArg(std::forward<A>(args))...};
        return vscanText(input, fmt, ScanArgs(list));
    }
}
template <typename... A>
int scanText(std::string_view input, std::string_view fmt, A&&... args) {
    if constexpr (sizeof...(A) == 0) {
        return vscanText(input, fmt, ScanArgs());
    } else {
        const ScanArg list[] = {ScanArg(std::forward<A>(args))...};
        return vscanText(input, fmt, ScanArgs(list));
    }
}

// UTF-8 <-> UTF-16. Input that cannot be converted (bad UTF-8, an unpaired
// surrogate) gives what was converted before the fault and one "?"; the rest
// is dropped. Nothing throws but allocation.
std::size_t toUtf8(std::string& out, const char16_t* begin, const char16_t* end);
inline std::size_t toUtf8(std::string& out, std::u16string_view text) {
    return toUtf8(out, text.data(), text.data() + text.size());
}
inline std::string toUtf8(std::u16string_view text) {
    std::string out;
    toUtf8(out, text);
    return out;
}
std::size_t appendUtf8(std::u16string& out, std::string_view text);
inline std::size_t appendUtf8(std::u16string& out, const char* text) {
    return appendUtf8(out, text ? std::string_view(text) : std::string_view());
}
inline std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    appendUtf8(out, text);
    return out;
}
inline std::u16string fromUtf8(const char* text) {
    return fromUtf8(text ? std::string_view(text) : std::string_view());
}

}  // namespace MvLib
