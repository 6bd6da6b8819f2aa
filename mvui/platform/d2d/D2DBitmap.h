#pragma once
// The adapter's bitmaps: premultiplied ARGB32 pixels behind an imaging
// source (a decoder over the file's bytes, or pixels in memory), and the
// device bitmap that one render target draws from.
#include <atomic>
#include <cstdint>
#include <vector>

#include "mvlib/FileInfo.h"
#include "mvlib/InputData.h"
#include "mvui/draw/UiSupport.h"
#include "mvui/platform/d2d/ComInterfaceBase.h"
#include "sys/gfx/Surface.h"

namespace MvUi {

inline constexpr MvLib::HRESULT E_FAIL = static_cast<MvLib::HRESULT>(0x80004005u);

// Pixels as a source: 32 bits each, premultiplied, rows top-down.
class IWICBitmapSource : public MvLib::IUnknown {
  public:
    static const MvLib::InterfaceId iid;
    virtual MvLib::HRESULT GetSize(std::uint32_t* width, std::uint32_t* height) = 0;
    // The whole image into buffer, stride bytes a row.
    virtual MvLib::HRESULT CopyPixels(std::uint32_t stride, std::uint32_t bufferSize,
                                      std::uint8_t* buffer) = 0;

  protected:
    ~IWICBitmapSource() = default;
};
inline const MvLib::InterfaceId IWICBitmapSource::iid{"IWICBitmapSource"};

// A source whose pixels are in memory; an offscreen context draws into them.
class IWICBitmap : public IWICBitmapSource {
  public:
    static const MvLib::InterfaceId iid;
    virtual Sys::Gfx::Surface& surface() = 0;

  protected:
    ~IWICBitmap() = default;
};
inline const MvLib::InterfaceId IWICBitmap::iid{"IWICBitmap"};

// What one render target draws: its own copy of the pixels.
class D2DDeviceBitmap : public MvLib::RefCounted {
  public:
    explicit D2DDeviceBitmap(Sys::Gfx::Surface s) : pixels(std::move(s)) {}
    const Sys::Gfx::Surface pixels;
};

// A copy of the source's pixels; empty when it has none or the copy fails
// (unless asked to keep what the failed copy left: transparent pixels).
Sys::Gfx::Surface copySource(IWICBitmapSource& source, bool evenWhenTheCopyFails = false);

class D2DBitmap : public PlatformBitmap {
  public:
    // Decodes the whole file now: it is not read again.
    explicit D2DBitmap(const MvLib::FS::FileInfo& file);
    // Reads the header now and the pixels whenever a render target needs
    // them, until they are held in memory.
    explicit D2DBitmap(const MvLib::InputData& data);
    // Transparent pixels in memory.
    D2DBitmap(double width, double height);
    ~D2DBitmap() override;

    Point getSize() const override { return size_; }
    // A top-down ARGB32 copy of the pixels; empty when there are none.
    Sys::Gfx::Surface createHBITMAP() const;

    // The pixels in memory (made from the source when they are not yet),
    // with a new reference; false when they cannot be had. Device bitmaps
    // made from another source are dropped.
    bool acquireWicBitmap(IWICBitmap** out);
    IWICBitmapSource* source() const { return source_; }

    // Images decoded by every bitmap so far (for tests and benchmarks).
    static int decodes();

  private:
    void init(const MvLib::InputData& data);

    Point size_;
    IWICBitmapSource* source_ = nullptr;
};

}  // namespace MvUi
