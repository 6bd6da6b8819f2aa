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

// Clicks name the views they reach (HostScreen::placed); {mod:X} is X
// pixels into the modulation table's page buttons, two notches down.
const std::vector<State>& states() {
    static const std::vector<State> s = {
        {"", {0, 2}, {{"aeg", 10, 334}, {"filter", 340, 502}, {"lfo1", 506, 678}, {"env1", 684, 960}}},
        {"click {LFO2}\n", {0, 2}, {{"lfo2", 506, 678}}},
        {"click {ENV2}\n", {0, 2}, {{"env2", 684, 960}}},
        {"click {SEQ1}\n", {0, 2}, {{"seq1", 684, 960}}},
        {"click {SEQ2}\n", {0, 2}, {{"seq2", 684, 960}}},
        {"click {SEQ3}\n", {0, 2}, {{"seq3", 684, 960}}},
        // The insert menu on the FX page, then "Phaser" (its fifth entry, by
        // keys: the menu stands where the screen leaves it room): last of the first
        // row, as its longer labels widen the section and move those right of it.
        {"click {FX}\nwait 200\nclick {#1179208784@73,138}\nwait 300\nkey Down\nkey Down\nkey Down\n"
         "key Down\nkey Down\nkey Return\nwait 300\n",
         {0, 2},
         {{"fx", 340, 516}}},
        // The modulation table's pages, two notches down to reach their buttons.
        {"wheel {wheel} -2\nwait 200\nclick {mod:20}\n", {4, 7}, {{"mod1", 10, 322}}},
        {"wheel {wheel} -2\nwait 200\nclick {mod:50}\n", {4, 7}, {{"mod2", 10, 322}}},
        {"wheel {wheel} -2\nwait 200\nclick {mod:80}\n", {4, 7}, {{"mod3", 10, 322}}},
        {"wheel {wheel} -2\nwait 200\nclick {mod:110}\n", {4, 7}, {{"mod4", 10, 322}}},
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

    // The panel as laid out: the wheel turns it between the filter and LFO
    // sections, where no control takes the wheel; a notch scrolls half the
    // visible share of its range.
    const std::vector<Placed> views = layout(dir, "set.bin");
    const Placed panel = view(views, "soundcontrols-panel"), table = view(views, "#1297040464");
    const Placed filter = view(views, "#1179208784"), lfo = view(views, "#1279676240");
    const double shown = panel.bottom - panel.top, whole = panel.wholeBottom - panel.wholeTop;
    const double notch = 0.5 * shown / whole * (whole - shown);
    const std::string wheel =
        std::to_string(int((filter.right + lfo.left) / 2)) + " " + std::to_string(int((panel.top + panel.bottom) / 2));
    auto resolve = [&](std::string text) {
        for (std::size_t at; (at = text.find("{wheel}")) != std::string::npos;) text.replace(at, 7, wheel);
        for (std::size_t at; (at = text.find("{mod:")) != std::string::npos;) {
            const std::size_t end = text.find('}', at);
            const int x = std::stoi(text.substr(at + 5, end - at - 5));
            text.replace(at, end - at + 1,
                         std::to_string(int(table.left) + x) + " " +
                             std::to_string(int(table.wholeTop - 2 * notch + 30)));
        }
        return placed(text, views);
    };

    // The zone in the key map makes its group current; the attack knob
    // dragged up, "500ms" typed into Decay1, a right click on LFO1's page
    // where no control is and "Filter Freq" from its menu (taller than the
    // room below, the menu stands at the foot of the screen, wherever the click).
    std::ostringstream script;
    script << "wait 400\nclick {keymap-view@294,59}\nwait 200\n"
              "drag {#1095059280>#8@16,16} {#1095059280>#8@16,-14}\nwait 100\n"
              "double {#1095059280>#42@23,6}\nwait 100\nkey ctrl+a\ntext 500ms\nkey Return\nwait 200\n"
              "click {#1279676240@95,51} right\nwait 300\nclick 655 415\nwait 300\n";
    for (std::size_t i = 0; i < states().size(); ++i) {
        const State& s = states()[i];
        if (i == 7) script << "wheel {wheel} -2\nwait 200\nclick {mod:295}\nwait 300\nwheel {wheel} 20\n";
        script << s.clicks << "wheel {wheel} 20\n";
        int at = 0;
        for (int n : s.notches) {
            if (n != at) script << "wheel {wheel} " << at - n << "\n";
            at = n;
            script << "wait 100\nshot " << shotName(i, n) << "\n";
        }
        script << "wheel {wheel} 20\n";
    }
    std::ofstream(dir / "s.txt") << resolve(script.str());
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
    const Placed pane = view(views, "soundcontrols");
    for (std::size_t i = 0; i < states().size(); ++i) {
        const State& s = states()[i];
        for (const Tab& t : s.tabs) {
            std::vector<std::string> cmd = {"convert"};
            for (int n : s.notches) {
                cmd.push_back("(");
                cmd.push_back((dir / shotName(i, n)).string());
                cmd.push_back("-crop");
                cmd.push_back(std::to_string(t.right - t.left) + "x" + std::to_string(int(pane.bottom - pane.top) + 1) +
                              "+" + std::to_string(t.left) + "+" + std::to_string(int(pane.top) - 2));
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
