#pragma once
// Text files of 16-bit units. The writer puts a byte order mark (FF FE) first
// and then each unit as its two bytes, low byte first, with no line-end
// translation: a line ends in the single unit U+000A. The reader settles its
// conversion by the file's first bytes (UTF-8 mark, UTF-16 mark, or one unit
// per byte). libstdc++'s char16_t file streams cannot do either, so these are
// our own.
#include <cstdint>
#include <cstdio>
#include <ios>
#include <string>
#include <string_view>
#include <vector>

namespace MvLib::IO {

// An output stream of 16-bit units: what the document writers write into,
// whether the text goes to a file or stays in memory.
class ucostream {
  public:
    virtual ~ucostream() = default;

    // Which failures raise std::ios_base::failure (failbit, badbit), as
    // std::ios::exceptions does; checked at once against the current state.
    // A file stream's failure names the file and the system's reason
    // ("Could not write to file: PATH: No space left on device").
    void exceptions(std::ios_base::iostate mask);
    std::ios_base::iostate exceptions() const { return except_; }

    ucostream& write(const char16_t* units, std::size_t n);
    ucostream& operator<<(std::u16string_view s) { return write(s.data(), s.size()); }
    ucostream& operator<<(const std::u16string& s) { return write(s.data(), s.size()); }
    ucostream& operator<<(const char16_t* s) { return *this << std::u16string_view(s ? s : u""); }
    ucostream& operator<<(char16_t c) { return write(&c, 1); }
    // Numbers as the classic locale's stream writes them (%g for floats).
    ucostream& operator<<(int v);
    ucostream& operator<<(unsigned v);
    ucostream& operator<<(long long v);
    ucostream& operator<<(double v);
    ucostream& operator<<(float v) { return *this << static_cast<double>(v); }
    ucostream& operator<<(bool v) { return *this << (v ? 1 : 0); }  // digits, never words
    ucostream& operator<<(ucostream& (*manip)(ucostream&)) { return manip(*this); }
    ucostream& flush();

    bool good() const { return state_ == std::ios_base::goodbit; }
    bool fail() const { return (state_ & (std::ios_base::failbit | std::ios_base::badbit)) != 0; }
    bool bad() const { return (state_ & std::ios_base::badbit) != 0; }
    explicit operator bool() const { return !fail(); }
    std::ios_base::iostate rdstate() const { return state_; }
    void clear() { state_ = std::ios_base::goodbit; }

  protected:
    // Takes n units; false when they could not be kept (sets bad).
    virtual bool put(const char16_t* units, std::size_t n) = 0;
    virtual bool sync() { return true; }
    void setState(std::ios_base::iostate s);
    // What a failure is about: the file and the errno of the failed call.
    std::string name_;
    int error_ = 0;
    bool opening_ = false;

  private:
    std::ios_base::iostate state_ = std::ios_base::goodbit;
    std::ios_base::iostate except_ = std::ios_base::goodbit;
};

// The line end: U+000A, then a flush.
ucostream& endl(ucostream& s);

class ucofstream : public ucostream {
  public:
    ucofstream() = default;
    // Opens for writing (emptying an existing file).
    explicit ucofstream(std::u16string_view path);
    ~ucofstream() override;  // closes, writing out what is buffered
    ucofstream(const ucofstream&) = delete;
    ucofstream& operator=(const ucofstream&) = delete;

    // Opens the file (binary; out, trunc and app are honoured) and, when that
    // succeeded, writes the byte order mark. A failed open writes nothing.
    void open(std::u16string_view path, std::ios_base::openmode mode = std::ios_base::out);
    bool is_open() const { return file_ != nullptr; }
    // The file that failures name from now on: the target of a temporary
    // written in its place.
    void nameInMessages(std::u16string_view path);
    void close();

  protected:
    bool put(const char16_t* units, std::size_t n) override;
    bool sync() override;

  private:
    std::FILE* file_ = nullptr;
    std::vector<unsigned char> buf_;
};

// Keeps the units in memory (documents embedded in the plug-in state); no mark.
class ucostringstream : public ucostream {
  public:
    const std::u16string& str() const { return text_; }
    void str(std::u16string s) { text_ = std::move(s); }

  protected:
    bool put(const char16_t* units, std::size_t n) override {
        text_.append(units, n);
        return true;
    }

  private:
    std::u16string text_;
};

class ucifstream {
  public:
    enum class Encoding { Bytes, Utf8, Utf16 };

    ucifstream() = default;
    ~ucifstream() = default;

    // Reads the whole file and settles its conversion by the first bytes; the
    // stream is failed when the file cannot be opened.
    void openWithEncoding(std::u16string_view path);
    bool is_open() const { return open_; }
    void close();
    Encoding encoding() const { return encoding_; }

    // The next unit, or -1 at the end (which also sets eof and fail).
    int get();
    int peek() const;
    // Reads up to U+000A (which is dropped); false at the end with nothing read.
    bool getline(std::u16string& line);
    bool eof() const { return pos_ >= text_.size() && open_; }
    bool fail() const { return failed_; }
    explicit operator bool() const { return !failed_; }
    const std::u16string& text() const { return text_; }

  private:
    std::u16string text_;
    std::size_t pos_ = 0;
    bool open_ = false;
    bool failed_ = false;
    Encoding encoding_ = Encoding::Bytes;
};

// Writes and reads 16-bit units through the conversions above; for tests and
// for callers that hold a document in memory.
std::u16string decodeTextBytes(const unsigned char* data, std::size_t n, ucifstream::Encoding* enc = nullptr);

}  // namespace MvLib::IO
