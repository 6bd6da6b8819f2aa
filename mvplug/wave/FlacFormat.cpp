// FLAC through the FLAC++ stream decoder, into a buffer that grows with the
// decoded frames up to the length the stream info gives.
#include "mvlib/ByteReader.h"
#include "mvlib/Logger.h"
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
    FLACReader(const std::uint8_t* data, std::size_t size) : pos_(data), end_(data + size), size_(size) {
        init();
    }
    ~FLACReader() override { finish(); }

    SampleBuffer samples;
    std::uint32_t channels = 0, bitsPerSample = 0, sampleRate = 0;
    std::uint64_t declared = 0;
    std::uint32_t written = 0;
    // Why the stream was refused, in the format's words; empty while it is whole.
    std::string problem;
    // Something other than a lost sync went wrong: a stream that merely ran
    // out of bytes loses its sync where they end, and nothing else.
    bool damaged = false;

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
        declared = info.total_samples;
        if (declared == 0)
            refuse("the stream info gives no length (0 samples)");
        else if (declared > 0xFFFFFFFFull)
            refuse("the stream info gives " + std::to_string(declared) + " samples, more than a wave holds");
        else if (bitsPerSample < 4 || bitsPerSample > 32)
            refuse(std::to_string(bitsPerSample) + " bits per sample in the header");
        else if (sampleRate < Wave::MinSampleRate || sampleRate > Wave::MaxSampleRate)
            refuse("the stream info gives a sample rate of " + std::to_string(sampleRate) +
                   " Hz, where a wave's rate lies from " + std::to_string(Wave::MinSampleRate) + " to " +
                   std::to_string(Wave::MaxSampleRate) + " Hz");
    }

    ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[]) override {
        if (!problem.empty() || channels == 0) {
            refuse("the audio frames come before the stream info");
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const std::uint32_t block = frame->header.blocksize;
        if (std::uint64_t(written) + block > declared) {
            refuse("the frames hold more than the " + std::to_string(declared) +
                   " samples the stream info gives");
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // A frame's samples are scaled by its own depth; a stream whose
        // frames disagree with its header is damaged, as the flac tool says.
        const unsigned depth = frame->header.bits_per_sample;
        if (depth != bitsPerSample) {
            refuse("the frames' bits per sample differ from the header's");
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // The buffer is not cleared: a frame of fewer channels would leave
        // the others holding whatever the memory held.
        if (frame->header.channels != channels) {
            refuse("a frame holds " + std::to_string(frame->header.channels) +
                   " channels where the stream info gives " + std::to_string(channels));
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        if (!makeRoom(std::uint64_t(written) + block)) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        const double scale = std::ldexp(1.0, 1 - int(depth));
        for (std::uint32_t c = 0; c < channels; ++c) {
            float* out = samples.sampleAt(std::uint8_t(c), written);
            for (std::uint32_t i = 0; i < block; ++i)
                out[i] = std::clamp(float(buffer[c][i] * scale), -1.0f, 1.0f);
        }
        written += block;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void error_callback(::FLAC__StreamDecoderErrorStatus status) override {
        // Also after the last frame: a damaged stream never loads as a wave.
        const std::string near = " near byte " + std::to_string(consumed());
        switch (status) {
            case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
                refuse("the decoder lost the frames' sync" + near, false);
                break;
            case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
                refuse("a frame header" + near + " is damaged");
                break;
            case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
                refuse("the checksum of the frame" + near + " does not match its audio");
                break;
            case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM:
                refuse("a frame" + near + " uses a coding the decoder does not know");
                break;
            default:
                refuse(std::string("the decoder cannot read the stream (") +
                       FLAC__StreamDecoderErrorStatusString[status] + ")" + near);
                break;
        }
    }

  private:
    // The first reason stays: later ones follow from it.
    void refuse(std::string why, bool damage = true) {
        if (problem.empty()) problem = std::move(why);
        damaged = damaged || damage;
    }
    // Bytes handed to the decoder so far: its place in the file, to within
    // the decoder's read-ahead.
    std::size_t consumed() const { return size_ - std::size_t(end_ - pos_); }

    // The buffer grows with what was decoded rather than with what the
    // stream info claims, which a few bytes can make billions of samples;
    // its last step makes it the declared size, so no copy is left to make.
    bool makeRoom(std::uint64_t needed) {
        if (needed <= samples.frames) return true;
        std::uint64_t room = std::max<std::uint64_t>({needed, std::uint64_t(samples.frames) * 2, 1u << 16});
        room = std::min(room, declared);
        try {
            SampleBuffer bigger{std::uint32_t(room), std::uint8_t(channels)};
            for (std::uint8_t c = 0; c < channels; ++c)
                if (written) bigger.copyToChannel(c, samples.sampleAt(c, 0), 0, written);
            samples = std::move(bigger);
        } catch (const std::bad_alloc&) {
            refuse(std::to_string(room) + " frames of " + std::to_string(channels) +
                   " channels do not fit in memory");
            return false;
        }
        return true;
    }

    const std::uint8_t* pos_;
    const std::uint8_t* end_;
    const std::size_t size_;
};

}  // namespace

void Wave::loadFlac(MvLib::IO::ByteReader& r) {
    FLACReader reader(r.position(), std::size_t(r.end() - r.position()));
    reader.process_until_end_of_stream();
    const bool atEnd = reader.get_state() == FLAC__STREAM_DECODER_END_OF_STREAM;
    // Bytes that run out before the stream info's length: a file cut short
    // keeps the frames it holds, as a project that refers to it expects.
    const bool cutShort =
        atEnd && !reader.damaged && reader.channels != 0 && reader.written < reader.declared;
    std::string why;
    if (cutShort) {
        if (reader.written == 0) why = "the file ends before its first whole audio frame";
    } else {
        why = reader.problem;
        if (why.empty() && reader.channels == 0) why = "the stream has no stream info";
        if (why.empty() && !atEnd)
            why = std::string("the decoder stopped (") + reader.get_state().as_cstring() + ")";
    }
    if (!why.empty()) throw std::runtime_error("Could not decode FLAC: " + why);
    if (cutShort) {
        MvLib::logWarn() << "FLAC file " << fileInfo.path << " ends early: it holds " << reader.written
                         << " of the " << reader.declared << " samples its stream info gives";
        // The decoded frames only, not the length the stream info claims.
        if (reader.samples.frames > reader.written) {
            SampleBuffer exact{reader.written, std::uint8_t(reader.channels)};
            for (std::uint8_t c = 0; c < reader.channels; ++c)
                exact.copyToChannel(c, reader.samples.sampleAt(c, 0), 0, reader.written);
            reader.samples = std::move(exact);
        }
    }
    samples = std::move(reader.samples);
    setDepthFromBits(reader.bitsPerSample);
    formatTag = TagFlac;
    start = 0;
    end = samples.frames;
    sampleRate = reader.sampleRate;
}

}  // namespace MvPlug
