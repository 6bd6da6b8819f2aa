// What the open, save and folder dialogs do with a real folder tree:
// listing and filtering, keys and clicks on the list and the name line,
// and what accepting leads to (a file chosen, the replace question, a file
// or folder that is not there).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sys/win/FileChooser.h"
#include "sys/win/Text.h"
#include "tests/support/Fixtures.h"

using namespace Sys::Win;
namespace fs = std::filesystem;
using Mode = FileChooser::Mode;
using Outcome = FileChooser::Outcome;
using Focus = FileChooser::Focus;

namespace {

// One keysym sets both fields: keyOfKeysym returns the Key and writes the character through its
// second argument. The text is given apart from it, so a key such as XK_Down goes in with none.
KeyEvent key(uint32_t keysym, const std::u16string& text = {}, uint32_t modifiers = 0) {
    KeyEvent e;
    e.keysym = keysym;
    e.key = keyOfKeysym(keysym, e.character);
    e.text = text;
    e.modifiers = modifiers;
    return e;
}

class FileChooserTest : public ::testing::Test {
  protected:
    // Symbolic links in the temporary path are resolved here, because the tests compare folder()
    // and chosen() with root as plain strings.
    void SetUp() override {
        root = fs::canonical(dir.path()).string();
        // The folders come first: an ofstream creates no folders, so "sub/in.fxb" would silently
        // not be written without "sub".
        for (const char* f : {"sub", "Sub2", "sub/inner"}) fs::create_directories(root + "/" + f);
        for (const char* f : {"b.FXB", "a.fxb", "a10.fxb", "a9.fxb", "c.txt", ".hidden.fxb", "sub/in.fxb"})
            std::ofstream(root + "/" + f) << "data";
    }
    // Folders get a trailing slash, so that a folder and a file of the same name would differ in a
    // comparison. The parent entry counts as a folder and reads "../".
    std::vector<std::string> names(const FileChooser& c) const {
        std::vector<std::string> v;
        for (const auto& e : c.entries()) v.push_back(e.name + (e.folder ? "/" : ""));
        return v;
    }
    // Sends one key event for each UTF-16 unit, then gives back what Return led to; the outcomes
    // of the single characters are dropped. The character code doubles as the keysym, which holds
    // for printable Latin-1, so typed names should stay within that.
    Outcome type(FileChooser& c, const std::string& s) {
        for (char16_t ch : utf8ToUtf16(s)) c.key(key(uint32_t(ch), std::u16string(1, ch)), clip);
        return c.key(key(XK_Return), clip);
    }
    // Index 0 lets through only *.fxb and index 1 everything; the numbers given to setFilter in
    // these tests mean these two.
    static std::vector<FileFilter> banks() {
        return filtersOf({u"Tambrel Bank (*.fxb)|*.fxb", u"Any Type (*.*)|*.*"});
    }
    MvTest::TempDir dir;
    std::string root;
    Clipboard clip;
};

TEST_F(FileChooserTest, FiltersParseAndMatchWithoutRegardToCase) {
    const auto f = filtersOf({u"Audio|*.wav; *.AIF", u"Any|*.*", u"Bank|*.fxb"});
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(utf16ToUtf8(f[0].name), "Audio");
    // The list is split at the semicolon and the blank after it is dropped, but the case stays as
    // written. Case is disregarded only in matches().
    EXPECT_EQ(f[0].patterns, (std::vector<std::string>{"*.wav", "*.AIF"}));
    EXPECT_TRUE(f[0].matches("x.aif"));
    EXPECT_TRUE(f[0].matches("X.WAV"));
    // A pattern has to cover the whole name, so ".wav" in the middle is not enough.
    EXPECT_FALSE(f[0].matches("x.wav.bak"));
    // "*.*" also takes a name without a dot, unlike a literal reading of the pattern.
    EXPECT_TRUE(f[1].matches("anything"));
    EXPECT_EQ(f[0].extension(), "");  // two patterns
    EXPECT_EQ(f[1].extension(), "");
    EXPECT_EQ(f[2].extension(), "fxb");
    EXPECT_EQ(filtersOf({}).size(), 1u);  // none: every file
}

TEST_F(FileChooserTest, ListsParentFoldersThenFilteredFilesWithoutHiddenOnes) {
    FileChooser open(Mode::Open, banks(), root + "/");
    EXPECT_EQ(open.folder(), root);
    // ".hidden.fxb" fits the filter and is still left out, and "c.txt" is filtered away. The order
    // disregards case and compares digits as numbers: "a9" comes before "a10", and "b.FXB" after
    // both.
    EXPECT_EQ(names(open),
              (std::vector<std::string>{"../", "sub/", "Sub2/", "a.fxb", "a9.fxb", "a10.fxb", "b.FXB"}));
    // A new filter relists the folder at once; it applies to files only, so the folders stay.
    open.setFilter(1);
    EXPECT_EQ(names(open), (std::vector<std::string>{"../", "sub/", "Sub2/", "a.fxb", "a9.fxb", "a10.fxb",
                                                     "b.FXB", "c.txt"}));
    FileChooser folders(Mode::Folder, {}, root);
    EXPECT_EQ(names(folders), (std::vector<std::string>{"../", "sub/", "Sub2/"}));
    FileChooser top(Mode::Folder, {}, "/");
    EXPECT_FALSE(top.entries().empty());
    EXPECT_FALSE(top.entries()[0].parent);  // the root has no parent entry
}

TEST_F(FileChooserTest, InitialPathsPickFolderNameAndSelection) {
    FileChooser open(Mode::Open, banks(), root + "/b.FXB");
    // Without a selection selected() is -1, which the cast below would turn into a huge index, so
    // the test has to stop here.
    ASSERT_GE(open.selected(), 0);
    EXPECT_EQ(open.entries()[std::size_t(open.selected())].name, "b.FXB");
    EXPECT_EQ(open.focus(), Focus::List);
    // Neither "gone" nor "deeper" exists, so the search climbs two levels to root, while the file
    // name is kept as the proposal.
    FileChooser save(Mode::Save, banks(), root + "/gone/deeper/new.fxb");
    EXPECT_EQ(save.folder(), root);  // the nearest folder there is
    EXPECT_EQ(save.name().text(), u"new.fxb");
    EXPECT_EQ(save.focus(), Focus::Name);
    // All 7 characters of "new.fxb" are selected, so the first key typed replaces the proposal.
    EXPECT_EQ(save.name().selectionEnd() - save.name().selectionStart(), 7u);  // typed over
    const char* home = std::getenv("HOME");
    FileChooser bare(Mode::Save, banks(), "name.fxb");
    // HOME depends on the machine running the test, so the folder is checked only where HOME names
    // a real one; the name must survive either way.
    if (home && fs::is_directory(home)) {
        EXPECT_EQ(bare.folder(), fs::path(home).lexically_normal().string());
    }
    EXPECT_EQ(bare.name().text(), u"name.fxb");
    // Places: home, the ones the question gives, the root; no doubles.
    FileChooser withPlaces(Mode::Open, banks(), root, {root + "/sub", "/", "relative", root + "/missing"});
    std::vector<std::string> places;
    for (const auto& p : withPlaces.places()) places.push_back(utf16ToUtf8(p.label) + "=" + p.path);
    // Of the four places given, "relative" is no absolute path and "missing" does not exist, and
    // "/" is the same as the root that is listed anyway. That leaves home, "sub" and the root.
    EXPECT_EQ(places.size(), 3u);
    EXPECT_EQ(places[1], "sub=" + root + "/sub");
    EXPECT_EQ(places.back(), "File System=/");
}

TEST_F(FileChooserTest, KeysWalkTheListAndOpenFolders) {
    FileChooser c(Mode::Open, banks(), root);
    c.key(key(XK_Down), clip);  // ..
    c.key(key(XK_Down), clip);  // sub
    EXPECT_EQ(c.entries()[std::size_t(c.selected())].name, "sub");
    // Opening a folder is no answer of the dialog, so the outcome is None and the dialog would
    // stay open.
    EXPECT_EQ(c.key(key(XK_Return), clip), Outcome::None);
    EXPECT_EQ(c.folder(), root + "/sub");
    // BackSpace goes up, with the folder left behind selected.
    c.key(key(XK_BackSpace), clip);
    EXPECT_EQ(c.folder(), root);
    EXPECT_EQ(c.entries()[std::size_t(c.selected())].name, "sub");
    // A file's row puts its name on the line; Return chooses it.
    c.key(key(XK_End), clip);
    EXPECT_EQ(c.name().text(), u"b.FXB");
    EXPECT_EQ(c.key(key(XK_Return), clip), Outcome::Accept);
    EXPECT_EQ(c.chosen(), root + "/b.FXB");
    // A double click on the parent entry goes up.
    c.goTo(root + "/sub/inner");
    // "inner" is empty, so row 0, the parent entry, is its only row.
    EXPECT_EQ(c.activate(0), Outcome::None);
    EXPECT_EQ(c.folder(), root + "/sub");
    EXPECT_EQ(c.key(key(XK_Escape), clip), Outcome::Cancel);
}

TEST_F(FileChooserTest, TypedPathsOpenFoldersAndChooseFiles) {
    FileChooser c(Mode::Open, banks(), root);
    // Typing in the list starts the name line.
    EXPECT_EQ(type(c, "sub"), Outcome::None);
    EXPECT_EQ(c.folder(), root + "/sub");
    EXPECT_EQ(c.name().text(), u"");
    // The folder shown is now "sub", but an absolute path does not start from it, and the ".." is
    // gone from what chosen() gives back.
    EXPECT_EQ(type(c, root + "/Sub2/../a.fxb"), Outcome::Accept);
    EXPECT_EQ(c.chosen(), root + "/a.fxb");
    // The line is emptied so that the next name stands alone on it.
    c.name().setText(u"");
    EXPECT_EQ(type(c, "missing.fxb"), Outcome::Missing);
    // Even for a missing file chosen() holds the full path, built on the folder shown.
    EXPECT_EQ(c.chosen(), root + "/sub/missing.fxb");
    c.name().setText(u"");
    EXPECT_EQ(type(c, "in.fxb"), Outcome::Accept);
}

TEST_F(FileChooserTest, SavingAddsTheExtensionAndAsksBeforeReplacing) {
    // The extension is added only to a name that has none, and before the disk is looked at: "a"
    // becomes "a.fxb", which is there, so the outcome is Replace. "c.txt" keeps its own ending
    // under the *.fxb filter. In "nowhere/new" it is the folder that is missing, since a new file
    // need not exist.
    struct Case {
        int filter;
        const char* typed;
        Outcome outcome;
        const char* chosen;  // under root
    } cases[] = {
        {0, "new", Outcome::Accept, "/new.fxb"},
        {0, "a", Outcome::Replace, "/a.fxb"},
        {0, "c.txt", Outcome::Replace, "/c.txt"},
        {1, "plain", Outcome::Accept, "/plain.fxb"},  // "*.*" names none: the first filter's
        {1, "x.bin", Outcome::Accept, "/x.bin"},
        {0, "nowhere/new", Outcome::Missing, "/nowhere/new.fxb"},
        {0, "sub/../sub/in", Outcome::Replace, "/sub/in.fxb"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        // Each case gets a fresh chooser, with the proposed name selected, so the typed name
        // replaces it and nothing carries over from the case before.
        FileChooser c(Mode::Save, banks(), root + "/proposed.fxb");
        c.setFilter(k.filter);
        EXPECT_EQ(type(c, k.typed), k.outcome);
        EXPECT_EQ(c.chosen(), root + k.chosen);
        if (k.outcome == Outcome::Replace) {
            // Answering no keeps the chosen path, so a yes straight after it still accepts the
            // same file.
            EXPECT_EQ(c.confirmReplace(false), Outcome::None);
            EXPECT_EQ(c.confirmReplace(true), Outcome::Accept);
        }
    }
    // A typed folder opens, and the proposed name comes back.
    FileChooser c(Mode::Save, banks(), root + "/proposed.fxb");
    // A folder that exists goes before adding the extension: "sub" is opened and not taken as
    // "sub.fxb".
    EXPECT_EQ(type(c, "sub"), Outcome::None);
    EXPECT_EQ(c.folder(), root + "/sub");
    EXPECT_EQ(c.name().text(), u"proposed.fxb");
}

TEST_F(FileChooserTest, FolderModeChoosesWhatTheLineShows) {
    FileChooser c(Mode::Folder, {}, root);
    EXPECT_EQ(c.name().text(), utf8ToUtf16(root));
    // With no row selected, Return has no folder to open and so takes the one on the line.
    EXPECT_EQ(c.selected(), -1);
    EXPECT_EQ(c.key(key(XK_Return), clip), Outcome::Accept);  // the folder shown
    EXPECT_EQ(c.chosen(), root);
    c.key(key(XK_Down), clip);
    c.key(key(XK_Down), clip);  // sub
    EXPECT_EQ(c.name().text(), utf8ToUtf16(root + "/sub"));
    // The same row leads to two results: accept() chooses "sub", while Return in the list, below,
    // goes into it.
    EXPECT_EQ(c.accept(), Outcome::Accept);  // the Choose button
    EXPECT_EQ(c.chosen(), root + "/sub");
    c.key(key(XK_Return), clip);  // Return on the row opens it
    EXPECT_EQ(c.folder(), root + "/sub");
    c.key(key(XK_Tab), clip);
    EXPECT_EQ(c.focus(), Focus::Name);
    // The typed word takes the place of the path on the line and is looked up in the folder shown,
    // giving "/sub/inner".
    EXPECT_EQ(type(c, "inner"), Outcome::Accept);
    EXPECT_EQ(c.chosen(), root + "/sub/inner");
    c.name().setText(u"");
    EXPECT_EQ(type(c, "nothing"), Outcome::Missing);
}

TEST_F(FileChooserTest, LongFoldersScrollWithTheSelection) {
    fs::create_directories(root + "/many");
    for (int i = 0; i < 50; ++i) std::ofstream(root + "/many/f" + std::to_string(100 + i) + ".fxb") << "x";
    FileChooser c(Mode::Open, banks(), root + "/many");
    c.setVisibleRows(10);
    // The 50 files and the parent entry make 51 rows, so the last index is 50.
    ASSERT_EQ(c.entries().size(), 51u);
    c.key(key(XK_Page_Down), clip);
    // The first page goes to the last visible row, 9. The next moves by 9, one less than the 10
    // visible rows, to 18, and the view follows just far enough: 18 - 10 + 1 = 9.
    EXPECT_EQ(c.selected(), 9);
    EXPECT_EQ(c.top(), 0);
    c.key(key(XK_Page_Down), clip);
    EXPECT_EQ(c.selected(), 18);
    EXPECT_EQ(c.top(), 9);
    c.key(key(XK_End), clip);
    EXPECT_EQ(c.selected(), 50);
    // The last page starts at 51 - 10 = 41, which is also the limit for the wheel below.
    EXPECT_EQ(c.top(), 41);
    // Numbers in names sort by their value.
    EXPECT_EQ(c.entries()[1].name, "f100.fxb");
    EXPECT_EQ(c.entries()[50].name, "f149.fxb");
    c.scroll(100);  // the wheel: never past the end
    EXPECT_EQ(c.top(), 41);
    c.scroll(-3);
    EXPECT_EQ(c.top(), 38);
    // The wheel moves only the view: rows 38 to 47 are visible now, and the selection stays at 50
    // outside them.
    EXPECT_EQ(c.selected(), 50);
    c.key(key(XK_Home), clip);
    EXPECT_EQ(c.top(), 0);
    // Up and Down from the name line move the list and give it the focus.
    c.setFocus(Focus::Name);
    c.key(key(XK_Down), clip);
    // Home had selected row 0, so one Down from the name line goes on from there to row 1.
    EXPECT_EQ(c.selected(), 1);
    EXPECT_EQ(c.focus(), Focus::List);
}

}  // namespace
