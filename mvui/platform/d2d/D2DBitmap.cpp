/*
 * Turns image files, blocks of encoded bytes and blank sizes into the pixel source a D2DBitmap
 * holds, and copies pixels out of it. A bitmap made from encoded bytes starts with a
 * ConvertedFrame, which takes its size from the header and decodes when pixels are asked for.
 * acquireWicBitmap swaps that for a MemoryBitmap, whose pixels can be drawn into and need no
 * further decoding. Both the swap and the destructor have D2DSupport drop the device bitmaps,
 * which carry their own copies of the pixels.
 */
#include "mvui/platform/d2d/D2DBitmap.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "mvlib/Text.h"
#include "mvui/platform/d2d/D2DSupport.h"
#include "sys/gfx/Image.h"

namespace MvUi {

namespace {

const char kConstructorFailed[] =
    "System call failed, mvui/platform/d2d/D2DBitmap:MvUi::D2DBitmap::D2DBitmap";
const char kInitFailed[] = "System call failed, mvui/platform/d2d/D2DBitmap:MvUi::D2DBitmap::init";

// Shared by all bitmaps of the process, hence atomic. It is raised before decoding starts, so an
// attempt that then throws counts too.
std::atomic<int> decodeCount{0};

MvLib::HRESULT copyRows(const Sys::Gfx::Surface& s, std::uint32_t stride, std::uint32_t bufferSize,
                        std::uint8_t* buffer) {
    const std::uint64_t row = std::uint64_t(s.width()) * 4;
    // The last row needs its pixels but not a full stride: 10 pixels wide, 3 high and stride 48
    // needs 48 × 2 + 40 = 136 bytes. The sum is made in 64 bits so that a large stride cannot wrap
    // past the check.
    if (!buffer || stride < row || std::uint64_t(stride) * (s.height() - 1) + row > bufferSize) return E_FAIL;
    // Pending drawing has to reach the surface's memory before the rows are read from it.
    s.flush();
    for (int y = 0; y < s.height(); ++y) std::memcpy(buffer + std::size_t(y) * stride, s.row(y), row);
    return MvLib::S_OK;
}

// Pixels in memory.
class MemoryBitmap : public MvLib::ComInterfaceBase<IWICBitmap> {
  public:
    explicit MemoryBitmap(Sys::Gfx::Surface s) : surface_(std::move(s)) {}
    MvLib::HRESULT GetSize(std::uint32_t* w, std::uint32_t* h) override {
        *w = std::uint32_t(surface_.width());
        *h = std::uint32_t(surface_.height());
        return MvLib::S_OK;
    }
    MvLib::HRESULT CopyPixels(std::uint32_t stride, std::uint32_t size, std::uint8_t* buffer) override {
        return copyRows(surface_, stride, size, buffer);
    }
    Sys::Gfx::Surface& surface() override { return surface_; }

  private:
    Sys::Gfx::Surface surface_;
};

// The first frame of an image file converted to premultiplied ARGB32,
// decoded again at every copy. It holds its own copy of the bytes unless
// they are a resource's, which live as long as the program: a caller's
// block may be gone by the time a render target asks for the pixels.
class ConvertedFrame : public MvLib::ComInterfaceBase<IWICBitmapSource> {
  public:
    ConvertedFrame(const MvLib::InputData& data, Sys::Gfx::ImageInfo info)
        : name_(MvLib::toUtf8(data.name())), info_(info) {
        if (dynamic_cast<const MvLib::ResourceInputData*>(&data)) {
            bytes_ = Sys::Gfx::Bytes(data.data(), data.size());
        } else {
            owned_.assign(data.data(), data.data() + data.size());
            // Points into owned_, which must therefore not change after this.
            bytes_ = Sys::Gfx::Bytes(owned_.data(), owned_.size());
        }
    }
    MvLib::HRESULT GetSize(std::uint32_t* w, std::uint32_t* h) override {
        *w = std::uint32_t(info_.width);
        *h = std::uint32_t(info_.height);
        return MvLib::S_OK;
    }
    MvLib::HRESULT CopyPixels(std::uint32_t stride, std::uint32_t size, std::uint8_t* buffer) override {
        try {
            ++decodeCount;
            const Sys::Gfx::Surface s = Sys::Gfx::decodeImage(bytes_, name_);
            // Callers size their buffer from GetSize, which answers from the header, so a decode
            // with other sides is refused.
            if (s.width() != info_.width || s.height() != info_.height) return E_FAIL;
            return copyRows(s, stride, size, buffer);
        } catch (const std::exception&) {
            return E_FAIL;
        }
    }

  private:
    std::string name_;
    Sys::Gfx::ImageInfo info_;
    std::vector<std::uint8_t> owned_;
    Sys::Gfx::Bytes bytes_;
};

void forgetDeviceBitmaps(const D2DBitmap* b) {
    // The support may not exist, for instance when a bitmap outlives it; then there is nothing to
    // drop.
    if (D2DSupport* s = D2DSupport::instance()) s->forgetBitmap(b);
}

}  // namespace

int D2DBitmap::decodes() {
    return decodeCount.load();
}

D2DBitmap::D2DBitmap(const MvLib::FS::FileInfo& file) {
    std::unique_ptr<MvLib::MemMappedInputData> data;
    try {
        data = std::make_unique<MvLib::MemMappedInputData>(file);
    } catch (const std::exception&) {
        throw std::runtime_error(kConstructorFailed);
    }
    init(*data);
    // Forces the decode now and gives back the extra reference. If it fails, the bitmap keeps the
    // undecoded source, and a later call tries again.
    IWICBitmap* wic = nullptr;
    if (acquireWicBitmap(&wic)) wic->Release();
}

D2DBitmap::D2DBitmap(const MvLib::InputData& data) {
    init(data);
}

D2DBitmap::D2DBitmap(double width, double height) : size_(width, height) {
    // Sides convert as unsigned integers do; none of them gives no pixels.
    const double w = std::isfinite(width) && width > 0 ? std::trunc(width) : 0;
    const double h = std::isfinite(height) && height > 0 ? std::trunc(height) : 0;
    // size_ keeps the sides as given while the pixels use whole ones: 10.7 by 5.2 reports that
    // size but holds 10 by 5 pixels. A side of 0.9 leaves source_ null.
    if (w < 1 || h < 1) return;
    // Checked while still a double, because converting one that is out of int's range is
    // undefined.
    if (w > Sys::Gfx::Surface::kMaxSide || h > Sys::Gfx::Surface::kMaxSide)
        throw std::runtime_error(kConstructorFailed);
    source_ = new MemoryBitmap(Sys::Gfx::Surface(int(w), int(h)));
}

D2DBitmap::~D2DBitmap() {
    if (source_) {
        forgetDeviceBitmaps(this);
        source_->Release();
    }
}

void D2DBitmap::init(const MvLib::InputData& data) {
    Sys::Gfx::ImageInfo info;
    try {
        info = Sys::Gfx::imageInfo(Sys::Gfx::Bytes(data.data(), data.size()), MvLib::toUtf8(data.name()));
    } catch (const std::exception&) {
        throw std::runtime_error(kInitFailed);
    }
    // Built before the old source is released, so a throw here leaves the bitmap as it was.
    auto* frame = new ConvertedFrame(data, info);
    if (source_) source_->Release();
    source_ = frame;
    size_ = Point(info.width, info.height);
}

bool D2DBitmap::acquireWicBitmap(IWICBitmap** out) {
    *out = nullptr;
    if (!source_) return false;
    void* q = nullptr;
    // Succeeds when the pixels are already in memory; the query has then added the caller's
    // reference.
    if (source_->QueryInterface(IWICBitmap::iid, &q) == MvLib::S_OK) {
        *out = static_cast<IWICBitmap*>(q);
        return true;
    }
    Sys::Gfx::Surface pixels = copySource(*source_);
    if (!pixels) return false;
    // Done after the copy succeeded, so a failed one leaves source and device bitmaps alone.
    forgetDeviceBitmaps(this);
    auto* memory = new MemoryBitmap(std::move(pixels));
    source_->Release();
    source_ = memory;
    // The new object's first reference belongs to source_; this one is the caller's.
    memory->AddRef();
    *out = memory;
    return true;
}

Sys::Gfx::Surface D2DBitmap::createHBITMAP() const {
    if (!source_) return {};
    // An image with a good header but undecodable pixels thus gives a transparent surface of the
    // right size.
    return copySource(*source_, true);
}

Sys::Gfx::Surface copySource(IWICBitmapSource& source, bool evenWhenTheCopyFails) {
    std::uint32_t w = 0, h = 0;
    if (source.GetSize(&w, &h) != MvLib::S_OK || w == 0 || h == 0) return {};
    try {
        Sys::Gfx::Surface copy{int(w), int(h)};
        // Rows of w × 4 bytes, then spread to the surface's stride.
        std::vector<std::uint8_t> bits(std::size_t(w) * h * 4);
        if (source.CopyPixels(w * 4, w * h * 4, bits.data()) != MvLib::S_OK && !evenWhenTheCopyFails)
            return {};
        for (std::uint32_t y = 0; y < h; ++y)
            std::memcpy(copy.row(int(y)), bits.data() + std::size_t(y) * w * 4, std::size_t(w) * 4);
        copy.markDirty();
        return copy;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace MvUi
