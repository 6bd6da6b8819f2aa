#pragma once
// REX2 loop files through the REX library of another vendor, loaded at run
// time by absolute path when it is installed.
#include "mvplug/wave/WaveFormatHandler.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace MvLib {
class Library;
}

namespace MvPlug::Rex2 {

// File name of the library, looked for in the plug-in's folder, then in the shared folder.
extern const char16_t* const LibraryName;

// Raises the exception of a REX error code; 1 is success.
void check(int code);

using Handle = void*;

struct Info {  // 36 bytes, filled by REXGetInfo
    std::int32_t channels, sampleRate, sliceCount, tempo, originalTempo, ppqLength, timeSignNom,
        timeSignDenom, bitDepth;
};
static_assert(sizeof(Info) == 36);

struct SliceInfo {  // 8 bytes, filled by REXGetSliceInfo
    std::int32_t ppqPos, sampleLength;
};
static_assert(sizeof(SliceInfo) == 8);

class RexHandler final : public WaveFormatHandler {
  public:
    struct Impl;

    // Binds the process's library; "Could not load REX library" when there is none.
    RexHandler();
    explicit RexHandler(std::shared_ptr<Impl> impl);
    ~RexHandler();

    bool canLoad(MvLib::IO::ByteReader& bytes) override;
    Wave load(MvLib::IO::ByteReader& bytes) override;

    std::shared_ptr<Impl> impl;
};

struct RexHandler::Impl {
    using InitProc = int (*)();
    using CloseProc = void (*)();
    using DeleteProc = void (*)(Handle*);
    using CreateProc = int (*)(Handle*, const char*, std::int32_t, void*, void*);
    using GetInfoProc = int (*)(Handle, std::int32_t, Info*);
    using GetInfoFromBufferProc = int (*)(std::int32_t, const char*, std::int32_t, Info*);
    using GetCreatorInfoProc = int (*)(Handle, std::int32_t, void*);
    using GetSliceInfoProc = int (*)(Handle, std::int32_t, std::int32_t, SliceInfo*);
    using SetOutputSampleRateProc = int (*)(Handle, std::int32_t);
    using RenderSliceProc = int (*)(Handle, std::int32_t, std::int32_t, float* [2]);
    using PreviewProc = int (*)(Handle);
    using RenderPreviewBatchProc = int (*)(Handle, std::int32_t, float* [2]);
    using SetPreviewTempoProc = int (*)(Handle, std::int32_t);

    // Looks in the plug-in's folder, then in the shared folder.
    Impl();
    // Looks in the given folders in order (the defaults above, or a test's).
    explicit Impl(const std::vector<std::u16string>& folders);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    InitProc initialise = nullptr;
    CloseProc uninitialise = nullptr;
    DeleteProc deleteHandle = nullptr;
    CreateProc create = nullptr;
    GetInfoProc getInfo = nullptr;
    GetInfoFromBufferProc getInfoFromBuffer = nullptr;
    GetCreatorInfoProc getCreatorInfo = nullptr;
    GetSliceInfoProc getSliceInfo = nullptr;
    SetOutputSampleRateProc setOutputSampleRate = nullptr;
    RenderSliceProc renderSlice = nullptr;
    PreviewProc startPreview = nullptr;
    PreviewProc startPreview2 = nullptr;
    RenderPreviewBatchProc renderPreviewBatch = nullptr;
    SetPreviewTempoProc setPreviewTempo = nullptr;
    std::shared_ptr<MvLib::Library> module;

    void resolveEntryPoints(const MvLib::Library& lib);
};

struct RexLibrary {
    // The binding that still exists, else a new one.
    static std::shared_ptr<RexHandler::Impl> instance();
};

// Searches the folders for the library; the binding gets the module when one
// passes the version check. Errors in all but the last folder are passed over.
void locateLibrary(RexHandler::Impl& binding, const std::vector<std::u16string>& folders);
// Loads the library at path after its version check; leaves the binding
// without a module when the file carries no version.
void loadCheckedLibrary(RexHandler::Impl& binding, const std::u16string& path);

// A library file's version a.b.c.d from the name its path finally resolves to
// (the convention of versioned shared objects: "name.so.1.5.0"); false when it has none.
bool fileVersion(const std::u16string& path, int (&version)[4]);

}  // namespace MvPlug::Rex2
