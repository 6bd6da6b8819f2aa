/*
 * Turns a REX2 loop file into a Wave by calling functions looked up at run time in an external
 * shared library. The first handler triggers a folder search, a version check read from the file
 * name, the binding of the entry points and the library's initialise call. Later handlers share
 * that binding while one of them still holds it. Loading then creates a library handle over the
 * caller's bytes, measures the slices, allocates one buffer for them and renders each slice at its
 * own position. Library result codes go through check, so a failure leaves as an exception.
 */
#include "mvplug/wave/Rex2.h"

#include "mvlib/ByteReader.h"
#include "mvlib/Library.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"

#include <cstring>
#include <filesystem>
#include <limits>

namespace MvPlug::Rex2 {

const char16_t* const LibraryName = u"REX Shared Library.so";

namespace {

// The shared folder of other vendors' libraries.
constexpr const char16_t* SharedFolder = u"/usr/lib/Propellerhead Software/Rex";

// A failure to find the module's folder leaves just the shared folder in the list. The order
// matters: locateLibrary reports errors from the last entry alone.
std::vector<std::u16string> defaultFolders() {
    std::vector<std::u16string> folders;
    try {
        folders.push_back(MvLib::thisModuleFolder());
    } catch (const std::exception&) {
    }
    folders.push_back(SharedFolder);
    return folders;
}

// The cast is unchecked, so the field's type has to match the exported function exactly.
template <typename F>
void bind(F& entry, const MvLib::Library& lib, const char* name) {
    entry = reinterpret_cast<F>(lib.getProc(name));
}

// The second name is tried when the first lookup raises std::invalid_argument; other exceptions
// pass straight through.
template <typename F>
void bindEither(F& entry, const MvLib::Library& lib, const char* name, const char* otherName) {
    try {
        bind(entry, lib, name);
    } catch (const std::invalid_argument&) {
        bind(entry, lib, otherName);
    }
}

// Frames of a position in pulses (256 per quarter at the file's position tempo).
std::uint64_t ppqToFrames(const Info& info, std::int64_t pulses) {
    // Worked in double, so the product cannot overflow an integer. With sampleRate 44100,
    // originalTempo 120000 and 15360 pulses this gives 22050 frames.
    double frames = double(info.sampleRate) * 1000.0 * double(pulses) / (double(info.originalTempo) * 256);
    // Written as a negated test so that NaN gives 0 as well as a negative position.
    if (!(frames >= 0)) return 0;
    // Converting a double of 2^64 or more to a 64-bit integer is undefined, so checkSize is handed
    // the maximum for such a value.
    Wave::checkSize(frames >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                     : std::uint64_t(frames));
    return std::uint64_t(frames);
}

}  // namespace

// The exception type carries meaning: codes 2 to 108 become runtime_error and the listed 200s
// become invalid_argument. Unlisted codes, 0 among them, fall to the general error.
void check(int code) {
    switch (code) {
        case 1:
            return;
        case 2:
            throw std::runtime_error("Operator aborted by user");
        case 3:
            throw std::runtime_error("No creator available");
        case 105:
            throw std::runtime_error("Out of memory");
        case 106:
            throw std::runtime_error("File corrupt");
        case 107:
            throw std::runtime_error("Unsupported REX version");
        case 108:
            throw std::runtime_error("Zero loop length");
        case 202:
            throw std::invalid_argument("Invalid handle");
        case 203:
            throw std::invalid_argument("Invalid size");
        case 204:
            throw std::invalid_argument("Invalid argument");
        case 205:
            throw std::invalid_argument("Invalid slice");
        case 206:
            throw std::invalid_argument("Invalid samplerate");
        case 207:
            throw std::invalid_argument("Buffer too small");
        case 210:
            throw std::invalid_argument("Invalid tempo");
        default:
            throw std::runtime_error("REX error");
    }
}

bool fileVersion(const std::u16string& path, int (&version)[4]) {
    std::error_code ec;
    // Following symbolic links matters here: a plain "name.so" has its version in the name of the
    // file it points to. A path that cannot be resolved counts as having no version.
    std::filesystem::path real = std::filesystem::canonical(MvLib::toUtf8(path), ec);
    if (ec) return false;
    std::string name = real.filename().string();
    std::size_t at = name.rfind(".so.");
    if (at == std::string::npos) return false;
    std::string text = name.substr(at + 4);
    int parts[4] = {0, 0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    // The bound includes text.size(), so a trailing dot as in "1.5." yields an empty field and is
    // refused. Missing fields stay 0, and text after the fourth is ignored.
    while (i <= text.size() && count < 4) {
        std::size_t dot = text.find('.', i);
        std::string field = text.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
        // At most five digits keeps std::stoi within range.
        if (field.empty() || field.size() > 5 || field.find_first_not_of("0123456789") != std::string::npos)
            throw std::runtime_error("Could not query REX version info");
        // The narrowing wraps: 40000 is stored as -25536.
        parts[count++] = std::int16_t(std::stoi(field));  // each part is a 16-bit field
        if (dot == std::string::npos) break;
        i = dot + 1;
    }
    std::memcpy(version, parts, sizeof parts);
    return true;
}

void loadCheckedLibrary(RexHandler::Impl& binding, const std::u16string& path) {
    int v[4];
    if (!fileVersion(path, v)) return;
    if (v[0] > 1) throw std::runtime_error("Too old REX API");
    if (v[0] < 1) throw std::runtime_error("Too old REX DLL");
    // Minor and patch are folded into one number, with v[0] known to be 1 by now. 1.1.1 gives
    // 1001001 and passes; 1.1.0 gives 1001000 and is refused.
    if ((v[1] + 1000) * 1000 + v[2] < 1001001) throw std::runtime_error("Too old REX API");
    auto lib = std::make_shared<MvLib::Library>(path);
    // The module is stored after every entry point has been resolved, so a failed lookup leaves no
    // module that looks usable.
    binding.resolveEntryPoints(*lib);
    binding.module = std::move(lib);
}

void locateLibrary(RexHandler::Impl& binding, const std::vector<std::u16string>& folders) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
        std::u16string path = folders[i] + u"/" + LibraryName;
        if (!MvLib::FS::isFile(path)) continue;
        // Last by position in the list, not the last folder that has the file. If an earlier
        // folder fails and the final one has no file, the function returns normally with module
        // empty.
        const bool last = i + 1 == folders.size();
        try {
            loadCheckedLibrary(binding, path);
            return;  // also when it carried no version and bound nothing
        } catch (...) {
            binding.module.reset();
            if (last) throw;
        }
    }
}

// An exception from any lookup rejects the whole library, even for an entry point that load does
// not use.
void RexHandler::Impl::resolveEntryPoints(const MvLib::Library& lib) {
    bind(deleteHandle, lib, "REXDelete");
    bind(create, lib, "REXCreate");
    bind(getInfo, lib, "REXGetInfo");
    bind(getInfoFromBuffer, lib, "REXGetInfoFromBuffer");
    bind(getCreatorInfo, lib, "REXGetCreatorInfo");
    bind(getSliceInfo, lib, "REXGetSliceInfo");
    bind(setOutputSampleRate, lib, "REXSetOutputSampleRate");
    bind(renderSlice, lib, "REXRenderSlice");
    bind(startPreview, lib, "REXStartPreview");
    bind(startPreview2, lib, "REXStartPreview");
    bind(renderPreviewBatch, lib, "REXRenderPreviewBatch");
    bind(setPreviewTempo, lib, "REXSetPreviewTempo");
    bindEither(initialise, lib, "Open", "REXInitializeDLL");
    bindEither(uninitialise, lib, "Close", "REXUninitializeDLL");
}

RexHandler::Impl::Impl() : Impl(defaultFolders()) {}

RexHandler::Impl::Impl(const std::vector<std::u16string>& folders) {
    locateLibrary(*this, folders);
    // locateLibrary can return without a module, and the function pointers may then be null or
    // stale, so this test must precede the first call through them.
    if (!module) throw std::runtime_error("Could not load REX library");
    // Only the low byte of the result counts: 1 is success, while 0x100 is a failure.
    if ((initialise() & 0xff) == 0) {
        uninitialise = nullptr;  // nothing to undo
        throw std::runtime_error("REX init error");
    }
}

RexHandler::Impl::~Impl() {
    // The destructor body runs before the members are destroyed, so module is still held during
    // this call.
    if (uninitialise) uninitialise();
}

// The weak pointer does not keep the library in use: once the last handler goes, the binding is
// closed and the next call builds another. It is assigned after construction succeeds, so a failed
// attempt is simply tried again next time.
std::shared_ptr<RexHandler::Impl> RexLibrary::instance() {
    static std::weak_ptr<RexHandler::Impl> current;
    if (auto live = current.lock()) return live;
    auto made = std::make_shared<RexHandler::Impl>();
    current = made;
    return made;
}

RexHandler::RexHandler() : impl(RexLibrary::instance()) {}
RexHandler::RexHandler(std::shared_ptr<Impl> i) : impl(std::move(i)) {}
RexHandler::~RexHandler() = default;

bool RexHandler::canLoad(MvLib::IO::ByteReader& bytes) {
    const std::uint8_t* p = bytes.position();
    // The length test comes first and keeps memcmp from reading past a short input. Bytes 4 to 7
    // are not examined.
    return bytes.remaining() >= 12 && std::memcmp(p, "CAT ", 4) == 0 && std::memcmp(p + 8, "REX2", 4) == 0;
}

// Works in two passes over the slices, since the buffer's size is known only when every slice's
// end has been seen.
Wave RexHandler::load(MvLib::IO::ByteReader& bytes) {
    bytes.require(1);
    // The library takes the length as a signed 32-bit number.
    if (bytes.remaining() > std::numeric_limits<std::int32_t>::max()) MvLib::IO::throwOutOfBounds();
    Handle raw = nullptr;
    check(impl->create(&raw, reinterpret_cast<const char*>(bytes.position()), std::int32_t(bytes.remaining()),
                       nullptr, nullptr));
    // The handle is deleted when reading ends, whichever way it ends.
    auto del = impl->deleteHandle;
    // The delete function wants the address of a handle, so the handle lives in its own heap cell,
    // freed after that call.
    std::shared_ptr<Handle> handle(new Handle(raw), [del](Handle* h) {
        del(h);
        delete h;
    });

    Info info{};
    check(impl->getInfo(*handle, sizeof info, &info));
    // Two channels is the limit of the outputs array used for rendering below.
    if (info.channels != 1 && info.channels != 2) throw std::runtime_error("Unsupported channel count");
    if (info.sampleRate <= 0) throw std::invalid_argument("Invalid samplerate");
    // originalTempo is a divisor in ppqToFrames, so zero must be refused before the first
    // conversion.
    if (info.originalTempo <= 0 || info.tempo <= 0) throw std::invalid_argument("Invalid tempo");
    // Rendering at the file's own rate keeps the audio in step with ppqToFrames, which computes
    // positions from info.sampleRate.
    check(impl->setOutputSampleRate(*handle, info.sampleRate));

    std::uint64_t total = ppqToFrames(info, info.ppqLength);
    LoopList slices;
    for (std::int32_t i = 0; i < info.sliceCount; ++i) {
        SliceInfo s{};
        check(impl->getSliceInfo(*handle, i, sizeof s, &s));
        std::uint64_t start = ppqToFrames(info, s.ppqPos);
        // A negative length is taken as an empty slice.
        std::uint64_t end = start + std::uint64_t(std::max(s.sampleLength, 0));
        Wave::checkSize(end);
        Loop l(std::uint32_t(start), std::uint32_t(end), Loop::Slice);
        formatLoopName(l.name, "%d", int(i));
        slices.push_back(l);
        // A slice may ring past the nominal end: with a total of 22050, a slice at 20000 of 4000
        // frames extends it to 24000.
        total = std::max(total, end);
    }
    Wave::checkSize(total);

    SampleBuffer buffer(std::uint32_t(total), std::uint8_t(info.channels));
    // The constructor leaves samples uninitialised, so without this the gaps between slices would
    // hold garbage.
    buffer.clearSamples();
    for (std::int32_t i = 0; i < info.sliceCount; ++i) {
        const Loop& l = slices[std::size_t(i)];
        // For mono both pointers name channel 0, so the second is valid too. The buffer reaches at
        // least to each slice's end, so l.end - l.start frames fit.
        float* outputs[2] = {buffer.sampleAt(0, l.start),
                             buffer.sampleAt(info.channels == 2 ? 1 : 0, l.start)};
        check(impl->renderSlice(*handle, i, std::int32_t(l.end - l.start), outputs));
    }

    // The buffer holds floats whatever the file's depth; these values just describe the source.
    // Depths other than 8, 16 and 24 are given as 32-bit float.
    std::uint8_t depth = 32, kind = Wave::Float;
    if (info.bitDepth == 8)
        depth = 8, kind = Wave::UnsignedInt;
    else if (info.bitDepth == 16)
        depth = 16, kind = Wave::SignedInt;
    else if (info.bitDepth == 24)
        depth = 24, kind = Wave::SignedInt;
    // The tempo is scaled down by a thousand: 120000 becomes 120.
    Wave w(std::move(buffer), std::uint32_t(info.sampleRate), depth, kind, Wave::TagRex, 255, 0,
           float(info.tempo) * 0.001f, nullptr, -1);
    w.loops = std::move(slices);
    return w;
}

}  // namespace MvPlug::Rex2
