#include "tools/vsthost/WavWriter.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sys/os/File.h"
#include "sys/os/FileReplacement.h"
#include "tools/vsthost/Cli.h"

namespace vsthost {

// mkstemp's manners, with each name watched before the file can exist.
std::string WavWriter::makeScratch(const std::string& folder, RemovedOnSignal& keep) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = folder + "/vsthost-";
        for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        keep.watch(name);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        keep.watch("");
        if (errno != EEXIST) fail(Sys::Os::reasonText(errno));
    }
    fail("Could not create temp file in " + folder);
}

WavWriter::WavWriter(const std::string& path, int channels, double rate)
    : path_(path == "-" ? "standard output" : path), channels_(std::max(1, channels)) {
    std::string writeTo;
    if (path == "-") {
        copyTo_ = standardOutput();
    } else {
        keepTarget_ = std::make_unique<RemovedOnSignal>();
        target_ = std::make_unique<Sys::Os::FileReplacement>(path, keepTarget_->namer());
        struct ::stat st;
        if (target_->direct() && ::stat(target_->path().c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
            copyTo_ = ::open(target_->path().c_str(), O_WRONLY | O_CLOEXEC);
            if (copyTo_ < 0) fail(Sys::Os::reasonText(errno));
        } else {
            writeTo = target_->path();
        }
    }
    if (writeTo.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        keepScratch_ = std::make_unique<RemovedOnSignal>();
        scratch_ = writeTo = makeScratch(std::string(tmp && *tmp ? tmp : "/tmp"), *keepScratch_);
    }
    SF_INFO info{};
    info.samplerate = int(std::lround(rate));
    info.channels = channels_;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const int fd = ::open(writeTo.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) fail(Sys::Os::reasonText(errno));
    file_ = sf_open_fd(fd, SFM_WRITE, &info, 1);
    if (!file_) {
        ::close(fd);
        fail(sf_strerror(nullptr));
    }
    // The peak chunk carries the time of writing: the same render would
    // never give the same file.
    sf_command(static_cast<SNDFILE*>(file_), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

WavWriter::~WavWriter() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
    if (!scratch_.empty()) ::unlink(scratch_.c_str());
    if (copyTo_ >= 0 && target_) ::close(copyTo_);
}

void WavWriter::fail(const std::string& given) {
    // libsndfile's texts read "System error : No space left on device.".
    std::string why = given;
    if (why.rfind("System error : ", 0) == 0) why = why.substr(15);
    if (!why.empty() && why.back() == '.') why.pop_back();
    throw std::runtime_error("Could not write to file: " + path_ + ": " + why);
}

namespace {

// Frames of interleaved floats gathered before libsndfile gets them: it
// passes each call on as one write, and a block at a time would be 4 KB.
constexpr std::size_t BufferBytes = std::size_t(256) << 10;

// std::max(a, std::max(|l|, |r|)) four frames at a time: x86's max gives its
// second operand where either is NaN, as std::max its first, so a NaN on the
// left drops the frame and one on the right drops only itself.
#if defined(__SSE2__)
inline __m128 framePeak(__m128 peak, __m128 l, __m128 r) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 m = _mm_max_ps(_mm_and_ps(r, magnitude), _mm_and_ps(l, magnitude));
    return _mm_max_ps(m, peak);
}
#endif

// Interleaves frames of two channels times gain into out; returns the peak.
float interleaveTwo(const float* l, const float* r, int frames, float gain, float peak, float* out) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 g = _mm_set1_ps(gain);
    __m128 p0 = _mm_set1_ps(peak), p1 = p0;
    for (; i + 8 <= frames; i += 8) {
        const __m128 a0 = _mm_mul_ps(_mm_loadu_ps(l + i), g), b0 = _mm_mul_ps(_mm_loadu_ps(r + i), g);
        const __m128 a1 = _mm_mul_ps(_mm_loadu_ps(l + i + 4), g), b1 = _mm_mul_ps(_mm_loadu_ps(r + i + 4), g);
        p0 = framePeak(p0, a0, b0);
        p1 = framePeak(p1, a1, b1);
        _mm_storeu_ps(out + 2 * i, _mm_unpacklo_ps(a0, b0));
        _mm_storeu_ps(out + 2 * i + 4, _mm_unpackhi_ps(a0, b0));
        _mm_storeu_ps(out + 2 * i + 8, _mm_unpacklo_ps(a1, b1));
        _mm_storeu_ps(out + 2 * i + 12, _mm_unpackhi_ps(a1, b1));
    }
    // No lane holds a NaN: the order the lanes meet in leaves the maximum as it is.
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_max_ps(p0, p1));
    peak = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
#endif
    for (; i < frames; ++i) {
        const float a = l[i] * gain, b = r[i] * gain;
        peak = std::max(peak, std::max(std::fabs(a), std::fabs(b)));
        out[2 * i] = a;
        out[2 * i + 1] = b;
    }
    return peak;
}

}  // namespace

void WavWriter::write(const float* const* planar, int frames, float gain) {
    const std::size_t step = std::size_t(channels_);
    const int room = int(std::max<std::size_t>(1, BufferBytes / (sizeof(float) * step)));
    if (inter_.empty()) inter_.resize(std::size_t(room) * step);
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, room - held_);
        float* const out = inter_.data() + std::size_t(held_) * step;
        if (channels_ == 2) {
            peak_ = interleaveTwo(planar[0] + done, planar[1] + done, n, gain, peak_, out);
        } else {
            // The peak is kept in a local: through the member every store to
            // the buffer would reload it.
            float peak = peak_;
            for (int c = 0; c < channels_; ++c) {
                const float* const in = planar[c] + done;
                for (int i = 0; i < n; ++i) {
                    const float v = in[i] * gain;
                    peak = std::max(peak, std::fabs(v));
                    out[std::size_t(i) * step + std::size_t(c)] = v;
                }
            }
            peak_ = peak;
        }
        held_ += n;
        done += n;
        frames_ += n;
        if (held_ == room) flush();
    }
}

void WavWriter::flush() {
    auto* f = static_cast<SNDFILE*>(file_);
    const int n = held_;
    held_ = 0;
    if (n > 0 && sf_writef_float(f, inter_.data(), n) != n) fail(sf_strerror(f));
}

void WavWriter::close() {
    flush();
    auto* f = static_cast<SNDFILE*>(file_);
    file_ = nullptr;
    sf_write_sync(f);
    const int err = sf_error(f);
    const std::string why = err ? sf_strerror(f) : "";
    if (sf_close(f) != 0 || err) fail(why.empty() ? "write failed" : why);
    if (copyTo_ >= 0) {
        const int in = ::open(scratch_.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) fail(Sys::Os::reasonText(errno));
        char buf[1 << 16];
        for (;;) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n == 0) break;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ::close(in);
                fail(Sys::Os::reasonText(errno));
            }
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(copyTo_, buf + done, std::size_t(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) {
                    const int e = errno;
                    ::close(in);
                    fail(Sys::Os::reasonText(e));
                }
                done += w;
            }
        }
        ::close(in);
    }
    if (target_) target_->commit();
}

}  // namespace vsthost
