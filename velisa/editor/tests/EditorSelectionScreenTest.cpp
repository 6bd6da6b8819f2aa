// Selection states as people see them, through the host tool under Xvfb:
// the drum page once the current part is a drum part, a current part in
// single-part mode, and the Setup panel with a user tuning scale in use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/Fixtures.h"
#include "velisa/files/VelisaConfig.h"

namespace fs = std::filesystem;

namespace {

TEST(EditorSelectionScreen, DrumPageSinglePartAndAUserScaleMatchTheirPictures) {
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    const fs::path user = dir / "data" / "Quorvin" / "Velisa";
    fs::create_directories(user);
    fs::create_directories(dir / "config");
    // The first user scale in use, its cents read from the configuration file
    // (the data folder must be absolute to count).
    VelisaConfig c;
    resetVelisaConfig(c);
    c.tuningScale = 8;
    const int32_t cents[12] = {0, -14, 4, 16, -14, -2, -10, 2, 14, -16, 18, -12};
    for (int n = 0; n < 12; ++n) c.userScales[0][n] = cents[n];
    ASSERT_EQ(writeVelisaConfig((user.string() + "/").c_str(), c), 0);
    // Part 10 of the default program plays drums: nine steps down reach it
    // while the EditPanel is shown. Then part 4, and single-part mode on.
    std::string keys = "wait 200\nkey e\n";
    for (int i = 0; i < 9; ++i) keys += "key ctrl+Down\n";
    keys += "wait 100\nshot drum.png\n";
    for (int i = 0; i < 6; ++i) keys += "key ctrl+Up\n";
    keys += "click 26 496\nkey m\nwait 100\nshot single.png\nkey u\nwait 100\nshot setup.png\n";
    std::ofstream(dir / "keys.txt") << keys;
    const MvTest::RunResult r =
        MvTest::run({"sh", "-c",
                     "cd '" + dir.string() + "' && env XDG_DATA_HOME='" + (dir / "data").string() +
                         "' XDG_CONFIG_HOME='" + (dir / "config").string() + "' xvfb-run -a -n " +
                         std::to_string(5750 + getpid() % 250) + " -s '-screen 0 1024x768x24' " +
                         VSTHOST_EXE + " edit " + VELISA_SO + " --script keys.txt > log.txt 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");
    const fs::path refs = fs::path(MV_TEST_DATA) / "pages";
    for (const char* name : {"drum", "single", "setup"}) {
        SCOPED_TRACE(name);
        const fs::path shot = dir / (std::string(name) + ".png");
        ASSERT_TRUE(fs::exists(shot)) << MvTest::slurp(dir / "log.txt");
        // A changed look is reviewed, then written over the references with this.
        if (std::getenv("VELISA_EDITOR_WRITE_REFERENCE"))
            fs::copy_file(shot, refs / shot.filename(), fs::copy_options::overwrite_existing);
        ASSERT_TRUE(fs::exists(refs / shot.filename()));
        // The tempo light and the LFO bars move with the audio the host plays.
        const fs::path a = dir / (std::string(name) + "-ref.png"), b = dir / (std::string(name) + "-got.png");
        for (const auto& [from, to] : {std::pair{refs / shot.filename(), a}, std::pair{shot, b}})
            ASSERT_EQ(MvTest::run({"convert", from, "-fill", "black", "-draw", "rectangle 265,491 292,506",
                                   "-draw", "rectangle 181,104 276,114", to})
                          .status,
                      0);
        const int ae = MvTest::differingPixels(a, b);
        EXPECT_GE(ae, 0);
        EXPECT_LE(ae, 40) << "differing pixels";
    }
}

}  // namespace
