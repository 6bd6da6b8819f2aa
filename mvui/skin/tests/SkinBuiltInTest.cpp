// The built-in skin: its two texts as resources, the type-wide rules, and
// the images it names, judged by PIL.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "mvui/skin/SkinScanner.h"
#include "mvui/testing/SkinReference.h"
#include "resources/ResourceTable.h"
#include "tests/support/Fixtures.h"

using namespace MvUi;
using namespace MvUiTest;

namespace {

// Copies the bytes by their stored size, so no closing zero is needed. A missing resource throws,
// which fails the calling test by name instead of letting it compare an empty text.
std::string resourceText(const char* name) {
    const MvRes::Entry* e = MvRes::find("DATA", name);
    if (!e) throw std::runtime_error(std::string("no resource ") + name);
    return std::string(reinterpret_cast<const char*>(e->data), e->size);
}

// "a, b" + "x: 1 2; y: 3;" as one comparable line, blanks between tokens.
std::string ruleLine(const SkinSyntax::Rule& r) {
    std::string s;
    for (const auto& sel : r.selectors) {
        std::string t(sel.text);
        const auto b = t.find_first_not_of(" \t\r\n"), e = t.find_last_not_of(" \t\r\n");
        // Only the outer blanks go; blanks inside a selector stay and count in the comparison. The
        // text must hold at least one non-blank character: otherwise b is npos and substr throws.
        s += (s.empty() ? "" : ", ") + t.substr(b, e - b + 1);
    }
    s += " {";
    for (const auto& d : r.declarations) {
        s += " " + d.name + ":";
        for (const auto& t : d.tokens) s += " " + t;
        s += ";";
    }
    return s + " }";
}

TEST(SkinBuiltIn, TextsHaveCrLfLinesAndTheirIncludeFirst) {
    for (const char* name : {"DEFAULT.SKIN", "BUTTONS-DEFAULT.SKINC"}) {
        const std::string t = resourceText(name);
        std::size_t lf = 0, crlf = 0;
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i] == '\n') {
                ++lf;
                // Counts a line feed only when a carriage return stands right before it, so equal
                // totals mean that no line ends in a bare line feed. The test i > 0 keeps a
                // leading line feed from reading before the text.
                crlf += i > 0 && t[i - 1] == '\r';
            }
        // Without this floor a text with no line ends at all would pass the next check as 0 equal
        // to 0.
        EXPECT_GT(lf, 50u) << name;
        EXPECT_EQ(lf, crlf) << name;
    }
    const std::string def = resourceText("DEFAULT.SKIN");
    EXPECT_EQ(def.rfind("/*", 0), 0u);  // begins with a comment
    const auto d = scanSkin(def), b = scanSkin(resourceText("BUTTONS-DEFAULT.SKINC"));
    EXPECT_EQ(d.includes, std::vector<std::string>{"#buttons-default.skinc"});
    EXPECT_FALSE(d.braceBeforeInclude);
    // The rule totals are exact: whoever adds or removes a rule in either text has to change the
    // number here or below.
    EXPECT_EQ(d.rules.size(), 138u);
    EXPECT_TRUE(b.includes.empty());
    EXPECT_EQ(b.rules.size(), 69u);
}

TEST(SkinBuiltIn, HoldsTheTypeWideRules) {
    const auto d = scanSkin(resourceText("DEFAULT.SKIN")),
               b = scanSkin(resourceText("BUTTONS-DEFAULT.SKINC"));
    // A multiset keeps repeated rules, so the count below can tell a rule that is there once from
    // one that is there twice.
    std::multiset<std::string> lines;
    for (const auto* s : {&d, &b})
        for (const auto& r : s->rules) lines.insert(ruleLine(r));
    const char* table[] = {
        "* { font: 9.5px; background: none transparent; }",
        "frame { background: rgb(50, 50, 50); position: 0/0 0; frame: 1px rgb(141, 144, 165); }",
        "foldingpane, #right-tabs, .fx-view, #setup { background: url(#greypanel.png, 32, 26, 32, 26); }",
        "foldingpane { position: 4/2 2; }",
        ".item-list, listbox, .control-panel, #soundcontrols, #keymap-editor scrollpane, #sample-editor "
        "scrollpane, "
        "#matrix-editor<scrollpane, #fx-editor, .setup-panel, #progress-screen { background: "
        "url(#panelbg.png, 8, 6, "
        "8, 6); }",
        "control, text, combobox, menu, #filebrowser .folder, listbox { font: rgb(122, 189, 255); "
        "background: none; }",
        "listbox { frame: rgb(100, 100, 100); }",
        "listbox:active { font: #dddddd; }",
        "button, #setup .tabbutton { font: rgb(35,35,35); }",
        "button, #setup .tabbutton { background: url(#button.png?2, 6, 6, 6, 6); position: 8/1 center; }",
        "button:active { font: rgb(200,200,200); }",
        "label, #slot-name { font: rgb(200,200,200); background: rgba(35, 35, 35, 0) none; position: 0/0 "
        "center; }",
        "datatable { position: 3/3; background: none; }",
        "scrollpane { position: 2/2; }",
        "scroller { frame: 7px rounded #444444; background: #161616; position: 2/2; }",
        "scroller:active { frame: #666666; }",
        "knob { background: url(#blueknob.png?31); }",
        ".checkbox, checkbox { background: url(#btn-check.png?2); font: rgb(200, 200, 200); }",
    };
    for (const char* row : table) {
        // The expected row takes the same way through scanner and ruleLine as the skin text, so
        // line breaks and blanks between tokens make no difference.
        const auto want = scanSkin(row);
        ASSERT_EQ(want.rules.size(), 1u) << row;
        // A count of 0 means the rule is missing or changed, 2 that it is repeated within a text
        // or across both.
        EXPECT_EQ(lines.count(ruleLine(want.rules[0])), 1u) << row;
    }
    // The button images sit in the included text, the button font in the including one.
    EXPECT_EQ(ruleLine(b.rules[0]), ruleLine(scanSkin(table[9]).rules[0]));
}

// Every image token of both texts: name (without "#" and frame count),
// frames, insets.
struct ImageUse {
    std::string name;
    int frames;
    // Left, top, right, bottom, in the order the Python script unpacks them.
    double insets[4];
};
std::vector<ImageUse> imageUses() {
    std::vector<ImageUse> uses;
    for (const char* text : {"DEFAULT.SKIN", "BUTTONS-DEFAULT.SKINC"})
        for (const auto& r : scanSkin(resourceText(text)).rules)
            for (const auto& d : r.declarations)
                for (const auto& t : d.tokens) {
                    SkinScan::Image im;
                    if (!SkinScan::image(t, im)) continue;
                    // A token without "?" or insets keeps these values: one frame and no insets.
                    ImageUse u{std::string(im.name), 1, {0, 0, 0, 0}};
                    // readInsets stops at the first thing it can't read and may have filled some
                    // entries by then. Fewer than four numbers therefore count as none, and the
                    // array is cleared again.
                    if (im.hasInsets && SkinScan::readInsets(im.insets, u.insets) < 4)
                        std::fill(u.insets, u.insets + 4, 0.0);
                    if (const auto q = u.name.find('?'); q != std::string::npos) {
                        // For "#button.png?2" the mark is at 11: the frame count becomes 2 and the
                        // name is cut to "#button.png". The count has to be read before the cut,
                        // and stoi throws when no number follows the mark.
                        u.frames = std::stoi(u.name.substr(q + 1));
                        u.name.resize(q);
                    }
                    uses.push_back(u);
                }
    return uses;
}

TEST(SkinBuiltIn, EveryNamedImageFitsItsFramesAndInsets) {
    const auto uses = imageUses();
    std::map<std::string, int> frames;
    // Each input line holds a path, the frame count and four insets, split by tabs. Frames are
    // stacked downwards, so the height must divide evenly by the count, and the insets must leave
    // some middle in a single frame: two frames with insets of 6 need a width above 12 and a frame
    // height above 12.
    std::string script =
        "import sys\nfrom PIL import Image\nbad = []\nfor line in sys.stdin.read().split('\\n'):\n"
        "    if not line: continue\n"
        "    path, n, l, t, r, b = line.split('\\t')\n"
        "    n, l, t, r, b = int(n), float(l), float(t), float(r), float(b)\n"
        "    im = Image.open(path)\n"
        "    w, h = im.size\n"
        "    if h % n: bad.append('%s: height %d, %d frames' % (path, h, n))\n"
        "    elif (l or t or r or b) and not (w > l + r and h // n > t + b): bad.append('%s: insets' % "
        "path)\n"
        "print('\\n'.join(bad))\n";
    std::string input;
    std::set<std::string> names;
    for (const auto& u : uses) {
        ASSERT_EQ(u.name.rfind('#', 0), 0u) << u.name;  // all are built-in images
        std::string upper = u.name.substr(1);
        // The cast matters because toupper is undefined for negative char values.
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        // The skin texts may write names in lower case, while the table entry found must carry the
        // upper case name. The same upper case name forms the path of the file on disk.
        const MvRes::Entry* e = MvRes::findAnyCase("DATA", u.name.substr(1));
        ASSERT_NE(e, nullptr) << u.name;
        EXPECT_STREQ(e->name, upper.c_str());
        // One frame count per image over both texts.
        EXPECT_EQ(frames.emplace(u.name, u.frames).first->second, u.frames) << u.name;
        names.insert(upper);
        input += std::string(MV_SOURCE_DIR) + "/resources/data/" + upper + "\t" + std::to_string(u.frames) +
                 "\t" + std::to_string(u.insets[0]) + "\t" + std::to_string(u.insets[1]) + "\t" +
                 std::to_string(u.insets[2]) + "\t" + std::to_string(u.insets[3]) + "\n";
    }
    // Counts distinct images, however many rules use each of them.
    EXPECT_EQ(names.size(), 82u);
    // One Python process checks the whole list, which goes in through standard input rather than
    // as arguments.
    const auto r = MvTest::run({"/usr/bin/python3", "-c", script}, input);
    ASSERT_EQ(r.status, 0) << r.err;
    // Printing an empty list of complaints leaves just the line end, so any other output names a
    // bad image.
    EXPECT_EQ(r.out, "\n");
    // The embedded bytes are the drawn files.
    const MvRes::Entry* knob = MvRes::find("DATA", "BLUEKNOB.PNG");
    ASSERT_NE(knob, nullptr);
    const auto file = MvTest::readFile(std::string(MV_SOURCE_DIR) + "/resources/data/BLUEKNOB.PNG");
    EXPECT_EQ(std::vector<unsigned char>(knob->data, knob->data + knob->size), file);
}

// Each light pixel adds a vector of length one, so far pixels weigh no more than near ones. The
// ring from 0.15 to 0.4 of the width leaves out the hub and the rim.
TEST(SkinBuiltIn, KnobFramesPointAtTheirValuesAngle) {
    // The pointer is the light line from the centre; its mean direction over
    // the light pixels well off the centre gives the angle.
    const std::string script =
        "import sys, math\nfrom PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGBA')\nw, h = im.size\nn = 31\nfh = h // n\n"
        "for i in range(n):\n"
        "    sx = sy = 0.0\n"
        "    for y in range(fh):\n"
        "        for x in range(w):\n"
        "            r, g, b, a = im.getpixel((x, i * fh + y))\n"
        "            dx, dy = x + 0.5 - w / 2, y + 0.5 - fh / 2\n"
        "            d = math.hypot(dx, dy)\n"
        "            if a > 200 and min(r, g, b) > 150 and w * 0.15 < d < w * 0.4:\n"
        "                sx += dx / d; sy += dy / d\n"
        "    print('%.1f' % (math.degrees(math.atan2(sy, sx)) % 360))\n";
    for (const char* name : {"BLUEKNOB.PNG", "BLUEKNOB-PAN.PNG"}) {
        const auto r = MvTest::python(script, {std::string(MV_SOURCE_DIR) + "/resources/data/" + name});
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.out);
        for (int i = 0; i < 31; ++i) {
            double angle = -1;
            lines >> angle;
            // The 31 frames sweep 270 degrees in steps of 9. With y pointing down, frame 0 is at
            // 135 (lower left), frame 15 at 270 (straight up) and frame 30 at 405, which wraps to
            // 45 (lower right).
            const double want = std::fmod(135.0 + 270.0 * i / 30, 360.0);
            double diff = std::fabs(angle - want);
            // Takes the shorter way round the circle: 359 against 1 differs by 358 one way and by
            // 2 the other.
            diff = std::min(diff, 360 - diff);
            // The tolerance is below half a step of 9 degrees, so a neighbouring frame in the
            // wrong place does not pass.
            EXPECT_LT(diff, 4.0) << name << " frame " << i << ": " << angle << " for " << want;
        }
    }
}

}  // namespace
