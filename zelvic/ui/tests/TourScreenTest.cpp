// The whole editor as the host tool shows it under Xvfb, on the sound set a
// drop of three waves on the key map makes: the auto-map dialog that drop
// opens and the re-ordering dialog of the bank menu (both transient for the
// host's window), the wave editor and the settings pages that other screen
// tests leave out, each against its reviewed picture; and a saved state that
// reopens the view as it was left.
#include <gtest/gtest.h>

#if defined(VSTHOST_EXE) && defined(ZELVIC_SO)
#include <unistd.h>

#include <fstream>
#include <string>

#include "zelvic/ui/tests/HostScreen.h"

namespace {

namespace fs = std::filesystem;

// Each dialog's transient-for window, and the host's window from the log.
// A search ends with an error when a window it looks at goes meanwhile (a
// menu, the balloon): it is asked again, for 20 s at most.
const char* const kRun = R"(set -e
"$1" edit "$2" --script s.txt > log.txt 2>&1 &
pid=$!
for title in "Auto mapping options" "Re-order programs / performances"; do
    id= i=0
    until [ -n "$id" ]; do
        i=$((i+1)); [ $i -le 200 ] || exit 3
        id=$(xdotool search --name "$title" 2>/dev/null | head -1) || true
        [ -n "$id" ] || sleep 0.1
    done
    xprop -id "$id" WM_TRANSIENT_FOR _NET_WM_WINDOW_TYPE >> dialogs.txt
done
wait $pid
)";

// Clicks on the views as they are laid out at 1024 x 600 (HostScreen::placed);
// the menu's entries stand where the menu opens. The drop's balloon shows for
// five seconds.
const char* const kTour = R"(wait 300
dialog Auto mapping options
dialog Re-order programs / performances
drop {keymap-view@324,59} {dir}/Piano_C3_soft.wav {dir}/Piano_E3_soft.wav {dir}/Piano_G3_soft.wav
wait 400
shot automap.png screen
key Return
wait 300
click 176 77
wait 300
click 292 336
wait 400
shot shuffle.png screen
key Escape
wait 3500
click {Wave editor}
wait 300
click {#1463899728@126,21}
wait 200
key Escape
wait 200
shot wave.png
click 992 45
wait 400
click 70 261
wait 300
move 1000 590
wait 200
shot midi.png
click 68 321
wait 300
move 1000 590
wait 200
shot automation.png
click 34 382
wait 300
move 1000 590
wait 200
shot outputs.png
click 30 442
wait 300
move 1000 590
wait 200
shot about.png
)";

TEST(TourScreen, EveryPaneTabAndDialogLooksAsReviewed) {
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    HostScreen::makeFolders(dir);
    for (const char* n : {"C3", "E3", "G3"}) {
        const MvTest::RunResult s = MvTest::run({"sox", "-n", "-r", "44100", "-b", "16",
                                                 (dir / ("Piano_" + std::string(n) + "_soft.wav")).string(),
                                                 "synth", "0.3", "sine", "261"});
        ASSERT_EQ(s.status, 0) << s.err;
    }
    std::string tour = kTour;
    for (std::size_t at; (at = tour.find("{dir}")) != std::string::npos;) tour.replace(at, 5, dir.string());
    // The drop lands on the key map as the editor opens; the wave list stands
    // on the wave editor's page, laid out once that page shows.
    const std::size_t wavePart = tour.find("click {Wave editor}");
    const auto views = HostScreen::layoutAfter(dir, "", "wait 300\nclick {Wave editor}\nwait 300\n", 7300);
    tour = HostScreen::placed(tour.substr(0, wavePart), HostScreen::layout(dir)) +
           HostScreen::placed(tour.substr(wavePart), views);
    std::ofstream(dir / "s.txt") << tour;
    std::ofstream(dir / "run.sh") << kRun;
    const MvTest::RunResult r = MvTest::run(
        {"sh", "-c",
         "cd '" + dir.string() + "' && " + HostScreen::environment(dir) + "timeout 90 xvfb-run -a -n " +
             std::to_string(7600 + getpid() % 300) + " -s '-screen 0 1024x768x24 -nolisten tcp' sh run.sh " +
             VSTHOST_EXE + " " + ZELVIC_SO + " 2>&1"});
    const std::string log = MvTest::slurp(dir / "log.txt");
    ASSERT_EQ(r.status, 0) << r.out << log;

    // Both dialogs belong to the host's window, as dialogs.
    const std::size_t named = log.find("in window ");
    ASSERT_NE(named, std::string::npos) << log;
    const std::string host = log.substr(named + 10, log.find(',', named) - named - 10);
    const std::string dialogs = MvTest::slurp(dir / "dialogs.txt");
    std::size_t owners = 0, kinds = 0;
    for (std::size_t at = 0; (at = dialogs.find("window id # " + host, at)) != std::string::npos; ++at)
        ++owners;
    for (std::size_t at = 0; (at = dialogs.find("_NET_WM_WINDOW_TYPE_DIALOG", at)) != std::string::npos; ++at)
        ++kinds;
    EXPECT_EQ(owners, 2u) << host << "\n" << dialogs;
    EXPECT_EQ(kinds, 2u) << dialogs;

    // The drop's message balloon has gone before the panes are photographed.
    const HostScreen::Placed tabs = HostScreen::view(views, "right-tabs");
    const std::string wavePage = "652x" + std::to_string(int(tabs.bottom) - 96) + "+370+92";
    struct Shot {
        const char* file;
        const char* crop;
        const char* mask;
        const char* reference;
    } shots[] = {
        {"automap.png", "366x182+329+209", "", "tour-automap.png"},
        {"shuffle.png", "290x464+367+68", "", "tour-shuffle.png"},
        // The right tabs' page with their header.
        {"wave.png", wavePage.c_str(), "", "tour-wave-editor.png"},
        {"midi.png", "1024x580+0+20", "", "tour-setup-midi.png"},
        {"automation.png", "1024x580+0+20", "", "tour-setup-automation.png"},
        {"outputs.png", "1024x580+0+20", "", "tour-setup-outputs.png"},
        // The build's date.
        {"about.png", "1024x580+0+20", "rectangle 150,130 420,145", "tour-setup-about.png"},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.reference);
        ASSERT_TRUE(fs::exists(dir / s.file)) << log;
        HostScreen::expectPartAsReviewed(dir / s.file, s.crop, s.mask, s.reference);
    }
}

// The view as it was left comes back from the saved state: another host
// run on that state opens on the same tabs and scroll positions, and every
// run at the size the editor first opened at (a restore grew it once).
TEST(TourScreen, TheSavedStateReopensTheViewAsItWasLeft) {
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    HostScreen::makeFolders(dir);
    auto host = [&](const std::string& script, const std::string& chunk, const char* shot, int display) {
        std::ofstream(dir / "s.txt") << script;
        const MvTest::RunResult r = MvTest::run(
            {"sh", "-c",
             "cd '" + dir.string() + "' && " + HostScreen::environment(dir) + "timeout 60 xvfb-run -a -n " +
                 std::to_string(display + getpid() % 300) + " -s '-screen 0 1280x1024x24 -nolisten tcp' " +
                 VSTHOST_EXE + " edit " + ZELVIC_SO + chunk + " --script s.txt --screenshot " + shot +
                 " --save-chunk saved.bin > log.txt 2>&1"});
        const std::string log = MvTest::slurp(dir / "log.txt");
        EXPECT_EQ(r.status, 0) << log;
        EXPECT_NE(log.find(", 1024x600\n"), std::string::npos) << log;
        return r.status == 0;
    };
    ASSERT_TRUE(host("wait 200\n", "", "first.png", 8200));
    fs::rename(dir / "saved.bin", dir / "first.bin");
    // The file browser, the send effects, the filter section's FX tab
    // (scrolled to, then back: the scroll itself is not kept).
    ASSERT_TRUE(host(HostScreen::placed("wait 300\nshot opened.png\nclick {File browser}\nwait 200\n"
                                        "click {Send FX}\nwait 200\nclick {FX}\nwait 200\n"
                                        "wheel {soundcontrols} -3\nwait 200\nwheel {soundcontrols} 3\n"
                                        "wait 300\nmove 1100 300\nwait 200\n",
                                        HostScreen::layout(dir, "first.bin")),
                     " --chunk first.bin", "left.png", 8500));
    fs::rename(dir / "saved.bin", dir / "left.bin");
    ASSERT_TRUE(host("wait 300\nmove 1100 300\nwait 200\n", " --chunk left.bin", "reopened.png", 8800));
    // What the reopened window saves again: left tab 1, right tab 3, the
    // filter section's tab 1.
    const MvTest::RunResult tabs = HostScreen::readState(
        dir,
        "import sys, struct\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import zvstate\n"
        "v = dict(zvstate.read_file(sys.argv[2])['viewState'])\n"
        "print(*[struct.unpack('<i', v[t][:4])[0] for t in ('TPVL', 'TPVR', 'TLIF')])\n");
    ASSERT_EQ(tabs.status, 0) << tabs.err;
    EXPECT_EQ(tabs.out, "1 3 1\n");
    EXPECT_GT(MvTest::differingPixels(dir / "opened.png", dir / "left.png"), 20000) << "nothing changed";
    const int differing = MvTest::differingPixels(dir / "left.png", dir / "reopened.png");
    EXPECT_GE(differing, 0);
    EXPECT_LE(differing, 40);
    if (differing < 0 || differing > 40)
        fs::copy_file(dir / "reopened.png", fs::path(MV_BINARY_DIR) / "zelvic-tour-reopened.png",
                      fs::copy_options::overwrite_existing);
}

}  // namespace
#endif
