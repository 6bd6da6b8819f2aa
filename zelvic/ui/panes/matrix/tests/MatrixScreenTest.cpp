// The wave matrix and send-effects tabs as the host tool shows them under
// Xvfb: three files dropped on the matrix's left margin make three columns,
// which the saved state shows and the screen matches its reviewed picture;
// FX2 becomes a Delay through its type menu and its knob, as the saved
// performance shows.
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
    return "env HOME='" + dir.string() + "' XDG_DATA_HOME='" + (dir / "data").string() +
           "' XDG_CONFIG_HOME='" + (dir / "config").string() + "' XDG_CACHE_HOME='" +
           (dir / "cache").string() + "' FONTCONFIG_FILE='" + (kScreens / "fonts.conf").string() + "' ";
}

// The pane area of the right tabs, with the tab row.
// The right tabs' page with their header: height pixels from the page's top.
void compareRightTabs(const fs::path& shot, const fs::path& dir, const char* name, int height) {
    const fs::path pane = dir / (std::string("crop-") + name);
    const MvTest::RunResult c = MvTest::run(
        {"convert", shot.string(), "-crop", "663x" + std::to_string(height) + "+359+92", "+repage", pane.string()});
    ASSERT_EQ(c.status, 0) << c.err;
    if (std::getenv("ZELVIC_UI_WRITE_REFERENCE"))
        fs::copy_file(pane, kScreens / name, fs::copy_options::overwrite_existing);
    const int ae = MvTest::differingPixels(kScreens / name, pane);
    EXPECT_GE(ae, 0) << "no comparison: sizes differ?";
    EXPECT_LE(ae, 40) << "differing pixels (" << pane << ")";
    if (::testing::Test::HasFailure())
        fs::copy_file(pane, fs::path(MV_BINARY_DIR) / (std::string("zelvic-") + name),
                      fs::copy_options::overwrite_existing);
}

TEST(MatrixScreen, DroppedFilesMakeColumnsAndBothTabsLookAsReviewed) {
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    for (const char* d : {"data", "config", "cache"}) fs::create_directories(dir / d);
    for (const char* f : {"low", "mid", "high"}) {
        const MvTest::RunResult s =
            MvTest::run({"sox", "-n", "-r", "44100", "-b", "16", (dir / (std::string(f) + ".wav")).string(),
                         "synth", "0.2", "sine", "440"});
        ASSERT_EQ(s.status, 0) << s.err;
    }
    // The tab, a new matrix (Shift on the load button), the drop beside its
    // only row, then the send effects' tab.
    const std::vector<HostScreen::Placed> views = HostScreen::layout(dir);
    std::ofstream(dir / "s.txt") << HostScreen::placed("wait 300\nclick {Wave matrix}\n", views)
                                 << "wait 200\nclick 437 108 shift\nwait 300\n"
                                    "drop 550 200 "
                                 << (dir / "low.wav").string() << " " << (dir / "mid.wav").string() << " "
                                 << (dir / "high.wav").string()
                                 << "\nwait 500\nshot matrix.png\n"
                                 << HostScreen::placed("click {Send FX}\n", views) << "wait 300\nshot fx.png\n"
                                    // FX2's type menu, its "Delay", then its delay knob turned down.
                                    "click 885 115\nwait 300\nclick 896 175\nwait 400\n"
                                    "drag 867 164 827 184\nwait 300\nshot fx-delay.png\n";
    const MvTest::RunResult r = MvTest::run(
        {"sh", "-c",
         "cd '" + dir.string() + "' && " + environment(dir) + "xvfb-run -a -n " +
             std::to_string(6600 + getpid() % 300) + " -s '-screen 0 1024x768x24 -nolisten tcp' " +
             VSTHOST_EXE + " edit " + ZELVIC_SO + " --script s.txt --save-chunk state.bin > log.txt 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");
    ASSERT_TRUE(fs::exists(dir / "matrix.png")) << MvTest::slurp(dir / "log.txt");
    const int tabs = int(HostScreen::view(views, "right-tabs").bottom) - 96;
    compareRightTabs(dir / "matrix.png", dir, "matrix-tab.png", tabs);
    compareRightTabs(dir / "fx.png", dir, "fx-tab.png", tabs);
    compareRightTabs(dir / "fx-delay.png", dir, "fx-tab-delay.png", tabs);

    // The saved matrix: splits 0, 42, 84 and the files in drop order (the
    // state names a document's waves by their place in its wave list).
    const auto py = MvTest::python(
        "import sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import zvstate\n"
        "s = zvstate.read_file(sys.argv[2])\n"
        "ns = '{' + 'urn:zelvic' + '}'\n"
        "for d in s['documents']:\n"
        "    if d['kind'] != 'mtrx': continue\n"
        "    r = d['root']\n"
        "    cols = [e.attrib for e in r.iter() if e.tag.endswith('column')]\n"
        "    names = [(w.get('path') or w.get('file') or w.get('name') or '').split('/')[-1] for w in "
        "s['waves']]\n"
        "    ids = {}\n"
        "    cells = []\n"
        "    for e in r.iter():\n"
        "        a = {k.split('}')[-1]: v for k, v in e.attrib.items()}\n"
        "        if e.tag.endswith('}wave'):\n"
        "            ids[a['id']] = names[int(a['path'])]\n"
        "        elif e.tag.endswith('}cell'):\n"
        "            cells.append(ids[a['wave']])\n"
        "    splits = [list(c.values())[0] for c in cols]\n"
        "    print(' '.join(['0'] + splits), '|', ' '.join(cells))\n",
        {std::string(MV_SOURCE_DIR) + "/tests/support/python", (dir / "state.bin").string()});
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out, "0 42 84 | low.wav mid.wav high.wav\n") << MvTest::slurp(dir / "log.txt");

    // The performance's FX2: a Delay whose time went down from its 750 ms.
    const auto fx = MvTest::python(
        "import sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import zvstate\n"
        "s = zvstate.read_file(sys.argv[2])\n"
        "for d in s['documents']:\n"
        "    if d['kind'] != 'perf': continue\n"
        "    for e in d['root'].iter():\n"
        "        a = {k.split('}')[-1]: v for k, v in e.attrib.items()}\n"
        "        if e.tag.endswith('}fx'):\n"
        "            print(a['bus'], a['type'])\n"
        "            for p in e:\n"
        "                q = {k.split('}')[-1]: v for k, v in p.attrib.items()}\n"
        "                if q['name'] == 'delay':\n"
        "                    print(float(q['value'].rstrip('ms')) < 750)\n",
        {std::string(MV_SOURCE_DIR) + "/tests/support/python", (dir / "state.bin").string()});
    ASSERT_EQ(fx.status, 0) << fx.err;
    EXPECT_EQ(fx.out, "FX2 Delay\nTrue\n") << MvTest::slurp(dir / "log.txt");
}

}  // namespace
#endif
