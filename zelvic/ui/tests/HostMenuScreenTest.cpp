// An option menu and a dialog of the editor inside the host tool under
// Xvfb: each holds the host's thread in its loop while the script goes on,
// so a click picks an entry, a key answers the dialog, and the saved state
// shows both; a script that ends with the menu open closes it and fails
// instead of hanging.
#include <gtest/gtest.h>

#if defined(VSTHOST_EXE) && defined(ZELVIC_SO)
#include "zelvic/ui/tests/HostScreen.h"

namespace {

namespace fs = std::filesystem;

// The first slot's output as saved.
const std::string kReadOutput = HostScreen::kReadState + R"(
for d in state['documents']:
    if d['kind'] != 'perf': continue
    for e in d['root'].iter():
        if e.tag.endswith('}slot'):
            print({k.split('}')[-1]: v for k, v in e.attrib.items()}['output'])
            break
)";

// Pixels of the menu's face colour inside the rectangle.
int menuPixels(const fs::path& shot, const char* crop) {
    const MvTest::RunResult r = MvTest::run(
        {"convert", shot.string(), "-crop", crop, "+repage", "-fill", "black", "+opaque", "rgb(242,242,242)",
         "-fill", "white", "-opaque", "rgb(242,242,242)", "-format", "%[fx:int(mean*w*h+0.5)]", "info:"});
    return r.status == 0 ? std::atoi(r.out.c_str()) : -1;
}

TEST(HostMenuScreen, AClickInsideTheMenusLoopPicksAndAnOpenMenuAtTheEndFails) {
    // The slot row's output box at (305, 204); "M 3" is its seventh entry.
    struct Case {
        const char* name;
        const char* script;
        int status;
        const char* output;
        const char* log;
    } cases[] = {
        {"picked", "wait 300\nclick 305 204\nwait 300\nshot open.png\nclick 317 343\nwait 200\n", 0, "M 3\n",
         ""},
        {"left open", "wait 300\nclick 305 204\nwait 300\nshot open.png\n", 1, "S 1+2\n",
         "the script ended with a menu or dialog of the editor open"},
    };
    int display = 7000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MvTest::TempDir tmp;
        const fs::path dir = tmp.path();
        HostScreen::makeFolders(dir);
        std::ofstream(dir / "s.txt") << c.script;
        const MvTest::RunResult r = MvTest::run(
            {"sh", "-c",
             "cd '" + dir.string() + "' && " + HostScreen::environment(dir) + "timeout 60 xvfb-run -a -n " +
                 std::to_string(display + getpid() % 300) + " -s '-screen 0 1024x768x24 -nolisten tcp' " +
                 VSTHOST_EXE + " edit " + ZELVIC_SO +
                 " --script s.txt --screenshot after.png --save-chunk saved.bin > log.txt 2>&1"});
        display += 300;
        const std::string log = MvTest::slurp(dir / "log.txt");
        ASSERT_EQ(r.status, c.status) << log;
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        // The open menu shows over the window in the script's picture: its
        // face fills most of its rectangle, and none of it is left after a
        // pick (a failed run ends, under the timeout, with no picture).
        EXPECT_GT(menuPixels(dir / "open.png", "80x230+284+216"), 80 * 230 / 2);
        if (c.status == 0) {
            EXPECT_EQ(menuPixels(dir / "after.png", "80x230+284+216"), 0);
        }
        const MvTest::RunResult state = HostScreen::readState(dir, kReadOutput);
        ASSERT_EQ(state.status, 0) << state.err;
        EXPECT_EQ(state.out, c.output);
    }
}

TEST(HostMenuScreen, KeysReachADialogTheScriptNames) {
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    HostScreen::makeFolders(dir);
    const MvTest::RunResult sox = MvTest::run(
        {"sox", "-n", "-r", "44100", "-b", "16", (dir / "low.wav").string(), "synth", "0.2", "sine", "440"});
    ASSERT_EQ(sox.status, 0) << sox.err;
    // A file dropped on the key map asks for its mapping; Return confirms.
    std::ofstream(dir / "s.txt") << "wait 300\ndialog Auto mapping options\ndrop 600 200 "
                                 << (dir / "low.wav").string() << "\nwait 300\nkey Return\nwait 200\n";
    const MvTest::RunResult r = MvTest::run(
        {"sh", "-c",
         "cd '" + dir.string() + "' && " + HostScreen::environment(dir) + "timeout 60 xvfb-run -a -n " +
             std::to_string(7600 + getpid() % 300) + " -s '-screen 0 1024x768x24 -nolisten tcp' " +
             VSTHOST_EXE + " edit " + ZELVIC_SO + " --script s.txt --save-chunk saved.bin > log.txt 2>&1"});
    ASSERT_EQ(r.status, 0) << MvTest::slurp(dir / "log.txt");
    const MvTest::RunResult state = HostScreen::readState(dir, HostScreen::kReadState + R"(
for d in state['documents']:
    if d['kind'] != 'prgm': continue
    for e in d['root'].iter():
        if e.tag.endswith('}group'):
            print({k.split('}')[-1]: v for k, v in e.attrib.items()}['name'])
)");
    ASSERT_EQ(state.status, 0) << state.err;
    EXPECT_EQ(state.out, "low\n");
}

}  // namespace
#endif
