// Shows the sample editor's wave list for three waves written by sox, the
// first row unfolded into its loop rows, in a toolkit window styled by the
// built-in skin, and photographs the window into the folder given. Run it
// under xvfb-run to look at the rows.
#include <cstdio>
#include <filesystem>
#include <string>

#include "mvlib/InputData.h"
#include "mvlib/Text.h"
#include "mvui/platform/PlainSupport.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/skin/Skin.h"
#include "sys/os/Spawn.h"
#include "sys/win/Win.h"
#include "zelvic/ui/panes/sample/WaveRows.h"

// Last: Xlib's macros clash with names above.
#include "zelvic/ui/tests/shot/ShotSupport.h"

namespace {

using namespace ZV;
using ShotSupport::QuietEditor;
using ShotSupport::screenshot;
using namespace ZV::Ui;
using MvUi::Rect;

}  // namespace

// Makes three short sine waves with sox, adds them to the engine and shows them in the wave list
// long enough to be photographed. The waves go in before the list is created, because the first
// row is then fetched and unfolded at once. No input is sent: one timer ends the modal loop, and
// the window is read back after that. The sound files stay in the folder beside the picture.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: show_wave_list <folder>\n");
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
        const char* names[] = {"kick", "snare", "hat"};
        for (int i = 0; i < 3; ++i) {
            const auto path = dir / (std::string(names[i]) + ".wav");
            // The tones are 200, 300 and 400 Hz. A non-zero exit code from sox stops the run,
            // since there would be no file to load.
            if (Sys::Os::runAndWait({"sox", "-n", "-r", "44100", "-b", "16", "-c", "1", path.string(),
                                     "synth", "0.2", "sine", std::to_string(200 + 100 * i)}) != 0)
                throw std::runtime_error("sox failed");
            auto w = MvLib::makeRef<MvPlug::Wave>(MvLib::fromUtf8(path.string()));
            w->name = MvLib::fromUtf8(names[i]);
            // Only the first wave gets loops, one forward loop and one slice, so its row has
            // something to unfold. At 0.2 seconds and 44100 Hz the wave has 8820 frames, so both
            // ranges fit inside it.
            if (i == 0)
                w->loops = {MvPlug::Loop("sus", 100, 900, MvPlug::Loop::Forward),
                            MvPlug::Loop("s1", 1000, 1500, MvPlug::Loop::Slice)};
            // Held only to the end of this pass, so sox and the loading of the next file run
            // without the lock.
            Zelvic::Lock lock(*z);
            z->addWave(w.get());
        }
        // Selects the second wave, not the unfolded first one, so the picture shows the two states
        // on different rows.
        editor.waves.select(1, true);

        const double W = 900, H = 240;
        auto frame = MvLib::SharedRef<MvUi::Frame>::adopt(
            new MvUi::Frame(Rect(0, 0, W, H), std::make_unique<MvUi::WindowFrame>()));
        auto list = SampleEditor::SampleLister::create(editor);
        list->setViewSize(Rect(0, 0, W, H));
        frame->addView(list.get());
        // Unfolded before the skin and the layout are applied, so that both take in the loop rows
        // too.
        list->pane()->row(0)->setExpanded(true);
        skin->apply(frame.get());
        list->layout();
        frame->open(nullptr, Rect(0, 0, W, H), 0);

        Sys::Win::Platform& platform = Sys::Win::Platform::get();
        bool done = false;
        // Fires once and is the only thing that ends the loop below. The 800 ms give the window
        // time to appear and paint.
        platform.startTimer(
            800, [&] { done = true; }, false);
        platform.runModal([&] { return done; });
        platform.pump();
        XSync(d, False);
        const auto id = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frame->nativeWindow()));
        screenshot(d, id, int(W), int(H), (dir / "waves.png").string());
        frame->close();
        frame->removeAll();
        XCloseDisplay(d);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "show_wave_list: %s\n", e.what());
        return 1;
    }
    return 0;
}
