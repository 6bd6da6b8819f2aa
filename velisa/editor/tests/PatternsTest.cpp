// The Sequencer's step block commands, step lights, pattern and lane files
// and the import of Standard MIDI Files written by a Python script.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "podo/File.h"
#include "podo/Presenter.h"
#include "podo/Registry.h"
#include "podo/gui/Menu.h"
#include "tests/support/Fixtures.h"
#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/VelisaPatterns.h"
#include "velisa/editor/tests/EditorRig.h"

namespace {

namespace fs = std::filesystem;
using namespace VSTGUI;
using VelisaEditorRig::kParent;
namespace W = Sys::Win;

// Message boxes from a list (empty: Cancel); file dialogs from a list of
// paths (empty: cancelled), recording what each asked.
struct Answers : podoPresenter {
    std::vector<int32_t> next;
    std::vector<std::string> texts, paths;
    std::vector<podoFileDialogRequest> asked;
    int32_t messageBox(podoWnd*, const char* title, const char* text, uint32_t) override {
        texts.push_back(std::string(title) + "|" + text);
        if (next.empty()) return kPodoIdCancel;
        const int32_t a = next.front();
        next.erase(next.begin());
        return a;
    }
    podoDialogAnswer fileDialog(const podoFileDialogRequest& r, std::string& chosen) override {
        asked.push_back(r);
        if (paths.empty()) return podoDialogAnswer::Cancelled;
        chosen = paths.front();
        paths.erase(paths.begin());
        return podoDialogAnswer::Chosen;
    }
};

// The fixtures, written once per run by the script.
const fs::path& fixtures() {
    static MvTest::TempDir dir;
    static bool made = [] {
        const auto r = MvTest::run(
            {"/usr/bin/python3", MV_SOURCE_DIR "/velisa/editor/tests/make_smf.py", dir.path().string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return true;
    }();
    (void)made;
    return dir.path();
}

std::string fixture(const char* name) {
    return (fixtures() / name).string();
}

constexpr int kEmpty = 100, kTie = 97, kEnd = 98;

VelisaSeqRecord imported(const char* name, int lane, int rate = 4, int length = 16) {
    VelisaSeqRecord r;
    r.rate = rate;
    r.length = length;
    const auto bytes = MvTest::readFile(fixture(name));
    VelisaPatterns::importMidi(bytes.data(), bytes.size(), r, lane);
    return r;
}

std::vector<int> codes(const VelisaSeqRecord& r, int lane, int from, int to) {
    std::vector<int> out;
    for (int s = from; s <= to; ++s) out.push_back(r.lane[lane].code[s]);
    return out;
}

TEST(MidiImport, NotesTiesAndEndsLandOnTheirSteps) {
    // 96 ticks a quarter at 1/16: tick 96 is step 4.
    const VelisaSeqRecord held = imported("held.mid", -1);
    EXPECT_EQ(codes(held, 0, 0, 13), (std::vector<int>{kEmpty, kEmpty, kEmpty, kEmpty, 48, kTie, kTie, kEnd,
                                                       kEmpty, kEmpty, 50, kTie, kEnd, kEmpty}));
    EXPECT_FLOAT_EQ(held.lane[0].volume[4], 1.0f);
    EXPECT_FLOAT_EQ(held.lane[0].volume[6], 1.0f);
    // The second note's volume carries over its tie and its end.
    EXPECT_FLOAT_EQ(held.lane[0].volume[10], 64.0f / 127.0f);
    EXPECT_FLOAT_EQ(held.lane[0].volume[12], 64.0f / 127.0f);
    EXPECT_EQ(held.lane[0].base, 60) << "the first key is the lane's base";
    EXPECT_EQ(held.length, 16);
    // At 1/8 the same ticks are half as many steps.
    EXPECT_EQ(codes(imported("held.mid", -1, 3), 0, 2, 3), (std::vector<int>{48, kEnd}));

    const VelisaSeqRecord two = imported("two.mid", 2);
    EXPECT_EQ(codes(two, 2, 0, 4), (std::vector<int>{48, kTie, kTie, kEnd, kEmpty}));
    EXPECT_FLOAT_EQ(two.lane[2].volume[0], 100.0f / 127.0f) << "the first note on a step wins";
    EXPECT_EQ(two.lane[2].base, 128) << "a given lane keeps its base";
    for (int l : {0, 1, 3, 4}) EXPECT_EQ(codes(two, l, 0, 63), std::vector<int>(64, kEmpty)) << l;

    const VelisaSeqRecord late = imported("late.mid", -1);
    EXPECT_EQ(late.lane[0].code[20], 48);
    EXPECT_EQ(late.lane[0].code[21], kEnd);
    EXPECT_EQ(codes(late, 0, 22, 63), std::vector<int>(42, kEmpty)) << "steps from 64 on are ignored";
    EXPECT_EQ(late.length, 22) << "the note's end on step 21 counts too";
    EXPECT_EQ(imported("late.mid", -1, 4, 40).length, 40) << "a longer pattern keeps its length";
    // At 1/32 every step doubles; the note at tick 1536 lies on step 128.
    const VelisaSeqRecord fast = imported("late.mid", -1, 5);
    EXPECT_EQ(fast.lane[0].code[40], 48);
    EXPECT_EQ(fast.length, 43);
}

TEST(MidiImport, ChannelsSpreadOverLanes) {
    const VelisaSeqRecord r = imported("channels.mid", -1);
    EXPECT_EQ(codes(r, 0, 0, 1), (std::vector<int>{48, kEnd}));
    EXPECT_EQ(r.lane[0].base, 48);
    EXPECT_EQ(codes(r, 1, 2, 3), (std::vector<int>{48, kEnd}));
    // Channel 6 lands on lane 1 in its own track, whose first key is its own.
    EXPECT_EQ(codes(r, 1, 5, 6), (std::vector<int>{48, kEnd}));
    EXPECT_EQ(r.lane[1].base, 70);
    // One lane given: everything goes there.
    const VelisaSeqRecord one = imported("channels.mid", 3);
    EXPECT_EQ(codes(one, 3, 0, 6), (std::vector<int>{48, kEnd, 72, kEnd, kEmpty, 48, kEnd}));
}

TEST(MidiImport, DamagedFilesStopAtTheirEnds) {
    const VelisaSeqRecord longer = imported("longheader.mid", -1);
    EXPECT_EQ(codes(longer, 0, 4, 5), (std::vector<int>{48, kEnd})) << "the header's extra bytes are skipped";
    EXPECT_EQ(codes(imported("nostatus.mid", -1), 0, 1, 2), (std::vector<int>{48, kEnd}));
    // The good track before the one that runs past the file stays.
    EXPECT_EQ(codes(imported("pastend.mid", -1), 0, 1, 2), (std::vector<int>{48, kEnd}));
    const VelisaSeqRecord cut = imported("cutevent.mid", -1);
    EXPECT_EQ(cut.lane[0].code[0], 48);
    EXPECT_EQ(cut.lane[0].code[1], kEmpty) << "a note on without its velocity is not read";
    // Every prefix of every fixture reads without going past its bytes.
    for (const char* name : {"held.mid", "channels.mid", "longheader.mid", "cutevent.mid"}) {
        const auto bytes = MvTest::readFile(fixture(name));
        for (std::size_t n = 0; n <= bytes.size(); ++n) {
            std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
            VelisaSeqRecord r;
            VelisaPatterns::importMidi(prefix.data(), prefix.size(), r, -1);
            EXPECT_LE(r.length, 64);
        }
    }
}

// ---- On the editor ----------------------------------------------------------------

class Patterns : public VelisaEditorRig::Rig {
  protected:
    void SetUp() override {
        Rig::SetUp();
        podoSetPresenter(&answers);
        ASSERT_TRUE(editor->open(kParent));
        editor->showPage(2);
        ASSERT_EQ(editor->shownPanel(), VelisaEditor::kSequencer);
    }
    void TearDown() override {
        editor->close();
        podoSetPresenter(nullptr);
        Rig::TearDown();
    }
    int code(int lane, int step) const {
        return int(std::lround(synth->getParameterValue(48 + 130 * lane + 2 * step) * 100.0f));
    }
    float volume(int lane, int step) const { return synth->getParameterValue(49 + 130 * lane + 2 * step); }
    void set(int lane, int step, int c, float v) {
        synth->applyParameter(48 + 130 * lane + 2 * step, c / 100.0f);
        synth->applyParameter(49 + 130 * lane + 2 * step, v);
    }
    std::vector<int> row(int lane, int from, int to) const {
        std::vector<int> out;
        for (int s = from; s <= to; ++s) out.push_back(code(lane, s));
        return out;
    }
    // Marks each step of lanes 0..4 with its own code (lane * 16 + step % 16,
    // kept below 97) and a volume.
    void numberSteps() {
        for (int l = 0; l < 5; ++l)
            for (int s = 0; s < 64; ++s) set(l, s, (l * 16 + s) % 96, float(s) / 64.0f);
    }
    void section(int n) { synth->applyParameter(43, float(n) / 3.0f); }
    // A block of h lanes and w steps from (lane, step) of the shown
    // section; the cursor ends on its last cell.
    void select(int lane, int step, int h = 1, int w = 1) {
        editor->moveCursorLane(-4, false);
        editor->moveCursorStep(-15, false);
        editor->moveCursorLane(lane, false);
        editor->moveCursorStep(step, false);
        if (w > 1) editor->moveCursorStep(w - 1, true);
        if (h > 1) editor->moveCursorLane(h - 1, true);
    }
    bool ctrl(char c, uint8_t more = 0) { return key(c, 0, uint8_t(MODIFIER_CONTROL | more)); }
    using Rows = std::vector<podoMenuRow>;
    // Records the next menu's rows, then clicks the row with this text
    // (Escape when empty).
    void choose(const std::string& text, Rows* seen = nullptr) {
        ui.platform.step([this, text, seen] {
            std::vector<podoMenuLevel> levels = podoOpenMenuLevels();
            ASSERT_FALSE(levels.empty());
            if (seen) *seen = levels.front().rows;
            for (const podoMenuRow& r : levels.front().rows)
                if (!text.empty() && r.text == text) {
                    ui.platform.click(*levels.front().window,
                                      W::Point{r.rect.x + r.rect.width / 2, r.rect.y + r.rect.height / 2});
                    return;
                }
            if (!text.empty()) ADD_FAILURE() << "no row " << text;
            ui.platform.key(*ui.platform.grabbing(), XK_Escape);
        });
    }
    CControl* find(int32_t tag) {
        CViewContainer* box = editor->panel();
        for (int32_t i = 0; box && i < box->getNbViews(); ++i)
            if (auto* c = dynamic_cast<CControl*>(box->getView(i)); c && c->getTag() == tag) return c;
        return nullptr;
    }
    void press(int32_t tag) {
        if (CControl* c = find(tag)) {
            c->setValue(1.0f);
            editor->valueChanged(nullptr, c);
            return;
        }
        ADD_FAILURE() << "no control " << tag;
    }
    CControl* stepNote(int lane, int step) {
        CControl* c = find(48 + 130 * lane + 2 * step);
        EXPECT_NE(dynamic_cast<vgcLabel*>(c), nullptr) << lane << "," << step;
        return c;
    }
    Answers answers;
    MvTest::TempDir dir;
};

TEST_F(Patterns, PasteWithInsertPushesTheLastStepsOut) {
    numberSteps();
    section(0);
    select(1, 2, 2, 3);  // lanes 1-2, steps 2-4
    EXPECT_TRUE(ctrl('c'));
    EXPECT_EQ(editor->clipboardWidth(), 3);
    section(3);
    select(3, 14);
    EXPECT_TRUE(ctrl('v'));
    // Steps 62 and 63 take the clipboard's first two columns; what was there is gone.
    EXPECT_EQ(row(3, 60, 63), (std::vector<int>{(48 + 60) % 96, (48 + 61) % 96, 18, 19}));
    EXPECT_EQ(row(4, 62, 63), (std::vector<int>{34, 35}));
    EXPECT_FLOAT_EQ(volume(3, 62), 2.0f / 64.0f);
    // A block pasted on the last lane is cut there; with p nothing moves.
    select(4, 0);
    EXPECT_TRUE(ctrl('p'));
    EXPECT_EQ(row(4, 48, 51), (std::vector<int>{18, 19, 20, (64 + 51) % 96}));
    EXPECT_EQ(row(3, 48, 50), (std::vector<int>{(48 + 48) % 96, (48 + 49) % 96, (48 + 50) % 96}));
    // Ctrl+Insert copies the block and inserts it at the cursor, its last cell.
    section(0);
    select(0, 0, 1, 2);
    EXPECT_TRUE(key(0, VKEY_INSERT, MODIFIER_CONTROL));
    EXPECT_EQ(row(0, 0, 5), (std::vector<int>{0, 0, 1, 1, 2, 3}));
    EXPECT_EQ(code(0, 63), 61) << "the lane's last steps moved out";
}

TEST_F(Patterns, ClearStretchAndCompress) {
    struct Case {
        const char* what;
        char key;
        uint16_t virt;
        uint8_t mod;
        std::vector<int> lane0;  // steps 0..7 after the command on steps 1..4
        int lastStep;            // the selection's last step after it
    };
    const std::vector<Case> cases = {
        {"clear", 'e', 0, 0, {0, kEmpty, kEmpty, kEmpty, kEmpty, 5, 6, 7}, 4},
        {"clear and close", 'd', 0, 0, {0, 5, 6, 7, 8, 9, 10, 11}, 4},
        {"clear and close by Delete", 0, VKEY_DELETE, 0, {0, 5, 6, 7, 8, 9, 10, 11}, 4},
        {"stretch", 'b', 0, 0, {0, 1, kTie, 2, kTie, 3, kTie, 4}, 8},
        {"stretch with shift", 'b', 0, MODIFIER_ALTERNATE, {0, 1, kTie, 2, kTie, 3, kTie, 4}, 8},
        {"compress", 'h', 0, 0, {0, 1, 3, 3, 4, 5, 6, 7}, 2},
        {"compress with shift", 'h', 0, MODIFIER_ALTERNATE, {0, 1, 3, 5, 6, 7, 8, 9}, 2},
    };
    for (const Case& c : cases) {
        numberSteps();
        section(0);
        select(0, 1, 1, 4);
        EXPECT_TRUE(key(c.key, uint8_t(c.virt), uint8_t(MODIFIER_CONTROL | c.mod))) << c.what;
        EXPECT_EQ(row(0, 0, 7), c.lane0) << c.what;
        EXPECT_EQ(editor->stepSelection().lastStep, c.lastStep) << c.what;
        EXPECT_EQ(row(1, 0, 1), (std::vector<int>{16, 17})) << c.what << ": other lanes stay";
    }
    // Stretching with shift keeps what followed, moved back by the width.
    numberSteps();
    select(0, 1, 1, 4);
    ctrl('b', MODIFIER_ALTERNATE);
    EXPECT_EQ(row(0, 9, 10), (std::vector<int>{5, 6}));
    numberSteps();
    select(0, 1, 1, 4);
    ctrl('b');
    EXPECT_EQ(row(0, 9, 10), (std::vector<int>{9, 10}));
    // The tie takes the volume of the step it follows; cleared steps are silent.
    EXPECT_FLOAT_EQ(volume(0, 2), 1.0f / 64.0f);
    // Steps 0 and 1 stretched: note, tie, note, tie.
    numberSteps();
    select(2, 0, 1, 2);
    ctrl('b');
    EXPECT_EQ(row(2, 0, 3), (std::vector<int>{32, kTie, 33, kTie}));
    // The end of the lane empties when the gap closes.
    numberSteps();
    select(0, 1, 1, 4);
    ctrl('d');
    EXPECT_EQ(row(0, 60, 63), (std::vector<int>{kEmpty, kEmpty, kEmpty, kEmpty}));
    EXPECT_FLOAT_EQ(volume(0, 63), 0.0f);
    // Odd widths: three steps compress to one and the gap of two closes.
    numberSteps();
    select(0, 1, 1, 3);
    ctrl('h', MODIFIER_ALTERNATE);
    EXPECT_EQ(row(0, 0, 4), (std::vector<int>{0, 1, 4, 5, 6}));
    EXPECT_EQ(row(0, 62, 63), (std::vector<int>{kEmpty, kEmpty}));
}

TEST_F(Patterns, BlockCommandsNeedACursor) {
    numberSteps();
    ASSERT_EQ(editor->cursorLane(), -1);
    for (char c : {'c', 'v', 'p', 'd', 'e', 'b', 'h', 'i'}) EXPECT_TRUE(ctrl(c)) << c;
    EXPECT_EQ(row(0, 0, 3), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(editor->clipboardWidth(), 0);
    EXPECT_FALSE(ctrl('x'));
    // A paste with an empty clipboard copies the selection first.
    select(0, 0, 1, 2);
    ctrl('v');
    EXPECT_EQ(row(0, 0, 3), (std::vector<int>{0, 0, 1, 1}));
}

TEST_F(Patterns, TabCyclesOverTheSectionsTheLengthCovers) {
    synth->applyParameter(42, 39.0f / 63.0f);  // 40 steps: three sections
    section(0);
    const int32_t tab = VKEY_TAB;
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(key(0, uint8_t(tab)));
        seen.push_back(int(std::lround(synth->getParameterValue(43) * 3.0f)));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    seen.clear();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(key(0, uint8_t(tab), MODIFIER_SHIFT));
        seen.push_back(int(std::lround(synth->getParameterValue(43) * 3.0f)));
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 1}));
}

TEST_F(Patterns, ResetAfterConfirming) {
    numberSteps();
    synth->applyParameter(176, 0.0f);
    EXPECT_TRUE(key('r'));
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_NE(answers.texts[0].find("Reset the Sequencer setting of this channel"), std::string::npos);
    EXPECT_EQ(code(0, 5), 5) << "Cancel keeps the steps";
    answers.next = {kPodoIdOk};
    EXPECT_TRUE(key('r'));
    for (int l = 0; l < 5; ++l) {
        EXPECT_EQ(row(l, 0, 63), std::vector<int>(64, kEmpty));
        EXPECT_FLOAT_EQ(volume(l, 40), 0.0f);
        EXPECT_FLOAT_EQ(synth->getParameterValue(176 + 130 * l), 1.0f);
        EXPECT_FLOAT_EQ(synth->getParameterValue(177 + 130 * l), 128.0f / 132.0f);
    }
}

TEST_F(Patterns, StepLightsAndLaneColours) {
    section(0);
    synth->applyParameter(176 + 130 * 2, 0.0f);  // lane 2 off
    select(1, 5, 2, 2);                          // lanes 1-2, steps 5-6, cursor at (2, 6)
    editor->moveCursorStep(1, true);             // steps 5-7, cursor (2, 7)
    editor->showPlayStep(0, 9);
    auto image = [&](int lane, int step) {
        CBitmap* b = stepNote(lane, step)->getBackground();
        return b ? int(b->getResourceID()) - 10501 : -1;
    };
    // Beats of four alternate 4 and 5; the selection is 7, the play step 6.
    EXPECT_EQ(image(0, 0), 4);
    EXPECT_EQ(image(0, 4), 5);
    EXPECT_EQ(image(1, 5), 7);
    EXPECT_EQ(image(2, 7), 7);
    EXPECT_EQ(image(3, 7), 5);
    EXPECT_EQ(image(0, 9), 6);
    EXPECT_EQ(image(0, 8), 4);
    synth->applyParameter(40, 1.0f);  // triplets: beats of three
    editor->idle();
    EXPECT_EQ(image(0, 3), 5);
    EXPECT_EQ(image(0, 6), 4);
    // The play step of another part lights nothing here.
    editor->showPlayStep(3, 0);
    EXPECT_EQ(image(0, 0), 4);
    auto colour = [&](int lane, int step) {
        const CColor c = static_cast<CParamDisplay*>(stepNote(lane, step))->getFontColor();
        return std::vector<int>{c.red, c.green, c.blue};
    };
    EXPECT_EQ(colour(2, 7), (std::vector<int>{254, 254, 254})) << "the cursor";
    EXPECT_EQ(colour(1, 6), (std::vector<int>{10, 22, 71}));
    EXPECT_EQ(colour(2, 6), (std::vector<int>{133, 133, 186})) << "a lane that is off";
    // Switching the lane on recolours it at once.
    synth->applyParameter(176 + 130 * 2, 1.0f);
    editor->idle();
    EXPECT_EQ(colour(2, 6), (std::vector<int>{10, 22, 71}));
    editor->moveCursorLane(1, false);
    EXPECT_EQ(colour(2, 7), (std::vector<int>{10, 22, 71})) << "the old cursor step";
    EXPECT_EQ(colour(3, 7), (std::vector<int>{254, 254, 254}));
    EXPECT_EQ(image(2, 7), 4) << "the block collapsed to the cursor";
    EXPECT_EQ(image(3, 7), 7);
}

// ---- Files --------------------------------------------------------------------------

TEST_F(Patterns, PatternAndLaneFilesRoundTrip) {
    numberSteps();
    synth->applyParameter(39, 3.0f / 7.0f);
    section(2);
    const std::string ptn = (dir / "a.ptn").string(), lan = (dir / "b.lan").string();
    ASSERT_EQ(editor->writePatternFile(ptn.c_str(), 0), 0);
    ASSERT_EQ(editor->writeLaneFile(lan.c_str(), 0, 3), 0);
    // The layout, as Python reads it: the marker and little-endian floats.
    const auto r = MvTest::python(
        "import struct,sys\n"
        "p=open(sys.argv[1],'rb').read(); l=open(sys.argv[2],'rb').read()\n"
        "print(len(p), chr(p[0]), len(l), chr(l[0]))\n"
        "v=struct.unpack('<661f',p[1:]); w=struct.unpack('<130f',l[1:])\n"
        "print(round(v[2]*7), round(v[11]*100), round(v[11+2*130+3]*64), round(w[2*5]*100))\n",
        {ptn, lan});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2645 L 521 L\n3 0 1 53\n");
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << "no temporary left: " << e.path();

    const float rate = synth->getParameterValue(39);
    for (int l = 0; l < 5; ++l)
        for (int s = 0; s < 64; ++s) set(l, s, kEmpty, 0.0f);
    synth->applyParameter(39, 0.0f);
    ASSERT_EQ(editor->readPatternFile(ptn.c_str(), 0), 0);
    EXPECT_FLOAT_EQ(synth->getParameterValue(39), rate);
    EXPECT_EQ(row(4, 0, 2), (std::vector<int>{64, 65, 66}));
    EXPECT_FLOAT_EQ(volume(2, 10), 10.0f / 64.0f);
    EXPECT_FLOAT_EQ(synth->getParameterValue(43), 0.0f) << "the file opens on the first section";
    // A lane file goes into whichever lane is named.
    ASSERT_EQ(editor->readLaneFile(lan.c_str(), 0, 0), 0);
    EXPECT_EQ(row(0, 0, 2), (std::vector<int>{48, 49, 50}));
    EXPECT_EQ(row(1, 0, 2), (std::vector<int>{16, 17, 18}));
}

TEST_F(Patterns, AFileOfTheOtherByteOrderReadsReversedAndBadSizesAreRefused) {
    ASSERT_EQ(editor->readPatternFile(fixture("bigendian.ptn").c_str(), 0), 0);
    for (int i : {0, 2, 5, 11, 100, 660})
        EXPECT_NEAR(synth->getParameterValue(37 + i), (i % 101) / 100.0f, 1e-6) << i;
    EXPECT_FLOAT_EQ(synth->getParameterValue(43), 0.0f);

    numberSteps();
    EXPECT_EQ(editor->readPatternFile(fixture("short.ptn").c_str(), 0), kPodoFileBadData);
    EXPECT_EQ(editor->readLaneFile(fixture("long.lan").c_str(), 0, 1), kPodoFileBadData);
    EXPECT_EQ(editor->readPatternFile((dir / "missing.ptn").string().c_str(), 0), kPodoFileNoAccess);
    EXPECT_EQ(row(1, 0, 2), (std::vector<int>{16, 17, 18})) << "nothing changed";
    // Values are held to 0..1 as they are applied.
    std::vector<uint8_t> bytes(521, 0);
    bytes[0] = 'L';
    const float big = 7.5f, nan = std::nanf("");
    std::memcpy(&bytes[1], &big, 4);
    std::memcpy(&bytes[5], &nan, 4);
    MvTest::writeFile(dir / "odd.lan", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    ASSERT_EQ(editor->readLaneFile((dir / "odd.lan").string().c_str(), 0, 1), 0);
    EXPECT_FLOAT_EQ(synth->getParameterValue(48 + 130), 1.0f);
    EXPECT_FLOAT_EQ(synth->getParameterValue(49 + 130), 0.0f);
}

TEST_F(Patterns, TheLoadMenuReadsThroughTheDialogAndKeepsThePath) {
    numberSteps();
    Rows rows;
    // Escape: nothing asked.
    choose("", &rows);
    press(28837);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "&Sequencer Pattern (.ptn)");
    EXPECT_EQ(rows[1].text, "Standard &MIDI File (.mid)");
    EXPECT_TRUE(answers.asked.empty());
    // A MIDI file into the whole pattern: lanes emptied, length and base applied.
    synth->applyParameter(39, 4.0f / 7.0f);
    answers.paths = {fixture("late.mid")};
    choose("Standard &MIDI File (.mid)");
    press(28837);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_FALSE(answers.asked[0].save);
    EXPECT_EQ(row(0, 19, 22), (std::vector<int>{kEmpty, 48, kEnd, kEmpty}));
    EXPECT_EQ(row(1, 0, 1), (std::vector<int>{kEmpty, kEmpty}));
    EXPECT_EQ(int(std::lround(synth->getParameterValue(42) * 63.0f)) + 1, 22);
    EXPECT_FLOAT_EQ(synth->getParameterValue(177), 50.0f / 132.0f);
    char stored[600] = {};
    ASSERT_TRUE(readRegistryString(true, "Path - Pattern Load", "Velisa", "Quorvin", stored, sizeof stored));
    EXPECT_EQ(std::string(stored), fixture("late.mid"));
    // The next dialog proposes the stored name in the stored folder.
    answers.paths = {fixture("short.ptn")};
    choose("&Sequencer Pattern (.ptn)");
    press(28837);
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(answers.asked[1].fileName, "late");
    EXPECT_TRUE(fs::equivalent(answers.asked[1].folder, fixtures())) << answers.asked[1].folder;
    // A refused file shows its path and the error, and leaves the steps alone.
    ASSERT_FALSE(answers.texts.empty());
    EXPECT_NE(answers.texts.back().find(fixture("short.ptn")), std::string::npos);
    EXPECT_NE(answers.texts.back().find("file has invalid data."), std::string::npos);
    EXPECT_EQ(row(0, 20, 20), (std::vector<int>{48}));
    // A lane's load button takes a MIDI file into that lane only.
    answers.paths = {fixture("two.mid")};
    choose("Standard &MIDI File (.mid)", &rows);
    press(28843 + 3);
    EXPECT_EQ(rows[0].text, "&Lane Pattern (.lan)");
    EXPECT_EQ(row(3, 0, 3), (std::vector<int>{48, kTie, kTie, kEnd}));
    EXPECT_EQ(row(0, 20, 20), (std::vector<int>{48})) << "other lanes stay";
    EXPECT_EQ(ui.platform.scriptLeft(), 0u);
}

TEST_F(Patterns, TheSaveButtonsWriteWhereTheDialogSays) {
    numberSteps();
    const std::string ptn = (dir / "saved.ptn").string(), lan = (dir / "saved.lan").string();
    answers.paths = {ptn};
    press(28838);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_TRUE(answers.asked[0].save);
    EXPECT_EQ(MvTest::readFile(ptn).size(), 2645u);
    char stored[600] = {};
    ASSERT_TRUE(readRegistryString(true, "Path - Pattern Save", "Velisa", "Quorvin", stored, sizeof stored));
    EXPECT_EQ(std::string(stored), ptn);
    answers.paths = {lan};
    press(28848 + 4);
    EXPECT_EQ(MvTest::readFile(lan).size(), 521u);
    // A folder that cannot be written: the error box names the path.
    answers.paths = {(dir / "missing" / "no" / "x.ptn").string()};
    fs::create_directories(dir / "missing");
    fs::permissions(dir / "missing", fs::perms::owner_read | fs::perms::owner_exec);
    press(28838);
    fs::permissions(dir / "missing", fs::perms::owner_all);
    if (::geteuid() != 0) {
        ASSERT_FALSE(answers.texts.empty());
        EXPECT_NE(answers.texts.back().find("x.ptn"), std::string::npos);
    }
}

}  // namespace
