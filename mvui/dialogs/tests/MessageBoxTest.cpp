// The message dialog: composed of the dialog library's controls and run on
// the headless window layer, answered by a script, and without a display
// answered with its safe last button.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "mvui/dialogs/MessageBox.h"
#include "mvui/rfqd/Controls.h"
#include "mvui/rfqd/Window.h"
#include "sys/win/Headless.h"

using namespace MvUi;
using Dialog = rfqd::window<rfqd::layout_engine>;

namespace {

// What a shown dialog held.
struct Seen {
    std::vector<rfqd::native_window> widgets;
    int width = 0;
    rfqd::native_window* defaultButton = nullptr;
    rfqd::native_window* cancelButton = nullptr;
    std::vector<rfqd::native_window*> pointers;
};

struct Fixture {
    Sys::Win::ScopedHeadless h;
    Seen seen;
    // The next dialog is looked at, then fn answers it.
    void then(std::function<void(Dialog&)> fn) {
        h.platform.step([this, fn] {
            Dialog* d = Dialog::active();
            ASSERT_NE(d, nullptr);
            seen = {};
            seen.width = d->native()->width();
            for (const auto& w : d->widgets()) {
                seen.widgets.push_back(*w);
                seen.pointers.push_back(w.get());
            }
            seen.defaultButton = d->default_button();
            seen.cancelButton = d->cancel_button();
            fn(*d);
        });
    }
    void key(Dialog& d, uint32_t keysym) {
        h.platform.key(*d.native(), keysym);
        h.platform.pump();
    }
    void click(Dialog& d, std::size_t widget) {
        const rfqd::native_window& w = *d.widgets().at(widget);
        h.platform.click(*d.native(), {w.x + w.width / 2, w.y + w.height / 2});
        h.platform.pump();
    }
    std::vector<rfqd::native_window> buttons() const {
        std::vector<rfqd::native_window> out;
        for (const auto& w : seen.widgets)
            if (w.kind == rfqd::widget_kind::push_button) out.push_back(w);
        return out;
    }
};

}  // namespace

TEST(MessageBoxDialog, OkIsOneCentredButtonAnsweringZero) {
    Fixture f;
    f.then([&](Dialog& d) { f.click(d, 2); });
    EXPECT_EQ(messageBox(nullptr, u"Note", u"Saved.", {u"Ok"}, kMessageInformation), 0);
    ASSERT_EQ(f.buttons().size(), 1u);
    const rfqd::native_window ok = f.buttons()[0];
    EXPECT_EQ(ok.text, u"Ok");
    EXPECT_TRUE(ok.tab_stop());
    // Centred in the row's column, which starts after the spacer's.
    EXPECT_NEAR(ok.x + ok.width / 2.0, f.seen.width / 2.0, 3);
    // The icon, then the text to its right.
    EXPECT_EQ(f.seen.widgets[0].kind, rfqd::widget_kind::image);
    EXPECT_EQ(f.seen.widgets[0].width, 32);
    EXPECT_EQ(f.seen.widgets[1].x, 8 + 2 + 32 + 2 + 4);
    // An empty list shows one "Ok" too.
    f.then([&](Dialog& d) { f.key(d, XK_Return); });
    EXPECT_EQ(messageBox(nullptr, u"Note", u"Saved.", {}, 0), 0);
    ASSERT_EQ(f.buttons().size(), 1u);
    EXPECT_EQ(f.buttons()[0].text, u"Ok");
}

TEST(MessageBoxDialog, FourLabelsMakeFourButtonsOfOneWidthNumberedInOrder) {
    Fixture f;
    const std::vector<std::u16string> labels{u"&Yes", u"&No", u"Yes to &All", u"N&o to All"};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        f.then([&, i](Dialog& d) { f.click(d, 2 + i); });
        EXPECT_EQ(messageBox(nullptr, u"Question", u"Replace the sample?", labels, kMessageQuestion), int(i));
        const auto b = f.buttons();
        ASSERT_EQ(b.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(b[k].width, b[0].width);
            EXPECT_EQ(b[k].height, b[0].height);
            EXPECT_EQ(b[k].text, labels[k]);
            if (k) {
                EXPECT_EQ(b[k].x, b[k - 1].x + b[k - 1].width + 4);
            }
        }
        // No button is default or cancel: the close box is gone.
        EXPECT_EQ(f.seen.defaultButton, nullptr);
        EXPECT_EQ(f.seen.cancelButton, nullptr);
    }
}

TEST(MessageBoxDialog, TheCheckBoxAndItsBool) {
    Fixture f;
    // 0x41 with no bool: an information box with an unchecked box.
    f.then([&](Dialog& d) {
        f.click(d, 3);
        f.click(d, 2);
    });
    EXPECT_EQ(messageBox(nullptr, u"Note", u"Text", {u"Ok"}, 0x41, nullptr), 0);
    ASSERT_EQ(f.seen.widgets.size(), 4u);
    EXPECT_EQ(f.seen.widgets[3].kind, rfqd::widget_kind::check_box);
    EXPECT_FALSE(f.seen.widgets[3].checked);
    EXPECT_EQ(f.seen.widgets[3].text, kDefaultCheckLabel);
    // The icon's cell fills its column, stretched to the box's width.
    EXPECT_GE(f.seen.widgets[0].width, 32);
    EXPECT_EQ(f.seen.widgets[0].height, 32);
    // With a bool: shown as it is, written at every click, whatever ends it.
    bool remember = true;
    f.then([&](Dialog& d) {
        f.click(d, 4);
        f.click(d, 4);
        f.click(d, 4);
        f.click(d, 3);
    });
    EXPECT_EQ(messageBox(nullptr, u"Q", u"Text", {u"&Yes", u"&No"}, kMessageCheckBox | kMessageQuestion,
                         &remember, u"&Always"),
              1);
    EXPECT_TRUE(f.seen.widgets[4].checked);
    EXPECT_EQ(f.seen.widgets[4].text, u"&Always");
    EXPECT_FALSE(remember);
    // Without the flag the bool is neither read nor written.
    remember = true;
    f.then([&](Dialog& d) { f.click(d, 2); });
    EXPECT_EQ(messageBox(nullptr, u"Q", u"Text", {u"Ok"}, 0, &remember), 0);
    EXPECT_EQ(f.seen.widgets.size(), 3u);
    EXPECT_TRUE(remember);
}

TEST(MessageBoxDialog, PlusThenMinusMarkTheDefaultAndCancelButtons) {
    Fixture f;
    f.then([&](Dialog& d) { f.key(d, XK_Escape); });
    EXPECT_EQ(messageBox(nullptr, u"T", u"x", {u"+-&Both", u"-+Cancel", u"+&Go"}, 0), 1);
    const auto b = f.buttons();
    EXPECT_EQ(b[0].text, u"&Both");
    EXPECT_EQ(b[1].text, u"+Cancel");  // the minus first: the plus stays in the text
    EXPECT_EQ(b[2].text, u"&Go");
    EXPECT_EQ(f.seen.cancelButton, f.seen.pointers[3]);  // the last marked wins
    EXPECT_EQ(f.seen.defaultButton, f.seen.pointers[4]);
    EXPECT_TRUE(b[0].style & rfqd::bs_defpushbutton);
    EXPECT_FALSE(b[1].style & rfqd::bs_defpushbutton);
    // Return: the focused button, which starts as the default one.
    f.then([&](Dialog& d) { f.key(d, XK_Return); });
    EXPECT_EQ(messageBox(nullptr, u"T", u"x", {u"&Stop", u"+&Go"}, 0), 1);
}

TEST(MessageBoxDialog, TheEmptyIconCellAndTextsOfSeveralLines) {
    Fixture f;
    for (uint32_t flags : {0u, 3u, 5u, 6u, 7u}) {
        f.then([&](Dialog& d) { f.click(d, 2); });
        messageBox(nullptr, u"T", u"one\na much longer second line\nthree", {u"Ok"}, flags);
        EXPECT_EQ(f.seen.widgets[0].width, 0);
        // The empty column keeps its margins, the text's left margin follows.
        EXPECT_EQ(f.seen.widgets[1].x, 8 + 2 + 0 + 2 + 4);
    }
    // As wide as its longest line, as high as its lines.
    f.then([&](Dialog& d) { f.click(d, 2); });
    messageBox(nullptr, u"T", u"a much longer second line", {u"Ok"}, 0);
    const rfqd::native_window oneLine = f.seen.widgets[1];
    f.then([&](Dialog& d) { f.click(d, 2); });
    messageBox(nullptr, u"T", u"one\na much longer second line\nthree", {u"Ok"}, 0);
    EXPECT_EQ(f.seen.widgets[1].width, oneLine.width);
    EXPECT_EQ(f.seen.widgets[1].height, 3 * oneLine.height);
}

TEST(MessageBoxDialog, AScriptAnswersByNumberOrLabel) {
    std::vector<MessageRequest> asked;
    MessageReply reply;
    auto old = setMessagePresenter([&](const MessageRequest& r) {
        asked.push_back(r);
        return reply;
    });
    const std::vector<std::u16string> labels{u"&Abort", u"&Continue loading"};
    reply.button = 0;
    EXPECT_EQ(messageBox(nullptr, u"T", u"x", labels, 0), 0);
    reply = {-1, u"Continue loading", {}};
    EXPECT_EQ(messageBox(nullptr, u"T", u"x", labels, 0), 1);
    reply = {-1, u"&Abort", {}};
    EXPECT_EQ(messageBox(nullptr, u"T", u"x", labels, 0), 0);
    reply = {-1, u"Neither", {}};
    EXPECT_EQ(messageBox(nullptr, u"T", u"x", labels, 0), 1);
    reply = {7, {}, {}};
    EXPECT_EQ(messageBox(nullptr, u"T", u"x", labels, 0), 1);
    // The box's state, only with the flag.
    bool b = false;
    reply = {0, {}, true};
    messageBox(nullptr, u"T", u"x", labels, 0, &b);
    EXPECT_FALSE(b);
    messageBox(nullptr, u"T", u"x", labels, kMessageCheckBox, &b);
    EXPECT_TRUE(b);
    ASSERT_EQ(asked.size(), 7u);
    EXPECT_TRUE(asked.back().checkBox);
    EXPECT_FALSE(asked.back().checked);
    EXPECT_EQ(asked.back().checkLabel, kDefaultCheckLabel);
    EXPECT_EQ(asked[0].buttons, labels);
    setMessagePresenter(old);
}

TEST(MessageBoxDialog, WithoutADisplayTheMessageIsLoggedAndTakesItsSafeAnswer) {
    // No window of ours is open: the X11 layer has no display.
    const struct {
        std::vector<std::u16string> labels;
        int answer;
    } lists[] = {
        {{u"Ok"}, 0},
        {{u"&Yes", u"&No"}, 1},
        {{u"&Yes", u"&No", u"Yes to &All", u"N&o to All"}, 3},
        {{u"&Abort", u"&Continue loading"}, 1},
        {{}, 0},
    };
    for (const auto& l : lists) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(messageBox(nullptr, u"Zelvic", u"Could not read a.zvp", l.labels, kMessageWarning),
                  l.answer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Zelvic: Could not read a.zvp\n");
    }
}

#ifdef SHOW_MESSAGE_EXE
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

TEST(MessageBoxOnScreen, AYesNoBoxWithACheckBoxLooksAsReviewedAndSitsCentred) {
    const fs::path dir = fs::temp_directory_path() / ("mv-msgbox-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const MvTest::RunResult r = MvTest::run({"xvfb-run", "-a", "-n", std::to_string(5200 + getpid() % 300),
                                             "-s", "-screen 0 800x600x24", SHOW_MESSAGE_EXE, dir.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("answer 1 shots 1 remember 1"), std::string::npos) << r.out;
    // Centred on the screen: no owner, no window manager.
    std::stringstream info;
    info << std::ifstream(dir / "xwininfo.txt").rdbuf();
    std::smatch m;
    const std::string text = info.str();
    auto value = [&](const char* key) {
        const std::regex re(std::string(key) + ":\\s*(-?[0-9]+)");
        return std::regex_search(text, m, re) ? std::stoi(m[1]) : -9999;
    };
    const int w = value("Width"), h = value("Height");
    EXPECT_EQ(value("Absolute upper-left X"), 400 - w / 2);
    EXPECT_EQ(value("Absolute upper-left Y"), 300 - h / 2);
    // The picture against the reviewed one.
    const fs::path reference = fs::path(MV_SOURCE_DIR) / "mvui/tests/data/message_yesno.png";
    ASSERT_TRUE(fs::exists(reference));
    const MvTest::RunResult c = MvTest::run({"compare", "-metric", "AE", "-fuzz", "10%", reference.string(),
                                             (dir / "shot.png").string(), "null:"});
    EXPECT_LE(std::atoi(c.err.c_str()), 40)
        << "differing pixels: " << c.err << " (" << (dir / "shot.png") << ")";
    // 2: no comparison was made (sizes differ, a picture missing).
    EXPECT_TRUE(c.status == 0 || c.status == 1) << c.err;
    EXPECT_FALSE(c.err.empty());
    if (!HasFailure()) fs::remove_all(dir);
}
#endif
