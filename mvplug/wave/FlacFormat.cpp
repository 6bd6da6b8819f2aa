// FLAC through the FLAC++ stream decoder, straight into a buffer sized from
// the stream info.
#include "mvlib/ByteReader.h"
#include "mvplug/wave/Wave.h"

#include <FLAC++/decoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace MvPlug {

namespace {

class FLACReader : public FLAC::Decoder::Stream {
  public:
    FLACReader(const std::uint8_t* data, std::size_t size) : pos_(data), end_(data + size) { init(); }
    ~FLACReader() override { finish(); }

    SampleBuffer samples;
    std::uint32_t channels = 0, bitsPerSample = 0, sampleRate = 0;
    bool failed = false;
    bool mismatch = false;

  protected:
    ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override {
        const std::size_t n = std::min<std::size_t>(*bytes, std::size_t(end_ - pos_));
        if (n == 0) {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
        std::memcpy(buffer, pos_, n);
        pos_ += n;
        *bytes = n;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    void metadata_callback(const ::FLAC__StreamMetadata* m) override {
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
        const auto& info = m->data.stream_info;
        channels = info.channels;
        bitsPerSample = info.bits_per_sample;
        sampleRate = info.sample_rate;
        const std::uint32_t frames = std::uint32_t(info.total_samples);
        // A frame of at most 65535 samples takes at least 8 bytes, so a short
        // input cannot hold more than this: refuse before allocating.
        const std::uint64_t possible = std::uint64_t(end_ - pos_ + 1) * 8192;
        if (frames > possible || channels > 255 || bitsPerSample < 4 || bitsPerSample > 32) {
            failed = true;
            samples = SampleBuffer();
            return;
        }
        samples = SampleBuffer(frames, std::uint8_t(channels));
        samples.clearSamples();  // frames the stream never delivers stay silent
        written_ = 0;
    }

    ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[]) override {
        const std::uint32_t block = frame->header.blocksize;
        if (failed || std::uint64_t(written_) + block > samples.frames || channels == 0)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        // A frame's samples are scaled by its own depth; a stream whose
        // frames disagree with its header is damaged, as the flac tool says.
        const unsigned depth = frame->header.bits_per_sample;
        if (depth != bitsPerSample) {
            mismatch = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const double scale = std::ldexp(1.0, 1 - int(depth));
        for (std::uint32_t c = 0; c < channels && c < frame->header.channels; ++c) {
            float* out = samples.sampleAt(std::uint8_t(c), written_);
            for (std::uint32_t i = 0; i < block; ++i)
                out[i] = std::clamp(float(buffer[c][i] * scale), -1.0f, 1.0f);
        }
        written_ += block;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void error_callback(::FLAC__StreamDecoderErrorStatus) override {
        // Also after the last frame: a damaged stream never loads as a wave.
        failed = true;
        samples = SampleBuffer();
    }

  private:
    const std::uint8_t* pos_;
    const std::uint8_t* end_;
    std::uint32_t written_ = 0;
};

}  // namespace

void Wave::loadFlac(MvLib::IO::ByteReader& r) {
    FLACReader reader(r.position(), std::size_t(r.end() - r.position()));
    const bool decoded = reader.process_until_end_of_stream();
    if (reader.mismatch)
        throw std::runtime_error(
            "Could not decode FLAC: the frames' bits per sample differ from the header's");
    if (reader.bitsPerSample && (reader.bitsPerSample < 4 || reader.bitsPerSample > 32))
        throw std::runtime_error("Could not decode FLAC: " + std::to_string(reader.bitsPerSample) +
                                 " bits per sample in the header");
    if (!decoded || reader.failed || reader.samples.frames == 0)
        throw std::runtime_error("Could not decode FLAC");
    samples = std::move(reader.samples);
    setDepthFromBits(reader.bitsPerSample);
    formatTag = TagFlac;
    start = 0;
    end = samples.frames;
    sampleRate = reader.sampleRate;
}

}  // namespace MvPlug
