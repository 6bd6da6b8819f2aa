#pragma once
// Planar 32-bit float sample storage of a wave: every channel is framed by
// GuardFrames zero floats, so interpolators may read a little past either end.
#include <cstddef>
#include <cstdint>

namespace MvPlug {

class SampleArena;

class SampleBuffer {
    struct Region;

  public:
    static constexpr std::uint32_t GuardFrames = 64;

    // Empty: 0 frames, 1 channel, pointing at a shared zero area it does not own.
    SampleBuffer() noexcept;
    // Allocates storage and zeroes the guards; the sample area is left for the
    // producer to fill. More than 4 GiB of storage fails with std::bad_alloc.
    // No frames and at most one channel is the empty buffer.
    SampleBuffer(std::uint32_t frames, std::uint8_t channels);
    SampleBuffer(SampleBuffer&& o) noexcept;
    SampleBuffer& operator=(SampleBuffer&& o) noexcept;
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;
    ~SampleBuffer();

    // Deep copy, guards included.
    SampleBuffer clone() const;

    // Number of floats of storage for a frame and channel count.
    static std::uint64_t storageSize(std::uint32_t frames, std::uint8_t channels) {
        return (std::uint64_t(frames) + GuardFrames) * channels + GuardFrames;
    }

    bool isShared() const;
    float* sampleAt(std::uint8_t channel, std::uint32_t frame) const {
        return data + GuardFrames + std::size_t(channel) * (std::size_t(frames) + GuardFrames) + frame;
    }
    float* channelEnd(std::uint8_t channel) const { return sampleAt(channel, frames); }

    // Unchecked: the caller keeps first + count within frames.
    void copyToChannel(std::uint8_t channel, const float* source);
    void copyToChannel(std::uint8_t channel, const float* source, std::uint32_t first, std::uint32_t count);
    // Zeroes the sample area of every channel.
    void clearSamples();

    // Decoders of interleaved file data (frames x channels values) into the planar layout.
    void fromU8(const std::uint8_t* src);
    void fromS16LE(const std::uint8_t* src);
    // bytes-wide little-endian two's-complement containers (3 or 4 bytes).
    void fromIntLE(const std::uint8_t* src, unsigned bytes, unsigned shift, float scale);
    void fromALaw(const std::uint8_t* src);
    void fromULaw(const std::uint8_t* src);
    void fromFloat32LE(const std::uint8_t* src);
    void fromFloat64LE(const std::uint8_t* src);
    // Big-endian containers of 1 to 4 bytes.
    void fromIntBE(const std::uint8_t* src, unsigned bytes, unsigned shift, float scale);
    void fromFloat32BE(const std::uint8_t* src);
    void fromFloat64BE(const std::uint8_t* src);

    // count little-endian 16-bit values as floats in [-1, 1).
    static void s16LEToFloat(const std::uint8_t* src, std::size_t count, float* out);

    // G.711 expansions to 16-bit linear.
    static int alawToLinear(std::uint8_t a);
    static int ulawToLinear(std::uint8_t u);

    bool operator==(const SampleBuffer& o) const;
    bool operator!=(const SampleBuffer& o) const { return !(*this == o); }

    // While one lives on a thread, the buffers of arenas let go there give
    // their pages back when it ends, together: a region none of whose
    // buffers is left is unmapped once, and the pages of the others go in
    // runs. Each call interrupts every core the process runs on, the audio
    // thread's among them: a replaced or closed sound set goes in a few
    // calls rather than one a wave.
    class ReleaseBatch {
      public:
        ReleaseBatch() noexcept;
        ~ReleaseBatch();
        ReleaseBatch(const ReleaseBatch&) = delete;
        ReleaseBatch& operator=(const ReleaseBatch&) = delete;

      private:
        friend class SampleBuffer;
        struct Entry;
        bool hold(Region* region, const float* data, std::uint64_t bytes) noexcept;
        struct Impl;
        Impl* impl_ = nullptr;
        ReleaseBatch* outer_;
    };

    float* data;
    std::uint32_t frames;
    std::uint8_t channels;

  private:
    friend class SampleArena;

    template <typename Decode>
    void decode(const std::uint8_t* src, std::size_t stride, Decode d);
    void release() noexcept;

    Region* region_ = nullptr;  // the arena region holding data; null when data is our own
};

// Storage for the many buffers of one import, cut from one region the kernel
// may fill with huge pages: faulted in 4 KiB at a time, the samples of a large
// SoundFont cost more than reading them. Each buffer holds the region; a
// buffer that goes hands its whole pages back, and the last one unmaps it.
// The pages of each buffer are set up as it is cut, in one call, or, for an
// arena whose producer comes later, all together when it asks.
class SampleArena {
  public:
    enum class Pages { AsCut, WhenAsked };

    // Room for buffers of up to bytes of storage together; what does not fit
    // (or everything, where the region cannot be had) is allocated singly.
    explicit SampleArena(std::uint64_t bytes, Pages pages = Pages::AsCut);
    ~SampleArena();
    SampleArena(const SampleArena&) = delete;
    SampleArena& operator=(const SampleArena&) = delete;

    // As SampleBuffer(frames, channels).
    SampleBuffer make(std::uint32_t frames, std::uint8_t channels);

    // Sets up the pages of the buffers cut so far that are not yet, in one
    // call: before the producer writes them. Producers writing beside each
    // other once the cutting is done may each set up a part (part of parts,
    // at the same time); the arena then keeps no count of them.
    void populate(unsigned part = 0, unsigned parts = 1);

    // Sets up the pages that hold the bytes [from, to) of buffers cut from
    // this arena (whole steps, as a fault would take them), for a producer
    // just before it writes there: the cleared pages are still in cache when
    // written. Producers may do this beside each other. Returns where the
    // pages set up end (to, when nothing is set up here).
    const void* populateSpan(const void* from, const void* to) const;

    // Storage bytes a buffer of this shape takes from the region.
    static std::uint64_t footprint(std::uint32_t frames, std::uint8_t channels);

  private:
    SampleBuffer::Region* region_ = nullptr;
    std::uint64_t used_ = 0;
    std::uint64_t populated_ = 0;     // bytes of the region whose pages are set up
    std::uintptr_t populateStep_ = 0;  // 0: left to the writes' faults
    bool asCut_ = true;
};

}  // namespace MvPlug
