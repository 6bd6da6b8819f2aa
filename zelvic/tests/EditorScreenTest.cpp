// The sampler's editor as people see it: opened by the host tool under Xvfb
// in the host's window, its picture compared with the reviewed one, the
// settings page reached through its button. A scan loads no window module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

const fs::path kReference = fs::path(ZELVIC_TEST_DATA) / "editor-main.png";

int field(const std::string& info, const std::string& name) {
    const std::size_t at = info.find(name);
    return at == std::string::npos ? -99999 : std::atoi(info.c_str() + at + name.size());
}

// Pixels that differ by more than the fuzz.
// A settings file that asks for the smallest window.
void writeSmallSettings(const fs::path& data) {
    fs::create_directories(data / "Zelvic");
    const std::u16string text = u"\uFEFF[Settings]\r\nUiSize=0\r\n";
    std::ofstream(data / "Zelvic" / "settings.ini", std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * 2));
}

TEST(ZelvicEditorOnX11, AScanLoadsNoWindowOrDrawingLibrary) {
    MvTest::TempDir dir;
    const MvTest::RunResult r =
        MvTest::run({"sh", "-c",
                     "XDG_DATA_HOME='" + (dir / "data").string() + "' LD_DEBUG=files " + VSTHOST_EXE +
                         " info " + ZELVIC_SO + " 2>&1 >/dev/null"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The host tool links its own X11 and cairo: only what the plug-in asks for counts.
    EXPECT_EQ(r.out.find("mvgui"), std::string::npos);
    std::istringstream lines(r.out);
    int neededByPlugin = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(std::string("needed by ") + ZELVIC_SO) == std::string::npos) continue;
        ++neededByPlugin;
        for (const char* lib : {"libX11", "libxcb", "libcairo", "libpango"})
            EXPECT_EQ(line.find(lib), std::string::npos) << line;
    }
    EXPECT_GT(neededByPlugin, 0) << r.out;
}

// waitfor TEXT: until the log holds TEXT (at most 10 s on a loaded machine).
const char* const kScript = R"(set -e
waitfor() { i=0; until grep -q "$1" log.txt; do i=$((i+1)); [ $i -lt 1000 ] || exit 3; sleep 0.01; done; }
"$1" edit "$2" --chunk "$3" --script steps.txt 2> log.txt &
pid=$!
waitfor 'editor open'
host=$(sed -n 's/.*editor open in window \(0x[0-9a-f]*\).*/\1/p' log.txt)
xwininfo -children -id $host > children.txt
child=$(sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' children.txt | head -1)
xwininfo -id $child > child.txt
wait $pid
)";

struct Screen {
    int status;
    std::string out;
};

Screen runEditor(const fs::path& dir, const fs::path& chunk, const std::string& env = "") {
    std::ofstream(dir / "run.sh") << kScript;
    std::ofstream(dir / "steps.txt") << "wait 300\nshot main.png\nclick 769 10\nwait 200\nshot setup.png\n";
    const MvTest::RunResult r =
        MvTest::run({"sh", "-c",
                     "cd '" + dir.string() + "' && " + env + " XDG_DATA_HOME='" + (dir / "data").string() +
                         "' xvfb-run -a -n " + std::to_string(5300 + getpid() % 250) + " sh run.sh " +
                         VSTHOST_EXE + " " + ZELVIC_SO + " '" + chunk.string() + "' 2>&1"});
    return {r.status, r.out + r.err + MvTest::slurp(dir / "log.txt")};
}

TEST(ZelvicEditorOnX11, TheWindowShowsTheSoundSetAndItsSettingsPage) {
    MvTest::TempDir dir;
    writeSmallSettings(dir / "data");
    // Sixteen channels each playing the imported program, and the plain state.
    ASSERT_EQ(MvTest::run({"sox", "-n", "-r", "44100", "-b", "16", (dir / "tone.wav").string(), "synth",
                           "0.2", "sine", "440"})
                  .status,
              0);
    std::ofstream(dir / "Strings.sfz") << "<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=69\n";
    const MvTest::RunResult imported =
        MvTest::run({"env", "XDG_DATA_HOME=" + (dir / "data").string(), ZVTOOL_EXE, "chunk", "--import",
                     (dir / "Strings.sfz").string(), "-o", (dir / "strings.bin").string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const MvTest::RunResult plain =
        MvTest::run({"env", "XDG_DATA_HOME=" + (dir / "data").string(), VSTHOST_EXE, "chunk", ZELVIC_SO, "-o",
                     (dir / "plain.bin").string()});
    ASSERT_EQ(plain.status, 0) << plain.err;

    const fs::path a = dir / "a", b = dir / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    fs::copy(dir / "data", a / "data", fs::copy_options::recursive);
    fs::copy(dir / "data", b / "data", fs::copy_options::recursive);

    const Screen s = runEditor(a, dir / "strings.bin");
    ASSERT_EQ(s.status, 0) << s.out;
    // A child of the host's window at the smallest size.
    const std::string child = MvTest::slurp(a / "child.txt");
    EXPECT_EQ(field(child, "Width:"), 800) << child;
    EXPECT_EQ(field(child, "Height:"), 600) << child;
    EXPECT_NE(MvTest::slurp(a / "children.txt").find("1 child"), std::string::npos)
        << MvTest::slurp(a / "children.txt");
    // A changed look is reviewed, then written over the reference with this.
    if (std::getenv("ZELVIC_UI_WRITE_REFERENCE"))
        fs::copy_file(a / "main.png", kReference, fs::copy_options::overwrite_existing);
    EXPECT_LE(MvTest::differingPixels(kReference, a / "main.png"), 200);
    // "Setup" shows the settings page in place of the main view.
    EXPECT_GT(MvTest::differingPixels(a / "main.png", a / "setup.png"), 20000);

    const Screen p = runEditor(b, dir / "plain.bin");
    ASSERT_EQ(p.status, 0) << p.out;
    // One slot of "New Program" under "New Performance": another picture.
    EXPECT_GT(MvTest::differingPixels(kReference, b / "main.png"), 1000);

    // The other adapter, asked for by the setting, draws the same editor by
    // its own text and outline rules: a reference of its own.
    const fs::path g = dir / "g";
    fs::create_directories(g);
    fs::copy(dir / "data", g / "data", fs::copy_options::recursive);
    const Screen gdi = runEditor(g, dir / "strings.bin", "ForceGDI=1");
    ASSERT_EQ(gdi.status, 0) << gdi.out;
    if (std::getenv("ZELVIC_UI_WRITE_REFERENCE"))
        fs::copy_file(g / "main.png", fs::path(ZELVIC_TEST_DATA) / "editor-main-gdi.png",
                      fs::copy_options::overwrite_existing);
    EXPECT_LE(MvTest::differingPixels(fs::path(ZELVIC_TEST_DATA) / "editor-main-gdi.png", g / "main.png"),
              200);
    EXPECT_GT(MvTest::differingPixels(kReference, g / "main.png"), 1000);
}

}  // namespace
