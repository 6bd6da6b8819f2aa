// The command-line manners of vsthost and zvtool, as a table of command
// lines with the status and the texts each must give; and where their
// output files go.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"

namespace {

namespace fs = std::filesystem;

std::string vsthostExe() {
    return (MvTest::binaryDir() / "tools/vsthost/vsthost").string();
}

std::string pluginSo() {
    return (MvTest::binaryDir() / "zelvic/zelvic.so").string();
}

// A plucked C4 mapped by a one-line SFZ, a two-note MIDI file, and a MIDI
// file of seven seconds: made once for all cases.
class CommandLine : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new MvTest::TempDir;
        MvTest::sox({"-r", "44100", "-n", "-c", "1", "-b", "16", (*dir_ / "pluck.wav").string(), "synth",
                     "0.5", "pluck", "C4"});
        MvTest::writeFile(*dir_ / "i.sfz", std::string("<region> sample=pluck.wav pitch_keycenter=60\n"));
        const auto r = MvTest::python(
            "import struct, sys\n"
            "def mid(path, gap):\n"
            "    t = bytes([0, 0x90, 60, 100, 0, 0x90, 64, 100, 0, 0x90, 67, 100]) + bytes([0x83, 0x60, "
            "0x80, 60, 0])"
            " + bytes([0, 0x80, 64, 0, 0, 0x80, 67, 0]) + gap + bytes([0, 0xff, 0x2f, 0])\n"
            "    open(path, 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' +"
            " struct.pack('>I', len(t)) + t)\n"
            "mid(sys.argv[1], b'')\n"
            "mid(sys.argv[2], bytes([0xB4, 0x40, 0xB0, 1, 0]))\n",  // 6720 ticks later: 7 s at 120 bpm
            {(*dir_ / "short.mid").string(), (*dir_ / "long.mid").string()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string at(const std::string& name) { return (*dir_ / name).string(); }
    static MvTest::TempDir* dir_;
};

MvTest::TempDir* CommandLine::dir_ = nullptr;

// Two states of the same instrument: equal but for the instance id each
// instance makes itself (bytes 20 to 61).
bool sameState(std::vector<unsigned char> a, std::vector<unsigned char> b) {
    if (a.size() != b.size() || a.size() < 62) return false;
    std::fill(a.begin() + 20, a.begin() + 62, 0);
    std::fill(b.begin() + 20, b.begin() + 62, 0);
    return a == b;
}

// Two renders of the same notes by zvtool: the same bytes (its engine's
// random generator starts from a fixed seed).
bool sameWav(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    return a.size() > 44 && a == b;
}

struct Case {
    std::vector<std::string> argv;  // "@name" is a file of the fixture folder
    int status;
    std::string out, err;  // texts that stdout and stderr must hold ("" for empty)
};

TEST_F(CommandLine, StatusAndTexts) {
    const std::string vh = vsthostExe(), zv = ZVTOOL_EXE, so = pluginSo();
    const std::vector<Case> cases = {
        {{vh, "--help"}, 0, "usage: vsthost info PLUGIN.so", ""},
        {{vh, "-h"}, 0, "usage: vsthost", ""},
        {{vh, "render", "--help"}, 0, "usage: vsthost", ""},
        {{vh, "render", so, "-h", "-o", "@x.wav"}, 0, "usage: vsthost", ""},
        {{vh, "--version"}, 0, "vsthost 1.0.0\n", ""},
        {{vh}, 2, "", "vsthost: missing command\nTry 'vsthost --help'.\n"},
        {{vh, "play", so}, 2, "", "vsthost: unknown command play\n"},
        {{vh, "render", so, "--bogus", "-o", "@x.wav"}, 2, "", "vsthost: unknown option --bogus\n"},
        {{vh, "render", so, "--rate", "abc", "-o", "@x.wav"}, 2, "", "vsthost: bad value for --rate: abc\n"},
        {{vh, "render", so, "--block", "12x", "-o", "@x.wav"},
         2,
         "",
         "vsthost: bad value for --block: 12x\n"},
        {{vh, "render", so, "--outputs", "0", "-o", "@x.wav"},
         2,
         "",
         "vsthost: bad value for --outputs: 0\n"},
        {{vh, "render", so, "--tail"}, 2, "", "vsthost: missing value after --tail\n"},
        {{vh, "render", so}, 2, "", "vsthost: missing -o OUT\n"},
        {{vh, "render", "-o", "@x.wav"}, 2, "", "vsthost: missing PLUGIN.so\n"},
        {{vh, "info", "@none.so"}, 1, "", "vsthost: "},
        {{zv, "--help"}, 0, "usage: zvtool wave-info FILE", ""},
        {{zv, "-h"}, 0, "usage: zvtool", ""},
        {{zv, "render", "--help"}, 0, "--performance N", ""},
        {{zv, "--version"}, 0, "zvtool 1.0.0\n", ""},
        {{zv}, 2, "", "zvtool: missing command\nTry 'zvtool --help'.\n"},
        {{zv, "frobnicate"}, 2, "", "zvtool: unknown command frobnicate\n"},
        {{zv, "render", "--import", "@i.sfz", "--midi", "@short.mid", "-o", "@x.wav", "--rate", "abc"},
         2,
         "",
         "zvtool: bad value for --rate: abc\n"},
        {{zv, "render", "--import", "@i.sfz", "--midi", "@short.mid", "-o", "@x.wav", "--gain", "loud"},
         2,
         "",
         "zvtool: bad value for --gain: loud\n"},
        {{zv, "render", "--import", "@i.sfz", "--midi", "@short.mid", "-o", "@x.wav", "--what"},
         2,
         "",
         "zvtool: unknown option --what\n"},
        {{zv, "render", "--import", "@i.sfz"}, 2, "", "zvtool: render needs --midi M.mid\n"},
        {{zv, "render", "--import", "@i.sfz", "--midi", "@short.mid", "--program", "0", "--performance", "0",
          "-o", "@x.wav"},
         2,
         "",
         "exclude each other"},
        {{zv, "chunk", "--import", "@i.sfz", "--program", "-1", "-o", "@x.bin"},
         2,
         "",
         "zvtool: bad value for --program: -1\n"},
        {{zv, "chunk", "--import", "@i.sfz", "--performance", "3", "-o", "@x.bin"},
         1,
         "",
         "zvtool: No performance 3: the file holds 0\n"},
        {{zv, "wave-convert", "@pluck.wav", "-o", "@x.wav", "--format", "mp3"},
         2,
         "",
         "zvtool: bad value for --format: mp3\n"},
        {{zv, "wave-info"}, 2, "", "zvtool: wave-info takes one FILE\n"},
        // A render that passes full scale says by how much.
        {{zv, "render", "--import", "@i.sfz", "--midi", "@short.mid", "-o", "@x.wav", "--gain", "24"},
         0,
         "",
         "warning: the output peaks at"},
        // Longer than a few seconds, but stderr is no terminal: no progress.
        {{zv, "render", "--import", "@i.sfz", "--midi", "@long.mid", "--gain", "-12", "-o", "@x.wav"},
         0,
         "",
         ""},
        {{vh, "render", so, "--midi", "@long.mid", "--seconds", "7", "-o", "@x.wav"},
         0,
         "",
         "vsthost: rendered 308700 frames, 16 channels, 6 MIDI events into /"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv;
        std::string line;
        for (const auto& a : c.argv) {
            argv.push_back(a.rfind('@', 0) == 0 ? at(a.substr(1)) : a);
            line += " " + a;
        }
        SCOPED_TRACE(line);
        const auto r = MvTest::run(argv);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.out.empty())
            EXPECT_EQ(r.out, "");
        else
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        if (c.err.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// On a terminal, a long render shows how far it is, on stderr.
TEST_F(CommandLine, ProgressOnATerminal) {
    if (MvTest::run({"script", "--version"}).status != 0) GTEST_SKIP() << "script(1) is not installed";
    const std::string cmd = std::string(ZVTOOL_EXE) + " render --import " + at("i.sfz") + " --midi " +
                            at("long.mid") + " -o " + at("tty.wav");
    const auto r = MvTest::run({"script", "-qec", cmd, "/dev/null"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("rendering "), std::string::npos) << r.out;
}

// zvtool render --gain scales the output; vsthost render --outputs keeps the first N channels.
TEST_F(CommandLine, GainAndOutputs) {
    for (const char* gain : {"0", "-6"}) {
        const auto r = MvTest::run({ZVTOOL_EXE, "render", "--import", at("i.sfz"), "--midi", at("short.mid"),
                                    "--gain", gain, "-o", at(std::string("g") + gain + ".wav")});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const auto ratio = MvTest::python(
        "import sys, numpy as np, scipy.io.wavfile as w, warnings\nwarnings.simplefilter('ignore')\n"
        "a = w.read(sys.argv[1])[1]; b = w.read(sys.argv[2])[1]\n"
        "print(np.abs(b).max() / np.abs(a).max(), a.shape[1])\n",
        {at("g0.wav"), at("g-6.wav")});
    ASSERT_EQ(ratio.status, 0) << ratio.err;
    EXPECT_NEAR(std::stod(ratio.out), 0.5012, 0.001);
    EXPECT_EQ(ratio.out.substr(ratio.out.find(' ') + 1), "2\n");

    const auto r = MvTest::run({vsthostExe(), "render", pluginSo(), "--midi", at("short.mid"), "--outputs",
                                "2", "-o", at("two.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ch = MvTest::python(
        "import sys, scipy.io.wavfile as w, warnings\nwarnings.simplefilter('ignore')\n"
        "print(w.read(sys.argv[1])[1].shape[1])\n",
        {at("two.wav")});
    EXPECT_EQ(ch.out, "2\n") << ch.err;
}

// Output files: written through a temporary beside the target, whatever
// $TMPDIR says; links written through; devices and FIFOs written directly;
// a missing folder named and not made; "-" is the standard output.
TEST_F(CommandLine, OutputFilesGoWhereTheyBelong) {
    MvTest::TempDir d;
    const std::vector<std::string> render = {ZVTOOL_EXE,      "render", "--import", at("i.sfz"), "--midi",
                                             at("short.mid"), "--tail", "0.2",      "-o"};
    const std::vector<std::string> chunk = {ZVTOOL_EXE, "chunk", "--import", at("i.sfz"), "-o"};
    const std::vector<std::string> hostChunk = {vsthostExe(), "chunk", pluginSo(), "-o"};
    auto with = [](std::vector<std::string> v, const std::string& out) {
        v.push_back(out);
        return v;
    };
    // A relative name from the output's own folder, with no usable temporary folder.
    for (const auto& [name, base] : std::map<std::string, std::vector<std::string>>{
             {"rel.wav", render}, {"rel.bin", chunk}, {"host.bin", hostChunk}}) {
        auto argv = with(base, name);
        argv.insert(argv.begin(), {"env", "-C", d.path().string(), "TMPDIR=/nonexistent"});
        const auto r = MvTest::run(argv);
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_TRUE(fs::is_regular_file(d / name)) << name;
    }
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 3);

    // A link is written through and stays a link.
    fs::create_directory(d / "real");
    MvTest::writeFile(d / "real/state.bin", std::string("old"));
    fs::create_symlink("real/state.bin", d / "link.bin");
    auto r = MvTest::run(with(chunk, (d / "link.bin").string()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(d / "link.bin"));
    EXPECT_TRUE(sameState(MvTest::readFile(d / "real/state.bin"), MvTest::readFile(d / "rel.bin")));

    // A missing folder is an error that names it; nothing is made.
    const std::string missing = (d / "no/such").string();
    for (const auto& base : {render, chunk}) {
        r = MvTest::run(with(base, missing + "/out.x"));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Folder does not exist: " + missing), std::string::npos) << r.err;
    }
    r = MvTest::run(with(hostChunk, missing + "/out.x"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Folder does not exist: " + missing), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(d / "no"));

    // "-" is the standard output: the same bytes as the file.
    r = MvTest::run(with(chunk, "-"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        sameState(std::vector<unsigned char>(r.out.begin(), r.out.end()), MvTest::readFile(d / "rel.bin")));
    r = MvTest::run(with(render, "-"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        sameWav(std::vector<unsigned char>(r.out.begin(), r.out.end()), MvTest::readFile(d / "rel.wav")));

    r = MvTest::run({ZVTOOL_EXE, "wave-convert", at("pluck.wav"), "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(
        MvTest::run({ZVTOOL_EXE, "wave-convert", at("pluck.wav"), "-o", (d / "conv.wav").string()}).status,
        0);
    EXPECT_EQ(std::vector<unsigned char>(r.out.begin(), r.out.end()), MvTest::readFile(d / "conv.wav"));
    // Relative input names are taken from the current folder.
    r = MvTest::run({"env", "-C", dir_->path().string(), ZVTOOL_EXE, "wave-info", "pluck.wav"});
    EXPECT_EQ(r.status, 0) << r.err;

    // A FIFO gets the whole file, and stays a FIFO.
    ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
    const auto fifo = MvTest::python(
        "import subprocess, sys\n"
        "reader = subprocess.Popen(['cat', sys.argv[1]], stdout=open(sys.argv[1] + '.copy', 'wb'))\n"
        "r = subprocess.run(sys.argv[2:] + [sys.argv[1]], capture_output=True, timeout=60)\n"
        "reader.wait(timeout=60)\n"
        "sys.stdout.write('%d %s' % (r.returncode, r.stderr.decode()))\n",
        [&] {
            std::vector<std::string> a{(d / "pipe").string()};
            a.insert(a.end(), render.begin(), render.end());
            return a;
        }());
    ASSERT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_EQ(fifo.out.substr(0, 2), "0 ") << fifo.out;
    EXPECT_TRUE(sameWav(MvTest::readFile(d / "pipe.copy"), MvTest::readFile(d / "rel.wav")))
        << MvTest::readFile(d / "pipe.copy").size() << " " << MvTest::readFile(d / "rel.wav").size() << " "
        << fifo.out;
    struct ::stat st {};
    ASSERT_EQ(::lstat((d / "pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A device is written, never replaced: /dev/full refuses the bytes.
    for (const auto& base : {render, chunk, hostChunk}) {
        r = MvTest::run(with(base, "/dev/full"));
        EXPECT_EQ(r.status, 1) << r.err;
        ASSERT_EQ(::lstat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

}  // namespace

namespace {

// A host's scan: load the library, make an instance, close it. It prints
// nothing, loads neither the XML module nor the window module and leaves
// the settings file alone once it is there.
TEST(LightScan, NothingPrintedNoXmlLibraryAndTheSettingsLeftAlone) {
    MvTest::TempDir home;
    const std::vector<std::string> scan = {"env",
                                           "XDG_DATA_HOME=" + home.path().string(),
                                           "XDG_CONFIG_HOME=" + home.path().string(),
                                           "LD_DEBUG=files",
                                           vsthostExe(),
                                           "info",
                                           pluginSo()};
    auto r = MvTest::run(scan);
    ASSERT_EQ(r.status, 0) << r.err;
    fs::path ini;
    for (const auto& e : fs::recursive_directory_iterator(home.path()))
        if (e.path().filename() == "settings.ini") ini = e.path();
    ASSERT_FALSE(ini.empty());
    struct ::stat before {};
    ASSERT_EQ(::stat(ini.c_str(), &before), 0);
    r = MvTest::run(scan);
    ASSERT_EQ(r.status, 0) << r.err;
    struct ::stat after {};
    ASSERT_EQ(::stat(ini.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // a rewrite renames a new file over it
    // The loader's own lines are all that stderr holds.
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t pid = line.find_first_not_of(" 0123456789");
        EXPECT_TRUE(pid != std::string::npos && pid > 0 && line[pid] == ':') << line;
        EXPECT_EQ(line.find("xerces"), std::string::npos) << line;
        EXPECT_EQ(line.find("mvxml"), std::string::npos) << line;
        EXPECT_EQ(line.find("mvgui"), std::string::npos) << line;
        EXPECT_EQ(line.find("REX"), std::string::npos) << line;
    }
    const auto ldd = MvTest::run({"ldd", pluginSo()});
    for (const char* lib : {"xerces", "libX11", "libcairo", "libpango", "libfontconfig", "libglib"})
        EXPECT_EQ(ldd.out.find(lib), std::string::npos) << lib << "\n" << ldd.out;
    // The "<none>" placeholders are no file to look for.
    if (MvTest::run({"strace", "-V"}).status == 0) {
        // The leak checker cannot run under a tracer (sanitizer builds).
        r = MvTest::run({"strace", "-f", "-e", "trace=file", "env", "XDG_DATA_HOME=" + home.path().string(),
                         "XDG_CONFIG_HOME=" + home.path().string(), "ASAN_OPTIONS=detect_leaks=0",
                         vsthostExe(), "info", pluginSo()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("none_"), std::string::npos);
        EXPECT_NE(r.err.find("zelvic.so"), std::string::npos);  // strace did trace
    }
}

}  // namespace
