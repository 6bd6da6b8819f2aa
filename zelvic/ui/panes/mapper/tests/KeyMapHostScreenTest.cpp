// The key map in the host tool under Xvfb: three WAV files whose "smpl"
// chunks give root keys 60, 64 and 67 dropped through XDND on the map's
// first key, with notes 48 and 69 held by the host's MIDI file. The saved
// program shows the laid-out group, PIL finds the two held keys lit, and the
// map is compared with a reviewed picture.
#include <gtest/gtest.h>

#if defined(VSTHOST_EXE) && defined(ZELVIC_SO)
#include <sstream>

#include "zelvic/ui/tests/HostScreen.h"

namespace fs = std::filesystem;
using namespace HostScreen;

namespace {

// sox tones given a "smpl" chunk with their root keys, and a MIDI file
// holding two notes on the first channel for two minutes.
const char* const kFixtures = R"(
import struct, subprocess, sys
out = sys.argv[1]
for name, hz, root in (('low', 262, 60), ('mid', 330, 64), ('high', 392, 67)):
    path = out + '/' + name + '.wav'
    subprocess.run(['sox', '-n', '-r', '44100', '-b', '16', '-c', '1', path, 'synth', '0.2', 'sine', str(hz)],
                   check=True)
    data = bytearray(open(path, 'rb').read())
    smpl = struct.pack('<9I', 0, 0, 22676, root, 0, 0, 0, 0, 0)
    data += b'smpl' + struct.pack('<I', len(smpl)) + smpl
    data[4:8] = struct.pack('<I', len(data) - 8)
    open(path, 'wb').write(data)
def vlq(n):
    b = [n & 0x7F]
    n >>= 7
    while n:
        b.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(b)
track = (vlq(0) + bytes([0x90, 48, 100]) + vlq(0) + bytes([0x90, 69, 100]) + vlq(480 * 240) +
         bytes([0x80, 48, 0]) + vlq(0) + bytes([0x80, 69, 0]) + vlq(0) + b'\xff\x2f\x00')
open(out + '/held.mid', 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' +
                                    struct.pack('>I', len(track)) + track)
)";

// Each group of the saved program: name, key range and split keys.
const std::string kReader = kReadState + R"(
for doc in state['documents']:
    if doc['kind'] != 'prgm':
        continue
    for g in doc['root'].iter():
        if g.tag.endswith('}group'):
            ns = g.tag.split('}')[0] + '}'
            r = [x for x in g if x.tag.endswith('}range')][0]
            keys = [s.get(ns + 'key') for s in g if s.tag.endswith('}split')]
            print(g.get(ns + 'name'), r.get(ns + 'lowkey'), r.get(ns + 'highkey'), ' '.join(keys))
)";

// The columns in which the two pictures differ, as runs, and whether any
// difference lies above the keyboard strip (rows from top on).
const char* const kLitKeys = R"(
import sys
from PIL import Image, ImageChops
held, quiet, top = Image.open(sys.argv[1]).convert('RGB'), Image.open(sys.argv[2]).convert('RGB'), int(sys.argv[3])
d = ImageChops.difference(held, quiet).convert('L').point(lambda v: 255 if v > 40 else 0)
box = d.getbbox()
print('above' if box and box[1] < top else 'strip')
runs = []
for x in range(d.width):
    if any(d.getpixel((x, y)) for y in range(d.height)):
        if runs and x == runs[-1][1] + 1:
            runs[-1][1] = x
        else:
            runs.append([x, x])
print(' '.join('%d-%d' % (a, b) for a, b in runs))
)";

TEST(KeyMapHostScreen, ThreeRootedWavesDroppedAndTwoHeldNotesLit) {
    const fs::path zvtool = fs::path(MV_BINARY_DIR) / "tools/zvtool/zvtool";
    if (!fs::exists(zvtool)) GTEST_SKIP() << "no " << zvtool;
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    makeFolders(dir);
    const MvTest::RunResult imported = importToneSet(dir);
    ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
    const auto made = MvTest::python(kFixtures, {dir.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    // The remap toggle off, the drop on key 0 of the map (key width about
    // 4.9 at this size), then the Switch toggle: its panel makes the map
    // tall enough to show the whole keyboard strip.
    std::ofstream(dir / "s.txt") << "wait 300\nclick 474 111\nwait 200\ndrop 367 180 "
                                 << (dir / "low.wav").string() << " " << (dir / "mid.wav").string() << " "
                                 << (dir / "high.wav").string() << "\nwait 600\nclick 972 109\nwait 600\n";
    const fs::path held = dir / "held.png", quiet = dir / "quiet.png";
    const MvTest::RunResult r = edit(dir, "set.bin", 7000, held, "--midi held.mid");
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");

    // Splits at the drop key and at the midpoints between the roots; the
    // high key the largest of 65 + 5, 67 + 5 and 65 + 2 * 2.
    const MvTest::RunResult read = readState(dir, kReader);
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "tone220 C2 B3 C2\ntone440 C4 B5 C4\ntone550 C4 B5 C4\nlow C-1 C5 C-1 D4 F4\n");

    // The same run without notes, from the settings of a first start (the
    // toggle clicked above is a saved setting): only the two held keys
    // differ, on the strip, at 48 and 69 of the 128 keys that start at the
    // map's left edge.
    for (const char* d : {"data", "config", "cache"}) fs::remove_all(dir / d);
    makeFolders(dir);
    const MvTest::RunResult q = edit(dir, "set.bin", 7300, quiet);
    ASSERT_EQ(q.status, 0) << q.out << q.err << MvTest::slurp(dir / "log.txt");
    const fs::path heldMap = dir / "held-map.png", quietMap = dir / "quiet-map.png";
    for (const auto& [from, to] : {std::pair{held, heldMap}, {quiet, quietMap}}) {
        const MvTest::RunResult c =
            MvTest::run({"convert", from.string(), "-crop", "650x200+360+125", "+repage", to.string()});
        ASSERT_EQ(c.status, 0) << c.err;
    }
    const auto lit = MvTest::python(kLitKeys, {heldMap.string(), quietMap.string(), "130"});
    ASSERT_EQ(lit.status, 0) << lit.err;
    std::istringstream in(lit.out);
    std::string where, first, second, more;
    in >> where;
    EXPECT_EQ(where, "strip") << lit.out;
    ASSERT_TRUE(in >> first >> second) << lit.out;
    EXPECT_FALSE(in >> more) << lit.out;
    auto centre = [](const std::string& run) {
        const auto dash = run.find('-');
        return (std::stod(run.substr(0, dash)) + std::stod(run.substr(dash + 1))) / 2;
    };
    // The map's left edge lies 7 pixels into the crop.
    const double keyWidth = (centre(second) - centre(first)) / 21;
    EXPECT_NEAR((centre(first) - 7) / keyWidth, 48.5, 1.0) << lit.out;

    expectAsReviewed(heldMap, "key_map_held.png");
}

// A wave named after a note but without a root key, one with a "smpl"
// root key of 30, and one-note MIDI files.
const char* const kDropFixtures = R"(
import struct, subprocess, sys
out = sys.argv[1]
def tone(path, hz, root=None):
    subprocess.run(['sox', '-n', '-r', '44100', '-b', '16', '-c', '1', path, 'synth', '0.5', 'sine', str(hz)],
                   check=True)
    if root is None:
        return
    data = bytearray(open(path, 'rb').read())
    smpl = struct.pack('<9I', 0, 0, 22676, root, 0, 0, 0, 0, 0)
    data += b'smpl' + struct.pack('<I', len(smpl)) + smpl
    data[4:8] = struct.pack('<I', len(data) - 8)
    open(path, 'wb').write(data)
tone(out + '/Flute_G4.wav', 392)
tone(out + '/horn.wav', 300, 30)
def vlq(n):
    b = [n & 0x7F]
    n >>= 7
    while n:
        b.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(b)
for key in (0, 10, 20, 30):
    track = vlq(0) + bytes([0x90, key, 100]) + vlq(240) + bytes([0x80, key, 0]) + vlq(0) + b'\xff\x2f\x00'
    open(out + '/note%d.mid' % key, 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' +
                                              struct.pack('>I', len(track)) + track)
)";

// The RMS of a render's first two channels.
const char* const kRms = R"(
import sys, numpy
from scipy.io import wavfile
rate, x = wavfile.read(sys.argv[1])
print('%.6f' % numpy.sqrt(numpy.mean(numpy.square(x[:, :2].astype(numpy.float64)))))
)";

// With the remap toggle on as a first start has it, each drop opens the
// token dialog, which the script answers with Return (Ok, every token
// "Ignore"). A wave without a root key stays on the key it was dropped on,
// one with a root key goes to its root; a note there sounds, key 0 stays silent.
TEST(KeyMapHostScreen, AWaveDroppedThroughTheRemapDialogSoundsWhereItsPartsPlaceIt) {
    const fs::path zvtool = fs::path(MV_BINARY_DIR) / "tools/zvtool/zvtool";
    if (!fs::exists(zvtool)) GTEST_SKIP() << "no " << zvtool;
    const struct {
        const char* file;
        int dropKey, soundingKey;
        const char* group;
    } cases[] = {{"Flute_G4.wav", 20, 20, "Flute_G4 G#0 G#0 G#0"}, {"horn.wav", 10, 30, "horn F#1 F#1 F#1"}};
    int base = 7600;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MvTest::TempDir tmp;
        const fs::path dir = tmp.path();
        makeFolders(dir);
        const MvTest::RunResult imported = importToneSet(dir);
        ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
        const auto made = MvTest::python(kDropFixtures, {dir.string()});
        ASSERT_EQ(made.status, 0) << made.err;
        // Key 0 lies at x 367 at this size, a key about 4.94 pixels wide.
        const int x = 367 + int(c.dropKey * 4.94 + 2.5);
        std::ofstream(dir / "s.txt") << "wait 300\nanswer Return Auto mapping options\ndrop " << x << " 180 "
                                     << (dir / c.file).string() << "\nwait 600\n";
        const MvTest::RunResult r = edit(dir, "set.bin", base, dir / "drop.png");
        base += 300;
        ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");
        EXPECT_NE(MvTest::slurp(dir / "log.txt").find("answered \"Auto mapping options\""), std::string::npos)
            << MvTest::slurp(dir / "log.txt");

        const MvTest::RunResult read = readState(dir, kReader);
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_NE(read.out.find(std::string(c.group) + "\n"), std::string::npos) << read.out;

        auto rms = [&](int key) {
            const fs::path out = dir / ("note" + std::to_string(key) + ".wav");
            const MvTest::RunResult played =
                MvTest::run({VSTHOST_EXE, "render", ZELVIC_SO, "--chunk", (dir / "saved.bin").string(),
                             "--midi", (dir / ("note" + std::to_string(key) + ".mid")).string(), "--seconds",
                             "0.5", "-o", out.string()});
            EXPECT_EQ(played.status, 0) << played.err;
            const auto level = MvTest::python(kRms, {out.string()});
            EXPECT_EQ(level.status, 0) << level.err;
            return level.status == 0 ? std::stod(level.out) : -1.0;
        };
        EXPECT_GT(rms(c.soundingKey), 0.01);
        EXPECT_EQ(rms(0), 0.0);
    }
}

}  // namespace
#endif
