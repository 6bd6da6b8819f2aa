// The editor's art as the kit loads it from the resources, and the panel of
// every control as people see it: drawn headless and through the X server
// into the same reviewed picture, its key clicked through the server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sys/gfx/Image.h"
#include "tests/support/Fixtures.h"
#include "velisa/editor/tests/Fixture.h"
#include "velisa/editor/tests/Panel.h"

using namespace VelisaEditorTest;
namespace fs = std::filesystem;

namespace {

// Both panel tests compare with this one file, the headless one allowing 20 differing pixels and
// the X11 one 40.
const fs::path kReference = fs::path(MV_TEST_DATA) / "panel.png";

TEST(Art, EveryBitmapOfTheTableLoadsFromTheResourcesAtItsSize) {
    std::ifstream table(fs::path(MV_SOURCE_DIR) / "velisa/editor/art/bitmaps.csv");
    ASSERT_TRUE(table);
    std::string line;
    int rows = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream s(line);
        std::string id, name, w, h;
        // Columns are taken by position: id, name, width, height. The name is read just to step
        // past it, and anything after the height is ignored.
        std::getline(s, id, ',');
        std::getline(s, name, ',');
        std::getline(s, w, ',');
        std::getline(s, h, ',');
        CBitmap b(std::stoi(id));
        EXPECT_TRUE(b.isLoaded()) << id;
        EXPECT_EQ(b.getWidth(), std::stoi(w)) << id;
        EXPECT_EQ(b.getHeight(), std::stoi(h)) << id;
        ++rows;
    }
    // Without this count, a table cut short would still pass, as the loop checks just the rows it
    // finds. Adding a bitmap means raising the number.
    EXPECT_EQ(rows, 146);
    // The key colour of a knob's corner is left out when drawn transparently.
    CBitmap knob(10301);
    knob.setTransparentColor(CColor{255, 0, 0, 255});
    // The same corner pixel both ways: opaque red in the plain surface, alpha 0 in the one with
    // the key applied.
    EXPECT_EQ(knob.surface(false).color(0, 0), (Sys::Gfx::Color{255, 0, 0, 255}));
    EXPECT_EQ(knob.surface(true).color(0, 0).a, 0);
}

TEST(Panel, TheHeadlessPictureMatchesTheReviewedOne) {
    // Declared first so that it is destroyed last, after the editor and the plug-in.
    W::ScopedHeadless ui;
    Plugin plugin;
    Editor editor(&plugin);
    ASSERT_TRUE(editor.open(reinterpret_cast<void*>(uintptr_t(0x42))));
    CFrame* frame = editor.getFrame();
    frame->setViewSize(CRect(0, 0, VelisaPanel::kWidth, VelisaPanel::kHeight));
    VelisaPanel::build(*frame, &editor);
    const Sys::Gfx::Surface s = frame->drawOffscreen();
    MvTest::TempDir tmp;
    MvTest::writeFile(tmp / "panel.png", Sys::Gfx::encodePng(s));
    // A changed look is reviewed, then written over the reference with this.
    if (std::getenv("VELISA_EDITOR_WRITE_REFERENCE")) MvTest::writeFile(kReference, Sys::Gfx::encodePng(s));
    const int ae = MvTest::differingPixels(kReference, tmp / "panel.png");
    // A negative result would slip under the upper limit, so it is ruled out separately.
    EXPECT_GE(ae, 0);
    EXPECT_LE(ae, 20) << "differing pixels";
}

// Runs the script in dir on a virtual X server and returns its exit status. The script sees the
// host tool as $1, the plug-in as $2 and the reference picture as $3.
int underXvfb(const fs::path& dir, const std::string& script, std::string& out) {
    std::ofstream(dir / "run.sh") << script;
    // Display numbers start from 5200 to 5449 by process id, so that parallel runs seldom meet:
    // process 1234 starts at 5434. With -a, xvfb-run looks for another if that one is taken.
    const MvTest::RunResult r = MvTest::run(
        {"sh", "-c",
         "cd '" + dir.string() + "' && xvfb-run -a -n " + std::to_string(5200 + getpid() % 250) +
             " sh run.sh " + VSTHOST_EXE + " " + PANEL_PLUGIN + " " + kReference.string() + " 2>&1"});
    out = r.out + r.err;
    return r.status;
}

TEST(PanelOnX11, ThePictureAndTheKeysTopAndBottomRowsThroughTheServer) {
    MvTest::TempDir tmp;
    const std::string key = std::to_string(VelisaPanel::kKeyX + 3);
    // Rows 90 and 134 are the first and last of the upper part's 45; row 135 would already hit the
    // lower part.
    const std::string top = std::to_string(VelisaPanel::kKeyTop),
                      bottom = std::to_string(VelisaPanel::kKeyTop + 44);
    // Each click waits for its report in the log before the next is sent; waitfor gives up with
    // status 3 after 1000 tries. The picture is taken before the first click, so that no pressed
    // control shows in it. Up to 50 shots are tried until one is close enough, and running out
    // does not fail the script, since the last shot is compared again below. The final wait makes
    // the host's own exit status the script's.
    const std::string script =
        "set -e\n"
        "waitfor() { i=0; until grep -q \"$1\" log.txt; do i=$((i+1)); [ $i -lt 1000 ] || exit 3; sleep "
        "0.01; "
        "done; }\n"
        "\"$1\" edit \"$2\" 2> log.txt &\n"
        "pid=$!\n"
        "waitfor 'editor open'\n"
        "host=$(sed -n 's/.*editor open in window \\(0x[0-9a-f]*\\).*/\\1/p' log.txt)\n"
        "child=$(xwininfo -children -id $host | sed -n 's/^ *\\(0x[0-9a-f]*\\) .*/\\1/p' | head -1)\n"
        "xwininfo -id $child > child.txt\n"
        "i=0; while :; do import -window $child shot.png; i=$((i+1));\n"
        "  n=$(compare -metric AE -fuzz 10% \"$3\" shot.png null: 2>&1 || true);\n"
        "  [ \"${n%%.*}\" -le 40 ] 2>/dev/null && break; [ $i -lt 50 ] || break; sleep 0.1; done\n"
        "xdotool mousemove --window $child " +
        key + " " + top +
        " click 1\n"
        "waitfor 'tag=20 value=0.000'\n"
        "xdotool mousemove --window $child " +
        key + " " + bottom +
        " click 1\n"
        "waitfor 'value=1.000'\n"
        "xdotool mousemove --window $child 170 16 click 3\n"
        "waitfor 'value=-2.000'\n"
        "kill -TERM $pid\n"
        "wait $pid\n";
    std::string out;
    ASSERT_EQ(underXvfb(tmp.path(), script, out), 0) << out << MvTest::slurp(tmp / "log.txt");
    const std::string log = MvTest::slurp(tmp / "log.txt");
    // The value grows with the row clicked: the first of 45 gives 1/45, or 0.022, and the last
    // 45/45, or 1.000. A 0.000 follows each directly.
    EXPECT_NE(log.find("report tag=20 value=0.022\nreport tag=20 value=0.000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("report tag=20 value=1.000\nreport tag=20 value=0.000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("report tag=1 value=-2.000\n"), std::string::npos) << log;
    const std::string child = MvTest::slurp(tmp / "child.txt");
    EXPECT_NE(child.find("Width: " + std::to_string(VelisaPanel::kWidth)), std::string::npos) << child;
    const int ae = MvTest::differingPixels(kReference, tmp / "shot.png");
    EXPECT_GE(ae, 0);
    EXPECT_LE(ae, 40) << "differing pixels";
}

}  // namespace
