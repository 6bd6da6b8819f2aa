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
#include <stdexcept>

#include "sys/os/File.h"
#include "sys/os/FileReplacement.h"
#include "tools/vsthost/Cli.h"

namespace vsthost {

WavWriter::WavWriter(const std::string& path, int channels, double rate)
    : path_(path == "-" ? "standard output" : path), channels_(std::max(1, channels)) {
    std::string writeTo;
    if (path == "-") {
        copyTo_ = standardOutput();
    } else {
        target_ = std::make_unique<Sys::Os::FileReplacement>(path);
        struct ::stat st;
        if (target_->direct() && ::stat(target_->path().c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
            copyTo_ = ::open(target_->path().c_str(), O_WRONLY | O_CLOEXEC);
            if (copyTo_ < 0) fail(Sys::Os::reasonText(errno));
        } else {
            writeTo = target_->path();
            if (!target_->direct()) keepTarget_ = std::make_unique<RemovedOnSignal>(writeTo);
        }
    }
    if (writeTo.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/vsthost-XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0) fail(Sys::Os::reasonText(errno));
        ::close(fd);
        scratch_ = writeTo = name;
        keepScratch_ = std::make_unique<RemovedOnSignal>(name);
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

void WavWriter::write(const float* const* planar, int frames, float gain) {
    if (frames <= 0) return;
    inter_.resize(std::size_t(frames) * std::size_t(channels_));
    // The peak is kept in a local: through the member every store to the
    // buffer would reload it.
    float peak = peak_;
    float* const out = inter_.data();
    if (channels_ == 2) {
        const float* const l = planar[0];
        const float* const r = planar[1];
        for (int i = 0; i < frames; ++i) {
            const float a = l[i] * gain, b = r[i] * gain;
            peak = std::max(peak, std::max(std::fabs(a), std::fabs(b)));
            out[2 * i] = a;
            out[2 * i + 1] = b;
        }
    } else {
        const std::size_t step = std::size_t(channels_);
        for (int c = 0; c < channels_; ++c) {
            const float* const in = planar[c];
            for (int i = 0; i < frames; ++i) {
                const float v = in[i] * gain;
                peak = std::max(peak, std::fabs(v));
                out[std::size_t(i) * step + std::size_t(c)] = v;
            }
        }
    }
    peak_ = peak;
    auto* f = static_cast<SNDFILE*>(file_);
    if (sf_writef_float(f, inter_.data(), frames) != frames) fail(sf_strerror(f));
    frames_ += frames;
}

void WavWriter::close() {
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
