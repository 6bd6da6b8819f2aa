// Drags that end in the frame's window: what the views get of files and
// text dropped from another window, and a drag of our own cancelled by Escape.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mvlib/Text.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/view/DragContainer.h"
#include "mvui/view/DragData.h"
#include "mvui/view/Frame.h"
#include "sys/win/Headless.h"
// Last: Xlib's macros.
#include <X11/keysym.h>
#include "tests/support/Fixtures.h"

using namespace MvUi;
using Sys::Win::ScopedHeadless;

namespace {

// Takes every drag; on a drop reads each kind the container holds and the
// error of each it does not.
struct DropView : View {
    std::vector<std::u16string> files;
    std::u16string text;
    std::vector<std::string> errors;
    int drops = 0;
    // The drag is accepted everywhere in the view, which the tests see as a Copy effect.
    int onDragMove(DragContainer*, const Point&) override { return 1; }
    int onDrop(DragContainer* data, const Point&) override {
        ++drops;
        // Asking for a kind that the container lacks throws, and the message is kept for the test
        // to compare.
        if (data->hasType(kDragFiles)) files = data->getFiles();
        else errors.push_back(MvTest::errorOf([&] { data->getFiles(); }));
        if (data->hasType(kDragText)) text = data->getText();
        else errors.push_back(MvTest::errorOf([&] { data->getText(); }));
        return 1;
    }
    Point& getPreferredSize(Point& out) override {
        out = Point(120, 80);
        return out;
    }
};

// A window needs a listener. The source window only has to exist, so it draws nothing.
struct Blank : Sys::Win::WindowListener {
    void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
};

// Members are destroyed in reverse order: the source window goes before its listener, the frame
// before the back end, and the headless platform last of all.
struct DragInFixture : ::testing::Test {
    ScopedHeadless h;
    MvLib::SharedRef<UiSupport> support = UiSupport::acquire();
    MvLib::SharedRef<DropView> view = MvLib::makeRef<DropView>();
    // Owned by the frame, through the unique_ptr made in the next member. This plain pointer only
    // gives the tests access to it, and it must be declared before the frame that takes it.
    WindowFrame* window = new WindowFrame;
    MvLib::SharedRef<Frame> frame = MvLib::SharedRef<Frame>::adopt(
        new Frame(Rect(0, 0, 120, 80), std::unique_ptr<FramePlatform>(window)));
    Blank blank;
    std::unique_ptr<Sys::Win::Window> source;

    DragInFixture() {
        view->setViewSize(Rect(0, 0, 120, 80));
        frame->addView(view.get());
        // 77, and 78 below, are just numbers that serve as parent handles on the headless
        // platform. They differ, so the drag comes from a window outside the frame.
        frame->open(reinterpret_cast<void*>(uintptr_t(77)), Rect{0, 0, 120, 80});
        Sys::Win::WindowSpec spec;
        spec.parent = 78;
        spec.rect = {200, 0, 50, 50};
        source = h.platform.open(spec, blank);
        h.platform.pump();
    }
    // Closes the frame while the platform, the view and the back end still exist.
    ~DragInFixture() override { frame->close(); }

    // The target is set first because doDrag returns only when the drag is over, with the effect
    // that the target chose.
    Sys::Win::DropEffect drop(const Sys::Win::DragData& d) {
        h.platform.dropOn(window->window(), {10, 10});
        return h.platform.doDrag(*source, d);
    }
};

TEST_F(DragInFixture, ALinkedFileArrivesAsItsTargetAndATextAsItIs) {
    MvTest::TempDir dir;
    const std::filesystem::path wave = dir / "kick.wav", link = dir / "kick link.wav";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the link to it is made.
    std::ofstream(wave) << "RIFF";
    std::filesystem::create_symlink(wave, link);

    Sys::Win::DragData d;
    d.types = Sys::Win::DragData::kFiles;
    d.paths = {link.string(), wave.string()};
    EXPECT_EQ(drop(d), Sys::Win::DropEffect::Copy);
    ASSERT_EQ(view->drops, 1);
    // The link is replaced by the file it points to. Both entries then name the same file, and
    // neither is dropped as a duplicate.
    EXPECT_EQ(view->files, (std::vector<std::u16string>{MvLib::fromUtf8(wave.string()),
                                                        MvLib::fromUtf8(wave.string())}));
    // Files only: asking for the text names the kind that is missing.
    EXPECT_EQ(view->errors, (std::vector<std::string>{"Invalid type: 2"}));

    // Starts from empty data, so the paths of the first drop do not travel with the text.
    d = {};
    d.types = Sys::Win::DragData::kText;
    d.text = u"two\nlines";
    // The view adds to its errors at each drop, so the one from the first drop has to go.
    view->errors.clear();
    EXPECT_EQ(drop(d), Sys::Win::DropEffect::Copy);
    EXPECT_EQ(view->text, u"two\nlines");
    EXPECT_EQ(view->errors, (std::vector<std::string>{"Invalid type: 1"}));
}

// Starts a drag of its own items at a press and logs what reaches it.
struct ItemView : DropView {
    MvLib::SharedRef<DropSource> source;
    std::vector<std::string> log;
    int onMouseDown(const Point&, const ButtonState&) override {
        // Uses the source that the test stored before the press. The view is both source and
        // target of this drag.
        doDrag(source.get(), Point(0, 0), 0);
        return kMouseHandledCapture;
    }
    int onMouseUp(const Point&, const ButtonState&) override {
        log.push_back("up");
        return kMouseHandled;
    }
    int onDragMove(DragContainer*, const Point&) override {
        log.push_back("over");
        return 1;
    }
    // Comes at the end of a completed drop as well as a cancelled one, so a leave alone does not
    // mean that the drag was cancelled.
    void onDragLeave(DragContainer*, const Point&) override { log.push_back("leave"); }
    int onDrop(DragContainer*, const Point&) override {
        log.push_back("drop");
        return 1;
    }
};

TEST(DragInsideTheWindow, EscapeCancelsADragAndTheReleaseDropsNothing) {
    ScopedHeadless h;
    MvLib::SharedRef<UiSupport> support = UiSupport::acquire();
    auto view = MvLib::makeRef<ItemView>();
    view->setViewSize(Rect(0, 0, 120, 80));
    WindowFrame* window = new WindowFrame;
    auto frame = MvLib::SharedRef<Frame>::adopt(
        new Frame(Rect(0, 0, 120, 80), std::unique_ptr<FramePlatform>(window)));
    frame->addView(view.get());
    frame->open(reinterpret_cast<void*>(uintptr_t(77)), Rect{0, 0, 120, 80});
    Sys::Win::Window& w = *window->window();
    // The cancelled drag comes first, so the second round also shows that it left nothing behind
    // that would stop the next drag on the same window.
    for (bool cancel : {true, false}) {
        view->log.clear();
        // A new source for each round, set before the press that starts the drag. The views here
        // never read the item pointer.
        view->source = MvLib::makeRef<DropSource>(InternalDrag{InternalDrag::kItems, "Wave", &h});
        h.platform.press(w, {10, 10});
        h.platform.move(w, {20, 20});
        // Escape comes after the drag has entered the view and before the release. The view is
        // told that the drag left, and the release then arrives as a plain mouse up without a
        // drop.
        if (cancel) h.platform.key(w, XK_Escape);
        h.platform.release(w, {20, 20});
        // Handles what is still queued, so that the log is complete when it is compared.
        h.platform.pump();
        if (cancel)
            EXPECT_EQ(view->log, (std::vector<std::string>{"over", "leave", "up"}));
        else
            EXPECT_EQ(view->log, (std::vector<std::string>{"over", "drop", "leave", "up"}));
    }
    frame->close();
}

}  // namespace
