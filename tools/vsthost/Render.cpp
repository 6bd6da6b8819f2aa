#include "tools/vsthost/Render.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "sys/os/FileReplacement.h"
#include "tools/vsthost/Cli.h"
#include "tools/vsthost/MidiFile.h"
#include "tools/vsthost/WavWriter.h"

namespace vsthost {

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) throw std::runtime_error("cannot open " + path);
    // One read of the whole file: a state chunk runs to hundreds of megabytes.
    const std::streamoff size = f.tellg();
    if (size < 0) {  // a pipe: as it comes
        f.clear();
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    f.seekg(0);
    if (!f.read(reinterpret_cast<char*>(bytes.data()), size)) throw std::runtime_error("cannot read " + path);
    return bytes;
}

namespace {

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
    if (path == "-") {
        if (!writeAll(standardOutput(), bytes.data(), bytes.size()))
            throw std::runtime_error(std::string("cannot write standard output: ") + std::strerror(errno));
        return;
    }
    Sys::Os::FileReplacement out(path);
    const int fd = ::open(out.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    const bool ok = writeAll(fd, bytes.data(), bytes.size());
    const int err = errno;
    if (::close(fd) != 0 || !ok) throw std::runtime_error("cannot write " + path + ": " + std::strerror(err));
    out.commit();
}

std::vector<std::vector<float>> readAudio(const std::string& path, double* rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) throw std::runtime_error("cannot read audio " + path + ": " + sf_strerror(nullptr));
    std::vector<float> inter(static_cast<size_t>(info.frames) * info.channels);
    sf_count_t got = sf_readf_float(f, inter.data(), info.frames);
    sf_close(f);
    std::vector<std::vector<float>> ch(info.channels, std::vector<float>(static_cast<size_t>(got)));
    for (sf_count_t i = 0; i < got; ++i)
        for (int c = 0; c < info.channels; ++c) ch[c][i] = inter[i * info.channels + c];
    if (rate) *rate = info.samplerate;
    return ch;
}

void writeFloatWav(const std::string& path, const std::vector<std::vector<float>>& ch, double rate) {
    WavWriter w(path, std::max<int>(1, int(ch.size())), rate);
    std::vector<const float*> p;
    for (const auto& c : ch) p.push_back(c.data());
    if (!ch.empty()) w.write(p.data(), int(ch[0].size()));
    w.close();
}

TailClock::TailClock(double rate)
    : quietFor_(std::llround(0.1 * rate)), cap_(std::llround(kMaxTail * rate)) {}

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
    vst2::AEffect* e = p.effect();
    p.sampleRate = o.rate;
    p.blockSize = o.block;
    p.transport.sampleRate = o.rate;
    p.transport.tempo = o.tempo;
    p.open();
    if (!o.chunk.empty() && !p.setChunk(readBytes(o.chunk), o.preset))
        throw std::runtime_error("the plug-in refused the chunk");
    if (o.program >= 0) p.dispatch(vst2::effSetProgram, 0, o.program);
    for (auto& [i, v] : o.params) {
        if (i < 0 || i >= e->numParams) throw std::runtime_error("no parameter " + std::to_string(i));
        p.setParameter(i, v);
    }

    std::vector<std::vector<float>> input;
    if (!o.inWav.empty()) input = readAudio(o.inWav);
    MidiFile midi;
    bool haveMidi = !o.midi.empty();
    if (haveMidi) midi = readMidiFile(o.midi);

    // The material: input and MIDI; a tail follows unless the length is given.
    const long long inFrames = input.empty() ? 0 : static_cast<long long>(input[0].size());
    const long long material =
        o.seconds > 0 ? std::llround(o.seconds * o.rate)
                      : std::max(std::llround((haveMidi ? midi.lengthSeconds : 0.0) * o.rate), inFrames);
    if (haveMidi) {
        p.transport.timeSigNumerator = midi.timeSigNumerator;
        p.transport.timeSigDenominator = midi.timeSigDenominator;
    }

    int nin = std::max(0, e->numInputs), nout = std::max(0, e->numOutputs);
    const int written = o.outputs >= 0 ? std::min(o.outputs, nout) : nout;
    if (o.outputs == 0 || written < 1) throw std::runtime_error("the plug-in has no outputs to write");
    std::vector<std::vector<float>> inBuf(nin, std::vector<float>(o.block)),
        outBuf(nout, std::vector<float>(o.block));
    std::vector<float*> inPtr(nin + 1), outPtr(nout + 1);
    for (int c = 0; c < nin; ++c) inPtr[c] = inBuf[c].data();
    for (int c = 0; c < nout; ++c) outPtr[c] = outBuf[c].data();
    std::unique_ptr<WavWriter> out;
    if (!o.out.empty()) out = std::make_unique<WavWriter>(o.out, written, o.rate);

    p.resume();
    RenderResult r;
    r.channels = written;
    size_t next = 0;
    std::vector<Plugin::Midi> pending;
    // A given length or tail ends the render on its frame; otherwise the
    // tail runs until the output is silent.
    const long long fixedTotal = o.seconds > 0 ? material
                                 : o.tail >= 0 ? material + std::llround(o.tail * o.rate)
                                               : -1;
    TailClock tail(o.rate);
    Progress progress(double(fixedTotal >= 0 ? fixedTotal : material) / o.rate);
    long long pos = 0;
    for (bool more = fixedTotal != 0; more; pos += o.block) {
        const long long left = (fixedTotal >= 0 ? fixedTotal : material) - pos;
        const int n = left > 0 ? static_cast<int>(std::min<long long>(o.block, left)) : o.block;
        double t = pos / o.rate;
        p.transport.samplePos = static_cast<double>(pos);
        if (haveMidi) {
            p.transport.ppqPos = midi.quartersAt(t);
            p.transport.tempo = midi.tempoAt(t);
        } else {
            p.transport.ppqPos = t * p.transport.tempo / 60.0;
        }
        pending.clear();
        while (haveMidi && next < midi.events.size()) {
            long long f = std::llround(midi.events[next].seconds * o.rate);
            if (f >= pos + n) break;
            Plugin::Midi m{static_cast<int32_t>(std::max(0LL, f - pos)), {0, 0, 0}};
            std::copy(midi.events[next].bytes, midi.events[next].bytes + 3, m.bytes);
            pending.push_back(m);
            ++next;
        }
        if (!pending.empty()) {
            p.sendMidi(pending);
            r.midiEvents += static_cast<int>(pending.size());
        }
        for (int c = 0; c < nin; ++c) {
            std::fill(inBuf[c].begin(), inBuf[c].end(), 0.0f);
            if (!input.empty()) {
                const auto& src = input[c % input.size()];
                for (int i = 0; i < n; ++i)
                    if (pos + i < static_cast<long long>(src.size())) inBuf[c][i] = src[pos + i];
            }
        }
        for (int c = 0; c < nout; ++c) std::fill(outBuf[c].begin(), outBuf[c].end(), 0.0f);
        p.processReplacing(inPtr.data(), outPtr.data(), n);
        if (out) out->write(outPtr.data(), n);
        for (int c = 0; c < written; ++c)
            for (int i = 0; i < n; ++i) r.peak = std::max(r.peak, std::fabs(outPtr[c][i]));
        r.frames += n;
        progress.update(double(r.frames) / o.rate);
        if (fixedTotal >= 0)
            more = left > n;
        else if (left <= n)
            more = !tail.over(outPtr.data(), written, left > 0 ? 0 : n);
    }
    p.suspend();
    progress.done();
    if (out) out->close();
    return r;
}

}  // namespace vsthost
