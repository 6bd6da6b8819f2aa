/*
 * Runs the REX loader against fake shared libraries copied into temporary folders, checking how a
 * library is found and accepted, how its error codes become exceptions, and where slices land in
 * the wave. RexHandler::Impl searches and binds in its constructor; RexHandler shares it to claim
 * and load the byte images that RexFile makes. The fakes keep counters, and comparing them shows
 * whether everything opened was closed again. The registry of handlers is tested too: it finds a
 * handler only while someone else keeps it alive.
 */
#include "WaveFixtures.h"
#include "mvlib/ByteReader.h"
#include "mvlib/Text.h"
#include "mvplug/wave/Rex2.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace WaveTest;
using MvPlug::Loop;
using MvPlug::Wave;
using MvPlug::Rex2::RexHandler;

namespace {

std::u16string u16(const std::filesystem::path& p) {
    return MvLib::fromUtf8(p.string());
}

// Puts a fake library into folder as the library's name; with a version, as a
// link to "name.so.<version>".
std::filesystem::path install(const std::filesystem::path& folder, const char* library,
                              const std::string& version) {
    std::filesystem::create_directories(folder);
    auto name = folder / "REX Shared Library.so";
    if (version.empty()) {
        std::filesystem::copy_file(library, name);
    } else {
        // The version is carried by the file name alone, so one fake library can pose as any
        // version.
        auto real = folder / ("REX Shared Library.so." + version);
        std::filesystem::copy_file(library, real);
        // The link target is a bare file name, which is resolved against the folder holding the
        // link.
        std::filesystem::create_symlink(real.filename(), name);
    }
    return name;
}

// Turns the outcome of a binding into one string, so tables can list success and error texts
// alike. The Impl is destroyed on return, which ends its use of the library before the next case.
std::string bindError(const std::vector<std::u16string>& folders) {
    try {
        RexHandler::Impl impl(folders);
        return "bound";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Finds the counters of a library that is already loaded. RTLD_NOLOAD never loads it, so null can
// mean that it has been freed. The dlclose gives back only the reference taken here; an Impl must
// be alive for the call after it and for as long as the result is read.
const std::int32_t* counters(const std::filesystem::path& lib) {
    void* h = dlopen(lib.string().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return nullptr;
    auto f = reinterpret_cast<const std::int32_t* (*)()>(dlsym(h, "FakeRexCounters"));
    dlclose(h);
    return f ? f() : nullptr;
}

// Describes a file for the fake library, valid and stereo unless changed. failAt names the stage
// that is to fail and code the error it returns; 0 asks for no failure. Tempos are in thousandths,
// and each slice is a position in pulses with a length in frames.
struct RexFile {
    std::int32_t failAt = 0, code = 1;
    std::int32_t channels = 2, rate = 44100, tempo = 120000, originalTempo = 120000, ppqLength = 61440,
                 bitDepth = 16;
    std::vector<std::pair<std::int32_t, std::int32_t>> slices;
    Bytes bytes() const {
        Image i;
        i.raw("CAT ").u32(0).raw("REX2").u32(std::uint32_t(failAt)).u32(std::uint32_t(code));
        for (std::int32_t v :
             {channels, rate, std::int32_t(slices.size()), tempo, originalTempo, ppqLength, 4, 4, bitDepth})
            i.u32(std::uint32_t(v));
        for (auto& s : slices) i.u32(std::uint32_t(s.first)).u32(std::uint32_t(s.second));
        return i.b;
    }
};

}  // namespace

TEST(RexBinding, VersionRule) {
    // A major number of 0 gives the DLL message. Above that the minor and revision decide: 2.0 is
    // refused just like 1.1.0, while 1.5.0 passes because its minor number is already high enough.
    struct Case {
        std::string version, result;
    } cases[] = {{"1.1.0", "Too old REX API"},
                 {"0.9", "Too old REX DLL"},
                 {"2.0", "Too old REX API"},
                 {"1.1.1", "bound"},
                 {"1.5.0", "bound"},
                 {"1.1.1.7", "bound"},
                 {"1.x", "Could not query REX version info"}};
    for (auto& c : cases) {
        // Each case needs an empty folder, since copy_file and create_symlink fail when the name
        // is already there.
        MvTest::TempDir dir;
        install(dir / "lib", FAKE_REX, c.version);
        EXPECT_EQ(bindError({u16(dir / "lib")}), c.result) << c.version;
    }
    MvTest::TempDir dir;
    install(dir / "plain", FAKE_REX, "");
    EXPECT_EQ(bindError({u16(dir / "plain")}), "Could not load REX library");  // no version: nothing bound
    EXPECT_EQ(bindError({u16(dir / "empty")}), "Could not load REX library");
}

TEST(RexBinding, EntryPointsAndSearchOrder) {
    MvTest::TempDir dir;
    install(dir / "old", FAKE_REX_OLD, "1.2.0");
    install(dir / "nopreview", FAKE_REX_NOPREVIEW, "1.2.0");
    install(dir / "noinit", FAKE_REX_NOINIT, "1.2.0");
    install(dir / "tooold", FAKE_REX, "1.0.0");
    install(dir / "plain", FAKE_REX, "");
    auto good = install(dir / "good", FAKE_REX, "1.6.3");
    EXPECT_EQ(bindError({u16(dir / "old")}), "bound");
    EXPECT_EQ(bindError({u16(dir / "nopreview")}), "Could not find procedure : REXStartPreview");
    EXPECT_EQ(bindError({u16(dir / "noinit")}), "REX init error");
    // A failure in the plug-in's folder passes on to the shared folder...
    EXPECT_EQ(bindError({u16(dir / "tooold"), u16(dir / "good")}), "bound");
    EXPECT_EQ(bindError({u16(dir / "nopreview"), u16(dir / "good")}), "bound");
    // ...but a library there without version information ends the search.
    EXPECT_EQ(bindError({u16(dir / "plain"), u16(dir / "good")}), "Could not load REX library");

    {
        RexHandler::Impl impl({u16(dir / "good")});
        const std::int32_t* c = counters(good);
        ASSERT_NE(c, nullptr);
        // The difference is compared, not the counts themselves, so it holds even if the earlier
        // bindings of this library are still counted.
        EXPECT_EQ(c[0] - c[1], 1);  // initialised once, not yet closed
    }
}

TEST(RexBinding, LoadsSlicesThroughTheLibrary) {
    MvTest::TempDir dir;
    auto lib = install(dir / "lib", FAKE_REX, "1.5.0");
    auto handler =
        std::make_shared<RexHandler>(std::make_shared<RexHandler::Impl>(std::vector{u16(dir / "lib")}));

    // A claim needs "CAT " at byte 0 and the full "REX2" at byte 8. The third row is one byte
    // short, and the fourth has the mark at byte 4.
    struct Claim {
        Bytes bytes;
        bool claimed;
    } claims[] = {{RexFile().bytes(), true},
                  {Image().raw("CAT ").u32(0).raw("REX2").b, true},
                  {Image().raw("CAT ").u32(0).raw("REX").b, false},
                  {Image().raw("CAT ").raw("REX2").u32(0).b, false},
                  {Image().raw("RIFF").u32(0).raw("REX2").b, false}};
    for (auto& c : claims) {
        MvLib::IO::ByteReader r(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(handler->canLoad(r), c.claimed);
    }

    RexFile f;
    // Positions become frames by tempo and rate: 61000 / 15360 * 22050 is 87568. The last slice
    // ends at 89568, past the loop's own 61440 pulses (88200 frames), so the buffer has to reach
    // further than the loop.
    f.slices = {{0, 100}, {15360, 50}, {30720, 300}, {61000, 2000}};
    Bytes b = f.bytes();
    MvLib::IO::ByteReader r(b.data(), b.size());
    Wave w = handler->load(r);
    EXPECT_EQ(w.formatTag, Wave::TagRex);
    EXPECT_EQ(w.rootKey, 255);
    EXPECT_FLOAT_EQ(w.tempo, 120.0f);
    EXPECT_EQ(w.sampleRate, 44100u);
    EXPECT_EQ(w.bitDepth, 16);
    EXPECT_EQ(w.sampleKind, 2);
    // 15360 pulses at 44100 Hz and 120000 are frame 22050.
    const Loop expected[] = {Loop("0", 0, 100, Loop::Slice), Loop("1", 22050, 22100, Loop::Slice),
                             Loop("2", 44100, 44400, Loop::Slice), Loop("3", 87568, 89568, Loop::Slice)};
    ASSERT_EQ(w.loops.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w.loops[i], expected[i]) << i;
    EXPECT_EQ(w.frames(), 89568u);
    EXPECT_EQ(w.channels(), 2);
    // The fake library gives slice k the constant value (k + 1) / 8, negated in the second
    // channel, so a sample tells which slice and channel it came from.
    EXPECT_EQ(*w.samples.sampleAt(0, 50), 1.0f / 8);
    EXPECT_EQ(*w.samples.sampleAt(1, 22099), -2.0f / 8);
    EXPECT_EQ(*w.samples.sampleAt(0, 200), 0.0f);  // between slices: silence
    EXPECT_EQ(*w.samples.sampleAt(1, 89567), -4.0f / 8);
    const std::int32_t* c = counters(lib);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[2], c[3]);  // every handle deleted

    // Loading by path goes through the registry.
    auto p = writeBytes(dir / "loop.rx2", b);
    auto kept = MvPlug::WaveFormatHandler::registerHandler(handler);
    Wave byPath = loadPath(p);
    EXPECT_EQ(byPath.name, u"loop");
    EXPECT_EQ(byPath.loops.size(), 4u);
    EXPECT_FALSE(byPath.isModified());
    // Both owners must go before the format becomes unknown, because the registry keeps no handler
    // alive by itself.
    kept.reset();
    handler.reset();
    EXPECT_EQ(loadError(p), "Could not load " + p.string() + " / Unsupported format");
    // The waves loaded above are still in scope, so this also shows that they do not hold on to
    // the library.
    EXPECT_EQ(counters(lib), nullptr);  // the last handler gone, the library was freed
}

TEST(RexBinding, ErrorsAndRefusals) {
    MvTest::TempDir dir;
    auto lib = install(dir / "lib", FAKE_REX, "1.5.0");
    RexHandler handler(std::make_shared<RexHandler::Impl>(std::vector{u16(dir / "lib")}));
    // Reports the exception's class along with its text, since callers can tell bad arguments from
    // run-time failures only by type. Other exception types pass through and fail the test.
    auto attempt = [&](const RexFile& f) -> std::string {
        Bytes b = f.bytes();
        MvLib::IO::ByteReader r(b.data(), b.size());
        try {
            handler.load(r);
            return "loaded";
        } catch (const std::invalid_argument& e) {
            return std::string("invalid_argument: ") + e.what();
        } catch (const std::runtime_error& e) {
            return std::string("runtime_error: ") + e.what();
        }
    };
    struct Code {
        int code;
        const char* text;
    } codes[] = {{2, "runtime_error: Operator aborted by user"},
                 {3, "runtime_error: No creator available"},
                 {105, "runtime_error: Out of memory"},
                 {106, "runtime_error: File corrupt"},
                 {107, "runtime_error: Unsupported REX version"},
                 {108, "runtime_error: Zero loop length"},
                 {202, "invalid_argument: Invalid handle"},
                 {203, "invalid_argument: Invalid size"},
                 {204, "invalid_argument: Invalid argument"},
                 {205, "invalid_argument: Invalid slice"},
                 {206, "invalid_argument: Invalid samplerate"},
                 {207, "invalid_argument: Buffer too small"},
                 {210, "invalid_argument: Invalid tempo"},
                 {999, "runtime_error: REX error"},
                 {0, "runtime_error: REX error"}};
    // Each code must give the same exception at whichever stage it occurs. Unlisted codes, and a 0
    // that arrives as a failure, end in the general "REX error".
    for (int stage = 1; stage <= 5; ++stage) {
        for (auto& c : codes) {
            RexFile f;
            f.slices = {{0, 10}};
            f.failAt = stage;
            f.code = c.code;
            EXPECT_EQ(attempt(f), c.text) << stage << " " << c.code;
        }
    }
    const std::int32_t* n = counters(lib);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n[2], n[3]);  // handles deleted on every failure

    RexFile three, noTempo, noRate, mono;
    // No failure is asked of the library here; the header values alone cause the refusals.
    three.channels = 3;
    noTempo.originalTempo = 0;
    noRate.rate = 0;
    mono.channels = 1;
    mono.slices = {{0, 10}};
    EXPECT_EQ(attempt(three), "runtime_error: Unsupported channel count");
    EXPECT_EQ(attempt(noTempo), "invalid_argument: Invalid tempo");
    EXPECT_EQ(attempt(noRate), "invalid_argument: Invalid samplerate");
    EXPECT_EQ(attempt(mono), "loaded");
    Bytes empty;
    MvLib::IO::ByteReader r(empty.data(), std::size_t(0));
    // An empty input fails with out_of_range, which attempt does not catch, so the handler is
    // called directly.
    EXPECT_THROW(handler.load(r), std::out_of_range);
}

namespace {

// Claims input by its length alone, so a test picks a match or a miss with a buffer of three or
// four bytes.
struct NullHandler final : MvPlug::WaveFormatHandler {
    bool canLoad(MvLib::IO::ByteReader& b) override { return b.remaining() == 3; }
    Wave load(MvLib::IO::ByteReader&) override { return Wave(); }
};

}  // namespace

TEST(WaveFormatHandler, RegistryKeepsOneLiveHandlerPerClass) {
    Bytes three(3), four(4);
    MvLib::IO::ByteReader r3(three.data(), 3), r4(four.data(), 4);
    EXPECT_EQ(MvPlug::WaveFormatHandler::findHandler(r3), nullptr);
    auto first = std::make_shared<NullHandler>();
    auto second = std::make_shared<NullHandler>();
    EXPECT_EQ(MvPlug::WaveFormatHandler::registerHandler(first), first);
    // A second handler of the same class is not taken while the first lives; the caller gets the
    // first one back.
    EXPECT_EQ(MvPlug::WaveFormatHandler::registerHandler(second), first);
    EXPECT_EQ(MvPlug::WaveFormatHandler::findHandler(r3), first);
    EXPECT_EQ(MvPlug::WaveFormatHandler::findHandler(r4), nullptr);
    first.reset();
    // Dropping the last owner empties the place without any call to unregister, and the next
    // registration then succeeds.
    EXPECT_EQ(MvPlug::WaveFormatHandler::findHandler(r3), nullptr);
    EXPECT_EQ(MvPlug::WaveFormatHandler::registerHandler(second), second);
    EXPECT_EQ(MvPlug::WaveFormatHandler::findHandler(r3), second);
}
