/*
 * Keeps planar float samples in one of three kinds of storage and converts interleaved file data
 * into them. A buffer points at a static zero area, at its own heap block, or into a memory-mapped
 * region shared with other buffers of an arena. The arena cuts pieces off its region in order, and
 * a reference count held by the arena and each such buffer decides when the region is unmapped. A
 * released piece gives its whole pages back at once, or through a per-thread batch that joins
 * neighbouring pieces first. The decoders share one loop that walks the source frame by frame and
 * scatters the values over the channels.
 */
#include "mvplug/wave/SampleBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace MvPlug {

namespace {

// Storage of the empty buffer: its guards (and its no samples) read as zero.
alignas(16) float sharedEmpty[2 * SampleBuffer::GuardFrames] = {};

// Assembled byte by byte, so neither the host's byte order nor the source's alignment matters.
// Each byte is widened before the shift, so the top one does not land in an int's sign bit.
inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 |
           std::uint32_t(p[0]) << 24;
}
inline std::uint64_t le64(const std::uint8_t* p) {
    return le32(p) | std::uint64_t(le32(p + 4)) << 32;
}
inline std::uint64_t be64(const std::uint8_t* p) {
    return be32(p + 4) | std::uint64_t(be32(p)) << 32;
}

constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif
constexpr std::uint64_t PieceAlign = 64;

// Asked of the system once and kept; 4096 stands in if the query fails.
std::uintptr_t pageSize() {
    static const std::uintptr_t size = [] {
        const long v = ::sysconf(_SC_PAGESIZE);
        return v > 0 ? std::uintptr_t(v) : std::uintptr_t(4096);
    }();
    return size;
}

// Both rounding helpers need a power of two in to. With 4096, 4097 rounds up to 8192 and down to
// 4096, and a multiple stays as it is.
std::uintptr_t roundUp(std::uintptr_t v, std::uintptr_t to) {
    return (v + to - 1) & ~(to - 1);
}
std::uintptr_t roundDown(std::uintptr_t v, std::uintptr_t to) {
    return v & ~(to - 1);
}

}  // namespace

// Bookkeeping for one mapping, kept outside the mapped memory. The count starts at 1 for the
// arena, and each buffer cut from it adds one.
struct SampleBuffer::Region {
    std::atomic<std::size_t> users{1};  // the arena and the buffers cut from it
    char* base = nullptr;
    std::size_t size = 0;

    void drop() noexcept {
        // acq_rel makes other threads' last writes to the region happen before the final holder
        // unmaps it.
        if (users.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        ::munmap(base, size);
        // No member may be touched after this, and callers must treat their pointer as dead after
        // a drop.
        delete this;
    }
};

SampleBuffer::SampleBuffer() noexcept : data(sharedEmpty), frames(0), channels(1) {}

SampleBuffer::SampleBuffer(std::uint32_t f, std::uint8_t c) : data(sharedEmpty), frames(0), channels(1) {
    // storageSize(0, 1) is 128 floats, the size of sharedEmpty. A request for 0 frames and 0
    // channels also ends up as the one-channel empty buffer.
    if (f == 0 && c <= 1) return;  // fits the shared area: own nothing
    // For 100 frames and 2 channels this is (100 + 64) * 2 + 64 = 392 floats, with channel 1
    // starting at index 228.
    std::uint64_t n = storageSize(f, c);
    if (n * sizeof(float) > 0xFFFFFFFFull) throw std::bad_alloc();
    data = new float[n];
    frames = f;
    channels = c;
    // Channels share guards: the one after channel 0 is also the one before channel 1. So one
    // leading guard and one after each channel cover all of them. channelEnd reads data and
    // frames, which must be set by now.
    std::fill_n(data, GuardFrames, 0.0f);
    for (unsigned ch = 0; ch < c; ++ch) std::fill_n(channelEnd(std::uint8_t(ch)), GuardFrames, 0.0f);
}

// The source is left as a valid empty buffer, so its destructor frees nothing.
SampleBuffer::SampleBuffer(SampleBuffer&& o) noexcept
    : data(std::exchange(o.data, sharedEmpty)),
      frames(std::exchange(o.frames, 0)),
      channels(std::exchange(o.channels, 1)),
      region_(std::exchange(o.region_, nullptr)) {}

SampleBuffer& SampleBuffer::operator=(SampleBuffer&& o) noexcept {
    // Without this test, self-assignment would release the storage and then go on using it.
    if (this != &o) {
        release();
        data = std::exchange(o.data, sharedEmpty);
        frames = std::exchange(o.frames, 0);
        channels = std::exchange(o.channels, 1);
        region_ = std::exchange(o.region_, nullptr);
    }
    return *this;
}

SampleBuffer::~SampleBuffer() {
    release();
}

namespace {
// The innermost live batch of this thread; each batch remembers the one it replaced, so batches
// must end in reverse order of their creation.
thread_local SampleBuffer::ReleaseBatch* t_batch = nullptr;
}

struct SampleBuffer::ReleaseBatch::Entry {
    Region* region;
    std::uintptr_t begin, end;  // its storage
};

struct SampleBuffer::ReleaseBatch::Impl {
    std::vector<Entry> held;
};

SampleBuffer::ReleaseBatch::ReleaseBatch() noexcept : outer_(t_batch) {
    t_batch = this;
}

// On true, the batch has taken over the buffer's reference on the region and will drop it later.
// Allocation may fail here, and the catch keeps that inside a noexcept function.
bool SampleBuffer::ReleaseBatch::hold(Region* region, const float* data, std::uint64_t bytes) noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    try {
        if (!impl_) impl_ = new Impl;
        impl_->held.push_back({region, at, at + std::uintptr_t(bytes)});
    } catch (...) {
        return false;  // no room to keep it: it goes now, as without a batch
    }
    return true;
}

SampleBuffer::ReleaseBatch::~ReleaseBatch() {
    t_batch = outer_;
    if (!impl_) return;
    std::vector<Entry>& held = impl_->held;
    // Sorting brings the entries of one region together, in address order, so that a single pass
    // can find the runs. std::less gives a total order even for unrelated pointers.
    std::sort(held.begin(), held.end(), [](const Entry& a, const Entry& b) {
        return a.region != b.region ? std::less<>()(a.region, b.region) : a.begin < b.begin;
    });
    const std::uintptr_t page = pageSize();
    auto giveBack = [&](std::uintptr_t begin, std::uintptr_t end) {
        // Rounding inwards leaves out the pages at either edge, which may also hold bytes of a
        // neighbouring buffer still in use.
        const std::uintptr_t first = roundUp(begin, page), last = roundDown(end, page);
        if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    };
    for (std::size_t i = 0; i < held.size();) {
        Region* region = held[i].region;
        std::size_t end = i;
        while (end < held.size() && held[end].region == region) ++end;
        // Only buffers hold a region once its arena is gone, and none is
        // made from it then: with no holder but these, no other can come.
        if (region->users.load(std::memory_order_acquire) > end - i) {
            // Buffers cut one after the other are one run: the bytes between
            // them only round the next one's start up, and are no one's.
            std::uintptr_t begin = held[i].begin, last = held[i].end;
            for (std::size_t k = i + 1; k < end; ++k) {
                // A run ending at 1000 continues with a piece at 1024, the next multiple of 64. A
                // piece at 1088 starts a new run, since the space between may belong to a live
                // buffer. Joining also frees pages that straddle two released pieces.
                if (held[k].begin > roundUp(last, PieceAlign)) {
                    giveBack(begin, last);
                    begin = held[k].begin;
                }
                last = std::max(last, held[k].end);
            }
            giveBack(begin, last);
        }
        // One drop per entry, as each held its own reference. The region may be gone after the
        // last, so its pages are dealt with before this loop.
        for (; i < end; ++i) region->drop();
    }
    delete impl_;
}

// Leaves data, frames and channels as they were, possibly pointing at freed memory. The destructor
// and move assignment can call it because the object ends or is overwritten straight after.
void SampleBuffer::release() noexcept {
    if (!region_) {
        if (!isShared()) delete[] data;
        return;
    }
    if (t_batch && t_batch->hold(region_, data, storageSize(frames, channels) * sizeof(float))) {
        region_ = nullptr;
        return;
    }
    // The pages wholly inside this storage are no other buffer's; the region
    // itself stays mapped while others live in it.
    if (region_->users.load(std::memory_order_relaxed) > 1) {
        const std::uintptr_t page = pageSize();
        const auto at = reinterpret_cast<std::uintptr_t>(data);
        const std::uintptr_t first = roundUp(at, page);
        const std::uintptr_t last = roundDown(at + storageSize(frames, channels) * sizeof(float), page);
        if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
    std::exchange(region_, nullptr)->drop();
}

// Any failure here leaves region_ null, and make then falls back to separate heap buffers instead
// of reporting an error.
SampleArena::SampleArena(std::uint64_t bytes, Pages pages) : asCut_(pages == Pages::AsCut) {
    // Capping at half the address range keeps the rounding and the added slack from overflowing.
    if (bytes == 0 || bytes > std::uint64_t(SIZE_MAX) / 2) return;
    const std::uintptr_t size = roundUp(std::uintptr_t(bytes), pageSize());
    // A region of huge pages must start on one: map a huge page more and trim.
    const std::uintptr_t slack = size >= HugePage ? HugePage : 0;
    void* p = ::mmap(nullptr, size + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    const auto raw = reinterpret_cast<std::uintptr_t>(p);
    // With raw at 5 MiB and a size of 4 MiB, 6 MiB are mapped and base becomes 6 MiB. The 1 MiB
    // before it and the 1 MiB after its end are unmapped again.
    const std::uintptr_t base = slack ? roundUp(raw, HugePage) : raw;
    if (base > raw) ::munmap(p, base - raw);
    if (raw + slack > base) ::munmap(reinterpret_cast<void*>(base + size), raw + slack - base);
    if (slack) ::madvise(reinterpret_cast<void*>(base), size, MADV_HUGEPAGE);
    region_ = new (std::nothrow) SampleBuffer::Region;
    if (!region_) {
        ::munmap(reinterpret_cast<void*>(base), size);
        return;
    }
    region_->base = reinterpret_cast<char*>(base);
    region_->size = size;
    // Steps match the page size hoped for: 2 MiB where huge pages were requested, else one
    // ordinary page.
    populateStep_ = slack ? HugePage : pageSize();
}

SampleArena::~SampleArena() {
    // Gives up just the arena's own reference; buffers still alive keep the region mapped.
    if (region_) region_->drop();
}

std::uint64_t SampleArena::footprint(std::uint32_t frames, std::uint8_t channels) {
    // Rounding to 64 bytes keeps each piece's start aligned. One mono frame needs 129 floats, or
    // 516 bytes, and takes 576.
    return (SampleBuffer::storageSize(frames, channels) * sizeof(float) + PieceAlign - 1) & ~(PieceAlign - 1);
}

SampleBuffer SampleArena::make(std::uint32_t frames, std::uint8_t channels) {
    const std::uint64_t n = footprint(frames, channels);
    // region_ is tested before it is read, and used_ stays within size, so the subtraction cannot
    // wrap. An oversized request goes to the ordinary constructor, which throws.
    if ((frames == 0 && channels <= 1) || !region_ || n > region_->size - used_ ||
        SampleBuffer::storageSize(frames, channels) * sizeof(float) > 0xFFFFFFFFull)
        return SampleBuffer(frames, channels);
    // Starts out on the shared area, so replacing data loses no storage.
    SampleBuffer b;
    // Fresh anonymous memory, never handed out twice: the guards are zero already.
    b.data = reinterpret_cast<float*>(region_->base + used_);
    b.frames = frames;
    b.channels = channels;
    b.region_ = region_;
    // Relaxed is enough because the arena's own reference keeps the region alive during the
    // increase.
    region_->users.fetch_add(1, std::memory_order_relaxed);
    used_ += n;
    if (asCut_) populate();
    return b;
}

void SampleArena::populate(unsigned part, unsigned parts) {
    // The pages of what was cut, set up in one call before the producer
    // writes them: faulted in as written, they cost a trap each, and huge
    // pages faulted one at a time were at times ten times slower to clear.
    // Whole steps, as a fault would take them; nothing past them.
    if (!populateStep_) return;
    // The size caps the end, as the region is a whole number of ordinary pages but perhaps not of
    // huge ones. Rounding up can cover later pieces too: with 4 KiB pages, seven 576-byte buffers
    // need one call.
    const std::uint64_t end = std::min<std::uint64_t>(roundUp(std::uintptr_t(used_), populateStep_), region_->size);
    if (end <= populated_) return;
    if (parts > 1) {
        // A failure leaves the part to the writes' faults.
        const std::uint64_t steps = (end - populated_ + populateStep_ - 1) / populateStep_;
        // Ten steps in four parts start at steps 0, 2, 5 and 7, so the parts meet without gap or
        // overlap. This branch writes no member, which lets threads run their parts together as
        // long as no buffer is being cut.
        const std::uint64_t from = populated_ + steps * part / parts * populateStep_;
        const std::uint64_t to = std::min(end, populated_ + steps * (part + 1) / parts * populateStep_);
        if (to > from) ::madvise(region_->base + from, std::size_t(to - from), MADV_POPULATE_WRITE);
        return;
    }
    if (::madvise(region_->base + populated_, std::size_t(end - populated_), MADV_POPULATE_WRITE) != 0) {
        // Zero turns off later attempts too, including those of populateSpan.
        populateStep_ = 0;  // an older kernel, or no memory now: the writes fault the pages in
        return;
    }
    populated_ = end;
}

// Changes no member, so concurrent calls do not disturb each other, and populate does not learn of
// the pages set up here.
const void* SampleArena::populateSpan(const void* from, const void* to) const {
    if (!populateStep_ || !region_) return to;
    const auto base = reinterpret_cast<std::uintptr_t>(region_->base);
    // Clamping to the region makes a span outside it, such as one in a heap buffer, come out empty
    // and return to unchanged.
    const auto a = std::max(reinterpret_cast<std::uintptr_t>(from), base);
    const auto b = std::min(reinterpret_cast<std::uintptr_t>(to), base + std::uintptr_t(region_->size));
    if (b <= a) return to;
    const std::uintptr_t first = base + (a - base) / populateStep_ * populateStep_;
    const std::uintptr_t last =
        std::min(base + roundUp(b - base, populateStep_), base + std::uintptr_t(region_->size));
    // A failure leaves the span to the writes' faults.
    ::madvise(reinterpret_cast<void*>(first), std::size_t(last - first), MADV_POPULATE_WRITE);
    // May lie beyond to because of the rounding, so a caller moving forward can skip what is
    // already covered.
    return reinterpret_cast<const void*>(std::max(last, reinterpret_cast<std::uintptr_t>(to)));
}

bool SampleBuffer::isShared() const {
    return data == sharedEmpty;
}

// The copy gets its own heap block even when the source lives in an arena, so it does not keep the
// region mapped.
SampleBuffer SampleBuffer::clone() const {
    if (isShared()) return SampleBuffer();
    SampleBuffer b(frames, channels);
    std::memcpy(b.data, data, storageSize(frames, channels) * sizeof(float));
    return b;
}

// The source must hold frames values and must not overlap the channel.
void SampleBuffer::copyToChannel(std::uint8_t channel, const float* source) {
    std::copy_n(source, frames, sampleAt(channel, 0));
}

void SampleBuffer::copyToChannel(std::uint8_t channel, const float* source, std::uint32_t first,
                                 std::uint32_t count) {
    std::copy_n(source, count, sampleAt(channel, first));
}

void SampleBuffer::clearSamples() {
    // Guards are left alone here, since they are meant to be zero already.
    for (unsigned c = 0; c < channels; ++c) std::fill_n(sampleAt(std::uint8_t(c), 0), frames, 0.0f);
}

// The source advances by stride for every value, while out jumps a channel's length plus its guard
// to reach the same frame of the next channel. For 100 frames that jump is 164 floats. src must
// supply frames * channels * stride bytes.
template <typename Decode>
void SampleBuffer::decode(const std::uint8_t* src, std::size_t stride, Decode d) {
    const std::size_t step = std::size_t(frames) + GuardFrames;
    float* first = sampleAt(0, 0);
    for (std::uint32_t i = 0; i < frames; ++i) {
        float* out = first + i;
        for (unsigned c = 0; c < channels; ++c, src += stride, out += step) *out = d(src);
    }
}

void SampleBuffer::fromU8(const std::uint8_t* src) {
    // Unsigned bytes are centred on 128: 0 becomes -1, 128 becomes 0 and 255 becomes 0.9921875.
    decode(src, 1, [](const std::uint8_t* p) { return float(int(p[0]) - 128) * (1.0f / 128); });
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {

// Decided once at start-up. A conversion that runs before this initialiser sees false and takes
// the scalar loop, with the same result.
const bool wideConvert = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Sixteen values a step, sign-extended to 32 bits in one instruction; the
// scale is a power of two, so every float is the one the scalar loop gives.
__attribute__((target("avx2"))) std::size_t s16LEToFloatWide(const std::uint8_t* __restrict src,
                                                             std::size_t count, float* __restrict out) {
    const __m256 scale = _mm256_set1_ps(1.0f / 32768);
    std::size_t i = 0;
    // Returns how many values were done, leaving at most seven to the caller. Of 20 values, 16 are
    // converted here and 4 remain. Unaligned loads and stores are used, so neither pointer needs
    // special alignment.
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i + 16));
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(a)), scale));
        _mm256_storeu_ps(out + i + 8, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(b)), scale));
    }
    if (i + 8 <= count) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(a)), scale));
        i += 8;
    }
    return i;
}

}  // namespace
#endif

void SampleBuffer::s16LEToFloat(const std::uint8_t* __restrict src, std::size_t count, float* __restrict out) {
    if constexpr (std::endian::native == std::endian::little) {
        std::size_t i = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        if (wideConvert) i = s16LEToFloatWide(src, count, out);
#endif
        // Whole 16-bit loads, which the compiler turns into vector code.
        for (; i < count; ++i) {
            std::int16_t v;
            std::memcpy(&v, src + 2 * i, 2);
            out[i] = float(v) * (1.0f / 32768);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = float(std::int16_t(std::uint16_t(src[2 * i] | src[2 * i + 1] << 8))) * (1.0f / 32768);
    }
}

void SampleBuffer::fromS16LE(const std::uint8_t* src) {
    // With one channel, interleaved and planar order are the same, so the fast conversion can
    // write straight into the buffer.
    if (channels == 1) return s16LEToFloat(src, frames, sampleAt(0, 0));
    decode(src, 2, [](const std::uint8_t* p) {
        return float(std::int16_t(std::uint16_t(p[0] | p[1] << 8))) * (1.0f / 32768);
    });
}

// Three bytes FF FF FF with shift 0 become 0xFFFFFF00 and then -1. With shift 4, 0x123456 becomes
// 0x12345, so scale must suit the value after the shift. bytes must be 1 to 4, and up + shift
// below 32.
void SampleBuffer::fromIntLE(const std::uint8_t* src, unsigned bytes, unsigned shift, float scale) {
    // The container goes to the top of a 32-bit word, so one arithmetic shift
    // sign-extends it and drops the insignificant bits.
    const unsigned up = 32 - 8 * bytes;
    decode(src, bytes, [=](const std::uint8_t* p) {
        std::uint32_t v = 0;
        for (unsigned k = 0; k < bytes; ++k) v |= std::uint32_t(p[k]) << (8 * k);
        std::int32_t x = std::int32_t(v << up) >> (up + shift);
        // A double holds any 32-bit integer exactly, so rounding happens once, on the way to
        // float.
        return float(double(x) * scale);
    });
}

// Differs from fromIntLE in gathering the first byte as the highest; the sign extension and
// scaling are the same.
void SampleBuffer::fromIntBE(const std::uint8_t* src, unsigned bytes, unsigned shift, float scale) {
    const unsigned up = 32 - 8 * bytes;
    decode(src, bytes, [=](const std::uint8_t* p) {
        std::uint32_t v = 0;
        for (unsigned k = 0; k < bytes; ++k) v = v << 8 | p[k];
        std::int32_t x = std::int32_t(v << up) >> (up + shift);
        return float(double(x) * scale);
    });
}

int SampleBuffer::alawToLinear(std::uint8_t a) {
    // A-law data is sent with its even bits inverted, which this undoes. 0xD5 becomes 0x80 and
    // decodes to 8, and 0xAA becomes 0xFF and decodes to 32256. There is no exact zero: 0x55 gives
    // -8.
    a ^= 0x55;
    int t = (a & 0x0f) << 4;
    int seg = (a & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else
        t = (t + 0x108) << (seg - 1);
    return (a & 0x80) ? t : -t;
}

int SampleBuffer::ulawToLinear(std::uint8_t u) {
    // Mu-law bytes are stored complemented. 0xFF turns into 0 and decodes to 0; 0x00 turns into
    // 0xFF, where 252 << 7 is 32256, and the bias of 0x84 brings the result to -32124.
    u = std::uint8_t(~u);
    int t = (((u & 0x0f) << 3) + 0x84) << ((u & 0x70) >> 4);
    return (u & 0x80) ? (0x84 - t) : (t - 0x84);
}

void SampleBuffer::fromALaw(const std::uint8_t* src) {
    decode(src, 1, [](const std::uint8_t* p) { return float(alawToLinear(p[0])) * (1.0f / 32768); });
}

void SampleBuffer::fromULaw(const std::uint8_t* src) {
    decode(src, 1, [](const std::uint8_t* p) { return float(ulawToLinear(p[0])) * (1.0f / 32768); });
}

void SampleBuffer::fromFloat32LE(const std::uint8_t* src) {
    // The bits are taken as they are, so values beyond 1 and NaN reach the buffer unchanged.
    decode(src, 4, [](const std::uint8_t* p) { return std::bit_cast<float>(le32(p)); });
}

void SampleBuffer::fromFloat64LE(const std::uint8_t* src) {
    decode(src, 8, [](const std::uint8_t* p) { return float(std::bit_cast<double>(le64(p))); });
}

void SampleBuffer::fromFloat32BE(const std::uint8_t* src) {
    decode(src, 4, [](const std::uint8_t* p) { return std::bit_cast<float>(be32(p)); });
}

void SampleBuffer::fromFloat64BE(const std::uint8_t* src) {
    decode(src, 8, [](const std::uint8_t* p) { return float(std::bit_cast<double>(be64(p))); });
}

bool SampleBuffer::operator==(const SampleBuffer& o) const {
    if (this == &o) return true;
    if (frames != o.frames || channels != o.channels) return false;
    const float* a = sampleAt(0, 0);
    const float* b = o.sampleAt(0, 0);
    // One stretch from the first sample to the end of the last channel, so the guards between
    // channels are compared too, but not the outermost ones. With no channels there is nothing to
    // compare.
    std::size_t n = channels ? std::size_t(channelEnd(std::uint8_t(channels - 1)) - a) : 0;
    // Compared as floats, so 0 equals -0, and a NaN makes two separate buffers differ even when
    // their bits match.
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace MvPlug
