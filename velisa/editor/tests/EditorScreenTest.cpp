// The synthesizer's window as people see it: the plug-in opened by the host
// tool under Xvfb, its five pages chosen by keys through the server and
// compared with reviewed pictures, a page button clicked with xdotool, and
// the page kept in the state chunk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

TEST(EditorScreen, FivePagesByKeysMatchTheirPicturesAndAClickedPageIsSaved) {
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "config");
    // The folders must be absolute, or the plug-in would use the user's own.
    // The keys through the server, each page's picture, then time for the click.
    std::ofstream(dir / "keys.txt") << "wait 200\nkey m\nshot m.png\nkey p\nshot p.png\nkey s\nshot s.png\n"
                                       "key e\nshot e.png\nkey u\nshot u.png\nkey m\nwait 4000\n";
    // The Sequencer's page button, in the window: (447 + 60, 446 + 45) and a bit in.
    std::ofstream(dir / "run.sh")
        << "set -e\n"
           "\"$1\" edit \"$2\" --script keys.txt --save-chunk out.chunk > log.txt 2>&1 &\n"
           "pid=$!\n"
           "i=0; until [ -s u.png ] && grep -q 'editor open' log.txt; do i=$((i+1)); [ $i -lt 3000 ] || exit "
           "3; "
           "sleep 0.01; done\n"
           "host=$(sed -n 's/.*editor open in window \\(0x[0-9a-f]*\\).*/\\1/p' log.txt)\n"
           "child=$(xwininfo -children -id $host | sed -n 's/^ *\\(0x[0-9a-f]*\\) .*/\\1/p' | head -1)\n"
           "xwininfo -id $child > child.txt\n"
           "sleep 0.3\n"
           "xdotool mousemove --window $child 512 493 click 1\n"
           "wait $pid\n";
    const MvTest::RunResult r =
        MvTest::run({"sh", "-c",
                     "cd '" + dir.string() + "' && env XDG_DATA_HOME='" + (dir / "data").string() +
                         "' XDG_CONFIG_HOME='" + (dir / "config").string() + "' xvfb-run -a -n " +
                         std::to_string(5500 + getpid() % 250) + " -s '-screen 0 1024x768x24' sh run.sh " +
                         VSTHOST_EXE + " " + VELISA_SO + " 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");
    const std::string child = MvTest::slurp(dir / "child.txt");
    EXPECT_NE(child.find("Width: 745"), std::string::npos) << child;
    EXPECT_NE(child.find("Height: 595"), std::string::npos) << child;
    const fs::path refs = fs::path(MV_TEST_DATA) / "pages";
    for (const char* page : {"m", "p", "s", "e", "u"}) {
        SCOPED_TRACE(page);
        const fs::path shot = dir / (std::string(page) + ".png");
        ASSERT_TRUE(fs::exists(shot));
        // A changed look is reviewed, then written over the references with this.
        if (std::getenv("VELISA_EDITOR_WRITE_REFERENCE"))
            fs::copy_file(shot, refs / shot.filename(), fs::copy_options::overwrite_existing);
        ASSERT_TRUE(fs::exists(refs / shot.filename()));
        // The tempo light and the LFO bars move with the audio the host plays.
        const fs::path a = dir / (std::string(page) + "-ref.png"), b = dir / (std::string(page) + "-got.png");
        for (const auto& [from, to] : {std::pair{refs / shot.filename(), a}, std::pair{shot, b}})
            ASSERT_EQ(MvTest::run({"convert", from, "-fill", "black", "-draw", "rectangle 265,491 292,506",
                                   "-draw", "rectangle 181,104 276,114", to})
                          .status,
                      0);
        const int ae = MvTest::differingPixels(a, b);
        EXPECT_GE(ae, 0);
        EXPECT_LE(ae, 40) << "differing pixels";
    }
    // Global 6, the page, is the seventh float of the chunk: the Sequencer's 0.5.
    const std::string chunk = MvTest::slurp(dir / "out.chunk");
    ASSERT_EQ(chunk.size(), 115184u);
    float page = -1;
    std::memcpy(&page, chunk.data() + 29 + 4 * 6, 4);
    EXPECT_EQ(page, 0.5f) << MvTest::slurp(dir / "log.txt");
}

}  // namespace
