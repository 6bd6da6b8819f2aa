// The editor as the host tool shows it under Xvfb, against a reviewed
// picture. Fonts come only from the folders that the test's fontconfig
// file names, so the picture does not change with a machine's other fonts.
#include <gtest/gtest.h>

#if defined(VSTHOST_EXE) && defined(ZELVIC_SO)
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
#endif
