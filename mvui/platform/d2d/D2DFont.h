#pragma once
// The adapter's fonts: a font description that the drawing layer's text
// engine resolves, with the metrics read from the chosen font's own tables,
// and the loaders through which a font carried as a "DATA" resource joins
// a private font set of the process.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mvlib/InputData.h"
#include "mvui/draw/Font.h"
#include "mvui/draw/UiSupport.h"
#include "mvui/platform/d2d/ComInterfaceBase.h"
#include "sys/gfx/Font.h"

namespace MvUi {

inline constexpr MvLib::HRESULT E_INVALIDARG = static_cast<MvLib::HRESULT>(0x80070057u);
inline constexpr MvLib::HRESULT E_OUTOFMEMORY = static_cast<MvLib::HRESULT>(0x8007000eu);
inline constexpr MvLib::HRESULT E_POINTER = static_cast<MvLib::HRESULT>(0x80004003u);
inline constexpr MvLib::HRESULT E_NOTIMPL = static_cast<MvLib::HRESULT>(0x80004001u);
inline constexpr MvLib::HRESULT E_FONT_FAIL = static_cast<MvLib::HRESULT>(0x80004005u);

// The 4-byte reference that names a font resource: an id below 0x10000, or
// a name registered with fontResourceKey.
using FontResourceKey = std::uint32_t;
inline constexpr FontResourceKey kNoFontResource = 0xffffffffu;
// The key of a resource name (names get a key of 0x10000 or more, the same
// for the same name); kNoFontResource for the empty name.
FontResourceKey fontResourceKey(const MvLib::ResourceName& name);

// ---- the loader interfaces ---------------------------------------------------------

class IDWriteFontFileStream : public MvLib::IUnknown {
  public:
    static const MvLib::InterfaceId iid;
    virtual MvLib::HRESULT ReadFileFragment(const void** start, std::uint64_t offset, std::uint64_t size,
                                            void** context) = 0;
    virtual void ReleaseFileFragment(void* context) = 0;
    virtual MvLib::HRESULT GetFileSize(std::uint64_t* size) = 0;
    virtual MvLib::HRESULT GetLastWriteTime(std::uint64_t* time) = 0;

  protected:
    ~IDWriteFontFileStream() = default;
};
inline const MvLib::InterfaceId IDWriteFontFileStream::iid{"IDWriteFontFileStream"};

class IDWriteFontFileLoader : public MvLib::IUnknown {
  public:
    static const MvLib::InterfaceId iid;
    virtual MvLib::HRESULT CreateStreamFromKey(const void* key, std::uint32_t keySize,
                                               IDWriteFontFileStream** out) = 0;

  protected:
    ~IDWriteFontFileLoader() = default;
};
inline const MvLib::InterfaceId IDWriteFontFileLoader::iid{"IDWriteFontFileLoader"};

// A font file: its key and the loader that reads it.
class IDWriteFontFile : public MvLib::IUnknown {
  public:
    static const MvLib::InterfaceId iid;
    virtual const std::vector<std::uint8_t>& key() const = 0;
    virtual IDWriteFontFileLoader* loader() const = 0;

  protected:
    ~IDWriteFontFile() = default;
};
inline const MvLib::InterfaceId IDWriteFontFile::iid{"IDWriteFontFile"};

class IDWriteFontFileEnumerator : public MvLib::IUnknown {
  public:
    static const MvLib::InterfaceId iid;
    virtual MvLib::HRESULT MoveNext(bool* hasCurrentFile) = 0;
    virtual MvLib::HRESULT GetCurrentFontFile(IDWriteFontFile** out) = 0;

  protected:
    ~IDWriteFontFileEnumerator() = default;
};
inline const MvLib::InterfaceId IDWriteFontFileEnumerator::iid{"IDWriteFontFileEnumerator"};

class DWriteFactory;
class IDWriteFontCollectionLoader : public MvLib::IUnknown {
  public:
    static const MvLib::InterfaceId iid;
    virtual MvLib::HRESULT CreateEnumeratorFromKey(DWriteFactory* factory, const void* key,
                                                   std::uint32_t keySize,
                                                   IDWriteFontFileEnumerator** out) = 0;

  protected:
    ~IDWriteFontCollectionLoader() = default;
};
inline const MvLib::InterfaceId IDWriteFontCollectionLoader::iid{"IDWriteFontCollectionLoader"};

// ---- the text factory ----------------------------------------------------------------

// Keeps the registered loaders and makes font collections from them. A
// collection's fonts join the process's private font set once per key.
class DWriteFactory : public MvLib::ComInterfaceBase<MvLib::IUnknown> {
  public:
    ~DWriteFactory() override;
    MvLib::HRESULT RegisterFontFileLoader(IDWriteFontFileLoader* loader);
    MvLib::HRESULT UnregisterFontFileLoader(IDWriteFontFileLoader* loader);
    MvLib::HRESULT RegisterFontCollectionLoader(IDWriteFontCollectionLoader* loader);
    MvLib::HRESULT UnregisterFontCollectionLoader(IDWriteFontCollectionLoader* loader);
    MvLib::HRESULT CreateCustomFontFileReference(const void* key, std::uint32_t keySize,
                                                 IDWriteFontFileLoader* loader, IDWriteFontFile** out);
    // The family names of the collection's fonts, in the order of its files.
    MvLib::HRESULT CreateCustomFontCollection(IDWriteFontCollectionLoader* loader, const void* key,
                                              std::uint32_t keySize, std::vector<std::string>* families);

    // Tests make registration fail.
    bool refuseRegistration = false;

  private:
    std::vector<IDWriteFontFileLoader*> fileLoaders_;
    std::vector<IDWriteFontCollectionLoader*> collectionLoaders_;
    std::map<std::string, std::vector<std::string>> collections_;  // by the key's bytes
};

// ---- fonts from resources --------------------------------------------------------------

class ResourceFontContext {
  public:
    class ResourceFontFileLoader : public MvLib::ComInterfaceBase<IDWriteFontFileLoader> {
      public:
        class ResourceFontFileStream : public MvLib::ComInterfaceBase<IDWriteFontFileStream> {
          public:
            ResourceFontFileStream(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}
            MvLib::HRESULT ReadFileFragment(const void** start, std::uint64_t offset, std::uint64_t size,
                                            void** context) override;
            void ReleaseFileFragment(void*) override {}
            MvLib::HRESULT GetFileSize(std::uint64_t* size) override;
            MvLib::HRESULT GetLastWriteTime(std::uint64_t* time) override;

          private:
            const std::uint8_t* data_;
            std::uint64_t size_;
        };
        MvLib::HRESULT CreateStreamFromKey(const void* key, std::uint32_t keySize,
                                           IDWriteFontFileStream** out) override;
    };

    class ResourceFontCollectionLoader : public MvLib::ComInterfaceBase<IDWriteFontCollectionLoader> {
      public:
        class ResourceFontFileEnumerator : public MvLib::ComInterfaceBase<IDWriteFontFileEnumerator> {
          public:
            ResourceFontFileEnumerator(DWriteFactory* factory, IDWriteFontFileLoader* loader,
                                       FontResourceKey key);
            ~ResourceFontFileEnumerator() override;
            MvLib::HRESULT MoveNext(bool* hasCurrentFile) override;
            MvLib::HRESULT GetCurrentFontFile(IDWriteFontFile** out) override;

          private:
            FontResourceKey key_;
            std::uint32_t keySize_ = 4;
            DWriteFactory* factory_;
            IDWriteFontFileLoader* loader_;
            IDWriteFontFile* current_ = nullptr;
            int handedOut_ = 0;
        };
        explicit ResourceFontCollectionLoader(ResourceFontFileLoader* fileLoader);
        ~ResourceFontCollectionLoader() override;
        MvLib::HRESULT CreateEnumeratorFromKey(DWriteFactory* factory, const void* key, std::uint32_t keySize,
                                               IDWriteFontFileEnumerator** out) override;

      private:
        ResourceFontFileLoader* fileLoader_;
    };

    // Throws std::runtime_error when a loader cannot be registered.
    explicit ResourceFontContext(DWriteFactory* factory);
    ~ResourceFontContext();
    ResourceFontContext(const ResourceFontContext&) = delete;
    ResourceFontContext& operator=(const ResourceFontContext&) = delete;

    DWriteFactory* factory() const { return factory_; }
    ResourceFontFileLoader* fileLoader() const { return fileLoader_; }
    ResourceFontCollectionLoader* collectionLoader() const { return collectionLoader_; }

  private:
    DWriteFactory* factory_;
    ResourceFontFileLoader* fileLoader_;
    ResourceFontCollectionLoader* collectionLoader_;
};

// ---- the font ----------------------------------------------------------------------------

class D2DFont : public PlatformFont {
  public:
    // From the installed fonts, or from the resource the key names (see
    // fontResourceKey). Throws std::runtime_error when no usable font results.
    D2DFont(const Font& font, FontResourceKey resource);

    bool isValid() const { return valid_; }
    double getAscent() const override { return ascent_; }
    double getDescent() const override { return descent_; }
    double getLineHeight() const override { return lineHeight_; }
    double getCapHeight() const override { return capHeight_; }
    double getUnitScale() const { return unitScale_; }
    double getSizePerDesignUnit() const override { return unitScale_; }
    // Layout width of one line, trailing blanks included.
    double calculateWidth(std::u16string_view text, bool flag) const;
    double getStringWidth(std::u16string_view text, bool antialias) const override {
        return calculateWidth(text, antialias);
    }
    // The font a native widget takes: the same face at the truncated pixel
    // size.
    Sys::Gfx::Font createHFont() const;

    // What the text engine was asked for, and what it chose.
    const Sys::Gfx::FontSpec& request() const { return font_->spec(); }
    const Sys::Gfx::Font& font() const { return *font_; }
    // The alignment that drawing in a rectangle last set (0 left, 1 centre,
    // 2 right); shared by every drawing with this font.
    int textAlignment = 0;

  private:
    std::unique_ptr<Sys::Gfx::Font> font_;
    bool valid_ = false;
    double ascent_ = -1, descent_ = -1, lineHeight_ = -1, capHeight_ = -1, unitScale_ = -1;
};

}  // namespace MvUi
