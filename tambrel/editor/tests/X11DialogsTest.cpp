// The editor's dialogs on the server, played by the host tool with XTest
// keys: a bank exported through the save dialog, the tempo typed into the
// text entry, the bank exported again over the first (the replace question
// answered), and a bank imported through the open dialog. The files and the
// saved chunk tell what reached the plug-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

TEST(TambrelDialogsOnX11, ExportTempoReplaceAndImportThroughTheDialogs) {
    MvTest::TempDir tmp;
    const fs::path dir = fs::canonical(tmp.path());
    for (const char* d : {"home", "data", "config", "out"}) fs::create_directories(dir / d);
    // The bank to import: the default one with its first program renamed.
    const MvTest::RunResult made = MvTest::python(
        "import sys\n"
        "d = bytearray(open(sys.argv[1], 'rb').read()); d[0xa0:0xa4] = b'Dlg1'\n"
        "open(sys.argv[2], 'wb').write(d)\n",
        {(fs::path(TAMBREL_SO).parent_path() / "Tambrel.fxb").string(), (dir / "in.fxb").string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string out = (dir / "out").string();
    std::ofstream(dir / "keys.txt") << "click 180 60\n"
                                       "dialog Export Tambrel Bank\n"
                                       "dialog Import Tambrel Bank\n"
                                       "dialog Confirm Save As\n"
                                       "dialog Quorvin Tambrel - Override Tempo\n"
                                       "key F10\n"
                                       "text "
                                    << out
                                    << "/bank\n"
                                       "key Return\n"
                                       // MENU, then its "Override &Tempo" entry.
                                       "click 20 5\n"
                                       "wait 200\n"
                                       "key t\n"
                                       "key ctrl+a\n"
                                       "text 90\n"
                                       "key Return\n"
                                       // The name of the last export is proposed.
                                       "key F10\n"
                                       "key Return\n"
                                       "key y\n"
                                       "key F9\n"
                                       "text "
                                    << dir.string()
                                    << "/in.fxb\n"
                                       "key Return\n";
    std::ofstream(dir / "run.sh")
        << "\"$1\" edit \"$2\" --script keys.txt --save-chunk chunk.bin > log.txt 2>&1\n";
    const MvTest::RunResult r = MvTest::run(
        {"sh", "-c",
         "cd '" + dir.string() +
             "' && env HOME=\"$PWD/home\" XDG_DATA_HOME=\"$PWD/data\" XDG_CONFIG_HOME=\"$PWD/config\" "
             "timeout 60 xvfb-run -a -n " +
             std::to_string(5260 + getpid() % 240) + " -s '-screen 0 1024x768x24' sh run.sh " + VSTHOST_EXE +
             " " + TAMBREL_SO + " 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");
    // One file: the first export, written over by the second, which holds the tempo.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir / "out")) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"bank.fxb"}) << MvTest::slurp(dir / "log.txt");
    const MvTest::RunResult v = MvTest::python(
        "import struct, sys\n"
        "b = open(sys.argv[1], 'rb').read(); c = open(sys.argv[2], 'rb').read()\n"
        "print(b[:4] == b'CcnK', struct.unpack('<31f', b[0xa0 + 24:0xa0 + 148])[15], c[:4].decode())\n",
        {(dir / "out/bank.fxb").string(), (dir / "chunk.bin").string()});
    EXPECT_EQ(v.out, "True 90.0 Dlg1\n") << v.err << MvTest::slurp(dir / "log.txt");
}

// F1 without an installed manual and M without a desktop opener each put a
// box on the screen naming the file; the screenshots taken while they are
// open show the box's light face over the panel.
TEST(TambrelDialogsOnX11, ManualAndReportShowWhereTheyLookedAndWrote) {
    MvTest::TempDir tmp;
    const fs::path dir = fs::canonical(tmp.path());
    for (const char* d : {"home", "data", "config"}) fs::create_directories(dir / d);
    std::ofstream(dir / "keys.txt") << "dialog Quorvin Tambrel\n"
                                       "click 180 60\n"
                                       "key F1\n"
                                       "wait 300\n"
                                       "shot manual.png screen\n"
                                       "key Return\n"
                                       "key m\n"
                                       "wait 300\n"
                                       "shot report.png screen\n"
                                       "key Return\n";
    std::ofstream(dir / "run.sh") << "\"$1\" edit \"$2\" --script keys.txt > log.txt 2>&1\n";
    const MvTest::RunResult r =
        MvTest::run({"sh", "-c",
                     "cd '" + dir.string() +
                         "' && env PATH=/usr/bin:/bin HOME=\"$PWD/home\" XDG_DATA_HOME=\"$PWD/data\" "
                         "XDG_CONFIG_HOME=\"$PWD/config\" timeout 60 " MV_SOURCE_DIR
                         "/tests/support/bin/xvfb-run -a -n " +
                         std::to_string(5500 + getpid() % 240) + " -s '-screen 0 1024x768x24' sh run.sh " +
                         VSTHOST_EXE + " " + TAMBREL_SO + " 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");
    EXPECT_TRUE(fs::exists(dir / "data" / "Quorvin" / "Tambrel" / "Tambrel-MIDI.txt"));
    // The box's face is (240, 240, 240); the panel has none of it.
    const MvTest::RunResult v = MvTest::python(
        "import sys\n"
        "from PIL import Image\n"
        "for f in sys.argv[1:]:\n"
        "    im = Image.open(f).convert('RGB')\n"
        "    print(sum(1 for p in im.getdata() if p == (240, 240, 240)) > 20000)\n",
        {(dir / "manual.png").string(), (dir / "report.png").string()});
    EXPECT_EQ(v.out, "True\nTrue\n") << v.err << MvTest::slurp(dir / "log.txt");
}

}  // namespace
