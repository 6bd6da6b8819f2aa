// An imported instrument becomes the plug-in's state; the built zelvic.so,
// driven by the host tool, restores it and plays a note at its pitch.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"

namespace {

// run takes the program as the first element; args comes by value, so it can be put in front here.
MvTest::RunResult tool(const std::string& exe, std::vector<std::string> args) {
    args.insert(args.begin(), exe);
    return MvTest::run(args);
}

// A4 for half a second at 120 bpm.
void writeA4(const std::filesystem::path& mid) {
    auto r = MvTest::python(
        "import struct,sys\n"
        "t=b'\\x00\\x90\\x45\\x64\\x83\\x60\\x80\\x45\\x00\\x00\\xff\\x2f\\x00'\n"
        "open(sys.argv[1],'wb').write(b'MThd'+struct.pack('>IHHH',6,0,1,480)+b'MTrk'+struct.pack('>I',len(t))+t)\n",
        {mid.string()});
    // A fatal failure in a helper returns from the helper only; the test itself goes on, marked as
    // failed.
    ASSERT_EQ(r.status, 0) << r.err;
}

TEST(ZvToolChunk, TheBuiltPluginRestoresTheStateAndPlaysAtPitch) {
    MvTest::TempDir d;
    MvTest::sox({"-r", "44100", "-n", "-c", "1", "-b", "16", (d / "pluck.wav").string(), "synth", "1.5", "pluck",
                 "C4", "fade", "0", "1.5", "1.2"});
    // The sample is named without a folder, as it lies beside the SFZ. Key 60 is the C4 it was
    // made at, so a note at A4 must be transposed.
    MvTest::writeFile(d / "inst.sfz", std::string("<region> sample=pluck.wav pitch_keycenter=60\n"));
    writeA4(d / "a4.mid");
    const auto bin = MvTest::binaryDir();
    auto r = tool(ZVTOOL_EXE, {"chunk", "--import", (d / "inst.sfz").string(), "-o", (d / "state.bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The host is another program and gets no instrument file, only the state. state.bin ends in
    // neither .fxb nor .fxp, so it holds the state alone.
    r = tool((bin / "tools/vsthost/vsthost").string(),
             {"render", (bin / "zelvic/zelvic.so").string(), "--chunk", (d / "state.bin").string(), "--midi",
              (d / "a4.mid").string(), "-o", (d / "out.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // C4 sample played at A4: the spectrum peaks at 440 Hz on the first output.
    auto py = MvTest::python(
        "import numpy as np,scipy.io.wavfile as w,sys,warnings\nwarnings.simplefilter('ignore')\n"
        "r,d=w.read(sys.argv[1]);x=d[:,0].astype(float)\n"
        "assert np.abs(x).max()>0.05, np.abs(x).max()\n"
        "s=x[2000:2000+16384];m=np.abs(np.fft.rfft(s*np.hanning(len(s))));k=int(np.argmax(m[1:-1]))+1\n"
        "a,b,c=np.log(m[k-1:k+2]+1e-30);print((k+0.5*(a-c)/(a-2*b+c))*r/len(s))\n",
        {(d / "out.wav").string()});
    // The script also fails if the output is nearly silent, so a state without its sample is
    // caught here.
    ASSERT_EQ(py.status, 0) << py.err;
    // Bins of 16384 frames at 44100 Hz are about 2.7 Hz apart, and a parabola through the peak
    // refines that. The margin of 4.4 Hz is well under a semitone, about 26 Hz here, and an
    // untransposed C4 near 262 Hz fails.
    EXPECT_NEAR(std::stod(py.out), 440.0, 440.0 * 0.01);
}

TEST(ZvToolChunk, FailuresAreReportedNotWritten) {
    MvTest::TempDir d;
    auto r = tool(ZVTOOL_EXE, {"chunk", "--import", (d / "absent.sfz").string(), "-o", (d / "s.bin").string()});
    EXPECT_EQ(r.status, 1);
    // rfind from position 0 tests that the message starts with the tool's name.
    EXPECT_EQ(r.err.rfind("zvtool: ", 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(d / "s.bin"));
    MvTest::sox({"-r", "44100", "-n", "-c", "1", (d / "s.wav").string(), "synth", "0.1", "sine", "440"});
    MvTest::writeFile(d / "one.sfz", std::string("<region> sample=s.wav\n"));
    // The sample and the SFZ are good this time, so the failure comes from the choice: one region
    // gives no program at position 3.
    r = tool(ZVTOOL_EXE, {"chunk", "--import", (d / "one.sfz").string(), "--program", "3", "-o",
                          (d / "s.bin").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(d / "s.bin"));
    // A missing --import is a usage error, told apart by status 2 from the failures above.
    EXPECT_EQ(tool(ZVTOOL_EXE, {"chunk", "-o", (d / "s.bin").string()}).status, 2);
}

}  // namespace
