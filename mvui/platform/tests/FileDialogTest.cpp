// The file dialog of our own: type lists, the controls of each form, the
// audition and its callbacks, search, and whole runs answered by the
// headless window layer's script.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "mvlib/Text.h"
#include "mvui/platform/FileDialog.h"
#include "sys/win/Headless.h"

using namespace MvUi;
using Sys::Win::Answer;
using Sys::Win::Question;
using Sys::Win::ScopedHeadless;
namespace fs = std::filesystem;

namespace {

// Each extension ends with a NUL, and the literal's own closing NUL gives the empty entry that
// ends the list.
const FileSelector::Filter kAiff{u"AIFF", u"aif\0aiff\0aifc\0", nullptr};
const FileSelector::Filter kWave{u"Wave", u"wav\0", nullptr};
// One question mark stands for exactly one character, so this takes extensions of one or three
// characters: "x.q" and "x.abc" match, "x.ab" does not.
const FileSelector::Filter kAny{u"Any", u"?\0???\0", nullptr};

// A folder of its own for a test, removed with it.
struct TempTree {
    fs::path root;
    TempTree() {
        // mkdtemp writes the folder's final name over the six X's, so the template has to be a
        // writable array and not a pointer to a literal.
        char name[] = "/tmp/mv-filedialog-XXXXXX";
        root = mkdtemp(name);
    }
    ~TempTree() {
        // With an error_code remove_all reports a failure instead of throwing; a throw out of this
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Makes the file together with its missing parent folders and returns the full path in UTF-16,
    // the form in which the dialog gives its results, so tests can compare the two directly.
    std::u16string file(const std::string& rel) {
        const fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before its path is handed out.
        std::ofstream(p) << "x";
        return MvLib::fromUtf8(p.string());
    }
    // Touches nothing on disk, so it can also name things that do not exist. The empty case is
    // taken apart because joining an empty path to root would add a trailing slash and spoil
    // comparisons.
    std::u16string path(const std::string& rel = "") const {
        return MvLib::fromUtf8((rel.empty() ? root : root / rel).string());
    }
};

std::string u8(const std::u16string& s) {
    return MvLib::toUtf8(s);
}

// Logs callbacks in the order they come, with file names only, because the temporary folder's name
// differs from run to run. Tests steer the audition through position and handle.
struct Calls : FileSelectCallbacks {
    std::vector<std::string> log;
    // What the timer gets at each poll: 0 to 1 is progress, more than 1 still counts as playing,
    // and a negative value says that the sound is over.
    double position = 0;
    // Shows up in the log as "stop 7"; a test sets -1 to refuse a play.
    intptr_t handle = 7;
    void selectionChanged(FileSelector*, const char16_t* path) override {
        log.push_back("selected " + fs::path(u8(path)).filename().string());
    }
    intptr_t startPlaying(FileSelector*, const char16_t* path) override {
        log.push_back("play " + fs::path(u8(path)).filename().string());
        return handle;
    }
    void stopPlaying(FileSelector*, intptr_t h) override { log.push_back("stop " + std::to_string(h)); }
    double playbackPosition(FileSelector*, intptr_t) override { return position; }
    void finished(FileSelector* s, bool accepted) override {
        log.push_back(accepted ? "finished 1" : "finished 0");
        // Logged before the base class is called, so anything the base reports in turn comes after
        // it. The expected logs have "ended" behind "finished 0" but not behind "finished 1".
        FileSelectCallbacks::finished(s, accepted);
    }
    void ended(FileSelector*, int) override { log.push_back("ended"); }
};

// One filter gives one entry. From two on, an entry joining all patterns goes in front, so a
// filter's own entry moves up by one: kWave, the second filter, is found at e[2].
TEST(FileDialog, TypeEntriesPutAllSupportedTypesFirstFromTwoFilters) {
    FileSelector one;
    one.addFilter(&kAiff);
    auto e = fileTypeEntries(one);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, u"AIFF");
    EXPECT_EQ(e[0].patterns, u"*.aif;*.aiff;*.aifc");
    FileSelector two;
    two.addFilter(&kAiff);
    two.addFilter(&kWave);
    EXPECT_EQ(two.defaultFilter, &kAiff);  // the first, when none is asked for
    e = fileTypeEntries(two);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].name, u"All Supported Types");
    EXPECT_EQ(e[0].patterns, u"*.aif;*.aiff;*.aifc;*.wav");
    EXPECT_EQ(e[2].patterns, u"*.wav");
    const std::u16string classic = classicFilterString(one);
    // Built with an explicit length, since a string made from the bare pointer would stop at the
    // NUL after the label. The array's size counts the literal's closing NUL too, which makes the
    // double NUL at the end of the list.
    static constexpr char16_t kWant[] = u"AIFF (*.aif;*.aiff;*.aifc)\0*.aif;*.aiff;*.aifc\0";
    EXPECT_EQ(classic, std::u16string(kWant, sizeof kWant / sizeof kWant[0]));  // the final NUL included
    EXPECT_TRUE(classicFilterString(FileSelector()).empty());
    // The second argument makes this filter the default although kAiff already holds that place.
    two.addFilter(&kAny, true);
    EXPECT_EQ(two.defaultFilter, &kAny);
}

TEST(FileDialog, FilterMatchesTheExtensionWithoutCaseAndQuestionMarksForOneCharacter) {
    // A null pattern list matches nothing, not everything.
    const FileSelector::Filter none{u"None", nullptr, nullptr};
    struct Case {
        const FileSelector::Filter* f;
        const char16_t* path;
        bool want;
    };
    // Only what follows the last dot of the last path component counts, and it is compared whole:
    // "loop.aiffx" fails although it begins with "aiff", and the dot in "dir.aif/name" belongs to
    // the folder.
    for (const Case& c : std::vector<Case>{
             {&kAiff, u"a/b/Loop.AIFF", true},
             {&kAiff, u"loop.aifc", true},
             {&kAiff, u"loop.aiffx", false},
             {&kAiff, u".aif", false},  // a leading dot is no extension
             {&kAiff, u"noext", false},
             {&kAiff, u"dir.aif/name", false},
             {&kAny, u"x.q", true},
             {&kAny, u"x.abc", true},
             {&kAny, u"x.ab", false},
             {&none, u"x.wav", false},
         })
        EXPECT_EQ(c.f->matches(c.path), c.want) << u8(c.path);
}

TEST(FileDialog, AVanishedStartFolderOpensItsNearestExistingParent) {
    ScopedHeadless h;
    TempTree t;
    t.file("kept/deep/a.wav");
    // The walk goes up until something exists: two missing levels lead back to kept/deep. A path
    // to a file gives the folder it lies in, and a relative path of which nothing exists gives an
    // empty string.
    EXPECT_EQ(nearestExistingFolder(t.path("kept/deep/gone/deeper")), t.path("kept/deep"));
    EXPECT_EQ(nearestExistingFolder(t.path("kept/deep/a.wav")), t.path("kept/deep"));
    EXPECT_EQ(nearestExistingFolder(u"nothing/here"), u"");
    FileSelector s(FileSelector::kOpen);
    s.startFolder = t.path("kept/deep/gone");
    s.startName = u"a.wav";
    // Scripted ahead of both runs. The first, without a runner, must leave it unused, so the
    // second one finds it.
    h.platform.answer(Question::Kind::OpenFile, Answer{});
    Calls calls;
    // The runner is shared by the whole process; the old one is kept here and put back at the end
    // for the tests that follow.
    FileSelector::Runner old = FileSelector::setRunner(nullptr);
    EXPECT_FALSE(s.run(nullptr, &calls));  // no runner installed: nothing shown
    EXPECT_TRUE(h.platform.asked.empty());
    // The closing callbacks come even when no dialog was shown, so a caller that waits for them is
    // not left waiting.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"finished 0", "ended"}));
    installFileDialogs();
    EXPECT_FALSE(s.run(nullptr, &calls));
    ASSERT_EQ(h.platform.asked.size(), 1u);
    EXPECT_EQ(h.platform.asked[0].text, t.path("kept/deep"));
    // The start name is joined to the folder that was found, not to the missing one that was asked
    // for.
    EXPECT_EQ(h.platform.asked[0].initial, t.path("kept/deep/a.wav"));
    FileSelector::setRunner(old);
}

TEST(FileDialog, EachModeShowsItsOwnControls) {
    struct Case {
        int mode;
        uint32_t controls;
        std::u16string name;
        std::vector<int> ids;
    };
    // Bit 8 gives the search button only along with a start name, bit 4 the copy box only in save
    // mode, and folder mode shows nothing whatever the mask. So 0xF in open mode has no copy box.
    // Entries with id 0 stand between the groups.
    for (const Case& c : std::vector<Case>{
             {FileSelector::kOpen,
              0xF,
              u"kick",
              {kSearchButton, 0, kPreviewBox, 0, kAutoPlayBox, kPlayButton}},
             {FileSelector::kOpen, 0x8, u"", {}},  // no search without a start name
             {FileSelector::kOpen, 0x4, u"", {}},
             {FileSelector::kSave, 0x1, u"", {}},
             {FileSelector::kSave, 0x5, u"", {kCopyContentBox}},
             {FileSelector::kFolder, 0xF, u"x", {}},
         }) {
        FileSelector s(c.mode);
        s.customControls = c.controls;
        s.startName = c.name;
        s.preview = 1;
        std::vector<int> ids;
        for (const DialogControl& d : systemFormControls(s)) ids.push_back(d.id);
        // Compares the order as well as the set, since the answers for check boxes are matched by
        // position.
        EXPECT_EQ(ids, c.ids) << c.mode << " " << c.controls;
    }
    FileSelector s(FileSelector::kOpen);
    s.customControls = 3;
    s.autoPlay = 1;
    // The ticks come from the selector's own fields: autoPlay was set, preview was left alone.
    // Index 1 is the entry with id 0 after the preview box, hence the jump to 2.
    const auto v = systemFormControls(s);
    EXPECT_EQ(v[0].label, u"Preview");
    EXPECT_FALSE(v[0].checked);
    EXPECT_EQ(v[2].label, u"Auto Play");
    EXPECT_TRUE(v[2].checked);
    EXPECT_EQ(v[3].label, u"Play");
}

TEST(FileDialog, TheClassicTemplatesFollowTheControlsMask) {
    // Bit 4 picks its template only when it stands alone: 7 gives the same one as 3, and 5 the
    // same as 1. Bit 8 alone has no template.
    for (auto [controls, id] : std::vector<std::pair<uint32_t, int>>{
             {3, 9950}, {2, 9951}, {1, 9952}, {4, 9953}, {8, 0}, {7, 9950}, {5, 9952}})
        EXPECT_EQ(classicTemplateFor(controls), id) << controls;
    const auto t = classicTemplateControls(9950);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].label, u"|>");
    EXPECT_EQ(t[0].units, Rect(20, 25, 45, 38));
    EXPECT_EQ(t[1].id, kPlayProgress);
    EXPECT_EQ(t[2].label, u"Auto play");
    EXPECT_EQ(t[3].units, Rect(20, 55, 100, 70));
    EXPECT_EQ(classicTemplateControls(9953)[0].label, u"Copy content");
    EXPECT_EQ(classicTemplateControls(9952).size(), 3u);
    EXPECT_TRUE(classicTemplateControls(0).empty());
    // A dialog font of 6 by 13 pixels.
    EXPECT_EQ(dialogUnitsToPixels(Rect(20, 25, 45, 38), 6, 13), Rect(30, 41, 68, 62));
}

TEST(FileDialog, PlayLabelsFollowThePosition) {
    // The label has eight places, 0 to 7. Half way puts the arrow at place 3, and a position
    // beyond 1 leaves it on the last place instead of running off the end.
    EXPECT_EQ(playLabel(0.5), u"--->----");
    EXPECT_EQ(playLabel(0), u">-------");
    EXPECT_EQ(playLabel(1.0), u"------->");
    EXPECT_EQ(playLabel(3.0), u"------->");
}

TEST(FileDialog, SelectionsStopThenReportThenPlayAndTheTimerMovesTheLabel) {
    ScopedHeadless h;
    TempTree t;
    const std::u16string a = t.file("a.wav"), b = t.file("b.wav");
    FileSelector s(FileSelector::kOpen);
    s.customControls = 1;
    s.autoPlay = 1;
    Calls calls;
    // The last argument chooses the form: false is the system's, true the classic one tried
    // further down.
    FileDialogRunner r(s, &calls, false);
    r.select(a);
    r.select(b);
    // The first selection has nothing to stop. The second ends the old sound before it reports the
    // new path, so two playbacks never overlap.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"selected a.wav", "play a.wav", "stop 7", "selected b.wav",
                                                   "play b.wav"}));
    // No position has been asked for yet, so the label has its eight dashes and no arrow until the
    // first tick.
    EXPECT_EQ(r.playButtonLabel, u"--------");
    EXPECT_EQ(r.timerPeriod, 500u);
    calls.position = 0.5;
    // Moves the headless layer's clock by exactly one period, which polls the position once.
    h.platform.advance(500);
    EXPECT_EQ(r.playButtonLabel, u"--->----");
    calls.position = 1.5;
    h.platform.advance(500);
    EXPECT_EQ(r.playButtonLabel, u"------->");
    // A negative position ends the playback: the callback is told to stop, the handle goes back to
    // -1 and the button gets its first label again.
    calls.position = -1;
    h.platform.advance(500);
    EXPECT_EQ(r.playButtonLabel, u"Play");
    EXPECT_EQ(r.playHandle, -1);
    EXPECT_EQ(calls.log.back(), "stop 7");
    // Play plays the selection and stops it on the next press; a refused play changes nothing.
    calls.log.clear();
    // The selection outlives the end of the sound, so the first press plays b.wav again. The
    // second finds it playing and stops it.
    r.OnButtonClicked(nullptr, kPlayButton);
    r.OnButtonClicked(nullptr, kPlayButton);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"play b.wav", "stop 7"}));
    calls.handle = -1;
    r.OnButtonClicked(nullptr, kPlayButton);
    EXPECT_EQ(r.playButtonLabel, u"Play");
    // The classic form: "||", a 100 ms timer and the progress bar.
    calls.handle = 3;
    FileDialogRunner c(s, &calls, true);
    c.select(a);
    EXPECT_EQ(c.playButtonLabel, u"||");
    EXPECT_EQ(c.timerPeriod, 100u);
    calls.position = 0.256;
    h.platform.advance(100);
    // The bar counts in hundredths, rounded down: 0.256 gives 25.
    EXPECT_EQ(c.progress, 25);
    calls.position = -0.5;
    h.platform.advance(100);
    EXPECT_EQ(c.playButtonLabel, u"|>");
    EXPECT_EQ(c.progress, 0);
}

TEST(FileDialog, SearchContainsOrMatchesWildcardsAndRunsAgainFromTheResults) {
    ScopedHeadless h;
    TempTree t;
    t.file("lib/Kick 1.wav");
    t.file("lib/snare.wav");
    t.file("lib/sub/kick2.aif");
    t.file("lib/sub/deeper/kick3.wav");
    // A link back up: a walk that followed it would never end.
    fs::create_directory_symlink(t.root / "lib", t.root / "lib/sub/loop");
    const auto names = [](const std::vector<std::u16string>& v) {
        std::vector<std::string> n;
        for (const auto& p : v) n.push_back(fs::path(u8(p)).filename().string());
        return n;
    };
    // Text without wildcards is looked for anywhere in the name, ignoring case. Entries come in
    // name order and a folder is entered where its own name stands: "deeper" sorts before
    // "kick2.aif", so kick3.wav comes first.
    EXPECT_EQ(names(searchFiles(t.path("lib"), u"kick")),
              (std::vector<std::string>{"Kick 1.wav", "kick3.wav", "kick2.aif"}));
    EXPECT_EQ(names(searchFiles(t.path("lib"), u"*.wav")),
              (std::vector<std::string>{"Kick 1.wav", "snare.wav", "kick3.wav"}));
    // The question mark needs exactly one character before the dot; "Kick 1.wav" has two there, a
    // space and a digit, and drops out.
    EXPECT_EQ(names(searchFiles(t.path("lib"), u"kick?.*")),
              (std::vector<std::string>{"kick3.wav", "kick2.aif"}));
    // With 1 as the first limit only the match lying directly in the start folder is left; the two
    // in folders below it are gone.
    EXPECT_EQ(names(searchFiles(t.path("lib"), u"kick", SearchLimits{1, 1000})),
              (std::vector<std::string>{"Kick 1.wav"}));
    // The tree holds four files, so 3 as the second limit has to cut the result. Just the upper
    // bound is checked, not which files remain.
    EXPECT_LE(searchFiles(t.path("lib"), u"*", SearchLimits{12, 3}).size(), 3u);

    FileSelector s(FileSelector::kOpen);
    s.customControls = 8;
    s.startName = u"kick";
    FileDialogRunner r(s, nullptr, false);
    r.goTo(t.path("lib"));
    r.nameBox.clear();  // an empty name box searches for the start name
    r.OnButtonClicked(nullptr, kSearchButton);
    // State 3 means that the listing holds search results; going to an ordinary folder sets it
    // back to 0.
    EXPECT_EQ(r.searchState, 3);
    EXPECT_EQ(r.nameBox, u"kick");
    EXPECT_EQ(r.listing.size(), 3u);
    // Stays on the searched folder while results are shown, which is what lets the next search
    // begin there.
    EXPECT_EQ(r.lastFolder, t.path("lib"));
    // None of the three results on show is called snare, so finding it proves that the whole
    // folder was searched again.
    r.nameBox = u"snare";
    r.OnButtonClicked(nullptr, kSearchButton);  // from the results: back, and searched again
    EXPECT_EQ(r.searchState, 3);
    EXPECT_EQ(names(r.listing), std::vector<std::string>{"snare.wav"});
    EXPECT_EQ(r.lastFolder, t.path("lib"));
    r.goTo(t.path("lib/sub"));
    EXPECT_EQ(r.searchState, 0);
    EXPECT_EQ(r.lastFolder, t.path("lib/sub"));
}

struct RunFixture {
    ScopedHeadless h;
    TempTree t;
    // Setting a runner returns the previous one. This has to happen before the constructor's body
    // installs the dialogs, or the value kept would be theirs.
    FileSelector::Runner old = FileSelector::setRunner(nullptr);
    Calls calls;
    RunFixture() { installFileDialogs(); }
    ~RunFixture() { FileSelector::setRunner(old); }
    // Choice 0 is the accepting button. Paths may be bare names, which the dialog completes with
    // the start folder; checks tick the boxes in the order they are shown.
    Answer answer(std::vector<std::string> paths, std::u16string text = {}, std::vector<bool> checks = {}) {
        Answer a;
        a.choice = 0;
        a.paths = std::move(paths);
        a.text = std::move(text);
        a.checks = std::move(checks);
        return a;
    }
};

TEST(FileDialogRun, ThreeFilesOfOneFolderComeBackAsThreeFullPaths) {
    RunFixture x;
    const std::u16string a = x.t.file("set/a.wav"), b = x.t.file("set/b.wav");
    // Longer than any fixed buffer would hold.
    const std::u16string longName = x.t.file("set/" + std::string(200, 'n') + ".wav");
    FileSelector s(FileSelector::kOpen);
    s.multiple = 1;
    s.startFolder = x.t.path("set");
    s.addFilter(&kWave);
    x.h.platform.answer(Question::Kind::OpenFile,
                        x.answer({"a.wav", "b.wav", std::string(200, 'n') + ".wav"}));
    EXPECT_TRUE(s.run(nullptr, &x.calls));
    EXPECT_EQ(s.results, (std::vector<std::u16string>{a, b, longName}));
    EXPECT_EQ(x.calls.log.back(), "finished 1");
    // Typed into the name box as several quoted names, appended to the results.
    x.h.platform.answer(Question::Kind::OpenFile, x.answer({}, u"\"b.wav\" \"a.wav\""));
    EXPECT_TRUE(s.run(nullptr, nullptr));
    // An accepted open run adds to the results and does not clear them: 3 + 2 = 5. The quoted
    // names keep their typed order, so index 3 is b.wav.
    EXPECT_EQ(s.results.size(), 5u);
    EXPECT_EQ(s.results[3], b);
    // One chosen without multiple selection: one path.
    FileSelector single(FileSelector::kOpen);
    single.startFolder = x.t.path("set");
    x.h.platform.answer(Question::Kind::OpenFile, x.answer({"a.wav", "b.wav"}));
    EXPECT_TRUE(single.run(nullptr, nullptr));
    // Of the two answered paths only the first is taken.
    EXPECT_EQ(single.results, std::vector<std::u16string>{a});
    // A path far longer than 260 characters comes back whole.
    const std::u16string deep = x.t.file(std::string(150, 'd') + "/" + std::string(150, 'e') + "/x.wav");
    // Makes sure the path is really as long as the test claims. Two folders are needed because
    // Linux allows 255 bytes at most for a single name.
    ASSERT_GT(deep.size(), 300u);
    x.h.platform.answer(Question::Kind::OpenFile, x.answer({u8(deep)}));
    EXPECT_TRUE(single.run(nullptr, nullptr));
    EXPECT_EQ(single.results.back(), deep);
}

TEST(FileDialogRun, CancelTellsFinishedFalseAndLeavesTheResults) {
    RunFixture x;
    x.t.file("a.wav");
    FileSelector s(FileSelector::kOpen);
    s.startFolder = x.t.path();
    s.results = {u"kept"};
    // Cancelled with a file selected: the selection is still reported while the dialog is up, but
    // it must not reach the results.
    Answer cancel = x.answer({"a.wav"});
    cancel.choice = -1;
    x.h.platform.answer(Question::Kind::OpenFile, cancel);
    EXPECT_FALSE(s.run(nullptr, &x.calls));
    EXPECT_EQ(s.results, std::vector<std::u16string>{u"kept"});
    EXPECT_EQ(x.calls.log, (std::vector<std::string>{"selected a.wav", "finished 0", "ended"}));
    // A name that is not there is refused in words, not taken.
    x.h.platform.answer(Question::Kind::OpenFile, x.answer({"missing.wav"}));
    // The refusal is a message box of its own and takes its own answer from the script.
    x.h.platform.answer(Question::Kind::Message, Answer{});
    EXPECT_FALSE(s.run(nullptr, nullptr));
    EXPECT_NE(x.h.platform.asked.back().text.find(u"File not found."), std::u16string::npos);
}

TEST(FileDialogRun, TheCheckBoxesComeFromTheAnswerAndAutoPlayHoldsForItsSelections) {
    RunFixture x;
    x.t.file("a.wav");
    FileSelector s(FileSelector::kOpen);
    s.startFolder = x.t.path();
    s.customControls = 3;
    // The two ticks belong to Preview and Auto Play; the Play button is no check box and takes no
    // place here.
    x.h.platform.answer(Question::Kind::OpenFile, x.answer({"a.wav"}, {}, {true, true}));
    EXPECT_TRUE(s.run(nullptr, &x.calls));
    ASSERT_EQ(x.h.platform.asked.size(), 1u);
    EXPECT_EQ(x.h.platform.asked[0].checkBoxes, (std::vector<std::u16string>{u"Preview", u"Auto Play"}));
    EXPECT_EQ(s.preview, 1);
    EXPECT_EQ(s.autoPlay, 1);
    // Auto play was off before the run, so the tick must be taken over before the selection is
    // handled. The sound is stopped before the end is reported.
    EXPECT_EQ(x.calls.log,
              (std::vector<std::string>{"selected a.wav", "play a.wav", "stop 7", "finished 1"}));
}

TEST(FileDialogRun, SaveAsksBeforeReplacingAndAddsTheDefaultExtension) {
    RunFixture x;
    const std::u16string taken = x.t.file("song.wav");
    FileSelector s(FileSelector::kSave);
    s.startFolder = x.t.path();
    s.addFilter(&kWave);
    s.customControls = 4;
    // "No" comes first, so a wrongly accepted file would leave two results instead of the single
    // one checked after the loop.
    for (int choice : {1, 0}) {
        Answer yesNo;
        yesNo.choice = choice;
        // Only "song" is typed. The filter's extension is added before the check for an existing
        // file, otherwise song.wav would be replaced without a question.
        x.h.platform.answer(Question::Kind::SaveFile, x.answer({}, u"song", {true}));
        x.h.platform.answer(Question::Kind::Message, yesNo);
        EXPECT_EQ(s.run(nullptr, nullptr), choice == 0);
        EXPECT_EQ(x.h.platform.asked.back().text, u"song.wav already exists.\nDo you want to replace it?");
    }
    EXPECT_EQ(s.results, std::vector<std::u16string>{taken});
    EXPECT_EQ(s.copyContent, 1);
    // A new name is taken without a question.
    x.h.platform.answer(Question::Kind::SaveFile, x.answer({}, u"new.wav"));
    EXPECT_TRUE(s.run(nullptr, nullptr));
    // A name that already has its extension does not get a second one.
    EXPECT_EQ(s.results.back(), x.t.path("new.wav"));
    EXPECT_EQ(x.h.platform.scriptLeft(), 0u);
}

TEST(FileDialogRun, FolderModeReturnsTheFolder) {
    RunFixture x;
    x.t.file("samples/drums/a.wav");
    FileSelector s(FileSelector::kFolder);
    s.startFolder = x.t.path("samples");
    // Folder mode replaces earlier results, unlike open mode, which adds to them.
    s.results = {u"old"};
    x.h.platform.answer(Question::Kind::Folder, x.answer({"drums"}));
    EXPECT_TRUE(s.run(nullptr, &x.calls));
    EXPECT_EQ(s.results, std::vector<std::u16string>{x.t.path("samples/drums")});
    EXPECT_EQ(x.h.platform.asked[0].initial, x.t.path("samples"));
    // The edit box names one, or nothing that exists: not chosen.
    x.h.platform.answer(Question::Kind::Folder, x.answer({}, u"drums"));
    EXPECT_TRUE(s.run(nullptr, nullptr));
    EXPECT_EQ(s.results, std::vector<std::u16string>{x.t.path("samples/drums")});
    x.h.platform.answer(Question::Kind::Folder, x.answer({}, u"nowhere"));
    // A typed folder that does not exist ends the run as not chosen, without a message box: none
    // is scripted here.
    EXPECT_FALSE(s.run(nullptr, nullptr));
}

}  // namespace
