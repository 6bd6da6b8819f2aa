// The sound controls panel in the host tool under Xvfb, driven by real
// pointer and key input on a one-group sound set: the attack knob dragged,
// a time typed, LFO1 assigned to the filter from its page, the Phaser insert
// chosen and a modulation preset added. The saved program and the preset
// file show each; every tab of the panel is compared with its reviewed
// picture.
#include <gtest/gtest.h>

#if defined(VSTHOST_EXE) && defined(ZELVIC_SO)
#include <sstream>
#include <vector>

#include "zelvic/ui/tests/HostScreen.h"

namespace fs = std::filesystem;
using namespace HostScreen;

namespace {

const fs::path kZvtool = fs::path(MV_BINARY_DIR) / "tools/zvtool/zvtool";

// The group's envelope times, its LFO1 entries and insert, then each
// modulation preset with the destinations of its LFO1 slots.
const char* const kReader = R"(
import configparser, glob, os, sys
sys.path.insert(0, sys.argv[1])
import zvstate
state = zvstate.read_file(sys.argv[2])
def attrs(e):
    return {k.split('}')[-1]: v for k, v in e.attrib.items()}
for doc in state['documents']:
    if doc['kind'] != 'prgm':
        continue
    for e in doc['root'].iter():
        name = e.tag.split('}')[-1]
        a = attrs(e)
        if name == 'aeg':
            print('aeg', a['attack'], a['decay1'])
        elif name == 'entry' and a['source'] == 'LFO1':
            print('entry', a['destination'], a['amount'])
        elif name == 'insert':
            print('insert', a['type'], [(attrs(p)['name'], attrs(p)['value']) for p in e])
for path in sorted(glob.glob(os.path.join(os.path.dirname(sys.argv[2]), 'data/*/presets/modulation/*'))):
    c = configparser.ConfigParser(strict=True)
    c.optionxform = str
    with open(path, encoding='utf-16') as fh:
        c.read_file(fh)
    for s in c.sections():
        for k in range(16):
            if c[s].get('Source%d' % k) == 'LFO1':
                print(os.path.basename(path), c[s]['Dest%d' % k], c[s]['Scale%d' % k])
)";

// A state of the panel to photograph: the clicks that make it, then the
// tabs it shows, each cut from the panel at two scroll places (a notch of
// the wheel moves the panel by about 50 pixels).
struct Tab {
    const char* name;
    int left, right;
};
struct State {
    std::string clicks;
    std::vector<int> notches;
    std::vector<Tab> tabs;
};

const std::vector<State>& states() {
    static const std::vector<State> s = {
        {"", {0, 2}, {{"aeg", 10, 334}, {"filter", 340, 502}, {"lfo1", 506, 678}, {"env1", 684, 960}}},
        {"click 616 475\n", {0, 2}, {{"lfo2", 506, 678}}},
        {"click 766 475\n", {0, 2}, {{"env2", 684, 960}}},
        {"click 820 475\n", {0, 2}, {{"seq1", 684, 960}}},
        {"click 873 475\n", {0, 2}, {{"seq2", 684, 960}}},
        {"click 927 475\n", {0, 2}, {{"seq3", 684, 960}}},
        // The insert menu on the FX page, then "Phaser": last of the first
        // row, as its longer labels widen the section and move those right of it.
        {"click 443 475\nwait 200\nclick 412 584\nwait 300\nclick 430 635\nwait 300\n",
         {0, 2},
         {{"fx", 340, 516}}},
        // The modulation table's pages, two notches down to reach their buttons.
        {"wheel 500 520 -2\nwait 200\nclick 30 572\n", {4, 7}, {{"mod1", 10, 322}}},
        {"wheel 500 520 -2\nwait 200\nclick 60 572\n", {4, 7}, {{"mod2", 10, 322}}},
        {"wheel 500 520 -2\nwait 200\nclick 90 572\n", {4, 7}, {{"mod3", 10, 322}}},
        {"wheel 500 520 -2\nwait 200\nclick 120 572\n", {4, 7}, {{"mod4", 10, 322}}},
    };
    return s;
}

std::string shotName(std::size_t state, int notches) {
    return "s" + std::to_string(state) + "-" + std::to_string(notches) + ".png";
}

TEST(SoundScreen, PointerEditsReachTheSavedProgramAndEachTabLooksAsReviewed) {
    if (!fs::exists(kZvtool)) GTEST_SKIP() << "no " << kZvtool;
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    makeFolders(dir);
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", (dir / "tone.wav").string(), "synth", "0.2",
                 "sine", "440"});
    std::ofstream(dir / "set.sfz")
        << "<group> lokey=36 hikey=83\n<region> sample=tone.wav key=60 lokey=36 hikey=83\n";
    const MvTest::RunResult imported =
        MvTest::run({"sh", "-c",
                     environment(dir) + kZvtool.string() + " chunk --import '" + (dir / "set.sfz").string() +
                         "' -o '" + (dir / "set.bin").string() + "'"});
    ASSERT_EQ(imported.status, 0) << imported.out << imported.err;

    // The zone in the key map makes its group current; the attack knob
    // dragged up, "500ms" typed into Decay1, a right click on LFO1's page
    // where no control is and "Filter Freq" from its menu.
    std::ostringstream script;
    script << "wait 400\nclick 660 190\nwait 200\ndrag 35 504 35 474\nwait 100\n"
              "double 94 531\nwait 100\nkey ctrl+a\ntext 500ms\nkey Return\nwait 200\n"
              "click 600 497 right\nwait 300\nclick 655 415\nwait 300\n";
    for (std::size_t i = 0; i < states().size(); ++i) {
        const State& s = states()[i];
        if (i == 7) script << "wheel 500 520 -2\nwait 200\nclick 305 572\nwait 300\nwheel 500 520 20\n";
        script << s.clicks << "wheel 500 520 20\n";
        int at = 0;
        for (int n : s.notches) {
            if (n != at) script << "wheel 500 520 " << at - n << "\n";
            at = n;
            script << "wait 100\nshot " << shotName(i, n) << "\n";
        }
        script << "wheel 500 520 20\n";
    }
    std::ofstream(dir / "s.txt") << script.str();
    const MvTest::RunResult r = edit(dir, "set.bin", 6900, dir / "last.png");
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");

    const MvTest::RunResult read = readState(dir, kReader);
    ASSERT_EQ(read.status, 0) << read.err;
    // 0.5 on the attack knob is 449.4ms; LFO1's new entry takes the first
    // free slot at 0.25 of the filter's range (1250 Hz), beside the one the
    // group had; the preset holds the table as it was when added.
    EXPECT_EQ(read.out,
              "aeg 449.4ms 500.0ms\n"
              "insert Phaser [('rate', '0.50 Hz'), ('feedback', '50%')]\n"
              "entry Pitch (raw) +0 Ct\nentry Filter Freq +1250 Hz\n"
              "New preset.modulation Pitch (raw) +0 Ct\nNew preset.modulation Filter Freq +1250 Hz\n")
        << MvTest::slurp(dir / "log.txt");

    // Each tab: its column of the panel at each scroll place, one below the other.
    for (std::size_t i = 0; i < states().size(); ++i) {
        const State& s = states()[i];
        for (const Tab& t : s.tabs) {
            std::vector<std::string> cmd = {"convert"};
            for (int n : s.notches) {
                cmd.push_back("(");
                cmd.push_back((dir / shotName(i, n)).string());
                cmd.push_back("-crop");
                cmd.push_back(std::to_string(t.right - t.left) + "x159+" + std::to_string(t.left) + "+438");
                cmd.push_back("+repage");
                cmd.push_back(")");
            }
            const fs::path picture = dir / ("sound-" + std::string(t.name) + ".png");
            cmd.insert(cmd.end(), {"-append", picture.string()});
            const MvTest::RunResult c = MvTest::run(cmd);
            ASSERT_EQ(c.status, 0) << c.err;
            expectAsReviewed(picture, "sound-" + std::string(t.name) + ".png");
        }
    }
}

}  // namespace
#endif
