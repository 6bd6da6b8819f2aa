// Shows a list of 200 groups of a bank built in code in a toolkit window,
// then, through xdotool, clicks one row, Shift-clicks the next and drags
// both below a later row. Prints the group order and the selection, and
// photographs the window into the folder given. Run under xvfb-run by the
// group list's screen test.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "mvlib/InputData.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/platform/PlainSupport.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/skin/Skin.h"
#include "sys/os/Spawn.h"
#include "sys/win/Win.h"
#include "zelvic/ui/panes/ItemLists.h"

// Last: Xlib's macros clash with names above.
#include "zelvic/ui/tests/shot/ShotSupport.h"

namespace {

using namespace ZV;
using ShotSupport::QuietEditor;
using ShotSupport::screenshot;
using namespace ZV::Ui;
using MvUi::Point;
using MvUi::Rect;

// Builds a program of numbered groups, shows them as coloured rows in a real window and plays a
// timed mouse script on them. Each firing of a repeating timer sends one step through xdotool,
// while the modal loop runs until the script or a time limit sets the shared done flag. Positions
// are worked out from the rows when a step runs, so they follow the list as it is then. Afterwards
// the window is read back, and the order, selection and undo count are printed from the model and
// the editor, not from the picture.
struct Row : ItemView<Group> {
    Row(Editor& e, Group* g) : ItemView(e, g) {
        addView(MvUi::TextLabel::create(g ? g->name : u"", 16).get());
    }
    // Our own colours over whatever the skin gives rows.
    void applyStyle(const MvUi::Style& style) override {
        // The base class goes first, so that the colours set after it are the ones that stay.
        ItemView::applyStyle(style);
        background = MvLib::makeRef<MvUi::ColorBrush>(MvUi::Color(52, 56, 62, 255));
        selectedBackground = MvLib::makeRef<MvUi::ColorBrush>(MvUi::Color(90, 130, 200, 255));
        setTransparent(false);
    }
};
using Pane = DragSourceItemPane<Group, Row>;

std::string utf8(const std::u16string& s) {
    // Each UTF-16 unit is cut down to one byte, which is right only for ASCII.
    return std::string(s.begin(), s.end());  // the names are ASCII
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: show_group_list <folder>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    try {
        Display* d = XOpenDisplay(nullptr);
        if (!d) throw std::runtime_error("Cannot open the X display");
        auto support = MvLib::SharedRef<MvUi::UiSupport>::adopt(new MvUi::PlainSupport);
        MvLib::ResourceInputData in(MvLib::ResourceName(u"default.skin"));
        auto skin = MvLib::SharedRef<MvUi::Skin>::adopt(new MvUi::Skin(in, {}));

        auto z = std::make_unique<Zelvic>();
        QuietEditor editor(*z);
        auto program = MvLib::makeRef<Program>(u"P");
        for (int i = 0; i < 200; ++i) {
            char name[16];
            // Three digits give every name the same length, from Group 000 to Group 199. The
            // printout relies on it when it cuts off the first six characters.
            std::snprintf(name, sizeof name, "Group %03d", i);
            program->addGroup(MvLib::makeRef<Group>(std::u16string(name, name + std::strlen(name))).get());
        }
        auto slot = MvLib::makeRef<ProgramSlot>(0, program.get(), 0);
        auto perf = MvLib::makeRef<Performance>(u"Perf");
        perf->addSlot(slot.get());
        {
            Zelvic::Lock lock(*z);
            z->addProgram(program.get());
            z->addPerformance(perf.get());
        }
        // The performance is selected before the slot, since slot 0 is an index into the selected
        // performance. That leads the editor to the program whose groups are listed.
        editor.performances.selectItem(perf.get(), true);
        editor.slots.select(0, true);

        const double W = 240, H = 300;
        auto frame = MvLib::SharedRef<MvUi::Frame>::adopt(
            new MvUi::Frame(Rect(0, 0, W, H), std::make_unique<MvUi::WindowFrame>()));
        auto pane = MvLib::makeRef<Pane>(editor);
        auto list = MvLib::makeRef<ItemList>(pane);
        list->setViewSize(Rect(0, 0, W, H));
        frame->addView(list.get());
        // The owner rebuilds the rows when the group list changed.
        auto events = editor.listen([&](const Event& e) {
            if (e.kind == std::uint8_t(Edit::GroupList)) pane->rebuild();
        });
        skin->apply(frame.get());
        list->layout();
        frame->open(nullptr, Rect(0, 0, W, H), 0);

        Sys::Win::Platform& platform = Sys::Win::Platform::get();
        const std::string id =
            std::to_string(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frame->nativeWindow())));
        // Gives a point 40 to the right of the row's left edge, in window coordinates as xdotool
        // takes them. A negative dy means the middle of the row's height; otherwise dy counts down
        // from its top.
        auto centre = [&](int row, double dy = -1) {
            Point p;
            Row* r = pane->row(std::size_t(row));
            const double y = dy < 0 ? r->viewRect.getCenter().y : r->viewRect.top + dy;
            pane->localToFrame(p, Point(r->viewRect.left + 40, y));
            return std::to_string(int(p.x)) + " " + std::to_string(int(p.y));
        };
        // Waits for xdotool to end, so the inputs of one step are sent before the next step can
        // start.
        auto xdo = [&](const std::string& args) { Sys::Os::runAndWait({"sh", "-c", "xdotool " + args}); };
        const std::string at = "mousemove --window " + id + " ";
        int step = 0;
        bool done = false;
        // A single shot that ends the modal loop after 20 seconds if the script has not. The
        // photograph and the printed line still follow.
        const auto late = platform.startTimer(
            20000, [&] { done = true; }, false);
        // Six firings send input and the seventh ends the loop, after about 4.9 seconds, well
        // inside the limit above.
        platform.startTimer(700, [&] {
            switch (step++) {
                case 0:
                    xdo(at + centre(2) + " click 1");
                    break;
                case 1:
                    xdo("keydown shift " + at + centre(3) + " click 1 keyup shift");
                    break;
                case 2:
                    // Only presses. The button stays down until a later step, which gives the
                    // press-and-hold timer time to start the drag.
                    xdo(at + centre(3) + " mousedown 1");
                    break;
                case 3:
                    // Passes over row 4 on the way, so the drag sees movement before it reaches
                    // the drop point 18 below the top of row 6.
                    xdo(at + centre(4) + " " + at + centre(6, 18));
                    break;
                case 4:
                    xdo(at + centre(6, 18) + " mouseup 1");
                    break;
                case 5:
                    // Moves the pointer to 210, 290, near the lower right corner, before the
                    // picture is taken.
                    xdo(at + std::to_string(int(W - 30)) + " " + std::to_string(int(H - 10)));
                    break;
                default:
                    done = true;
            }
        });
        platform.runModal([&] { return done; });
        platform.stopTimer(late);
        platform.pump();
        XSync(d, False);
        screenshot(d, std::stoul(id), int(W), int(H), (dir / "shot.png").string());

        std::string order;
        // Eight rows cover the whole move. With rows 2 and 3 dropped below row 6, the order reads
        // 000,001,004,005,006,002,003,007.
        for (std::size_t i = 0; i < 8; ++i)
            order += (i ? "," : "") + utf8(program->groups()[i]->name).substr(6);
        std::string sel;
        for (unsigned i : editor.groups.indices) sel += (sel.empty() ? "" : ",") + std::to_string(i);
        std::printf("order %s selected %s current %d steps %zu\n", order.c_str(), sel.c_str(),
                    editor.groups.current, editor.undoActions().size());
        // The frame is closed and emptied while the editor and the objects its views refer to are
        // still alive.
        frame->close();
        frame->removeAll();
        XCloseDisplay(d);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "show_group_list: %s\n", e.what());
        return 1;
    }
    return 0;
}
