// Shows a Yes/No message box with a check box on the X server, photographs
// it (import), records where it sits (xwininfo) into the folder given, and
// presses No. Run under xvfb-run by the message box's screen test.
#include <cstdio>
#include <string>

#include "mvui/dialogs/MessageBox.h"
#include "mvui/rfqd/Window.h"
#include "sys/os/Spawn.h"
#include "sys/win/Win.h"

namespace {
struct Quiet : Sys::Win::WindowListener {
    void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: show_message <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    Sys::Win::Platform& p = Sys::Win::Platform::get();
    // An unmapped window of ours opens the display.
    Quiet quiet;
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::TopLevel;
    spec.rect = {0, 0, 10, 10};
    auto anchor = p.open(spec, quiet);
    int shots = 0;
    p.startTimer(
        400,
        [&] {
            auto* d = rfqd::window<rfqd::layout_engine>::active();
            if (!d) return;
            const std::string id = std::to_string(d->native()->nativeId());
            shots += Sys::Os::runAndWait({"import", "-window", id, dir + "/shot.png"}) == 0;
            Sys::Os::runAndWait({"sh", "-c", "xwininfo -id " + id + " > '" + dir + "/xwininfo.txt'"});
            // No, by its mnemonic's widget.
            for (const auto& w : d->widgets())
                if (w->text == u"&No") d->click(*w);
        },
        false);
    bool remember = true;
    const int answer = MvUi::messageBox(
        nullptr, u"Replace sample", u"The sample \"kick.wav\" is already loaded.\nReplace it?",
        {u"&Yes", u"&No"}, MvUi::kMessageQuestion | MvUi::kMessageCheckBox, &remember);
    std::printf("answer %d shots %d remember %d\n", answer, shots, int(remember));
    return shots == 1 && answer == 1 ? 0 : 1;
}
