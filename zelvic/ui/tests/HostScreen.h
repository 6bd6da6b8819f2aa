#pragma once
// The host tool's editor under Xvfb for the screen tests: the plug-in's
// folders and font cache inside the test's folder, a scripted session that
// leaves a screenshot and the saved state, the state read by a Python
// script over the state reader, and the reviewed picture compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"

namespace HostScreen {

namespace fs = std::filesystem;

inline const fs::path kScreens = fs::path(MV_SOURCE_DIR) / "zelvic/ui/tests/screens";

inline std::string environment(const fs::path& dir) {
    return "env HOME='" + dir.string() + "' XDG_DATA_HOME='" + (dir / "data").string() +
           "' XDG_CONFIG_HOME='" + (dir / "config").string() + "' XDG_CACHE_HOME='" +
           (dir / "cache").string() + "' FONTCONFIG_FILE='" + (kScreens / "fonts.conf").string() + "' ";
}

inline void makeFolders(const fs::path& dir) {
    for (const char* d : {"data", "config", "cache"}) fs::create_directories(dir / d);
}

// Plays dir/s.txt on the editor opened with dir/<chunk>, on a display
// numbered from base; the picture goes to shot, the state to dir/saved.bin.
// options go to the host tool as they stand (--midi M.mid).
inline MvTest::RunResult edit(const fs::path& dir, const std::string& chunk, int base, const fs::path& shot,
                              const std::string& options = "") {
    return MvTest::run(
        {"sh", "-c",
         "cd '" + dir.string() + "' && " + environment(dir) + "xvfb-run -a -n " +
             std::to_string(base + getpid() % 300) + " -s '-screen 0 1024x768x24 -nolisten tcp' " +
             VSTHOST_EXE + " edit " + ZELVIC_SO + " --chunk " + chunk + " " + options +
             " --script s.txt --screenshot '" + shot.string() + "' --save-chunk saved.bin > log.txt 2>&1"});
}

// dir/set.bin: three sox-made tones in three groups (36..59; 60..83 split
// by velocity at 90), imported from an SFZ file by zvtool.
inline MvTest::RunResult importToneSet(const fs::path& dir) {
    int hz = 220;
    for (const char* name : {"tone220.wav", "tone440.wav", "tone550.wav"}) {
        MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", (dir / name).string(), "synth", "0.2",
                     "sine", std::to_string(hz)});
        hz += 165;
    }
    std::ofstream(dir / "set.sfz") << "<group> lokey=36 hikey=59\n"
                                      "<region> sample=tone220.wav key=48 lokey=36 hikey=59\n"
                                      "<group> lokey=60 hikey=83 lovel=1 hivel=90\n"
                                      "<region> sample=tone440.wav key=69 lokey=60 hikey=83\n"
                                      "<group> lokey=60 hikey=83 lovel=91 hivel=127\n"
                                      "<region> sample=tone550.wav key=72 lokey=60 hikey=83\n";
    const fs::path zvtool = fs::path(MV_BINARY_DIR) / "tools/zvtool/zvtool";
    return MvTest::run({"sh", "-c",
                        environment(dir) + zvtool.string() + " chunk --import '" +
                            (dir / "set.sfz").string() + "' -o '" + (dir / "set.bin").string() + "'"});
}

// A view of the editor as zvtool ui-map lays it out: skin id, tag, window
// rectangle and the text it shows.
struct Placed {
    std::string id, text;
    long tag = 0;
    double left = 0, top = 0, right = 0, bottom = 0;  // on screen
    double wholeTop = 0, wholeBottom = 0;              // where a scroll pane cuts it
};

// The editor's views as it opens on dir/<chunk> (none: empty), laid out by
// the same code the host's window runs, with dir's settings.
inline std::vector<Placed> layout(const fs::path& dir, const std::string& chunk = "") {
    const fs::path zvtool = fs::path(MV_BINARY_DIR) / "tools/zvtool/zvtool";
    const MvTest::RunResult r = MvTest::run(
        {"sh", "-c",
         "cd '" + dir.string() + "' && " + environment(dir) + zvtool.string() + " ui-map" +
             (chunk.empty() ? "" : " --chunk '" + chunk + "'")});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Placed> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        Placed v;
        double wholeLeft = 0, wholeRight = 0;
        l >> v.id >> v.tag >> v.left >> v.top >> v.right >> v.bottom >> wholeLeft >> v.wholeTop >> wholeRight >>
            v.wholeBottom;
        std::getline(l >> std::ws, v.text);
        out.push_back(v);
    }
    return out;
}

// A view of the layout by its name as placed() reads it; a failure when none.
inline Placed view(const std::vector<Placed>& views, const std::string& name) {
    for (const Placed& v : views)
        if (v.id == name || v.text == name || (name[0] == '#' && name.substr(1) == std::to_string(v.tag)))
            return v;
    ADD_FAILURE() << "no view " << name << " in the editor's layout";
    return {};
}

// The script with each {NAME} replaced by the centre of the first view so
// named (its skin id, its text, or #TAG), and each {NAME@DX,DY} by the point
// DX, DY from its top left; "A>B" is the first B after the first A. Where a
// pane stands follows the layout, what a click reaches stays the same.
inline std::string placed(std::string script, const std::vector<Placed>& views) {
    auto find = [&](const std::string& name, std::size_t from) -> std::size_t {
        for (std::size_t i = from; i < views.size(); ++i) {
            const Placed& v = views[i];
            if (v.id == name || v.text == name || (name[0] == '#' && name.substr(1) == std::to_string(v.tag)))
                return i;
        }
        return views.size();
    };
    for (std::size_t open; (open = script.find('{')) != std::string::npos;) {
        const std::size_t close = script.find('}', open);
        if (close == std::string::npos) break;
        std::string name = script.substr(open + 1, close - open - 1), offset;
        if (const std::size_t at = name.find('@'); at != std::string::npos) {
            offset = name.substr(at + 1);
            name.erase(at);
        }
        std::size_t i = 0, from = 0;
        std::istringstream chain(name);
        for (std::string part; std::getline(chain, part, '>') && from <= views.size(); from = i + 1)
            i = find(part, from);
        if (i >= views.size()) {
            ADD_FAILURE() << "no view " << name << " in the editor's layout";
            return script;
        }
        const Placed& v = views[i];
        double x = (v.left + v.right) / 2, y = (v.top + v.bottom) / 2;
        if (!offset.empty()) {
            double dx = 0, dy = 0;
            char comma = 0;
            std::istringstream(offset) >> dx >> comma >> dy;
            x = v.left + dx;
            y = v.top + dy;
        }
        script.replace(open, close - open + 1, std::to_string(int(x)) + " " + std::to_string(int(y)));
    }
    return script;
}

// The layout once probe (a script of placed() names) has run on the editor
// opened with dir/<chunk>: the tabs and panels it opened are kept in the
// saved state and laid out again.
inline std::vector<Placed> layoutAfter(const fs::path& dir, const std::string& chunk, const std::string& probe,
                                       int base) {
    std::ofstream(dir / "probe.txt") << placed(probe, layout(dir, chunk));
    const MvTest::RunResult r = MvTest::run(
        {"sh", "-c",
         "cd '" + dir.string() + "' && " + environment(dir) + "xvfb-run -a -n " +
             std::to_string(base + getpid() % 300) + " -s '-screen 0 1024x768x24 -nolisten tcp' " + VSTHOST_EXE +
             " edit " + ZELVIC_SO + (chunk.empty() ? "" : " --chunk " + chunk) +
             " --script probe.txt --save-chunk probe.bin > probe.log 2>&1"});
    EXPECT_EQ(r.status, 0) << MvTest::slurp(dir / "probe.log");
    return layout(dir, "probe.bin");
}

// The opening of a reader: the state of its second argument, read.
inline const std::string kReadState = R"(
import struct, sys
sys.path.insert(0, sys.argv[1])
import zvstate
state = zvstate.read_file(sys.argv[2])
)";

// Runs the reader on dir/saved.bin; its first argument is the folder of the
// state reader.
inline MvTest::RunResult readState(const fs::path& dir, const std::string& reader) {
    std::ofstream(dir / "read.py") << reader;
    return MvTest::run({"/usr/bin/python3", (dir / "read.py").string(),
                        (fs::path(MV_SOURCE_DIR) / "tests/support/python").string(),
                        (dir / "saved.bin").string()});
}

// The shot against the reviewed picture of that name (rewritten on request);
// a failing shot is kept in the build folder.
inline void expectAsReviewed(const fs::path& shot, const std::string& name) {
    if (std::getenv("ZELVIC_UI_WRITE_REFERENCE"))
        fs::copy_file(shot, kScreens / name, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(fs::exists(kScreens / name));
    const int differing = MvTest::differingPixels(kScreens / name, shot);
    EXPECT_GE(differing, 0) << "no comparison (sizes differ?): " << shot;
    EXPECT_LE(differing, 40) << shot;
    if (differing < 0 || differing > 40)
        fs::copy_file(shot, fs::path(MV_BINARY_DIR) / ("zelvic-" + name),
                      fs::copy_options::overwrite_existing);
}

// The part of the shot that crop names (ImageMagick geometry), with mask (a
// -draw primitive) painted black over what changes from run to run, against
// the reviewed picture of that name.
inline void expectPartAsReviewed(const fs::path& shot, const std::string& crop, const std::string& mask,
                                 const std::string& name) {
    const fs::path part = shot.parent_path() / ("part-" + name);
    std::vector<std::string> args = {"convert", shot.string(), "-crop", crop, "+repage"};
    if (!mask.empty()) args.insert(args.end(), {"-fill", "black", "-draw", mask});
    args.push_back(part.string());
    const MvTest::RunResult c = MvTest::run(args);
    ASSERT_EQ(c.status, 0) << c.err;
    expectAsReviewed(part, name);
}

}  // namespace HostScreen
