// The plug-in played by the host tool with the default library beside it:
// MIDI files written by Python, the output judged by numpy.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/Fixtures.h"

namespace {

namespace fs = std::filesystem;

// A folder holding velisa.so and the default library, and a user folder of its own.
struct Installed {
    MvTest::TempDir dir;
    std::string plugin;
    Installed() {
        const fs::path install = dir / "install";
        fs::create_directories(install);
        fs::copy_file(VELISA_SO, install / "velisa.so");
        for (const auto& f : fs::directory_iterator(VELISA_DEFAULT_DIR))
            fs::copy_file(f.path(), install / f.path().filename());
        plugin = (install / "velisa.so").string();
    }
    std::string path(const char* name) { return (dir / name).string(); }
    MvTest::RunResult host(std::vector<std::string> args) {
        std::vector<std::string> argv = {"env", "XDG_DATA_HOME=" + path("data"),
                                         "XDG_CONFIG_HOME=" + path("config"), VSTHOST_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        return MvTest::run(argv);
    }
    void python(const std::string& script, const std::vector<std::string>& args) {
        const auto r = MvTest::python(script, args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
};

// Writes a standard MIDI file: argv[1] out, argv[2] the events as
// "tick status d1 d2;..." (d2 may be absent for program changes).
const char* kWriteMidi =
    "import smf, sys\n"
    "ev = [[int(x, 0) for x in e.split()] for e in sys.argv[2].split(';') if e.strip()]\n"
    "smf.write(sys.argv[1], [(e[0], e[1:]) for e in ev])\n";

TEST(VelisaEndToEnd, AnA4FromTheStartUpPresetIs440Hz) {
    Installed in;
    in.python(kWriteMidi, {in.path("a4.mid"), "0 0x90 69 100; 960 0x80 69 0"});
    const auto r = in.host({"render", in.plugin, "--midi", in.path("a4.mid"), "--outputs", "4", "--seconds",
                            "1.5", "-o", in.path("a4.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    in.python(
        "import sys, warnings, numpy as np, scipy.io.wavfile as w\n"
        "warnings.simplefilter('ignore')\n"
        "r, d = w.read(sys.argv[1])\n"
        "x = d[4410:44100, 0].astype(float)\n"
        "X = np.abs(np.fft.rfft(x * np.hanning(len(x)), len(x) * 16))\n"
        "f = np.argmax(X) * r / (len(x) * 16)\n"
        "print(f, np.abs(d).max(axis=0))\n"
        "assert abs(f - 440) <= 440 * 0.0005, f\n"
        "assert np.abs(d[:, 0]).max() > 0.01\n"
        "assert np.abs(d[:, 2:]).max() < 1e-9\n",
        {in.path("a4.wav")});
}

TEST(VelisaEndToEnd, SixteenChannelsEachSoundAfterTheirProgramChange) {
    Installed in;
    // Channel c opens with a program change and plays one note in window c
    // (a quarter note each); melody channels a pitch of their own.
    std::string ev;
    for (int c = 0; c < 16; ++c) {
        const int t = 480 * c;
        ev += std::to_string(0) + " " + std::to_string(0xC0 | c) + " " + std::to_string(c == 9 ? 0 : c) + ";";
        const int key = c == 9 ? 36 : 48 + 2 * c;
        ev += std::to_string(t + 10) + " " + std::to_string(0x90 | c) + " " + std::to_string(key) + " 110;";
        ev += std::to_string(t + 300) + " " + std::to_string(0x80 | c) + " " + std::to_string(key) + " 0;";
    }
    in.python(kWriteMidi, {in.path("p.mid"), ev});
    const auto r = in.host({"render", in.plugin, "--midi", in.path("p.mid"), "--outputs", "2", "--seconds",
                            "8.2", "--tempo", "120", "-o", in.path("p.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    in.python(
        "import sys, warnings, numpy as np, scipy.io.wavfile as w\n"
        "warnings.simplefilter('ignore')\n"
        "r, d = w.read(sys.argv[1])\n"
        "x = d[:, 0].astype(float)\n"
        "for c in range(16):\n"
        "    a = int((0.5 * c + 0.05) * r); s = x[a:a + int(0.2 * r)]\n"
        "    rms = np.sqrt(np.mean(s * s))\n"
        "    assert rms > 1e-3, (c, rms)\n"
        "    if c == 9: continue\n"
        "    X = np.abs(np.fft.rfft(s * np.hanning(len(s)), len(s) * 8))\n"
        "    f = np.argmax(X[:len(X) // 4]) * r / (len(s) * 8)\n"
        "    want = 440 * 2 ** ((48 + 2 * c - 69) / 12)\n"
        "    assert abs(f / want - 1) < 0.01, (c, f, want)\n",
        {in.path("p.wav")});
}

// The default kit on channel 10 after program change 0, key by key: every key
// of the General MIDI percussion map (35 to 81) is heard, every other key of
// the kit's range (24 to 88) is not, nor any key outside it. Then the same
// kit on channel 1, reached as category 1 by bank select 127/1.
TEST(VelisaEndToEnd, EveryKeyOfTheDefaultKitIsHeardWhereItIsMapped) {
    Installed in;
    std::string ev = "0 0xC9 0;";
    // Keys the kit cannot hold, all in the first second.
    for (int k = 0; k < 128; ++k)
        if (k < 24 || k > 88) ev += std::to_string(10 + 7 * (k < 24 ? k : k - 65)) + " 0x99 " +
                                    std::to_string(k) + " 110;";
    // Then one key every 2 s (1920 ticks at 120 bpm), from 1 s on.
    for (int k = 24; k <= 88; ++k) {
        const int t = 960 + 1920 * (k - 24);
        ev += std::to_string(t) + " 0x99 " + std::to_string(k) + " 110;" + std::to_string(t + 400) + " 0x89 " +
              std::to_string(k) + " 0;";
    }
    const int bank = 960 + 1920 * 65;
    ev += std::to_string(bank) + " 0xB0 0 127;" + std::to_string(bank) + " 0xB0 32 1;" + std::to_string(bank) +
          " 0xC0 0;";
    ev += std::to_string(bank + 480) + " 0x90 36 110;" + std::to_string(bank + 1440) + " 0x90 38 110;";
    in.python(kWriteMidi, {in.path("kit.mid"), ev});
    const auto r = in.host({"render", in.plugin, "--midi", in.path("kit.mid"), "--outputs", "2", "--seconds",
                            "134", "--tempo", "120", "-o", in.path("kit.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    in.python(
        "import sys, warnings, numpy as np, scipy.io.wavfile as w\n"
        "warnings.simplefilter('ignore')\n"
        "r, d = w.read(sys.argv[1])\n"
        "x = d[:, 0].astype(float) + d[:, 1]\n"
        "def rms(a, b): return float(np.sqrt(np.mean(x[int(a * r):int(b * r)] ** 2)))\n"
        "assert np.abs(x[:int(0.99 * r)]).max() < 1e-5, 'a key outside the kit sounds'\n"
        "heard = []\n"
        "for k in range(24, 89):\n"
        "    t = 1 + 2 * (k - 24)\n"
        "    on, before = rms(t, t + 0.05), rms(t - 0.05, t)\n"
        "    if on > 1e-3 and on > 4 * before: heard.append(k)\n"
        "    elif on > 1e-5: print('key', k, 'unclear', on, before)\n"
        "assert heard == list(range(35, 82)), heard\n"
        "t = 1 + 2 * 65 + 0.5\n"
        "for at in (t, t + 1.0):\n"
        "    assert rms(at, at + 0.05) > 1e-3, ('bank 127/1 on channel 1', at)\n",
        {in.path("kit.wav")});
}

// The configuration under the configuration folder, the rest under the data
// folder; a scan that changes nothing leaves every file as it was, time
// stamps too.
TEST(VelisaEndToEnd, AScanRewritesNoSettingsAndTheySitInTheirFolders) {
    Installed in;
    auto r = in.host({"info", in.plugin});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path config = in.dir / "config" / "Quorvin" / "Velisa", data = in.dir / "data" / "Quorvin" / "Velisa";
    EXPECT_TRUE(fs::exists(config / "Velisa.con"));
    EXPECT_TRUE(fs::exists(data / "Velisa.atm"));
    EXPECT_TRUE(fs::exists(data / "Velisa.plc"));
    EXPECT_FALSE(fs::exists(data / "Velisa.con"));
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const fs::path& f : {config / "Velisa.con", data / "Velisa.atm", data / "Velisa.plc"})
        fs::last_write_time(f, old);
    r = in.host({"info", in.plugin});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const fs::path& f : {config / "Velisa.con", data / "Velisa.atm", data / "Velisa.plc"})
        EXPECT_EQ(fs::last_write_time(f), old) << f;
}

// The configuration of the former place (the data folder) is read there
// once and moved: a velocity curve set by the user survives.
TEST(VelisaEndToEnd, SettingsOfTheFormerPlaceAreReadAndMoved) {
    Installed in;
    const fs::path config = in.dir / "config" / "Quorvin" / "Velisa", data = in.dir / "data" / "Quorvin" / "Velisa";
    // The file a first start writes, with the velocity curve (the block's
    // first field) set to 1 from its default 3, put where settings were.
    auto r = in.host({"info", in.plugin});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string before;
    {
        std::ifstream first(config / "Velisa.con", std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(first), {});
    }
    ASSERT_EQ(before.size(), 463u);
    ASSERT_EQ(before[48], 3);
    before[48] = 1;
    fs::remove(config / "Velisa.con");
    std::ofstream(data / "Velisa.con", std::ios::binary) << before;
    r = in.host({"info", in.plugin});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(data / "Velisa.con"));
    std::ifstream now(config / "Velisa.con", std::ios::binary);
    const std::string after{std::istreambuf_iterator<char>(now), {}};
    // Read, not only moved: the instance wrote back what it had read.
    ASSERT_EQ(after.size(), 463u);
    EXPECT_EQ(after[48], 1);
    EXPECT_EQ(after, before);
}

// velisa.so copied alone: the missing library is told once in the log, with
// the places looked in, and kept for the editor.
TEST(VelisaEndToEnd, CopiedAloneItSaysOnceWhereItLookedForItsLibrary) {
    MvTest::TempDir dir;
    fs::create_directories(dir / "alone");
    fs::copy_file(VELISA_SO, dir / "alone" / "velisa.so");
    const auto r = MvTest::run({"env", "QUORVIN_DEBUG_OUTPUT=1", "XDG_DATA_HOME=" + (dir / "data").string(),
                                "XDG_CONFIG_HOME=" + (dir / "config").string(), VSTHOST_EXE, "info",
                                (dir / "alone" / "velisa.so").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string told = "<ERROR> Library not found. - No *.smp, *.wvt, *.pth in " +
                             (dir / "alone").string() + "/ or " + (dir / "data" / "Quorvin" / "Velisa").string() +
                             "/";
    const auto at = r.err.find(told);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(told, at + 1), std::string::npos) << r.err;
    // Without the debugger output the log file in the user folder says it.
    const auto quiet = MvTest::run({"env", "XDG_DATA_HOME=" + (dir / "data").string(),
                                    "XDG_CONFIG_HOME=" + (dir / "config").string(), VSTHOST_EXE, "info",
                                    (dir / "alone" / "velisa.so").string()});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    const auto bytes = MvTest::readFile(dir / "data" / "Quorvin" / "Velisa" / "Velisa.log");
    const std::string log(bytes.begin(), bytes.end());
    // One line from each of the two runs, stamped.
    std::size_t lines = 0;
    for (std::size_t p = log.find(told); p != std::string::npos; p = log.find(told, p + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << log;
    EXPECT_EQ(log.rfind("[20", 0), 0u) << log;
}

TEST(VelisaEndToEnd, APartOnTheSubPairSoundsOnOutputs3And4Only) {
    Installed in;
    auto r = in.host({"chunk", in.plugin, "-o", in.path("state.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Part 1's "Chan.OutputBus" (index 24) set to sub in the state.
    in.python(
        "import sys, struct\n"
        "d = bytearray(open(sys.argv[1], 'rb').read())\n"
        "assert len(d) == 115184 and d[0] == ord('L')\n"
        "struct.pack_into('<f', d, 29 + 4 * 24, 1.0)\n"
        "open(sys.argv[1], 'wb').write(d)\n",
        {in.path("state.bin")});
    in.python(kWriteMidi, {in.path("a4.mid"), "0 0x90 69 100; 960 0x80 69 0"});
    r = in.host({"render", in.plugin, "--chunk", in.path("state.bin"), "--midi", in.path("a4.mid"),
                 "--outputs", "4", "--seconds", "1", "-o", in.path("sub.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    in.python(
        "import sys, warnings, numpy as np, scipy.io.wavfile as w\n"
        "warnings.simplefilter('ignore')\n"
        "r, d = w.read(sys.argv[1])\n"
        "p = np.abs(d).max(axis=0); print(p)\n"
        "assert p[0] < 1e-9 and p[1] < 1e-9 and p[2] > 0.01 and p[3] > 0.01, p\n",
        {in.path("sub.wav")});
}

}  // namespace
