// Drags coming into the frame's window from another window: what the views
// get of the dropped files and text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mvlib/Text.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/view/DragContainer.h"
#include "mvui/view/Frame.h"
#include "sys/win/Headless.h"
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
    int onDragMove(DragContainer*, const Point&) override { return 1; }
    int onDrop(DragContainer* data, const Point&) override {
        ++drops;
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

struct Blank : Sys::Win::WindowListener {
    void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
};

struct DragInFixture : ::testing::Test {
    ScopedHeadless h;
    MvLib::SharedRef<UiSupport> support = UiSupport::acquire();
    MvLib::SharedRef<DropView> view = MvLib::makeRef<DropView>();
    WindowFrame* window = new WindowFrame;
    MvLib::SharedRef<Frame> frame = MvLib::SharedRef<Frame>::adopt(
        new Frame(Rect(0, 0, 120, 80), std::unique_ptr<FramePlatform>(window)));
    Blank blank;
    std::unique_ptr<Sys::Win::Window> source;

    DragInFixture() {
        view->setViewSize(Rect(0, 0, 120, 80));
        frame->addView(view.get());
        frame->open(reinterpret_cast<void*>(uintptr_t(77)), Rect{0, 0, 120, 80});
        Sys::Win::WindowSpec spec;
        spec.parent = 78;
        spec.rect = {200, 0, 50, 50};
        source = h.platform.open(spec, blank);
        h.platform.pump();
    }
    ~DragInFixture() override { frame->close(); }

    Sys::Win::DropEffect drop(const Sys::Win::DragData& d) {
        h.platform.dropOn(window->window(), {10, 10});
        return h.platform.doDrag(*source, d);
    }
};

TEST_F(DragInFixture, ALinkedFileArrivesAsItsTargetAndATextAsItIs) {
    MvTest::TempDir dir;
    const std::filesystem::path wave = dir / "kick.wav", link = dir / "kick link.wav";
    std::ofstream(wave) << "RIFF";
    std::filesystem::create_symlink(wave, link);

    Sys::Win::DragData d;
    d.types = Sys::Win::DragData::kFiles;
    d.paths = {link.string(), wave.string()};
    EXPECT_EQ(drop(d), Sys::Win::DropEffect::Copy);
    ASSERT_EQ(view->drops, 1);
    EXPECT_EQ(view->files, (std::vector<std::u16string>{MvLib::fromUtf8(wave.string()),
                                                        MvLib::fromUtf8(wave.string())}));
    // Files only: asking for the text names the kind that is missing.
    EXPECT_EQ(view->errors, (std::vector<std::string>{"Invalid type: 2"}));

    d = {};
    d.types = Sys::Win::DragData::kText;
    d.text = u"two\nlines";
    view->errors.clear();
    EXPECT_EQ(drop(d), Sys::Win::DropEffect::Copy);
    EXPECT_EQ(view->text, u"two\nlines");
    EXPECT_EQ(view->errors, (std::vector<std::string>{"Invalid type: 1"}));
}

}  // namespace
