// The Sequencer with a selected step block, the browser's coloured rows and
// the save menu open over them, as the host tool shows the plug-in under
// Xvfb, against reviewed pictures. The menu reaches past the window, so its
// picture is of the whole screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

TEST(PatternScreen, StepBlockBrowserRowsAndTheSaveMenu) {
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "config");
    // Lanes 0-1, steps 1-3 selected; then the browser and its save menu.
    std::ofstream(dir / "keys.txt") << "wait 200\nkey s\nkey Right\nkey shift+Right\nkey shift+Right\n"
                                       "key shift+Down\nshot steps.png\nkey p\nkey Next\nkey Down\nkey "
                                       "Down\nshot browser.png\nkey v\nwait 300\nshot menu.png screen\n"
                                       "key Escape\nwait 100\n";
    std::ofstream(dir / "run.sh") << "\"$1\" edit \"$2\" --script keys.txt > log.txt 2>&1\n";
    const MvTest::RunResult r = MvTest::run(
        {"sh", "-c",
         "cd '" + dir.string() +
             "' && env XDG_DATA_HOME=\"$PWD/data\" XDG_CONFIG_HOME=\"$PWD/config\" xvfb-run -a -n " +
             std::to_string(5750 + getpid() % 240) + " -s '-screen 0 1024x768x24' sh run.sh " + VSTHOST_EXE +
             " " + VELISA_SO + " 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");
    const fs::path refs = fs::path(MV_TEST_DATA) / "screens";
    for (const char* name : {"steps.png", "browser.png", "menu.png"}) {
        SCOPED_TRACE(name);
        const fs::path shot = dir / name;
        ASSERT_TRUE(fs::exists(shot));
        // A changed look is reviewed, then written over the references with this.
        if (std::getenv("VELISA_EDITOR_WRITE_REFERENCE")) {
            fs::create_directories(refs);
            fs::copy_file(shot, refs / name, fs::copy_options::overwrite_existing);
        }
        ASSERT_TRUE(fs::exists(refs / name));
        // The tempo light moves with the audio the host plays.
        const fs::path a = dir / ("ref-" + std::string(name)), b = dir / ("got-" + std::string(name));
        for (const auto& [from, to] : {std::pair{refs / name, a}, std::pair{shot, b}})
            ASSERT_EQ(
                MvTest::run({"convert", from, "-fill", "black", "-draw", "rectangle 265,491 292,506", to})
                    .status,
                0);
        const int ae = MvTest::differingPixels(a, b);
        EXPECT_GE(ae, 0);
        EXPECT_LE(ae, 40) << "differing pixels";
    }
}

}  // namespace
