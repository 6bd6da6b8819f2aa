#pragma once
// The adapter's fonts: a per-back-end cache that owns one private
// collection per font resource and every font it made (so that all of them
// go before the back end does), and the back-end font, which makes its
// font again when the cache dropped it.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mvlib/InputData.h"
#include "mvui/draw/Font.h"
#include "mvui/draw/UiSupport.h"
#include "mvui/platform/gdiplus/GdiplusGraphics.h"

namespace MvUi {

class GdiplusFontCache {
  public:
    GdiplusFontCache() = default;
    GdiplusFontCache(const GdiplusFontCache&) = delete;
    GdiplusFontCache& operator=(const GdiplusFontCache&) = delete;

    // Empty when no font could be made of the family; std::runtime_error
    // "Could not load font resource <name>" for a resource with no font.
    std::shared_ptr<Gdiplus::GpFont> createFont(const Font& font);
    // Drops the font from the live list.
    void forget(const Gdiplus::GpFont* font);
    // Every font and collection goes.
    void clear();

    std::size_t collectionCount() const { return collections_.size(); }
    std::size_t liveCount() const { return live_.size(); }
    int resourcesLoaded() const { return loads_; }

  private:
    // A private collection: the families its font data holds.
    struct Collection {
        std::vector<std::string> families;
    };
    std::unique_ptr<Collection> loadFontResource(const MvLib::ResourceName& name);

    // Keyed by the resource's name.
    std::unordered_map<std::u16string, std::unique_ptr<Collection>> collections_;
    std::vector<std::shared_ptr<Gdiplus::GpFont>> live_;
    int loads_ = 0;
};

class GdiPlusFont : public PlatformFont {
  public:
    // std::runtime_error "Could not get font info" when no font results.
    explicit GdiPlusFont(const Font& font);
    ~GdiPlusFont() override;

    double getAscent() const override { return ascent_; }
    double getDescent() const override { return descent_; }
    double getLineHeight() const override { return lineHeight_; }
    double getCapHeight() const override { return capHeight_; }
    double getUnitScale() const { return unitScale_; }
    double getSizePerDesignUnit() const override { return unitScale_; }
    double calculateWidth(std::u16string_view text, bool antialias) const;
    double getStringWidth(std::u16string_view text, bool antialias) const override {
        return calculateWidth(text, antialias);
    }
    // The font a native widget takes: the family at the size rounded up,
    // regular.
    Sys::Gfx::Font createHFont() const;
    // Valid while the cache holds it; made again when the cache dropped it.
    Gdiplus::GpFont* getGdiplusFont() const;

  private:
    mutable std::weak_ptr<Gdiplus::GpFont> font_;
    double ascent_ = 0, descent_ = 0, lineHeight_ = 0, capHeight_ = -1, unitScale_ = 0;
    // What the toolkit font asked for: a copy, since copies of a toolkit
    // font share this back-end font and may outlive the first.
    Font toolkit_;
};

}  // namespace MvUi
