// The sample editor's wave strips and loop rows on a headless frame: what
// each control edits, its clamps and edit groups, nudges to zero crossings
// judged by numpy, renames, drops of waves and the delete key.
#include <gtest/gtest.h>

#include <sstream>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "sys/win/Headless.h"
#include "tests/support/Fixtures.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/panes/sample/WaveRows.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using MvUi::Point;
using MvUi::Rect;
using Strip = SampleEditor::WaveControlPaneData;
using LoopRow = SampleEditor::LoopViewData;

namespace {

// Each test builds its own plug-in, editor and headless frame, with real wave files in a temporary
// folder. The helpers act on a control as a user's gesture would: select the item, load its row
// into the shared controls, change a value, then let go.
struct WaveList {
    // Each name becomes one file and one wave. The default gives indices 0 to 2, and an empty list
    // gives a pane with no rows.
    explicit WaveList(std::vector<std::string> names = {"kick", "snare", "hat"})
        : hf(700, 500), z(*fx.plugin), e(fx.editor) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto path = dir / (names[i] + ".wav");
            // Two tones, so crossings fall at uneven places.
            MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", path.string(), "synth", "0.05", "sine",
                         std::to_string(300 + 70 * i), "sine", "710", "remix", "1"});
            auto w = MvLib::makeRef<MvPlug::Wave>(MvLib::fromUtf8(path.string()));
            // The name has no extension while the path keeps ".wav". The rename tests tell the two
            // apart by this.
            w->name = MvLib::fromUtf8(names[i]);
            waves.push_back(w);
            // The lock is held for one addWave at a time and is let go at the end of each pass.
            Zelvic::Lock lock(z);
            z.addWave(w.get());
        }
        // Only wave 0 has loops: loop 0 is a loop mode and loop 1 a slice mode. They are assigned
        // directly, not through an edit, and before the pane is built. The check keeps an empty
        // wave list from indexing waves[0].
        if (!waves.empty())
            waves[0]->loops = {MvPlug::Loop("sus", 100, 900, MvPlug::Loop::Forward),
                               MvPlug::Loop("s1", 1000, 1500, MvPlug::Loop::Slice)};
        pane = MvLib::makeRef<SampleEditor::WavePane>(e);
        hf->addView(pane.get());
        layout();
    }
    // The views leave the frame while pane, editor and plug-in still exist, because members are
    // destroyed only after this body, in reverse order of declaration.
    ~WaveList() {
        e.dragTimer().stop();
        hf->removeAll();
    }
    // Gives the pane its full preferred height, so no row is cut off, then lays out its direct
    // children. Call it again after rows are unfolded or rebuilt, since tests that aim the mouse
    // or a drop read each row's viewRect.
    void layout() {
        Point size;
        pane->getPreferredSize(size);
        pane->setViewSize(Rect(0, 0, 700, size.y));
        pane->layout();
        for (auto& c : pane->children)
            if (auto* p = dynamic_cast<MvUi::ViewPane*>(c.get())) p->layout();
    }
    SampleEditor::WaveView& row(std::size_t i) { return *pane->row(i); }
    Strip& strip() { return pane->stripData(); }
    LoopRow& loopData() { return pane->loopData(); }

    // One gesture on a strip control of row i: begin, the new value, end.
    void edit(std::size_t i, int tag, double v) {
        // The helper selects the wave and loads its row first; acquire fills the shared controls
        // from the row, so a value set before it would be overwritten. True makes this wave the
        // whole selection.
        e.waves.select(int(i), true);
        Strip& d = strip();
        d.acquire(row(i).strip());
        MvUi::Control* c = d.control(tag);
        d.beginEdit(c);
        c->setValue(v);
        d.valueChanged(c);
        d.endEdit(c);
        d.release(row(i).strip());
    }
    // The same gesture as edit, but the name control carries text, so setText takes the place of
    // setValue. The name that results may differ from the text, as the plug-in side can number or
    // refuse it.
    void rename(std::size_t i, const std::u16string& text) {
        e.waves.select(int(i), true);
        Strip& d = strip();
        d.acquire(row(i).strip());
        auto* c = static_cast<MvUi::TextLabel*>(d.control(Strip::kName));
        d.beginEdit(c);
        c->setText(text);
        d.valueChanged(c);
        d.endEdit(c);
        d.release(row(i).strip());
    }
    // The loop rows of wave 0, unfolded.
    SampleEditor::LoopPane& loops() {
        // Safe to call repeatedly: an unfolded row simply stays unfolded. The layout follows
        // because unfolding changes the height of the row and so of the pane.
        row(0).setExpanded(true);
        layout();
        return *row(0).subPane();
    }
    // Edits a loop of wave 0. When text is given it is used and v is ignored; otherwise v is the
    // new value. The loop index also picks the child view, so rows must stand in the order of the
    // loop list.
    void editLoop(std::size_t loop, int tag, double v, const std::u16string* text = nullptr) {
        e.waves.select(0, true);
        e.loops.select(int(loop), true);
        auto* r = static_cast<SampleEditor::LoopView*>(loops().children[loop].get());
        LoopRow& d = loopData();
        d.acquire(r);
        MvUi::Control* c = d.control(tag);
        d.beginEdit(c);
        if (text)
            static_cast<MvUi::TextLabel*>(c)->setText(*text);
        else
            c->setValue(v);
        d.valueChanged(c);
        d.endEdit(c);
        d.release(r);
    }
    // Reads the plug-in's list in its current order. The waves member keeps the order of creation,
    // so after a reorder or a delete waves[i] and names()[i] may be different waves.
    std::vector<std::u16string> names() const {
        std::vector<std::u16string> out;
        for (auto& w : z.waves()) out.push_back(w->name);
        return out;
    }

    MvUiTest::ScopedTestSupport support;
    Sys::Win::ScopedHeadless headless;
    // The order of these members matters: they are built from top to bottom, so fx exists before z
    // and e are bound to its plug-in and editor, and dir is there before the constructor writes
    // files into it.
    MvUiTest::HeadlessFrame hf;
    MvTest::TempDir dir;
    UiTest::Fixture fx;
    Zelvic& z;
    UiTest::ScriptedEditor& e;
    // These references keep every wave alive after the plug-in drops it, so a test can still look
    // at a wave that was unloaded.
    std::vector<MvLib::SharedRef<MvPlug::Wave>> waves;
    MvLib::SharedRef<SampleEditor::WavePane> pane;
};

}  // namespace

TEST(WaveRows, OneSharedSetOfControlsLoadedFromEachRow) {
    WaveList f;
    ASSERT_EQ(f.pane->children.size(), 3u);
    EXPECT_EQ(f.e.contexts.find(SampleEditor::WaveListContext::kTypeName) != nullptr, true);
    // 255 stands for a wave without a root key, and the control shows it as -1. The values are set
    // before acquire, which is what copies them into the controls.
    f.waves[1]->rootKey = 255;
    f.waves[1]->tempo = 120.5f;
    f.strip().acquire(f.row(1).strip());
    EXPECT_EQ(static_cast<MvUi::TextLabel*>(f.strip().control(Strip::kName))->getText(), u"snare");
    EXPECT_EQ(f.strip().control(Strip::kRoot)->value, -1.0);
    EXPECT_EQ(f.strip().control(Strip::kTempo)->value, 120.5);
    // The bounds are unsigned 32-bit frames while controls hold doubles, which represent every
    // such value exactly, so an equality test is fine here.
    EXPECT_EQ(f.strip().control(Strip::kEnd)->value, double(f.waves[1]->end));
    f.strip().release(f.row(1).strip());

    // Tag lookups and skin styling reach the shared sets through the pane.
    std::set<std::string> ids;
    f.pane->visit([&](MvUi::View* v) {
        if (const char* id = MvUi::StyleNames::name(MvUi::StyleNames::kIds, v->id)) ids.insert(id);
        // Returning false lets the visit go on. The set needs all four ids below, so the walk must
        // not stop at the first match.
        return false;
    });
    for (const char* id : {"wave-data-view", "wave-tempo", "loop-data-view", "loop-mode"})
        EXPECT_TRUE(ids.count(id)) << id;

    // Expanding through the switch unfolds the loop rows of that wave only.
    f.strip().acquire(f.row(0).strip());
    // setValue alone does not reach the row; valueChanged passes the new state on to the row that
    // is acquired.
    f.strip().control(Strip::kExpand)->setValue(1);
    f.strip().valueChanged(f.strip().control(Strip::kExpand));
    f.strip().release(f.row(0).strip());
    f.layout();
    ASSERT_TRUE(f.row(0).isExpanded());
    EXPECT_FALSE(f.row(1).isExpanded());
    EXPECT_EQ(f.row(0).subPane()->children.size(), 2u);
    // Row 0 has two loops, so child 1 is the slice loop "s1", for which the mode control reads 4.
    f.loopData().acquire(static_cast<ProxyRowBase*>(f.row(0).subPane()->children[1].get()));
    EXPECT_EQ(static_cast<MvUi::TextLabel*>(f.loopData().control(LoopRow::kName))->getText(), u"s1");
    EXPECT_EQ(f.loopData().control(LoopRow::kMode)->value, 4.0);
    f.loopData().release(static_cast<ProxyRowBase*>(f.row(0).subPane()->children[1].get()));
    // Loading another row sets the switch to that row's state.
    f.strip().acquire(f.row(2).strip());
    EXPECT_EQ(f.strip().control(Strip::kExpand)->value, 0.0);
    // setProxy points the controls at another row without a second acquire. The switch goes from 0
    // for folded row 2 to 1 for unfolded row 0, and the release still names row 2, the one that
    // was acquired.
    f.strip().setProxy(f.row(0).strip());
    EXPECT_EQ(f.strip().control(Strip::kExpand)->value, 1.0);
    f.strip().release(f.row(2).strip());
}

TEST(WaveRows, ExpandingAndAuditioningOpenNoEditGroup) {
    WaveList f;
    for (int tag : {Strip::kExpand, Strip::kPlay, Strip::kPlayLoop}) {
        // Both halves of the gesture have to leave these tags out. If only beginEdit did, endEdit
        // would close a group that was never opened, and the depth would not be 0 afterwards.
        f.strip().beginEdit(f.strip().control(tag));
        EXPECT_FALSE(f.e.isEditing()) << tag;
        f.strip().endEdit(f.strip().control(tag));
        EXPECT_EQ(f.e.depth(), 0) << tag;
    }
    f.strip().beginEdit(f.strip().control(Strip::kName));
    EXPECT_TRUE(f.e.isEditing());
    // The group announces what it is about to change when it opens: wave controls announce
    // WaveInfo, loop controls LoopContents.
    EXPECT_TRUE(f.e.pendingKindSet().test(std::size_t(Edit::WaveInfo)));
    f.strip().endEdit(f.strip().control(Strip::kName));
    EXPECT_FALSE(f.e.isEditing());
    f.loopData().beginEdit(f.loopData().control(LoopRow::kStart));
    EXPECT_TRUE(f.e.pendingKindSet().test(std::size_t(Edit::LoopContents)));
    f.loopData().endEdit(f.loopData().control(LoopRow::kStart));
}

TEST(WaveRows, RootTuningTempoAndClampedBoundsAreUndoneAsOneStepEach) {
    WaveList f;
    MvPlug::Wave& w = *f.waves[0];
    w.rootKey = 255;
    const std::uint32_t length = w.frames();
    ASSERT_GT(length, 2000u);

    // A wave without a root key gets 60 whatever was entered, then the edit sets it.
    f.edit(0, Strip::kRoot, 40);
    EXPECT_EQ(w.rootKey, 60);
    EXPECT_EQ(f.strip().control(Strip::kRoot)->value, 60.0);
    f.edit(0, Strip::kRoot, 40);
    EXPECT_EQ(w.rootKey, 40);
    f.edit(0, Strip::kFine, -20);
    EXPECT_EQ(w.fineTune, -20);
    f.edit(0, Strip::kTempo, 96.5);
    // 96.5 has an exact float representation, so the trip from the control's double to the wave's
    // float loses nothing.
    EXPECT_EQ(w.tempo, 96.5f);

    struct Case {
        int tag;
        double typed;
        std::uint32_t start, end;
    };
    // The cases form a chain, each starting from the bounds the one before left: 0..2205, 0..1500,
    // 1500..1500, 300..1500, 300..300, then 300..2205 twice. Reordering them changes the expected
    // values.
    w.start = 0;
    w.end = length;
    const Case cases[] = {
        {Strip::kEnd, 1500, 0, 1500},              // plain end
        {Strip::kStart, 2000, 1500, 1500},         // start above the end gives the end
        {Strip::kStart, 300, 300, 1500},           // plain start
        {Strip::kEnd, 100, 300, 300},              // end below the start gives the start
        {Strip::kEnd, 4294967295.0, 300, length},  // end past the length gives the length
        {Strip::kEnd, double(length), 300, length},
    };
    for (const Case& c : cases) {
        f.edit(0, c.tag, c.typed);
        EXPECT_EQ(w.start, c.start) << c.typed;
        EXPECT_EQ(w.end, c.end) << c.typed;
        // The control must show the clamped position, not the number typed: after typing 2000 with
        // the end at 1500 it reads 1500.
        EXPECT_EQ(f.strip().control(c.tag)->value, double(c.tag == Strip::kStart ? c.start : c.end));
    }
    const auto steps = f.e.undoActions().size();
    // Two undos lead back to the bounds after the third case, 300..1500. The last case left the
    // end at the 2205 it already had and needs no undo of its own, so these take back 2205 to 300
    // and 300 to 1500.
    f.e.undo();
    f.e.undo();
    EXPECT_EQ(w.end, 1500u);
    EXPECT_EQ(w.start, 300u);
    // Undo moves a position within the history and keeps the actions for redo, so the list does
    // not get shorter.
    EXPECT_EQ(f.e.undoActions().size(), steps);

    // Positions above 2^24 frames stay whole on the edit.
    MvUi::Control* end = f.strip().control(Strip::kEnd);
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold; stored as a float it would
    // come out as 16777216.
    end->setValue(16777217.0);
    std::u16string text;
    static_cast<MvUi::TextEdit*>(end)->valueFormatter(end->value, text);
    EXPECT_EQ(text, u"16777217");
}

TEST(WaveRows, NudgesMoveToTheZeroCrossingsNumpyFindsAndRepeatWhileHeld) {
    WaveList f;
    MvPlug::Wave& w = *f.waves[1];
    const auto path = f.dir / "snare.wav";
    // Forward: the first frame after f whose sign differs from the frame
    // before; backward: the first frame before f whose sign differs from the
    // frame after; the ends when there is none.
    const auto r = MvTest::python(
        "import sys, wave, numpy as np\n"
        "w = wave.open(sys.argv[1])\n"
        "x = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2')\n"
        "neg = x < 0\n"
        "ch = np.nonzero(neg[1:] != neg[:-1])[0] + 1\n"
        "out = []\n"
        "for f in [0, 137, 600, 1234, len(x) - 3]:\n"
        "    up = ch[ch > f]\n"
        "    dn = ch[ch <= f] - 1\n"
        "    out.append('%d %d %d' % (f, up[0] if len(up) else len(x), dn[-1] if len(dn) else 0))\n"
        "print(len(x)); print('\\n'.join(out))\n",
        {path.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::uint32_t frames;
    in >> frames;
    // numpy and the plug-in must agree on the length first, or the frame positions below could not
    // be compared.
    ASSERT_EQ(frames, w.frames());
    std::uint32_t from, up, down;
    int cases = 0;
    while (in >> from >> up >> down) {
        ++cases;
        w.start = from;
        // With the end at the full length, a nudge up is not held back by an earlier bound. If no
        // crossing is left, numpy reports the length, which is also w.end.
        w.end = frames;
        f.edit(1, Strip::kStartInc, 1);
        EXPECT_EQ(w.start, std::min(up, w.end)) << "up from " << from;
        // The nudge up has moved the start, so it is put back before the nudge down is tried from
        // the same frame.
        w.start = from;
        f.edit(1, Strip::kStartDec, 1);
        EXPECT_EQ(w.start, down) << "down from " << from;
    }
    // The loop above ends quietly on output it cannot read, so this count proves that all five
    // start frames were tested.
    EXPECT_EQ(cases, 5);

    // Held down, the increment button nudges again every 500 ms.
    w.start = 0;
    w.end = frames;
    f.e.waves.select(1, true);
    Strip& d = f.strip();
    d.acquire(f.row(1).strip());
    // The bounds were written straight to the wave, so the controls are loaded from it once more
    // before the press.
    d.loadItem(&w);
    auto* button = static_cast<MvUi::TriggButton*>(d.control(Strip::kStartInc));
    // The button gets a known size so that the press at (5, 5) falls inside it, whatever the
    // layout gave it.
    button->setViewSize(Rect(0, 0, 12, 12));
    button->onMouseDown(Point(5, 5), MvUi::kLButton);
    const std::uint32_t first = w.start;
    EXPECT_GT(first, 0u);
    // The press itself nudges once. Advancing 499 ms and then 1 ms pins the first repeat to
    // exactly 500 ms, and another 500 ms brings the next.
    f.headless.platform.advance(499);
    EXPECT_EQ(w.start, first);
    f.headless.platform.advance(1);
    const std::uint32_t second = w.start;
    EXPECT_GT(second, first);
    f.headless.platform.advance(500);
    EXPECT_GT(w.start, second);
    const std::uint32_t third = w.start;
    button->onMouseUp(Point(5, 5), MvUi::kLButton);
    // 2000 ms would be time for four more repeats, so an unchanged start shows that the release
    // stopped them. The edit group that the press opened is closed too.
    f.headless.platform.advance(2000);
    EXPECT_EQ(w.start, third);
    EXPECT_FALSE(f.e.isEditing());
    d.release(f.row(1).strip());
}

TEST(WaveRows, GoToButtonsSendTheFocusEventWithTheDoubleClickFlag) {
    WaveList f;
    // Two different positions show which bound each button sends.
    f.waves[0]->start = 222;
    f.waves[0]->end = 1999;
    std::vector<Event> seen;
    auto sub = f.e.listen([&](const Event& ev) {
        if (ev.kind == SampleEditorKind) seen.push_back(ev);
    });
    Strip& d = f.strip();
    d.acquire(f.row(0).strip());
    for (auto [tag, buttons] :
         {std::pair{Strip::kGotoStart, MvUi::ButtonState(MvUi::kLButton)},
          std::pair{Strip::kGotoEnd, MvUi::ButtonState(MvUi::kLButton | MvUi::kDoubleClick)}}) {
        auto* b = d.control(tag);
        b->setViewSize(Rect(0, 0, 12, 12));
        b->onMouseDown(Point(4, 4), buttons);
        // The button's value tells the kinds of press apart: 1 for a single click and 2 for a
        // double click. The event's flag is then 0 or 1.
        EXPECT_EQ(b->value, buttons & MvUi::kDoubleClick ? 2.0 : 1.0);
        b->onMouseUp(Point(4, 4), buttons);
    }
    d.release(f.row(0).strip());
    ASSERT_EQ(seen.size(), 2u) << "the press reports, the release does not";
    EXPECT_EQ(seen[0].flag, 0);
    // The event's subject carries the frame position itself in the pointer, not an address. It may
    // only be cast back to an integer, never followed.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(seen[0].subject), 222u);
    EXPECT_EQ(seen[1].flag, 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(seen[1].subject), 1999u);
}

TEST(WaveRows, RenamesAreUniqueAmongTheWavesAndThePathFollows) {
    // "snare" and "snare (1)" are both taken from the start, so the first rename to "snare" has to
    // go on to 2.
    WaveList f({"kick", "snare", "snare (1)", "hat"});
    const int count = f.waves[0]->modCount();
    f.rename(0, u"snare");
    EXPECT_EQ(f.waves[0]->name, u"snare (2)");
    EXPECT_EQ(std::u16string(MvLib::FS::fileNameOf(f.waves[0]->path())), u"snare (2)")
        << "the file name follows the name";
    // A numbered name is renumbered, not extended.
    f.rename(3, u"snare (1)");
    // The text is reduced to "snare" before the search. With (1) and (2) in use, the next free
    // number is 3, where simply adding to the text would give "snare (1) (1)".
    EXPECT_EQ(f.waves[3]->name, u"snare (3)");
    // The search does not skip the renamed wave itself.
    f.rename(1, u"snare");
    // Wave 1 is itself called "snare", and that alone makes the name count as taken. Numbers 1 to
    // 3 are in use by now, so it becomes 4.
    EXPECT_EQ(f.waves[1]->name, u"snare (4)");
    EXPECT_EQ(static_cast<MvUi::TextLabel*>(f.strip().control(Strip::kName))->getText(), u"snare (4)");

    EXPECT_EQ(std::u16string(f.e.undoActions().back()->name()), u"Rename wave");
    // One undo for each of the three renames brings back names, paths and the modification count
    // together.
    f.e.undo();
    f.e.undo();
    f.e.undo();
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"kick", u"snare", u"snare (1)", u"hat"}));
    EXPECT_EQ(std::u16string(MvLib::FS::fileNameOf(f.waves[0]->path())), u"kick.wav")
        << "undo puts the path back whole";
    EXPECT_EQ(f.waves[0]->modCount(), count) << "the count travels with undo";
    // Redo repeats only the first rename, so the count is one above its starting value, not three.
    f.e.redo();
    EXPECT_EQ(f.waves[0]->name, u"snare (2)");
    EXPECT_EQ(f.waves[0]->modCount(), count + 1);
}

TEST(WaveRows, LoopNamesBoundsAndModes) {
    WaveList f;
    MvPlug::Wave& w = *f.waves[0];
    // Cut to 9 bytes on a character boundary: four two-byte letters.
    const std::u16string greek = u"\u03b1\u03b2\u03b3\u03b4\u03b5\u03b6";
    f.editLoop(0, LoopRow::kName, 0, &greek);
    // The six letters take 12 bytes. The ninth byte would be the first half of the fifth letter,
    // so the cut falls back to 8 bytes.
    EXPECT_EQ(std::string(w.loops[0].nameView()), "\xce\xb1\xce\xb2\xce\xb3\xce\xb4");
    const std::u16string cyrillic = u"\u0437\u0432\u0443\u043a\u0438";
    f.editLoop(0, LoopRow::kName, 0, &cyrillic);
    EXPECT_EQ(std::string(w.loops[0].nameView()), "\xd0\xb7\xd0\xb2\xd1\x83\xd0\xba") << "four whole letters";
    const std::u16string plain = u"sustained1";
    f.editLoop(0, LoopRow::kName, 0, &plain);
    // One byte per letter here: ten letters lose just the last one and fill all 9 bytes.
    EXPECT_EQ(std::string(w.loops[0].nameView()), "sustained");

    // These edits build on each other, starting from 100..900. The start clamps to 900, so the
    // range is empty, and 50 for the end is then raised to 900. The undo takes back only the jump
    // to the wave's length.
    f.editLoop(0, LoopRow::kStart, 950);
    EXPECT_EQ(w.loops[0].start, 900u) << "start above the end gives the end";
    f.editLoop(0, LoopRow::kEnd, 50);
    EXPECT_EQ(w.loops[0].end, 900u) << "end below the start gives the start";
    f.editLoop(0, LoopRow::kEnd, 1e9);
    EXPECT_EQ(w.loops[0].end, w.frames());
    f.e.undo();
    EXPECT_EQ(w.loops[0].end, 900u);

    // A change between a slice mode and a loop mode lays the slices out
    // again first, while the loop still has its old mode.
    std::size_t watched = 1;
    std::vector<int> modeAtBegin;
    // The mode edit itself begins as LoopContents and is left out. What remains is the edit that
    // lays out the slices, and the mode recorded at its beginning shows that it comes before the
    // change.
    auto sub = f.e.listenBeginEdit([&](const Edit& k) {
        if (k != Edit::LoopContents) modeAtBegin.push_back(w.loops[watched].mode);
    });
    f.editLoop(1, LoopRow::kMode, MvPlug::Loop::Forward);
    EXPECT_EQ(w.loops[1].mode, MvPlug::Loop::Forward);
    EXPECT_EQ(modeAtBegin, (std::vector<int>{MvPlug::Loop::Slice}));
    // The listener captured watched by reference, so from here on it looks at loop 0.
    watched = 0;
    modeAtBegin.clear();
    f.editLoop(0, LoopRow::kMode, MvPlug::Loop::Backward);
    EXPECT_EQ(w.loops[0].mode, MvPlug::Loop::Backward);
    EXPECT_TRUE(modeAtBegin.empty()) << "between loop modes nothing is laid out";
}

TEST(WaveRows, DropsReorderOrCopyTheSelectedWavesAsOneStep) {
    WaveList f({"w0", "w1", "w2", "w3"});
    f.e.waves.select(0, true);
    // False adds wave 1 to the selection, where true would replace it. Both waves are dragged as
    // one block.
    f.e.waves.select(1, false);
    MvUi::DropSource source(MvUi::InternalDrag{MvUi::InternalDrag::kItems, "MvPlug::Wave", &f.e});
    auto data = MvUi::containerOf(source);
    const auto steps = f.e.undoActions().size();
    Point p;
    // Three pixels above the bottom of the last row means behind it, so the pair lands at the end.
    // The drop returns 2 for a move, 1 for a copy and 0 when it is refused.
    f.pane->localToFrame(p, Point(10, f.row(3).viewRect.bottom - 3));
    EXPECT_EQ(f.hf.drop(p.x, p.y, data.get()), 2);
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"w2", u"w3", u"w0", u"w1"}));
    // The selection follows the waves to their new places instead of staying on indices 0 and 1.
    EXPECT_EQ(f.e.waves.indices, (std::set<unsigned>{2, 3}));
    EXPECT_EQ(f.e.undoActions().size(), steps + 1);
    f.e.undo();
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"w0", u"w1", u"w2", u"w3"}));

    // The rows are built and laid out anew after the undo, so that the next drop is aimed at
    // up-to-date rectangles.
    f.pane->rebuild();
    f.layout();
    f.e.waves.select(0, true);
    // A drop reads the modifier keys from the platform, not from an argument. They are cleared
    // again afterwards so that later gestures are not taken for copies.
    f.hf.platform().buttons = MvUi::kAlt;
    // Near its top, row 2 takes the drop in front of itself, so the copy becomes index 2 and w2
    // moves to 3.
    f.pane->localToFrame(p, Point(10, f.row(2).viewRect.top + 2));
    EXPECT_EQ(f.hf.drop(p.x, p.y, data.get()), 1);
    f.hf.platform().buttons = 0;
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"w0", u"w1", u"w0 (1)", u"w2", u"w3"}));
    // The copy is a wave of its own, with a unique name and a path to match, and it alone is
    // selected afterwards.
    EXPECT_NE(f.z.waves()[2].get(), f.waves[0].get());
    EXPECT_EQ(std::u16string(MvLib::FS::fileNameOf(f.z.waves()[2]->path())), u"w0 (1)");
    EXPECT_EQ(f.e.waves.indices, (std::set<unsigned>{2}));
    f.e.undo();
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"w0", u"w1", u"w2", u"w3"}));
}

TEST(WaveRows, DeleteUnloadsWavesInTheListAndDeletesTheLoopInALoopPane) {
    WaveList f;
    SampleEditor::LoopPane& loops = f.loops();
    f.e.waves.select(0, true);
    f.e.loops.select(1, true);
    MvUi::KeyCode del{};
    del.virtualKey = MvUi::kVKeyDelete;
    // A result of 1 means the key was handled. The same key deletes a loop or a wave depending on
    // the pane that receives it, though both a wave and a loop are selected here.
    EXPECT_EQ(loops.onKeyDown(del), 1);
    ASSERT_EQ(f.waves[0]->loops.size(), 1u);
    EXPECT_EQ(std::string(f.waves[0]->loops[0].nameView()), "sus");
    EXPECT_EQ(f.row(0).subPane()->children.size(), 1u) << "the rows follow the loop list";

    f.e.waves.select(2, true);
    EXPECT_EQ(f.pane->onKeyDown(del), 1);
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"kick", u"snare"}));
    EXPECT_EQ(f.pane->children.size(), 2u);
    f.e.undo();
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"kick", u"snare", u"hat"}));
}

TEST(WaveRows, SelectWavesTakesThoseInTheListAndTheLastAsCurrent) {
    WaveList f;
    MvPlug::Wave stranger;
    // The stranger is not in the plug-in's list and is passed over. Wave 0 comes last in the
    // argument, so it becomes current although its index is the lowest.
    EXPECT_TRUE(SampleEditor::selectWaves(f.e, {f.waves[2].get(), &stranger, f.waves[0].get()}));
    EXPECT_EQ(f.e.waves.indices, (std::set<unsigned>{0, 2}));
    EXPECT_EQ(f.e.waves.current, 0);
    // False reports that nothing changed: the same waves with the same current one are selected
    // already. The empty list does change the selection, by clearing it.
    EXPECT_FALSE(SampleEditor::selectWaves(f.e, {f.waves[2].get(), f.waves[0].get()}));
    EXPECT_TRUE(SampleEditor::selectWaves(f.e, {}));
    EXPECT_TRUE(f.e.waves.empty());
}

TEST(WaveRows, AHeldRepeatButtonLooksPressedOnlyInItsOwnRow) {
    WaveList f;
    auto brush = MvLib::makeRef<UiTest::FrameBrush>();
    // One button object is painted once per row, so its pressed state has to be limited to the row
    // being held. The brush notes the frame number of each painting.
    MvUi::Control* b = f.strip().control(Strip::kEndDec);
    b->background = brush.get();
    b->setFocusable(false);
    f.hf.paint();
    // With the end at the full length, any nudge back shows as a smaller value.
    f.waves[1]->end = f.waves[1]->frames();
    // The button lies in the shared strip, the strip in the row and the row in the pane, so the
    // offsets of all three are added to its centre before the pane converts the point to frame
    // coordinates.
    Point p, c = b->viewRect.getCenter() + f.strip().viewRect.getTopLeft() +
                 f.row(1).strip()->viewRect.getTopLeft() + f.row(1).viewRect.getTopLeft();
    f.pane->localToFrame(p, c);
    f.hf.mouseDown(p.x, p.y);
    ASSERT_NE(b->value, 0.0);
    EXPECT_LT(f.waves[1]->end, f.waves[1]->frames()) << "the press nudged the end of its own row's wave";
    // Earlier paintings are dropped, so the list holds just this one, from the top row to the
    // bottom: only the middle row shows frame 1.
    brush->frames.clear();
    f.hf.paint();
    EXPECT_EQ(brush->frames, (std::vector<int>{0, 1, 0}));
    f.hf.mouseUp(p.x, p.y);
    EXPECT_FALSE(f.e.isEditing());
}

TEST(WaveRows, RenamesToNamesOfNoFileAreRefused) {
    WaveList f;
    const auto steps = f.e.undoActions().size();
    // The file name follows the wave's name, and none of these can name a file. A refusal leaves
    // name, path and undo history as they were.
    for (const char16_t* bad : {u"", u".", u".."}) {
        f.rename(0, bad);
        EXPECT_EQ(f.waves[0]->name, u"kick");
        EXPECT_EQ(std::u16string(MvLib::FS::fileNameOf(f.waves[0]->path())), u"kick.wav");
    }
    EXPECT_EQ(f.e.undoActions().size(), steps);
}

namespace {
// The selected loop of the current wave, dragged.
MvLib::SharedRef<MvUi::DragContainer> loopDrag(WaveList& f, MvLib::SharedRef<MvUi::DropSource>& source) {
    source = MvLib::makeRef<MvUi::DropSource>(
        MvUi::InternalDrag{MvUi::InternalDrag::kItems, "MvPlug::Loop", &f.e});
    return MvUi::containerOf(*source);
}
// Turns a point just inside the top left corner of r, which is in the parent's coordinates, into
// the frame coordinates that a drop needs.
Point frameOf(MvUi::View& parent, const Rect& r) {
    Point p;
    parent.localToFrame(p, Point(r.left + 10, r.top + 3));
    return p;
}
}  // namespace

TEST(WaveRows, TheSelectedLoopDroppedOnAnotherWaveMovesOrIsCopiedInOneStep) {
    WaveList f;
    MvLib::SharedRef<MvUi::DropSource> source;
    auto data = loopDrag(f, source);
    // The move comes first and is undone, so the copy starts with the same loops: two on wave 0
    // and none on wave 2.
    for (bool alt : {false, true}) {
        SCOPED_TRACE(alt);
        f.e.waves.select(0, true);
        f.e.loops.select(0, true);
        f.hf.platform().buttons = alt ? MvUi::ButtonState(MvUi::kAlt) : MvUi::ButtonState(0);
        const auto steps = f.e.undoActions().size();
        const Point p = frameOf(*f.pane, f.row(2).viewRect);
        EXPECT_EQ(f.hf.drop(p.x, p.y, data.get()), alt ? 1 : 2);
        f.hf.platform().buttons = 0;
        ASSERT_EQ(f.waves[2]->loops.size(), 1u);
        EXPECT_EQ(std::string(f.waves[2]->loops[0].nameView()), "sus");
        EXPECT_EQ(f.waves[0]->loops.size(), alt ? 2u : 1u);
        EXPECT_EQ(f.e.currentWave, f.waves[0].get()) << "the source stays current";
        // Only the first pass can compare these. The undone move stays in the action list, so in
        // the second pass steps already counts one more than the cursor's position.
        if (!alt) {
            EXPECT_EQ(f.e.cursor(), steps + 1);
        }
        // A single undo restores both waves, so taking the loop from one and adding it to the
        // other form one step.
        f.e.undo();
        EXPECT_EQ(f.waves[0]->loops.size(), 2u);
        EXPECT_TRUE(f.waves[2]->loops.empty());
    }
    // Nothing lands on the current wave's own row.
    f.e.waves.select(0, true);
    f.e.loops.select(0, true);
    const Point p = frameOf(*f.pane, f.row(0).viewRect);
    EXPECT_EQ(f.hf.drop(p.x, p.y, data.get()), 0);
    EXPECT_EQ(f.waves[0]->loops.size(), 2u);
}

TEST(WaveRows, ALoopDroppedOnAnotherLoopRowIsExchangedOrCopied) {
    WaveList f;
    MvLib::SharedRef<MvUi::DropSource> source;
    auto data = loopDrag(f, source);
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& l : f.waves[0]->loops) out.emplace_back(l.nameView());
        return out;
    };
    struct Case {
        // A plain drop swaps the two loops. With Alt the copy takes the place of "s1", so there
        // are still two loops, and loop names, unlike wave names, may repeat.
        bool alt;
        int effect;
        std::vector<std::string> after;
    } cases[] = {{false, 2, {"s1", "sus"}}, {true, 1, {"sus", "sus"}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.alt);
        SampleEditor::LoopPane& loops = f.loops();
        // The fixture's layout goes down to the wave rows only, so the loop rows are laid out here
        // before their rectangles are read.
        loops.layout();
        f.e.waves.select(0, true);
        f.e.loops.select(0, true);
        f.hf.platform().buttons = k.alt ? MvUi::ButtonState(MvUi::kAlt) : MvUi::ButtonState(0);
        const Point p = frameOf(loops, loops.children[1]->viewRect);
        EXPECT_EQ(f.hf.drop(p.x, p.y, data.get()), k.effect);
        f.hf.platform().buttons = 0;
        EXPECT_EQ(names(), k.after);
        f.e.undo();
        EXPECT_EQ(names(), (std::vector<std::string>{"sus", "s1"}));
    }
    // The dragged loop's own row refuses it.
    SampleEditor::LoopPane& loops = f.loops();
    f.e.loops.select(0, true);
    auto* own = static_cast<SampleEditor::LoopView*>(loops.children[0].get());
    // Hovering and dropping must agree: the loop's own row answers 0 to both. Another row
    // announces a move with 2 and is highlighted until the drag leaves it.
    EXPECT_EQ(own->onDragMove(data.get(), Point()), 0);
    EXPECT_EQ(own->onDrop(data.get(), Point()), 0);
    auto* other = static_cast<SampleEditor::LoopView*>(loops.children[1].get());
    EXPECT_EQ(other->onDragMove(data.get(), Point()), 2);
    EXPECT_EQ(other->dropHighlight(), 2);
    other->onDragLeave(data.get(), Point());
    EXPECT_EQ(other->dropHighlight(), 0);
}

TEST(WaveRows, APressOnALoopRowSelectsItsLoopAndAltHeldStartsADrag) {
    WaveList f;
    SampleEditor::LoopPane& loops = f.loops();
    f.e.waves.select(0, true);
    f.e.loops.select(1, true);
    int calls = 0;
    // Subscribed after the selection is made, so the count covers the press alone.
    auto sub = f.e.loops.listen([&](LoopSelection&) { ++calls; });
    auto* row = static_cast<SampleEditor::LoopView*>(loops.children[1].get());
    // On the row's own background, away from its controls.
    const Point at(row->viewRect.right - 2, row->viewRect.top + 1);
    row->onMouseDown(at, MvUi::kLButton);
    row->onMouseUp(at, MvUi::kLButton);
    EXPECT_EQ(calls, 1) << "the listeners hear a press on the selected loop too";
    EXPECT_EQ(f.e.loops.current, 1);
    row->onMouseDown(at, MvUi::kLButton | MvUi::kAlt);
    // 600 ms is past the hold time of 500 ms, so the drag has begun before the button is released.
    f.headless.platform.advance(600);
    row->onMouseUp(at, MvUi::kLButton | MvUi::kAlt);
    EXPECT_EQ(f.hf.platform().drags.size(), 1u) << "held for 500 ms, the row is dragged";
}

TEST(WaveRows, ANewlySelectedWaveIsScrolledIntoViewAndExtendingScrollsToNothingElse) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back("w" + std::to_string(i));
    WaveList f(names);
    // The fixture's own pane leaves the frame, since this test needs one inside a scrolling list.
    // At 90 pixels high the list cannot show all twelve rows.
    f.hf->removeAll();
    auto list = SampleEditor::SampleLister::create(f.e);
    list->setViewSize(Rect(0, 0, 700, 90));
    f.hf->addView(list.get());
    list->layout();
    SampleEditor::WavePane& pane = *list->pane();
    pane.layout();
    const auto visible = [&](std::size_t i) {
        const Rect a = list->getVisibleArea(), r = pane.row(i)->viewRect;
        // A row counts as visible when any part of it shows; one that merely touches the edge does
        // not.
        return r.bottom > a.top && r.top < a.bottom;
    };
    ASSERT_TRUE(visible(0));
    ASSERT_FALSE(visible(10));
    f.e.waves.select(10, true);
    EXPECT_TRUE(visible(10));
    EXPECT_FALSE(visible(0));

    f.e.waves.select(0, true);
    EXPECT_TRUE(visible(0));
    // More waves selected behind the current one: the list stays.
    WaveSelection& sel = f.e.waves;
    // The indices are changed directly, leaving the current wave alone, so the listeners have to
    // be notified by hand. Row 11 becomes selected while the list still shows row 0.
    sel.indices.insert(9);
    sel.indices.insert(11);
    sel.notify();
    EXPECT_TRUE(visible(0));
    EXPECT_TRUE(pane.row(11)->isSelectedRow());
    // The list is a local and is released before the fixture's destructor runs, so it is taken out
    // of the frame here.
    f.hf->removeAll();
}

TEST(WaveRows, AnEmptyPaneMeasuresOneRowAndKeepsNoMeasuringRow) {
    WaveList one({"only"});
    Point full;
    one.pane->getPreferredSize(full);
    ASSERT_EQ(one.pane->children.size(), 1u);

    WaveList none(std::vector<std::string>{});
    ASSERT_TRUE(none.pane->children.empty());
    Point empty;
    // With no row to measure, the pane must still find the height of one. It has to match the pane
    // with a single wave, and a row made for measuring may not stay behind as a child.
    none.pane->computePreferredSize(empty);
    EXPECT_EQ(empty.y, full.y);
    EXPECT_GT(empty.y, 10);
    EXPECT_TRUE(none.pane->children.empty());

    // A loop pane without loops measures one loop row.
    SampleEditor::LoopPane& loops = one.loops();
    Point two;
    loops.computePreferredSize(two);
    // The loops are cleared without an edit, so nothing tells the pane, and rebuild is called by
    // hand.
    one.waves[0]->loops.clear();
    loops.rebuild();
    ASSERT_TRUE(loops.children.empty());
    Point zero;
    loops.computePreferredSize(zero);
    EXPECT_GT(zero.y, 5);
    // The first measurement was taken with two loops, so the height of one row must be smaller.
    EXPECT_LT(zero.y, two.y);
    EXPECT_TRUE(loops.children.empty());
}

TEST(WaveRows, RootKeyFieldShowsNumbersWhenTheSettingAsksForThem) {
    WaveList f;
    f.waves[0]->rootKey = 61;
    // The row is loaded anew on every call, and the text is copied out before the release, so each
    // check sees the settings of that moment.
    auto rootText = [&] {
        f.strip().acquire(f.row(0).strip());
        const std::u16string t = static_cast<MvUi::ParamDisplay*>(f.strip().control(Strip::kRoot))->formatValue();
        f.strip().release(f.row(0).strip());
        return t;
    };
    // Key 61 is one above 60, which is C4 here. An octave offset of -1 lowers only the displayed
    // octave, to C#3; the wave's root key stays 61.
    EXPECT_EQ(rootText(), u"C#4");
    f.z.settings().midiKeysAsNumbers = true;
    EXPECT_EQ(rootText(), u"61");
    f.z.settings().midiKeysAsNumbers = false;
    f.z.settings().octaveOffset = -1;
    EXPECT_EQ(rootText(), u"C#3");
}
