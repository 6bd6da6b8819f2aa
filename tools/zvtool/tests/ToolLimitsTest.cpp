// What the tools refuse and how they say it: bad input files named with the
// system's reason, lengths and sizes bounded, out-of-range indexes, no
// debris after a signal, the input's sample rate, bank and program files,
// and renders that repeat.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Fixtures.h"

namespace {

namespace fs = std::filesystem;

// The host is run from the build tree, so the tests exercise the program just built and not an
// installed one.
std::string vsthostExe() {
    return (MvTest::binaryDir() / "tools/vsthost/vsthost").string();
}

// The plug-in's shared object from the same build tree, which vsthost takes as the argument after
// its subcommand.
std::string pluginSo() {
    return (MvTest::binaryDir() / "zelvic/zelvic.so").string();
}

// Inputs of every kind of fault, made once: an SFZ and its sample, MIDI
// files good, cut short and not MIDI at all, an empty file, a folder named
// like a document, a FIFO, a WAV cut short and one at 48 kHz.
class ToolLimits : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite. The files are shared by the tests, so a test
    // that changes one must put it back, as the permission case does with i.sfz.
    static void SetUpTestSuite() {
        // Must come first, since at() dereferences this pointer.
        dir_ = new MvTest::TempDir;
        MvTest::sox({"-r", "44100", "-n", "-c", "1", "-b", "16", at("pluck.wav"), "synth", "0.5", "pluck", "C4"});
        // One second of 16-bit stereo holds 44100 * 4 = 176400 bytes of audio data. The script
        // below keeps the first 30000 bytes of the file as cut.wav, while its header still
        // announces the full length.
        MvTest::sox({"-r", "44100", "-n", "-c", "2", "-b", "16", at("full.wav"), "synth", "1", "sine", "440"});
        MvTest::sox({"-r", "48000", "-n", "-c", "2", "-b", "16", at("r48.wav"), "synth", "0.5", "sine", "440"});
        MvTest::writeFile(*dir_ / "i.sfz", std::string("<region> sample=pluck.wav pitch_keycenter=60\n"));
        // The delta 0x83 0x60 is 3 * 128 + 96 = 480 ticks, half a second at the default tempo.
        // cut.mid announces 50 bytes more than its track has. In far.mid the delta is the largest
        // that four bytes can hold, 268435455 ticks, or about 279620 s: 3.2 days.
        const auto r = MvTest::python(
            "import struct, sys\n"
            "t = bytes([0, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0, 0xff, 0x2f, 0])\n"
            "head = b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk'\n"
            "open(sys.argv[1], 'wb').write(head + struct.pack('>I', len(t)) + t)\n"
            "open(sys.argv[2], 'wb').write(head + struct.pack('>I', len(t) + 50) + t)\n"
            "open(sys.argv[3], 'wb').write(open(sys.argv[4], 'rb').read()[:30000])\n"
            "far = bytes([0, 0x90, 60, 100, 0xff, 0xff, 0xff, 0x7f, 0x80, 60, 0, 0, 0xff, 0x2f, 0])\n"
            "open(sys.argv[5], 'wb').write(head + struct.pack('>I', len(far)) + far)\n",
            {at("ok.mid"), at("cut.mid"), at("cut.wav"), at("full.wav"), at("far.mid")});
        ASSERT_EQ(r.status, 0) << r.err;
        MvTest::writeFile(*dir_ / "empty.sf2", std::string());
        MvTest::writeFile(*dir_ / "text.mid", std::string("hello\n"));
        // The folders carry the extensions of documents, so a check of the name alone would take
        // them for files.
        fs::create_directory(*dir_ / "dir.zvprog");
        fs::create_directory(*dir_ / "dir.sf2");
        // Opening a FIFO for reading waits until a writer comes, and none does here. A tool has to
        // look at the kind of file before it opens it, or the case runs into the timeout of
        // runCases.
        ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    }
    // Runs after the last test of the suite. The folder is held by a plain static pointer, so it
    // has to be deleted by hand.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // The full path of a fixture file as a string, ready for an argument list. It can be used only
    // between the suite's set-up and tear-down.
    static std::string at(const std::string& name) { return (*dir_ / name).string(); }
    // Static because googletest makes a new fixture object for every test, while the files are
    // made once.
    static MvTest::TempDir* dir_;
};

MvTest::TempDir* ToolLimits::dir_ = nullptr;

// One run of a tool and what must come of it; runCases expands the short names and checks both
// results.
struct Case {
    std::vector<std::string> argv;  // "@name" is a file of the fixture folder; "ZV", "VH", "SO" the tools
    // The tools end with 0 on success, 1 when a file or the plug-in stands in the way, and 2 when
    // an argument is refused.
    int status;
    // Compared as a part of stderr. A text ending in a newline also fixes where the message ends;
    // one without leaves the rest of the line open, such as a count that depends on the plug-in.
    std::string err;  // a text that stderr must hold
};

// The failures in here are not fatal, so one bad case does not hide the later ones, and the caller
// gets control back to clean up.
void runCases(const std::vector<Case>& cases, const std::string& folder) {
    for (const Case& c : cases) {
        std::vector<std::string> argv;
        std::string line;
        for (const auto& a : c.argv) {
            // The short names count only as whole arguments, at any position, so a tool may also
            // stand behind a command such as env.
            std::string v = a == "ZV"   ? std::string(ZVTOOL_EXE)
                            : a == "VH" ? vsthostExe()
                            : a == "SO" ? pluginSo()
                                        : a;
            // Only the first '@' of an argument is replaced: "@x.wav" becomes the folder, a slash
            // and x.wav. A path without one passes unchanged, which lets a case name /dev/full or
            // a file elsewhere.
            if (v.find('@') != std::string::npos) v.replace(v.find('@'), 1, folder + "/");
            argv.push_back(v);
            line += " " + a;
        }
        // The trace shows the arguments in their short form, as they stand in the table, so a
        // failure is easy to find there.
        SCOPED_TRACE(line);
        // A tool that hangs is ended after 60 seconds. timeout then gives status 124, which no
        // case expects, so the hang shows up as a failure and does not stall the suite.
        std::vector<std::string> full = {"timeout", "60"};
        full.insert(full.end(), argv.begin(), argv.end());
        const auto got = MvTest::run(full);
        EXPECT_EQ(got.status, c.status) << got.err;
        // A message may name several files, so every '@' is replaced here. The folder's own path
        // must hold no '@', or the loop would keep finding the one it has just put in.
        std::string want = c.err;
        while (want.find('@') != std::string::npos) want.replace(want.find('@'), 1, folder + "/");
        EXPECT_NE(got.err.find(want), std::string::npos) << got.err;
    }
}

// Bad input and output files: each message names the file and gives the
// system's reason, or says what the file is not, in plain words.
TEST_F(ToolLimits, BadFilesAreNamedWithTheirReason) {
    // Writes to /dev/full fail with the error for a full disk, which tests the write path without
    // filling one. The table pairs each kind of fault with several subcommands, because each must
    // give the file's name and the reason in its own message.
    const std::vector<Case> cases = {
        {{"ZV", "render", "--import", "@none.sf2", "--midi", "@ok.mid", "-o", "@x.wav"},
         1,
         "zvtool render: Cannot open file: @none.sf2: No such file\n"},
        {{"ZV", "render", "--import", "@dir.sf2", "--midi", "@ok.mid", "-o", "@x.wav"},
         1,
         "Cannot open file: @dir.sf2: Is a directory\n"},
        {{"ZV", "render", "--import", "@empty.sf2", "--midi", "@ok.mid", "-o", "@x.wav"},
         1,
         "Not a Soundfont file: @empty.sf2: Empty file\n"},
        {{"ZV", "render", "--import", "@fifo", "--midi", "@ok.mid", "-o", "@x.wav"},
         1,
         "Not an instrument file: @fifo\n"},
        {{"ZV", "render", "--import", "@dir.zvprog", "--midi", "@ok.mid", "-o", "@x.wav"},
         1,
         "Cannot open file: @dir.zvprog: Is a directory\n"},
        {{"ZV", "render", "--import", "@i.sfz", "--midi", "@none.mid", "-o", "@x.wav"},
         1,
         "Cannot open file: @none.mid: No such file\n"},
        {{"ZV", "render", "--import", "@i.sfz", "--midi", "@text.mid", "-o", "@x.wav"},
         1,
         "Could not load MIDI file @text.mid: not a standard MIDI file\n"},
        {{"ZV", "render", "--import", "@i.sfz", "--midi", "@cut.mid", "-o", "@x.wav"},
         1,
         "Could not load MIDI file @cut.mid: truncated MIDI track\n"},
        {{"ZV", "render", "--import", "@i.sfz", "--midi", "@dir.sf2", "-o", "@x.wav"},
         1,
         "Cannot open file: @dir.sf2: Is a directory\n"},
        {{"ZV", "render", "--import", "@i.sfz", "--midi", "@ok.mid", "-o", "/dev/full"},
         1,
         "Could not write to file: /dev/full: No space left on device\n"},
        {{"ZV", "chunk", "--import", "@i.sfz", "-o", "/dev/full"},
         1,
         "Could not write to file: /dev/full: No space left on device\n"},
        {{"ZV", "load", "@dir.zvprog"}, 1, "Cannot open file: @dir.zvprog: Is a directory\n"},
        {{"ZV", "load", "@none.zvprog"}, 1, "Cannot open file: @none.zvprog: No such file\n"},
        {{"ZV", "wave-info", "@empty.sf2"}, 1, "Could not map file: @empty.sf2: Empty file\n"},
        {{"ZV", "wave-info", "@fifo"}, 1, "Not a regular file\n"},
        {{"ZV", "wave-convert", "@pluck.wav", "-o", "/dev/full"},
         1,
         "Could not write to file: /dev/full: No space left on device\n"},
        {{"VH", "render", "SO", "--midi", "@none.mid", "-o", "@x.wav"},
         1,
         "vsthost: Cannot open file: @none.mid: No such file\n"},
        {{"VH", "render", "SO", "--midi", "@text.mid", "-o", "@x.wav"},
         1,
         "vsthost: Could not load MIDI file @text.mid: not a standard MIDI file\n"},
        {{"VH", "render", "SO", "--in", "@none.wav", "-o", "@x.wav"},
         1,
         "vsthost: Cannot open file: @none.wav: No such file\n"},
        {{"VH", "render", "SO", "--in", "@dir.sf2", "-o", "@x.wav"},
         1,
         "vsthost: Cannot open file: @dir.sf2: Is a directory\n"},
        {{"VH", "render", "SO", "--in", "@text.mid", "-o", "@x.wav"},
         1,
         "vsthost: Could not load audio file @text.mid: "},
        {{"VH", "render", "SO", "--midi", "@ok.mid", "-o", "/dev/full"},
         1,
         "vsthost: Could not write to file: /dev/full: No space left on device\n"},
        {{"VH", "chunk", "SO", "--chunk", "@none.bin", "-o", "@x.bin"},
         1,
         "vsthost: Cannot open file: @none.bin: No such file\n"},
        {{"VH", "chunk", "SO", "--chunk", "@dir.sf2", "-o", "@x.bin"},
         1,
         "vsthost: Cannot open file: @dir.sf2: Is a directory\n"},
        {{"VH", "chunk", "SO", "-o", "/dev/full"},
         1,
         "vsthost: Could not write to file: /dev/full: No space left on device\n"},
        {{"VH", "render", "SO", "--chunk", "@text.mid", "-o", "@x.wav"},
         1,
         "vsthost: the plug-in refused the chunk @text.mid\n"},
    };
    runCases(cases, dir_->path().string());
    // Root reads files whatever their permissions, so these cases would not fail under it and are
    // left out.
    if (::geteuid() != 0) {
        // The sample and the other fixture files stay readable; only the instrument itself is
        // closed, so the message has to name it.
        fs::permissions(*dir_ / "i.sfz", fs::perms::none);
        runCases({{{"ZV", "render", "--import", "@i.sfz", "--midi", "@ok.mid", "-o", "@x.wav"},
                   1,
                   "Cannot open file: @i.sfz: Permission denied\n"},
                  {{"VH", "chunk", "SO", "--chunk", "@i.sfz", "-o", "@x.bin"},
                   1,
                   "Cannot open file: @i.sfz: Permission denied\n"}},
                 dir_->path().string());
        // Later tests import this file again, so its permissions must come back before the test
        // ends.
        fs::permissions(*dir_ / "i.sfz", fs::perms::owner_read | fs::perms::owner_write);
    }
}

// An output that is a folder, in a folder that cannot be written, or past
// the file-size limit: the message names the output and the system's
// reason, and no temporary stays behind.
TEST_F(ToolLimits, OutputsThatCannotBeWrittenSayWhy) {
    // A folder apart from the fixture's, because its exact contents are compared at the end of
    // this test.
    MvTest::TempDir d;
    // A folder under the name of a WAV file: the extension fits the output, and only the attempt
    // to put a file there can fail.
    fs::create_directories(d / "folder.wav");
    fs::create_directories(d / "closed");
    fs::create_directories(d / "home");
    // Another user than the folder's owner, when the tests run as root.
    fs::permissions(d.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Others may enter and list this folder but not write to it, so creating a file in it is what
    // gets refused, not the way there.
    fs::permissions(d / "closed", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                      fs::perms::group_read | fs::perms::others_read);
    // Open to everyone, as the other user needs a place for the data and settings that a program
    // may keep per user.
    fs::permissions(d / "home", fs::perms::all);
    const std::string out = d.path().string();
    // Some messages wrap the system's reason in a sentence of their own: wave-convert first says
    // which wave it could not save, then repeats the path with the reason.
    const std::vector<Case> folders = {
        {{"ZV", "render", "--import", "@i.sfz", "--midi", "@ok.mid", "-o", out + "/folder.wav"},
         1,
         "zvtool render: Could not create file: " + out + "/folder.wav: Is a directory\n"},
        {{"ZV", "chunk", "--import", "@i.sfz", "-o", out + "/folder.wav"},
         1,
         "Could not create file: " + out + "/folder.wav: Is a directory\n"},
        {{"ZV", "wave-convert", "@pluck.wav", "-o", out + "/folder.wav"},
         1,
         "Could not save pluck as " + out + "/folder.wav: Could not create file: " + out +
             "/folder.wav: Is a directory\n"},
        {{"VH", "render", "SO", "--midi", "@ok.mid", "-o", out + "/folder.wav"},
         1,
         "vsthost: Could not create file: " + out + "/folder.wav: Is a directory\n"},
        {{"VH", "chunk", "SO", "-o", out + "/folder.wav"},
         1,
         "vsthost: Could not create file: " + out + "/folder.wav: Is a directory\n"},
    };
    runCases(folders, dir_->path().string());
    // The tools as another user (nobody), writing into a folder it may not write.
    const std::vector<std::string> nobody = {"setpriv",
                                             "--reuid=65534",
                                             "--regid=65534",
                                             "--clear-groups",
                                             "env",
                                             "XDG_DATA_HOME=" + out + "/home",
                                             "XDG_CONFIG_HOME=" + out + "/home"};
    for (const auto& tool :
         {std::vector<std::string>{vsthostExe(), "chunk", pluginSo(), "-o"},
          std::vector<std::string>{vsthostExe(), "render", pluginSo(), "--seconds", "1", "-o"}}) {
        // Only root can switch to another user, so otherwise the loop ends in its first round.
        if (::geteuid() != 0) break;
        std::vector<std::string> argv = nobody;
        argv.insert(argv.end(), tool.begin(), tool.end());
        // Both tools get the same name. Its extension does not matter here, since the file cannot
        // even be created.
        argv.push_back(out + "/closed/x.bin");
        const auto r = MvTest::run(argv);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("vsthost: Could not create file: " + out + "/closed/x.bin: Permission denied\n"),
                  std::string::npos)
            << r.err;
    }
    // Under a file-size limit the write fails in words, in one line that
    // names the output (never its hidden temporary); the temporary goes.
    // The bank's waves are smaller than the limit, its document is not.
    MvTest::TempDir bank;
    // The document is copied next to waves made on the spot, so the save below reads nothing but
    // this temporary folder and the tool itself.
    fs::copy_file(fs::path(MV_SOURCE_DIR) / "zelvic/ui/tests/data/two-waves.zvbank",
                  bank / "two-waves.zvbank");
    // Two milliseconds at 44100 Hz are 88 frames, or 176 bytes and a header: well below the limit
    // of one block, so it is the document that breaks it.
    for (const char* wave : {"low.wav", "high.wav"})
        MvTest::sox({"-r", "44100", "-n", "-c", "1", "-b", "16", (bank / wave).string(), "synth", "0.002",
                     "sine", "440"});
    // Pairs each command with the name of its output. The name carries the extension of the format
    // where the command writes a wave or a bank.
    for (const auto& [tool, output] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{vsthostExe(), "render", pluginSo(), "--seconds", "5", "-o"}, "limited.bin"},
             {{ZVTOOL_EXE, "render", "--import", at("i.sfz"), "--midi", at("ok.mid"), "--tail", "5", "-o"},
              "limited.bin"},
             {{ZVTOOL_EXE, "chunk", "--import", at("i.sfz"), "-o"}, "limited.bin"},
             {{ZVTOOL_EXE, "wave-convert", at("full.wav"), "-o"}, "limited.wav"},
             {{ZVTOOL_EXE, "save", (bank / "two-waves.zvbank").string(), "-o"}, "limited.zvbank"}}) {
        // The limit is one block, 512 bytes by POSIX. The second "sh" only fills $0, so that "$@"
        // starts with the tool, and exec puts the tool in the shell's place, so the status is its
        // own. A write past the limit raises SIGXFSZ, which by default kills the process; status 1
        // with a message shows that the tool outlived it.
        std::vector<std::string> argv = {"sh", "-c", "ulimit -f 1 && exec \"$@\"", "sh"};
        argv.insert(argv.end(), tool.begin(), tool.end());
        argv.push_back(out + "/" + output);
        SCOPED_TRACE(tool[1]);
        const auto r = MvTest::run(argv);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Could not write to file: " + out + "/" + output + ": File too large\n"),
                  std::string::npos)
            << r.err;
        // One newline means one line: a second report of the same failure from a deeper layer
        // would be counted here.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.find(".tmp"), std::string::npos) << r.err;
        // The order of a directory iterator is unspecified, so the names are sorted before the
        // comparison.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(d.path())) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        // Only the three folders made above may be there, neither the output nor a temporary under
        // whatever name. The folder is the same in every round, so debris of one tool fails the
        // rounds after it too.
        EXPECT_EQ(left, (std::vector<std::string>{"closed", "folder.wav", "home"}));
    }
}

// Lengths past a day, negative times and indexes the plug-in lacks are
// refused before anything is written; a WAV cut short is played with a warning.
TEST_F(ToolLimits, LengthsAndIndexesAreBounded) {
    // The status tells when a value is refused. A program of -1 can be judged from the arguments
    // alone and gives 2; 100000 is a possible number that only the loaded plug-in can turn down,
    // and gives 1. For cut.wav the file holds 30000 - 44 = 29956 bytes of audio. That case
    // succeeds and writes played.wav, not x.wav, so the checks below still hold.
    const std::vector<Case> cases = {
        {{"ZV", "render", "--import", "@i.sfz", "--midi", "@ok.mid", "--tail", "1e12", "-o", "@x.wav"},
         2,
         "zvtool: bad value for --tail: 1e12 (at most 86400, a day)\n"},
        {{"ZV", "render", "--import", "@i.sfz", "--midi", "@ok.mid", "--tail", "-5", "-o", "@x.wav"},
         2,
         "zvtool: bad value for --tail: -5\n"},
        {{"ZV", "render", "--import", "@i.sfz", "--midi", "@ok.mid", "--seed", "0", "-o", "@x.wav"},
         2,
         "zvtool: bad value for --seed: 0\n"},
        // A note released after three days.
        {{"ZV", "render", "--import", "@i.sfz", "--midi", "@far.mid", "-o", "@x.wav"},
         1,
         "zvtool render: Could not load MIDI file @far.mid: its last event is more than a day in"},
        {{"VH", "render", "SO", "--midi", "@far.mid", "-o", "@x.wav"},
         1,
         "vsthost: Could not load MIDI file @far.mid: its last event is more than a day in"},
        {{"VH", "render", "SO", "--seconds", "1e12", "-o", "@x.wav"}, 2, "vsthost: bad value for --seconds: 1e12"},
        {{"VH", "render", "SO", "--seconds", "-5", "-o", "@x.wav"}, 2, "vsthost: bad value for --seconds: -5"},
        {{"VH", "render", "SO", "--seconds", "0", "-o", "@x.wav"}, 2, "vsthost: bad value for --seconds: 0"},
        {{"VH", "render", "SO", "--tail", "-0.5", "-o", "@x.wav"}, 2, "vsthost: bad value for --tail: -0.5"},
        {{"VH", "render", "SO", "--tail", "90000", "-o", "@x.wav"}, 2, "vsthost: bad value for --tail: 90000"},
        {{"VH", "render", "SO", "--program", "-1", "-o", "@x.wav"}, 2, "vsthost: bad value for --program: -1\n"},
        {{"VH", "render", "SO", "--program", "100000", "--seconds", "1", "-o", "@x.wav"},
         1,
         "vsthost: no program 100000: the plug-in has "},
        {{"VH", "render", "SO", "--param", "100000=0.5", "--seconds", "1", "-o", "@x.wav"},
         1,
         "vsthost: no parameter 100000: the plug-in has "},
        {{"VH", "chunk", "SO", "--param", "100000=0.5", "-o", "@x.bin"}, 1, "vsthost: no parameter 100000"},
        {{"VH", "chunk", "SO", "--param", "-1=0.5", "-o", "@x.bin"}, 2, "vsthost: bad value for --param: -1=0.5"},
        {{"VH", "render", "SO", "--in", "@cut.wav", "--tail", "0", "-o", "@played.wav"},
         0,
         "vsthost: warning: @cut.wav is cut short: its audio data should be 176400 bytes, the file holds 29956\n"},
    };
    runCases(cases, dir_->path().string());
    // The outputs of all refused cases share these two names in the fixture's folder, so one check
    // after the table covers them all, and a file left by an earlier test would show as well.
    EXPECT_FALSE(fs::exists(*dir_ / "x.bin"));
    EXPECT_FALSE(fs::exists(*dir_ / "x.wav"));
}

// Values a host would not send, devices as inputs and words of the tools'
// own: each refused with its range or its reason, before anything is read
// or written.
TEST_F(ToolLimits, ValuesAndInputsOutsideWhatTheToolsTakeAreRefused) {
    MvTest::TempDir d;
    // A MIDI file one byte over its bound, sparse: refused unread.
    MvTest::writeFile(d / "big.mid", std::string());
    // 2^28 = 268435456 bytes, while the message gives 268435455 as the most allowed. Growing an
    // empty file this way writes no data, so the case costs neither time nor space.
    fs::resize_file(d / "big.mid", 1ull << 28);
    const std::string big = (d / "big.mid").string();
    // The two tools have ranges of their own for --rate, so each message is checked with its own
    // limits. 1e39 is above the largest float, about 3.4e38, and must be refused by its range like
    // the plain 2. /dev/zero and /dev/urandom have no end, so reading one to its end would never
    // finish. DISPLAY is tried both unset and empty, and both must give the same words.
    const std::vector<Case> cases = {
        {{"ZV", "render", "--import", "@i.sfz", "--midi", "@ok.mid", "--rate", "44100.5", "-o", "@x.wav"},
         2,
         "zvtool: bad value for --rate: 44100.5 (a whole number of hertz from 8000 to 384000)\n"},
        {{"VH", "render", "SO", "--rate", "44100.5", "-o", "@x.wav"},
         2,
         "vsthost: bad value for --rate: 44100.5 (a whole number of hertz from 1000 to 768000)\n"},
        {{"VH", "render", "SO", "--rate", "1", "-o", "@x.wav"},
         2,
         "vsthost: bad value for --rate: 1 (a whole number of hertz from 1000 to 768000)\n"},
        {{"VH", "render", "SO", "--tempo", "1e9", "-o", "@x.wav"},
         2,
         "vsthost: bad value for --tempo: 1e9 (1 to 999 BPM)\n"},
        {{"VH", "render", "SO", "--tempo", "0", "-o", "@x.wav"},
         2,
         "vsthost: bad value for --tempo: 0 (1 to 999 BPM)\n"},
        {{"VH", "render", "SO", "--param", "3=1e39", "-o", "@x.wav"},
         2,
         "vsthost: bad value for --param: 3=1e39 (the value is from 0 to 1)\n"},
        {{"VH", "render", "SO", "--param", "0=2", "-o", "@x.wav"},
         2,
         "vsthost: bad value for --param: 0=2 (the value is from 0 to 1)\n"},
        {{"VH", "chunk", "SO", "--param", "0=-0.5", "-o", "@x.bin"},
         2,
         "vsthost: bad value for --param: 0=-0.5 (the value is from 0 to 1)\n"},
        {{"VH", "render", "SO", "--param", "0=nan", "-o", "@x.wav"},
         2,
         "vsthost: bad value for --param: nan\n"},
        {{"VH", "render", "SO", "--outputs", "99999", "--seconds", "1", "-o", "@x.wav"},
         1,
         "vsthost: the plug-in has 16 outputs, --outputs asks for 99999\n"},
        {{"VH", "render", "SO", "--midi", "/dev/urandom", "-o", "@x.wav"},
         1,
         "vsthost: Could not load /dev/urandom: it is a device, not a file\n"},
        {{"VH", "render", "SO", "--in", "/dev/zero", "-o", "@x.wav"},
         1,
         "vsthost: Could not load /dev/zero: it is a device, not a file\n"},
        {{"VH", "chunk", "SO", "--chunk", "/dev/urandom", "-o", "@x.bin"},
         1,
         "vsthost: Could not load /dev/urandom: it is a device, not a file\n"},
        {{"ZV", "render", "--import", "@i.sfz", "--midi", "/dev/urandom", "-o", "@x.wav"},
         1,
         "zvtool render: Could not load /dev/urandom: it is a device, not a file\n"},
        {{"ZV", "render", "--import", "/dev/zero", "--midi", "@ok.mid", "-o", "@x.wav"},
         1,
         "zvtool render: Could not load /dev/zero: it is a device, not a file\n"},
        {{"ZV", "load", "/dev/zero"}, 1, "zvtool: Could not load /dev/zero: it is a device, not a file\n"},
        {{"ZV", "render", "--import", "@i.sfz", "--midi", big, "-o", "@x.wav"},
         1,
         "Could not load " + big +
             ": the file is 268435456 bytes, more than the 268435455 bytes it can be at most\n"},
        {{"ZV", "wave-info", "@text.mid"}, 1, "zvtool: Could not load @text.mid: Unsupported format\n"},
        {{"env", "-u", "DISPLAY", "VH", "edit", "SO"},
         1,
         "vsthost: Cannot open the X display (DISPLAY is not set): run it under xvfb-run\n"},
        {{"env", "DISPLAY=", "VH", "edit", "SO"},
         1,
         "vsthost: Cannot open the X display (DISPLAY is not set): run it under xvfb-run\n"},
    };
    // The oversized MIDI file lies in another folder and is named by its full path, which runCases
    // passes on as it is.
    runCases(cases, dir_->path().string());
    // A refusal must come before the output is created, so neither name may exist after the whole
    // table.
    EXPECT_FALSE(fs::exists(*dir_ / "x.bin"));
    EXPECT_FALSE(fs::exists(*dir_ / "x.wav"));
}

// A chunk file larger than any state is refused at once, without reading it
// (a sparse 5 GB file: nothing of it is on disk).
TEST_F(ToolLimits, AHugeChunkFileIsRefusedUnread) {
    MvTest::TempDir d;
    // resize_file needs a file that exists, so the lambda creates it empty while the argument is
    // evaluated. The size is also past 32 bits: cut down to those, it would read as 705032704
    // bytes and slip under the 2 GiB limit.
    fs::resize_file([&] {
        MvTest::writeFile(d / "huge.bin", std::string());
        return d / "huge.bin";
    }(),
                    5'000'000'000ull);
    // The time limit is shorter than in runCases, because a refusal by size alone takes no time
    // worth the name.
    const auto r = MvTest::run({"timeout", "20", vsthostExe(), "chunk", pluginSo(), "--chunk", (d / "huge.bin").string(),
                                "-o", (d / "x.bin").string()});
    EXPECT_EQ(r.status, 1);
    // 5000000000 / 2^30 is 4.66, which the message rounds to 4.7 GiB.
    EXPECT_NE(r.err.find("Could not load " + (d / "huge.bin").string() + ": the file is 4.7 GiB, more than the 2.0 GiB"),
              std::string::npos)
        << r.err;
}

// SIGINT or SIGTERM in the middle of a render leaves neither the target nor
// a temporary behind (an hour of tail: far longer than the signal's wait).
TEST_F(ToolLimits, ASignalLeavesNoDebris) {
    for (int sig : {SIGTERM, SIGINT}) {
        // Fresh for each signal and shared by the two tools. The check for an empty folder after
        // the first one also gives the second a clean start, so a hidden file seen later belongs
        // to the second.
        MvTest::TempDir d;
        const std::vector<std::vector<std::string>> runs = {
            {ZVTOOL_EXE, "render", "--import", at("i.sfz"), "--midi", at("ok.mid"), "--tail", "3600", "-o",
             (d / "o.wav").string()},
            {vsthostExe(), "render", pluginSo(), "--midi", at("ok.mid"), "--seconds", "3600", "-o",
             (d / "v.wav").string()},
        };
        for (const auto& argv : runs) {
            SCOPED_TRACE(argv[0] + " " + std::to_string(sig));
            // Forked by hand because the test needs the process id while the tool is still
            // running, to send it the signal.
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // execv wants an array of pointers that ends in null. The pointers lead into the
                // strings of argv, which stay alive until the call replaces the process. If it
                // returns at all, _exit ends the child without running the test program's own exit
                // handlers.
                std::vector<char*> a;
                for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
                a.push_back(nullptr);
                ::execv(a[0], a.data());
                ::_exit(127);
            }
            // Until the temporary is there: the render is under way.
            bool started = false;
            // Waits up to 600 * 50 ms = 30 s. The temporary is known by its leading dot: rfind
            // with position 0 matches only at the start of the name. A signal sent earlier could
            // arrive before there is anything to clean up, and the test would prove nothing.
            for (int i = 0; i < 600 && !started; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                for (const auto& e : fs::directory_iterator(d.path()))
                    started = started || e.path().filename().string().rfind('.', 0) == 0;
            }
            // Not fatal, so that the child is still signalled and waited for when no temporary
            // appeared. Leaving here would abandon a process with an hour of rendering ahead of
            // it.
            EXPECT_TRUE(started);
            ::kill(pid, sig);
            int status = 0;
            // Waiting comes before the look into the folder: only once the process has ended is
            // its clean-up over.
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            // The tool has to die of the signal itself. An ordinary exit does not count, even with
            // a code made from the signal's number, since a caller such as a shell tells the two
            // apart.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
            // The streamed text is evaluated only when the check fails, and then the folder has at
            // least one entry for the iterator to name.
            EXPECT_TRUE(fs::is_empty(d.path())) << fs::directory_iterator(d.path())->path();
        }
    }
}

// vsthost render takes the input's sample rate unless --rate names one,
// and refuses an input at another rate than the one named.
TEST_F(ToolLimits, TheInputsRateIsTheRendersRate) {
    MvTest::TempDir d;
    // Without a tail the render is as long as the input: 0.5 s at 48000 Hz make the 24000 frames
    // checked below. A render at another rate would show in the rate, the count or both.
    auto r = MvTest::run({vsthostExe(), "render", pluginSo(), "--in", at("r48.wav"), "--tail", "0", "-o",
                          (d / "a.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rate = MvTest::run({"soxi", "-r", (d / "a.wav").string()});
    EXPECT_EQ(rate.out, "48000\n") << rate.err;
    EXPECT_EQ(MvTest::run({"soxi", "-s", (d / "a.wav").string()}).out, "24000\n");
    // Naming the rate that the input already has is no conflict, so this run must pass.
    r = MvTest::run({vsthostExe(), "render", pluginSo(), "--in", at("r48.wav"), "--rate", "48000", "--tail", "0",
                     "-o", (d / "b.wav").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // Each rate is valid by itself. The conflict shows only after the input has been opened, hence
    // status 1 and not the 2 of a bad argument.
    r = MvTest::run({vsthostExe(), "render", pluginSo(), "--in", at("r48.wav"), "--rate", "44100", "-o",
                     (d / "c.wav").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vsthost: the input " + at("r48.wav") + " is at 48000 Hz, --rate asks for 44100 Hz"),
              std::string::npos)
        << r.err;
    // The refusal comes before the output is made.
    EXPECT_FALSE(fs::exists(d / "c.wav"));
}

// Two renders of the same input by zvtool are the same bytes, though the
// instrument picks its sample at random on every note; another seed picks
// others.
TEST_F(ToolLimits, RendersRepeat) {
    MvTest::TempDir d;
    MvTest::sox({"-r", "44100", "-n", "-c", "1", "-b", "16", (d / "sq.wav").string(), "synth", "0.3", "square", "C4"});
    // The instrument names its samples relative to itself, so the shared pluck has to lie beside
    // it.
    fs::copy_file(*dir_ / "pluck.wav", d / "pluck.wav");
    // The two regions split the random range in half, and they sound different, so each note's
    // choice shows in the rendered bytes.
    MvTest::writeFile(d / "rr.sfz", std::string("<region> sample=pluck.wav pitch_keycenter=60 lorand=0 hirand=0.5\n"
                                                "<region> sample=sq.wav pitch_keycenter=60 lorand=0.5 hirand=1\n"));
    // Sixteen notes of 96 ticks with gaps of 96 ticks, 0.1 s each. With two samples to choose
    // from, two independent sequences agree throughout only once in 2^16 = 65536, so a different
    // seed can be expected to change the file.
    const auto r = MvTest::python(
        "import struct, sys\n"
        "t = b''.join(bytes([0x60 if i else 0, 0x90, 60, 100, 0x60, 0x80, 60, 0]) for i in range(16))\n"
        "t += bytes([0, 0xff, 0x2f, 0])\n"
        "open(sys.argv[1], 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' +"
        " struct.pack('>I', len(t)) + t)\n",
        {(d / "notes.mid").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Renders the same notes with the same instrument into the named file and returns its bytes;
    // only the arguments in more differ from call to call.
    const auto render = [&](const char* name, std::vector<std::string> more) {
        std::vector<std::string> argv = {ZVTOOL_EXE, "render", "--import", (d / "rr.sfz").string(), "--midi",
                                         (d / "notes.mid").string(), "-o", (d / name).string()};
        argv.insert(argv.end(), more.begin(), more.end());
        const auto got = MvTest::run(argv);
        EXPECT_EQ(got.status, 0) << got.err;
        return MvTest::readFile(d / name);
    };
    const auto a = render("a.wav", {});
    // Rules out that the files are equal merely because they hold little more than a header.
    EXPECT_GT(a.size(), 44u * 100);
    EXPECT_TRUE(a == render("b.wav", {}));
    // Naming seed 1 gives the bytes of a render without the option, which fixes 1 as the default.
    EXPECT_TRUE(a == render("c.wav", {"--seed", "1"}));
    // The seeds are fixed, so this comparison comes out the same on every run and does not fail by
    // chance.
    EXPECT_FALSE(a == render("d.wav", {"--seed", "12345"}));
}

// Two states of the same instrument: equal but for the instance id each
// instance makes itself (bytes 20 to 61).
bool sameState(std::vector<unsigned char> a, std::vector<unsigned char> b) {
    // The length check also guards the fills below, which write up to byte 61. Two states too
    // short to hold the id count as different, even when they are equal.
    if (a.size() != b.size() || a.size() < 62) return false;
    // Both vectors are the function's own copies, so blanking the id leaves the callers' data as
    // it was.
    std::fill(a.begin() + 20, a.begin() + 62, 0);
    std::fill(b.begin() + 20, b.begin() + 62, 0);
    return a == b;
}

// The state as a VST bank or program file: the header as hosts read it
// (checked field by field by Python's struct), and the same state back
// through effSetChunk and effGetChunk.
TEST_F(ToolLimits, BankAndProgramFilesCarryTheState) {
    MvTest::TempDir d;
    const auto path = [&](const char* n) { return (d / n).string(); };
    ASSERT_EQ(MvTest::run({ZVTOOL_EXE, "chunk", "--import", at("i.sfz"), "-o", path("s.bin")}).status, 0);
    // The same command as for s.bin but for the output's name: the extension selects the bank
    // format, and in capitals it must do so too.
    auto r = MvTest::run({ZVTOOL_EXE, "chunk", "--import", at("i.sfz"), "-o", path("s.FXB")});
    ASSERT_EQ(r.status, 0) << r.err;
    // With --preset the host asks the plug-in for the state of its current program, which the .fxp
    // extension then wraps as a program file.
    r = MvTest::run({vsthostExe(), "chunk", pluginSo(), "--chunk", path("s.bin"), "--preset", "-o", path("p.fxp")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The plug-in's own description as JSON, against which the script checks the id, the version
    // and the counts in the headers.
    const auto info = MvTest::run({vsthostExe(), "info", pluginSo()});
    // The first 28 bytes are seven big-endian fields of four bytes. The size counts what follows
    // the first two of them, so it is the file's length less 8. The count is of programs in a bank
    // and of parameters in a program file. The chunk's length stands at byte 156 or 56, and the
    // chunk itself begins right after it with "vers".
    const auto header = MvTest::python(
        "import json, struct, sys\n"
        "info = json.loads(sys.argv[1])\n"
        "for path, kind, head in ((sys.argv[2], b'FBCh', 156), (sys.argv[3], b'FPCh', 56)):\n"
        "    b = open(path, 'rb').read()\n"
        "    magic, size, k, fmt, ident, version, count = struct.unpack('>4sI4sI4sII', b[:28])\n"
        "    assert magic == b'CcnK' and k == kind and size == len(b) - 8, (magic, k, size, len(b))\n"
        "    assert ident.decode() == info['uniqueID'] and version == info['version'], (ident, version)\n"
        "    want = info['numPrograms'] if kind == b'FBCh' else info['numParams']\n"
        "    assert count == want, (count, want)\n"
        "    (chunk,) = struct.unpack('>I', b[head:head + 4])\n"
        "    assert chunk == len(b) - head - 4, chunk\n"
        "    print(kind.decode(), fmt, b[head + 4:head + 8].decode())\n",
        {info.out, path("s.FXB"), path("p.fxp")});
    // The formats 2 and 1 are printed by the script and compared here. An assert that fails in it
    // cuts the output short, and its message appears from stderr.
    EXPECT_EQ(header.out, "FBCh 2 vers\nFPCh 1 vers\n") << header.err;

    // The bank file restores the state that the bare chunk restores.
    r = MvTest::run({vsthostExe(), "chunk", pluginSo(), "--chunk", path("s.FXB"), "-o", path("back.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    // One state was written by zvtool, the other went through the plug-in and back, so the two
    // programs must write the same bytes apart from the id.
    EXPECT_TRUE(sameState(MvTest::readFile(d / "back.bin"), MvTest::readFile(d / "s.bin")));
    // The bare chunk takes the same way through the plug-in, which gives the bank file a second
    // reference made by the same program.
    r = MvTest::run({vsthostExe(), "chunk", pluginSo(), "--chunk", path("s.bin"), "-o", path("ref.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(sameState(MvTest::readFile(d / "back.bin"), MvTest::readFile(d / "ref.bin")));
    // The program file restores through the program form.
    r = MvTest::run({vsthostExe(), "chunk", pluginSo(), "--chunk", path("p.fxp"), "--preset", "-o", path("p2.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The reference is the program form of the full state, so restoring p.fxp and asking for the
    // program again must lose nothing.
    r = MvTest::run({vsthostExe(), "chunk", pluginSo(), "--chunk", path("s.bin"), "--preset", "-o", path("p1.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(sameState(MvTest::readFile(d / "p2.bin"), MvTest::readFile(d / "p1.bin")));
    // A render restores it too.
    r = MvTest::run({vsthostExe(), "render", pluginSo(), "--chunk", path("s.FXB"), "--midi", at("ok.mid"), "-o",
                     path("o.wav")});
    EXPECT_EQ(r.status, 0) << r.err;

    // Another plug-in's file, a file cut short, and a bank of parameter values are refused.
    auto bank = MvTest::readFile(d / "s.FXB");
    auto other = bank;
    // Byte 16 starts the plug-in's id, after four fields of four bytes: 'Zelv' becomes 'Xelv', and
    // the rest of the file stays valid.
    other[16] = 'X';
    MvTest::writeFile(d / "other.fxb", other);
    // The header is whole and still gives the old length, so the lack of 10 bytes shows only
    // against the size of the file.
    MvTest::writeFile(d / "cut.fxb", std::vector<unsigned char>(bank.begin(), bank.end() - 10));
    auto params = bank;
    // Bytes 8 to 11 hold the kind of file. With the F kept, 'FBCh' becomes 'FxBk', the mark of a
    // bank that lists parameter values in place of a chunk.
    params[9] = 'x';
    params[10] = 'B';
    params[11] = 'k';
    MvTest::writeFile(d / "params.fxb", params);
    // The altered files lie in this test's folder, so that folder and not the fixture's replaces
    // the '@'.
    runCases({{{"VH", "chunk", "SO", "--chunk", "@other.fxb", "-o", "@x.bin"},
               1,
               "vsthost: Could not load @other.fxb: it is a state of the plug-in 'Xelv', this one is 'Zelv'\n"},
              {{"VH", "chunk", "SO", "--chunk", "@cut.fxb", "-o", "@x.bin"},
               1,
               "vsthost: Could not load @cut.fxb: the file is cut short: its chunk should be "},
              {{"VH", "chunk", "SO", "--chunk", "@params.fxb", "-o", "@x.bin"},
               1,
               "vsthost: Could not load @params.fxb: a bank or program of single parameter values"}},
             d.path().string());
    EXPECT_FALSE(fs::exists(d / "x.bin"));
}

}  // namespace
