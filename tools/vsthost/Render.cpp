/*
 * Runs a plug-in over audio and MIDI input block by block, sends its output to a WAV file or just
 * measures its peak, and holds the file reading and writing around that. The render reads its
 * inputs before it opens the plug-in, then restores state, program and parameters in that order
 * and resumes it. Each block gets its transport position and MIDI before its audio is processed.
 * Plug-in state travels as a bare chunk or wrapped in a program or bank file, and errors reach the
 * caller as exceptions.
 */
#include "tools/vsthost/Render.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "sys/os/File.h"
#include "sys/os/FileReplacement.h"
#include "tools/vsthost/Cli.h"
#include "tools/vsthost/FxFile.h"
#include "tools/vsthost/MidiFile.h"
#include "tools/vsthost/WavWriter.h"

namespace vsthost {

namespace {

// One decimal, in GiB from 2^30 bytes on and in MiB below: 1610612736 gives "1.5 GiB".
std::string sizeText(std::uint64_t bytes) {
    char buf[64];
    if (bytes >= (std::uint64_t(1) << 30))
        std::snprintf(buf, sizeof buf, "%.1f GiB", double(bytes) / double(1 << 30));
    else
        std::snprintf(buf, sizeof buf, "%.1f MiB", double(bytes) / double(1 << 20));
    return buf;
}

// The error number is an argument so that a caller can save errno before close() changes it, or
// pass one of its own such as EISDIR.
[[noreturn]] void cannotOpen(const std::string& path, int err) {
    throw std::runtime_error("Cannot open file: " + path + ": " + Sys::Os::reasonText(err));
}

}  // namespace

// Each index is checked just before its value is set, so the pairs ahead of a bad one have already
// reached the plug-in when this throws.
void setParameters(Plugin& p, const std::vector<std::pair<int, double>>& params) {
    const int count = p.effect()->numParams;
    for (const auto& [i, v] : params) {
        if (i < 0 || i >= count)
            throw std::runtime_error("no parameter " + std::to_string(i) + ": the plug-in has " +
                                     std::to_string(count) + " (0 to " + std::to_string(count - 1) + ")");
        p.setParameter(i, float(v));
    }
}

// Turns away devices and sockets only. Pipes and directories pass, the latter for the callers to
// refuse with their own message.
void refuseUnlessFile(const std::string& path) {
    struct ::stat st {};
    if (::stat(path.c_str(), &st) != 0) return;  // the opening tells why
    const char* what = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISSOCK(st.st_mode)                     ? "a socket"
                                                                  : nullptr;
    if (what) throw std::runtime_error("Could not load " + path + ": it is " + what + ", not a file");
}

// Returns all the bytes of a file or pipe, or throws when there are more than limit. A regular
// file is refused by its size before any reading; the count is checked again with each piece, as a
// pipe has no size and a file may grow meanwhile.
std::vector<uint8_t> readBytes(const std::string& path, std::uint64_t limit) {
    // Before it is opened: opening a device may already do something.
    refuseUnlessFile(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) cannotOpen(path, errno);
    struct ::stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // st starts zeroed, so after a failed fstat it does not look like a directory and errno is
        // reported. The number is saved before close() can change it.
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        cannotOpen(path, err);
    }
    const auto tooLarge = [&](std::uint64_t size) {
        ::close(fd);
        // A pipe's length is not known: only that it gives more.
        if (!S_ISREG(st.st_mode))
            throw std::runtime_error("Could not load " + path + ": it gives more than the " +
                                     sizeText(limit + 1) + " it can be at most");
        // In bytes where the rounded sizes would read the same.
        std::string most = sizeText(limit), is = sizeText(size);
        // With a limit of 2^28 - 1, a file of 2^28 bytes would read as 256.0 MiB on both sides, so
        // both are given in bytes. Otherwise limit + 1 makes a round figure: 2^30 - 1 reads as 1.0
        // GiB instead of 1024.0 MiB.
        if (most == is)
            most = std::to_string(limit) + " bytes", is = std::to_string(size) + " bytes";
        else
            most = sizeText(limit + 1);
        throw std::runtime_error("Could not load " + path + ": the file is " + is + ", more than the " +
                                 most + " it can be at most");
    };
    if (S_ISREG(st.st_mode) && std::uint64_t(st.st_size) > limit) tooLarge(std::uint64_t(st.st_size));
    // Read in pieces, also from a pipe, never past the limit.
    std::vector<uint8_t> bytes;
    if (S_ISREG(st.st_mode)) bytes.reserve(std::size_t(st.st_size));
    uint8_t buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        // A signal came before any data did; the read is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw std::runtime_error("Could not read file: " + path + ": " + Sys::Os::reasonText(err));
        }
        // Checked before the piece is appended, so the vector never grows beyond the limit.
        if (bytes.size() + std::size_t(n) > limit) tooLarge(bytes.size() + std::size_t(n));
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    return bytes;
}

namespace {

// write() may take fewer bytes than offered, so the loop goes on from where it stopped. On false
// the reason is in errno, except that a write of zero bytes leaves errno as it was.
bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // A lone dash means standard output, which is written directly, with no replacement file.
    if (path == "-") {
        if (!writeAll(standardOutput(), bytes.data(), bytes.size()))
            throw std::runtime_error("Could not write to standard output: " + Sys::Os::reasonText(errno));
        return;
    }
    // keep comes first because out takes its namer, and so it is also destroyed last. The bytes go
    // to out.path(), and commit() is reached only after both the writing and the closing have
    // succeeded.
    RemovedOnSignal keep;
    Sys::Os::FileReplacement out(path, keep.namer());
    const int fd = ::open(out.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("Could not write to file: " + path + ": " + Sys::Os::reasonText(errno));
    const bool ok = writeAll(fd, bytes.data(), bytes.size());
    // ENOSPC stands in when a failed write left errno at zero, since a zero err would count as
    // success below.
    int err = ok ? 0 : errno ? errno : ENOSPC;
    // close() can report a write that failed late. An earlier error is kept, being nearer to the
    // cause.
    if (::close(fd) != 0 && ok) err = errno;
    if (err) throw std::runtime_error("Could not write to file: " + path + ": " + Sys::Os::reasonText(err));
    out.commit();
}

namespace {

// An input file as the render reads it, block by block: a long input needs
// no memory of its length.
class AudioInput {
  public:
    // Checks run from the path to the content: existence, directory, device, read permission, then
    // what libsndfile finds in the header.
    explicit AudioInput(const std::string& path) : path_(path) {
        // libsndfile says "System error" for all of these: ask first.
        struct ::stat st {};
        if (::stat(path.c_str(), &st) != 0) cannotOpen(path, errno);
        if (S_ISDIR(st.st_mode)) cannotOpen(path, EISDIR);
        refuseUnlessFile(path);
        if (::access(path.c_str(), R_OK) != 0) cannotOpen(path, errno);
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
        if (!file_)
            throw std::runtime_error("Could not load audio file " + path + ": " + sf_strerror(nullptr));
        if (info_.channels < 1 || info_.samplerate < 1) fail("no audio in it");
        if (double(info_.frames) > kMaxRenderSeconds * info_.samplerate)
            fail("it is longer than a day, the longest render");
        // A data chunk that promises more than the file holds: libsndfile
        // plays what is there and says so in its log only.
        char log[8192] = {};
        // The last byte is held back, so the log ends in a zero however long it is.
        sf_command(file_, SFC_GET_LOG_INFO, log, sizeof log - 1);
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find_first_not_of(' ');
            if (at == std::string::npos || line.find("(should be ") == std::string::npos) continue;
            // Only the chunk with the samples matters, "data" in WAV and "SSND" in AIFF; a wrong
            // size elsewhere in the log gives no warning.
            if (line.compare(at, 5, "data ") != 0 && line.compare(at, 5, "SSND ") != 0) continue;
            // From a log line such as "data : 1000 (should be 400)" the text between the colon and
            // the bracket is the promised size, 1000, and the number after "should be" is what the
            // file holds, 400.
            std::fprintf(
                stderr,
                "%s: warning: %s is cut short: its audio data should be %s bytes, the file holds %s\n",
                toolName(), path.c_str(),
                line.substr(line.find(':') + 2, line.find(" (") - line.find(':') - 2).c_str(),
                line.substr(line.find("should be ") + 10, line.rfind(')') - line.find("should be ") - 10)
                    .c_str());
            break;
        }
    }
    ~AudioInput() {
        if (file_) sf_close(file_);
    }
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    int channels() const { return info_.channels; }
    double rate() const { return info_.samplerate; }
    long long frames() const { return info_.frames; }

    // The next frames, interleaved; fewer (zeros after) at the end.
    const std::vector<float>& next(int frames) {
        // The buffer is used again by each call, so the returned reference holds only until the
        // next one. Zeroing it all first gives the silence after the last frame.
        buf_.assign(std::size_t(frames) * std::size_t(info_.channels), 0.0f);
        sf_count_t got = 0;
        while (got < frames) {
            // Counts here are frames, not samples, hence the factor of the channel count in the
            // offset. A short read is followed by another until nothing more comes.
            const sf_count_t n = sf_readf_float(file_, buf_.data() + got * info_.channels, frames - got);
            if (n <= 0) break;
            got += n;
        }
        return buf_;
    }

    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error("Could not load audio file " + path_ + ": " + why);
    }

  private:
    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    std::vector<float> buf_;
};

}  // namespace

namespace {

constexpr int kPopulateRead = 22;  // MADV_POPULATE_READ, Linux 5.14

// A state file as a host with a file passes it: mapped, not copied into
// the heap. Private and writable, as the plug-in may write to its chunk
// (only the pages it writes become its own); set up at once from the page
// cache rather than a fault a page. Empty when the file is not a regular
// one or cannot be mapped.
class MappedState {
  public:
    // Does not throw on failure: data_ stays null, and restoreState then takes the readBytes path,
    // which reports what is wrong. An empty file is left out because mmap refuses a length of
    // zero. The mapping stays valid after the descriptor is closed.
    explicit MappedState(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct ::stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            std::uint64_t(st.st_size) <= kMaxChunkBytes) {
            void* m = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
            if (m != MAP_FAILED) {
                data_ = static_cast<std::uint8_t*>(m);
                size_ = std::size_t(st.st_size);
                // Read, not written: MAP_POPULATE on a writable mapping would
                // copy every page. An older kernel faults them in as read.
                ::madvise(m, size_, kPopulateRead);
            }
        }
        ::close(fd);
    }
    ~MappedState() {
        if (data_) ::munmap(data_, size_);
    }
    MappedState(const MappedState&) = delete;
    MappedState& operator=(const MappedState&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Compares the id in the file's header with that of the loaded plug-in before any state is handed
// over. A bare chunk carries no id, so restoreState has nothing to check there.
void checkOwnId(Plugin& p, const FxFile& f, const std::string& path) {
    const int32_t id = p.effect()->uniqueID;
    if (f.uniqueId != id)
        throw std::runtime_error("Could not load " + path + ": it is a state of the plug-in '" +
                                 fourCCText(f.uniqueId) + "', this one is '" + fourCCText(id) + "'");
}

}  // namespace

// Hands the state to the plug-in from a mapping if one can be made, else from bytes read into
// memory. The program argument counts for a bare chunk only; the header of a program or bank file
// overrides it.
void restoreState(Plugin& p, const std::string& path, bool program) {
    const auto refused = [&] { return std::runtime_error("the plug-in refused the chunk " + path); };
    // Needed here although readBytes checks too, because the mapping opens the path first.
    refuseUnlessFile(path);
    {
        // The chunk passed on points into this mapping, which must therefore stay in scope until
        // setChunk has returned.
        const MappedState mapped(path);
        if (mapped.data()) {
            std::uint8_t* chunk = mapped.data();
            std::size_t size = mapped.size();
            // These four bytes mark a program or bank file; anything else is passed on whole. The
            // size test keeps the comparison inside the mapping.
            if (size >= 4 && std::memcmp(chunk, "CcnK", 4) == 0) {
                std::size_t at = 0;
                const FxFile f = readFxHeader(chunk, size, path, at);
                checkOwnId(p, f, path);
                program = f.program;
                // Steps over the header within the mapping, so the chunk is not copied on this
                // path.
                chunk += at;
                size = f.chunkSize;
            }
            if (!p.setChunk(chunk, size, program)) throw refused();
            return;
        }
    }
    // A pipe, an empty file, or a file that cannot be mapped: read, with
    // readBytes's checks and messages.
    std::vector<uint8_t> bytes = readBytes(path);
    if (isFxFile(bytes)) {
        FxFile f = readFxFile(bytes, path);
        checkOwnId(p, f, path);
        program = f.program;
        bytes = std::move(f.chunk);
    }
    if (!p.setChunk(std::move(bytes), program)) throw refused();
}

// What fxKindOf says of the output path decides the form: zero returns the chunk bare, 'p' wraps
// it as a program and any other kind as a bank. For the wrapped forms this overrides the program
// argument.
std::vector<uint8_t> stateFile(Plugin& p, const std::string& outPath, bool program) {
    const char kind = fxKindOf(outPath);
    if (kind) program = kind == 'p';
    std::vector<uint8_t> chunk = p.getChunk(program);
    if (chunk.empty()) throw std::runtime_error("the plug-in gave no chunk");
    if (!kind) return chunk;
    FxFile f;
    f.program = program;
    f.uniqueId = p.effect()->uniqueID;
    f.version = p.effect()->version;
    if (program) {
        // In a program file this field carries the number of parameters, in a bank file the number
        // of programs.
        f.numPrograms = p.effect()->numParams;
        // Zeroed and eight bytes larger than the limit, so a name up to seven characters too long
        // still fits and ends in a zero.
        char name[vst2::kVstMaxProgNameLen + 8] = {};
        p.dispatch(vst2::effGetProgramName, 0, 0, name);
        f.programName = name;
    } else {
        f.numPrograms = p.effect()->numPrograms;
        f.currentProgram = int32_t(p.dispatch(vst2::effGetProgram));
    }
    f.chunk = std::move(chunk);
    return writeFxFile(f);
}

// Splits the interleaved frames into one vector per channel, 65536 frames at a time: with two
// channels, frame 3 of channel 1 is inter[3 * 2 + 1]. The rate pointer may be null.
std::vector<std::vector<float>> readAudio(const std::string& path, double* rate) {
    AudioInput in(path);
    std::vector<std::vector<float>> ch(std::size_t(in.channels()));
    const int step = 1 << 16;
    for (long long pos = 0; pos < in.frames(); pos += step) {
        const int n = int(std::min<long long>(step, in.frames() - pos));
        const auto& inter = in.next(n);
        for (int c = 0; c < in.channels(); ++c)
            for (int i = 0; i < n; ++i)
                ch[std::size_t(c)].push_back(inter[std::size_t(i * in.channels() + c)]);
    }
    if (rate) *rate = in.rate();
    return ch;
}

// The first channel's length is taken for all, so the others must be at least as long. With no
// channels the file gets one channel and no frames.
void writeFloatWav(const std::string& path, const std::vector<std::vector<float>>& ch, double rate) {
    WavWriter w(path, std::max<int>(1, int(ch.size())), rate);
    std::vector<const float*> p;
    for (const auto& c : ch) p.push_back(c.data());
    if (!ch.empty()) w.write(p.data(), int(ch[0].size()));
    w.close();
}

// Both limits become frame counts: at 48000 Hz the quiet stretch is 4800 frames.
TailClock::TailClock(double rate)
    : quietFor_(std::llround(0.1 * rate)), cap_(std::llround(kMaxTail * rate)) {}

// A frame is as loud as its loudest channel, and one at or above kSilence starts the quiet count
// anew. The count carries over between calls, so the stretch may span blocks. The cap ends a tail
// that never falls silent.
bool TailClock::over(const float* const* channels, int count, int frames) {
    for (int i = 0; i < frames; ++i) {
        float m = 0;
        for (int c = 0; c < count; ++c) m = std::max(m, std::fabs(channels[c][i]));
        quiet_ = m < kSilence ? quiet_ + 1 : 0;
    }
    seen_ += frames;
    return quiet_ >= quietFor_ || seen_ >= cap_;
}

RenderResult render(Plugin& p, const RenderOptions& o) {
    if (o.block <= 0 || o.rate <= 0) throw std::runtime_error("bad rate or block size");
    // The input's own rate, unless --rate names one: then they must agree.
    std::unique_ptr<AudioInput> input;
    if (!o.inWav.empty()) input = std::make_unique<AudioInput>(o.inWav);
    double rate = o.rate;
    if (input && input->rate() != o.rate) {
        if (o.rateGiven) {
            char text[512];
            std::snprintf(
                text, sizeof text,
                "the input %s is at %g Hz, --rate asks for %g Hz: give its rate, or resample it first "
                "(sox %s -r %g OUT.wav)",
                o.inWav.c_str(), input->rate(), o.rate, o.inWav.c_str(), o.rate);
            throw std::runtime_error(text);
        }
        rate = input->rate();
    }
    if (input && (rate < 1000 || rate > 768000))
        input->fail("its rate of " + std::to_string(int(rate)) + " Hz is not one to render at");
    MidiFile midi;
    bool haveMidi = !o.midi.empty();
    if (haveMidi) midi = readMidiFile(o.midi);
    if (haveMidi && midi.lengthSeconds > kMaxRenderSeconds)
        throw std::runtime_error("Could not load MIDI file " + o.midi +
                                 ": its last event is more than a day in, "
                                 "longer than the longest render");

    vst2::AEffect* e = p.effect();
    // Filled in ahead of open(), so they already hold the render's values when the plug-in starts
    // up.
    p.sampleRate = rate;
    p.blockSize = o.block;
    p.transport.sampleRate = rate;
    p.transport.tempo = o.tempo;
    p.open();
    // The order runs from broad to narrow: a chunk may set everything, a program picks a set of
    // values, and single parameters come last so that neither of the others overwrites them.
    if (!o.chunk.empty()) restoreState(p, o.chunk, o.preset);
    if (o.program >= 0) {
        if (o.program >= e->numPrograms)
            throw std::runtime_error("no program " + std::to_string(o.program) + ": the plug-in has " +
                                     std::to_string(e->numPrograms) + " (0 to " +
                                     std::to_string(e->numPrograms - 1) + ")");
        p.dispatch(vst2::effSetProgram, 0, o.program);
    }
    setParameters(p, o.params);

    // The material: input and MIDI; a tail follows unless the length is given.
    const long long inFrames = input ? input->frames() : 0;
    // In frames. A given length wins; otherwise the longer of MIDI and input counts. At 48000 Hz,
    // 2.5 s of MIDI make 120000 frames and outlast an input of 96000.
    const long long material =
        o.seconds > 0 ? std::llround(o.seconds * rate)
                      : std::max(std::llround((haveMidi ? midi.lengthSeconds : 0.0) * rate), inFrames);
    if (haveMidi) {
        p.transport.timeSigNumerator = midi.timeSigNumerator;
        p.transport.timeSigDenominator = midi.timeSigDenominator;
    }

    // A negative count from the plug-in is taken as none, as the counts size the buffers below.
    int nin = std::max(0, e->numInputs), nout = std::max(0, e->numOutputs);
    if (o.outputs > nout)
        throw std::runtime_error("the plug-in has " + std::to_string(nout) + " outputs, --outputs asks for " +
                                 std::to_string(o.outputs));
    // A negative o.outputs means all of them. The plug-in still gets buffers for every output,
    // even when fewer are written.
    const int written = o.outputs >= 0 ? o.outputs : nout;
    if (o.outputs == 0 || written < 1) throw std::runtime_error("the plug-in has no outputs to write");
    std::vector<std::vector<float>> inBuf(nin, std::vector<float>(o.block)),
        outBuf(nout, std::vector<float>(o.block));
    // One entry more than there are channels, left null, so the arrays are not empty even for a
    // plug-in without inputs.
    std::vector<float*> inPtr(nin + 1), outPtr(nout + 1);
    for (int c = 0; c < nin; ++c) inPtr[c] = inBuf[c].data();
    for (int c = 0; c < nout; ++c) outPtr[c] = outBuf[c].data();
    std::unique_ptr<WavWriter> out;
    if (!o.out.empty()) out = std::make_unique<WavWriter>(o.out, written, rate);

    p.resume();
    RenderResult r;
    r.channels = written;
    // The first event not yet sent. It only moves forward, which relies on the events being sorted
    // by time.
    size_t next = 0;
    std::vector<Plugin::Midi> pending;
    // A given length or tail ends the render on its frame; otherwise the
    // tail runs until the output is silent.
    const long long fixedTotal = o.seconds > 0 ? material
                                 : o.tail >= 0 ? material + std::llround(o.tail * rate)
                                               : -1;
    // An open-ended render has fixedTotal at -1 and is judged by its material; the TailClock
    // bounds what comes after.
    if (double(fixedTotal >= 0 ? fixedTotal : material) > kMaxRenderSeconds * rate)
        throw std::runtime_error("the render would last more than a day, the longest the tools make");
    TailClock tail(rate);
    Progress progress(double(fixedTotal >= 0 ? fixedTotal : material) / rate);
    long long pos = 0;
    // A fixed length of zero renders nothing, while an open-ended render makes at least one block,
    // even without material.
    for (bool more = fixedTotal != 0; more; pos += o.block) {
        const long long left = (fixedTotal >= 0 ? fixedTotal : material) - pos;
        // Shortened to end on the last frame of the fixed length or of the material; in a tail
        // left is zero or less and blocks are full. Material of 1200 frames in blocks of 512 goes
        // as 512, 512 and 176.
        const int n = left > 0 ? static_cast<int>(std::min<long long>(o.block, left)) : o.block;
        double t = pos / rate;
        p.transport.samplePos = static_cast<double>(pos);
        if (haveMidi) {
            p.transport.ppqPos = midi.quartersAt(t);
            p.transport.tempo = midi.tempoAt(t);
        } else {
            // Without MIDI the tempo is constant: 1.5 s at 120 beats per minute is quarter 3.
            p.transport.ppqPos = t * p.transport.tempo / 60.0;
        }
        pending.clear();
        while (haveMidi && next < midi.events.size()) {
            long long f = std::llround(midi.events[next].seconds * rate);
            // This event belongs to a later block, and as the list is sorted so do all after it.
            if (f >= pos + n) break;
            // The plug-in wants the offset within the block: an event at frame 700 in the block
            // from 512 gets 188.
            Plugin::Midi m{static_cast<int32_t>(std::max(0LL, f - pos)), {0, 0, 0}};
            std::copy(midi.events[next].bytes, midi.events[next].bytes + 3, m.bytes);
            pending.push_back(m);
            ++next;
        }
        if (!pending.empty()) {
            p.sendMidi(pending);
            r.midiEvents += static_cast<int>(pending.size());
        }
        // Channels of the input beyond its own repeat them (mono into stereo).
        const std::vector<float>* inter = input && pos < inFrames ? &input->next(n) : nullptr;
        for (int c = 0; c < nin; ++c) {
            // Cleared in every block, so the inputs fall silent once the file has run out.
            std::fill(inBuf[c].begin(), inBuf[c].end(), 0.0f);
            if (inter) {
                // A stereo input feeds four plug-in inputs as 0, 1, 0, 1.
                const int k = input->channels(), from = c % k;
                for (int i = 0; i < n; ++i) inBuf[c][i] = (*inter)[std::size_t(i * k + from)];
            }
        }
        // Only the channels read below: a plug-in that leaves one unwritten
        // gives silence there, not the last block again.
        for (int c = 0; c < written; ++c) std::fill_n(outBuf[c].begin(), n, 0.0f);
        p.processReplacing(inPtr.data(), outPtr.data(), n);
        // The writer keeps the peak of what it writes.
        if (out) {
            out->write(outPtr.data(), n);
        } else {
            float peak = r.peak;
            for (int c = 0; c < written; ++c)
                for (int i = 0; i < n; ++i) peak = std::max(peak, std::fabs(outPtr[c][i]));
            r.peak = peak;
        }
        r.frames += n;
        progress.update(double(r.frames) / rate);
        // With an open end the clock decides once the material is used up. The block that finishes
        // the material passes 0 frames, so silence at the end of the material does not count as
        // part of the tail.
        if (fixedTotal >= 0)
            more = left > n;
        else if (left <= n)
            more = !tail.over(outPtr.data(), written, left > 0 ? 0 : n);
    }
    p.suspend();
    progress.done();
    if (out) {
        r.peak = out->peak();
        out->close();
    }
    return r;
}

}  // namespace vsthost
