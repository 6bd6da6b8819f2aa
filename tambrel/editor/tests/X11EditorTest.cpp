// The editor as people see it: opened by the host tool under Xvfb, its
// window measured, its picture compared with the reviewed one, and clicked,
// dragged and its menus used through the server; the saved chunk tells what
// reached the plug-in. A host's scan loads no window module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const fs::path kReference = fs::path(MV_TEST_DATA) / "panel.png";

int field(const std::string& info, const std::string& name) {
    const std::size_t at = info.find(name);
    return at == std::string::npos ? -99999 : std::atoi(info.c_str() + at + name.size());
}

TEST(TambrelEditorOnX11, AScanLoadsNoWindowModule) {
    MvTest::TempDir dir;
    const MvTest::RunResult r =
        MvTest::run({"sh", "-c",
                     "XDG_DATA_HOME='" + (dir / "data").string() + "' LD_DEBUG=files " + VSTHOST_EXE +
                         " info " + TAMBREL_SO + " 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("mvgui"), std::string::npos) << r.out;
    // With the editor: 0x39, as real hosts read it.
    const MvTest::RunResult info =
        MvTest::run({"env", "XDG_DATA_HOME=" + (dir / "data").string(), VSTHOST_EXE, "info", TAMBREL_SO});
    ASSERT_EQ(info.status, 0) << info.err;
    const MvTest::RunResult flags = MvTest::run(
        {"/usr/bin/python3", "-c", "import json,sys; print(hex(json.loads(sys.stdin.read())['flags']))"},
        info.out);
    EXPECT_EQ(flags.out, "0x39\n") << flags.err;
}

// waitfor TEXT: until the log holds TEXT (at most 10 s on a loaded machine).
const char* const kScript = R"(set -e
waitfor() { i=0; until grep -q "$1" log.txt; do i=$((i+1)); [ $i -lt 1000 ] || exit 3; sleep 0.01; done; }
"$1" edit "$2" --save-chunk chunk.bin 2> log.txt &
pid=$!
waitfor 'editor open'
host=$(sed -n 's/.*editor open in window \(0x[0-9a-f]*\).*/\1/p' log.txt)
child=$(xwininfo -children -id $host | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | head -1)
xwininfo -id $child > child.txt
i=0; while :; do import -window $child shot.png; i=$((i+1));
  n=$(compare -metric AE -fuzz 10% "$3" shot.png null: 2>&1 || true);
  [ "${n%%.*}" -le 60 ] 2>/dev/null && break; [ $i -lt 50 ] || break; sleep 0.1; done
findmenu() { i=0; rm -f menu.txt; until [ -s menu.txt ]; do i=$((i+1)); [ $i -lt 200 ] || exit 4; sleep 0.05;
  for w in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    if xwininfo -id $w | grep -q 'Override Redirect State: yes' && xwininfo -id $w | grep -q IsViewable; then
      xwininfo -id $w > menu.txt; fi
  done; done; }
# Slot switch 1 on.
xdotool mousemove --window $child 300 12 click 1
sleep 0.3
# The first knob of slot 3 dragged up.
xdotool mousemove --window $child 622 37 mousedown 1
for p in "626 35" "632 32" "638 28" "644 24" "648 20"; do sleep 0.05; xdotool mousemove --window $child $p; done
sleep 0.1
xdotool mouseup 1
sleep 0.3
# Delay from type list 2.
xdotool mousemove --window $child 525 14 click 1
findmenu
# "Delay" heads the second column's sixth group.
mx=$(sed -n 's/.*Absolute upper-left X: *//p' menu.txt); my=$(sed -n 's/.*Absolute upper-left Y: *//p' menu.txt)
sleep 0.2
xdotool mousemove $((mx + 131)) $((my + 152)) sleep 0.2 click 1
sleep 0.3
# A right click on a knob opens its assignment menu.
xdotool mousemove --window $child 312 37 click 3
findmenu
xdotool key Escape
sleep 0.3
kill -TERM $pid
wait $pid
)";

TEST(TambrelEditorOnX11, TheWindowPictureClicksDragsAndMenus) {
    MvTest::TempDir dir;
    std::ofstream(dir / "run.sh") << kScript;
    const MvTest::RunResult r =
        MvTest::run({"sh", "-c",
                     "cd '" + dir.path().string() + "' && XDG_DATA_HOME='" + (dir / "data").string() +
                         "' xvfb-run -a -n " + std::to_string(5000 + getpid() % 250) + " sh run.sh " +
                         VSTHOST_EXE + " " + TAMBREL_SO + " " + kReference.string() + " 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err << slurp(dir / "log.txt");
    const std::string child = slurp(dir / "child.txt");
    EXPECT_EQ(field(child, "Width:"), 745) << child;
    EXPECT_EQ(field(child, "Height:"), 75) << child;
    EXPECT_FALSE(slurp(dir / "menu.txt").empty());
    const MvTest::RunResult ae =
        MvTest::run({"compare", "-metric", "AE", "-fuzz", "10%", kReference, dir / "shot.png", "null:"});
    EXPECT_LE(std::atoi(ae.err.c_str()), 60) << ae.err;

    // Program 0 of the bank: slot 1 on, slot 2 Delay (and on), the knob turned.
    const MvTest::RunResult v = MvTest::python(
        "import struct, sys\n"
        "d = open(sys.argv[1], 'rb').read(); v = struct.unpack('<31f', d[24:148])\n"
        "print(v[0], v[1], round(v[4] * 127), v[12] > 0.5)\n",
        {(dir / "chunk.bin").string()});
    EXPECT_EQ(v.out, "1.0 1.0 26 True\n") << v.err << slurp(dir / "log.txt");
}

// Held buttons leave the host free: each control dragged or held through the
// host tool's script, which waits for the editor's idle after every step (a
// control that held the host would leave it waiting until the timeout).
TEST(TambrelEditorOnX11, HeldButtonsLeaveTheHostFreeAndTheValueFollows) {
    MvTest::TempDir dir;
    std::ofstream(dir / "drag.txt") << "drag 312 37 340 38\n"  // knob 1 of slot 1, a quarter turn on
                                       "press 300 12\nwait 400\nmove 301 13\nrelease 301 13\n"  // its switch
                                       "press 100 60\nwait 400\nrelease 100 60\n";  // the next button held
    const MvTest::RunResult r = MvTest::run(
        {"sh", "-c",
         "cd '" + dir.path().string() + "' && XDG_DATA_HOME='" + (dir / "data").string() + "' timeout 60 xvfb-run -a -n " +
             std::to_string(5300 + getpid() % 250) + " " + VSTHOST_EXE + " edit " + TAMBREL_SO +
             " --script drag.txt --save-chunk chunk.bin 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const MvTest::RunResult v = MvTest::python(
        "import struct, sys\n"
        "d = open(sys.argv[1], 'rb').read(); v = struct.unpack('<31f', d[24:148])\n"
        "print(v[0], 0.75 < v[6] < 0.92)\n",
        {(dir / "chunk.bin").string()});
    EXPECT_EQ(v.out, "1.0 True\n") << v.err << r.out;
}

}  // namespace
