// The file browser in the host tool under Xvfb: browsing a folder of the
// home directory, opening a wave with a double click and dragging another
// onto the key mapper with the pointer; the pane against a reviewed picture
// and the saved state read back by the state reader.
#include <gtest/gtest.h>

#if defined(VSTHOST_EXE) && defined(ZELVIC_SO)
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/Fixtures.h"
#include "zelvic/ui/tests/HostScreen.h"

namespace fs = std::filesystem;

namespace {

const fs::path kScreens = fs::path(MV_SOURCE_DIR) / "zelvic/ui/tests/screens";

std::string environment(const fs::path& dir) {
    return "env HOME='" + (dir / "home").string() + "' XDG_DATA_HOME='" + (dir / "data").string() +
           "' XDG_CONFIG_HOME='" + (dir / "config").string() + "' XDG_CACHE_HOME='" +
           (dir / "cache").string() + "' FONTCONFIG_FILE='" + (kScreens / "fonts.conf").string() + "' ";
}

TEST(FileBrowserScreen, BrowsingOpeningAndDraggingOutLookAndSaveAsReviewed) {
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    for (const char* d : {"data", "config", "cache", "home/Samples/drums"}) fs::create_directories(dir / d);
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", (dir / "home/Samples/kick.wav").string(),
                 "synth", "0.3", "sine", "60"});
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1",
                 (dir / "home/Samples/a-rather-long-file-name-for-the-list.wav").string(), "synth", "0.1",
                 "sine", "440"});
    // The tab, "Home" among the drives, "Samples" in it; then a click on kick.wav.
    // Pauses between the clicks keep them from reading as double clicks.
    const fs::path shot = dir / "browser.png";
    const std::vector<HostScreen::Placed> views = HostScreen::layout(dir);
    std::ofstream(dir / "s.txt")
        << HostScreen::placed("wait 200\nclick {File browser}\nwait 200\n", views)
        << "double 44 153\nwait 300\n"
           "double 50 137\nwait 1200\nclick 60 169\nwait 300\nmove 600 300\nwait 300\n"
           "shot "
        << shot.string()
        << "\n"
           // Open kick.wav, then hold the long name and drag it onto the key mapper;
           // the drop's auto-map dialog takes Return (its Ok).
           "answer Return Auto mapping options\n"
           "wait 1200\ndouble 60 169\nwait 1200\npress 60 154\nwait 800\nmove 200 154\n"
           "move 500 150\nmove 700 200\nwait 100\nrelease 700 200\nwait 500\n";
    const MvTest::RunResult r = MvTest::run(
        {"sh", "-c",
         "cd '" + dir.string() + "' && " + environment(dir) + "xvfb-run -a -n " +
             std::to_string(6300 + getpid() % 300) + " -s '-screen 0 1024x768x24 -nolisten tcp' " +
             VSTHOST_EXE + " edit " + ZELVIC_SO + " --script s.txt --save-chunk state.bin > log.txt 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");
    ASSERT_TRUE(fs::exists(shot)) << MvTest::slurp(dir / "log.txt");

    // The pane alone, with the places box (it shows this run's folder) painted over.
    const HostScreen::Placed left = HostScreen::view(views, "left-tabs");
    const fs::path pane = dir / "pane.png";
    const MvTest::RunResult c =
        MvTest::run({"convert", shot.string(), "-crop", "440x" + std::to_string(int(left.bottom) - 116) + "+20+94",
                     "+repage", "-fill", "black", "-draw",
                     "rectangle 30 4 390 24", pane.string()});
    ASSERT_EQ(c.status, 0) << c.err;
    if (std::getenv("ZELVIC_UI_WRITE_REFERENCE"))
        fs::copy_file(pane, kScreens / "filebrowser.png", fs::copy_options::overwrite_existing);
    const int ae = MvTest::differingPixels(kScreens / "filebrowser.png", pane);
    EXPECT_GE(ae, 0) << "no comparison: sizes differ?";
    EXPECT_LE(ae, 40) << "differing pixels (" << pane << ")";
    if (HasFailure())
        fs::copy_file(pane, fs::path(MV_BINARY_DIR) / "zelvic-filebrowser-screen.png",
                      fs::copy_options::overwrite_existing);

    // The double-clicked wave and the dragged one are in the saved state.
    const auto py = MvTest::python(
        "import sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import zvstate\n"
        "s = zvstate.read_file(sys.argv[2])\n"
        "names = sorted((w.get('path') or w.get('file') or '').split('/')[-1]"
        " for w in s['waves'])\n"
        "print(' '.join(names))\n"
        // The drop on the key map made a group that plays the dragged wave.
        "for doc in s['documents']:\n"
        "    if doc['kind'] == 'prgm':\n"
        "        for g in doc['root'].iter():\n"
        "            if g.tag.endswith('}group'):\n"
        "                print('group', g.get(g.tag.split('}')[0] + '}name'))\n",
        {std::string(MV_SOURCE_DIR) + "/tests/support/python", (dir / "state.bin").string()});
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out.substr(0, py.out.find('\n') + 1), "a-rather-long-file-name-for-the-list.wav kick.wav\n")
        << MvTest::slurp(dir / "log.txt");
    EXPECT_NE(py.out.find("\ngroup "), std::string::npos) << MvTest::slurp(dir / "log.txt");
}

}  // namespace
#endif
