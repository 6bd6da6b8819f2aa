/*
 * Checks the key file store, version text, message boxes, file dialogs and the opening of
 * documents through the desktop. Dialog calls reach the user through an installed presenter; the
 * scripted one here records the requests and answers from queues, so no screen is needed. Without
 * a presenter, or on the audio thread, a message box gets a fixed answer and its message is kept
 * until podoShowPendingMessages can hand it to a presenter. The installed presenter and the kept
 * messages outlive a single call, so the fixture resets both around its tests.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "podo/Dialogs.h"
#include "podo/File.h"
#include "podo/Registry.h"
#include "sys/os/System.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

// The opener test deletes its log before a case, so an opener that never ran gives empty text here
// and fails the comparison.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Answers from a script and records what it was asked.
struct ScriptedPresenter : podoPresenter {
    // The texts are copied, because the pointers passed to messageBox need not stay valid after
    // the call.
    struct Box {
        std::string title, text;
        uint32_t type;
    };
    std::vector<Box> boxes;
    std::vector<podoFileDialogRequest> dialogs;
    std::deque<int32_t> buttons;
    std::deque<std::pair<podoDialogAnswer, std::string>> answers;
    int32_t messageBox(podoWnd*, const char* title, const char* text, uint32_t type) override {
        // A null title is stored as "(none)" to keep it apart from an empty one. The text has no
        // such guard and must not be null; showMessageBox keeps to this by passing an empty text
        // when it was given none.
        boxes.push_back({title ? title : "(none)", text, type});
        // An empty queue answers OK, so a test scripts a button just for the boxes whose answer it
        // cares about.
        if (buttons.empty()) return kPodoIdOk;
        const int32_t b = buttons.front();
        buttons.pop_front();
        return b;
    }
    podoDialogAnswer fileDialog(const podoFileDialogRequest& r, std::string& chosen) override {
        // The request is recorded before an answer is looked for, so a dialog that ends up
        // cancelled for lack of a script is still counted.
        dialogs.push_back(r);
        if (answers.empty()) return podoDialogAnswer::Cancelled;
        auto a = answers.front();
        answers.pop_front();
        // The scripted text is handed over whatever the answer is. With an empty queue the
        // function has already returned and left the caller's text as it was.
        chosen = a.second;
        return a.first;
    }
};

// Sets an environment variable for the length of a scope and then puts the former state back,
// which means removing the variable if it did not exist before.
struct EnvScope {
    EnvScope(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv runs, since that call may invalidate the pointer
        // from getenv.
        if (old) old_ = old, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvScope() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Just the pointer is kept, so the name must outlive the scope. The string literals used here
    // do.
    const char* name_;
    std::string old_;
    // Tells a variable that was set to an empty text from one that was not set at all.
    bool had_ = false;
};

class PodoDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Messages left over from an earlier test would shift the counts and the order that these
        // tests compare.
        podoClearPendingMessages();
        ::setenv("QUORVIN_DEBUG_OUTPUT", "1", 1);
    }
    void TearDown() override {
        // The presenter is a member of the fixture and is destroyed after this function, so the
        // installed pointer has to be cleared first.
        podoSetPresenter(nullptr);
        podoClearPendingMessages();
        ::unsetenv("QUORVIN_DEBUG_OUTPUT");
    }
    ScriptedPresenter presenter;
};

TEST(PodoRegistry, ValuesInTheKeyStore) {
    MvTest::TempDir dir;
    EnvScope user("XDG_CONFIG_HOME", (dir / "user").string());
    // Two folders separated by a colon, as in a real configuration. The machine's file used below
    // lies in the first of them.
    EnvScope machine("XDG_CONFIG_DIRS", (dir / "machine").string() + ":/etc/xdg");
    podoStr maker("Quorvin"), product("Tambrel"), name("Path - BankFXB Import"), value("/home/u/a.fxb");
    podoStr out("unchanged");
    // Nothing has been written yet. The read fails and leaves the output text as it was.
    EXPECT_FALSE(podoRegistryRead(&maker, &product, true, name, out));
    EXPECT_STREQ(out.c_str(), "unchanged");
    // Writing makes the key.
    EXPECT_TRUE(podoRegistryWrite(&maker, &product, true, name, value));
    EXPECT_EQ(readText(dir / "user" / "Quorvin" / "Tambrel.keys"), "Path - BankFXB Import=/home/u/a.fxb\n");
    EXPECT_TRUE(podoRegistryRead(&maker, &product, true, name, out));
    EXPECT_STREQ(out.c_str(), "/home/u/a.fxb");
    // The machine's part is read from the first configuration folder and never written.
    podoStr path("Path"), install("/opt/quorvin/tambrel");
    EXPECT_FALSE(podoRegistryWrite(&maker, &product, false, path, install));
    fs::create_directories(dir / "machine" / "Quorvin");
    MvTest::writeFile(dir / "machine" / "Quorvin" / "Tambrel.keys",
                      std::string("Path=/opt/quorvin/tambrel\n"));
    EXPECT_TRUE(podoRegistryRead(&maker, &product, false, path, out));
    EXPECT_STREQ(out.c_str(), "/opt/quorvin/tambrel");
    EXPECT_FALSE(podoRegistryRead(&maker, &product, true, path, out));  // not in the user's part
    // Maker only: "Software\Quorvin"; neither: no key file at all.
    EXPECT_TRUE(podoRegistryWrite(&maker, nullptr, true, path, value));
    EXPECT_TRUE(fs::exists(dir / "user" / "Quorvin.keys"));
    EXPECT_FALSE(podoRegistryWrite(nullptr, nullptr, true, path, value));
    // A value longer than the 1024-byte area is cut.
    const std::string longValue(2000, 'v');
    MvTest::writeFile(dir / "user" / "Quorvin" / "Tambrel.keys", "Long=" + longValue + "\n");
    podoStr longName("Long");
    EXPECT_TRUE(podoRegistryRead(&maker, &product, true, longName, out));
    // The 1024-byte area includes the terminator, so 1023 of the 2000 characters remain. The read
    // still reports success.
    EXPECT_EQ(out.narrowLength(), 1023u);

    // The synthesizer's forms.
    char buf[8] = "keep";
    // These forms take the product before the maker, the reverse of the functions above, and fill
    // a plain buffer. A failed read leaves that buffer alone too.
    EXPECT_FALSE(readRegistryString(false, "Initial Preset", "Velisa", "Quorvin", buf, sizeof buf));
    EXPECT_STREQ(buf, "keep");
    EXPECT_TRUE(writeRegistryString(true, "Initial Preset", "Velisa", "Quorvin", "050003"));
    EXPECT_FALSE(writeRegistryString(false, "Path", "Velisa", "Quorvin", "/x"));
    // The size passed is 5 although the buffer has 8 bytes. Four characters and the terminator
    // fit, so 050003 comes back as 0500.
    EXPECT_TRUE(readRegistryString(true, "Initial Preset", "Velisa", "Quorvin", buf, 5));
    EXPECT_STREQ(buf, "0500");
}

TEST(PodoRegistry, FormatVersion) {
    struct Case {
        uint32_t packed;
        const char* text;
    } cases[] = {{0x01040000, "1.4"},   {0x01000005, "1.0.0.5"},         {0, "0.0"},
                 {0x02010300, "2.1.3"}, {0xFFFFFFFF, "255.255.255.255"}, {0x00000100, "0.0.1"}};
    for (const Case& c : cases) EXPECT_STREQ(formatVersion(c.packed), c.text) << std::hex << c.packed;
}

TEST_F(PodoDialogTest, MessageBoxesThroughThePresenter) {
    podoSetPresenter(&presenter);
    podoStr a("first"), b("second"), title("Quorvin Tambrel");
    // One answer is enough: the later boxes in this test find the queue empty and get OK.
    presenter.buttons = {kPodoIdYes};
    EXPECT_EQ(showMessageBox(&a, &b, &title, nullptr, kPodoMbYesNo | kPodoMbIconQuestion), kPodoIdYes);
    showMessageBox(nullptr, nullptr, nullptr, nullptr, kPodoMbOk);
    // With one text missing there is no blank line either; the box shows "second" without leading
    // line breaks.
    showMessageBox(nullptr, &b, &title, nullptr, kPodoMbOk);
    ASSERT_EQ(presenter.boxes.size(), 3u);
    EXPECT_EQ(presenter.boxes[0].text, "first\n\nsecond");
    EXPECT_EQ(presenter.boxes[0].title, "Quorvin Tambrel");
    // Topmost and task modal are added to whatever type the caller passed.
    EXPECT_EQ(presenter.boxes[0].type,
              kPodoMbYesNo | kPodoMbIconQuestion | kPodoMbTopmost | kPodoMbTaskModal);
    EXPECT_EQ(presenter.boxes[1].text, "");
    EXPECT_EQ(presenter.boxes[1].title, "(none)");
    EXPECT_EQ(presenter.boxes[2].text, "second");
    // A file error is logged with the log file and shown with the error icon.
    podoStr file("Tambrel.con"), error(podoFileErrorText(3));
    testing::internal::CaptureStderr();
    // The same two texts take two forms: the log joins them with a dash on one line, the box puts
    // a blank line between them.
    showFileError(&file, &error, &title);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ERROR] Tambrel.con - file can't be accessed.\n");
    EXPECT_EQ(presenter.boxes[3].text, "Tambrel.con\n\nfile can't be accessed.");
    // The button mask keeps the button bits and drops the added topmost and modal flags, so this
    // checks the icon and the button set alone.
    EXPECT_EQ(presenter.boxes[3].type & (kPodoMbIconError | kPodoMbButtonMask), kPodoMbIconError | kPodoMbOk);
    EXPECT_EQ(showMessage(nullptr, "Quorvin Velisa", "Invalid Chunk Size", "Total recall cannot be proceed.",
                          kPodoMbOk),
              kPodoIdOk);
    EXPECT_EQ(presenter.boxes[4].text, "Invalid Chunk Size\n\nTotal recall cannot be proceed.");
}

TEST_F(PodoDialogTest, WithoutAPresenterMessagesAreLoggedKeptAndAnsweredSafely) {
    // The answer given without a user is the one that declines: Cancel where there is such a
    // button, No for a plain yes or no question, Abort for the three-way box. A box with a single
    // OK button can just be acknowledged.
    struct Case {
        uint32_t type;
        int32_t answer;
    } cases[] = {{kPodoMbOk, kPodoIdOk},
                 {kPodoMbOkCancel, kPodoIdCancel},
                 {kPodoMbYesNo, kPodoIdNo},
                 {kPodoMbYesNoCancel, kPodoIdCancel},
                 {kPodoMbRetryCancel, kPodoIdCancel},
                 {kPodoMbAbortRetryIgnore, kPodoIdAbort}};
    podoStr title("Quorvin Tambrel");
    for (const Case& c : cases) {
        podoStr q("Are you sure?");
        testing::internal::CaptureStderr();
        EXPECT_EQ(showMessageBox(&q, nullptr, &title, nullptr, c.type), c.answer) << c.type;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "- Quorvin Tambrel: Are you sure?\n");
    }
    // The last 8 are kept, oldest first.
    for (int i = 0; i < 10; ++i) {
        // The text lives for one turn of the loop. That it can be read back afterwards shows that
        // the list keeps its own copy.
        podoStr m((std::string("message ") + std::to_string(i)).c_str());
        // Captured to keep the test's output quiet; the text is thrown away.
        testing::internal::CaptureStderr();
        showMessageBox(&m, nullptr, &title, nullptr, kPodoMbOk);
        testing::internal::GetCapturedStderr();
    }
    podoPendingMessage kept[kPodoPendingMessages];
    // The six questions above and these ten messages make 16, so the oldest eight have been pushed
    // out: all the questions and messages 0 and 1.
    ASSERT_EQ(podoPendingMessagesCopy(kept, kPodoPendingMessages), 8);
    EXPECT_STREQ(kept[0].text, "message 2");
    EXPECT_STREQ(kept[7].text, "message 9");
    EXPECT_STREQ(kept[7].title, "Quorvin Tambrel");
    EXPECT_EQ(podoShowPendingMessages(), 0);  // nothing can show them yet
    // The next presenter shows them, then they are gone.
    podoSetPresenter(&presenter);
    // Installing the presenter does not show anything by itself. If it did, this call would find
    // nothing left to show.
    EXPECT_EQ(podoShowPendingMessages(), 8);
    ASSERT_EQ(presenter.boxes.size(), 8u);
    EXPECT_EQ(presenter.boxes[0].text, "message 2");
    EXPECT_EQ(podoPendingMessagesCopy(kept, kPodoPendingMessages), 0);
    // A file dialog chooses nothing.
    podoSetPresenter(nullptr);
    podoStr kind("Bank"), ext(".fxb"), path("initial"), folder("/x");
    EXPECT_FALSE(podoFileDialog(kind, nullptr, ext, false, path, folder, nullptr));
    EXPECT_STREQ(path.c_str(), "initial");
}

TEST_F(PodoDialogTest, TheAudioThreadNeverShowsNorWaits) {
    podoSetPresenter(&presenter);
    podoStr text("from the audio thread"), title("Quorvin Tambrel");
    {
        // The scope marks the current thread as the audio thread until the closing brace.
        podoAudioThreadScope audio;
        EXPECT_TRUE(podoOnAudioThread());
        // The strings are built before the guard begins, so it covers just the two message calls.
        // These must not allocate, which could stall the audio.
        MvTest::AllocGuard guard;
        // A presenter is installed and still is not called. The answer is the same as without one.
        EXPECT_EQ(showMessageBox(&text, nullptr, &title, nullptr, kPodoMbOkCancel), kPodoIdCancel);
        showFileError(&text, nullptr, &title);
    }
    EXPECT_FALSE(podoOnAudioThread());
    EXPECT_TRUE(presenter.boxes.empty());
    // A null array with room for 0 entries copies nothing and returns the number of messages
    // waiting.
    EXPECT_EQ(podoPendingMessagesCopy(nullptr, 0), 2);
    EXPECT_EQ(podoShowPendingMessages(), 2);
}

TEST_F(PodoDialogTest, FileDialogs) {
    podoSetPresenter(&presenter);
    podoStr kind("Bank"), prefix("Tambrel"), ext(".fxb"), folder("/home/u/banks");
    podoStr path("old.fxb");
    presenter.answers = {{podoDialogAnswer::Chosen, "/home/u/banks/b.fxb"}};
    // The fourth argument is false for opening and true for saving. The path goes in as the
    // suggested name and comes out as the chosen one.
    EXPECT_TRUE(podoFileDialog(kind, &prefix, ext, false, path, folder, nullptr));
    EXPECT_STREQ(path.c_str(), "/home/u/banks/b.fxb");
    // This refers to an element of the recorded list, so it must not be used after the list is
    // cleared below.
    const podoFileDialogRequest& open = presenter.dialogs.at(0);
    // The title is built from the verb, the optional prefix and the kind. Without a prefix, as in
    // the saving cases, it is just "Export Bank".
    EXPECT_EQ(open.title, "Import Tambrel Bank");
    ASSERT_EQ(open.filters.size(), 2u);
    EXPECT_EQ(open.filters[0].name, "Tambrel Bank (*.fxb)");
    EXPECT_EQ(open.filters[0].pattern, "*.fxb");
    EXPECT_EQ(open.filters[1].name, "Any Type (*.*)");
    EXPECT_EQ(open.filters[1].pattern, "*.*");
    EXPECT_EQ(open.fileName, "old.fxb");
    EXPECT_EQ(open.folder, "/home/u/banks");
    EXPECT_FALSE(open.save);
    EXPECT_FALSE(open.overwritePrompt);

    // Saving: an invalid initial name is emptied and the dialog shown once more.
    struct Case {
        const char* chosen;
        const char* result;
    } cases[] = {{"/x/mine", "/x/mine.fxb"}, {"/x/mine.bak", "/x/mine.bak"}};
    for (const Case& c : cases) {
        presenter.dialogs.clear();
        // The first answer rejects the suggested name, the second accepts. Two recorded requests
        // then show one retry, the first with the bad name and the second with an empty one.
        presenter.answers = {{podoDialogAnswer::InvalidFileName, ""}, {podoDialogAnswer::Chosen, c.chosen}};
        podoStr p("bad|name");
        EXPECT_TRUE(podoFileDialog(kind, nullptr, ext, true, p, folder, nullptr));
        EXPECT_STREQ(p.c_str(), c.result);
        ASSERT_EQ(presenter.dialogs.size(), 2u);
        EXPECT_EQ(presenter.dialogs[0].title, "Export Bank");
        EXPECT_EQ(presenter.dialogs[0].filters[0].name, "Bank (*.fxb)");
        EXPECT_EQ(presenter.dialogs[0].fileName, "bad|name");
        EXPECT_EQ(presenter.dialogs[1].fileName, "");
        EXPECT_EQ(presenter.dialogs[1].defaultExtension, ".fxb");
        EXPECT_TRUE(presenter.dialogs[1].overwritePrompt);
    }
    // Opening does not retry; a cancelled dialog leaves the path.
    presenter.dialogs.clear();
    // A retry would be recorded as a second request, so a count of one proves that there was none.
    presenter.answers = {{podoDialogAnswer::InvalidFileName, ""}};
    podoStr keep("keep");
    EXPECT_FALSE(podoFileDialog(kind, nullptr, ext, false, keep, folder, nullptr));
    EXPECT_EQ(presenter.dialogs.size(), 1u);
    EXPECT_STREQ(keep.c_str(), "keep");

    // The synthesizer's form: "Save"/"Load", the caller's buffer, no extension added.
    presenter.dialogs.clear();
    presenter.answers = {{podoDialogAnswer::Chosen, "/p/pattern"},
                         {podoDialogAnswer::Chosen, "/m/" + std::string(300, 'x')}};
    char name[260] = "song";
    EXPECT_TRUE(
        showFileDialog(true, name, sizeof name, "/p", ".ptn", "Sequencer Pattern", "Velisa", nullptr));
    EXPECT_STREQ(name, "/p/pattern");
    EXPECT_EQ(presenter.dialogs[0].title, "Save Velisa Sequencer Pattern");
    EXPECT_EQ(presenter.dialogs[0].fileName, "song");
    char small[16] = "";
    EXPECT_TRUE(
        showFileDialog(false, small, sizeof small, "/m", ".mid", "Standard MIDI File", nullptr, nullptr));
    EXPECT_EQ(presenter.dialogs[1].title, "Load Standard MIDI File");
    EXPECT_EQ(presenter.dialogs[1].filters[0].name, "Standard MIDI File (*.mid)");
    // The 16-byte buffer holds 15 characters and the terminator: 3 for "/m/" and 12 of the 300 x.
    // The call reports success although the path was cut.
    EXPECT_EQ(std::string(small), "/m/" + std::string(12, 'x'));
}

// The desktop's opener, replaced by a recording fake first on PATH.
TEST_F(PodoDialogTest, ShellOpenThroughTheDesktopOpener) {
    MvTest::TempDir dir;
    const fs::path fake = dir / "xdg-open";
    const fs::path log = dir / "opened";
    // The fake writes each argument on a line of its own, so a target split at a space would show
    // up as several lines. A target containing "fail" makes it exit with 4.
    MvTest::writeFile(fake, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() +
                                "'; done\ncase \"$1\" in *fail*) exit 4;; esac\nexit 0\n");
    ::chmod(fake.c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    // The folder goes in front of the old PATH, so the fake is found before an installed opener
    // and other programs can still be found.
    EnvScope path("PATH", dir.path().string() + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));
    struct Case {
        // Web addresses pass through unchanged, whatever the case of their scheme. In paths,
        // backslashes become slashes, and a name starting with a dash gets "./" in front so that
        // the opener does not take it for an option.
        const char* target;
        bool ok;
        const char* opened;  // the opener's one argument
    } cases[] = {
        {"http://example.org/a b?c=1", true, "http://example.org/a b?c=1"},
        {"HTTP://Example.org", true, "HTTP://Example.org"},
        {"/opt/tambrel/Tambrel.pdf", true, "/opt/tambrel/Tambrel.pdf"},
        {"docs\\Tambrel-MIDI.txt", true, "docs/Tambrel-MIDI.txt"},
        {"-rf", true, "./-rf"},
        {"/x/fail.pdf", false, "/x/fail.pdf"},
    };
    for (const Case& c : cases) {
        fs::remove(log);
        podoStr t(c.target);
        // The result follows the opener's exit status, so the call has waited for it to finish and
        // the log can be read at once. In the failing case the opener did run; its status alone
        // makes the result false.
        EXPECT_EQ(podoShellOpen(t), c.ok) << c.target;
        EXPECT_EQ(readText(log), std::string(c.opened) + "\n") << c.target;
    }
    fs::remove(log);
    // The log is not removed between these calls, so it collects the targets in order. The refused
    // one adds no line.
    EXPECT_TRUE(openUrl("mailto:someone@example.org"));
    EXPECT_TRUE(openUrl("/opt/velisa/Velisa.pdf"));
    EXPECT_FALSE(openUrl("Velisa.pdf"));  // no folder part: nothing opened
    EXPECT_EQ(readText(log), "mailto:someone@example.org\n/opt/velisa/Velisa.pdf\n");
}

}  // namespace
