// The keyboard mapper in the host tool under Xvfb, driven by real pointer
// input on a sound set imported from a sox-made SFZ file: the program
// renamed, a group muted, another unfolded with its split's root typed, and
// a switcher enabled. The saved state, read by the Python reader, shows
// each, and the pane is compared with a reviewed picture.
#include <gtest/gtest.h>

#if defined(VSTHOST_EXE) && defined(ZELVIC_SO)
#include "zelvic/ui/tests/HostScreen.h"

namespace fs = std::filesystem;
using namespace HostScreen;

namespace {

const fs::path kZvtool = fs::path(MV_BINARY_DIR) / "tools/zvtool/zvtool";

// Each group of the saved program with its mute flag, then the unfolded
// rows of the group list's view state.
const std::string kReader = kReadState + R"(
for doc in state['documents']:
    if doc['kind'] != 'prgm':
        continue
    print(doc['path'], [v for k, v in doc['root'].attrib.items() if k.endswith('}name')][0])
    for g in doc['root'].iter():
        if g.tag.endswith('}group'):
            mute = [v for k, v in g.attrib.items() if k.endswith('mute')]
            roots = [v for s in g if s.tag.endswith('}split') for k, v in s.attrib.items() if k.endswith('}root')]
            switcher = any(w.tag.endswith('}switcher') for w in g)
            print(g.get(g.tag.split('}')[0] + '}name'), 'mute=' + (mute[0] if mute else '0'), 'roots=' + ','.join(roots),
                  'switcher' if switcher else '')
for name, body in state['viewState']:
    if name == 'PPRG':
        print('expanded', list(struct.unpack('<%di' % (len(body) // 4), body)))
)";

TEST(MapperScreen, ARenameAMuteAndAnUnfoldedRowReachTheSavedState) {
    if (!fs::exists(kZvtool)) GTEST_SKIP() << "no " << kZvtool;
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    makeFolders(dir);
    const MvTest::RunResult imported = importToneSet(dir);
    ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
    // The program renamed in its box, the second group's mute button (its
    // row scrolls into view, the wheel takes the list back up), the first
    // group's expand switch and its split's root typed after a double
    // click; then the switching editor shown and a switcher enabled for the
    // selected first group.
    std::ofstream(dir / "s.txt")
        << "wait 300\nclick 640 108\nwait 100\nkey ctrl+a\ntext Lead\nkey Return\nwait 200\n"
           "click 418 377\nwait 100\nwheel 700 340 5\nwait 100\nclick 386 313\nwait 300\n"
           "double 711 370\nwait 200\nkey ctrl+a\ntext D4\nkey Return\nwait 200\n"
           "click 972 109\nwait 300\nclick 917 293\nwait 300\n";
    const fs::path shot = dir / "mapper.png";
    const MvTest::RunResult r = edit(dir, "set.bin", 6700, shot);
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");

    const MvTest::RunResult read = readState(dir, kReader);
    ASSERT_EQ(read.status, 0) << read.err;
    // The program's file name follows its new name.
    EXPECT_EQ(read.out,
              "Lead.zvprog Lead\ntone220 mute=0 roots=D4 switcher\ntone440 mute=1 roots=A4 \n"
              "tone550 mute=0 roots=C5 \nexpanded [0]\n");

    expectAsReviewed(shot, "mapper.png");
}

}  // namespace
#endif
