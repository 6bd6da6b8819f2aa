// Ogg Vorbis through libogg and libvorbis. The decoded frames go to a
// temporary file first, since their number is known only at the end.
#include "mvlib/ByteReader.h"
#include "mvlib/File.h"
#include "mvlib/FileWriter.h"
#include "mvlib/MappedFile.h"
#include "mvplug/wave/Wave.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace MvPlug {

namespace {

[[noreturn]] void fail(const char* text) {
    throw std::runtime_error(text);
}

// Owns the library states for one decode and clears them in reverse order.
struct OggReader {
    ogg_sync_state sync;
    ogg_stream_state stream;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    // Each flag is set only after its init call has succeeded, so an exception at any stage makes
    // the destructor clear just the states that exist.
    bool streamReady = false, dspReady = false, blockReady = false;

    OggReader() {
        ogg_sync_init(&sync);
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~OggReader() {
        if (blockReady) vorbis_block_clear(&block);
        if (dspReady) vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        if (streamReady) ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
    }
    // The library states own heap memory through plain pointers; a copy would free it twice.
    OggReader(const OggReader&) = delete;
    OggReader& operator=(const OggReader&) = delete;

    // Hands the next block of at most 4096 input bytes to the sync state.
    bool feed(MvLib::IO::ByteReader& in) {
        // An input of 10000 bytes arrives as 4096, 4096 and 1808; the next call hands over nothing
        // and returns false, which callers take as the end of input.
        const std::size_t left = std::size_t(in.end() - in.position());
        const std::size_t n = std::min<std::size_t>(4096, left);
        char* buffer = ogg_sync_buffer(&sync, 4096);
        if (!buffer) throw std::bad_alloc();
        std::memcpy(buffer, in.take(std::int64_t(n)), n);
        ogg_sync_wrote(&sync, long(n));
        return n > 0;
    }
    int pageOut(ogg_page& page) {
        // Returns 1 with a page, or 0 when more input is needed. A negative result means that
        // bytes had to be skipped to find a page, and this ends the decode.
        int r = ogg_sync_pageout(&sync, &page);
        if (r < 0) fail("bad ogg stream");
        return r;
    }
    void pageIn(ogg_page& page) {
        // libogg refuses a page whose serial number differs from the stream's, so pages of a
        // second, interleaved stream end the decode too.
        if (ogg_stream_pagein(&stream, &page) != 0) fail("stream pagein failed");
    }
};

}  // namespace

void Wave::readOgg(MvLib::IO::ByteReader& r) {
    // Reading goes through a separate reader, so r keeps its position.
    MvLib::IO::ByteReader in(r.position(), std::size_t(r.end() - r.position()));
    OggReader ogg;
    ogg_page page;
    ogg_packet packet;

    ogg.feed(in);
    // Only one block has been fed, so the first page must lie whole within the first 4096 bytes.
    // Its serial number is needed to set up the stream state.
    if (ogg.pageOut(page) == 0) fail("way to short ogg");
    if (ogg_stream_init(&ogg.stream, ogg_page_serialno(&page)) != 0) throw std::bad_alloc();
    ogg.streamReady = true;
    ogg.pageIn(page);
    int got = ogg_stream_packetout(&ogg.stream, &packet);
    if (got < 0) fail("stream packetout failed");
    if (got == 0 || vorbis_synthesis_headerin(&ogg.info, &ogg.comment, &packet) < 0)
        fail("Ogg bitstream does not contain Vorbis audio data");

    for (int headers = 0; headers < 2;) {
        int p = ogg.pageOut(page);
        if (p == 0) {
            if (!ogg.feed(in)) fail("End of file before finding all Vorbis headers");
            continue;
        }
        ogg.pageIn(page);
        // The two remaining headers may share a page or spread over several. An incomplete packet
        // returns 0 and sends the outer loop for another page.
        while (headers < 2) {
            got = ogg_stream_packetout(&ogg.stream, &packet);
            if (got == 0) break;
            if (got < 0 || vorbis_synthesis_headerin(&ogg.info, &ogg.comment, &packet) < 0)
                fail("Corrupt secondary header");
            ++headers;
        }
    }
    ogg.feed(in);
    const int channels = ogg.info.channels;
    // The sample buffer takes its channel count as 8 bits.
    if (channels < 1 || channels > 255) fail("Corrupt secondary header");
    checkRate(double(ogg.info.rate), "the Vorbis identification header");
    if (vorbis_synthesis_init(&ogg.dsp, &ogg.info) != 0) fail("Corrupt secondary header");
    ogg.dspReady = true;
    if (vorbis_block_init(&ogg.dsp, &ogg.block) != 0) throw std::bad_alloc();
    ogg.blockReady = true;

    MvLib::FS::TempFile temp(u"_zv_oggdecode");
    std::uint64_t frames = 0;
    {
        // The inner scope destroys the writer before the file is mapped.
        MvLib::IO::FileWriter out(temp.info());
        for (bool last = false; !last;) {
            int p = ogg.pageOut(page);
            if (p == 0) {
                // Input that ends without an end-of-stream page is no error here: the frames
                // decoded so far are kept.
                if (!ogg.feed(in)) break;
                continue;
            }
            ogg.pageIn(page);
            for (;;) {
                got = ogg_stream_packetout(&ogg.stream, &packet);
                if (got == 0) break;
                if (got < 0) fail("stream packetout failed");
                // A packet that does not decode as audio is skipped, and the stream goes on with
                // the next one.
                if (vorbis_synthesis(&ogg.block, &packet) != 0) continue;
                vorbis_synthesis_blockin(&ogg.dsp, &ogg.block);
                float** pcm;
                int n;
                while ((n = vorbis_synthesis_pcmout(&ogg.dsp, &pcm)) > 0) {
                    for (int i = 0; i < n; ++i)
                        for (int c = 0; c < channels; ++c) out.write(&pcm[c][i], 4);  // little-endian host
                    // Tells the decoder that these frames were consumed; without it, pcmout would
                    // return the same ones again and the loop would not end. The loop above has
                    // interleaved them, so 576 stereo frames add 4608 bytes.
                    vorbis_synthesis_read(&ogg.dsp, n);
                    frames += std::uint64_t(n);
                }
            }
            // Checked after the page's packets are drained, since the last page carries audio as
            // well. Pages behind it, such as a chained stream, are not read.
            last = ogg_page_eos(&page) != 0;
        }
        out.flush();
    }
    // Headers without audio would otherwise end in an empty mapping's error.
    if (frames == 0) fail("Ogg bitstream holds no audio frames");
    // The count is still 64 bits wide here and is narrowed to 32 for the buffer below.
    checkSize(frames);

    MvLib::IO::MappedFile map(MvLib::IO::FileRange{temp.info(), 0, 0});
    // Makes sure the file holds every counted frame before the conversion reads through a bare
    // pointer. For 1000 stereo frames, 8000 bytes pass, while 7999 give 999 and throw.
    if (map.size() / 4 / std::uint64_t(channels) < frames) MvLib::IO::throwOutOfBounds();
    SampleBuffer buffer{std::uint32_t(frames), std::uint8_t(channels)};
    buffer.fromFloat32LE(map.data());
    samples = std::move(buffer);
    bitDepth = 32;
    sampleKind = Float;
    formatTag = TagOgg;
    start = 0;
    end = samples.frames;
    sampleRate = std::uint32_t(ogg.info.rate);
}

}  // namespace MvPlug
