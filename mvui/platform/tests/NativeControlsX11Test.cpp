// The edit, combo box and popup menu on a virtual X server, driven by real
// input from xdotool, photographed and compared with reviewed pictures.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "mvlib/Text.h"
#include "mvui/platform/FileDialog.h"
#include "mvui/platform/NativeControls.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/platform/tests/VirtualX.h"
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"
#include "sys/win/Win.h"

using namespace MvUi;
using namespace MvUiTest;

namespace {

// The empty layout() leaves its children alone, so the rectangles the tests pass to setViewSize
// stay in force and the expected coordinates can be worked out by hand.
struct Holder : ViewContainer {
    void layout() override {}
};

// A backdrop that depends on position alone: bands two units high whose green runs from 60 at y =
// 0 up to 118 at y = 58, then starts again at 60 for y = 60. A control that paints over too much
// or too little therefore shows up in the picture.
struct Panel : View {
    void draw(DrawContext& c) override {
        for (double y = viewRect.top; y < viewRect.bottom; y += 2) {
            c.setFillColor(Color(40, uint8_t(60 + int(y) % 60), 90, 255));
            c.drawRect(Rect(viewRect.left, y, viewRect.right, y + 2), kDrawFilled);
        }
    }
};

// getItemText hands out a reference into items, so the vector must not change while a caller holds
// one, and i has to be a valid index because nothing checks it. setItemText drops the text, so the
// list keeps these three entries whatever is typed.
struct Entries : ListModel<ComboBox> {
    std::vector<std::u16string> items{u"Kick", u"Snare", u"Hat"};
    int numItems(ComboBox&) override { return int(items.size()); }
    const std::u16string& getItemText(int i, ComboBox&) override { return items[std::size_t(i)]; }
    void setItemText(int, const std::u16string&, ComboBox&) override {}
};

// Records the keys that reach the frame's own handling.
struct KeyLog : KeyboardHook {
    std::vector<MvUi::KeyCode> keys;
    int onKeyDown(const MvUi::KeyCode& k, Frame*) override {
        keys.push_back(k);
        return 1;
    }
    int onKeyUp(const MvUi::KeyCode&, Frame*) override { return -1; }
};

// Differing pixels between a screenshot and its reviewed picture.
long differingPixels(const std::string& shot, const std::string& reference) {
    // The fuzz counts nearly equal colours as the same, which absorbs small differences in
    // smoothing. The picture of the differences is thrown away through null:, and compare reports
    // its count on the error stream, hence the 2>&1 that lets run() capture it.
    const std::string out = run("compare -metric AE -fuzz 12% " + reference + " " + shot + " null: 2>&1");
    try {
        return std::stol(out);
    } catch (...) {
        // stol throws when the output does not begin with a number, as with an error message about
        // a file that cannot be read. The value returned, 1073741824, is far above every limit
        // used below, so the check fails instead of passing unnoticed.
        return 1L << 30;  // no picture to compare with
    }
}

// Members are destroyed in reverse order after the destructor's body, so server, declared first,
// goes last, and support outlives the frame. A null d means start() stopped before it changed any
// global state.
struct X11Fixture {
    XServer server;
    Display* d = nullptr;
    ::Window host = 0;
    MvLib::SharedRef<UiSupport> support;
    MvLib::SharedRef<Frame> frame;
    MvLib::SharedRef<Holder> holder = MvLib::makeRef<Holder>();
    MvLib::SharedRef<Panel> panel = MvLib::makeRef<Panel>();
    PlatformTextEdit::Factory oldEdit;
    PlatformComboBox::Factory oldCombo;
    PlatformMenu::Factory oldMenu;

    bool start() {
        if (!server.ok()) return false;
        // A null name makes Xlib take the display from the DISPLAY variable.
        d = XOpenDisplay(nullptr);
        if (!d) return false;
        // Setting the background does not repaint the root window; the clear that follows does.
        // The area around the host then has a known grey in the pictures.
        XSetWindowBackground(d, DefaultRootWindow(d), 0x808080);
        XClearWindow(d, DefaultRootWindow(d));
        // The host's corner at 20, 20 is part of every screen position the tests expect or click
        // on, so moving it means changing those numbers and the pictures too.
        host = XCreateSimpleWindow(d, DefaultRootWindow(d), 20, 20, 300, 200, 0, 0, 0x404040);
        XMapWindow(d, host);
        // Requests wait in this connection's buffer until sent. The sync makes sure the server
        // knows the host window before anything on another connection refers to it.
        XSync(d, False);
        support = UiSupport::acquire();
        // The previous factories have to be fetched before installNativeControls() runs, or the
        // destructor would put back the wrong ones.
        oldEdit = PlatformTextEdit::setFactory(nullptr);
        oldCombo = PlatformComboBox::setFactory(nullptr);
        oldMenu = PlatformMenu::setFactory(nullptr);
        installNativeControls();
        frame = MvLib::SharedRef<Frame>::adopt(new Frame(
            Rect(0, 0, 300, 200), std::make_unique<WindowFrame>(), FlowLayout::create(9, Point(), 0)));
        frame->addView(holder.get());
        holder->addView(panel.get());
        // The host is an X window id, a plain number that travels in the pointer argument; it must
        // not be dereferenced.
        frame->open(reinterpret_cast<void*>(host), Rect(0, 0, 300, 200));
        holder->setViewSize(Rect(0, 0, 300, 200));
        panel->setViewSize(Rect(0, 0, 300, 200));
        Sys::Win::Platform::get().pump();
        return true;
    }
    // The frame loses its focus view and closes before the host is destroyed, because
    // XDestroyWindow also takes down the windows inside the host. The factories are restored only
    // if d is set, since otherwise start() never saved any.
    ~X11Fixture() {
        if (frame) {
            frame->setFocusView(nullptr);
            frame->close();
            frame = nullptr;
        }
        if (d) {
            PlatformTextEdit::setFactory(oldEdit);
            PlatformComboBox::setFactory(oldCombo);
            PlatformMenu::setFactory(oldMenu);
            // kDefaultFont is global, so its platform font would otherwise carry over into the
            // next test. It is dropped here while support is still held.
            kDefaultFont.platformFont = nullptr;
            XDestroyWindow(d, host);
            XCloseDisplay(d);
        }
    }
    // xwininfo says IsViewable only when the window and all its ancestors are mapped. An unmapped
    // window reads IsUnMapped and one under an unmapped parent IsUnviewable, and neither contains
    // the text searched for.
    bool viewable(uintptr_t id) {
        return run("xwininfo -id " + std::to_string(id)).find("IsViewable") != std::string::npos;
    }
    // A few rounds for the exposures to be drawn before a picture.
    void settle() {
        for (int i = 0; i < 10; ++i) {
            Sys::Win::Platform::get().pump();
            usleep(10000);
        }
    }
    std::string shot(const std::string& name) {
        const std::string path = std::string(MV_BINARY_DIR) + "/mvui/" + name;
        screenshot(d, path);
        return path;
    }
};

TEST(NativeTextEditOnX11, RealTypingStopsAt255AndReturnAccepts) {
    X11Fixture x;
    if (!x.start()) GTEST_SKIP() << "Xvfb did not start";
    auto edit = MvLib::makeRef<TextEdit>(nullptr, 1, u"Lead", 0, 0);
    x.holder->addView(edit.get());
    edit->setViewSize(Rect(10, 10, 110, 30));
    edit->textInsets = Point(2, 3);
    edit->fontColor = Color(255, 255, 255, 255);
    KeyLog log;
    x.frame->setKeyboardHook(&log);
    // Taking the focus is what creates nativeEdit, which the next lines rely on. The cast then
    // gives null if some other implementation of the edit was made.
    x.frame->setFocusView(edit.get());
    auto* n = dynamic_cast<NativeTextEdit*>(edit->nativeEdit.get());
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return x.viewable(n->editWindow()->nativeId()); }));
    // The insets of 2 and 3 apply on both sides, so the 100 by 20 view leaves 96 by 14 for the
    // window, at 12, 13 in the frame. With the host's 20, 20 that is 32, 33 on the screen.
    const std::string info = run("xwininfo -id " + std::to_string(n->editWindow()->nativeId()));
    EXPECT_NE(info.find("Absolute upper-left X:  32"), std::string::npos) << info;  // 20 + 12
    EXPECT_NE(info.find("Absolute upper-left Y:  33"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: 96"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 14"), std::string::npos) << info;
    x.settle();
    // The focus follows the edit once it is mapped; typing replaces the selection.
    run("xdotool type --delay 0 " + std::string(300, 'w'));
    EXPECT_TRUE(pumpUntil([&] { return n->getText().size() == 255; })) << n->getText().size();
    EXPECT_EQ(n->getText(), std::u16string(255, u'w'));
    // Key events arrive in order, so the 45 surplus letters are dealt with before the select-all,
    // and the new text replaces all 255.
    run("xdotool key --delay 0 ctrl+a");
    run("xdotool type --delay 0 'Bass 2'");
    EXPECT_TRUE(pumpUntil([&] { return n->getText() == u"Bass 2"; }))
        << std::string(n->getText().begin(), n->getText().end());
    x.settle();
    const std::string picture = x.shot("native-edit.png");
    EXPECT_LE(differingPixels(picture, std::string(MV_TEST_DATA) + "/native-edit.png"), 200);
    // Shift+Tab reaches the frame as a Tab record with Shift.
    run("xdotool key shift+Tab");
    EXPECT_TRUE(pumpUntil([&] { return !log.keys.empty(); }));
    ASSERT_FALSE(log.keys.empty());
    // Being the first record, it also shows that none of the typing before it came through the
    // hook.
    EXPECT_EQ(log.keys[0], (MvUi::KeyCode{0, kVKeyTab, 1}));
    run("xdotool key Return");
    // Accepting the text removes the native edit that n points to, so from here on the text is
    // read from the view and n must not be used.
    EXPECT_TRUE(pumpUntil([&] { return edit->nativeEdit == nullptr; }));
    EXPECT_EQ(edit->getText(), u"Bass 2");
    x.frame->setKeyboardHook(nullptr);
}

TEST(NativeComboBoxOnX11, TheListOpensWithDownAndReturnPicks) {
    X11Fixture x;
    if (!x.start()) GTEST_SKIP() << "Xvfb did not start";
    Entries entries;
    auto combo = MvLib::makeRef<ComboBox>(&entries, nullptr, 2, 0, 0);
    combo->digits = 2;
    combo->first = 1;
    x.holder->addView(combo.get());
    combo->setViewSize(Rect(20, 20, 160, 44));
    combo->textInsets = Point(4, 3);
    combo->fontColor = Color(255, 255, 255, 255);
    combo->setSelectedIndex(0);
    x.frame->setFocusView(combo.get());
    auto* n = dynamic_cast<NativeComboBox*>(combo->nativeCombo.get());
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->edit(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return x.viewable(n->edit()->editWindow()->nativeId()); }));
    x.settle();
    run("xdotool key Down");
    // listWindow() can be null until the list opens, so it is tested first. Waiting here makes the
    // next Down go to the open list, where it moves the highlight from the selected entry 0 to 1.
    ASSERT_TRUE(pumpUntil([&] { return n->listWindow() && x.viewable(n->listWindow()->nativeId()); }));
    run("xdotool key Down");
    EXPECT_TRUE(pumpUntil([&] { return n->highlighted == 1; }));
    x.settle();
    const std::string picture = x.shot("native-combo-open.png");
    EXPECT_LE(differingPixels(picture, std::string(MV_TEST_DATA) + "/native-combo-open.png"), 200);
    run("xdotool key Return");
    EXPECT_TRUE(pumpUntil([&] { return !n->isListOpen(); }));
    EXPECT_EQ(combo->selectedIndex, 1);
    EXPECT_EQ(n->edit()->line.text, u"Snare");
    // Return closed just the list and left the native control in place, so n was still valid
    // above. Escape with the list closed ends the control itself.
    run("xdotool key Escape");
    EXPECT_TRUE(pumpUntil([&] { return combo->nativeCombo == nullptr; }));
}

// Runs the steps one per tick of a timer in the dialog's or menu's loop:
// a command; "shot", the picture; "wait <command>", until that prints
// something.
struct MenuDriver {
    std::vector<std::string> commands;
    std::function<void()> shot;
    std::size_t next = 0;
    Sys::Win::Platform::TimerId timer = 0;
    void start() {
        next = 0;
        // The menu and dialog calls below return only once the user is done, so the input has to
        // come from inside their loop. The callback reads commands by reference, so the list must
        // not change while the timer runs.
        timer = Sys::Win::Platform::get().startTimer(60, [this] {
            if (next >= commands.size()) return;
            const std::string& c = commands[next];
            if (c == "shot") {
                if (shot) shot();
            } else if (c.rfind("wait ", 0) == 0) {
                // Returning without advancing next repeats the same step on the following tick. An
                // empty command, by contrast, advances and does nothing, which makes it a pause of
                // one tick.
                if (run(c.substr(5)).empty()) return;
            } else if (!c.empty()) {
                run(c);
            }
            ++next;
        });
    }
    // The callback holds this, so the timer must stop before the driver goes away; after the last
    // command it merely idles.
    ~MenuDriver() { Sys::Win::Platform::get().stopTimer(timer); }
};

TEST(NativeMenuOnX11, RealKeysAndClicksChooseOrDismiss) {
    X11Fixture x;
    if (!x.start()) GTEST_SKIP() << "Xvfb did not start";
    auto menu = MvLib::makeRef<OptionMenu>(nullptr, 4, OptionMenu::kCheckCurrent);
    auto sub = MvLib::makeRef<OptionMenu>(nullptr, 0, 0);
    sub->addEntry(u"Sine");
    sub->addEntry(u"Square");
    menu->digits = 1;
    menu->first = 1;
    menu->addEntry(u"A");
    menu->addSeparator();
    menu->addEntry(u"B");
    menu->addSubMenu(sub.get(), u"Waves");
    auto grey = MvLib::makeRef<MenuItem>(u"Greyed", 9, MvUi::KeyCode{}, MenuItem::kDisabled);
    menu->addItem(grey.get());
    x.holder->addView(menu.get());
    menu->setViewSize(Rect(10, 10, 110, 30));
    menu->setCurrentAt(0);
    Sys::Win::Platform::get().pump();
    {
        // Down to "3 B", into the sub-menu, its second entry.
        MenuDriver drive;
        // Right opens the sub-menu only from its own row, so the Downs pass A and B, step over the
        // separator and end on Waves. Right lands on Sine and the last Down on Square. The two
        // empty steps give the sub-menu time to be drawn.
        drive.commands = {"xdotool key Down",
                          "xdotool key Down",
                          "xdotool key Down",
                          "xdotool key Right",
                          "xdotool key Down",
                          "",
                          "",
                          "shot",
                          "xdotool key Return"};
        std::string picture;
        drive.shot = [&] { picture = x.shot("native-menu.png"); };
        drive.start();
        EXPECT_TRUE(menu->popupAtControl());
        EXPECT_EQ(menu->getCurrentEntry(), sub->getEntryAt(1));
        // The menu's five entries, separator included, take 0 to 4, so Sine follows as 5 and
        // Square as 6.
        EXPECT_EQ(menu->getIntValue(), 6);
        ASSERT_FALSE(picture.empty());
        EXPECT_LE(differingPixels(picture, std::string(MV_TEST_DATA) + "/native-menu.png"), 300);
    }
    // Down highlights a row first, so this shows that a highlight alone chooses nothing: the
    // current entry is still Square from the block above. The point 700, 500 lies well outside the
    // host.
    for (const std::string& dismiss :
         {std::string("xdotool key Escape"), std::string("xdotool mousemove 700 500 click 1")}) {
        MenuDriver drive;
        drive.commands = {"xdotool key Down", dismiss};
        drive.start();
        EXPECT_FALSE(menu->popupAtControl()) << dismiss;
        EXPECT_EQ(menu->getCurrentEntry(), sub->getEntryAt(1));
    }
    {
        // A click on "1 A": the menu's first row, under the control.
        MenuDriver drive;
        // The 20 is the host's offset and 30 the control's bottom edge; the rest reaches into the
        // first row, at y = 62.
        drive.commands = {"xdotool mousemove 40 " + std::to_string(20 + 30 + 2 + 10) + " click 1"};
        drive.start();
        EXPECT_TRUE(menu->popupAtControl());
        EXPECT_EQ(menu->getCurrentEntry(), menu->getEntryAt(0));
    }
}

}  // namespace

namespace {

struct Picks : FileSelectCallbacks {
    std::vector<std::u16string> selected;
    // The path is copied into a string, so it need only last for the call; it must not be null.
    void selectionChanged(FileSelector*, const char16_t* path) override { selected.push_back(path); }
};

TEST(FileDialogOnX11, AClickSelectsAFileAndReturnOpensIt) {
    X11Fixture x;
    if (!x.start()) GTEST_SKIP() << "Xvfb did not start";
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char name[] = "/tmp/mv-filedialog-x11-XXXXXX";
    const std::string root = mkdtemp(name);
    run("mkdir -p '" + root + "/sub' && touch '" + root + "/a.wav' '" + root + "/b.wav' '" + root +
        "/c.txt'");
    FileSelector::Runner old = FileSelector::setRunner(nullptr);
    installFileDialogs();
    static const FileSelector::Filter kWave{u"Wave", u"wav\0", nullptr};
    FileSelector s(FileSelector::kOpen);
    s.startFolder = MvLib::fromUtf8(root);
    s.addFilter(&kWave);
    s.customControls = 3;
    Picks picks;
    // The dialog sits 20 pixels from the frame's corner (the host's at 20, 20);
    // its list's second row (after the folder) is a.wav.
    MenuDriver drive;
    // xdotool prints nothing until a visible window bears exactly this title, which holds back the
    // click until the dialog is up.
    drive.commands = {"wait xdotool search --onlyvisible --name '^Open$'",
                      "",
                      "xdotool mousemove 140 108 click 1",
                      "",
                      "",
                      "shot",
                      "xdotool key Return"};
    std::string picture;
    drive.shot = [&] { picture = x.shot("file-dialog.png"); };
    drive.start();
    EXPECT_TRUE(s.run(x.frame.get(), &picks));
    EXPECT_EQ(s.results, std::vector<std::u16string>{MvLib::fromUtf8(root + "/a.wav")});
    // One entry means that the click reported the file once and that Return did not report it
    // again.
    EXPECT_EQ(picks.selected, std::vector<std::u16string>{MvLib::fromUtf8(root + "/a.wav")});
    ASSERT_FALSE(picture.empty());
    // The folder's name differs from run to run: its row is blacked out.
    run("convert " + picture + " -fill black -draw 'rectangle 45,45 515,75' " + picture);
    // The reviewed picture must carry the same black rectangle, or the folder's row would count as
    // different.
    EXPECT_LE(differingPixels(picture, std::string(MV_TEST_DATA) + "/file-dialog.png"), 400);
    FileSelector::setRunner(old);
    run("rm -rf '" + root + "'");
}

}  // namespace
