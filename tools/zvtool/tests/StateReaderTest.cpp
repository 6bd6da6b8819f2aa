// The saved state, read back by the tests' own Python reader written from
// the format: the chunks in order, the wave reference and the documents.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Fixtures.h"

namespace {

TEST(StateReader, ReadsTheChunkOfAnImportedInstrument) {
    MvTest::TempDir d;
    // 0.2 s at 44100 Hz are 8820 frames, the upper bound that the script sets for the end of the
    // wave.
    MvTest::sox({"-r", "44100", "-n", "-c", "1", "-b", "16", (d / "pluck.wav").string(), "synth", "0.2",
                 "pluck", "C4"});
    MvTest::writeFile(d / "inst.sfz", std::string("<region> sample=pluck.wav pitch_keycenter=62\n"));
    auto r = MvTest::run(
        {ZVTOOL_EXE, "chunk", "--import", (d / "inst.sfz").string(), "-o", (d / "state.bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Goes to the scripts as their first argument and onto sys.path, where they find the zvstate
    // module.
    const std::string support = std::string(MV_SOURCE_DIR) + "/tests/support/python";
    // A failed assert ends Python with a nonzero status and its text on stderr. The wave may be
    // held in either of two ways, by reference with its rate and end, or embedded as a RIFF file;
    // each branch prints one line.
    const auto py = MvTest::python(
        "import sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import zvstate\n"
        "s = zvstate.read_file(sys.argv[2])\n"
        "assert s['order'][:2] == ['vers', 'zvid'], s['order']\n"
        "assert s['version'] >= 907, s['version']\n"
        "assert len(s['id']) == 40 and all(c in '0123456789abcdef' for c in s['id']), s['id']\n"
        "kinds = [d['kind'] for d in s['documents']]\n"
        "assert 'prgm' in kinds and 'perf' in kinds, kinds\n"
        "assert s['order'].index('uist') < s['order'].index('prgm')\n"
        "for d in s['documents']:\n"
        "    assert d['root'].tag, d['path']\n"
        "w = s['waves']\n"
        "assert len(w) == 1, w\n"
        "info = w[0].get('info')\n"
        "if info:\n"
        "    assert info['rate'] == 44100, info\n"
        "    assert 0 < info['end'] <= 8820, info\n"
        "    print('reference', info['root'], w[0].get('path', ''))\n"
        "else:\n"
        "    assert w[0]['wav'][:4] == b'RIFF'\n"
        "    print('embedded', w[0]['frames'])\n",
        {support, (d / "state.bin").string()});
    ASSERT_EQ(py.status, 0) << py.err;
    // Some output shows that the script got through one of the two branches at its end.
    EXPECT_FALSE(py.out.empty());

    // A truncated image is refused with the place named, not misread.
    const auto cut = MvTest::python(
        "import sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import zvstate\n"
        "data = open(sys.argv[2], 'rb').read()\n"
        "try:\n"
        "    zvstate.read(data[:len(data) // 2])\n"
        "except zvstate.StateError as e:\n"
        "    print(e)\n",
        {support, (d / "state.bin").string()});
    // Only StateError is caught: an exception of another type gives a nonzero status here. If the
    // half file were read without complaint, nothing would be printed, and the search for the
    // message below would fail.
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_NE(cut.out.find("runs past the end"), std::string::npos) << cut.out;
}

}  // namespace
