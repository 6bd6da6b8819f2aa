// The wave editor in the host tool under Xvfb, driven by the script's real
// pointer input: a recording from the host's input (a sox sine) switched on
// and off with the record button, judged by numpy against the input; and a
// held MIDI note whose voice rests in a one-frame loop, drawn as a play
// cursor in the wave view and compared with a reviewed picture.
#include <gtest/gtest.h>

#if defined(VSTHOST_EXE) && defined(ZELVIC_SO)
#include <sstream>
#include <string>
#include <vector>

#include "zelvic/ui/tests/HostScreen.h"

namespace fs = std::filesystem;
using namespace HostScreen;

namespace {

const fs::path kZvtool = fs::path(MV_BINARY_DIR) / "tools/zvtool/zvtool";

// The "Wave editor" tab, then the sampler panel's record button (the panel
// shows from the start), placed from the layout (HostScreen::placed).
constexpr const char* kWaveTab = "click {Wave editor}\n";
constexpr const char* kRecordButton = "click {sampler-record}\n";

// The editor's layout on the wave editor's page.
std::vector<Placed> wavePage(const fs::path& dir, const std::string& chunk) {
    return layoutAfter(dir, chunk, std::string("wait 300\n") + kWaveTab + "wait 300\n", 7500);
}

MvTest::RunResult host(const fs::path& dir, const std::string& options, int base, const fs::path& shot) {
    return MvTest::run({"sh", "-c",
                        "cd '" + dir.string() + "' && " + environment(dir) + "timeout 60 xvfb-run -a -n " +
                            std::to_string(base + getpid() % 300) +
                            " -s '-screen 0 1024x768x24 -nolisten tcp' " + VSTHOST_EXE + " edit " +
                            ZELVIC_SO + " " + options + " --script s.txt --screenshot '" + shot.string() +
                            "' --save-chunk saved.bin > log.txt 2>&1"});
}

// The recorded wave of the saved state against the input: where in the
// input it starts, sample for sample, its length and level.
const char* const kRecordingCheck = R"(
import io, sys
import numpy as np
import scipy.io.wavfile as wavfile
sys.path.insert(0, sys.argv[1])
import zvstate
state = zvstate.read_file(sys.argv[2])
rate, inp = wavfile.read(sys.argv[3])
inp = inp.astype(np.float64) / 32768.0
recorded = [w for w in state['waves'] if w['kind'] == 'embedded']
assert len(recorded) == 1, state['waves']
w = recorded[0]
print('path', w['path'])
r, rec = wavfile.read(io.BytesIO(w['wav']))
rec = rec.astype(np.float64)
if rec.dtype.kind == 'i':
    rec /= 32768.0
print('rate', r, 'channels', rec.shape[1])
n = rec.shape[0]
start = [s for s in np.nonzero(np.abs(inp - rec[0, 0]) < 1e-6)[0]
         if s + n <= len(inp) and np.max(np.abs(inp[s:s + n] - rec[:, 0])) < 1e-6]
# The sine repeats every 2205 samples: any of its starts will do.
print('found', len(start) > 0)
s = start[0]
print('channels equal', bool(np.max(np.abs(rec[:, 1] - inp[s:s + n])) < 1e-6))
print('seconds %.1f' % (n / r))
print('rms %.3f' % np.sqrt(np.mean(rec[:, 0] ** 2)))
)";

TEST(SampleScreen, TheRecordButtonRecordsTheHostsInputIntoANewWave) {
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    makeFolders(dir);
    // Twelve seconds of a 440 Hz sine at half scale: RMS 0.354.
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", (dir / "sine.wav").string(), "synth", "12",
                 "sine", "440", "vol", "0.5"});
    std::ofstream(dir / "s.txt") << placed(std::string("wait 300\n") + kWaveTab + "wait 300\n" + kRecordButton +
                                               "wait 2000\n" + kRecordButton + "wait 400\n",
                                           wavePage(dir, ""));
    const MvTest::RunResult r = host(dir, "--in sine.wav", 6900, dir / "recorded.png");
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");

    std::ofstream(dir / "check.py") << kRecordingCheck;
    const MvTest::RunResult check = MvTest::run({"/usr/bin/python3", (dir / "check.py").string(),
                                                 (fs::path(MV_SOURCE_DIR) / "tests/support/python").string(),
                                                 (dir / "saved.bin").string(), (dir / "sine.wav").string()});
    ASSERT_EQ(check.status, 0) << check.err << check.out;
    // The script's two seconds, give or take the time a click takes.
    std::istringstream lines(check.out);
    std::string line, seconds;
    std::vector<std::string> rest;
    while (std::getline(lines, line))
        if (line.rfind("seconds ", 0) == 0)
            seconds = line.substr(8);
        else
            rest.push_back(line);
    EXPECT_EQ(rest, (std::vector<std::string>{"path New Wave.wav", "rate 44100 channels 2", "found True",
                                              "channels equal True", "rms 0.354"}));
    ASSERT_FALSE(seconds.empty()) << check.out;
    EXPECT_GE(std::stod(seconds), 1.8);
    EXPECT_LE(std::stod(seconds), 2.6);
}

TEST(SampleScreen, AHeldNoteDrawsItsPlayCursorInTheWaveView) {
    if (!fs::exists(kZvtool)) GTEST_SKIP() << "no " << kZvtool;
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    makeFolders(dir);
    // Two seconds of sine with two loops in its "smpl" chunk: the first is
    // selected in the editor, the voice rests in the second, one frame long.
    const fs::path tone = dir / "tone.wav";
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", tone.string(), "synth", "2", "sine", "220",
                 "vol", "0.8"});
    const MvTest::RunResult loops = MvTest::python(
        "import struct, sys\n"
        "d = bytearray(open(sys.argv[1], 'rb').read())\n"
        "loops = [(20000, 40000), (60000, 60001)]\n"
        "body = struct.pack('<9I', 0, 0, 22676, 60, 0, 0, 0, len(loops), 0)\n"
        "for i, (s, e) in enumerate(loops):\n"
        "    body += struct.pack('<6I', i, 0, s, e, 0, 0)\n"
        "d += b'smpl' + struct.pack('<I', len(body)) + body\n"
        "d[4:8] = struct.pack('<I', len(d) - 8)\n"
        "open(sys.argv[1], 'wb').write(d)\n",
        {tone.string()});
    ASSERT_EQ(loops.status, 0) << loops.err;
    std::ofstream(dir / "set.sfz")
        << "<region> sample=tone.wav key=60 lokey=0 hikey=127 loop_mode=loop_continuous\n";
    const MvTest::RunResult imported =
        MvTest::run({"sh", "-c",
                     environment(dir) + kZvtool.string() + " chunk --import '" + (dir / "set.sfz").string() +
                         "' -o '" + (dir / "set.bin").string() + "'"});
    ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
    // The split sustains the second loop: its index in the program document
    // of the state (UTF-16, same length).
    const MvTest::RunResult second = MvTest::python(
        "import sys\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "a, b = 'zv:loop=\"0\"'.encode('utf-16-le'), 'zv:loop=\"1\"'.encode('utf-16-le')\n"
        "assert d.count(a) == 1\n"
        "open(sys.argv[1], 'wb').write(d.replace(a, b))\n",
        {(dir / "set.bin").string()});
    ASSERT_EQ(second.status, 0) << second.err;
    // Middle C held for twenty seconds from the start.
    const MvTest::RunResult midi = MvTest::python(
        "import struct, sys\n"
        "ev = bytes([0x00, 0x90, 60, 100, 0x81, 0x96, 0x00, 0x80, 60, 0, 0, 0xff, 0x2f, 0])\n"
        "open(sys.argv[1], 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' + "
        "struct.pack('>I', len(ev)) + ev)\n",
        {(dir / "note.mid").string()});
    ASSERT_EQ(midi.status, 0) << midi.err;
    // The tab, the wave's row (its empty middle, not the name field), then
    // the Start label dragged 100 pixels to the right, 8 pixels into it.
    const std::vector<Placed> page = wavePage(dir, "set.bin");
    std::ofstream(dir / "s.txt") << placed(std::string("wait 300\n") + kWaveTab +
                                               "wait 200\nclick {#1463899728@136,14}\nwait 200\n"
                                               "drag {sample-view@8,7} {sample-view@108,7}\nwait 1300\n",
                                           page);
    // The wave view on screen, cut out for the picture.
    const Placed v = view(page, "sample-view");
    const std::string viewCrop = std::to_string(int(v.right - v.left) + 2) + "x" +
                                 std::to_string(int(v.bottom - v.top) + 2) + "+" + std::to_string(int(v.left) - 1) +
                                 "+" + std::to_string(int(v.top));

    const fs::path silent = dir / "silent.png", playing = dir / "playing.png";
    const MvTest::RunResult quiet = host(dir, "--chunk set.bin", 7100, silent);
    ASSERT_EQ(quiet.status, 0) << quiet.out << quiet.err << MvTest::slurp(dir / "log.txt");
    const MvTest::RunResult played = host(dir, "--chunk set.bin --midi note.mid", 7300, playing);
    ASSERT_EQ(played.status, 0) << played.out << played.err << MvTest::slurp(dir / "log.txt");
    for (const fs::path& p : {silent, playing}) {
        const MvTest::RunResult crop = MvTest::run({"convert", p.string(), "-crop", viewCrop, "+repage",
                                                    (dir / ("view-" + p.filename().string())).string()});
        ASSERT_EQ(crop.status, 0) << crop.err;
    }
    // The only difference the note makes in the view: one line of cursor
    // at frame 60000 of 88200.
    const MvTest::RunResult columns = MvTest::python(
        "import sys\n"
        "import numpy as np\n"
        "from PIL import Image\n"
        "a = np.asarray(Image.open(sys.argv[1]).convert('RGB')).astype(int)\n"
        "b = np.asarray(Image.open(sys.argv[2]).convert('RGB')).astype(int)\n"
        "diff = np.abs(a - b).sum(axis=2) > 30\n"
        // A line between two pixel columns lights both, each in part; over
        // the wave's grey it shows in only part of the height.
        "hit = np.nonzero(diff.any(axis=0))[0]\n"
        "runs = np.split(hit, np.nonzero(np.diff(hit) > 1)[0] + 1) if len(hit) else []\n"
        "lines = [r for r in runs if diff[:, r].any(axis=1).sum() > diff.shape[0] // 3]\n"
        "inside = sum(int(diff[:, r].sum()) for r in lines)\n"
        "print(len(lines), lines[0].min() if lines else -1, int(diff.sum()) - inside)\n",
        {(dir / "view-silent.png").string(), (dir / "view-playing.png").string()});
    ASSERT_EQ(columns.status, 0) << columns.err;
    std::istringstream seen(columns.out);
    int count = 0, column = 0, elsewhere = 0;
    seen >> count >> column >> elsewhere;
    EXPECT_EQ(count, 1) << columns.out;
    // Frame 60000 of 88200 across the wave's width.
    const double width = v.right - v.left;
    EXPECT_NEAR(column, 60000.0 / 88200.0 * width, 3) << columns.out << " in " << width;
    EXPECT_LE(elsewhere, 10) << columns.out;

    // The drag moved the play range's start, and only that, to the frame under the label's edge.
    const MvTest::RunResult read = readState(dir, R"(
import sys
sys.path.insert(0, sys.argv[1])
import zvstate
for w in zvstate.read_file(sys.argv[2])['waves']:
    i = w['info']
    print(w['path'], i['start'], i['end'], [(l['start'], l['end']) for l in i['loops']])
)");
    ASSERT_EQ(read.status, 0) << read.err;
    std::istringstream saved(read.out);
    std::string path, loopsText;
    std::uint32_t start = 0, end = 0;
    saved >> path >> start >> end;
    std::getline(saved, loopsText);
    EXPECT_NE(path.find("tone.wav"), std::string::npos) << read.out;
    EXPECT_NEAR(double(start), 100 * 88200.0 / width, 2 * 88200.0 / width) << read.out;
    EXPECT_EQ(end, 88200u);
    // The "smpl" chunk's ends are inclusive.
    EXPECT_EQ(loopsText, " [(20000, 40001), (60000, 60002)]");

    const fs::path view = dir / "view-playing.png";
    expectAsReviewed(view, "sample-cursor.png");
    EXPECT_GE(MvTest::differingPixels(kScreens / "sample-cursor.png", view), 0) << "the sizes differ";
}

}  // namespace
#endif
