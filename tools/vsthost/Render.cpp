#include "tools/vsthost/Render.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tools/vsthost/MidiFile.h"

namespace vsthost {

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot write " + path);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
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
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = std::max<int>(1, static_cast<int>(ch.size()));
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write audio " + path + ": " + sf_strerror(nullptr));
    size_t frames = ch.empty() ? 0 : ch[0].size();
    std::vector<float> inter(frames * info.channels, 0.0f);
    for (size_t c = 0; c < ch.size(); ++c)
        for (size_t i = 0; i < frames; ++i) inter[i * info.channels + c] = ch[c][i];
    sf_writef_float(f, inter.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
}

double parseTempo(const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!*text || *end || !std::isfinite(v) || v <= 0) throw std::runtime_error(std::string("bad tempo: ") + text);
    return v;
}

RenderResult render(Plugin& p, const RenderOptions& o) {
    if (o.block <= 0 || o.rate <= 0) throw std::runtime_error("bad rate or block size");
    vst2::AEffect* e = p.effect();
    p.sampleRate = o.rate;
    p.blockSize = o.block;
    p.transport.sampleRate = o.rate;
    p.transport.tempo = o.tempo;
    p.open();
    if (!o.chunk.empty() && !p.setChunk(readBytes(o.chunk), o.preset)) throw std::runtime_error("the plug-in refused the chunk");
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

    long long total;
    if (o.seconds > 0) {
        total = std::llround(o.seconds * o.rate);
    } else {
        double len = haveMidi ? midi.lengthSeconds : 0.0;
        long long inFrames = input.empty() ? 0 : static_cast<long long>(input[0].size());
        total = std::max(std::llround(len * o.rate), inFrames) + std::llround(o.tail * o.rate);
    }
    if (haveMidi) {
        p.transport.timeSigNumerator = midi.timeSigNumerator;
        p.transport.timeSigDenominator = midi.timeSigDenominator;
    }

    int nin = std::max(0, e->numInputs), nout = std::max(0, e->numOutputs);
    std::vector<std::vector<float>> inBuf(nin, std::vector<float>(o.block)), outBuf(nout, std::vector<float>(o.block));
    std::vector<float*> inPtr(nin + 1), outPtr(nout + 1);
    for (int c = 0; c < nin; ++c) inPtr[c] = inBuf[c].data();
    for (int c = 0; c < nout; ++c) outPtr[c] = outBuf[c].data();
    std::vector<std::vector<float>> result(nout, std::vector<float>(static_cast<size_t>(total)));

    p.resume();
    RenderResult r;
    r.channels = nout;
    size_t next = 0;
    std::vector<Plugin::Midi> pending;
    for (long long pos = 0; pos < total; pos += o.block) {
        int n = static_cast<int>(std::min<long long>(o.block, total - pos));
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
        for (int c = 0; c < nout; ++c) std::copy(outBuf[c].begin(), outBuf[c].begin() + n, result[c].begin() + pos);
    }
    p.suspend();
    r.frames = total;
    if (!o.out.empty()) writeFloatWav(o.out, result, o.rate);
    return r;
}

}  // namespace vsthost
