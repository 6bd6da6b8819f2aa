// The tool's files as an independent reader sees them: Python's struct over
// the default library and over banks made from WAVs with and without loops,
// and the dump read back as JSON.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Fixtures.h"
#include "velisa/files/VelisaLibrary.h"
#include "velisa/files/VelisaPatches.h"

namespace {

// Python text put in front of each test's script, giving it four readers: smp, pth, wvt and plc.
// They unpack little-endian values without padding. A file starts with 39 bytes of identification,
// 20 naming maker and product, 17 naming the kind of file, then 0x1a and 0. Byte 39 is a letter
// and the numbers start at byte 40. Records start at byte 48, or at 52 in wvt, which has one more
// word for the bank's kind. Each reader ends by asserting that it stopped exactly at the file's
// end, so a wrong size or a stray byte fails the test.
const char* kRead = R"(
import struct, sys
def smp(path):
    b = open(path, 'rb').read()
    assert b[:39] == b'Quorvin -Velisa    -Samples          \x1a\x00', b[:40]
    assert b[39:40] == b'L'
    ver, n = struct.unpack_from('<ii', b, 40)
    assert ver == 1
    pos, out = 48, []
    for i in range(n):
        rate, loop, size = struct.unpack_from('<iii', b, pos)
        pos += 12
        out.append((rate, loop, list(struct.unpack_from('<%dh' % (size // 2), b, pos))))
        pos += size
    assert pos == len(b)
    return out
def pth(path, head=b'Patches          '):
    b = open(path, 'rb').read()
    assert b[:39] == b'Quorvin -Velisa    -' + head + b'\x1a\x00', b[:40]
    assert b[39:40] == b'L'
    ver, n = struct.unpack_from('<ii', b, 40)
    pos, out = 48, []
    for i in range(n):
        name = b[pos:pos + 24].rstrip(b'\0').decode()
        colour, parts, size = struct.unpack_from('<hhi', b, pos + 24)
        pos += 32
        end = pos + size
        ps = []
        for j in range(parts):
            cnt, = struct.unpack_from('<i', b, pos + 24)
            ps.append(struct.unpack_from('<%df' % cnt, b, pos + 28))
            pos += 28 + 4 * cnt
        m, = struct.unpack_from('<i', b, pos)
        gl = struct.unpack_from('<%df' % m, b, pos + 4)
        pos += 4 + 4 * m
        assert pos == end
        out.append((name, colour, ps, gl))
    assert pos == len(b)
    return out
def wvt(path):
    b = open(path, 'rb').read()
    assert b[:39] == b'Quorvin -Velisa    -Wavetables       \x1a\x00'
    ver, kind, n = struct.unpack_from('<iii', b, 40)
    pos, out = 52, []
    for i in range(n):
        name = b[pos:pos + 24].rstrip(b'\0').decode()
        follow, zc = struct.unpack_from('<Bh', b, pos + 24)
        pos += 27
        zones = [struct.unpack_from('<4h', b, pos + 8 * z) for z in range(zc)]
        pos += 8 * zc
        out.append((name, follow, zones))
    assert pos == len(b)
    return kind, out
def plc(path):
    b = open(path, 'rb').read()
    assert b[:39] == b'Quorvin -Velisa    -Patch Color      \x1a\x00' and b[39:40] == b'L'
    ver, n = struct.unpack_from('<ii', b, 40)
    assert ver == 1
    pos, out = 48, []
    for i in range(n):
        number, k = struct.unpack_from('<ii', b, pos)
        out.append((number, list(struct.unpack_from('<%dh' % k, b, pos + 8))))
        pos += 8 + 2 * k
    assert pos == len(b)
    return out
)";

// Runs the body after kRead, with args as sys.argv[1] onwards. A failed Python assert gives a
// non-zero status, and its traceback becomes the test's message. The check is an EXPECT, so the
// rest of the C++ test still runs.
void python(const std::string& body, const std::vector<std::string>& args) {
    const auto r = MvTest::python(std::string(kRead) + body, args);
    EXPECT_EQ(r.status, 0) << r.err << r.out;
}

// Reads the default files twice, first with the Python readers, then with the synthesizer's own
// classes, so that a mistake shared by the writer and its own reader would still show.
TEST(VelisaLibTool, DefaultLibraryIsWhatTheReaderExpects) {
    // File names are appended directly, so the directory has to end with a slash.
    const std::string d = VELISA_DEFAULT_DIR;
    // A cycle of 100 samples at 44000 Hz sounds at 440 Hz, which is key 69, the root in the basic
    // zones (0, i, 69, 127). A sine of 100 samples peaks near sample 25, hence the range 20 to 30.
    // In the kit, key k has 17 values from 681 + 17 * (k - 24). The list covers keys 24 to 88, so
    // codes[11:58] are keys 35 to 81, and the keys on either side must hold 0.
    python(
        "d = sys.argv[1]\n"
        "cyc = smp(d + '000 Cycles.smp')\n"
        "assert len(cyc) == 3\n"
        "for rate, loop, data in cyc:\n"
        "    assert (rate, loop, len(data)) == (44000, 1, 100), (rate, loop, len(data))\n"
        "    assert max(data) > 16000 and min(data) < -16000\n"
        "sine = cyc[0][2]\n"
        // one whole cycle: the step from the last sample to the first is like any other
        "steps = [abs(sine[(i + 1) % 100] - sine[i]) for i in range(100)]\n"
        "assert steps[99] <= max(steps[:99]) + 1, steps\n"
        "assert 20 <= sine.index(max(sine)) <= 30, sine.index(max(sine))\n"
        "drums = smp(d + '001 Drums.smp')\n"
        "assert len(drums) == 9 and all(l == 0 and len(x) > 1000 for r, l, x in drums)\n"
        "kind, waves = wvt(d + '000 Basic.wvt')\n"
        "assert kind == 0 and [w[0] for w in waves] == ['Sine', 'Saw', 'Square'], waves\n"
        "assert all(w[1] == 1 and w[2] == [(0, i, 69, 127)] for i, w in enumerate(waves))\n"
        "kind, waves = wvt(d + '001 Kit.wvt')\n"
        "assert kind == 1 and len(waves) == 9 and all(w[2][0][0] == 1 for w in waves)\n"
        // the kit: a drum part whose notes for keys 35 to 81 name the kit's waves
        "kit = pth(d + '001 Drums.pth')\n"
        "assert len(kit) == 1 and kit[0][0] == 'Kit' and kit[0][2][0][0] == 1.0\n"
        "codes = [round(kit[0][2][0][681 + 17 * (k - 24)] * 16384) for k in range(24, 89)]\n"
        "assert all(129 <= c <= 137 for c in codes[11:58]) and not any(codes[:11] + codes[58:]), codes\n",
        {d});
    // And the synthesizer's own reader takes it whole.
    VelisaLibrary lib;
    std::string errors;
    // Gathers both texts of a report, so that the checks for an empty string also catch a
    // complaint from a load that still returned true.
    const VelisaErrorSink sink = [&](const char* t, const char* p) { errors += std::string(t) + p; };
    EXPECT_TRUE(lib.loadSampleLibrary(nullptr, d.c_str(), sink));
    EXPECT_TRUE(lib.loadWavetableLibrary(nullptr, d.c_str(), sink));
    EXPECT_EQ(errors, "");
    VelisaWaveRef ref;
    // A wave code is bank * 128 + index + 1, here 131: bank 1, third wave. The added one leaves 0
    // free for keys without a wave, and the kit's nine waves get 129 to 137, the range checked
    // above.
    ASSERT_TRUE(lib.waveForCode(1 * 128 + 2 + 1, ref));  // the kit's hat
    const KeyZone* z = lib.findKeyZone(ref, 42);
    // These two are ASSERTs because the pointers are followed in the lines after them.
    ASSERT_NE(z, nullptr);
    ASSERT_NE(lib.zoneSample(*z), nullptr);
    // Loop starts are stored counting from one, so the cycles that loop from their first frame
    // hold 1, and 0 means that there is no loop.
    EXPECT_EQ(lib.zoneSample(*z)->loopStart, 0);
    VelisaPatchLibrary patches;
    EXPECT_TRUE(patches.loadPatchLibrary(d.c_str(), sink));
    ASSERT_EQ(patches.categories.size(), 3u);
    // categoryIndex leads from a category's number to its place in categories. The size is
    // asserted first, so that a failed load ends the test before this indexing.
    EXPECT_EQ(patches.categories[static_cast<std::size_t>(patches.categoryIndex[50])].number, 50);
    EXPECT_EQ(errors, "");
}

// Builds small banks with the command-line tool and checks them twice, in the files themselves and
// in the JSON that its dump command prints.
TEST(VelisaLibTool, LoopsFromTheWavOrTheOptionAndTheDump) {
    MvTest::TempDir dir;
    const std::string d = dir.path().string() + "/";
    // A WAV with a sampler chunk whose loop starts at frame 10.
    const auto w = MvTest::python(
        "import struct, sys\n"
        "d = sys.argv[1]\n"
        "data = struct.pack('<20h', *range(-10, 10))\n"
        "fmt = struct.pack('<HHIIHH', 1, 1, 22050, 44100, 2, 16)\n"
        "smpl = struct.pack('<9I', 0, 0, 0, 60, 0, 0, 0, 1, 0) + struct.pack('<6I', 0, 0, 10, 19, 0, 0)\n"
        "body = b'WAVE' + b'fmt ' + struct.pack('<I', 16) + fmt + b'smpl' + struct.pack('<I', len(smpl)) + "
        "smpl"
        " + b'data' + struct.pack('<I', len(data)) + data\n"
        "open(d + 'loop.wav', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)\n",
        {d});
    // The later commands need loop.wav, so a failure here ends the test. The file holds 20 frames
    // with the values -10 to 9, and its one loop record runs from frame 10 to frame 19.
    ASSERT_EQ(w.status, 0) << w.err;
    // The length 30s means 30 samples to sox, not seconds. This file stands for a WAV without a
    // loop.
    MvTest::sox({"-r", "8000", "-n", "-c", "1", "-b", "16", d + "plain.wav", "synth", "30s", "sine", "100"});
    // The option acts on the file that follows it and no further. The first loop.wav keeps the
    // loop of its chunk, frame 10 stored as 11. The second gets 5, stored as given, in place of
    // the chunk's. plain.wav after it gets 0.
    auto r = MvTest::run({VELISA_LIB_EXE, "smp", d + "007 T.smp", d + "loop.wav", "--loop", "5",
                          d + "loop.wav", d + "plain.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    python(
        "s = smp(sys.argv[1])\n"
        "assert [(x[0], x[1], len(x[2])) for x in s] == [(22050, 11, 20), (22050, 5, 20), (8000, 0, 30)], s\n"
        "assert s[0][2] == list(range(-10, 10))\n",
        {d + "007 T.smp"});
    // A wave is written as name, follow flag and zones, parted by colons. A slash parts the zones,
    // and each has four numbers. The quotes in the name are there to test the escaping in the JSON
    // dump further down.
    r = MvTest::run(
        {VELISA_LIB_EXE, "wvt", d + "002 W.wvt", "--kind", "1", "Lead \"x\":0:7,1,60,47/7,2,72,127"});
    ASSERT_EQ(r.status, 0) << r.err;
    python(
        "k, w = wvt(sys.argv[1])\n"
        "assert (k, w) == (1, [('Lead \"x\"', 0, [(7, 1, 60, 47), (7, 2, 72, 127)])]), (k, w)\n",
        {d + "002 W.wvt"});
    // The dump as JSON carries the same values.
    const auto a = MvTest::run({VELISA_LIB_EXE, "dump", d + "007 T.smp"});
    const auto b = MvTest::run({VELISA_LIB_EXE, "dump", d + "002 W.wvt"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    // The dumps are passed as arguments and parsed by Python's json module, so output that is not
    // valid JSON fails here before a value is compared.
    python(
        "import json\n"
        "a, b = json.loads(sys.argv[1]), json.loads(sys.argv[2])\n"
        "assert [x['loopStart'] for x in a['samples']] == [11, 5, 0]\n"
        "assert a['samples'][0]['data'] == list(range(-10, 10))\n"
        "assert b['bankKind'] == 1 and b['waves'][0]['name'] == 'Lead \"x\"'\n"
        "assert b['waves'][0]['zones'] == [[7, 1, 60, 47], [7, 2, 72, 127]]\n",
        {a.out, b.out});
    // A broken file is refused in the reader's words.
    MvTest::writeFile(dir / "bad.smp", std::string("Quorvin"));
    // The seven bytes begin like a real file but end long before the 39 bytes of identification
    // are complete.
    const auto c = MvTest::run({VELISA_LIB_EXE, "dump", d + "bad.smp"});
    EXPECT_NE(c.status, 0);
    EXPECT_NE(c.err.find("Samples file ID is not correct."), std::string::npos) << c.err;
}

// Covers the three other kinds of file the tool writes: patches, user patches and category
// colours. An unknown parameter name has to be refused by its name.
TEST(VelisaLibTool, PatchesUserBanksAndColoursAndTheirDump) {
    MvTest::TempDir dir;
    const std::string d = dir.path().string() + "/";
    // A patch is its name, then settings parted by semicolons. The word drum makes the part a drum
    // part. A value may be a fraction: 2/16384 is wave code 2 in the scale the default kit's codes
    // are stored in.
    auto r = MvTest::run({VELISA_LIB_EXE, "pth", d + "003 P.pth", "Bright;Osc.1.Wave=2/16384", "Kit;drum"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = MvTest::run({VELISA_LIB_EXE, "usr", d + "121 U.usr", "Mine;Filter.Cutoff=0.25"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The category 7 has no colours, which must survive as an empty list. The numbers are not in
    // rising order, so the checks below also show that the order given is kept.
    r = MvTest::run({VELISA_LIB_EXE, "plc", d + "Velisa.plc", "3:2,4", "121:0", "7:"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = MvTest::run({VELISA_LIB_EXE, "pth", d + "004 X.pth", "Bad;No.Such=1"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("no such parameter: No.Such"), std::string::npos) << r.err;
    // A melody part has 681 values and then 46 for its layer, 727 in all, and a drum part's keys
    // start at the same 681. Index 712 - 17 = 695 is thus the layer's value 14, and 721 - 17 = 704
    // its value 23. The settings 2/16384 and 0.25 are exact as 32-bit floats, so they can be
    // compared with ==.
    python(
        "p = pth(sys.argv[1])\n"
        "assert [(x[0], x[1], len(x[2]), len(x[3])) for x in p] == [('Bright', 1, 1, 9), ('Kit', 1, 1, 9)], "
        "p\n"
        "bright, kit = p[0][2][0], p[1][2][0]\n"
        // melody: channel, sequencer, lanes and the 46 layer values; drum: all 1789
        "assert len(bright) == 727 and len(kit) == 1789\n"
        "assert bright[0] == 0.0 and kit[0] == 1.0\n"
        "assert bright[712 - 17] == 2 / 16384, bright[712 - 17]\n"
        "assert p[0][3][8] == 0.0\n"
        "u = pth(sys.argv[2], b'User             ')\n"
        "assert u[0][0] == 'Mine' and u[0][2][0][721 - 17] == 0.25\n"
        "assert plc(sys.argv[3]) == [(3, [2, 4]), (121, [0]), (7, [])], plc(sys.argv[3])\n",
        {d + "003 P.pth", d + "121 U.usr", d + "Velisa.plc"});
    const auto a = MvTest::run({VELISA_LIB_EXE, "dump", d + "003 P.pth"});
    const auto b = MvTest::run({VELISA_LIB_EXE, "dump", d + "Velisa.plc"});
    const auto u = MvTest::run({VELISA_LIB_EXE, "dump", d + "121 U.usr"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    ASSERT_EQ(u.status, 0) << u.err;
    // JSON numbers come back as doubles, while pth gives values that were 32-bit floats. f32
    // rounds the former to 32 bits and back, after which the two must be equal with no tolerance.
    python(
        "import json\n"
        "a, b, u = (json.loads(x) for x in sys.argv[1:4])\n"
        "p = pth(sys.argv[4])\n"
        "assert a['kind'] == 'patches' and u['kind'] == 'user' and not a['swapped']\n"
        "assert [x['name'] for x in a['patches']] == ['Bright', 'Kit']\n"
        // the dump's nine digits name each float exactly
        "f32 = lambda v: tuple(struct.unpack('<%df' % len(v), struct.pack('<%df' % len(v), *v)))\n"
        "assert [f32(x['parts'][0]['values']) for x in a['patches']] == [x[2][0] for x in p]\n"
        "assert [f32(x['globals']) for x in a['patches']] == [x[3] for x in p]\n"
        "assert b == {'kind': 'colours', 'swapped': False, 'categories': ["
        "{'number': 3, 'colours': [2, 4]}, {'number': 121, 'colours': [0]}, {'number': 7, 'colours': []}]}, "
        "b\n",
        {a.out, b.out, u.out, d + "003 P.pth"});
    // A colour file cut inside its colours is refused in the reader's words.
    auto bytes = MvTest::readFile(d + "Velisa.plc");
    // The file has 48 bytes of header, then 12, 10 and 8 for its three categories, 78 in all.
    // Without the last 3 bytes the count of the final category is incomplete.
    bytes.resize(bytes.size() - 3);
    MvTest::writeFile(dir / "cut.plc", bytes);
    const auto c = MvTest::run({VELISA_LIB_EXE, "dump", d + "cut.plc"});
    EXPECT_NE(c.status, 0);
    EXPECT_NE(c.err.find("cut.plc: Patch Color file invalid data."), std::string::npos) << c.err;
}

}  // namespace
