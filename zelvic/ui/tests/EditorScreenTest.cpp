// The editor as the host tool shows it under Xvfb, against a reviewed
// picture. Fonts come only from the folders that the test's fontconfig
// file names, so the picture does not change with a machine's other fonts.
#include <gtest/gtest.h>

#if defined(VSTHOST_EXE) && defined(ZELVIC_SO)
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

const fs::path kScreens = fs::path(MV_SOURCE_DIR) / "zelvic/ui/tests/screens";

// Differing pixels, or -1 when no comparison was made.
// The plug-in's folders and the font cache stay inside the test's folder.
std::string environment(const fs::path& dir) {
    return "env HOME='" + dir.string() + "' XDG_DATA_HOME='" + (dir / "data").string() +
           "' XDG_CONFIG_HOME='" + (dir / "config").string() + "' XDG_CACHE_HOME='" +
           (dir / "cache").string() + "' FONTCONFIG_FILE='" + (kScreens / "fonts.conf").string() + "' ";
}

TEST(EditorScreen, TheFontFileAdmitsOnlyTheSetUpFonts) {
    MvTest::TempDir tmp;
    const MvTest::RunResult r =
        MvTest::run({"sh", "-c", environment(tmp.path()) + "fc-list --format '%{file}\\n'"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream files(r.out);
    int count = 0;
    for (std::string f; std::getline(files, f); ++count) {
        const bool known = f.starts_with("/usr/share/fonts/truetype/dejavu/") ||
                           f.starts_with("/usr/share/fonts/truetype/liberation2/") ||
                           f.starts_with("/usr/share/fonts/opentype/urw-base35/");
        EXPECT_TRUE(known) << f;
    }
    EXPECT_GT(count, 0);
    // What the editor asks for when its own replacements do not apply.
    const MvTest::RunResult m = MvTest::run(
        {"sh", "-c", environment(tmp.path()) + "fc-match --format '%{family[0]}' 'No Such Family'"});
    EXPECT_EQ(m.out, "DejaVu Sans");
}

TEST(EditorScreen, TheOpenedEditorLooksAsReviewed) {
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    for (const char* d : {"data", "config", "cache"}) fs::create_directories(dir / d);
    std::ofstream(dir / "s.txt") << "wait 200\n";
    const fs::path shot = dir / "editor.png";
    const MvTest::RunResult r =
        MvTest::run({"sh", "-c",
                     "cd '" + dir.string() + "' && " + environment(dir) + "xvfb-run -a -n " +
                         std::to_string(6000 + getpid() % 300) +
                         " -s '-screen 0 1024x768x24 -nolisten tcp' " + VSTHOST_EXE + " edit " + ZELVIC_SO +
                         " --script s.txt --screenshot '" + shot.string() + "' > log.txt 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");
    ASSERT_TRUE(fs::exists(shot)) << MvTest::slurp(dir / "log.txt");
    // A changed look is reviewed, then written over the reference with this.
    if (std::getenv("ZELVIC_UI_WRITE_REFERENCE"))
        fs::copy_file(shot, kScreens / "editor.png", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(fs::exists(kScreens / "editor.png"));
    const int ae = MvTest::differingPixels(kScreens / "editor.png", shot);
    EXPECT_GE(ae, 0) << "no comparison: sizes differ?";
    EXPECT_LE(ae, 40) << "differing pixels (" << shot << ")";
    if (!HasFailure()) return;
    // Keep the picture of a failure for a look.
    fs::copy_file(shot, fs::path(MV_BINARY_DIR) / "zelvic-editor-screen.png",
                  fs::copy_options::overwrite_existing);
}

// The editor host tool's run under its own X server: the script, the host's
// log and what was made stay in dir.
MvTest::RunResult runHost(const fs::path& dir, const std::string& commands) {
    return MvTest::run({"sh", "-c",
                        "cd '" + dir.string() + "' && " + environment(dir) + "xvfb-run -a -n " +
                            std::to_string(6300 + getpid() % 300) +
                            " -s '-screen 0 1024x768x24 -nolisten tcp' sh -c '" + commands + "'"});
}

std::string hostEdit(const std::string& options) {
    return std::string(VSTHOST_EXE) + " edit " + ZELVIC_SO + " " + options;
}

// M held for more than a second releases the MIDI-select toggle; a tap
// latches it, which shows on the screen.
TEST(EditorScreen, HoldingMReleasesMidiSelectAndATapLatchesIt) {
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    for (const char* d : {"data", "config", "cache"}) fs::create_directories(dir / d);
    // The keys go once the editor's window is shown (10 s at most on a
    // loaded machine); held for two seconds, well past the one that tells a hold,
    // however late the editor reads the press.
    std::ofstream(dir / "s.txt") << "wait 4000\n";
    for (const char* how : {"hold", "tap"}) {
        const std::string log = std::string(how) + ".log";
        const std::string keys = std::string(how) == "hold" ? "xdotool keydown m; sleep 2; xdotool keyup m"
                                                            : "xdotool keydown m keyup m";
        const MvTest::RunResult r =
            runHost(dir, hostEdit("--script s.txt --screenshot " + std::string(how) + ".png") + " > " + log +
                             " 2>&1 & p=$!; i=0; until grep -q \"editor open\" " + log +
                             "; do i=$((i+1)); [ $i -lt 1000 ] || exit 3; sleep 0.01; done; "
                             "host=$(sed -n \"s/.*editor open in window \\(0x[0-9a-f]*\\).*/\\1/p\" " + log +
                             "); i=0; until xwininfo -id $(xwininfo -children -id $host | "
                             "sed -n \"s/^ *\\(0x[0-9a-f]*\\) .*/\\1/p\" | head -1) | grep -q IsViewable; "
                             "do i=$((i+1)); [ $i -lt 1000 ] || exit 4; sleep 0.01; done; "
                             "xdotool mousemove 2 2; " +
                             keys + "; wait $p");
        ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / (std::string(how) + ".log"));
    }
    // Held: off, as the editor first shows. Tapped: the lit toggle differs.
    EXPECT_LE(MvTest::differingPixels(kScreens / "editor.png", dir / "hold.png"), 40);
    EXPECT_GT(MvTest::differingPixels(dir / "hold.png", dir / "tap.png"), 0);
    if (!HasFailure()) return;
    for (const char* how : {"hold", "tap"})
        fs::copy_file(dir / (std::string(how) + ".png"),
                      fs::path(MV_BINARY_DIR) / ("zelvic-midiselect-" + std::string(how) + ".png"),
                      fs::copy_options::overwrite_existing);
}

// The view state goes through the host: sub-chunks of "uist" in signed tag
// order, kept byte for byte by a chunk round trip, and a stored size that
// resizes the host's window when the editor opens.
TEST(EditorScreen, TheViewStateTravelsInTheHostsChunk) {
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    for (const char* d : {"data", "config", "cache"}) fs::create_directories(dir / d);
    std::ofstream(dir / "s.txt") << "wait 200\n";
    std::ofstream(dir / "uist.py")
        << "import chunk, io, struct, sys\n"
           "def chunks(data):\n"
           "    f = io.BytesIO(data)\n"
           "    while True:\n"
           "        try: c = chunk.Chunk(f, bigendian=False, align=True)\n"
           "        except EOFError: return\n"
           "        yield c.getname(), c.read()\n"
           "def uist(path):\n"
           "    return [b for n, b in chunks(open(path, 'rb').read()) if n == b'uist'][0]\n"
           "if sys.argv[1] == 'list':\n"
           "    for n, b in chunks(uist(sys.argv[2])):\n"
           "        vals = struct.unpack('<%di' % (len(b) // 4), b)\n"
           "        print(struct.unpack('<i', n)[0], n[::-1].decode(), list(vals))\n"
           "elif sys.argv[1] == 'same':\n"
           "    print(uist(sys.argv[2]) == uist(sys.argv[3]))\n"
           "else:\n"
           "    data = open(sys.argv[2], 'rb').read()\n"
           "    tag = struct.pack('<I', 0x5549535a) + struct.pack('<I', 4)\n"
           "    at = data.index(tag)\n"
           "    open(sys.argv[3], 'wb').write(data[:at + 8] + struct.pack('<i', 3) + data[at + 12:])\n";
    const MvTest::RunResult r = runHost(
        dir, hostEdit("--script s.txt --save-chunk a.bin > a.log 2>&1") + " && " + VSTHOST_EXE + " chunk " +
                 ZELVIC_SO + " --chunk a.bin -o b.bin && /usr/bin/python3 uist.py list a.bin > list.txt" +
                 " && /usr/bin/python3 uist.py same a.bin b.bin > same.txt" +
                 " && /usr/bin/python3 uist.py size a.bin c.bin && " +
                 hostEdit("--chunk c.bin --script s.txt > c.log 2>&1"));
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "a.log") << MvTest::slurp(dir / "c.log");
    std::istringstream lines(MvTest::slurp(dir / "list.txt"));
    std::vector<std::string> names;
    long long last = -(1LL << 32);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        long long tag = 0;
        std::string name;
        fields >> tag >> name;
        EXPECT_GT(tag, last) << line;
        last = tag;
        names.push_back(name);
    }
    for (const char* tag : {"LVPF", "LVPT", "PRWV", "RVPT", "SELG", "SELP", "SNDF", "UISZ"})
        EXPECT_NE(std::find(names.begin(), names.end(), tag), names.end()) << tag;
    EXPECT_EQ(MvTest::slurp(dir / "same.txt"), "True\n") << "restored and written again: the same bytes";
    // The stored size 3 asks the host for 1280 x 768 once the editor opened.
    EXPECT_NE(MvTest::slurp(dir / "c.log").find(", 1280x768"), std::string::npos)
        << MvTest::slurp(dir / "c.log");
}

}  // namespace
#endif
