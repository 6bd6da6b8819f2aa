// Shows the key map of a program with a few groups and splits in a toolkit
// window under the default skin, with three keys held on the slot's
// channel; then, through xdotool, drags the right edge of the lowest group
// from key 23 to key 30. Prints that group's key range and the undo steps, and
// photographs the window into the folder given. Run under xvfb-run.
#include <cstdio>
#include <filesystem>
#include <string>

#include "mvlib/InputData.h"
#include "mvplug/wave/Wave.h"
#include "mvui/platform/PlainSupport.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/skin/Skin.h"
#include "sys/os/Spawn.h"
#include "sys/win/Win.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"

// Last: Xlib's macros clash with names above.
#include "zelvic/ui/tests/shot/ShotSupport.h"

namespace {

using namespace ZV;
using MvUi::Point;
using MvUi::Rect;
using ShotSupport::QuietEditor;
using ShotSupport::screenshot;

MvLib::SharedRef<Group> group(const std::u16string& name, int lo, int hi, int vlo, int vhi,
                              std::initializer_list<int> splits, MvPlug::Wave& wave) {
    auto g = MvLib::makeRef<Group>(name);
    g->setLowKey(std::int8_t(lo));
    g->setHighKey(std::int8_t(hi));
    g->setLowVelocity(std::int8_t(vlo));
    g->setHighVelocity(std::int8_t(vhi));
    g->setWave(wave);
    for (int k : splits) g->addWaveSplit(wave, std::int8_t(k));
    return g;
}

// Remembers where the pointer was last seen, so that the script can find
// how window and map coordinates differ.
struct ShotView : ZV::Ui::KeyboardMapper::MapView {
    using MapView::MapView;
    int onMouseMoved(const Point& where, const MvUi::ButtonState& buttons) override {
        seen = where;
        return MapView::onMouseMoved(where, buttons);
    }
    Point seen;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: show_key_map <folder>\n");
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
        z->settings().showKeymapperGrid = true;
        QuietEditor editor(*z);
        auto wave = MvLib::makeRef<MvPlug::Wave>();
        wave->name = u"Sine";
        auto program = MvLib::makeRef<Program>(u"P");
        program->addGroup(group(u"Bass", 0, 23, 0, 127, {12}, *wave).get());
        program->addGroup(group(u"Strings", 36, 59, 0, 127, {43, 50}, *wave).get());
        auto piano = group(u"Piano", 60, 95, 0, 90, {67, 74, 84}, *wave);
        piano->setLowKeyFade(64);
        piano->setHighVelocityFade(70);
        program->addGroup(piano.get());
        program->addGroup(group(u"Bells", 96, 120, 91, 127, {108}, *wave).get());
        auto muted = group(u"Muted", 60, 95, 91, 127, {}, *wave);
        muted->setMuteValue(1);
        program->addGroup(muted.get());
        auto slot = MvLib::makeRef<ProgramSlot>(0, program.get(), 0);
        auto perf = MvLib::makeRef<Performance>(u"Perf");
        perf->addSlot(slot.get());
        {
            Zelvic::Lock lock(*z);
            z->addWave(wave.get());
            z->addProgram(program.get());
            z->addPerformance(perf.get());
            z->setCurrentPerformance(perf.get());
        }
        editor.performances.selectItem(perf.get(), true);
        editor.slots.select(0, true);
        editor.programs.selectItem(program.get(), true);
        editor.groups.select(2, true);
        editor.splits.select(1, true);

        // Three held keys, through the engine, so that the channel's record shows them.
        {
            std::vector<std::vector<float>> buffers(16, std::vector<float>(256));
            float* out[16];
            for (int c = 0; c < 16; ++c) out[c] = buffers[std::size_t(c)].data();
            Zelvic::Lock lock(*z);
            for (int key : {48, 64, 67}) {
                const auto on = MvPlug::MidiEvent::make(0x90, std::uint8_t(key), 100, 0, 0);
                z->processEvents(&on, 1);
            }
            z->process(nullptr, out, 256);
        }

        const double W = 1024, H = 300;
        auto frame = MvLib::SharedRef<MvUi::Frame>::adopt(
            new MvUi::Frame(Rect(0, 0, W, H), std::make_unique<MvUi::WindowFrame>()));
        auto view = MvLib::makeRef<ShotView>(editor);
        // In its zoom scroll pane, as the mapper holds it.
        auto scroll =
            MvLib::SharedRef<ZV::Ui::ZoomScrollPane>::adopt(ZV::Ui::ZoomScrollPane::create(view.get()));
        scroll->setViewSize(Rect(0, 0, W, H));
        frame->addView(scroll.get());
        skin->apply(frame.get());
        frame->open(nullptr, Rect(0, 0, W, H), 0);

        Sys::Win::Platform& platform = Sys::Win::Platform::get();
        const std::string id =
            std::to_string(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frame->nativeWindow())));
        auto xdo = [&](const std::string& args) { Sys::Os::runAndWait({"sh", "-c", "xdotool " + args}); };
        const std::string at = "mousemove ";
        // The right edge of "Bass" (key 23) and key 30; the pane and the map
        // start at the window's corner.
        int originX = 0, originY = 0;
        {
            ::Window child;
            XTranslateCoordinates(d, std::stoul(id), DefaultRootWindow(d), 0, 0, &originX, &originY, &child);
        }
        Point shift;  // map minus window coordinates, found by the first move
        auto point = [&](double x) {
            return std::to_string(originX + int(x - shift.x)) + " " +
                   std::to_string(originY + int(150 - shift.y));
        };
        // Asked late: the layout gives the map its width after the window opens.
        auto edge = [&] { return view->keyToX(24) - 2.0; };
        auto target = [&] { return view->keyToX(30) + 4.0; };
        int step = 0;
        bool done = false;
        const auto late = platform.startTimer(
            20000, [&] { done = true; }, false);
        platform.startTimer(500, [&] {
            switch (step++) {
                case 0:
                    xdo(at + std::to_string(originX + 100) + " " + std::to_string(originY + 100));
                    break;
                case 1:
                    shift = Point(view->seen.x - 100, view->seen.y - 100);
                    xdo(at + point(edge()) + " mousedown 1");
                    break;
                case 2:
                    xdo(at + point(edge() + 20) + " " + at + point(target()));
                    break;
                case 3:
                    xdo(at + point(target()) + " mouseup 1");
                    break;
                case 4:
                    xdo(at + std::to_string(originX + int(W) - 10) + " " + std::to_string(originY + 5));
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

        const Group& bass = *program->groups()[0];
        std::printf("bass %d..%d steps %zu\n", int(bass.range.lowKey), int(bass.range.highKey),
                    editor.undoActions().size());
        frame->close();
        frame->removeAll();
        XCloseDisplay(d);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "show_key_map: %s\n", e.what());
        return 1;
    }
    return 0;
}
