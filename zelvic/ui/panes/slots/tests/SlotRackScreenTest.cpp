// The slot rack in the host tool under Xvfb, driven by real pointer input:
// mute, solo, a volume drag, a new slot and a row dragged over another. The
// saved state, read by the Python reader, shows each change, and the rack
// is compared with a reviewed picture.
#include <gtest/gtest.h>

#if defined(VSTHOST_EXE) && defined(ZELVIC_SO)
#include "zelvic/ui/tests/HostScreen.h"

namespace fs = std::filesystem;
using namespace HostScreen;

namespace {

// Prints each slot of the saved performance: name, solo, mute, volume.
const char* const kReader = R"(
import sys
sys.path.insert(0, sys.argv[1])
import zvstate
NS = '{http://schemas.zelvic.example/2.0/performance}'
state = zvstate.read_file(sys.argv[2])
for doc in state['documents']:
    if doc['kind'] != 'perf':
        continue
    for slot in doc['root'].findall(NS + 'slot'):
        amp = slot.find(NS + 'amp')
        print('%s solo=%s mute=%s amp=%s' % (slot.get(NS + 'name'), slot.get(NS + 'solo', '0'),
                                             slot.get(NS + 'mute', '0'), amp.get(NS + 'value')))
)";

TEST(SlotRackScreen, PointerEditsReachTheSavedPerformance) {
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    makeFolders(dir);
    const MvTest::RunResult plain = MvTest::run({"sh", "-c",
                                                 environment(dir) + VSTHOST_EXE + " chunk " + ZELVIC_SO +
                                                     " -o '" + (dir / "plain.bin").string() + "'"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Mute, then solo (which lets the slot play), the volume knob dragged
    // down, a slot added, then the second row held and dragged over the
    // first one's upper half.
    std::ofstream(dir / "s.txt")
        << "wait 300\nclick 279 167\nwait 100\nclick 306 167\nwait 100\n"
           "drag 194 169 194 140\nwait 100\nclick 335 106\nwait 200\n"
           "press 150 275\nwait 600\nmove 150 265\nmove 150 190\nmove 150 135\nwait 100\n"
           "release 150 135\nwait 200\n";
    const fs::path shot = dir / "rack.png";
    const MvTest::RunResult r = edit(dir, "plain.bin", 6300, shot);
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");

    const MvTest::RunResult read = readState(dir, kReader);
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "Ch02 solo=0 mute=0 amp=1.00\nCh01 solo=1 mute=0 amp=0.50\n");

    expectAsReviewed(shot, "slot-rack.png");
}

}  // namespace
#endif
