// Dropped files and texts, the load of dropped files run by run, own items
// dragged through tokens, and the press-and-hold drag start on the headless
// clock.
#include <sys/stat.h>

#include "mvlib/ByteReader.h"
#include "mvlib/Logger.h"
#include "mvui/platform/Tooltip.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/panes/EditorViews.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

struct Drops : OpenEditor {
    ZV::Settings& settings = plugin->settings();
    Drops() {
        settings.loadExistingWaves = settings.loadExistingPrograms = settings.loadExistingPerformances =
            settings.loadExistingWaveMatrixes = ZV::Settings::Ask;
        settings.usePlaces = false;
    }

    MvLib::SharedRef<MvUi::ListDragContainer> files(const std::vector<fs::path>& paths) {
        auto c = MvLib::makeRef<MvUi::ListDragContainer>(ui->frame());
        c->types = MvUi::kDragFiles;
        for (const auto& p : paths) c->files.push_back(u16(p));
        return c;
    }
    // A bank document holding one wave.
    fs::path bankFile(const std::string& name, const fs::path& wave) {
        ZV::Bank bank;
        auto w = MvLib::makeRef<MvPlug::Wave>(u16(wave));
        bank.addWave(w.get());
        const fs::path p = tmp / (name + ".zvbank");
        ZV::SaveContext job(bank, {}, u16(p), ZV::SaveFilter::overwriteAll(), false, false);
        ZV::BankWriter::openDocument(job, bank);
        return p;
    }
    bool holdsWave(const fs::path& p) {
        for (const auto& w : plugin->waves())
            if (w->path() == u16(p)) return true;
        return false;
    }
};

TEST_F(Drops, FilenameElementsNameExistingRegularFilesOnly) {
    const fs::path a = wav("a.wav"), folder = tmp / "folder.wav", fifo = tmp / "pipe.wav";
    fs::create_directory(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::u16string A = u16(a);
    struct Case {
        std::u16string text;
        std::vector<std::u16string> expected;
    } cases[] = {
        {u"<x><filename>" + A + u"</filename><filename>" + u16(tmp / "missing.wav") + u"</filename></x>",
         {A}},
        {u"<filename>" + A + u"</filename>junk<filename>" + A + u"</filename>", {A, A}},
        {u"<filename>" + u16(folder) + u"</filename><filename>" + u16(fifo) + u"</filename>", {}},
        {u"<filename>" + A + u"<b></filename>", {}},  // no angle brackets in a name
        {u"<filename><filename>" + A + u"</filename>", {A}},
        {u"<filename>" + A, {}},
        {u"<filename></filename>", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(filenamesInText(c.text), c.expected) << u8(c.text);
}

TEST_F(Drops, ATextNamingFilesBecomesAFileDrop) {
    const fs::path a = wav("a.wav");
    auto text = MvLib::makeRef<MvUi::ListDragContainer>(ui->frame());
    text->types = MvUi::kDragText;
    text->text = u"<filename>" + u16(tmp / "gone.wav") + u"</filename><filename>" + u16(a) + u"</filename>";
    EditorDrop& drop = ui->editorDrop();
    auto proxy = drop.onDropBegin(text.get());
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(proxy->hasType(MvUi::kDragFiles));
    EXPECT_TRUE(proxy->hasType(MvUi::kDragText));
    EXPECT_FALSE(proxy->hasType(MvUi::kDragPrivate));
    EXPECT_EQ(proxy->getFiles(), (std::vector<std::u16string>{u16(a)}));
    EXPECT_EQ(proxy->getFrame(), ui->frame());
    EXPECT_EQ(drop.onDragEnter(proxy.get(), {1, 1}), 1);
    EXPECT_EQ(drop.onDrop(proxy.get(), {1, 1}), 1);
    EXPECT_TRUE(holdsWave(a));
    // Nothing to replace: files, or a text without existing files.
    text->text = u"<filename>" + u16(tmp / "gone.wav") + u"</filename>";
    EXPECT_FALSE(drop.onDropBegin(text.get()));
    EXPECT_FALSE(drop.onDropBegin(files({a}).get()));
    EXPECT_EQ(std::string(MvTest::errorOf([&] { text->getFiles(); })), "Invalid type: 1");
}

TEST_F(Drops, LoadFilesRunsByKindAndEndsOnTheLastWave) {
    const fs::path w1 = wav("w1.wav", 200), w2 = wav("w2.wav", 300), w3 = wav("w3.wav", 400);
    const fs::path prog = programFile("Lead", {w1});
    settings.loadExistingWaves = ZV::Settings::No;
    ui->loadFiles({u16(w1), u16(w2), u16(prog), u16(w3)});
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(holdsWave(w1) && holdsWave(w2) && holdsWave(w3));
    EXPECT_EQ(plugin->waves().size(), 3u);  // the program reused w1
    ASSERT_FALSE(plugin->programs().empty());
    EXPECT_EQ(plugin->programs().back()->name, u"Lead");
    EXPECT_TRUE(ui->waves.isSelected(plugin->waves().back().get()));
    EXPECT_EQ(ui->waves.indices.size(), 1u) << "the last wave alone, as after a drop";
    EXPECT_EQ(plugin->waves().back()->path(), u16(w3));
    EXPECT_EQ(ui->programs.currentElement(), plugin->programs().back().get());

    // The same four files dragged on the window are refused: mixed kinds.
    EditorDrop& drop = ui->editorDrop();
    auto mixed = files({w1, w2, prog, w3});
    EXPECT_EQ(drop.onDragEnter(mixed.get(), {1, 1}), 0);
    EXPECT_EQ(drop.onDrop(mixed.get(), {1, 1}), 0);
    auto two = files({w1, w2});
    EXPECT_EQ(drop.onDragEnter(two.get(), {1, 1}), 1);
    EXPECT_TRUE(drop.canAccept(*two, kKindWave, false));
    EXPECT_FALSE(drop.canAccept(*two, kKindWave - 0 + 3, false));
    drop.onDragLeave(two.get(), {1, 1});
    EXPECT_EQ(drop.dropState(), 0);

    // Another program's drag may name its files only at the drop: an empty
    // list is waves for now, and the drop judges the files it brings.
    auto late = files({});
    EXPECT_EQ(drop.onDragEnter(late.get(), {1, 1}), 1);
    EXPECT_EQ(drop.dropState(), kKindWave);
    for (const fs::path& p : {w1, w2, prog, w3}) late->files.push_back(u16(p));
    EXPECT_EQ(drop.onDrop(late.get(), {1, 1}), 0) << "mixed kinds, refused at the drop";
    const std::size_t waves = plugin->waves().size();
    auto later = files({});
    EXPECT_EQ(drop.onDragEnter(later.get(), {1, 1}), 1);
    later->files.push_back(u16(wav("w4.wav", 500)));
    EXPECT_EQ(drop.onDrop(later.get(), {1, 1}), 1);
    EXPECT_EQ(plugin->waves().size(), waves + 1);
}

TEST_F(Drops, BanksReplaceAfterAskingAndOnlyTheFirstOfARunLoads) {
    const fs::path a = wav("a.wav", 200), b = wav("b.wav", 300), c = wav("c.wav", 500);
    const fs::path b1 = bankFile("One", a), b2 = bankFile("Two", b);
    ASSERT_FALSE(plugin->hasContent());
    ui->loadFiles({u16(b1), u16(b2)});
    EXPECT_TRUE(asked.empty());  // nothing to replace yet
    EXPECT_TRUE(holdsWave(a));
    EXPECT_FALSE(holdsWave(b));

    reply(1);  // "&No": the sampler stays, the next run still loads
    ui->loadFiles({u16(b2), u16(c)});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, u"Replace content?");
    EXPECT_EQ(asked[0].text, u"Really replace all content? This cannot be undone.");
    EXPECT_EQ(asked[0].buttons, (std::vector<std::u16string>{u"&Yes", u"&No"}));
    EXPECT_TRUE(holdsWave(a));
    EXPECT_FALSE(holdsWave(b));
    EXPECT_TRUE(holdsWave(c));

    reply(0);
    ui->loadFiles({u16(b2)});
    EXPECT_TRUE(holdsWave(b));
    EXPECT_FALSE(holdsWave(a));
    EXPECT_FALSE(holdsWave(c));
}

TEST_F(Drops, AFailingRunIsReportedAndTheRestLoads) {
    const fs::path bad = tmp / "Bad.zvprog";
    MvTest::writeFile(bad, std::string("<nonsense"));
    const fs::path a = wav("a.wav");
    const fs::path pic = tmp / "pic.png";
    MvTest::writeFile(pic, std::string("x"));
    EXPECT_NO_THROW(ui->loadFiles({u16(bad), u16(a), u16(pic), u16(tmp / "notes.txt")}));
    EXPECT_TRUE(holdsWave(a));
    bool warned = false;
    for (const auto& r : asked) warned = warned || r.title == u"Warning";
    EXPECT_TRUE(warned);
}

TEST_F(Drops, ADropOverTheBrowserIsLeftToIt) {
    const fs::path a = wav("a.wav");
    // The browser's place taken by a view of known extent on top.
    MvUi::Frame* f = ui->frame();
    auto browser = MvLib::makeRef<MvUi::ViewPane>();
    auto inner = MvLib::makeRef<MvUi::View>();
    browser->addView(inner.get());
    f->addView(browser.get());
    browser->setViewSize(MvUi::Rect(0, 0, 60, 60));
    inner->setViewSize(MvUi::Rect(0, 0, 30, 30));
    f->setProperty(kFileBrowserKey, 0);
    f->setProperty(kFileBrowserKey, reinterpret_cast<uintptr_t>(browser.get()));
    const MvUi::Point inside(10, 10);
    ASSERT_EQ(f->getViewAt(inside), inner.get());
    auto c = files({a});
    EditorDrop& drop = ui->editorDrop();
    EXPECT_EQ(drop.onDragEnter(c.get(), inside), 0);
    EXPECT_EQ(drop.onDrop(c.get(), inside), 0);
    EXPECT_FALSE(holdsWave(a));
    // A container of another frame is never over the browser.
    auto elsewhere = MvLib::makeRef<MvUi::ListDragContainer>(nullptr);
    elsewhere->types = MvUi::kDragFiles;
    elsewhere->files = {u16(a)};
    EXPECT_EQ(drop.onDragEnter(elsewhere.get(), inside), 1);
    f->removeView(browser.get());
    f->setProperty(kFileBrowserKey, 0);
}

TEST_F(Drops, OwnProgramsTravelAsTokensThatOnlyThisEditorResolves) {
    auto program = MvLib::makeRef<ZV::Program>(u"Mine");
    {
        ZV::Zelvic::Lock lock(*plugin);
        plugin->addProgram(program.get());
    }
    auto items = std::make_shared<DraggedItems>();
    items->editor = ui.get();
    items->kind = kKindProgram;
    items->items.emplace_back(program.get());
    const uint64_t token = MvUi::registerDrag(items);
    auto c = MvLib::makeRef<MvUi::ListDragContainer>(ui->frame());
    c->types = MvUi::kDragPrivate;
    c->data = MvUi::dragTokenBytes(token);
    auto got = ui->programsFromDragData(*c);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].get(), program.get());
    EditorDrop& drop = ui->editorDrop();
    EXPECT_TRUE(drop.canAccept(*c, kKindProgram, true));
    EXPECT_FALSE(drop.canAccept(*c, kKindWave, false));

    auto invalid = [&](std::vector<uint8_t> bytes) {
        c->data = std::move(bytes);
        return MvTest::errorOf([&] { ui->programsFromDragData(*c); });
    };
    EXPECT_EQ(invalid({}), "Invalid data");
    EXPECT_EQ(invalid({'1', ':', '2'}), "Invalid data");              // another process
    EXPECT_EQ(invalid(std::vector<uint8_t>(12, 0)), "Invalid data");  // no token at all
    // Another editor's drag, or a drag of waves.
    ZV::Ui::PluginUi other(*plugin);
    items->editor = &other;
    EXPECT_EQ(invalid(MvUi::dragTokenBytes(token)), "Invalid data");
    items->editor = ui.get();
    items->kind = kKindWave;
    EXPECT_EQ(invalid(MvUi::dragTokenBytes(token)), "Invalid data");
    items->kind = kKindProgram;
    // A drag that ended.
    MvUi::dropDrag(token);
    EXPECT_EQ(invalid(MvUi::dragTokenBytes(token)), "Invalid data");
    auto text = MvLib::makeRef<MvUi::ListDragContainer>(ui->frame());
    text->types = MvUi::kDragText;
    EXPECT_EQ(MvTest::errorOf([&] { ui->programsFromDragData(*text); }), "Invalid data");
}

// The debug lines of the global channel while it lives.
struct DebugLines {
    static std::vector<std::u16string>*& target() {
        static std::vector<std::u16string>* t = nullptr;
        return t;
    }
    std::vector<std::u16string> lines;
    MvLib::Logger::Level saved = MvLib::theGlobalLogger().threshold();
    DebugLines() {
        static const bool added = [] {
            MvLib::theGlobalLogger().addSink([](const MvLib::Logger::Record& r) {
                if (target() && r.level == MvLib::Logger::DEBUG && r.text.starts_with(u"DragTimer::"))
                    target()->push_back(r.text.substr(0, r.text.find_last_not_of(u'\n') + 1));
            });
            return true;
        }();
        (void)added;
        MvLib::theGlobalLogger().setThreshold(MvLib::Logger::DEBUG);
        target() = &lines;
    }
    ~DebugLines() {
        target() = nullptr;
        MvLib::theGlobalLogger().setThreshold(saved);
    }
};

// Counts what it is told.
struct Source : MvUi::View {
    int begins = 0;
    int notify(MvUi::Notified* sender, const char* message) override {
        if (message == kMsgBeginDrag && sender == &PluginUi::fromView(this)->dragTimer()) ++begins;
        return 0;
    }
};

TEST_F(Drops, AHoldOf500MillisecondsBeginsOneDragAndAnEarlyReleaseNone) {
    auto source = MvLib::makeRef<Source>();
    ui->frame()->addView(source.get());
    ui->startDragTimer(source.get());
    h.platform.advance(499);
    ui->frame()->onMouseUp(MvUi::Point(1, 1), 0);
    h.platform.advance(1000);
    EXPECT_EQ(source->begins, 0);
    EXPECT_EQ(ui->dragTimer().pending(), nullptr);

    ui->startDragTimer(source.get());
    ui->startDragTimer(nullptr);  // a source is pending: ignored
    h.platform.advance(500);
    EXPECT_EQ(source->begins, 1);
    h.platform.advance(2000);
    EXPECT_EQ(source->begins, 1);
    ui->frame()->removeView(source.get());
}

TEST_F(Drops, AHeldDragIsTracedWithItsSourcesClassAtDebugLevel) {
    auto source = MvLib::makeRef<Source>();
    ui->frame()->addView(source.get());
    DebugLines log;
    ui->startDragTimer(source.get());
    ui->frame()->onMouseUp(MvUi::Point(1, 1), 0);
    ui->startDragTimer(source.get());
    h.platform.advance(500);
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0], u"DragTimer::add (anonymous namespace)::Source");
    EXPECT_EQ(log.lines[1], u"DragTimer::stop");
    EXPECT_EQ(log.lines[2], log.lines[0]);
    EXPECT_EQ(log.lines[3], u"DragTimer::notify (anonymous namespace)::Source");
    ui->frame()->removeView(source.get());
}

}  // namespace

namespace {

// Another window of ours stands in for the other program's.
struct Blank : Sys::Win::WindowListener {
    void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
};

TEST_F(Drops, DragsThroughTheWindowLayerLoadDroppedFilesAndNamedOnes) {
    const fs::path w1 = wav("w1.wav", 200), w2 = wav("w2.wav", 300), w3 = wav("w3.wav", 400);
    const fs::path prog = programFile("Lead", {w1});
    Blank blank;
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::TopLevel;
    spec.rect = {0, 0, 40, 40};
    auto source = h.platform.open(spec, blank);
    const Sys::Win::Point at{700, 500};

    Sys::Win::DragData d;
    d.types = Sys::Win::DragData::kFiles;
    d.paths = {w1.string(), prog.string()};
    h.platform.dropOn(editorWindow(), at);
    EXPECT_EQ(h.platform.doDrag(*source, d), Sys::Win::DropEffect::None);  // mixed kinds
    EXPECT_TRUE(plugin->waves().empty());

    d.paths = {w1.string(), w2.string()};
    h.platform.dropOn(editorWindow(), at);
    EXPECT_EQ(h.platform.doDrag(*source, d), Sys::Win::DropEffect::Copy);
    EXPECT_TRUE(holdsWave(w1) && holdsWave(w2));
    EXPECT_EQ(ui->undoActions().size(), 1u);  // one load job

    d = {};
    d.types = Sys::Win::DragData::kText;
    d.text = u"<list><filename>" + u16(tmp / "gone.wav") + u"</filename><filename>" + u16(w3) +
             u"</filename></list>";
    h.platform.dropOn(editorWindow(), at);
    EXPECT_EQ(h.platform.doDrag(*source, d), Sys::Win::DropEffect::Copy);
    EXPECT_TRUE(holdsWave(w3));
    d.text = u"just words";
    h.platform.dropOn(editorWindow(), at);
    EXPECT_EQ(h.platform.doDrag(*source, d), Sys::Win::DropEffect::None);
}

}  // namespace

// A SoundFont loaded through the load dialog or a drop is a performance file:
// its performance takes the file's path, so loading the same file again asks
// the "already loaded" question for it (the imported waves have no file of
// their own and are never asked about). "N&o to All" keeps the one there.
TEST_F(Drops, TheSameSoundFontLoadedTwiceAsksOnceForItsPerformance) {
    const fs::path sf2 = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!fs::exists(sf2)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    settings.loadExistingPerformances = ZV::Settings::Ask;
    ui->loadFiles({u16(sf2)});
    ASSERT_TRUE(asked.empty());
    const std::size_t waves = plugin->waves().size(), performances = plugin->performances().size();
    ASSERT_GT(waves, 100u);
    MvUi::MessageReply no;
    no.button = 3;  // "N&o to All"
    replies.push_back(no);
    ui->loadFiles({u16(sf2)});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, u"Item already loaded");
    EXPECT_EQ(plugin->performances().size(), performances);
    EXPECT_EQ(plugin->waves().size(), waves);
}

// A state made from the SoundFont (zvtool's import, restored as a host
// does) holds its performance under a name of its own, but its waves keep
// the file as their import bank: the file counts as loaded. Loading it again
// asks; "N&o to All" adds nothing, and the summary says so; "&Yes" loads it.
TEST_F(Drops, TheSoundFontAStateWasImportedFromCountsAsLoaded) {
    const fs::path sf2 = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    const fs::path zvtool = fs::path(MV_BINARY_DIR) / "tools/zvtool/zvtool";
    if (!fs::exists(sf2) || !fs::exists(zvtool)) GTEST_SKIP() << "no TimGM6mb.sf2 or zvtool";
    const fs::path state = tmp.path() / "state.bin";
    const MvTest::RunResult made =
        MvTest::run({zvtool.string(), "chunk", "--import", sf2.string(), "-o", state.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto bytes = MvTest::readFile(state);
    {
        MvLib::IO::ByteReader r(bytes.data(), bytes.size());
        ASSERT_TRUE(plugin->loadChunk(r, u"", false));
    }
    settings.loadExistingPerformances = ZV::Settings::Ask;
    settings.showNotifications = true;
    const std::size_t waves = plugin->waves().size(), programs = plugin->programs().size(),
                      performances = plugin->performances().size();
    ASSERT_GT(waves, 100u);
    for (int answer : {3, 0}) {  // "N&o to All", then "&Yes"
        SCOPED_TRACE(answer);
        asked.clear();
        MvUi::MessageReply r;
        r.button = answer;
        replies.push_back(r);
        ui->loadFiles({u16(sf2)});
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, u"Item already loaded");
        EXPECT_EQ(asked[0].text.substr(0, u16(sf2).size()), u16(sf2));
        auto* bubble = dynamic_cast<MvUi::PlatformFrame::Win32Tooltips*>(ui->statusBubble());
        ASSERT_NE(bubble, nullptr);
        if (answer == 3) {
            EXPECT_EQ(plugin->waves().size(), waves);
            EXPECT_EQ(plugin->programs().size(), programs);
            EXPECT_EQ(plugin->performances().size(), performances);
            EXPECT_EQ(bubble->text(), u"Added 0 waves, 0 matrices, 0 programs and 0 performances.");
        } else {
            EXPECT_EQ(plugin->waves().size(), 2 * waves);
            EXPECT_EQ(plugin->performances().size(), performances + 1);
        }
    }
}

// Undo and redo from the keyboard reach the editor whichever view of the
// window holds the keyboard focus (the file browser's list, the key map,
// buttons and knobs), as long as no text is being typed there.
TEST_F(Drops, UndoAndRedoKeysWorkWhereverTheFocusIs) {
    ui->loadFiles({u16(wav("a.wav"))});
    ASSERT_EQ(ui->cursor(), 1u);
    MvUi::Frame& frame = *ui->frame();
    std::vector<MvUi::View*> focusable;
    frame.visit([&](MvUi::View* v) {
        // A focused text box or editable combo box is one being typed in.
        if (v->isFocusable() && !v->isTextEntry()) focusable.push_back(v);
        return false;
    });
    ASSERT_GT(focusable.size(), 3u);
    const MvUi::KeyCode undo{'Z', 0, 8}, redo{'Y', 0, 8};
    for (MvUi::View* v : focusable) {
        frame.setFocusView(v);
        frame.onKeyDown(undo);
        EXPECT_EQ(ui->cursor(), 0u) << typeid(*v).name();
        frame.onKeyDown(redo);
        EXPECT_EQ(ui->cursor(), 1u) << typeid(*v).name();
    }
    frame.setFocusView(nullptr);
}
