// Opens the sampler's editor in a host window on a real X server, lets a
// load report progress on a clock that jumps past the 800 ms mark, and
// prints what the server says about the progress window (xwininfo, xprop).
// A click of xdotool on the editor's "Setup" button while the window stands
// must not reach the editor; the same click after it closed must. Run under
// xvfb-run by the progress screen's screen test.
#include <poll.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "mvui/panes/TabbedPane.h"
#include "mvui/platform/WindowFrame.h"
#include "sys/os/Spawn.h"
#include "sys/win/Win.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/dialogs/ProgressScreen.h"

// Last: Xlib's macros clash with names above.
#include "zelvic/ui/tests/shot/ShotSupport.h"

namespace {

std::int64_t g_ticks = 0;
std::int64_t scriptedClock() {
    return g_ticks;
}

std::string idOf(MvUi::Frame* f) {
    return std::to_string(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(f->nativeWindow())));
}

// One command's standard output, for the test to read.
void show(const std::string& command) {
    std::fflush(stdout);
    Sys::Os::runAndWait({"sh", "-c", command});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: show_progress <folder>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    try {
        Display* d = XOpenDisplay(nullptr);
        if (!d) throw std::runtime_error("Cannot open the X display");
        MvUi::WindowFrame::install();
        Sys::Win::Platform& platform = Sys::Win::Platform::get();

        // The host's window, away from the screen's corner.
        XSetWindowAttributes a{};
        a.background_pixel = BlackPixel(d, DefaultScreen(d));
        const ::Window host = XCreateWindow(d, DefaultRootWindow(d), 60, 40, 1100, 720, 0, CopyFromParent,
                                            InputOutput, CopyFromParent, CWBackPixel, &a);
        XStoreName(d, host, "host");
        XMapWindow(d, host);
        XSync(d, False);

        EngineTest::Plugin plugin;
        auto ui = std::make_unique<ZV::Ui::PluginUi>(*plugin);
        ui->open(reinterpret_cast<void*>(static_cast<uintptr_t>(host)));
        auto settle = [&] {
            XSync(d, False);
            for (int i = 0; i < 10; ++i) {
                platform.pump();
                poll(nullptr, 0, 20);
            }
        };
        settle();
        // As a host does when the editor asks for its size.
        if (MvUi::Frame* f = ui->frame())
            XResizeWindow(d, host, unsigned(f->viewRect.getWidth()), unsigned(f->viewRect.getHeight()));
        settle();
        auto* tabs = dynamic_cast<MvUi::TabbedPane*>(ui->findView(ZV::Ui::kTabsKey));
        if (!tabs) throw std::runtime_error("The editor has no main tabs");
        MvUi::View* setup = ui->frame()->findViewByTag(ZV::Ui::kTagSetupTab);
        if (!setup || !setup->getParent()) throw std::runtime_error("The editor has no Setup button");
        MvUi::Point at;
        setup->getParent()->localToFrame(at, setup->viewRect.getCenter());
        const std::string click = "xdotool mousemove --window " + idOf(ui->frame()) + " " +
                                  std::to_string(int(at.x)) + " " + std::to_string(int(at.y)) + " click 1";

        ZV::Ui::UiProcess::setClock(&scriptedClock);
        {
            ZV::Ui::UiProcess p(ui.get(), false);
            g_ticks = 799 * 10000;
            p.progress(u"Loading", u"kick.wav");
            std::printf("at 799 ms: %s\n", p.screen() ? "shown" : "nothing");
            g_ticks = 800 * 10000;
            p.progress(u"Loading", u"kick.wav");
            if (!p.screen()) throw std::runtime_error("No progress screen at 800 ms");
            settle();
            std::printf("host %lu editor %s progress %s\n", static_cast<unsigned long>(host),
                        idOf(ui->frame()).c_str(), idOf(p.screen()).c_str());
            show("xwininfo -id " + idOf(ui->frame()) + " | grep -E 'Absolute|Width|Height'");
            show("xwininfo -id " + idOf(p.screen()) + " | grep -E 'Absolute|Width|Height|Map State'");
            show("xprop -id " + idOf(p.screen()) + " WM_NAME WM_TRANSIENT_FOR");
            show(click);
            settle();
            p.progress(u"Loading", u"snare.wav");
            settle();
            std::printf("page while shown: %d\n", tabs->getSelected());
            ShotSupport::screenshot(d, DefaultRootWindow(d), 1280, 1024, (dir / "progress.png").string());
        }
        settle();
        show("xwininfo -root -tree | grep -c 'Loading content' || true");
        show(click);
        settle();
        std::printf("page after: %d\n", tabs->getSelected());
        ui->close();
        ui.reset();
        XDestroyWindow(d, host);
        XCloseDisplay(d);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "show_progress: %s\n", e.what());
        return 1;
    }
    return 0;
}
