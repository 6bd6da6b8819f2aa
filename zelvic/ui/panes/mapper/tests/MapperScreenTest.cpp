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
    // The places come from the layout: the rows' controls sit at fixed
    // places in their row (the list's first row, then the second one the
    // list shows in part). The first row unfolded runs out of the list: a
    // notch of the wheel (half the visible share of the list's range) brings
    // its split's line whole into view. The switching editor's toggle stands
    // where Switch shows it.
    const std::vector<Placed> views = layout(dir, "set.bin");
    const std::string list = "#1196576848", first = list + ">#0", second = first + ">#0>#0";
    const Placed unfolded =
        view(layoutAfter(dir, "set.bin", "wait 300\nclick {" + first + "@17,16}\nwait 300\n", 7000), list);
    const double shown = unfolded.bottom - unfolded.top, whole = unfolded.wholeBottom - unfolded.wholeTop;
    const int notch = int(0.5 * shown / whole * (whole - shown));
    const Placed enable = view(layoutAfter(dir, "set.bin", "wait 300\nclick {Switch}\nwait 300\n", 7300),
                               "switch-enable");
    std::ofstream(dir / "s.txt") << placed(
        "wait 300\nclick {keymapper-program}\nwait 100\nkey ctrl+a\ntext Lead\nkey Return\nwait 200\n"
        "click {" + second + "@49,14}\nwait 100\nwheel {" + list + "@336,20} 5\nwait 100\n"
        "click {" + first + "@17,16}\nwait 300\nwheel {" + list + "@336,20} -1\nwait 200\n"
        "double {" + first + "@342," + std::to_string(73 - notch) + "}\nwait 200\n"
        "key ctrl+a\ntext D4\nkey Return\nwait 200\n"
        "click {Switch}\nwait 300\nclick " +
            std::to_string(int((enable.left + enable.right) / 2)) + " " +
            std::to_string(int((enable.top + enable.bottom) / 2)) + "\nwait 300\n",
        views);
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
