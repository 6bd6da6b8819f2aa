// The panel of every control as people see it: drawn headless and through
// the X server into the same reviewed picture, and clicked, double-clicked,
// dropped on and its menu chosen through the server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "podo/gui/tests/Fixture.h"
#include "podo/gui/tests/Panel.h"
#include "sys/gfx/Image.h"
#include "tests/support/Fixtures.h"

using namespace PodoGuiTest;
namespace fs = std::filesystem;

namespace {

const fs::path kReference = fs::path(MV_TEST_DATA) / "panel.png";

// Pixels that differ by more than 10% between two pictures.
TEST(Panel, TheHeadlessPictureMatchesTheReviewedOne) {
    Sys::Win::ScopedHeadless ui;
    Plugin plugin;
    Editor editor(&plugin);
    editor.setSize(PodoPanel::kWidth, PodoPanel::kHeight);
    editor.build = [&](VSTGUI::CFrame& f) { PodoPanel::build(f, &editor); };
    ASSERT_TRUE(editor.open(reinterpret_cast<void*>(uintptr_t(0x42))));
    const Sys::Gfx::Surface s = editor.getFrame()->drawOffscreen();
    EXPECT_EQ(s.width(), PodoPanel::kWidth);
    MvTest::TempDir tmp;
    MvTest::writeFile(tmp / "panel.png", Sys::Gfx::encodePng(s));
    // A changed look is reviewed, then written over the reference with this.
    if (std::getenv("PODO_GUI_WRITE_REFERENCE")) MvTest::writeFile(kReference, Sys::Gfx::encodePng(s));
    const int ae = MvTest::differingPixels(kReference, tmp / "panel.png");
    EXPECT_GE(ae, 0);
    EXPECT_LE(ae, 20) << "differing pixels";
}

// Runs the script text under Xvfb with the host tool and the panel plug-in.
int underXvfb(const fs::path& dir, const std::string& script, std::string& out) {
    std::ofstream(dir / "run.sh") << script;
    const MvTest::RunResult r = MvTest::run(
        {"sh", "-c",
         "cd '" + dir.string() + "' && xvfb-run -a -n " + std::to_string(4700 + getpid() % 250) +
             " sh run.sh " + VSTHOST_EXE + " " + PANEL_PLUGIN + " " + kReference.string() + " 2>&1"});
    out = r.out + r.err;
    return r.status;
}

// waitfor TEXT: until the log holds TEXT (at most 10 s, as a loaded machine may need).
const char* const kOpen =
    "set -e\n"
    "waitfor() { i=0; until grep -q \"$1\" log.txt; do i=$((i+1)); [ $i -lt 1000 ] || exit 3; sleep 0.01; "
    "done; }\n"
    "\"$1\" edit \"$2\" 2> log.txt &\n"
    "pid=$!\n"
    "waitfor 'editor open'\n"
    "host=$(sed -n 's/.*editor open in window \\(0x[0-9a-f]*\\).*/\\1/p' log.txt)\n"
    "child=$(xwininfo -children -id $host | sed -n 's/^ *\\(0x[0-9a-f]*\\) .*/\\1/p' | head -1)\n"
    "xwininfo -id $child > child.txt\n";

// The picture once it is drawn: taken until it matches or 50 tries passed.
const char* const kShot =
    "i=0; while :; do import -window $child shot.png; i=$((i+1));\n"
    "  n=$(compare -metric AE -fuzz 10% \"$3\" shot.png null: 2>&1 || true);\n"
    "  [ \"${n%%.*}\" -le 40 ] 2>/dev/null && break; [ $i -lt 50 ] || break; sleep 0.1; done\n";

// Until the override-redirect window that is mapped, the open menu, is found.
const char* const kFindMenu =
    "i=0; rm -f menu.txt; until [ -s menu.txt ]; do i=$((i+1)); [ $i -lt 200 ] || exit 4; sleep 0.05;\n"
    "  for w in $(xwininfo -root -children | sed -n 's/^ *\\(0x[0-9a-f]*\\) .*/\\1/p'); do\n"
    "    if xwininfo -id $w | grep -q 'Override Redirect State: yes' && xwininfo -id $w | grep -q "
    "IsViewable; "
    "then\n"
    "      xwininfo -id $w > menu.txt; fi\n"
    "  done; done\n";

int field(const std::string& info, const std::string& name) {
    const std::size_t at = info.find(name);
    return at == std::string::npos ? -99999 : std::atoi(info.c_str() + at + name.size());
}

TEST(PanelOnX11, ThePictureClicksAndTheMenuThroughTheServer) {
    MvTest::TempDir tmp;
    const std::string script = std::string(kOpen) + kShot +
                               // Right click on the knob, then a double click on it.
                               "xdotool mousemove --window $child 30 70 click 3\n"
                               "waitfor 'value=-1.250'\n"
                               "xdotool mousemove --window $child 30 55 click --repeat 2 --delay 40 1\n"
                               "waitfor 'value=5.500'\n"
                               // A right click on the plain control opens the menu there.
                               "xdotool mousemove --window $child 300 60 click 3\n" +
                               kFindMenu +
                               "xdotool key Down Return\n"
                               "waitfor 'menu command=1'\n"
                               "xdotool mousemove --window $child 300 60 click 3\n" +
                               kFindMenu +
                               "xdotool key Escape\n"
                               "waitfor 'menu command=0'\n"
                               "kill -TERM $pid\n"
                               "wait $pid\n";
    std::string out;
    ASSERT_EQ(underXvfb(tmp.path(), script, out), 0) << out << MvTest::slurp(tmp / "log.txt");
    const std::string log = MvTest::slurp(tmp / "log.txt");
    EXPECT_NE(log.find("report tag=0 value=-1.250\n"), std::string::npos) << log;
    // The first click of the two turns the knob to its top (circular mode).
    EXPECT_NE(log.find("report tag=0 value=5.500\n"), std::string::npos) << log;
    EXPECT_NE(log.find("report tag=8 value=-1.000\nmenu command=1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("menu command=0\n"), std::string::npos) << log;

    const std::string child = MvTest::slurp(tmp / "child.txt"), menu = MvTest::slurp(tmp / "menu.txt");
    ASSERT_FALSE(menu.empty()) << "no menu window was found";
    EXPECT_EQ(field(menu, "Absolute upper-left X:"), field(child, "Absolute upper-left X:") + 300) << menu;
    EXPECT_EQ(field(menu, "Absolute upper-left Y:"), field(child, "Absolute upper-left Y:") + 60) << menu;
    EXPECT_EQ(field(child, "Width:"), PodoPanel::kWidth);

    const int ae = MvTest::differingPixels(kReference, tmp / "shot.png");
    EXPECT_GE(ae, 0);
    EXPECT_LE(ae, 40) << "differing pixels";
}

TEST(PanelOnX11, AFileDroppedOnTheKnobReachesTheListener) {
    MvTest::TempDir tmp;
    std::ofstream(tmp / "loop.wav") << "RIFF";
    std::ofstream(tmp / "drop.txt") << "drop 30 70 " + (tmp / "loop.wav").string() + "\nwait 100\n";
    const std::string script = "\"$1\" edit \"$2\" --script drop.txt 2> log.txt\n";
    std::string out;
    ASSERT_EQ(underXvfb(tmp.path(), script, out), 0) << out << MvTest::slurp(tmp / "log.txt");
    const std::string log = MvTest::slurp(tmp / "log.txt");
    EXPECT_NE(log.find("report tag=0 value=7.250 file=" + (tmp / "loop.wav").string() + "\n"),
              std::string::npos)
        << log;
}

}  // namespace
