/*
 * Builds fonts from a family name or from a font resource, and reads their line metrics from the
 * font's own tables. A resource travels as a small key: D2DFont hands it to DWriteFactory, whose
 * collection loader yields an enumerator, whose file leads back to the file loader, which opens a
 * stream over the resource's bytes. The factory registers those bytes as a private font and
 * remembers the family names by key. ResourceFontContext must have registered both loaders first,
 * since the factory refuses loaders it does not know. The objects on this path are reference
 * counted and released by whoever created or was handed them.
 */
#include "mvui/platform/d2d/D2DFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "mvlib/Text.h"
#include "mvui/platform/d2d/D2DSupport.h"

namespace MvUi {

namespace {

const char kFontFailed[] = "System call failed, mvui/platform/d2d/D2DFont:MvUi::D2DFont::D2DFont";
const char kWidthFailed[] = "System call failed, mvui/platform/d2d/D2DFont:MvUi::D2DFont::calculateWidth";
const char kHFontFailed[] = "System call failed, mvui/platform/d2d/D2DFont:MvUi::D2DFont::createHFont";
const char kContextFailed[] =
    "System call failed, mvui/platform/d2d/D2DFont:MvUi::ResourceFontContext::ResourceFontContext";

// Resource names by key; a name keeps its key for the process's life.
struct NameTable {
    // Guards names, which grows whenever a new name is given a key.
    std::mutex lock;
    std::vector<std::u16string> names;
};
NameTable& nameTable() {
    // Never deleted, so it stays usable while other statics are being destroyed.
    static NameTable* t = new NameTable;
    return *t;
}

bool resourceOfKey(FontResourceKey key, MvLib::ResourceName* out) {
    // Keys below 0x10000 are resource ids themselves; from there on they are positions in the name
    // table, so 0x10002 is the third name.
    if (key < 0x10000) {
        *out = MvLib::ResourceName(int(key));
        return true;
    }
    NameTable& t = nameTable();
    std::lock_guard<std::mutex> g(t.lock);
    // A key that was never given out is refused instead of read past the end.
    if (key - 0x10000 >= t.names.size()) return false;
    *out = MvLib::ResourceName(t.names[key - 0x10000]);
    return true;
}

FontResourceKey readKey(const void* key) {
    FontResourceKey k;
    // Copied bytewise, because a key arrives as raw bytes with no promise of alignment.
    std::memcpy(&k, key, sizeof k);
    return k;
}

// A font file of a custom loader.
class FontFile : public MvLib::ComInterfaceBase<IDWriteFontFile> {
  public:
    // Copies the key's bytes, so the file does not depend on the caller's block, and keeps the
    // loader alive until the file goes.
    FontFile(const void* key, std::uint32_t size, IDWriteFontFileLoader* loader)
        : key_(static_cast<const std::uint8_t*>(key), static_cast<const std::uint8_t*>(key) + size),
          loader_(loader) {
        loader_->AddRef();
    }
    ~FontFile() override { loader_->Release(); }
    const std::vector<std::uint8_t>& key() const override { return key_; }
    IDWriteFontFileLoader* loader() const override { return loader_; }

  private:
    std::vector<std::uint8_t> key_;
    IDWriteFontFileLoader* loader_;
};

// Big-endian fields of a font table; 0 past its end.
struct Table {
    std::vector<std::uint8_t> bytes;
    // The bounds check lets the parsing below follow offsets from a damaged or missing table
    // without reading outside it.
    int u16(std::size_t at) const { return at + 2 <= bytes.size() ? bytes[at] << 8 | bytes[at + 1] : 0; }
    // Reads the same two bytes as signed: FF 38 is 65336 as u16 and -200 here.
    int s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
};

// The top of the "H" glyph's box in its glyf entry; 0 when the font has
// no such glyph there (a CFF font, say).
int glyphTopOfH(const Sys::Gfx::Font& font, const Table& head) {
    const Table cmap{font.table(Sys::Gfx::tableTag("cmap"))};
    int glyph = -1;
    // Walks the 8-byte encoding records, which start at byte 4, and stops once a glyph is found.
    for (int i = 0, n = cmap.u16(2); i < n && glyph < 0; ++i) {
        const std::size_t at = 4 + 8 * std::size_t(i);
        const std::size_t sub = std::size_t(cmap.u16(at + 4)) << 16 | std::size_t(cmap.u16(at + 6));
        // Takes just the Windows Unicode BMP encoding with a format 4 subtable, the layout the
        // code below reads.
        if (cmap.u16(at) != 3 || cmap.u16(at + 2) != 1 || cmap.u16(sub) != 4) continue;
        // The field holds twice the segment count.
        const std::size_t segs = std::size_t(cmap.u16(sub + 6)) / 2;
        // Four parallel arrays of 16-bit values follow one another; the extra 2 skips the padding
        // between the end codes and the start codes.
        const std::size_t ends = sub + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                          ranges = deltas + 2 * segs;
        for (std::size_t k = 0; k < segs; ++k) {
            const int start = cmap.u16(starts + 2 * k);
            // Passes over segments that do not contain 'H' (72).
            if (start > 'H' || cmap.u16(ends + 2 * k) < 'H') continue;
            const int range = cmap.u16(ranges + 2 * k), delta = cmap.s16(deltas + 2 * k);
            // With range 0 the character code itself is the base: 'H' is 72, and a delta of -29
            // gives glyph 43. Otherwise range is a byte distance counted from its own place in the
            // array, hence the repeated ranges + 2 * k.
            const int id = range == 0 ? 'H' : cmap.u16(ranges + 2 * k + range + 2 * ('H' - start));
            // The sum wraps at 16 bits, so a delta may stand for a negative step or a large
            // positive one.
            glyph = (id + delta) & 0xffff;
            break;
        }
    }
    if (glyph < 0) return 0;
    const Table loca{font.table(Sys::Gfx::tableTag("loca"))};
    const Table glyf{font.table(Sys::Gfx::tableTag("glyf"))};
    const std::size_t g = std::size_t(glyph);
    // The head table says how loca stores offsets: 1 means 32-bit values, otherwise 16-bit halves
    // of them. In the short form glyph 43 is read at byte 86, and a stored 1000 means byte 2000 of
    // glyf.
    const std::size_t at = head.s16(50) == 1
                               ? (std::size_t(loca.u16(4 * g)) << 16 | std::size_t(loca.u16(4 * g + 2)))
                               : 2 * std::size_t(loca.u16(2 * g));
    // The glyph's header has its box's top edge at byte 8, in font units. Without a glyf table
    // this reads as 0.
    return glyf.s16(at + 8);
}

}  // namespace

// Gives the same name the same key on each call, which lets the factory recognise a font it has
// already added. Ids outside 16 bits and empty names get no key.
FontResourceKey fontResourceKey(const MvLib::ResourceName& name) {
    if (name.isId()) return name.id() < 0x10000 ? FontResourceKey(name.id()) : kNoFontResource;
    if (name.name().empty()) return kNoFontResource;
    NameTable& t = nameTable();
    std::lock_guard<std::mutex> g(t.lock);
    // A linear search; entries are appended and not removed, so a position once given out stays
    // valid.
    auto it = std::find(t.names.begin(), t.names.end(), name.name());
    if (it == t.names.end()) it = t.names.insert(t.names.end(), name.name());
    return FontResourceKey(0x10000 + (it - t.names.begin()));
}

// ---- DWriteFactory ---------------------------------------------------------------------

DWriteFactory::~DWriteFactory() {
    // Drops the references of loaders that are still registered.
    for (auto* l : fileLoaders_) l->Release();
    for (auto* l : collectionLoaders_) l->Release();
}

MvLib::HRESULT DWriteFactory::RegisterFontFileLoader(IDWriteFontFileLoader* loader) {
    if (!loader) return E_INVALIDARG;
    // Registering a loader twice fails, so one unregister call is enough to remove it.
    if (refuseRegistration || std::count(fileLoaders_.begin(), fileLoaders_.end(), loader))
        return E_FONT_FAIL;
    // The factory's own reference, given back on unregistering or in the destructor.
    loader->AddRef();
    fileLoaders_.push_back(loader);
    return MvLib::S_OK;
}

MvLib::HRESULT DWriteFactory::UnregisterFontFileLoader(IDWriteFontFileLoader* loader) {
    auto it = std::find(fileLoaders_.begin(), fileLoaders_.end(), loader);
    if (it == fileLoaders_.end()) return E_INVALIDARG;
    // Taken off the list before the release, which may delete the loader.
    fileLoaders_.erase(it);
    loader->Release();
    return MvLib::S_OK;
}

MvLib::HRESULT DWriteFactory::RegisterFontCollectionLoader(IDWriteFontCollectionLoader* loader) {
    if (!loader) return E_INVALIDARG;
    if (refuseRegistration || std::count(collectionLoaders_.begin(), collectionLoaders_.end(), loader))
        return E_FONT_FAIL;
    loader->AddRef();
    collectionLoaders_.push_back(loader);
    return MvLib::S_OK;
}

MvLib::HRESULT DWriteFactory::UnregisterFontCollectionLoader(IDWriteFontCollectionLoader* loader) {
    auto it = std::find(collectionLoaders_.begin(), collectionLoaders_.end(), loader);
    if (it == collectionLoaders_.end()) return E_INVALIDARG;
    collectionLoaders_.erase(it);
    loader->Release();
    return MvLib::S_OK;
}

MvLib::HRESULT DWriteFactory::CreateCustomFontFileReference(const void* key, std::uint32_t keySize,
                                                            IDWriteFontFileLoader* loader,
                                                            IDWriteFontFile** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Loaders are matched by address, so one that was unregistered no longer works here.
    if (!key || !loader || std::find(fileLoaders_.begin(), fileLoaders_.end(), loader) == fileLoaders_.end())
        return E_INVALIDARG;
    *out = new FontFile(key, keySize, loader);
    return MvLib::S_OK;
}

MvLib::HRESULT DWriteFactory::CreateCustomFontCollection(IDWriteFontCollectionLoader* loader, const void* key,
                                                         std::uint32_t keySize,
                                                         std::vector<std::string>* families) {
    // Cleared first, so a refused call leaves no names from an earlier one.
    families->clear();
    if (!key || !loader ||
        std::find(collectionLoaders_.begin(), collectionLoaders_.end(), loader) == collectionLoaders_.end())
        return E_INVALIDARG;
    // The key's bytes as a string: GCC 12 at -O3 reports the comparison of
    // byte vectors as reading past any object.
    std::string k(static_cast<const char*>(key), keySize);
    // Adding the same file again would add it to the font set again.
    if (auto it = collections_.find(k); it != collections_.end()) {
        *families = it->second;
        return MvLib::S_OK;
    }
    IDWriteFontFileEnumerator* files = nullptr;
    // The enumerator takes its own reference to this factory, because it calls back for file
    // references.
    MvLib::HRESULT hr = loader->CreateEnumeratorFromKey(this, key, keySize, &files);
    if (hr != MvLib::S_OK) return hr;
    bool more = false;
    // Ends when the enumerator has no further file or when a step fails; hr tells the two apart
    // afterwards.
    while ((hr = files->MoveNext(&more)) == MvLib::S_OK && more) {
        IDWriteFontFile* file = nullptr;
        if ((hr = files->GetCurrentFontFile(&file)) != MvLib::S_OK) break;
        IDWriteFontFileStream* stream = nullptr;
        // The file knows its loader and key but not its bytes; the loader turns the key into a
        // stream.
        hr = file->loader()->CreateStreamFromKey(file->key().data(), std::uint32_t(file->key().size()),
                                                 &stream);
        if (hr == MvLib::S_OK) {
            std::uint64_t size = 0;
            const void* start = nullptr;
            void* context = nullptr;
            stream->GetFileSize(&size);
            hr = stream->ReadFileFragment(&start, 0, size, &context);
            if (hr == MvLib::S_OK) {
                // Exceptions become an error code here, so that the fragment, stream, file and
                // enumerator below are still released.
                try {
                    MvLib::ResourceName name(0);
                    const std::string label =
                        resourceOfKey(readKey(file->key().data()), &name) ? MvLib::toUtf8(name.text()) : "";
                    // One file may hold several families; their names are gathered in the order
                    // they are reported.
                    for (const std::string& f : Sys::Gfx::addPrivateFont(
                             std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(start), size),
                             label))
                        families->push_back(f);
                } catch (const std::exception&) {
                    hr = E_FONT_FAIL;
                }
                stream->ReleaseFileFragment(context);
            }
            stream->Release();
        }
        file->Release();
        if (hr != MvLib::S_OK) break;
    }
    files->Release();
    if (hr != MvLib::S_OK) {
        // A failure part way discards names already gathered and remembers nothing, so the next
        // call with this key starts over.
        families->clear();
        return hr;
    }
    // Reached on full success, even when no family was found; D2DFont checks for the empty list
    // itself.
    collections_[k] = *families;
    return MvLib::S_OK;
}

// ---- ResourceFontContext -----------------------------------------------------------------

using FileLoader = ResourceFontContext::ResourceFontFileLoader;
using FileStream = FileLoader::ResourceFontFileStream;
using CollectionLoader = ResourceFontContext::ResourceFontCollectionLoader;
using FileEnumerator = CollectionLoader::ResourceFontFileEnumerator;

MvLib::HRESULT FileLoader::CreateStreamFromKey(const void* key, std::uint32_t keySize,
                                               IDWriteFontFileStream** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (keySize != 4 || !key) return E_INVALIDARG;
    MvLib::ResourceName name(0);
    // An unknown key fails here, before any resource is looked up.
    if (!resourceOfKey(readKey(key), &name)) return E_FONT_FAIL;
    try {
        // Resources stay in memory while the module is loaded.
        MvLib::ResourceInputData data(name);
        if (!data.data() || data.size() == 0) return E_FONT_FAIL;
        // The stream keeps a pointer and a size, not a copy of the font.
        auto* stream = new (std::nothrow) FileStream(data.data(), data.size());
        if (!stream) return E_OUTOFMEMORY;
        *out = stream;
        return MvLib::S_OK;
    } catch (const std::exception&) {
        return E_FONT_FAIL;
    }
}

MvLib::HRESULT FileStream::ReadFileFragment(const void** start, std::uint64_t offset, std::uint64_t size,
                                            void** context) {
    if (context) *context = nullptr;
    if (!start) return E_POINTER;
    // Comparing with size_ - offset avoids a sum that could overflow. In 100 bytes, offset 90
    // allows size 10 but not 11, and offset 100 fails even for size 0.
    if (offset < size_ && size <= size_ - offset) {
        *start = data_ + offset;
        return MvLib::S_OK;
    }
    *start = nullptr;
    return E_FONT_FAIL;
}

MvLib::HRESULT FileStream::GetFileSize(std::uint64_t* size) {
    if (!size) return E_POINTER;
    *size = size_;
    return MvLib::S_OK;
}

MvLib::HRESULT FileStream::GetLastWriteTime(std::uint64_t* time) {
    if (time) *time = 0;
    return E_NOTIMPL;
}

CollectionLoader::ResourceFontCollectionLoader(FileLoader* fileLoader) : fileLoader_(fileLoader) {
    // Enumerators are given this loader later, so it must live as long as the collection loader.
    fileLoader_->AddRef();
}

CollectionLoader::~ResourceFontCollectionLoader() {
    fileLoader_->Release();
}

MvLib::HRESULT CollectionLoader::CreateEnumeratorFromKey(DWriteFactory* factory, const void* key,
                                                         std::uint32_t keySize,
                                                         IDWriteFontFileEnumerator** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The key must be 4 bytes, as the file loader also demands.
    if (keySize != 4 || !key || !factory) return E_INVALIDARG;
    *out = new FileEnumerator(factory, fileLoader_, readKey(key));
    return MvLib::S_OK;
}

FileEnumerator::ResourceFontFileEnumerator(DWriteFactory* factory, IDWriteFontFileLoader* loader,
                                           FontResourceKey key)
    : key_(key), factory_(factory), loader_(loader) {
    // Both are used in MoveNext, which may come after the creator has let go of them.
    factory_->AddRef();
    loader_->AddRef();
}

FileEnumerator::~ResourceFontFileEnumerator() {
    if (current_) current_->Release();
    loader_->Release();
    factory_->Release();
}

// Yields one file: the first call creates it and answers true, the second releases it and answers
// false with S_OK. If creating it fails, handedOut_ stays 0 and a further call tries again.
MvLib::HRESULT FileEnumerator::MoveNext(bool* hasCurrentFile) {
    if (!hasCurrentFile) return E_POINTER;
    *hasCurrentFile = false;
    if (current_) {
        current_->Release();
        current_ = nullptr;
    }
    if (handedOut_ > 0) return MvLib::S_OK;
    const MvLib::HRESULT hr = factory_->CreateCustomFontFileReference(&key_, keySize_, loader_, &current_);
    if (hr == MvLib::S_OK) {
        *hasCurrentFile = true;
        handedOut_ = 1;
    }
    return hr;
}

MvLib::HRESULT FileEnumerator::GetCurrentFontFile(IDWriteFontFile** out) {
    // No file is current before the first MoveNext and after the last one.
    if (!current_) return E_FONT_FAIL;
    if (!out) return E_POINTER;
    // The caller gets its own reference, so its file survives the next MoveNext.
    current_->AddRef();
    *out = current_;
    return MvLib::S_OK;
}

// fileLoader_ has to be declared before collectionLoader_, because members are set up in
// declaration order and the collection loader takes a reference on the file loader at once.
ResourceFontContext::ResourceFontContext(DWriteFactory* factory)
    : factory_(factory), fileLoader_(new FileLoader), collectionLoader_(new CollectionLoader(fileLoader_)) {
    factory_->AddRef();
    if (factory_->RegisterFontFileLoader(fileLoader_) != MvLib::S_OK ||
        factory_->RegisterFontCollectionLoader(collectionLoader_) != MvLib::S_OK) {
        // A destructor does not run for an object whose constructor throws, so everything is
        // undone here. Unregistering a loader that never got registered just returns an error.
        factory_->UnregisterFontCollectionLoader(collectionLoader_);
        factory_->UnregisterFontFileLoader(fileLoader_);
        collectionLoader_->Release();
        fileLoader_->Release();
        factory_->Release();
        throw std::runtime_error(kContextFailed);
    }
}

ResourceFontContext::~ResourceFontContext() {
    // Unregistering comes first, while the loaders and the factory are certain to be alive; the
    // factory's reference goes last.
    factory_->UnregisterFontCollectionLoader(collectionLoader_);
    factory_->UnregisterFontFileLoader(fileLoader_);
    collectionLoader_->Release();
    fileLoader_->Release();
    factory_->Release();
}

// ---- D2DFont -----------------------------------------------------------------------------

D2DFont::D2DFont(const Font& font, FontResourceKey resource) {
    Sys::Gfx::FontSpec spec;
    spec.family = font.family;
    spec.pixelSize = static_cast<float>(font.size);
    spec.weight = font.style & Font::kBold ? 600 : 400;
    spec.italic = (font.style & Font::kItalic) != 0;
    // With a resource, the first family found in it replaces font.family; size, weight and slant
    // still come from the font asked for.
    if (resource != kNoFontResource) {
        D2DSupport* support = D2DSupport::instance();
        ResourceFontContext* context = support ? support->getResourceFontContext() : nullptr;
        std::vector<std::string> families;
        if (!context ||
            context->factory()->CreateCustomFontCollection(context->collectionLoader(), &resource,
                                                           sizeof resource, &families) != MvLib::S_OK ||
            families.empty())
            throw std::runtime_error(kFontFailed);
        spec.family = MvLib::fromUtf8(families.front());
    }
    try {
        font_ = std::make_unique<Sys::Gfx::Font>(spec);
    } catch (const std::exception&) {
        throw std::runtime_error(kFontFailed);
    }
    // The metrics of the face the text engine chose for this family.
    const Table head{font_->table(Sys::Gfx::tableTag("head"))};
    const Table hhea{font_->table(Sys::Gfx::tableTag("hhea"))};
    const Table os2{font_->table(Sys::Gfx::tableTag("OS/2"))};
    const int upem = head.u16(18);
    // upem is a divisor below, and hhea must reach byte 10 to hold the three values read next.
    if (upem <= 0 || hhea.bytes.size() < 10) throw std::runtime_error(kFontFailed);
    // Descents are stored as negative numbers below the baseline and turned positive here.
    int ascent = hhea.s16(4), descent = -hhea.s16(6), gap = hhea.s16(8);
    // 78 bytes take in the Windows ascent and descent at 74 and 76; a shorter table leaves the
    // hhea values in force.
    if (os2.bytes.size() >= 78) {
        if (os2.u16(62) & 0x80) {  // the typographic values are the ones to use
            ascent = os2.s16(68);
            descent = -os2.s16(70);
            gap = os2.s16(72);
        } else {
            const int winAscent = os2.u16(74), winDescent = os2.u16(76);
            // The gap is what the hhea line height has beyond the Windows one, never negative.
            // Ascent 1854, descent 434 and gap 67 make 2355; with Windows values of 1854 and 434
            // the gap stays 67, with 1900 and 500 it becomes 0. It must be worked out before
            // ascent and descent are replaced.
            gap = std::max(0, ascent + descent + gap - (winAscent + winDescent));
            ascent = winAscent;
            descent = winDescent;
        }
    }
    // Pixels per font unit: size 16 with 2048 units gives 1/128, so an ascent of 1854 becomes
    // about 14.48 pixels and a line of 2355 about 18.4.
    unitScale_ = spec.pixelSize / upem;
    ascent_ = ascent * unitScale_;
    descent_ = descent * unitScale_;
    lineHeight_ = (gap + ascent + descent) * unitScale_;
    // Tables before version 2 give no cap height: the "H" gives it then.
    if (os2.u16(0) >= 2 && os2.bytes.size() >= 90) {
        capHeight_ = os2.s16(88) * unitScale_;
    } else {
        const int top = glyphTopOfH(*font_, head);
        // If the outline gives no usable top either, the text engine's own cap height is taken,
        // which is not scaled here.
        capHeight_ = top > 0 ? top * unitScale_ : font_->capHeight();
    }
    valid_ = true;
}

// The unnamed flag has no effect on the result.
double D2DFont::calculateWidth(std::u16string_view text, bool) const {
    try {
        return font_->naturalWidth(text);
    } catch (const std::exception&) {
        throw std::runtime_error(kWidthFailed);
    }
}

Sys::Gfx::Font D2DFont::createHFont() const {
    try {
        Sys::Gfx::FontSpec spec = font_->spec();
        // Asks for the family actually in use, not the one first requested, so a substituted font
        // stays the same face.
        spec.family = MvLib::fromUtf8(font_->resolvedFamily());
        // Whole pixels, rounded down: 13.7 becomes 13, so its widths can differ from
        // calculateWidth's.
        spec.pixelSize = std::trunc(spec.pixelSize);
        return Sys::Gfx::Font(spec);
    } catch (const std::exception&) {
        throw std::runtime_error(kHFontFailed);
    }
}

}  // namespace MvUi
