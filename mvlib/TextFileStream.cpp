/*
 * Decodes a whole text file into UTF-16 units for reading, and writes UTF-16LE text through a
 * small byte buffer. Opening for reading loads and decodes everything, so get, peek and getline
 * just move an index over memory. On the writing side the number operators turn values into units,
 * which go through write to put; put splits them into bytes and sync hands those to the C file.
 * put and sync report failure by returning false, and their callers pass it to setState, which
 * records it and throws when the exception mask asks for it.
 */
#include "mvlib/TextFileStream.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>

#include "mvlib/Text.h"
#include "sys/os/File.h"

namespace MvLib::IO {
namespace {

constexpr std::size_t kBufferBytes = 4096;

// Text mode: a CR LF pair reads as one LF, so files written on Windows read
// the same here.
void appendTextMode(std::u16string& out, std::u16string_view in) {
    out.reserve(out.size() + in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Drops the CR of a pair and lets the LF follow. A lone CR stays, so CR CR LF comes out as
        // CR LF.
        if (in[i] == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n') continue;
        out += in[i];
    }
}

}  // namespace

std::u16string decodeTextBytes(const unsigned char* d, std::size_t n, ucifstream::Encoding* enc) {
    std::u16string out;
    if (n >= 3 && d[0] == 0xef && d[1] == 0xbb && d[2] == 0xbf) {
        if (enc) *enc = ucifstream::Encoding::Utf8;
        std::u16string units;
        appendUtf8(units, std::string_view(reinterpret_cast<const char*>(d + 3), n - 3));
        appendTextMode(out, units);
    } else if (n >= 2 && ((d[0] == 0xff && d[1] == 0xfe) || (d[0] == 0xfe && d[1] == 0xff))) {
        // Binary: units as they stand, low byte first (also behind FE FF).
        if (enc) *enc = ucifstream::Encoding::Utf16;
        out.reserve((n - 2) / 2);
        // The bound i + 1 < n drops an odd last byte: FF FE 41 00 42 gives just "A". CR LF pairs
        // are not joined in this branch.
        for (std::size_t i = 2; i + 1 < n; i += 2) out += static_cast<char16_t>(d[i] | (d[i + 1] << 8));
    } else {
        if (enc) *enc = ucifstream::Encoding::Bytes;
        // Each byte becomes the unit of the same value, E9 giving U+00E9; no code page is
        // consulted.
        std::u16string units(d, d + n);
        appendTextMode(out, units);
    }
    return out;
}

// ---- ucostream -------------------------------------------------------------

void ucostream::exceptions(std::ios_base::iostate mask) {
    except_ = mask;
    // Adds no bit but runs the check, so a bit that was set earlier and is now in the mask throws
    // at once.
    setState(std::ios_base::goodbit);
}

namespace {

// std::ios_base::failure with a text of our own: the standard one would add
// ": iostream error".
class StreamFailure : public std::ios_base::failure {
  public:
    explicit StreamFailure(const std::string& text) : std::ios_base::failure(text), text_(text) {}
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    std::string text_;
};

}  // namespace

void ucostream::setState(std::ios_base::iostate s) {
    state_ |= s;
    if (!(state_ & except_)) return;
    if (name_.empty()) throw StreamFailure("Could not write to the stream");
    throw StreamFailure(std::string(opening_ ? "Cannot open file: " : "Could not write to file: ") + name_ +
                        (error_ ? ": " + Sys::Os::reasonText(error_) : std::string()));
}

ucostream& ucostream::write(const char16_t* units, std::size_t n) {
    if (!put(units, n)) setState(std::ios_base::badbit);
    return *this;
}

ucostream& ucostream::flush() {
    if (!sync()) setState(std::ios_base::badbit);
    return *this;
}

ucostream& ucostream::operator<<(int v) {
    return *this << static_cast<long long>(v);
}
ucostream& ucostream::operator<<(unsigned v) {
    return *this << static_cast<long long>(v);
}

namespace {

// ASCII digits as units, handed on in one piece: documents hold hundreds of
// thousands of numbers.
ucostream& writeAscii(ucostream& s, const char* begin, const char* end) {
    char16_t units[48];
    std::size_t n = 0;
    for (const char* p = begin; p < end && n < std::size(units); ++p) units[n++] = static_cast<char16_t>(*p);
    return s.write(units, n);
}

}  // namespace

ucostream& ucostream::operator<<(long long v) {
    char buf[24];
    // The longest value, -9223372036854775808, takes 20 characters, so the buffer suffices and
    // r.ec needs no check.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return writeAscii(*this, buf, r.ptr);
}

ucostream& ucostream::operator<<(double v) {
    // %g of the classic locale, whatever locale the host has set.
    char buf[40];
    // Six significant digits: 0.1 gives "0.1" and 1234567.0 gives "1.23457e+06".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return writeAscii(*this, buf, r.ptr);
}

ucostream& endl(ucostream& s) {
    s << u'\n';
    return s.flush();
}

// ---- ucofstream ------------------------------------------------------------

ucofstream::ucofstream(std::u16string_view path) {
    open(path, std::ios_base::out);
}

// Uses sync rather than flush, which could throw out of the destructor. A failed last write goes
// unreported here; close reports it.
ucofstream::~ucofstream() {
    if (file_) {
        sync();
        std::fclose(file_);
    }
}

void ucofstream::nameInMessages(std::u16string_view path) {
    name_ = toUtf8(path);
}

void ucofstream::open(std::u16string_view path, std::ios_base::openmode mode) {
    if (file_) {
        setState(std::ios_base::failbit);
        return;
    }
    const char* m = (mode & std::ios_base::app) ? "ab" : "wb";
    name_ = toUtf8(path);
    file_ = std::fopen(name_.c_str(), m);
    if (!file_) {
        error_ = errno;
        opening_ = true;
        setState(std::ios_base::failbit);
        opening_ = false;
        return;
    }
    buf_.reserve(kBufferBytes);
    char16_t bom = 0xfeff;
    write(&bom, 1);
}

void ucofstream::close() {
    if (!file_) {
        setState(std::ios_base::failbit);
        return;
    }
    bool ok = sync();
    // fclose stands before ok so that the file is closed even when sync failed.
    ok = std::fclose(file_) == 0 && ok;
    if (!ok && !error_) error_ = errno;
    // Cleared before setState, which may throw; otherwise the destructor would close the file a
    // second time.
    file_ = nullptr;
    if (!ok) setState(std::ios_base::badbit);
}

bool ucofstream::put(const char16_t* units, std::size_t n) {
    if (!file_) return false;
    bool ok = true;
    for (std::size_t i = 0; i < n; ++i) {
        buf_.push_back(static_cast<unsigned char>(units[i] & 0xff));
        buf_.push_back(static_cast<unsigned char>(units[i] >> 8));
        // sync stands before ok so that it still runs, and empties the buffer, after an earlier
        // failure.
        if (buf_.size() >= kBufferBytes) ok = sync() && ok;
    }
    return ok;
}

bool ucofstream::sync() {
    if (!file_) return false;
    if (buf_.empty()) return true;
    std::size_t n = std::fwrite(buf_.data(), 1, buf_.size(), file_);
    bool ok = n == buf_.size() && std::fflush(file_) == 0;
    if (!ok) error_ = errno;
    buf_.clear();
    return ok;
}

// ---- ucifstream ------------------------------------------------------------

void ucifstream::openWithEncoding(std::u16string_view path) {
    close();
    failed_ = false;
    std::FILE* f = std::fopen(toUtf8(path).c_str(), "rb");
    if (!f) {
        failed_ = true;
        return;
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[8192];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before fclose.
    bool err = std::ferror(f) != 0;
    std::fclose(f);
    if (err) {
        failed_ = true;
        return;
    }
    text_ = decodeTextBytes(bytes.data(), bytes.size(), &encoding_);
    pos_ = 0;
    open_ = true;
}

void ucifstream::close() {
    text_.clear();
    pos_ = 0;
    open_ = false;
}

// Units range from 0 to 65535, so -1 cannot be mistaken for one. Unlike peek, get sets failed_ at
// the end.
int ucifstream::get() {
    if (!open_ || pos_ >= text_.size()) {
        failed_ = true;
        return -1;
    }
    return text_[pos_++];
}

int ucifstream::peek() const {
    return open_ && pos_ < text_.size() ? text_[pos_] : -1;
}

bool ucifstream::getline(std::u16string& line) {
    line.clear();
    if (!open_ || pos_ >= text_.size()) {
        failed_ = true;
        return false;
    }
    std::size_t end = text_.find(u'\n', pos_);
    // The last line needs no LF, and a closing LF adds no empty line: "a\n\nb\n" gives "a", "" and
    // "b", then false.
    if (end == std::u16string::npos) end = text_.size();
    line.assign(text_, pos_, end - pos_);
    pos_ = end < text_.size() ? end + 1 : end;
    return true;
}

}  // namespace MvLib::IO
