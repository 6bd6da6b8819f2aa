// The settings panel in the host tool under Xvfb: a check box, a dragged
// octave offset and "Save settings" answered with Return; settings.ini read
// back by configparser, and the Settings and Places pages against reviewed
// pictures.
#include <gtest/gtest.h>

#if defined(VSTHOST_EXE) && defined(ZELVIC_SO)
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

const fs::path kScreens = fs::path(MV_SOURCE_DIR) / "zelvic/ui/tests/screens";

std::string environment(const fs::path& dir) {
    return "env HOME='" + (dir / "home").string() + "' XDG_DATA_HOME='" + (dir / "data").string() +
           "' XDG_CONFIG_HOME='" + (dir / "config").string() + "' XDG_CACHE_HOME='" +
           (dir / "cache").string() + "' FONTCONFIG_FILE='" + (kScreens / "fonts.conf").string() + "' ";
}

// The panel below the head bar against its reviewed picture.
// A mask, when given, paints over what names this run's folders.
void compare(const fs::path& shot, const char* reference, const fs::path& dir, const char* mask = nullptr) {
    const fs::path panel = dir / (std::string("panel-") + reference);
    std::vector<std::string> args = {"convert", shot.string(), "-crop", "1024x580+0+20", "+repage"};
    if (mask) args.insert(args.end(), {"-fill", "black", "-draw", mask});
    args.push_back(panel.string());
    const MvTest::RunResult c = MvTest::run(args);
    ASSERT_EQ(c.status, 0) << c.err;
    if (std::getenv("ZELVIC_UI_WRITE_REFERENCE"))
        fs::copy_file(panel, kScreens / reference, fs::copy_options::overwrite_existing);
    const int ae = MvTest::differingPixels(kScreens / reference, panel);
    EXPECT_GE(ae, 0) << "no comparison: sizes differ?";
    EXPECT_LE(ae, 40) << "differing pixels (" << panel << ")";
    if (ae < 0 || ae > 40)
        fs::copy_file(panel, fs::path(MV_BINARY_DIR) / (std::string("zelvic-setup-") + reference),
                      fs::copy_options::overwrite_existing);
}

TEST(SetupScreen, EditsSaveToTheIniFileAndThePagesLookAsReviewed) {
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    for (const char* d : {"data/Zelvic", "config", "cache", "home/Samples"}) fs::create_directories(dir / d);
    // One place, so that its row shows the painted buttons.
    const auto seed = MvTest::python(
        "import sys\n"
        "open(sys.argv[1], 'w', encoding='utf-16').write("
        "'[Global]\\nCompat=2400\\nNumPaths=1\\nPath0=' + sys.argv[2] + '\\nAlias0=Samples\\n')\n",
        {(dir / "data/Zelvic/settings.ini").string(), (dir / "home/Samples").string()});
    ASSERT_EQ(seed.status, 0) << seed.err;
    // "Setup", the first check box, the octave offset dragged up, then the
    // save with its question answered; last the Places tab.
    const fs::path settings = dir / "settings.png", places = dir / "places.png";
    std::ofstream(dir / "s.txt") << "wait 300\nclick 992 9\nwait 400\nclick 548 109\nwait 300\n"
                                    "drag 664 508 664 488\nwait 300\nmove 1000 590\nwait 200\nshot "
                                 << settings.string()
                                 << "\nanswer Return Save settings\nclick 306 581\nwait 800\n"
                                    "click 30 201\nwait 400\nmove 1000 590\nwait 200\nshot "
                                 << places.string() << "\n";
    const MvTest::RunResult r = MvTest::run({"sh", "-c",
                                             "cd '" + dir.string() + "' && " + environment(dir) +
                                                 "xvfb-run -a -n " + std::to_string(6600 + getpid() % 300) +
                                                 " -s '-screen 0 1024x768x24 -nolisten tcp' " + VSTHOST_EXE +
                                                 " edit " + ZELVIC_SO + " --script s.txt > log.txt 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");
    ASSERT_TRUE(fs::exists(places)) << MvTest::slurp(dir / "log.txt");
    EXPECT_NE(MvTest::slurp(dir / "log.txt").find("answered \"Save settings\""), std::string::npos);

    const auto py = MvTest::python(
        "import sys, configparser\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform = str\n"
        "c.read(sys.argv[1], encoding='utf-16')\n"
        "s = c['Settings']\n"
        "print(s['SaveAllWavesInFXB'], int(s['OctaveOffset']) > 0, s['UndoQueueSize'])\n",
        {(dir / "data/Zelvic/settings.ini").string()});
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out, "1 True 50\n");

    compare(settings, "setup-settings.png", dir);
    compare(places, "setup-places.png", dir, "rectangle 190 98 790 120");
}

}  // namespace
#endif
