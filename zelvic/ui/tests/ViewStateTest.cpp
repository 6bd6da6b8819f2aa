// The editor's saved view: collected from the window, written as "uist"
// sub-chunks of the plug-in's state, read back and applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "mvlib/ByteReader.h"
#include "mvlib/FileInfo.h"
#include "mvlib/FileWriter.h"
#include "mvlib/Text.h"
#include "mvplug/VSTDispatcher.h"
#include "mvplug/tests/TestPlugins.h"
#include "mvui/panes/FoldingPane.h"
#include "mvui/panes/SplitPane.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/view/FramePlatform.h"
#include "sys/vst2/Vst2.h"
#include "sys/win/Headless.h"
#include "tests/support/Fixtures.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/browser/FileBrowser.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"
#include "zelvic/ui/panes/matrix/MatrixView.h"
#include "zelvic/ui/panes/sample/SampleView.h"
#include "zelvic/ui/tests/HostedSampler.h"

using namespace ZV;
using namespace ZV::Ui;
namespace fs = std::filesystem;

namespace {

// Returns a new platform object on each call, so a window opened again after a close does not get
// the object of the earlier one.
MvUi::FramePlatform* headlessPart() {
    return new MvUiTest::HeadlessPlatform;
}

// Reads the path's narrow string as UTF-8, which holds for the temporary folders used here.
std::u16string u16(const fs::path& p) {
    return MvLib::fromUtf8(p.string());
}

// Low byte first, whatever the machine's byte order: 0x12345678 becomes 78 56 34 12. A tag such as
// SELG therefore lies in the file backwards, as GLES.
void putLE(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// One sub-chunk: tag, length, the integers.
std::string sub(int32_t tag, std::initializer_list<int32_t> values) {
    // The length counts bytes, not integers: {1, 3, -1, 200} gives 16 and an empty list gives a
    // bare eight-byte header with length 0. The length is a multiple of four, so no pad byte is
    // ever due.
    std::string s;
    putLE(s, uint32_t(tag));
    putLE(s, uint32_t(values.size() * 4));
    for (int32_t v : values) putLE(s, uint32_t(v));
    return s;
}

// Another instance whose editor is made with it, as the entry file does.
struct WithEditor {
    // Returns its argument so that the calls can stand as member initialisers below.
    static bool factory(bool on) {
        if (on)
            ZV::Zelvic::setEditorFactory([](ZV::Zelvic& z) { return std::make_unique<PluginUi>(z); });
        else
            ZV::Zelvic::setEditorFactory(nullptr);
        return on;
    }
    // Members are initialised in the order they are declared, and the order matters here: the
    // factory is set, the plug-in is made with it, then the factory is cleared so that plug-ins
    // made later get no editor from it. Moving a line changes which plug-ins have an editor.
    bool installed = factory(true);
    EngineTest::Plugin plugin;
    bool cleared = factory(false);
    // Null if the plug-in has no editor of this type, so a test asserts on it before use.
    PluginUi* ui = dynamic_cast<PluginUi*>(plugin->editorObject());
};

// A plug-in whose editor is made with it, as the entry file does, with a
// bank of three performances and a program of three groups.
struct ViewStateTest : ::testing::Test {
    // The platform factory stays set for the whole test, because windows are opened and reopened
    // later. The editor factory is set just around the making of the plug-in.
    ViewStateTest() {
        MvUi::setFramePlatformFactory(&headlessPart);
        ZV::Zelvic::setEditorFactory([](ZV::Zelvic& z) { return std::make_unique<PluginUi>(z); });
        made = std::make_unique<EngineTest::Plugin>();
        ZV::Zelvic::setEditorFactory(nullptr);
        ui = dynamic_cast<PluginUi*>((*made)->editorObject());
        // The old values are kept before anything below changes them; the destructor puts them
        // back.
        autoCreate = z().settings().autoCreateSoundItems;
        uiSize = z().settings().uiSize;
        previewVolume = z().settings().previewVolume;
        z().settings().autoCreateSoundItems = false;
        z().newBank();
        wave = EngineTest::sineWave(440, 1000);
        bound = EngineTest::install(z(), *wave);
        // With the group that the installed program already has, these two make groups 0, 1 and 2,
        // the range the index tests count on.
        EngineTest::addGroup(bound, *wave);
        EngineTest::addGroup(bound, *wave);
        // Held to the end of the constructor, since the engine's list of performances is changed
        // under its mutex. The two added here come after the installed one, which makes three.
        Zelvic::Lock lock(z());
        for (const char16_t* name : {u"B", u"C"}) z().addPerformance(MvLib::makeRef<Performance>(name).get());
    }
    // The order matters: the window closes while its plug-in lives, the settings are reached
    // through z(), which needs the plug-in, and the platform factory goes last.
    ~ViewStateTest() override {
        if (ui && ui->frame()) ui->close();
        // The settings are the test program's, shared by its plug-ins.
        z().settings().autoCreateSoundItems = autoCreate;
        z().settings().uiSize = uiSize;
        z().settings().previewVolume = previewVolume;
        made.reset();
        MvUi::setFramePlatformFactory(nullptr);
    }
    // Dereferences both the unique_ptr and the plug-in holder, so it must not be called after made
    // is reset.
    Zelvic& z() { return **made; }
    // The parent handle is a plain number cast to a pointer, so this works just with a platform
    // that does not dereference it, such as the headless one set in the constructor.
    void open() { ui->open(reinterpret_cast<void*>(uintptr_t(7))); }
    // The cast gives null for a view of another type, and callers use the result unchecked, so
    // call it for tab panes of an open editor.
    MvUi::TabbedPane* tabs(const char* key) { return dynamic_cast<MvUi::TabbedPane*>(ui->findView(key)); }
    MvUi::FoldingPane* fold(int32_t tag) {
        // Goes through the frame, so the editor must be open.
        return dynamic_cast<MvUi::FoldingPane*>(ui->frame()->findViewByTag(tag));
    }
    // Goes from the outer lists to the inner ones, since the groups come from the selected slot's
    // program and the splits from the groups. The flag true replaces a selection and false adds to
    // it, so the groups end as {0, 2} with 2 current.
    void selectSetup() {
        ui->performances.selectItem(bound.performance.get(), true);
        ui->slots.select(0, true);
        ui->groups.select(0, true);
        ui->groups.select(2, false);
        ui->splits.select(0, true);
        ui->waves.selectItem(wave.get(), true);
    }
    std::string chunk() {
        const fs::path p = tmp / "state.bin";
        {
            // The inner block destroys the writer before the file is read back, so that all of its
            // bytes are there.
            MvLib::IO::FileWriter w(MvLib::FS::FileInfo(u16(p)));
            z().saveChunk(w, u"", false);
        }
        const auto bytes = MvTest::readFile(p);
        return std::string(bytes.begin(), bytes.end());
    }
    // False means that the state was refused; the tests of bad input rely on a return value here,
    // not on an exception.
    bool load(Zelvic& into, const std::string& state) {
        MvLib::IO::ByteReader r(state.data(), state.size());
        return into.loadBank(r, u"");
    }
    // The "uist" body of a state.
    static std::string uistOf(const std::string& state) {
        // Walks the top-level chunks, each a four-byte tag, a four-byte length and the body. The
        // length is copied in the machine's own order, so this expects a little-endian machine.
        std::size_t at = 0;
        while (at + 8 <= state.size()) {
            uint32_t size = 0;
            std::memcpy(&size, state.data() + at + 4, 4);
            if (state.compare(at, 4, "uist") == 0) return state.substr(at + 8, size);
            // An odd body is followed by one pad byte that its length leaves out: size 5 moves on
            // by 8 + 5 + 1 = 14.
            at += 8 + size + (size & 1);
        }
        // Tells a state without the chunk from one whose chunk is empty, which gives an empty
        // string.
        return "(none)";
    }
    // The state with its "uist" body replaced.
    static std::string withUist(const std::string& state, const std::string& body) {
        // All other chunks are copied whole, pad byte included, so a load that then fails or
        // differs can be put down to the new body. The new length and pad follow from the body. A
        // state without the chunk comes back with nothing added.
        std::string out;
        std::size_t at = 0;
        while (at + 8 <= state.size()) {
            uint32_t size = 0;
            std::memcpy(&size, state.data() + at + 4, 4);
            const std::size_t whole = 8 + size + (size & 1);
            if (state.compare(at, 4, "uist") == 0) {
                out += "uist";
                putLE(out, uint32_t(body.size()));
                out += body;
                if (body.size() & 1) out += '\0';
            } else {
                out += state.substr(at, whole);
            }
            at += whole;
        }
        return out;
    }

    // Declared first and so destroyed last, after the objects that were made while files were
    // written to it.
    MvTest::TempDir tmp;
    bool autoCreate = true;
    int32_t uiSize = 0, previewVolume = 100;
    std::unique_ptr<EngineTest::Plugin> made;
    PluginUi* ui = nullptr;
    MvLib::SharedRef<MvPlug::Wave> wave;
    EngineTest::Bound bound;
};

}  // namespace

TEST_F(ViewStateTest, TheChunkHoldsSubChunksInSignedTagOrderReadByPythonsChunkModule) {
    ASSERT_NE(ui, nullptr);
    open();
    selectSetup();
    // The changes below give values that can be told apart in the listing: the amplitude 0.5 shows
    // as PRWV 50, the size 1 as UISZ 1 and the editor tab 2 as RVPT 2.
    ui->previewGroup.amp = 0.5f;
    z().settings().uiSize = 1;
    tabs(kLeftPaneKey)->selectTab(1);
    tabs(kEditorTabsKey)->selectTab(2);
    // Tags above 0x7FFFFFFF come first: the order is of the signed value.
    *ui->viewState.allocate(int32_t(0x80000001u), 1) = 7;
    // Nothing here collects the view by hand, so the listing also shows that saving with the
    // window open does so itself.
    const std::string state = chunk();
    const fs::path file = tmp / "uist.bin";
    { std::ofstream(file, std::ios::binary) << uistOf(state); }
    // Python's chunk module serves as a second reader, independent of the code that wrote the
    // bytes. It gives the name in file order, so the script reverses it, and prints a name that is
    // not all letters as hex, as with 80000001. The end of the file ends the loop through
    // EOFError.
    const auto r =
        MvTest::run({"/usr/bin/python3", "-c",
                     "import chunk, struct, sys\n"
                     "f = open(sys.argv[1], 'rb')\n"
                     "while True:\n"
                     "    try: c = chunk.Chunk(f, bigendian=False, align=True)\n"
                     "    except EOFError: break\n"
                     "    tag = struct.unpack('<i', c.getname())[0]\n"
                     "    data = c.read()\n"
                     "    vals = struct.unpack('<%di' % (len(data) // 4), data)\n"
                     "    name = c.getname()[::-1]\n"
                     "    print(name.decode() if name.isalpha() else name.hex(), tag, list(vals))\n"
                     "    c.close()\n",
                     file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // An entry no view writes stays, in its signed place.
    EXPECT_EQ(r.out,
              "80000001 -2147483647 [7]\n"
              "AEGP 1095059280 [1]\n"
              "ENVP 1162761808 [1]\n"
              "ENVT 1162761812 [0]\n"
              "FBRW 1178751575 [0, 0]\n"
              "FILP 1179208784 [1]\n"
              "FILT 1179208788 [0]\n"
              "GRPL 1196576844 [0, 0, 0, 0]\n"
              "GRPP 1196576848 []\n"
              "KMPE 1263358021 [0, 0, 0, 0, 0, 1]\n"
              "KMPV 1263358038 [0, 1, 0]\n"
              "KMSC 1263358787 [0, 0, 0, 0]\n"
              "KMSP 1263358800 [60]\n"
              "LFOP 1279676240 [1]\n"
              "LFOT 1279676244 [0]\n"
              "LVPF 1280725062 [1]\n"
              "LVPT 1280725076 [1]\n"
              "MODP 1297040464 [1]\n"
              "MODT 1297040468 [0]\n"
              "MXPV 1297633366 [0, 0]\n"
              "MXSC 1297634115 [0, 0, 0, 0]\n"
              "PRWV 1347573590 [50]\n"
              "RVPT 1381388372 [2]\n"
              "SELG 1397050439 [0, 2]\n"
              "SELL 1397050444 []\n"
              "SELP 1397050448 [0]\n"
              "SELS 1397050451 [0]\n"
              "SELV 1397050454 [0]\n"
              "SELW 1397050455 [0]\n"
              "SELZ 1397050458 [0]\n"
              "SLTL 1397511244 [0, 0, 0, 0]\n"
              "SLTP 1397511248 [0]\n"
              "SMPE 1397575749 [1, 2, 0, 200, 0, 100, 0, 36, 127, 0, 0, 0, 16, 0, 0, 0, -1]\n"
              "SMPP 1397575760 [50]\n"
              "SMPV 1397575766 [0, 0]\n"
              "SMSC 1397576515 [0, 0, 0, 0]\n"
              "SNDF 1397638214 [1]\n"
              "UISZ 1430868826 [1]\n");
}

TEST_F(ViewStateTest, TabsFoldsAndSelectionsReturnAfterReopeningAndAfterAReload) {
    open();
    selectSetup();
    tabs(kLeftPaneKey)->selectTab(1);
    tabs(kEditorTabsKey)->selectTab(3);
    // Closing has to store the view itself, because nothing collects it explicitly before this
    // point.
    ui->close();
    // Changed while closed: the reopening restores the view as it was left.
    ui->groups.clear();
    open();
    EXPECT_EQ(tabs(kLeftPaneKey)->getSelected(), 1);
    EXPECT_EQ(tabs(kEditorTabsKey)->getSelected(), 3);
    EXPECT_EQ(ui->groups.indices, (std::set<unsigned>{0, 2}));
    // Group 2 was selected last, so the current item has to be restored along with the set.
    EXPECT_EQ(ui->groups.current, 2);
    const std::string state = chunk();
    ui->close();

    // A project reload into a new instance with its window open.
    WithEditor made;
    EngineTest::Plugin& other = made.plugin;
    PluginUi* second = made.ui;
    ASSERT_NE(second, nullptr);
    // Opened before the load, so the loaded view has to reach views that already exist.
    second->open(reinterpret_cast<void*>(uintptr_t(8)));
    ASSERT_TRUE(load(*other, state));
    EXPECT_EQ(dynamic_cast<MvUi::TabbedPane*>(second->findView(kEditorTabsKey))->getSelected(), 3);
    EXPECT_EQ(second->groups.indices, (std::set<unsigned>{0, 2}));
    EXPECT_EQ(second->performances.currentElement()->name, u"Perf");
    // The same state written again is the same bytes.
    {
        const fs::path p = tmp / "again.bin";
        {
            MvLib::IO::FileWriter w(MvLib::FS::FileInfo(u16(p)));
            other->saveChunk(w, u"", false);
        }
        const auto bytes = MvTest::readFile(p);
        // Compares the view chunk alone; equality of the other chunks is not claimed here.
        EXPECT_EQ(uistOf(std::string(bytes.begin(), bytes.end())), uistOf(state));
    }
    // The window must close before the local plug-in is destroyed at the end of the test.
    second->close();
}

TEST_F(ViewStateTest, AFoldComesBackFolded) {
    open();
    fold(kTagSoundFold)->fold();
    ui->collectViewState();
    // Starts at a value that is neither folded (0) nor expanded (1), so an entry left unread
    // cannot pass as folded.
    int folded = -1;
    ASSERT_TRUE(ui->viewState.getInt(kTagSoundFold, folded));
    EXPECT_EQ(folded, 0);
    ui->close();
    open();
    EXPECT_FALSE(fold(kTagSoundFold)->isExpanded());
    // A fold that was left alone must stay open, which rules out a restore that folds everything.
    EXPECT_TRUE(fold(kTagLeftFold)->isExpanded());
}

TEST_F(ViewStateTest, PreviewVolumeIsStoredAsTruncatedPercent) {
    open();
    struct Case {
        float amp;
        // 0.999 is the telling case: 99.9 percent is cut to 99, where rounding would store 100.
        int stored;
    } cases[] = {{0.5f, 50}, {0.999f, 99}, {0.0f, 0}, {1.0f, 100}};
    for (const Case& c : cases) {
        ui->previewGroup.amp = c.amp;
        ui->collectViewState();
        int v = -1;
        ASSERT_TRUE(ui->viewState.getInt(kTagPreviewVolume, v));
        EXPECT_EQ(v, c.stored) << c.amp;
    }
    // Restored through the knob, as if the user turned it.
    ui->previewGroup.amp = 0.2f;
    // The store is emptied first, so the one entry added next is all there is to apply.
    ui->viewState = MvUi::ViewState();
    *ui->viewState.allocate(kTagPreviewVolume, 1) = 50;
    ui->applyViewState();
    EXPECT_FLOAT_EQ(ui->previewGroup.amp, 0.5f);
    // The group, the saved setting and the knob must all agree; setting the amplitude alone would
    // leave the other two behind.
    EXPECT_EQ(z().settings().previewVolume, 50);
    EXPECT_FLOAT_EQ(
        float(dynamic_cast<MvUi::Control*>(ui->frame()->findViewByTag(kTagPreviewVolume))->getValue()), 0.5f);
}

TEST_F(ViewStateTest, IndicesBeyondTheListsAreSkippedAndEmptySinglesStayEmpty) {
    open();
    selectSetup();
    // Clearing the loops makes SELL a selection without an item, which is still written, with no
    // integers, and not left out.
    ui->loops.clear();
    ui->collectViewState();
    const int *first = nullptr, *end = nullptr;
    ASSERT_TRUE(ui->viewState.find(fourCC("SELL"), first, end));
    EXPECT_EQ(first, end) << "an empty single selection: a zero-length body";

    // Index 5 of three performances, or none: the one that plays stays, shown.
    for (const std::string& performance : {sub(fourCC("SELP"), {5}), sub(fourCC("SELP"), {})}) {
        // With three groups the valid indices are 0 to 2. Of this list 3 is just past the end, -1
        // would become a huge number if taken as unsigned, and 200 is far beyond; 1 alone is
        // usable.
        const std::string body = sub(fourCC("SELG"), {1, 3, -1, 200}) + performance + sub(fourCC("SELZ"), {});
        // readViewState returns a callable, and the trailing parentheses run it, which applies the
        // view. Both happen within this statement, while body still holds the bytes.
        ui->readViewState(reinterpret_cast<const uint8_t*>(body.data()),
                          reinterpret_cast<const uint8_t*>(body.data() + body.size()))();
        // Engine and editor are checked separately, since one could change without the other.
        EXPECT_EQ(z().currentPerformance, bound.performance.get());
        EXPECT_EQ(ui->performances.currentElement(), bound.performance.get());
    }
    const std::string groupsOnly = sub(fourCC("SELG"), {1, 3, -1, 200});
    // Puts the groups back to {0, 2}, so that {1} afterwards must come from the body read next.
    selectSetup();
    ui->readViewState(reinterpret_cast<const uint8_t*>(groupsOnly.data()),
                      reinterpret_cast<const uint8_t*>(groupsOnly.data() + groupsOnly.size()))();
    EXPECT_EQ(ui->groups.indices, (std::set<unsigned>{1}));
    // Either no split is selected or the first one is current; both are accepted after the change
    // of groups.
    EXPECT_TRUE(ui->splits.empty() || ui->splits.current == 0);
}

// A stored program selection shows that program; it does not make the
// current slot play it (the state's slots say what plays) and is no step.
TEST_F(ViewStateTest, ARestoredProgramSelectionNeverRepointsTheSlot) {
    open();
    selectSetup();
    auto other = MvLib::makeRef<Program>(u"Other");
    {
        Zelvic::Lock lock(z());
        z().addProgram(other.get());
    }
    ProgramSlot& slot = *bound.slot;
    ASSERT_EQ(slot.program(), bound.program.get());
    // The position in the edit history, compared after the restore: showing a stored selection
    // must not add a step.
    const std::size_t steps = ui->cursor();
    const auto& programs = z().programs();
    // The stored selection is a position in the bank's list, so the index is looked up and not
    // assumed.
    const int index = int(std::find_if(programs.begin(), programs.end(),
                                       [&](const auto& p) { return p.get() == other.get(); }) -
                          programs.begin());
    // Slot 0 plays the bound program, so selecting the slot alone would show that one. The program
    // entry asks for the other, which sets what is shown apart from what is played.
    const std::string body = sub(fourCC("SELS"), {0}) + sub(fourCC("SELV"), {index});
    ui->readViewState(reinterpret_cast<const uint8_t*>(body.data()),
                      reinterpret_cast<const uint8_t*>(body.data() + body.size()))();
    EXPECT_EQ(slot.program(), bound.program.get());
    EXPECT_EQ(ui->cursor(), steps);
    ASSERT_FALSE(ui->programs.empty());
    EXPECT_EQ(ui->programs.currentElement(), other.get());
    // Chosen by the user afterwards, a program re-points the slot as ever.
    ui->programs.selectItem(bound.program.get(), true);
    EXPECT_EQ(slot.program(), bound.program.get());
    ui->programs.selectItem(other.get(), true);
    EXPECT_EQ(slot.program(), other.get());
}

TEST_F(ViewStateTest, UnknownTagsComeBackByteForByteAndNoUistChangesNothing) {
    open();
    const std::string state = chunk();
    // One tag is positive with a body and one is negative as a signed value with none, so both
    // sign orders and a zero length are covered.
    const std::string extra = sub(0x12345678, {1, -2, 0x7FFFFFFF}) + sub(int32_t(0xF0000000u), {});
    // Added at the end, where the negative tag is out of order; the next save has to sort it to
    // the front.
    const std::string withExtra = withUist(state, uistOf(state) + extra);
    ASSERT_TRUE(load(z(), withExtra));
    const int *first = nullptr, *end = nullptr;
    ASSERT_TRUE(ui->viewState.find(0x12345678, first, end));
    ASSERT_EQ(end - first, 3);
    EXPECT_EQ(first[1], -2);
    const std::string again = uistOf(chunk());
    EXPECT_NE(again.find(sub(0x12345678, {1, -2, 0x7FFFFFFF})), std::string::npos);
    // The negative tag is written first.
    EXPECT_EQ(again.substr(0, 8), sub(int32_t(0xF0000000u), {}));

    // A state without "uist" is no whole state: it is refused, and the store stays as it is.
    ui->close();
    // Copied after the close, because closing may itself store the view, and a copy taken earlier
    // could differ for that reason.
    const MvUi::ViewState before = ui->viewState;
    std::string without;
    {
        // The same walk as in withUist, but the view chunk is left out altogether, not emptied.
        std::size_t at = 0;
        while (at + 8 <= withExtra.size()) {
            uint32_t size = 0;
            std::memcpy(&size, withExtra.data() + at + 4, 4);
            const std::size_t whole = 8 + size + (size & 1);
            if (withExtra.compare(at, 4, "uist") != 0) without += withExtra.substr(at, whole);
            at += whole;
        }
    }
    ASSERT_FALSE(load(z(), without));
    EXPECT_EQ(ui->viewState.values, before.values);
    EXPECT_EQ(ui->viewState.records, before.records);
}

TEST_F(ViewStateTest, AMalformedBodyFailsTheLoadAndKeepsTheViewState) {
    open();
    selectSetup();
    const std::string state = chunk();
    // With the window closed, no live view can write to the store between the copy and the checks.
    ui->close();
    const MvUi::ViewState before = ui->viewState;
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"odd length",
         [] {
             std::string s;
             putLE(s, uint32_t(fourCC("SELG")));
             // Length 5 with its pad byte added, so the chunk is aligned as it should be and the
             // odd length is the sole error.
             putLE(s, 5);
             s += std::string(5, '\1');
             s += '\0';
             return s;
         }()},
        {"length not a multiple of four",
         [] {
             std::string s;
             putLE(s, uint32_t(fourCC("SELG")));
             // Six is even, so it needs no pad and passes a check for odd lengths, but it holds
             // one and a half integers.
             putLE(s, 6);
             s += std::string(6, '\1');
             return s;
         }()},
        {"runs past the end",
         [] {
             std::string s;
             putLE(s, uint32_t(fourCC("SELG")));
             // Claims 40 bytes where eight follow.
             putLE(s, 40);
             s += std::string(8, '\1');
             return s;
         }()},
        {"a short header", std::string("SELG\1\0", 6)},
    };
    // The last case has six bytes, a tag and half a length. Its size is given explicitly, since a
    // string built from the literal alone would stop at the zero byte.
    for (const Case& c : cases) {
        // Counted before each load, so a load that cleared or replaced the bank before it failed
        // on the view would show.
        const std::size_t performances = z().performances().size();
        EXPECT_FALSE(load(z(), withUist(state, c.body))) << c.what;
        EXPECT_EQ(z().performances().size(), performances) << c.what << ": the set stays";
        EXPECT_EQ(ui->viewState.values, before.values) << c.what;
        EXPECT_EQ(ui->viewState.records, before.records) << c.what;
        // Parsing the body directly shows the exception itself, which the load above turns into a
        // false result.
        EXPECT_THROW(
            PluginUi::parseViewState(reinterpret_cast<const uint8_t*>(c.body.data()),
                                     reinterpret_cast<const uint8_t*>(c.body.data() + c.body.size())),
            std::out_of_range)
            << c.what;
    }
}

TEST_F(ViewStateTest, UiSizeResizesTheHostWindow) {
    // Records the calls made to the host as text, in place before the editor opens.
    MvPlugTest::RecordingDispatcher host(&z());
    open();
    const std::string body = sub(fourCC("UISZ"), {3});
    // Opening may size the window too, and such a call must not satisfy the search below.
    host.calls.clear();
    ui->readViewState(reinterpret_cast<const uint8_t*>(body.data()),
                      reinterpret_cast<const uint8_t*>(body.data() + body.size()))();
    EXPECT_EQ(z().settings().uiSize, 3);
    // Searched for anywhere in the list, so other calls to the host around it do no harm.
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "size 1280x768"), host.calls.end())
        << ::testing::PrintToString(host.calls);
}

namespace {

template <typename V>
std::vector<V*> viewsOf(MvUi::View* root) {
    // Lists the views in the order of the visit, so two lists from the same layout can be compared
    // place by place. A null root gives an empty list.
    std::vector<V*> out;
    if (root)
        root->visit([&](MvUi::View* v) {
            if (auto* x = dynamic_cast<V*>(v)) out.push_back(x);
            // False lets the visit go on; the walk has to reach all views of the type, not stop at
            // the first.
            return false;
        });
    return out;
}

using Records = std::map<int32_t, std::vector<int32_t>>;
Records records(const MvUi::ViewState& state) {
    // A record is a start and a count in one shared array: (4, 2) stands for values[4] and
    // values[5]. Copying them out per tag makes two stores equal when their entries are, however
    // the array is laid out.
    Records out;
    for (const auto& [tag, range] : state.records)
        out[tag].assign(state.values.begin() + range.first,
                        state.values.begin() + range.first + range.second);
    // The file browser writes its current row but never reads it back.
    if (auto it = out.find(FileBrowser::kViewTag); it != out.end() && !it->second.empty())
        it->second.erase(it->second.begin());
    return out;
}

// What the panes show of their saved state, read from the views themselves.
struct Shown {
    int matrixX, matrixY, sampleZoom, sampleBoost;
    double mapX, mapY;
    std::vector<double> ratios;
    friend bool operator==(const Shown&, const Shown&) = default;
};
Shown shown(MvUi::View* root) {
    // Zeroed, so the fields of a pane that is not found are still defined. With several views of
    // one type the last would win, which is why the test asserts that there is one of each.
    Shown s{};
    for (auto* m : viewsOf<MatrixEditor::MatrixView>(root)) s.matrixX = m->zoomX(), s.matrixY = m->zoomY();
    for (auto* v : viewsOf<SampleEditor::SampleView>(root))
        s.sampleZoom = v->zoomLevel(), s.sampleBoost = v->boost();
    for (auto* m : viewsOf<KeyboardMapper::MapView>(root)) s.mapX = m->zoomX, s.mapY = m->zoomY;
    // Cut to whole percent, so smaller differences do not count: 0.307 and 0.302 are both 30.
    for (auto* p : viewsOf<MvUi::SplitPane>(root)) s.ratios.push_back(std::trunc(p->getRatio() * 100));
    return s;
}

}  // namespace

TEST_F(ViewStateTest, ThePanesZoomsAndSplitsReturnAfterReopeningAndAfterAReload) {
    open();
    selectSetup();
    MvUi::View* root = ui->frame();
    const auto matrices = viewsOf<MatrixEditor::MatrixView>(root);
    const auto samples = viewsOf<SampleEditor::SampleView>(root);
    const auto maps = viewsOf<KeyboardMapper::MapView>(root);
    const auto splits = viewsOf<MvUi::SplitPane>(root);
    ASSERT_EQ(matrices.size(), 1u);
    ASSERT_EQ(samples.size(), 1u);
    ASSERT_EQ(maps.size(), 1u);
    ASSERT_GE(splits.size(), 2u);
    // The starting values, needed to show that the gestures below change something.
    const Shown atOpen = shown(root);
    matrices[0]->zoom(1, 1);
    samples[0]->zoom(2, 1);
    maps[0]->changeZoom(1, 1);
    for (auto* p : splits) p->setRatio(0.3);
    const Shown left = shown(root);
    // Each gesture changed what its pane shows, else nothing is tested.
    EXPECT_NE(left.matrixX, atOpen.matrixX);
    EXPECT_NE(left.sampleZoom, atOpen.sampleZoom);
    EXPECT_NE(left.sampleBoost, atOpen.sampleBoost);
    EXPECT_NE(left.mapX, atOpen.mapX);
    EXPECT_NE(left.ratios, atOpen.ratios);
    ui->collectViewState();
    // Taken from the store while the window is open, to compare with what the reopened and the
    // reloaded editors collect from their own views.
    const Records saved = records(ui->viewState);
    ui->close();

    open();
    // Checks the views themselves; the records below could match even if the stored values had not
    // reached them.
    EXPECT_EQ(shown(ui->frame()), left);
    ui->collectViewState();
    EXPECT_EQ(records(ui->viewState), saved);
    const std::string state = chunk();
    ui->close();

    // A project reload into a new instance whose window opens afterwards.
    WithEditor made;
    EngineTest::Plugin& other = made.plugin;
    PluginUi* second = made.ui;
    ASSERT_NE(second, nullptr);
    // Loaded before any window exists, so the plug-in has to keep the view until the editor opens.
    ASSERT_TRUE(load(*other, state));
    second->open(reinterpret_cast<void*>(uintptr_t(8)));
    EXPECT_EQ(shown(second->frame()), left);
    second->collectViewState();
    EXPECT_EQ(records(second->viewState), saved);
    second->close();
}

namespace {

// A sampler as a host holds it, its window on the window layer.
struct Hosted : UiTest::HostedSampler {
    void open() {
        // As in the fixture, the parent is a number cast to a pointer, which relies on the
        // headless window layer the tests set up first.
        call(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(77)));
        // Gives the editor idle time, as a host does, so that work it puts off until then can run
        // before the test goes on.
        idle();
    }
    void close() { call(vst2::effEditClose); }
    void idle() {
        for (int i = 0; i < 3; ++i) call(vst2::effEditIdle);
    }
    std::string save() {
        // The call returns the length and points data at memory of the plug-in, so the bytes are
        // copied at once. A failed or empty save gives an empty string, which no later check takes
        // for a state.
        void* data = nullptr;
        const intptr_t n = call(vst2::effGetChunk, 0, 0, &data);
        return n > 0 && data ? std::string(static_cast<const char*>(data), std::size_t(n)) : std::string();
    }
    bool restore(const std::string& state) {
        // The dispatcher takes a pointer to non-const, hence the cast; a result of 1 counts as
        // restored.
        return call(vst2::effSetChunk, 0, intptr_t(state.size()), const_cast<char*>(state.data())) == 1;
    }
    // The mean square of what a held note on channel 1 plays for a few blocks.
    double level() {
        // Laid out like the VST event list, with room for one event.
        struct {
            int32_t numEvents = 1;
            intptr_t reserved = 0;
            vst2::VstEvent* events[1] = {};
        } list;
        vst2::VstMidiEvent on{};
        on.type = vst2::kVstMidiType;
        on.byteSize = sizeof on;
        // 0x90 is note-on for channel 1, followed by key 60 and velocity 100. No note-off is sent,
        // so the note is held while the blocks are rendered.
        on.midiData[0] = char(0x90);
        on.midiData[1] = 60;
        on.midiData[2] = 100;
        list.events[0] = reinterpret_cast<vst2::VstEvent*>(&on);
        call(vst2::effProcessEvents, 0, 0, &list);
        // One buffer for each output the plug-in reports and at least two, since processReplacing
        // writes through a pointer for each of them.
        std::vector<std::vector<float>> out(std::size_t(std::max(2, e->numOutputs)), std::vector<float>(256));
        std::vector<float*> outs;
        for (auto& c : out) outs.push_back(c.data());
        std::vector<float> in(256);
        // Both inputs share one silent buffer.
        float* ins[2] = {in.data(), in.data()};
        double sum = 0;
        for (int b = 0; b < 8; ++b) {
            e->processReplacing(e, ins, outs.data(), 256);
            // Sums the first output alone over 8 blocks of 256, that is 2048 samples; the division
            // below makes it a mean.
            for (float s : out[0]) sum += double(s) * s;
        }
        return sum / (8 * 256);
    }
};

// Whether the bank document of a saved state names a current performance,
// as Python reads the state.
bool namesActivePerformance(const fs::path& dir, const std::string& state) {
    // The file is overwritten on each call, so a check sees just the state it was given.
    const fs::path file = dir / "saved.bin";
    { std::ofstream(file, std::ios::binary) << state; }
    const auto r =
        MvTest::run({"/usr/bin/python3", "-c",
                     "import sys\n"
                     "sys.path.insert(0, sys.argv[1])\n"
                     "import zvstate\n"
                     "s = zvstate.read_file(sys.argv[2])\n"
                     "bank = [d for d in s['documents'] if d['kind'] == 'bank'][0]['root']\n"
                     "ns = '{' + bank.tag[1:].split('}')[0] + '}'\n"
                     "print(sum(p.get(ns + 'active') == 'true' for p in bank.iter(ns + 'performance')))\n",
                     (fs::path(MV_SOURCE_DIR) / "tests/support/python").string(), file.string()});
    // A failing script is reported with its error text, and the comparison below then gives false
    // as well.
    EXPECT_EQ(r.status, 0) << r.err;
    // Exactly one performance must be marked active; none or two both give false.
    return r.out == "1\n";
}

// A state of two performances, the second current, as a host saves it: with
// the editor never opened (a view without selections), or with the editor
// open on the second performance.
std::string twoPerformanceState(MvPlug::Wave& wave, bool viewed) {
    Hosted source;
    const EngineTest::Bound bound = EngineTest::install(*source.z, wave);
    {
        auto second = MvLib::makeRef<Performance>(u"Second");
        // The second performance plays the same program as the first, so it can sound too.
        second->addSlot(
            MvLib::makeRef<ProgramSlot>(std::uint8_t(0), bound.program.get(), std::uint8_t(0)).get());
        // The lock ends with this block, before the dispatcher is called below.
        Zelvic::Lock lock(*source.z);
        source.z->addPerformance(second.get());
    }
    // The new performance was added last, so its index is the size less one.
    source.call(vst2::effSetProgram, 0, intptr_t(source.z->performances().size() - 1));
    // Opened after the program change, so that the saved view is one of the second performance.
    if (viewed) source.open();
    return source.save();
}

}  // namespace

// A host restores a state while the editor is open, and the user closes and
// reopens the editor before the project is saved: every save from then on
// names the performance that plays, and a fresh instance that restores it
// plays.
TEST(EditorReopen, SavesAfterARestoreWhileOpenKeepTheirPerformance) {
    Sys::Win::ScopedHeadless headless;
    // Installs the window layer as the platform for frames; the end of the test takes it out again
    // for the tests that follow.
    MvUi::WindowFrame::install();
    MvTest::TempDir dir;
    auto wave = EngineTest::sineWave(440, 44100);
    for (bool viewed : {false, true}) {
        SCOPED_TRACE(viewed ? "a state saved with its editor open" : "a state saved without an editor");
        const std::string state = twoPerformanceState(*wave, viewed);
        // Checks the input first, so a later failure is due to the restore or the reopening and
        // not to the state itself.
        ASSERT_TRUE(namesActivePerformance(dir.path(), state));

        Hosted host;
        host.open();
        ASSERT_TRUE(host.restore(state));
        host.idle();
        // Read after the restore and the idle calls; each reopening below must leave this number
        // as it is.
        const int playing = host.z->getProgram();
        host.close();
        EXPECT_TRUE(namesActivePerformance(dir.path(), host.save())) << "closed after the restore";
        std::string saved;
        // Repeated, so a loss that shows after more than one open and close is caught, with a save
        // both while open and after the close.
        for (int round = 1; round <= 3; ++round) {
            host.open();
            EXPECT_EQ(host.z->getProgram(), playing) << "reopened " << round;
            saved = host.save();
            EXPECT_TRUE(namesActivePerformance(dir.path(), saved)) << "reopened " << round;
            host.close();
            EXPECT_TRUE(namesActivePerformance(dir.path(), host.save())) << "closed again " << round;
        }
        Hosted fresh;
        // The state saved in the last round goes into an instance that has no window open.
        ASSERT_TRUE(fresh.restore(saved));
        // Silence gives exactly 0, so the small limit tells a sounding performance from one that
        // plays nothing.
        EXPECT_GT(fresh.level(), 1e-3);
    }
    MvUi::setFramePlatformFactory(nullptr);
}

// The view a closed editor keeps names the performance it showed; a host's
// program change while it is closed is what plays after it reopens, and what
// the editor shows.
TEST(EditorReopen, AProgramChangeWhileClosedOutlastsTheReopening) {
    Sys::Win::ScopedHeadless headless;
    MvUi::WindowFrame::install();
    auto wave = EngineTest::sineWave(440, 44100);
    const std::string state = twoPerformanceState(*wave, true);
    Hosted host;
    ASSERT_TRUE(host.restore(state));
    const int second = host.z->getProgram();
    // There must be a performance before this one for the program change below.
    ASSERT_GT(second, 0);
    // Opening and closing leaves the editor with a stored view that names the second performance,
    // which the host's change then contradicts.
    host.open();
    host.close();
    host.call(vst2::effSetProgram, 0, second - 1);
    host.open();
    EXPECT_EQ(host.z->getProgram(), second - 1);
    auto* ui = dynamic_cast<PluginUi*>(host.z->editorObject());
    ASSERT_NE(ui, nullptr);
    ASSERT_FALSE(ui->performances.empty());
    EXPECT_EQ(ui->performances.current, second - 1);
    // Compares addresses: the slot list must be that of the performance now playing, not an
    // equal-looking one of the other.
    EXPECT_EQ(ui->slots.container, &host.z->performances()[std::size_t(second - 1)]->slots());
    host.close();
    MvUi::setFramePlatformFactory(nullptr);
}
