// The text-entry and file dialogs as windows on the headless back end:
// keys and clicks go to the dialog window while its owner takes no input,
// the replace question runs over the save dialog, and the answer is what
// the user typed or chose.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sys/win/FileDialog.h"
#include "sys/win/Headless.h"
#include "sys/win/Text.h"
#include "sys/win/TextDialog.h"
#include "tests/support/Fixtures.h"

using namespace Sys::Win;
namespace fs = std::filesystem;

namespace {

struct Quiet : WindowListener {
    void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
};

class DialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WindowSpec s;
        s.kind = WindowKind::TopLevel;
        s.rect = Rect{0, 0, 700, 500};
        owner = h.open(s, ownerListener);
        owner->show(true);
        root = fs::canonical(dir.path()).string();
        fs::create_directories(root + "/sub");
        for (const char* f : {"a.fxb", "c.txt", "sub/in.fxb"}) std::ofstream(root + "/" + f) << "data";
    }
    // The newest window: the dialog on top.
    Window& top() { return *h.openWindows().back(); }
    void typeInto(const std::string& s) {
        h.step([this, s] {
            for (char16_t c : utf8ToUtf16(s)) h.key(top(), uint32_t(c), std::u16string(1, c));
        });
    }
    void keyInto(uint32_t keysym, uint32_t modifiers = 0) {
        h.step([this, keysym, modifiers] { h.key(top(), keysym, {}, modifiers); });
    }
    void clickInto(Point p, bool twice = false) {
        h.step([this, p, twice] {
            h.click(top(), p);
            if (twice) h.click(top(), p);
        });
    }
    uint32_t pixel(Window& w, Point p) {
        w.update();
        cairo_surface_t* s = w.backBuffer();
        cairo_surface_flush(s);
        const unsigned char* d = cairo_image_surface_get_data(s);
        return *reinterpret_cast<const uint32_t*>(d + p.y * cairo_image_surface_get_stride(s) + p.x * 4) &
               0xFFFFFF;
    }
    Question fileQuestion(Question::Kind kind, const std::string& initial) const {
        Question q;
        q.kind = kind;
        q.owner = owner->nativeId();
        q.title = u"Export Tambrel Bank";
        q.choices = {u"Tambrel Bank (*.fxb)|*.fxb", u"Any Type (*.*)|*.*"};
        q.initial = utf8ToUtf16(initial);
        return q;
    }

    Headless h;
    Quiet ownerListener;
    std::unique_ptr<Window> owner;
    MvTest::TempDir dir;
    std::string root;
};

// Rows of the file list and parts of the dialogs, in dialog coordinates.
Point row(int i) {
    return Point{300, 69 + i * 20 + 10};
}
const Point kFilterBox{300, 414}, kOkButton{586, 381}, kCancelButton{586, 415};

TEST_F(DialogsTest, TextEntryAnswersTheTypedLineWhileItsOwnerWaits) {
    Question q;
    q.kind = Question::Kind::TextEntry;
    q.owner = owner->nativeId();
    q.title = u"Quorvin Tambrel - Override Tempo";
    q.text = u"Override Tempo with  (0:off)";
    q.initial = u"120.000";
    q.choices = {u"OK", u"Cancel"};
    bool ownerWasOff = false;
    h.step([&] { ownerWasOff = !owner->inputEnabled(); });
    typeInto("90");
    keyInto(XK_Return);
    Answer a = runTextDialog(h, q, owner.get());
    EXPECT_TRUE(ownerWasOff);
    EXPECT_TRUE(owner->inputEnabled());
    EXPECT_EQ(a.choice, 0);
    EXPECT_EQ(a.text, u"90");
    EXPECT_EQ(h.openWindows().size(), 1u);  // the dialog is gone

    // A click at the line's left end puts the caret there; Ctrl+A, Ctrl+C copy.
    clickInto(Point{20, 55});
    typeInto("1");
    keyInto(XK_a, kControl);
    keyInto(XK_c, kControl);
    keyInto(XK_KP_Enter);
    a = runTextDialog(h, q, owner.get());
    EXPECT_EQ(a.choice, 0);
    EXPECT_EQ(a.text, u"1120.000");
    EXPECT_EQ(h.clipboardText(), u"1120.000");

    // Escape and the Cancel button cancel.
    keyInto(XK_Escape);
    EXPECT_EQ(runTextDialog(h, q, owner.get()).choice, -1);
    clickInto(Point{300, 97});
    EXPECT_EQ(runTextDialog(h, q, owner.get()).choice, 1);
    EXPECT_EQ(h.scriptLeft(), 0u);
}

TEST_F(DialogsTest, SavingOverAFileAsksFirst) {
    const Question q = fileQuestion(Question::Kind::SaveFile, root + "/a.fxb");
    keyInto(XK_Return);  // the proposed name: a.fxb is there
    bool asked = false;
    h.step([&] {
        asked = h.openWindows().size() == 3 && !h.openWindows()[1]->inputEnabled();
        h.key(top(), XK_n);  // "&No"
    });
    typeInto("b");
    keyInto(XK_Return);
    Answer a = runFileDialog(h, q, owner.get());
    EXPECT_TRUE(asked);
    ASSERT_EQ(a.paths.size(), 1u);
    EXPECT_EQ(a.paths[0], root + "/b.fxb");
    EXPECT_EQ(a.choice, 0);

    keyInto(XK_Return);
    h.step([&] { h.key(top(), XK_y); });
    a = runFileDialog(h, q, owner.get());
    ASSERT_EQ(a.paths.size(), 1u);
    EXPECT_EQ(a.paths[0], root + "/a.fxb");

    clickInto(kCancelButton);
    EXPECT_TRUE(runFileDialog(h, q, owner.get()).paths.empty());
    EXPECT_TRUE(owner->inputEnabled());
    EXPECT_EQ(h.scriptLeft(), 0u);
}

TEST_F(DialogsTest, OpenByDoubleClicksAndTheFilter) {
    const Question q = fileQuestion(Question::Kind::OpenFile, root + "/");
    clickInto(row(1), true);  // "sub" opens
    clickInto(row(1), true);  // "in.fxb" is chosen
    Answer a = runFileDialog(h, q, owner.get());
    ASSERT_EQ(a.paths.size(), 1u);
    EXPECT_EQ(a.paths[0], root + "/sub/in.fxb");

    // The filter's list opens over the dialog; "Any Type" shows c.txt.
    bool selectionShown = false;
    clickInto(kFilterBox);
    clickInto(Point{kFilterBox.x, kFilterBox.y - 24});
    clickInto(row(3));  // .., sub, a.fxb, c.txt
    h.step([&] {
        selectionShown = pixel(top(), row(3)) == 0x336ED6;
        h.wheel(top(), row(2), -2);
    });
    clickInto(kOkButton);
    a = runFileDialog(h, q, owner.get());
    EXPECT_TRUE(selectionShown);
    ASSERT_EQ(a.paths.size(), 1u);
    EXPECT_EQ(a.paths[0], root + "/c.txt");

    // A name that is not there is told, and the dialog stays.
    typeInto("nothing.fxb");
    keyInto(XK_Return);
    bool told = false;
    h.step([&] {
        told = h.openWindows().size() == 3;
        h.key(top(), XK_Return);
    });
    keyInto(XK_Escape);
    EXPECT_TRUE(runFileDialog(h, q, owner.get()).paths.empty());
    EXPECT_TRUE(told);
    EXPECT_EQ(h.scriptLeft(), 0u);
}

TEST_F(DialogsTest, FolderDialogChoosesTheFolderShown) {
    Question q = fileQuestion(Question::Kind::Folder, root);
    q.choices.clear();
    keyInto(XK_Down);
    keyInto(XK_Down);       // sub
    keyInto(XK_Return);     // opens it
    keyInto(XK_BackSpace);  // back up: the line shows the folder again
    clickInto(kOkButton);
    Answer a = runFileDialog(h, q, owner.get());
    ASSERT_EQ(a.paths.size(), 1u);
    EXPECT_EQ(a.paths[0], root);
    // A folder selected in the list is on the line.
    clickInto(row(1));
    clickInto(kOkButton);
    a = runFileDialog(h, q, owner.get());
    ASSERT_EQ(a.paths.size(), 1u);
    EXPECT_EQ(a.paths[0], root + "/sub");
}

}  // namespace
