// The test editor as people see it: vsthost opens it under Xvfb, xwininfo
// finds the frame as a child of the host's window, xdotool turns the knob
// through the server, the chunk shows the new value and the picture matches
// the reviewed one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& cmd, int* code = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int st = pclose(p);
    if (code) *code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/sys_vstgui_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

// drag: the knob from the top of its circle to its right (circular mode),
// or nothing. The picture is taken once it shows what the editor drew
// (ready: a command that holds once it does), 20 s at most on a loaded
// machine; the host then ends, saving the chunk.
std::string script(bool drag, const std::string& ready) {
    return std::string(
               "set -e\n"
               "\"$1\" edit \"$2\" --save-chunk c.txt 2> log.txt &\n"
               "pid=$!\n"
               "i=0; until grep -q 'editor open' log.txt; do i=$((i+1)); [ $i -lt 2000 ] || exit 3; "
               "sleep 0.01; done\n"
               "host=$(sed -n 's/.*editor open in window \\(0x[0-9a-f]*\\).*/\\1/p' log.txt)\n"
               "xwininfo -children -id $host > children.txt\n"
               "child=$(sed -n 's/^ *\\(0x[0-9a-f]*\\) .*/\\1/p' children.txt | head -1)\n"
               // Input before the window is mapped would reach the host's.
               "i=0; until xwininfo -id $child > child.txt && grep -q IsViewable child.txt; do "
               "i=$((i+1)); [ $i -lt 2000 ] || exit 4; sleep 0.01; done\n") +
           (drag ? "xdotool mousemove --window $child 20 12 mousedown 1 mousemove --window $child 24 14 "
                   "mousemove --window $child 28 20 mouseup 1\n"
                 : "") +
           "i=0; until import -window $child shot.png && " + ready +
           "; do i=$((i+1)); [ $i -lt 200 ] || break; sleep 0.1; done\n"
           "kill -TERM $pid\n"
           "wait $pid\n";
}

// Pixels of the picture that differ from the reviewed one, as a shell
// command's output.
std::string differing(const std::string& shot) {
    return "compare -metric AE -fuzz 10% " + std::string(MV_TEST_DATA) + "/editor.png " + shot +
           " null: 2>&1";
}

TEST(KitOnX11, KnobTurnedThroughTheServerAndThePictureMatches) {
    TempDir tmp;
    for (bool drag : {true, false}) {
        const fs::path dir = tmp.path / (drag ? "drag" : "still");
        fs::create_directory(dir);
        // Turned, the reviewed picture; still, the panel drawn with the
        // knob's other frame.
        std::ofstream(dir / "run.sh")
            << script(drag, "ae=$(" + differing("shot.png") + " | cut -d' ' -f1); [ \"$ae\" " +
                                (drag ? "-le 20" : "-lt 1000 ] && [ \"$ae\" -gt 100") + " ]");
        int code = -1;
        const std::string out =
            run("cd " + dir.string() + " && xvfb-run -a -n " + std::to_string(4400 + getpid() % 300) +
                    " sh run.sh " + VSTHOST_EXE + " " + KIT_TEST_PLUGIN + " 2>&1",
                &code);
        ASSERT_EQ(code, 0) << out << slurp(dir / "log.txt");
        EXPECT_NE(slurp(dir / "children.txt").find("1 child:"), std::string::npos);
        const std::string child = slurp(dir / "child.txt");
        EXPECT_NE(child.find("Width: 160\n"), std::string::npos) << child;
        EXPECT_NE(child.find("Height: 120\n"), std::string::npos) << child;
        const std::string chunk = slurp(dir / "c.txt");
        const std::string ae = run(differing((dir / "shot.png").string()));
        if (drag) {
            // Up at the top is half the travel, right of the centre five sixths.
            EXPECT_NE(chunk.find("knob=0.833\n"), std::string::npos) << chunk;
            EXPECT_LE(std::atoi(ae.c_str()), 20) << "differing pixels: " << ae;
        } else {
            EXPECT_NE(chunk.find("knob=0.000\n"), std::string::npos) << chunk;
            // The knob's other frame: the comparison tells them apart; the
            // rest is the panel, drawn.
            EXPECT_GT(std::atoi(ae.c_str()), 100) << ae;
            EXPECT_LT(std::atoi(ae.c_str()), 1000) << ae;
        }
    }
}

}  // namespace

namespace {

// The window and drawing layers are a module of their own: a host's scan
// loads none of it, and a module that cannot be loaded keeps the editor
// closed and the host running, with the cause on stderr.
TEST(KitOnX11, ScanLoadsNoWindowModuleAndABrokenModuleIsReported) {
    const std::string ldd = run(std::string("ldd ") + KIT_TEST_PLUGIN);
    for (const char* lib : {"libX11", "libcairo", "libpango", "libfontconfig"})
        EXPECT_EQ(ldd.find(lib), std::string::npos) << lib << "\n" << ldd;
    int code = -1;
    const std::string scan =
        run(std::string("LD_DEBUG=files ") + VSTHOST_EXE + " info " + KIT_TEST_PLUGIN + " 2>&1", &code);
    ASSERT_EQ(code, 0) << scan;
    EXPECT_EQ(scan.find("mvgui"), std::string::npos) << scan;

    // A broken module beside the plug-in, and none: a copy outside the build
    // tree never falls back on the module the build made.
    for (const bool broken : {true, false}) {
        SCOPED_TRACE(broken ? "a broken module beside" : "no module beside");
        TempDir tmp;
        fs::copy_file(KIT_TEST_PLUGIN, tmp.path / "kit.so");
        if (broken) std::ofstream(tmp.path / "mvgui.mod") << "not a module";
        std::ofstream(tmp.path / "empty.txt").flush();
        std::ofstream(tmp.path / "run.sh") << "\"$1\" edit kit.so --script empty.txt > out.txt 2> log.txt\n";
        const std::string out =
            run("cd " + tmp.path.string() + " && xvfb-run -a -n " + std::to_string(4700 + getpid() % 300) +
                    " sh run.sh " + VSTHOST_EXE + " 2>&1",
                &code);
        const std::string log = slurp(tmp.path / "log.txt");
        // The editor stays closed and the host is told so; nothing aborts.
        EXPECT_EQ(code, 1) << out << log;
        EXPECT_NE(log.find("did not open its editor"), std::string::npos) << log;
        EXPECT_NE(log.find("Could not load the window module " + (tmp.path / "mvgui.mod").string() + ": "),
                  std::string::npos)
            << log;
    }
}

}  // namespace
