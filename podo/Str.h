#pragma once
// The maker's text class: one text in two views, narrow (UTF-8) and wide
// (UTF-16), converted on demand. Assigning through one view makes the other
// stale; reading a stale view converts from the current one (at most 1023
// characters, cut on a character boundary). Numbers are read and written in
// the C locale whatever the host has set. Paths accept "/" and "\" and are
// written with "/".
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class podoStr {
  public:
    podoStr() = default;
    podoStr(const char* text);
    podoStr(const char16_t* text);
    podoStr(const podoStr& other);
    podoStr& operator=(const podoStr& other);
    virtual ~podoStr();

    virtual void clear();
    // length 0: the whole text.
    virtual char* assign(const char* text, uint32_t length);
    virtual const char* c_str();
    virtual char16_t* assignWide(const char16_t* text, uint32_t length);
    virtual const char16_t* wide();
    virtual void set(const char* text);
    virtual const char* getText();
    // The caller may change the buffer in place; the other view turns stale.
    virtual char* narrowForEdit();
    virtual char16_t* wideForEdit();
    virtual char* getBuffer();
    virtual podoStr& setEmpty();
    virtual podoStr& assign(const podoStr& other, uint32_t maximum);
    virtual podoStr& copy(const podoStr& other, uint32_t maximum);
    virtual void assignWide(const char16_t* text);
    virtual podoStr& assign(const podoStr& other);

    virtual podoStr& appendWide(const char16_t* text, uint32_t count);
    virtual podoStr& append(const char* text, uint32_t count);
    virtual podoStr& append(const podoStr& other, uint32_t count);
    virtual podoStr& appendText(const podoStr& other, uint32_t count);
    virtual podoStr concat(const char16_t* text) const;
    virtual podoStr concat(const char* text) const;
    virtual podoStr concat(const podoStr& other) const;
    virtual podoStr& appendWide(const char16_t* text);
    virtual podoStr& append(const char* text);
    virtual podoStr& append(const podoStr& other);

    virtual uint32_t length();
    virtual uint32_t narrowLength();
    virtual uint32_t wideLength();
    virtual uint32_t size();
    virtual uint32_t narrowCapacity() const;
    virtual uint32_t wideCapacity() const;
    virtual uint32_t capacity() const;

    // Three-way comparison of this text against the given one: below 0, 0,
    // above 0. count 0 compares the whole texts. A null text answers 1.
    virtual int32_t compareWide(const char16_t* text, uint32_t count);
    virtual int32_t compare(const char* text, uint32_t count);
    virtual int32_t compare(const podoStr& other, uint32_t count);
    virtual int32_t compareText(const podoStr& other, uint32_t count);
    virtual int32_t compareNoCaseWide(const char16_t* text, uint32_t count);
    virtual int32_t compareNoCase(const char* text, uint32_t count);
    virtual int32_t compareNoCase(const podoStr& other, uint32_t count);
    virtual int32_t compareTextNoCase(const podoStr& other, uint32_t count);
    virtual bool equals(const char16_t* text);
    virtual bool equals(const char* text);
    virtual bool equals(const podoStr& other);
    virtual bool differs(const char16_t* text);
    virtual bool differs(const char* text);
    virtual bool differs(const podoStr& other);
    virtual bool isLess(const char16_t* text);
    virtual bool isLess(const char* text);
    virtual bool isLess(const podoStr& other);
    virtual bool isGreater(const char16_t* text);
    virtual bool isGreater(const char* text);
    virtual bool isGreater(const podoStr& other);
    virtual bool isLessOrEqual(const char16_t* text);
    virtual bool isLessOrEqual(const char* text);
    virtual bool isLessOrEqual(const podoStr& other);
    virtual bool isGreaterOrEqual(const char16_t* text);
    virtual bool isGreaterOrEqual(const char* text);
    virtual bool isGreaterOrEqual(const podoStr& other);

    // This text as a pattern ("*" any run, "?" one character) against text.
    virtual bool matchesWide(const char16_t* text);
    virtual bool matches(const char* text);
    virtual bool matches(const podoStr& other);
    virtual bool matchesText(const podoStr& other);
    virtual bool matchesNoCaseWide(const char16_t* text);
    virtual bool matchesNoCase(const char* text);
    virtual bool matchesNoCase(const podoStr& other);
    virtual bool matchesTextNoCase(const podoStr& other);

    virtual int32_t toInt(uint32_t offset);
    virtual double toDouble(uint32_t offset);
    virtual podoStr& toLower();
    virtual podoStr& trimLeftWide(char16_t c);
    virtual podoStr& trimLeft(char c);
    virtual podoStr& trimRightWide(char16_t c);
    virtual podoStr& trimRight(char c);
    virtual podoStr& trimWide(char16_t c);
    virtual podoStr& trim(char c);
    // This takes the buffer's text; the buffer (room for capacity characters
    // with the terminator) receives the old text, cut to fit.
    virtual podoStr& swapWide(char16_t* buffer, uint32_t capacity);
    virtual podoStr& swapText(char* buffer, uint32_t capacity);
    virtual podoStr& swap(podoStr& other);

    virtual uint32_t reserve(uint32_t length);
    virtual uint32_t reserveWide(uint32_t length);
    virtual uint32_t reserveText(uint32_t length);

    virtual uint32_t formatWide(const char16_t* format, ...);
    virtual uint32_t format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The format is the other's narrow view.
    virtual uint32_t format(podoStr* format, ...);

    // Drive with its colon, folder with its trailing separator, name,
    // extension with its dot; each may be null.
    virtual void splitPath(podoStr* drive, podoStr* folder, podoStr* name, podoStr* extension);
    virtual podoStr& makePath(podoStr* drive, podoStr* folder, podoStr* name, podoStr* extension);
    virtual podoStr& replacePathParts(podoStr* drive, podoStr* folder, podoStr* name, podoStr* extension);
    virtual podoStr& replaceExtension(podoStr& extension);
    virtual podoStr& removeExtension();
    virtual podoStr& addExtension(podoStr& extension);
    // separator 0: "/".
    virtual podoStr& addTrailingSeparator(char16_t separator);
    virtual podoStr& removeTrailingSeparator();
    virtual podoStr& replaceSeparators(char16_t separator);

  private:
    void storeNarrow(const char* s, std::size_t n);
    void storeWide(const char16_t* s, std::size_t n);
    void ensureNarrow();
    void ensureWide();
    uint32_t formatNarrowV(const char* format, va_list args);

    char* narrow_ = nullptr;
    bool narrowCurrent_ = false;
    uint32_t narrowLength_ = 0;
    char16_t* wide_ = nullptr;
    bool wideCurrent_ = false;
    uint32_t wideLength_ = 0;
};

// Longest prefix of s, at most maxBytes, that ends on a UTF-8 character boundary.
std::size_t podoUtf8Cut(const char* s, std::size_t maxBytes);
// Longest prefix of s, at most maxUnits, that does not split a surrogate pair.
std::size_t podoUtf16Cut(const char16_t* s, std::size_t maxUnits);
// UTF-8 to UTF-16 and back; malformed input becomes U+FFFD.
std::u16string podoToWide(std::string_view text);
std::string podoToNarrow(std::u16string_view text);
// vsnprintf in the C locale; the result is cut on a character boundary.
int podoVFormatC(char* out, std::size_t size, const char* format, va_list args);
int podoFormatC(char* out, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// printf for wide formats: %s and %ls take UTF-16 texts, %hs and %S UTF-8
// texts, %c a UTF-16 unit; numbers as the narrow form writes them.
std::size_t podoVFormatWide(char16_t* out, std::size_t size, const char16_t* format, va_list args);
// The synthesizer's: "a" to "z" become "A" to "Z" in place, nothing else changes.
void toUpperText(char* text);
// strtod in the C locale.
double podoStrToDouble(const char* text, char** end);
