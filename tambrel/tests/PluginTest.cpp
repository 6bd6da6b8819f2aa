// tambrel.so as hosts see it: its exports, the host tool's reports and
// renders (measured by numpy), and a real host's scanner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"
#include "tools/vsthost/Host.h"

namespace fs = std::filesystem;

namespace {

// Runs the host tool with the plug-in's user folder in dir.
MvTest::RunResult host(const MvTest::TempDir& dir, std::vector<std::string> args) {
    // The data folder goes through env, so it reaches the child alone and the test process keeps
    // its own environment. The caller's arguments follow the tool's path in the order given.
    std::vector<std::string> cmd = {"env", "XDG_DATA_HOME=" + (dir / "data").string(), VSTHOST_EXE};
    cmd.insert(cmd.end(), args.begin(), args.end());
    return MvTest::run(cmd);
}

// Reads in binary, so two files can be compared byte for byte. A file that cannot be opened gives
// an empty string instead of an error.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TambrelPlugin, ExportsExactlyItsThreeEntryNames) {
    const auto r = MvTest::run({"nm", "-D", "--defined-only", TAMBREL_SO});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    std::istringstream in(r.out);
    // The name is what follows the last space of an nm line: "0000000000001234 T main" gives
    // "main". Empty lines are passed over.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.insert(line.substr(line.find_last_of(' ') + 1));
    // Comparing whole sets catches both a missing entry name and an extra symbol that leaks out of
    // the library; the order nm prints them in does not matter.
    EXPECT_EQ(names, (std::set<std::string>{"MAIN", "VSTPluginMain", "main"}));
}

TEST(TambrelPlugin, InfoAndADefaultStartWithoutErrors) {
    MvTest::TempDir dir;
    const auto r = host(dir, {"info", TAMBREL_SO});
    ASSERT_EQ(r.status, 0) << r.err;
    // Python parses the tool's JSON and prints the chosen fields in a fixed order, so the order of
    // keys in the report has no effect on the comparison.
    const auto p =
        MvTest::run({"/usr/bin/python3", "-c",
                     "import json,sys; d=json.loads(sys.stdin.read()); "
                     "print(d['name'], d['vendor'], d['uniqueID'], d['numInputs'], d['numOutputs'], "
                     "d['numParams'], d['numPrograms'], d['category'], hex(d['flags']), d['version'], "
                     "d['vendorVersion']); "
                     "print('|'.join(p['name'] for p in d['params'][:17]), d['params'][30]['name'])"},
                    r.out);
    ASSERT_EQ(p.status, 0) << p.err << r.out;
    // The parameter names show the index layout the other tests count on: 0 to 2 switch the slots,
    // 3 to 5 hold their types, 6 to 14 are three knobs for each slot, 15 is the tempo and 16 the
    // wet switch. The name after the last space belongs to parameter 30, which has no use of its
    // own and reads "<unknown>".
    EXPECT_EQ(p.out,
              "Tambrel Quorvin QVF1 2 2 31 128 1 0x39 10400 10400\n"
              "[1] off On/off|[2] off On/off|[3] off On/off|[1] type|[2] type|[3] type|"
              "[1] off 1:|[1] off 2:|[1] off 3:|[2] off 1:|[2] off 2:|[2] off 3:|"
              "[3] off 1:|[3] off 2:|[3] off 3:|Override Tempo|Wet Sound Only <unknown>\n");
    // The default bank beside the plug-in was read: nothing was reported.
    const std::string log = readText(dir / "data" / "Quorvin" / "Tambrel" / "Tambrel.log");
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

// A host's scan (load, open, names of the plug-in and of every parameter,
// close) maps the C++ runtime and nothing more: the HTTP client with libcurl
// and its thirty-odd libraries waits for a report to be sent.
TEST(TambrelPlugin, AScanMapsNoHttpClient) {
#ifdef TAMBREL_SANITIZED
    GTEST_SKIP() << "a sanitized plug-in loads only into a sanitized program";
#endif
    MvTest::TempDir dir;
    const auto r = MvTest::run({"env", "XDG_DATA_HOME=" + (dir / "data").string(),
                                "XDG_CONFIG_HOME=" + (dir / "config").string(), "/usr/bin/python3",
                                MV_SOURCE_DIR "/tests/support/python/vstscan.py", TAMBREL_SO});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole line is compared, so one more library name in the list fails the test.
    EXPECT_EQ(r.out, "libgcc_s libstdc++ tambrel\n");
}

// tambrel.so copied alone: the missing bank is told once, with the place
// looked in, however many instances a scan makes.
TEST(TambrelPlugin, CopiedAloneItSaysOnceWhereItLookedForItsBank) {
#ifdef TAMBREL_SANITIZED
    GTEST_SKIP() << "a sanitized plug-in loads only into a sanitized program";
#endif
    MvTest::TempDir dir;
    fs::create_directories(dir / "alone");
    // Only the library is copied, into a new folder, so no Tambrel.fxb lies beside it and the
    // start has to report the bank as missing.
    fs::copy_file(TAMBREL_SO, dir / "alone" / "tambrel.so");
    const auto r = MvTest::run({"env", "XDG_DATA_HOME=" + (dir / "data").string(),
                                "XDG_CONFIG_HOME=" + (dir / "config").string(), "/usr/bin/python3",
                                MV_SOURCE_DIR "/tests/support/python/vstscan.py",
                                (dir / "alone" / "tambrel.so").string(), "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = readText(dir / "data" / "Quorvin" / "Tambrel" / "Tambrel.log");
    const std::string told = (dir / "alone" / "Tambrel.fxb").string() + " - file can't be accessed.";
    // The second search starts one character after the first hit, so a repeated message fails. If
    // the first search found nothing, at + 1 wraps to 0 and the whole log is searched again; then
    // the first check alone fails.
    const auto at = log.find(told);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(told, at + 1), std::string::npos) << log;
}

// An impulse through a Delay slot (Time 0.45: a quarter note at 120 bpm
// from the host, and at 140 from the override or the host).
TEST(TambrelPlugin, DelayEchoFollowsHostTempoAndOverride) {
    MvTest::TempDir dir;
    // The impulse sits at frame 0, so the index of an echo in the output is the delay in frames.
    // The 16000 frames reach past the latest echo expected, at 11025.
    auto py = MvTest::python(
        "import numpy as np, scipy.io.wavfile as w, sys\n"
        "x = np.zeros((16000, 2), np.float32); x[0] = 1.0\n"
        "w.write(sys.argv[1], 44100, x)\n",
        {(dir / "imp.wav").string()});
    ASSERT_EQ(py.status, 0) << py.err;
    // The override is a tempo, not a host's 0..1: it comes with a program
    // (as the editor's tempo dialog stores it).
    const std::string program = (dir / "p.bin").string();
    // Makes a program chunk with slot 1 on, slot 2 off and type 26 in slot 1 (26 / 127 =
    // 0.2047244). The render below sets the same values as parameters, so the cases differ in
    // their tempo alone.
    auto r = host(dir, {"chunk", TAMBREL_SO, "--preset", "--param", "0=1", "--param", "1=0", "--param",
                        "3=0.2047244", "--param", "6=0.45", "-o", program});
    ASSERT_EQ(r.status, 0) << r.err;
    // A program is a 24-byte name followed by 31 little-endian floats, so value 15, the tempo
    // override, lies at byte 24 + 4 * 15 = 84. It is patched in place and the rest of the program
    // stays as the tool wrote it.
    py = MvTest::python(
        "import struct, sys\n"
        "b = bytearray(open(sys.argv[1], 'rb').read())\n"
        "b[24 + 4 * 15:24 + 4 * 16] = struct.pack('<f', 140.0)\n"
        "open(sys.argv[1], 'wb').write(bytes(b))\n",
        {program});
    ASSERT_EQ(py.status, 0) << py.err;
    // The echo is expected after half a beat at 44100 Hz: 44100 * 60 / 120 / 2 = 11025 frames at
    // 120 bpm and 44100 * 60 / 140 / 2 = 9450 at 140. Override and host tempo must give the same
    // place.
    struct Case {
        std::vector<std::string> extra;
        int echo;
    } cases[] = {{{}, 11025}, {{"--preset", "--chunk", program}, 9450}, {{"--tempo", "140"}, 9450}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render",    TAMBREL_SO,    "--in",    (dir / "imp.wav").string(),
                                         "--param",   "0=1",         "--param", "1=0",
                                         "--param",   "3=0.2047244", "--param", "6=0.45",
                                         "--seconds", "0.4",         "-o",      (dir / "out.wav").string()};
        // The extra options go in before the last two arguments, which are "-o" and its path.
        // Anything appended to the list after those two would move this insertion point.
        args.insert(args.end() - 2, c.extra.begin(), c.extra.end());
        r = host(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The first 64 frames are blanked before the search for the peak, or the dry impulse at
        // frame 0 would win over the echo. The dry impulse is checked on its own through y[0, 0],
        // which is not blanked because a is a new array.
        const auto m = MvTest::python(
            "import numpy as np, scipy.io.wavfile as w, sys, warnings\n"
            "warnings.simplefilter('ignore')\n"
            "r, y = w.read(sys.argv[1]); a = np.abs(y[:, 0]); a[:64] = 0\n"
            "print(int(np.argmax(a)), bool(abs(y[0, 0]) > 0.5))\n",
            {(dir / "out.wav").string()});
        ASSERT_EQ(m.status, 0) << m.err;
        // The number of extra arguments tells the cases apart in a failure: 0 for the plain
        // render, 3 for the program with the override, 2 for the host tempo.
        EXPECT_EQ(m.out, std::to_string(c.echo) + " True\n") << c.extra.size();
    }
}

TEST(TambrelPlugin, ProgramChunksThroughTheHostTool) {
    MvTest::TempDir dir;
    // Packs a program by hand: 24 + 31 * 4 = 148 bytes of name and values, then 52 entries of 12
    // bytes, 772 in all. Each entry gets its own code, 10 to 61, so entries that change places
    // would show.
    auto py = MvTest::python(
        "import struct, sys\n"
        "v = [0.0] * 31; v[0] = 1.0; v[3] = 27 / 127; v[6] = 0.3; v[20] = 0.125\n"
        "e = b''.join(struct.pack('<BhffB', 0, 10 + i, 0.0, 1.0, 0) for i in range(52))\n"
        "open(sys.argv[1], 'wb').write(struct.pack('<24s31f', b'Chunked', *v) + e)\n",
        {(dir / "p.bin").string()});
    ASSERT_EQ(py.status, 0) << py.err;
    auto r = host(dir, {"chunk", TAMBREL_SO, "--preset", "--chunk", (dir / "p.bin").string(), "-o",
                        (dir / "q.bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The program has to come back byte for byte, including value 20, which belongs to no named
    // parameter.
    EXPECT_EQ(readText(dir / "p.bin"), readText(dir / "q.bin"));
    r = host(dir, {"chunk", TAMBREL_SO, "-o", (dir / "bank.bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // A bank is 128 programs of 772 bytes: 98816.
    EXPECT_EQ(fs::file_size(dir / "bank.bin"), 98816u);
    r = host(dir, {"chunk", TAMBREL_SO, "--chunk", (dir / "p.bin").string(), "-o", (dir / "x.bin").string()});
    EXPECT_NE(r.status, 0);  // a program is no bank
}

// A bank or program the format cannot hold is refused through the host
// call: effSetChunk answers 0, the log says why, and the bank stays.
TEST(TambrelPlugin, ChunksNoProgramCanHoldAreRefusedAndTheBankStays) {
    ::setenv("QUORVIN_DEBUG_OUTPUT", "1", 1);
    // The plug-in is loaded into the test process here, so its error stream can be captured and
    // the answer of setChunk read directly.
    auto p = vsthost::loadPlugin(TAMBREL_SO);
    p->open();
    const auto before = p->getChunk();
    ASSERT_EQ(before.size(), 98816u);
    // Gives a copy of the good bank with some bytes replaced from offset at. The bytes must fit
    // inside the bank, since std::copy does not check the end.
    auto with = [&](std::size_t at, std::vector<uint8_t> bytes) {
        auto c = before;
        std::copy(bytes.begin(), bytes.end(), c.begin() + std::ptrdiff_t(at));
        return c;
    };
    // Gives the first size bytes of the good bank with a NaN at byte offset at; at + 4 must not
    // pass size. memcpy is used because the offset need not be aligned: the range case lands on
    // byte 148 + 36 + 7 = 191.
    auto nanAt = [&](std::size_t at, std::size_t size) {
        std::vector<uint8_t> c(before.begin(),
                               before.begin() + std::ptrdiff_t(std::min(size, before.size())));
        c.resize(size);
        const float nan = std::nanf("");
        std::memcpy(c.data() + at, &nan, 4);
        return c;
    };
    // Program p starts at p * 772, its value v at 24 + 4 * v and its entry e at 148 + 12 * e. The
    // messages count programs from 1, so offset 5 * 772 is told as program 6. In an entry, byte 7
    // is the upper end of the range, after state (1), code (2) and lower end (4). The byte lists
    // are little-endian floats: 00 00 00 40 is 2.0 and 00 00 80 bf is -1.0.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool preset;
        const char* why;
    } cases[] = {
        {"a bank of zeros", std::vector<uint8_t>(98816, 0), false, "the bank holds only zero bytes"},
        {"an older bank of zeros", std::vector<uint8_t>(125440, 0), false, "the bank holds only zero bytes"},
        {"a value that is no number", nanAt(5 * 772 + 24 + 4 * 7, 98816), false,
         "program 6: a value is not a number"},
        {"an assignment range that is no number", nanAt(148 + 12 * 3 + 7, 98816), false,
         "program 1: an assignment range is not a number"},
        {"a program whose value is no number", nanAt(24, 772), true, "program 1: a value is not a number"},
        {"a size of neither", std::vector<uint8_t>(1000, 0), false, "Unknown Chunk Size (Bank)"},
        {"a value past its range", with(24 + 4 * 7, {0, 0, 0, 0x40}), false,
         "program 1: a value lies outside its range"},
        {"a negative value", with(772 + 24, {0, 0, 0x80, 0xbf}), false,
         "program 2: a value lies outside its range"},
        {"a control character in a name", with(2 * 772 + 1, {7}), false,
         "program 3: its name holds a control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const bool taken = p->setChunk(c.bytes, c.preset);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(taken);
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
        // The whole bank is compared after each refusal, so a chunk applied in part before the
        // fault was found would show.
        EXPECT_EQ(p->getChunk(), before);
    }
    // A bank of zeros with one byte set anywhere in a program is refused,
    // unless that byte starts a name: then it is a bank of a named program.
    for (std::size_t at = 5 * 772; at < 6 * 772; ++at) {
        // One value below the printable range, one letter and one byte with the top bit set are
        // tried at each of the 772 offsets of the sixth program.
        for (const uint8_t value : {uint8_t(1), uint8_t('A'), uint8_t(0xff)}) {
            std::vector<uint8_t> c(98816, 0);
            c[at] = value;
            testing::internal::CaptureStderr();
            const bool taken = p->setChunk(c);
            const std::string log = testing::internal::GetCapturedStderr();
            // Taken only for 'A' and 0xff at the first byte of the name; 1 is a control character
            // and is refused there too.
            ASSERT_EQ(taken, at == 5 * 772 && value >= 0x20) << at << " " << int(value) << "\n" << log;
            if (taken) {
                // The accepted bank replaced the plug-in's state, so the good one is put back; the
                // later rounds compare against it.
                ASSERT_TRUE(p->setChunk(before));
                continue;
            }
            ASSERT_EQ(p->getChunk(), before) << at;
            ASSERT_NE(log.find("Unknown Chunk Data (Bank)"), std::string::npos) << log;
        }
    }
    // A program of zeros is a program: every slot off.
    EXPECT_TRUE(p->setChunk(std::vector<uint8_t>(772, 0), true));
    ::unsetenv("QUORVIN_DEBUG_OUTPUT");
    // Without the debugger output the refusal still reaches the error stream, once.
    ASSERT_TRUE(p->setChunk(before));
    // The captured text is compared whole, not searched, so a second copy of the line or any other
    // output fails.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p->setChunk(nanAt(5 * 772 + 24 + 4 * 7, 98816)));
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "[tambrel] <ERROR> The state was refused: Unknown Chunk Data (Bank): 98816 bytes: program 6: a value "
        "is not a number\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p->setChunk(std::vector<uint8_t>(1000, 0)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[tambrel] <ERROR> The state was refused: Unknown Chunk Size (Bank): 1000 bytes\n");
    EXPECT_EQ(p->getChunk(), before);
}

TEST(TambrelPlugin, ArdoursScannerListsIt) {
    const char* scanner = "/usr/lib/ardour7/ardour-vst-scanner";
    if (!fs::exists(scanner)) GTEST_SKIP() << "ardour is not installed (scripts/setup installs it)";
#ifdef TAMBREL_SANITIZED
    GTEST_SKIP() << "the scanner runs in the plain build";
#endif
    MvTest::TempDir dir;
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "cache");
    // Home, cache and data folders all lie in the temporary folder, so the scan neither reads nor
    // changes the user's own. The timeout ends a scanner that hangs.
    const auto r =
        MvTest::run({"timeout", "60", "env", "HOME=" + (dir / "home").string(),
                     "XDG_CACHE_HOME=" + (dir / "cache").string(), "XDG_DATA_HOME=" + (dir / "data").string(),
                     "LD_LIBRARY_PATH=/usr/lib/ardour7", scanner, "-f", "-v", TAMBREL_SO});
    const std::string all = r.out + r.err;
    // The id is the four characters QVF1 read as one big-endian number: 0x51564631 = 1364608561.
    EXPECT_NE(
        all.find("<VST2Info id=\"1364608561\" name=\"Tambrel\" creator=\"Quorvin\" category=\"Effect\""),
        std::string::npos)
        << all;
    EXPECT_NE(all.find("n_inputs=\"2\" n_outputs=\"2\""), std::string::npos) << all;
    EXPECT_NE(all.find("has_editor=\"1\""), std::string::npos) << all;
}

}  // namespace
