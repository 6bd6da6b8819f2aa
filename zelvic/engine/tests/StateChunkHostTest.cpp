// The state chunk through the built plug-in and the host tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mvlib/FileWriter.h"
#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"
#include "zelvic/engine/tests/EngineTestSupport.h"

namespace {

namespace fs = std::filesystem;

// One note: key 60 at velocity 100 from 0 s to 0.5 s (120 bpm, 480 ticks).
const char* const kWriteMidi = R"(
import sys, struct
track = bytes([0x00, 0x90, 60, 100]) + bytes([0x83, 0x60, 0x80, 60, 0]) + bytes([0x00, 0xFF, 0x2F, 0x00])
data = b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' + struct.pack('>I', len(track)) + track
open(sys.argv[1], 'wb').write(data)
)";

// scipy returns the samples unscaled, so the peak is in the units of the WAV's own sample type.
const char* const kPeak = R"(
import sys, numpy, scipy.io.wavfile
rate, d = scipy.io.wavfile.read(sys.argv[1])
print('%.3f' % float(numpy.abs(d).max()))
)";

// Saves a chunk from an instance in this process, then starts the host tool three times on the
// built plug-in: to load the chunk and save it again, to render a note with it, and to try a bad
// one.
TEST(ZelvicHostChunk, HostToolRoundTripsAChunkToTheSameBytesAndPlaysIt) {
    MvTest::TempDir dir;
    const fs::path chunk = dir / "state.chunk";
    {
        // The instance and the writer both end with this block, before the host tool opens the
        // file.
        EngineTest::Plugin z;
        auto wave = EngineTest::sineWave(440, 22050);
        wave->name = u"Sine";
        EngineTest::install(*z, *wave);
        MvLib::IO::FileWriter w(MvLib::FS::FileInfo(MvLib::fromUtf8(chunk.string()), 0, 0));
        ASSERT_TRUE(z->saveChunk(w, u"", false));
    }
    const auto host = (MvTest::binaryDir() / "tools/vsthost/vsthost").string();
    const auto plugin = (MvTest::binaryDir() / "zelvic/zelvic.so").string();
    // Run through env, the host and the plug-in get data and config folders inside the temporary
    // one, so the user's own settings neither affect the result nor change.
    const std::vector<std::string> env{"env", "XDG_DATA_HOME=" + (dir / "data").string(),
                                       "XDG_CONFIG_HOME=" + (dir / "config").string()};
    auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = env;
        argv.push_back(host);
        argv.insert(argv.end(), args.begin(), args.end());
        return MvTest::run(argv);
    };

    const fs::path back = dir / "back.chunk";
    auto r = run({"chunk", plugin, "--chunk", chunk.string(), "-o", back.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(MvTest::readFile(back), MvTest::readFile(chunk));

    const fs::path midi = dir / "note.mid";
    ASSERT_EQ(MvTest::python(kWriteMidi, {midi.string()}).status, 0);
    const fs::path out = dir / "out.wav";
    r = run({"render", plugin, "--chunk", chunk.string(), "--midi", midi.string(), "--seconds", "0.5", "-o",
             out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto peak = MvTest::python(kPeak, {out.string()});
    ASSERT_EQ(peak.status, 0) << peak.err;
    EXPECT_GT(std::stod(peak.out), 0.05) << peak.out;

    // A chunk the plug-in refuses is an error for the host, not a crash.
    MvTest::writeFile(dir / "bad.chunk", std::string("vers\x10\0\0\0", 8));
    // The record announces 16 bytes but the file ends after its 8-byte header.
    r = run({"chunk", plugin, "--chunk", (dir / "bad.chunk").string(), "-o", (dir / "x").string()});
    EXPECT_NE(r.status, 0);
    // A crash would give a nonzero status as well; the message shows that the host saw the refusal
    // and reported it.
    EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
}

}  // namespace
