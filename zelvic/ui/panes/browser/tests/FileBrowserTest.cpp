// The file browser pane on the headless window layer: listings, places and
// drives, navigation, SoundFonts as folders, opening, dragging out, the
// marquee, the saved view state, audition and preview.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "mvlib/Drives.h"
#include "mvlib/Text.h"
#include "mvui/panes/TabbedPane.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/panes/browser/FileBrowserModel.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

const char* const kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Puts the settings the pane reads into a known state before each test, so no test depends on the
// places or load answers another one left. Tests drive the pane through m, its model, and mostly
// bypass hit testing and painting.
struct Browser : OpenEditor {
    // A reference into the plugin's own settings: a test that writes here changes what the pane
    // sees. The base class must have made the plugin by the time this initialiser runs.
    ZV::Settings& settings = plugin->settings();
    FileBrowser* pane = nullptr;
    FileBrowser::Impl* m = nullptr;

    // A failed lookup leaves pane and m null rather than crashing here. The fatal ASSERT macros
    // cannot be used in a constructor, so SetUp does the checking.
    Browser() {
        settings.places.clear();
        settings.usePlaces = false;
        settings.autoplayWavesInBrowser = false;
        settings.loadExistingWaves = settings.loadExistingPrograms = ZV::Settings::Ask;
        // The browser's tab: its list attaches when shown.
        if (auto* tabs = dynamic_cast<MvUi::TabbedPane*>(ui->findView(kLeftPaneKey))) tabs->selectTab(1);
        pane = dynamic_cast<FileBrowser*>(ui->findView(kFileBrowserKey));
        if (pane) m = &pane->model();
    }

    // A fatal failure here keeps the test body from running, which is why the tests use pane, m
    // and the table without checking them for null.
    void SetUp() override {
        ASSERT_NE(pane, nullptr);
        ASSERT_NE(m->table, nullptr);
    }

    std::vector<std::u16string> names() const {
        std::vector<std::u16string> out;
        for (const auto& e : m->entries) out.push_back(e.name);
        return out;
    }
    // Gives an empty string both for no selection (a negative index) and for an index past the
    // listing, so a comparison with a name fails cleanly instead of reading out of range.
    std::u16string current() const {
        const int i = m->selection.current;
        return i >= 0 && std::size_t(i) < m->entries.size() ? m->entries[std::size_t(i)].name : u"";
    }
    void open(const fs::path& folder) { m->navigate(u16(folder)); }
    // Calls the model's handler directly with an empty point and the row looked up by name. The
    // name must be in the present listing, since the result of findEntry is passed on unchecked.
    void doubleClick(const std::u16string& name) {
        const int row = m->findEntry(name);
        m->onCellMouseDown({}, MvUi::kLButton | MvUi::kDoubleClick, row, 0, *m->table);
    }
    // Selects through the table and not through a mouse press. As with doubleClick, the name has
    // to be listed.
    void click(const std::u16string& name) { m->table->select(m->findEntry(name), 0); }
    // A program of the sampler with one group and one split on the wave; the split selected.
    MvLib::SharedRef<ZV::Group> selectSplitOn(MvPlug::Wave& w) {
        auto program = MvLib::makeRef<ZV::Program>(u"P");
        auto group = MvLib::makeRef<ZV::Group>();
        group->addWaveSplit(w, 60);
        program->addGroup(group.get());
        {
            // Held just for the two additions. The selections below run after the scope has
            // released it.
            ZV::Zelvic::Lock lock(*plugin);
            plugin->addWave(&w);
            plugin->addProgram(program.get());
        }
        // Selected from the outside in: index 0 of the groups means the new group only once its
        // program is selected, and the same holds for the split within the group.
        ui->programs.selectItem(program.get(), true);
        ui->groups.select(0, true);
        ui->splits.select(0, true);
        return group;
    }
    // Questions land in asked as well, so the title filter keeps a replace or load prompt from
    // being counted as a warning.
    std::vector<std::u16string> warnings() const {
        std::vector<std::u16string> out;
        for (const auto& r : asked)
            if (r.title == u"Warning") out.push_back(r.text);
        return out;
    }
    void file(const fs::path& p, std::size_t size) {
        // The bytes are plain x characters, not audio, so these files suit tests of listing and
        // sizes. The temporary stream closes at the end of the statement, so the file is complete
        // on return.
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
    }
    // A copy of the SoundFont beside the other fixtures, through a link.
    bool timgm(const fs::path& where) {
        if (!fs::exists(kTimGM)) return false;
        // Throws if the name is already taken, so call it once for each path. The link gives the
        // font a parent folder that the test controls.
        fs::create_symlink(kTimGM, where);
        return true;
    }
};

// A macro and not a function because GTEST_SKIP returns from the function it stands in: within a
// helper it would leave the test body running without its font.
#define NEED_TIMGM(path) \
    if (!timgm(path)) GTEST_SKIP() << "timgm6mb-soundfont is not installed"

// ---- Listing -----------------------------------------------------------------

TEST_F(Browser, ListsFoldersFirstThenTheFilesTheFilterKeeps) {
    fs::create_directory(tmp / "x");
    wav("b.wav");
    file(tmp / "a.txt", 3);
    file(tmp / "empty.wav", 0);
    open(tmp.path());
    EXPECT_EQ(m->filter, 1);  // "All Loadable" at start
    // The text file is filtered out, while the empty wave passes: the filter goes by the name and
    // does not need readable audio.
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"x", u"b.wav", u"empty.wav"}));
    m->typeBox->setValueAndNotify(6);  // "Wave"
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"x", u"b.wav", u"empty.wav"}));
    m->typeBox->setValueAndNotify(0);  // "All Files"
    // With no filter the text file joins in, sorted by name among the files and still below the
    // folder.
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"x", u"a.txt", u"b.wav", u"empty.wav"}));
    EXPECT_TRUE(m->entries[0].isFolder());
    // A file of no bytes is a file.
    EXPECT_FALSE(m->entries[3].isFolder());
    EXPECT_EQ(m->entries[3].size, 0u);
    // After two changes of filter the current row is the top one, the folder.
    EXPECT_EQ(current(), u"x");
}

TEST_F(Browser, SizesAndFilterLabelsReadAsShown) {
    // The unit is chosen from the exact size before rounding: 1048575 is one byte short of a
    // megabyte, so it stays in K, and 1023.999 prints as 1024.0K. A folder is marked by its own
    // size value, because 0 is a real file size and prints as 0.
    struct Case {
        std::uint64_t size;
        const char16_t* text;
    } cases[] = {{0, u"0"},          {1023, u"1023"},
                 {1024, u"1.0K"},    {1048575, u"1024.0K"},
                 {1048576, u"1.0M"}, {FileBrowser::Entry::kFolderSize, u""}};
    for (const Case& c : cases) EXPECT_EQ(FileBrowser::Impl::sizeText({0, c.size, u"n"}), c.text) << c.size;
    const std::vector<std::u16string> labels{u"All Files",
                                             u"All Loadable (zvbank, zvperf, sf2...)",
                                             u"All Presets (zvbank, zvperf, sf2...)",
                                             u"Bank (zvbank)",
                                             u"Performance (zvperf, sf2)",
                                             u"Program (zvprog, sfz, exs, akp)",
                                             u"Wave (wav, aif, w0?, c0?, ogg, flac...)",
                                             u"Wave Matrix (zvmatrix)"};
    // The position of a label is the filter number used elsewhere: 0 is all files, 1 the start
    // value and 6 the waves. Reordering the list would change what those numbers select.
    EXPECT_EQ(ZV::Ui::fileTypeLabels(), labels);
    EXPECT_EQ(m->numItems(*m->typeBox), 8);
    EXPECT_EQ(m->getItemText(6, *m->typeBox), labels[6]);
}

// ---- Top level and places ----------------------------------------------------

TEST_F(Browser, TopLevelShowsPlacesThenDrivesAndThePlaceToggleFollowsTheFolder) {
    fs::create_directories(tmp / "p" / "q");
    // Each place is a path and an alias. The second has no alias, so the top level has to show its
    // full path.
    settings.places = {{u16(tmp / "p"), u"Mine"}, {u16(tmp / "p" / "q"), u""}};
    std::vector<std::u16string> expected{u"Mine", u16(tmp / "p" / "q")};
    // Only after the settings page says the places changed.
    m->navigate(u"");
    // The settings were written directly, without an event, so the pane still works with its
    // former empty list and shows the drives alone.
    EXPECT_EQ(names().size(), MvLib::FS::listDrives().size());
    ui->notify(Event{SettingChangedKind, 53, nullptr});
    m->navigate(u"");
    // Drives follow the places in the order the system lists them, and one without a text is shown
    // by its root.
    for (const auto& d : MvLib::FS::listDrives()) expected.push_back(d.text.empty() ? d.root : d.text);
    EXPECT_EQ(names(), expected);
    // The top level has an empty folder path, so there is nothing the toggle could add or remove.
    EXPECT_FALSE(m->placeToggle->isEnabled());
    EXPECT_EQ(m->placeToggle->value, 0.0);

    // "Mine" is resolved by its alias.
    doubleClick(u"Mine");
    EXPECT_EQ(m->folder, u16(tmp / "p"));
    EXPECT_TRUE(m->placeToggle->isEnabled());
    // Opening a place turns the toggle on, as it shows whether the present folder is among the
    // places.
    EXPECT_EQ(m->placeToggle->value, 1.0);
    // A search backwards from position 0 can match only at the start, so a result of 0 means that
    // the tooltip begins with this text.
    EXPECT_EQ(std::u16string(m->placeToggle->tooltip).rfind(u"This directory is included in 'places'", 0),
              0u);
    // Removal goes by the exact path of the open folder, so the place nested inside it stays.
    m->placeToggle->setValueAndNotify(0);
    EXPECT_EQ(settings.places.size(), 1u);
    EXPECT_EQ(settings.places[0].first, u16(tmp / "p" / "q"));
    // The toggle's state and tooltip are checked again after a refresh, which takes them anew from
    // the settings.
    m->refresh();
    EXPECT_EQ(m->placeToggle->value, 0.0);
    EXPECT_EQ(std::u16string(m->placeToggle->tooltip).rfind(u"Add directory to 'places'", 0), 0u);
    m->placeToggle->setValueAndNotify(1);
    // Adding a folder again appends it at the end with an empty alias: the former name "Mine" does
    // not come back.
    EXPECT_EQ(settings.places.back(), std::make_pair(u16(tmp / "p"), std::u16string()));
}

// ---- Navigation --------------------------------------------------------------

TEST_F(Browser, GoingUpSelectsTheFolderLeftAndTypedPathsOpenOrWarn) {
    fs::create_directories(tmp / "a" / "b");
    fs::create_directories(tmp / "a" / "c");
    open(tmp / "a" / "b");
    EXPECT_EQ(m->folder, u16(tmp / "a" / "b"));
    m->goUp();
    EXPECT_EQ(m->folder, u16(tmp / "a"));
    // The folder just left becomes the current row, so opening it again returns to where the user
    // was.
    EXPECT_EQ(current(), u"b");
    // Backspace goes up too.
    MvUi::KeyCode back;
    back.virtualKey = MvUi::kVKeyBack;
    m->onKeyDown(back, *m->table);
    // The level above a is the temporary folder, where the same rule selects a.
    EXPECT_EQ(current(), u"a");

    // An alias typed into the box.
    settings.places = {{u16(tmp / "a" / "c"), u"Stuff"}};
    // The lookup ignores case, as "stuff" finds "Stuff". No settings event was sent here, so a
    // typed alias is resolved from the settings themselves, unlike the places listed at the top
    // level.
    m->setItemText(-1, u"stuff", *m->driveBox);
    EXPECT_EQ(m->folder, u16(tmp / "a" / "c"));

    // As far as it goes, then the warning.
    const std::u16string missing = u16(tmp / "a" / "b" / "gone" / "deeper");
    m->navigate(missing);
    // The pane stops at the deepest folder that exists: b is there and gone is not. The warning
    // still quotes the whole path that was asked for.
    EXPECT_EQ(m->folder, u16(tmp / "a" / "b"));
    EXPECT_EQ(warnings(), std::vector<std::u16string>{u"No such directory. " + missing});
}

TEST_F(Browser, ALinkToAFolderIsFollowed) {
    fs::create_directories(tmp / "real" / "inside");
    fs::create_directory_symlink(tmp / "real", tmp / "link");
    open(tmp.path());
    doubleClick(u"link");
    // The pane takes the path of the target and not of the link, so what is stored or shown from
    // here on names the real folder.
    EXPECT_EQ(m->folder, u16(tmp / "real"));
    EXPECT_EQ(names(), std::vector<std::u16string>{u"inside"});
}

// ---- SoundFonts --------------------------------------------------------------

TEST_F(Browser, ASoundFontListsItsPresetsAsFluidsynthDoesAndItsSamples) {
    NEED_TIMGM(tmp / "gm.sf2");
    // The expected list comes from an independent reader of the same font. The file driver writing
    // to the null device means no sound card is needed, and the commands arrive on standard input,
    // ending with quit so that the process returns.
    const auto r = MvTest::run({"fluidsynth", "-n", "-a", "file", "-o", "audio.file.name=/dev/null", kTimGM},
                               "inst 1\nquit\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The samples folder comes ahead of the presets, and fluidsynth has no such entry, so it is
    // put in by hand.
    std::vector<std::u16string> expected{u"<samples>"};
    std::istringstream lines(r.out);
    // Takes lines such as "000-005 Name", with the shell prompt allowed in front because the first
    // line of output may share its line with it. The third group is the name, and other output is
    // passed over.
    const std::regex entry("^(?:> )?(\\d{3})-(\\d{3}) (.*)$");
    for (std::string line; std::getline(lines, line);) {
        std::smatch sm;
        if (std::regex_match(line, sm, entry)) expected.push_back(MvLib::fromUtf8(sm[3].str()));
    }
    // If the output no longer fitted the pattern, expected would be nearly empty. This stops the
    // test there and not at a long list mismatch.
    ASSERT_GT(expected.size(), 100u);

    open(tmp.path());
    doubleClick(u"gm.sf2");
    EXPECT_EQ(m->folder, u16(tmp / "gm.sf2"));
    EXPECT_EQ(names(), expected);
    EXPECT_TRUE(m->entries[0].isFolder());
    // Presets carry a size of 0, which differs from the folder marker, so they count as items to
    // open and not as folders.
    for (std::size_t i = 1; i < m->entries.size(); ++i) EXPECT_EQ(m->entries[i].size, 0u) << i;

    doubleClick(u"<samples>");
    // Inside a font the path goes on past the file name, so one string can name a folder, a font
    // or the samples within it.
    EXPECT_EQ(m->folder, u16(tmp / "gm.sf2") + u"/<samples>");
    // The cast shows that the pane has switched to the font's file system, and it gives access to
    // the parsed samples to compare against.
    auto* sf2 = dynamic_cast<FileBrowser::SF2FileSystem*>(&m->fileSystem());
    ASSERT_NE(sf2, nullptr);
    const auto& samples = sf2->font->samples();
    ASSERT_EQ(m->entries.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(m->entries[i].name, samples[i].name);
        EXPECT_EQ(m->entries[i].size, samples[i].dataSize);
        EXPECT_GT(m->entries[i].size, 0u);
    }

    // Each step up undoes one step in: first from the samples to the presets, then out of the font
    // to the folder that holds it, each time with the entry just left selected.
    m->goUp();
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(current(), u"<samples>");
    m->goUp();
    EXPECT_EQ(m->folder, u16(tmp.path()));
    EXPECT_EQ(current(), u"gm.sf2");
    // Leaving the font must also bring back the ordinary file system, or the folder would be read
    // as part of a font.
    EXPECT_NE(dynamic_cast<FileBrowser::OSFileSystem*>(&m->fileSystem()), nullptr);
}

TEST_F(Browser, AnUnreadableSoundFontIsReportedAndChangesNothing) {
    // The explicit length keeps the zero bytes; without it the string would end after five bytes.
    // The size field of 4 covers only the form type, so this is a valid start with no chunks
    // behind it.
    MvTest::writeFile(tmp / "bad.sf2", std::string("RIFF\x04\0\0\0sfbk", 12));
    open(tmp.path());
    const auto before = names();
    doubleClick(u"bad.sf2");
    // The font has to be read before the pane commits to it: folder, listing and file system are
    // all still the old ones after the failure.
    EXPECT_EQ(m->folder, u16(tmp.path()));
    EXPECT_EQ(names(), before);
    EXPECT_NE(dynamic_cast<FileBrowser::OSFileSystem*>(&m->fileSystem()), nullptr);
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_NE(warnings()[0].find(u"bad.sf2"), std::u16string::npos) << u8(warnings()[0]);
}

// ---- Opening -----------------------------------------------------------------

TEST_F(Browser, ADoubleClickedWaveIsLoadedAndSelected) {
    const fs::path w = wav("b.wav");
    open(tmp.path());
    doubleClick(u"b.wav");
    ASSERT_EQ(plugin->waves().size(), 1u);
    EXPECT_EQ(plugin->waves()[0]->path(), u16(w));
    // Loading also makes the new wave the editor's current one, compared by address and not by
    // path.
    EXPECT_EQ(ui->currentWave, plugin->waves()[0].get());
}

TEST_F(Browser, APresetBecomesAProgramThatOneUndoTakesAwayWithItsWaves) {
    NEED_TIMGM(tmp / "gm.sf2");
    open(tmp / "gm.sf2");
    // Entry 0 is the samples folder, so 1 is the first preset.
    const std::u16string preset = m->entries[1].name;
    auto named = [&]() -> ZV::Program* {
        for (const auto& p : plugin->programs())
            if (p->name == preset) return p.get();
        return nullptr;
    };
    // Makes sure no program has this name beforehand, so finding one after the double click proves
    // that it was loaded.
    ASSERT_EQ(named(), nullptr);
    doubleClick(preset);
    ZV::Program* p = named();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ui->currentProgram, p);
    EXPECT_FALSE(plugin->waves().empty());
    // One step has to take back both the program and the waves it brought, or the undo would leave
    // orphaned waves behind.
    ui->undo();
    EXPECT_EQ(named(), nullptr);
    EXPECT_TRUE(plugin->waves().empty());
}

TEST_F(Browser, ABankAsksBeforeReplacingEverything) {
    wav("keep.wav");
    // Gives the plugin some content to lose, so that opening a bank has something to ask about.
    ui->loadFile(u16(tmp / "keep.wav"));
    // A separate bank, written to disk without touching the plugin's own content.
    ZV::Bank bank;
    bank.addWave(MvLib::makeRef<MvPlug::Wave>(u16(wav("other.wav"))).get());
    ZV::SaveContext job(bank, {}, u16(tmp / "set.zvbank"), ZV::SaveFilter::overwriteAll(), false, false);
    ZV::BankWriter::openDocument(job, bank);
    open(tmp.path());
    // The answer has to be set up first, because the question is asked and answered within the
    // double click.
    reply(1);  // "No"
    doubleClick(u"set.zvbank");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().text, u"Really replace all content? This cannot be undone.");
    EXPECT_EQ(plugin->waves().size(), 1u);
}

TEST_F(Browser, WithoutPlacesAMissingWaveIsNotLookedForThere) {
    fs::create_directories(tmp / "place");
    const fs::path w1 = wav("one.wav"), w2 = wav("two.wav");
    programFile("P", {w1});
    programFile("Q", {w2});
    // The waves move after the programs are written, so the paths stored in both programs lead
    // nowhere.
    fs::rename(w1, tmp / "place" / "one.wav");
    fs::rename(w2, tmp / "place" / "two.wav");
    settings.places = {{u16(tmp / "place"), u""}};
    // Compares the full path in the new folder, so a wave still known by its old path does not
    // count as found.
    auto found = [&](const char* name) {
        for (const auto& x : plugin->waves())
            if (x->path() == u16(tmp / "place" / name)) return true;
        return false;
    };
    open(tmp.path());
    settings.usePlaces = false;
    doubleClick(u"P.zvprog");
    EXPECT_FALSE(found("one.wav"));
    settings.usePlaces = true;
    // The second load uses a program and a wave of its own, so nothing the first load left in the
    // plugin can make this check pass.
    doubleClick(u"Q.zvprog");
    EXPECT_TRUE(found("two.wav"));
}

// ---- Dragging out ------------------------------------------------------------

TEST_F(Browser, FilesDragOutAsPathsAndControlASelectsOnlyFiles) {
    fs::create_directory(tmp / "x");
    wav("a.wav");
    wav("b.wav");
    open(tmp.path());
    MvUi::KeyCode ctrlA;
    ctrlA.character = u'a';
    ctrlA.modifiers = 8;
    m->onKeyDown(ctrlA, *m->table);
    // Row 0 is the folder x, which the key leaves out. The two waves are rows 1 and 2.
    EXPECT_EQ(m->selection.indices, (std::set<unsigned>{1, 2}));
    auto source = m->fileSystem().createDropSource();
    ASSERT_TRUE(source);
    auto c = MvUi::containerOf(*source, ui->frame());
    EXPECT_EQ(c->getFiles(), (std::vector<std::u16string>{u16(tmp / "a.wav"), u16(tmp / "b.wav")}));
    // The drop takes them as files, never as items.
    EXPECT_EQ(draggedData(*ui, *c), nullptr);
    // Classified by the files' type, so a target for waves can recognise the drag without the
    // browser's own data.
    EXPECT_EQ(ui->editorDrop().classifyDrag(*c), kKindWave);
    // A press on a file arms the hold that starts the drag; one on a folder does not.
    m->onCellMouseDown({}, MvUi::kLButton, 0, 0, *m->table);
    EXPECT_EQ(ui->dragTimer().pending(), nullptr);
    m->onCellMouseDown({}, MvUi::kLButton, 1, 0, *m->table);
    EXPECT_EQ(ui->dragTimer().pending(), pane);
    // No release follows the press in this test, so the armed hold is taken down by hand before it
    // can start a drag.
    ui->dragTimer().stop();
}

TEST_F(Browser, ThreePresetsTravelAsOneLoaderThatGivesThreeProgramsInOrder) {
    NEED_TIMGM(tmp / "gm.sf2");
    open(tmp / "gm.sf2");
    // Picked in the order 5, 2, 3 on purpose. The selection is an ordered set, so the loader's
    // positions come out as 2, 3, 5 and the programs follow the listing, not the clicks.
    m->selection.select(5, true);
    m->selection.select(2, false);
    m->selection.select(3, false);
    auto source = m->fileSystem().createDropSource();
    ASSERT_TRUE(source);
    auto c = MvUi::containerOf(*source, ui->frame());
    ASSERT_TRUE(c->hasType(MvUi::kDragPrivate));
    auto data = draggedData(*ui, *c);
    auto* loader = dynamic_cast<FileBrowser::SF2FileSystem::Loader*>(data.get());
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->positions, (std::vector<unsigned>{2, 3, 5}));
    // The drag can be judged by kind before anything is loaded: presets become programs, so a
    // target for waves refuses them.
    EXPECT_TRUE(ui->editorDrop().canAccept(*c, kKindProgram, false));
    EXPECT_FALSE(ui->editorDrop().canAccept(*c, kKindWave, false));

    const auto programs = ui->programsFromDragData(*c);
    ASSERT_EQ(programs.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(programs[std::size_t(i)]->name, m->entries[loader->positions[std::size_t(i)]].name);

    // Forged bytes, a drag that ended and another editor's drag all resolve to nothing.
    auto forged = MvLib::makeRef<MvUi::ListDragContainer>(ui->frame());
    // Carries the genuine private type, so the bytes alone decide whether it resolves.
    forged->types = MvUi::kDragPrivate;
    for (std::vector<uint8_t> bytes :
         {std::vector<uint8_t>{}, std::vector<uint8_t>(8, 0xFF), std::vector<uint8_t>(24, 0x41)}) {
        forged->data = bytes;
        EXPECT_EQ(draggedData(*ui, *forged), nullptr);
        // The two calls fail differently: draggedData answers null, while programsFromDragData
        // reports an error.
        EXPECT_EQ(MvTest::errorOf([&] { ui->programsFromDragData(*forged); }), "Invalid data");
    }
    // A second editor on the same plugin, so the editor is the one thing that differs. A drag
    // resolves just in the editor that started it.
    ZV::Ui::PluginUi other(*plugin);
    EXPECT_EQ(draggedData(other, *c), nullptr);
    // Letting go of the source ends the drag. The container and its bytes are still there, but
    // they no longer lead to anything.
    source = nullptr;
    EXPECT_EQ(draggedData(*ui, *c), nullptr);
}

// ---- Marquee -----------------------------------------------------------------

TEST_F(Browser, ALongNameStepsWhileTheListHasTheFocus) {
    // Long enough for any width the column gets here.
    const std::u16string longName(std::size_t(m->table->getCellRect(0, 0).getWidth() / 4) + 20, u'W');
    wav(u8(longName) + ".wav");
    wav("s.wav");
    open(tmp.path());
    ui->frame()->setFocusView(m->table->contentView.get());
    click(u"s.wav");
    // A name that fits has nothing to scroll, so the row stays at -1, the value for no marquee,
    // although the list has the focus.
    EXPECT_EQ(m->marqueeRow, -1);
    click(longName + u".wav");
    EXPECT_EQ(m->marqueeRow, m->selection.current);
    EXPECT_EQ(m->marqueeStep, 0);
    EXPECT_EQ(m->getTooltip(m->marqueeRow, 0, *m->table), longName + u".wav");
    h.platform.advance(100);
    // One step for every 100 on the test clock: 100 gives step 1, and 300 more bring it to 4.
    EXPECT_EQ(m->marqueeStep, 1);
    h.platform.advance(300);
    EXPECT_EQ(m->marqueeStep, 4);
    // The focus leaves: the marquee stops.
    ui->frame()->setFocusView(m->driveBox);
    EXPECT_EQ(m->marqueeRow, -1);
    h.platform.advance(500);
    // The step is left at 4 and not reset. What matters is that it no longer moves and that the
    // timer is off, not ticking idly.
    EXPECT_EQ(m->marqueeStep, 4);
    EXPECT_FALSE(m->timer->isRunning());
}

// ---- Saved view state --------------------------------------------------------

TEST_F(Browser, TheSavedStateHoldsThePathTwoCodeUnitsAnInt) {
    fs::create_directory(tmp / "abc");
    open(tmp / "abc");
    MvUi::ViewState state;
    pane->saveState(state);
    const int* first = nullptr;
    const int* end = nullptr;
    ASSERT_TRUE(state.find(FileBrowser::kViewTag, first, end));
    const std::u16string path = m->folder;
    // Two leading ints, then the path at two units an int, rounded up: a path of 9 units takes 5 +
    // 2 = 7 ints.
    ASSERT_EQ(end - first, std::ptrdiff_t((path.size() + 1) / 2 + 2));
    // The length is stored because the number of ints cannot tell it: 9 and 10 units both fill
    // five.
    EXPECT_EQ(first[1], int(path.size()));
    // The first unit of each pair sits in the low half and the second in the high half.
    EXPECT_EQ(first[2], int(path[0] | path[1] << 16));
    if (path.size() % 2) {
        // An odd path leaves the last high half without a unit. It must be zero, so that equal
        // paths give equal states.
        EXPECT_EQ(std::uint32_t(end[-1]) >> 16, 0u);
    }

    // Moves away first; otherwise the folder would already match and the restore would prove
    // nothing.
    m->navigate(u"");
    pane->restoreState(state);
    EXPECT_EQ(m->folder, path);

    // A length past the entry's ints is not followed.
    m->navigate(u"");
    MvUi::ViewState bad;
    int* v = bad.allocate(FileBrowser::kViewTag, 3);
    v[0] = 0;
    // Claims 1000 units where the single int left holds two. The restore has to check the length
    // against the entry before reading, and here it leaves the top level as it was.
    v[1] = 1000;
    v[2] = int(u'/' | u'x' << 16);
    pane->restoreState(bad);
    EXPECT_EQ(m->folder, u"");
}

TEST_F(Browser, AStateSavedInsideASoundFontsSamplesRestoresThere) {
    NEED_TIMGM(tmp / "gm.sf2");
    open(tmp.path());
    doubleClick(u"gm.sf2");
    doubleClick(u"<samples>");
    const auto samples = names();
    EXPECT_EQ(m->folder, u16(tmp / "gm.sf2") + u"/<samples>");
    MvUi::ViewState state;
    pane->saveState(state);
    // From the top level the restore has to open the font again and go on into its samples, as
    // nothing of the earlier visit is on screen.
    m->navigate(u"");
    pane->restoreState(state);
    EXPECT_EQ(m->folder, u16(tmp / "gm.sf2") + u"/<samples>");
    EXPECT_EQ(names(), samples);
    EXPECT_TRUE(warnings().empty());
}

// ---- Audition and preview ----------------------------------------------------

// The host's audio thread, which skips a block while the mutex is taken:
// ends the audition voice's releases while the editor waits.
struct Renderer {
    // The thread starts as part of construction, so whatever run uses must already be set up by
    // then.
    explicit Renderer(ZV::Zelvic& z) : z(z), thread([this] { run(); }) {}
    // The flag goes up before the join, which would otherwise wait for ever. Joining here also
    // ends the use of z and stop before they go away.
    ~Renderer() {
        stop = true;
        thread.join();
    }
    void run() {
        std::vector<std::vector<float>> block(16, std::vector<float>(256));
        float* out[16];
        for (int c = 0; c < 16; ++c) out[c] = block[std::size_t(c)].data();
        while (!stop) {
            // Tried anew for each block and released at the end of the turn, so the editor gets
            // its chances to take the lock.
            MvPlug::AudioPlugin::TryLock lock(z);
            if (lock.owns())
                z.process(nullptr, out, 256);
            else
                std::this_thread::yield();
        }
    }
    ZV::Zelvic& z;
    std::atomic<bool> stop{false};
    // Must stay the last member: members are initialised in order of declaration, and run reads z
    // and stop as soon as the thread exists.
    std::thread thread;
};

TEST_F(Browser, AutoPlayPlaysTheSelectedWaveAndTheButtonFollowsTheVoice) {
    // The same number of frames that Renderer asks for in each call to process.
    plugin->setBlockSize(256);
    wav("a.wav", 440);
    wav("b.wav", 660);
    open(tmp.path());
    FileBrowser::WavePlayer& player = *pane->player();
    // The listing's own selection is silent.
    settings.autoplayWavesInBrowser = true;
    // A refresh selects a row on its own. Without this rule, merely entering a folder of waves
    // would start playing.
    m->refresh();
    EXPECT_FALSE(player.isOn());
    EXPECT_EQ(player.wave, nullptr);
    {
        // Runs for this scope alone. The checks after it step the clock by hand, with no audio
        // thread in between.
        Renderer audio(*plugin);
        click(u"a.wav");
        ASSERT_TRUE(player.wave);
        EXPECT_EQ(player.wave->path(), u16(tmp / "a.wav"));
        EXPECT_TRUE(player.isOn());
        click(u"b.wav");
        EXPECT_EQ(player.wave->path(), u16(tmp / "b.wav"));
        // Auto-play off: the next selection stops the playing button.
        settings.autoplayWavesInBrowser = false;
        click(u"a.wav");
        EXPECT_FALSE(player.isOn());
        EXPECT_EQ(player.wave, nullptr);
    }
    // The voice ends: the button follows within a tick of its timer.
    player.setValueAndNotify(1.0);
    ASSERT_TRUE(player.wave);
    ui->stopAudition();
    h.platform.advance(1000);
    // The button goes off at the first tick after the stop, yet the wave is still held.
    EXPECT_FALSE(player.isOn());
    EXPECT_TRUE(player.wave);
    // 1000 and 198000 make 199000 since the stop, and the wave is still there. The next 1000
    // reaches 200000 and lets it go.
    h.platform.advance(1000 * 198);
    EXPECT_TRUE(player.wave);
    h.platform.advance(1000);
    EXPECT_EQ(player.wave, nullptr);
    // The next audition rests as long before its wave is let go: the count
    // starts again with each play.
    player.setValueAndNotify(1.0);
    ASSERT_TRUE(player.wave);
    ui->stopAudition();
    // A count carried over from the first play would release the wave early. It has to last the
    // full 199000 again.
    h.platform.advance(1000 * 199);
    EXPECT_TRUE(player.wave);
    h.platform.advance(1000);
    EXPECT_EQ(player.wave, nullptr);
}

TEST_F(Browser, TheAutoPlayToggleShowsTheSettingAndAFailedPlayIsReported) {
    FileBrowser::AutoPlay& toggle = *pane->autoPlay();
    toggle.setValueAndNotify(1.0);
    EXPECT_TRUE(settings.autoplayWavesInBrowser);
    settings.autoplayWavesInBrowser = false;  // the settings page
    MvUi::DrawContext* context = nullptr;
    (void)context;
    // No event tells the toggle that the setting changed behind its back. Redrawing the frame is
    // enough to bring it into line.
    ui->frame()->invalidate();
    h.platform.pump();
    EXPECT_EQ(toggle.value, 0.0);

    MvTest::writeFile(tmp / "broken.wav", std::string("RIFF"));
    open(tmp.path());
    // Auto-play is off at this point, so the click only selects, and the single warning below
    // comes from the explicit play.
    click(u"broken.wav");
    pane->player()->setValueAndNotify(1.0);
    // A failed play has to undo itself fully: the button goes back to off and no wave is held.
    EXPECT_FALSE(pane->player()->isOn());
    EXPECT_EQ(pane->player()->wave, nullptr);
    EXPECT_EQ(warnings().size(), 1u);
}

// Records what a preview is asked for and when it ends.
struct FakePreviewer : FileBrowser::Previewer {
    FakePreviewer(PluginUi& ui, std::vector<std::string>& log, int mode)
        : FileBrowser::Previewer(ui), log(log), mode(mode) {
        log.push_back("start " + std::to_string(mode));
    }
    ~FakePreviewer() override { log.push_back("end " + std::to_string(mode)); }
    void preview(const FileBrowser::LoadableFile& f) override {
        log.push_back("preview " + u8(MvLib::FS::fileNameOf(f.path)));
    }
    std::vector<std::string>& log;
    int mode;
};

TEST_F(Browser, ThePreviewTargetsTheLastSelectionKindAndEndsBeforeEdits) {
    std::vector<std::string> log;
    // The factory is shared by all panes, so it is put back on leaving the scope, even when an
    // ASSERT returns early. The old one is saved when restore is constructed, before the line
    // below replaces it.
    struct Restore {
        FileBrowser::Preview::Factory shell = FileBrowser::Preview::factory();
        ~Restore() { FileBrowser::Preview::factory() = shell; }
    } restore;
    FileBrowser::Preview::factory() = [&](PluginUi& editor, FileBrowser::Preview::Mode mode) {
        // Takes over the reference that the new object starts with, so releasing the result
        // destroys it and logs its end at a predictable moment.
        return MvLib::SharedRef<FileBrowser::Previewer>::adopt(new FakePreviewer(editor, log, mode));
    };
    FileBrowser::Preview& preview = *pane->preview();

    // A program with one group and split, in a slot of the performance.
    auto w = MvLib::makeRef<MvPlug::Wave>(u16(wav("a.wav")));
    selectSplitOn(*w);
    EXPECT_EQ(preview.mode, FileBrowser::Preview::kSplit);
    ui->performances.select(0, true);
    ui->slots.select(0, true);
    ASSERT_FALSE(ui->slots.empty());
    EXPECT_EQ(preview.mode, FileBrowser::Preview::kSlot);
    ui->splits.clear();
    // Only making a selection changes the target. Clearing the splits leaves it on the slot.
    EXPECT_EQ(preview.mode, FileBrowser::Preview::kSlot);

    wav("b.wav");
    open(tmp.path());
    preview.setValueAndNotify(1.0);
    click(u"b.wav");
    // A single start for two previews: the next file goes to the running previewer. The first
    // preview is a.wav because opening the folder had selected its top row.
    EXPECT_EQ(log, (std::vector<std::string>{"start 2", "preview a.wav", "preview b.wav"}));
    // The preview ends before the edit's snapshot is taken.
    // The probe listens after the toggle, and the snapshot is taken after both.
    bool endedFirst = false;
    auto probe =
        ui->listenBeginEdit([&](const Edit&) { endedFirst = !log.empty() && log.back() == "end 2"; });
    ui->Editor::beginEdit(Edit::GroupRangeParams);
    ui->Editor::endEdit();
    EXPECT_TRUE(endedFirst);
    // A slot's preview also ends at sound and insert-effect edits; lists of
    // waves and wave data never end one.
    for (Edit k : {Edit::GroupSoundParams, Edit::GroupInsertEffect, Edit::SplitList, Edit::GroupSwitch})
        EXPECT_TRUE(preview.endsPreview(k)) << int(k);
    for (Edit k : {Edit::WaveList, Edit::WaveData, Edit::ProgramList, Edit::Preview})
        EXPECT_FALSE(preview.endsPreview(k)) << int(k);
    log.clear();
    click(u"a.wav");
    // The toggle is still on although the edit ended the preview, so the next click makes a new
    // previewer: one start and one preview.
    ASSERT_EQ(log.size(), 2u);
    ui->notify(Event{std::uint8_t(Edit::Preview), 0, nullptr});
    // The preview's own changes are announced with this kind, and ending on them would make a
    // preview cancel itself.
    EXPECT_EQ(log.size(), 2u);
    ui->notify(Event{std::uint8_t(Edit::SplitContents), 0, nullptr});
    // This also destroys the last previewer while the log still exists.
    EXPECT_EQ(log.back(), "end 2");
}

}  // namespace

namespace {

// Through the list's own mouse handling: a click selects its row, and the
// release after a double click that opened a folder selects nothing new.
TEST_F(Browser, ClicksInTheListSelectAndADoubleClickOpens) {
    fs::create_directories(tmp / "d" / "inner");
    fs::create_directories(tmp / "d" / "other");
    wav("a.wav");
    wav("b.wav");
    open(tmp.path());
    MvUi::DataTable::ContentView& list = *m->table->contentView;
    // Works the point out at the moment of the call, so after a folder opens it refers to the new
    // listing.
    auto centre = [&](int row) {
        const MvUi::Rect r = list.getCellRect(row, 0);
        return MvUi::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    // The rows are d, a.wav and b.wav, so row 2 is b.wav.
    list.onMouseDown(centre(2), MvUi::kLButton);
    list.onMouseUp(centre(2), MvUi::kLButton);
    EXPECT_EQ(current(), u"b.wav");
    EXPECT_TRUE(m->table->isRowSelected(2));
    // The press on a file may have armed the drag hold, which must not fire during the clicks that
    // follow.
    ui->dragTimer().stop();
    list.onMouseDown(centre(0), MvUi::kLButton);
    list.onMouseUp(centre(0), MvUi::kLButton);
    list.onMouseDown(centre(0), MvUi::kLButton | MvUi::kDoubleClick);
    // This release arrives when row 0 already belongs to the opened folder. It must not be taken
    // as a click on that new row.
    list.onMouseUp(centre(0), MvUi::kLButton);
    EXPECT_EQ(m->folder, u16(tmp / "d"));
    EXPECT_EQ(current(), u"inner");
    EXPECT_EQ(m->selection.indices, std::set<unsigned>{0});
}

// The shell's own split preview: the toggle puts the selected wave file on
// the current split, and switching it off gives the split its wave back.
TEST_F(Browser, ThePreviewToggleShowsTheSelectedWaveOnTheSplitAndEndingRestoresIt) {
    auto held = MvLib::makeRef<MvPlug::Wave>(u16(wav("a.wav")));
    // A reference into the group's own list. The returned group handle dies with this statement,
    // but the program in the plugin keeps the group and its split alive.
    ZV::Split& split = selectSplitOn(*held)->splits().front();
    // A full copy, so the comparison after the preview covers every field that the split's
    // equality looks at.
    const ZV::Split before = split;
    const std::size_t steps = ui->undoActions().size();

    const fs::path b = wav("b.wav", 660);
    open(tmp.path());
    click(u"b.wav");
    FileBrowser::Preview& preview = *pane->preview();
    preview.setValueAndNotify(1.0);
    ASSERT_TRUE(preview.previewer);
    EXPECT_EQ(split.wave().path(), u16(b));
    // The wave on the split is marked as borrowed for the preview, so other code can tell it from
    // one that belongs to the bank.
    EXPECT_TRUE(ui->isPreviewWave(&split.wave()));
    EXPECT_EQ(split.key, before.key) << "the key range stays";
    EXPECT_TRUE(warnings().empty());

    preview.setValueAndNotify(0.0);
    EXPECT_EQ(preview.previewer, nullptr);
    EXPECT_TRUE(split == before);
    // Checks for the very same wave object, not one loaded again from the same path.
    EXPECT_EQ(&split.wave(), held.get());
    EXPECT_FALSE(ui->isKind28Pending());
    EXPECT_EQ(ui->undoActions().size(), steps) << "a preview leaves no undo step";
}

}  // namespace
